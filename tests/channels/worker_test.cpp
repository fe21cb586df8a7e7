#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <sstream>

#include "channels/channelConfig.h"
#include "channels/channelState.h"
#include "channels/exception.h"
#include "channels/feed/feed.h"
#include "channels/updateWorker.h"
#include "lib/log/messageLog.h"
#include "tests/channels/rsschannel_fixture.h"
#include "tests/support/httpServer.h"
#include "tools/http.h"
#include "tools/ini.h"

using nettest::Engine;
using nettest::rssFeed;
using Events = std::vector<std::string>;
using testsupport::HttpAnswer;
using testsupport::HttpServer;

namespace {

// A worker driven pass by pass, with feeds served from local files.
class WorkerTest : public ::testing::Test {
protected:
    WorkerTest() : worker(*engine.manager) { channels::UpdateWorker::resetNoticeTimes(); }

    channels::Channel* addFileChannel(const std::string& name, const std::string& feedText) {
        const std::string feed = engine.dir.file(name + ".xml");
        testsupport::writeFile(feed, feedText);
        return engine.addChannel(name, feed);
    }
    void setFeed(const std::string& name, const std::string& feedText) {
        testsupport::writeFile(engine.dir.file(name + ".xml"), feedText);
    }
    Events pass(bool firstPass = false, bool forceFirst = false) {
        engine.recorder.clear();
        worker.runPass(firstPass, forceFirst);
        return engine.recorder.events();
    }
    static Events updatesOf(const Events& events) {
        Events out;
        for (const auto& e : events)
            if (e.rfind("Begin:", 0) == 0) out.push_back(e.substr(6));
        return out;
    }

    Engine engine;
    channels::UpdateWorker worker;
};

}  // namespace

TEST_F(WorkerTest, NewAndExpiredItemsInTheirFixedOrder) {
    channels::Channel* channel = addFileChannel("c", rssFeed({"a", "b", "c"}));
    EXPECT_EQ(pass(),
              (Events{"Begin:c", "New:c:0:0", "New:c:1:1", "New:c:2:2", "Consolidated:c:0,1,2", "End:c:ok:auto"}));

    // "B" is "b" again; "c" vanished; "d" is new.
    setFeed("c", rssFeed({"d", "B", "a"}));
    engine.clock += 3600;
    EXPECT_EQ(pass(), (Events{"Begin:c", "Expired:c:2", "New:c:0:0", "Consolidated:c:0", "End:c:ok:auto"}));
    EXPECT_TRUE(channel->getChannelState().isNewFeedItem("D"));
    EXPECT_FALSE(channel->getChannelState().isNewFeedItem("a"));

    // Every id changed: announced in the order of the ids, without regard to
    // case; of two ids that differ in case only the first position counts.
    setFeed("c", rssFeed({"z", "Y", "x", "y"}));
    engine.clock += 3600;
    EXPECT_EQ(pass(), (Events{"Begin:c", "Expired:c:2", "Expired:c:1", "Expired:c:0", "New:c:2:0", "New:c:1:1",
                              "New:c:0:2", "Consolidated:c:2,1,0", "End:c:ok:auto"}));
    EXPECT_EQ(channel->getChannelState().getTotalFeedItemsReceived(), 7);
    EXPECT_EQ(channel->getChannelState().getLastFetchTime(), engine.clock.load());

    // The update was saved into the channel file.
    const std::string file = channel->getConfigFilename();
    EXPECT_EQ(tools::getIniString(file, "Last Feed (1)", "Id", "", true), "z");
    EXPECT_EQ(tools::getIniString(file, "Last Feed (4)", "Id", "", true), "y");
    EXPECT_EQ(tools::getIniInt(file, "State", "TotalChannelsUpdates", 0), 3);
}

TEST_F(WorkerTest, FailedFetchIsReportedAndCountsAsAnUpdate) {
    channels::Channel* channel = engine.addChannel("lost", "file://" + engine.dir.file("missing.xml"));
    EXPECT_EQ(pass(), (Events{"Begin:lost",
                              "Error:lost:Can't update the feed.|Can't open file: " + engine.dir.file("missing.xml"),
                              "End:lost:failed:auto"}));
    EXPECT_EQ(channel->getChannelState().getLastFetchTime(), engine.clock.load());
    engine.clock += 3599;
    EXPECT_EQ(pass(), Events{});  // not due again before its interval
    engine.clock += 1;
    EXPECT_EQ(updatesOf(pass()), Events{"lost"});
}

