/*
 * Runs a blocking HTTP GET through the platform's fetch function and keeps the outcome in the
 * object. Get clears the last result, turns the stored request headers into text lines, and passes
 * a callback through which Disconnect and the thread's yield point can end the transfer. Status,
 * headers and error are stored afterwards, and the body is decoded with the charset that those
 * headers name. The cancel flag is atomic because Disconnect sets it from another thread.
 */
#include "framework/system/HTTPSocket.h"

#include <cctype>
#include <string>
#include <vector>

#include "framework/system/Deadline.h"
#include "framework/system/Thread.h"
#include "platform/gnustep/HTTPFetch.h"

namespace framework {

namespace {

int ErrorOf(platform::gnustep::http::Failure failure) {
    using platform::gnustep::http::Failure;
    switch (failure) {
        case Failure::None:
            return HTTPSocket::NoError;
        case Failure::CannotConnect:
            return HTTPSocket::CannotConnect;
        case Failure::LostConnection:
            return HTTPSocket::LostConnection;
        case Failure::NameResolution:
            return HTTPSocket::NameResolution;
        case Failure::InvalidURL:
            return HTTPSocket::InvalidURL;
        case Failure::TimedOut:
            return HTTPSocket::TimedOut;
        case Failure::Cancelled:
            return HTTPSocket::Cancelled;
        // Neither has a code of its own, so both end as OtherError; the message that Get stores
        // tells more.
        case Failure::TooLarge:
        case Failure::Other:
            break;
    }
    return HTTPSocket::OtherError;
}

// The text of a body: in the response's charset, else UTF-8 when valid, else bytes.
String BodyText(std::string body, const std::vector<std::pair<String, String>>& headers) {
    for (const auto& [name, value] : headers) {
        if (!(name == String("Content-Type"))) continue;
        const std::string type = value.ToUTF8();
        std::string lower = type;
        // The search runs on a lowered copy, changed byte for byte, so an offset found there also
        // fits the original text.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = lower.find("charset=");
        if (at == std::string::npos) break;
        // For text/html; charset="UTF-8"; x=1 the match is at 11, so the value starts at 19; the
        // cut at the semicolon and the removal of the quotes leave UTF-8.
        std::string charset = type.substr(at + 8);
        charset = charset.substr(0, charset.find_first_of("; \t"));
        if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') {
            charset = charset.substr(1, charset.size() - 2);
        }
        const TextEncoding encoding = TextEncoding::FromName(charset);
        if (!encoding.IsNone()) return String(std::move(body), encoding);
        // A charset name that is not known falls through to the UTF-8 test below.
        break;
    }
    String text(std::move(body), Encodings::UTF8);
    if (text.IsValidEncoding()) return text;
    return text.DefineEncoding(Encodings::None);
}

}  // namespace

HTTPSocket::HTTPSocket() = default;

HTTPSocket::~HTTPSocket() = default;

void HTTPSocket::SetRequestHeader(const String& name, const String& value) {
    const std::string bytes = name.ToUTF8() + value.ToUTF8();
    // Each header becomes one "name: value" line, so a line break would start another header and a
    // colon would end the name early. The check comes before the list is changed.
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

    std::vector<std::string> lines;
    lines.reserve(headers_.size());
    for (const auto& [name, value] : headers_) lines.push_back(name.ToUTF8() + ": " + value.ToUTF8());
    platform::gnustep::http::Limits limits;
    limits.body = maximumBodySize_;
    limits.headers = kMaximumHeaderSize;
    // 0 or less, not a number, or beyond what the clock counts: no limit.
    if (timeoutSeconds > 0) limits.idle = detail::SpanOfSeconds(timeoutSeconds);

    platform::gnustep::http::Response response =
        platform::gnustep::http::Get(url.ToUTF8(), lines, limits, [this] {
            if (cancel_.load()) return false;
            if (!yield_) return true;
            try {
                YieldToNextThread();
            } catch (...) {
                // The thread was killed: the transfer ends with it.
                error_ = Cancelled;
                errorMessage_ = "The request was cancelled";
                // An exception that leaves the fetch skips the assignments after it, so the
                // outcome is recorded before rethrowing.
                throw;
            }
            return true;
        });
    status_ = static_cast<int>(response.status);
    for (auto& [name, value] : response.headers) responseHeaders_.emplace_back(String(name), String(value));
    error_ = ErrorOf(response.failure);
    errorMessage_ = String(response.message);
    // The headers must be stored by now, as the charset is read from them.
    return BodyText(std::move(response.body), responseHeaders_);
}

}  // namespace framework
