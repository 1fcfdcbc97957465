// The inputs fuzzing found that broke a reader (fuzz/regressions/), each
// through the call that reached the fault, with the sound answer it gets
// now; and the cases around each mend.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/system/NSFileWrapper.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSCharacterSet.h"
#include "framework/core/Exceptions.h"
#include "framework/gui/Picture.h"
#include "platform/cg/CoreGraphics.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/gnustep/gui/RtfMend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/FuzzInputs.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSAttributedString;
using Cocoa::NSBitmapImageRep;
using Cocoa::NSData;
using Cocoa::NSDictionary;
using framework::New;
using framework::Ref;
using framework::String;
using hostbind_test::FuzzInput;
namespace objc = platform::objc;

Ref<NSData> Data(const std::string& bytes) { return New<NSData>(String::FromBytes(bytes)); }

// The harnesses' inputs start with a byte that chooses the reader.
Ref<NSData> AfterSelector(const std::string& input) { return Data(input.substr(1)); }

class FuzzFindings : public ::testing::Test {
protected:
    void SetUp() override { platform::gnustep::gui::EnsureFontBackend(); }
    const objc::AutoreleasePool pool_;
};

// The text of an attributed string with its links: "a[b -> x]c".
std::string TextWithLinks(const Ref<NSAttributedString>& read) {
    if (read.IsNil()) return "(nil)";
    const ::id text = read->id();
    const ::id characters = objc::Send<::id>(text, "string");
    const auto length = objc::Send<objc::NSUInteger>(text, "length");
    const ::id key = objc::MakeString("NSLink").Detach();
    std::string shown;
    for (objc::NSUInteger at = 0; at < length;) {
        Cocoa::NSRange run{};
        const ::id link = objc::Send<::id(::id, objc::NSUInteger, Cocoa::NSRange*)>(
            text, "attribute:atIndex:effectiveRange:", key, at, &run);
        const std::string part =
            objc::StringToUTF8(objc::Send<::id(Cocoa::NSRange)>(characters, "substringWithRange:", run));
        shown += link == nullptr ? part : "[" + part + " -> " + objc::StringToUTF8(objc::Send<::id>(link, "description")) + "]";
        at = static_cast<objc::NSUInteger>(run.location + run.length);
    }
    objc::Send<void>(key, "release");
    return shown;
}

// The mended RTF with each link's text shown as "[target:text]" in place
// of its markers.
std::string ShownMended(const platform::gnustep::gui::MendedRtf& mended) {
    std::string rtf = mended.rtf;
    const auto marker = [](char16_t unit) { return "{\\u" + std::to_string(static_cast<long>(unit) - 65536) + "}"; };
    if (mended.links.empty()) return rtf;
    const std::string start = marker(mended.linkStart);
    const std::string end = marker(mended.linkEnd);
    for (size_t link = 0, at = rtf.find(start); at != std::string::npos; at = rtf.find(start)) {
        rtf.replace(at, start.size(), "[" + (link < mended.links.size() ? mended.links[link++] : "?") + ":");
    }
    for (size_t at = rtf.find(end); at != std::string::npos; at = rtf.find(end)) rtf.replace(at, end.size(), "]");
    return rtf;
}

