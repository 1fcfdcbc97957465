// Seeded random attributed strings through every format we write and read
// back: plain text, RTF, RTFD, HTML, Office Open XML, OpenDocument text and
// Word 2003 XML. The texts mix every kind of character (controls, paragraph
// and line separators, U+FEFF, U+FFFC, noncharacters, combining marks,
// right-to-left and astral text) with runs of every attribute a format
// keeps; each must come back character for character, but for what
// docs/attributed-documents.md says a format cannot hold, and with the
// attributes the format keeps. A failure is shrunk to its smallest text.
// Random document attributes go through the formats that keep them, and
// attachments of random, colliding and odd names through RTFD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/text/NSAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/EncodingRepertoires.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSAttributedString;
using Cocoa::NSData;
using Cocoa::NSDictionary;
using Cocoa::NSError;
using Cocoa::NSRange;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;

::id Key(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

// --- The model: characters, each with its run's attributes ---

const char* const kFamilies[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
// Each size, the half one included, is exact as a float and as a double. FontOf passes a float and
// Read gets a double, yet both print alike with "%g".
const double kSizes[] = {9, 12, 14.5, 20};
// Black must stay out of this table: Read takes "#000000" for no colour at all, so a black run
// would be expected but never found.
const char* const kColors[] = {"#ff0000", "#0000ff", "#008000"};
// The second link has a query with "&" and "=", so the formats built on markup must escape and
// unescape it properly to give it back.
const char* const kLinks[] = {"https://example.org/a", "https://example.com/b?x=1&y=2"};

// The attributes of one character, mostly as indices into the tables above. The default value is
// the plain style Shrink falls back to: DejaVu Sans at 12, with nothing else set.
struct Style {
    int family = 0;
    int size = 1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int color = -1;  // none
    int script = 0;  // 1 superscript, -1 subscript
    int link = -1;   // none
    // NSTextAlignment of the character's paragraph: -1 for no paragraph
    // style; the paragraph takes its first character's.
    int alignment = -1;
    // Make and Report join neighbouring cells with equal styles into one run, and the alignment
    // counts in that too, though Make applies it by paragraph.
    bool operator==(const Style&) const = default;
};

// A cell is a whole code point, not a UTF-16 unit. Make works out the UTF-16 positions, and Read
// joins surrogate pairs back into one character.
struct Cell {
    char32_t c;
    Style style;
};
using Cells = std::vector<Cell>;

// What a format keeps of the attributes.
struct Keeps {
    // Each flag steers three places: whether RandomStyle varies the attribute (the font is varied
    // regardless), whether Describe expects it and whether Read looks for it. A flag left false
    // means the attribute is not compared.
    bool font = false;  // family, size, bold, italic
    bool underline = false;
    bool strike = false;
    bool color = false;
    bool script = false;
    bool link = false;
    bool alignment = false;
    // The format has no natural alignment: a paragraph without one reads
    // as aligned left (RTF's default, "\ql").
    bool naturalIsLeft = false;
};

// The line separator U+2028 and the next-line control U+0085 are not counted, so they are expected
// back as ordinary characters inside a paragraph.
bool IsParagraphSeparator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2029; }

// --- Making the texts ---

// Characters of every kind, weighted towards text.
char32_t RandomCharacter(std::mt19937& random) {
    // Both ends are included. The callers must keep surrogates out of the result: two neighbouring
    // cells holding a high and a low one would be read back as a single character.
    const auto pick = [&](char32_t first, char32_t last) {
        return static_cast<char32_t>(std::uniform_int_distribution<uint32_t>(first, last)(random));
    };
    // The blank stands here twice and so is drawn twice as often as its neighbours. The rest are
    // characters with a meaning in some format's syntax, or ones that text handling tends to drop
    // or change.
    static const char32_t kSpecial[] = {0x0000, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x001B, 0x007F, 0x0085,
                                        0x00A0, 0x00AD, 0x2028, 0x2029, 0xFEFF, 0xFFFC, 0xFFFD, 0xFFFE, 0xFFFF,
                                        0x200B, 0x200E, 0x200F, 0x2060, ' ',    ' ',    '\\',   '{',    '}',
                                        '<',    '>',    '&',    '"',    '\'',   '`',    '#',    ';',    '%'};
    // Twenty equal chances: two go to the special characters, one to each of the twelve ranges
    // below, and the remaining six (14 to 19) to printable ASCII, which thus makes up at least 30
    // percent of the text.
    switch (std::uniform_int_distribution<int>(0, 19)(random)) {
        case 0: return kSpecial[std::uniform_int_distribution<size_t>(0, std::size(kSpecial) - 1)(random)];
        case 1: return kSpecial[std::uniform_int_distribution<size_t>(0, std::size(kSpecial) - 1)(random)];
        case 2: return pick(0x01, 0x1F);                 // C0 controls
        case 3: return pick(0x80, 0x9F);                 // C1 controls
        case 4: return pick(0xA0, 0x24F);                // Latin
        case 5: return pick(0x300, 0x36F);               // combining marks
        case 6: return pick(0x391, 0x3C9);               // Greek
        case 7: return pick(0x5D0, 0x5EA);               // Hebrew
        case 8: return pick(0x621, 0x64A);               // Arabic
        case 9: return pick(0x4E00, 0x4FFF);             // CJK
        case 10: return pick(0x1F300, 0x1F64F);          // emoji
        case 11: return pick(0x10000, 0x10FFFD);         // any astral
        case 12: {
            char32_t c = pick(0xA0, 0xFFFD);             // any of the basic plane
            // The range spans the surrogates, which are no characters by themselves; a draw such
            // as 0xD900 becomes "x".
            return c >= 0xD800 && c <= 0xDFFF ? U'x' : c;
        }
        case 13: return pick(0xE000, 0xF8FF);            // private use
        default: return pick(0x20, 0x7E);                // ASCII
    }
}

// An attribute the format does not keep is left at its default and, because of the short circuits,
// draws no random number. Changing a format's Keeps therefore changes the texts that the same seed
// gives it.
Style RandomStyle(std::mt19937& random, const Keeps& keeps) {
    const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    Style style;
    style.family = std::uniform_int_distribution<int>(0, std::size(kFamilies) - 1)(random);
    style.size = std::uniform_int_distribution<int>(0, std::size(kSizes) - 1)(random);
    style.bold = chance(30);
    style.italic = chance(30);
    style.underline = keeps.underline && chance(20);
    style.strike = keeps.strike && chance(15);
    style.color = keeps.color && chance(40) ? std::uniform_int_distribution<int>(0, std::size(kColors) - 1)(random) : -1;
    style.script = keeps.script && chance(15) ? (chance(50) ? 1 : -1) : 0;
    style.link = keeps.link && chance(20) ? std::uniform_int_distribution<int>(0, std::size(kLinks) - 1)(random) : -1;
    // From -1, no paragraph style, to 3. Natural alignment (4) is never drawn, as Read treats it
    // as no alignment.
    style.alignment = keeps.alignment ? std::uniform_int_distribution<int>(-1, 3)(random) : -1;
    return style;
}

// Gives at least one cell. Two runs in a row may happen to draw the same style; Make then sets
// them as one run.
Cells RandomCells(std::mt19937& random, const Keeps& keeps) {
    Cells cells;
    const int runs = std::uniform_int_distribution<int>(1, 6)(random);
    for (int r = 0; r < runs; ++r) {
        const Style style = RandomStyle(random, keeps);
        // Now and then a long run: a long line, or many short paragraphs.
        const bool isLong = std::uniform_int_distribution<int>(0, 39)(random) == 0;
        // One run in forty may reach 800 characters, the others at most 10. A long run can still
        // come out short, as its length is drawn from 1 upwards.
        const int length = std::uniform_int_distribution<int>(1, isLong ? 800 : 10)(random);
        for (int i = 0; i < length; ++i) cells.push_back({RandomCharacter(random), style});
    }
    return cells;
}

// --- To and from attributed strings ---

::id FontOf(const Style& style) {
    // The traits are a bit mask, 2 for bold and 1 for italic, so a bold italic font asks for 3.
    // Read tests the same two bits on the font that comes back.
    return Send<::id(::id, unsigned, int, float)>(Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager"),
                                                  "fontWithFamily:traits:weight:size:",
                                                  platform::objc::MakeString(kFamilies[style.family]).Get(),
                                                  (style.bold ? 2u : 0u) | (style.italic ? 1u : 0u), 5,
                                                  static_cast<float>(kSizes[style.size]));
}

::id ColorOf(int index) {
    unsigned r = 0, g = 0, b = 0;
    // The "+ 1" steps over the "#". For "#008000" the parts are 0, 128 and 0, and the green
    // component becomes 128 / 255, about 0.502, which ColorName turns back into "80".
    std::sscanf(kColors[index] + 1, "%2x%2x%2x", &r, &g, &b);
    return Send<::id(double, double, double, double)>(CachedClass<"NSColor">(), "colorWithCalibratedRed:green:blue:alpha:",
                                                      r / 255.0, g / 255.0, b / 255.0, 1.0);
}

::id AttributesOf(const Style& style) {
    // The dictionary is autoreleased, so the caller needs a pool around it. The alignment is left
    // out on purpose: it belongs to whole paragraphs, and Make adds it afterwards.
    const ::id attributes = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
    const auto put = [&](void* (*key)(), ::id value) {
        // A dictionary raises an exception on a nil object, so a value that could not be made is
        // left out and shows up later as a missing attribute.
        if (value != nullptr) Send<void(::id, ::id)>(attributes, "setObject:forKey:", value, Key(key));
    };
    const auto number = [](NSInteger value) {
        return Send<::id(NSInteger)>(CachedClass<"NSNumber">(), "numberWithInteger:", value);
    };
    put(&NSAttributedString::NSFontAttributeName, FontOf(style));
    if (style.underline) put(&NSAttributedString::NSUnderlineStyleAttributeName, number(1));
    if (style.strike) put(&NSAttributedString::NSStrikethroughStyleAttributeName, number(1));
    if (style.color >= 0) put(&NSAttributedString::NSForegroundColorAttributeName, ColorOf(style.color));
    if (style.script != 0) put(&NSAttributedString::NSSuperscriptAttributeName, number(style.script));
    if (style.link >= 0) {
        put(&NSAttributedString::NSLinkAttributeName,
            Send<::id(::id)>(CachedClass<"NSURL">(), "URLWithString:", platform::objc::MakeString(kLinks[style.link]).Get()));
    }
    return attributes;
}

// The paragraphs of the cells, as NSString finds them: each ends after its
// separator (CR and LF together are one).
std::vector<std::pair<size_t, size_t>> Paragraphs(const Cells& cells) {
    // Pairs of first cell and one past the last. The cells "a", CR, LF, "b" give (0, 3) and (3,
    // 4). A separator at the very end opens no further, empty paragraph, and no cells give no
    // paragraphs.
    std::vector<std::pair<size_t, size_t>> paragraphs;
    size_t start = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!IsParagraphSeparator(cells[i].c)) continue;
        // Steps onto the line feed, so that the pair ends one paragraph instead of leaving a
        // second one holding just the line feed.
        if (cells[i].c == '\r' && i + 1 < cells.size() && cells[i + 1].c == '\n') ++i;
        paragraphs.emplace_back(start, i + 1);
        start = i + 1;
    }
    if (start < cells.size()) paragraphs.emplace_back(start, cells.size());
    return paragraphs;
}

