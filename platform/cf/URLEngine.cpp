/*
 * Splits URL text into parts by the grammar of RFC 3986, resolves references against a base, and
 * turns percent escapes into bytes and back. Parse copies no text: it checks the characters and
 * records positions in a Parts value, so the later calls must be given the same text that produced
 * the Parts. The Components functions read one part each from that pair and decode or trim it as
 * the part needs. Resolve works on views of both texts and builds a new string only at the end.
 * There is no shared mutable state; the one global is a constant character table.
 */
#include "platform/cf/URLEngine.h"

#include <arpa/inet.h>

#include <array>

namespace platform::cf::url {

namespace {

constexpr bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Needs a character that IsHex accepts: any other falls through to the last branch and gives a
// meaningless number. Callers test both digits of an escape first.
constexpr int HexValue(char c) {
    return IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}
constexpr bool IsUnreserved(char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
constexpr bool IsSubDelim(char c) {
    return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' ||
           c == ',' || c == ';' || c == '=';
}

// Character classes of the grammar, one bit each.
enum : uint8_t { kUserInfo = 1, kRegName = 2, kPath = 4, kQueryChar = 8, kColon = 16, kSlash = 32, kQuestion = 64, kHash = 128 };

// The low four bits say where a character may appear, the high four mark delimiters for FindAny;
// ":" carries both kinds. "%", "[", "]", controls, spaces and bytes from 128 up get no bit, so
// AllOf refuses them when they stand raw in a part. The enum fills all eight bits, so another
// class needs a wider element type.
constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        uint8_t bits = 0;
        if (IsUnreserved(c) || IsSubDelim(c)) bits |= kUserInfo | kRegName | kPath | kQueryChar;
        if (c == ':') bits |= kUserInfo | kPath | kQueryChar;
        if (c == '@') bits |= kPath | kQueryChar;
        if (c == '/') bits |= kPath | kQueryChar;
        if (c == '?') bits |= kQueryChar;
        if (c == ':') bits |= kColon;
        if (c == '/') bits |= kSlash;
        if (c == '?') bits |= kQuestion;
        if (c == '#') bits |= kHash;
        table[static_cast<size_t>(i)] = bits;
    }
    return table;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

// The position of the first character from `start` on with one of the
// delimiter bits, or npos (a table look-up a byte: find_first_of calls
// memchr for each byte).
size_t FindAny(std::string_view text, size_t start, uint8_t delimiters) {
    for (size_t i = start; i < text.size(); ++i) {
        // The cast to unsigned char matters where char is signed: a byte above 127 would otherwise
        // give an index outside the table.
        if (kClasses[static_cast<unsigned char>(text[i])] & delimiters) return i;
    }
    return std::string_view::npos;
}

// True when every character of the text is of the class or a whole escape.
bool AllOf(std::string_view text, uint8_t cls) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both hex digits must exist: for "%4" at i = 0, i + 2 is 2 and the size is 2, so the
            // text is refused before anything past its end is read. An empty text passes AllOf,
            // which lets empty parts through.
            if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if ((kClasses[static_cast<unsigned char>(c)] & cls) == 0) return false;
    }
    return true;
}

