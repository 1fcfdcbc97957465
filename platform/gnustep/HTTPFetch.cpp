/*
 * Fetches one HTTP or HTTPS address into memory with libcurl, bounded in size and time and open to
 * cancelling by the caller. Get drives a private multi handle in short slices on the calling
 * thread; libcurl calls OnHeader and OnBody from within those slices, and both write through one
 * Transfer into the Response. Setup problems are thrown, while a transfer that fails is reported
 * in the Response, next to whatever had arrived. The limits for URL reads are kept apart, under a
 * mutex, and do not reach Get unless a caller passes them.
 */
#include "platform/gnustep/HTTPFetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/core/Exceptions.h"

namespace platform::gnustep::http {

namespace {

// The longest single wait in Get's loop, so also roughly how late a time limit or a cancellation
// can be noticed while the network is quiet.
constexpr int kPollSliceMilliseconds = 50;
constexpr long kMaximumRedirects = 10;

void InitialiseCurl() {
    static std::once_flag once;
    // If the lambda throws, call_once leaves the flag unset, and the next request tries the
    // initialisation again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw framework::UnsupportedOperationException("The HTTP library could not be initialised");
        }
    });
}

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

// Keeps the easy handle in the multi handle for the duration of the request.
class Attachment {
public:
    // When this throws, the destructor does not run, so a handle that was never added is not
    // removed.
    Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            throw framework::RuntimeException("The HTTP request could not start");
        }
    }
    ~Attachment() { curl_multi_remove_handle(multi_, easy_); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

private:
    CURLM* multi_;
    CURL* easy_;
};

// What the two callbacks share with Get. The flags record why a callback stopped the transfer,
// since libcurl reports only a write error for either.
struct Transfer {
    const Limits* limits = nullptr;
    Response* response = nullptr;
    uint64_t headerBytes = 0;  // of every response of the request
    bool bodyTooLarge = false;
    bool headersTooLarge = false;
    Clock::time_point lastData = Clock::now();
};

// Keeps body.size() at or below the limit, so the subtraction cannot wrap. With a limit of 100, 90
// bytes held and 16 arriving, room is 10: ten bytes are kept, the flag is set and the 0 returned
// ends the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string& body = transfer->response->body;
    const size_t n = size * count;
    if (n > transfer->limits->body - body.size()) {
        // Keeps what fits; a short count makes the library stop the transfer.
        const size_t room = static_cast<size_t>(transfer->limits->body - body.size());
        // No exception may pass through libcurl's C frames. Failing to keep this last piece
        // changes nothing in the outcome, as the flag is set either way.
        try {
            body.append(data, room);
        } catch (...) {
        }
        transfer->bodyTooLarge = true;
        return 0;
    }
    try {
        body.append(data, n);
    } catch (...) {
        // Out of memory: a short count makes the library stop the transfer.
        return 0;
    }
    transfer->lastData = Clock::now();
    return n;
}

// Also drops the line ending that libcurl leaves on a header line: " a b\r\n" has begin 1 and end
// 3, which gives "a b".
std::string Trimmed(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return std::string();
    const size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// Every status line, header line and trailer line of the request passes
// here, and counts against the one limit. libcurl keeps each line as well
// (its header list) and bounds the headers before a body by itself, but
// not the trailers after a chunked body: 1 GiB of them cost it 2.8 GB. A
// short count stops the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The min keeps the subtraction from wrapping below zero. With a limit of 100 and 90 bytes
    // counted, a line of 10 passes and one of 11 is refused.
    if (n > transfer->limits->headers - std::min(transfer->headerBytes, transfer->limits->headers)) {
        transfer->headersTooLarge = true;
        return 0;
    }
    transfer->headerBytes += n;
    transfer->lastData = Clock::now();
    auto& headers = transfer->response->headers;
    try {
        const std::string_view line(data, n);
        // A new status line starts the headers of the next response (after a
        // redirect or an interim response).
        if (line.rfind("HTTP/", 0) == 0) {
            // Only the collected headers start afresh; headerBytes runs on, so a chain of
            // redirects cannot gain a new allowance with each response.
            headers.clear();
            return n;
        }
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            headers.emplace_back(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
        }
    } catch (...) {
        return 0;
    }
    return n;
}

// Redirects past the maximum and TLS errors end up as Other. So would a stop by OnBody or
// OnHeader, which is why Get looks at their flags first.
Failure FailureOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return Failure::None;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return Failure::NameResolution;
        case CURLE_COULDNT_CONNECT:
            return Failure::CannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return Failure::TimedOut;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return Failure::LostConnection;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return Failure::InvalidURL;
        case CURLE_FILESIZE_EXCEEDED:
            return Failure::TooLarge;
        default:
            return Failure::Other;
    }
}

