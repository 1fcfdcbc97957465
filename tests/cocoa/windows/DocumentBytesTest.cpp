// Documents as the world writes them, read with every word kept: RTF in
// every code page a word processor writes (named by "\ansicpgN", a font's
// "\fcharsetN" or "\cpgN", with the current font; the double-byte pages of
// East Asia, a character's two bytes in two escapes or raw), whatever byte
// an escape or a raw character holds, RTF's signs as characters, a document
// nested in the document; HTML past its NUL bytes and under a meta that
// names UTF-16 over bytes that are not. GNUstep's reader ended an RTF
// document at byte 0xFF ("я" in Windows-1251) and at an escaped brace, read
// a nested document as nothing and a double-byte page as Latin-1; libxml2
// ended a page at a NUL byte and read a UTF-16 meta's page as UTF-16; every
// read reported success.
//
// An office suite is the oracle: its RTF export of a text in each script
// and its reading of every byte of each page are kept in fixtures/
// (tools/make_code_page_fixtures.py made them; CI has no office suite).
// iconv writes each text in its page, in Word's form ("\'hh") and raw.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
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
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSAttributedString;
using Cocoa::NSData;
using Cocoa::NSDictionary;
using Cocoa::NSError;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;

class DocumentBytesWithoutDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { platform::gnustep::gui::EnsureFontBackend(); }
    const platform::objc::AutoreleasePool pool_;
};

::id Constant(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

// The text of the document read as the type, through the data constructor;
// the error's code when the read fails.
std::string Read(const std::string& bytes, void* (*type)()) {
    const platform::objc::AutoreleasePool pool;
    Ref<NSDictionary> attributes;
    Ref<NSError> error;
    const Ref<NSDictionary> options = New<NSDictionary>(
        Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:", Constant(type),
                               Constant(&NSAttributedString::NSDocumentTypeDocumentOption)),
        false);
    const Ref<NSAttributedString> read =
        New<NSAttributedString>(New<NSData>(String::FromBytes(bytes)), options, attributes, error);
    if (read->id() == nullptr) return "(error " + std::to_string(error.IsNil() ? 0 : error->Code()) + ")";
    return read->StringValue().ToUTF8();
}

std::u32string CodePoints(const std::string& utf8) { return testsupport::IconvDecode(utf8, "UTF-8").value(); }

std::string Utf8(const std::u32string& text) { return testsupport::Iconv(testsupport::Utf32(text), "UTF-32LE", "UTF-8").value(); }

std::string Hex(unsigned char byte) {
    static const char kDigits[] = "0123456789abcdef";
    return std::string("\\'") + kDigits[byte >> 4] + kDigits[byte & 15];
}

// A text in a code page as a word processor writes it into RTF: each
// character's bytes, those past ASCII as "\'hh" (escaped) or as they are,
// RTF's signs escaped.
std::string RtfBody(const std::string& text, const char* iconvName, bool escaped) {
    std::string body;
    for (const char32_t c : CodePoints(text)) {
        const std::string bytes = testsupport::IconvEncode(std::u32string(1, c), iconvName).value();
        if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < 0x80) {
            if (bytes[0] == '\\' || bytes[0] == '{' || bytes[0] == '}') body += '\\';
            body += bytes;
            continue;
        }
        for (const char byte : bytes) body += escaped ? Hex(static_cast<unsigned char>(byte)) : std::string(1, byte);
    }
    return body;
}

// The office suite's readings of every byte of each page (the fixture's
// lines: a key, a tab, the text).
const std::map<std::string, std::string>& SuitesReadings() {
    static const std::map<std::string, std::string> readings = [] {
        std::map<std::string, std::string> lines;
        const std::string all =
            testsupport::TempFolder::Read(std::string(HOSTBIND_OFFICE_FIXTURES) + "/lo-code-page-bytes.txt");
        for (size_t at = 0; at < all.size();) {
            const size_t end = std::min(all.find('\n', at), all.size());
            const std::string line = all.substr(at, end - at);
            const size_t tab = line.find('\t');
            if (tab != std::string::npos) lines[line.substr(0, tab)] = line.substr(tab + 1);
            at = end + 1;
        }
        return lines;
    }();
    return readings;
}

