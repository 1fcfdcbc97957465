// PDF documents of the CoreGraphics stand-in (poppler) made from bytes: every
// document function, and every page's, answers; locked documents answer
// their failure values.
#include "FuzzTarget.h"
#include "platform/cg/CoreGraphics.h"

HOSTBIND_FUZZ_TARGET(cg_pdf) {
    // No release callback is given, so the bytes stay the caller's and must outlive the provider
    // and the document made from it.
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, data, size, nullptr);
    if (provider == nullptr) return;
    CGPDFDocumentRef document = CGPDFDocumentCreateWithProvider(provider);
    // Released before the null test, so a failed parse does not leak the provider.
    CGDataProviderRelease(provider);
    if (document == nullptr) return;
    // Zeroed first, so the locked check below holds whether the call writes zeros or leaves both
    // alone.
    int major = 0, minor = 0;
    CGPDFDocumentGetVersion(document, &major, &minor);
    const bool unlocked = CGPDFDocumentIsUnlocked(document);
    if (!unlocked) {
        HOSTBIND_FUZZ_CHECK(major == 0 && minor == 0);
        HOSTBIND_FUZZ_CHECK(CGPDFDocumentGetNumberOfPages(document) == 0);
        HOSTBIND_FUZZ_CHECK(CGPDFDocumentGetCatalog(document) == nullptr);
        // The result is dropped: the calls below run on a document that may still be locked.
        CGPDFDocumentUnlockWithPassword(document, "");
    }
    (void)CGPDFDocumentIsEncrypted(document);
    (void)CGPDFDocumentAllowsPrinting(document);
    (void)CGPDFDocumentAllowsCopying(document);
    (void)CGPDFDocumentGetInfo(document);
    (void)CGPDFDocumentGetID(document);
    // Counted after the unlock attempt, which may have changed the count from 0.
    const size_t pages = CGPDFDocumentGetNumberOfPages(document);
    // Pages count from 1, and the cap bounds an input's cost: of 500 pages, 1 to 8 are asked.
    for (size_t n = 1; n <= pages && n <= 8; ++n) {
        CGPDFPageRef page = CGPDFDocumentGetPage(document, n);
        // A page within the count can still fail to load.
        if (page == nullptr) continue;
        HOSTBIND_FUZZ_CHECK(CGPDFPageGetDocument(page) == document);
        for (const CGPDFBox box : {kCGPDFMediaBox, kCGPDFCropBox, kCGPDFBleedBox, kCGPDFTrimBox, kCGPDFArtBox}) {
            (void)CGPDFPageGetBoxRect(page, box);
        }
        (void)CGPDFPageGetRotationAngle(page);
        (void)CGPDFPageGetDictionary(page);
        (void)CGPDFPageGetDrawingTransform(page, kCGPDFCropBox, CGRect{{0, 0}, {64, 64}}, 0, true);
    }
    CGPDFDocumentRelease(document);
}
