/*
 * Implements the window wrapper by turning C++ calls into Objective-C messages sent to the object
 * behind id(), or to the NSWindow class for the members that need no window. Arguments are
 * converted on the way out (WindowByte for flags, Text for strings, Optional and Required for
 * wrappers), and answers come back as numbers, strings, wrappers or vectors. Members tied to newer
 * systems pass a gate first and answer false or 0, or do nothing, when it is closed. Windows made
 * here carry the madeWindow_ mark, which keeps them from releasing themselves on close. A few
 * run-wide statics remember the class, the device keys and the animation answers.
 */
#include "cocoa/windows/NSWindow.h"

#include <typeinfo>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/ElementConversion.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/menus/NSToolbar.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/textsystem/NSText.h"
#include "cocoa/textsystem/NSTextBlock.h"
#include "cocoa/windows/NSDockTile.h"
#include "cocoa/windows/NSEvent.h"
#include "cocoa/windows/NSScreen.h"
#include "cocoa/windows/NSWindowController.h"
#include "cocoa/workspace/NSPasteboard.h"
#include "corefoundation/FrameworkLoading.h"
#include "framework/core/Immortal.h"
#include "framework/gui/WindowServices.h"
#include "framework/system/Thread.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {

// Collection-behaviour bits.
constexpr uint64_t kJoinAllSpaces = 0x1, kMoveToActiveSpace = 0x2, kManaged = 0x4, kTransient = 0x8,
                   kStationary = 0x10, kParticipatesInCycle = 0x20, kIgnoresCycle = 0x40,
                   kFullScreenPrimary = 0x80, kFullScreenAuxiliary = 0x100;
// The platform's value for a buffered backing store, which the setter of the border thickness
// applies before it touches the border.
constexpr uint64_t kBufferedBacking = 2;

// Maps a C++ bool to exactly YES or NO. The opposite direction is written as `!= NO` throughout,
// because BOOL may be a character type, and then any nonzero answer has to count as true.
BOOL WindowByte(bool value) { return value ? YES : NO; }

// The gate of a collection-behaviour bit: none for the first two, 10.6 for
// the cycle and space bits, 10.7 for the full-screen ones.
bool CollectionGateOpen(uint64_t bit) {
    // The gates depend on the numeric order of the bits. For example, kManaged (0x4) is above 0x2
    // but not above 0x40, so it needs Snow Leopard, while kFullScreenPrimary (0x80) falls through
    // to the Lion test. A new bit has to fit this order or get a test of its own.
    if (bit <= kMoveToActiveSpace) return true;
    if (bit <= kIgnoresCycle) return Carbon::IsSnowLeopard();
    return Carbon::IsLion();
}

// The device-description keys, each read once (the flag is set before the
// read, so a failed read stays empty).
String WindowDeviceKey(bool& asked, String& value, const char* name) {
    // Both references point at statics of the calling member, so each key has its own flag and
    // text, and a failed read of one leaves the others untouched.
    if (!asked) {
        asked = true;
        value = StringConstant(String(name));
    }
    return value;
}

// The class's answer for one side of the animation behaviour, asked of the
// first window that uses the side and kept for the run. The flag is set
// before the question: a first use on a Nil wrapper raises and leaves the
// answer NO, as a failing question does.
struct WindowAnimationSide {
    // Tells "not asked yet" from "asked and refused"; msgAccepted alone is false in both cases.
    bool asked = false;
    bool msgAccepted = false;
};

// Reading and writing are kept as separate sides because a class may answer one selector and not
// the other. Both accessors hand out a reference to a function-local static, so what is stored
// through it lasts for the whole run.
WindowAnimationSide& WindowAnimationRead() {
    static WindowAnimationSide side;
    return side;
}

WindowAnimationSide& WindowAnimationWrite() {
    static WindowAnimationSide side;
    return side;
}

// Only the window of the first question matters. Later calls return the stored answer without
// looking at the pointer, so a window of another class gets the same answer, and a null pointer
// raises here only while the side is still unasked.
bool WindowAnimationAccepted(WindowAnimationSide& side, const NSWindow* window, const char* selector) {
    if (!side.asked) {
        side.asked = true;
        // Reached with a null pointer only from the static members, which pass w.Get(); the
        // instance members pass `this`.
        if (window == nullptr) framework::ThrowNilObjectUse(typeid(NSWindow));
        side.msgAccepted = window->RespondsToSelector(String(selector));
    }
    return side.msgAccepted;
}

// Wrappers of the array's elements, of the list's element class.
template <class W>
std::vector<Ref<W>> WindowListOf(::id array) {
    // A nil array gives an empty vector. The elements are first copied into a vector of pointers,
    // so the loop walks a fixed list even if the window's own array changes while this thread
    // yields.
    std::vector<Ref<W>> result;
    if (array == nullptr) return result;
    const std::vector<::id> elements = elements::AllObjectsOf(array);
    result.reserve(elements.size());
    for (const ::id element : elements) {
        // The `false` says that the wrapper is not handed ownership: the pointer was only read out
        // of an array, and no reference came with it.
        result.push_back(framework::New<W>(element, false));
        framework::YieldToNextThread();
    }
    return result;
}

}  // namespace

// Looks the class up once for the run. The separate flag is needed because nil is a possible
// answer: testing `ref` alone would repeat a failed lookup at every call.
Class NSWindow::ClassRef() {
    static bool looked = false;
    static Class ref = nullptr;
    if (!looked) {
        looked = true;
        ref = NSClassFromString(String("NSWindow"));
    }
    return ref;
}

// --- construction and conversion ---

NSWindow::NSWindow(const NSRect& contentRect, uint32_t styleMask, NSBackingStoreType backing, bool defer)
    : NSResponder(NewObject<::id(NSRect, NSUInteger, NSUInteger, BOOL)>(
                      ClassRef(), Sel<"initWithContentRect:styleMask:backing:defer:">(), contentRect,
                      NSUInteger{styleMask}, NSUInteger{backing}, WindowByte(defer)),
                  true) {
    // Has to run in the body, after the base class has stored the new object, because it sends a
    // message to id(). The base was given ownership (`true`), which is why closing must not
    // release the window as well.
    KeepThroughClose();
}

// Differs from the constructor above only in the longer initializer that also names a screen. The
// content rectangle is then relative to that screen's origin, not to the main coordinate space.
NSWindow::NSWindow(const NSRect& contentRect, uint32_t styleMask, NSBackingStoreType backing, bool defer,
                   const Ref<NSScreen>& screen)
    : NSResponder(NewObject<::id(NSRect, NSUInteger, NSUInteger, BOOL, ::id)>(
                      ClassRef(), Sel<"initWithContentRect:styleMask:backing:defer:screen:">(), contentRect,
                      NSUInteger{styleMask}, NSUInteger{backing}, WindowByte(defer), Optional(screen)),
                  true) {
    KeepThroughClose();
}

// Wraps a window that the framework already owns, so ownership is `false` and KeepThroughClose is
// not called: how that window behaves on close stays as it was. The argument is used at once and
// must not be Nil.
NSWindow::NSWindow(const Ref<framework::Window>& window) : NSResponder(window->Handle(), false) {}

// AppKit windows made in code release themselves on close by default. Together with the reference
// this wrapper owns, that would be one release too many and leave id() pointing at a dead object.
// The mark is also read by SetIsReleasedWhenClosed, which keeps the setting from being switched
// back on.
void NSWindow::KeepThroughClose() {
    madeWindow_ = true;
    // Creation may have produced no object, so the message is sent only when there is one.
    if (id() != nullptr) SendInPool<void(BOOL)>(id(), Sel<"setReleasedWhenClosed:">(), NO);
}

// Finds the framework's own window object by comparing native handles, one list entry at a time.
// It answers nullptr when no entry has this handle, for example for a window that the framework
// did not open, so callers have to expect that result.
Ref<framework::Window> NSWindow::Operator_ConvertWindow() const {
    // The count is read at every pass: the list may change while the scan
    // yields.
    for (int64_t index = 0; index < framework::WindowCount(); ++index) {
        // No yield lies between the count test and this read, so the index just tested is the one
        // used.
        const Ref<framework::Window> candidate = framework::WindowAt(index);
        if (candidate->Handle() == id()) return candidate;
        framework::YieldToNextThread();
    }
    return nullptr;
}

// --- style ---

void NSWindow::MakeHUDWindow() {
    // Works only for a window that the framework lists, since the settings are read from the
    // converted object.
    const Ref<framework::Window> window = Operator_ConvertWindow();
    // A reference into the window object; the local `window` has to stay in scope for as long as
    // it is used.
    const framework::WindowSettings& settings = window->Settings();
    // The mask is built from nothing rather than from the current one, so style bits not named
    // here are dropped. A resizable window without a close button ends up as HUD, utility, titled
    // and resizable, even if it could be miniaturized before.
    uint32_t mask = kHUD | kUtility | kTitled;
    if (settings.Resizeable) mask |= kResizable;
    if (settings.CloseButton) mask |= kClosable;
    SetStyleMask(mask);
}

