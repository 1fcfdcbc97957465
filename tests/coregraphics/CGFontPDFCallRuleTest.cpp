// The call rule of the font and PDF wrappers: with every function hidden,
// the guarded members of a wrapper holding nil look nothing up, the
// unguarded font members look their function up first and raise; and what
// the platform receives, through recording stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "coregraphics/CGFont.h"
#include "coregraphics/CGPDFDocument.h"
#include "platform/cg/CoreGraphics.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

namespace cg = CoreGraphics;
namespace hooksFontPDF = platform::gnustep::testing;
using framework::New;
using framework::Ref;

// Ties one platform function to a call of the wrapper member that uses it. With guarded true the
// member must answer without looking the function up; with false it must look it up even though
// the wrapper holds nil.
struct RowFontPDF {
    const char* function;
    bool guarded;
    std::function<void()> call;  // on a wrapper holding nil
};

// Built on first use and shared by the rule test and TearDown. The lambdas copy the references, so
// the nil wrappers live as long as the table. A guarded row may also check the neutral answer
// itself: Nil, false or 0.
const std::vector<RowFontPDF>& RowsFontPDF() {
    static const std::vector<RowFontPDF> rows = [] {
        const auto font = New<cg::CGFont>();
        const auto document = New<cg::CGPDFDocument>();
        const auto page = New<cg::CGPDFPage>();
        const auto variations = New<CoreFoundation::CFDictionary>();
        const cg::CGRect r = cg::CGRectMake(0, 0, 10, 10);
        return std::vector<RowFontPDF>{
            {"CGFontCopyPostScriptName", false, [=] { font->PostScriptName(); }},
            {"CGFontCopyVariationAxes", false, [=] { font->VariationAxes(); }},
            {"CGFontCopyVariations", false, [=] { font->Variations(); }},
            {"CGFontCreateCopyWithVariations", false, [=] { font->Clone(variations); }},
            {"CGFontCanCreatePostScriptSubset", false, [=] { font->CanCreatePostScriptSubset(42); }},
            {"CGPDFDocumentGetCatalog", true, [=] { EXPECT_TRUE(document->Catalog().IsNil()); }},
            {"CGPDFDocumentGetID", true, [=] { EXPECT_TRUE(document->ID().IsNil()); }},
            {"CGPDFDocumentGetInfo", true, [=] { EXPECT_TRUE(document->Info().IsNil()); }},
            {"CGPDFDocumentGetPage", true, [=] { EXPECT_TRUE(document->Page(1).IsNil()); }},
            {"CGPDFDocumentUnlockWithPassword", true, [=] { document->Unlock("x"); }},
            {"CGPDFDocumentAllowsCopying", true, [=] { EXPECT_FALSE(document->AllowsCopying()); }},
            {"CGPDFDocumentAllowsPrinting", true, [=] { EXPECT_FALSE(document->AllowsPrinting()); }},
            {"CGPDFDocumentIsEncrypted", true, [=] { EXPECT_FALSE(document->IsEncrypted()); }},
            {"CGPDFDocumentIsUnlocked", true, [=] { EXPECT_FALSE(document->IsUnlocked()); }},
            {"CGPDFDocumentGetVersion", true, [=] { EXPECT_EQ(document->MajorVersion(), 0); }},
            {"CGPDFDocumentGetNumberOfPages", true, [=] { EXPECT_EQ(document->PageCount(), 0); }},
            {"CGPDFPageGetBoxRect", true, [=] { page->BoxRect(0); }},
            {"CGPDFPageGetDictionary", true, [=] { EXPECT_TRUE(page->Dictionary().IsNil()); }},
            {"CGPDFPageGetDocument", true, [=] { EXPECT_TRUE(page->Document().IsNil()); }},
            {"CGPDFPageGetDrawingTransform", true, [=] { page->DrawingTransform(0, r, 1, true); }},
            {"CGPDFPageGetPageNumber", true, [=] { EXPECT_EQ(page->Number(), 0); }},
            {"CGPDFPageGetRotationAngle", true, [=] { EXPECT_EQ(page->RotationAngleInDegrees(), 0); }},
            {"CGPDFDocumentCreateWithURL", true,
             [] { EXPECT_TRUE(cg::CGPDFDocument::Create(New<CoreFoundation::CFURL>()).IsNil()); }},
            {"CGPDFDocumentCreateWithProvider", true,
             [] { EXPECT_TRUE(cg::CGPDFDocument::Create(Ref<cg::CGDataProvider>()).IsNil()); }},
            {"CGFontCreateWithPlatformFont", true, [] { EXPECT_TRUE(cg::CGFont::Create(nullptr).IsNil()); }},
        };
    }();
    return rows;
}

class CGFontPDFCallRule : public ::testing::Test {
protected:
    // Hidden and substituted symbols live outside the fixture, so they would leak into later
    // tests. Undoing the whole table also covers a test that stopped early or left its own changes
    // in place, as both tests here do. A symbol that is substituted without having a row in the
    // table would stay substituted.
    void TearDown() override {
        for (const RowFontPDF& row : RowsFontPDF()) {
            hooksFontPDF::HideSymbol(row.function, false);
            hooksFontPDF::SubstituteSymbol(row.function, nullptr);
        }
    }
};

