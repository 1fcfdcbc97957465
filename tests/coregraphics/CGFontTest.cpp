// Fonts: ATS look-ups of the installed DejaVu faces against fc-scan, fonts
// made from them, variation axes of a variable font built by fontTools
// against fontTools' reading, PostScript subset formats, and text drawn
// into a bitmap context against cairo drawing the same glyphs.
#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/RunProgram.h"
#include "../support/TempFolder.h"
#include "corefoundation/ATSFont.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGFont.h"
#include "platform/cg/CoreGraphics.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using CoreGraphics::CGBitmapContext;
using CoreGraphics::CGColorSpace;
using FontCGFont = CoreGraphics::CGFont;
using ATSForFonts::ATSFont;
using CoreFoundation::CFDictionary;
using CoreFoundation::CFTypeRef;
using framework::New;
using framework::Ref;

// Both the folder fc-scan lists and the place where DejaVuSans.ttf and DejaVuSerif.ttf are read
// directly, so the tests need the DejaVu fonts installed here.
constexpr const char* kFontFolderCGFont = "/usr/share/fonts/truetype/dejavu";

// Empty lines are dropped, which FieldsOfCGFont's callers rely on: an empty line would give no
// fields, and front() on that is undefined.
std::vector<std::string> LinesOfCGFont(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// An empty field between two tabs is kept, but one after the last tab is lost: "a\t\tb" gives
// three fields, "a\t" gives one.
std::vector<std::string> FieldsOfCGFont(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// The fonts fontTools makes, and what it reads back from them.
struct MadeFontsCGFont {
    // A member, so that the folder object lives as long as the tests that read variable.ttf and
    // cff.otf from it.
    testsupport::TempFolder folder;
    std::vector<std::vector<std::string>> axes;  // name, min, default, max
    MadeFontsCGFont() {
        const auto made = testsupport::RunProgram({"/usr/bin/python3", HB_MAKE_FONTS, folder.Path().string()});
        // Thrown while the static in MadeCGFont is being initialised, this leaves it
        // uninitialised, so the next test that asks runs the script again instead of using half a
        // result.
        if (made.status != 0) throw std::runtime_error("make_fonts.py failed: " + made.err);
        for (const std::string& line : LinesOfCGFont(made.out)) {
            auto fields = FieldsOfCGFont(line);
            // The leading word "axis" is cut off, so index 0 is the name and 1 to 3 are the
            // numbers. Lines that start with another word are skipped.
            if (fields.front() == "axis") axes.emplace_back(fields.begin() + 1, fields.end());
        }
    }
};

// The script runs on first use only, and the tests that need its fonts share the result.
const MadeFontsCGFont& MadeCGFont() {
    static const MadeFontsCGFont made;
    return made;
}

// A font of a file's bytes, through a data provider (the wrapper's own
// constructor takes an ATS font, which names installed fonts only).
Ref<FontCGFont> FontOfFileCGFont(const std::string& path) {
    // Each object is released once the next one holds it, and the wrapper adopts the font. Bytes
    // that make no font still give a wrapper, one that holds nil, so callers check IsEmpty rather
    // than IsNil.
    const std::string bytes = testsupport::TempFolder::Read(path);
    CFDataRef data =
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()));
    CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
    CFRelease(data);
    CGFontRef font = CGFontCreateWithDataProvider(provider);
    CGDataProviderRelease(provider);
    return New<FontCGFont>(CFTypeRef{font}, true);
}

// Starts as NAN, which equals nothing: a missing or unreadable number fails the caller's
// comparison as well as the check here. The null test comes first, since CFNumberGetValue must not
// be given null.
double NumberCGFont(const void* value) {
    double number = NAN;
    EXPECT_TRUE(value != nullptr && CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberFloat64Type, &number));
    return number;
}

std::string TextCGFont(const void* value) {
    return CoreFoundation::PlatformStringText(const_cast<void*>(value)).ToUTF8();
}

