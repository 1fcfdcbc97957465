/*
 * Forwards C++ calls to a wrapped AppKit view as Objective-C messages and converts arguments and
 * answers between the two sides. Wrapped arguments are resolved to native pointers before the
 * message goes out, and object answers come back in typed wrappers or, in a few cases, as raw ids.
 * The hierarchy, geometry, focus and dirty areas live in the platform view, not here. The order of
 * calls is therefore AppKit's: focus locks must be balanced, pages need a running print operation,
 * and tool tip and tracking tags must be kept for removal.
 */
#include "cocoa/windows/NSView.h"

#include <string>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/menus/NSMenuItem.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/windows/NSEvent.h"
#include "cocoa/windows/NSResponder.h"
#include "cocoa/windows/NSScreen.h"
#include "cocoa/workspace/NSPasteboard.h"

namespace Cocoa {

using framework::Ref;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {

// GNUstep's NSRect[4] of the rectangles exposed during a live resize.
constexpr int kViewExposedRectCapacity = 4;

// The class is the cached one: a look-up by name at each construction
// (a platform string made and matched) cost more than the view itself.
::id MadeView(const NSRect& frame) {
    return NewObject<::id(NSRect)>(Cocoa::ClassRef<"NSView">(), Sel<"initWithFrame:">(), frame);
}

// GNUstep's enumerations of these arguments are int-sized.
int32_t ViewEnumArgument(int64_t value) { return static_cast<int32_t>(value); }

}  // namespace

// True hands the reference from the init message to the wrapper, which then owns the new view.
NSView::NSView(const NSRect& frame) : NSResponder(MadeView(frame), true) {}

// Whole numbers are converted to the platform's doubles, exactly up to 2^53 in size, and the frame
// constructor does the rest.
NSView::NSView(int64_t x, int64_t y, int64_t width, int64_t height)
    : NSView(NSRect{{static_cast<double>(x), static_cast<double>(y)},
                    {static_cast<double>(width), static_cast<double>(height)}}) {}

// Inside this class the plain name ClassRef means this member, which is why the template needs its
// Cocoa:: prefix. Messages to the class itself, such as those of FocusView and DefaultMenu, start
// from here.
Class NSView::ClassRef() { return Cocoa::ClassRef<"NSView">(); }

// --- Hierarchy ---

void NSView::AddSubview(const Ref<NSView>& view) {
    SendInPool<void(::id)>(id(), Sel<"addSubview:">(), Required(view));
}

void NSView::AddSubviewPositionedRelativeTo(const Ref<NSView>& view, NSWindowOrderingMode place,
                                            const Ref<NSView>& otherView) {
    // Resolving both views into locals fixes the order, view before otherView. Written inside the
    // call, C++ would leave the order of the two open.
    const ::id subview = Required(view);
    const ::id other = Required(otherView);
    // The place is narrowed to 32 bits to match the signature in the template. That signature
    // decides how arguments are passed, so it must agree with the platform method: a 64-bit place
    // would not be the int that GNUstep expects.
    SendInPool<void(::id, int32_t, ::id)>(id(), Sel<"addSubview:positioned:relativeTo:">(), subview,
                                          ViewEnumArgument(place), other);
}

void NSView::ReplaceSubviewWith(const Ref<NSView>& oldView, const Ref<NSView>& newView) {
    // The old view is resolved first, so if both arguments are unusable the failure reported is
    // the one for oldView.
    const ::id old = Required(oldView);
    const ::id replacement = Required(newView);
    SendInPool<void(::id, ::id)>(id(), Sel<"replaceSubview:with:">(), old, replacement);
}

void NSView::RemoveFromSuperview() { SendInPool<void()>(id(), Sel<"removeFromSuperview">()); }

void NSView::RemoveFromSuperviewWithoutNeedingDisplay() {
    SendInPool<void()>(id(), Sel<"removeFromSuperviewWithoutNeedingDisplay">());
}

// The function and the context go to AppKit untouched. The sort runs during the call, so the
// context has to stay valid only until it returns.
void NSView::SortSubviewsUsingFunction(SubviewComparator compare, void* context) {
    SendInPool<void(SubviewComparator, void*)>(id(), Sel<"sortSubviewsUsingFunction:context:">(), compare, context);
}

// Sends the hook that AppKit itself calls after a subview is added. Calling it adds nothing;
// AddSubview does that. The same holds for the other Did and Will members below: they run the
// view's reaction to a change, not the change.
void NSView::DidAddSubview(const Ref<NSView>& subview) {
    SendInPool<void(::id)>(id(), Sel<"didAddSubview:">(), Required(subview));
}

void NSView::WillRemoveSubview(const Ref<NSView>& subview) {
    SendInPool<void(::id)>(id(), Sel<"willRemoveSubview:">(), Required(subview));
}

void NSView::WillMoveToSuperView(const Ref<NSView>& newSuperview) {
    SendInPool<void(::id)>(id(), Sel<"viewWillMoveToSuperview:">(), Required(newSuperview));
}

void NSView::WillMoveToWindow(const Ref<NSWindow>& newWindow) {
    // Optional rather than Required, because AppKit reports leaving a window as a move to nil, so
    // a Nil window is a meaningful argument here.
    SendInPool<void(::id)>(id(), Sel<"viewWillMoveToWindow:">(), Optional(newWindow));
}

void NSView::DidMoveToSuperview() { SendInPool<void()>(id(), Sel<"viewDidMoveToSuperview">()); }

void NSView::DidMoveToWindow() { SendInPool<void()>(id(), Sel<"viewDidMoveToWindow">()); }

// The search includes the two views themselves: if one contains the other, the container is the
// answer. Views in separate trees share no ancestor, and the platform answers nil.
Ref<NSView> NSView::AncestorSharedWithView(const Ref<NSView>& view) {
    const ::id other = Required(view);
    return SendWrapped<NSView, ::id(::id)>(id(), Sel<"ancestorSharedWithView:">(), other);
}

bool NSView::IsDescendantOf(const Ref<NSView>& view) {
    const ::id other = Required(view);
    // BOOL is a small integer, so the answer is compared with NO and not with YES: a nonzero
    // answer counts as true. The other yes-or-no questions in this class do the same. A view
    // counts as its own descendant.
    return Send<BOOL(::id)>(id(), Sel<"isDescendantOf:">(), other) != NO;
}

::id NSView::WithTag(int64_t tag) { return Send<::id(NSInteger)>(id(), Sel<"viewWithTag:">(), tag); }

Ref<NSArray> NSView::Subviews() const { return SendWrapped<NSArray, ::id>(id(), Sel<"subviews">()); }

// Replaces the whole list: a present subview that is not in the new array is removed from this
// view.
void NSView::SetSubviews(const Ref<NSArray>& subviews) {
    SendInPool<void(::id)>(id(), Sel<"setSubviews:">(), Required(subviews));
}

Ref<NSView> NSView::Superview() const { return SendWrapped<NSView, ::id>(id(), Sel<"superview">()); }

Ref<NSWindow> NSView::Window() const { return SendWrapped<NSWindow, ::id>(id(), Sel<"window">()); }

// A plain NSView answers -1; subclasses such as controls carry a tag that can be set.
int64_t NSView::Tag() const { return Send<NSInteger>(id(), Sel<"tag">()); }

::id NSView::EnclosingScrollView() const { return Send<::id>(id(), Sel<"enclosingScrollView">()); }

Ref<NSMenuItem> NSView::EnclosingMenuItem() const {
    return SendWrapped<NSMenuItem, ::id>(id(), Sel<"enclosingMenuItem">());
}

Ref<NSView> NSView::OpaqueAncestor() const { return SendWrapped<NSView, ::id>(id(), Sel<"opaqueAncestor">()); }

// --- Geometry ---

NSRect NSView::Frame() const { return Send<NSRect>(id(), Sel<"frame">()); }

void NSView::SetFrame(const NSRect& frame) { SendInPool<void(NSRect)>(id(), Sel<"setFrame:">(), frame); }

// A setter in spite of its noun name, like FrameSize, BoundsOrigin and BoundsSize below. The
// current values are read through Frame and Bounds.
void NSView::FrameOrigin(const NSPoint& origin) {
    SendInPool<void(NSPoint)>(id(), Sel<"setFrameOrigin:">(), origin);
}

void NSView::FrameSize(const NSSize& size) { SendInPool<void(NSSize)>(id(), Sel<"setFrameSize:">(), size); }

double NSView::FrameRotation() const { return Send<double>(id(), Sel<"frameRotation">()); }

// Takes degrees and sets the absolute angle of the frame within the superview; it does not add to
// the present one.
void NSView::SetFrameRotation(double angle) {
    SendInPool<void(double)>(id(), Sel<"setFrameRotation:">(), angle);
}

NSRect NSView::Bounds() const { return Send<NSRect>(id(), Sel<"bounds">()); }

void NSView::SetBounds(const NSRect& bounds) { SendInPool<void(NSRect)>(id(), Sel<"setBounds:">(), bounds); }

// Moves the view's own coordinate system, which shifts what is drawn inside it, while the frame in
// the superview stays put. This is how scrolling works.
void NSView::BoundsOrigin(const NSPoint& origin) {
    SendInPool<void(NSPoint)>(id(), Sel<"setBoundsOrigin:">(), origin);
}

void NSView::BoundsSize(const NSSize& size) { SendInPool<void(NSSize)>(id(), Sel<"setBoundsSize:">(), size); }

// The argument picks the overload: BoundsRotation(90) sets the angle to 90 degrees, and
// BoundsRotation() reads it back.
void NSView::BoundsRotation(double angle) {
    SendInPool<void(double)>(id(), Sel<"setBoundsRotation:">(), angle);
}

double NSView::BoundsRotation() const { return Send<double>(id(), Sel<"boundsRotation">()); }

bool NSView::IsRotatedFromBase() const { return Send<BOOL>(id(), Sel<"isRotatedFromBase">()) != NO; }

bool NSView::IsRotatedOrScaledFromBase() const {
    return Send<BOOL>(id(), Sel<"isRotatedOrScaledFromBase">()) != NO;
}

bool NSView::IsFlipped() const { return Send<BOOL>(id(), Sel<"isFlipped">()) != NO; }

// The member's spelling differs from the selector's, isOpaque, and callers have to use the
// member's.
bool NSView::IsOpague() const { return Send<BOOL>(id(), Sel<"isOpaque">()) != NO; }

// Tells only about the view's own flag. A view that is not hidden but sits in a hidden parent
// answers false here and true from HiddenOrHasHiddenAncestor.
bool NSView::Hidden() const { return Send<BOOL>(id(), Sel<"isHidden">()) != NO; }

void NSView::SetHidden(bool hidden) { SendInPool<void(BOOL)>(id(), Sel<"setHidden:">(), hidden ? YES : NO); }

bool NSView::HiddenOrHasHiddenAncestor() const {
    return Send<BOOL>(id(), Sel<"isHiddenOrHasHiddenAncestor">()) != NO;
}

// Runs the view's reaction to being hidden without hiding it; SetHidden changes the state.
void NSView::DidHide() { SendInPool<void()>(id(), Sel<"viewDidHide">()); }

void NSView::DidUnhide() { SendInPool<void()>(id(), Sel<"viewDidUnhide">()); }

bool NSView::AutoresizesSubviews() const { return Send<BOOL>(id(), Sel<"autoresizesSubviews">()) != NO; }

void NSView::SetAutoresizesSubviews(bool autoresizes) {
    SendInPool<void(BOOL)>(id(), Sel<"setAutoresizesSubviews:">(), autoresizes ? YES : NO);
}

// The platform's mask is unsigned and the member's is signed. The casts here and in the setter
// keep the bits, so a mask written by SetAutoresizingMask has the same bits when read back.
int64_t NSView::AutoresizingMask() const {
    return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"autoresizingMask">()));
}