std::string Seconds(Clock::duration span) { return std::to_string(std::chrono::duration<double>(span).count()); }

std::mutex urlLimitsMutex;
std::optional<Limits> urlLimitsForTesting;

}  // namespace

// `limits` is used by reference until the return, so `between` must not change it. An HTTP error
// status such as 404 is no failure here: the Response carries the status and the body.
Response Get(const std::string& url, const std::vector<std::string>& requestHeaders, const Limits& limits,
             const Between& between) {
    InitialiseCurl();
    Response response;
    // c_str() would end at an embedded NUL, and a shorter address than the one given would be
    // fetched.
    if (url.empty() || url.find('\0') != std::string::npos) {
        response.failure = Failure::InvalidURL;
        response.message = "No address to fetch";
        return response;
    }

    // What the handles point to outlives them.
    Transfer transfer;
    transfer.limits = &limits;
    transfer.response = &response;
    char errorText[CURL_ERROR_SIZE] = "";
    std::unique_ptr<curl_slist, ListDeleter> list;
    for (const std::string& line : requestHeaders) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (!grown) throw framework::RuntimeException("No memory for the HTTP request");
        // Append returns the head of the list, which is the old pointer once the list has an
        // entry. Without the release, reset would free the very list it is given. On a null result
        // the old list is still owned and gets freed.
        list.release();
        list.reset(grown);
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) throw framework::RuntimeException("No memory for the HTTP request");
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, so a server cannot send the request on to a
    // file: address.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaximumRedirects);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    // A body announced as larger than the limit is refused before it comes.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<uint64_t>(limits.body, INT64_MAX)));

    CURLcode result = CURLE_OK;
    bool done = false;
    {
        // The inner scope takes the easy handle out of the multi handle before either is cleaned
        // up, also when `between` throws.
        Attachment attachment(multi.get(), e);
        const Clock::time_point start = Clock::now();
        // Restarts the idle clock, so that time spent on the setup above does not count.
        transfer.lastData = start;
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                done = true;
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    // Copied at once, because the message does not outlive the removal of the
                    // handle.
                    result = message->data.result;
                    done = true;
                }
            }
            // Tested before the time limits, so a transfer that finished in this slice is not
            // reported as timed out.
            if (done || running == 0) break;
            const Clock::time_point now = Clock::now();
            if (limits.idle && now - transfer.lastData >= *limits.idle) {
                response.failure = Failure::TimedOut;
                response.message = "Nothing arrived for " + Seconds(*limits.idle) + " seconds";
                break;
            }
            if (limits.whole && now - start >= *limits.whole) {
                response.failure = Failure::TimedOut;
                response.message = "The answer took longer than " + Seconds(*limits.whole) + " seconds";
                break;
            }
            // May throw: the handles go with the stack.
            if (between && !between()) {
                response.failure = Failure::Cancelled;
                response.message = "The request was cancelled";
                break;
            }
            curl_multi_poll(multi.get(), nullptr, 0, kPollSliceMilliseconds, nullptr);
        }
    }

    // Read while the easy handle still exists, and before the early return, so timed-out and
    // cancelled requests also carry the status if one had come.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
    if (!done || response.failure != Failure::None) return response;
    if (transfer.bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        response.failure = Failure::TooLarge;
        response.message = "The body is larger than the limit of " + std::to_string(limits.body) + " bytes";
    } else if (transfer.headersTooLarge) {
        response.failure = Failure::TooLarge;
        response.message = "The headers are larger than the limit of " + std::to_string(limits.headers) + " bytes";
    } else if (result != CURLE_OK) {
        response.failure = FailureOf(result);
        if (errorText[0] != '\0') {
            response.message = errorText;
        } else if (result == CURLE_OUT_OF_MEMORY) {
            // How libcurl refuses a line past its own limit (100 KB) as well.
            response.message = "A line of the answer is longer than the HTTP library takes, or memory ran out";
        } else {
            response.message = curl_easy_strerror(result);
        }
    }
    return response;
}

Limits URLReadLimits() {
    {
        // The result is a copy made under the lock, so a later change does not affect a request
        // already using it.
        const std::lock_guard lock(urlLimitsMutex);
        if (urlLimitsForTesting) return *urlLimitsForTesting;
    }
    Limits limits;
    limits.idle = std::chrono::seconds(60);
    limits.whole = std::chrono::minutes(5);
    return limits;
}

void SetURLReadLimitsForTesting(const std::optional<Limits>& limits) {
    const std::lock_guard lock(urlLimitsMutex);
    urlLimitsForTesting = limits;
}

}  // namespace platform::gnustep::http
