// Word-processor documents as attributed strings: Office Open XML,
// OpenDocument text and Word 2003 XML. Fixtures are made here by
// python-docx, odfpy and pandoc; what we write is read back by us and by
// pandoc; damaged and hostile packages are refused with the unreadable-data
// error. Documents need no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSMutableAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"
#include "support/ZoneEdges.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSAttributedString;
using Cocoa::NSData;
using Cocoa::NSDictionary;
using Cocoa::NSError;
using Cocoa::NSMutableAttributedString;
using Cocoa::NSObject;
using Cocoa::NSRange;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;

namespace {

::id Constant(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

// One row of the table that drives the tests. The type is kept as the accessor function and not as
// the constant it leads to, so the static tables below hold plain function addresses and the
// runtime's string is fetched through Constant() when a test runs. Comparing two accessors, as in
// `format.type == kOdt.type`, is how the tests tell the formats apart.
struct Format {
    const char* name;
    void* (*type)();
    const char* pandocName;  // pandoc's reader of the format; null: pandoc has none
    // Names the files handed to the outside tools. Pandoc picks its writer from it when a test
    // gives just an output path, and the script check at the end of the writing tests uses it as
    // the key of its expected outputs, so a changed extension changes both.
    const char* extension;
    // How pandoc shows an underlined run (its OpenDocument reader makes
    // underlining emphasis).
    const char* pandocUnderline = "<u>under</u>";
};

const Format kDocx{"Office Open XML", &NSAttributedString::NSOfficeOpenXMLTextDocumentType, "docx", "docx"};
// The one row that overrides pandocUnderline: the member's default covers the other formats, and a
// row left without an initializer there keeps "<u>under</u>".
const Format kOdt{"OpenDocument text", &NSAttributedString::NSOpenDocumentTextDocumentType, "odt", "odt",
                  "<em>under</em>"};
const Format kWordXml{"Word 2003 XML", &NSAttributedString::NSWordMLTextDocumentType, nullptr, "xml"};
// These are copies of the three constants above, so an element's address differs from &kDocx,
// &kOdt or &kWordXml. Code that loops over this list has to compare the type members; comparing
// addresses works just for tables that store pointers to the constants themselves.
const std::vector<Format> kFormats = {kDocx, kOdt, kWordXml};

class OfficeDocumentsWithoutDisplayTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so this runs before every test body here. It
    // has to come before any font is asked for, since OfficeSample() and Runs() go to
    // NSFontManager at once.
    void SetUp() override { platform::gnustep::gui::EnsureFontBackend(); }
};

Ref<NSData> OfficeBytes(const std::string& bytes) { return New<NSData>(String::FromBytes(bytes)); }

// Copies the bytes out by pointer and length, so the zero bytes inside a zip package stay in the
// string. Nil data gives an empty string, which callers of WriteAs() can then take as a failed
// write. The copy is also what lets the bytes outlive the autorelease pool of the data object.
std::string OfficeBytesOf(const Ref<NSData>& data) {
    if (data.IsNil()) return "";
    const auto length = Send<NSUInteger>(data->id(), "length");
    return std::string(static_cast<const char*>(Send<const void*>(data->id(), "bytes")), length);
}

// The second argument tells the wrapper whether it is handed a reference that the caller owns. It
// is false here because the dictionaries passed in are autoreleased or released by their maker;
// objects straight from alloc and init are wrapped with true elsewhere in these tests. Mixing the
// two up leaks the object or releases it once too often.
Ref<NSDictionary> Dictionary(::id dictionary) { return New<NSDictionary>(dictionary, false); }

::id MutableDictionary() { return Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary"); }

// Takes the key first, as one reads a table, and swaps the two for setObject:forKey:, which wants
// the object first. Neither may be nil: NSMutableDictionary raises on a nil key or value.
void Put(::id dictionary, ::id key, ::id value) { Send<void(::id, ::id)>(dictionary, "setObject:forKey:", value, key); }

::id Text(const std::string& utf8) { return Send<::id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", utf8.c_str()); }

// What one read gives back. After a refusal the text wraps nil and errorCode and errorText say
// why; with no error reported the code stays 0 and the message empty. Tests check both the text
// and the code, because a nil text alone does not tell which refusal happened.
struct OfficeRead {
    Ref<NSAttributedString> text;
    Ref<NSDictionary> attributes;
    int64_t errorCode = 0;
    std::string errorText;
};

// Read as the format's type (or with no type at all).
OfficeRead ReadAs(const std::string& bytes, const Format* format) {
    // A null format leaves this dictionary empty, so the reader has no type to go by and must
    // judge the bytes themselves. That is the "sniffed" half of the tests that loop over a typed
    // and an untyped read.
    const ::id options = MutableDictionary();
    if (format != nullptr) {
        Put(options, Constant(&NSAttributedString::NSDocumentTypeDocumentOption), Constant(format->type));
    }
    OfficeRead result;
    Ref<NSError> error;
    // The attributes and the error are passed to be filled in by the initializer. The error is a
    // separate local, so that its code and message are copied into plain values and the result
    // needs no error object afterwards.
    result.text = New<NSAttributedString>(OfficeBytes(bytes), Dictionary(options), result.attributes, error);
    if (!error.IsNil()) {
        result.errorCode = error->Code();
        result.errorText = error->LocalizedDescription().ToUTF8();
    }
    return result;
}

// Writes the whole string as the given format and returns the bytes, empty when nothing came back.
// An error is reported with EXPECT and not ASSERT, since GoogleTest's ASSERT macros need a
// function returning void; the test goes on, and a caller that depends on the bytes has to check
// them itself.
std::string WriteAs(const Ref<NSAttributedString>& s, const Format& format, ::id metadata = nullptr) {
    // Both branches end with one reference owned here: mutableCopy returns an owned object, and
    // the autoreleased new dictionary is retained to match. The single release below then balances
    // either. Working on a copy also keeps the document type set next out of the caller's
    // metadata, which may be reused for another format.
    const ::id attributes = metadata != nullptr ? Send<::id>(metadata, "mutableCopy") : Send<::id>(MutableDictionary(), "retain");
    Put(attributes, Constant(&NSAttributedString::NSDocumentTypeDocumentAttribute), Constant(format.type));
    Ref<NSError> error;
    const std::string bytes = OfficeBytesOf(s->Data(NSRange{0, s->Length()}, Dictionary(attributes), error));
    // Comes after the bytes have been copied into a std::string, so nothing made from the
    // attributes is still needed when they go.
    Send<void>(attributes, "release");
    EXPECT_TRUE(error.IsNil()) << format.name;
    return bytes;
}

// Each run as "text" followed by what it carries: b i u s, ^ or _ for
// super- and subscript, the colour, the size, the family when asked for,
// and the link.
std::vector<std::string> Runs(const Ref<NSAttributedString>& s, bool withFamily = false) {
    // Turns the attributes into lines that can be compared and printed, for instance \"bold\"
    // followed by b 12pt DejaVu Sans. The order of the marks is fixed: traits, underline, strike,
    // script, colour, size, family, link. The expected lists spell out whole lines, and the Word
    // 97 helpers further down parse them again, so a change of order or spacing here breaks both.
    std::vector<std::string> runs;
    const int64_t length = s->Length();
    const ::id characters = Send<::id>(s->id(), "string");
    int64_t at = 0;
    // Walks the string a run at a time. The limiting range starts at the current position, so a
    // run begins there and its end is the next position; an empty string gives no lines at all.
    while (at < length) {
        NSRange run{};
        // The longest effective range joins neighbouring stretches whose attributes are equal,
        // however the string happens to store them. With the plain effective range, a document
        // read back in more pieces than it was written from could give different lines for the
        // same look.
        const ::id attributes = Send<::id(int64_t, NSRange*, NSRange)>(
            s->id(), "attributesAtIndex:longestEffectiveRange:inRange:", at, &run, NSRange{at, length - at});
        // Returns nil for an attribute the run does not carry, and the code below treats that as
        // the attribute's neutral value: no mark, no colour, no size or no link.
        const auto get = [&](void* (*key)()) { return Send<::id(::id)>(attributes, "objectForKey:", Constant(key)); };
        std::string line = "\"" + platform::objc::StringToUTF8(Send<::id(NSRange)>(characters, "substringWithRange:", run)) + "\"";
        const ::id font = get(&NSAttributedString::NSFontAttributeName);
        if (font != nullptr) {
            const auto traits = Send<unsigned(::id)>(Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager"),
                                                     "traitsOfFont:", font);
            // The masks are AppKit's font traits: 2 is bold and 1 is italic, the same numbers that
            // OfficeSample() passes when it asks for its fonts.
            if ((traits & 2u) != 0) line += " b";
            if ((traits & 1u) != 0) line += " i";
        }
        // An absent attribute counts as 0, so a run with no underline and a run with an explicit
        // underline style of zero give the same line. Without that, a reader that writes out
        // neutral values would seem to differ from the source.
        const auto integer = [&](void* (*key)()) {
            const ::id value = get(key);
            return value != nullptr ? Send<NSInteger>(value, "integerValue") : 0;
        };
        if (integer(&NSAttributedString::NSUnderlineStyleAttributeName) != 0) line += " u";
        if (integer(&NSAttributedString::NSStrikethroughStyleAttributeName) != 0) line += " s";
        // Just the sign is kept: any positive level is shown as ^ and any negative one as _. How
        // far the text is raised is left out of the comparison.
        const NSInteger script = integer(&NSAttributedString::NSSuperscriptAttributeName);
        if (script != 0) line += script > 0 ? " ^" : " _";
        const ::id color = get(&NSAttributedString::NSForegroundColorAttributeName);
        if (color != nullptr) {
            double r = 0, g = 0, b = 0, a = 0;
            // The colour is first converted to an RGB space, since getRed:green:blue:alpha: is
            // defined for RGB colours and a document's black may well be a grey-scale one. Alpha
            // is fetched because the method wants four pointers, and is then left out of the line.
            Send<void(double*, double*, double*, double*)>(
                Send<::id(::id)>(color, "colorUsingColorSpaceName:", Text("NSCalibratedRGBColorSpace")),
                "getRed:green:blue:alpha:", &r, &g, &b, &a);
            char hex[16];
            // Adding 0.5 before the cast rounds to the nearest step: a component of 1.0 gives
            // 255.5 and so FF, and one of 0.2118 gives 54.5 and so 36. Truncating alone would turn
            // a value that came back a hair too small into the step below.
            std::snprintf(hex, sizeof hex, " #%02X%02X%02X", static_cast<unsigned>(r * 255 + 0.5),
                          static_cast<unsigned>(g * 255 + 0.5), static_cast<unsigned>(b * 255 + 0.5));
            line += hex;
        }
        if (font != nullptr) {
            char size[32];
            // %g drops trailing zeros, so a size of 12 prints as 12pt and 10.5 as 10.5pt, which
            // keeps the expected lists short to write.
            std::snprintf(size, sizeof size, " %gpt", Send<double>(font, "pointSize"));
            line += size;
            if (withFamily) line += " " + platform::objc::StringToUTF8(Send<::id>(font, "familyName"));
        }
        const ::id link = get(&NSAttributedString::NSLinkAttributeName);
        // Using the description lets this work for a link held as a URL object and for one held as
        // a string; the line looks the same for either, so a test that cares which one it is must
        // ask in another way.
        if (link != nullptr) line += " -> " + platform::objc::StringToUTF8(Send<::id>(link, "description"));
        runs.push_back(line);
        at = run.location + run.length;
    }
    return runs;
}

// A paragraph style reduced to plain numbers, so that two of them compare with the defaulted ==
// and the expected ones can be written as literals. The member order is the order of those
// literals: alignment, the three indents, spacing before and after, line height multiple, tab
// stops. A reordered or inserted member would shift the values in every literal.
struct Layout {
    NSInteger alignment;
    double firstLine, head, tail, before, after, multiple;
    std::vector<double> tabs;
    bool operator==(const Layout&) const = default;
};

// GoogleTest finds this operator when an EXPECT_EQ on two layouts fails and prints both sides with
// it; without it the message would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Layout& l) {
    out << "{align " << l.alignment << ", indents " << l.firstLine << "/" << l.head << "/" << l.tail << ", spacing "
        << l.before << "/" << l.after << ", x" << l.multiple << ", tabs";
    for (const double tab : l.tabs) out << " " << tab;
    return out << "}";
}

// Reads the paragraph style in force at one character. The index must lie inside the string,
// because asking an attributed string for an attribute past its end raises.
Layout LayoutAt(const Ref<NSAttributedString>& s, NSUInteger index) {
    const ::id style = Send<::id(::id, NSUInteger, NSRange*)>(
        s->id(), "attribute:atIndex:effectiveRange:", Constant(&NSAttributedString::NSParagraphStyleAttributeName), index,
        nullptr);
    // A character with no paragraph style gets alignment -1, which no real style has, so it cannot
    // pass for a style whose values all happen to be 0.
    if (style == nullptr) return Layout{-1, 0, 0, 0, 0, 0, 0, {}};
    // To a thousandth: the formats keep twentieths of a point and percents.
    const auto get = [&](const char* selector) {
        // The rounding also lets the tests compare with ==. A multiple that went through single
        // precision as 1.14999998 becomes 1150 and then 1.15, the very double the literal 1.15
        // stands for. Adding 0.0 turns a negative zero into a positive one, so a failure message
        // does not show 0 against -0.
        return std::round(platform::objc::Send<double>(style, selector) * 1000) / 1000 + 0.0;
    };
    Layout layout{Send<NSInteger>(style, "alignment"), get("firstLineHeadIndent"), get("headIndent"), get("tailIndent"),
                  get("paragraphSpacingBefore"), get("paragraphSpacing"), get("lineHeightMultiple"), {}};
    const ::id tabs = Send<::id>(style, "tabStops");
    // GNUstep's default stops are no document's.
    const ::id standard = Send<::id>(Send<::id>(CachedClass<"NSParagraphStyle">(), "defaultParagraphStyle"), "tabStops");
    // A style with the standard stops leaves the list empty, the same as a style with none. That
    // is why the expected layouts of paragraphs without tab stops can end in an empty pair of
    // braces.
    if (Send<BOOL(::id)>(tabs, "isEqualToArray:", standard) != NO) return layout;
    for (NSUInteger i = 0; i < Send<NSUInteger>(tabs, "count"); ++i) {
        layout.tabs.push_back(Send<double>(Send<::id(NSUInteger)>(tabs, "objectAtIndex:", i), "location"));
    }
    return layout;
}

// Brings each kind of property to text so that one table of strings can hold all expected values.
// A property that is missing, a nil dictionary and an empty string all give \"\", so an expected
// \"\" means the property was left out or holds nothing.
std::string Metadata(const Ref<NSDictionary>& attributes, void* (*key)()) {
    if (attributes.IsNil()) return "";
    const ::id value = Send<::id(::id)>(attributes->id(), "objectForKey:", Constant(key));
    if (value == nullptr) return "";
    // A date becomes whole seconds since 1970, the fraction cut off by the cast; seconds are as
    // fine as the written form gets. Checking the class comes before the description fallback,
    // whose text for a date is laid out for people to read.
    if (Send<BOOL(Class)>(value, "isKindOfClass:", CachedClass<"NSDate">()) != NO) {
        return std::to_string(static_cast<long long>(Send<double>(value, "timeIntervalSince1970")));
    }
    if (Send<BOOL(Class)>(value, "isKindOfClass:", CachedClass<"NSArray">()) != NO) {
        // Keywords are joined with a bar, so the number and order of the words show: one and two
        // read as one|two, whereas a single keyword holding a comma would still be a single piece.
        return platform::objc::StringToUTF8(Send<::id(::id)>(value, "componentsJoinedByString:", Text("|")));
    }
    return platform::objc::StringToUTF8(Send<::id>(value, "description"));
}

// Runs an outside program and returns what it printed on standard output. A failing program is
// reported with its standard error but does not stop the test, so the comparison that follows
// fails as well; the first message is then the one to read.
std::string RunTool(const std::vector<std::string>& arguments) {
    const testsupport::ProgramResult result = testsupport::RunProgram(arguments);
    EXPECT_EQ(result.status, 0) << arguments[0] << ": " << result.err;
    return result.out;
}

// With -c the interpreter takes the script text itself, and the values after it arrive as
// sys.argv[1] onwards. The scripts therefore read their paths from there and need no quoting for a
// shell.
std::string Python(const char* script, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"/usr/bin/python3", "-c", script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunTool(command);
}

// A document of every run attribute and paragraph layout the formats
// share, with a link, a tab and a line break.
Ref<NSMutableAttributedString> OfficeSample() {
    // The ranges below count UTF-16 units of this text, so an edit to it shifts all that follow.
    // The line break sits at 58, the first paragraph ends at 64, the second runs from 65 to its
    // line feed at 78, with the emoji taking the two units 76 and 77, and last begins at 79. The
    // literal is cut after \xA8 because a hex escape swallows every hex digit that follows, and
    // the b of break is one.
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(
        String("plain bold italic under gone red big serif x2 H2O link\ttab\xE2\x80\xA8" "break\n"
               "centred \xC3\xA9\xE2\x82\xAC \xF0\x9F\x98\x80\nlast"));
    // Makes an attribute value holding a font. The manager returns an autoreleased font, hence the
    // false; traits are 2 for bold and 1 for italic.
    const auto font = [](const char* family, unsigned traits, float size) {
        return Variant(New<NSObject>(Send<::id(::id, unsigned, int, float)>(
                                         Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager"),
                                         "fontWithFamily:traits:weight:size:", Text(family), traits, 5, size),
                                     false));
    };
    // The base font goes over the whole text first and the narrower ranges after it, because a
    // later value for the same attribute replaces the earlier one in its range. In the other order
    // this call would wipe out the bold, italic, big and serif stretches.
    s->AddAttribute(String("NSFontAttributeName"), font("DejaVu Sans", 0, 12), NSRange{0, s->Length()});
    s->AddAttribute(String("NSFontAttributeName"), font("DejaVu Sans", 2, 12), NSRange{6, 4});
    s->AddAttribute(String("NSFontAttributeName"), font("DejaVu Sans", 1, 12), NSRange{11, 6});
    s->AddAttribute(String("NSUnderlineStyleAttributeName"), Variant(int64_t{1}), NSRange{18, 5});
    s->AddAttribute(String("NSStrikethroughStyleAttributeName"), Variant(int64_t{1}), NSRange{24, 4});
    s->AddAttribute(String("NSForegroundColorAttributeName"),
                    Variant(New<NSObject>(Send<::id>(CachedClass<"NSColor">(), "redColor"), false)), NSRange{29, 3});
    s->AddAttribute(String("NSFontAttributeName"), font("DejaVu Sans", 0, 20), NSRange{33, 3});
    s->AddAttribute(String("NSFontAttributeName"), font("DejaVu Serif", 0, 12), NSRange{37, 5});
    s->AddAttribute(String("NSSuperscriptAttributeName"), Variant(int64_t{1}), NSRange{44, 1});
    s->AddAttribute(String("NSSuperscriptAttributeName"), Variant(int64_t{-1}), NSRange{47, 1});
    // The address carries a query with an ampersand, which has to be escaped in XML and unescaped
    // again by the reader, so a writer that copies it raw is noticed.
    s->AddAttribute(String("NSLinkAttributeName"),
                    Variant(New<NSObject>(Send<::id(::id)>(CachedClass<"NSURL">(), "URLWithString:",
                                                           Text("https://example.org/a?b=1&c=2")),
                                          false)),
                    NSRange{50, 4});
    const ::id centred = Send<::id>(Send<::id>(CachedClass<"NSMutableParagraphStyle">(), "alloc"), "init");
    // Alignment 2 is centred in this library's numbering, where left is 0 and right is 1.
    Send<void(NSInteger)>(centred, "setAlignment:", 2);
    Send<void(double)>(centred, "setFirstLineHeadIndent:", 36);
    Send<void(double)>(centred, "setHeadIndent:", 18);
    // A negative tail indent counts back from the trailing margin, so -9 is what the formats write
    // as a right indent of 9 points. The first line indent above is measured from the margin too:
    // 36 with a head indent of 18 is written as 18 more than the rest of the paragraph.
    Send<void(double)>(centred, "setTailIndent:", -9);
    Send<void(double)>(centred, "setParagraphSpacingBefore:", 6);
    Send<void(double)>(centred, "setParagraphSpacing:", 12);
    Send<void(double)>(centred, "setLineHeightMultiple:", 1.5);
    const ::id tab = Send<::id(unsigned, double)>(Send<::id>(CachedClass<"NSTextTab">(), "alloc"), "initWithType:location:",
                                                  0u, 72.0);
    Send<void(::id)>(centred, "setTabStops:", Send<::id(::id)>(CachedClass<"NSArray">(), "arrayWithObject:", tab));
    // The array keeps its own reference to the tab stop, so the one from alloc is given up here,
    // after the array has been made.
    Send<void>(tab, "release");
    // The 14 units from 65 take in the paragraph's own line feed at 78, since a paragraph's style
    // belongs to its end mark as well. The style came from alloc and init and nothing here
    // releases it, hence the true that hands the reference to the wrapper. The last paragraph is
    // left without any style.
    s->AddAttribute(String("NSParagraphStyleAttributeName"), Variant(New<NSObject>(centred, true)), NSRange{65, 14});
    return s;
}

::id SampleMetadata() {
    // Holds characters that XML must escape, letters past ASCII, a list and two dates an hour
    // apart, so each way of storing a property is used. The company is set here but has no row in
    // the list of expected values below; the test of control characters in properties checks how a
    // company reads back.
    const ::id metadata = MutableDictionary();
    Put(metadata, Constant(&NSAttributedString::NSTitleDocumentAttribute), Text("The Title & <more>"));
    Put(metadata, Constant(&NSAttributedString::NSAuthorDocumentAttribute), Text("Ann \xC3\x89" "crivain"));
    Put(metadata, Constant(&NSAttributedString::NSSubjectDocumentAttribute), Text("Subject"));
    Put(metadata, Constant(&NSAttributedString::NSCommentDocumentAttribute), Text("A comment"));
    Put(metadata, Constant(&NSAttributedString::NSEditorDocumentAttribute), Text("Ed Itor"));
    Put(metadata, Constant(&NSAttributedString::NSCompanyDocumentAttribute), Text("Example Ltd"));
    const ::id keywords = Send<::id>(CachedClass<"NSMutableArray">(), "array");
    Send<void(::id)>(keywords, "addObject:", Text("one"));
    Send<void(::id)>(keywords, "addObject:", Text("two"));
    Put(metadata, Constant(&NSAttributedString::NSKeywordsDocumentAttribute), keywords);
    Put(metadata, Constant(&NSAttributedString::NSCreationTimeDocumentAttribute),
        Send<::id(double)>(CachedClass<"NSDate">(), "dateWithTimeIntervalSince1970:", 1700000000.0));
    Put(metadata, Constant(&NSAttributedString::NSModificationTimeDocumentAttribute),
        Send<::id(double)>(CachedClass<"NSDate">(), "dateWithTimeIntervalSince1970:", 1700003600.0));
    return metadata;
}

// The same values in the form Metadata() gives them: the keywords joined by a bar and the dates as
// seconds since 1970. It must be kept in step with SampleMetadata() by hand.
const std::vector<std::pair<void* (*)(), const char*>> kSampleMetadata = {
    {&NSAttributedString::NSTitleDocumentAttribute, "The Title & <more>"},
    {&NSAttributedString::NSAuthorDocumentAttribute, "Ann \xC3\x89" "crivain"},
    {&NSAttributedString::NSSubjectDocumentAttribute, "Subject"},
    {&NSAttributedString::NSCommentDocumentAttribute, "A comment"},
    {&NSAttributedString::NSEditorDocumentAttribute, "Ed Itor"},
    {&NSAttributedString::NSKeywordsDocumentAttribute, "one|two"},
    {&NSAttributedString::NSCreationTimeDocumentAttribute, "1700000000"},
    {&NSAttributedString::NSModificationTimeDocumentAttribute, "1700003600"},
};

TEST_F(OfficeDocumentsWithoutDisplayTest, WhatWeWriteWeReadBackWithItsRunsLayoutAndMetadata) {
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        // The pool is made anew for each format, so the autoreleased objects of one round are gone
        // before the next begins. The wrappers declared after it are destroyed before it, in the
        // reverse order of their making.
        const platform::objc::AutoreleasePool pool;
        const Ref<NSMutableAttributedString> s = OfficeSample();
        const std::string bytes = WriteAs(s, format, SampleMetadata());
        ASSERT_FALSE(bytes.empty());
        // The same bytes are read twice, once told their type and once not, and must give the same
        // text, runs and metadata. The null needs its cast so that both elements of the braced
        // list have one type.
        for (const Format* as : {&format, static_cast<const Format*>(nullptr)}) {
            SCOPED_TRACE(as != nullptr ? "typed" : "sniffed");
            const OfficeRead back = ReadAs(bytes, as);
            ASSERT_FALSE(back.text.IsNil()) << back.errorCode;
            EXPECT_EQ(back.text->StringValue().ToUTF8(), s->StringValue().ToUTF8());
            // Families are compared too, so the serif word at 37 has to keep its own font and not
            // just its size.
            EXPECT_EQ(Runs(back.text, true), Runs(s, true));
            // One position for each kind of place: 0 in a paragraph with no style of its own, 65
            // at the start of the styled one, 78 on that paragraph's line feed and 80 inside the
            // last paragraph, where the layout before it must not have carried over.
            for (const NSUInteger at : {0u, 65u, 78u, 80u}) {
                EXPECT_EQ(LayoutAt(back.text, at), LayoutAt(s, at)) << "at " << at;
            }
            EXPECT_EQ(Metadata(back.attributes, &NSAttributedString::NSDocumentTypeDocumentAttribute),
                      platform::objc::StringToUTF8(Constant(format.type)));
            for (const auto& [key, value] : kSampleMetadata) EXPECT_EQ(Metadata(back.attributes, key), value);
        }
    }
}

// Document properties hold what XML holds: a control character (but the
// tab, line feed and return), a form feed, U+FFFE and U+FFFF are left out,
// each alone, never taking the property, the properties after it or the
// document with them (a title holding U+0001 made a Word 2003 XML file
// unreadable, and cost a docx that property and every core property after
// it); a leading U+FEFF stays (GNUstep's UTF-8 reader took it for a
// byte-order mark); an unpaired surrogate is U+FFFD, as in the text.
TEST_F(OfficeDocumentsWithoutDisplayTest, PropertiesKeepWhatXmlHoldsAndLeaveOutTheRestAlone) {
    // One property with what is put in and what must come out. The two flags mark the exceptions,
    // so that the table can go through one loop for all three formats.
    struct Row {
        void* (*key)();
        std::u16string given;
        std::string read;
        bool openDocumentAlone = false;  // the one format that keeps it
        bool cutInHalf = false;          // its first unit left out: a surrogate pair's second half first
    };
    // The editor's text is built with an explicit length of 14 because it holds a null in the
    // middle, at which a plain literal would end: four letters, a form feed, four letters, the
    // null, three letters and an escape. Each row puts a different character in a different
    // property, so that a failure names the property that was lost.
    const Row rows[] = {
        {&NSAttributedString::NSTitleDocumentAttribute, u"a\u0001b", "ab"},
        {&NSAttributedString::NSAuthorDocumentAttribute, u"\uFEFFlead", "\xEF\xBB\xBFlead"},
        {&NSAttributedString::NSSubjectDocumentAttribute, u"x\uFFFEy\uFFFFz", "xyz"},
        {&NSAttributedString::NSCommentDocumentAttribute, u"tab\tline\nreturn\rend", "tab\tline\nreturn\rend"},
        {&NSAttributedString::NSEditorDocumentAttribute, std::u16string(u"form\ffeed\0nul\u001B", 14), "formfeednul"},
        {&NSAttributedString::NSCompanyDocumentAttribute, u"\U0001F600half", "\xEF\xBF\xBDhalf", false, true},
        {&NSAttributedString::NSCopyrightDocumentAttribute, u"\u0007(c)", "(c)", true},
    };
    const auto text = [](const std::u16string& units) {
        // Made from a pointer and a count so that nulls and unpaired surrogates get into the
        // string. The maker returns an owned object, and the autorelease hands it to the pool of
        // the current round.
        return Send<::id>(platform::objc::NewStringOfUnits(CachedClass<"NSString">(), units.data(), units.size()), "autorelease");
    };
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const platform::objc::AutoreleasePool pool;
        const ::id metadata = MutableDictionary();
        for (const Row& row : rows) {
            const ::id given = text(row.given);
            // The emoji of the company row is the pair D83D DE00. Dropping the first unit leaves
            // the second half alone in front of half, which is not valid UTF-16 and has to read
            // back as one U+FFFD.
            Put(metadata, Constant(row.key), row.cutInHalf ? Send<::id(NSUInteger)>(given, "substringFromIndex:", 1) : given);
        }
        const ::id keywords = Send<::id>(CachedClass<"NSMutableArray">(), "array");
        Send<void(::id)>(keywords, "addObject:", text(u"\u0002one"));
        Send<void(::id)>(keywords, "addObject:", text(u"\uFEFFtwo"));
        Put(metadata, Constant(&NSAttributedString::NSKeywordsDocumentAttribute), keywords);
        // An ordinary date beside the awkward texts: it must read back whole, which shows that a
        // dropped character did not cost the document its other properties.
        Put(metadata, Constant(&NSAttributedString::NSCreationTimeDocumentAttribute),
            Send<::id(double)>(CachedClass<"NSDate">(), "dateWithTimeIntervalSince1970:", 1700000000.0));
        const std::string bytes = WriteAs(New<NSMutableAttributedString>(String("x")), format, metadata);
        const OfficeRead back = ReadAs(bytes, &format);
        ASSERT_FALSE(back.text.IsNil()) << back.errorCode;
        EXPECT_EQ(back.text->StringValue().ToUTF8(), "x");
        for (const Row& row : rows) {
            // For a property that just OpenDocument stores, the other two formats are expected to
            // give nothing, and the test says so instead of skipping them.
            const bool kept = !row.openDocumentAlone || format.type == kOdt.type;
            EXPECT_EQ(Metadata(back.attributes, row.key), kept ? row.read : "") << row.read;
        }
        EXPECT_EQ(Metadata(back.attributes, &NSAttributedString::NSKeywordsDocumentAttribute), "one|\xEF\xBB\xBFtwo");
        EXPECT_EQ(Metadata(back.attributes, &NSAttributedString::NSCreationTimeDocumentAttribute), "1700000000");
    }
}