// Sets the attributes in two passes, first by runs of equal style and then by paragraph. The
// objects made on the way are autoreleased, so callers hold a pool.
Ref<NSAttributedString> Make(const Cells& cells) {
    std::u32string text;
    for (const Cell& cell : cells) text += cell.c;
    const std::u16string units = testsupport::Utf16Of(text);
    const platform::objc::StrongId string = platform::objc::MakeString(std::u16string_view(units));
    const ::id made = Send<::id(::id)>(Send<::id>(CachedClass<"NSMutableAttributedString">(), "alloc"),
                                       "initWithString:", string.Get());
    // UTF-16 positions of the cells.
    std::vector<NSUInteger> at(cells.size() + 1, 0);
    // A character above U+FFFF takes two units: "a", U+1F600, "b" give the positions 0, 1, 3, 4.
    // The extra last entry is the length of the string, which lets a range end at the last cell.
    for (size_t i = 0; i < cells.size(); ++i) at[i + 1] = at[i] + (cells[i].c >= 0x10000 ? 2 : 1);
    for (size_t i = 0; i < cells.size();) {
        size_t end = i + 1;
        while (end < cells.size() && cells[end].style == cells[i].style) ++end;
        // This replaces all attributes of the range, so it must come before the paragraph styles
        // are added below; the other way round it would wipe them out.
        Send<void(::id, NSRange)>(made, "setAttributes:range:", AttributesOf(cells[i].style),
                                  NSRange{static_cast<int64_t>(at[i]), static_cast<int64_t>(at[end] - at[i])});
        i = end;
    }
    for (const auto& [first, last] : Paragraphs(cells)) {
        // A paragraph may span runs of different alignment; its first cell decides for the whole
        // of it, and RoundTrip expects the same. With -1 no paragraph style is set.
        const int alignment = cells[first].style.alignment;
        if (alignment < 0) continue;
        const ::id paragraph = Send<::id>(Send<::id>(CachedClass<"NSMutableParagraphStyle">(), "alloc"), "init");
        Send<void(NSInteger)>(paragraph, "setAlignment:", alignment);
        Send<void(::id, ::id, NSRange)>(made, "addAttribute:value:range:", Key(&NSAttributedString::NSParagraphStyleAttributeName),
                                        paragraph, NSRange{static_cast<int64_t>(at[first]), static_cast<int64_t>(at[last] - at[first])});
        // Balances the alloc above; the attributed string holds its own reference to the style.
        Send<void>(paragraph, "release");
    }
    // The string came from alloc and is owned here, so the reference takes it over (true), unlike
    // the autoreleased objects wrapped with false elsewhere.
    return New<NSAttributedString>(made, true);
}

