// The request file of hook events and commands: sections and keys in their
// order, parameter values and defaults, value encoding, the handles of the
// channel and the attachment, password masking in the log copy, and the
// file's life.
#include <gtest/gtest.h>

#include <filesystem>

#include "channels/channelSettings.h"
#include "channels/hooks/hookRequestFile.h"
#include "platform/profile.h"
#include "tests/channels/channel_fixture.h"
#include "tests/hooks/hook_fixture.h"
#include "tools/ini.h"

namespace {

using channels::ChannelHook;

class HookRequestFileTest : public hooktest::HookTestBase {
protected:
    // A recording script hook with the given extra definition sections.
    std::string recordingHook(const std::string& name, const std::string& more = "",
                              const std::string& scriptTail = "") {
        hooktest::writeScript(dir.file(name + ".sh"), hooktest::recordingScript(recordDir, scriptTail));
        const std::string path = dir.file(name + ".hook");
        testsupport::writeFile(
            path, "[Config]\nScriptFilename=" + name + ".sh\n[Events]\nBeginChannelUpdate=1\nChannelError=1\n" + more);
        return path;
    }
    std::vector<std::string> requests() { return hooktest::recordedRequests(recordDir, "req-"); }
};

TEST_F(HookRequestFileTest, EventAndCommandRequestsWithoutParameters) {
    channels::getScriptingEngine().setStandardParam("AppName", "orvan");
    const std::string file = recordingHook("plain");
    std::unique_ptr<ChannelHook> hook = load(file, channelFile);
    std::unique_ptr<ChannelHook> other = load(file, channelFile);

    hook->raiseEvent(&channel, channels::BeginChannelUpdateEvent(1, &channel));
    hook->executeCommand(&channel, "Resend", nullptr);
    other->raiseEvent(&channel, channels::BeginChannelUpdateEvent(1, &channel));
    const auto files = requests();
    ASSERT_EQ(files.size(), 3u);

    EXPECT_EQ(tools::getIniSectionNames(files[0]), std::vector<std::string>{"Config"});
    std::vector<std::string> keys = tools::getIniKeyNames(files[0], "Config");
    const std::vector<std::string> standard = [] {
        std::vector<std::string> names;
        for (const auto& [name, value] : channels::getScriptingEngine().getStandardParams()) names.push_back(name);
        return names;
    }();
    std::vector<std::string> expected = {"ChannelHookConfigFilename", "SettingsFilename", "SettingsSectionName"};
    expected.insert(expected.end(), standard.begin(), standard.end());
    for (const char* key :
         {"Command", "EventName", "ChannelConfigFile", "ChannelDisplayName", "hChannelCookie", "hChannelHookCookie"})
        expected.push_back(key);
    EXPECT_EQ(keys, expected);

    auto value = [](const std::string& f, const std::string& key) {
        return tools::getIniString(f, "Config", key, "<none>", false);
    };
    EXPECT_EQ(value(files[0], "ChannelHookConfigFilename"), file);
    EXPECT_EQ(value(files[0], "SettingsSectionName"), "Settings");
    EXPECT_EQ(value(files[0], "AppName"), "orvan");
    EXPECT_EQ(value(files[0], "Command"), "ProcessEvent");
    EXPECT_EQ(value(files[0], "EventName"), "BeginChannelUpdate");
    EXPECT_EQ(value(files[0], "CommandName"), "<none>");
    EXPECT_EQ(value(files[0], "ChannelConfigFile"), channelFile);
    EXPECT_EQ(value(files[0], "ChannelDisplayName"), channel.getDisplayName());

    EXPECT_EQ(value(files[1], "Command"), "ProcessCommand");
    EXPECT_EQ(value(files[1], "CommandName"), "Resend");
    EXPECT_EQ(value(files[1], "EventName"), "<none>");
    EXPECT_EQ(value(files[1], "ChannelConfigFile"), channelFile);

    // One private settings file per attachment, the same for all its calls.
    EXPECT_EQ(value(files[0], "SettingsFilename"), hook->getSettingsFilename());
    EXPECT_EQ(value(files[1], "SettingsFilename"), hook->getSettingsFilename());
    EXPECT_EQ(value(files[2], "SettingsFilename"), other->getSettingsFilename());
    EXPECT_NE(hook->getSettingsFilename(), other->getSettingsFilename());
    EXPECT_NE(value(files[0], "hChannelHookCookie"), value(files[2], "hChannelHookCookie"));
}

TEST_F(HookRequestFileTest, ParameterSectionsHoldValuesOrDefaultsEncoded) {
    const std::string file = recordingHook("params",
                                           "[GlobalChannelHookParameterDefinition-1]\nName=Server\nType=string\n"
                                           "DefaultValue=smtp.local\n"
                                           "[ChannelHookParameterDefinition-1]\nName=Share\nType=string\n"
                                           "[ChannelHookParameterDefinition-2]\nName=Limit\nType=int\n"
                                           "DefaultValue=7\n");
    tools::writeIniString(channelFile, "ChannelHookConfig-1", "Share", "50%");
    std::unique_ptr<ChannelHook> hook = load(file, channelFile);
    hook->raiseEvent(&channel, channels::ChannelErrorEvent(1, &channel, "Can't update the feed.", "404"));
    const auto files = requests();
    ASSERT_EQ(files.size(), 1u);

    EXPECT_EQ(tools::getIniSectionNames(files[0]),
              (std::vector<std::string>{"GlobalChannelHookParameters", "Config", "ChannelHookParameters"}));
    EXPECT_EQ(tools::getIniString(files[0], "GlobalChannelHookParameters", "Server", "", false), "smtp.local");
    EXPECT_EQ(tools::getIniKeyNames(files[0], "ChannelHookParameters"), (std::vector<std::string>{"Share", "Limit"}));
    EXPECT_EQ(tools::getIniString(files[0], "ChannelHookParameters", "Limit", "", false), "7");
    EXPECT_EQ(tools::getIniString(files[0], "ChannelHookParameters", "Share", "", false), "50%");
    EXPECT_EQ(platform::profile::getString(files[0], "ChannelHookParameters", "Share", ""), "50%25");
    // The event's own keys follow in Config.
    EXPECT_EQ(tools::getIniString(files[0], "Config", "ErrorMsg", "", false), "Can't update the feed.");
    EXPECT_EQ(tools::getIniKeyNames(files[0], "Config").back(), "AdditionalInfo");
}

TEST_F(HookRequestFileTest, PasswordValuesAreMaskedInTheLogCopyOnly) {
    // The script echoes a URL with a password to both of its outputs.
    const std::string file = recordingHook("secret",
                                           "[GlobalChannelHookParameterDefinition-1]\n"
                                           "Name=Mail Server Password\nType=string\n"
                                           "[ChannelHookParameterDefinition-1]\nName=User\nType=string\n"
                                           "[ChannelHookParameterDefinition-2]\nName=passwd\nType=string\n"
                                           "[ChannelHookParameterDefinition-3]\nName=Relay\nType=string\n",
                                           "echo 'sent to smtp://joe:t0ken@relay.test/'\n"
                                           "echo 'refused by smtp://joe:t0ken@relay.test/' >&2\n");
    tools::writeIniString(channelFile, "ChannelHookConfig-1", "User", "joe");
    tools::writeIniString(channelFile, "ChannelHookConfig-1", "passwd", "hunter2");
    tools::writeIniString(channelFile, "ChannelHookConfig-1", "Relay", "smtp://joe:pa55@relay.test/");
    tools::writeIniString(channelFile, "ChannelHookConfig-1", "_EnableLogFile", "1");
    std::unique_ptr<ChannelHook> hook = load(file, channelFile);
    hook->setGlobalParamValues({{"Mail Server Password", "s3cret%"}});

    hooktest::LogCapture log;
    hook->raiseEvent(&channel, channels::BeginChannelUpdateEvent(1, &channel));
    const std::string text = log.text();
    EXPECT_NE(text.find("--- BEGIN CONFIG FILE ---"), std::string::npos);
    EXPECT_NE(text.find("Mail Server Password=********"), std::string::npos) << text;
    EXPECT_NE(text.find("passwd=********"), std::string::npos);
    EXPECT_NE(text.find("User=joe"), std::string::npos);
    EXPECT_NE(text.find("Relay=smtp://joe:********@relay.test/"), std::string::npos) << text;
    EXPECT_NE(text.find("refused by smtp://joe:********@relay.test/"), std::string::npos) << text;
    // Neither the program log nor the hook's own log shows a password.
    for (const std::string& logText : {text, hookLog(*hook)}) {
        EXPECT_NE(logText.find("sent to smtp://joe:********@"), std::string::npos) << logText;
        for (const char* secret : {"s3cret", "hunter2", "pa55", "t0ken"})
            EXPECT_EQ(logText.find(secret), std::string::npos) << secret << "\n" << logText;
    }

    // The hook itself gets the real values.
    const auto files = requests();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(tools::getIniString(files[0], "GlobalChannelHookParameters", "Mail Server Password", "", false),
              "s3cret%");
    EXPECT_EQ(tools::getIniString(files[0], "ChannelHookParameters", "passwd", "", false), "hunter2");
    EXPECT_EQ(tools::getIniString(files[0], "ChannelHookParameters", "Relay", "", false),
              "smtp://joe:pa55@relay.test/");
}

TEST_F(HookRequestFileTest, RequestFileIsDeletedAfterTheCallAlsoWhenTheHookFails) {
    const std::string file = recordingHook("gone", "", "echo failed >&2\n");
    std::unique_ptr<ChannelHook> hook = load(file, channelFile);
    hook->raiseEvent(&channel, channels::BeginChannelUpdateEvent(1, &channel));
    bool failed = false;
    hook->executeCommand(&channel, "Anything", &failed);
    EXPECT_TRUE(failed);
    for (int n = 0; n < 2; ++n) {
        const std::string path = testsupport::readFile(recordDir + "/path-" + std::to_string(n) + ".txt");
        ASSERT_FALSE(path.empty());
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
}

// The handles in a request find the live channel and attachment, and nothing
// once they are gone.
TEST_F(HookRequestFileTest, CookiesFindLiveChannelsAndHooksOnly) {
    channeltest::ManagerFixture fixture;
    const std::string file = recordingHook("cookies");
    const std::string path = fixture.channelFile("cookies.rss");
    tools::writeIniString(path, "Channel Hooks", "ChannelHook1", file);
    auto owned = std::make_unique<channeltest::TestChannel>(fixture.manager.get(), path);
    channeltest::TestChannel* live = owned.get();
    live->load();
    fixture.manager->addChannel(owned.release());
    ChannelHook* hook = nullptr;
    {
        SharedLockGuard guard(&live->getChannelSettings().getLock(), __FILE__, __LINE__);
        ASSERT_EQ(live->getChannelSettings().getChannelHooks().size(), 1u);
        hook = live->getChannelSettings().getChannelHooks()[0];
    }

    live->raiseEvent(channels::BeginChannelUpdateEvent(1, live));
    const auto files = requests();
    ASSERT_EQ(files.size(), 1u);
    const std::string channelText = tools::getIniString(files[0], "Config", "hChannelCookie", "", false);
    const std::string hookText = tools::getIniString(files[0], "Config", "hChannelHookCookie", "", false);
    // The full pointer-sized value, nothing cut off.
    EXPECT_EQ(channelText, std::to_string(reinterpret_cast<std::uintptr_t>(live)));
    const std::uintptr_t channelCookie = std::stoull(channelText);
    const std::uintptr_t hookCookie = std::stoull(hookText);
    EXPECT_EQ(channels::findChannelByCookie(*fixture.manager, channelCookie), live);
    EXPECT_EQ(channels::findChannelHookByCookie(*live, hookCookie).get(), hook);
    EXPECT_FALSE(channels::findChannelHookByCookie(*live, hookCookie + 1));
    EXPECT_EQ(channels::findChannelByCookie(*fixture.manager, channelCookie + 8), nullptr);

    // A hook attached in place of the old one has a cookie of its own.
    std::unique_ptr<ChannelHook> replacement = load(file, path);
    live->getChannelSettings().setChannelHooks({replacement.get()});
    channels::getChannelHookHost()->destroyChannelHook(hook);
    EXPECT_FALSE(channels::findChannelHookByCookie(*live, hookCookie));
    EXPECT_NE(replacement->getCookie(), hookCookie);
    EXPECT_EQ(channels::findChannelHookByCookie(*live, replacement->getCookie()).get(), replacement.get());
    replacement.release();  // owned by the channel's settings now

    std::string report;
    fixture.manager->deleteChannel(live, &report);
    EXPECT_EQ(channels::findChannelByCookie(*fixture.manager, channelCookie), nullptr);
    fixture.manager->stopChannelManager(false);
}

}  // namespace