TEST_F(FuzzFindings, FieldsReachGnustepInTheOneShapeItReads) {
    // Nothing to read in either: refused (nil).
    for (const char* name : {"empty-field-groups-gnustep-rtf", "leading-empty-group-field-gnustep-rtf"}) {
        EXPECT_EQ(TextWithLinks(NSAttributedString::CreateFromRTF(AfterSelector(FuzzInput("attributed_string/" + std::string(name))))),
                  "(nil)")
            << name;
    }
    // Every field becomes its result, a link's between the markers of a
    // link's text (shown here as "[target:text]"), its target kept for
    // after the parse; a field without a result, or cut short, goes whole.
    // The text around stays, and the link is the one the field's code
    // names.
    struct Case {
        const char* rtf;
        const char* mended;
        const char* read;
    };
    const Case cases[] = {
        {R"({\rtf1 a{\field{\*\fldinst HYPERLINK "x"}{\fldrslt b}}c})",
         R"({\rtf1 a{[x:b]}c})", "a[b -> x]c"},
        {R"({\rtf1 a{\field{}{\*\fldinst HYPERLINK "x"}{\fldrslt b}}c})",
         R"({\rtf1 a{[x:b]}c})", "a[b -> x]c"},
        {R"({\rtf{\field{}{\fldinst"}{\fldrslt}}})", R"({\rtf{}})", "(nil)"},
        {R"({\rtf1 a{\field{}{}}c})", R"({\rtf1 ac})", "ac"},
        {R"({\rtf1 a{\field{\fldrslt b}{\*\fldinst x}}c})", R"({\rtf1 a{b}c})", "abc"},
        {R"({\rtf1 a{\field{\*\fldinst x}}c})", R"({\rtf1 ac})", "ac"},
        {R"({\rtf1 a{\field})", R"({\rtf1 a)", "(nil)"},
        {R"({\rtf{\field{}{})", R"({\rtf )", "(nil)"},
        {R"({\rtf1 a{\field{\*\fldinst PAGE}{\fldrslt \}}}c})", R"({\rtf1 a{\}}c})", "a}c"},
        {R"({\rtf1 a{\field{\*\fldinst \{x\}}{\fldrslt b}}c})", R"({\rtf1 a{b}c})", "abc"},
        {R"({\rtf1 a{\field{\*\fldinst }{\fldrslt b}}c})", R"({\rtf1 a{b}c})", "abc"},
        {R"({\rtf1 a{\field\fldedit{\*\fldinst HYPERLINK "x"}x{\fldrslt b}{}}c})",
         R"({\rtf1 a{[x:b]}c})", "a[b -> x]c"},
        // As a word processor writes them: formatting in the instruction,
        // switches, escapes, field-code quoting, characters past ASCII.
        {R"({\rtf1 a{\field{\*\fldinst {\rtlch\fcs1 \af0 \insrsid1 HYPERLINK "x" }}{\fldrslt {\rtlch\fcs1 \ul b}}}c})",
         R"({\rtf1 a{[x:{\rtlch\fcs1 \ul b}]}c})", "a[b -> x]c"},
        {R"({\rtf1 a{\field{\*\fldinst HYPERLINK "x y" \\o "tip"}{\fldrslt b}}c})",
         R"({\rtf1 a{[x%20y:b]}c})", "a[b -> x%20y]c"},
        {R"({\rtf1 a{\field{\*\fldinst HYPERLINK \\l "part"}{\fldrslt b}}c})",
         R"({\rtf1 a{[#part:b]}c})", "a[b -> #part]c"},
        {R"({\rtf1 a{\field{\*\fldinst HYPERLINK "C:\\\\d\\\\e.doc"}{\fldrslt b}}c})",
         R"({\rtf1 a{[C:%5Cd%5Ce.doc:b]}c})", "a[b -> C:%5Cd%5Ce.doc]c"},
        {R"({\rtf1 a{\field{\*\fldinst HYPERLINK "https://example.org/caf\u233e"}{\fldrslt b}}c})",
         R"({\rtf1 a{[https://example.org/caf%C3%A9:b]}c})",
         "a[b -> https://example.org/caf%C3%A9]c"},
        {R"({\rtf1 a{\field{\*\fldinst HYPERLINK x\par}{\fldrslt b}}c})",
         R"({\rtf1 a{[x:b]}c})", "a[b -> x]c"},
        // Fields in fields.
        {R"({\rtf1 a{\field{\*\fldinst {\field{\*\fldinst HYPERLINK "y"}{\fldrslt d}}}{\fldrslt b}}c})",
         R"({\rtf1 a{b}c})", "abc"},
        {R"({\rtf1 a{\field{\*\fldinst HYPERLINK "x"}{\fldrslt {\field{}{}}e}}c})",
         R"({\rtf1 a{[x:e]}c})", "a[e -> x]c"},
        {R"({\rtf1 {\fieldx no}})", R"({\rtf1 {\fieldx no}})", "no"},
        // A field's parts outside a field: a result is a plain group, an
        // instruction or an ignorable part nothing, a stray word nothing
        // (the word before it keeps its delimiter).
        {R"({\rtf1 a{\fldrslt b{}}c})", R"({\rtf1 a{b}c})", "abc"},
        {R"({\rtf1 a{\fldinst b{}}c})", R"({\rtf1 ac})", "ac"},
        {R"({\rtf1 a{\*\fldinst b{}}c})", R"({\rtf1 ac})", "ac"},
        {R"({\rtf1 a{\*\field{\*\fldinst HYPERLINK "x"}{\fldrslt b}}c})", R"({\rtf1 ac})", "ac"},
        {R"({\rtf1 a{\b\field b}c})", R"({\rtf1 a{\b b}c})", "abc"},
        {R"({\rtf1 a\b{\fldinst x}c})", R"({\rtf1 a\b c})", "ac"},
        {R"({\rtf1 a\b\uc1 c})", R"({\rtf1 a\b c})", "ac"},
        {R"({\rtf1 a\*b\'zc})", R"({\rtf1 abzc})", "abzc"},
        // No word has 32 letters: GNUstep lost the rest of the document.
        {R"({\rtf1 a{\fieldHYPERLINKHYPERLINKHYPERLINK{}}c})", R"({\rtf1 a{}c})", "ac"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownMended(platform::gnustep::gui::MendRtf(c.rtf, {})), c.mended) << c.rtf;
        EXPECT_EQ(TextWithLinks(NSAttributedString::CreateFromRTF(Data(c.rtf))), c.read) << c.rtf;
    }
}

