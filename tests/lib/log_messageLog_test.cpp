#include "lib/log/messageLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "lib/log/messageLogInit.h"
#include "lib/misc/stringHelpers.h"
#include "tests/support/test_support.h"

namespace {

struct ColumnCase {
    const char* name;
    bool group, lineNumber, date, time, location;
    const char* file;
    unsigned line;
    const char* expected;  // ECMAScript regex of the whole output
};

class MessageLogTest : public ::testing::Test {
protected:
    std::ostringstream out;
    CMessageLog log{out};
    CMessageGroup group7{7, "", ""};
};

}  // namespace

TEST_F(MessageLogTest, PrefixColumnsTable) {
    const ColumnCase cases[] = {
        {"none", false, false, false, false, false, "a.cpp", 1, "text\n"},
        {"group only", true, false, false, false, false, "a.cpp", 1, "\\[007\\] text\n"},
        {"line number", false, true, false, false, false, nullptr, 0, "000001 \\| text\n"},
        {"location", false, false, false, false, true, "src/Channel.ABC", 5, " channel\\.abc:000005 \\| text\n"},
        {"location short", false, false, false, false, true, "C:\\x\\Net.abc", 77, "     net\\.abc:000077 \\| text\n"},
        {"no file", false, false, false, false, true, nullptr, 0, "         \\?\\?\\?:   \\?\\?\\? \\| text\n"},
        {"date and time", false, false, true, true, false, nullptr, 0,
         "[0-3][0-9](jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[0-9]{2} "
         "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] \\| text\n"},
        {"all", true, true, true, true, true, "Net.abc", 77,
         "\\[007\\] 000001 [0-9]{2}[a-z]{3}[0-9]{2} [0-9:]{8}      net\\.abc:000077 \\| text\n"},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream target;
        CMessageLog l(target);
        l.showGroup(c.group);
        l.showLineNumber(c.lineNumber);
        l.showDate(c.date);
        l.showTime(c.time);
        l.showLocation(c.location);
        l.setCurrent(&group7, c.file, c.line);
        l << "text" << std::endl;
        EXPECT_TRUE(std::regex_match(target.str(), std::regex(c.expected))) << target.str();
    }
}

TEST_F(MessageLogTest, LineNumbersSkipEmptyAndDroppedLines) {
    log.showLineNumber(true);
    CMessageGroup quiet("LogTestQuiet", "");
    log << "a\n\nb\n";
    log.setCurrent(&quiet, nullptr, 0);
    quiet.setEnabled(false);
    log << "hidden\n";
    log.setCurrent(&quiet, nullptr, 0);
    quiet.setEnabled(true);
    log << "c\n";
    EXPECT_EQ(out.str(), "000001 | a\n\n000002 | b\n000003 | c\n");
    EXPECT_EQ(log.getLineCount(), 3u);
}

TEST_F(MessageLogTest, DisabledLogDropsEverythingUntilEnabled) {
    log.setEnabled(false);
    log << "gone" << std::endl;
    log.setEnabled(true);
    log << "kept" << std::endl;
    EXPECT_EQ(out.str(), "kept\n");
}

TEST_F(MessageLogTest, IndentFollowsPrefixAndFieldWidthDoesNotPadIt) {
    log.showLineNumber(true);
    log.indent();
    log.indent();
    log << "x" << std::endl;
    log.outdent();
    log.outdent();
    log.outdent();  // negative level: no blanks
    log << std::setw(4) << "y" << std::endl;
    log.setIndentWidth(3);
    log.indent();
    log.indent();  // level 1 again
    log << "z" << std::endl;
    EXPECT_EQ(out.str(), "000001 |     x\n000002 |    y\n000003 |    z\n");
}

TEST_F(MessageLogTest, WriteRawHasNoPrefixButCountsLines) {
    log.showLineNumber(true);
    log.indent();
    std::stringstream raw("<rss>\n<channel/>\n");
    log.writeRaw(raw);
    log << "after" << std::endl;
    EXPECT_EQ(out.str(), "<rss>\n<channel/>\n000003 |   after\n");
}

