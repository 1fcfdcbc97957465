// The wrapper of a CoreGraphics PDF document (class identifier
// CGPDFDocumentGetTypeID), opened from a URL or a data provider: its pages,
// permissions, encryption, version and structure dictionaries. Every
// member answers its neutral value for a document holding nil, without a
// look-up.
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"
#include "corefoundation/CFURL.h"
#include "coregraphics/CGDataProvider.h"
#include "coregraphics/CGPDFPage.h"

namespace CoreGraphics {

class CGPDFDocument : public CoreFoundation::CFType {
public:
    // A wrapper holding no reference.
    CGPDFDocument() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGPDFDocument(CoreFoundation::CFTypeRef reference, bool hasOwnership)
        : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();

    // Nil for a Nil argument or one holding nil (no platform call) and when
    // the platform opens nothing.
    static framework::Ref<CGPDFDocument> Create(const framework::Ref<CoreFoundation::CFURL>& url);
    static framework::Ref<CGPDFDocument> Create(const framework::Ref<CGDataProvider>& provider);

    // Holders of the platform's pointers, nil ones included.
    virtual framework::Ref<CGPDFDictionary> Catalog() const;
    virtual framework::Ref<CGPDFArray> ID() const;
    virtual framework::Ref<CGPDFDictionary> Info() const;
    // The page of that number (the first is 1), retained; Nil when there is none.
    virtual framework::Ref<CGPDFPage> Page(int64_t number) const;
    // Whether it worked is read through IsUnlocked.
    virtual void Unlock(const framework::String& password);

    bool AllowsCopying() const;
    bool AllowsPrinting() const;
    bool IsEncrypted() const;
    bool IsUnlocked() const;
    int64_t MajorVersion() const;
    int64_t MinorVersion() const;
    int64_t PageCount() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