TEST_F(WorkerTest, UnchangedFeedChangesOnlyTheFetchTime) {
    HttpServer server;
    HttpAnswer a = HttpAnswer::text(rssFeed({"a", "b"}));
    a.etag = "\"1\"";
    server.route("/feed.xml", a);
    channels::Channel* channel = engine.addChannel("web", server.url("/feed.xml"));
    pass();
    EXPECT_EQ(channel->getChannelState().getLastNewFeedItemCount(), 2);

    engine.clock += 7200;
    EXPECT_EQ(pass(), (Events{"Begin:web", "End:web:ok:auto"}));
    EXPECT_EQ(channel->getChannelState().getLastFetchTime(), engine.clock.load());
    EXPECT_EQ(channel->getChannelState().getLastNewFeedItemCount(), 2);
    EXPECT_TRUE(channel->getChannelState().isNewFeedItem("a"));
    EXPECT_EQ(server.requests("/feed.xml").back().header("If-None-Match"), "\"1\"");
}

TEST_F(WorkerTest, ExplicitRequestsComeFirst) {
    channels::Channel* a = addFileChannel("a", rssFeed({"1"}));
    channels::Channel* b = addFileChannel("b", rssFeed({"1"}));
    channels::Channel* c = addFileChannel("c", rssFeed({"1"}));
    (void)a;
    engine.manager->requestChannelUpdate(c);
    engine.manager->requestChannelUpdate(b);
    engine.manager->requestChannelUpdate(b);
    const Events events = pass();
    EXPECT_EQ(updatesOf(events), (Events{"c", "b", "b", "a"}));
    EXPECT_NE(std::find(events.begin(), events.end(), "End:c:ok:requested"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "End:a:ok:auto"), events.end());
    EXPECT_EQ(engine.manager->getRequestCount(), 0u);
}

TEST_F(WorkerTest, BlackoutHoldsAutomaticUpdatesButNotRequests) {
    channels::Channel* channel = addFileChannel("c", rssFeed({"1"}));
    engine.manager->setBlackoutIntervals({{3600, 7200}});
    engine.clock = nettest::localTimeAt(1, 30, 0);
    EXPECT_EQ(pass(), Events{"Info:Channel updates are blacked out. Service will resume at 02:00."});
    engine.clock += 899;
    EXPECT_EQ(pass(), Events{});  // one notice per 15 minutes
    engine.manager->requestChannelUpdate(channel);
    EXPECT_EQ(updatesOf(pass()), Events{"c"});
    engine.clock += 1;
    EXPECT_EQ(pass(), Events{"Info:Channel updates are blacked out. Service will resume at 02:00."});

    channels::UpdateWorker::resetNoticeTimes();
    engine.manager->setBlackoutIntervals({{3600, 0}});
    EXPECT_EQ(pass(), Events{"Info:Channel updates are blacked out. Service will resume at 00:00."});
}

TEST_F(WorkerTest, PublisherSkipHoursAndDaysInUtc) {
    struct Case {
        const char* name;
        std::set<int> hours, days;
        std::time_t skipped, allowed;
    };
    const Case cases[] = {
        {"hours", {10, 11}, {}, nettest::utcTime(0, 10), nettest::utcTime(0, 12)},
        {"days", {}, {0}, nettest::utcTime(0, 23), nettest::utcTime(1, 0)},  // Sunday, then Monday
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channels::Channel* channel = addFileChannel("s" + std::to_string(n++), rssFeed({"1"}));
        {
            channels::ChannelConfig& config = channel->getChannelConfig();
            ExclusiveLockGuard guard(&config.getLock(), __FILE__, __LINE__);
            config.getChannelHeader().SkipHours = c.hours;
            config.getChannelHeader().SkipDays = c.days;
        }
        const std::string notice = "Info:Automatic updates of " + channel->getDisplayName() +
                                   " have been temporarily suspended at the request of the publisher.";
        engine.clock = c.skipped;
        EXPECT_EQ(pass(), Events{notice});
        EXPECT_TRUE(channel->isSuspendedByPublisher());
        engine.clock += 60;
        EXPECT_EQ(pass(), Events{});  // no second notice while it stays suspended
        engine.clock = c.allowed;
        EXPECT_EQ(updatesOf(pass()), Events{nettest::EventRecorder::name(channel)});
        EXPECT_FALSE(channel->isSuspendedByPublisher());
        engine.manager->deleteChannel(channel, nullptr);
    }
}

