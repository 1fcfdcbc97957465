// The library's one HTTP client: a GET over libcurl with a limit on every
// byte the peer may send and on the time it may take. The framework's
// HTTPSocket and the platform's reads from http and https URLs (NSData,
// NSString, arrays and dictionaries, through NSURL's resource data) both
// fetch through it, so a peer meets the same rules on every road:
// - the body counts against `Limits::body`, and everything a peer sends
//   beside bodies (the status and header lines of every response of the
//   request, interim answers and redirects included, and the trailers after
//   a chunked body) against `Limits::headers`; past either the request ends
//   with an error, and the memory it holds stays near what the limits allow;
// - a cut answer (a length not met, a chunk not ended, a reset) is a
//   failure (LostConnection), never a whole answer;
// - `Limits::idle` ends a request when nothing arrives for that long,
//   `Limits::whole` when it has run that long, whatever arrives.
// No GNUstep here: plain C++ over libcurl.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::gnustep::http {

using Clock = std::chrono::steady_clock;

struct Limits {
    uint64_t body = uint64_t{256} << 20;
    uint64_t headers = uint64_t{256} << 10;
    // nullopt: no limit.
    std::optional<Clock::duration> idle;
    std::optional<Clock::duration> whole;
};

enum class Failure {
    None,
    CannotConnect,   // refused or unreachable
    LostConnection,  // the connection ended before the whole response
    NameResolution,  // the host name does not resolve
    InvalidURL,      // not an http or https address
    TimedOut,        // the idle or the whole limit passed
    Cancelled,       // `between` answered false
    TooLarge,        // the body or the headers passed their limit
    Other,
};

struct Response {
    long status = 0;  // of the last response; 0 when none arrived
    // The last response's header lines (name and value, trimmed), its
    // trailers after them.
    std::vector<std::pair<std::string, std::string>> headers;
    // What arrived of the last response's body, within the limit.
    std::string body;
    Failure failure = Failure::None;
    std::string message;  // why it failed; "" when it did not
};

// Called between the waits of a request (every 50 ms at most); answering
// false cancels it. It may throw: the request ends and the exception passes
// to Get's caller.
using Between = std::function<bool()>;

// Fetches the address (http:// is assumed when it names no scheme; up to 10
// redirects are followed, to http and https only) with the request header
// lines given ("Name: value"). Throws only for want of memory or of the
// library itself.
Response Get(const std::string& url, const std::vector<std::string>& requestHeaders, const Limits& limits,
             const Between& between = {});

// The limits of the platform's reads from http and https URLs: the body and
// headers as above, nothing for a minute, five minutes in all.
Limits URLReadLimits();
// For tests only: other limits for those reads (small ones are reached in
// little time); nullopt gives back the ones above.
void SetURLReadLimitsForTesting(const std::optional<Limits>& limits);

}  // namespace platform::gnustep::http
