// RTF as other programs write it and read it: what an office suite writes
// (font names in code pages, fonts its table leaves out, RTF's quotes and
// dashes), nesting past what GNUstep's reader takes, and the RTF we write,
// read back by us and by pandoc. Pandoc is the oracle: its readings are
// kept here, and each is checked against pandoc itself.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bridge/NSObject.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/system/NSFileWrapper.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSMutableAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/gnustep/gui/RtfMend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSAttributedString;
using Cocoa::NSData;
using Cocoa::NSDictionary;
using Cocoa::NSError;
using Cocoa::NSMutableAttributedString;
using Cocoa::NSRange;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

// Documents read and write without a display (a suite name ending in
// "WithoutDisplay" runs with DISPLAY unset).
class RtfDocumentsWithoutDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { platform::gnustep::gui::EnsureFontBackend(); }
    const platform::objc::AutoreleasePool pool_;
};

Ref<NSData> Bytes(const std::string& bytes) { return New<NSData>(String::FromBytes(bytes)); }

std::string BytesOf(const Ref<NSData>& data) {
    if (data.IsNil()) return {};
    const auto length = Send<NSUInteger>(data->id(), "length");
    return std::string(static_cast<const char*>(Send<const void*>(data->id(), "bytes")), length);
}

::id Constant(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

Ref<NSDictionary> TypeDictionary(void* (*key)()) {
    return New<NSDictionary>(Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:",
                                                    Constant(&NSAttributedString::NSRTFTextDocumentType),
                                                    Constant(key)),
                             false);
}

struct Read {
    std::string text;  // "(nil)" when refused
    int64_t errorCode = 0;
    std::string description;
};

// Through the data constructor with the RTF type, which reports the error.
Read ReadRtf(const std::string& rtf) {
    Ref<NSDictionary> attributes;
    Ref<NSError> error;
    const Ref<NSAttributedString> read =
        New<NSAttributedString>(Bytes(rtf), TypeDictionary(&NSAttributedString::NSDocumentTypeDocumentOption),
                                attributes, error);
    Read result;
    result.text = read->id() == nullptr ? "(nil)" : read->StringValue().ToUTF8();
    if (!error.IsNil()) {
        result.errorCode = error->Code();
        result.description = platform::objc::StringToUTF8(Send<::id>(error->id(), "localizedDescription"));
    }
    return result;
}

// Our text laid out as pandoc's plain text: paragraphs apart by an empty
// line, none empty.
std::string AsPandocLaysOut(const std::string& text) {
    std::string laid;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (end > at) laid += (laid.empty() ? "" : "\n\n") + text.substr(at, end - at);
        at = end + 1;
    }
    return laid;
}

// Pandoc's plain text of an RTF document, without its last line break;
// "(status N)" when pandoc refuses it. (Each document once: pandoc takes a
// while to start.)
std::string PandocReads(const std::string& rtf) {
    static std::map<std::string, std::string> known;
    if (const auto found = known.find(rtf); found != known.end()) return found->second;
    const testsupport::TempFolder folder;
    const testsupport::ProgramResult read =
        testsupport::RunProgram({"/usr/bin/pandoc", "-f", "rtf", "-t", "plain", "--wrap=none", folder.Write("d.rtf", rtf)});
    return known[rtf] = read.status != 0 ? "(status " + std::to_string(read.status) + ")"
                        : read.out.ends_with('\n') ? read.out.substr(0, read.out.size() - 1)
                                                   : read.out;
}

std::string Nested(int levels, const std::string& open) {
    std::string rtf = "{\\rtf1\\ansi before ";
    for (int i = 0; i < levels; ++i) rtf += open;
    rtf += "deep";
    rtf.append(static_cast<size_t>(levels), '}');
    return rtf + " after\\par}";
}