// Makes the background see-through while the controls stay solid. The alpha goes into the
// background colour, and the colour's other components are taken from the present background.
void NSWindow::Transparency(double alpha) {
    const Ref<NSColor> background = BackgroundColor();
    const Ref<NSColor> seeThrough = background->ColorWithAlpha(alpha);
    // The window's own alpha multiplies everything it draws. If it were left at 0.5, a background
    // alpha of 0.5 would show as 0.25 and the controls would fade too.
    SetAlphaValue(1.0);
    // An opaque window promises to cover everything behind it, so the translucent colour needs
    // this turned off to show what lies below.
    SetIsOpaque(false);
    SetBackgroundColor(seeThrough);
    // The shadow of a non-opaque window follows what it draws, and the platform keeps the old
    // shape until told otherwise. This therefore comes after the new background is set.
    InvalidateShadow();
}

// The platform answers a pointer-sized mask, while the style constants used here are 32 bits wide,
// so only the low half is kept.
uint32_t NSWindow::StyleMask() const { return Low32(Send<NSUInteger>(id(), Sel<"styleMask">())); }

void NSWindow::SetStyleMask(uint32_t mask) {
    SendInPool<void(NSUInteger)>(id(), Sel<"setStyleMask:">(), NSUInteger{mask});
}

::id NSWindow::StandardWindowButton(NSWindowButton button) {
    // Returns the raw pointer to the button already in this window's title bar, or nil when its
    // style has no such button. The static overload below needs no window.
    return Send<::id(NSUInteger)>(id(), Sel<"standardWindowButton:">(), NSUInteger{button});
}

Ref<NSDictionary> NSWindow::DeviceDescription() const {
    // The dictionary's entries are found with the NSDevice... keys that the static members below
    // return.
    return SendRetained<NSDictionary, ::id>(id(), Sel<"deviceDescription">());
}

// --- class-level members ---

NSRect NSWindow::ContentRect(const NSRect& frame, uint32_t styleMask) {
    // Takes the style mask as an argument because no window exists to ask. The instance overload
    // uses the window's own style instead.
    return Send<NSRect(NSRect, NSUInteger)>(ClassRef(), Sel<"contentRectForFrameRect:styleMask:">(), frame,
                                            NSUInteger{styleMask});
}

NSRect NSWindow::FrameRect(const NSRect& content, uint32_t styleMask) {
    return Send<NSRect(NSRect, NSUInteger)>(ClassRef(), Sel<"frameRectForContentRect:styleMask:">(), content,
                                            NSUInteger{styleMask});
}

double NSWindow::MinFrameWidth(const String& title, uint32_t styleMask) {
    // The temporary made by Text lives until the end of the full expression, so the pointer from
    // Get() stays valid during the send. Keeping that pointer in a variable for a later statement
    // would leave it dangling.
    return Send<double(::id, NSUInteger)>(ClassRef(), Sel<"minFrameWidthWithTitle:styleMask:">(),
                                          Text(title).Get(), NSUInteger{styleMask});
}

int64_t NSWindow::DefaultDepthLimit() {
    // GNUstep's NSWindowDepth is an int.
    return Send<int32_t>(ClassRef(), Sel<"defaultDepthLimit">());
}

::id NSWindow::StandardWindowButton(NSWindowButton button, uint32_t styleMask) {
    // Makes a new button fitting the given style, attached to no window. By the platform's naming
    // convention the caller does not own the raw pointer and must retain it to keep it.
    return Send<::id(NSUInteger, NSUInteger)>(ClassRef(), Sel<"standardWindowButton:forStyleMask:">(),
                                              NSUInteger{button}, NSUInteger{styleMask});
}

// The search starts below the window with the given number; 0 starts it at the frontmost window.
// The answer is a window number, which may belong to another application.
int64_t NSWindow::WindowNumberAtPoint(const NSPoint& point, int64_t belowWindowNumber) {
    return Send<NSInteger(NSPoint, NSInteger)>(ClassRef(), Sel<"windowNumberAtPoint:belowWindowWithWindowNumber:">(),
                                               point, belowWindowNumber);
}

std::vector<int64_t> NSWindow::WindowNumbers(uint32_t options) {
    // The list and its number objects are autoreleased, so the whole conversion runs with a pool
    // in place. Only plain integers leave the lambda, so nothing in the result depends on that
    // pool.
    return platform::objc::WithPoolIfNone([&] {
        std::vector<int64_t> numbers;
        const ::id list = Send<::id(NSUInteger)>(ClassRef(), Sel<"windowNumbersWithOptions:">(), NSUInteger{options});
        // A nil list becomes an empty vector, so callers cannot tell "no answer" from "no
        // windows".
        if (list == nullptr) return numbers;
        for (const ::id number : elements::AllObjectsOf(list)) {
            numbers.push_back(Send<NSInteger>(number, Sel<"integerValue">()));
            framework::YieldToNextThread();
        }
        return numbers;
    });
}

// Deletes the frame that SaveFrame stored under this name in the user defaults; windows on screen
// do not move.
void NSWindow::RemoveFrame(const String& name) {
    SendInPool<void(::id)>(ClassRef(), Sel<"removeFrameUsingName:">(), Text(name).Get());
}

String NSWindow::NSDeviceBitsPerSample() {
    static bool asked = false;
    static framework::Immortal<String> value;
    return WindowDeviceKey(asked, value.Get(), "NSDeviceBitsPerSample");
}

String NSWindow::NSDeviceColorSpaceName() {
    static bool asked = false;
    static framework::Immortal<String> value;
    return WindowDeviceKey(asked, value.Get(), "NSDeviceColorSpaceName");
}

String NSWindow::NSDeviceIsPrinter() {
    static bool asked = false;
    static framework::Immortal<String> value;
    return WindowDeviceKey(asked, value.Get(), "NSDeviceIsPrinter");
}

String NSWindow::NSDeviceIsScreen() {
    static bool asked = false;
    static framework::Immortal<String> value;
    return WindowDeviceKey(asked, value.Get(), "NSDeviceIsScreen");
}

String NSWindow::NSDeviceResolution() {
    static bool asked = false;
    static framework::Immortal<String> value;
    return WindowDeviceKey(asked, value.Get(), "NSDeviceResolution");
}

String NSWindow::NSDeviceSize() {
    static bool asked = false;
    static framework::Immortal<String> value;
    return WindowDeviceKey(asked, value.Get(), "NSDeviceSize");
}

// --- geometry ---

NSRect NSWindow::Frame() { return Send<NSRect>(id(), Sel<"frame">()); }

// The value comes last here but first in the platform's selector, so the arguments are reordered.
// With two neighbouring bools, swapping display and animate would still compile.
void NSWindow::Frame(bool display, bool animate, const NSRect& frame) {
    SendInPool<void(NSRect, BOOL, BOOL)>(id(), Sel<"setFrame:display:animate:">(), frame, WindowByte(display),
                                         WindowByte(animate));
}

void NSWindow::Frame(bool display, const NSRect& frame) {
    SendInPool<void(NSRect, BOOL)>(id(), Sel<"setFrame:display:">(), frame, WindowByte(display));
}

// Screen coordinates grow upward, so the origin is the lower left corner. A window 300 high with
// its origin at y = 100 has its top at y = 400, the value FrameTopLeftPoint would take for the
// same place.
void NSWindow::FrameOrigin(const NSPoint& origin) { SendInPool<void(NSPoint)>(id(), Sel<"setFrameOrigin:">(), origin); }

void NSWindow::FrameTopLeftPoint(const NSPoint& topLeft) {
    SendInPool<void(NSPoint)>(id(), Sel<"setFrameTopLeftPoint:">(), topLeft);
}

// Returns the point for the next window in the cascade, so a caller feeds each answer into the
// next window's call. Passing (0, 0) leaves this window where it is and only yields the next
// point.
NSPoint NSWindow::CascadeTopLeftFromPoint(const NSPoint& topLeft) {
    return Send<NSPoint(NSPoint)>(id(), Sel<"cascadeTopLeftFromPoint:">(), topLeft);
}

void NSWindow::Center() { SendInPool<void>(id(), Sel<"center">()); }

// Only computes the adjusted rectangle. The window does not move until the result is given to one
// of the Frame setters.
NSRect NSWindow::ConstrainFrameRect(const NSRect& frame, const Ref<NSScreen>& screen) {
    return Send<NSRect(NSRect, ::id)>(id(), Sel<"constrainFrameRect:toScreen:">(), frame, Optional(screen));
}

NSRect NSWindow::ContentRect(const NSRect& frame) {
    return Send<NSRect(NSRect)>(id(), Sel<"contentRectForFrameRect:">(), frame);
}

NSRect NSWindow::FrameRect(const NSRect& content) {
    return Send<NSRect(NSRect)>(id(), Sel<"frameRectForContentRect:">(), content);
}

void NSWindow::SetContentSize(const NSSize& size) { SendInPool<void(NSSize)>(id(), Sel<"setContentSize:">(), size); }

// Tells how long the animated form of Frame would take to reach this rectangle; it starts nothing.
double NSWindow::AnimationResizeTime(const NSRect& frame) {
    return Send<double(NSRect)>(id(), Sel<"animationResizeTime:">(), frame);
}