// Gives "" for no colour and "?" for one that has no RGB form, so that the latter fails the
// comparison rather than passing as no colour.
std::string ColorName(::id color) {
    if (color == nullptr) return "";
    const ::id rgb = Send<::id(::id)>(color, "colorUsingColorSpaceName:",
                                      platform::objc::MakeString("NSCalibratedRGBColorSpace").Get());
    if (rgb == nullptr) return "?";
    double r = 0, g = 0, b = 0, a = 0;
    Send<void(double*, double*, double*, double*)>(rgb, "getRed:green:blue:alpha:", &r, &g, &b, &a);
    char hex[8];
    // Adding 0.5 rounds to the nearest step before the cut to an integer; without it, a component
    // that comes back a hair under 128 / 255 would print as 7f. The buffer holds "#", six digits
    // and the final null.
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<unsigned>(r * 255 + 0.5),
                  static_cast<unsigned>(g * 255 + 0.5), static_cast<unsigned>(b * 255 + 0.5));
    return hex;
}

// What a character carries, as text, of what the format keeps.
std::string Describe(const Style& style, const Keeps& keeps) {
    std::string out;
    if (keeps.font) {
        char size[16];
        std::snprintf(size, sizeof size, "%g", kSizes[style.size]);
        out += std::string(kFamilies[style.family]) + " " + size + (style.bold ? " bold" : "") + (style.italic ? " italic" : "");
    }
    if (keeps.underline && style.underline) out += " underline";
    if (keeps.strike && style.strike) out += " strike";
    if (keeps.color && style.color >= 0) out += std::string(" ") + kColors[style.color];
    if (keeps.script && style.script != 0) out += style.script > 0 ? " super" : " sub";
    if (keeps.link && style.link >= 0) out += std::string(" -> ") + kLinks[style.link];
    // For a format without natural alignment, -1 is raised to 0, so a paragraph made without a
    // style is expected as "align 0". Elsewhere -1 stays and adds nothing.
    const int alignment = keeps.naturalIsLeft ? std::max(style.alignment, 0) : style.alignment;
    if (keeps.alignment && alignment >= 0) out += " align " + std::to_string(alignment);
    return out;
}

// The characters read back, each with the description of its attributes.
std::vector<std::pair<char32_t, std::string>> Read(const Ref<NSAttributedString>& s, const Keeps& keeps) {
    std::vector<std::pair<char32_t, std::string>> out;
    // A count of UTF-16 units, so the list returned is shorter than this when the text has
    // surrogate pairs.
    const NSUInteger length = Send<NSUInteger>(s->id(), "length");
    std::u16string units(length, u'\0');
    if (length > 0) Send<void(char16_t*, NSRange)>(Send<::id>(s->id(), "string"), "getCharacters:range:", units.data(), NSRange{0, static_cast<int64_t>(length)});
    const ::id manager = Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager");
    for (NSUInteger i = 0; i < length; ++i) {
        char32_t c = units[i];
        // Kept before the index moves on to a low surrogate, so that the attributes are looked up
        // at the character's first unit.
        const NSUInteger at = i;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Joins the pair and steps over its second unit: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. A surrogate without its partner is kept as it is and then shows up
            // as a difference in the text.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        const ::id attributes = Send<::id(NSUInteger, NSRange*)>(s->id(), "attributesAtIndex:effectiveRange:", at, nullptr);
        const auto get = [&](void* (*key)()) { return Send<::id(::id)>(attributes, "objectForKey:", Key(key)); };
        const auto integer = [&](void* (*key)()) {
            const ::id value = get(key);
            // A missing attribute counts as 0, the same as one set to none, so a format may write
            // either for a character without underline, strike or script.
            return value != nullptr ? Send<NSInteger>(value, "integerValue") : 0;
        };
        std::string text;
        if (keeps.font) {
            const ::id font = get(&NSAttributedString::NSFontAttributeName);
            if (font != nullptr) {
                const unsigned traits = Send<unsigned(::id)>(manager, "traitsOfFont:", font);
                char size[16];
                std::snprintf(size, sizeof size, "%g", Send<double>(font, "pointSize"));
                text += platform::objc::StringToUTF8(Send<::id>(font, "familyName")) + " " + size +
                        ((traits & 2u) != 0 ? " bold" : "") + ((traits & 1u) != 0 ? " italic" : "");
            } else {
                // Describe never gives this text, so a lost font always fails the comparison
                // instead of looking like some default font.
                text += "(no font)";
            }
        }
        if (keeps.underline && integer(&NSAttributedString::NSUnderlineStyleAttributeName) != 0) text += " underline";
        if (keeps.strike && integer(&NSAttributedString::NSStrikethroughStyleAttributeName) != 0) text += " strike";
        if (keeps.color) {
            const std::string color = ColorName(get(&NSAttributedString::NSForegroundColorAttributeName));
            // Explicit black is taken as no colour, as a reader may set the default text colour
            // outright. No colour in kColors is black, so this hides no loss of a colour that was
            // given.
            if (!color.empty() && color != "#000000") text += " " + color;
        }
        if (keeps.script) {
            const NSInteger script = integer(&NSAttributedString::NSSuperscriptAttributeName);
            if (script != 0) text += script > 0 ? " super" : " sub";
        }
        if (keeps.link) {
            const ::id link = get(&NSAttributedString::NSLinkAttributeName);
            if (link != nullptr) {
                // The link may come back as a URL or as another object, such as a string; both are
                // brought to text, so only the address is compared and not the class.
                const bool isURL = Send<BOOL(Class)>(link, "isKindOfClass:", CachedClass<"NSURL">()) != NO;
                text += " -> " + platform::objc::StringToUTF8(isURL ? Send<::id>(link, "absoluteString") : Send<::id>(link, "description"));
            }
        }
        if (keeps.alignment) {
            const ::id paragraph = get(&NSAttributedString::NSParagraphStyleAttributeName);
            NSInteger alignment = paragraph != nullptr ? Send<NSInteger>(paragraph, "alignment") : -1;
            // Natural alignment (4) is no alignment given.
            if (alignment < 0 || alignment > 3) alignment = keeps.naturalIsLeft ? 0 : -1;
            if (alignment >= 0) text += " align " + std::to_string(alignment);
        }
        out.emplace_back(c, text);
    }
    return out;
}

