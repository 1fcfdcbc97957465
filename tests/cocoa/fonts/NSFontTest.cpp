// Fonts, the font manager and font descriptors over the test fonts (a
// fontconfig folder of their own): metrics and glyphs against FreeType's
// reading of the same files, the framework's font settings against
// fc-match, descriptors against fc-list, the edge cases of each member, bad
// input, and every selector's C++ signature against GNUstep's.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSSet.h"
#include "cocoa/fonts/NSAffineTransform.h"
#include "cocoa/fonts/NSFont.h"
#include "cocoa/fonts/NSFontDescriptor.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/text/NSCharacterSet.h"
#include "cocoa/text/NSString.h"
#include "framework/core/Exceptions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"
#include "platform/objc/Strings.h"
#include "support/RunProgram.h"
#include "support/SelectorSignatures.h"
#include "support/TestFonts.h"

#include <gtest/gtest.h>

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSFont;
using Cocoa::NSFontDescriptor;
using Cocoa::NSFontManager;
using framework::New;
using framework::Ref;
using testsupport::TestFonts;

// A font is absent when the wrapper is Nil or holds nil.
bool AbsentFont(const Ref<NSFont>& font) { return font.IsNil() || font->id() == nullptr; }

// FreeType's face of a test file, for the expected values.
struct FreeTypeFontFace : testsupport::FreeTypeFace {
    using FreeTypeFace::FreeTypeFace;

    // The unscaled metrics of a glyph.
    FT_Glyph_Metrics Glyph(FT_UInt glyph) const {
        // FT_LOAD_NO_SCALE gives the numbers in font units and needs no size set on the face, so
        // callers multiply them by size / units_per_EM. The check does not stop the test: after a
        // failed load the slot's numbers mean nothing, and the reported failure is what tells.
        EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
        // Returned by value because FreeType has one glyph slot to a face: the next load writes
        // over it.
        return face->glyph->metrics;
    }
    // OS/2's height, else the outline's of the character.
    double Height(bool cap) const {
        // FreeType answers NULL for a table the face lacks; the table it does return belongs to
        // the face and is not freed here.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // The two heights exist from version 2 of the table on, and FreeType marks a missing table
        // with version 0xFFFF. A height of 0 counts as not given, so it too falls through to the
        // outline.
        if (os2 != nullptr && os2->version >= 2 && os2->version != 0xFFFF && (cap ? os2->sCapHeight : os2->sxHeight)) {
            return cap ? os2->sCapHeight : os2->sxHeight;
        }
        // The top of a flat letter above the baseline, H for the cap height and x for the
        // x-height. It is in font units as the table's values are, so callers scale both answers
        // alike.
        return static_cast<double>(Glyph(FT_Get_Char_Index(face, cap ? 'H' : 'x')).horiBearingY);
    }
};

// The test file of a PostScript name ("" for none).
std::string FileOfFont(const std::string& postScriptName) {
    // An exact comparison of the whole name, case included; the first entry that matches gives the
    // path.
    for (const auto& font : testsupport::TestFontFiles()) {
        if (postScriptName == font.postScriptName) return TestFonts::Use().FileOf(font);
    }
    // The empty path equals no path fc-match prints, so a font from outside the test files fails
    // the comparison in GetFontTableAgainstFcMatch instead of passing unseen.
    return {};
}

// Fixture of the suites below, each of which names it by an alias. gtest takes the alias as the
// suite's name, so the set-up runs once before the first test of each suite and the test fonts are
// in use before a wrapper is called. A plain TEST gets none of this and must call Use itself.
class FontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestFonts::Use(); }
};

// --- Metrics and glyphs ---

using FontMetrics = FontTest;