// Backing units are device pixels and the window's units are points. With a scale factor of 2, a
// backing rectangle 200 by 100 becomes 100 by 50 here, and ConvertRectToBacking goes the other
// way.
NSRect NSWindow::ConvertRectFromBacking(const NSRect& rect) {
    return Send<NSRect(NSRect)>(id(), Sel<"convertRectFromBacking:">(), rect);
}

NSRect NSWindow::ConvertRectToBacking(const NSRect& rect) {
    return Send<NSRect(NSRect)>(id(), Sel<"convertRectToBacking:">(), rect);
}

// Window coordinates start at the window's lower left corner. For a window whose frame origin is
// (200, 100), the screen point (210, 110) becomes (10, 10), and ConvertRectToScreen reverses that.
NSRect NSWindow::ConvertRectFromScreen(const NSRect& rect) {
    return Send<NSRect(NSRect)>(id(), Sel<"convertRectFromScreen:">(), rect);
}

NSRect NSWindow::ConvertRectToScreen(const NSRect& rect) {
    return Send<NSRect(NSRect)>(id(), Sel<"convertRectToScreen:">(), rect);
}

NSRect NSWindow::BackingAlignedRect(const NSRect& rect, uint64_t options) {
    return Send<NSRect(NSRect, NSUInteger)>(id(), Sel<"backingAlignedRect:options:">(), rect, options);
}

// Falls back to 1.0, one pixel per point, when the window does not answer the selector. Unlike the
// animation behaviour, nothing is cached, so windows of different classes each get their own
// answer.
double NSWindow::BackingScaleFactor() const {
    // Asked at every read: the answer belongs to the window's class.
    if (!RespondsToSelector(String("backingScaleFactor"))) return 1.0;
    return Send<double>(id(), Sel<"backingScaleFactor">());
}

// MinSize and MaxSize limit the whole frame including the title bar, while the Content pair below
// limits only the content area. On macOS the content limits win when both are set.
NSSize NSWindow::MinSize() const { return Send<NSSize>(id(), Sel<"minSize">()); }
void NSWindow::SetMinSize(const NSSize& size) { SendInPool<void(NSSize)>(id(), Sel<"setMinSize:">(), size); }
NSSize NSWindow::MaxSize() const { return Send<NSSize>(id(), Sel<"maxSize">()); }
void NSWindow::SetMaxSize(const NSSize& size) { SendInPool<void(NSSize)>(id(), Sel<"setMaxSize:">(), size); }
NSSize NSWindow::ContentMinSize() const { return Send<NSSize>(id(), Sel<"contentMinSize">()); }
void NSWindow::SetContentMinSize(const NSSize& size) {
    SendInPool<void(NSSize)>(id(), Sel<"setContentMinSize:">(), size);
}
NSSize NSWindow::ContentMaxSize() const { return Send<NSSize>(id(), Sel<"contentMaxSize">()); }
void NSWindow::SetContentMaxSize(const NSSize& size) {
    SendInPool<void(NSSize)>(id(), Sel<"setContentMaxSize:">(), size);
}
// Aspect ratio and resize increments exclude each other in AppKit: setting one cancels the other.
// Setting the increments to 1 by 1 therefore removes an aspect ratio.
NSSize NSWindow::AspectRatio() const { return Send<NSSize>(id(), Sel<"aspectRatio">()); }
void NSWindow::SetAspectRatio(const NSSize& ratio) { SendInPool<void(NSSize)>(id(), Sel<"setAspectRatio:">(), ratio); }
NSSize NSWindow::ContentAspectRatio() const { return Send<NSSize>(id(), Sel<"contentAspectRatio">()); }
void NSWindow::SetContentAspectRatio(const NSSize& ratio) {
    SendInPool<void(NSSize)>(id(), Sel<"setContentAspectRatio:">(), ratio);
}
// The steps in which the user can resize the window. With a width increment of 10, dragging
// changes the width by 10 points at a time.
NSSize NSWindow::ResizeIncrements() const { return Send<NSSize>(id(), Sel<"resizeIncrements">()); }
void NSWindow::SetResizeIncrements(const NSSize& increments) {
    SendInPool<void(NSSize)>(id(), Sel<"setResizeIncrements:">(), increments);
}
NSSize NSWindow::ContentResizeIncrements() const { return Send<NSSize>(id(), Sel<"contentResizeIncrements">()); }
void NSWindow::SetContentResizeIncrements(const NSSize& increments) {
    SendInPool<void(NSSize)>(id(), Sel<"setContentResizeIncrements:">(), increments);
}

double NSWindow::ContentBorderThickness(NSRectEdge edge) {
    return Send<double(NSUInteger)>(id(), Sel<"contentBorderThicknessForEdge:">(), static_cast<NSUInteger>(edge));
}

// Sets a fixed border for one edge in three messages whose order matters. It also switches the
// window to buffered backing, replacing any type chosen earlier through SetBackingType.
void NSWindow::ContentBorderThickness(NSRectEdge edge, double thickness) {
    const auto side = static_cast<NSUInteger>(edge);
    SendInPool<void(NSUInteger)>(id(), Sel<"setBackingType:">(), kBufferedBacking);
    // Automatic recalculation has to be off for this edge before the thickness is set, or the
    // window could compute its own value over the given one. It stays off until
    // AutorecalculatesContentBorderThickness turns it on again.
    SendInPool<void(BOOL, NSUInteger)>(id(), Sel<"setAutorecalculatesContentBorderThickness:forEdge:">(), NO, side);
    SendInPool<void(double, NSUInteger)>(id(), Sel<"setContentBorderThickness:forEdge:">(), thickness, side);
}

// Edge 1 is the platform's minimum-y edge, which is the bottom because window coordinates grow
// upward.
double NSWindow::ContentBorderBottomThickness() { return ContentBorderThickness(static_cast<NSRectEdge>(1)); }
void NSWindow::ContentBorderBottomThickness(double thickness) {
    ContentBorderThickness(static_cast<NSRectEdge>(1), thickness);
}
// Edge 3 is the maximum-y edge, the top.
double NSWindow::ContentBorderTopThickness() { return ContentBorderThickness(static_cast<NSRectEdge>(3)); }
void NSWindow::ContentBorderTopThickness(double thickness) {
    ContentBorderThickness(static_cast<NSRectEdge>(3), thickness);
}

bool NSWindow::AutorecalculatesContentBorderThickness(NSRectEdge edge) {
    return Send<BOOL(NSUInteger)>(id(), Sel<"autorecalculatesContentBorderThicknessForEdge:">(),
                                  static_cast<NSUInteger>(edge)) != NO;
}

void NSWindow::AutorecalculatesContentBorderThickness(NSRectEdge edge, bool recalculates) {
    SendInPool<void(BOOL, NSUInteger)>(id(), Sel<"setAutorecalculatesContentBorderThickness:forEdge:">(),
                                       WindowByte(recalculates), static_cast<NSUInteger>(edge));
}

// Action messages expect a sender, and the window names itself here and in the similar members
// below.
void NSWindow::Miniaturize() { SendInPool<void(::id)>(id(), Sel<"miniaturize:">(), id()); }
void NSWindow::Deminiaturize() { SendInPool<void(::id)>(id(), Sel<"deminiaturize:">(), id()); }
// Acts like a click on the title bar button, so the platform beeps and does nothing if the window
// has no such button. Miniaturize above does not go through the button.
void NSWindow::PerformMiniaturize() { SendInPool<void(::id)>(id(), Sel<"performMiniaturize:">(), id()); }
void NSWindow::Zoom() { SendInPool<void(::id)>(id(), Sel<"zoom:">(), id()); }
void NSWindow::PerformZoom() { SendInPool<void(::id)>(id(), Sel<"performZoom:">(), id()); }
bool NSWindow::IsMiniaturized() const { return Send<BOOL>(id(), Sel<"isMiniaturized">()) != NO; }
bool NSWindow::IsZoomed() const { return Send<BOOL>(id(), Sel<"isZoomed">()) != NO; }

// Writes the present frame to the user defaults under this name, from where SetFrame with the same
// name reads it back.
void NSWindow::SaveFrame(const String& name) {
    SendInPool<void(::id)>(id(), Sel<"saveFrameUsingName:">(), Text(name).Get());
}

// Answers false when no frame is stored under the name, in which case the window keeps its present
// frame.
bool NSWindow::SetFrame(const String& name) {
    return Send<BOOL(::id)>(id(), Sel<"setFrameUsingName:">(), Text(name).Get()) != NO;
}

// With `force` set, the stored size is also applied to a window that the user cannot resize.
bool NSWindow::SetFrame(const String& name, bool force) {
    return Send<BOOL(::id, BOOL)>(id(), Sel<"setFrameUsingName:force:">(), Text(name).Get(), WindowByte(force)) != NO;
}

// Gives the frame in the platform's own text form, for callers who store it themselves. The text
// is meant to go back through SetFrameString rather than to be parsed.
String NSWindow::FrameString() { return SendString<::id>(id(), Sel<"stringWithSavedFrame">()); }

