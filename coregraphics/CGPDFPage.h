// The wrappers of CoreGraphics PDF pages (class identifier
// CGPDFPageGetTypeID) and the holders of the platform's PDF dictionary and
// array pointers. A page belongs to its document: the wrapper holds one
// retain on the page, none on the document. Every member answers its
// neutral value for a page holding nil, without a look-up.
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"
#include "coregraphics/Geometry.h"

namespace CoreGraphics {

class CGPDFDocument;

// A PDF dictionary or array pointer of the platform, owned by the document
// it came from and valid only while that document lives (the holder keeps
// nothing alive and releases nothing).
class CGPDFDictionary : public framework::Object {
public:
    explicit CGPDFDictionary(void* reference) noexcept : mRef(reference) {}
    void* Reference() const noexcept { return mRef; }

private:
    void* mRef = nullptr;
};

class CGPDFArray : public framework::Object {
public:
    explicit CGPDFArray(void* reference) noexcept : mRef(reference) {}
    void* Reference() const noexcept { return mRef; }

private:
    void* mRef = nullptr;
};

class CGPDFPage : public CoreFoundation::CFType {
public:
    // The page's boxes, with the platform's numbers.
    static constexpr CGPDFBox kCGPDFMediaBox = 0, kCGPDFCropBox = 1, kCGPDFBleedBox = 2, kCGPDFTrimBox = 3,
                              kCGPDFArtBox = 4;
    // A wrapper holding no reference.
    CGPDFPage() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGPDFPage(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();

    // CGRectNull for a page holding nil.
    virtual CGRect BoxRect(CGPDFBox box) const;
    // A holder of the platform's pointer, nil included; Nil for a page holding nil.
    virtual framework::Ref<CGPDFDictionary> Dictionary() const;
    // A new wrapper of the owning document (retained), holding nil when the
    // platform gives none; Nil for a page holding nil.
    virtual framework::Ref<CGPDFDocument> Document() const;
    // The transform mapping the box into the rectangle, turned by `rotate`
    // quarter turns; the identity for a page holding nil.
    virtual CGAffineTransform DrawingTransform(CGPDFBox box, const CGRect& rect, int64_t rotate,
                                               bool preserveAspectRatio) const;
    int64_t Number() const;
    int64_t RotationAngleInDegrees() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