void NSView::SetAutoresizingMask(int64_t mask) {
    SendInPool<void(NSUInteger)>(id(), Sel<"setAutoresizingMask:">(), static_cast<NSUInteger>(mask));
}

// Expects the size from before the change, with the new size already in place, since the layout is
// worked out from the difference. AppKit's implementation passes the old size on to the subviews
// through resizeWithOldSuperviewSize:, the message that the next member sends.
void NSView::ResizeSubviewsWithOldSize(const NSSize& oldSize) {
    SendInPool<void(NSSize)>(id(), Sel<"resizeSubviewsWithOldSize:">(), oldSize);
}

void NSView::ResizeWithOldSuperviewSize(const NSSize& oldSize) {
    SendInPool<void(NSSize)>(id(), Sel<"resizeWithOldSuperviewSize:">(), oldSize);
}

NSPoint NSView::ConvertPointFromBacking(const NSPoint& point) {
    return Send<NSPoint(NSPoint)>(id(), Sel<"convertPointFromBacking:">(), point);
}

// The options are bits, so the cast from signed to unsigned only changes their type; a set top bit
// survives it.
NSRect NSView::BackingAlignedRect(const NSRect& rect, int64_t options) {
    return Send<NSRect(NSRect, NSUInteger)>(id(), Sel<"backingAlignedRect:options:">(), rect,
                                            static_cast<NSUInteger>(options));
}