// --- The formats ---

std::string BytesOf(const Ref<NSData>& data) {
    // Nil data and empty data both give "". RoundTrip takes that as a failure to write unless the
    // text itself was empty.
    if (data.IsNil()) return "";
    const auto length = Send<NSUInteger>(data->id(), "length");
    // The length is passed along because the bytes may contain nulls, as those of UTF-16 and
    // UTF-32 text do.
    return std::string(static_cast<const char*>(Send<const void*>(data->id(), "bytes")), length);
}

// The document attributes (or options) naming the type and, when not 0,
// the encoding.
Ref<NSDictionary> Typed(void* (*type)(), void* (*key)(), unsigned encoding = 0, void* (*encodingKey)() = nullptr) {
    // Serves for writing and for reading: the caller passes the attribute key for the one and the
    // option key for the other. With encoding 0 no encoding entry is made, and encodingKey, which
    // may then be null, is not used.
    const ::id dictionary = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
    Send<void(::id, ::id)>(dictionary, "setObject:forKey:", Key(type), Key(key));
    if (encoding != 0) {
        Send<void(::id, ::id)>(dictionary, "setObject:forKey:",
                               Send<::id(unsigned)>(CachedClass<"NSNumber">(), "numberWithUnsignedInt:", encoding),
                               Key(encodingKey));
    }
    return New<NSDictionary>(dictionary, false);
}

// What a format reads back of each character: its text, 1 (one character),
// 2 (two: a line feed before it), or 0 (none).
using Reads = std::vector<std::pair<std::u32string, size_t>>;

// One row of the table below: how to ask for the format, which attributes to compare and how to
// foretell the text. `reads` keeps state in paragraphStart, so it has to be called once for each
// cell, in order, starting with true.
struct Format {
    const char* name;
    void* (*type)();
    Keeps keeps;
    // What the format makes of the characters, one by one, as
    // docs/attributed-documents.md says.
    std::function<std::u32string(const Cells& cells, size_t at, bool& paragraphStart)> reads;
    // The character encoding written and read (plain text), 0 for the
    // default; `named` reads it so, else from the bytes.
    unsigned encoding = 0;
    bool named = true;
};

// Paragraph separators come back unchanged too, so CR and LF stay two characters here, where AsXml
// makes one line feed of them.
std::u32string AsItself(const Cells& cells, size_t at, bool&) { return std::u32string(1, cells[at].c); }

// What the XML formats (HTML too) make of a character: a paragraph's end
// is a line feed (a return and a line feed one); no C0 control but the tab
// is held, nor U+FFFE and U+FFFF; a form feed is a page break, inline in
// Office Open XML and Word 2003 XML, and between paragraphs in HTML and
// OpenDocument, where one that does not start a paragraph ends one.
std::u32string AsXml(const Cells& cells, size_t at, bool& paragraphStart, bool pagesBetweenParagraphs) {
    // Gives the text expected for a single cell and updates paragraphStart for the next. For "a",
    // form feed, "b" with pages between paragraphs, the results are "a", then a line feed and the
    // form feed, then "b".
    const char32_t c = cells[at].c;
    const bool wasStart = paragraphStart;
    paragraphStart = false;
    if (IsParagraphSeparator(c)) {
        paragraphStart = true;
        // Of a CR and LF pair the return gives nothing and the line feed gives the one paragraph
        // end. A lone return and U+2029 each give a line feed of their own.
        return c == '\r' && at + 1 < cells.size() && cells[at + 1].c == '\n' ? U"" : U"\n";
    }
    // Has to stand before the test for C0 controls, which would otherwise drop the form feed. At
    // the start of a paragraph there is nothing to end, so no line feed is put before the page
    // break.
    if (c == '\f') return pagesBetweenParagraphs && !wasStart ? U"\n\f" : U"\f";
    if ((c < 0x20 && c != '\t') || c == 0xFFFE || c == 0xFFFF) {
        // A dropped character leaves no trace, so the state goes back to what it was: after a line
        // feed and U+0001, a form feed still counts as starting a paragraph and gets no second
        // line feed.
        paragraphStart = wasStart;
        return U"";
    }
    return std::u32string(1, c);
}
// The page break stays within its paragraph, so a form feed gives just itself wherever it stands.
std::u32string AsInlinePages(const Cells& cells, size_t at, bool& paragraphStart) {
    return AsXml(cells, at, paragraphStart, false);
}
// Here a form feed in the middle of a paragraph is expected as two characters, which makes the
// text read back longer than the one written.
std::u32string AsParagraphPages(const Cells& cells, size_t at, bool& paragraphStart) {
    return AsXml(cells, at, paragraphStart, true);
}

// The values are given by position, so the order of the fields in Keeps must not change without
// these lists. The last field, naturalIsLeft, is left out here and stays false.
const Keeps kAll{true, true, true, true, true, true, true};
// The two false values are strike and script, which are thus neither given to RTF texts nor
// compared; the last true makes a paragraph without alignment be expected as aligned left.
const Keeps kRtfKeeps{true, true, false, true, false, true, true, true};

