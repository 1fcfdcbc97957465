/*
 * Gathers UTF-8 text with attribute runs for one attributed string, and turns text and link
 * targets into forms that XML and URLs can hold. Append and DropLast keep three things in step:
 * the bytes, their length in UTF-16 units and the runs, which lie end to end over those units.
 * Make comes last, since it empties the text but leaves the runs and the length standing. On the
 * XML side, XmlValueText cuts a string at its line ends and form feeds and hands the pieces to
 * AppendXmlText, which decodes them through CodePointAt. LinkValue and LinkTargetOf both pass
 * their text through LinkTarget.
 */
#include "platform/gnustep/gui/AttributedText.h"

#include <libxml/parserInternals.h>

#include <algorithm>

#include "platform/gnustep/MethodHooks.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui {

using objc::NSUInteger;
using objc::Sel;

NSUInteger Utf16Units(std::string_view utf8) {
    NSUInteger units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, so a character counts once, at its lead byte:
        // C3 A9 F0 9F 98 80 gives 1 + 2 = 3.
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

size_t ParagraphSeparatorLength(std::u16string_view units, size_t at) {
    if (at >= units.size()) return 0;
    if (units[at] == u'\r') return at + 1 < units.size() && units[at + 1] == u'\n' ? 2 : 1;
    return units[at] == u'\n' || units[at] == u'\u2029' ? 1 : 0;
}

// `at` must lie inside `units`. It stops on the pair's second unit, so that the caller's own
// increment steps past it.
char32_t CodePointAt(std::u16string_view units, size_t& at) {
    const char32_t unit = units[at];
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((unit - 0xD800) << 10) + (units[++at] - 0xDC00);
    }
    return unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit;
}

void AppendXmlText(std::string& out, std::u16string_view units) {
    for (size_t i = 0; i < units.size(); ++i) {
        const char32_t c = CodePointAt(units, i);
        // The range test comes before the narrowing: U+1FFFE cut to 16 bits would be 0xFFFE and be
        // left out.
        if (c <= 0xFFFF && XmlLeavesOut(static_cast<char16_t>(c))) continue;
        xmlChar bytes[8];
        const int length = xmlCopyCharMultiByte(bytes, static_cast<int>(c));
        out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(length, 0)));
    }
}

std::string XmlValueText(id string) {
    const auto length = Msg<NSUInteger>(string, Sel<"length">());
    std::u16string units(length, u'\0');
    if (length > 0) Msg<void, char16_t*, TextRange>(string, Sel<"getCharacters:range:">(), units.data(), TextRange{0, length});
    // The line ends are characters here (XML holds them), the form feed
    // none: AppendXmlText for what stands between them.
    std::string text;
    size_t from = 0;
    // Runs one step past the end, so that the piece after the last break is written too: "a\fb\n"
    // gives "a", "b" and an empty piece, together "ab\n".
    for (size_t at = 0; at <= units.size(); ++at) {
        if (at < units.size() && units[at] != u'\n' && units[at] != u'\r' && units[at] != u'\f') continue;
        AppendXmlText(text, std::u16string_view(units).substr(from, at - from));
        if (at < units.size() && units[at] != u'\f') text += static_cast<char>(units[at]);
        from = at + 1;
    }
    return text;
}

