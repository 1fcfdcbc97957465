// An HTTP client over libcurl (the library's one client,
// platform/gnustep/HTTPFetch.h): request headers and a synchronous GET whose
// time-out counts from the last data received. A failed request (no such
// host, connection refused, time-out, a connection lost halfway, a limit
// passed) is not an exception: Get answers what arrived (often nothing) and
// ErrorCode says why.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {

class HTTPSocket : public Object {
public:
    // Why the last request failed.
    enum Error : int {
        NoError = 0,
        CannotConnect = 100,   // refused or unreachable
        LostConnection = 102,  // the connection ended before the whole response
        NameResolution = 103,  // the host name does not resolve
        InvalidURL = 106,      // not an http or https address
        TimedOut = 110,        // nothing arrived for the time-out
        Cancelled = 111,       // Disconnect, or the thread was killed
        OtherError = 199,      // ErrorMessage says more
    };

    HTTPSocket();
    ~HTTPSocket() override;

    // Sets a header of the next requests; a header of the same name (compared
    // without regard to case) is replaced. An empty value removes it.
    void SetRequestHeader(const String& name, const String& value);
    void ClearRequestHeaders() { headers_.clear(); }

    // True (the default): a waiting Get passes the calling framework thread's
    // yield point, so that Kill and Suspend reach it during the wait.
    bool Yield() const noexcept { return yield_; }
    void SetYield(bool yield) noexcept { yield_ = yield; }

    // Fetches the address (http:// is assumed when it names no scheme;
    // redirects are followed) and answers the body as text, in the charset
    // that the response names, else UTF-8 when the bytes are valid UTF-8, else
    // plain bytes. The request gives up when nothing arrives for
    // timeoutSeconds (0 or less, not a number, or longer than the steady
    // clock counts from now (about 292 years; infinity too): it waits as long
    // as the connection lives); then, and on every other failure, the answer
    // is what arrived so far. A body larger than MaximumBodySize ends the
    // request with OtherError, answering the part within the limit (a body
    // announced as larger is refused before it comes); so do more than
    // kMaximumHeaderSize bytes of status, header and trailer lines, counted
    // over every response of the request (redirects and interim answers).
    String Get(const String& url, double timeoutSeconds);

    // The limit of a body's size in bytes; 256 MiB unless set.
    static constexpr uint64_t kDefaultMaximumBodySize = uint64_t{256} << 20;
    // The limit of everything a peer sends beside bodies, in bytes.
    static constexpr uint64_t kMaximumHeaderSize = uint64_t{256} << 10;
    uint64_t MaximumBodySize() const noexcept { return maximumBodySize_; }
    void SetMaximumBodySize(uint64_t bytes) noexcept { maximumBodySize_ = bytes; }

    // The last response's status (0 when none arrived), its headers and the
    // last request's error.
    int HTTPStatusCode() const noexcept { return status_; }
    // The value of a response header, compared without regard to case; "" when absent.
    String ResponseHeader(const String& name) const;
    int ErrorCode() const noexcept { return error_; }
    const String& ErrorMessage() const noexcept { return errorMessage_; }

    // Ends a running Get from another thread; it answers what it has.
    void Disconnect() noexcept { cancel_.store(true); }

private:
    std::vector<std::pair<String, String>> headers_;
    std::vector<std::pair<String, String>> responseHeaders_;
    bool yield_ = true;
    uint64_t maximumBodySize_ = kDefaultMaximumBodySize;
    int status_ = 0;
    int error_ = NoError;
    String errorMessage_;
    std::atomic<bool> cancel_{false};
};

}  // namespace framework