// Documents as an office suite writes them (the first four as its RTF
// export has them, which GNUstep's reader read as nothing), read as pandoc
// reads them.
TEST_F(RtfDocumentsWithoutDisplayTest, OfficeSuitesRtfReadsAsPandocReadsIt) {
    struct Case {
        const char* what;
        std::string rtf;
        const char* pandoc;
    };
    const std::vector<Case> cases = {
        {"font name in Latin-1 escapes",
         R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}{\f1\fnil\fcharset0 Caf\'e9 Sans;}})"
         "\n"
         R"(\f0 Hello world.\par Second paragraph.\par})",
         "Hello world.\n\nSecond paragraph."},
        {"font name in Shift JIS escapes",
         R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}{\f1\fnil\fcharset128 \'82\'6c\'82\'72 \'83\'53\'83\'56\'83\'62\'83\'4e;}})"
         "\n"
         R"(\f0 Hello world.\par Second paragraph.\par})",
         "Hello world.\n\nSecond paragraph."},
        {"font name in \\uN",
         R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}{\f1\fnil\fcharset128 \u23435?\u20307?;}})"
         "\n"
         R"(\f0 Hello world.\par Second paragraph.\par})",
         "Hello world.\n\nSecond paragraph."},
        {"a font the table leaves out",
         R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}})"
         "\n"
         R"(\f0 Hello {\f7 there} world.\par Second paragraph.\par})",
         "Hello there world.\n\nSecond paragraph."},
        {"a font and no table", R"({\rtf1\ansi Hello {\f7 there} world.\par})", "Hello there world."},
        {"a font used before its table", R"({\rtf1\ansi Hello \f0 x {\fonttbl{\f0\fswiss Arial;}}there\par})",
         "Hello x there"},
        {"RTF's signs in a font name",
         R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}{\f1\fnil \{x\};}}\f0 Hello {\f1 x}\par})", "Hello x"},
        {"a word processor's entries, with groups in them",
         R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fbidi \froman\fcharset0\fprq2{\*\panose 02020603050405020304})"
         R"(Times New Roman;}{\f11\fbidi \fmodern\fcharset128\fprq1{\*\panose 02020609040205080304}MS Mincho)"
         R"({\*\falt \'82\'6c\'82\'72 \'96\'be\'92\'a9};}}\f0 Hello {\f11 there}\par})",
         "Hello there"},
        {"quotes", R"({\rtf1\ansi Don\rquote t, \lquote x\rquote , \ldblquote y\rdblquote .\par})",
         "Don\u2019t, \u2018x\u2019, \u201Cy\u201D."},
        {"dashes, bullet, special spaces and hyphens",
         R"({\rtf1\ansi a\emdash b\endash c\bullet d\~e\_f\-g\enspace h\emspace i})",
         "a\u2014b\u2013c\u2022d\u00A0e\u2011f\u00ADg\u2002h\u2003i"},
        {"5,000 groups deep", Nested(5000, "{"), "before deep after"},
        {"groups of text", R"({\rtf1\ansi a{b{c{d}e}f}g\par})", "abcdefg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = ReadRtf(c.rtf);
        EXPECT_EQ(read.errorCode, 0) << read.description;
        EXPECT_EQ(AsPandocLaysOut(read.text), c.pandoc);
        EXPECT_EQ(PandocReads(c.rtf), c.pandoc) << "the oracle's reading";
    }
}

// RTF's words for characters that pandoc drops (or reads twice: it takes a
// word for no fallback character of "\uN"), read as the characters RTF
// names by them.
TEST_F(RtfDocumentsWithoutDisplayTest, RtfsNamedCharactersReadAsTheirs) {
    EXPECT_EQ(ReadRtf(R"({\rtf1 a\line b\qmspace c\zwj d\zwnj e\zwbo f\zwnbo g\ltrmark h\rtlmark i})").text,
              "a\u2028b\u2005c\u200Dd\u200Ce\u200Bf\u2060g\u200Eh\u200Fi");
    EXPECT_EQ(ReadRtf(R"({\rtf1\ansi\uc1 it\u8217\rquote s, \u8220\ldblquote x\u8221\rdblquote})").text,
              "it\u2019s, \u201Cx\u201D");
    // A page break, which GNUstep dropped and an office suite reads as one.
    EXPECT_EQ(ReadRtf(R"({\rtf1 one\page two\par\page\pard three})").text, "one\ftwo\n\fthree");
}

