/*
 * Opens PDF documents and reads them and their pages through CoreGraphics calls that are skipped
 * for a wrapper holding nil. Documents come from Create, pages from a document's Page, and a page
 * leads back through Document. Documents and pages are reference counted: created ones are
 * adopted, and those from Get functions are retained. Dictionaries and arrays are bare pointers in
 * holders that retain nothing, so the caller must keep the document alive while using them.
 */
#include "coregraphics/CGPDFDocument.h"

#include "coregraphics/CallRule.h"

namespace CoreGraphics {

using CoreFoundation::CFTypeRef;
using framework::New;
using framework::Ref;

namespace {

// CGPDFDocumentCreateWithURL and CGPDFDocumentCreateWithProvider, with
// their own types.
template <platform::objc::Name F, class Sig, class W>
Ref<CGPDFDocument> CreateFrom(const Ref<W>& source) {
    // Stops both a Nil source and a wrapper holding nil, so the platform never gets a nil source.
    if (detail::IsNil(source)) return nullptr;
    void* made = detail::Call<F, Sig>(source->Reference());
    // Tested before wrapping, so a document from Create never holds nil.
    if (made == nullptr) return nullptr;
    return New<CGPDFDocument>(CFTypeRef{made}, true);
}

// A holder of the pointer a Get function (of type Sig) answers; Nil for a
// wrapper holding nil.
template <class Holder, platform::objc::Name F, class Sig>
Ref<Holder> HolderOf(const CoreFoundation::CFType& self) {
    if (self.IsEmpty()) return nullptr;
    // The pointer is not tested: a missing dictionary or array gives a holder whose Reference() is
    // null, so callers must check that as well as Nil.
    return New<Holder>(detail::Call<F, Sig>(self.Reference()));
}

}  // namespace

Ref<CGPDFDocument> CGPDFDocument::Create(const Ref<CoreFoundation::CFURL>& url) {
    return CreateFrom<"CGPDFDocumentCreateWithURL", decltype(::CGPDFDocumentCreateWithURL)>(url);
}

Ref<CGPDFDocument> CGPDFDocument::Create(const Ref<CGDataProvider>& provider) {
    return CreateFrom<"CGPDFDocumentCreateWithProvider", decltype(::CGPDFDocumentCreateWithProvider)>(provider);
}

Ref<CGPDFDictionary> CGPDFDocument::Catalog() const {
    return HolderOf<CGPDFDictionary, "CGPDFDocumentGetCatalog", decltype(::CGPDFDocumentGetCatalog)>(*this);
}

Ref<CGPDFArray> CGPDFDocument::ID() const { return HolderOf<CGPDFArray, "CGPDFDocumentGetID", decltype(::CGPDFDocumentGetID)>(*this); }

Ref<CGPDFDictionary> CGPDFDocument::Info() const {
    return HolderOf<CGPDFDictionary, "CGPDFDocumentGetInfo", decltype(::CGPDFDocumentGetInfo)>(*this);
}

// The number passes unchanged: the platform's numbering starts at 1 and
// answers no page outside the document.
Ref<CGPDFPage> CGPDFDocument::Page(int64_t number) const {
    if (IsEmpty()) return nullptr;
    // A negative number turns into a huge unsigned one, which lies outside the document just as 0
    // does, so both end in Nil.
    void* page = detail::Call<"CGPDFDocumentGetPage", decltype(::CGPDFDocumentGetPage)>(Reference(),
                                                                                      static_cast<size_t>(number));
    if (page == nullptr) return nullptr;
    // The page is borrowed from the document, so false makes the wrapper retain it.
    return New<CGPDFPage>(CFTypeRef{page}, false);
}

void CGPDFDocument::Unlock(const framework::String& password) {
    // The bytes stay in a named local so that the pointer from c_str() lasts through the call. The
    // platform reads a C string, so a zero byte inside the password would end it early.
    const std::string bytes = password.Bytes();
    detail::GuardedVoid<"CGPDFDocumentUnlockWithPassword", decltype(::CGPDFDocumentUnlockWithPassword)>(*this, bytes.c_str());
}

bool CGPDFDocument::AllowsCopying() const {
    return detail::Guarded<"CGPDFDocumentAllowsCopying", decltype(::CGPDFDocumentAllowsCopying)>(*this, false);
}
bool CGPDFDocument::AllowsPrinting() const {
    return detail::Guarded<"CGPDFDocumentAllowsPrinting", decltype(::CGPDFDocumentAllowsPrinting)>(*this, false);
}
bool CGPDFDocument::IsEncrypted() const {
    return detail::Guarded<"CGPDFDocumentIsEncrypted", decltype(::CGPDFDocumentIsEncrypted)>(*this, false);
}
bool CGPDFDocument::IsUnlocked() const {
    return detail::Guarded<"CGPDFDocumentIsUnlocked", decltype(::CGPDFDocumentIsUnlocked)>(*this, false);
}

int64_t CGPDFDocument::MajorVersion() const {
    // The platform writes both numbers in one call, so each getter asks for the pair and drops
    // one: a PDF 1.4 file gives 1 here and 4 in MinorVersion. The zeros remain as the answer for a
    // document holding nil.
    int32_t major = 0, minor = 0;
    detail::GuardedVoid<"CGPDFDocumentGetVersion", decltype(::CGPDFDocumentGetVersion)>(*this, &major, &minor);
    return major;
}
int64_t CGPDFDocument::MinorVersion() const {
    int32_t major = 0, minor = 0;
    detail::GuardedVoid<"CGPDFDocumentGetVersion", decltype(::CGPDFDocumentGetVersion)>(*this, &major, &minor);
    return minor;
}

int64_t CGPDFDocument::PageCount() const {
    return static_cast<int64_t>(detail::Guarded<"CGPDFDocumentGetNumberOfPages", decltype(::CGPDFDocumentGetNumberOfPages)>(*this, 0));
}

CGRect CGPDFPage::BoxRect(CGPDFBox box) const {
    // The null rectangle differs from an empty one at the origin, so callers can tell this case
    // apart with the platform's null test.
    if (IsEmpty()) return CGRectNull();
    return detail::Call<"CGPDFPageGetBoxRect", decltype(::CGPDFPageGetBoxRect)>(Reference(), static_cast<int32_t>(box));
}

Ref<CGPDFDictionary> CGPDFPage::Dictionary() const {
    return HolderOf<CGPDFDictionary, "CGPDFPageGetDictionary", decltype(::CGPDFPageGetDictionary)>(*this);
}

Ref<CGPDFDocument> CGPDFPage::Document() const {
    if (IsEmpty()) return nullptr;
    void* document = detail::Call<"CGPDFPageGetDocument", decltype(::CGPDFPageGetDocument)>(Reference());
    // Retained because the platform only lends it; holding the returned wrapper keeps the document
    // alive, which the page wrapper itself does not do.
    return New<CGPDFDocument>(CFTypeRef{document}, false);
}

CGAffineTransform CGPDFPage::DrawingTransform(CGPDFBox box, const CGRect& rect, int64_t rotate,
                                              bool preserveAspectRatio) const {
    if (IsEmpty()) return CGAffineTransformIdentity();
    // `rotate` counts quarter turns; the platform takes degrees.
    return detail::Call<"CGPDFPageGetDrawingTransform", decltype(::CGPDFPageGetDrawingTransform)>(
        Reference(), static_cast<int32_t>(box), rect, static_cast<int32_t>(rotate * 90), preserveAspectRatio);
}

int64_t CGPDFPage::Number() const {
    // 0 can only mean a page holding nil, as real pages count from 1.
    return static_cast<int64_t>(detail::Guarded<"CGPDFPageGetPageNumber", decltype(::CGPDFPageGetPageNumber)>(*this, 0));
}

int64_t CGPDFPage::RotationAngleInDegrees() const {
    // In degrees, unlike the quarter turns that DrawingTransform takes.
    return detail::Guarded<"CGPDFPageGetRotationAngle", decltype(::CGPDFPageGetRotationAngle)>(*this, 0);
}

}  // namespace CoreGraphics