TEST_F(FuzzFindings, DamagedRtfdPackagesAreRefusedByOurReader) {
    for (const char* name : {"rtfd-archive-unarchiver-null", "rtfd-archive-4gb-allocation"}) {
        SCOPED_TRACE(name);
        const std::string input = FuzzInput(std::string("attributed_string/") + name);
        EXPECT_TRUE(NSAttributedString::CreateFromRTFD(AfterSelector(input)).IsNil());
        // Every cut of it too.
        for (size_t cut = 1; cut < input.size(); cut += 7) {
            EXPECT_TRUE(NSAttributedString::CreateFromRTFD(Data(input.substr(1, cut))).IsNil()) << cut;
        }
    }
    // A package GNUstep writes reads back, cut or not.
    const Ref<NSAttributedString> s = New<NSAttributedString>(String("packed text"));
    const std::string whole = s->RTFD(Cocoa::NSRange{0, s->Length()}, Ref<NSDictionary>())->StringValue().Bytes();
    ASSERT_FALSE(whole.empty());
    const Ref<NSAttributedString> back = NSAttributedString::CreateFromRTFD(Data(whole));
    ASSERT_FALSE(back.IsNil());
    EXPECT_EQ(back->StringValue().ToUTF8(), "packed text");
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        EXPECT_TRUE(NSAttributedString::CreateFromRTFD(Data(whole.substr(0, cut))).IsNil()) << cut;
    }
    EXPECT_TRUE(NSAttributedString::CreateFromRTFD(Data(whole + "x")).IsNil());
}

TEST_F(FuzzFindings, RtfdFolderWithFileAttributesReads) {
    // A wrapper read from a folder carries the files' attributes (numbers,
    // dates, names): they are read and dropped.
    testsupport::TempFolder folder;
    folder.Write("doc.rtfd/TXT.rtf", R"({\rtf1\ansi from the folder})");
    folder.Write("doc.rtfd/picture.bin", "not a picture");
    const ::id path = objc::MakeString(folder / "doc.rtfd").Detach();
    const ::id wrapper = objc::Send<::id(::id)>(objc::Send<::id>(objc::ClassNamed("NSFileWrapper"), "alloc"),
                                                "initWithPath:", path);
    objc::Send<void>(path, "release");
    ASSERT_NE(wrapper, nullptr);
    Ref<NSDictionary> attributes;
    const Ref<NSAttributedString> read =
        NSAttributedString::CreateFromRTFD(New<Cocoa::NSFileWrapper>(wrapper, true), attributes);
    ASSERT_FALSE(read.IsNil());
    EXPECT_EQ(read->StringValue().ToUTF8(), "from the folder");
}