// The tests find a row by its exact name, so a renamed row needs the same change in its test. Rows
// with an empty Keeps compare the text alone. Where a row ends in false, the encoding is used for
// writing but withheld from the reader.
const std::vector<Format> kDocumentFormats = {
    {"plain text", &NSAttributedString::NSPlainTextDocumentType, Keeps{}, &AsItself},
    {"plain text in UTF-16", &NSAttributedString::NSPlainTextDocumentType, Keeps{}, &AsItself, 10},
    {"plain text in UTF-16, its encoding read from its mark", &NSAttributedString::NSPlainTextDocumentType, Keeps{},
     &AsItself, 10, false},
    {"plain text in UTF-16BE", &NSAttributedString::NSPlainTextDocumentType, Keeps{}, &AsItself, 0x90000100},
    {"plain text in UTF-16LE", &NSAttributedString::NSPlainTextDocumentType, Keeps{}, &AsItself, 0x94000100},
    {"plain text in UTF-32", &NSAttributedString::NSPlainTextDocumentType, Keeps{}, &AsItself, 0x8c000100},
    {"plain text in UTF-32BE", &NSAttributedString::NSPlainTextDocumentType, Keeps{}, &AsItself, 0x98000100},
    {"RTF", &NSAttributedString::NSRTFTextDocumentType, kRtfKeeps, &AsItself},
    {"RTFD", &NSAttributedString::NSRTFDTextDocumentType, kRtfKeeps, &AsItself},
    {"HTML", &NSAttributedString::NSHTMLTextDocumentType, Keeps{true, true, true, true, false, true, true},
     &AsParagraphPages},
    {"Office Open XML", &NSAttributedString::NSOfficeOpenXMLTextDocumentType, kAll, &AsInlinePages},
    {"OpenDocument text", &NSAttributedString::NSOpenDocumentTextDocumentType, kAll, &AsParagraphPages},
    {"Word 2003 XML", &NSAttributedString::NSWordMLTextDocumentType, kAll, &AsInlinePages},
};

// The bytes are kept even when the trip fails, so that Report can show what was written.
struct Trip {
    std::string written;
    std::string problem;  // empty when the text came back as it should
};

std::string Escaped(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char code[16];
            std::snprintf(code, sizeof code, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
            out += code;
        }
    }
    return out;
}

// Writes the cells, reads the bytes back and compares with what the format foretells: first the
// text, then the attributes of each character. It returns at the first problem found.
Trip RoundTrip(const Format& format, const Cells& cells) {
    // Declared first and so drained last, after the references below are gone. The result is made
    // of plain strings and does not depend on it.
    const platform::objc::AutoreleasePool pool;
    Trip trip;
    const Ref<NSAttributedString> s = Make(cells);
    Ref<NSError> error;
    trip.written = BytesOf(s->Data(NSRange{0, s->Length()},
                                   Typed(format.type, &NSAttributedString::NSDocumentTypeDocumentAttribute, format.encoding,
                                         &NSAttributedString::NSCharacterEncodingDocumentAttribute),
                                   error));
    // An empty text may rightly give no bytes, as in plain text, and Shrink does try texts with no
    // cells left; only a text with characters must give some.
    if (trip.written.empty() && !cells.empty()) {
        trip.problem = "nothing written" + (error.IsNil() ? std::string() : ": " + error->LocalizedDescription().ToUTF8());
        return trip;
    }
    Ref<NSDictionary> attributes;
    Ref<NSError> readError;
    const Ref<NSAttributedString> back = New<NSAttributedString>(
        New<NSData>(String::FromBytes(trip.written)),
        Typed(format.type, &NSAttributedString::NSDocumentTypeDocumentOption, format.named ? format.encoding : 0,
              &NSAttributedString::NSCharacterEncodingDocumentOption),
        attributes, readError);
    if (back->id() == nullptr) {
        trip.problem = "not read back";
        return trip;
    }
    // The expected characters and attributes (an empty description: not
    // compared).
    std::u32string expected;
    std::vector<std::string> expectedStyles;
    bool paragraphStart = true;
    for (size_t i = 0; i < cells.size(); ++i) {
        // Called for each cell, also for those that give nothing, because it carries the paragraph
        // state from one cell to the next.
        const std::u32string reads = format.reads(cells, i, paragraphStart);
        // A paragraph's alignment is its first character's.
        Style style = cells[i].style;
        size_t first = i;
        while (first > 0 && !IsParagraphSeparator(cells[first - 1].c)) --first;
        style.alignment = cells[first].style.alignment;
        // A cell may give no character, one or two, so the expected text and the list of
        // descriptions grow together and keep the same indices.
        for (const char32_t c : reads) {
            expected += c;
            // Paragraph ends and page breaks carry no run of their own in
            // most formats.
            expectedStyles.push_back(IsParagraphSeparator(c) || c == '\f' ? std::string() : Describe(style, format.keeps));
        }
    }
    const auto read = Read(back, format.keeps);
    std::u32string got;
    for (const auto& [c, style] : read) got += c;
    // The text goes first because the loop below relies on it: equal texts mean that `read` and
    // `expectedStyles` have the same length, so one index serves both.
    if (got != expected) {
        trip.problem = "text: expected \"" + Escaped(expected) + "\", read \"" + Escaped(got) + "\"";
        return trip;
    }
    for (size_t i = 0; i < read.size(); ++i) {
        // Empty for separators, page breaks and formats that keep no attributes; whatever was read
        // there is accepted.
        if (expectedStyles[i].empty()) continue;
        if (read[i].second != expectedStyles[i]) {
            trip.problem = "character " + std::to_string(i) + " (" + Escaped(std::u32string(1, got[i])) + "): expected \"" +
                           expectedStyles[i] + "\", read \"" + read[i].second + "\"";
            return trip;
        }
    }
    return trip;
}

// The smallest part of the cells that still fails: runs of cells left out,
// halving, then each cell's attributes made plain.
Cells Shrink(const Format& format, Cells cells) {
    // Expects cells that fail. Of eight cells where just the sixth matters, chunks of four leave
    // the last four, chunks of two leave the fifth and sixth, and single cells leave the sixth. A
    // cut is kept if the rest still fails, be it with another problem than before.
    for (size_t chunk = cells.size() / 2; chunk >= 1; chunk /= 2) {
        for (size_t at = 0; at < cells.size();) {
            Cells fewer = cells;
            // The end is clamped, as the last chunk may reach past the cells that are left.
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(at),
                        fewer.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk, fewer.size())));
            // After a cut `at` stays where it is, since the cells behind have moved up into its
            // place; it advances only when the chunk turns out to be needed.
            if (!RoundTrip(format, fewer).problem.empty()) cells = std::move(fewer);
            else at += chunk;
        }
    }
    for (Cell& cell : cells) {
        const Style kept = cell.style;
        cell.style = Style{};
        // The trip now succeeds, so this cell's attributes matter and are put back. The styles
        // left in the report are thus ones the failure needed when they were tried.
        if (RoundTrip(format, cells).problem.empty()) cell.style = kept;
    }
    return cells;
}

