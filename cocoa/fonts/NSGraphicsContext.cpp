/*
 * Makes drawing contexts over windows, bitmaps, attribute dictionaries and CoreGraphics contexts,
 * and passes state changes, flushing and rendering settings on to them as Objective-C messages.
 * The factories get their class through FactoryClass, which requires the shared application first;
 * messages about the current context go to the class directly. Settings live in the platform
 * object, not in the wrapper, so two wrappers of one context see the same values. A typical caller
 * saves the current state, makes a new context current, draws, flushes and then restores.
 */
#include "cocoa/fonts/NSGraphicsContext.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/images/SharedApplication.h"
#include "cocoa/windows/NSResponder.h"
#include "framework/gui/Graphics.h"
#include "framework/gui/Window.h"

namespace Cocoa {

using framework::Ref;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {

Class ContextClass() { return ClassRef<"NSGraphicsContext">(); }

// GNUstep makes contexts through the display server, which the shared
// application opens: without it the factories never return.
Class FactoryClass() {
    RequireSharedApplication();
    return ContextClass();
}

// The CoreGraphics context behind a Graphics; nullptr for Nil.
void* PortOf(const Ref<framework::Graphics>& graphics) {
    return graphics.IsNil() ? nullptr : graphics->Handle(framework::Graphics::kHandleCGContext);
}

::id ContextForPort(void* port, bool flipped) {
    // Leaving before FactoryClass() is called means that a nil port neither opens the application
    // nor sends a message.
    if (port == nullptr) return nullptr;
    return SendRetainedObject<::id(void*, bool)>(FactoryClass(), Sel<"graphicsContextWithGraphicsPort:flipped:">(),
                                                 port, flipped);
}

// GNUstep's image interpolation is a C enum: 32 bits each way.
using ContextEnum = int;

}  // namespace

// A constructor cannot answer Nil, so failure shows only in the wrapped id, whereas
// CreateWithGraphicsPort answers a Nil Ref for the same input. The flag true hands over the
// reference that ContextForPort already holds; with false the wrapper would add a second one and
// the context would leak.
NSGraphicsContext::NSGraphicsContext(const Ref<framework::Graphics>& graphics, bool flipped)
    : NSObject(ContextForPort(PortOf(graphics), flipped), true) {}

Ref<NSGraphicsContext> NSGraphicsContext::CreateWithAttributes(const Ref<NSDictionary>& attributes) {
    return SendRetained<NSGraphicsContext, ::id(::id)>(FactoryClass(), Sel<"graphicsContextWithAttributes:">(),
                                                       Optional(attributes));
}

Ref<NSGraphicsContext> NSGraphicsContext::CreateWithBitmapImageRep(const Ref<NSBitmapImageRep>& rep) {
    return SendRetained<NSGraphicsContext, ::id(::id)>(FactoryClass(), Sel<"graphicsContextWithBitmapImageRep:">(),
                                                       Optional(rep));
}

Ref<NSGraphicsContext> NSGraphicsContext::CreateWithGraphicsPort(const Ref<framework::Graphics>& graphics,
                                                                 bool flipped) {
    // PortOf returns a void*, so this picks the overload below, whose nil test also covers a Nil
    // Graphics.
    return CreateWithGraphicsPort(PortOf(graphics), flipped);
}

Ref<NSGraphicsContext> NSGraphicsContext::CreateWithGraphicsPort(void* port, bool flipped) {
    // Tested before FactoryClass(), so a nil port has no side effect.
    if (port == nullptr) return Ref<NSGraphicsContext>();
    return SendRetained<NSGraphicsContext, ::id(void*, bool)>(
        FactoryClass(), Sel<"graphicsContextWithGraphicsPort:flipped:">(), port, flipped);
}

Ref<NSGraphicsContext> NSGraphicsContext::CreateWithWindow(const Ref<NSWindow>& window) {
    return SendRetained<NSGraphicsContext, ::id(::id)>(FactoryClass(), Sel<"graphicsContextWithWindow:">(),
                                                       Optional(window));
}

Ref<NSGraphicsContext> NSGraphicsContext::CreateWithWindow(const Ref<framework::Window>& window) {
    // Unlike the port factories, a Nil window does not return early: the application is still
    // required and the message is sent with nil.
    const ::id platformWindow = window.IsNil() ? nullptr : window->Handle();
    return SendRetained<NSGraphicsContext, ::id(::id)>(FactoryClass(), Sel<"graphicsContextWithWindow:">(),
                                                       platformWindow);
}

Ref<NSGraphicsContext> NSGraphicsContext::CurrentContext() {
    // Asks ContextClass, not FactoryClass, so a mere query does not open the application.
    return SendRetained<NSGraphicsContext, ::id>(ContextClass(), Sel<"currentContext">());
}
void NSGraphicsContext::CurrentContext(const Ref<NSGraphicsContext>& context) {
    // The current context belongs to the calling thread in AppKit, so set it on the thread that
    // will draw.
    SendInPool<void(::id)>(ContextClass(), Sel<"setCurrentContext:">(), Optional(context));
}
bool NSGraphicsContext::CurrentContextDrawingToScreen() {
    return Send<bool>(ContextClass(), Sel<"currentContextDrawingToScreen">());
}
void NSGraphicsContext::GraphicsState(int64_t state) {
    SendInPool<void(NSInteger)>(ContextClass(), Sel<"setGraphicsState:">(), state);
}
// This pair goes to the class and so concerns whichever context is current; RestoreState and
// SaveState below address this wrapper's own context. Saved states form a stack, so each restore
// needs an earlier save of the same kind.
void NSGraphicsContext::RestoreCurrentState() { SendInPool<void>(ContextClass(), Sel<"restoreGraphicsState">()); }
void NSGraphicsContext::SaveCurrentState() { SendInPool<void>(ContextClass(), Sel<"saveGraphicsState">()); }

void NSGraphicsContext::Flush() { SendInPool<void>(id(), Sel<"flushGraphics">()); }
void NSGraphicsContext::RestoreState() { SendInPool<void>(id(), Sel<"restoreGraphicsState">()); }
void NSGraphicsContext::SaveState() { SendInPool<void>(id(), Sel<"saveGraphicsState">()); }

bool NSGraphicsContext::Antialias() { return Send<bool>(id(), Sel<"shouldAntialias">()); }
void NSGraphicsContext::Antialias(bool value) { Send<void(bool)>(id(), Sel<"setShouldAntialias:">(), value); }
Ref<NSDictionary> NSGraphicsContext::Attribs() {
    return SendRetained<NSDictionary, ::id>(id(), Sel<"attributes">());
}
NSGraphicsContext::NSColorRenderingIntent NSGraphicsContext::ColorRenderingIntent() {
    return Send<NSInteger>(id(), Sel<"colorRenderingIntent">());
}
void NSGraphicsContext::ColorRenderingIntent(NSColorRenderingIntent value) {
    Send<void(NSInteger)>(id(), Sel<"setColorRenderingIntent:">(), value);
}
NSGraphicsContext::NSComposite NSGraphicsContext::CompositingOperation() {
    // The platform's number is unsigned and NSComposite is signed; the casts in both directions
    // keep the bits, so the small operation numbers pass unchanged.
    return static_cast<NSComposite>(Send<NSUInteger>(id(), Sel<"compositingOperation">()));
}
void NSGraphicsContext::CompositingOperation(NSComposite value) {
    Send<void(NSUInteger)>(id(), Sel<"setCompositingOperation:">(), static_cast<NSUInteger>(value));
}
Ref<CIContext> NSGraphicsContext::CoreIMageContext() { return SendRetained<CIContext, ::id>(id(), Sel<"CIContext">()); }
bool NSGraphicsContext::DrawingToScreen() { return Send<bool>(id(), Sel<"isDrawingToScreen">()); }
bool NSGraphicsContext::Flipped() { return Send<bool>(id(), Sel<"isFlipped">()); }
void* NSGraphicsContext::GraphicsPort() { return Send<void*>(id(), Sel<"graphicsPort">()); }
NSGraphicsContext::NSImageInterpolation NSGraphicsContext::ImageInterpolation() {
    // Read as 32 bits and then widened to the 64-bit NSImageInterpolation. Reading 64 bits from a
    // 32-bit answer could pick up stray upper bits, and High would no longer compare equal to 3.
    return Send<ContextEnum>(id(), Sel<"imageInterpolation">());
}
void NSGraphicsContext::ImageInterpolation(NSImageInterpolation value) {
    // Narrowed to the 32 bits that the platform method takes; the declared values 0 to 3 fit.
    Send<void(ContextEnum)>(id(), Sel<"setImageInterpolation:">(), static_cast<ContextEnum>(value));
}
NSPoint NSGraphicsContext::PatternPhase() { return Send<NSPoint>(id(), Sel<"patternPhase">()); }
void NSGraphicsContext::PatternPhase(const NSPoint& phase) {
    Send<void(NSPoint)>(id(), Sel<"setPatternPhase:">(), phase);
}

namespace {

// The constant exists for its initialiser, which registers the wrapper class under its platform
// class name during static initialisation.
const bool kNSGraphicsContextRegistered = RegisterWrapper<NSGraphicsContext>("NSGraphicsContext");

}  // namespace

}  // namespace Cocoa