// The publisher's-suspension notice is raised without the manager's lock:
// a listener that queues an update (the manager's lock, exclusively) must not
// meet another thread that holds the lock shared and wants it exclusively too.
TEST_F(WorkerTest, SuspensionNoticeIsRaisedWithoutTheManagersLock) {
    channels::Channel* channel = addFileChannel("s", rssFeed({"1"}));
    {
        channels::ChannelConfig& config = channel->getChannelConfig();
        ExclusiveLockGuard guard(&config.getLock(), __FILE__, __LINE__);
        config.getChannelHeader().SkipHours = {10};
    }
    struct Requester : channels::EventListener {
        channels::ChannelManager* manager = nullptr;
        channels::Channel* channel = nullptr;
        std::atomic<bool> entered{false}, otherHoldsShared{false};
        void onInfoMsgEvent(const channels::InfoMsgEvent&) override {
            entered = true;
            while (!otherHoldsShared) std::this_thread::yield();
            manager->requestChannelUpdate(channel);
        }
    } requester;
    requester.manager = engine.manager.get();
    requester.channel = channel;
    engine.manager->addEventHandler(&requester);
    std::thread other([&] {
        while (!requester.entered) std::this_thread::yield();
        SharedLockGuard shared(&engine.manager->getLock(), __FILE__, __LINE__);
        requester.otherHoldsShared = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine.manager->requestChannelUpdate(channel);  // exclusive while holding it shared
    });
    const float previousTimeout = getThreadSafetyTimeout();
    setThreadSafetyTimeout(10);  // a deadlock ends in the fatal report instead of a hang
    engine.clock = nettest::utcTime(0, 10);
    pass();
    other.join();
    setThreadSafetyTimeout(previousTimeout);
    engine.manager->removeEventHandler(&requester);
    EXPECT_TRUE(requester.entered.load());
}

TEST_F(WorkerTest, JitterStretchesTheIntervalByUpToItsPercentage) {
    channels::Channel* channel = addFileChannel("j", rssFeed({"1"}));
    engine.manager->setUpdateJitterPercent(50);
    const std::time_t last = 1800000000;
    channel->getChannelState().setLastFetchTime(last);
    int dueAtMiddle = 0;
    for (int i = 0; i < 200; ++i) {
        EXPECT_FALSE(channel->isUpdateDue(last + 3599));
        EXPECT_TRUE(channel->isUpdateDue(last + 5400));
        if (channel->isUpdateDue(last + 4500)) ++dueAtMiddle;
    }
    EXPECT_GT(dueAtMiddle, 0);
    EXPECT_LT(dueAtMiddle, 200);
}

TEST_F(WorkerTest, ForcedFirstPassUpdatesEveryAutomaticChannel) {
    channels::Channel* on = addFileChannel("on", rssFeed({"1"}));
    channels::Channel* off = addFileChannel("off", rssFeed({"1"}));
    off->getChannelSettings().setAutoUpdateEnabled(false);
    on->getChannelState().setLastFetchTime(engine.clock);
    off->getChannelState().setLastFetchTime(engine.clock);
    EXPECT_EQ(updatesOf(pass(true, false)), Events{});
    EXPECT_EQ(updatesOf(pass(true, true)), Events{"on"});
    EXPECT_EQ(updatesOf(pass(false, true)), Events{});
}

TEST_F(WorkerTest, WithoutADialUpConnectionRequestsAreDropped) {
    bool connected = true;
    if (tools::isRasConnected(connected) && connected) GTEST_SKIP() << "a point-to-point link is up here";
    channels::Channel* channel = addFileChannel("c", rssFeed({"1"}));
    channel->getChannelState().setLastFetchTime(engine.clock);
    engine.manager->setCheckRasConnection(true);
    engine.manager->requestChannelUpdate(channel);
    EXPECT_EQ(pass(), Events{"Info:Not connected to the Internet. Channel updates have been suspended."});
    EXPECT_EQ(engine.manager->getRequestCount(), 0u);
    engine.manager->requestChannelUpdate(channel);
    engine.clock += 299;
    EXPECT_EQ(pass(), Events{});                                         // one notice per 5 minutes
    EXPECT_EQ(channel->getChannelState().getTotalChannelsUpdates(), 1);  // only the one set above
}

TEST_F(WorkerTest, PasswordOfAChannelUrlStaysOutOfTheLog) {
    HttpServer server;
    HttpAnswer a = HttpAnswer::text(rssFeed({"1"}));
    a.auth = std::make_pair("reader", "urlsecret");
    server.route("/feed.xml", a);
    // No feed title yet: the channel is known by its URL.
    channels::Channel* channel =
        engine.addChannel("c", "http://reader:urlsecret@127.0.0.1:" + std::to_string(server.port()) + "/feed.xml");
    engine.manager->requestChannelUpdate(channel);

    std::ostringstream captured;
    CMessageLog log(captured);
    CMessageLog* previous = setMessageLog(&log);
    const bool wasEnabled = channels::logGroupChannelManagerActivity().isEnabled();
    channels::logGroupChannelManagerActivity().setEnabled(true);
    const Events events = pass();
    channels::logGroupChannelManagerActivity().setEnabled(wasEnabled);
    setMessageLog(previous);

    EXPECT_NE(std::find(events.begin(), events.end(), "End:c:ok:requested"), events.end());
    // The worker's own lines (the channel's dump of each event it receives
    // is not the worker's).
    std::istringstream lines(captured.str());
    std::string text;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Received channel event:", 0) != 0) text += line + "\n";
    EXPECT_NE(text.find("Updating channel: http://reader:"), std::string::npos) << text;
    EXPECT_EQ(text.find("urlsecret"), std::string::npos) << text;
}