std::string Report(const Format& format, const Cells& cells) {
    std::u32string text;
    for (const Cell& cell : cells) text += cell.c;
    std::string out = "smallest text: \"" + Escaped(text) + "\"\n";
    for (size_t i = 0; i < cells.size();) {
        size_t end = i + 1;
        while (end < cells.size() && cells[end].style == cells[i].style) ++end;
        // Both ends are cell indices and inclusive. For a format that keeps no attributes the
        // description is empty.
        out += "  characters " + std::to_string(i) + " to " + std::to_string(end - 1) + ": " +
               Describe(cells[i].style, format.keeps) + "\n";
        i = end;
    }
    // Makes the trip once more, as Shrink returns cells only and the problem and the bytes have to
    // be those of the shrunk text. The bytes are cut at 4000 to keep the message readable.
    const Trip trip = RoundTrip(format, cells);
    return out + "  " + trip.problem + "\n  written: " + trip.written.substr(0, 4000);
}

class DocumentRoundTripWithoutDisplayTest : public ::testing::Test {
protected:
    // Runs before each test body, ahead of the first font that FontOf asks for.
    void SetUp() override { platform::gnustep::gui::EnsureFontBackend(); }

    // A few hundred random texts of one seed through the format; the first
    // that does not come back is reported, shrunk.
    static void RandomTextsComeBack(const char* name) {
        const auto format = std::find_if(kDocumentFormats.begin(), kDocumentFormats.end(),
                                         [&](const Format& f) { return std::string(f.name) == name; });
        // In a function of its own, an assertion leaves that function and not the test, so a test
        // that loops over several names goes on with the next one.
        ASSERT_NE(format, kDocumentFormats.end());
        constexpr uint32_t kSeed = 20261216;
        constexpr int kTexts = 300;
        // A new generator with a fixed seed for each call, so the number of a failing text is
        // enough to find it again. The distributions are left to the standard library, so another
        // library may give other texts.
        std::mt19937 random(kSeed);
        for (int n = 0; n < kTexts; ++n) {
            const Cells cells = RandomCells(random, format->keeps);
            if (RoundTrip(*format, cells).problem.empty()) continue;
            // Shrinking repeats the round trip many times, which is why it is done for one failing
            // text and the function then returns.
            ADD_FAILURE() << name << ", text " << n << " of seed " << kSeed << ": " << Report(*format, Shrink(*format, cells));
            return;
        }
    }
};

// --- Document attributes and attachments' names ---

// What a format keeps of a property's text, as docs/attributed-documents.md
// says: the characters XML holds (no C0 control but the tab, line feed and
// return, no U+FFFE or U+FFFF).
std::u32string AsProperty(const std::u32string& text) {
    // Unlike in AsXml, a return stays a return and U+2029 stays itself: nothing here is turned
    // into a paragraph end.
    std::u32string kept;
    for (const char32_t c : text) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) continue;
        kept += c;
    }
    return kept;
}

std::u32string RandomProperty(std::mt19937& random) {
    std::u32string text;
    // May be 0: an empty property is given to the writer as such, which is another case than one
    // left out.
    const int length = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < length; ++i) text += RandomCharacter(random);
    return text;
}

::id NewText(const std::u32string& text) {
    const std::u16string units = testsupport::Utf16Of(text);
    // Detach hands over the string's reference and autorelease gives it to the pool, so callers
    // need one and must not release the result.
    return Send<::id>(platform::objc::MakeString(std::u16string_view(units)).Detach(), "autorelease");
}

std::u32string TextOf(::id string) {
    // The same mark the property test uses for a property not given, so missing values can be
    // compared like any others.
    if (string == nullptr) return U"(none)";
    const NSUInteger length = Send<NSUInteger>(string, "length");
    std::u16string units(length, u'\0');
    if (length > 0) Send<void(char16_t*, NSRange)>(string, "getCharacters:range:", units.data(), NSRange{0, static_cast<int64_t>(length)});
    return testsupport::CodePointsOf(units);
}