// A zip entry's time is the local wall clock: the fixed time of the entries
// is 1980-01-01 00:00:00 in every zone, so the same document is the same
// bytes whatever the zone (west of UTC it was 1980-12-31, east of it hours
// into 1980).
TEST_F(OfficeDocumentsWithoutDisplayTest, ZipEntriesHaveOneTimeInEveryZone) {
    // Collects the times of all entries into a set, so a package whose entries agree prints a list
    // of one tuple. One entry with another time would add a second tuple and fail the comparison,
    // without a list of entry names having to be kept here.
    const char* const script = R"(
import sys, zipfile
print(sorted({i.date_time for i in zipfile.ZipFile(sys.argv[1]).infolist()}))
)";
    // Just the two zip based formats take part; a Word 2003 XML document is one bare XML file
    // without entries.
    for (const Format* format : {&kDocx, &kOdt}) {
        SCOPED_TRACE(format->name);
        const platform::objc::AutoreleasePool pool;
        std::string inUTC;
        // The zones lie on both sides of UTC, with offsets that are no whole hours among them (St
        // John's, Kolkata and Chatham). In the Etc names the sign is turned round, so Etc/GMT+12
        // is twelve hours west of UTC.
        for (const char* zone : {"UTC", "America/St_Johns", "Etc/GMT+12", "Asia/Kolkata", "Pacific/Chatham"}) {
            SCOPED_TRACE(zone);
            const testsupport::ScopedZone scope(zone);
            const std::string bytes = WriteAs(OfficeSample(), *format, SampleMetadata());
            ASSERT_FALSE(bytes.empty());
            // The first round, in UTC, sets the bytes that the other zones are compared with; its
            // own comparison holds trivially. UTC must therefore stay first in the list for the
            // name to be true.
            if (inUTC.empty()) inUTC = bytes;
            // Compared inside EXPECT_TRUE, so a difference is reported without printing two zip
            // packages into the log.
            EXPECT_TRUE(bytes == inUTC);
            const testsupport::TempFolder folder;
            EXPECT_EQ(Python(script, {folder.Write("document", bytes)}), "[(1980, 1, 1, 0, 0, 0)]\n");
        }
    }
}

// The creation and modification dates of a document (the docx core part,
// the odt meta part, Word 2003 XML's properties), creation first, as seconds
// since 1970 each followed by a space; "bad:" and the text for one that is
// not of the form YYYY-MM-DDThh:mm:ssZ.
const char* const kDocumentDates = R"(
import re, sys, zipfile, calendar, datetime
path = sys.argv[1]
if zipfile.is_zipfile(path):
    with zipfile.ZipFile(path) as z:
        text = ''.join(z.read(n).decode('utf-8') for n in z.namelist() if n in ('docProps/core.xml', 'meta.xml'))
else:
    text = open(path, encoding='utf-8').read()
names = r'(?:dcterms:created|meta:creation-date|o:Created|dcterms:modified|dc:date|o:LastSaved)'
out = ''
for value in re.findall(r'<' + names + r'(?:\s[^>]*)?>([^<]*)</', text):
    try:
        out += str(calendar.timegm(datetime.datetime.strptime(value, '%Y-%m-%dT%H:%M:%SZ').timetuple())) + ' '
    except ValueError:
        out += 'bad:' + value + ' '
print(out, end='')
)";

