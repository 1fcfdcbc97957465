// Fonts of the CoreGraphics stand-in (FreeType) made from bytes: a font
// made answers its names and variations.
#include "FuzzTarget.h"
#include "platform/cg/CoreGraphics.h"

HOSTBIND_FUZZ_TARGET(cg_font) {
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, data, size, nullptr);
    if (provider == nullptr) return;
    CGFontRef font = CGFontCreateWithDataProvider(provider);
    CGDataProviderRelease(provider);
    if (font == nullptr) return;
    for (CFTypeRef made : {static_cast<CFTypeRef>(CGFontCopyPostScriptName(font)),
                           static_cast<CFTypeRef>(CGFontCopyVariationAxes(font)),
                           static_cast<CFTypeRef>(CGFontCopyVariations(font))}) {
        if (made != nullptr) CFRelease(made);
    }
    (void)CGFontCanCreatePostScriptSubset(font, kCGFontPostScriptFormatType42);
    CGFontRef copy = CGFontCreateCopyWithVariations(font, nullptr);
    if (copy != nullptr) CGFontRelease(copy);
    CGFontRelease(font);
}