// Random properties of every kind of character, each present or not,
// through the formats that keep them: each reads back as the format keeps
// it, an empty one as none; the keywords, one text in Office Open XML and
// Word 2003 XML, split at commas and semicolons with the blanks at their
// ends trimmed; OpenDocument's author standing in for a missing editor and
// the other way round.
TEST_F(DocumentRoundTripWithoutDisplayTest, RandomDocumentAttributesComeBack) {
    struct Property {
        const char* name;
        void* (*key)();
    };
    // The order matters below, where expected[1] is taken as the author and expected[4] as the
    // editor.
    const Property properties[] = {{"title", &NSAttributedString::NSTitleDocumentAttribute},
                                   {"author", &NSAttributedString::NSAuthorDocumentAttribute},
                                   {"subject", &NSAttributedString::NSSubjectDocumentAttribute},
                                   {"comment", &NSAttributedString::NSCommentDocumentAttribute},
                                   {"editor", &NSAttributedString::NSEditorDocumentAttribute},
                                   {"company", &NSAttributedString::NSCompanyDocumentAttribute}};
    constexpr uint32_t kSeed = 20261217;
    constexpr int kSets = 40;
    for (const char* name : {"Office Open XML", "OpenDocument text", "Word 2003 XML"}) {
        SCOPED_TRACE(name);
        const auto format = std::find_if(kDocumentFormats.begin(), kDocumentFormats.end(),
                                         [&](const Format& f) { return std::string(f.name) == name; });
        const bool openDocument = std::string(name) == "OpenDocument text";
        // Started anew for each format, and no draw below depends on the format, so all three get
        // the same sets of properties.
        std::mt19937 random(kSeed);
        for (int n = 0; n < kSets; ++n) {
            const platform::objc::AutoreleasePool pool;
            const ::id attributes = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
            Send<void(::id, ::id)>(attributes, "setObject:forKey:", Key(format->type), Key(&NSAttributedString::NSDocumentTypeDocumentAttribute));
            std::vector<std::u32string> given;
            for (const Property& property : properties) {
                // Three times in four. A property left out is noted as "(none)" in `given`, which
                // keeps that list in step with the table.
                const bool present = std::uniform_int_distribution<int>(0, 3)(random) > 0;
                given.push_back(present ? RandomProperty(random) : U"(none)");
                if (present) Send<void(::id, ::id)>(attributes, "setObject:forKey:", NewText(given.back()), Key(property.key));
            }
            // Up to three keywords, each possibly empty. The array is set even when it holds
            // nothing, so an empty list is tried as well.
            std::vector<std::u32string> keywords(std::uniform_int_distribution<size_t>(0, 3)(random));
            const ::id keywordArray = Send<::id>(CachedClass<"NSMutableArray">(), "array");
            for (std::u32string& keyword : keywords) {
                keyword = RandomProperty(random);
                Send<void(::id)>(keywordArray, "addObject:", NewText(keyword));
            }
            Send<void(::id, ::id)>(attributes, "setObject:forKey:", keywordArray, Key(&NSAttributedString::NSKeywordsDocumentAttribute));
            // The properties need a document to carry them; a single plain character is enough.
            const Ref<NSAttributedString> s = Make({{U'x', Style{}}});
            Ref<NSError> error;
            const std::string written = BytesOf(s->Data(NSRange{0, 1}, New<NSDictionary>(attributes, false), error));
            ASSERT_FALSE(written.empty()) << "set " << n;
            Ref<NSDictionary> back;
            Ref<NSError> readError;
            const Ref<NSAttributedString> read = New<NSAttributedString>(
                New<NSData>(String::FromBytes(written)), Typed(format->type, &NSAttributedString::NSDocumentTypeDocumentOption),
                back, readError);
            ASSERT_NE(read->id(), nullptr) << "set " << n << ": " << written;
            // What each reads back as.
            std::vector<std::u32string> expected;
            for (const std::u32string& text : given) {
                const std::u32string kept = text == U"(none)" ? text : AsProperty(text);
                // A property holding just U+0001 loses it in AsProperty and is left empty, so it
                // is expected to be missing, like one given empty.
                expected.push_back(kept.empty() ? U"(none)" : kept);
            }
            if (openDocument) {
                // One creator: the editor, else the author; the author, else the creator.
                if (expected[4] == U"(none)") expected[4] = expected[1];
                if (expected[1] == U"(none)") expected[1] = expected[4];
            }
            for (size_t i = 0; i < std::size(properties); ++i) {
                const ::id value = Send<::id(::id)>(back->id(), "objectForKey:", Key(properties[i].key));
                EXPECT_EQ(Escaped(TextOf(value)), Escaped(expected[i])) << "set " << n << ", " << properties[i].name << " given \""
                                                                       << Escaped(given[i]) << "\"";
            }
            std::vector<std::u32string> expectedKeywords;
            std::u32string joined;
            for (const std::u32string& keyword : keywords) {
                const std::u32string kept = AsProperty(keyword);
                if (openDocument) {
                    // OpenDocument keeps the keywords apart, so commas and blanks inside one
                    // survive; only a keyword left empty disappears.
                    if (!kept.empty()) expectedKeywords.push_back(kept);
                } else {
                    // No comma is put in while the joined text is still empty: "", "a", "" join to
                    // "a, ", which the loop below brings back to the single keyword "a".
                    joined += (joined.empty() ? U"" : U", ") + kept;
                }
            }
            // Splits "a; b,c" into "a", " b" and "c", and trims the second to "b". The bound
            // includes the size because a text ending in a comma has one more, empty piece there;
            // find_first_of giving npos is brought down to the size, which ends the loop.
            for (size_t at = 0; !openDocument && at <= joined.size();) {
                const size_t end = std::min(joined.find_first_of(U",;", at), joined.size());
                std::u32string keyword = joined.substr(at, end - at);
                const size_t first = keyword.find_first_not_of(U' ');
                // Only the plain blank is trimmed; a tab or a no-break space at an end stays. A
                // piece made of blanks alone is left out.
                if (first != std::u32string::npos) expectedKeywords.push_back(keyword.substr(first, keyword.find_last_not_of(U' ') - first + 1));
                at = end + 1;
            }
            const ::id readKeywords = Send<::id(::id)>(back->id(), "objectForKey:", Key(&NSAttributedString::NSKeywordsDocumentAttribute));
            std::vector<std::string> got, want;
            // No keywords entry at all counts as an empty list, which is right when none of the
            // given ones survives.
            for (NSUInteger i = 0; readKeywords != nullptr && i < Send<NSUInteger>(readKeywords, "count"); ++i) {
                got.push_back(Escaped(TextOf(Send<::id(NSUInteger)>(readKeywords, "objectAtIndex:", i))));
            }
            for (const std::u32string& keyword : expectedKeywords) want.push_back(Escaped(keyword));
            EXPECT_EQ(got, want) << "set " << n;
        }
    }
}