// Takes each design value from the face's own tables in font units, multiplies it by size /
// units_per_EM and expects the wrapper to answer the same in points. With 2048 units to the em at
// 12 points the scale is about 0.00586, so a height of 1434 units must come back as about 8.4.
TEST_F(FontMetrics, DesignValuesScaledToThePointSizeAgainstFreeType) {
    // The tolerance is in points, whatever the size. For 2048 units to the em, one unit is 0.006
    // points at size 12 and 0.018 at 37.5, so at the largest size an error of a single unit is
    // caught.
    constexpr double kPoint = 0.01;
    // The list holds a fixed-pitch face and a slanted one, so that the pitch and angle comparisons
    // also meet a true and a value other than 0.
    for (const char* name : {"DejaVuSans", "DejaVuSansMono", "LiberationSerif", "LiberationMono", "DejaVuSans-Oblique"}) {
        const FreeTypeFontFace ft(FileOfFont(name));
        // Fatal, since every line below reads through the face.
        ASSERT_NE(ft.face, nullptr) << name;
        // Both tables are read as the file has them, unscaled, and belong to the face; they stay
        // good while ft lives, which is the whole turn of the loop.
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_HHEA));
        const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_POST));
        ASSERT_TRUE(hhea != nullptr && post != nullptr);
        // 37.5 is there so that a size rounded to a whole number on its way to the font is
        // noticed.
        for (const double size : {9.0, 12.0, 37.5}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(size));
            const Ref<NSFont> font = NSFont::FontWithName(name, size);
            ASSERT_FALSE(AbsentFont(font));
            EXPECT_EQ(font->FontName(), name);
            EXPECT_DOUBLE_EQ(font->PointSize(), size);
            // The size is a double, so the division keeps its fraction although units_per_EM is an
            // integer.
            const double scale = size / ft.face->units_per_EM;
            EXPECT_NEAR(font->Ascender(), hhea->Ascender * scale, kPoint);
            // The descender is signed and lies below the baseline as a negative number; a wrapper
            // answering its magnitude would fail here.
            EXPECT_NEAR(font->Descender(), hhea->Descender * scale, kPoint);
            EXPECT_NEAR(font->Leading(), hhea->Line_Gap * scale, kPoint);
            EXPECT_NEAR(font->CapHeight(), ft.Height(true) * scale, kPoint);
            EXPECT_NEAR(font->XHeight(), ft.Height(false) * scale, kPoint);
            // The post table holds the angle as 16.16 fixed point, in degrees: -11 degrees is
            // stored as -720896, and -720896 / 65536 = -11. An angle does not grow with the font,
            // so the scale is left out.
            EXPECT_NEAR(font->ItalicAngle(), post->italicAngle / 65536.0, kPoint);
            EXPECT_NEAR(font->UnderlinePosition(), post->underlinePosition * scale, kPoint);
            EXPECT_NEAR(font->UnderlineThickness(), post->underlineThickness * scale, kPoint);
            const Cocoa::NSRect bounds = font->BoundingRectForFont();
            // The face's box is kept as two corners and the wrapper's as origin and size. The
            // width is therefore the difference of the corners: xMin -200 and xMax 1800 make a
            // width of 2000 units, not 1800.
            EXPECT_NEAR(bounds.origin.x, ft.face->bbox.xMin * scale, kPoint);
            EXPECT_NEAR(bounds.origin.y, ft.face->bbox.yMin * scale, kPoint);
            EXPECT_NEAR(bounds.size.width, (ft.face->bbox.xMax - ft.face->bbox.xMin) * scale, kPoint);
            EXPECT_NEAR(bounds.size.height, (ft.face->bbox.yMax - ft.face->bbox.yMin) * scale, kPoint);
            EXPECT_NEAR(font->MaximumAdvancement().width, hhea->advance_Width_Max * scale, kPoint);
            // A count of the face's glyphs, the same at every size, so it is compared unscaled.
            EXPECT_EQ(font->NumberOfGlyphs(), ft.face->num_glyphs);
            // Compared with != 0 because the macro tests a flag bit and its value need not be 1.
            EXPECT_EQ(font->IsFixedPitch(), FT_IS_FIXED_WIDTH(ft.face) != 0);

            // A glyph by name is numbered as GNUstep's text system numbers
            // glyphs (by the character shown); its advance and bounds are
            // the named face glyph's.
            for (const char* glyphName : {"A", "g", "space", "Aring", "no-such-glyph"}) {
                SCOPED_TRACE(glyphName);
                // FreeType answers 0 for a name the face does not have, which is also the index of
                // the missing glyph. The last name of the list is there to take this path.
                const FT_UInt faceGlyph = FT_Get_Name_Index(ft.face, glyphName);
                const uint32_t glyph = font->GlyphWithName(glyphName);
                if (faceGlyph == 0) {
                    // The wrapper must say 0 as well for a name that is not there; with no glyph
                    // there are no metrics to compare, so the row ends here.
                    EXPECT_EQ(glyph, 0u);
                    continue;
                }
                ASSERT_NE(glyph, 0u);
                // The wrapper's number goes through the face's character map as a character code
                // and must arrive at the glyph the name gave. The check is on the glyph reached
                // and not on the code, so any character the face shows with that glyph is
                // accepted.
                EXPECT_EQ(FT_Get_Char_Index(ft.face, glyph), faceGlyph);
                // The face's index goes to FreeType and the wrapper's number to the wrapper. They
                // number glyphs differently, so swapping them would measure another glyph.
                const FT_Glyph_Metrics m = ft.Glyph(faceGlyph);
                const Cocoa::NSSize advance = font->AdvancementForGlyph(glyph);
                EXPECT_NEAR(advance.width, m.horiAdvance * scale, kPoint);
                EXPECT_EQ(advance.height, 0);
                const Cocoa::NSRect box = font->BoundingRectForGlyph(glyph);
                EXPECT_NEAR(box.origin.x, m.horiBearingX * scale, kPoint);
                // FreeType gives the top of the glyph and its height, while the rectangle's origin
                // is at the bottom. A glyph with its top at 1100 and a height of 1500 units starts
                // at 1100 - 1500 = -400, below the baseline.
                EXPECT_NEAR(box.origin.y, static_cast<double>(m.horiBearingY - m.height) * scale, kPoint);
                EXPECT_NEAR(box.size.width, m.width * scale, kPoint);
                EXPECT_NEAR(box.size.height, m.height * scale, kPoint);
            }
        }
    }
    // The faults GNUstep had: a fixed pitch, a slant and a cap height.
    EXPECT_TRUE(NSFont::FontWithName("DejaVuSansMono", 12)->IsFixedPitch());
    // A face leaning to the right has a negative angle. The bounds here are written out, where the
    // loop above compares with the file, so they also fail if both sides were to read 0.
    EXPECT_LT(NSFont::FontWithName("DejaVuSans-Oblique", 12)->ItalicAngle(), -1);
    EXPECT_GT(NSFont::FontWithName("DejaVuSans", 12)->CapHeight(), 8);
}

// The glyphs GNUstep's layout manager makes of a text: each glyph's advance
// is FreeType's for the character it shows, and the layout places each
// glyph after the one before by that advance.
TEST_F(FontMetrics, TextSystemGlyphsAdvanceAsTheFaceDoes) {
    using platform::objc::Send;
    using NSUInteger = unsigned long;
    // 13 characters, each a single UTF-16 unit, so an index into the text is also a character
    // index and text[i] can be given to FreeType as a code point. A character above U+FFFF would
    // take two units and break both uses. The ligature at the end is one character already, not
    // two letters to be joined.
    const std::u16string text = u"Meshdrop g\u00C5\u263A\uFB01";
    for (const char* name : {"DejaVuSans", "LiberationSerif"}) {
        SCOPED_TRACE(name);
        const FreeTypeFontFace ft(FileOfFont(name));
        ASSERT_NE(ft.face, nullptr);
        const Ref<NSFont> font = NSFont::FontWithName(name, 9);
        ASSERT_FALSE(AbsentFont(font));
        // Must use the same 9 points as the font above; every expected advance and position
        // depends on it.
        const double scale = 9.0 / ft.face->units_per_EM;

        // What alloc and init return is owned by the caller, so the string, storage, layout
        // manager and container each go into a StrongId. The dictionary below comes from a class
        // factory method, is not owned here and stays a bare id.
        const platform::objc::StrongId string = platform::objc::StrongId::Adopt(
            Send<::id(const char16_t*, NSUInteger)>(Send<::id>(platform::objc::CachedClass<"NSString">(), "alloc"),
                                                  "initWithCharacters:length:", text.data(), text.size()));
        const platform::objc::StrongId key = platform::objc::MakeString("NSFont");
        // The selector takes the object first and the key second: the font is the value and the
        // string NSFont its key.
        const ::id attributes = Send<::id(::id, ::id)>(platform::objc::CachedClass<"NSDictionary">(),
                                                       "dictionaryWithObject:forKey:", font->id(), key.Get());
        const platform::objc::StrongId storage = platform::objc::StrongId::Adopt(Send<::id(::id, ::id)>(
            Send<::id>(platform::objc::CachedClass<"NSTextStorage">(), "alloc"), "initWithString:attributes:",
            string.Get(), attributes));
        const platform::objc::StrongId layout = platform::objc::StrongId::Adopt(
            Send<::id>(Send<::id>(platform::objc::CachedClass<"NSLayoutManager">(), "alloc"), "init"));
        // Wide enough to keep the text on one line: 13 glyphs at 9 points would need an advance of
        // more than 8 ems each to reach 1000. A wrapped line would start again at the left and no
        // longer agree with the running sum of advances.
        const platform::objc::StrongId container = platform::objc::StrongId::Adopt(
            Send<::id(Cocoa::NSSize)>(Send<::id>(platform::objc::CachedClass<"NSTextContainer">(), "alloc"),
                                      "initWithContainerSize:", Cocoa::NSSize{1000, 1000}));
        // Container and text are both joined to the layout manager before the first question is
        // put to it: it makes glyphs from the text and needs the container to place them in.
        Send<void(::id)>(layout.Get(), "addTextContainer:", container.Get());
        Send<void(::id)>(storage.Get(), "addLayoutManager:", layout.Get());

        // One glyph to each UTF-16 unit is what lets the loop use i for the text and for the
        // layout alike. Fatal, as the loop would otherwise ask for glyphs that are not there.
        ASSERT_EQ(Send<NSUInteger>(layout.Get(), "numberOfGlyphs"), text.size());
        // Where the next glyph must start: the sum of the advances of those before it. Advances of
        // 7.8, 5.5 and 4.7 put the first four glyphs at 0, 7.8, 13.3 and 18.0.
        double expectedX = 0;
        for (NSUInteger i = 0; i < text.size(); ++i) {
            SCOPED_TRACE(i);
            const FT_UInt faceGlyph = FT_Get_Char_Index(ft.face, text[i]);
            // Ends the loop rather than skipping the character: the substitute's advance is not
            // known from this face, so no later position could be worked out.
            if (faceGlyph == 0) break;  // another font shows it
            // The layout manager's number for the glyph is handed to the wrapper as it is. That
            // the wrapper then gives the right advance shows that the two use the same numbering.
            const uint32_t glyph = Send<unsigned(NSUInteger)>(layout.Get(), "glyphAtIndex:", i);
            const FT_Glyph_Metrics m = ft.Glyph(faceGlyph);
            EXPECT_NEAR(font->AdvancementForGlyph(glyph).width, m.horiAdvance * scale, 0.01);
            EXPECT_NEAR(font->BoundingRectForGlyph(glyph).size.height, m.height * scale, 0.01);
            EXPECT_NEAR(Send<Cocoa::NSPoint(NSUInteger)>(layout.Get(), "locationForGlyphAtIndex:", i).x, expectedX,
                        0.01);
            // Added after the comparison, and from the file's value rather than the measured one,
            // so an error in one advance shows up in the positions after it.
            expectedX += m.horiAdvance * scale;
        }
        // Takes the layout manager off the storage while both are still held. The locals go in
        // reverse order, so the layout manager's reference is dropped before the storage's.
        Send<void(::id)>(storage.Get(), "removeLayoutManager:", layout.Get());
    }
}