// GNUstep's reader drops the rest of a document nested past about 3,300
// groups. Groups of text alone lose their braces; a document still nested
// too deep is refused, never cut short.
TEST_F(RtfDocumentsWithoutDisplayTest, DeepNestingReadsWholeOrIsRefused) {
    const size_t most = platform::gnustep::gui::kMaxRtfDepth;
    // The document's own group and the depth of "\b" groups.
    const Read deepest = ReadRtf(Nested(static_cast<int>(most) - 1, "{\\b "));
    EXPECT_EQ(deepest.text, "before deep after\n");
    const Read past = ReadRtf(Nested(static_cast<int>(most), "{\\b "));
    EXPECT_EQ(past.text, "(nil)");
    EXPECT_EQ(past.errorCode, 259);
    EXPECT_NE(past.description.find(std::to_string(most)), std::string::npos) << past.description;
    EXPECT_EQ(ReadRtf(Nested(100000, "{")).text, "before deep after\n");
}

// The font table rebuilt for GNUstep's reader: names decoded to plain
// UTF-8 and handed so to the resolver (here one that marks them "<name>")
// when the text uses their fonts, a font used and not defined given an
// entry, groups inside entries left out.
TEST_F(RtfDocumentsWithoutDisplayTest, FontTablesAreRebuiltForGnustepsReader) {
    struct Case {
        const char* what;
        const char* rtf;
        const char* mended;
    };
    const Case cases[] = {
        {"Latin-1 escapes", R"({\rtf1{\fonttbl{\f1\fnil\fcharset0 Caf\'e9 Sans;}}\f1 x})",
         "{\\rtf1{\\fonttbl{\\f1\\fnil\\fcharset0 <Caf\xC3\xA9 Sans>;}}\\f1 x}"},
        {"Shift JIS escapes", R"({\rtf1{\fonttbl{\f1\fnil\fcharset128 \'82\'6c\'82\'72 \'83\'53;}}\f1 x})",
         "{\\rtf1{\\fonttbl{\\f1\\fnil\\fcharset128 <\uFF2D\uFF33 \u30B4>;}}\\f1 x}"},
        {"\\uN with fallbacks", R"({\rtf1{\fonttbl{\f1\fnil\fcharset128 \u23435?\u20307?;}}\f1 x})",
         "{\\rtf1{\\fonttbl{\\f1\\fnil\\fcharset128 <\u5B8B\u4F53>;}}\\f1 x}"},
        {"the entry's code page", R"({\rtf1{\fonttbl{\f1\fnil\cpg936 \'cb\'ce\'cc\'e5;}}\f1 x})",
         "{\\rtf1{\\fonttbl{\\f1\\fnil <\u5B8B\u4F53>;}}\\f1 x}"},
        {"the document's code page", R"({\rtf1\ansi\ansicpg1251{\fonttbl\f1\fnil \'c0\'e1;}\f1 x})",
         "{\\rtf1\\ansi {\\fonttbl{\\f1\\fnil <\u0410\u0431>;}}\\f1 x}"},
        {"UTF-8 as it is", "{\\rtf1{\\fonttbl{\\f1\\fnil Caf\xC3\xA9;}}\\f1 x}",
         "{\\rtf1{\\fonttbl{\\f1\\fnil <Caf\xC3\xA9>;}}\\f1 x}"},
        {"bytes that are no UTF-8, in the code page", "{\\rtf1{\\fonttbl{\\f1\\fnil Caf\xE9;}}\\f1 x}",
         "{\\rtf1{\\fonttbl{\\f1\\fnil <Caf\xC3\xA9>;}}\\f1 x}"},
        {"RTF's signs", R"({\rtf1{\fonttbl{\f1\fnil \{x\\\};}}\f1 x})", R"({\rtf1{\fonttbl{\f1\fnil <x>;}}\f1 x})"},
        {"groups in an entry", R"({\rtf1{\fonttbl{\f1\fnil{\*\panose 0203}MS{\*\falt Foo} Mincho;}}\f1 x})",
         R"({\rtf1{\fonttbl{\f1\fnil <MS Mincho>;}}\f1 x})"},
        {"an entry without a family word", R"({\rtf1{\fonttbl\f0\fcharset0 Helvetica;\f1 Times;}\f1 x})",
         R"({\rtf1{\fonttbl{\f0\fnil\fcharset0 Helvetica;}{\f1\fnil <Times>;}}\f1 x})"},
        {"text, fields and entries without a number in a table",
         R"({\rtf1{\fonttbl"{\field{\fldrslt y}}{\fswiss Z;}{\f1 B;}}\f1 x})",
         R"({\rtf1{\fonttbl{\f1\fnil <B>;}}\f1 x})"},
        {"a font table's word out of place", R"({\rtf1{\b\fonttbl x}})", R"({\rtf1{\b x}})"},
        {"a font left out, after the header's words", R"({\rtf1\ansi\deff0 {\fonttbl{\f0\fnil A;}}\f0 x\f7 \f9 })",
         R"({\rtf1\ansi\deff0 {\fonttbl{\f7\fnil;}{\f9\fnil;}}{\fonttbl{\f0\fnil <A>;}}\f0 x\f7 \f9 })"},
        {"a font and no table", R"({\rtf1\f3 x})", R"({\rtf1{\fonttbl{\f3\fnil;}}\f3 x})"},
        {"a table that a field's instruction hides", R"({\rtf1{\field{\*\fldinst {\fonttbl{\f1 B;}}}{\fldrslt \f1 x}}})",
         R"({\rtf1{\fonttbl{\f1\fnil;}}{\f1 x}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto mark = [](const std::string& name) { return "<" + name + ">"; };
        const platform::gnustep::gui::MendedRtf mended = platform::gnustep::gui::MendRtf(c.rtf, mark);
        EXPECT_EQ(mended.rtf, c.mended);
        EXPECT_TRUE(mended.refusal.empty());
        EXPECT_EQ(ReadRtf(c.rtf).text, "x");
    }
}

