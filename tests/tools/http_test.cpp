#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "lib/log/downloadGroups.h"
#include "lib/log/messageLog.h"
#include "tests/support/httpServer.h"
#include "tests/support/test_support.h"
#include "tools/http.h"
#include "tools/httpAuth.h"

using testsupport::HttpAnswer;
using testsupport::HttpServer;

namespace {

struct Reply {
    int status = -1;
    std::string statusText = "unset";
    std::string location = "unset";
    std::string body = "caller's body";
};

Reply fetch(tools::InternetSession& session, const std::string& url, std::string* lastModified = nullptr,
            std::string* etag = nullptr, bool force = false, const tools::HttpAuth* site = nullptr,
            const tools::HttpAuth* proxy = nullptr) {
    Reply r;
    tools::readUrl(session, url, lastModified, etag, force, site, proxy, &r.status, &r.statusText, &r.location, r.body);
    return r;
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

class HttpTest : public ::testing::Test {
protected:
    HttpServer server;
    tools::InternetSession session{"orvan-test/1.0"};
};

}  // namespace

TEST(HttpLocal, FileUrlAndBarePathGiveTheBytesAs200) {
    testsupport::TempDir dir;
    const std::string bytes("<rss>\0\x01\xff</rss>", 14);
    testsupport::writeFile(dir.file("feed one.xml"), bytes);
    tools::InternetSession session("t");
    std::string lastModified = "Mon", etag = "\"e\"";

    for (const std::string& url : {"file://" + dir.str() + "/feed%20one.xml", dir.file("feed one.xml")}) {
        SCOPED_TRACE(url);
        Reply r = fetch(session, url, &lastModified, &etag);
        EXPECT_EQ(r.body, bytes);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.statusText, "OK");
        EXPECT_EQ(r.location, "unset");
        EXPECT_EQ(lastModified, "Mon");
        EXPECT_EQ(etag, "\"e\"");
    }
    EXPECT_EQ(errorOf([&] { fetch(session, "file://" + dir.str() + "/missing.xml"); }),
              "Can't open file: " + dir.str() + "/missing.xml");
    EXPECT_EQ(errorOf([&] { fetch(session, "no such thing"); }), "Can't parse URL: no such thing");
    // Only regular files, and no more than the size limit.
    EXPECT_EQ(errorOf([&] { fetch(session, "file://" + dir.str()); }), "Can't open file: " + dir.str());
    session.setMaxBodySize(bytes.size() - 1);
    EXPECT_EQ(errorOf([&] { fetch(session, dir.file("feed one.xml")); }),
              "The download is larger than the limit of 13 bytes: " + dir.file("feed one.xml"));
}

TEST_F(HttpTest, ConditionalGetWithEachValidator) {
    const std::string date = "Wed, 09 Dec 2026 10:00:00 GMT";
    struct Case {
        const char* name;
        std::string answerEtag, answerDate;  // what the server sends
        std::string etag, lastModified;      // what the caller stored before
        const char* header;                  // the conditional header under test
        std::string expectEtag, expectLastModified;
    };
    const Case cases[] = {
        {"etag", "\"v1\"", "", "", "kept date", "If-None-Match", "\"v1\"", "kept date"},
        {"last-modified", "", date, "\"kept\"", "", "If-Modified-Since", "\"kept\"", date},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        HttpAnswer a = HttpAnswer::text("<rss>1</rss>");
        a.etag = c.answerEtag;
        a.lastModified = c.answerDate;
        server.route("/feed.xml", a);
        std::string etag = c.etag, lastModified = c.lastModified;

        Reply first = fetch(session, server.url("/feed.xml"), &lastModified, &etag);
        EXPECT_EQ(first.status, 200);
        EXPECT_EQ(first.statusText, "OK");
        EXPECT_EQ(first.body, "<rss>1</rss>");
        EXPECT_EQ(etag, c.expectEtag);  // a validator missing from the answer keeps its value
        EXPECT_EQ(lastModified, c.expectLastModified);

        Reply second = fetch(session, server.url("/feed.xml"), &lastModified, &etag);
        EXPECT_EQ(second.status, 304);
        EXPECT_EQ(second.body, "");
        EXPECT_EQ(etag, c.expectEtag);
        EXPECT_EQ(lastModified, c.expectLastModified);

        auto requests = server.requests("/feed.xml");
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_FALSE(requests[0].hasHeader(c.header));
        EXPECT_EQ(requests[1].header(c.header), c.answerEtag.empty() ? date : c.answerEtag);
        EXPECT_EQ(requests[1].header("User-Agent"), "orvan-test/1.0");
    }
}