// The formats write a date as W3C's YYYY-MM-DDThh:mm:ssZ: one of years 1 to
// 9999 (UTC) reads back as its moment, the first and last seconds included;
// one beyond, which the form cannot hold, is left out, alone, never written
// in another form that readers misread (year 1 was "1-01-01", year 10000
// "10000-01-01", read as nothing).
TEST_F(OfficeDocumentsWithoutDisplayTest, DatesAtTheEndsOfTheYearsKeepTheirMomentOrAreLeftOut) {
    // The limits stand in pairs: the first second of year 1 and the one before it, the last second
    // of year 9999 and the one after it. Year 10 is there because its year needs padding to four
    // digits. The last two are values that no count of days or 64-bit number of seconds can hold,
    // so a writer has to test the range before it converts.
    const struct {
        double created;
        const char* read;  // "" for left out
    } rows[] = {
        {-62135596800.0, "-62135596800"},  // 0001-01-01T00:00:00Z
        {-61851600000.0, "-61851600000"},  // 0010-01-01T00:00:00Z
        {253402300799.0, "253402300799"},  // 9999-12-31T23:59:59Z
        {-62135596801.0, ""},
        {253402300800.0, ""},
        {1e300, ""},
        {-std::numeric_limits<double>::infinity(), ""},
    };
    for (const Format& format : kFormats) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(format.name) + " " + std::to_string(row.created));
            const platform::objc::AutoreleasePool pool;
            const ::id metadata = MutableDictionary();
            Put(metadata, Constant(&NSAttributedString::NSCreationTimeDocumentAttribute),
                Send<::id(double)>(CachedClass<"NSDate">(), "dateWithTimeIntervalSince1970:", row.created));
            // An ordinary date in every row. It shows that a creation date which cannot be written
            // leaves the modification date in its place.
            Put(metadata, Constant(&NSAttributedString::NSModificationTimeDocumentAttribute),
                Send<::id(double)>(CachedClass<"NSDate">(), "dateWithTimeIntervalSince1970:", 1700003600.0));
            const std::string bytes = WriteAs(New<NSMutableAttributedString>(String("x")), format, metadata);
            const OfficeRead back = ReadAs(bytes, &format);
            ASSERT_FALSE(back.text.IsNil()) << back.errorCode;
            EXPECT_EQ(Metadata(back.attributes, &NSAttributedString::NSCreationTimeDocumentAttribute), row.read);
            EXPECT_EQ(Metadata(back.attributes, &NSAttributedString::NSModificationTimeDocumentAttribute), "1700003600");
            // What Python reads there, strictly.
            const testsupport::TempFolder folder;
            const std::string path = folder.Write("document", bytes);
            // Builds what the script prints: each date followed by a space, creation first. For
            // the last second of year 9999 that is 253402300799 1700003600 and a final space; for
            // a date left out it is the second number alone. A date written in some other form
            // would show up as bad: and its text, which neither case allows.
            const std::string expected = std::string(*row.read != '\0' ? row.read : "") + (*row.read != '\0' ? " " : "") + "1700003600 ";
            EXPECT_EQ(Python(kDocumentDates, {path}), expected);
        }
    }
}

// An HTML page's title is its text within HTML's white space, quotes and a
// leading U+FEFF included (quotes at its ends were taken off).
TEST_F(OfficeDocumentsWithoutDisplayTest, AnHtmlTitleReadsAsThePageHasIt) {
    // Read without a type, so the bytes also have to be recognised as HTML. In the first page the
    // blanks, line feed and tab around the title go while both kinds of quotes stay; in the second
    // the character comes from a numeric reference and must not be taken for a byte-order mark.
    const struct {
        const char* page;
        const char* title;
    } cases[] = {
        {"<html><head><title>\n  \"Quoted\" 'title'\t</title></head><body>x</body></html>", "\"Quoted\" 'title'"},
        {"<html><head><title>&#xFEFF;lead</title></head><body>x</body></html>", "\xEF\xBB\xBFlead"},
    };
    for (const auto& c : cases) {
        const platform::objc::AutoreleasePool pool;
        const OfficeRead back = ReadAs(c.page, nullptr);
        ASSERT_FALSE(back.text.IsNil());
        EXPECT_EQ(Metadata(back.attributes, &NSAttributedString::NSTitleDocumentAttribute), c.title);
    }
}

TEST_F(OfficeDocumentsWithoutDisplayTest, PlainTextsSurviveEveryFormat) {
    // More spaces than one of OpenDocument's repeat counts may stand for.
    const std::string spaces = "x" + std::string((size_t{1} << 20) + 2, ' ') + "y";
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"empty", ""},
        {"one paragraph", "words"},
        {"empty paragraphs", "\n\na\n\n"},
        {"spaces", "  lead  inner   trail  "},
        {"markup signs", "<w:t>&amp; \"q\" 'a' ]]>"},
        {"tabs and line breaks", "\ta\tb\xE2\x80\xA8" "c\xE2\x80\xA8"},
        {"past U+FFFF", "x\xF0\x9F\x98\x80y"},
        {"a run of spaces past a repeat count", spaces.c_str()},
    };
    for (const Format& format : kFormats) {
        for (const auto& [what, text] : texts) {
            SCOPED_TRACE(std::string(format.name) + ": " + what);
            const platform::objc::AutoreleasePool pool;
            // A plain string with no attributes at all, so the writers must manage without a font
            // or paragraph style. For the empty text the check that the result is not nil matters
            // most: it separates an empty document from a refused one.
            const Ref<NSAttributedString> s = New<NSAttributedString>(String(text));
            const OfficeRead back = ReadAs(WriteAs(s, format), &format);
            ASSERT_FALSE(back.text.IsNil());
            EXPECT_EQ(back.text->StringValue().ToUTF8(), text);
        }
        // Controls that XML cannot hold are left out, not written broken.
        const platform::objc::AutoreleasePool pool;
        // The literals are cut after each escape because b and c are hex digits and would
        // otherwise become part of the character's number.
        const OfficeRead back = ReadAs(WriteAs(New<NSAttributedString>(String("a\x01" "b\x1F" "c")), format), &format);
        ASSERT_FALSE(back.text.IsNil());
        EXPECT_EQ(back.text->StringValue().ToUTF8(), "abc");
    }
}

// Characters each format holds its own way come back as the docs say: a
// form feed is a page break (inline in Office Open XML and Word 2003 XML;
// between paragraphs in OpenDocument, where one that does not start a
// paragraph ends one); the other controls XML cannot hold are dropped each
// alone (they were, with the form feed, silently); U+FEFF, U+FFFC without an
// attachment and U+0085 are characters; every paragraph end reads as a line
// feed. Pandoc reads the same characters (its breaks aside).
TEST_F(OfficeDocumentsWithoutDisplayTest, CharactersComeBackAsEachFormatHoldsThem) {
    // A text and the two ways it may come back. The formats differ just in where a page break may
    // stand, so the two expected texts are equal in the rows without a form feed.
    struct Case {
        const char* what;
        std::u16string text;
        std::u16string inlinePages;     // Office Open XML, Word 2003 XML
        std::u16string paragraphPages;  // OpenDocument
    };
    // In the first row the form feed after a is not at the start of a paragraph, so OpenDocument
    // ends one there and gives a, line feed, form feed, b; the one after the line feed already
    // starts a paragraph and stays as it is. The controls row takes nine units, the ninth being
    // the literal's own closing null, one more control that must vanish. In the last row CR LF
    // counts as one paragraph end.
    const std::vector<Case> cases = {
        {"form feeds", u"a\fb\n\fc\f", u"a\fb\n\fc\f", u"a\n\fb\n\fc\n\f"},
        {"controls", std::u16string(u"a\fb\0c\ad\x1F", 9), u"a\fbcd", u"a\n\fbcd"},
        {"U+FEFF", u"\uFEFFa\n\uFEFFb\uFEFF", u"\uFEFFa\n\uFEFFb\uFEFF", u"\uFEFFa\n\uFEFFb\uFEFF"},
        {"U+FFFC without an attachment", u"\uFFFCa\uFFFC", u"\uFFFCa\uFFFC", u"\uFFFCa\uFFFC"},
        {"C1 controls", u"a\u0085b\u0080", u"a\u0085b\u0080", u"a\u0085b\u0080"},
        {"paragraph ends", u"a\rb\u2029c\r\nd", u"a\nb\nc\nd", u"a\nb\nc\nd"},
    };
    const auto utf8 = [](const std::u16string& text) {
        return platform::objc::StringToUTF8(platform::objc::MakeString(std::u16string_view(text)).Get());
    };
    // Pandoc lays out breaks in its own way, so blanks, line feeds and form feeds are taken from
    // both sides before they are compared. What remains checks the letters and the odd characters,
    // not where the breaks fall.
    const auto withoutSpace = [](std::string text) {
        std::erase_if(text, [](char c) { return c == '\n' || c == '\f' || c == ' '; });
        return text;
    };
    for (const Format& format : kFormats) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ": " + c.what);
            const platform::objc::AutoreleasePool pool;
            // Built from UTF-16 units through initWithString: so that a null, a leading U+FEFF and
            // the other characters of the table enter the string unchanged. The object comes from
            // alloc and init, hence the true.
            const Ref<NSAttributedString> s = New<NSAttributedString>(
                Send<::id(::id)>(Send<::id>(CachedClass<"NSAttributedString">(), "alloc"), "initWithString:",
                                 platform::objc::MakeString(std::u16string_view(c.text)).Get()),
                true);
            const std::string bytes = WriteAs(s, format);
            const OfficeRead back = ReadAs(bytes, &format);
            ASSERT_FALSE(back.text.IsNil());
            const std::string expected = utf8(format.type == kOdt.type ? c.paragraphPages : c.inlinePages);
            EXPECT_EQ(back.text->StringValue().ToUTF8(), expected);
            // Word 2003 XML ends here, after our own reading has been checked, as pandoc has no
            // reader for it.
            if (format.pandocName == nullptr) continue;
            const testsupport::TempFolder folder;
            const std::string plain = RunTool({"/usr/bin/pandoc", "-f", format.pandocName, "-t", "plain", "--wrap=none",
                                               folder.Write(std::string("d.") + format.extension, bytes)});
            EXPECT_EQ(withoutSpace(plain), withoutSpace(expected));
        }
    }
}

// Pandoc reads what we write with its text, emphasis and links (it reads
// no document properties: python-docx and odfpy check those).
TEST_F(OfficeDocumentsWithoutDisplayTest, PandocReadsWhatWeWrite) {
    for (const Format& format : kFormats) {
        if (format.pandocName == nullptr) continue;
        SCOPED_TRACE(format.name);
        const platform::objc::AutoreleasePool pool;
        const testsupport::TempFolder folder;
        // One document is written and then read by pandoc twice, as HTML for the formatting and as
        // plain text for the run of words.
        const std::string path = folder.Write(std::string("ours.") + format.extension, WriteAs(OfficeSample(), format, SampleMetadata()));
        const std::string html = RunTool({"/usr/bin/pandoc", "-f", format.pandocName, "-t", "html", "--wrap=none", path});
        // The pieces are searched for one by one instead of comparing the page as a whole, so the
        // markup pandoc puts around them does not matter. The ampersand in the link is expected as
        // the entity because the output is HTML, and the last paragraph is expected with its tags,
        // which shows that it stands alone.
        for (const char* expected : {"<strong>bold</strong>", "<em>italic</em>", format.pandocUnderline, "<del>gone</del>",
                                     "<sup>2</sup>", "<sub>2</sub>", "<a href=\"https://example.org/a?b=1&amp;c=2\">link</a>",
                                     "centred \xC3\xA9\xE2\x82\xAC \xF0\x9F\x98\x80", "<p>last</p>"}) {
            EXPECT_NE(html.find(expected), std::string::npos) << expected << " in " << html;
        }
        const std::string plain = RunTool({"/usr/bin/pandoc", "-f", format.pandocName, "-t", "plain", "--wrap=none", path});
        // The plain text is checked in two pieces, before and after the struck-out word, so the
        // test does not depend on how pandoc marks that word in plain output.
        EXPECT_NE(plain.find("plain bold italic under"), std::string::npos) << plain;
        EXPECT_NE(plain.find("red big serif"), std::string::npos) << plain;
    }
}

// Documents pandoc makes from the same Markdown read back with pandoc's own
// text and the runs the Markdown asked for.
TEST_F(OfficeDocumentsWithoutDisplayTest, WeReadWhatPandocWrites) {
    // The two spaces before the line feed after second are Markdown's hard line break, which must
    // arrive as U+2028 and not as a new paragraph. The title and the author come out twice, as the
    // first two paragraphs of the text and as document properties, and both are checked.
    const std::string markdown =
        "---\ntitle: A Title\nauthor: Ann Author\n---\n\nplain *it* **bold** ~~gone~~ H~2~O x^2^ "
        "[link](https://example.org/a)\n\nsecond  \nline\n";
    for (const Format& format : kFormats) {
        if (format.pandocName == nullptr) continue;
        SCOPED_TRACE(format.name);
        const platform::objc::AutoreleasePool pool;
        const testsupport::TempFolder folder;
        const std::string path = folder / (std::string("theirs.") + format.extension);
        // No output format is named: pandoc takes it from the extension of the path after -o.
        RunTool({"/usr/bin/pandoc", "-o", path, folder.Write("in.md", markdown)});
        const OfficeRead read = ReadAs(testsupport::TempFolder::Read(path), &format);
        ASSERT_FALSE(read.text.IsNil()) << read.errorCode;
        EXPECT_EQ(read.text->StringValue().ToUTF8(),
                  "A Title\nAnn Author\nplain it bold gone H2O x2 link\nsecond\xE2\x80\xA8line");
        const std::vector<std::string> runs = Runs(read.text);
        // Looks for a run whose quoted text begins a line and which also carries the given mark.
        // Searching all runs is needed because 2 occurs twice, once lowered and once raised; each
        // of the two checks finds its own. Sizes and families are not compared, since they come
        // from pandoc's templates.
        const auto has = [&](const std::string& start, const std::string& part) {
            for (const std::string& run : runs) {
                // rfind with a start of 0 can match just at the beginning, so this is a test for a
                // prefix.
                if (run.rfind(start, 0) == 0 && run.find(part) != std::string::npos) return true;
            }
            return false;
        };
        EXPECT_TRUE(has("\"it\"", " i")) << ::testing::PrintToString(runs);
        EXPECT_TRUE(has("\"bold\"", " b")) << ::testing::PrintToString(runs);
        EXPECT_TRUE(has("\"gone\"", " s")) << ::testing::PrintToString(runs);
        EXPECT_TRUE(has("\"2\"", " _")) << ::testing::PrintToString(runs);
        EXPECT_TRUE(has("\"2\"", " ^")) << ::testing::PrintToString(runs);
        EXPECT_TRUE(has("\"link\"", "-> https://example.org/a")) << ::testing::PrintToString(runs);
        EXPECT_EQ(Metadata(read.attributes, &NSAttributedString::NSTitleDocumentAttribute), "A Title");
        EXPECT_EQ(Metadata(read.attributes, &NSAttributedString::NSAuthorDocumentAttribute), "Ann Author");
        // And what we read, written again, pandoc reads with its emphasis.
        const std::string again = folder.Write(std::string("again.") + format.extension, WriteAs(read.text, format));
        const std::string html = RunTool({"/usr/bin/pandoc", "-f", format.pandocName, "-t", "html", "--wrap=none", again});
        for (const char* expected : {"<em>it</em>", "<strong>bold</strong>", "<a href=\"https://example.org/a\">link</a>"}) {
            EXPECT_NE(html.find(expected), std::string::npos) << expected << " in " << html;
        }
    }
}

// Uses python-docx's own calls where it has them and builds the link from raw elements with an
// external relationship. The two times are 1700000000 and 1700003600 seconds since 1970. In this
// format a first line indent is relative to the left indent, so 18 and 18 points must read as a
// first line at 36 and a head indent of 18.
constexpr const char* kPythonDocx = R"(
import datetime, sys
import docx
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_TAB_ALIGNMENT
from docx.opc.constants import RELATIONSHIP_TYPE
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Pt, RGBColor
d = docx.Document()
props = d.core_properties
props.title, props.author, props.subject = 'Made by python-docx', 'Py Author', 'Fixtures'
props.keywords, props.comments, props.last_modified_by = 'k1, k2', 'no comment', 'Py Editor'
props.created = datetime.datetime(2023, 11, 14, 22, 13, 20)
props.modified = datetime.datetime(2023, 11, 14, 23, 13, 20)
p = d.add_paragraph()
p.add_run('plain ')
p.add_run('bold').bold = True
p.add_run(' ')
p.add_run('italic').italic = True
p.add_run(' ')
p.add_run('under').underline = True
p.add_run(' ')
p.add_run('gone').font.strike = True
p.add_run(' ')
p.add_run('red').font.color.rgb = RGBColor(0xFF, 0, 0)
p.add_run(' ')
p.add_run('big').font.size = Pt(20)
p.add_run(' ')
p.add_run('mono').font.name = 'DejaVu Sans Mono'
p.add_run(' x')
p.add_run('2').font.superscript = True
p.add_run(' H')
p.add_run('2').font.subscript = True
r = p.add_run('O\tT')
r.add_break()
r.add_text('B ')
link = OxmlElement('w:hyperlink')
link.set(qn('r:id'), d.part.relate_to('https://example.org/x', RELATIONSHIP_TYPE.HYPERLINK, is_external=True))
run = OxmlElement('w:r')
text = OxmlElement('w:t')
text.text = 'link'
run.append(text)
link.append(run)
p._p.append(link)
q = d.add_paragraph('centred')
q.alignment = WD_ALIGN_PARAGRAPH.CENTER
f = q.paragraph_format
f.left_indent, f.right_indent, f.first_line_indent = Pt(18), Pt(9), Pt(18)
f.space_before, f.space_after, f.line_spacing = Pt(6), Pt(12), 1.5
f.tab_stops.add_tab_stop(Pt(72), WD_TAB_ALIGNMENT.LEFT)
d.add_paragraph('heading', style='Heading 1')
d.save(sys.argv[1])
)";