// An office suite's own RTF export (tests/cocoa/windows/fixtures), which
// GNUstep's reader read as nothing.
TEST_F(RtfDocumentsWithoutDisplayTest, AnOfficeSuitesExportReadsAsPandocReadsIt) {
    const std::string rtf = testsupport::TempFolder::Read(std::string(HOSTBIND_OFFICE_FIXTURES) + "/lo-fonts-quotes.rtf");
    const char* const pandoc =
        "\u201CHello\u201D \u2014 it\u2019s \u65E5\u672C\u8A9E \u4E2D\u6587\n\n"
        "nbsp\u00A0here, soft\u00ADhyphen, \u2011hyphen; \"straight\" 'quotes'";
    EXPECT_EQ(AsPandocLaysOut(ReadRtf(rtf).text), pandoc);
    EXPECT_EQ(PandocReads(rtf), pandoc) << "the oracle's reading";
    // Written again, it reads the same, by us and by pandoc.
    const Ref<NSAttributedString> read = NSAttributedString::CreateFromRTF(Bytes(rtf));
    ASSERT_FALSE(read.IsNil());
    const std::string written = BytesOf(read->RTF(NSRange{0, read->Length()}, Ref<NSDictionary>()));
    EXPECT_EQ(AsPandocLaysOut(ReadRtf(written).text), pandoc) << written;
    EXPECT_EQ(PandocReads(written), pandoc) << written;
}

