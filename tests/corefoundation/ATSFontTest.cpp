// ATS fonts over the test fonts: every face found by full and PostScript
// name and read back, its file, its metrics against FreeType's own tables,
// names that find nothing, the reference 0, and the service missing.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/LibraryExceptions.h"
#include "corefoundation/ATSFont.h"
#include "framework/core/Exceptions.h"
#include "platform/carbon/Carbon.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"
#include "support/TestFonts.h"

#include <gtest/gtest.h>

namespace HOSTBIND_TEST_UNIT {

namespace {

using ATSForFonts::ATSFont;
using ATSForFonts::ATSFontMetrics;
using framework::Ref;
using testsupport::TestFontFile;
using testsupport::TestFonts;

// fontconfig's first full name of a file's face, as the service matches it.
std::string FullNameAts(const std::string& file) {
    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count);
    if (pattern == nullptr) return {};
    FcChar8* name = nullptr;
    std::string text;
    if (FcPatternGetString(pattern, FC_FULLNAME, 0, &name) == FcResultMatch) text = reinterpret_cast<char*>(name);
    FcPatternDestroy(pattern);
    return text;
}

// The record's values, aligned: the record is packed (its doubles start at
// byte 4), and the checks bind references to what they compare.
struct MetricsValuesAts {
    double ascent, descent, leading, avgAdvanceWidth, maxAdvanceWidth, minLeftSideBearing, minRightSideBearing,
        stemWidth, stemHeight, capHeight, xHeight, italicAngle, underlinePosition, underlineThickness;
};
static_assert(sizeof(MetricsValuesAts) == sizeof(ATSFontMetrics) - 4);

MetricsValuesAts ValuesOf(const ATSFontMetrics& metrics) {
    MetricsValuesAts values{};
    std::memcpy(&values, reinterpret_cast<const char*>(&metrics) + 4, sizeof values);
    return values;
}

// The fields a record takes from a header table (hhea or vhea), in font
// units: ascender, descender, line gap, widest advance and the two side
// bearing minima.
struct HeaderValuesAts {
    double ascender, descender, lineGap, widest, minFirst, minSecond;
};

void ExpectHeaderFieldsAts(const MetricsValuesAts& m, const HeaderValuesAts& header, double em) {
    EXPECT_DOUBLE_EQ(m.ascent, header.ascender / em);
    EXPECT_DOUBLE_EQ(m.descent, header.descender / em);
    EXPECT_DOUBLE_EQ(m.leading, header.lineGap / em);
    EXPECT_DOUBLE_EQ(m.maxAdvanceWidth, header.widest / em);
    EXPECT_DOUBLE_EQ(m.minLeftSideBearing, header.minFirst / em);
    EXPECT_DOUBLE_EQ(m.minRightSideBearing, header.minSecond / em);
}

HeaderValuesAts HorizontalHeaderAts(const TT_HoriHeader& hhea) {
    return {static_cast<double>(hhea.Ascender),
            static_cast<double>(hhea.Descender),
            static_cast<double>(hhea.Line_Gap),
            static_cast<double>(hhea.advance_Width_Max),
            static_cast<double>(hhea.min_Left_Side_Bearing),
            static_cast<double>(hhea.min_Right_Side_Bearing)};
}

class ATSFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestFonts::Use(); }
};