// Keys and numbers are paired by position, so both are filled in one loop. An empty map gives an
// empty dictionary, which Clone accepts, unlike a Nil one.
Ref<CFDictionary> VariationsCGFont(const std::map<std::string, double>& values) {
    std::vector<Ref<CoreFoundation::CFType>> keys, numbers;
    for (const auto& [name, value] : values) {
        keys.push_back(New<CoreFoundation::CFString>(framework::String(name)));
        numbers.push_back(New<CoreFoundation::CFNumber>(framework::Variant(value)));
    }
    return New<CFDictionary>(keys, numbers);
}

// The sorted map makes comparisons independent of the order in which the dictionary lists its
// keys. The argument must not be Nil, as it is dereferenced straight away.
std::map<std::string, double> ValuesCGFont(const Ref<CFDictionary>& variations) {
    std::map<std::string, double> values;
    const auto dictionary = static_cast<CFDictionaryRef>(variations->Reference());
    const CFIndex count = CFDictionaryGetCount(dictionary);
    // CFDictionaryGetKeysAndValues fills both arrays without knowing their size, so each needs
    // room for the full count.
    std::vector<const void*> keys(static_cast<size_t>(count)), numbers(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), numbers.data());
    for (CFIndex i = 0; i < count; ++i) values[TextCGFont(keys[i])] = NumberCGFont(numbers[i]);
    return values;
}

TEST(CGFontWrapper, InstalledFacesByPostScriptAndFullNameAgainstFcScan) {
    const auto scanned = testsupport::RunProgram(
        {"/usr/bin/fc-scan", "--format", "%{postscriptname}\t%{fullname[0]}\t%{file}\n", kFontFolderCGFont});
    ASSERT_EQ(scanned.status, 0) << scanned.err;
    const auto lines = LinesOfCGFont(scanned.out);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        const auto fields = FieldsOfCGFont(line);
        // PostScript name, full name and file path. Only the two names are compared; the count
        // catches a line that did not split as expected.
        ASSERT_EQ(fields.size(), 3u) << line;
        const std::string& postScriptName = fields[0];
        SCOPED_TRACE(postScriptName);
        const Ref<ATSFont> byPostScript = ATSFont::FindFromPostScriptName(postScriptName);
        ASSERT_FALSE(byPostScript.IsNil());
        EXPECT_NE(byPostScript->Operator_Convert(), 0u);
        EXPECT_EQ(byPostScript->PostScriptName(), postScriptName);
        const Ref<ATSFont> byName = ATSFont::FindFromName(fields[1]);
        ASSERT_FALSE(byName.IsNil());
        EXPECT_EQ(byName->PostScriptName(), postScriptName);
        EXPECT_EQ(byName->Name(), fields[1]);
        // Two finds: two objects, one reference.
        EXPECT_NE(byName.Get(), byPostScript.Get());
        // The references must agree although the look-ups went by different names, since both lead
        // to the same face.
        EXPECT_EQ(byName->Operator_Convert(), byPostScript->Operator_Convert());

        const Ref<FontCGFont> font = FontCGFont::Create(byPostScript);
        ASSERT_FALSE(font.IsNil());
        EXPECT_EQ(font->TypeID(), FontCGFont::ClassID());
        EXPECT_EQ(font->PostScriptName(), postScriptName);
    }
}

TEST(CGFontWrapper, UnknownFontsAndNil) {
    // In turn: an empty name, an unknown one, a known PostScript name in the wrong case, so
    // matching is case-sensitive, and a full name with a trailing byte that is not valid UTF-8.
    for (const char* name : {"", "No Such Font Anywhere", "dejavusans", "DejaVu Sans\xff"}) {
        EXPECT_TRUE(ATSFont::FindFromName(name).IsNil()) << name;
        EXPECT_TRUE(ATSFont::FindFromPostScriptName(name).IsNil()) << name;
    }
    EXPECT_TRUE(FontCGFont::Create(nullptr).IsNil());
    // The reference 0 names no face: no names, no font.
    const auto none = New<ATSFont>();
    EXPECT_EQ(none->Name(), "");
    EXPECT_EQ(none->PostScriptName(), "");
    // Unlike the nullptr case above, there is an ATSFont object here; only its reference is 0.
    EXPECT_TRUE(FontCGFont::Create(none).IsNil());
}