std::string LinkTarget(std::string_view utf8) {
    static constexpr std::string_view kRaw = "-._~:/?#[]@!$&'()*+,;=";
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    const auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // A colon before any "/", "?" or "#" ends a scheme; after anything that
    // is no scheme's name it is encoded, so that the target is a relative
    // reference ("%EF%BB%BFhttp://" is none, with its colon raw).
    const size_t colon = utf8.find_first_of(":/?#");
    const std::string_view scheme = utf8.substr(0, colon);
    // "mailto:x" has a scheme and keeps its colon; "my file:x" has a blank before it and becomes
    // "my%20file%3Ax".
    const bool schemed = colon != std::string_view::npos && utf8[colon] == ':' && !scheme.empty() &&
                         ((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z')) &&
                         std::all_of(scheme.begin(), scheme.end(), [&](char c) { return alnum(c) || c == '+' || c == '-' || c == '.'; });
    std::string target;
    target.reserve(utf8.size());
    bool fragment = false;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (i == colon && c == ':' && !schemed) {
            target += "%3A";
            continue;
        }
        // A "%" stays when two hex digits follow, which later passes copy as plain characters;
        // "100%" becomes "100%25".
        const bool escape = c == '%' && i + 2 < utf8.size() && hex(utf8[i + 1]) && hex(utf8[i + 2]);
        // The first "#" starts the fragment, later ones are encoded: "a#b#c" gives "a#b%23c".
        const bool raw = alnum(c) || (kRaw.find(c) != std::string_view::npos && !(c == '#' && fragment));
        if (raw || escape) {
            target += c;
            fragment = fragment || c == '#';
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        // Unsigned, so that the shift gives an index from 0 to 15 for bytes above 0x7F too.
        const auto byte = static_cast<unsigned char>(c);
        target += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
    return target;
}

id LinkValue(std::string_view target) {
    const objc::StrongId text = objc::MakeString(LinkTarget(target));
    const id url = Msg<id, id>(objc::AsId(objc::CachedClass<"NSURL">()), Sel<"URLWithString:">(), text.Get());
    // `text` gives up its reference on return; the extra retain, balanced by the autorelease,
    // keeps the string alive for the caller.
    return url != nullptr ? url : Msg<id>(Msg<id>(text.Get(), Sel<"retain">()), Sel<"autorelease">());
}

std::string LinkTargetOf(id link) {
    if (link == nullptr) return "";
    const bool isUrl = Msg<BOOL, Class>(link, Sel<"isKindOfClass:">(), objc::CachedClass<"NSURL">()) != NO;
    return LinkTarget(objc::StringToUTF8(Msg<id>(link, isUrl ? Sel<"absoluteString">() : Sel<"description">())));
}

void AttributedText::Append(std::string_view utf8, id attributes) {
    if (utf8.empty()) return;
    const NSUInteger units = Utf16Units(utf8);
    // Dictionaries are compared by pointer, so equal contents in another object start a new run.
    if (!runs_.empty() && runs_.back().second == attributes) {
        runs_.back().first.length += units;
    } else {
        runs_.emplace_back(TextRange{units_, units}, attributes);
    }
    text_ += utf8;
    units_ += units;
}

bool AttributedText::DropLast(char c) {
    if (text_.empty() || text_.back() != c) return false;
    text_.pop_back();
    // One byte is one unit here because `c` is ASCII.
    --units_;
    // A run emptied by this goes, so the last run always has a character to give up next time.
    if (--runs_.back().first.length == 0) runs_.pop_back();
    return true;
}

id AttributedText::Make() {
    // Every character (a leading U+FEFF too, which GNUstep's UTF-8 reader
    // takes for a byte-order mark).
    const objc::StrongId string = objc::MakeString(text_);
    // Swapping frees the buffer, which clear() may keep, before the attributed string is built.
    std::string().swap(text_);
    const id made = Msg<id, id>(Msg<id>(objc::AsId(objc::CachedClass<"NSMutableAttributedString">()), Sel<"alloc">()),
                                Sel<"initWithString:">(), string.Get());
    Msg<void>(made, Sel<"beginEditing">());
    // The ranges count UTF-16 units from the start of the text, so they fit only if the string
    // holds each character that was appended.
    for (const auto& [range, attributes] : runs_) {
        Msg<void, id, TextRange>(made, Sel<"setAttributes:range:">(), attributes, range);
    }
    Msg<void>(made, Sel<"endEditing">());
    return made;
}

}  // namespace platform::gnustep::gui