TEST_F(ATSFonts, EveryTestFaceByFullAndPostScriptNameWithItsFileAndMetrics) {
    for (const TestFontFile& font : testsupport::TestFontFiles()) {
        SCOPED_TRACE(font.file);
        const std::string file = TestFonts::Use().FileOf(font);
        const testsupport::FreeTypeFace ft(file);
        ASSERT_NE(ft.face, nullptr);
        ASSERT_STREQ(FT_Get_Postscript_Name(ft.face), font.postScriptName);
        const std::string fullName = FullNameAts(file);
        ASSERT_FALSE(fullName.empty());

        const Ref<ATSFont> byPostScript = ATSFont::FindFromPostScriptName(font.postScriptName);
        const Ref<ATSFont> byName = ATSFont::FindFromName(fullName);
        ASSERT_FALSE(byPostScript.IsNil());
        ASSERT_FALSE(byName.IsNil());
        EXPECT_NE(byName.Get(), byPostScript.Get());
        EXPECT_NE(byName->Operator_Convert(), 0u);
        EXPECT_EQ(byName->Operator_Convert(), byPostScript->Operator_Convert());
        EXPECT_EQ(byName->Name(), fullName);
        EXPECT_EQ(byName->PostScriptName(), font.postScriptName);

        const Ref<framework::FolderItem> item = byName->File();
        ASSERT_FALSE(item.IsNil());
        EXPECT_EQ(item->NativePath(), file);

        const double em = ft.face->units_per_EM;
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_HHEA));
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_OS2));
        const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_POST));
        ASSERT_TRUE(hhea != nullptr && os2 != nullptr && post != nullptr);
        const MetricsValuesAts h = ValuesOf(byName->HorizontalMetrics());
        ExpectHeaderFieldsAts(h, HorizontalHeaderAts(*hhea), em);
        EXPECT_DOUBLE_EQ(h.avgAdvanceWidth, os2->xAvgCharWidth / em);
        EXPECT_DOUBLE_EQ(h.capHeight, os2->version >= 2 ? os2->sCapHeight / em : 0.0);
        EXPECT_DOUBLE_EQ(h.xHeight, os2->version >= 2 ? os2->sxHeight / em : 0.0);
        EXPECT_DOUBLE_EQ(h.italicAngle, post->italicAngle / 65536.0);
        EXPECT_DOUBLE_EQ(h.underlinePosition, post->underlinePosition / em);
        EXPECT_DOUBLE_EQ(h.underlineThickness, post->underlineThickness / em);
        EXPECT_EQ(h.stemWidth, 0.0);
        EXPECT_EQ(h.stemHeight, 0.0);

        // None of the test faces has vertical metrics: FreeType's synthesis,
        // the glyphs centred on the vertical baseline.
        ASSERT_EQ(FT_Get_Sfnt_Table(ft.face, FT_SFNT_VHEA), nullptr);
        const MetricsValuesAts v = ValuesOf(byName->VerticalMetrics());
        EXPECT_DOUBLE_EQ(v.maxAdvanceWidth, (hhea->Ascender - hhea->Descender) / em);
        EXPECT_DOUBLE_EQ(v.ascent, hhea->advance_Width_Max / em / 2);
        EXPECT_DOUBLE_EQ(v.descent, -v.ascent);
        EXPECT_DOUBLE_EQ(v.underlineThickness, h.underlineThickness);
    }
}

TEST_F(ATSFonts, FaultyOrUnknownNamesFindNothing) {
    const std::string oblique = "DejaVu Sans Oblique";
    const std::vector<std::string> names = {
        "",
        "No Such Font",
        "dejavu sans",                         // the match is exact
        "DejaVu Sans ",                        // so is its end
        std::string(100 * 1024, 'D'),          // long
        std::string("DejaVu\xff\xfe Sans"),    // no UTF-8
        std::string("DejaVu Sans\0Bold", 16),  // a NUL inside
        oblique.substr(0, oblique.size() - 1),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        EXPECT_TRUE(ATSFont::FindFromName(framework::String(name)).IsNil());
        EXPECT_TRUE(ATSFont::FindFromPostScriptName(framework::String(name)).IsNil());
    }
    // A full name is no PostScript name and the other way round.
    EXPECT_TRUE(ATSFont::FindFromPostScriptName("DejaVu Sans").IsNil());
    EXPECT_TRUE(ATSFont::FindFromName("DejaVuSans-Bold").IsNil());
}

TEST_F(ATSFonts, ReferenceZeroAndUnknownReferences) {
    const ATSFont none;
    EXPECT_EQ(none.Operator_Convert(), 0u);
    EXPECT_EQ(none.Name(), "");
    EXPECT_EQ(none.PostScriptName(), "");
    EXPECT_TRUE(none.File().IsNil());
    // A failing status is an error, not a font whose metrics are all 0.
    for (const bool vertical : {false, true}) {
        try {
            vertical ? none.VerticalMetrics() : none.HorizontalMetrics();
            ADD_FAILURE() << "no exception";
        } catch (const MacOSError& e) {
            EXPECT_EQ(e.ErrorNumber(), kATSInvalidFontErr);
        }
    }
    // The service itself, past the wrapper: references beyond the table.
    ::ATSFontMetrics metrics{};
    CFStringRef name = nullptr;
    FSRef ref{};
    FSSpec spec{};
    for (const ATSFontRef reference : {0u, 0xFFFFFFFFu, 1000000u}) {
        EXPECT_EQ(ATSFontGetHorizontalMetrics(reference, 0, &metrics), kATSInvalidFontErr);
        EXPECT_EQ(ATSFontGetVerticalMetrics(reference, 0, &metrics), kATSInvalidFontErr);
        EXPECT_EQ(ATSFontGetName(reference, 0, &name), kATSInvalidFontErr);
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(ATSFontGetFileReference(reference, &ref), kATSInvalidFontErr);
        EXPECT_EQ(ATSFontGetFileSpecification(reference, &spec), kATSInvalidFontErr);
    }
    EXPECT_EQ(ATSFontGetHorizontalMetrics(1, 0, nullptr), paramErr);
    EXPECT_EQ(ATSFontGetFileReference(1, nullptr), paramErr);
    EXPECT_EQ(ATSFontGetFileSpecification(1, nullptr), paramErr);
}