TEST(CGFontWrapper, AxesAndCloneOfAVariableFontAgainstFontTools) {
    const auto& made = MadeCGFont();
    const Ref<FontCGFont> font = FontOfFileCGFont(made.folder / "variable.ttf");
    ASSERT_FALSE(font->IsEmpty());
    EXPECT_EQ(font->PostScriptName(), "HBVariable");

    const Ref<CoreFoundation::CFArray> axes = font->VariationAxes();
    ASSERT_FALSE(axes.IsNil());
    ASSERT_EQ(axes->Count(), static_cast<int64_t>(made.axes.size()));
    // Without this, a script that printed no axes would match a font that reports none, and the
    // loop below would check nothing.
    ASSERT_EQ(made.axes.size(), 2u);
    for (size_t i = 0; i < made.axes.size(); ++i) {
        // The wrapper must list the axes in the order fontTools gives them, as they are matched by
        // index.
        const auto axis = static_cast<CFDictionaryRef>(axes->Value(static_cast<int64_t>(i)));
        const auto& expected = made.axes[i];
        EXPECT_EQ(TextCGFont(CFDictionaryGetValue(axis, kCGFontVariationAxisName)), expected[0]);
        EXPECT_EQ(NumberCGFont(CFDictionaryGetValue(axis, kCGFontVariationAxisMinValue)), std::stod(expected[1]));
        EXPECT_EQ(NumberCGFont(CFDictionaryGetValue(axis, kCGFontVariationAxisDefaultValue)), std::stod(expected[2]));
        EXPECT_EQ(NumberCGFont(CFDictionaryGetValue(axis, kCGFontVariationAxisMaxValue)), std::stod(expected[3]));
    }
    // The font itself is at the defaults.
    EXPECT_EQ(ValuesCGFont(font->Variations()), (std::map<std::string, double>{{"Weight", 400}, {"Width", 100}}));

    // A copy holds each value within its axis; an axis left out keeps its value;
    // names that are no axis are ignored.
    struct Case {
        // What is requested may name one axis, none, or an unknown one; what comes back names both
        // axes in each case.
        std::map<std::string, double> asked;
        std::map<std::string, double> got;
    } cases[] = {
        {{{"Weight", 700}, {"Width", 75}}, {{"Weight", 700}, {"Width", 75}}},
        {{{"Weight", 1000}, {"Width", 10}}, {{"Weight", 900}, {"Width", 50}}},
        {{{"Weight", -5}}, {{"Weight", 100}, {"Width", 100}}},
        {{{"Slant", 12}}, {{"Weight", 400}, {"Width", 100}}},
        {{}, {{"Weight", 400}, {"Width", 100}}},
    };
    for (const Case& c : cases) {
        // Out-of-range values stop at the axis limits: Weight 1000 becomes 900 and Width 10
        // becomes 50, while Weight -5 becomes 100.
        const Ref<FontCGFont> copy = font->Clone(VariationsCGFont(c.asked));
        ASSERT_FALSE(copy->IsEmpty());
        EXPECT_EQ(ValuesCGFont(copy->Variations()), c.got);
        // A copy of a copy starts from the copy's values.
        const Ref<FontCGFont> again = copy->Clone(VariationsCGFont({}));
        // An empty request keeps the copy's values: after Weight 700 and Width 75 the second copy
        // has 700 and 75 again, not the defaults 400 and 100.
        EXPECT_EQ(ValuesCGFont(again->Variations()), c.got);
    }
}