// Has fontconfig read the character set straight from the font file and compares it with the
// wrapper's set one code point at a time, so that both missing and extra characters are found.
TEST_F(FontMetrics, CoveredCharactersAreFontconfigsCharset) {
    for (const char* name : {"DejaVuSansMono", "LiberationSerif"}) {
        SCOPED_TRACE(name);
        const std::string file = FileOfFont(name);
        int count = 0;
        // Reads face 0 of the file itself, without looking through the configured fonts. The
        // pattern returned is the caller's to destroy; count receives the number of faces in the
        // file and is not used.
        FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count);
        ASSERT_NE(pattern, nullptr);
        FcCharSet* charset = nullptr;
        // The character set is a pointer into the pattern and not a copy, so the pattern must
        // outlive the loop below.
        ASSERT_EQ(FcPatternGetCharSet(pattern, FC_CHARSET, 0, &charset), FcResultMatch);
        const Ref<Cocoa::NSCharacterSet> covered = NSFont::FontWithName(name, 12)->CoveredCharacterSet();
        ASSERT_FALSE(covered.IsNil());
        int differences = 0;
        // Covers planes 0 and 1, U+0000 to U+1FFFF, which takes in characters that do not fit 16
        // bits. It stops after five differences, so a set that is wrong throughout does not print
        // thousands of failures.
        for (uint32_t c = 0; c < 0x20000 && differences < 5; ++c) {
            const bool expected = FcCharSetHasChar(charset, c) != FcFalse;
            if (covered->LongCharacterIsMember(c) != expected) {
                ADD_FAILURE() << "U+" << std::hex << c << (expected ? " missing" : " extra");
                ++differences;
            }
        }
        FcPatternDestroy(pattern);
    }
}

// --- Factories, float sizes and bad input ---

using FontFactories = FontTest;

// First the names that stand for the system font, then real families, where fc-match says which
// file a family with bold and italic should lead to. The expected values are asked of the system
// at run time, not written into the table.
TEST_F(FontFactories, GetFontTableAgainstFcMatch) {
    auto manager = New<NSFontManager>();
    const double small = NSFont::SmallSystemFontSize();
    // The name does not depend on the size asked for, so a font of 12 points can supply the
    // expected name for rows of other sizes.
    const std::string systemName = NSFont::SystemFontOfSize(12)->FontName().ToUTF8();
    const std::string boldSystemName = NSFont::BoldSystemFontOfSize(12)->FontName().ToUTF8();
    struct SystemRow {
        const char* name;
        double size;
        bool bold;
        double expectedSize;
    };
    // The names are matched without regard to case. The small system font has a size of its own:
    // its rows ask for 40 and must get the small size, while the plain system rows keep the 13 or
    // 20 they asked for. Bold changes the face in both.
    for (const SystemRow& row : std::vector<SystemRow>{{"System", 13, false, 13},
                                                       {"system", 13, false, 13},
                                                       {"System", 20, true, 20},
                                                       {"SMALLSYSTEM", 40, false, small},
                                                       {"SmallSystem", 40, true, small}}) {
        SCOPED_TRACE(row.name);
        const Ref<NSFont> font = manager->GetFont(row.name, row.size, row.bold, false);
        ASSERT_FALSE(AbsentFont(font));
        EXPECT_DOUBLE_EQ(font->PointSize(), row.expectedSize);
        EXPECT_EQ(font->FontName(), row.bold ? boldSystemName : systemName);
    }
    // Italic is the system font converted to the italic trait.
    const Ref<NSFont> italic = manager->GetFont("System", 13, false, true);
    ASSERT_FALSE(AbsentFont(italic));
    // Bit 1 of the traits is italic and bit 2 is bold. Masked, since the font may have other
    // traits as well.
    EXPECT_NE(manager->TraitsOfFont(italic) & 1u, 0u);

    for (const char* family : {"DejaVu Sans", "Liberation Serif", "Liberation Mono"}) {
        for (const bool bold : {false, true}) {
            for (const bool isItalic : {false, true}) {
                for (const double size : {9.0, 30.0}) {
                    // Builds a fontconfig pattern such as "Liberation Serif:bold:italic". With
                    // neither flag set it is the family alone.
                    const std::string pattern =
                        std::string(family) + (bold ? ":bold" : "") + (isItalic ? ":italic" : "");
                    SCOPED_TRACE(pattern + " " + std::to_string(size));
                    const Ref<NSFont> font = manager->GetFont(family, size, bold, isItalic);
                    ASSERT_FALSE(AbsentFont(font));
                    EXPECT_DOUBLE_EQ(font->PointSize(), size);
                    EXPECT_EQ(font->FamilyName(), family);
                    // The format prints the path and nothing after it, not even a newline, so the
                    // output can be compared as it stands.
                    const auto matched = testsupport::RunProgram({"/usr/bin/fc-match", "-f", "%{file}", pattern});
                    ASSERT_EQ(matched.status, 0) << matched.err;
                    // The two sides meet at the file: the font's PostScript name is looked up
                    // among the test files, and fc-match names its file directly. This catches a
                    // wrong weight or slant that the family name above would let pass.
                    EXPECT_EQ(FileOfFont(font->FontName().ToUTF8()), matched.out);
                }
            }
        }
    }
    // An unknown family: a wrapper that compares equal to Nil.
    const Ref<NSFont> none = manager->GetFont("No Such Family", 12, true, true);
    // Differs from FontWithName, which answers Nil for an unknown name: here there is a wrapper
    // and the object inside it is nil. AbsentFont accepts either, so the two checks are made
    // apart.
    ASSERT_FALSE(none.IsNil());
    EXPECT_EQ(none->id(), nullptr);
}