bool IsScheme(std::string_view text) {
    if (text.empty() || !IsAlpha(text[0])) return false;
    for (const char c : text) {
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// "[" IPv6address / IPvFuture "]" without the brackets.
bool IsIPLiteral(std::string_view inside) {
    if (inside.empty()) return false;
    if (inside[0] == 'v' || inside[0] == 'V') {
        size_t i = 1;
        while (i < inside.size() && IsHex(inside[i])) ++i;
        // At least one hex digit, then a dot, then at least one more character: "v1.a" passes,
        // "v.a" and "v1." do not.
        if (i == 1 || i >= inside.size() || inside[i] != '.' || i + 1 >= inside.size()) return false;
        for (++i; i < inside.size(); ++i) {
            const char c = inside[i];
            if (!IsUnreserved(c) && !IsSubDelim(c) && c != ':') return false;
        }
        return true;
    }
    // 45 is the longest IPv6 text, six groups of four digits followed by a dotted IPv4 address: 6
    // * 5 + 15. Longer input is refused before the copy, which is needed because inet_pton wants a
    // terminated string and a view has no terminator.
    if (inside.size() > 45) return false;
    // The C library's reader of IPv6 text follows RFC 4291's forms, which
    // RFC 3986's IPv6address rule spells out.
    const std::string copy(inside);
    unsigned char address[16];
    return ::inet_pton(AF_INET6, copy.c_str(), address) == 1;
}

Part PartAt(size_t position, size_t length) { return Part{position, length, true}; }

// Parses "userinfo@host:port" at `start`, `length` bytes.
bool ParseAuthority(std::string_view text, size_t start, size_t length, Parts& parts) {
    // Positions are recorded relative to the whole text, not to the authority, hence the additions
    // of start and hostStart below. On failure some parts are already filled in; Parse then drops
    // the whole value.
    parts.authority = PartAt(start, length);
    std::string_view authority = text.substr(start, length);
    size_t hostStart = start;
    // Splits at the last "@". With "a@b@c" the user info is "a@b", and since "@" lacks the
    // kUserInfo bit the authority is refused instead of being read with an ambiguous host.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        if (!AllOf(userInfo, kUserInfo)) return false;
        // Only the first colon separates: "u:p:q" gives user "u" and password "p:q". "u:@h" has a
        // password that is present but empty, while "u@h" has none.
        const size_t colon = userInfo.find(':');
        if (colon == std::string_view::npos) {
            parts.user = PartAt(start, at);
        } else {
            parts.user = PartAt(start, colon);
            parts.password = PartAt(start + colon + 1, at - colon - 1);
        }
        hostStart = start + at + 1;
        authority = authority.substr(at + 1);
    }
    size_t hostLength = authority.size();
    // A bracketed host is handled apart because its colons would otherwise be taken for the start
    // of a port. In "[::1]:80" close is 4 and hostLength 5, so the host part keeps its brackets
    // and the next character must be the port's colon.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos || !IsIPLiteral(authority.substr(1, close - 1))) return false;
        hostLength = close + 1;
        if (hostLength < authority.size() && authority[hostLength] != ':') return false;
    } else {
        const size_t colon = authority.find(':');
        if (colon != std::string_view::npos) hostLength = colon;
        if (!AllOf(authority.substr(0, hostLength), kRegName)) return false;
    }
    parts.host = PartAt(hostStart, hostLength);
    if (hostLength < authority.size()) {
        const std::string_view port = authority.substr(hostLength + 1);
        parts.portText = PartAt(hostStart + hostLength + 1, port.size());
        long value = 0;
        for (const char c : port) {
            if (!IsDigit(c)) return false;
            value = value * 10 + (c - '0');
            // Tested after each digit, so a long run of digits stops before value can overflow.
            // Leading zeros do no harm: "0080" gives 80.
            if (value > kMaxPort) return false;
        }
        // "host:" is accepted: portText is present with length 0 and port is -1.
        parts.port = port.empty() ? -1 : value;
    }
    return true;
}

struct Pieces {
    std::string_view scheme, authority, path, query, fragment;
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
};

Pieces PiecesOf(std::string_view text, const Parts& parts) {
    Pieces p;
    p.hasScheme = parts.scheme.present;
    p.scheme = parts.Of(text, parts.scheme);
    p.hasAuthority = parts.authority.present;
    p.authority = parts.Of(text, parts.authority);
    p.path = parts.Of(text, parts.path);
    p.hasQuery = parts.query.present;
    p.query = parts.Of(text, parts.query);
    p.hasFragment = parts.fragment.present;
    p.fragment = parts.Of(text, parts.fragment);
    return p;
}

// RFC 3986 §5.2.3.
std::string Merge(const Pieces& base, std::string_view path) {
    if (base.hasAuthority && base.path.empty()) return "/" + std::string(path);
    const size_t slash = base.path.rfind('/');
    if (slash == std::string_view::npos) return std::string(path);
    return std::string(base.path.substr(0, slash + 1)) + std::string(path);
}

// RFC 3986 §5.3.
std::string Recompose(const Pieces& p) {
    std::string out;
    // The extra 8 covers the delimiters, at most five characters: ":", "//", "?" and "#".
    out.reserve(p.scheme.size() + p.authority.size() + p.path.size() + p.query.size() + p.fragment.size() + 8);
    if (p.hasScheme) out.append(p.scheme).push_back(':');
    if (p.hasAuthority) out.append("//").append(p.authority);
    out.append(p.path);
    if (p.hasQuery) out.append("?").append(p.query);
    if (p.hasFragment) out.append("#").append(p.fragment);
    return out;
}

// Checks sequence form and decoded value. The lead byte sets how many continuation bytes follow; a
// stray continuation byte or a lead of 0xF8 and above is refused.
bool IsValidUTF8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its continuation bytes must fit in what is left. The subtraction
        // cannot wrap, as i is below the size here.
        if (extra >= s.size() - i) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            code = (code << 6) | (b & 0x3F);
        }
        // Refuses values written with more bytes than needed, surrogates and values past the end
        // of Unicode. C0 80, for instance, decodes to 0, which is below 0x80, so a zero byte
        // cannot arrive in a two-byte disguise.
        if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// The path without its ";params".