void NSView::DidChangeBackingProperties() { SendInPool<void()>(id(), Sel<"viewDidChangeBackingProperties">()); }

// --- Display and drawing ---

void NSView::Display() { SendInPool<void()>(id(), Sel<"display">()); }

void NSView::displayIfNeeded() { SendInPool<void()>(id(), Sel<"displayIfNeeded">()); }

// Starts drawing at this view instead of going back to the nearest opaque ancestor, so what lies
// behind a view that is not opaque is not redrawn. The other IgnoringOpacity members differ from
// their partners in the same way.
void NSView::DisplayIfNeededIgnoringOpacity() { SendInPool<void()>(id(), Sel<"displayIfNeededIgnoringOpacity">()); }

void NSView::DisplayIfNeededInRect(const NSRect& rect) {
    SendInPool<void(NSRect)>(id(), Sel<"displayIfNeededInRect:">(), rect);
}

void NSView::DisplayIfNeededInRectIgnoringOpacity(const NSRect& rect) {
    SendInPool<void(NSRect)>(id(), Sel<"displayIfNeededInRectIgnoringOpacity:">(), rect);
}

// Draws at once, whether or not the area is marked. NeedsDisplayInRect only marks it and leaves
// the drawing to a later display pass.
void NSView::DisplayRect(const NSRect& rect) { SendInPool<void(NSRect)>(id(), Sel<"displayRect:">(), rect); }

