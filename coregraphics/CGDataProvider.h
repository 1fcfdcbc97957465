// The wrapper of a CoreGraphics data provider: bytes for images and PDF
// documents, from a CFData (kept, not copied) or a file URL (read when made).
#pragma once

#include <cstdint>

#include "corefoundation/CFDate.h"
#include "corefoundation/CFType.h"
#include "corefoundation/CFURL.h"

namespace CoreGraphics {

class CGDataProvider : public CoreFoundation::CFType {
public:
    CGDataProvider() = default;
    CGDataProvider(CoreFoundation::CFTypeRef reference, bool hasOwnership)
        : CFType(reference, hasOwnership, ClassID()) {}
    // Nil: a wrapper of nil, nothing looked up; a CFData of nil is passed on.
    explicit CGDataProvider(const framework::Ref<CoreFoundation::CFData>& data);
    // The same; URLs other than file URLs, and missing or unreadable files,
    // make nothing.
    explicit CGDataProvider(const framework::Ref<CoreFoundation::CFURL>& url);

    static uint64_t ClassID();

    // A new CFData of the bytes (never Nil; a wrapper of nil when the
    // platform copies nothing). Unguarded.
    framework::Ref<CoreFoundation::CFData> CopyData() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
