// Fonts of the CoreGraphics stand-in (FreeType) made from bytes: a font
// made answers its names and variations, and it and its copy draw text.
#include "FuzzTarget.h"
#include "platform/cg/CoreGraphics.h"

namespace {

// Every byte value once, through the font's Unicode table, into a small
// bitmap: the glyphs' outlines are loaded and filled.
void DrawFontText(CGFontRef font) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 32, 32, 8, 0, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    if (context == nullptr) return;
    CGContextSetFont(context, font);
    CGContextSetFontSize(context, 24);
    char text[256];
    for (int i = 0; i < 256; ++i) text[i] = static_cast<char>(i);
    CGContextSetTextPosition(context, 2, 4);
    CGContextShowText(context, text, sizeof text);
    CGContextRelease(context);
}

}  // namespace

HOSTBIND_FUZZ_TARGET(cg_font) {
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, data, size, nullptr);
    if (provider == nullptr) return;
    CGFontRef font = CGFontCreateWithDataProvider(provider);
    CGDataProviderRelease(provider);
    if (font == nullptr) return;
    for (CFTypeRef made : {static_cast<CFTypeRef>(CGFontCopyPostScriptName(font)),
                           static_cast<CFTypeRef>(CGFontCopyVariationAxes(font))}) {
        if (made != nullptr) CFRelease(made);
    }
    (void)CGFontCanCreatePostScriptSubset(font, kCGFontPostScriptFormatType42);
    if (CGFontRef copy = CGFontCreateCopyWithVariations(font, nullptr)) CGFontRelease(copy);
    DrawFontText(font);
    // A copy at the font's own variations opens the face again.
    if (CFDictionaryRef variations = CGFontCopyVariations(font)) {
        if (CGFontRef copy = CGFontCreateCopyWithVariations(font, variations)) {
            DrawFontText(copy);
            CGFontRelease(copy);
        }
        CFRelease(variations);
    }
    CGFontRelease(font);
}