void NSView::DisplayRectIgnoringOpacity(const NSRect& rect) {
    SendInPool<void(NSRect)>(id(), Sel<"displayRectIgnoringOpacity:">(), rect);
}

// The context is a raw id and is sent as given, without the Required step that wrapped arguments
// go through.
void NSView::DisplayRectIgnoringOpacityInContext(const NSRect& rect, ::id context) {
    SendInPool<void(NSRect, ::id)>(id(), Sel<"displayRectIgnoringOpacity:inContext:">(), rect, context);
}

bool NSView::NeedsDisplay() const { return Send<BOOL>(id(), Sel<"needsDisplay">()) != NO; }

void NSView::SetNeedsDisplay(bool needs) {
    SendInPool<void(BOOL)>(id(), Sel<"setNeedsDisplay:">(), needs ? YES : NO);
}

// Marks the area as needing display; it answers nothing, although it reads like a question.
// NeedsToDrawRect asks.
void NSView::NeedsDisplayInRect(const NSRect& rect) {
    SendInPool<void(NSRect)>(id(), Sel<"setNeedsDisplayInRect:">(), rect);
}

// Meant for use while the view is drawing: it tells whether the rectangle touches the area now
// being redrawn, so that drawing outside it can be skipped.
bool NSView::NeedsToDrawRect(const NSRect& rect) {
    return Send<BOOL(NSRect)>(id(), Sel<"needsToDrawRect:">(), rect) != NO;
}

// Shifts the marks for pending redraws, not the pixels. It goes together with ScrollRectBy, which
// moves the pixels: without it, areas still waiting to be drawn would be marked at their old
// place.
void NSView::TranslateRectsNeedingDisplayInRectBy(const NSRect& rect, const NSSize& delta) {
    SendInPool<void(NSRect, NSSize)>(id(), Sel<"translateRectsNeedingDisplayInRect:by:">(), rect, delta);
}

// Sends drawRect: directly, so nothing has locked focus for it as the display members would. The
// caller needs a current drawing context, for example between LockFocus and UnlockFocus.
void NSView::DrawRect(const NSRect& rect) { SendInPool<void(NSRect)>(id(), Sel<"drawRect:">(), rect); }

void NSView::WillDraw() { SendInPool<void()>(id(), Sel<"viewWillDraw">()); }

bool NSView::CanDraw() const { return Send<BOOL>(id(), Sel<"canDraw">()) != NO; }

bool NSView::ShouldDrawColor() const { return Send<BOOL>(id(), Sel<"shouldDrawColor">()) != NO; }

NSRect NSView::VisibleRect() const { return Send<NSRect>(id(), Sel<"visibleRect">()); }

bool NSView::WantsDefaultClipping() const { return Send<BOOL>(id(), Sel<"wantsDefaultClipping">()) != NO; }

bool NSView::WantsLayer() const { return Send<BOOL>(id(), Sel<"wantsLayer">()) != NO; }

void NSView::SetWantsLayer(bool wants) {
    SendInPool<void(BOOL)>(id(), Sel<"setWantsLayer:">(), wants ? YES : NO);
}

bool NSView::CanDrawConcurrently() const { return Send<BOOL>(id(), Sel<"canDrawConcurrently">()) != NO; }

void NSView::SetCanDrawConcurrently(bool can) {
    SendInPool<void(BOOL)>(id(), Sel<"setCanDrawConcurrently:">(), can ? YES : NO);
}

bool NSView::PostsBoundsChangedNotifications() const {
    return Send<BOOL>(id(), Sel<"postsBoundsChangedNotifications">()) != NO;
}

void NSView::SetPostsBoundsChangedNotifications(bool posts) {
    SendInPool<void(BOOL)>(id(), Sel<"setPostsBoundsChangedNotifications:">(), posts ? YES : NO);
}

bool NSView::PostsFrameChangedNotifications() const {
    return Send<BOOL>(id(), Sel<"postsFrameChangedNotifications">()) != NO;
}

void NSView::SetPostsFrameChangedNotifications(bool posts) {
    SendInPool<void(BOOL)>(id(), Sel<"setPostsFrameChangedNotifications:">(), posts ? YES : NO);
}

// --- Focus ---

void NSView::LockFocus() { SendInPool<void()>(id(), Sel<"lockFocus">()); }

// Only a true answer means that focus was taken and must be given back with UnlockFocus. After
// false there is nothing to unlock.
bool NSView::LockFocusIfCanDraw() { return Send<BOOL>(id(), Sel<"lockFocusIfCanDraw">()) != NO; }

bool NSView::LockFocusIfCanDrawInContext(::id context) {
    return Send<BOOL(::id)>(id(), Sel<"lockFocusIfCanDrawInContext:">(), context) != NO;
}

