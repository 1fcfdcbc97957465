// Text with attributes gathered as a document reader goes (the HTML reader,
// the word-processor formats' builder): UTF-8 text and ranges of attribute
// dictionaries, neighbours of one dictionary merged into one range, made into
// an attributed string at once at the end (appended to an attributed string
// piece by piece, a page cost three times its parse).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gnustep/gui/HtmlDocuments.h"
#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui {

class AttributedText {
public:
    // The text with the attributes (a dictionary the caller holds until Make).
    void Append(std::string_view utf8, id attributes);
    // Drops the last character when it is the ASCII `c`; whether it did.
    bool DropLast(char c);
    // The length in UTF-16 units, as NSString counts it.
    objc::NSUInteger Length() const { return units_; }
    // The last byte of the text ('\0' for none): the last character when it
    // is ASCII.
    char LastByte() const { return text_.empty() ? '\0' : text_.back(); }
    // A new NSMutableAttributedString (owned by the caller) of it all; the
    // text gathered is let go.
    id Make();

private:
    std::string text_;
    objc::NSUInteger units_ = 0;
    std::vector<std::pair<TextRange, id>> runs_;
};

// UTF-16 units of UTF-8 text: one a character, two past U+FFFF (a lead
// byte of 0xF0 or more).
objc::NSUInteger Utf16Units(std::string_view utf8);

// The length of NSString's paragraph separator at `at` (a line feed, a
// return, both in that order, U+2029); 0 for none.
size_t ParagraphSeparatorLength(std::u16string_view units, size_t at);

// The code point at `at` in UTF-16: a surrogate pair's whole (`at` moved
// to its second unit), an unpaired surrogate as U+FFFD.
char32_t CodePointAt(std::u16string_view units, size_t& at);

// UTF-16 as UTF-8 without what XML cannot hold: the C0 controls other than
// the tab and the form feed (a page break, which each writer writes its
// own way, never as a character) are left out, each alone, and so are
// U+FFFE and U+FFFF; an unpaired surrogate becomes U+FFFD. The line ends
// never reach it: they end paragraphs.
void AppendXmlText(std::string& out, std::u16string_view units);

// Whether AppendXmlText leaves the unit out.
inline bool XmlLeavesOut(char16_t unit) {
    return (unit < 0x20 && unit != '\t' && unit != '\f') || unit == 0xFFFE || unit == 0xFFFF;
}

// The text of a platform string that stands in XML as a value, without a
// layout of its own (a document property): AppendXmlText's, but for the
// line feed and the return, which stay, and the form feed, left out too.
std::string XmlValueText(id string);

// A link's target as the documents hold it: URL text in plain ASCII, every
// other byte of its UTF-8 percent-encoded (controls, blanks, quotes, angle
// brackets, braces, backslashes, a second "#", a "%" that begins no escape:
// what no URL holds raw, and what broke the XML, the RTF or the URL of a
// link that held it). Escapes already there stay as they are.
std::string LinkTarget(std::string_view utf8);

// The value of a link attribute for the target (autoreleased): the URL of
// its LinkTarget, or that text when it makes no URL.
id LinkValue(std::string_view target);

// The target of a link attribute's value (an NSURL, or text), as LinkTarget
// gives it; empty for none.
std::string LinkTargetOf(id link);

}  // namespace platform::gnustep::gui