TEST_F(HttpTest, ForcedDownloadSendsNoValidatorsButTheProxyCredential) {
    HttpAnswer a = HttpAnswer::text("fresh");
    a.etag = "\"v1\"";
    server.route("/feed.xml", a);
    session.setProxy(server.baseUrl());
    tools::HttpBasicAuth proxy("proxyuser", "proxypass");
    std::string lastModified = "Wed, 09 Dec 2026 10:00:00 GMT", etag = "\"v1\"";

    Reply r = fetch(session, "http://feeds.example.test/feed.xml", &lastModified, &etag, true, nullptr, &proxy);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "fresh");
    auto requests = server.requests("/feed.xml");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].hasHeader("If-None-Match"));
    EXPECT_FALSE(requests[0].hasHeader("If-Modified-Since"));
    EXPECT_EQ(requests[0].header("Proxy-Authorization"), proxy.getHeaderValue());
}

TEST_F(HttpTest, RedirectsReturnTheLocationAndKeepTheBody) {
    for (int code : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(code);
        HttpAnswer a = HttpAnswer::redirect(code, "/elsewhere.xml");
        a.body = "redirect page";
        server.route("/moved.xml", a);
        Reply r = fetch(session, server.url("/moved.xml"));
        EXPECT_EQ(r.status, code);
        EXPECT_EQ(r.location, "/elsewhere.xml");
        EXPECT_EQ(r.body, "caller's body");
    }
}

TEST_F(HttpTest, WithoutALocationValueRedirectsAreFollowed) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("secret.txt"), "local secret");
    server.route("/target.xml", HttpAnswer::text("the resource"));
    server.route("/loop.xml", HttpAnswer::redirect(302, "/loop.xml"));
    server.route("/to-file.xml", HttpAnswer::redirect(302, "file://" + dir.file("secret.txt")));
    for (int code : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(code);
        HttpAnswer moved = HttpAnswer::redirect(code, "/target.xml");
        moved.body = "redirect page";
        server.route("/moved.xml", moved);
        int status = 0;
        std::string body;
        tools::readUrl(session, server.url("/moved.xml"), nullptr, nullptr, false, nullptr, nullptr, &status, nullptr,
                       nullptr, body);
        EXPECT_EQ(status, 200);
        EXPECT_EQ(body, "the resource");
        body.clear();
        tools::readUrl(session, server.url("/moved.xml"), body);  // the short form
        EXPECT_EQ(body, "the resource");
    }
    // Bounded, and never to anything but a web address.
    server.clearRequests();
    std::string body;
    EXPECT_EQ(errorOf([&] {
                  tools::readUrl(session, server.url("/loop.xml"), body);
              }).rfind("Can't read the URL: " + server.url("/loop.xml"), 0),
              0u);
    EXPECT_EQ(server.requests("/loop.xml").size(), 11u);
    EXPECT_NE(errorOf([&] { tools::readUrl(session, server.url("/to-file.xml"), body); }), "(no error)");
    EXPECT_EQ(body, "");
}

TEST_F(HttpTest, ErrorStatusesAreReturnedWithTheirBodies) {
    server.route("/gone.xml", HttpAnswer::text("not here", 404));
    server.route("/empty.xml", HttpAnswer::text(""));
    Reply missing = fetch(session, server.url("/gone.xml"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.statusText, "Not Found");
    EXPECT_EQ(missing.body, "not here");
    Reply empty = fetch(session, server.url("/empty.xml"));
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "");
}