void NSWindow::SetFrameString(const String& frame) {
    SendInPool<void(::id)>(id(), Sel<"setFrameFromString:">(), Text(frame).Get());
}

String NSWindow::FrameAutosaveName() const { return SendString<::id>(id(), Sel<"frameAutosaveName">()); }

void NSWindow::SetFrameAutosaveName(const String& name) {
    // The message answers a BOOL, so the signature names it although the answer is not passed on.
    // AppKit refuses a name that another window already uses, and a caller can compare
    // FrameAutosaveName afterwards to find out.
    SendInPool<BOOL(::id)>(id(), Sel<"setFrameAutosaveName:">(), Text(name).Get());
}

// AppKit answers the screen holding most of the window, and nil while the window is off screen.
Ref<NSScreen> NSWindow::WindowScreen() const { return SendRetained<NSScreen, ::id>(id(), Sel<"screen">()); }

Ref<NSScreen> NSWindow::WindowDeepestScreen() const {
    return SendRetained<NSScreen, ::id>(id(), Sel<"deepestScreen">());
}

// GNUstep's NSWindowDepth is an int.
int64_t NSWindow::DepthLimit() const { return Send<int32_t>(id(), Sel<"depthLimit">()); }
// Narrowed to match the platform's 32-bit type, so values outside that range do not survive the
// call.
void NSWindow::SetDepthLimit(int64_t limit) {
    SendInPool<void(int32_t)>(id(), Sel<"setDepthLimit:">(), static_cast<int32_t>(limit));
}
bool NSWindow::DynamicDepthLimit() const { return Send<BOOL>(id(), Sel<"hasDynamicDepthLimit">()) != NO; }
void NSWindow::SetDynamicDepthLimit(bool dynamic) {
    SendInPool<void(BOOL)>(id(), Sel<"setDynamicDepthLimit:">(), WindowByte(dynamic));
}
bool NSWindow::CanStoreColor() const { return Send<BOOL>(id(), Sel<"canStoreColor">()) != NO; }
// Reports where the pointer is now, in window coordinates, even if the events leading there have
// not been handled yet.
NSPoint NSWindow::MouseLocation() const { return Send<NSPoint>(id(), Sel<"mouseLocationOutsideOfEventStream">()); }
bool NSWindow::InLiveResize() const { return Send<BOOL>(id(), Sel<"inLiveResize">()) != NO; }
bool NSWindow::PreservesContentDuringLiveResize() const {
    return Send<BOOL>(id(), Sel<"preservesContentDuringLiveResize">()) != NO;
}
void NSWindow::SetPreservesContentDuringLiveResize(bool preserves) {
    SendInPool<void(BOOL)>(id(), Sel<"setPreservesContentDuringLiveResize:">(), WindowByte(preserves));
}
// The modifier keys held when the user began resizing; the value has meaning only while a resize
// is going on.
int64_t NSWindow::ResizeFlags() { return Send<NSInteger>(id(), Sel<"resizeFlags">()); }
bool NSWindow::ShowsResizeIndicator() const { return Send<BOOL>(id(), Sel<"showsResizeIndicator">()) != NO; }
void NSWindow::SetShowsResizeIndicator(bool shows) {
    SendInPool<void(BOOL)>(id(), Sel<"setShowsResizeIndicator:">(), WindowByte(shows));
}
bool NSWindow::IsMovable() const { return Send<BOOL>(id(), Sel<"isMovable">()) != NO; }
void NSWindow::SetIsMovable(bool movable) { SendInPool<void(BOOL)>(id(), Sel<"setMovable:">(), WindowByte(movable)); }
bool NSWindow::MovableByBackground() const { return Send<BOOL>(id(), Sel<"isMovableByWindowBackground">()) != NO; }
void NSWindow::SetMovableByBackground(bool movable) {
    SendInPool<void(BOOL)>(id(), Sel<"setMovableByWindowBackground:">(), WindowByte(movable));
}

// --- collection behaviour, spaces and full screen ---

int64_t NSWindow::CollectionBehavior() const {
    // The cast from unsigned to signed keeps the bits, and SetCollectionBehavior casts back, so a
    // mask read here can be written again unchanged.
    return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"collectionBehavior">()));
}

void NSWindow::SetCollectionBehavior(int64_t behavior) {
    SendInPool<void(NSUInteger)>(id(), Sel<"setCollectionBehavior:">(), static_cast<NSUInteger>(behavior));
}

// Reads one bit of the behaviour mask. A closed gate gives false without any message to the
// window.
bool NSWindow::CollectionFlag(uint64_t bit) const {
    if (!CollectionGateOpen(bit)) return false;
    return (static_cast<uint64_t>(CollectionBehavior()) & bit) != 0;
}

// Reads the mask, changes one bit and writes the whole mask back, so the other bits survive. From
// 0x84, setting 0x8 writes 0x8C, and clearing 0x80 writes 0x04. A closed gate returns before
// anything is read.
void NSWindow::SetCollectionFlag(uint64_t bit, bool value) {
    if (!CollectionGateOpen(bit)) return;
    const auto mask = static_cast<uint64_t>(CollectionBehavior());
    SetCollectionBehavior(static_cast<int64_t>(value ? (mask | bit) : (mask & ~bit)));
}

// Joining all spaces and moving to the active space are alternatives to AppKit. These setters
// change one bit each, so a caller switching between them has to clear the old bit before setting
// the new one.
bool NSWindow::CanJoinAllSpaces() const { return CollectionFlag(kJoinAllSpaces); }
void NSWindow::SetCanJoinAllSpaces(bool value) { SetCollectionFlag(kJoinAllSpaces, value); }
bool NSWindow::MoveToActiveSpace() const { return CollectionFlag(kMoveToActiveSpace); }
void NSWindow::SetMoveToActiveSpace(bool value) { SetCollectionFlag(kMoveToActiveSpace, value); }
// Managed, transient and stationary are likewise alternatives, and setting one here leaves the
// other two bits as they were.
bool NSWindow::Managed() const { return CollectionFlag(kManaged); }
void NSWindow::SetManaged(bool value) { SetCollectionFlag(kManaged, value); }
bool NSWindow::Transient() const { return CollectionFlag(kTransient); }
void NSWindow::SetTransient(bool value) { SetCollectionFlag(kTransient, value); }
bool NSWindow::Stationary() const { return CollectionFlag(kStationary); }
void NSWindow::SetStationary(bool value) { SetCollectionFlag(kStationary, value); }
bool NSWindow::ParticipatesInCycle() const { return CollectionFlag(kParticipatesInCycle); }
void NSWindow::SetParticipatesInCycle(bool value) { SetCollectionFlag(kParticipatesInCycle, value); }
bool NSWindow::IgnoresCycle() const { return CollectionFlag(kIgnoresCycle); }
void NSWindow::SetIgnoresCycle(bool value) { SetCollectionFlag(kIgnoresCycle, value); }
// The primary bit lets the window itself become full screen; the auxiliary bit below only lets it
// appear in the same space as another full-screen window.
bool NSWindow::FullscreenAllowed() const { return CollectionFlag(kFullScreenPrimary); }
void NSWindow::SetFullscreenAllowed(bool value) { SetCollectionFlag(kFullScreenPrimary, value); }
bool NSWindow::FullscreenAllowedAuxiliary() const { return CollectionFlag(kFullScreenAuxiliary); }
void NSWindow::SetFullscreenAllowedAuxiliary(bool value) { SetCollectionFlag(kFullScreenAuxiliary, value); }

// Full screen shows up as a bit of the style mask, so the state is read from there rather than
// remembered here. It also follows changes the user makes with the window's own button.
bool NSWindow::IsFullscreen() const {
    if (!Carbon::IsLion()) return false;
    return (StyleMask() & kFullScreen) == kFullScreen;
}

// Starts an animated transition and returns, so IsFullscreen need not show the new state right
// after the call.
void NSWindow::ToggleFullScreen() { SendInPool<void(::id)>(id(), Sel<"toggleFullScreen:">(), id()); }

bool NSWindow::IsOnActiveSpace() const { return Send<BOOL>(id(), Sel<"isOnActiveSpace">()) != NO; }

bool NSWindow::FullSizeContentView() const {
    if (!Carbon::IsYosemite()) return false;
    return (StyleMask() & kFullSizeContentView) != 0;
}

void NSWindow::SetFullSizeContentView(bool value) {
    if (!Carbon::IsYosemite()) return;
    // The mask is read first so that only the full-size-content bit changes; writing that bit
    // alone would strip the title bar and the buttons.
    const uint32_t mask = StyleMask();
    SetStyleMask(value ? (mask | kFullSizeContentView) : (mask & ~kFullSizeContentView));
}

bool NSWindow::TitlebarAppearsTransparent() const {
    if (!Carbon::IsYosemite()) return false;
    return Send<BOOL>(id(), Sel<"titlebarAppearsTransparent">()) != NO;
}

void NSWindow::SetTitlebarAppearsTransparent(bool value) {
    if (!Carbon::IsYosemite()) return;
    SendInPool<void(BOOL)>(id(), Sel<"setTitlebarAppearsTransparent:">(), WindowByte(value));
}