// Random attachments' names, colliding and odd (the text's own name, names
// twice, a blank apart, paths, nothing, every kind of character), in RTFD:
// the text and every attachment's contents come back, each attachment's
// file under a name of its own that a package holds; a name the package and
// its RTF carry (printable ASCII but a brace, a backslash or "/", no blank
// at an end, not "." or "..", at most 255 bytes) reads back as given where
// no attachment before it has it.
TEST_F(DocumentRoundTripWithoutDisplayTest, RandomAttachmentNamesComeBack) {
    constexpr uint32_t kSeed = 20261218;
    constexpr int kTexts = 80;
    // Used in two ways: each name read back must satisfy it, and a given name that satisfies it
    // must come back unchanged unless it was given before. "TXT.rtf" is refused because the
    // package uses it for the text itself.
    const auto carried = [](const std::string& name) {
        if (name.empty() || name.size() > 255 || name == "." || name == ".." || name == "TXT.rtf" || name.front() == ' ' ||
            name.back() == ' ') {
            return false;
        }
        return std::all_of(name.begin(), name.end(), [](char c) {
            // A byte of a character outside ASCII fails here whether char is signed, and so
            // negative, or not.
            return c >= 0x20 && c < 0x7F && c != '{' && c != '}' && c != '\\' && c != '/';
        });
    };
    std::mt19937 random(kSeed);
    const auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    for (int n = 0; n < kTexts; ++n) {
        const platform::objc::AutoreleasePool pool;
        std::vector<std::optional<std::string>> names;
        const int count = 1 + pick(5);
        for (int i = 0; i < count; ++i) {
            static const char* const kNames[] = {"TXT.rtf", "notes.txt", "notes.txt ", "notes 2.txt", ".", "..", "a/b",
                                                 "__unnamed_file_0.tiff", "Attachment", "x{y}"};
            // One chance in five each for no name, a name from the odd list and a repeated one;
            // the other two give random characters.
            switch (pick(5)) {
                case 0: names.emplace_back(std::nullopt); break;
                case 1: names.emplace_back(kNames[pick(static_cast<int>(std::size(kNames)))]); break;
                // The first attachment has no earlier name to repeat, and pick(0) would ask for an
                // empty range, so it gets a fixed one. The repeated entry may itself be a missing
                // name.
                case 2: names.push_back(i > 0 ? names[static_cast<size_t>(pick(i))] : std::optional<std::string>("again")); break;
                default: {
                    std::u32string text;
                    // One to eight characters, about half of them printable ASCII (0x20 to 0x7E),
                    // so that some of the names can be carried as they are.
                    for (int k = 1 + pick(8); k > 0; --k) text += pick(2) == 0 ? static_cast<char32_t>(0x20 + pick(0x5F)) : RandomCharacter(random);
                    names.emplace_back(platform::objc::StringToUTF8(NewText(text)));
                }
            }
        }
        const ::id made = Send<::id>(Send<::id>(Send<::id>(CachedClass<"NSMutableAttributedString">(), "alloc"), "init"), "autorelease");
        for (size_t i = 0; i < names.size(); ++i) {
            // The contents hold the attachment's number, which shows on reading whether each file
            // is still tied to its own place in the text.
            const std::string contents = "file " + std::to_string(i);
            const ::id file = Send<::id>(Send<::id(::id)>(Send<::id>(CachedClass<"NSFileWrapper">(), "alloc"), "initRegularFileWithContents:",
                                                          Send<::id(const void*, NSUInteger)>(CachedClass<"NSData">(), "dataWithBytes:length:",
                                                                                              contents.data(), contents.size())),
                                         "autorelease");
            // Without a name the wrapper is left with no preferred filename, and the writer has to
            // find one.
            if (names[i]) Send<void(::id)>(file, "setPreferredFilename:", NewText(TextOf(platform::objc::MakeString(*names[i]).Get())));
            const ::id attachment = Send<::id>(Send<::id(::id)>(Send<::id>(CachedClass<"NSTextAttachment">(), "alloc"), "initWithFileWrapper:", file),
                                               "autorelease");
            Send<void(::id)>(made, "appendAttributedString:", Send<::id(::id)>(CachedClass<"NSAttributedString">(), "attributedStringWithAttachment:", attachment));
            // A label such as "[0]" follows each attachment. The number is made from one digit,
            // which is enough for the at most five attachments drawn above.
            Send<void(::id)>(made, "appendAttributedString:", Send<::id>(Send<::id(::id)>(Send<::id>(CachedClass<"NSAttributedString">(), "alloc"),
                                                                                          "initWithString:", NewText(U"[" + std::u32string(1, U'0' + static_cast<char32_t>(i)) + U"]")),
                                                                         "autorelease"));
        }
        const Ref<NSAttributedString> s = New<NSAttributedString>(made, false);
        const Ref<NSAttributedString> back = NSAttributedString::CreateFromRTFD(s->RTFD(NSRange{0, s->Length()}, Ref<NSDictionary>()));
        ASSERT_FALSE(back.IsNil()) << "text " << n;
        EXPECT_EQ(back->StringValue().ToUTF8(), s->StringValue().ToUTF8()) << "text " << n;
        std::set<std::string> seen;
        std::set<std::string> givenBefore;
        size_t found = 0;
        // Goes unit by unit, not by ranges, and counts each unit with an attachment as one. An
        // attachment spread over two characters would thus be counted twice and be noticed.
        for (NSUInteger at = 0; at < static_cast<NSUInteger>(back->Length()); ++at) {
            const ::id attachment = Send<::id(::id, NSUInteger, NSRange*)>(
                back->id(), "attribute:atIndex:effectiveRange:", Key(&NSAttributedString::NSAttachmentAttributeName), at, nullptr);
            if (attachment == nullptr) continue;
            const ::id file = Send<::id>(attachment, "fileWrapper");
            ASSERT_NE(file, nullptr);
            // Guards names[found] below: an attachment too many ends the test here instead of
            // reading past the list.
            ASSERT_LT(found, names.size()) << "text " << n;
            const std::string name = platform::objc::StringToUTF8(Send<::id>(file, "preferredFilename"));
            const ::id contents = Send<::id>(file, "regularFileContents");
            EXPECT_EQ(std::string(static_cast<const char*>(Send<const void*>(contents, "bytes")), Send<NSUInteger>(contents, "length")),
                      "file " + std::to_string(found)) << "text " << n << ", attachment " << found;
            EXPECT_TRUE(carried(name)) << "text " << n << ": \"" << name << "\"";
            EXPECT_TRUE(seen.insert(name).second) << "text " << n << ": \"" << name << "\" twice";
            const std::optional<std::string>& given = names[found];
            // With "notes.txt" given twice, the first must keep it and the second just needs
            // another name that can be carried. A name given for the first time must come back
            // even if an earlier attachment had to be given a made-up name, so such a name may not
            // take it.
            if (given && carried(*given) && givenBefore.count(*given) == 0) {
                EXPECT_EQ(name, *given) << "text " << n << ", attachment " << found;
            }
            // Records the name as given, not as read, after the check above; otherwise each name
            // would find itself here and never be compared.
            if (given) givenBefore.insert(*given);
            ++found;
        }
        // Fewer attachments than were made would pass all the checks inside the loop, so the count
        // is compared at the end.
        EXPECT_EQ(found, names.size()) << "text " << n;
    }
}

TEST_F(DocumentRoundTripWithoutDisplayTest, PlainText) { RandomTextsComeBack("plain text"); }
TEST_F(DocumentRoundTripWithoutDisplayTest, PlainTextInOtherUnicodeEncodings) {
    // Goes through all of these even if one fails, as RandomTextsComeBack returns after its first
    // failing text; the trace names the encoding.
    for (const char* name : {"plain text in UTF-16", "plain text in UTF-16, its encoding read from its mark",
                             "plain text in UTF-16BE", "plain text in UTF-16LE", "plain text in UTF-32",
                             "plain text in UTF-32BE"}) {
        SCOPED_TRACE(name);
        RandomTextsComeBack(name);
    }
}
TEST_F(DocumentRoundTripWithoutDisplayTest, Rtf) { RandomTextsComeBack("RTF"); }
TEST_F(DocumentRoundTripWithoutDisplayTest, Rtfd) { RandomTextsComeBack("RTFD"); }
TEST_F(DocumentRoundTripWithoutDisplayTest, Html) { RandomTextsComeBack("HTML"); }
TEST_F(DocumentRoundTripWithoutDisplayTest, OfficeOpenXml) { RandomTextsComeBack("Office Open XML"); }
TEST_F(DocumentRoundTripWithoutDisplayTest, OpenDocumentText) { RandomTextsComeBack("OpenDocument text"); }
TEST_F(DocumentRoundTripWithoutDisplayTest, Word2003Xml) { RandomTextsComeBack("Word 2003 XML"); }

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