TEST_F(FontFactories, FloatSizesAndTheMatrixRoundTrip) {
    auto manager = New<NSFontManager>();
    const Ref<NSFont> base = NSFont::FontWithName("DejaVuSans", 12);
    ASSERT_FALSE(AbsentFont(base));
    // The font manager's selectors take the size as a float where NSFont's take a double. 20 and
    // 30 are exact in both, so the exact comparison holds; 0.1 would not survive the trip.
    EXPECT_DOUBLE_EQ(manager->ConvertFontToSize(base, 20)->PointSize(), 20);
    EXPECT_DOUBLE_EQ(manager->GetFontFromFamily("Liberation Serif", 0, 30)->PointSize(), 30);
    EXPECT_DOUBLE_EQ(manager->GetFontFromFamily("Liberation Serif", 2, 30)->PointSize(), 30);

    // The first and fourth numbers are the scale across and up, so this is an upright font of 12
    // points, which PointSize must confirm below.
    const NSFont::NSFontMatrix twelve{12, 0, 0, 12, 0, 0};
    const Ref<NSFont> font = NSFont::FontWithName("LiberationSerif", twelve);
    ASSERT_FALSE(AbsentFont(font));
    const NSFont::NSFontMatrix m = font->Matrix();
    EXPECT_EQ((std::vector<double>{m.a, m.b, m.c, m.d, m.tx, m.ty}), (std::vector<double>{12, 0, 0, 12, 0, 0}));
    EXPECT_DOUBLE_EQ(font->PointSize(), 12);
    // Given a matrix, an unknown name answers Nil just as it does given a size.
    EXPECT_TRUE(NSFont::FontWithName("No Such Font", twelve).IsNil());

    // A wrapper of nil has the matrix 0 (not a read through NULL).
    const NSFont::NSFontMatrix zero = New<NSFont>(nullptr, false)->Matrix();
    EXPECT_EQ((std::vector<double>{zero.a, zero.b, zero.c, zero.d, zero.tx, zero.ty}), std::vector<double>(6, 0.0));
}

TEST_F(FontFactories, RoleFontsVariantsAndSetters) {
    // The role functions share one signature, a size in and a font out, so a single loop can hold
    // each of them to answering a font of exactly the size asked for.
    const std::vector<Ref<NSFont> (*)(double)> roles = {
        &NSFont::SystemFontOfSize, &NSFont::BoldSystemFontOfSize, &NSFont::ControlContentFontOfSize,
        &NSFont::LabelFont,        &NSFont::MenuBarFont,          &NSFont::MenuFont,
        &NSFont::MessageFont,      &NSFont::PaletteFont,          &NSFont::TitleBarFont,
        &NSFont::ToolTipsFont,     &NSFont::UserFont,             &NSFont::UserFixedPitchFont};
    for (size_t i = 0; i < roles.size(); ++i) {
        // A function pointer has no name to print; the number is the place in the list above.
        SCOPED_TRACE(i);
        const Ref<NSFont> font = roles[i](15);
        ASSERT_FALSE(AbsentFont(font));
        EXPECT_DOUBLE_EQ(font->PointSize(), 15);
    }
    // The default sizes come from the framework's settings, so the test asks that they be positive
    // and does not fix a number.
    EXPECT_GT(NSFont::SystemFontSize(), 0);
    EXPECT_GT(NSFont::LabelFontSize(), 0);
    EXPECT_GT(NSFont::SystemFontSizeForControlSize(0), 0);

    const Ref<NSFont> font = NSFont::FontWithName("DejaVuSans", 12);
    EXPECT_FALSE(font->IsVertical());
    const Ref<NSFont> vertical = font->VerticalFont();
    ASSERT_FALSE(vertical.IsNil());
    EXPECT_NE(vertical.Get(), font.Get());  // a new wrapper
    // Another wrapper around the same Objective-C object: wrappers are told apart by Get, the
    // objects they hold by id.
    EXPECT_EQ(vertical->id(), font->id());
    EXPECT_FALSE(AbsentFont(font->ScreenFont()));
    EXPECT_FALSE(AbsentFont(font->PrinterFont()));
    EXPECT_FALSE(font->FontDescriptor().IsNil());
    EXPECT_EQ(font->FamilyName(), "DejaVu Sans");
    EXPECT_FALSE(font->DisplayName().IsEmpty());
    // The bridge's factory makes the font and manager wrappers.
    const Ref<Cocoa::NSObject> made = Cocoa::NSObjectFromNSPtr(font->id(), false, true).ObjectValue<Cocoa::NSObject>();
    // The factory must choose the C++ class from the object's own class. Had it made a plain
    // NSObject wrapper, the cast would give null.
    EXPECT_NE(dynamic_cast<NSFont*>(made.Get()), nullptr);
    const Ref<Cocoa::NSObject> manager =
        Cocoa::NSObjectFromNSPtr(NSFontManager::SharedManager()->id(), false, true).ObjectValue<Cocoa::NSObject>();
    EXPECT_NE(dynamic_cast<NSFontManager*>(manager.Get()), nullptr);
    (void)font->RenderingMode();
    (void)font->MostCompatibleStringEncoding();

    // A Nil context, even on a wrapper of nil, sends nothing.
    font->Set(Ref<Cocoa::NSGraphicsContext>());
    // Here both the font and the context are wrappers that hold nil. There is no result to check:
    // the call has to return.
    New<NSFont>(nullptr, false)->Set(New<Cocoa::NSGraphicsContext>(nullptr, false));
    // The user font is shared by the whole class, so it is read first and set again after the
    // calls with null and with a wrapper of nil. Later tests then find the font they would have
    // had.
    const Ref<NSFont> user = NSFont::UserFont(0);
    NSFont::SetUserFont(nullptr);
    NSFont::SetUserFont(New<NSFont>(nullptr, false));
    NSFont::SetUserFont(user);
    NSFont::SetUserFixedPitchFont(nullptr);
    EXPECT_THROW(NSFont::FontWithDescriptor(nullptr, 12), framework::NilObjectException);
    // The descriptor is a good one here, so the exception is owed to the Nil transform.
    EXPECT_THROW(NSFont::FontWithDescriptor(font->FontDescriptor(), Ref<Cocoa::NSAffineTransform>()),
                 framework::NilObjectException);
    // A call through a Nil Ref throws, whereas a wrapper that holds nil answers, as the zero
    // matrix in the test before shows.
    EXPECT_THROW(Ref<NSFont>()->Ascender(), framework::NilObjectException);
}