NSWindow::NSWindowTitleVisibility NSWindow::WindowTitleVisibility() const {
    // 0 is the platform's value for a visible title, which is what systems without this setting
    // show.
    if (!Carbon::IsYosemite()) return 0;
    return Send<NSInteger>(id(), Sel<"titleVisibility">());
}

void NSWindow::SetWindowTitleVisibility(NSWindowTitleVisibility visibility) {
    if (!Carbon::IsYosemite()) return;
    SendInPool<void(NSInteger)>(id(), Sel<"setTitleVisibility:">(), visibility);
}

NSWindow::NSWindowAnimationBehavior NSWindow::AnimationBehavior() const {
    // 0 is the platform's default animation behaviour, so an unsupported window looks like one
    // that was never changed.
    if (!WindowAnimationAccepted(WindowAnimationRead(), this, "animationBehavior")) return 0;
    return Send<NSInteger>(id(), Sel<"animationBehavior">());
}

void NSWindow::SetAnimationBehavior(NSWindowAnimationBehavior behavior) {
    // Asks the write side, which is cached separately from the read side. If the class refuses the
    // selector, the call is silently dropped.
    if (!WindowAnimationAccepted(WindowAnimationWrite(), this, "setAnimationBehavior:")) return;
    SendInPool<void(NSInteger)>(id(), Sel<"setAnimationBehavior:">(), behavior);
}

// --- on a wrapper that may be Nil: the gate before the wrapper ---

bool NSWindow::Managed(const Ref<NSWindow>& w) { return CollectionGateOpen(kManaged) && w->Managed(); }
// On a system where the gate is closed the wrapper is not touched, so Nil is harmless there. With
// an open gate it is used and has to hold a window. The instance member tests the same gate again,
// which changes nothing. The pairs below follow the same pattern.
void NSWindow::SetManaged(const Ref<NSWindow>& w, bool value) {
    if (CollectionGateOpen(kManaged)) w->SetManaged(value);
}
bool NSWindow::Transient(const Ref<NSWindow>& w) { return CollectionGateOpen(kTransient) && w->Transient(); }
void NSWindow::SetTransient(const Ref<NSWindow>& w, bool value) {
    if (CollectionGateOpen(kTransient)) w->SetTransient(value);
}
bool NSWindow::Stationary(const Ref<NSWindow>& w) { return CollectionGateOpen(kStationary) && w->Stationary(); }
void NSWindow::SetStationary(const Ref<NSWindow>& w, bool value) {
    if (CollectionGateOpen(kStationary)) w->SetStationary(value);
}
bool NSWindow::ParticipatesInCycle(const Ref<NSWindow>& w) {
    return CollectionGateOpen(kParticipatesInCycle) && w->ParticipatesInCycle();
}
void NSWindow::SetParticipatesInCycle(const Ref<NSWindow>& w, bool value) {
    if (CollectionGateOpen(kParticipatesInCycle)) w->SetParticipatesInCycle(value);
}
bool NSWindow::IgnoresCycle(const Ref<NSWindow>& w) { return CollectionGateOpen(kIgnoresCycle) && w->IgnoresCycle(); }
void NSWindow::SetIgnoresCycle(const Ref<NSWindow>& w, bool value) {
    if (CollectionGateOpen(kIgnoresCycle)) w->SetIgnoresCycle(value);
}
bool NSWindow::FullscreenAllowed(const Ref<NSWindow>& w) {
    return CollectionGateOpen(kFullScreenPrimary) && w->FullscreenAllowed();
}
void NSWindow::SetFullscreenAllowed(const Ref<NSWindow>& w, bool value) {
    if (CollectionGateOpen(kFullScreenPrimary)) w->SetFullscreenAllowed(value);
}
bool NSWindow::FullscreenAllowedAuxiliary(const Ref<NSWindow>& w) {
    return CollectionGateOpen(kFullScreenAuxiliary) && w->FullscreenAllowedAuxiliary();
}
void NSWindow::SetFullscreenAllowedAuxiliary(const Ref<NSWindow>& w, bool value) {
    if (CollectionGateOpen(kFullScreenAuxiliary)) w->SetFullscreenAllowedAuxiliary(value);
}
// Short-circuit evaluation gives the order: before Lion the right side is not evaluated, and the
// answer is false even for a Nil wrapper.
bool NSWindow::IsFullscreen(const Ref<NSWindow>& w) { return Carbon::IsLion() && w->IsFullscreen(); }
bool NSWindow::FullSizeContentView(const Ref<NSWindow>& w) {
    return Carbon::IsYosemite() && w->FullSizeContentView();
}
void NSWindow::SetFullSizeContentView(const Ref<NSWindow>& w, bool value) {
    if (Carbon::IsYosemite()) w->SetFullSizeContentView(value);
}
bool NSWindow::TitlebarAppearsTransparent(const Ref<NSWindow>& w) {
    return Carbon::IsYosemite() && w->TitlebarAppearsTransparent();
}
void NSWindow::SetTitlebarAppearsTransparent(const Ref<NSWindow>& w, bool value) {
    if (Carbon::IsYosemite()) w->SetTitlebarAppearsTransparent(value);
}
NSWindow::NSWindowTitleVisibility NSWindow::WindowTitleVisibility(const Ref<NSWindow>& w) {
    // The conditional evaluates only the chosen branch, so before Yosemite a Nil wrapper yields 0
    // just as a real window does.
    return Carbon::IsYosemite() ? w->WindowTitleVisibility() : 0;
}
void NSWindow::SetWindowTitleVisibility(const Ref<NSWindow>& w, NSWindowTitleVisibility visibility) {
    if (Carbon::IsYosemite()) w->SetWindowTitleVisibility(visibility);
}

NSWindow::NSWindowAnimationBehavior NSWindow::AnimationBehavior(const Ref<NSWindow>& w) {
    // Here the gate itself needs a window for its first question, so w.Get() passes the bare
    // pointer and leaves the Nil case to the helper. After that question a refused side returns 0
    // without touching the wrapper.
    if (!WindowAnimationAccepted(WindowAnimationRead(), w.Get(), "animationBehavior")) return 0;
    return w->AnimationBehavior();
}

void NSWindow::SetAnimationBehavior(const Ref<NSWindow>& w, NSWindowAnimationBehavior behavior) {
    if (!WindowAnimationAccepted(WindowAnimationWrite(), w.Get(), "setAnimationBehavior:")) return;
    w->SetAnimationBehavior(behavior);
}

// --- ordering, child windows, sheets and drawers ---

void NSWindow::AddChildWindow(const Ref<NSWindow>& child, NSWindowOrderingMode ordering) {
    // Attaching also puts the child on screen, above or below this window as `ordering` says. From
    // then on it moves along when the parent is moved.
    SendInPool<void(::id, NSInteger)>(id(), Sel<"addChildWindow:ordered:">(), Optional(child), ordering);
}

void NSWindow::RemoveChildWindow(const Ref<NSWindow>& child) {
    SendInPool<void(::id)>(id(), Sel<"removeChildWindow:">(), Optional(child));
}

std::vector<Ref<NSWindow>> NSWindow::ChildWindows() {
    // The child array may be autoreleased, so the pool has to cover both the message and the
    // wrapping of the elements. The lambda runs at once, so capturing by reference is enough.
    return platform::objc::WithPoolIfNone(
        [&] { return WindowListOf<NSWindow>(Send<::id>(id(), Sel<"childWindows">())); });
}

std::vector<Ref<NSDrawer>> NSWindow::Drawers() {
    return platform::objc::WithPoolIfNone([&] { return WindowListOf<NSDrawer>(Send<::id>(id(), Sel<"drawers">())); });
}

// Closes without asking the delegate. PerformClose below acts like a click on the close button:
// the delegate may refuse, and a window without that button only beeps.
void NSWindow::Close() { SendInPool<void>(id(), Sel<"close">()); }
void NSWindow::PerformClose() { SendInPool<void(::id)>(id(), Sel<"performClose:">(), id()); }
void NSWindow::MakeKeyAndOrderFront() { SendInPool<void(::id)>(id(), Sel<"makeKeyAndOrderFront:">(), id()); }
void NSWindow::MakeKeyWindow() { SendInPool<void>(id(), Sel<"makeKeyWindow">()); }
void NSWindow::MakeMainWindow() { SendInPool<void>(id(), Sel<"makeMainWindow">()); }
void NSWindow::OrderBack() { SendInPool<void(::id)>(id(), Sel<"orderBack:">(), id()); }
void NSWindow::OrderFront() { SendInPool<void(::id)>(id(), Sel<"orderFront:">(), id()); }
// Brings the window forward even when the application is not active, which OrderFront does not do.
void NSWindow::OrderFrontRegardless() { SendInPool<void>(id(), Sel<"orderFrontRegardless">()); }
// Takes the window off the screen without closing it, so it can be ordered in again later.
void NSWindow::OrderOut() { SendInPool<void(::id)>(id(), Sel<"orderOut:">(), id()); }