// Must balance one earlier successful lock on the same view. Locks nest, and the last one taken is
// released first.
void NSView::UnlockFocus() { SendInPool<void()>(id(), Sel<"unlockFocus">()); }

// Asks the class and not this view, so the answer is whichever view has focus locked at the
// moment.
Ref<NSView> NSView::FocusView() { return SendWrapped<NSView, ::id>(ClassRef(), Sel<"focusView">()); }

// --- Focus ring ---

NSView::NSFocusRingType NSView::FocusRingType() const { return Send<int32_t>(id(), Sel<"focusRingType">()); }

void NSView::SetFocusRingType(NSFocusRingType type) {
    SendInPool<void(int32_t)>(id(), Sel<"setFocusRingType:">(), ViewEnumArgument(type));
}

// The answer is received as a 32-bit int, the size of GNUstep's enumeration, and then converted to
// the member's type.
NSView::NSFocusRingType NSView::DefaultFocusRingType() {
    return Send<int32_t>(ClassRef(), Sel<"defaultFocusRingType">());
}

void NSView::DrawFocusRingMask() { SendInPool<void()>(id(), Sel<"drawFocusRingMask">()); }

NSRect NSView::FocusRingMaskBounds() { return Send<NSRect>(id(), Sel<"focusRingMaskBounds">()); }

// To be called when the shape drawn by DrawFocusRingMask changes while the view keeps focus, since
// the platform cannot notice that by itself.
void NSView::NoteFocusRingMaskChanged() { SendInPool<void()>(id(), Sel<"noteFocusRingMaskChanged">()); }

void NSView::setKeyboardFocusRingNeedsDisplayInRect(const NSRect& rect) {
    SendInPool<void(NSRect)>(id(), Sel<"setKeyboardFocusRingNeedsDisplayInRect:">(), rect);
}

// --- Caching the display ---

Ref<NSBitmapImageRep> NSView::BitmapImageRepForCachingDisplayInRect(const NSRect& rect) {
    return SendWrapped<NSBitmapImageRep, ::id(NSRect)>(id(), Sel<"bitmapImageRepForCachingDisplayInRect:">(), rect);
}

// The usual order is to get a rep from BitmapImageRepForCachingDisplayInRect and pass it here with
// the same rectangle, so that the bitmap's size and format suit the area drawn into it.
void NSView::CacheDisplayInRectToBitmapImageRep(const NSRect& rect, const Ref<NSBitmapImageRep>& rep) {
    const ::id bitmap = Required(rep);
    SendInPool<void(NSRect, ::id)>(id(), Sel<"cacheDisplayInRect:toBitmapImageRep:">(), rect, bitmap);
}

// --- Live resize ---

bool NSView::InLiveResize() const { return Send<BOOL>(id(), Sel<"inLiveResize">()) != NO; }

bool NSView::PreservesContentDuringLiveResize() const {
    return Send<BOOL>(id(), Sel<"preservesContentDuringLiveResize">()) != NO;
}

NSRect NSView::RectPreservedDuringLiveResize() { return Send<NSRect>(id(), Sel<"rectPreservedDuringLiveResize">()); }

void NSView::GetRectsExposedDuringLiveResizeCount(NSRect& rects, int64_t& count) {
    // The platform fills an array, so it gets a whole one to write to. It starts zeroed, so if
    // nothing is exposed the caller receives the zero rectangle and a count of 0.
    NSRect exposed[kViewExposedRectCapacity] = {};
    NSInteger exposedCount = 0;
    SendInPool<void(NSRect*, NSInteger*)>(id(), Sel<"getRectsExposedDuringLiveResize:count:">(), exposed,
                                          &exposedCount);
    // Only the first rectangle is handed back, while the count is the platform's full number: with
    // three exposed areas the caller gets the first one and 3.
    rects = exposed[0];
    count = exposedCount;
}

// --- Scrolling and the coordinate system ---

void NSView::ScrollPoint(const NSPoint& point) { SendInPool<void(NSPoint)>(id(), Sel<"scrollPoint:">(), point); }

bool NSView::ScrollRectToVisible(const NSRect& rect) {
    return Send<BOOL(NSRect)>(id(), Sel<"scrollRectToVisible:">(), rect) != NO;
}

void NSView::ScrollRectBy(const NSRect& rect, const NSPoint& delta) {
    // The selector takes its distance as a size, so x becomes the width and y the height: a delta
    // of (0, -20) is sent as {0, -20}. Negative values are valid here, since this is an offset and
    // not an extent.
    SendInPool<void(NSRect, NSSize)>(id(), Sel<"scrollRect:by:">(), rect, NSSize{delta.x, delta.y});
}