// Names and sizes that no font can have must give an absent font, a zero or any other answer, but
// not end the process. Where the test does not settle which answer is right, the result is dropped
// and the call alone is the check.
TEST_F(FontFactories, BadInputIsAnAnswerNotACrash) {
    // The list holds an empty name, one of 102400 characters, one with bytes that are not UTF-8
    // and one with a zero byte inside. The last needs its length given: 10 + 1 + 4 = 15. Without
    // it the string would end at DejaVuSans, which is a real font, and would be found.
    const std::vector<std::string> names = {
        "", std::string(100 * 1024, 'x'), "DejaVu\xff\xfeSans", std::string("DejaVuSans\0Bold", 15), "No Such Font"};
    auto manager = New<NSFontManager>();
    for (const std::string& name : names) {
        // Cut to 20 characters so that a failure does not print the name of 100 KB.
        SCOPED_TRACE(name.substr(0, 20));
        // AbsentFont is used because the two calls differ in their way of saying no: Nil from one,
        // a wrapper of nil from the other.
        EXPECT_TRUE(AbsentFont(NSFont::FontWithName(framework::String(name), 12)));
        EXPECT_TRUE(AbsentFont(manager->GetFont(framework::String(name), 12, false, false)));
        EXPECT_FALSE(manager->FontHasTraits(framework::String(name), 2));
        (void)manager->LocalizedName(framework::String(name), framework::String(name));
    }
    const Ref<NSFont> font = NSFont::FontWithName("DejaVuSans", 12);
    // Zero, a negative number, no number at all and a size far beyond use. NaN compares false with
    // everything, so a plain test such as size <= 0 lets it through.
    for (const double size : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e9}) {
        SCOPED_TRACE(size);
        (void)NSFont::FontWithName("DejaVuSans", size);
        (void)manager->ConvertFontToSize(font, size);
        (void)manager->GetFont("Liberation Mono", size, true, false);
        (void)NSFont::SystemFontOfSize(size);
    }
    // The largest 32-bit glyph number. The font was made before the odd sizes above were asked
    // for, so this also shows that it still answers after them.
    EXPECT_EQ(font->AdvancementForGlyph(0xFFFFFFFFu).width, 0);
    EXPECT_EQ(font->BoundingRectForGlyph(0xFFFFFFFFu).size.width, 0);
    EXPECT_EQ(font->GlyphWithName(""), 0u);
    const Ref<NSFont> nilFont = New<NSFont>(nullptr, false);
    // A Nil font comes back as Nil; the lines below, where the input is Nil or a wrapper of nil,
    // accept either form of absence.
    EXPECT_TRUE(manager->ConvertFontToHaveTrait(nullptr, 2).IsNil());
    EXPECT_TRUE(AbsentFont(manager->ConvertFontToHaveTrait(nilFont, 2)));
    EXPECT_TRUE(AbsentFont(manager->ConvertFontToSize(nullptr, 12)));
    EXPECT_TRUE(AbsentFont(manager->ConvertFontToFamily(nilFont, "DejaVu Sans")));
    (void)manager->TraitsOfFont(nullptr);
    (void)manager->WeightOfFont(nilFont);
}

// --- The font manager ---

using FontManagerMembers = FontTest;

TEST_F(FontManagerMembers, SharedWrapperListsAndNames) {
    const Ref<NSFontManager> shared = NSFontManager::SharedManager();
    ASSERT_FALSE(shared.IsNil());
    // SharedManager gives the same wrapper each time. New makes another wrapper on each call, but
    // all of them hold the one shared Objective-C manager, as the lines below check.
    EXPECT_EQ(NSFontManager::SharedManager().Get(), shared.Get());
    const auto one = New<NSFontManager>();
    const auto two = New<NSFontManager>();
    EXPECT_NE(one.Get(), two.Get());
    EXPECT_EQ(one->id(), two->id());
    EXPECT_EQ(one->id(), shared->id());

    // Compared as a whole list, order included: a family from outside the test folder, or another
    // sorting, fails here.
    EXPECT_EQ(shared->AvailableFontFamilies(), (std::vector<framework::String>{"DejaVu Sans", "DejaVu Sans Mono",
                                                                                "Liberation Mono",
                                                                                "Liberation Serif"}));
    EXPECT_EQ(shared->AvailableFonts().size(), testsupport::TestFontFiles().size());
    const auto members = shared->AvailableMembersOfFontFamily("Liberation Mono");
    // The order of the members is not part of the check, so they are compared as a set. A set
    // hides duplicates, which is why the count is checked as well.
    EXPECT_EQ(std::set<framework::String>(members.begin(), members.end()),
              (std::set<framework::String>{"LiberationMono", "LiberationMono-Bold", "LiberationMono-Italic",
                                           "LiberationMono-BoldItalic"}));
    EXPECT_EQ(members.size(), 4u);
    EXPECT_TRUE(shared->AvailableMembersOfFontFamily("No Such Family").empty());
    // With no face name the answer is the family alone.
    EXPECT_EQ(shared->LocalizedName("DejaVu Sans", ""), "DejaVu Sans");
    EXPECT_FALSE(shared->LocalizedName("DejaVu Sans", "Bold").IsEmpty());
    const auto bold = shared->AvailableFonts(2u);
    EXPECT_NE(std::find(bold.begin(), bold.end(), framework::String("LiberationSerif-Bold")), bold.end());
    EXPECT_TRUE(shared->FontHasTraits("DejaVuSans-Bold", 2));
    EXPECT_FALSE(shared->FontHasTraits("DejaVuSans", 2));

    const Ref<NSFont> regular = NSFont::FontWithName("LiberationSerif", 12);
    // Trait 2 is bold. The font is taken to bold here and back to regular below, and the names
    // show that each step lands on the right face of the same family.
    const Ref<NSFont> boldFont = shared->ConvertFontToHaveTrait(regular, 2);
    EXPECT_EQ(boldFont->FontName(), "LiberationSerif-Bold");
    EXPECT_EQ(shared->ConvertFontToNotHaveTrait(boldFont, 2)->FontName(), "LiberationSerif");
    EXPECT_EQ(shared->ConvertFontToFamily(regular, "Liberation Mono")->FamilyName(), "Liberation Mono");
    EXPECT_GT(shared->WeightOfFont(boldFont), shared->WeightOfFont(regular));
    EXPECT_NE(shared->TraitsOfFont(boldFont) & 2u, 0u);
    // The false says that the selection is a single font, which IsMultiple must repeat below.
    shared->SetSelectedFont(regular, false);
    EXPECT_EQ(shared->SelectedFont()->FontName(), "LiberationSerif");
    EXPECT_FALSE(shared->IsMultiple());
    // Writes back the value just read, so the setter is exercised and the shared manager is left
    // as it was.
    shared->Enabled(shared->Enabled());
}