// `relativeTo` is a window number as WindowNumber returns it. With 0 the window goes in front of
// or behind all others at its level.
void NSWindow::OrderWindow(NSWindowOrderingMode ordering, int64_t relativeTo) {
    SendInPool<void(NSInteger, NSInteger)>(id(), Sel<"orderWindow:relativeTo:">(), ordering, relativeTo);
}

Ref<NSWindow> NSWindow::AttachedSheet() const { return SendRetained<NSWindow, ::id>(id(), Sel<"attachedSheet">()); }
Ref<NSWindow> NSWindow::ParentWindow() const { return SendRetained<NSWindow, ::id>(id(), Sel<"parentWindow">()); }
// Changes the parent link alone; AddChildWindow is the call that also orders the child relative to
// its parent.
void NSWindow::SetParentWindow(const Ref<NSWindow>& parent) {
    SendInPool<void(::id)>(id(), Sel<"setParentWindow:">(), Optional(parent));
}
bool NSWindow::IsSheet() const { return Send<BOOL>(id(), Sel<"isSheet">()) != NO; }
bool NSWindow::IsVisible() const { return Send<BOOL>(id(), Sel<"isVisible">()) != NO; }
bool NSWindow::IsKeyWindow() const { return Send<BOOL>(id(), Sel<"isKeyWindow">()) != NO; }
bool NSWindow::IsMainWindow() const { return Send<BOOL>(id(), Sel<"isMainWindow">()) != NO; }
// Answers false by default for a window with neither a title bar nor a resize bar, so
// MakeKeyWindow has no effect on a plain borderless one.
bool NSWindow::CanBecomeKeyWindow() const { return Send<BOOL>(id(), Sel<"canBecomeKeyWindow">()) != NO; }
bool NSWindow::CanBecomeMainWindow() const { return Send<BOOL>(id(), Sel<"canBecomeMainWindow">()) != NO; }
bool NSWindow::CanBecomeVisibleWithoutLogin() const {
    return Send<BOOL>(id(), Sel<"canBecomeVisibleWithoutLogin">()) != NO;
}
void NSWindow::SetCanBecomeVisibleWithoutLogin(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setCanBecomeVisibleWithoutLogin:">(), WindowByte(value));
}
bool NSWindow::CanHide() const { return Send<BOOL>(id(), Sel<"canHide">()) != NO; }
void NSWindow::SetCanHide(bool value) { SendInPool<void(BOOL)>(id(), Sel<"setCanHide:">(), WindowByte(value)); }
bool NSWindow::HidesOnDeactivate() const { return Send<BOOL>(id(), Sel<"hidesOnDeactivate">()) != NO; }
void NSWindow::SetHidesOnDeactivate(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setHidesOnDeactivate:">(), WindowByte(value));
}
bool NSWindow::IsExcludedFromWindowsMenu() const {
    return Send<BOOL>(id(), Sel<"isExcludedFromWindowsMenu">()) != NO;
}
void NSWindow::SetIsExcludedFromWindowsMenu(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setExcludedFromWindowsMenu:">(), WindowByte(value));
}
bool NSWindow::IsReleasedWhenClosed() const { return Send<BOOL>(id(), Sel<"isReleasedWhenClosed">()) != NO; }
// For a window made by this wrapper the request is overridden: true with madeWindow_ set sends NO,
// since the wrapper already owns the reference that closing would release. For a wrapped foreign
// window, true sends YES.
void NSWindow::SetIsReleasedWhenClosed(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setReleasedWhenClosed:">(), WindowByte(value && !madeWindow_));
}
bool NSWindow::OneShot() const { return Send<BOOL>(id(), Sel<"isOneShot">()) != NO; }
void NSWindow::SetOneShot(bool value) { SendInPool<void(BOOL)>(id(), Sel<"setOneShot:">(), WindowByte(value)); }
NSWindow::NSWindowSharingType NSWindow::SharingType() const {
    return Low32(Send<NSUInteger>(id(), Sel<"sharingType">()));
}
void NSWindow::SetSharingType(NSWindowSharingType type) {
    SendInPool<void(NSUInteger)>(id(), Sel<"setSharingType:">(), NSUInteger{type});
}
NSWindow::NSWindowLevel NSWindow::WindowLevel() const { return Send<NSInteger>(id(), Sel<"level">()); }
void NSWindow::SetWindowLevel(NSWindowLevel level) { SendInPool<void(NSInteger)>(id(), Sel<"setLevel:">(), level); }
// Zero or negative while the window has no window-server device, for example before it is first
// shown when its creation was deferred. Such a number is no use to OrderWindow or
// WindowNumberAtPoint.
int64_t NSWindow::WindowNumber() const { return Send<NSInteger>(id(), Sel<"windowNumber">()); }

// --- responders, key views and events ---

bool NSWindow::MakeFirstResponder(const Ref<NSResponder>& responder) {
    // Answers false when the present first responder refuses to give up its role. The change runs
    // the resign and become handlers of the views involved, and the pool covers what they
    // autorelease.
    return platform::objc::WithPoolIfNone([&] {
        return Send<BOOL(::id)>(id(), Sel<"makeFirstResponder:">(), Optional(responder)) != NO;
    });
}

// While a text field is being edited this is the window's shared field editor, not the field
// itself.
Ref<NSResponder> NSWindow::FirstResponder() const {
    return SendRetained<NSResponder, ::id>(id(), Sel<"firstResponder">());
}

// The view that gets the focus when the window first appears; later focus changes show only in
// FirstResponder.
Ref<NSView> NSWindow::InitialFirstResponder() const {
    return SendRetained<NSView, ::id>(id(), Sel<"initialFirstResponder">());
}

void NSWindow::SetInitialFirstResponder(const Ref<NSView>& view) {
    SendInPool<void(::id)>(id(), Sel<"setInitialFirstResponder:">(), Optional(view));
}

// Rebuilds the tab order from the positions of the views, replacing links set by hand through
// SetNextKeyView.
void NSWindow::RecalculateKeyViewLoop() { SendInPool<void>(id(), Sel<"recalculateKeyViewLoop">()); }
bool NSWindow::AutorecalculatesKeyViewLoop() const {
    return Send<BOOL>(id(), Sel<"autorecalculatesKeyViewLoop">()) != NO;
}
void NSWindow::SetAutorecalculatesKeyViewLoop(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setAutorecalculatesKeyViewLoop:">(), WindowByte(value));
}
void NSWindow::SelectNextKeyView() { SendInPool<void(::id)>(id(), Sel<"selectNextKeyView:">(), id()); }
void NSWindow::SelectPreviousKeyView() { SendInPool<void(::id)>(id(), Sel<"selectPreviousKeyView:">(), id()); }
void NSWindow::SelectFollowingKeyView(const Ref<NSView>& view) {
    SendInPool<void(::id)>(id(), Sel<"selectKeyViewFollowingView:">(), Optional(view));
}
void NSWindow::SelectPrecedingKeyView(const Ref<NSView>& view) {
    SendInPool<void(::id)>(id(), Sel<"selectKeyViewPrecedingView:">(), Optional(view));
}
// Lets a view that is gaining focus tell whether it was reached by tabbing forward, by tabbing
// backward or directly, for instance to choose which of its parts to select.
NSWindow::NSSelectionDirection NSWindow::KeyViewSelectionDirection() const {
    return Low32(Send<NSUInteger>(id(), Sel<"keyViewSelectionDirection">()));
}
Ref<NSEvent> NSWindow::CurrentEvent() const { return SendRetained<NSEvent, ::id>(id(), Sel<"currentEvent">()); }
// Off by default in AppKit, so views get no mouse-moved events through the window until this is
// set.
bool NSWindow::AcceptsMouseMovedEvents() const { return Send<BOOL>(id(), Sel<"acceptsMouseMovedEvents">()) != NO; }
void NSWindow::SetAcceptsMouseMovedEvents(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setAcceptsMouseMovedEvents:">(), WindowByte(value));
}
// When set, clicks pass through to whatever lies behind the window.
bool NSWindow::IgnoresMouseEvents() const { return Send<BOOL>(id(), Sel<"ignoresMouseEvents">()) != NO; }
void NSWindow::SetIgnoresMouseEvents(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setIgnoresMouseEvents:">(), WindowByte(value));
}
bool NSWindow::WorksWhenModal() const { return Send<BOOL>(id(), Sel<"worksWhenModal">()) != NO; }
void NSWindow::SetWorksWhenModal(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setWorksWhenModal:">(), WindowByte(value));
}
bool NSWindow::PreventsAppTerminationWhenModal() const {
    return Send<BOOL>(id(), Sel<"preventsApplicationTerminationWhenModal">()) != NO;
}
void NSWindow::SetPreventsAppTerminationWhenModal(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setPreventsApplicationTerminationWhenModal:">(), WindowByte(value));
}
bool NSWindow::AllowsToolTipsWhenApplicationIsInactive() const {
    return Send<BOOL>(id(), Sel<"allowsToolTipsWhenApplicationIsInactive">()) != NO;
}
void NSWindow::SetAllowsToolTipsWhenApplicationIsInactive(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setAllowsToolTipsWhenApplicationIsInactive:">(), WindowByte(value));
}
Ref<NSButtonCell> NSWindow::DefaultButtonCell() const {
    return SendRetained<NSButtonCell, ::id>(id(), Sel<"defaultButtonCell">());
}
void NSWindow::SetDefaultButtonCell(const Ref<NSButtonCell>& cell) {
    SendInPool<void(::id)>(id(), Sel<"setDefaultButtonCell:">(), Optional(cell));
}
// Stops the Return key from triggering the default button until the matching Enable call, and
// leaves the button cell itself in place.
void NSWindow::DisableKeyEquivalentForDefaultButtonCell() {
    SendInPool<void>(id(), Sel<"disableKeyEquivalentForDefaultButtonCell">());
}
void NSWindow::EnableKeyEquivalentForDefaultButtonCell() {
    SendInPool<void>(id(), Sel<"enableKeyEquivalentForDefaultButtonCell">());
}