std::string_view PathWithoutParameters(std::string_view path) {
    const size_t semicolon = path.find(';');
    return semicolon == std::string_view::npos ? path : path.substr(0, semicolon);
}

// Stops at one character so that the root stays "/": "/a//" becomes "/a" and "//" becomes "/".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Folds ASCII letters only and ignores the locale, which suits scheme and host names.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::optional<Parts> Parse(std::string_view text) {
    Parts parts;
    size_t position = 0;
    // A scheme ends at the first ":" that comes before any "/", "?" or "#".
    const size_t delimiter = FindAny(text, 0, kColon | kSlash | kQuestion | kHash);
    if (delimiter != std::string_view::npos && text[delimiter] == ':') {
        // A ":" in the first segment of a relative path is not allowed
        // (RFC 3986 §4.2), so what stands before it must be a scheme.
        if (!IsScheme(text.substr(0, delimiter))) return std::nullopt;
        parts.scheme = PartAt(0, delimiter);
        position = delimiter + 1;
    }
    if (text.compare(position, 2, "//") == 0) {
        const size_t start = position + 2;
        size_t end = FindAny(text, start, kSlash | kQuestion | kHash);
        if (end == std::string_view::npos) end = text.size();
        if (!ParseAuthority(text, start, end - start, parts)) return std::nullopt;
        position = end;
    }
    size_t pathEnd = FindAny(text, position, kQuestion | kHash);
    if (pathEnd == std::string_view::npos) pathEnd = text.size();
    // The path is marked present even when its length is 0, unlike the other parts, which are
    // present only if their delimiter was found.
    parts.path = PartAt(position, pathEnd - position);
    if (!AllOf(text.substr(position, pathEnd - position), kPath)) return std::nullopt;
    position = pathEnd;
    if (position < text.size() && text[position] == '?') {
        // Only "#" ends the query, so further "?" characters belong to it. A second "#" makes the
        // URL invalid, as that character is not in kQueryChar.
        size_t end = text.find('#', position + 1);
        if (end == std::string_view::npos) end = text.size();
        if (!AllOf(text.substr(position + 1, end - position - 1), kQueryChar)) return std::nullopt;
        parts.query = PartAt(position + 1, end - position - 1);
        position = end;
    }
    if (position < text.size() && text[position] == '#') {
        if (!AllOf(text.substr(position + 1), kQueryChar)) return std::nullopt;
        parts.fragment = PartAt(position + 1, text.size() - position - 1);
    }
    return parts;
}

// Moves segments from input to output, each with its leading slash, and drops the last one for
// "..". For "/a/b/../c" output grows to "/a/b", "/../c" cuts it to "/a" and leaves "/c", and the
// result is "/a/c". Extra ".." at the root has nothing to remove and vanishes.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // Leaves the slash at the front of the input, so a final ".." yields a directory:
            // "/a/.." gives "/".
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const size_t slash = output.rfind('/');
            output.resize(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Searching from 1 skips the segment's own leading slash. At least one character is
            // taken each time, so the loop ends.
            const size_t next = input.find('/', 1);
            const size_t take = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, take));
            input.remove_prefix(take);
        }
    }
    return output;
}

std::string Resolve(std::string_view base, std::string_view reference) {
    const auto baseParts = Parse(base);
    const auto refParts = Parse(reference);
    // If either text does not parse, the reference comes back unchanged, so a caller cannot tell
    // this from a successful result.
    if (!baseParts || !refParts) return std::string(reference);
    return Resolve(base, *baseParts, reference, *refParts);
}

std::string Resolve(std::string_view base, const Parts& baseParts, std::string_view reference,
                    const Parts& referenceParts) {
    const Pieces b = PiecesOf(base, baseParts);
    const Pieces r = PiecesOf(reference, referenceParts);
    Pieces t;
    std::string path;
    if (r.hasScheme) {
        t = r;
        path = RemoveDotSegments(r.path);
    } else {
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            path = RemoveDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            if (r.path.empty()) {
                path = std::string(b.path);
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                path = r.path.front() == '/' ? RemoveDotSegments(r.path) : RemoveDotSegments(Merge(b, r.path));
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
        }
        t.hasScheme = b.hasScheme;
        t.scheme = b.scheme;
    }
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    // t.path is a view of the local string, so path must stay alive and unchanged until Recompose
    // has copied it.
    t.path = path;
    return Recompose(t);
}

