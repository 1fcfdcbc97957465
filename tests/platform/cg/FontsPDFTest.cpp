// The font and PDF functions called as a C program would, with NULL and with
// references of another kind: each answers its failure value.
#include <gtest/gtest.h>

#include <cstring>

#include "Owned.h"
#include "support/FuzzInputs.h"

namespace HOSTBIND_TEST_UNIT {

using namespace cgtest;

namespace {

// Feeds the font and PDF calls bad references, then a PDF that opens but stays locked, and checks
// that each answers with null, zero, false, a null rectangle or the identity transform. The first
// test runs its main list twice, with NULL and with a live colour space cast to each reference
// type. The second builds a provider and a document over bytes in memory and asks that document
// many of the same questions. Calls that return nothing are checked only by coming back.
TEST(CGFontsAndPDF, NullAndOtherKindsGiveFailureValues) {
    const auto space = RGB();
    for (const void* ref : {static_cast<const void*>(nullptr), static_cast<const void*>(space.get())}) {
        SCOPED_TRACE(ref ? "another kind" : "NULL");
        auto font = static_cast<CGFontRef>(const_cast<void*>(ref));
        auto document = static_cast<CGPDFDocumentRef>(const_cast<void*>(ref));
        auto page = static_cast<CGPDFPageRef>(const_cast<void*>(ref));
        EXPECT_EQ(CGFontCreateWithDataProvider(static_cast<CGDataProviderRef>(const_cast<void*>(ref))), nullptr);
        EXPECT_EQ(CGFontCreateCopyWithVariations(font, nullptr), nullptr);
        EXPECT_EQ(CGFontCopyPostScriptName(font), nullptr);
        EXPECT_EQ(CGFontCopyVariationAxes(font), nullptr);
        EXPECT_EQ(CGFontCopyVariations(font), nullptr);
        EXPECT_FALSE(CGFontCanCreatePostScriptSubset(font, kCGFontPostScriptFormatType42));
        EXPECT_EQ(CGFontRetain(font), nullptr);
        // The retain above answered null, so there is no reference for this release to balance;
        // space still owns the colour space.
        CGFontRelease(font);
        EXPECT_EQ(CGPDFDocumentCreateWithURL(static_cast<CFURLRef>(ref)), nullptr);
        EXPECT_EQ(CGPDFDocumentCreateWithProvider(static_cast<CGDataProviderRef>(const_cast<void*>(ref))), nullptr);
        EXPECT_EQ(CGPDFDocumentGetNumberOfPages(document), 0u);
        EXPECT_EQ(CGPDFDocumentGetPage(document, 1), nullptr);
        // Starting from 7 shows that the call writes its outputs: left untouched, they would add
        // up to 14.
        int major = 7, minor = 7;
        CGPDFDocumentGetVersion(document, &major, &minor);
        EXPECT_EQ(major + minor, 0);
        CGPDFDocumentGetVersion(document, nullptr, nullptr);
        // The chain stops at the first true answer, so a pass means that all five calls ran and
        // each said false.
        EXPECT_FALSE(CGPDFDocumentIsEncrypted(document) || CGPDFDocumentIsUnlocked(document) ||
                     CGPDFDocumentAllowsPrinting(document) || CGPDFDocumentAllowsCopying(document) ||
                     CGPDFDocumentUnlockWithPassword(document, "x"));
        EXPECT_EQ(CGPDFDocumentGetCatalog(document), nullptr);
        EXPECT_EQ(CGPDFDocumentGetInfo(document), nullptr);
        EXPECT_EQ(CGPDFDocumentGetID(document), nullptr);
        EXPECT_EQ(CGPDFPageGetDocument(page), nullptr);
        EXPECT_EQ(CGPDFPageGetPageNumber(page), 0u);
        EXPECT_EQ(CGPDFPageGetRotationAngle(page), 0);
        EXPECT_TRUE(CGRectIsNull(CGPDFPageGetBoxRect(page, kCGPDFMediaBox)));
        EXPECT_EQ(CGPDFPageGetDictionary(page), nullptr);
        const CGAffineTransform t = CGPDFPageGetDrawingTransform(page, kCGPDFCropBox, CGRect{{0, 0}, {5, 5}}, 90, true);
        // A comparison of bytes is stricter than one of numbers: a -0.0 in place of 0.0 would
        // fail.
        EXPECT_EQ(std::memcmp(&t, &CGAffineTransformIdentity, sizeof t), 0);
        CGContextDrawPDFPage(nullptr, page);
        CGContextShowText(nullptr, "x", 1);
    }
    // A platform font reference that names no face.
    uint32_t unknown = 0xFFFFFFFF;
    EXPECT_EQ(CGFontCreateWithPlatformFont(&unknown), nullptr);
    EXPECT_EQ(CGFontCreateWithPlatformFont(nullptr), nullptr);
}

// A document that stays locked (its trailer names an encryption poppler
// cannot open without a password): every reader of it answers its failure
// value; the version too (poppler reads it from the missing catalog).
TEST(CGFontsAndPDF, LockedDocumentGivesFailureValues) {
    // Declared first so that it is destroyed last: the provider is given a pointer into this
    // string and no release callback.
    const std::string bytes = hostbind_test::FuzzInput("cg_pdf/locked-document-version");
    const Owned<CGDataProviderRef> provider(CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr));
    const Owned<CGPDFDocumentRef> document(CGPDFDocumentCreateWithProvider(provider.get()));
    // Stops the test here on null, since a null document gives most of the answers expected below
    // and would prove little about a locked one.
    ASSERT_NE(document.get(), nullptr);
    EXPECT_TRUE(CGPDFDocumentIsEncrypted(document.get()));
    EXPECT_FALSE(CGPDFDocumentIsUnlocked(document.get()));
    int major = 7, minor = 7;
    CGPDFDocumentGetVersion(document.get(), &major, &minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(CGPDFDocumentGetNumberOfPages(document.get()), 0u);
    EXPECT_EQ(CGPDFDocumentGetPage(document.get(), 1), nullptr);
    EXPECT_EQ(CGPDFDocumentGetCatalog(document.get()), nullptr);
    EXPECT_EQ(CGPDFDocumentGetInfo(document.get()), nullptr);
    EXPECT_EQ(CGPDFDocumentGetID(document.get()), nullptr);
    // The unlock attempts come last, so every earlier answer is from a document on which no
    // password has been tried through this call.
    EXPECT_FALSE(CGPDFDocumentAllowsPrinting(document.get()) || CGPDFDocumentAllowsCopying(document.get()) ||
                 CGPDFDocumentUnlockWithPassword(document.get(), "") ||
                 CGPDFDocumentUnlockWithPassword(document.get(), "x"));
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