// The double-byte pages' lead bytes, one of them and the ASCII bytes it
// takes as trails (as the fixture's maker has them).
struct DoubleByte {
    std::vector<std::pair<int, int>> leads;  // ranges, inclusive
    unsigned char lead;
    std::vector<std::pair<int, int>> trails;
};
const std::map<int, DoubleByte> kDoubleByte = {
    {932, {{{0x81, 0x9F}, {0xE0, 0xFC}}, 0x95, {{0x40, 0x7E}}}},
    {936, {{{0x81, 0xFE}}, 0xB0, {{0x40, 0x7E}}}},
    {949, {{{0x81, 0xFE}}, 0xB0, {{0x41, 0x5A}, {0x61, 0x7A}}}},
    {950, {{{0x81, 0xFE}}, 0xA4, {{0x40, 0x7E}}}},
};

bool In(const std::vector<std::pair<int, int>>& ranges, int byte) {
    for (const auto& [first, last] : ranges) {
        if (byte >= first && byte <= last) return true;
    }
    return false;
}

// Every byte 0x80-0xFF of the page, a space apart (a lead byte of a
// double-byte page before the trail 0xA1), escaped or raw.
std::string EveryByte(int page, bool escaped) {
    const auto doubleByte = kDoubleByte.find(page);
    std::string body;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        std::string unit(1, static_cast<char>(byte));
        if (doubleByte != kDoubleByte.end() && In(doubleByte->second.leads, byte)) unit += '\xA1';
        if (byte > 0x80) body += ' ';
        for (const char c : unit) body += escaped ? Hex(static_cast<unsigned char>(c)) : std::string(1, c);
    }
    return "{\\rtf1\\ansi\\ansicpg" + std::to_string(page) + " " + body + "\\par}";
}

// A lead byte of the page before each ASCII trail it takes: the lead
// escaped and the trail as itself (RTF's signs escaped), or both raw.
std::string Trails(int page, bool escaped) {
    const DoubleByte& doubleByte = kDoubleByte.at(page);
    std::string body;
    for (const auto& [first, last] : doubleByte.trails) {
        for (int trail = first; trail <= last; ++trail) {
            if (!body.empty()) body += ' ';
            body += escaped ? Hex(doubleByte.lead) : std::string(1, static_cast<char>(doubleByte.lead));
            const bool sign = trail == '\\' || trail == '{' || trail == '}';
            body += escaped && sign ? Hex(static_cast<unsigned char>(trail)) : std::string(1, static_cast<char>(trail));
        }
    }
    return "{\\rtf1\\ansi\\ansicpg" + std::to_string(page) + " " + body + "\\par}";
}

// A byte of no character in a page reads as one on both sides; which (U+FFFD,
// a control, the private-use character of a vendor's table, the suite's
// U+F100 plus the byte) is each reader's own.
bool NoCharacters(const std::u32string& unit) {
    for (const char32_t c : unit) {
        if (c != 0xFFFD && c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xE000 && c <= 0xF8FF)) return false;
    }
    return true;
}

// Where the suite's table of a page is another vendor's: Apple's Shift JIS
// (0x80 "\", 0xA0 a no-break space, 0xFD-0xFF "©", "™", "…", none of them
// Microsoft's), IBM's 858 for 850 (0xD5 "€", where 850 has "ı"), the micro
// sign for 437's 0xE6 (IBM's table, which ICU follows, has Greek mu), and
// ISO-8859-7 before its 2003 edition (no "€", "₯" or "ͺ" at 0xA4, 0xA5,
// 0xAA); and where ours is (ICU's Windows-1253, IBM's 5349, has "ª" at
// 0xAA, where Microsoft's has none). Ours may differ at those bytes.
const std::map<int, std::vector<int>> kOtherVendorsBytes = {
    {932, {0x80, 0xA0, 0xFD, 0xFE, 0xFF}}, {850, {0xD5}}, {437, {0xE6}}, {28597, {0xA4, 0xA5, 0xAA}}, {1253, {0xAA}}};

std::vector<std::u32string> Units(const std::string& text) {
    std::vector<std::u32string> units(1);
    for (const char32_t c : CodePoints(text)) {
        if (c == U' ') units.emplace_back();
        else units.back() += c;
    }
    return units;
}