// The whole road: channel files on disk, a real server, the worker thread.
// A listener that throws on a notice must not end the worker thread (nor the
// process): the next passes still update requested channels.
TEST(WorkerThread, AThrowingListenerDoesNotEndTheWorker) {
    struct Thrower : channels::EventListener {
        std::atomic<int> notices{0};
        void onInfoMsgEvent(const channels::InfoMsgEvent&) override {
            ++notices;
            throw std::runtime_error("listener failure");
        }
    } thrower;
    Engine engine;
    engine.setDebug("ChannelUpdateThreadInterval", "1");
    const std::string feed = engine.dir.file("c.xml");
    testsupport::writeFile(feed, rssFeed({"1"}));
    channels::Channel* channel = engine.addChannel("c", feed);
    engine.manager->setBlackoutIntervals({{0, 0}});  // blacked out all day: a notice each pass
    engine.manager->addEventHandler(&thrower);
    channels::UpdateWorker::resetNoticeTimes();
    engine.manager->startChannelManager();
    for (int i = 0; i < 100 && thrower.notices.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GE(thrower.notices.load(), 1);
    engine.manager->requestChannelUpdate(channel);
    EXPECT_TRUE(engine.recorder.waitFor("End:c", 1, 20000));
    engine.manager->stopChannelManager(false);
    engine.manager->removeEventHandler(&thrower);
}

TEST(WorkerEndToEnd, FetchesStoresAndRaisesEvents) {
    HttpServer server;
    Engine engine;
    engine.manager->setClock(nullptr);
    engine.setDebug("ChannelUpdateThreadInterval", "1");
    HttpAnswer news = HttpAnswer::text(rssFeed({"n1", "n2"}));
    news.etag = "\"n-1\"";
    server.route("/news.xml", news);
    server.route("/blog.xml", HttpAnswer::redirect(302, "/blog-now.xml"));
    server.route("/blog-now.xml", HttpAnswer::text(rssFeed({"b1"})));
    engine.writeChannelFile("news", server.url("/news.xml"));
    engine.writeChannelFile("blog", server.url("/blog.xml"));

    engine.manager->loadChannels();
    ASSERT_EQ(engine.manager->getChannelCount(), 2);
    engine.manager->startChannelManager();
    ASSERT_TRUE(engine.recorder.waitFor("End:", 2, 20000));
    Events events = engine.recorder.events();
    for (const std::string name : {"news", "blog"}) {
        auto begin = std::find(events.begin(), events.end(), "Begin:" + name);
        auto end = std::find(events.begin(), events.end(), "End:" + name + ":ok:auto");
        ASSERT_NE(begin, events.end()) << name;
        ASSERT_NE(end, events.end()) << name;
        EXPECT_LT(begin, end);
    }
    EXPECT_NE(std::find(events.begin(), events.end(), "Consolidated:news:0,1"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "New:blog:0:0"), events.end());

    const std::string newsFile = engine.channelsDir + "/news.rss";
    const std::string blogFile = engine.channelsDir + "/blog.rss";
    EXPECT_EQ(tools::getIniString(newsFile, "State", "HttpETag", "", true), "\"n-1\"");
    EXPECT_EQ(tools::getIniString(newsFile, "Last Feed (2)", "Id", "", true), "n2");
    EXPECT_EQ(tools::getIniString(blogFile, "Last Feed (1)", "Id", "", true), "b1");
    EXPECT_EQ(tools::getIniString(blogFile, "Config", "RssChannelUrl", "", true), server.url("/blog.xml"));
    EXPECT_EQ(testsupport::readFile(engine.logsDir + "/news.rss"), rssFeed({"n1", "n2"}));

    // A changed feed, fetched on request.
    engine.recorder.clear();
    news.body = rssFeed({"n3", "n2"});
    news.etag = "\"n-2\"";
    server.route("/news.xml", news);
    engine.manager->findChannel(server.url("/news.xml"))->requestUpdate();
    ASSERT_TRUE(engine.recorder.waitFor("End:news", 1, 20000));
    EXPECT_EQ(engine.recorder.events(),
              (Events{"Begin:news", "Expired:news:0", "New:news:0:0", "Consolidated:news:0", "End:news:ok:requested"}));
    engine.manager->stopChannelManager(false);
    EXPECT_EQ(tools::getIniString(newsFile, "Last Feed (1)", "Id", "", true), "n3");
    EXPECT_EQ(tools::getIniString(newsFile, "State", "HttpETag", "", true), "\"n-2\"");
}