// A stand-in manager whose name lists hold a number and a null between two
// names.
::id FontTestMixedNames() {
    using platform::objc::Send;
    // The two StrongIds end with this function; the array retains what it holds, so the strings
    // live on in it.
    const platform::objc::StrongId first = platform::objc::MakeString("DejaVuSans");
    const platform::objc::StrongId last = platform::objc::MakeString("LiberationMono");
    // An NSArray cannot hold nil, so NSNull stands for the null. The count passed below must match
    // the length of this C array, as the method has no other way to know where it ends.
    const ::id objects[] = {first.Get(),
                            Send<::id(int)>(platform::objc::CachedClass<"NSNumber">(), "numberWithInt:", 7),
                            Send<::id>(platform::objc::CachedClass<"NSNull">(), "null"), last.Get()};
    return Send<::id(const ::id*, unsigned long)>(platform::objc::CachedClass<"NSArray">(), "arrayWithObjects:count:",
                                                  objects, 4ul);
}
::id FontTestMixedList(::id, SEL) { return FontTestMixedNames(); }
::id FontTestMixedWithTraits(::id, SEL, unsigned) { return FontTestMixedNames(); }
::id FontTestMixedMatching(::id, SEL, ::id) { return FontTestMixedNames(); }

// Puts a small Objective-C class in the place of the font manager to give the wrapper lists that
// the real one would not. Two of the list calls must answer an empty name for an element that is
// no string, and the other two must throw.
TEST_F(FontManagerMembers, NameListsWithElementsThatAreNoStrings) {
    // Made once and kept: the runtime does not take a second class of the same name, so building
    // it anew when the test is repeated in one process would fail.
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(platform::objc::CachedClass<"NSObject">(), "HBFontTestMixedManager");
        builder.AddMethod<&FontTestMixedList>(platform::objc::Selector("availableFonts"));
        builder.AddMethod<&FontTestMixedList>(platform::objc::Selector("availableFontFamilies"));
        builder.AddMethod<&FontTestMixedWithTraits>(platform::objc::Selector("availableFontNamesWithTraits:"));
        builder.AddMethod<&FontTestMixedMatching>(
            platform::objc::Selector("availableFontNamesMatchingFontDescriptor:"));
        return builder.Register();
    }();
    ASSERT_NE(cls, nullptr);
    const platform::objc::StrongId object = platform::objc::StrongId::Adopt(
        platform::objc::Send<::id>(platform::objc::Send<::id>(cls, "alloc"), "init"));
    const auto manager = New<NSFontManager>(object.Get(), false);
    // The names matching traits or a descriptor read every element; one
    // that is not a string has no name.
    const std::vector<framework::String> expected = {"DejaVuSans", "", "", "LiberationMono"};
    // The empty names keep their places, so the result is as long as the list and LiberationMono
    // stays fourth.
    EXPECT_EQ(manager->AvailableFonts(2u), expected);
    EXPECT_EQ(manager->AvailableFonts(Ref<NSFontDescriptor>()), expected);
    EXPECT_EQ(manager->AvailableFonts(NSFontDescriptor::FontDescriptorWithName("DejaVuSans", 12)), expected);
    // The lists of all fonts and families take strings only.
    EXPECT_THROW(manager->AvailableFonts(), framework::TypeMismatchException);
    EXPECT_THROW(manager->AvailableFontFamilies(), framework::TypeMismatchException);
}

// Takes one collection through its whole life, each step resting on the one before: absent, made,
// filled with two descriptors, reduced to one, removed and absent again.
TEST_F(FontManagerMembers, CollectionsMadeFilledAndRemoved) {
    auto manager = New<NSFontManager>();
    const framework::String name = "Hostbind Test Collection";
    EXPECT_TRUE(manager->FontDescriptorsInCollection(name).empty());
    EXPECT_TRUE(manager->FontDescriptorsInCollection("No Such Collection").empty());
    // Fatal, as the steps below need the collection to be there.
    ASSERT_TRUE(manager->AddCollection(name, 0));
    const auto names = manager->CollectionNames();
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    // An empty list is refused in the same way as a list with a Nil in it. The collection must
    // still be empty afterwards, so a refused call adds nothing.
    EXPECT_THROW(manager->AddFontDescriptors({}, name), framework::NilObjectException);
    EXPECT_THROW(manager->AddFontDescriptors({Ref<NSFontDescriptor>()}, name), framework::NilObjectException);
    EXPECT_TRUE(manager->FontDescriptorsInCollection(name).empty());
    const Ref<NSFontDescriptor> one = NSFontDescriptor::FontDescriptorWithName("DejaVuSans", 12);
    const Ref<NSFontDescriptor> two = NSFontDescriptor::FontDescriptorWithName("LiberationMono", 12);
    manager->AddFontDescriptors({one, two}, name);
    const auto held = manager->FontDescriptorsInCollection(name);
    ASSERT_EQ(held.size(), 2u);
    // The descriptors come back in the order they were added, and the first is the very object
    // that went in, not an equal copy.
    EXPECT_EQ(held[0]->id(), one->id());
    manager->RemoveFontDescriptor(one, name);
    EXPECT_EQ(manager->FontDescriptorsInCollection(name).size(), 1u);
    // A Nil descriptor is accepted here and must not throw, unlike in AddFontDescriptors.
    manager->RemoveFontDescriptor(nullptr, name);
    EXPECT_TRUE(manager->RemoveCollection(name));
    // A removed collection reads as an unknown one does: an empty list, no exception.
    EXPECT_TRUE(manager->FontDescriptorsInCollection(name).empty());
}

// --- Descriptors ---

using FontDescriptors = FontTest;