TEST(CGFontWrapper, StaticFontsHaveNoAxesAndCloneRefuses) {
    const Ref<ATSFont> sans = ATSFont::FindFromPostScriptName("DejaVuSans");
    ASSERT_FALSE(sans.IsNil());
    const Ref<FontCGFont> font = FontCGFont::Create(sans);
    ASSERT_FALSE(font.IsNil());
    // A font without axes answers Nil here, not an empty array.
    EXPECT_TRUE(font->VariationAxes().IsNil());
    EXPECT_TRUE(font->Variations().IsNil());
    const Ref<FontCGFont> copy = font->Clone(VariationsCGFont({{"Weight", 700}}));
    // Failure shows inside the wrapper: Clone returns an object, but that object holds no font.
    ASSERT_FALSE(copy.IsNil());
    EXPECT_TRUE(copy->IsEmpty());
    // Caught by hand because the exact text of the message is part of what is checked.
    try {
        font->Clone(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const framework::NilObjectException& e) {
        EXPECT_STREQ(e.what(), "CGFont.Clone: variations cannot be nil.");
    }
    // A font holding nil passes nil on, and the platform answers nothing.
    const auto empty = New<FontCGFont>();
    // The functions exist in this test, so these unguarded members return empty answers; they
    // raise only when the function itself cannot be found.
    EXPECT_TRUE(empty->VariationAxes().IsNil());
    EXPECT_TRUE(empty->Variations().IsNil());
    EXPECT_EQ(empty->PostScriptName(), "");
    EXPECT_FALSE(empty->CanCreatePostScriptSubset(42));
    EXPECT_TRUE(empty->Clone(VariationsCGFont({}))->IsEmpty());
}

// Bytes that are no font, or a cut one: no font, or one whose answers and
// text are harmless.
TEST(CGFontWrapper, BadFontBytes) {
    testsupport::TempFolder folder;
    const std::string sans = testsupport::TempFolder::Read(std::string(kFontFolderCGFont) + "/DejaVuSans.ttf");
    ASSERT_GT(sans.size(), 10000u);
    std::string noise(4096, '\0');
    uint32_t seed = 46;
    // A linear congruential generator with a fixed seed, so each run tests the same bytes.
    // Unsigned arithmetic wraps at 32 bits by definition, and the top byte is taken because the
    // low bits of such a generator repeat after short periods.
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    const struct {
        const char* name;
        std::string bytes;
        // False means the bytes must not open. True means only that they may: a font that does not
        // open is accepted too.
        bool opens;
    } cases[] = {{"empty", "", false},
                 {"noise", noise, false},
                 {"header only", sans.substr(0, 12), false},
                 {"half", sans.substr(0, sans.size() / 2), true}};
    constexpr int64_t kARGBBadFont = 2 | (2 << 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<FontCGFont> font = FontOfFileCGFont(folder.Write(c.name, c.bytes));
        if (!c.opens) {
            EXPECT_TRUE(font->IsEmpty());
            continue;
        }
        // FreeType reads tables as it needs them: a cut file may open.
        if (font->IsEmpty()) continue;
        // The answers are thrown away, since a cut file may give various ones; what matters is
        // that each call returns.
        font->PostScriptName();
        font->VariationAxes();
        for (int64_t format : {1, 3, 42}) font->CanCreatePostScriptSubset(format);
        const auto context = New<CGBitmapContext>(64, 32, CGColorSpace::DeviceRGB(), 0, 8, kARGBBadFont);
        context->SetFont(font);
        context->SetFontSize(20);
        context->ShowText("Az~\xff");
    }
}

TEST(CGFontWrapper, PostScriptSubsetFormats) {
    const auto& made = MadeCGFont();
    // If the face is not installed, Create receives Nil and answers Nil, which the check below
    // reports before the font is used.
    const Ref<FontCGFont> trueType = FontCGFont::Create(ATSFont::FindFromPostScriptName("DejaVuSans"));
    const Ref<FontCGFont> compact = FontOfFileCGFont(made.folder / "cff.otf");
    ASSERT_FALSE(trueType.IsNil());
    ASSERT_FALSE(compact->IsEmpty());
    EXPECT_EQ(compact->PostScriptName(), "HBCompact");
    struct Case {
        int64_t format;
        bool trueType, compact;
    } cases[] = {{1, false, true}, {3, true, true}, {42, true, false}, {0, false, false}, {2, false, false}};
    // The TrueType font can be embedded as format 3 or 42 and the compact one as 1 or 3; the
    // numbers 0 and 2 must be refused for both.
    for (const Case& c : cases) {
        EXPECT_EQ(trueType->CanCreatePostScriptSubset(c.format), c.trueType) << c.format;
        EXPECT_EQ(compact->CanCreatePostScriptSubset(c.format), c.compact) << c.format;
    }
}

// Text through the context against cairo filling the same glyphs of the
// same face at the advances FreeType gives in font units.
TEST(CGFontWrapper, ShowTextMatchesCairoWithTheSameFace) {
    const Ref<ATSFont> serif = ATSFont::FindFromPostScriptName("DejaVuSerif");
    ASSERT_FALSE(serif.IsNil());
    const std::string file = std::string(kFontFolderCGFont) + "/DejaVuSerif.ttf";
    constexpr int kWidth = 160, kHeight = 60;
    constexpr double kSize = 24, kX = 10, kY = 20;
    const std::string text = "Hg\xe9!";  // é as the Latin-1 byte 0xE9

    // Premultiplied alpha first in 32-bit little-endian order, the layout of CAIRO_FORMAT_ARGB32
    // on a little-endian machine, so the two buffers can be compared byte by byte.
    constexpr int64_t kARGBCGFont = 2 | (2 << 12);
    const auto context = New<CGBitmapContext>(kWidth, kHeight, CGColorSpace::DeviceRGB(), kWidth * 4, 8, kARGBCGFont);
    context->SetFont(FontCGFont::Create(serif));
    context->SetFontSize(kSize);
    context->SetTextPosition(kX, kY);
    context->SetFillColor(framework::Color(0x20, 0x40, 0xC0), 1.0);
    // A lone 0xE9 is not valid UTF-8, so the text is handed over as raw bytes.
    context->ShowText(framework::String::FromBytes(text));
    const auto drawn = context->Data();

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
    std::vector<cairo_glyph_t> glyphs;
    double x = kX;
    // Unsigned, because 0xE9 in a signed char would be negative. Latin-1 bytes equal their Unicode
    // code points, so the byte serves directly as the character code.
    for (const unsigned char byte : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face, byte);
        // Index 0 is the missing-glyph box; comparing two boxes would prove nothing about the
        // text.
        ASSERT_NE(glyph, 0u);
        FT_Fixed advance = 0;
        ASSERT_EQ(FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance), 0);
        // Cairo measures y down from the top and the context up from the bottom, so the baseline
        // at 20 becomes 60 - 20 = 40.
        glyphs.push_back({glyph, x, kHeight - kY});
        // From font units to pixels: an advance of half an em moves x by 24 / 2 = 12. Nothing is
        // rounded, and the final x is compared with the context's text position at the end.
        x += advance * kSize / face->units_per_EM;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    // Hinting would shift the outlines to the pixel grid and change the edge pixels.
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    cairo_set_font_face(cr, cairoFace);
    cairo_set_font_size(cr, kSize);
    // The outlines are filled as one path, at their exact fractional positions, rather than drawn
    // as glyph images.
    cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x40 / 255.0, 0xC0 / 255.0);
    cairo_fill(cr);
    // Cairo requires a flush before the pixels of a surface are read directly.
    cairo_surface_flush(surface);

    const uint8_t* expected = cairo_image_surface_get_data(surface);
    // Cairo chooses its own row length, so each buffer is indexed with its own: this stride for
    // cairo, 160 * 4 = 640 bytes for the context.
    const int stride = cairo_image_surface_get_stride(surface);
    int differing = 0, inked = 0;
    for (int row = 0; row < kHeight; ++row) {
        for (int column = 0; column < kWidth * 4; ++column) {
            const int want = expected[row * stride + column];
            const int got = drawn->UInt8Value(row * kWidth * 4 + column);
            // A difference of 1 in a byte is allowed for rounding. Bytes are counted here, not
            // pixels, so one wrong pixel can count up to four times.
            if (std::abs(want - got) > 1) ++differing;
            if (want != 0) ++inked;
        }
    }
    // Two blank images would also agree, so enough bytes must be non-zero for the comparison to
    // mean something.
    EXPECT_GT(inked, 400);
    EXPECT_EQ(differing, 0);

    // The text position moved to the end of the run.
    EXPECT_NEAR(::CGContextGetTextPosition(static_cast<CGContextRef>(context->Reference())).x, x, 1e-6);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(cairoFace);
    // The face goes after the cairo objects that draw with it, and the library last, because it
    // owns the face.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
