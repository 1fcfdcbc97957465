// The wrapper of a CoreGraphics Font reference (class identifier
// CGFontGetTypeID): made from a font of the ATS font service or as a copy
// with variation values; its axes, variations, PostScript name and which
// PostScript subsets it can give. Every instance member is unguarded: a
// font holding nil passes nil to the platform.
#pragma once

#include <cstdint>

#include "corefoundation/ATSFont.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFType.h"
#include "coregraphics/Geometry.h"

namespace CoreGraphics {

class CGFont : public CoreFoundation::CFType {
public:
    // The PostScript formats, with the platform's numbers.
    static constexpr CGFontPostScriptFormat kCGFontPostScriptFormatType1 = 1, kCGFontPostScriptFormatType3 = 3,
                                            kCGFontPostScriptFormatType42 = 42;
    // A wrapper holding no reference.
    CGFont() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGFont(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();

    // The platform font of the service's font; Nil for a Nil font (nothing
    // looked up) and when the platform makes none.
    static framework::Ref<CGFont> Create(const framework::Ref<ATSForFonts::ATSFont>& font);

    virtual bool CanCreatePostScriptSubset(CGFontPostScriptFormat format) const;
    // A copy with the variations (axis name → value); a font holding nil
    // when the platform refuses. A Nil dictionary raises NilObjectException.
    virtual framework::Ref<CGFont> Clone(const framework::Ref<CoreFoundation::CFDictionary>& variations) const;
    // Nil when the font has no variation axes.
    virtual framework::Ref<CoreFoundation::CFArray> VariationAxes() const;
    virtual framework::Ref<CoreFoundation::CFDictionary> Variations() const;
    framework::String PostScriptName() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