// What we write keeps the characters given and the groups closed: read back
// whole by us, from RTF and from RTFD, and by pandoc.
TEST_F(RtfDocumentsWithoutDisplayTest, WrittenRtfKeepsTheTextGivenAndReadsWhole) {
    std::string ascii;
    for (char c = '!'; c < 0x7F; ++c) ascii += c;  // pandoc trims a leading space
    struct Case {
        const char* what;
        std::string text;
        NSRange link;  // length 0: none
        bool pandocShowsIt;  // pandoc's plain text is the text itself
    };
    const std::vector<Case> cases = {
        {"a link at the end", "See the site", {4, 8}, true},
        {"a link in the middle", "See the site now", {4, 8}, true},
        {"apostrophes", "It's Bob's \"book\".", {0, 0}, true},
        {"every ASCII character", ascii, {0, 0}, true},
        {"RTF's words as text", "a \\rquote b \\'92 c", {0, 0}, true},
        {"curly quotes", "it\u2019s \u2018x\u2019 \u201Cy\u201D", {0, 0}, true},
        {"control characters", std::string("a\x01" "b\rc\x0c" "d\x7f" "e\r\nf\tg\x1b" "h\0i", 18), {0, 0}, false},
        {"C1 controls", "\u0080\u0085\u0092\u009F \u00E9", {0, 0}, false},
        // GNUstep's writer took U+FFFC for an attachment's place and wrote
        // "\'AC}" without one: the brace ended the document ("a\u00AC").
        {"an object replacement character without an attachment", "a\uFFFC" "bcd\uFFFC", {0, 0}, true},
        // Its reader dropped U+FEFF anywhere; its strings one at the start.
        {"U+FEFF, first and inside", "\uFEFF" "a\uFEFF" "b", {0, 0}, true},
        {"U+FEFF in a link", "See \uFEFF" "x", {4, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::objc::AutoreleasePool pool;
        const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String(c.text));
        const uint32_t length = s->Length();
        if (c.link.length > 0) s->AddAttribute(String("NSLinkAttributeName"), Variant(String("https://example.org/x")), c.link);
        const NSRange all{0, length};
        Ref<NSError> error;
        const Ref<Cocoa::NSFileWrapper> package =
            s->FileWrapper(all, New<NSDictionary>(Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(),
                                                                          "dictionaryWithObject:forKey:",
                                                                          Constant(&NSAttributedString::NSRTFDTextDocumentType),
                                                                          Constant(&NSAttributedString::NSDocumentTypeDocumentAttribute)),
                                                  false),
                           error);
        ASSERT_FALSE(package.IsNil());
        const ::id packageText = Send<::id(::id)>(Send<::id>(package->id(), "fileWrappers"), "objectForKey:",
                                                  platform::objc::MakeString("TXT.rtf").Get());
        ASSERT_NE(packageText, nullptr);
        const std::vector<std::pair<const char*, std::string>> written = {
            {"RTF", BytesOf(s->RTF(all, Ref<NSDictionary>()))},
            {"RTF as data", BytesOf(s->Data(all, TypeDictionary(&NSAttributedString::NSDocumentTypeDocumentAttribute), error))},
            {"RTFD's text", BytesOf(New<NSData>(Send<::id>(packageText, "regularFileContents"), false))},
        };
        for (const auto& [how, rtf] : written) {
            SCOPED_TRACE(how);
            const Ref<NSAttributedString> back = NSAttributedString::CreateFromRTF(Bytes(rtf));
            ASSERT_FALSE(back.IsNil()) << rtf;
            EXPECT_EQ(back->StringValue().ToUTF8(), c.text) << rtf;
            if (c.link.length > 0) {
                NSRange effective{};
                EXPECT_FALSE(back->GetURL(static_cast<uint32_t>(c.link.location + c.link.length - 1), effective).IsNil());
                EXPECT_EQ(effective.location, c.link.location) << rtf;
                EXPECT_EQ(effective.length, c.link.length);
            }
            const std::string pandoc = PandocReads(rtf);
            EXPECT_EQ(pandoc.starts_with("(status"), false) << pandoc << "\n" << rtf;
            if (c.pandocShowsIt) {
                EXPECT_EQ(pandoc, c.text) << rtf;
            }
        }
        const Ref<NSAttributedString> fromPackage = NSAttributedString::CreateFromRTFD(s->RTFD(all, Ref<NSDictionary>()));
        ASSERT_FALSE(fromPackage.IsNil());
        EXPECT_EQ(fromPackage->StringValue().ToUTF8(), c.text);
    }
}