TEST_F(ATSFonts, FileSpecificationNamesTheSameFile) {
    const Ref<ATSFont> font = ATSFont::FindFromPostScriptName("LiberationMono-Bold");
    ASSERT_FALSE(font.IsNil());
    FSSpec spec{};
    ASSERT_EQ(ATSFontGetFileSpecification(font->Operator_Convert(), &spec), noErr);
    const std::string name(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
    EXPECT_EQ(name, "LiberationMono-Bold.ttf");
}

// A font with vertical metrics of its own (vhea and vmtx), made by fontTools
// in a fontconfig folder of its own: a process of its own (one suite, one
// process), as the service lists the faces once.
TEST(ATSVerticalFont, VerticalMetricsAreTheFacesTables) {
    const testsupport::TempFolder folder;
    const std::filesystem::path fonts = folder.Path() / "fonts";
    std::filesystem::create_directories(fonts);
    const auto made = testsupport::RunProgram({"/usr/bin/python3", HB_MAKE_VERTICAL_FONT, fonts.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    testsupport::UseFontFolder(folder, fonts);

    const testsupport::FreeTypeFace ft((fonts / "vertical.ttf").string());
    ASSERT_NE(ft.face, nullptr);
    const auto* vhea = static_cast<const TT_VertHeader*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_VHEA));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_HHEA));
    ASSERT_TRUE(vhea != nullptr && hhea != nullptr);
    // The values the script wrote, which no synthesis from hhea gives.
    ASSERT_EQ(ft.face->units_per_EM, 1000);
    ASSERT_EQ(vhea->Ascender, 520);
    ASSERT_EQ(vhea->Descender, -480);
    ASSERT_EQ(vhea->Line_Gap, 130);

    const Ref<ATSFont> font = ATSFont::FindFromPostScriptName("HBVerticalTest");
    ASSERT_FALSE(font.IsNil());
    EXPECT_EQ(font->Name(), "HB Vertical Test");
    const double em = ft.face->units_per_EM;
    const MetricsValuesAts v = ValuesOf(font->VerticalMetrics());
    ExpectHeaderFieldsAts(v,
                          {static_cast<double>(vhea->Ascender), static_cast<double>(vhea->Descender),
                           static_cast<double>(vhea->Line_Gap), static_cast<double>(vhea->advance_Height_Max),
                           static_cast<double>(vhea->min_Top_Side_Bearing),
                           static_cast<double>(vhea->min_Bottom_Side_Bearing)},
                          em);
    // vmtx's advances 1000, 1100 and 900: their mean, not OS/2's width.
    EXPECT_DOUBLE_EQ(v.avgAdvanceWidth, 1.0);
    EXPECT_DOUBLE_EQ(v.maxAdvanceWidth, 1.1);
    // The horizontal record stays hhea's.
    const MetricsValuesAts h = ValuesOf(font->HorizontalMetrics());
    ExpectHeaderFieldsAts(h, HorizontalHeaderAts(*hhea), em);
    EXPECT_NE(h.ascent, v.ascent);
}

// A process of its own (one suite, one process): File's first question
// about the service is asked while it is hidden, and the answer is kept.
TEST(ATSFontsWithoutService, MembersRaiseAndFileAnswersNilOnce) {
    TestFonts::Use();
    const Ref<ATSFont> font = ATSFont::FindFromPostScriptName("DejaVuSans");
    ASSERT_FALSE(font.IsNil());
    platform::gnustep::testing::HideFramework("Carbon.framework", true);
    struct Row {
        const char* function;
        std::function<void()> call;
    };
    const std::vector<Row> rows = {
        {"ATSFontFindFromName", [] { ATSFont::FindFromName("DejaVu Sans"); }},
        {"ATSFontFindFromPostScriptName", [] { ATSFont::FindFromPostScriptName("DejaVuSans"); }},
        {"ATSFontGetName", [&] { (void)font->Name(); }},
        {"ATSFontGetPostScriptName", [&] { (void)font->PostScriptName(); }},
        {"ATSFontGetHorizontalMetrics", [&] { font->HorizontalMetrics(); }},
        {"ATSFontGetVerticalMetrics", [&] { font->VerticalMetrics(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        try {
            row.call();
            ADD_FAILURE() << "no exception";
        } catch (const framework::FunctionNotFoundException& e) {
            EXPECT_NE(e.Message().find(row.function), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("Carbon.framework"), std::string::npos) << e.Message();
        }
    }
    EXPECT_TRUE(font->File().IsNil());
    platform::gnustep::testing::HideFramework("Carbon.framework", false);
    EXPECT_EQ(font->PostScriptName(), "DejaVuSans");
    // Availability was asked once, while the service was missing.
    EXPECT_TRUE(font->File().IsNil());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