TEST_F(MessageLogTest, AuthorizationValuesNeverReachTheTarget) {
    log << "> Authorization: Basic dXNlcjpzZWNyZXQ=" << std::endl;
    log << "proxy-authorization:Digest abc" << std::endl;
    log << "Authorization:" << std::endl;
    log << "Host: example" << std::endl;
    EXPECT_EQ(out.str(), std::string("> Authorization: ") + kSecretMask + "\nproxy-authorization:" + kSecretMask +
                             "\nAuthorization:\nHost: example\n");
}

TEST_F(MessageLogTest, UrlPasswordsNeverReachTheTarget) {
    ORVAN_LOG_TO(log, group7) << "Updating channel: http://reader:hunter2@feeds.example/rss" << std::endl;
    EXPECT_EQ(out.str().find("hunter2"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("http://reader:"), std::string::npos) << out.str();
}

TEST_F(MessageLogTest, AttachRedirectsAndGlobalAccessors) {
    std::ostringstream second;
    log.attach(second);
    log << "moved" << std::endl;
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(second.str(), "moved\n");

    // The default global log keeps statements whole from the start.
    EXPECT_NE(getMessageLog().getLock(), nullptr);
    CMessageLog* previous = setMessageLog(&log);
    EXPECT_EQ(previous, nullptr);
    log.showGroup(true);
    getMessageLog(group7, "f.cpp", 3) << "grouped" << std::endl;
    getMessageLog("f.cpp", 4) << "plain" << std::endl;  // clears the group
    EXPECT_EQ(setMessageLog(previous), &log);
    EXPECT_EQ(second.str(), "moved\n[007] grouped\n      plain\n");
}

// Catches: the program's log left writing to its file and lock after the
// application object that owns them is gone, so a line written at exit
// (an exit handler, a thread still ending) uses freed memory.
TEST_F(MessageLogTest, ReleasedLogOutlivesTheStreamAndLockItWasGiven) {
    auto file = std::make_unique<std::ostringstream>();
    auto lock = std::make_unique<SharedExclusiveLock>();
    log.setThreadSafetyLock(lock.get());
    log.attach(*file);
    ORVAN_LOG_TO(log, group7) << "before" << std::endl;
    EXPECT_EQ(file->str(), "before\n");

    // A statement under way on another thread ends before the swap.
    std::atomic<bool> writing{false};
    std::thread writer([&] {
        LogStatement statement(log, &group7, __FILE__, __LINE__);
        writing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        statement.stream() << "whole line" << std::endl;
    });
    for (int i = 0; i < 2000 && !writing; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    releaseMessageLog(log);
    writer.join();
    EXPECT_EQ(file->str(), "before\nwhole line\n");
    EXPECT_NE(log.getLock(), nullptr);
    EXPECT_NE(log.getLock(), lock.get());

    file.reset();
    lock.reset();
    ORVAN_LOG_TO(log, group7) << "after the owner is gone" << std::endl;  // ASan: no use after free
}

TEST_F(MessageLogTest, StatementMacroSkipsDisabledGroups) {
    CMessageLog* previous = setMessageLog(&log);
    CMessageGroup g("LogTestMacro", "");
    int evaluated = 0;
    auto count = [&] { return ++evaluated; };
    g.setEnabled(false);
    ORVAN_LOG(g) << "off " << count() << std::endl;
    g.setEnabled(true);
    ORVAN_LOG(g) << "on " << count() << std::endl;
    ORVAN_LOG_ANY() << "any" << std::endl;
    ORVAN_LOG_TO(log, g) << "to" << std::endl;
    setMessageLog(previous);
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(out.str(), "on 1\nany\nto\n");
}

// A log of its own (not the global one) is set up from the debug file the
// same way: attached, time column on, group switches loaded.
TEST_F(MessageLogTest, InitialisesAGivenLog) {
    testsupport::TempDir dir;
    const std::string debugIni = dir.file("debug.ini");
    testsupport::writeFile(debugIni, "[MessageLog]\nLogTestInitOn=1\n");
    CMessageGroup on("LogTestInitOn", "");
    CMessageGroup off("LogTestInitOff", "");
    std::ostringstream target;
    initMessageLog(log, target, debugIni);
    ORVAN_LOG_TO(log, off) << "dropped" << std::endl;
    ORVAN_LOG_TO(log, on) << "kept" << std::endl;
    CMessageGroup::setAllEnabled(true);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(std::regex_match(target.str(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9] \\| kept\n")))
        << target.str();
}

// Many threads logging through the statement macro: every line arrives whole,
// with its own group and location.
TEST_F(MessageLogTest, ConcurrentStatementsKeepLinesWhole) {
    SharedExclusiveLock logLock;
    log.setThreadSafetyLock(&logLock);
    log.showGroup(true);
    log.showLineNumber(true);
    log.showLocation(true);
    CMessageLog* previous = setMessageLog(&log);
    constexpr int kThreads = 6, kLines = 300;
    std::vector<std::unique_ptr<CMessageGroup>> groups;
    for (int t = 0; t < kThreads; ++t) groups.push_back(std::make_unique<CMessageGroup>(900 + t, "", ""));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                ORVAN_LOG(*groups[t]) << "thread " << t << " line " << i << " " << std::string(20, char('a' + t))
                                      << std::endl;
                if (i % 50 == 0) {
                    LogStatement s(groups[t].get(), __FILE__, __LINE__);
                    s.log().indent();
                    s.log() << "nested" << std::endl;
                    s.log().outdent();
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    setMessageLog(previous);
    log.setThreadSafetyLock(nullptr);

    std::istringstream lines(out.str());
    std::string line;
    const std::regex plain(
        "\\[(9\\d\\d)\\] \\d{6} +log_messagelog_test\\.cpp:\\d{6} \\| thread (\\d) line \\d+ ([a-z]{20})");
    const std::regex nested("\\[9\\d\\d\\] \\d{6} +log_messagelog_test\\.cpp:\\d{6} \\|   nested");
    int count = 0, nestedCount = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, nested)) {
            ++nestedCount;
            continue;
        }
        ASSERT_TRUE(std::regex_match(line, m, plain)) << line;
        const int t = std::stoi(m[2]);
        EXPECT_EQ(std::stoi(m[1]), 900 + t);
        EXPECT_EQ(m[3].str(), std::string(20, char('a' + t)));
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
    EXPECT_EQ(nestedCount, kThreads * (kLines / 50));
}

// A statement whose operand takes an object's lock must not hold the log's
// lock meanwhile: the thread that holds the object's lock and logs would
// otherwise wait for the log while the other waits for the object.
namespace {
void logWhileAnotherThreadHoldsTheObject() {
    alarm(10);
    std::ostringstream sink;
    CMessageLog log(sink);
    SharedExclusiveLock logLock;
    log.setThreadSafetyLock(&logLock);
    CMessageGroup group(950, "", "");
    SharedExclusiveLock objectLock;
    std::atomic<bool> holderReady{false};
    std::atomic<bool> getterEntered{false};
    auto getter = [&] {
        getterEntered = true;
        SharedLockGuard guard(&objectLock, __FILE__, __LINE__);
        return std::string("value");
    };
    std::thread holder([&] {
        ExclusiveLockGuard guard(&objectLock, __FILE__, __LINE__);
        holderReady = true;
        while (!getterEntered) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ORVAN_LOG_TO(log, group) << "holder logs while holding the object" << std::endl;
    });
    while (!holderReady) std::this_thread::yield();
    ORVAN_LOG_TO(log, group) << "object " << getter() << std::endl;
    holder.join();
    log.setThreadSafetyLock(nullptr);
    std::exit(sink.str().find("object value") != std::string::npos ? 0 : 2);
}
}  // namespace

TEST(MessageLogDeadlock, OperandsAreEvaluatedWithoutTheLogLock) {
    EXPECT_EXIT(logWhileAnotherThreadHoldsTheObject(), ::testing::ExitedWithCode(0), "");
}
