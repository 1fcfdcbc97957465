// Wrapper of AppKit's graphics contexts: made over a framework Graphics (its
// CoreGraphics context), a raw drawing context, a window, a bitmap or
// attributes; the current context, graphics states, flushing and the
// rendering settings. A context over a bitmap draws into the bitmap's own
// pixels, there at the latest when it is flushed or stops being current.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"

namespace framework {
class Graphics;
class Window;
}  // namespace framework

namespace Cocoa {

class NSBitmapImageRep;
class NSDictionary;
class NSWindow;

// No Core Image here: a context answers Nil for it.
class CIContext : public NSObject {
public:
    CIContext(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
};

class NSGraphicsContext : public NSObject {
public:
    // The platform's numbers, passed unchanged.
    using NSColorRenderingIntent = int64_t;
    using NSImageInterpolation = int64_t;
    using NSComposite = int64_t;
#include "cocoa/images/CompositingOperations.inc"
    static constexpr NSImageInterpolation NSImageInterpolationDefault = 0, NSImageInterpolationNone = 1,
                                          NSImageInterpolationLow = 2, NSImageInterpolationHigh = 3;
    // (GNUstep declares no names of these; the numbers are those it passes on.)
    static constexpr NSColorRenderingIntent NSColorRenderingIntentDefault = 0,
                                            NSColorRenderingIntentAbsoluteColorimetric = 1,
                                            NSColorRenderingIntentRelativeColorimetric = 2,
                                            NSColorRenderingIntentPerceptual = 3, NSColorRenderingIntentSaturation = 4;

    NSGraphicsContext(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A context over the Graphics' CoreGraphics context (handle kind 5); a
    // Nil Graphics, or a platform answer of nil, leaves a wrapper of nil.
    explicit NSGraphicsContext(const framework::Ref<framework::Graphics>& graphics, bool flipped = false);

    static framework::Ref<NSGraphicsContext> CreateWithAttributes(const framework::Ref<NSDictionary>& attributes);
    // 8-bit grey, RGB and RGBA bitmaps (premultiplied or not); Nil for
    // other formats.
    static framework::Ref<NSGraphicsContext> CreateWithBitmapImageRep(const framework::Ref<NSBitmapImageRep>& rep);
    // Nil for a Nil Graphics or a nil pointer, without a message.
    static framework::Ref<NSGraphicsContext> CreateWithGraphicsPort(const framework::Ref<framework::Graphics>& graphics,
                                                                    bool flipped);
    static framework::Ref<NSGraphicsContext> CreateWithGraphicsPort(void* port, bool flipped);
    // Nil for a Nil window.
    static framework::Ref<NSGraphicsContext> CreateWithWindow(const framework::Ref<NSWindow>& window);
    static framework::Ref<NSGraphicsContext> CreateWithWindow(const framework::Ref<framework::Window>& window);

    static framework::Ref<NSGraphicsContext> CurrentContext();
    static void CurrentContext(const framework::Ref<NSGraphicsContext>& context);
    static bool CurrentContextDrawingToScreen();
    static void GraphicsState(int64_t state);
    // The current context's graphics state.
    static void RestoreCurrentState();
    static void SaveCurrentState();

    virtual void Flush();
    virtual void RestoreState();
    virtual void SaveState();

    bool Antialias();
    void Antialias(bool value);
    framework::Ref<NSDictionary> Attribs();
    NSColorRenderingIntent ColorRenderingIntent();
    void ColorRenderingIntent(NSColorRenderingIntent value);
    NSComposite CompositingOperation();
    void CompositingOperation(NSComposite value);
    framework::Ref<CIContext> CoreIMageContext();
    bool DrawingToScreen();
    bool Flipped();
    // The platform's drawing context, neither retained nor wrapped.
    void* GraphicsPort();
    NSImageInterpolation ImageInterpolation();
    void ImageInterpolation(NSImageInterpolation value);
    NSPoint PatternPhase();
    void PatternPhase(const NSPoint& phase);
};

}  // namespace Cocoa