struct Document {
    std::string what;
    std::string bytes;
    std::string text;  // as read
    bool html = false;
    // The text is the suite's reading of bytes a space apart, some of no
    // character (NoCharacters); the page's unit indexes where its table is
    // another vendor's.
    bool byUnits = false;
    std::vector<int> otherVendors{};
};

// The code pages of a word processor's RTF: a text in the page's script,
// the font character set that names the page (-1: none), iconv's name, and
// whether the suite's export of the text is kept.
struct CodePage {
    int page;
    int charset;
    const char* iconv;
    const char* text;
    bool suitesExport;
};
const CodePage kCodePages[] = {
    {874, 222, "CP874", "ภาษาไทย: สวัสดีครับ ๑๒๓ {x} \\", true},
    {1250, 238, "CP1250", "Zażółć gęślą jaźń; Příliš žluťoučký kůň úpěl ďábelské ódy {x} \\", true},
    {1251, 204, "CP1251", "Съешь же ещё этих мягких французских булок, да выпей чаю. Ёж, я {x} \\", true},
    {1252, 0, "CP1252", "Größe, œuvre, café, naïve – „Zitat“ … 5 € {x} \\", true},
    {1253, 161, "CP1253", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Άλφα {x} \\", true},
    {1254, 162, "CP1254", "Pijamalı hasta yağız şoföre çabucak güvendi. İ ı Ğ {x} \\", true},
    {1255, 177, "CP1255", "דג סקרן שט בים מאוכזב ולפתע מצא חברה ₪ {x} \\", true},
    {1256, 178, "CP1256", "صف خلق خود كمثل الشمس إذ بزغت، يحظى الضجيع بها {x} \\", true},
    {1257, 186, "CP1257", "Įlinkdama fechtuotojo špaga sublykčiojusi pragręžė apvalų arbūzą; Ķ ļ ņ {x} \\", true},
    // Windows-1258 holds Vietnamese's tones as combining marks.
    {1258, 163, "CP1258", "Tiê\u0301ng Viê\u0323t: Tră\u0300m năm trong co\u0303i ngươ\u0300i ta {x} \\", true},
    // "ソ", "表" and "能" end in byte 0x5C, "\" (as "功", "許" and "蓋" in Big5).
    {932, 128, "CP932", "いろはにほへと ちりぬるを、日本語テキスト。ソ表能 ｶﾀｶﾅ {x} \\", true},
    {936, 134, "CP936", "我能吞下玻璃而不伤身体。简体中文，欧元€ {x} \\", true},
    {949, 129, "CP949", "다람쥐 헌 쳇바퀴에 타고파. 한국어 텍스트 {x} \\", true},
    {950, 136, "CP950", "我能吞下玻璃而不傷身體。繁體中文，功許蓋 {x} \\", true},
    {28591, -1, "ISO-8859-1", "café naïve ¡olé! ½ {x} \\", false},
    {28592, -1, "ISO-8859-2", "Zażółć gęślą jaźń; Příliš žluťoučký kůň {x} \\", false},
    {28595, -1, "ISO-8859-5", "Съешь же ещё этих мягких булок. Ёж, я {x} \\", false},
    {28597, -1, "ISO-8859-7", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Άλφα {x} \\", false},
    {28599, -1, "ISO-8859-9", "Pijamalı hasta yağız şoföre çabucak güvendi. İ {x} \\", false},
    {28603, -1, "ISO-8859-13", "Įlinkdama fechtuotojo špaga sublykčiojusi pragręžė apvalų arbūzą {x} \\", false},
    {28605, -1, "ISO-8859-15", "œuvre, café, 5 € {x} \\", false},
    {10000, 77, "MACINTOSH", "café – “Mac” ƒ π ≠ {x} \\", false},
    {437, 254, "CP437", "café ░▒▓ ½ ß {x} \\", false},
    {850, 255, "CP850", "café ÿ Ø ½ {x} \\", false},
    {866, -1, "CP866", "Съешь же ещё этих булок {x} \\", false},
};

// The rows of one code page: the suite's export, the text in the page named
// each way, every byte of the page (and a double-byte page's trails).
void AddCodePage(const CodePage& c, std::vector<Document>& documents) {
    const std::string page = std::to_string(c.page);
    const std::string text = c.text;
    if (c.suitesExport) {
        documents.push_back({page + ": the office suite's export",
                             testsupport::TempFolder::Read(std::string(HOSTBIND_OFFICE_FIXTURES) + "/lo-script-" + page + ".rtf"),
                             text + "\n"});
    }
    for (const bool escaped : {true, false}) {
        documents.push_back({page + ": \\ansicpg, " + (escaped ? "escaped" : "raw"),
                             "{\\rtf1\\ansi\\ansicpg" + page + " " + RtfBody(text, c.iconv, escaped) + "\\par}", text + "\n"});
    }
    // A font's page holds against the document's (another one), in the
    // font's group alone.
    const std::string other = c.page == 1252 ? "1251" : "1252";
    const std::string body = RtfBody(text, c.iconv, true);
    if (c.charset >= 0) {
        documents.push_back({page + ": a font's \\fcharset",
                             "{\\rtf1\\ansi\\ansicpg" + other + "{\\fonttbl{\\f0\\fnil\\fcharset0 A;}{\\f1\\fnil\\fcharset" +
                                 std::to_string(c.charset) + " B;}}\\f0 " + Hex(0xC0) + "{\\f1 " + body + "}" + Hex(0xC0) +
                                 "\\par}",
                             "\u00C0" + text + "\u00C0\n"});
    }
    documents.push_back({page + ": a font's \\cpg",
                         "{\\rtf1\\ansi\\ansicpg" + other + "{\\fonttbl{\\f1\\fnil\\cpg" + page + " B;}}{\\f1 " + body + "}\\par}",
                         text + "\n"});
    const auto reading = SuitesReadings().find(page);
    if (reading != SuitesReadings().end()) {
        std::vector<int> otherVendors{};
        if (const auto found = kOtherVendorsBytes.find(c.page); found != kOtherVendorsBytes.end()) {
            for (const int byte : found->second) otherVendors.push_back(byte - 0x80);
        }
        for (const bool escaped : {true, false}) {
            documents.push_back({page + ": every byte, " + (escaped ? "escaped" : "raw"), EveryByte(c.page, escaped),
                                 reading->second, false, true, otherVendors});
        }
    }
    const auto trails = SuitesReadings().find(page + " trails");
    if (trails != SuitesReadings().end()) {
        for (const bool escaped : {true, false}) {
            documents.push_back({page + ": ASCII trails, " + (escaped ? "after an escaped lead" : "raw"),
                                 Trails(c.page, escaped), trails->second, false, true});
        }
    }
}

std::string Utf16Le(const std::string& utf8) { return testsupport::Iconv(utf8, "UTF-8", "UTF-16LE").value(); }

TEST_F(DocumentBytesWithoutDisplayTest, DocumentsAsOtherProgramsWriteThemKeepEveryWord) {
    using namespace std::string_literals;
    std::vector<Document> documents = {
        // RTF: the bytes that ended GNUstep's reading, as the world writes them.
        {"Windows-1251's \"я\", 0xFF", R"({\rtf1\ansi\ansicpg1251 before \'ff after\par next paragraph\par})",
         "before я after\nnext paragraph\n"},
        {"a raw 0xFF", "{\\rtf1\\ansi a\xFF" "b\\par}", "aÿb\n"},
        {"an escaped closing brace (Japanese Word's \\fchars)", R"({\rtf1\ansi before \'7d after\par next paragraph\par})",
         "before } after\nnext paragraph\n"},
        {"RTF's signs escaped and as symbols", R"({\rtf1\ansi a\'7bb\'7dc\'5cd \{e\} f\\g\par})", "a{b}c\\d {e} f\\g\n"},
        {"an escaped character after a control word", R"({\rtf1\ansi\b\'41\'31\i0\'7b x\par})", "A1{ x\n"},
        {"NUL escaped and as \\u0 (characters), raw (a stray byte)", "{\\rtf1\\ansi a\\'00b\\u0?c\0d\\par}"s,
         "a\0b\0cd\n"s},
        {"NUL bytes that part a control word from its letters", "{\\rtf1\\ansi a{\\fonttb\0\0l x}b\\b\0\0old c\\par}"s,
         "al xbold c\n"s},
        {"a backslash before a byte past ASCII or a NUL", "{\\rtf1\\ansi a\\\xE9" "b\\\0c\\par}"s, "abc\n"},
        {"a font word without its number (font 0, which no table defines)", R"({\rtf1 see {\f#x} after\par})",
         "see #x after\n"},
        {"binary data", "{\\rtf1\\ansi a{\\pict\\bin6 }\xFF{\0\\'}b\\par}"s, "ab\n"},
        // Double-byte pages.
        {"Shift JIS body text in escapes", R"({\rtf1\ansi\ansicpg932\deff0{\fonttbl{\f0\fnil\fcharset128 MS Gothic;}}\f0 \'82\'a0\'82\'a2\par})",
         "あい\n"},
        {"a trail byte as ASCII after an escaped lead", R"({\rtf1\ansi\ansicpg932 \'83T\'83\'54\par})", "ササ\n"},
        {"raw Shift JIS whose trail is a backslash", "{\\rtf1\\ansi\\ansicpg932 \x82\xA0\x83\\\x83\\\\par}", "あソソ\n"},
        {"a double-byte fallback of \\uN", R"({\rtf1\ansi\ansicpg932\uc2 \u12354\'82\'a0 x\par})", "あ x\n"},
        {"a lead byte alone", R"({\rtf1\ansi\ansicpg932 a\'82 b\'82\par x\par})", "a\uFFFD b\uFFFD\nx\n"},
        {"UTF-8 as the code page", "{\\rtf1\\ansi\\ansicpg65001 \xC3\xA9 \\'c3\\'a9\\par}", "é é\n"},
        // The current font's page, by group, "\plain" and "\deffN".
        {"fonts' pages by group",
         R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fnil\fcharset204 A;}{\f1\fnil\fcharset0 B;}}\f0 \'e0 {\f1 \'e0} \'e0\par})",
         "а à а\n"},
        {"\\plain takes the default font's page",
         R"({\rtf1\ansi\deff1{\fonttbl{\f0\fnil\fcharset0 A;}{\f1\fnil\fcharset204 B;}}\f0 \'e0\plain \'e0\par})", "àа\n"},
        {"before any font, the document's page", R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fnil\fcharset0 A;}}\'e0\par})",
         "а\n"},
        {"a font's ANSI set over the document's page", R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fswiss\fcharset0 Arial;}}\f0 \'e0\'ff\par})",
         "àÿ\n"},
        {"the default set, the document's page", R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fnil\fcharset1 A;}}\f0 \'e0\par})",
         "а\n"},
        {"a nested table's cells and rows", R"({\rtf1\ansi a\cell b\nestcell c\row d\nestrow e\par})", "a\tb\tc\nd\ne\n"},
        // Documents nested in the document.
        {"a nested document with its font table",
         R"({\rtf1\ansi {\fonttbl{\f0 Arial;}}\f0 {\rtf1\ansi\deff0 {\fonttbl{\f0 Arial;}}\f0 inner text\par} outer\par})",
         "inner text\n outer\n"},
        {"a nested document without one", R"({\rtf1\ansi outer {\rtf1 inner\par} after\par})", "outer inner\n after\n"},
        {"a nested document's own page", R"({\rtf1\ansi\ansicpg1252 \'e0 {\rtf1\ansi\ansicpg1251 \'e0} \'e0\par})",
         "à а à\n"},
        // A byte that reads as the private-use character a link's marker
        // would have been (Mac Roman's Apple sign, U+F8FF).
        {"a private-use character of the page beside a link",
         R"({\rtf1\mac {\field{\*\fldinst HYPERLINK "https://example.org/"}{\fldrslt site}} \'f0\par})", "site \uF8FF\n"},

        // HTML: NUL bytes, which ended libxml2's read.
        {"NUL between two blocks", "<html><body><div>Hi there</div>\0<div>next para</div></body></html>"s,
         "Hi there\nnext para", true},
        {"NUL in an attribute", "<html><head><meta name=\"g\" content=\"a\0b\"></head><body><div>Hi there</div></body></html>"s,
         "Hi there", true},
        {"NUL in a word and in a link", "<p>Hi\0there <a href=\"x\0y\">link\0ed</a></p>"s, "Hithere linked", true},
        {"NUL in a UTF-16 page", "\xFF\xFE"s + Utf16Le("<p>a") + "\0\0"s + Utf16Le("b</p>"), "ab", true},
        // Names of UTF-16 over bytes that are not (read as UTF-8, as
        // browsers read them), and UTF-16 that is.
        {"a meta's charset=unicode",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=unicode\"></head><body>This is a sample text</body></html>\n",
         "This is a sample text", true},
        {"a meta's charset utf-16", "<meta charset=\"utf-16\"><p>caf\xC3\xA9</p>", "café", true},
        {"a meta's charset UTF-16LE", "<meta http-equiv=content-type content='text/html;charset=UTF-16LE'><p>\xE6\x97\xA5</p>",
         "日", true},
        {"an XML declaration's UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><html><body><p>caf\xC3\xA9</p></body></html>",
         "café", true},
        {"UTF-16 by its mark, named too", "\xFF\xFE"s + Utf16Le("<meta charset=\"utf-16\"><p>日本</p>"), "日本", true},
        {"UTF-16 without a mark", Utf16Le("<html><body><p>日本</p></body></html>"), "日本", true},
        // Character sets honoured, as browsers take their names.
        {"a meta's windows-1251", "<meta charset=\"windows-1251\"><p>\xCF\xF0\xE8\xE2\xE5\xF2, \xFF</p>", "Привет, я", true},
        {"a meta's Shift_JIS (trails of 0x5C)", "<meta charset=\"Shift_JIS\"><p>\x83\x5C\x95\x5C</p>", "ソ表", true},
        {"a meta's ISO-8859-1 (as Windows-1252)", "<meta charset=\"iso-8859-1\"><p>\x93q\x94</p>", "\u201Cq\u201D", true},
        {"no charset, and bytes that are no UTF-8", "<p>caf\xE9</p>", "café", true},
        {"a meta naming a page of other bytes than ASCII's (EBCDIC)", "<meta charset=\"cp037\"><p>caf\xC3\xA9</p>",
         "café", true},
        {"a meta in a comment", "<!-- <meta charset=\"windows-1251\"> --><p>caf\xC3\xA9</p>", "café", true},
    };
    for (const CodePage& page : kCodePages) AddCodePage(page, documents);

    for (const Document& d : documents) {
        SCOPED_TRACE(d.what);
        const std::string read = Read(d.bytes, d.html ? &NSAttributedString::NSHTMLTextDocumentType
                                                      : &NSAttributedString::NSRTFTextDocumentType);
        if (!d.byUnits) {
            EXPECT_EQ(read, d.text);
            continue;
        }
        const std::vector<std::u32string> ours = Units(read.substr(0, read.find_last_not_of('\n') + 1));
        const std::vector<std::u32string> suites = Units(d.text);
        if (ours.size() != suites.size()) {
            ADD_FAILURE() << ours.size() << " units read, the suite reads " << suites.size() << ": " << read;
            continue;
        }
        for (size_t i = 0; i < ours.size(); ++i) {
            const bool otherVendor =
                std::find(d.otherVendors.begin(), d.otherVendors.end(), static_cast<int>(i)) != d.otherVendors.end();
            if (ours[i] == suites[i] || otherVendor || (NoCharacters(ours[i]) && NoCharacters(suites[i]))) continue;
            ADD_FAILURE() << "unit " << i << ": read \"" << Utf8(ours[i]) << "\", the suite reads \"" << Utf8(suites[i])
                          << "\"";
        }
    }
}

