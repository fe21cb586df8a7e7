#pragma once
// HTTP retrieval over libcurl.
//
//   tools::InternetSession session("MyAgent/1.0");     // one per channel manager
//   std::string lastModified, etag, statusText, location, body;
//   int status = 0;
//   tools::readUrl(session, url, &lastModified, &etag, false, siteAuth, proxyAuth,
//                  &status, &statusText, &location, body);
//
// readUrl sends one HTTP/1.1 GET (or reads a local file named by a "file:"
// URL or a bare path, reported as 200 "OK") and returns whatever status the
// server gave; it treats no status as an error.
// - Conditional GET: If-Modified-Since / If-None-Match from the given
//   validators unless forceDownload is set; a 200 answer updates them (a
//   validator the answer lacks keeps its value), other answers leave them.
// - Redirects (301, 302, 303, 307, 308): for a caller that passes a
//   location out value, the Location value is returned and the body is left
//   as the caller passed it; without one, redirects to web addresses are
//   followed (at most 10) and the answer at their end is returned.
// - siteAuth: when the server answers 401 and the credential has a header
//   value, the request is repeated once with "Authorization".
// - proxyAuth: its header value goes to proxies only, as Proxy-Authorization.
// - Failures throw std::runtime_error with a text naming the URL or host
//   (see http.cpp): unparsable URL, unreadable file, connection failure,
//   certificate check failure, time-outs, a body over the session's limit, a
//   transfer stopped through the session's cancel flag, a Location, ETag,
//   Last-Modified or Content-Type value holding a control character, a
//   response header over libcurl's size limit.
// - Validators longer than kMaxValidatorLength are neither stored nor sent.
// Pointer arguments may be null where the caller wants no value.
//
// Credentials and Authorization values never reach the log.
#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace tools {

class HttpAuth;

// The shared state of all downloads of one owner: user agent, proxy, limits,
// trusted certificates, a cancel flag, and the connection and DNS caches
// that its requests share. Safe to use from several threads at once; the
// setters are meant for set-up, before downloads start.
class InternetSession {
public:
    static constexpr long kDefaultConnectTimeoutMs = 30000;
    static constexpr long kDefaultTransferTimeoutMs = 120000;
    static constexpr std::size_t kDefaultMaxBodySize = 64u * 1024u * 1024u;

    explicit InternetSession(const std::string& userAgent);
    ~InternetSession();
    InternetSession(const InternetSession&) = delete;
    InternetSession& operator=(const InternetSession&) = delete;

    const std::string& getUserAgent() const { return userAgent_; }

    // Proxy URL ("http://host:port"); empty (the default) uses the system's
    // proxy settings (the http_proxy family of environment variables).
    // Loopback addresses never go through a proxy.
    void setProxy(const std::string& proxyUrl) { proxy_ = proxyUrl; }
    const std::string& getProxy() const { return proxy_; }

    // Time allowed to establish a connection, and for a whole transfer.
    void setConnectTimeoutMs(long ms) { connectTimeoutMs_ = ms; }
    long getConnectTimeoutMs() const { return connectTimeoutMs_; }
    void setTransferTimeoutMs(long ms) { transferTimeoutMs_ = ms; }
    long getTransferTimeoutMs() const { return transferTimeoutMs_; }

    // Largest body accepted (bytes, after content decoding).
    void setMaxBodySize(std::size_t bytes) { maxBodySize_ = bytes; }
    std::size_t getMaxBodySize() const { return maxBodySize_; }

    // PEM file of the certificate authorities to trust for https; empty (the
    // default) uses the system's store. The environment variable
    // ORVAN_CA_BUNDLE, when set, gives the initial value.
    void setCaBundle(const std::string& file) { caBundle_ = file; }
    const std::string& getCaBundle() const { return caBundle_; }

    // A flag that, once true, stops running transfers promptly (they throw);
    // null for none. Not owned.
    void setCancelFlag(const std::atomic<bool>* flag) { cancelFlag_ = flag; }
    bool isCancelled() const { return cancelFlag_ && cancelFlag_->load(); }

    // The libcurl share handle (CURLSH*) of this session.
    void* shareHandle() const;

private:
    struct Share;
    std::string userAgent_;
    std::string proxy_;
    long connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    long transferTimeoutMs_ = kDefaultTransferTimeoutMs;
    std::size_t maxBodySize_ = kDefaultMaxBodySize;
    std::string caBundle_;
    const std::atomic<bool>* cancelFlag_ = nullptr;
    std::unique_ptr<Share> share_;
};

// One time bound for all the downloads the calling thread makes while it
// lives: the first download starts the clock with the session's transfer
// time-out, and every later one (the next hop of a redirect, a request
// repeated with a credential) gets only what is left of it; once it is used
// up, readUrl throws "Timed out reading the URL: ...". Bounds nest: an inner
// one on the same thread shares the outer one's clock. readUrl sets one up
// itself for its own repeated requests.
class DownloadTimeBound {
public:
    DownloadTimeBound();
    ~DownloadTimeBound();
    DownloadTimeBound(const DownloadTimeBound&) = delete;
    DownloadTimeBound& operator=(const DownloadTimeBound&) = delete;
};

// Longest ETag or Last-Modified value that is stored from an answer or sent
// back in a conditional request.
constexpr std::size_t kMaxValidatorLength = 1024;

void readUrl(InternetSession& session, const std::string& url, std::string* lastModified, std::string* etag,
             bool forceDownload, const HttpAuth* siteAuth, const HttpAuth* proxyAuth, int* status,
             std::string* statusText, std::string* location, std::string& body);

// A failed transfer of postUrl: the step that failed and the transfer's own
// text. Connect covers the name look-up, the proxy and a time-out before the
// connection stood; Send the request; Receive the answer (a time-out while
// waiting for it included).
class HttpTransferError : public std::runtime_error {
public:
    enum class Step { Connect, Send, Receive };
    HttpTransferError(Step step, const std::string& text) : std::runtime_error(text), step_(step) {}
    Step step() const { return step_; }

private:
    Step step_;
};

// One HTTP/1.1 POST of `body` with the given Content-Type through the
// session (its proxy, time-outs, body limit and cancel flag), on a libcurl
// handle of its own. No redirect is followed. Returns the status code and
// the answer's body, whatever the status; statusText (may be null) receives
// the status text. Throws HttpTransferError.
int postUrl(InternetSession& session, const std::string& url, const std::string& contentType, const std::string& body,
            std::string* statusText, std::string& reply);

// The short form: no validators, no forced download, no credentials, no
// status, status text or location.
void readUrl(InternetSession& session, const std::string& url, std::string& body);

// The reference resolved against the base URL as a browser resolves a
// Location value (scheme, host, port and path of the base carried over as
// the reference needs them); the reference itself when it is absolute or
// when either cannot be parsed.
std::string resolveUrl(const std::string& base, const std::string& reference);

// The text with the password of a URL's user information masked
// ("http://user:********@host/"); any other text unchanged. For logs and
// error texts.
std::string maskUrlCredentials(const std::string& url);

// Whether the status is one that readUrl answers with a Location and no body.
bool isHttpRedirectStatus(int status);

// Whether a dial-up connection is up: true with `connected` set when the
// check could be made (connected means a point-to-point interface is up),
// false when it could not (connected is then left alone).
bool isRasConnected(bool& connected);

}  // namespace tools