// A link's formatting holds on its text alone: GNUstep's writer put it
// inside the link's result and wrote on after the link as if it still held
// ("b" read upright, by pandoc too), and its reader coloured and underlined
// every link's text whatever the document said. Pandoc reads the same.
TEST_F(RtfDocumentsWithoutDisplayTest, ALinksFormattingHoldsOnItsTextAlone) {
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("xab"));
    const ::id manager = Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager");
    const auto font = [&](unsigned traits) {
        return Variant(New<Cocoa::NSObject>(
            Send<::id(::id, unsigned, int, float)>(manager, "fontWithFamily:traits:weight:size:",
                                                   platform::objc::MakeString("DejaVu Sans").Get(), traits, 5, 12.0f),
            false));
    };
    s->AddAttribute(String("NSFontAttributeName"), font(0), NSRange{0, 3});
    s->AddAttribute(String("NSFontAttributeName"), font(1), NSRange{1, 2});
    s->AddAttribute(String("NSForegroundColorAttributeName"),
                    Variant(New<Cocoa::NSObject>(Send<::id>(CachedClass<"NSColor">(), "redColor"), false)), NSRange{1, 1});
    s->AddAttribute(String("NSLinkAttributeName"), Variant(String("https://example.com/")), NSRange{1, 1});
    const std::string rtf = BytesOf(s->RTF(NSRange{0, 3}, Ref<NSDictionary>()));
    const Ref<NSAttributedString> back = NSAttributedString::CreateFromRTF(Bytes(rtf));
    ASSERT_FALSE(back.IsNil()) << rtf;
    ASSERT_EQ(back->StringValue().ToUTF8(), "xab");
    const auto traitsAt = [&](uint32_t at) {
        NSRange effective{};
        const Variant f = back->AttributeAtIndex(String("NSFontAttributeName"), at, effective);
        return f.IsNil() ? 0u : Send<unsigned(::id)>(manager, "traitsOfFont:", f.ObjectValue<Cocoa::NSObject>()->id());
    };
    EXPECT_EQ(traitsAt(0) & 1u, 0u) << rtf;
    EXPECT_EQ(traitsAt(1) & 1u, 1u) << rtf;
    EXPECT_EQ(traitsAt(2) & 1u, 1u) << "the run after the link is italic too: " << rtf;
    NSRange effective{};
    EXPECT_TRUE(back->AttributeAtIndex(String("NSLinkAttributeName"), 2, effective).IsNil()) << rtf;
    EXPECT_FALSE(back->GetURL(1, effective).IsNil()) << rtf;
    EXPECT_EQ(effective.location, 1);
    EXPECT_EQ(effective.length, 1);
    EXPECT_TRUE(back->AttributeAtIndex(String("NSUnderlineStyleAttributeName"), 1, effective).IsNil())
        << "a link's text is underlined only when the document says so: " << rtf;
    const Variant color = back->AttributeAtIndex(String("NSForegroundColorAttributeName"), 1, effective);
    ASSERT_FALSE(color.IsNil()) << rtf;
    double r = 0, g = 0, b = 0, a = 0;
    Send<void(double*, double*, double*, double*)>(
        Send<::id(::id)>(color.ObjectValue<Cocoa::NSObject>()->id(), "colorUsingColorSpaceName:",
                         platform::objc::MakeString("NSCalibratedRGBColorSpace").Get()),
        "getRed:green:blue:alpha:", &r, &g, &b, &a);
    EXPECT_EQ(r, 1.0) << rtf;
    EXPECT_EQ(b, 0.0) << rtf;
    const testsupport::TempFolder folder;
    const testsupport::ProgramResult html =
        testsupport::RunProgram({"/usr/bin/pandoc", "-f", "rtf", "-t", "html", folder.Write("d.rtf", rtf)});
    // "b" emphasized, with the link or alone.
    EXPECT_NE(html.out.find("b</em>"), std::string::npos) << html.out << rtf;
    EXPECT_NE(html.out.find("href=\"https://example.com/\""), std::string::npos) << html.out;
}