TEST_F(OfficeDocumentsWithoutDisplayTest, DocxMadeByPythonDocxReadsWithItsRunsLayoutAndMetadata) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    // The script writes into the temporary folder, and the next line reads the file back as bytes.
    // If the script fails, RunTool() has already reported it and its standard error explains the
    // failures that follow.
    Python(kPythonDocx, {folder / "made.docx"});
    const OfficeRead read = ReadAs(testsupport::TempFolder::Read(folder / "made.docx"), &kDocx);
    ASSERT_FALSE(read.text.IsNil()) << read.errorCode;
    EXPECT_EQ(read.text->StringValue().ToUTF8(),
              "plain bold italic under gone red big mono x2 H2O\tT\xE2\x80\xA8" "B link\ncentred\nheading");
    // The template's defaults: 11 pt, and its heading style (bold, 14 pt,
    // its own colour).
    const std::vector<std::string> expected = {
        "\"plain \" 11pt", "\"bold\" b 11pt", "\" \" 11pt", "\"italic\" i 11pt", "\" \" 11pt", "\"under\" u 11pt",
        "\" \" 11pt", "\"gone\" s 11pt", "\" \" 11pt", "\"red\" #FF0000 11pt", "\" \" 11pt", "\"big\" 20pt",
        "\" \" 11pt", "\"mono\" 11pt", "\" x\" 11pt", "\"2\" ^ 11pt", "\" H\" 11pt", "\"2\" _ 11pt",
        "\"O\tT\xE2\x80\xA8" "B \" 11pt", "\"link\" 11pt -> https://example.org/x", "\"\n\" 11pt", "\"centred\n\" 11pt",
        "\"heading\" b #365F91 14pt"};
    // Taken without the families, which for most of this text depend on the template and on the
    // fonts installed; the one family the script asks for by name is checked on its own below.
    const std::vector<std::string> runs = Runs(read.text);
    EXPECT_EQ(runs, expected);
    // Index 37 is the m of mono, after plain, bold, italic, under, gone, red, big and the space
    // behind each.
    const ::id mono = Send<::id(::id, NSUInteger, NSRange*)>(read.text->id(), "attribute:atIndex:effectiveRange:",
                                                             Constant(&NSAttributedString::NSFontAttributeName), 37,
                                                             nullptr);
    EXPECT_EQ(platform::objc::StringToUTF8(Send<::id>(mono, "familyName")), "DejaVu Sans Mono");
    // Position 0 has no layout of its own, so it shows what the template gives every paragraph: 10
    // points after and a line height of 1.15. Alignment 4 is the natural one, for a paragraph that
    // names none.
    EXPECT_EQ(LayoutAt(read.text, 0), (Layout{4, 0, 0, 0, 0, 10, 1.15, {}}));
    // Index 58 is the first letter of centred. The script's right indent of 9 comes back as a tail
    // indent of -9, and its left and first line indents of 18 each as 36 and 18.
    EXPECT_EQ(LayoutAt(read.text, 58), (Layout{2, 36, 18, -9, 6, 12, 1.5, {72}}));
    const std::vector<std::pair<void* (*)(), const char*>> metadata = {
        {&NSAttributedString::NSTitleDocumentAttribute, "Made by python-docx"},
        {&NSAttributedString::NSAuthorDocumentAttribute, "Py Author"},
        {&NSAttributedString::NSSubjectDocumentAttribute, "Fixtures"},
        {&NSAttributedString::NSKeywordsDocumentAttribute, "k1|k2"},
        {&NSAttributedString::NSCommentDocumentAttribute, "no comment"},
        {&NSAttributedString::NSEditorDocumentAttribute, "Py Editor"},
        {&NSAttributedString::NSCreationTimeDocumentAttribute, "1700000000"},
        {&NSAttributedString::NSModificationTimeDocumentAttribute, "1700003600"},
    };
    for (const auto& [key, value] : metadata) EXPECT_EQ(Metadata(read.attributes, key), value);
    // Written by us, python-docx reads the same text and runs.
    const std::string ours = folder.Write("ours.docx", WriteAs(read.text, kDocx, read.attributes->id()));
    const std::string seen = Python(R"(
import sys, docx
d = docx.Document(sys.argv[1])
for p in d.paragraphs:
    print('|'.join(r.text + ('+b' if r.bold else '') + ('+i' if r.italic else '') + ('+u' if r.underline else '')
                   for r in p.runs), p.alignment, d.core_properties.title)
)",
                                    {ours});
    // The bars show the cuts between runs. Struck, coloured, large and raised text carries no
    // mark, as the script prints just bold, italic and underline. The word link is missing because
    // python-docx lists the runs directly in the paragraph, and ours stands inside a hyperlink
    // element. None as alignment means that we wrote none for a natural paragraph.
    EXPECT_EQ(seen,
              "plain |bold+b| |italic+i| |under+u| |gone| |red| |big| |mono| x|2| H|2|O\tT\nB  None Made by python-docx\n"
              "centred CENTER (1) Made by python-docx\nheading+b None Made by python-docx\n");
}

// Each look is an automatic style of its own, which the spans name. The tab stop at 54 points is
// counted from the paragraph's left margin of 18, so it must read as 72. The creation date has no
// zone letter, and the test expects 1700000000, the moment it names in UTC.
constexpr const char* kPythonOdf = R"(
import sys
from odf import dc, meta
from odf.opendocument import OpenDocumentText
from odf.style import FontFace, ParagraphProperties, Style, TabStop, TabStops, TextProperties
from odf.text import A, LineBreak, P, S, Span, Tab
d = OpenDocumentText()
d.fontfacedecls.addElement(FontFace(name='Mono', fontfamily="'DejaVu Sans Mono'"))
def text_style(name, **properties):
    style = Style(name=name, family='text')
    style.addElement(TextProperties(**properties))
    d.automaticstyles.addElement(style)
    return style
bold = text_style('B', fontweight='bold')
italic = text_style('I', fontstyle='italic')
under = text_style('U', textunderlinestyle='solid')
gone = text_style('S', textlinethroughstyle='solid')
red = text_style('R', color='#ff0000')
big = text_style('G', fontsize='20pt')
mono = text_style('M', fontname='Mono')
sup = text_style('P', textposition='super 58%')
sub = text_style('D', textposition='sub 58%')
centred = Style(name='C', family='paragraph')
properties = ParagraphProperties(textalign='center', marginleft='18pt', marginright='9pt', textindent='18pt',
                                 margintop='6pt', marginbottom='12pt', lineheight='150%')
stops = TabStops()
stops.addElement(TabStop(position='54pt'))
properties.addElement(stops)
centred.addElement(properties)
d.automaticstyles.addElement(centred)
p = P(text='plain ')
for style, word in ((bold, 'bold'), (italic, 'italic'), (under, 'under'), (gone, 'gone'), (red, 'red'), (big, 'big'),
                    (mono, 'mono')):
    p.addElement(Span(stylename=style, text=word))
    p.addText(' ')
p.addText('x')
p.addElement(Span(stylename=sup, text='2'))
p.addText(' H')
p.addElement(Span(stylename=sub, text='2'))
p.addText('O')
p.addElement(Tab())
p.addText('T')
p.addElement(LineBreak())
p.addText('B')
p.addElement(S(c=2))
p.addElement(A(href='https://example.org/x', text='link'))
d.text.addElement(p)
d.text.addElement(P(stylename=centred, text='centred'))
d.meta.addElement(dc.Title(text='Made by odfpy'))
d.meta.addElement(meta.InitialCreator(text='Odf Author'))
d.meta.addElement(dc.Subject(text='Fixtures'))
d.meta.addElement(meta.Keyword(text='k1'))
d.meta.addElement(meta.Keyword(text='k2'))
d.meta.addElement(meta.CreationDate(text='2023-11-14T22:13:20'))
d.save(sys.argv[1])
)";

TEST_F(OfficeDocumentsWithoutDisplayTest, OdtMadeByOdfpyReadsWithItsRunsLayoutAndMetadata) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    Python(kPythonOdf, {folder / "made.odt"});
    const OfficeRead read = ReadAs(testsupport::TempFolder::Read(folder / "made.odt"), &kOdt);
    ASSERT_FALSE(read.text.IsNil()) << read.errorCode;
    // The two blanks before link come from one element with a count of 2; they must not be folded
    // into one as loose white space in XML would be.
    EXPECT_EQ(read.text->StringValue().ToUTF8(),
              "plain bold italic under gone red big mono x2 H2O\tT\xE2\x80\xA8" "B  link\ncentred");
    // Sizes are 12 points where the document gives none. The line feed after the link is a run of
    // its own, since it belongs to the paragraph and carries neither the link nor any other mark.
    const std::vector<std::string> expected = {
        "\"plain \" 12pt", "\"bold\" b 12pt", "\" \" 12pt", "\"italic\" i 12pt", "\" \" 12pt", "\"under\" u 12pt",
        "\" \" 12pt", "\"gone\" s 12pt", "\" \" 12pt", "\"red\" #FF0000 12pt", "\" \" 12pt", "\"big\" 20pt",
        "\" \" 12pt", "\"mono\" 12pt", "\" x\" 12pt", "\"2\" ^ 12pt", "\" H\" 12pt", "\"2\" _ 12pt",
        "\"O\tT\xE2\x80\xA8" "B  \" 12pt", "\"link\" 12pt -> https://example.org/x", "\"\n\" 12pt", "\"centred\" 12pt"};
    EXPECT_EQ(Runs(read.text), expected);
    const ::id mono = Send<::id(::id, NSUInteger, NSRange*)>(read.text->id(), "attribute:atIndex:effectiveRange:",
                                                             Constant(&NSAttributedString::NSFontAttributeName), 37,
                                                             nullptr);
    EXPECT_EQ(platform::objc::StringToUTF8(Send<::id>(mono, "familyName")), "DejaVu Sans Mono");
    // Index 60 lies inside centred, which starts at 59 here, one later than in the python-docx
    // text because of the second blank. The 150% line height reads as a multiple of 1.5.
    EXPECT_EQ(LayoutAt(read.text, 60), (Layout{2, 36, 18, -9, 6, 12, 1.5, {72}}));
    const std::vector<std::pair<void* (*)(), const char*>> metadata = {
        {&NSAttributedString::NSTitleDocumentAttribute, "Made by odfpy"},
        {&NSAttributedString::NSAuthorDocumentAttribute, "Odf Author"},
        {&NSAttributedString::NSSubjectDocumentAttribute, "Fixtures"},
        {&NSAttributedString::NSKeywordsDocumentAttribute, "k1|k2"},
        {&NSAttributedString::NSCreationTimeDocumentAttribute, "1700000000"},
    };
    for (const auto& [key, value] : metadata) EXPECT_EQ(Metadata(read.attributes, key), value);
    // Written by us, odfpy reads the same paragraphs and metadata.
    const std::string ours = folder.Write("ours.odt", WriteAs(read.text, kOdt, read.attributes->id()));
    const std::string seen = Python(R"(
import sys
from odf import teletype, text
from odf.opendocument import load
d = load(sys.argv[1])
for p in d.getElementsByType(text.P):
    print(repr(teletype.extractText(p)))
print(d.meta.getElementsByType(__import__('odf.dc', fromlist=['Title']).Title)[0])
)",
                                    {ours});
    // The text is printed through repr, so the tab and the line break appear as escapes and a lost
    // one shows plainly. The blanks before link are two again, which means that we wrote the count
    // in a way odfpy expands.
    EXPECT_EQ(seen, "'plain bold italic under gone red big mono x2 H2O\\tT\\nB  link'\n'centred'\nMade by odfpy\n");
}

// Damaged and hostile documents: each refused with the unreadable-data
// error, never a crash, a hang or memory without bound.
constexpr const char* kBadDocuments = R"(
import io, os, sys, zipfile
out = sys.argv[1]
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
def package(name, parts):
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        for part, data in parts:
            z.writestr(part, data)
def docx(name, document):
    package(name, [('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
                   ('word/document.xml', document)])
body = '<w:document xmlns:w="%s"><w:body><w:p><w:r><w:t>%%s</w:t></w:r></w:p></w:body></w:document>' % W
bomb = ('<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY a "aaaaaaaaaa">' +
        ''.join('<!ENTITY %s "%s">' % (chr(98 + i), ('&%s;' % chr(97 + i)) * 10) for i in range(9)) + ']>' + body % '&j;')
external = ('<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY x SYSTEM "file:///etc/passwd">]>' + body % '&x;')
package('not-a-document.zip', [('hello.txt', 'hello')])
docx('malformed.docx', body % 'cut <')
docx('bomb.docx', bomb)
docx('external-entity.docx', external)
docx('other-root.docx', '<html xmlns="http://www.w3.org/1999/xhtml"/>')
docx('huge-entry.docx', body % ('x' * (40 << 20)))
docx('deep.docx', '<w:document xmlns:w="%s">' % W + '<w:body>' * 100000)
# An entry whose recorded size is smaller than what it inflates to.
docx('lying-size.docx', body % ('y' * 100000))
data = bytearray(open(os.path.join(out, 'lying-size.docx'), 'rb').read())
for signature, offset in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
    at = 0
    while True:
        at = data.find(signature, at)
        if at < 0: break
        name_length = int.from_bytes(data[at + (26 if offset == 22 else 28):][:2], 'little')
        name = data[at + (30 if offset == 22 else 46):][:name_length]
        if name == b'word/document.xml':
            data[at + offset:at + offset + 4] = (200).to_bytes(4, 'little')
        at += 4
open(os.path.join(out, 'lying-size.docx'), 'wb').write(data)
open(os.path.join(out, 'encrypted-looking.docx'), 'wb').write(b'PK\x03\x04' + b'\x00' * 60)
def odt(name, content, mimetype='application/vnd.oasis.opendocument.text'):
    package(name, [('mimetype', mimetype), ('content.xml', content)])
O = 'urn:oasis:names:tc:opendocument:xmlns:office:1.0'
odt_body = '<office:document-content xmlns:office="%s"><office:body><office:text>%%s</office:text></office:body></office:document-content>' % O
odt('spreadsheet.ods', odt_body % '', 'application/vnd.oasis.opendocument.spreadsheet')
odt('bomb.odt', bomb.replace('w:document', 'office:document-content'))
odt('malformed.odt', odt_body % '<text:p')
odt('huge-entry.odt', odt_body % ('x' * (40 << 20)))
odt('no-text.odt', '<office:document-content xmlns:office="%s"><office:body/></office:document-content>' % O)
ML = 'http://schemas.microsoft.com/office/word/2003/wordml'
open(os.path.join(out, 'bomb.xml'), 'w').write(bomb.replace('w:document', 'w:wordDocument').replace(W, ML))
open(os.path.join(out, 'other-root.xml'), 'w').write('<?xml version="1.0"?><root/>')
open(os.path.join(out, 'cut.xml'), 'w').write('<?xml version="1.0"?><w:wordDocument xmlns:w="%s"><w:body><w:p>' % ML)
)";

TEST_F(OfficeDocumentsWithoutDisplayTest, DamagedAndHostileDocumentsAreRefused) {
    const testsupport::TempFolder folder;
    // Writes all the damaged files once into one folder; the loop below just reads them. The
    // entity bomb is ten characters multiplied by ten in each of nine further entities, so its one
    // reference stands for ten thousand million characters. The huge entries hold 40 MiB of a
    // single letter, which deflates to very little.
    Python(kBadDocuments, {folder.Path().string()});
    // An entry that begins with @ names a file in the folder; any other is itself the content of
    // the document. Some files appear under several formats, as the bomb made for Office Open XML
    // does, because a reader told the wrong type must refuse the bytes too. The file with the
    // false size records 200 bytes for a part that inflates to more than 100,000.
    const std::vector<std::pair<std::string, const Format*>> cases = {
        {"", &kDocx},
        {"PK", &kDocx},
        {"plain words", &kDocx},
        {"@not-a-document.zip", &kDocx},
        {"@malformed.docx", &kDocx},
        {"@bomb.docx", &kDocx},
        {"@external-entity.docx", &kDocx},
        {"@other-root.docx", &kDocx},
        {"@huge-entry.docx", &kDocx},
        {"@deep.docx", &kDocx},
        {"@lying-size.docx", &kDocx},
        {"@encrypted-looking.docx", &kDocx},
        {"", &kOdt},
        {"PK", &kOdt},
        {"@not-a-document.zip", &kOdt},
        {"@spreadsheet.ods", &kOdt},
        {"@bomb.odt", &kOdt},
        {"@malformed.odt", &kOdt},
        {"@huge-entry.odt", &kOdt},
        {"@no-text.odt", &kOdt},
        {"@bomb.docx", &kOdt},
        {"", &kWordXml},
        {"<w:wordDocument", &kWordXml},
        {"@bomb.xml", &kWordXml},
        {"@other-root.xml", &kWordXml},
        {"@cut.xml", &kWordXml},
        {"@bomb.docx", &kWordXml},
    };
    for (const auto& [input, format] : cases) {
        // The name is cut to 40 characters to keep the trace short; it still tells the file, or
        // shows the literal bytes.
        SCOPED_TRACE(std::string(format->name) + ": " + input.substr(0, 40));
        const platform::objc::AutoreleasePool pool;
        const std::string bytes = input.rfind('@', 0) == 0 ? testsupport::TempFolder::Read(folder / input.substr(1)) : input;
        const OfficeRead read = ReadAs(bytes, format);
        EXPECT_EQ(read.text->id(), nullptr);
        // The code must be exactly the one for unreadable data. A reader that stops at a cap
        // reports 263 instead, and the tests of the caps rely on the two being different.
        EXPECT_EQ(read.errorCode, 259);
    }
}