// Meant to be called repeatedly with mouse-dragged events. True means that the view was scrolled,
// so positions computed before the call are out of date.
bool NSView::Autoscroll(const Ref<NSEvent>& event) {
    const ::id theEvent = Required(event);
    return Send<BOOL(::id)>(id(), Sel<"autoscroll:">(), theEvent) != NO;
}

NSRect NSView::AdjustScroll(const NSRect& proposedVisibleRect) {
    return Send<NSRect(NSRect)>(id(), Sel<"adjustScroll:">(), proposedVisibleRect);
}

// Relative to the present coordinate system, as are RotateByAngle and ScaleUnitSquareToSize, so
// repeated calls add up. BoundsOrigin and BoundsRotation set absolute values instead.
void NSView::TranslateOriginToPoint(const NSPoint& point) {
    SendInPool<void(NSPoint)>(id(), Sel<"translateOriginToPoint:">(), point);
}

void NSView::RotateByAngle(double angle) { SendInPool<void(double)>(id(), Sel<"rotateByAngle:">(), angle); }

// The factors multiply the present scale: {2, 2} sent twice draws at four times the size, and
// {0.5, 0.5} undoes one of the two.
void NSView::ScaleUnitSquareToSize(const NSSize& size) {
    SendInPool<void(NSSize)>(id(), Sel<"scaleUnitSquareToSize:">(), size);
}

// --- Printing and pagination ---

void NSView::BeginDocument() { SendInPool<void()>(id(), Sel<"beginDocument">()); }

void NSView::EndDocument() { SendInPool<void()>(id(), Sel<"endDocument">()); }

// GNUstep's page members draw into the current print operation's context
// without asking whether there is one, and crash without: there is none
// before an operation is made, and an operation made but not run is current
// already, with no context until it runs. Its beginDocument raises without
// an operation, and so do they, with the same exception, before anything is
// sent, until the operation runs.
namespace {
// Takes the selector's name to build the text, so EndPage reports "endPage called without a
// current print op". The context is asked for only when there is an operation, and either one
// being nil leads to the throw.
void ViewRequirePrintOperation(const char* message) {
    const ::id operation = Send<::id>(Cocoa::ClassRef<"NSPrintOperation">(), Sel<"currentOperation">());
    if (operation != nullptr && Send<::id>(operation, Sel<"context">()) != nullptr) return;
    throw platform::objc::PlatformException("NSInternalInconsistencyException",
                                            std::string(message) + " called without a current print op");
}
}  // namespace

void NSView::BeginPageInRectAtPlacement(const NSRect& rect, const NSPoint& placement) {
    // Has to come before the send: once GNUstep's method has started, it is too late to turn the
    // missing context into an exception.
    ViewRequirePrintOperation("beginPageInRect:atPlacement:");
    SendInPool<void(NSRect, NSPoint)>(id(), Sel<"beginPageInRect:atPlacement:">(), rect, placement);
}

void NSView::EndPage() {
    ViewRequirePrintOperation("endPage");
    SendInPool<void()>(id(), Sel<"endPage">());
}

bool NSView::KnowsPageRange(NSRange& range) {
    // The platform writes to a copy, so its changes reach the caller only with a true answer. If
    // the range comes in as {1, 5} and the view answers NO, it is still {1, 5} afterwards.
    NSRange pages = range;
    const bool knows = Send<BOOL(NSRange*)>(id(), Sel<"knowsPageRange:">(), &pages) != NO;
    if (knows) range = pages;
    return knows;
}

// Pages are numbered from 1, in the same numbering as the range from KnowsPageRange.
NSRect NSView::RectForPage(int64_t page) { return Send<NSRect(NSInteger)>(id(), Sel<"rectForPage:">(), page); }

NSPoint NSView::LocationOfPrintRect(const NSRect& rect) {
    return Send<NSPoint(NSRect)>(id(), Sel<"locationOfPrintRect:">(), rect);
}

Ref<NSAttributedString> NSView::PageHeader() {
    return SendWrapped<NSAttributedString, ::id>(id(), Sel<"pageHeader">());
}

Ref<NSAttributedString> NSView::PageFooter() {
    return SendWrapped<NSAttributedString, ::id>(id(), Sel<"pageFooter">());
}

Ref<NSString> NSView::PrintJobTitle() { return SendWrapped<NSString, ::id>(id(), Sel<"printJobTitle">()); }

// A fraction of the page, not a length: 0.2 lets up to a fifth of the page's height move to the
// next page. WidthAdjustLimit is the same for the width.
double NSView::HeightAdjustLimit() { return Send<double>(id(), Sel<"heightAdjustLimit">()); }

double NSView::WidthAdjustLimit() { return Send<double>(id(), Sel<"widthAdjustLimit">()); }

void NSView::AdjustPageHeightNewTopBottomLimit(double& newBottom, double top, double bottom, double bottomLimit) {
    // The local starts with the caller's value, so an edge that the platform leaves alone comes
    // back unchanged. If the send throws, newBottom keeps its old value, because it is assigned
    // only afterwards.
    double edge = newBottom;
    SendInPool<void(double*, double, double, double)>(id(), Sel<"adjustPageHeightNew:top:bottom:limit:">(), &edge,
                                                      top, bottom, bottomLimit);
    newBottom = edge;
}