TEST_F(HttpTest, SiteCredentialIsSentOnceAfter401) {
    HttpAnswer a = HttpAnswer::text("secret feed");
    a.auth = std::make_pair("reader", "pa:ss word");
    server.route("/private.xml", a);
    tools::HttpBasicAuth site("reader", "pa:ss word");
    tools::HttpBasicAuth wrong("reader", "nope");

    Reply withoutCredential = fetch(session, server.url("/private.xml"));
    EXPECT_EQ(withoutCredential.status, 401);
    EXPECT_EQ(server.requests("/private.xml").size(), 1u);

    server.clearRequests();
    Reply ok = fetch(session, server.url("/private.xml"), nullptr, nullptr, false, &site);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "secret feed");
    auto requests = server.requests("/private.xml");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[1].header("Authorization"), site.getHeaderValue());

    server.clearRequests();
    EXPECT_EQ(fetch(session, server.url("/private.xml"), nullptr, nullptr, false, &wrong).status, 401);
    EXPECT_EQ(server.requests("/private.xml").size(), 2u);  // repeated once, not more
}

TEST_F(HttpTest, ProxyAsks407AndAcceptsItsCredential) {
    HttpAnswer a = HttpAnswer::text("via proxy");
    a.proxyAuth = std::make_pair("proxyuser", "proxypass");
    server.route("/feed.xml", a);
    session.setProxy(server.baseUrl());
    tools::HttpBasicAuth proxy("proxyuser", "proxypass");

    EXPECT_EQ(fetch(session, "http://feeds.example.test/feed.xml").status, 407);
    Reply r = fetch(session, "http://feeds.example.test/feed.xml", nullptr, nullptr, false, nullptr, &proxy);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "via proxy");
    auto requests = server.requests("/feed.xml");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "http://feeds.example.test/feed.xml");  // proxy form
}

TEST_F(HttpTest, SystemNoProxyListIsHonoured) {
    server.route("/feed.xml", HttpAnswer::text("via proxy"));
    session.setProxy(server.baseUrl());
    const char* saved = std::getenv("no_proxy");
    const std::string previous = saved ? saved : "";
    ::setenv("no_proxy", "127.0.0.2", 1);
    // Nothing listens there: reached directly, the request fails.
    const std::string url = "http://127.0.0.2:" + std::to_string(testsupport::freeLoopbackPort()) + "/feed.xml";
    const std::string error = errorOf([&] { fetch(session, url); });
    if (saved)
        ::setenv("no_proxy", previous.c_str(), 1);
    else
        ::unsetenv("no_proxy");
    EXPECT_EQ(error.rfind("Can't send the HTTP request: " + url, 0), 0u) << error;
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(fetch(session, "http://feeds.example.test/feed.xml").body, "via proxy");
}

TEST_F(HttpTest, ProxyCredentialNeverReachesTheOriginServer) {
    // A server that is no proxy but answers 407 gets no proxy credential.
    server.route("/feed.xml", HttpAnswer::text("asks", 407));
    tools::HttpBasicAuth proxy("proxyuser", "proxypass");
    EXPECT_EQ(fetch(session, server.url("/feed.xml"), nullptr, nullptr, false, nullptr, &proxy).status, 407);
    auto requests = server.requests("/feed.xml");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].hasHeader("Proxy-Authorization"));
}