// --- Faults found in documents that real writers make ---

// Each document as one line a paragraph, the same for our reading and the
// oracle's: text with blanks, tabs and line breaks as one space, a link as
// [text](target), a picture as ![its pixels, its file type, its size in
// points]; empty paragraphs left out. The oracle is pandoc's JSON for Office
// Open XML and OpenDocument text; pandoc reads no Word 2003 XML, so that
// format's XML is walked here (w:t, w:hlink, w:binData).
constexpr const char* kParagraphsOracle = R"(
import base64, json, re, struct, subprocess, sys, tempfile
import xml.etree.ElementTree as ET
path, kind = sys.argv[1], sys.argv[2]
def clean(text):
    return re.sub('[ \t\r\u2028]+', ' ', text).strip()
def points(length):
    number, unit = re.fullmatch(r'([0-9.]+(?:e[-+]?[0-9]+)?)([a-z]*)', length).groups()
    return round(float(number) * {'in': 72, 'cm': 72 / 2.54, 'mm': 72 / 25.4, 'pt': 1, 'px': 0.75}[unit or 'px'])
def picture(data, width, height):
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        return '![%d bytes]' % len(data)
    size = ' %dx%dpt' % (points(width), points(height)) if width and height else ''
    return '![%dx%d png%s]' % (struct.unpack('>II', data[16:24]) + (size,))
paragraphs = []
def inlines(items):
    out = ''
    for item in items:
        t, c = item['t'], item.get('c')
        if t == 'Str': out += c
        elif t in ('Space', 'SoftBreak', 'LineBreak'): out += ' '
        elif t == 'Link': out += '[' + inlines(c[1]) + '](' + c[2][0] + ')'
        elif t == 'Image':
            attributes = dict(c[0][2])
            out += picture(open(c[2][0], 'rb').read(), attributes.get('width'), attributes.get('height'))
        elif t == 'Span': out += inlines(c[1])
        elif t in ('Note', 'RawInline'): pass
        elif t in ('Code', 'Math'): out += c[1]
        else: out += inlines(c)
    return out
def blocks(value):
    if isinstance(value, dict):
        if value.get('t') in ('Para', 'Plain'): paragraphs.append(clean(inlines(value['c'])))
        elif value.get('t') == 'Header': paragraphs.append(clean(inlines(value['c'][2])))
        else: blocks(value.get('c'))
    elif isinstance(value, list):
        for item in value: blocks(item)
if kind == 'wordml':
    W = '{http://schemas.microsoft.com/office/word/2003/wordml}'
    def runs(node):
        out = ''
        for child in node:
            if child.tag == W + 't': out += child.text or ''
            elif child.tag in (W + 'tab', W + 'br'): out += ' '
            elif child.tag == W + 'hlink':
                target = child.get(W + 'dest', '') + ('#' + child.get(W + 'bookmark') if child.get(W + 'bookmark') else '')
                out += '[' + runs(child) + '](' + target + ')'
            elif child.tag == W + 'pict':
                data = base64.b64decode(child.find(W + 'binData').text)
                style = dict(part.split(':') for part in child.find('{urn:schemas-microsoft-com:vml}shape').get('style').split(';'))
                out += picture(data, style.get('width'), style.get('height'))
            elif child.tag not in (W + 'pPr', W + 'rPr', W + 'instrText'): out += runs(child)
        return out
    for p in ET.parse(path).getroot().iter(W + 'p'): paragraphs.append(clean(runs(p)))
else:
    with tempfile.TemporaryDirectory() as media:
        document = json.loads(subprocess.run(['/usr/bin/pandoc', '-f', kind, '-t', 'json', '--extract-media=' + media, path],
                                             check=True, capture_output=True).stdout)
        title = document['meta'].get('title')
        if title: paragraphs.append(clean(inlines(title['c'])))
        blocks(document['blocks'])
print('\n'.join(p for p in paragraphs if p))
)";

// Python's print ends its output with a line feed, which our own rendering lacks, so one is taken
// off. Just one: the script already leaves out empty paragraphs, so no other can stand at the end.
// The kind is wordml for Word 2003 XML and otherwise the name of pandoc's reader.
std::string OracleParagraphs(const std::string& path, const char* kind) {
    std::string lines = Python(kParagraphsOracle, {path, kind});
    if (!lines.empty() && lines.back() == '\n') lines.pop_back();
    return lines;
}

// Our reading rendered as the oracle renders its own (pictures never read
// back: the readers drop them).
std::string OurParagraphs(const Ref<NSAttributedString>& s) {
    // Works in two passes. The first builds one string with each link written as [text](target);
    // the second cuts it at line feeds, folds the blanks and leaves out empty paragraphs. Folding
    // after the marking treats blanks within a link's text as the oracle's script does, which also
    // cleans the finished paragraph.
    const ::id characters = Send<::id>(s->id(), "string");
    const ::id linkKey = Constant(&NSAttributedString::NSLinkAttributeName);
    const int64_t length = s->Length();
    std::string marked;
    for (int64_t at = 0; at < length;) {
        NSRange run{};
        // Asks for the link attribute alone, so a link whose text changes from plain to bold half
        // way is still one range and gets one pair of brackets. Going through Runs() would break
        // it into two.
        const ::id link = Send<::id(::id, int64_t, NSRange*, NSRange)>(
            s->id(), "attribute:atIndex:longestEffectiveRange:inRange:", linkKey, at, &run, NSRange{at, length - at});
        const std::string text = platform::objc::StringToUTF8(Send<::id(NSRange)>(characters, "substringWithRange:", run));
        marked += link == nullptr ? text : "[" + text + "](" + platform::objc::StringToUTF8(Send<::id>(link, "description")) + ")";
        at = run.location + run.length;
    }
    std::string lines;
    // The condition is <= so that the text after the last line feed is handled, even when it is
    // empty. When no line feed is left, find gives npos, the minimum makes that the size, and
    // start then becomes size + 1 and ends the loop.
    for (size_t start = 0; start <= marked.size();) {
        const size_t end = std::min(marked.find('\n', start), marked.size());
        const std::string paragraph = marked.substr(start, end - start);
        start = end + 1;
        std::string collapsed;
        for (size_t i = 0; i < paragraph.size(); ++i) {
            // U+2028 is three bytes in UTF-8. It is matched as a whole and counts as one blank,
            // and the index then skips the two bytes that remain, which would otherwise be copied
            // as broken text.
            const bool lineBreak = paragraph.compare(i, 3, "\xE2\x80\xA8") == 0;
            if (lineBreak || paragraph[i] == ' ' || paragraph[i] == '\t' || paragraph[i] == '\r') {
                // A blank is added just when something stands before it and that is not a blank
                // itself, so leading blanks vanish and several become one. For two spaces, a, a
                // tab, a space and b the result is a, one space and b. A blank at the end is taken
                // off after the loop.
                if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
                if (lineBreak) i += 2;
            } else {
                collapsed += paragraph[i];
            }
        }
        if (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
        if (!collapsed.empty()) lines += (lines.empty() ? "" : "\n") + collapsed;
    }
    return lines;
}

// The documents of the faults, as python-docx and odfpy write them, and in
// the shapes an office suite gives them.
constexpr const char* kFindingsMaker = R"(
import io, os, struct, sys, zipfile, zlib
import docx
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Pt
from odf.opendocument import OpenDocumentText
from odf.text import A, P, S
out = sys.argv[1]
# Word 2003 XML as the office suite writes a link: a run inside a run.
open(os.path.join(out, 'nested-run.xml'), 'w').write(
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><?mso-application progid="Word.Document"?>'
    '<w:wordDocument xmlns:w="http://schemas.microsoft.com/office/word/2003/wordml"><w:body><w:p>'
    '<w:r><w:t>Visit </w:t></w:r><w:hlink w:dest="https://example.org/"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/>'
    '</w:rPr><w:r><w:t>the site</w:t></w:r></w:r></w:hlink><w:r><w:t> today.</w:t></w:r></w:p></w:body></w:wordDocument>')
# Links as complex fields (begin, code, separate, result, end), with the \l
# switch that the office suite writes for a URL's fragment; a field inside
# a link's result shows its result only.
d = docx.Document()
def run(parent, field=None, code=None, text=None):
    r = OxmlElement('w:r')
    if field:
        mark = OxmlElement('w:fldChar')
        mark.set(qn('w:fldCharType'), field)
        r.append(mark)
    for tag, value in (('w:instrText', code), ('w:t', text)):
        if value is not None:
            element = OxmlElement(tag)
            element.set(qn('xml:space'), 'preserve')
            element.text = value
            r.append(element)
    parent.append(r)
def field(p, code, *result):
    run(p._p, 'begin')
    run(p._p, code=code)
    run(p._p, 'separate')
    for part in result:
        part() if callable(part) else run(p._p, text=part)
    run(p._p, 'end')
p = d.add_paragraph('Go to ')
field(p, ' HYPERLINK "https://example.org/page" \\l "part" ', 'the anchor')
run(p._p, text=' now.')
p = d.add_paragraph('See ')
field(p, 'HYPERLINK https://example.org/c', 'page ', lambda: field(p, ' PAGE ', '7'))
run(p._p, text='.')
d.save(os.path.join(out, 'field-links.docx'))
# A package whose main part is not word/document.xml: found through the
# package's relationships.
d = docx.Document()
d.add_paragraph('The main part ').add_run('elsewhere').bold = True
made = io.BytesIO()
d.save(made)
with zipfile.ZipFile(made) as source, zipfile.ZipFile(os.path.join(out, 'main-part.docx'), 'w', zipfile.ZIP_DEFLATED) as target:
    for item in source.infolist():
        name, data = item.filename, source.read(item.filename)
        name = {'word/document.xml': 'word/document2.xml',
                'word/_rels/document.xml.rels': 'word/_rels/document2.xml.rels'}.get(name, name)
        if name in ('_rels/.rels', '[Content_Types].xml'):
            data = data.replace(b'word/document.xml', b'word/document2.xml')
        target.writestr(name, data)
# Paragraphs outdented into the margin: the whole, and the first line.
d = docx.Document()
d.add_paragraph('Outdented').paragraph_format.left_indent = Pt(-18)
d.add_paragraph('Hanging past the margin').paragraph_format.first_line_indent = Pt(-18)
d.save(os.path.join(out, 'outdented.docx'))
# OpenDocument text as a package, as a template and flat.
d = OpenDocumentText()
p = P(text='Read ')
p.addElement(A(href='https://example.org/page#part', text='the anchor'))
p.addText(' here.')
d.text.addElement(p)
d.save(os.path.join(out, 'text.odt'))
open(os.path.join(out, 'flat.fodt'), 'wb').write(d.xml())
d.mimetype = 'application/vnd.oasis.opendocument.text-template'
d.save(os.path.join(out, 'template.ott'))
# Repeated spaces: an ordinary run, a count past any line, and a small
# package that expands to 40 million characters.
d = OpenDocumentText()
p = P(text='a')
p.addElement(S(c=5000))
p.addText('b')
d.text.addElement(p)
d.save(os.path.join(out, 'spaces.odt'))
def spaces(name, paragraph):
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.text')
        z.writestr('content.xml', '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                   'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text><text:p>%s'
                   '</text:p></office:text></office:body></office:document-content>' % paragraph)
spaces('repeat.odt', 'a<text:s text:c="99999999999999999999"/>b')
spaces('expansion.odt', '<text:s text:c="1000"/>' * 40000)
# A picture of 6 x 3 red pixels.
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
open(os.path.join(out, 'red.png'), 'wb').write(
    b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 6, 3, 8, 2, 0, 0, 0)) +
    chunk(b'IDAT', zlib.compress(b''.join(b'\x00' + b'\xff\x00\x00' * 6 for _ in range(3)))) + chunk(b'IEND', b''))
)";

// Read as the format's type and with no type at all, the document reads as
// `expected` (in OurParagraphs' form), reported as of the format's type.
void ExpectReadsAs(const std::string& bytes, const Format& format, const std::string& expected, const std::string& what) {
    // Runs the checks once with the type given and once without. The document type in the
    // attributes is compared in both rounds, so a sniffed document must also be reported as what
    // it is.
    for (const Format* as : {&format, static_cast<const Format*>(nullptr)}) {
        SCOPED_TRACE(what + (as != nullptr ? ", typed" : ", sniffed"));
        const platform::objc::AutoreleasePool pool;
        const OfficeRead read = ReadAs(bytes, as);
        // The wrapper's object is tested before its text is used, since a refused document gives
        // nil. The failure is added and the loop goes on, so a refusal of the typed read does not
        // hide the result of the sniffed one.
        if (read.text->id() == nullptr) {
            ADD_FAILURE() << "refused with error " << read.errorCode;
            continue;
        }
        EXPECT_EQ(OurParagraphs(read.text), expected);
        EXPECT_EQ(Metadata(read.attributes, &NSAttributedString::NSDocumentTypeDocumentAttribute),
                  platform::objc::StringToUTF8(Constant(format.type)));
    }
}

// Read typed and sniffed, each document reads as its oracle reads it.
TEST_F(OfficeDocumentsWithoutDisplayTest, FaultsFoundInReadingAreGoneAsTheOraclesSeeThem) {
    const testsupport::TempFolder folder;
    Python(kFindingsMaker, {folder.Path().string()});
    // The oracle's file is named apart from ours for the sake of the flat OpenDocument file:
    // pandoc's reader wants a package, so it is given the package that holds the same document. In
    // the other rows both names are the same.
    struct Finding {
        const char* fault;
        const char* file;
        const Format* format;
        const char* oracleFile;  // the same document where the oracle reads it
        const char* oracle;
    };
    const Finding findings[] = {
        {"Word 2003 XML: the text of a run inside a run", "nested-run.xml", &kWordXml, "nested-run.xml", "wordml"},
        {"docx: links as complex HYPERLINK fields, with a fragment and with a field in the result", "field-links.docx", &kDocx,
         "field-links.docx", "docx"},
        {"docx: paragraphs outdented into the margin", "outdented.docx", &kDocx, "outdented.docx", "docx"},
        {"odt: a link with a fragment in a package, the twin of the two below", "text.odt", &kOdt, "text.odt", "odt"},
        {"docx: a main part found through the package's relationships", "main-part.docx", &kDocx, "main-part.docx",
         "docx"},
        {"odt: a template", "template.ott", &kOdt, "template.ott", "odt"},
        {"odt: flat XML", "flat.fodt", &kOdt, "text.odt", "odt"},
    };
    for (const Finding& finding : findings) {
        const std::string expected = OracleParagraphs(folder / finding.oracleFile, finding.oracle);
        // If the oracle printed nothing, a reader that found nothing would agree with it. This
        // check keeps two empty results from passing as a success.
        EXPECT_NE(expected, "") << finding.fault;
        ExpectReadsAs(testsupport::TempFolder::Read(folder / finding.file), *finding.format, expected, finding.fault);
    }
}

// Repeated spaces read as many as the document says, up to a cap on what a
// document may expand to; past it the read fails with the file-too-large
// error that says why.
TEST_F(OfficeDocumentsWithoutDisplayTest, RepeatedSpacesReadUpToACapWithAClearErrorPastIt) {
    const testsupport::TempFolder folder;
    Python(kFindingsMaker, {folder.Path().string()});
    const platform::objc::AutoreleasePool pool;
    const OfficeRead ordinary = ReadAs(testsupport::TempFolder::Read(folder / "spaces.odt"), &kOdt);
    ASSERT_NE(ordinary.text->id(), nullptr);
    // The oracle here is odfpy and not the paragraph script, which folds blanks and would make one
    // space out of the 5000.
    const std::string oracle = Python(R"(
import sys
from odf import teletype, text
from odf.opendocument import load
print(teletype.extractText(load(sys.argv[1]).getElementsByType(text.P)[0]), end='')
)",
                                      {folder / "spaces.odt"});
    EXPECT_EQ(ordinary.text->StringValue().ToUTF8(), oracle);
    // One letter, 5000 spaces and one letter. The count guards the oracle itself: were it to fold
    // the spaces, the comparison above could not be trusted to show anything about them.
    EXPECT_EQ(oracle.size(), 5002u);
    // The two files pass different limits. The first asks for a repeat count of twenty digits,
    // more than 64 bits can hold, so the number must be refused and not wrapped round. The second
    // repeats a modest count of 1000 forty thousand times, where each element is harmless and just
    // the sum of 40 million is too large.
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"repeat.odt", "repeats a space more than"},
        {"expansion.odt", "expands to more than"},
    };
    for (const auto& [file, reason] : refused) {
        SCOPED_TRACE(file);
        const OfficeRead read = ReadAs(testsupport::TempFolder::Read(folder / file), &kOdt);
        EXPECT_EQ(read.text->id(), nullptr);
        EXPECT_EQ(read.errorCode, 263);  // NSFileReadTooLargeError
        EXPECT_NE(read.errorText.find(reason), std::string::npos) << read.errorText;
    }
}

