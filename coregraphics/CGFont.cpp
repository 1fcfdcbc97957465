/*
 * Makes fonts and answers questions about them by calling CoreGraphics functions named in template
 * arguments, each with the type of its platform declaration. References from the platform's Create
 * and Copy functions arrive owned, so they are adopted without a further retain. Where the
 * platform gives nothing, Create and the two variation getters answer Nil, while Clone answers a
 * font that holds nil.
 */
#include "coregraphics/CGFont.h"

#include "corefoundation/Conversions.h"
#include "coregraphics/CallRule.h"
#include "platform/objc/StrongId.h"

namespace CoreGraphics {

using CoreFoundation::CFArray;
using CoreFoundation::CFDictionary;
using CoreFoundation::CFTypeRef;
using framework::Ref;

Ref<CGFont> CGFont::Create(const Ref<ATSForFonts::ATSFont>& font) {
    if (font.IsNil()) return nullptr;
    // The platform takes the address of the service's 32-bit reference.
    uint32_t reference = font->Operator_Convert();
    // The address is that of a local, good for this call only.
    void* created = detail::Carbon<"CGFontCreateWithPlatformFont", decltype(::CGFontCreateWithPlatformFont)>()(&reference);
    auto made = framework::New<CGFont>(CFTypeRef{created}, true);
    // A failed creation shows only as a wrapper holding nil, so it is turned into Nil here.
    if (made->IsEmpty()) return nullptr;
    return made;
}

bool CGFont::CanCreatePostScriptSubset(CGFontPostScriptFormat format) const {
    return detail::Raising<"CGFontCanCreatePostScriptSubset", decltype(::CGFontCanCreatePostScriptSubset)>(*this,
                                                                                  static_cast<int32_t>(format));
}

Ref<CGFont> CGFont::Clone(const Ref<CFDictionary>& variations) const {
    // Only a Nil dictionary is stopped; one that holds nil goes on to the platform as nil.
    if (variations.IsNil()) throw framework::NilObjectException("CGFont.Clone: variations cannot be nil.");
    void* copy = detail::Raising<"CGFontCreateCopyWithVariations", decltype(::CGFontCreateCopyWithVariations)>(*this,
                                                                                     variations->Reference());
    return framework::New<CGFont>(CFTypeRef{copy}, true);
}

Ref<CFArray> CGFont::VariationAxes() const {
    void* axes = detail::Raising<"CGFontCopyVariationAxes", decltype(::CGFontCopyVariationAxes)>(*this);
    if (axes == nullptr) return nullptr;
    return framework::New<CFArray>(CFTypeRef{axes}, true);
}

Ref<CFDictionary> CGFont::Variations() const {
    void* variations = detail::Raising<"CGFontCopyVariations", decltype(::CGFontCopyVariations)>(*this);
    if (variations == nullptr) return nullptr;
    return framework::New<CFDictionary>(CFTypeRef{variations}, true);
}

framework::String CGFont::PostScriptName() const {
    void* name = detail::Raising<"CGFontCopyPostScriptName", decltype(::CGFontCopyPostScriptName)>(*this);
    // The Copy call hands over a reference that the string conversion does not take. The holder
    // releases it on leaving the function, after the returned string has been built.
    const platform::objc::StrongId owned = platform::objc::StrongId::Adopt(static_cast<::id>(name));
    return CoreFoundation::NotRetainedStringValue(name);
}

}  // namespace CoreGraphics