TEST_F(CGFontPDFCallRule, GuardedLookNothingUpUnguardedRaiseFirst) {
    for (const RowFontPDF& row : RowsFontPDF()) {
        SCOPED_TRACE(row.function);
        // Hidden first, then the counts are reset, so that what is counted afterwards comes from
        // this row's call alone.
        hooksFontPDF::HideSymbol(row.function, true);
        hooksFontPDF::ResetLookupCounts();
        if (row.guarded) {
            EXPECT_NO_THROW(row.call());
            // The count shows what the absence of an exception cannot: a look-up that failed and
            // was swallowed inside the member.
            EXPECT_EQ(hooksFontPDF::LookupCount(row.function), 0u);
        } else {
            // A plain try block, because the message is examined too: it must name both the
            // function and the framework searched.
            try {
                row.call();
                ADD_FAILURE() << "no exception";
            } catch (const framework::FunctionNotFoundException& e) {
                EXPECT_NE(e.Message().find(row.function), std::string::npos) << e.Message();
                EXPECT_NE(e.Message().find("Carbon.framework"), std::string::npos) << e.Message();
            }
        }
        // Shown again at once, so the next row runs with only its own function hidden.
        hooksFontPDF::HideSymbol(row.function, false);
    }
    // A Nil dictionary is refused before anything is looked up.
    hooksFontPDF::HideSymbol("CGFontCreateCopyWithVariations", true);
    // With the function hidden, a look-up made first would raise FunctionNotFoundException, as in
    // the Clone row. Getting NilObjectException therefore proves the argument check comes earlier.
    EXPECT_THROW(New<cg::CGFont>()->Clone(nullptr), framework::NilObjectException);
}

// What the platform receives: the drawing transform's angle in degrees, the
// page number unchanged, the address of the font service's 32-bit reference.
int32_t gDegreesFontPDF = 0;
// Globals, because the recorders are handed over as bare function addresses and can capture
// nothing.
size_t gPageNumberFontPDF = 0;
uint32_t gATSReferenceFontPDF = 0;

// The cast to void* drops the type, so the compiler cannot check this parameter list against the
// one the wrapper calls with; the two must be kept in step by hand. The scale of 2 returned here
// lets the test see that the result travels back.
cg::CGAffineTransform RecordTransformFontPDF(void*, int32_t, cg::CGRect, int32_t degrees, bool) {
    gDegreesFontPDF = degrees;
    return {2, 0, 0, 2, 0, 0};
}
// Null makes Page answer Nil, so no page object is built on a made-up pointer.
void* RecordPageFontPDF(void*, size_t number) {
    gPageNumberFontPDF = number;
    return nullptr;
}
// Reads four bytes at the address received: the argument is a pointer to the reference, not the
// reference itself. The value is copied during the call, so nothing depends on the pointer later.
void* RecordFontFontPDF(void* reference) {
    std::memcpy(&gATSReferenceFontPDF, reference, sizeof gATSReferenceFontPDF);
    return nullptr;
}

TEST_F(CGFontPDFCallRule, PlatformReceivesDegreesNumbersAndReferences) {
    // A real document and page to call on: a one-page file written here.
    const std::string file =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    CFDataRef data =
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(file.data()), static_cast<CFIndex>(file.size()));
    // The true argument adopts the reference that the Create function returned, so the wrapper
    // releases it and the test does not.
    const auto provider =
        New<cg::CGDataProvider>(CoreFoundation::CFTypeRef{CGDataProviderCreateWithCFData(data)}, true);
    // The provider holds its own reference to the data by now.
    CFRelease(data);
    const auto document = cg::CGPDFDocument::Create(provider);
    ASSERT_FALSE(document.IsNil());
    // Fetched before CGPDFDocumentGetPage is replaced below; after that, Page answers Nil.
    const auto page = document->Page(1);
    ASSERT_FALSE(page.IsNil());

    hooksFontPDF::SubstituteSymbol("CGPDFPageGetDrawingTransform", reinterpret_cast<void*>(&RecordTransformFontPDF));
    // Rotation is given in quarter turns and multiplied by 90: -1 gives -90, and 90 gives 8100,
    // which shows that the product is not reduced to a single turn.
    for (const auto& [rotate, degrees] :
         std::vector<std::pair<int64_t, int32_t>>{{0, 0}, {1, 90}, {-1, -90}, {90, 8100}}) {
        const cg::CGAffineTransform t = page->DrawingTransform(0, cg::CGRectMake(0, 0, 5, 5), rotate, false);
        EXPECT_EQ(gDegreesFontPDF, degrees) << rotate;
        EXPECT_EQ(t.a, 2);
    }
    hooksFontPDF::SubstituteSymbol("CGPDFDocumentGetPage", reinterpret_cast<void*>(&RecordPageFontPDF));
    // Number 0 is passed on although PDF pages count from 1: the wrapper does no range check of
    // its own on a real document.
    for (int64_t n : {0, 1, 7}) {
        EXPECT_TRUE(document->Page(n).IsNil());
        EXPECT_EQ(gPageNumberFontPDF, static_cast<size_t>(n));
    }
    hooksFontPDF::SubstituteSymbol("CGFontCreateWithPlatformFont", reinterpret_cast<void*>(&RecordFontFontPDF));
    const auto sans = ATSForFonts::ATSFont::FindFromPostScriptName("DejaVuSans");
    ASSERT_FALSE(sans.IsNil());
    EXPECT_TRUE(cg::CGFont::Create(sans).IsNil());  // the recorder makes no font
    // The recorder saw the same 32-bit value that the font object converts to.
    EXPECT_EQ(gATSReferenceFontPDF, sans->Operator_Convert());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
