#include "corefoundation/ATSFont.h"

#include "corefoundation/CFString.h"
#include "corefoundation/Conversions.h"
#include "corefoundation/Functions.h"

namespace ATSForFonts {

using framework::Ref;
using framework::String;
using platform::objc::Name;

namespace {

template <Name F>
uint32_t FindReference(const String& name) {
    auto* find = CoreFoundation::detail::Carbon<F, uint32_t(void*, uint32_t)>();
    const platform::objc::StrongId text = CoreFoundation::PlatformString(name);
    return find(text.Get(), 0);
}

template <Name F>
String NameOf(uint32_t reference) {
    if (reference == 0) return String();
    auto* get = CoreFoundation::detail::Carbon<F, int32_t(uint32_t, uint32_t, void**)>();
    void* name = nullptr;
    const int32_t status = get(reference, 0, &name);
    // The string is the caller's whatever the status.
    const platform::objc::StrongId owned = platform::objc::StrongId::Adopt(static_cast<::id>(name));
    if (status != 0 || name == nullptr) return String();
    return CoreFoundation::NotRetainedStringValue(name);
}

}  // namespace

Ref<ATSFont> ATSFont::Holding(uint32_t reference) {
    if (reference == 0) return nullptr;
    auto font = framework::New<ATSFont>();
    font->mATSFontRef = reference;
    return font;
}

Ref<ATSFont> ATSFont::FindFromName(const String& name) {
    return Holding(FindReference<"ATSFontFindFromName">(name));
}

Ref<ATSFont> ATSFont::FindFromPostScriptName(const String& name) {
    return Holding(FindReference<"ATSFontFindFromPostScriptName">(name));
}

String ATSFont::Name() const { return NameOf<"ATSFontGetName">(mATSFontRef); }

String ATSFont::PostScriptName() const { return NameOf<"ATSFontGetPostScriptName">(mATSFontRef); }

}  // namespace ATSForFonts