TEST(HttpsTest, CertificateIsCheckedAgainstTheTrustedAuthorities) {
    HttpServer server(HttpServer::Scheme::Https);
    server.route("/feed.xml", HttpAnswer::text("secure"));

    tools::InternetSession trusting("t");
    trusting.setCaBundle(server.caFile());
    Reply r = fetch(trusting, server.url("/feed.xml"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "secure");

    tools::InternetSession systemStore("t");
    systemStore.setCaBundle("");
    const std::string error = errorOf([&] { fetch(systemStore, server.url("/feed.xml")); });
    EXPECT_EQ(error.rfind("Can't verify the secure connection to host: 127.0.0.1", 0), 0u) << error;
}

namespace {

// tests/tools/data/connect_proxy.py: a tunnelling proxy that wants a Basic
// credential and answers the tunnelled https request itself, with a
// certificate for the host name it is given.
class ConnectProxy {
public:
    ConnectProxy(const std::string& user, const std::string& password, const std::string& host) {
        const std::string script = testsupport::sourceDir() + "/tools/data/connect_proxy.py";
        std::vector<std::string> args = {"python3", script, dir_.str(), user, password, host};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        for (int i = 0; i < 200 && pid_ > 0 && !std::filesystem::exists(dir_.file("port")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string port = testsupport::readFile(dir_.file("port"));
        if (!port.empty()) url_ = "http://127.0.0.1:" + port;
    }
    ~ConnectProxy() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    // "" when the proxy did not start.
    const std::string& url() const { return url_; }
    std::string caFile() const { return dir_.file("cert.pem"); }
    // One line per request seen: the request line, a tab, the
    // Proxy-Authorization value ("-" for none).
    std::string log() const { return testsupport::readFile(dir_.file("log")); }

private:
    testsupport::TempDir dir_;
    pid_t pid_ = -1;
    std::string url_;
};

}  // namespace

TEST(HttpsProxyTest, TunnelRefusedWith407IsThatStatusAndTheCredentialOpensIt) {
    ConnectProxy proxy("proxyuser", "proxypass", "feeds.example.test");
    ASSERT_NE(proxy.url(), "") << "the tunnelling proxy did not start";
    tools::InternetSession session("t");
    session.setProxy(proxy.url());
    session.setCaBundle(proxy.caFile());
    tools::HttpBasicAuth credential("proxyuser", "proxypass");
    const std::string url = "https://feeds.example.test/feed.xml";

    Reply refused = fetch(session, url);
    EXPECT_EQ(refused.status, 407);
    EXPECT_EQ(refused.statusText, "Proxy Authentication Required");
    EXPECT_EQ(refused.body, "");

    Reply r = fetch(session, url, nullptr, nullptr, false, nullptr, &credential);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "tunnelled");
    // The credential goes to the proxy's CONNECT only, never through the tunnel.
    EXPECT_EQ(proxy.log(),
              "CONNECT feeds.example.test:443 HTTP/1.1\t-\n"
              "CONNECT feeds.example.test:443 HTTP/1.1\t" +
                  credential.getHeaderValue() +
                  "\n"
                  "GET /feed.xml HTTP/1.1\t-\n");
}

TEST_F(HttpTest, TransfersAreBoundedInTimeAndSize) {
    HttpAnswer stall = HttpAnswer::text("late");
    stall.stallSeconds = 20;
    server.route("/stall.xml", stall);
    HttpAnswer big;
    big.bodySize = 300000;
    server.route("/big.xml", big);
    HttpAnswer unannounced;
    unannounced.bodySize = 300000;
    unannounced.noLength = true;
    server.route("/unannounced.xml", unannounced);

    session.setTransferTimeoutMs(500);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { fetch(session, server.url("/stall.xml")); }),
              "Timed out reading the URL: " + server.url("/stall.xml"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    session.setTransferTimeoutMs(10000);
    session.setMaxBodySize(100000);
    EXPECT_EQ(errorOf([&] { fetch(session, server.url("/big.xml")); }),
              "The download is larger than the limit of 100000 bytes: " + server.url("/big.xml"));
    // Without a length announced in advance the limit holds while reading.
    EXPECT_EQ(errorOf([&] { fetch(session, server.url("/unannounced.xml")); }),
              "The download is larger than the limit of 100000 bytes: " + server.url("/unannounced.xml"));
    session.setMaxBodySize(300000);
    EXPECT_EQ(fetch(session, server.url("/unannounced.xml")).body.size(), 300000u);
}

// Catches: a CR in a Location, validator or content type taken as it is (a
// bare CR in Location became the channel's address), or a NUL reported as a
// puzzle; a tab, which HTTP allows, refused.
TEST_F(HttpTest, ControlCharactersInUsedHeaderValuesAreRefused) {
    struct Case {
        const char* name;
        int status;
        std::string header, value;
        std::string error;  // after the URL's text; "" = accepted
    } cases[] = {
        {"CR in Location", 301, "Location", "http://127.0.0.1/x\ry", "the HTTP header Location"},
        {"escape in ETag", 200, "ETag",
         "\"a\x1b"
         "b\"",
         "the HTTP header ETag"},
        {"CR in Last-Modified", 200, "Last-Modified", "Tue, 08 Dec 2026\r09:00:00 GMT",
         "the HTTP header Last-Modified"},
        {"DEL in Content-Type", 200, "Content-Type", "text/xml\x7f", "the HTTP header Content-Type"},
        {"NUL in ETag", 200, "ETag", std::string("\"a\0b\"", 5), "an HTTP header"},
        {"tab in ETag", 200, "ETag", "\"a\tb\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer a = HttpAnswer::text("<rss/>", c.status);
        a.headers = {{c.header, c.value}};
        server.route("/hostile.xml", a);
        std::string lastModified = "kept", etag = "kept";
        Reply r;
        const std::string error =
            errorOf([&] { r = fetch(session, server.url("/hostile.xml"), &lastModified, &etag); });
        if (c.error.empty()) {
            EXPECT_EQ(error, "(no error)");
            EXPECT_EQ(etag, c.value);
        } else {
            EXPECT_EQ(error, "The server sent a control character in " + c.error + ": " + server.url("/hostile.xml"));
            EXPECT_EQ(etag, "kept");
            EXPECT_EQ(lastModified, "kept");
            EXPECT_EQ(r.location, "unset");
        }
    }
}

// Catches: a validator of any length stored in the channel file and sent
// back with every request.
TEST_F(HttpTest, ValidatorsOverOneKibibyteAreNeitherStoredNorSent) {
    const std::string longest(tools::kMaxValidatorLength, 'e');
    const std::string tooLong(tools::kMaxValidatorLength + 1, 'e');
    HttpAnswer a = HttpAnswer::text("<rss/>");
    a.headers = {{"ETag", tooLong}, {"Last-Modified", tooLong}};
    server.route("/long.xml", a);
    std::string lastModified = "old", etag = "old";
    fetch(session, server.url("/long.xml"), &lastModified, &etag);
    EXPECT_EQ(etag, "");
    EXPECT_EQ(lastModified, "");

    a.headers = {{"ETag", longest}};
    server.route("/long.xml", a);
    fetch(session, server.url("/long.xml"), &lastModified, &etag);
    EXPECT_EQ(etag, longest);

    // Stored values over the limit (or holding a line break) do not go out.
    server.clearRequests();
    std::string storedModified = tooLong, storedEtag = "\"a\r\nX-Injected: 1\"";
    fetch(session, server.url("/long.xml"), &storedModified, &storedEtag);
    const auto requests = server.requests("/long.xml");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].hasHeader("If-Modified-Since"));
    EXPECT_FALSE(requests[0].hasHeader("If-None-Match"));
    EXPECT_FALSE(requests[0].hasHeader("X-Injected"));
}

// Catches: a response header over libcurl's limit reported as "Out of memory".
TEST_F(HttpTest, OversizedResponseHeaderIsReportedAsSuch) {
    HttpAnswer a = HttpAnswer::text("<rss/>");
    a.headers = {{"X-Padding", std::string(200000, 'p')}};
    server.route("/padded.xml", a);
    EXPECT_EQ(errorOf([&] { fetch(session, server.url("/padded.xml")); }),
              "The server sent an HTTP response header larger than the limit of 100 KiB: " + server.url("/padded.xml"));
}

// Catches: each request of a series (a repeat with the credential, the hops
// of a redirect chain) getting the whole transfer time-out anew.
TEST_F(HttpTest, RepeatedRequestsShareOneTimeBound) {
    HttpAnswer slow = HttpAnswer::text("<rss/>");
    slow.stallSeconds = 0.5;
    server.route("/slow.xml", slow);
    session.setTransferTimeoutMs(1500);

    // Each on its own fits in the time-out, four together do not.
    {
        tools::DownloadTimeBound bound;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(fetch(session, server.url("/slow.xml")).status, 200);
        std::string error;
        for (int i = 0; i < 3 && error.empty(); ++i) {
            const std::string e = errorOf([&] { fetch(session, server.url("/slow.xml")); });
            if (e != "(no error)") error = e;
        }
        EXPECT_EQ(error, "Timed out reading the URL: " + server.url("/slow.xml"));
    }
    // A new bound starts a new clock.
    tools::DownloadTimeBound bound;
    EXPECT_EQ(fetch(session, server.url("/slow.xml")).status, 200);

    // readUrl's own repeat with the site credential shares the first request's time.
    HttpAnswer guarded = HttpAnswer::text("<rss/>");
    guarded.stallSeconds = 1.0;
    guarded.auth = std::make_pair(std::string("u"), std::string("p"));
    server.route("/guarded.xml", guarded);
    const tools::HttpBasicAuth credential("u", "p");
    tools::DownloadTimeBound fresh;
    EXPECT_EQ(errorOf([&] { fetch(session, server.url("/guarded.xml"), nullptr, nullptr, false, &credential); }),
              "Timed out reading the URL: " + server.url("/guarded.xml"));
}

TEST_F(HttpTest, CancelFlagStopsARunningTransferPromptly) {
    HttpAnswer stall = HttpAnswer::text("late");
    stall.stallSeconds = 20;
    server.route("/stall.xml", stall);
    std::atomic<bool> stop{false};
    session.setCancelFlag(&stop);

    auto start = std::chrono::steady_clock::now();
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const std::string error = errorOf([&] { fetch(session, server.url("/stall.xml")); });
    setter.join();
    EXPECT_EQ(error, "The download was stopped: " + server.url("/stall.xml"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HttpTest, ConnectTimeOutIsAnError) {
    // A listener whose queue is full leaves further connections unanswered.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    const std::string host = "127.0.0.1";
    const std::string url = "http://" + host + ":" + std::to_string(ntohs(addr.sin_port)) + "/feed.xml";
    session.setConnectTimeoutMs(300);
    const auto start = std::chrono::steady_clock::now();
    const std::string error = errorOf([&] { fetch(session, url); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    for (int fd : fillers) ::close(fd);
    ::close(listener);
    EXPECT_EQ(error, "Timed out connecting to host: " + host);
}

TEST_F(HttpTest, ConnectionFailureIsAnError) {
    const int port = testsupport::freeLoopbackPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/feed.xml";
    const std::string error = errorOf([&] { fetch(session, url); });
    EXPECT_EQ(error.rfind("Can't send the HTTP request: " + url, 0), 0u) << error;
}

TEST_F(HttpTest, CredentialsNeverReachTheLog) {
    std::ostringstream captured;
    CMessageLog log(captured);
    CMessageLog* previous = setMessageLog(&log);
    logGroupInternetDownloads().setEnabled(true);
    logGroupHttpHeaders().setEnabled(true);

    HttpAnswer a = HttpAnswer::text("ok");
    a.auth = std::make_pair("reader", "sitesecret");
    a.proxyAuth = std::make_pair("proxyuser", "proxysecret");
    server.route("/feed.xml", a);
    session.setProxy(server.baseUrl());
    tools::HttpBasicAuth site("reader", "sitesecret"), proxy("proxyuser", "proxysecret");
    Reply r = fetch(session, "http://feeds.example.test/feed.xml", nullptr, nullptr, false, &site, &proxy);
    // A password inside the URL is masked in the log and in error texts.
    session.setProxy("");
    server.route("/moved.xml", HttpAnswer::redirect(302, "http://reader:locationsecret@example.test/x"));
    EXPECT_EQ(fetch(session, server.url("/moved.xml")).location, "http://reader:locationsecret@example.test/x");
    const std::string urlError = errorOf([&] {
        fetch(session, "http://reader:urlsecret@127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/x");
    });
    setMessageLog(previous);
    EXPECT_EQ(urlError.find("urlsecret"), std::string::npos) << urlError;
    EXPECT_NE(urlError.find("reader:"), std::string::npos) << urlError;

    EXPECT_EQ(r.status, 200);
    const std::string text = captured.str();
    EXPECT_NE(text.find("Reading URL: http://feeds.example.test/feed.xml"), std::string::npos) << text;
    EXPECT_NE(text.find("Setting HTTP header: Authorization:"), std::string::npos) << text;
    EXPECT_NE(text.find("Found HTTP tag: Location='http://reader:"), std::string::npos) << text;
    for (const std::string& secret : {std::string("sitesecret"), std::string("proxysecret"), std::string("urlsecret"),
                                      std::string("locationsecret"), site.getHeaderValue(), proxy.getHeaderValue(),
                                      site.getHeaderValue().substr(6)})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
}
