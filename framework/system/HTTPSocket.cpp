#include "framework/system/HTTPSocket.h"

#include <curl/curl.h>

#include <cctype>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/system/Deadline.h"
#include "framework/system/Thread.h"

namespace framework {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollSliceMilliseconds = 50;

void InitialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw UnsupportedOperationException("The HTTP library could not be initialised");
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
    Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) throw RuntimeException("The HTTP request could not start");
    }
    ~Attachment() { curl_multi_remove_handle(multi_, easy_); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

private:
    CURLM* multi_;
    CURL* easy_;
};

struct Transfer {
    std::string body;
    uint64_t maximumBody = 0;
    bool tooLarge = false;
    std::vector<std::pair<String, String>> headers;
    Clock::time_point lastData = Clock::now();
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n > transfer->maximumBody - transfer->body.size()) {
        // Keeps what fits; a short count makes the library stop the transfer.
        const size_t room = static_cast<size_t>(transfer->maximumBody - transfer->body.size());
        try {
            transfer->body.append(data, room);
        } catch (...) {
        }
        transfer->tooLarge = true;
        return 0;
    }
    try {
        transfer->body.append(data, n);
    } catch (...) {
        // Out of memory: a short count makes the library stop the transfer.
        return 0;
    }
    transfer->lastData = Clock::now();
    return n;
}

std::string Trimmed(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return std::string();
    const size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    transfer->lastData = Clock::now();
    try {
        const std::string_view line(data, n);
        // A new status line starts the headers of the next response (after a
        // redirect or an interim response).
        if (line.rfind("HTTP/", 0) == 0) {
            transfer->headers.clear();
            return n;
        }
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            transfer->headers.emplace_back(String(Trimmed(line.substr(0, colon))),
                                           String(Trimmed(line.substr(colon + 1))));
        }
    } catch (...) {
        return 0;
    }
    return n;
}

int ErrorOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return HTTPSocket::NoError;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HTTPSocket::NameResolution;
        case CURLE_COULDNT_CONNECT:
            return HTTPSocket::CannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return HTTPSocket::TimedOut;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return HTTPSocket::LostConnection;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HTTPSocket::InvalidURL;
        default:
            return HTTPSocket::OtherError;
    }
}

// The text of a body: in the response's charset, else UTF-8 when valid, else bytes.
String BodyText(std::string body, const std::vector<std::pair<String, String>>& headers) {
    for (const auto& [name, value] : headers) {
        if (!(name == String("Content-Type"))) continue;
        const std::string type = value.ToUTF8();
        std::string lower = type;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = lower.find("charset=");
        if (at == std::string::npos) break;
        std::string charset = type.substr(at + 8);
        charset = charset.substr(0, charset.find_first_of("; \t"));
        if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') {
            charset = charset.substr(1, charset.size() - 2);
        }
        const TextEncoding encoding = TextEncoding::FromName(charset);
        if (!encoding.IsNone()) return String(std::move(body), encoding);
        break;
    }
    String text(std::move(body), Encodings::UTF8);
    if (text.IsValidEncoding()) return text;
    return text.DefineEncoding(Encodings::None);
}

}  // namespace

HTTPSocket::HTTPSocket() { InitialiseCurl(); }

HTTPSocket::~HTTPSocket() = default;

void HTTPSocket::SetRequestHeader(const String& name, const String& value) {
    const std::string bytes = name.ToUTF8() + value.ToUTF8();
    if (name.IsEmpty() || bytes.find_first_of("\r\n") != std::string::npos || name.ToUTF8().find(':') != std::string::npos) {
        throw InvalidArgumentException("Not a valid request header: \"" + name.ToUTF8() + "\"");
    }
    for (auto it = headers_.begin(); it != headers_.end(); ++it) {
        if (it->first == name) {
            headers_.erase(it);
            break;
        }
    }
    if (!value.IsEmpty()) headers_.emplace_back(name, value);
}

String HTTPSocket::ResponseHeader(const String& name) const {
    for (const auto& [key, value] : responseHeaders_) {
        if (key == name) return value;
    }
    return String();
}

String HTTPSocket::Get(const String& url, double timeoutSeconds) {
    status_ = 0;
    error_ = NoError;
    errorMessage_ = String();
    responseHeaders_.clear();
    cancel_.store(false);

    const std::string address = url.ToUTF8();
    if (address.empty() || address.find('\0') != std::string::npos) {
        error_ = InvalidURL;
        errorMessage_ = "No address to fetch";
        return String();
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) throw RuntimeException("No memory for the HTTP request");

    std::unique_ptr<curl_slist, ListDeleter> list;
    for (const auto& [name, value] : headers_) {
        const std::string line = name.ToUTF8() + ": " + value.ToUTF8();
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (!grown) throw RuntimeException("No memory for the HTTP request");
        list.release();
        list.reset(grown);
    }

    Transfer transfer;
    transfer.maximumBody = maximumBodySize_;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, address.c_str());
    curl_easy_setopt(e, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    // A body announced as larger than the limit is refused before it comes.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<uint64_t>(maximumBodySize_, INT64_MAX)));

    CURLcode result = CURLE_OK;
    bool done = false;
    {
        Attachment attachment(multi.get(), e);
        // 0 or less, not a number, or beyond what the clock counts: no limit.
        const std::optional<Clock::duration> limit =
            timeoutSeconds > 0 ? detail::SpanOfSeconds(timeoutSeconds) : std::nullopt;
        transfer.lastData = Clock::now();
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                done = true;
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (done || running == 0) break;
            if (cancel_.load()) {
                error_ = Cancelled;
                errorMessage_ = "The request was cancelled";
                break;
            }
            if (limit && Clock::now() - transfer.lastData >= *limit) {
                error_ = TimedOut;
                errorMessage_ = "Nothing arrived for " + std::to_string(timeoutSeconds) + " seconds";
                break;
            }
            if (yield_) {
                try {
                    YieldToNextThread();
                } catch (...) {
                    // The thread was killed: the transfer ends with it.
                    error_ = Cancelled;
                    errorMessage_ = "The request was cancelled";
                    throw;
                }
            }
            curl_multi_poll(multi.get(), nullptr, 0, kPollSliceMilliseconds, nullptr);
        }
    }

    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    status_ = static_cast<int>(status);
    responseHeaders_ = std::move(transfer.headers);
    if (done && error_ == NoError) {
        if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            error_ = OtherError;
            errorMessage_ = "The body is larger than the limit of " + std::to_string(maximumBodySize_) + " bytes";
        } else {
            error_ = ErrorOf(result);
            if (result != CURLE_OK) errorMessage_ = curl_easy_strerror(result);
        }
    }
    return BodyText(std::move(transfer.body), responseHeaders_);
}

}  // namespace framework