// Documents of the faults found in the third round, made small: a link
// with both a relationship and an anchor, and ruby over a base text.
constexpr const char* kAnchorsAndRubyMaker = R"(
import os, sys, zipfile
from odf.opendocument import OpenDocumentText
from odf.text import A, P, Ruby, RubyBase, RubyText
out = sys.argv[1]
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PR = 'http://schemas.openxmlformats.org/package/2006/relationships'
def docx(name, body, relationships=''):
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" '
                   'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
        z.writestr('_rels/.rels', '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
                   'Target="word/document.xml"/></Relationships>' % (PR, R))
        z.writestr('word/_rels/document.xml.rels', '<Relationships xmlns="%s">%s</Relationships>' % (PR, relationships))
        z.writestr('word/document.xml', '<w:document xmlns:w="%s" xmlns:r="%s"><w:body>%s</w:body></w:document>' % (W, R, body))
def run(text):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % text
docx('anchors.docx', '<w:p><w:bookmarkStart w:id="9" w:name="mark"/>' + run('Bookmarked') + '<w:bookmarkEnd w:id="9"/>' +
     run(' and ') + '<w:hyperlink w:anchor="mark">' + run('internal') + '</w:hyperlink>' + run(' and ') +
     '<w:hyperlink r:id="rIdL" w:anchor="frag">' + run('ext+frag') + '</w:hyperlink></w:p>',
     '<Relationship Id="rIdL" Type="%s/hyperlink" Target="https://ex.org/page" TargetMode="External"/>' % R)
docx('ruby.docx', '<w:p>' + run('Ruby: ') + '<w:r><w:ruby><w:rubyPr><w:hps w:val="10"/></w:rubyPr><w:rt>' +
     run('\u304b\u3093\u3058') + '</w:rt><w:rubyBase>' + run('\u6f22\u5b57') + '</w:rubyBase></w:ruby></w:r>' +
     run(' done.') + '</w:p>')
# Link targets holding blanks, as an office suite writes a mail link's
# subject, in each format's way.
docx('blanks.docx', '<w:p><w:hyperlink r:id="rIdM">' + run('mail') + '</w:hyperlink>' + run(' ') +
     '<w:hyperlink r:id="rIdD">' + run('data') + '</w:hyperlink></w:p>',
     '<Relationship Id="rIdM" Type="%s/hyperlink" Target="mailto:someone@example.org?subject=Hi there" '
     'TargetMode="External"/><Relationship Id="rIdD" Type="%s/hyperlink" Target="data:text/plain,hello world" '
     'TargetMode="External"/>' % (R, R))
open(os.path.join(out, 'blanks.xml'), 'w').write(
    '<?xml version="1.0" encoding="UTF-8"?><w:wordDocument xmlns:w="http://schemas.microsoft.com/office/word/2003/wordml">'
    '<w:body><w:p><w:hlink w:dest="https://example.org/a b"><w:r><w:t>xml</w:t></w:r></w:hlink></w:p></w:body></w:wordDocument>')
d = OpenDocumentText()
p = P()
p.addElement(A(href='https://example.org/a b', text='odt'))
d.text.addElement(p)
d.save(os.path.join(out, 'blanks.odt'))
d = OpenDocumentText()
p = P(text='Ruby: ')
ruby = Ruby()
ruby.addElement(RubyBase(text='\u6f22\u5b57'))
ruby.addElement(RubyText(text='\u304b\u3093\u3058'))
p.addElement(ruby)
p.addText(' done.')
d.text.addElement(p)
d.save(os.path.join(out, 'ruby.odt'))
)";

// Read typed and sniffed, each reads as its oracle reads it, kept here:
// pandoc's reading of the link (docx, and the office suite's alike); the
// office suite's text export of ruby, the base alone (pandoc drops the
// base as well: "Ruby: done.").
TEST_F(OfficeDocumentsWithoutDisplayTest, LinksWithAnchorsAndRubyReadAsTheOraclesReadThem) {
    const testsupport::TempFolder folder;
    Python(kAnchorsAndRubyMaker, {folder.Path().string()});
    struct Finding {
        const char* fault;
        const char* file;
        const Format* format;
        const char* oracle;
    };
    // A link to a bookmark in the document itself has no relationship, so its target is the
    // fragment alone, #mark. With a relationship as well, the anchor follows the address as its
    // fragment. The escaped bytes in the ruby rows are the two characters of the base; the three
    // of the reading above it must not appear.
    const Finding findings[] = {
        {"docx: a link to a relationship and an anchor keeps the anchor as its fragment", "anchors.docx", &kDocx,
         "Bookmarked and [internal](#mark) and [ext+frag](https://ex.org/page#frag)"},
        {"docx: ruby reads its base", "ruby.docx", &kDocx, "Ruby: \xE6\xBC\xA2\xE5\xAD\x97 done."},
        {"odt: ruby reads its base alone", "ruby.odt", &kOdt, "Ruby: \xE6\xBC\xA2\xE5\xAD\x97 done."},
    };
    for (const Finding& finding : findings) {
        ExpectReadsAs(testsupport::TempFolder::Read(folder / finding.file), *finding.format, finding.oracle, finding.fault);
    }
}

// A link's target that holds what no URL holds raw (a blank) reads whole,
// percent-encoded, as a URL, in every format (the blank's form in a docx
// kept the link as text, of which no URL could be made, and GNUstep's RTF
// writer wrote such a link as "(null)"); written to each format it reads
// back the same.
TEST_F(OfficeDocumentsWithoutDisplayTest, LinkTargetsWithBlanksReadWholeAsUrls) {
    const testsupport::TempFolder folder;
    Python(kAnchorsAndRubyMaker, {folder.Path().string()});
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> links;
    } cases[] = {
        {"docx", testsupport::TempFolder::Read(folder / "blanks.docx"),
         {"mailto:someone@example.org?subject=Hi%20there", "data:text/plain,hello%20world"}},
        {"odt", testsupport::TempFolder::Read(folder / "blanks.odt"), {"https://example.org/a%20b"}},
        {"Word 2003 XML", testsupport::TempFolder::Read(folder / "blanks.xml"), {"https://example.org/a%20b"}},
        {"RTF", R"({\rtf1 {\field{\*\fldinst HYPERLINK "https://example.org/a b\u0001"}{\fldrslt rtf}}})",
         {"https://example.org/a%20b%01"}},
        {"HTML", R"(<html><body><a href="https://example.org/a b">html</a></body></html>)", {"https://example.org/a%20b"}},
        {"a caller's", "", {"https://example.org/%01b%20c"}},
    };
    // The links on the text, each as its URL.
    const auto links = [](const Ref<NSAttributedString>& s) {
        std::vector<std::string> found;
        for (NSUInteger at = 0; at < static_cast<NSUInteger>(s->Length());) {
            NSRange run{};
            const ::id url = Send<::id(NSUInteger, NSRange*)>(s->id(), "URLAtIndex:effectiveRange:", at, &run);
            if (url != nullptr) found.push_back(platform::objc::StringToUTF8(Send<::id>(url, "absoluteString")));
            // The next position is the end of the range or one further than the present one,
            // whichever is larger. A range that came back empty would otherwise keep the loop at
            // the same index for ever.
            at = std::max<NSUInteger>(run.location + run.length, at + 1);
        }
        return found;
    };
    // And a caller's link kept as text, a control character in it (it made
    // OpenDocument and Word 2003 XML unreadable).
    const Ref<NSMutableAttributedString> caller = New<NSMutableAttributedString>(String("link"));
    const std::u16string target = u"https://example.org/\u0001b c";
    // The value is a plain string and not a URL object, which is what a program may set by itself.
    // It holds a control character and a blank, neither of which a URL may hold raw.
    Send<void(::id, ::id, NSRange)>(caller->id(), "addAttribute:value:range:", Constant(&NSAttributedString::NSLinkAttributeName),
                                   platform::objc::MakeString(std::u16string_view(target)).Get(), NSRange{0, 4});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::objc::AutoreleasePool pool;
        const OfficeRead read = c.bytes.empty() ? OfficeRead{caller, {}, 0, ""} : ReadAs(c.bytes, nullptr);
        ASSERT_FALSE(read.text.IsNil()) << read.errorCode;
        // The caller's string is not checked before writing, as its link is still text at that
        // point; the rule is about what each format gives back after a write.
        if (!c.bytes.empty()) {
            EXPECT_EQ(links(read.text), c.links);
        }
        // RTF, RTFD and HTML are written too, so each source is carried through six formats. A
        // target must come back the same from all of them: an address that is already encoded must
        // not have its percent signs encoded a second time.
        for (void* (*type)() : {&NSAttributedString::NSRTFTextDocumentType, &NSAttributedString::NSRTFDTextDocumentType,
                                &NSAttributedString::NSHTMLTextDocumentType, kDocx.type, kOdt.type, kWordXml.type}) {
            // A Format made on the spot. WriteAs() and ReadAs() need just the type and the name,
            // so the name for pandoc is null and the extension empty.
            const Format as{"written", type, nullptr, ""};
            const OfficeRead back = ReadAs(WriteAs(read.text, as), &as);
            ASSERT_FALSE(back.text.IsNil()) << platform::objc::StringToUTF8(Constant(type));
            EXPECT_EQ(links(back.text), c.links) << platform::objc::StringToUTF8(Constant(type));
        }
    }
}

// Empty paragraphs (no runs, some with no properties either) keep the
// layout their style gives them, as python-docx, which wrote them, reads
// them back: the default style's centring, a paragraph's own right
// alignment.
TEST_F(OfficeDocumentsWithoutDisplayTest, EmptyParagraphsKeepTheLayoutOfTheirStyle) {
    const testsupport::TempFolder folder;
    // The script sets the centring on the style and not on the paragraphs, saves, and loads the
    // file again to print the alignment in force: the paragraph's own, or else its style's. The
    // line it prints is checked first, so that a change in python-docx shows there and not as a
    // fault of our reader.
    const std::string seen = Python(R"(
import sys, docx
from docx.enum.text import WD_ALIGN_PARAGRAPH
d = docx.Document()
d.styles['Normal'].paragraph_format.alignment = WD_ALIGN_PARAGRAPH.CENTER
d.add_paragraph('a')
d.add_paragraph('')
d.add_paragraph('').alignment = WD_ALIGN_PARAGRAPH.RIGHT
d.add_paragraph('b')
d.save(sys.argv[1])
read = docx.Document(sys.argv[1])
print(' '.join(str(p.alignment if p.alignment is not None else p.style.paragraph_format.alignment) for p in read.paragraphs))
)",
                                    {folder / "empty.docx"});
    EXPECT_EQ(seen, "CENTER (1) CENTER (1) RIGHT (2) CENTER (1)\n");
    const platform::objc::AutoreleasePool pool;
    const OfficeRead read = ReadAs(testsupport::TempFolder::Read(folder / "empty.docx"), &kDocx);
    ASSERT_NE(read.text->id(), nullptr);
    ASSERT_EQ(read.text->StringValue().ToUTF8(), "a\n\n\nb");
    // NSTextAlignment: centre 2, right 1; the paragraphs' ends at 1, 2, 3.
    const NSInteger expected[] = {2, 2, 2, 1, 2};
    // Index 0 is the a and index 4 the b; between them are the three line feeds. The one at 1 ends
    // the first paragraph, while those at 2 and 3 are all there is of the two empty ones, so the
    // right alignment can be seen just at 3.
    for (NSUInteger at = 0; at < 5; ++at) EXPECT_EQ(LayoutAt(read.text, at).alignment, expected[at]) << at;
}

// Small packages that stand for more than a read takes in: each is refused
// with the file-too-large error that names its cap, having read no further
// than the cap; documents short of the caps read whole.
constexpr const char* kExpansionMaker = R"(
import os, sys, zipfile
out = sys.argv[1]
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
def package(name, parts):
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        for part, data in parts:
            z.writestr(part, data)