// Narrows a descriptor without attributes to one family at a time and expects as many matches as
// fc-list finds faces.
TEST_F(FontDescriptors, MatchingAFamilyGivesFcListsFaces) {
    const Ref<NSFontDescriptor> any = New<NSFontDescriptor>(Ref<Cocoa::NSDictionary>());
    ASSERT_FALSE(any.IsNil());
    ASSERT_NE(any->id(), nullptr);
    // The keys a match must agree on, here the family alone. The loop asks once with this set and
    // once with Nil, and both must find the same number of faces.
    const Ref<Cocoa::NSSet> familyKey =
        Cocoa::NSSet::CreateWithObject(New<Cocoa::NSString>(NSFontDescriptor::NSFontFamilyAttribute()));
    for (const char* family : {"DejaVu Sans", "Liberation Serif", "Liberation Mono"}) {
        SCOPED_TRACE(family);
        const auto listed = testsupport::RunProgram({"/usr/bin/fc-list", std::string(family), "file"});
        ASSERT_EQ(listed.status, 0);
        // fc-list prints a line for each face it finds, so the newlines are the number of faces.
        const auto faces = static_cast<size_t>(std::count(listed.out.begin(), listed.out.end(), '\n'));
        const Ref<NSFontDescriptor> descriptor = any->FontDescriptorWithFamily(family);
        EXPECT_EQ(descriptor->MatchingFontDescriptorsWithMandatoryKeys(nullptr).size(), faces);
        EXPECT_EQ(descriptor->MatchingFontDescriptorsWithMandatoryKeys(familyKey).size(), faces);
        EXPECT_FALSE(descriptor->MatchingFontDescriptorWithMandatoryKeys(familyKey).IsNil());
    }
    EXPECT_TRUE(any->FontDescriptorWithFamily("No Such Family")->MatchingFontDescriptorsWithMandatoryKeys(nullptr).empty());
}

TEST_F(FontDescriptors, KeysSizesAndAttributes) {
    const std::vector<framework::String (*)()> keys = {
        &NSFontDescriptor::NSFontCascadeListAttribute,     &NSFontDescriptor::NSFontCharacterSetAttribute,
        &NSFontDescriptor::NSFontColorAttribute,           &NSFontDescriptor::NSFontFaceAttribute,
        &NSFontDescriptor::NSFontFamilyAttribute,          &NSFontDescriptor::NSFontFeatureSettingsAttribute,
        &NSFontDescriptor::NSFontFixedAdvanceAttribute,    &NSFontDescriptor::NSFontMatrixAttribute,
        &NSFontDescriptor::NSFontNameAttribute,            &NSFontDescriptor::NSFontSizeAttribute,
        &NSFontDescriptor::NSFontTraitsAttribute,          &NSFontDescriptor::NSFontVariationAttribute,
        &NSFontDescriptor::NSFontVisibleNameAttribute};
    // The wording of the keys is left open; each has to be there. The index printed is the key's
    // place in the list above.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_FALSE(keys[i]().IsEmpty()) << i;

    const Ref<NSFontDescriptor> descriptor = NSFontDescriptor::FontDescriptorWithName("LiberationSerif", 14);
    ASSERT_FALSE(descriptor.IsNil());
    EXPECT_DOUBLE_EQ(descriptor->PointSize(), 14);
    const Ref<Cocoa::NSObject> name = descriptor->ObjectForKey(NSFontDescriptor::NSFontNameAttribute());
    ASSERT_FALSE(name.IsNil());
    // ObjectForKey answers a general object wrapper, so the object inside is wrapped again as a
    // string to read its text.
    EXPECT_EQ(New<Cocoa::NSString>(name->id(), false)->StringValue(), "LiberationSerif");
    // An attribute that was never set is Nil, not a wrapper that holds nil.
    EXPECT_TRUE(descriptor->ObjectForKey(NSFontDescriptor::NSFontColorAttribute()).IsNil());
    EXPECT_FALSE(descriptor->FontAttributes().IsNil());

    // Size 0 takes the descriptor's own.
    const Ref<NSFont> font = NSFont::FontWithDescriptor(descriptor, 0);
    ASSERT_FALSE(AbsentFont(font));
    EXPECT_DOUBLE_EQ(font->PointSize(), 14);
    EXPECT_EQ(font->FontName(), "LiberationSerif");
    // A size other than 0 wins over the descriptor's 14. Further down, a descriptor changed to 22
    // and asked with 0 gives 22.
    EXPECT_DOUBLE_EQ(NSFont::FontWithDescriptor(descriptor, 9)->PointSize(), 9);
    EXPECT_DOUBLE_EQ(descriptor->FontDescriptorWithSize(22)->PointSize(), 22);
    EXPECT_DOUBLE_EQ(NSFont::FontWithDescriptor(descriptor->FontDescriptorWithSize(22), 0)->PointSize(), 22);

    // Nil arguments where Nil is allowed.
    EXPECT_FALSE(NSFontDescriptor::FontDescriptorWithFontAttributes(nullptr).IsNil());
    EXPECT_FALSE(descriptor->FontDescriptorByAddingAttributes(nullptr).IsNil());
    (void)descriptor->FontDescriptorWithMatrix(nullptr);
    (void)NSFontDescriptor::FontDescriptorWithName("DejaVuSans", Ref<Cocoa::NSAffineTransform>());
    // Masked to the bold bit, because the descriptor may report other traits beside the one asked
    // for.
    EXPECT_EQ(descriptor->FontDescriptorWithSymbolicTraits(2)->SymbolicTraits() & 2u, 2u);
    EXPECT_EQ(descriptor->PostscriptName(), "LiberationSerif");
    EXPECT_THROW(Ref<NSFontDescriptor>()->PointSize(), framework::NilObjectException);
}

// --- Signatures ---