TEST_F(FuzzFindings, LinksAreFoundThroughTheSendOfTheirOwnSignature) {
    const Ref<NSAttributedString> read = NSAttributedString::CreateFromHTML(
        Data(R"(<p>see <a href="http://example.org/a">here</a></p>)"), Ref<Cocoa::NSURL>());
    ASSERT_FALSE(read.IsNil());
    ASSERT_EQ(read->StringValue().ToUTF8(), "see here");
    Cocoa::NSRange effective{-1, -1};
    const Ref<Cocoa::NSURL> url = read->GetURL(5, effective);
    ASSERT_FALSE(url.IsNil());
    EXPECT_EQ(objc::StringToUTF8(objc::Send<::id>(url->id(), "absoluteString")), "http://example.org/a");
    EXPECT_EQ(effective.location, 4);
    EXPECT_EQ(effective.length, 4);
    EXPECT_TRUE(read->GetURL(0, effective).IsNil());
    EXPECT_EQ(effective.location, 0);
    EXPECT_EQ(effective.length, 4);
}

// Each damaged file through every constructor from data: no bitmap, or a
// sound one that writes as PNG.
TEST_F(FuzzFindings, DamagedTiffsAndGifsGiveNoBitmap) {
    for (const char* name : {"tiff-stack-smashing", "tiff-stack-overflow", "tiff-rep-freed-object",
                             "tiff-png-writer-over-read", "gif-screen-4gb", "gif-reader-wild-read"}) {
        SCOPED_TRACE(name);
        const Ref<NSData> data = AfterSelector(FuzzInput(std::string("bitmap_rep/") + name));
        EXPECT_TRUE(NSBitmapImageRep::CreatesWithData(data).empty());
        EXPECT_TRUE(NSBitmapImageRep::CreateWithData(data).IsNil());
        EXPECT_FALSE(NSBitmapImageRep::CanInitWithData(data));
    }
}

TEST_F(FuzzFindings, ShortCharacterSetBitmapsAreWholePlanes) {
    const Ref<NSData> zeros = Data(FuzzInput("char_set/short-bitmap-plane-over-read"));
    for (const auto& set : {Cocoa::NSCharacterSet::CharacterSetWithBitmapRepresentation(zeros),
                            Ref<Cocoa::NSCharacterSet>(
                                Cocoa::NSMutableCharacterSet::CharacterSetWithBitmapRepresentation(zeros))}) {
        ASSERT_FALSE(set.IsNil());
        EXPECT_FALSE(set->HasMemberInPlane(0));
        EXPECT_FALSE(set->LongCharacterIsMember('A'));
        EXPECT_EQ(set->BitmapRepresentation()->Length(), 8192);
    }
    // A short bitmap keeps its members; a cut further plane is whole too.
    std::string bitmap(9, '\0');
    bitmap[8] = 0x02;  // U+0041
    const auto short_ = Cocoa::NSCharacterSet::CharacterSetWithBitmapRepresentation(Data(bitmap));
    EXPECT_TRUE(short_->LongCharacterIsMember('A'));
    EXPECT_FALSE(short_->LongCharacterIsMember('B'));
    std::string planes(8192, '\0');
    planes += '\x01';
    planes += '\x01';  // U+10000
    const auto cut = Cocoa::NSCharacterSet::CharacterSetWithBitmapRepresentation(Data(planes));
    EXPECT_TRUE(cut->LongCharacterIsMember(0x10000));
    EXPECT_FALSE(cut->LongCharacterIsMember(0x1FFFF));
}

TEST_F(FuzzFindings, PicturesWhoseDataCannotHoldTheirSizeRaise) {
    EXPECT_THROW(framework::Picture::FromData(String::FromBytes(FuzzInput("picture/jpeg-early-marker-fills-4gb-surface"))),
                 framework::UnsupportedFormatException);
    // 30,000 pixels a side from a few hundred bytes of rows: refused before
    // the surface is made.
    EXPECT_THROW(
        framework::Picture::FromData(String::FromBytes(FuzzInput("picture/png-header-claims-more-than-its-data"))),
        framework::UnsupportedFormatException);
}

// A tiny bitmap font in the BDF text format, sound: FreeType loads its one
// glyph, as a bitmap.
const char* const kBitmapOnlyBdf =
    "STARTFONT 2.1\nFONT -hb-tiny-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
    "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 4\nFONT_ASCENT 8\nFONT_DESCENT 0\n"
    "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\n"
    "STARTCHAR A\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
    "18\n24\n42\n42\n7E\n42\n42\n00\nENDCHAR\nENDFONT\n";

CGFontRef FontOfBytes(const std::string& bytes) {
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    CGFontRef font = CGFontCreateWithDataProvider(provider);
    CGDataProviderRelease(provider);
    return font;
}

// Text is drawn as glyph outlines: a font that has none (the damaged Windows
// FNT font whose glyphs FreeType could not load reached cairo, which copied
// from a null buffer) is refused when it is made, sound bitmap fonts too.
TEST_F(FuzzFindings, FontsWithoutOutlinesAreRefused) {
    const struct {
        const char* name;
        std::string bytes;
        bool loads;  // FreeType loads its glyphs (as bitmaps): all or none
    } cases[] = {{"damaged FNT", FuzzInput("cg_font/damaged-fnt-glyph-path-null"), false},
                 {"BDF", kBitmapOnlyBdf, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // FreeType, the oracle, opens each as a face without outlines.
        FT_Library library = nullptr;
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(c.bytes.data()),
                                     static_cast<FT_Long>(c.bytes.size()), 0, &face),
                  0);
        EXPECT_FALSE(FT_IS_SCALABLE(face));
        FT_Long loadable = 0;
        for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
            loadable += FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_DEFAULT) == 0;
        }
        EXPECT_EQ(loadable, c.loads ? face->num_glyphs : 0);
        FT_Done_Face(face);
        FT_Done_FreeType(library);

        EXPECT_EQ(FontOfBytes(c.bytes), nullptr);
    }
    // A font with outlines is made, and draws.
    CGFontRef font = FontOfBytes(testsupport::TempFolder::Read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_NE(font, nullptr);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    std::vector<uint8_t> pixels(32 * 32 * 4);
    CGContextRef context = CGBitmapContextCreate(pixels.data(), 32, 32, 8, 32 * 4, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    ASSERT_NE(context, nullptr);
    CGContextSetFont(context, font);
    CGContextSetFontSize(context, 24);
    CGContextSetTextPosition(context, 4, 4);
    CGContextShowText(context, "A", 1);
    CGContextRelease(context);
    CGFontRelease(font);
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint8_t v) { return v != 0; }), 0);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