def docx(name, body, styles=None):
    parts = [('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
             ('word/document.xml', '<w:document xmlns:w="%s"><w:body>%s</w:body></w:document>' % (W, body))]
    if styles is not None:
        parts += [('word/_rels/document.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/styles" Target="styles.xml"/></Relationships>'),
                  ('word/styles.xml', '<w:styles xmlns:w="%s">%s</w:styles>' % (W, styles))]
    package(name, parts)
def odt(name, paragraph):
    package(name, [('mimetype', 'application/vnd.oasis.opendocument.text'),
                   ('content.xml', '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                    'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
                    'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
                    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:automatic-styles>'
                    '<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/>'
                    '</style:style></office:automatic-styles><office:body><office:text><text:p>%s</text:p>'
                    '</office:text></office:body></office:document-content>' % paragraph)])
cap = 1 << 20
docx('paragraphs.docx', '<w:p/>' * 100000)
docx('paragraphs-past.docx', '<w:p/>' * (cap + 1))
# Runs of two formats in turn, one paragraph.
odt('runs.odt', '<text:span text:style-name="B">a</text:span>b' * 100000)
odt('runs-past.odt', '<text:span text:style-name="B">a</text:span>b' * (cap // 2 + 1))
docx('styles-past.docx', '<w:p/>', ''.join('<w:style w:type="character" w:styleId="s%d"/>' % i for i in range((1 << 16) + 1)))
# Bold and plain at every size: a font each.
docx('fonts-past.docx', '<w:p>' + ''.join('<w:r><w:rPr>%s<w:sz w:val="%d"/></w:rPr><w:t>x</w:t></w:r>' %
                                          ('<w:b/>' if i % 2 else '', 2 + i // 2) for i in range((1 << 12) + 1)) + '</w:p>')
)";

TEST_F(OfficeDocumentsWithoutDisplayTest, DocumentsThatExpandPastACapAreRefusedWithTheCapNamed) {
    const testsupport::TempFolder folder;
    Python(kExpansionMaker, {folder.Path().string()});
    // A file with the words its refusal must contain. The words include the number of the cap, so
    // a changed cap has to be changed here and in the script above as well.
    struct Case {
        const char* file;
        const Format* format;
        const char* refusal;  // null: reads whole
    };
    // Each refused file goes just past its limit: 1,048,577 empty paragraphs, 65,537 styles, and
    // 524,289 pairs of a bold and a plain letter, which make 1,048,578 runs. The fonts come from
    // 4,097 runs that alternate plain and bold while the size grows at every second one, so no two
    // are alike. The files that must read whole have 100,000 paragraphs and 200,000 runs.
    const Case cases[] = {
        {"paragraphs.docx", &kDocx, nullptr},
        {"paragraphs-past.docx", &kDocx, "has more than 1048576 paragraphs"},
        {"runs.odt", &kOdt, nullptr},
        {"runs-past.odt", &kOdt, "has more than 1048576 runs"},
        {"styles-past.docx", &kDocx, "defines more than 65536 styles"},
        {"fonts-past.docx", &kDocx, "uses more than 4096 distinct fonts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const platform::objc::AutoreleasePool pool;
        const OfficeRead read = ReadAs(testsupport::TempFolder::Read(folder / c.file), c.format);
        if (c.refusal != nullptr) {
            EXPECT_EQ(read.text->id(), nullptr);
            EXPECT_EQ(read.errorCode, 263);  // NSFileReadTooLargeError
            EXPECT_NE(read.errorText.find(c.refusal), std::string::npos) << read.errorText;
            continue;
        }
        ASSERT_NE(read.text->id(), nullptr) << read.errorText;
        const std::string text = read.text->StringValue().ToUTF8();
        if (c.format == &kDocx) {
            // A line feed stands between paragraphs and not after the last one, so 100,000 empty
            // paragraphs give 99,999 of them.
            EXPECT_EQ(text, std::string(99999, '\n'));
        } else {
            std::string expected;
            for (int i = 0; i < 100000; ++i) expected += "ab";
            EXPECT_EQ(text, expected);
            NSRange bold{};
            // Index 2 is the a of the second pair. Its font must cover that one letter, which
            // shows that the reader kept 200,000 separate runs and did not win its speed by
            // joining them. This is the plain effective range, so it also shows how the string
            // stores them.
            const ::id font = Send<::id(::id, NSUInteger, NSRange*)>(
                read.text->id(), "attribute:atIndex:effectiveRange:", Constant(&NSAttributedString::NSFontAttributeName),
                NSUInteger{2}, &bold);
            EXPECT_EQ(bold.location, 2);
            EXPECT_EQ(bold.length, 1) << "the runs stay apart";
            EXPECT_NE(font, nullptr);
        }
    }
}

// "before ", the attachment (released here), " after".
Ref<NSAttributedString> WithAttachment(::id attachment) {
    // Takes over the reference that the caller got from alloc. The attachment may be released once
    // attributedStringWithAttachment: has made a string that holds it; releasing it earlier could
    // free it before it is used. The two blanks around the attachment let the tests see whether
    // anything was put between them.
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("before "));
    const ::id attached = Send<::id(::id)>(CachedClass<"NSAttributedString">(), "attributedStringWithAttachment:", attachment);
    Send<void>(attachment, "release");
    Send<void(::id)>(s->id(), "appendAttributedString:", attached);
    Send<void(::id)>(s->id(), "appendAttributedString:", New<NSAttributedString>(String(" after"))->id());
    return s;
}

::id DataOf(const std::string& bytes) {
    // dataWithBytes:length: copies, so the data does not depend on the std::string afterwards. The
    // result is autoreleased and needs a pool around the call.
    return Send<::id(const void*, NSUInteger)>(CachedClass<"NSData">(), "dataWithBytes:length:", bytes.data(), bytes.size());
}

// An attachment of a file.
Ref<NSAttributedString> WithFile(const std::string& fileName, const std::string& contents) {
    const ::id wrapper = Send<::id(::id)>(Send<::id>(CachedClass<"NSFileWrapper">(), "alloc"),
                                          "initRegularFileWithContents:", DataOf(contents));
    // The file wrapper is built from contents in memory and has no path, so the preferred name is
    // the one place from which a writer can learn the file's name and extension.
    Send<void(::id)>(wrapper, "setPreferredFilename:", Text(fileName));
    const ::id attachment = Send<::id(::id)>(Send<::id>(CachedClass<"NSTextAttachment">(), "alloc"),
                                             "initWithFileWrapper:", wrapper);
    Send<void>(wrapper, "release");
    return WithAttachment(attachment);
}

// An attachment without a file, its cell showing the picture.
Ref<NSAttributedString> WithImage(const std::string& picture) {
    const ::id image = Send<::id(::id)>(Send<::id>(CachedClass<"NSImage">(), "alloc"), "initWithData:", DataOf(picture));
    // With a nil file wrapper there are no file bytes to copy into the document: a writer has to
    // get the picture from the attachment's cell. This is a different path from WithFile(), though
    // both are expected to give the same result.
    const ::id attachment = Send<::id(::id)>(Send<::id>(CachedClass<"NSTextAttachment">(), "alloc"),
                                             "initWithFileWrapper:", static_cast<::id>(nullptr));
    Send<void(::id)>(Send<::id>(attachment, "attachmentCell"), "setImage:", image);
    Send<void>(image, "release");
    return WithAttachment(attachment);
}

// What we write, the oracles read as the text meant it.
TEST_F(OfficeDocumentsWithoutDisplayTest, FaultsFoundInWritingAreGoneAsTheOraclesSeeThem) {
    const testsupport::TempFolder folder;
    Python(kFindingsMaker, {folder.Path().string()});
    const std::string red = testsupport::TempFolder::Read(folder / "red.png");
    // Holds CR, CR LF, U+2029 and LF in turn. The literal is cut after \xA9 because the f of
    // fourth is a hex digit. The oracle leaves out empty paragraphs, so it would not notice CR LF
    // read as two ends; the test of single characters, which compares the text exactly, does.
    const std::string separators = "first line\rsecond line\r\nthird line\xE2\x80\xA9" "fourth line\nfifth line";
    // The text is kept as a function, so each round makes a fresh string inside its own
    // autorelease pool instead of carrying one across pools.
    struct Finding {
        const char* fault;
        std::function<Ref<NSAttributedString>()> text;
        const char* expected;
    };
    // The picture is 6 by 3 pixels and is expected at 6 by 3 points, one point to a pixel. For the
    // text file nothing at all is written, which leaves the two blanks around it; the oracle folds
    // them, so the result reads before after with a single space.
    const Finding findings[] = {
        {"every paragraph separator ends a paragraph", [&] { return New<NSAttributedString>(String(separators)); },
         "first line\nsecond line\nthird line\nfourth line\nfifth line"},
        {"an attached picture file is written as the picture", [&] { return WithFile("red.png", red); },
         "before ![6x3 png 6x3pt] after"},
        {"an attachment's picture without a file is written as the picture", [&] { return WithImage(red); },
         "before ![6x3 png 6x3pt] after"},
        {"an attached file that is no picture is written as nothing", [&] { return WithFile("notes.txt", "words"); },
         "before after"},
    };
    const std::vector<std::pair<const Format*, const char*>> formats = {
        {&kDocx, "docx"}, {&kOdt, "odt"}, {&kWordXml, "wordml"}};
    for (const Finding& finding : findings) {
        for (const auto& [format, oracle] : formats) {
            SCOPED_TRACE(std::string(finding.fault) + ", " + format->name);
            const platform::objc::AutoreleasePool pool;
            const std::string path = folder.Write(std::string("ours.") + format->extension, WriteAs(finding.text(), *format));
            // Both attachment rows go through the pixels, the type and the size that the oracle
            // takes from the written file, so a picture saved in another format or stretched would
            // fail.
            EXPECT_EQ(OracleParagraphs(path, oracle), finding.expected);
        }
    }
}

// Bold, italic, size and family reach the complex (Arabic) and East Asian
// (Japanese) scripts too, as python-docx, odfpy and the Word 2003 XML show
// them.
TEST_F(OfficeDocumentsWithoutDisplayTest, RunPropertiesReachEveryScript) {
    const Ref<NSMutableAttributedString> s =
        New<NSMutableAttributedString>(String("Latin \xE6\x97\xA5\xE6\x9C\xAC \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"));
    // The trait number 3 is bold and italic together, 2 and 1. One font covers Latin, Japanese and
    // Arabic, yet these formats keep separate properties for each kind of script, so a writer that
    // sets just the plain ones leaves the other two scripts in the default look.
    const ::id font = Send<::id(::id, unsigned, int, float)>(Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager"),
                                                             "fontWithFamily:traits:weight:size:", Text("DejaVu Sans"),
                                                             3u, 5, 20.0f);
    s->AddAttribute(String("NSFontAttributeName"), Variant(New<NSObject>(font, false)), NSRange{0, s->Length()});
    const std::vector<std::pair<const Format*, const char*>> cases = {
        {&kDocx, R"(
import sys, docx
from docx.oxml.ns import qn
f = docx.Document(sys.argv[1]).paragraphs[0].runs[0].font
complex_size = f.element.rPr.find(qn('w:szCs'))
fonts = f.element.rPr.rFonts
print(f.bold, f.cs_bold, f.italic, f.cs_italic, f.size.pt, complex_size.get(qn('w:val')) if complex_size is not None else None,
      fonts.get(qn('w:ascii')), fonts.get(qn('w:eastAsia')), fonts.get(qn('w:cs')))
)"},
        {&kOdt, R"(
import sys
from odf.opendocument import load
from odf.style import TextProperties
p = load(sys.argv[1]).automaticstyles.getElementsByType(TextProperties)[0]
get = lambda ns, name: p.getAttrNS(ns, name)
FO, STYLE = 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0', 'urn:oasis:names:tc:opendocument:xmlns:style:1.0'
print(get(FO, 'font-weight'), get(STYLE, 'font-weight-asian'), get(STYLE, 'font-weight-complex'),
      get(FO, 'font-style'), get(STYLE, 'font-style-asian'), get(STYLE, 'font-style-complex'),
      get(FO, 'font-size'), get(STYLE, 'font-size-asian'), get(STYLE, 'font-size-complex'),
      get(STYLE, 'font-name'), get(STYLE, 'font-name-asian'), get(STYLE, 'font-name-complex'))
)"},
        {&kWordXml, R"(
import sys
import xml.etree.ElementTree as ET
W = '{http://schemas.microsoft.com/office/word/2003/wordml}'
p = ET.parse(sys.argv[1]).getroot().find('.//' + W + 'rPr')
fonts = p.find(W + 'rFonts')
value = lambda name: p.find(W + name).get(W + 'val') if p.find(W + name) is not None else None
print(*[p.find(W + name) is not None for name in ('b', 'b-cs', 'i', 'i-cs')], value('sz'), value('sz-cs'),
      fonts.get(W + 'ascii'), fonts.get(W + 'fareast'), fonts.get(W + 'cs'))
)"},
    };
    // Keyed by extension, and looked up with at(), which throws for a format without a row instead
    // of comparing with an empty string. The number 40 is 20 points counted in half-points, as
    // both Word formats store sizes, while python-docx has turned its first one into points and
    // OpenDocument writes the unit.
    const std::map<std::string, std::string> expected = {
        {"docx", "True True True True 20.0 40 DejaVu Sans DejaVu Sans DejaVu Sans\n"},
        {"odt", "bold bold bold italic italic italic 20pt 20pt 20pt DejaVu Sans DejaVu Sans DejaVu Sans\n"},
        {"xml", "True True True True 40 40 DejaVu Sans DejaVu Sans DejaVu Sans\n"},
    };
    const testsupport::TempFolder folder;
    for (const auto& [format, oracle] : cases) {
        SCOPED_TRACE(format->name);
        const platform::objc::AutoreleasePool pool;
        const std::string path = folder.Write(std::string("ours.") + format->extension, WriteAs(s, *format));
        EXPECT_EQ(Python(oracle, {path}), expected.at(format->extension));
    }
}

// --- Word 97 (.doc) ---

const Format kWord97{"Word 97", &NSAttributedString::NSDocFormatTextDocumentType, nullptr, "doc"};

// A .doc made by the tests' own fixture maker from a JSON description.
std::string Word97(const testsupport::TempFolder& folder, const std::string& description) {
    // The same name is used for each call, so a second document made in one folder takes the place
    // of the first. The bytes are read back at once and returned, which makes that harmless to the
    // caller.
    const std::string path = folder / "made.doc";
    RunTool({"/usr/bin/python3", HOSTBIND_WORD97_MAKER, path, description});
    return testsupport::TempFolder::Read(path);
}

// Runs, bold, italic, underline, strike-through, colour, font families and
// sizes, alignment, a tab, characters past Latin-1 and markup signs, an
// empty paragraph.
const char* const kWord97Sample = R"({"fonts": ["Times New Roman", "DejaVu Sans", "DejaVu Serif"],
 "paragraphs": [
  {"runs": [{"text": "plain "}, {"text": "bold", "bold": true}, {"text": " "},
            {"text": "both", "bold": true, "italic": true}, {"text": " "}, {"text": "italic", "italic": true},
            {"text": " "}, {"text": "under", "underline": true}, {"text": " gone", "strike": true},
            {"text": " red", "color": 6}, {"text": " big", "size": 40, "font": 1}, {"text": " serif", "font": 2}]},
  {"align": 1, "runs": [{"text": "centred caf\u00e9 \u20ac <&>\tx"}]},
  {"runs": []},
  {"align": 2, "runs": [{"text": "right", "bold": true}]}]})";

// The paragraphs' texts.
std::vector<std::string> Paragraphs(const std::string& text) {
    // Starts with one paragraph, so a text with n line feeds gives n + 1 entries: an empty text
    // gives one empty entry, and a final line feed an empty one at the end. Callers that compare
    // with a tool's output deal with such entries themselves.
    std::vector<std::string> paragraphs(1);
    for (const char c : text) {
        if (c == '\n') paragraphs.emplace_back();
        else paragraphs.back() += c;
    }
    return paragraphs;
}

// Blanks collapsed and trimmed: antiword lays paragraphs out with spaces.
std::string Collapsed(const std::string& text) {
    // Adds a blank just after something that is not one, which drops those at the front, and then
    // takes off a single one at the end. Line feeds are not treated as blanks: the text is
    // expected to be one paragraph already.
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Each paragraph as AbiWord's markup shows it (wvAbw's): its alignment,
// then its text cut where the run properties change, each piece with the
// properties in force ("font-weight:bold;font-style:italic").
std::vector<std::string> AbiParagraphs(const std::string& abw) {
    std::vector<std::string> paragraphs;
    // Paragraphs are looked for after the opening section tag, so that markup in the head of the
    // file is passed over. Without a section the position is the end of the text, no paragraph is
    // found and the list comes back empty.
    const size_t section = abw.find("<section");
    size_t at = section == std::string::npos ? abw.size() : abw.find('>', section);
    while ((at = abw.find("<p", at)) != std::string::npos) {
        const size_t open = abw.find('>', at);
        const std::string head = abw.substr(at, open - at);
        const size_t alignment = head.find("text-align:");
        // The value begins 11 characters on, the length of text-align:, and is taken up to the
        // next quote, so it is right when the alignment is the last property in its attribute. A
        // paragraph that names none counts as left.
        std::string line = alignment == std::string::npos ? "left" : head.substr(alignment + 11, head.find('"', alignment) - alignment - 11);
        // A stack, because the c elements nest: an inner one adds its properties to those around
        // it, and its closing tag takes just those away. The properties in force are the whole
        // stack joined by semicolons.
        std::vector<std::string> props;
        std::string current, piece;
        at = open + 1;
        const auto flush = [&] {
            if (!piece.empty()) line += " [" + piece + "|" + current + "]";
            piece.clear();
        };
        while (at < abw.size() && abw.compare(at, 4, "</p>") != 0) {
            if (abw.compare(at, 10, "<c props=\"") == 0) {
                const size_t end = abw.find('"', at + 10);
                flush();
                props.push_back(abw.substr(at + 10, end - at - 10));
                at = abw.find('>', end) + 1;
            } else if (abw.compare(at, 4, "</c>") == 0) {
                flush();
                if (!props.empty()) props.pop_back();
                at += 4;
            } else {
                // The joined stack is worked out for each character and the piece is closed when
                // it changes, before the new character is added; doing it the other way round
                // would put that character under the old properties. The opening and closing tags
                // close a piece too.
                std::string joined;
                for (const std::string& p : props) joined += (joined.empty() ? "" : ";") + p;
                if (joined != current) flush();
                current = joined;
                if (abw[at] != '\r') piece += abw[at];  // the paragraph mark, shown
                ++at;
            }
        }
        flush();
        paragraphs.push_back(line);
        at += 4;
    }
    return paragraphs;
}

// The same from our attributed string (its runs as Runs() shows them).
std::vector<std::string> OurAbiParagraphs(const Ref<NSAttributedString>& s) {
    // Indexed by the alignment number: 0 left, 1 right, 2 centre, 3 justified, and 4, the natural
    // one, which is shown as left because the markup has no word for it.
    static const char* const kAlignments[] = {"left", "right", "center", "justify", "left"};
    std::vector<std::pair<std::string, std::string>> pieces;  // text, properties
    for (const std::string& run : Runs(s)) {
        // Splits a line of Runs() at its last quote, so quotes inside the text do no harm. The
        // blank added to the flags lets each mark be looked for with a blank on both sides: a line
        // ending in b i 10pt gives font-weight:bold;font-style:italic. The properties must be
        // added in the order the markup uses, as they are compared as one string.
        const size_t close = run.rfind('"');
        const std::string flags = run.substr(close + 1) + " ";
        std::string props;
        const auto add = [&](const std::string& p) { props += (props.empty() ? "" : ";") + p; };
        if (flags.find(" b ") != std::string::npos) add("font-weight:bold");
        if (flags.find(" i ") != std::string::npos) add("font-style:italic");
        if (flags.find(" u ") != std::string::npos) add("text-decoration:underline");
        if (flags.find(" s ") != std::string::npos) add("text-decoration:line-through");
        const size_t hash = flags.find(" #");
        if (hash != std::string::npos) {
            std::string hex = flags.substr(hash + 2, 6);
            // Runs() prints colours in capitals and the markup has them in small letters without
            // the sign, so #FF0000 becomes color:ff0000. The cast to unsigned char is what tolower
            // needs for its argument.
            for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            add("color:" + hex);
        }
        pieces.emplace_back(run.substr(1, close - 1), props);
    }
    std::vector<std::string> paragraphs;
    std::string current, piece;
    NSUInteger at = 0;
    const auto start = [&] {
        // The position is held to the last character, because after a final line feed it equals
        // the length and reading a style there would raise. For an empty string there is no
        // character to ask, and -1 leads to left.
        const NSInteger alignment = s->Length() > 0 ? LayoutAt(s, std::min<NSUInteger>(at, s->Length() - 1)).alignment : -1;
        paragraphs.push_back(kAlignments[alignment >= 0 && alignment <= 4 ? alignment : 0]);
    };
    const auto flush = [&] {
        if (!piece.empty()) paragraphs.back() += " [" + piece + "|" + current + "]";
        piece.clear();
    };
    start();
    for (const auto& [text, props] : pieces) {
        for (const char c : text) {
            if (c == '\n') {
                // The order matters: the piece goes to the paragraph that is ending, then the
                // position moves past the line feed, and then start() reads the alignment at the
                // first character of the next one.
                flush();
                ++at;
                start();
                continue;
            }
            if (props != current) flush();
            current = props;
            piece += c;
            // UTF-16 units: one per character but those past U+FFFF.
            const auto byte = static_cast<unsigned char>(c);
            // The text is walked in UTF-8 bytes while the position counts UTF-16 units for
            // LayoutAt(). Bytes of the form 10xxxxxx continue a character and add nothing, a first
            // byte of F0 or more adds 2, and any other adds 1: the three bytes of the euro sign
            // add 1, the four of an emoji 2.
            if ((byte & 0xC0) != 0x80) at += byte >= 0xF0 ? 2 : 1;
        }
    }
    flush();
    return paragraphs;
}

// Fields (a link's, a page number inside a link's text, a page number, an
// index and a contents entry that show nothing, a date), character styles
// over a paragraph style (one under a run's own size), and a note's and a
// header's stories after the main text.
const char* const kWord97Fields = R"({"fonts": ["Times New Roman", "DejaVu Sans"],
 "styles": [{"name": "Big", "size": 28, "font": 1}, {"name": "Strong", "character": true, "bold": true},
            {"name": "Link", "character": true, "underline": true, "color": 2}],
 "paragraphs": [
  {"style": 0, "runs": [{"text": "Big then "}, {"text": "strong", "style": 1}, {"text": " and "},
                        {"text": "small strong", "style": 1, "size": 16}, {"text": "."}]},
  {"runs": [{"text": "See "},
            {"field": " HYPERLINK \"https://example.org/a?b=1\" ", "result": [{"text": "the site", "style": 2}]},
            {"text": " or "}, {"field": " HYPERLINK \\l \"place\" ", "result": [{"text": "there"}]}, {"text": ", "},
            {"field": " hyperlink \\o \"a \\\"tip\\\"\" \"https://example.org/p\" \\n ",
             "result": [{"text": "page "}, {"field": " PAGE ", "result": [{"text": "7"}]}]},
            {"text": ", "}, {"field": " PAGE ", "result": [{"text": "3"}]},
            {"field": " XE \"entry\" "}, {"field": " TC \"contents\" \\l 1 "},
            {"text": " on "}, {"field": " DATE \\@ \"d MMMM yyyy\" ", "result": [{"text": "1 May 2024"}]},
            {"text": "."}]}],
 "footnotes": [{"runs": [{"text": "A note."}]}],
 "headers": [{"runs": [{"text": "Header "}, {"field": " PAGE ", "result": [{"text": "1"}]}]}]})";

// One fixture with what every reader makes of it. The tools differ in what they show, so the row
// records where they part from us instead of bending our text to theirs.
struct Word97Case {
    const char* what;
    const char* description;
    std::string text;  // the main text
    // What antiword prints past the main text: the notes' story.
    std::vector<std::string> antiwordAfterText;
    // Whether catdoc and wvAbw read it as we do: catdoc shows fields'
    // codes, wvAbw appends the other stories to the main text and takes a
    // link's first switch for its address.
    bool catdocAndAbiWord;
    // Runs as Runs() shows them with their family, found by their start.
    std::vector<std::string> runs;
};

// What we read matches what antiword and catdoc read (text, paragraphs)
// and what wvAbw shows of the runs and alignment; sizes, families and links
// (no tool here prints the first two) match the fixture's description.
TEST_F(OfficeDocumentsWithoutDisplayTest, Word97ReadsAsTheOraclesSeeIt) {
    // Sizes in the descriptions are half-points: 40 reads as 20pt, 28 as 14pt and 16 as 8pt, and a
    // run without a size as 10pt. The colour numbers 6 and 2 read as red and blue. A font the
    // document calls Times New Roman is expected under the family Liberation Serif. The page
    // number inside a link's result takes on that link, which is why page 7 is one run.
    const std::vector<Word97Case> cases = {
        {"runs, colours, families, alignment", kWord97Sample,
         "plain bold both italic under gone red big serif\ncentred caf\xC3\xA9 \xE2\x82\xAC <&>\tx\n\nright", {}, true,
         {"\" big\" 20pt DejaVu Sans", "\" serif\n\" 10pt DejaVu Serif", "\"plain \" 10pt Liberation Serif"}},
        {"fields, character styles, notes and headers", kWord97Fields,
         "Big then strong and small strong.\nSee the site or there, page 7, 3 on 1 May 2024.",
         {"A note."}, false,
         {"\"Big then \" 14pt DejaVu Sans", "\"strong\" b 14pt DejaVu Sans", "\"small strong\" b 8pt DejaVu Sans",
          "\"the site\" u #0000FF 10pt Liberation Serif -> https://example.org/a?b=1",
          "\"there\" 10pt Liberation Serif -> #place", "\"page 7\" 10pt Liberation Serif -> https://example.org/p",
          "\", 3 on 1 May 2024.\" 10pt Liberation Serif"}},
    };
    for (const Word97Case& row : cases) {
        SCOPED_TRACE(row.what);
        const platform::objc::AutoreleasePool pool;
        const testsupport::TempFolder folder;
        const std::string bytes = Word97(folder, row.description);
        const std::string path = folder.Write("sample.doc", bytes);
        for (const Format* as : {&kWord97, static_cast<const Format*>(nullptr)}) {
            SCOPED_TRACE(as != nullptr ? "typed" : "sniffed");
            const OfficeRead read = ReadAs(bytes, as);
            ASSERT_FALSE(read.text.IsNil()) << read.errorCode;
            const std::string text = read.text->StringValue().ToUTF8();
            EXPECT_EQ(text, row.text);
            EXPECT_EQ(Metadata(read.attributes, &NSAttributedString::NSDocumentTypeDocumentAttribute),
                      platform::objc::StringToUTF8(Constant(&NSAttributedString::NSDocFormatTextDocumentType)));

            std::vector<std::string> antiword;
            // The width 0 turns off line wrapping, so each paragraph is one line of output and can
            // be split with Paragraphs(). Blanks are folded on both sides since the tool uses them
            // to lay out alignment.
            for (const std::string& line : Paragraphs(RunTool({"/usr/bin/antiword", "-m", "UTF-8.txt", "-w", "0", path}))) {
                antiword.push_back(Collapsed(line));
            }
            std::vector<std::string> ours;
            for (const std::string& paragraph : Paragraphs(text)) ours.push_back(Collapsed(paragraph));
            while (!antiword.empty() && antiword.back().empty()) antiword.pop_back();
            while (!antiword.empty() && antiword.front().empty()) antiword.erase(antiword.begin());
            // The notes are added to our side, as the tool prints them after the main text and we
            // leave them out. It is done after the empty lines at the tool's two ends have been
            // removed.
            ours.insert(ours.end(), row.antiwordAfterText.begin(), row.antiwordAfterText.end());
            EXPECT_EQ(ours, antiword);

            if (row.catdocAndAbiWord) {
                // catdoc keeps tabs and leaves out empty paragraphs.
                std::vector<std::string> catdoc, ourFilled;
                // Empty lines are dropped from the tool's output and from ours alike, while tabs
                // are kept and compared, which the check before this one cannot do because it
                // folds them.
                for (const std::string& line : Paragraphs(RunTool({"/usr/bin/catdoc", "-d", "utf-8", "-w", path}))) {
                    if (!line.empty()) catdoc.push_back(line);
                }
                for (const std::string& paragraph : Paragraphs(text)) {
                    if (!paragraph.empty()) ourFilled.push_back(paragraph);
                }
                EXPECT_EQ(ourFilled, catdoc);

                // wvAbw's own command, its pictures' folder in ours.
                const std::string abw =
                    RunTool({"/usr/bin/wvWare", "-x", "/usr/share/wv/wvAbw.xml", "-d", folder.Path().string(), path});
                EXPECT_EQ(OurAbiParagraphs(read.text), AbiParagraphs(abw));
            }

            const std::vector<std::string> runs = Runs(read.text, true);
            for (const std::string& expected : row.runs) {
                // The text up to, but without, its closing quote serves as the key, so a run is
                // found even when more text follows in it. The full line is then compared, which
                // makes a failure show the run as it is; none stands for a run that was not found
                // at all.
                const std::string start = expected.substr(0, expected.find('"', 1));
                const auto found = std::find_if(runs.begin(), runs.end(),
                                                [&](const std::string& run) { return run.rfind(start, 0) == 0; });
                EXPECT_EQ(found != runs.end() ? *found : "none", expected) << ::testing::PrintToString(runs);
            }
        }
        // The doc-format reader reads the same.
        Ref<NSDictionary> attributes;
        // The older entry point for this one format, which takes no options and reports no error.
        // It must give the same text as the general reader and fill in the attributes.
        const Ref<NSAttributedString> direct = NSAttributedString::CreateFromDocFormat(OfficeBytes(bytes), attributes);
        ASSERT_FALSE(direct.IsNil());
        EXPECT_EQ(direct->StringValue().ToUTF8(), row.text);
        EXPECT_FALSE(attributes.IsNil());
    }
}

// Each paragraph of a pandoc document (its JSON) as the pieces of text
// that differ in emphasis or link: "text{b,i,-> address}"; notes and
// other blocks' contents left out.
constexpr const char* kPandocPieces = R"(
import json, sys
def walk(inlines, flags, out):
    for node in inlines:
        kind, content = node['t'], node.get('c')
        if kind == 'Str': out.append((content, flags))
        elif kind in ('Space', 'SoftBreak'): out.append((' ', flags))
        elif kind == 'LineBreak': out.append(('\u2028', flags))
        elif kind == 'Strong': walk(content, flags | {'b'}, out)
        elif kind == 'Emph': walk(content, flags | {'i'}, out)
        elif kind == 'Link': walk(content[1], flags | {'-> ' + content[2][0]}, out)
        elif kind in ('Underline', 'Span', 'SmallCaps', 'Strikeout', 'Superscript', 'Subscript'):
            walk(content[-1], flags, out)
for block in json.load(open(sys.argv[1]))['blocks']:
    if block['t'] not in ('Para', 'Plain'): continue
    pieces = []
    walk(block['c'], frozenset(), pieces)
    line, last = '', None
    for text, flags in pieces:
        if flags != last and last: line += '{' + ','.join(sorted(last)) + '}'
        line += ('|' if flags != last and line else '') + text
        last = flags
    if last: line += '{' + ','.join(sorted(last)) + '}'
    print(line)
)";