void NSView::AdjustPageWidthNewLeftRightLimit(double& newRight, double left, double right, double rightLimit) {
    // The same copy in and out as for the height, here for the right edge of the page.
    double edge = newRight;
    SendInPool<void(double*, double, double, double)>(id(), Sel<"adjustPageWidthNew:left:right:limit:">(), &edge,
                                                      left, right, rightLimit);
    newRight = edge;
}

void NSView::DrawPageBorderWithSize(const NSSize& size) {
    SendInPool<void(NSSize)>(id(), Sel<"drawPageBorderWithSize:">(), size);
}

void NSView::DrawSheetBorderWithSize(const NSSize& size) {
    SendInPool<void(NSSize)>(id(), Sel<"drawSheetBorderWithSize:">(), size);
}

// The sender is passed on as a raw id. This starts a print operation for the view, which is what
// the page members above depend on.
void NSView::Print(::id sender) { SendInPool<void(::id)>(id(), Sel<"print:">(), sender); }

// --- Page data ---

Ref<NSData> NSView::DataWithEPSInsideRect(const NSRect& rect) {
    return SendRetained<NSData, ::id(NSRect)>(id(), Sel<"dataWithEPSInsideRect:">(), rect);
}

Ref<NSData> NSView::DataWithPDFInsideRect(const NSRect& rect) {
    return SendRetained<NSData, ::id(NSRect)>(id(), Sel<"dataWithPDFInsideRect:">(), rect);
}

void NSView::WriteEPSInsideRectToPasteboard(const NSRect& rect, const Ref<NSPasteboard>& pasteboard) {
    // Resolved before the send, so that an unusable pasteboard stops the call before any page data
    // is produced.
    const ::id board = Required(pasteboard);
    SendInPool<void(NSRect, ::id)>(id(), Sel<"writeEPSInsideRect:toPasteboard:">(), rect, board);
}

void NSView::WritePDFInsideRectToPasteboard(const NSRect& rect, const Ref<NSPasteboard>& pasteboard) {
    const ::id board = Required(pasteboard);
    SendInPool<void(NSRect, ::id)>(id(), Sel<"writePDFInsideRect:toPasteboard:">(), rect, board);
}

// --- Drag and drop ---

bool NSView::DragFile(const Ref<NSString>& filename, const NSRect& rect, bool slideBack, const Ref<NSEvent>& event) {
    // The file name is resolved before the event, so with both unusable the name's failure is the
    // one reported.
    const ::id file = Required(filename);
    const ::id theEvent = Required(event);
    return Send<BOOL(::id, NSRect, BOOL, ::id)>(id(), Sel<"dragFile:fromRect:slideBack:event:">(), file, rect,
                                                slideBack ? YES : NO, theEvent) != NO;
}

void NSView::DragImage(const Ref<NSImage>& image, const NSPoint& location, const NSSize& offset,
                       const Ref<NSEvent>& event, const Ref<NSPasteboard>& pasteboard, ::id source, bool slideBack) {
    // The three wrapped arguments are resolved in parameter order before the drag starts. The
    // source is a raw id and goes to the platform as given.
    const ::id theImage = Required(image);
    const ::id theEvent = Required(event);
    const ::id board = Required(pasteboard);
    SendInPool<void(::id, NSPoint, NSSize, ::id, ::id, ::id, BOOL)>(
        id(), Sel<"dragImage:at:offset:event:pasteboard:source:slideBack:">(), theImage, location, offset, theEvent,
        board, source, slideBack ? YES : NO);
}

bool NSView::DragPromisedFilesOfTypes(const Ref<NSArray>& types, const NSRect& rect, ::id source, bool slideBack,
                                      const Ref<NSEvent>& event) {
    const ::id typeList = Required(types);
    const ::id theEvent = Required(event);
    return Send<BOOL(::id, NSRect, ::id, BOOL, ::id)>(id(), Sel<"dragPromisedFilesOfTypes:fromRect:source:slideBack:event:">(),
                                                      typeList, rect, source, slideBack ? YES : NO, theEvent) != NO;
}

Ref<NSArray> NSView::RegisteredDraggedTypes() {
    return SendWrapped<NSArray, ::id>(id(), Sel<"registeredDraggedTypes">());
}

void NSView::RegisterForDraggedTypes(const Ref<NSArray>& types) {
    SendInPool<void(::id)>(id(), Sel<"registerForDraggedTypes:">(), Required(types));
}

void NSView::UnregisterDraggedTypes() { SendInPool<void()>(id(), Sel<"unregisterDraggedTypes">()); }

// --- Tool tips and tracking rectangles ---