// Every road to GNUstep's RTF reader (the readers of RTF, of RTFD as data
// and as a package, of a file, and the pasteboard's) gets the text whole.
TEST_F(DocumentBytesWithoutDisplayTest, EveryRoadToTheRtfReaderGetsTheTextWhole) {
    using platform::objc::MakeString;
    const auto data = [](const std::string& bytes) {
        return Send<::id(const void*, NSUInteger)>(CachedClass<"NSData">(), "dataWithBytes:length:", bytes.data(),
                                                   static_cast<NSUInteger>(bytes.size()));
    };
    const auto text = [](::id attributed) {
        return attributed == nullptr ? std::string("(nil)")
                                     : platform::objc::StringToUTF8(Send<::id>(attributed, "string"));
    };
    // An RTFD package holding the document as its text.
    const auto package = [&](const std::string& rtf) {
        const ::id file = Send<::id(::id)>(Send<::id>(CachedClass<"NSFileWrapper">(), "alloc"),
                                           "initRegularFileWithContents:", data(rtf));
        const ::id members = Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:", file,
                                                    MakeString("TXT.rtf").Get());
        Send<void>(file, "release");
        return Send<::id>(Send<::id(::id)>(Send<::id>(CachedClass<"NSFileWrapper">(), "alloc"),
                                           "initDirectoryWithFileWrappers:", members),
                          "autorelease");
    };
    const auto made = [](::id object) { return object == nullptr ? nullptr : Send<::id>(object, "autorelease"); };
    const auto alloc = [] { return Send<::id>(CachedClass<"NSAttributedString">(), "alloc"); };
    struct Road {
        const char* what;
        std::function<::id(const std::string&)> read;
    };
    const testsupport::TempFolder folder;
    const std::vector<Road> roads = {
        {"initWithRTF:", [&](const std::string& rtf) {
             return made(Send<::id(::id, ::id*)>(alloc(), "initWithRTF:documentAttributes:", data(rtf), nullptr));
         }},
        {"an RTFD package's data", [&](const std::string& rtf) {
             return made(Send<::id(::id, ::id*)>(alloc(), "initWithRTFD:documentAttributes:",
                                                 Send<::id>(package(rtf), "serializedRepresentation"), nullptr));
         }},
        {"an RTFD package", [&](const std::string& rtf) {
             return made(Send<::id(::id, ::id*)>(alloc(), "initWithRTFDFileWrapper:documentAttributes:", package(rtf), nullptr));
         }},
        {"a file", [&](const std::string& rtf) {
             const std::string path = folder.Write("document.rtf", rtf);
             return made(Send<::id(::id, ::id*)>(alloc(), "initWithPath:documentAttributes:", MakeString(path).Get(), nullptr));
         }},
        {"the pasteboard", [&](const std::string& rtf) {
             const ::id board = Send<::id>(CachedClass<"NSPasteboard">(), "pasteboardWithUniqueName");
             const platform::objc::StrongId typeName = MakeString("NSRTFPboardType");
             const ::id type = typeName.Get();
             Send<NSInteger(::id, ::id)>(board, "declareTypes:owner:",
                                         Send<::id(::id)>(CachedClass<"NSArray">(), "arrayWithObject:", type), nullptr);
             Send<BOOL(::id, ::id)>(board, "setData:forType:", data(rtf), type);
             const ::id read = Send<::id(::id, ::id)>(
                 board, "readObjectsForClasses:options:",
                 Send<::id(::id)>(CachedClass<"NSArray">(), "arrayWithObject:",
                                  platform::objc::AsId(CachedClass<"NSAttributedString">())),
                 nullptr);
             Send<void>(board, "releaseGlobally");
             return read == nullptr || Send<NSUInteger>(read, "count") == 0 ? nullptr
                                                                               : Send<::id(NSUInteger)>(read, "objectAtIndex:", 0);
         }},
    };
    const std::pair<const char*, const char*> documents[] = {
        {R"({\rtf1\ansi\ansicpg1251 before \'ff after\par next paragraph\par})", "before я after\nnext paragraph\n"},
        {R"({\rtf1\ansi before \'7d after\par next paragraph\par})", "before } after\nnext paragraph\n"},
        {R"({\rtf1\ansi {\fonttbl{\f0 Arial;}}\f0 {\rtf1\ansi\deff0 {\fonttbl{\f0 Arial;}}\f0 inner text\par} outer\par})",
         "inner text\n outer\n"},
        {R"({\rtf1\ansi\ansicpg932\deff0{\fonttbl{\f0\fnil\fcharset128 MS Gothic;}}\f0 \'82\'a0\'82\'a2\par})", "あい\n"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        for (const auto& [rtf, expected] : documents) {
            const platform::objc::AutoreleasePool pool;
            EXPECT_EQ(text(road.read(rtf)), expected) << rtf;
        }
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