// Links reach GNUstep's reader as their text between two private-use
// characters the document does not use; one that uses them all has its
// links read in GNUstep's own shape, text and link kept.
TEST_F(RtfDocumentsWithoutDisplayTest, LinksReadWhenEveryPrivateUseCharacterIsTheDocuments) {
    std::string rtf = "{\\rtf1\\ansi\\uc0 ";
    for (long unit = 0xE000; unit <= 0xF8FF; ++unit) rtf += "\\u" + std::to_string(unit - 65536) + " ";
    rtf += R"({\field{\*\fldinst HYPERLINK "https://example.org/"}{\fldrslt site}}})";
    const platform::gnustep::gui::MendedRtf mended = platform::gnustep::gui::MendRtf(rtf, {});
    EXPECT_TRUE(mended.links.empty());
    EXPECT_NE(mended.rtf.find(R"({\field{\*\fldinst HYPERLINK "https://example.org/"}{\fldrslt site}})"), std::string::npos);
    const Ref<NSAttributedString> read = NSAttributedString::CreateFromRTF(Bytes(rtf));
    ASSERT_FALSE(read.IsNil());
    ASSERT_EQ(read->Length(), 0x1900u + 4);
    EXPECT_EQ(Send<uint16_t(NSUInteger)>(Send<::id>(read->id(), "string"), "characterAtIndex:", 0x18FF), 0xF8FF);
    EXPECT_EQ(read->StringValue().ToUTF8().substr(read->StringValue().ToUTF8().size() - 4), "site");
    NSRange effective{};
    EXPECT_FALSE(read->GetURL(0x1900 + 1, effective).IsNil());
}

// A form feed is a page break: written as word processors write it (an
// office suite reads "\u12" as nothing), and read back as itself.
TEST_F(RtfDocumentsWithoutDisplayTest, AFormFeedIsWrittenAsAPageBreak) {
    const Ref<NSAttributedString> s = New<NSAttributedString>(String("one\ftwo\f three"));
    const std::string rtf = BytesOf(s->RTF(NSRange{0, s->Length()}, Ref<NSDictionary>()));
    EXPECT_NE(rtf.find("one\\page two\\page  three"), std::string::npos) << rtf;
    EXPECT_EQ(ReadRtf(rtf).text, "one\ftwo\f three");
}

// Bytes past ASCII that GNUstep's writer would leave raw (a font name, for
// one) are written as "\uN", which every reader takes.
TEST_F(RtfDocumentsWithoutDisplayTest, WrittenRtfEscapesRawBytesPastAscii) {
    const std::string mended = platform::gnustep::gui::MendWrittenRtf(
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf102{\\fonttbl\\f0\\fnil Caf\xC3\xA9 \xF0\x9F\x98\x80;}\n\\f0 x}");
    EXPECT_EQ(mended, "{\\rtf1\\ansi\\ansicpg1252\\cocoartf102{\\fonttbl\\f0\\fnil Caf\\u233? \\u-10179?\\u-8704?;}\n\\f0 x}");
    EXPECT_EQ(PandocReads(mended), "x");
    EXPECT_EQ(ReadRtf(mended).text, "x");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