TEST(FontSelectorSignatures, EveryWrapperSendMatchesGNUstep) {
    // A plain TEST has no fixture, so the test fonts are put in use here, and this must come
    // before the first call to a wrapper.
    TestFonts::Use();
    (void)NSFont::SystemFontSize();  // the back end and the completions in place
    using testsupport::Signature;
    using Id = ::id;
    using UInt = platform::objc::NSUInteger;
    // Each row pairs the C++ type a wrapper sends with and the selector it sends to; true marks a
    // class method. A send trusts that type blindly: were a double passed where the method reads a
    // float, the method would see a wrong size and nothing would complain. Hence the float in
    // convertFont:toSize: beside the double in fontWithName:size:, and unsigned kept apart from
    // UInt. A wrapper that sends a new selector, or changes a type, needs its row here changed
    // with it.
    testsupport::ExpectSignatures({
        Signature<Id(Id, double)>("NSFont", "fontWithName:size:", true),
        Signature<Id(Id, const double*)>("NSFont", "fontWithName:matrix:", true),
        Signature<Id(Id, double)>("NSFont", "fontWithDescriptor:size:", true),
        Signature<Id(Id, Id)>("NSFont", "fontWithDescriptor:textTransform:", true),
        Signature<Id(double)>("NSFont", "systemFontOfSize:", true),
        Signature<Id(double)>("NSFont", "boldSystemFontOfSize:", true),
        Signature<Id(double)>("NSFont", "controlContentFontOfSize:", true),
        Signature<Id(double)>("NSFont", "labelFontOfSize:", true),
        Signature<Id(double)>("NSFont", "menuBarFontOfSize:", true),
        Signature<Id(double)>("NSFont", "menuFontOfSize:", true),
        Signature<Id(double)>("NSFont", "messageFontOfSize:", true),
        Signature<Id(double)>("NSFont", "paletteFontOfSize:", true),
        Signature<Id(double)>("NSFont", "titleBarFontOfSize:", true),
        Signature<Id(double)>("NSFont", "toolTipsFontOfSize:", true),
        Signature<Id(double)>("NSFont", "userFontOfSize:", true),
        Signature<Id(double)>("NSFont", "userFixedPitchFontOfSize:", true),
        Signature<double()>("NSFont", "systemFontSize", true),
        Signature<double()>("NSFont", "smallSystemFontSize", true),
        Signature<double()>("NSFont", "labelFontSize", true),
        Signature<double(UInt)>("NSFont", "systemFontSizeForControlSize:", true),
        Signature<void(Id)>("NSFont", "setUserFont:", true),
        Signature<void(Id)>("NSFont", "setUserFixedPitchFont:", true),
        Signature<Cocoa::NSSize(unsigned)>("NSFont", "advancementForGlyph:"),
        Signature<double()>("NSFont", "ascender"),
        Signature<Cocoa::NSRect()>("NSFont", "boundingRectForFont"),
        Signature<Cocoa::NSRect(unsigned)>("NSFont", "boundingRectForGlyph:"),
        Signature<double()>("NSFont", "capHeight"),
        Signature<Id()>("NSFont", "coveredCharacterSet"),
        Signature<double()>("NSFont", "descender"),
        Signature<Id()>("NSFont", "displayName"),
        Signature<Id()>("NSFont", "familyName"),
        Signature<Id()>("NSFont", "fontDescriptor"),
        Signature<Id()>("NSFont", "fontName"),
        Signature<unsigned(Id)>("NSFont", "glyphWithName:"),
        Signature<bool()>("NSFont", "isFixedPitch"),
        Signature<bool()>("NSFont", "isVertical"),
        Signature<double()>("NSFont", "italicAngle"),
        Signature<double()>("NSFont", "leading"),
        Signature<const double*()>("NSFont", "matrix"),
        Signature<Cocoa::NSSize()>("NSFont", "maximumAdvancement"),
        Signature<unsigned()>("NSFont", "mostCompatibleStringEncoding"),
        Signature<UInt()>("NSFont", "numberOfGlyphs"),
        Signature<Id()>("NSFont", "printerFont"),
        Signature<unsigned()>("NSFont", "renderingMode"),
        Signature<Id()>("NSFont", "screenFont"),
        Signature<Id(unsigned)>("NSFont", "screenFontWithRenderingMode:"),
        Signature<void()>("NSFont", "set"),
        Signature<void(Id)>("NSFont", "setInContext:"),
        Signature<Id()>("NSFont", "textTransform"),
        Signature<double()>("NSFont", "underlinePosition"),
        Signature<double()>("NSFont", "underlineThickness"),
        Signature<Id()>("NSFont", "verticalFont"),
        Signature<double()>("NSFont", "xHeight"),
        Signature<double()>("NSFont", "pointSize"),
        Signature<Id()>("NSFontManager", "sharedFontManager", true),
        Signature<bool(Id, int)>("NSFontManager", "addCollection:options:"),
        Signature<void(Id, Id)>("NSFontManager", "addFontDescriptors:toCollection:"),
        Signature<Id()>("NSFontManager", "availableFontFamilies"),
        Signature<Id()>("NSFontManager", "availableFonts"),
        Signature<Id(Id)>("NSFontManager", "availableFontNamesMatchingFontDescriptor:"),
        Signature<Id(unsigned)>("NSFontManager", "availableFontNamesWithTraits:"),
        Signature<Id(Id)>("NSFontManager", "availableMembersOfFontFamily:"),
        Signature<Id()>("NSFontManager", "collectionNames"),
        Signature<Id(Id, Id)>("NSFontManager", "convertFont:toFace:"),
        Signature<Id(Id, Id)>("NSFontManager", "convertFont:toFamily:"),
        Signature<Id(Id, unsigned)>("NSFontManager", "convertFont:toHaveTrait:"),
        Signature<Id(Id, unsigned)>("NSFontManager", "convertFont:toNotHaveTrait:"),
        Signature<Id(Id, float)>("NSFontManager", "convertFont:toSize:"),
        Signature<Id(bool, Id)>("NSFontManager", "convertWeight:ofFont:"),
        Signature<Id(Id)>("NSFontManager", "fontDescriptorsInCollection:"),
        Signature<bool(Id, unsigned)>("NSFontManager", "fontNamed:hasTraits:"),
        Signature<Id(Id, unsigned, int, float)>("NSFontManager", "fontWithFamily:traits:weight:size:"),
        Signature<bool()>("NSFontManager", "isMultiple"),
        Signature<Id(Id, Id)>("NSFontManager", "localizedNameForFamily:face:"),
        Signature<bool(Id)>("NSFontManager", "removeCollection:"),
        Signature<void(Id, Id)>("NSFontManager", "removeFontDescriptor:fromCollection:"),
        Signature<Id()>("NSFontManager", "selectedFont"),
        Signature<void(Id, bool)>("NSFontManager", "setSelectedFont:isMultiple:"),
        Signature<unsigned(Id)>("NSFontManager", "traitsOfFont:"),
        Signature<int(Id)>("NSFontManager", "weightOfFont:"),
        Signature<bool()>("NSFontManager", "isEnabled"),
        Signature<void(bool)>("NSFontManager", "setEnabled:"),
        Signature<Id(Id)>("NSFontDescriptor", "initWithFontAttributes:"),
        Signature<Id(Id)>("NSFontDescriptor", "fontDescriptorWithFontAttributes:", true),
        Signature<Id(Id, double)>("NSFontDescriptor", "fontDescriptorWithName:size:", true),
        Signature<Id(Id, Id)>("NSFontDescriptor", "fontDescriptorWithName:matrix:", true),
        Signature<Id()>("NSFontDescriptor", "fontAttributes"),
        Signature<Id(Id)>("NSFontDescriptor", "fontDescriptorByAddingAttributes:"),
        Signature<Id(Id)>("NSFontDescriptor", "fontDescriptorWithFace:"),
        Signature<Id(Id)>("NSFontDescriptor", "fontDescriptorWithFamily:"),
        Signature<Id(Id)>("NSFontDescriptor", "fontDescriptorWithMatrix:"),
        Signature<Id(double)>("NSFontDescriptor", "fontDescriptorWithSize:"),
        Signature<Id(uint32_t)>("NSFontDescriptor", "fontDescriptorWithSymbolicTraits:"),
        Signature<Id(Id)>("NSFontDescriptor", "matchingFontDescriptorsWithMandatoryKeys:"),
        Signature<Id(Id)>("NSFontDescriptor", "matchingFontDescriptorWithMandatoryKeys:"),
        Signature<Id()>("NSFontDescriptor", "matrix"),
        Signature<Id(Id)>("NSFontDescriptor", "objectForKey:"),
        Signature<double()>("NSFontDescriptor", "pointSize"),
        Signature<Id()>("NSFontDescriptor", "postscriptName"),
        Signature<uint32_t()>("NSFontDescriptor", "symbolicTraits"),
    });
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