// The same of our attributed string, from its runs as Runs() shows them.
std::vector<std::string> OurPandocPieces(const Ref<NSAttributedString>& s) {
    // Builds each paragraph by cutting where the emphasis or the link changes: a bold word
    // followed by plain text gives bold{b}| and then the text. A change of size, colour or family
    // alone makes no cut, because pandoc's document does not tell of them.
    std::vector<std::string> paragraphs(1);
    std::string last;
    const auto close = [&] {
        if (!last.empty()) paragraphs.back() += "{" + last + "}";
    };
    for (const std::string& run : Runs(s)) {
        const size_t end = run.rfind('"');
        const std::string rest = run.substr(end + 1);
        std::vector<std::string> flags;
        if ((rest + " ").find(" b ") != std::string::npos) flags.push_back("b");
        if ((rest + " ").find(" i ") != std::string::npos) flags.push_back("i");
        const size_t link = rest.find(" -> ");
        if (link != std::string::npos) flags.push_back("-> " + rest.substr(link + 4));
        // The script sorts its marks as well, so both sides list a set in the same order. A link
        // sorts before b and i, since its mark begins with a hyphen.
        std::sort(flags.begin(), flags.end());
        std::string joined;
        for (const std::string& flag : flags) joined += (joined.empty() ? "" : ",") + flag;
        for (const char c : run.substr(1, end - 1)) {
            // Closes the marks of this paragraph and forgets them, so that the next character
            // opens them anew, even within the same run. Were they kept, a bold run over two
            // paragraphs would have its marks on the second one just at its end and without a
            // fresh start.
            if (c == '\n') {
                close();
                paragraphs.emplace_back();
                last.clear();
                continue;
            }
            if (joined != last) {
                close();
                if (!paragraphs.back().empty()) paragraphs.back() += "|";
                last = joined;
            }
            paragraphs.back() += c;
        }
    }
    close();
    return paragraphs;
}

// Documents an office suite saved as Word 97 read as pandoc reads the same
// suite's own export of them to Office Open XML: the main text alone,
// fields' results with their links, character styles over paragraph
// styles (sizes and families as that export's styles give them).
TEST_F(OfficeDocumentsWithoutDisplayTest, Word97FromAnOfficeSuiteReadsAsItsOwnExport) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"link-note", {"\"the site\" u #000080 12pt Liberation Serif -> https://example.org/x"}},
        {"charstyle", {"\"Plain 14pt then \" 14pt Liberation Sans", "\"styled bold\" b 14pt Liberation Sans"}},
    };
    for (const auto& [name, expectedRuns] : cases) {
        SCOPED_TRACE(name);
        const platform::objc::AutoreleasePool pool;
        const testsupport::TempFolder folder;
        const std::string fixtures = HOSTBIND_OFFICE_FIXTURES;
        const OfficeRead read = ReadAs(testsupport::TempFolder::Read(fixtures + "/" + name + ".doc"), &kWord97);
        ASSERT_FALSE(read.text.IsNil()) << read.errorCode;
        // Pandoc reads the suite's Office Open XML export of the same document, not the .doc file
        // itself, so the comparison is between our reading of one file and pandoc's of its twin.
        const std::string json = folder.Write("export.json", RunTool({"/usr/bin/pandoc", "-f", "docx", "-t", "json",
                                                                      fixtures + "/lo-" + name + ".docx"}));
        std::string pieces = Python(kPandocPieces, {json});
        // Removes the one line feed that the last print adds. More must not be removed, since an
        // empty paragraph at the end is a line of its own and is compared.
        if (!pieces.empty() && pieces.back() == '\n') pieces.pop_back();
        EXPECT_EQ(OurPandocPieces(read.text), Paragraphs(pieces));
        const std::vector<std::string> runs = Runs(read.text, true);
        for (const std::string& expected : expectedRuns) {
            // Here the whole line must match, family and size included, unlike in the test above
            // where a run is found by the start of its text.
            EXPECT_TRUE(std::find(runs.begin(), runs.end(), expected) != runs.end())
                << expected << " in " << ::testing::PrintToString(runs);
        }
    }
}

// libwv trusts the file: damaged documents are read apart from us, and
// whatever it makes of them, we answer a document or nil with the
// unreadable-data error, never a crash or a hang.
TEST_F(OfficeDocumentsWithoutDisplayTest, DamagedWord97DocumentsAreRefusedOrRead) {
    const testsupport::TempFolder folder;
    const std::string good = Word97(folder, kWord97Sample);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"one byte", "x"},
        {"a compound file's signature alone", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)},
        {"an Office Open XML package's start", "PK\x03\x04"},
    };
    // Cuts the good file at every multiple of 512 bytes, the sector size of such files, so each
    // piece ends cleanly between two sectors and lacks all that follow. The first cut, at 0, is an
    // empty file again.
    for (size_t cut = 0; cut < good.size(); cut += 512) cases.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
    // A fixed seed makes the damaged files the same in every run, so a failure can be repeated
    // from its name alone.
    uint32_t seed = 12345;
    // The comma first steps the generator and then returns 24 bits taken from above its lowest
    // byte, as the low bits of such a generator repeat in short cycles. Arithmetic on the unsigned
    // seed wraps round, which it relies on.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (int i = 0; i < 24; ++i) {
        std::string flipped = good;
        // The first 512 bytes, the file's header, are left intact so that the damage falls on what
        // comes behind it. In an assignment the right side is evaluated first, so the new byte is
        // drawn before its place; swapping the two draws would make different files.
        for (int n = 0; n < 4; ++n) flipped[512 + next() % (good.size() - 512)] = static_cast<char>(next() & 0xFF);
        cases.emplace_back("flipped " + std::to_string(i), flipped);
    }
    std::string noise(good.size(), '\0');
    for (char& c : noise) c = static_cast<char>(next() & 0xFF);
    cases.emplace_back("noise", noise);
    int refused = 0;
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const platform::objc::AutoreleasePool pool;
        const OfficeRead read = ReadAs(bytes, &kWord97);
        // Either outcome is accepted here, since a few changed bytes may well leave a readable
        // document. What is fixed is that a refusal carries the unreadable-data code and that the
        // loop gets to its end.
        if (read.text->id() == nullptr) {
            EXPECT_EQ(read.errorCode, 259);
            ++refused;
        }
    }
    // A lower bound, so the test does not pass with a reader that calls everything a document. It
    // leaves room for changed bytes that happen to do no harm.
    EXPECT_GE(refused, 12);
    // What libwv does with these was measured: cut inside its streams the
    // file crashes it; noise behind an intact header and directory keeps it
    // busy past any deadline, and so does a fuzzer's 5 KB file (its first
    // byte chose the format), which also asks for gigabytes.
    const std::string finding =
        testsupport::TempFolder::Read(std::string(HOSTBIND_FUZZ_FINDINGS) + "/office_document/word97-runs-to-deadline");
    // Unlike the cases above, these three must be refused: the library cannot get through them,
    // and that has to come back as an ordinary error. The second keeps the first three sectors and
    // puts noise behind them. The last drops the leading byte, and the min keeps substr from
    // throwing should the file be empty.
    const std::vector<std::pair<std::string, std::string>> measured = {
        {"crashes libwv", good.substr(0, 4608)},
        {"hangs libwv", good.substr(0, 1536) + noise},
        {"a fuzzer's finding that keeps libwv busy", finding.substr(std::min<size_t>(1, finding.size()))},
    };
    for (const auto& [what, bytes] : measured) {
        SCOPED_TRACE(what);
        const platform::objc::AutoreleasePool pool;
        const OfficeRead read = ReadAs(bytes, &kWord97);
        EXPECT_EQ(read.text->id(), nullptr);
        EXPECT_EQ(read.errorCode, 259);
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
