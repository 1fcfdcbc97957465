// The one URL engine of the library: RFC 3986 parsing, validation,
// reference resolution and the components that CFURL and NSURL answer.
//
// Written here rather than taken from a library: GNUstep resolves relative
// references wrongly (it keeps the base's ";params?query" and dot segments)
// and wraps ports above 65535, and libcurl's URL parser normalises what it
// reads (it adds a "/" path, lower-cases the scheme, guesses schemes), while
// CF and NSURL must keep the text exactly as written and answer RFC 3986's
// resolution. The engine works on UTF-8 bytes; it needs no GNUstep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::cf::url {

// A part of a text: where it starts and how long it is, and whether the
// text has it at all (an empty query "?" is present, no "?" is absent).
struct Part {
    size_t position = 0;
    size_t length = 0;
    bool present = false;
};

// The parts of a URI reference, as RFC 3986's grammar splits it. The
// authority holds user information, host and port; `port` is -1 when the
// reference names no port (also for an empty one, "http://h:/").
struct Parts {
    Part scheme, authority, user, password, host, portText, path, query, fragment;
    long port = -1;

    std::string_view Of(std::string_view text, const Part& part) const {
        return part.present ? text.substr(part.position, part.length) : std::string_view{};
    }
};

// The largest port a URL may name; a larger one makes no URL.
inline constexpr long kMaxPort = 65535;

// The parts of `text`, or nothing when it is no URI reference: a character
// outside RFC 3986's set (a blank, a non-ASCII byte, a bare "%"), a bad
// escape, a malformed scheme or IP literal, a port that is not a number or
// exceeds 65535, or a relative path whose first segment holds ":".
std::optional<Parts> Parse(std::string_view text);

// The reference `reference` resolved against the absolute URL `base`
// (RFC 3986 §5.2, strict: a reference with a scheme is taken as it is).
// Both must parse; otherwise the reference is answered unchanged.
std::string Resolve(std::string_view base, std::string_view reference);
// The same for texts already parsed (`baseParts` of `base`, `referenceParts`
// of `reference`).
std::string Resolve(std::string_view base, const Parts& baseParts, std::string_view reference,
                    const Parts& referenceParts);

// RFC 3986 §5.2.4.
std::string RemoveDotSegments(std::string_view path);

// The text with its percent escapes decoded, except those that decode to a
// byte of `keepEscaped`; nothing when an escape is malformed or the result
// is not valid UTF-8 (with `requireUTF8`).
std::optional<std::string> Decode(std::string_view text, std::string_view keepEscaped = {},
                                  bool requireUTF8 = true);

// A POSIX path as the path of a file URL: every byte but the unreserved
// characters and "/", "!", "$", "&", "'", "(", ")", "*", "+", ",", "=",
// ":", "@" percent-encoded (";" too, so that no name reads as parameters).
std::string EncodePath(std::string_view path);

// True when the reference is hierarchical: it has no scheme, or what
// follows the scheme starts with "/" (what CFURLCanBeDecomposed answers).
bool IsDecomposable(std::string_view text, const Parts& parts);

// The components as NSURL and CF answer them, for a reference that parsed.
// Each is nothing when the URL has no such component.
struct Components {
    // The path without ";params" (a file URL has none: a file's name may
    // hold ";"), decoded, without a trailing "/" (but "/" itself); nothing
    // for a reference that cannot be decomposed, or whose path does not
    // decode to UTF-8.
    static std::optional<std::string> Path(std::string_view text, const Parts& parts);
    // The ";params" of the path without the ";" (first ";" of the path; none
    // for a file URL).
    static std::optional<std::string> Parameters(std::string_view text, const Parts& parts);
    // The host decoded, an IP literal without its brackets.
    static std::optional<std::string> Host(std::string_view text, const Parts& parts);
    // The user and the password, decoded.
    static std::optional<std::string> User(std::string_view text, const Parts& parts);
    static std::optional<std::string> Password(std::string_view text, const Parts& parts);
    // What follows "scheme:" (the whole reference when it has no scheme).
    static std::string ResourceSpecifier(std::string_view text, const Parts& parts);
    // The decoded path of a file URL for the file system: the whole path
    // (";" included), without a trailing "/" (but "/"); nothing for a URL of
    // another scheme or host, a bad escape or a zero byte.
    static std::optional<std::string> FileSystemPath(std::string_view text, const Parts& parts);
};

}  // namespace platform::cf::url