std::optional<std::string> Decode(std::string_view text, std::string_view keepEscaped, bool requireUTF8) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return std::nullopt;
        const char byte = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
        // Bytes listed in keepEscaped stay as written, including the case of their digits: with
        // "/" listed, "%2F" is kept and cannot be mistaken for a separator. Decoding is one pass,
        // so "%2541" becomes "%41" and not "A".
        if (keepEscaped.find(byte) != std::string_view::npos) {
            out.append(text.substr(i, 3));
        } else {
            out.push_back(byte);
        }
        i += 2;
    }
    // Checked on the finished bytes, since one character may span several escapes, as in "%C3%A9".
    if (requireUTF8 && !IsValidUTF8(out)) return std::nullopt;
    return out;
}

// Expects plain text: "%" itself becomes "%25", so a path already escaped would be escaped twice.
// ";" becomes "%3B" because Components::Path would otherwise cut the path there.
std::string EncodePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size() + path.size() / 4);
    for (const char c : path) {
        if (IsUnreserved(c) || (IsSubDelim(c) && c != ';') || c == '/' || c == ':' || c == '@') {
            out.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

// The scheme starts at 0, so length + 1 is the position after its colon. "file:/x" qualifies;
// "mailto:a@b" and a bare "http:" do not. Text without a scheme counts as decomposable.
bool IsDecomposable(std::string_view text, const Parts& parts) {
    if (!parts.scheme.present) return true;
    const size_t after = parts.scheme.length + 1;
    return after < text.size() && text[after] == '/';
}

namespace {
// A file's name may hold ";": file URLs have no parameters.
bool HasParameters(std::string_view text, const Parts& parts) {
    return !parts.scheme.present || !EqualsIgnoringCase(parts.Of(text, parts.scheme), "file");
}
}  // namespace

std::optional<std::string> Components::Path(std::string_view text, const Parts& parts) {
    if (!IsDecomposable(text, parts)) return std::nullopt;
    const std::string_view path = parts.Of(text, parts.path);
    // Parameters are cut before decoding, so an escaped semicolon stays in the name: "/a%3Bb;p"
    // gives "/a;b".
    auto decoded = Decode(HasParameters(text, parts) ? PathWithoutParameters(path) : path);
    if (!decoded) return std::nullopt;
    return WithoutTrailingSlash(std::move(*decoded));
}

std::optional<std::string> Components::Parameters(std::string_view text, const Parts& parts) {
    if (!IsDecomposable(text, parts) || !HasParameters(text, parts)) return std::nullopt;
    const std::string_view path = parts.Of(text, parts.path);
    const size_t semicolon = path.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    // Returned still escaped, from the first semicolon on: "/a;b;c" gives "b;c". "/a;" gives an
    // empty string, not nullopt.
    return std::string(path.substr(semicolon + 1));
}

std::optional<std::string> Components::Host(std::string_view text, const Parts& parts) {
    if (!parts.host.present) return std::nullopt;
    std::string_view host = parts.Of(text, parts.host);
    // Parse has already matched the closing bracket, so cutting one character at each end is
    // enough: "[::1]" gives "::1".
    if (host.size() >= 2 && host.front() == '[') return std::string(host.substr(1, host.size() - 2));
    return Decode(host);
}

std::optional<std::string> Components::User(std::string_view text, const Parts& parts) {
    if (!parts.user.present) return std::nullopt;
    return Decode(parts.Of(text, parts.user));
}

std::optional<std::string> Components::Password(std::string_view text, const Parts& parts) {
    if (!parts.password.present) return std::nullopt;
    return Decode(parts.Of(text, parts.password));
}

std::string Components::ResourceSpecifier(std::string_view text, const Parts& parts) {
    if (!parts.scheme.present) return std::string(text);
    return std::string(text.substr(parts.scheme.length + 1));
}

// Accepts the file scheme or none, and only an empty host or localhost, since another host's path
// does not name a local file. A semicolon stays part of the name.
std::optional<std::string> Components::FileSystemPath(std::string_view text, const Parts& parts) {
    if (parts.scheme.present && !EqualsIgnoringCase(parts.Of(text, parts.scheme), "file")) return std::nullopt;
    if (parts.host.present) {
        const std::string_view host = parts.Of(text, parts.host);
        if (!host.empty() && !EqualsIgnoringCase(host, "localhost")) return std::nullopt;
    }
    // UTF-8 is not required here, because a file name may be any bytes. A decoded zero byte is
    // refused, as it would end the path early in a C string.
    auto decoded = Decode(parts.Of(text, parts.path), {}, false);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    if (decoded->empty() && parts.scheme.present) return std::nullopt;
    return WithoutTrailingSlash(std::move(*decoded));
}

}  // namespace platform::cf::url