Ref<NSString> NSView::Tooltip() const {
    // Reads the text first and then makes a new NSString wrapper from it, unlike PrintJobTitle,
    // which wraps the object that the platform answers.
    return framework::New<NSString>(SendString<::id>(id(), Sel<"toolTip">()));
}

void NSView::SetTooltip(const Ref<NSString>& tip) {
    SendInPool<void(::id)>(id(), Sel<"setToolTip:">(), Required(tip));
}

// The result is the tag that RemoveToolTip needs, so keep it to remove this one rectangle. The
// platform does not retain the owner, and it hands userData back later, so both must stay valid
// until the removal.
int64_t NSView::AddToolTipRectOwnerUserData(const NSRect& rect, ::id owner, void* userData) {
    return Send<NSInteger(NSRect, ::id, void*)>(id(), Sel<"addToolTipRect:owner:userData:">(), rect, owner, userData);
}

void NSView::RemoveToolTip(int64_t tag) { SendInPool<void(NSInteger)>(id(), Sel<"removeToolTip:">(), tag); }

void NSView::RemoveAllToolTips() { SendInPool<void()>(id(), Sel<"removeAllToolTips">()); }

// With assumeInside true the mouse is taken to be inside at the start, so the first event is an
// exit; with false it is an entry. The rectangle does not follow the view's later changes in size,
// so it has to be removed and added again after them.
int64_t NSView::AddTrackingRect(const NSRect& rect, ::id owner, void* userData, bool assumeInside) {
    return Send<NSInteger(NSRect, ::id, void*, BOOL)>(id(), Sel<"addTrackingRect:owner:userData:assumeInside:">(),
                                                      rect, owner, userData, assumeInside ? YES : NO);
}

// Takes a tag from AddTrackingRect. Tool tip tags belong to RemoveToolTip.
void NSView::RemoveTrackingRect(int64_t tag) {
    SendInPool<void(NSInteger)>(id(), Sel<"removeTrackingRect:">(), tag);
}

// --- Key-view loop ---

Ref<NSView> NSView::NextKeyView() const { return SendWrapped<NSView, ::id>(id(), Sel<"nextKeyView">()); }

// Sets both directions of the link: afterwards the given view answers this one from
// PreviousKeyView.
void NSView::SetNextKeyView(const Ref<NSView>& view) {
    SendInPool<void(::id)>(id(), Sel<"setNextKeyView:">(), Required(view));
}

Ref<NSView> NSView::PreviousKeyView() const { return SendWrapped<NSView, ::id>(id(), Sel<"previousKeyView">()); }

// Follows the loop past views that cannot take the keyboard at present, whereas NextKeyView gives
// the direct neighbour whatever its state.
Ref<NSView> NSView::NextValidKeyView() { return SendWrapped<NSView, ::id>(id(), Sel<"nextValidKeyView">()); }

Ref<NSView> NSView::PreviousValidKeyView() {
    return SendWrapped<NSView, ::id>(id(), Sel<"previousValidKeyView">());
}

bool NSView::CanBecomeKeyView() const { return Send<BOOL>(id(), Sel<"canBecomeKeyView">()) != NO; }

bool NSView::NeedsPanelToBecomeKey() { return Send<BOOL>(id(), Sel<"needsPanelToBecomeKey">()) != NO; }

// --- Menus, full screen and window ordering ---

Ref<NSMenu> NSView::MenuForEvent(const Ref<NSEvent>& event) {
    const ::id theEvent = Required(event);
    return SendWrapped<NSMenu, ::id(::id)>(id(), Sel<"menuForEvent:">(), theEvent);
}

// Asks the class, so the answer is the menu shared by views of that class. MenuForEvent asks this
// view and may depend on the event.
Ref<NSMenu> NSView::DefaultMenu() {
    return SendWrapped<NSMenu, ::id>(ClassRef(), Sel<"defaultMenu">());
}

bool NSView::EnterFullScreenModeWithOptions(const Ref<NSScreen>& screen, const Ref<NSDictionary>& options) {
    // The options are resolved before the screen, although they come second in the message. They
    // go through Optional and the screen through Required: settings may be left out, a target
    // screen may not.
    const ::id settings = Optional(options);
    const ::id theScreen = Required(screen);
    return Send<BOOL(::id, ::id)>(id(), Sel<"enterFullScreenMode:withOptions:">(), theScreen, settings) != NO;
}

bool NSView::IsInFullScreenMode() const { return Send<BOOL>(id(), Sel<"isInFullScreenMode">()) != NO; }

// A true answer lets a click begin a drag without first bringing the window to the front.
bool NSView::ShouldDelayWindowOrderingForEvent(const Ref<NSEvent>& event) {
    const ::id theEvent = Required(event);
    return Send<BOOL(::id)>(id(), Sel<"shouldDelayWindowOrderingForEvent:">(), theEvent) != NO;
}

}  // namespace Cocoa
