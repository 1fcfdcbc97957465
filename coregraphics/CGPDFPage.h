// The wrapper of a CoreGraphics PDFPage reference (class identifier
// CGPDFPageGetTypeID).
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"

namespace CoreGraphics {

class CGPDFPage : public CoreFoundation::CFType {
public:
    // A wrapper holding no reference.
    CGPDFPage() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGPDFPage(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