Ref<NSText> NSWindow::FieldEditor(bool create, const Ref<NSObject>& object) {
    // Window and object are read in separate statements because C++ does not fix the order in
    // which call arguments are evaluated. With both missing, the window is thus always looked at
    // first.
    const ::id window = id();
    const ::id forObject = Required(object, "No object to edit");
    // One editor is shared by the window's text fields, so its content belongs to whichever field
    // is being edited. With `create` false the platform makes no new editor and answers nil if
    // there is none yet.
    return SendRetained<NSText, ::id(BOOL, ::id)>(window, Sel<"fieldEditor:forObject:">(), WindowByte(create),
                                                   forObject);
}

// --- display, drawing and backing ---

Ref<NSView> NSWindow::ContentView() const { return SendRetained<NSView, ::id>(id(), Sel<"contentView">()); }
// The window resizes the new view to fill its content area and lets go of the old one, so a caller
// who still needs the old view has to hold a reference before this call.
void NSWindow::SetContentView(const Ref<NSView>& view) {
    SendInPool<void(::id)>(id(), Sel<"setContentView:">(), Optional(view));
}
// Redraws the whole view tree even if nothing is marked as changed; DisplayIfNeeded draws only the
// views that are marked.
void NSWindow::Display() { SendInPool<void>(id(), Sel<"display">()); }
void NSWindow::DisplayIfNeeded() { SendInPool<void>(id(), Sel<"displayIfNeeded">()); }
void NSWindow::Update() { SendInPool<void>(id(), Sel<"update">()); }
bool NSWindow::Autodisplay() const { return Send<BOOL>(id(), Sel<"isAutodisplay">()) != NO; }
void NSWindow::SetAutodisplay(bool value) { SendInPool<void(BOOL)>(id(), Sel<"setAutodisplay:">(), WindowByte(value)); }
bool NSWindow::ViewsNeedDisplay() const { return Send<BOOL>(id(), Sel<"viewsNeedDisplay">()) != NO; }
void NSWindow::SetViewsNeedDisplay(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setViewsNeedDisplay:">(), WindowByte(value));
}
void NSWindow::UseOptimizedDrawing(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"useOptimizedDrawing:">(), WindowByte(value));
}
void NSWindow::FlushWindow() { SendInPool<void>(id(), Sel<"flushWindow">()); }
void NSWindow::FlushWindowIfNeeded() { SendInPool<void>(id(), Sel<"flushWindowIfNeeded">()); }
// Calls nest: the window flushes again only after as many EnableFlushWindow calls, so each disable
// needs its enable on every path out of the caller.
void NSWindow::DisableFlushWindow() { SendInPool<void>(id(), Sel<"disableFlushWindow">()); }
void NSWindow::EnableFlushWindow() { SendInPool<void>(id(), Sel<"enableFlushWindow">()); }
bool NSWindow::IsFlushWindowDisabled() const { return Send<BOOL>(id(), Sel<"isFlushWindowDisabled">()) != NO; }
void NSWindow::DisableScreenUpdatesUntilFlush() { SendInPool<void>(id(), Sel<"disableScreenUpdatesUntilFlush">()); }
void NSWindow::DisableCursorRects() { SendInPool<void>(id(), Sel<"disableCursorRects">()); }
void NSWindow::EnableCursorRects() { SendInPool<void>(id(), Sel<"enableCursorRects">()); }
bool NSWindow::AreCursorRectsEnabled() const { return Send<BOOL>(id(), Sel<"areCursorRectsEnabled">()) != NO; }
void NSWindow::InvalidateCursorRects(const Ref<NSView>& view) {
    SendInPool<void(::id)>(id(), Sel<"invalidateCursorRectsForView:">(), Optional(view));
}
void NSWindow::ResetCursorRects() { SendInPool<void>(id(), Sel<"resetCursorRects">()); }
bool NSWindow::HasShadow() const { return Send<BOOL>(id(), Sel<"hasShadow">()) != NO; }
void NSWindow::SetHasShadow(bool value) { SendInPool<void(BOOL)>(id(), Sel<"setHasShadow:">(), WindowByte(value)); }
// Needed whenever a non-opaque window changes the outline of what it draws, because the shadow is
// otherwise kept from the earlier shape. Transparency ends with this call.
void NSWindow::InvalidateShadow() { SendInPool<void>(id(), Sel<"invalidateShadow">()); }
double NSWindow::AlphaValue() const { return Send<double>(id(), Sel<"alphaValue">()); }
// Fades the whole window, title bar and controls included, whereas Transparency fades only the
// background and sets this value back to 1.
void NSWindow::SetAlphaValue(double value) { SendInPool<void(double)>(id(), Sel<"setAlphaValue:">(), value); }
Ref<NSColor> NSWindow::BackgroundColor() const { return SendRetained<NSColor, ::id>(id(), Sel<"backgroundColor">()); }
void NSWindow::SetBackgroundColor(const Ref<NSColor>& color) {
    SendInPool<void(::id)>(id(), Sel<"setBackgroundColor:">(), Optional(color));
}
Ref<NSColorspace> NSWindow::ColorSpace() const { return SendRetained<NSColorspace, ::id>(id(), Sel<"colorSpace">()); }
void NSWindow::SetColorSpace(const Ref<NSColorspace>& space) {
    SendInPool<void(::id)>(id(), Sel<"setColorSpace:">(), Optional(space));
}
bool NSWindow::IsOpaque() const { return Send<BOOL>(id(), Sel<"isOpaque">()) != NO; }
void NSWindow::SetIsOpaque(bool value) { SendInPool<void(BOOL)>(id(), Sel<"setOpaque:">(), WindowByte(value)); }
// First step of a sequence for temporary drawing: cache the area, draw over it, restore it as
// often as needed, then discard the cached image.
void NSWindow::CacheImageInRect(const NSRect& rect) { SendInPool<void(NSRect)>(id(), Sel<"cacheImageInRect:">(), rect); }
void NSWindow::RestoreCachedImage() { SendInPool<void>(id(), Sel<"restoreCachedImage">()); }
void NSWindow::DiscardCachedImage() { SendInPool<void>(id(), Sel<"discardCachedImage">()); }
Ref<NSGraphicsContext> NSWindow::GraphicsContext() const {
    return SendRetained<NSGraphicsContext, ::id>(id(), Sel<"graphicsContext">());
}
int64_t NSWindow::GState() const { return Send<NSInteger>(id(), Sel<"gState">()); }
NSWindow::NSBackingStoreType NSWindow::BackingType() const {
    return Low32(Send<NSUInteger>(id(), Sel<"backingType">()));
}
void NSWindow::SetBackingType(NSBackingStoreType type) {
    SendInPool<void(NSUInteger)>(id(), Sel<"setBackingType:">(), NSUInteger{type});
}
NSWindow::NSWindowBackingLocation NSWindow::BackingLocation() const {
    return Low32(Send<NSUInteger>(id(), Sel<"backingLocation">()));
}
NSWindow::NSWindowBackingLocation NSWindow::PreferredBackingLocation() const {
    return Low32(Send<NSUInteger>(id(), Sel<"preferredBackingLocation">()));
}
void NSWindow::SetPreferredBackingLocation(NSWindowBackingLocation location) {
    SendInPool<void(NSUInteger)>(id(), Sel<"setPreferredBackingLocation:">(), NSUInteger{location});
}
// Permission for the window as a whole; a view is drawn on another thread only if it also has
// CanDrawConcurrently set.
bool NSWindow::AllowsConcurrentViewDrawing() const {
    return Send<BOOL>(id(), Sel<"allowsConcurrentViewDrawing">()) != NO;
}
void NSWindow::SetAllowsConcurrentViewDrawing(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setAllowsConcurrentViewDrawing:">(), WindowByte(value));
}
bool NSWindow::DisplaysWhenScreenProfileChanges() const {
    return Send<BOOL>(id(), Sel<"displaysWhenScreenProfileChanges">()) != NO;
}
void NSWindow::SetDisplaysWhenScreenProfileChanges(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setDisplaysWhenScreenProfileChanges:">(), WindowByte(value));
}
Ref<NSData> NSWindow::DataWithEPS(const NSRect& rect) {
    return SendRetained<NSData, ::id(NSRect)>(id(), Sel<"dataWithEPSInsideRect:">(), rect);
}
Ref<NSData> NSWindow::DataWithPDF(const NSRect& rect) {
    return SendRetained<NSData, ::id(NSRect)>(id(), Sel<"dataWithPDFInsideRect:">(), rect);
}
void NSWindow::Print() { SendInPool<void(::id)>(id(), Sel<"print:">(), id()); }

void NSWindow::DragImage(const Ref<NSImage>& image, const NSPoint& location, const NSSize& offset,
                         const Ref<NSEvent>& event, const Ref<NSPasteboard>& pasteboard, const Ref<NSObject>& source,
                         bool slideBack) {
    // The types in the signature have to match the selector part by part, since the message is
    // sent with exactly this call layout. `location` is in window coordinates, and `slideBack`
    // makes the image return to its start when the drop is refused.
    SendInPool<void(::id, NSPoint, NSSize, ::id, ::id, ::id, BOOL)>(
        id(), Sel<"dragImage:at:offset:event:pasteboard:source:slideBack:">(), Optional(image), location, offset,
        Optional(event), Optional(pasteboard), Optional(source), WindowByte(slideBack));
}

void NSWindow::RegisterForDraggedTypes(const std::vector<String>& types) {
    // The list is made before the window is asked for: an empty list is an
    // empty platform array, never nil.
    const auto list = framework::New<NSArray>(types);
    // The local `list` keeps the wrapper of the array alive until the send has returned.
    SendInPool<void(::id)>(id(), Sel<"registerForDraggedTypes:">(), list->id());
}

void NSWindow::UnregisterDraggedTypes() { SendInPool<void>(id(), Sel<"unregisterDraggedTypes">()); }
void NSWindow::LayoutIfNeeded() { SendInPool<void>(id(), Sel<"layoutIfNeeded">()); }
void NSWindow::UpdateConstraintsIfNeeded() { SendInPool<void>(id(), Sel<"updateConstraintsIfNeeded">()); }
void NSWindow::VisualizeConstraints(const Ref<NSArray>& constraints) {
    SendInPool<void(::id)>(id(), Sel<"visualizeConstraints:">(), Optional(constraints));
}

NSWindow::NSLayoutAttribute NSWindow::AnchorAttribute(NSLayoutConstraintOrientation orientation) {
    return Send<NSInteger(NSInteger)>(id(), Sel<"anchorAttributeForOrientation:">(), orientation);
}

void NSWindow::AnchorAttribute(NSLayoutConstraintOrientation orientation, NSLayoutAttribute attribute) {
    // The selector takes the attribute first and the orientation second, the reverse of this
    // member's parameters. Both travel as NSInteger, so the compiler would not notice a swap.
    SendInPool<void(NSInteger, NSInteger)>(id(), Sel<"setAnchorAttribute:forOrientation:">(), attribute, orientation);
}

// --- title, document, toolbar and restoration ---

String NSWindow::Title() const { return SendString<::id>(id(), Sel<"title">()); }
void NSWindow::SetTitle(const String& title) { SendInPool<void(::id)>(id(), Sel<"setTitle:">(), Text(title).Get()); }
String NSWindow::MiniwindowTitle() const { return SendString<::id>(id(), Sel<"miniwindowTitle">()); }
// Setting the window title also sets the title in the Dock, so a separate one has to be given
// after SetTitle.
void NSWindow::SetMiniwindowTitle(const String& title) {
    SendInPool<void(::id)>(id(), Sel<"setMiniwindowTitle:">(), Text(title).Get());
}
Ref<NSImage> NSWindow::MiniwindowImage() const { return SendRetained<NSImage, ::id>(id(), Sel<"miniwindowImage">()); }
void NSWindow::SetMiniwindowImage(const Ref<NSImage>& image) {
    SendInPool<void(::id)>(id(), Sel<"setMiniwindowImage:">(), Optional(image));
}
String NSWindow::RepresentedFilename() const { return SendString<::id>(id(), Sel<"representedFilename">()); }
// Uses the message that also derives the window's title from the path. SetRepresentedFile sends
// the one that leaves the title alone.
void NSWindow::SetRepresentedFilename(const String& path) {
    SendInPool<void(::id)>(id(), Sel<"setTitleWithRepresentedFilename:">(), Text(path).Get());
}

Ref<framework::FolderItem> NSWindow::RepresentedFile() const {
    const String path = RepresentedFilename();
    // Without a path there is no file to describe, so the caller gets Nil rather than a folder
    // item for no location.
    if (path.IsEmpty()) return nullptr;
    // The platform answers a POSIX path: read as a shell word, a blank or a
    // backslash in it would change the file.
    return framework::New<framework::FolderItem>(path, framework::PathKind::Native);
}

void NSWindow::SetRepresentedFile(const Ref<framework::FolderItem>& file) {
    // Nil is a request in its own right here and still sends a message, whereas
    // SetTitleWithRepresentedFile treats Nil as "leave everything as it is".
    if (file.IsNil()) {
        SendInPool<void(::id)>(id(), Sel<"setRepresentedFilename:">(), Text(String("")).Get());
        return;
    }
    SendInPool<void(::id)>(id(), Sel<"setRepresentedFilename:">(), PathOf(file).Get());
}

void NSWindow::SetTitleWithRepresentedFile(const Ref<framework::FolderItem>& file) {
    if (file.IsNil()) return;
    SendInPool<void(::id)>(id(), Sel<"setTitleWithRepresentedFilename:">(), PathOf(file).Get());
}

void NSWindow::SetTitleWithRepresentedFile(const Ref<NSWindow>& window, const Ref<framework::FolderItem>& file) {
    // The file is tested before the window is used, so a Nil window goes unnoticed when the file
    // is Nil too.
    if (file.IsNil()) return;
    window->SetTitleWithRepresentedFile(file);
}

Ref<NSURL> NSWindow::RepresentedURL() const { return SendRetained<NSURL, ::id>(id(), Sel<"representedURL">()); }
void NSWindow::SetRepresentedURL(const Ref<NSURL>& url) {
    SendInPool<void(::id)>(id(), Sel<"setRepresentedURL:">(), Optional(url));
}
// AppKit shows this state as a dot in the close button; setting it saves nothing and asks nothing.
bool NSWindow::DocumentEdited() const { return Send<BOOL>(id(), Sel<"isDocumentEdited">()) != NO; }
void NSWindow::SetDocumentEdited(bool edited) {
    SendInPool<void(BOOL)>(id(), Sel<"setDocumentEdited:">(), WindowByte(edited));
}
Ref<NSDockTile> NSWindow::DockTile() const { return SendRetained<NSDockTile, ::id>(id(), Sel<"dockTile">()); }
Ref<CocoaToolbar::NSToolbar> NSWindow::WindowToolbar() const {
    return SendRetained<CocoaToolbar::NSToolbar, ::id>(id(), Sel<"toolbar">());
}
void NSWindow::SetWindowToolbar(const Ref<CocoaToolbar::NSToolbar>& toolbar) {
    SendInPool<void(::id)>(id(), Sel<"setToolbar:">(), Optional(toolbar));
}
bool NSWindow::ShowsToolbarButton() const { return Send<BOOL>(id(), Sel<"showsToolbarButton">()) != NO; }
void NSWindow::SetShowsToolbarButton(bool shows) {
    SendInPool<void(BOOL)>(id(), Sel<"setShowsToolbarButton:">(), WindowByte(shows));
}
void NSWindow::ToggleToolbar() { SendInPool<void(::id)>(id(), Sel<"toggleToolbarShown:">(), id()); }
void NSWindow::RunToolbarCustomizationPalette() {
    SendInPool<void(::id)>(id(), Sel<"runToolbarCustomizationPalette:">(), id());
}

Ref<NSWindowController> NSWindow::WindowController() const {
    return SendWrapped<NSWindowController, ::id>(id(), Sel<"windowController">());
}

void NSWindow::SetWindowController(const Ref<NSWindowController>& controller) {
    // As in FieldEditor, the window is read in its own statement before the controller is checked.
    // The controller goes through Required, not Optional, so it is an argument that callers have
    // to supply.
    const ::id window = id();
    SendInPool<void(::id)>(window, Sel<"setWindowController:">(), Required(controller, "No window controller"));
}

bool NSWindow::IsRestorable() const { return Send<BOOL>(id(), Sel<"isRestorable">()) != NO; }
void NSWindow::SetIsRestorable(bool restorable) {
    SendInPool<void(BOOL)>(id(), Sel<"setRestorable:">(), WindowByte(restorable));
}
::id NSWindow::RestorationClass() const { return Send<::id>(id(), Sel<"restorationClass">()); }
// The class is asked to recreate the window at the next launch, so it matters only while
// IsRestorable is true. It is passed on as a raw pointer, without a wrapper.
void NSWindow::SetRestorationClass(::id cls) { SendInPool<void(::id)>(id(), Sel<"setRestorationClass:">(), cls); }
void NSWindow::DisableSnapshotRestoration() { SendInPool<void>(id(), Sel<"disableSnapshotRestoration">()); }
void NSWindow::EnableSnapshotRestoration() { SendInPool<void>(id(), Sel<"enableSnapshotRestoration">()); }

}  // namespace Cocoa
