// Wrapper of AppKit's views: the hierarchy and geometry, display and focus,
// printing and page data, dragging, tool tips, tracking rectangles, the
// key-view loop and menus. Each member sends one message to the view.
#pragma once

#include <cstdint>

#include "bridge/ValueStructures.h"
#include "cocoa/text/NSString.h"
#include "cocoa/windows/NSResponder.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSArray;
class NSAttributedString;
class NSBitmapImageRep;
class NSData;
class NSDictionary;
class NSEvent;
class NSImage;
class NSMenu;
class NSMenuItem;
class NSPasteboard;
class NSScreen;
class NSWindow;

class NSView : public NSResponder {
public:
    // Where a subview goes relative to another: the platform's values.
    using NSWindowOrderingMode = int64_t;
    using NSFocusRingType = int64_t;
    // The comparator of SortSubviewsUsingFunction: two subviews and the
    // caller's context.
    using SubviewComparator = NSComparisonResult (*)(::id, ::id, void*) noexcept;

    NSView(::id object, bool hasOwnership) : NSResponder(object, hasOwnership) {}
    // A new view with this frame (owned).
    explicit NSView(const NSRect& frame);
    NSView(int64_t x, int64_t y, int64_t width, int64_t height);

    // --- Hierarchy ---
    virtual void AddSubview(const framework::Ref<NSView>& view);
    virtual void AddSubviewPositionedRelativeTo(const framework::Ref<NSView>& view, NSWindowOrderingMode place,
                                                const framework::Ref<NSView>& otherView);
    virtual void ReplaceSubviewWith(const framework::Ref<NSView>& oldView, const framework::Ref<NSView>& newView);
    virtual void RemoveFromSuperview();
    virtual void RemoveFromSuperviewWithoutNeedingDisplay();
    virtual void SortSubviewsUsingFunction(SubviewComparator compare, void* context);
    virtual void DidAddSubview(const framework::Ref<NSView>& subview);
    virtual void WillRemoveSubview(const framework::Ref<NSView>& subview);
    virtual void WillMoveToSuperView(const framework::Ref<NSView>& newSuperview);
    // Nil passes nil.
    virtual void WillMoveToWindow(const framework::Ref<NSWindow>& newWindow);
    virtual void DidMoveToSuperview();
    virtual void DidMoveToWindow();
    virtual framework::Ref<NSView> AncestorSharedWithView(const framework::Ref<NSView>& view);
    virtual bool IsDescendantOf(const framework::Ref<NSView>& view);
    // Raw pointer, nil when no view carries the tag.
    virtual ::id WithTag(int64_t tag);

    // The platform array itself, not a copy.
    framework::Ref<NSArray> Subviews() const;
    void SetSubviews(const framework::Ref<NSArray>& subviews);
    framework::Ref<NSView> Superview() const;
    framework::Ref<NSWindow> Window() const;
    int64_t Tag() const;
    ::id EnclosingScrollView() const;
    framework::Ref<NSMenuItem> EnclosingMenuItem() const;
    framework::Ref<NSView> OpaqueAncestor() const;

    // --- Geometry ---
    NSRect Frame() const;
    void SetFrame(const NSRect& frame);
    virtual void FrameOrigin(const NSPoint& origin);
    virtual void FrameSize(const NSSize& size);
    double FrameRotation() const;
    void SetFrameRotation(double angle);
    NSRect Bounds() const;
    void SetBounds(const NSRect& bounds);
    virtual void BoundsOrigin(const NSPoint& origin);
    virtual void BoundsSize(const NSSize& size);
    virtual void BoundsRotation(double angle);
    double BoundsRotation() const;
    bool IsRotatedFromBase() const;
    bool IsRotatedOrScaledFromBase() const;
    bool IsFlipped() const;
    bool IsOpague() const;
    bool Hidden() const;
    void SetHidden(bool hidden);
    bool HiddenOrHasHiddenAncestor() const;
    virtual void DidHide();
    virtual void DidUnhide();
    bool AutoresizesSubviews() const;
    void SetAutoresizesSubviews(bool autoresizes);
    int64_t AutoresizingMask() const;
    void SetAutoresizingMask(int64_t mask);
    virtual void ResizeSubviewsWithOldSize(const NSSize& oldSize);
    virtual void ResizeWithOldSuperviewSize(const NSSize& oldSize);
    virtual NSPoint ConvertPointFromBacking(const NSPoint& point);
    virtual NSRect BackingAlignedRect(const NSRect& rect, int64_t options);
    virtual void DidChangeBackingProperties();

    // --- Display and drawing ---
    virtual void Display();
    virtual void displayIfNeeded();
    virtual void DisplayIfNeededIgnoringOpacity();
    virtual void DisplayIfNeededInRect(const NSRect& rect);
    virtual void DisplayIfNeededInRectIgnoringOpacity(const NSRect& rect);
    virtual void DisplayRect(const NSRect& rect);
    virtual void DisplayRectIgnoringOpacity(const NSRect& rect);
    // `context` is a raw graphics context, nil allowed.
    virtual void DisplayRectIgnoringOpacityInContext(const NSRect& rect, ::id context);
    bool NeedsDisplay() const;
    void SetNeedsDisplay(bool needs);
    virtual void NeedsDisplayInRect(const NSRect& rect);
    virtual bool NeedsToDrawRect(const NSRect& rect);
    virtual void TranslateRectsNeedingDisplayInRectBy(const NSRect& rect, const NSSize& delta);
    virtual void DrawRect(const NSRect& rect);
    virtual void WillDraw();
    bool CanDraw() const;
    bool ShouldDrawColor() const;
    NSRect VisibleRect() const;
    bool WantsDefaultClipping() const;
    bool WantsLayer() const;
    void SetWantsLayer(bool wants);
    bool CanDrawConcurrently() const;
    void SetCanDrawConcurrently(bool can);
    bool PostsBoundsChangedNotifications() const;
    void SetPostsBoundsChangedNotifications(bool posts);
    bool PostsFrameChangedNotifications() const;
    void SetPostsFrameChangedNotifications(bool posts);

    // --- Focus ---
    virtual void LockFocus();
    virtual bool LockFocusIfCanDraw();
    virtual bool LockFocusIfCanDrawInContext(::id context);
    virtual void UnlockFocus();
    // The view that has the focus; a wrapper of nil when none has.
    static framework::Ref<NSView> FocusView();

    // --- Focus ring ---
    NSFocusRingType FocusRingType() const;
    void SetFocusRingType(NSFocusRingType type);
    // Asked of the view class, the only receiver the platform answers.
    virtual NSFocusRingType DefaultFocusRingType();
    virtual void DrawFocusRingMask();
    virtual NSRect FocusRingMaskBounds();
    virtual void NoteFocusRingMaskChanged();
    virtual void setKeyboardFocusRingNeedsDisplayInRect(const NSRect& rect);

    // --- Caching the display ---
    virtual framework::Ref<NSBitmapImageRep> BitmapImageRepForCachingDisplayInRect(const NSRect& rect);
    virtual void CacheDisplayInRectToBitmapImageRep(const NSRect& rect, const framework::Ref<NSBitmapImageRep>& rep);

    // --- Live resize ---
    bool InLiveResize() const;
    bool PreservesContentDuringLiveResize() const;
    virtual NSRect RectPreservedDuringLiveResize();
    // The first exposed rectangle and how many there are (at most four).
    virtual void GetRectsExposedDuringLiveResizeCount(NSRect& rects, int64_t& count);

    // --- Scrolling and the coordinate system ---
    virtual void ScrollPoint(const NSPoint& point);
    virtual bool ScrollRectToVisible(const NSRect& rect);
    // The offset's x and y are its width and height.
    virtual void ScrollRectBy(const NSRect& rect, const NSPoint& delta);
    virtual bool Autoscroll(const framework::Ref<NSEvent>& event);
    virtual NSRect AdjustScroll(const NSRect& proposedVisibleRect);
    virtual void TranslateOriginToPoint(const NSPoint& point);
    virtual void RotateByAngle(double angle);
    virtual void ScaleUnitSquareToSize(const NSSize& size);

    // --- Printing and pagination ---
    virtual void BeginDocument();
    virtual void EndDocument();
    virtual void BeginPageInRectAtPlacement(const NSRect& rect, const NSPoint& placement);
    virtual void EndPage();
    // When the view answers true, `range` holds its pages.
    virtual bool KnowsPageRange(NSRange& range);
    virtual NSRect RectForPage(int64_t page);
    virtual NSPoint LocationOfPrintRect(const NSRect& rect);
    virtual framework::Ref<NSAttributedString> PageHeader();
    virtual framework::Ref<NSAttributedString> PageFooter();
    virtual framework::Ref<NSString> PrintJobTitle();
    virtual double HeightAdjustLimit();
    virtual double WidthAdjustLimit();
    // The proposed edge comes back adjusted in the first argument.
    virtual void AdjustPageHeightNewTopBottomLimit(double& newBottom, double top, double bottom, double bottomLimit);
    virtual void AdjustPageWidthNewLeftRightLimit(double& newRight, double left, double right, double rightLimit);
    virtual void DrawPageBorderWithSize(const NSSize& size);
    virtual void DrawSheetBorderWithSize(const NSSize& size);
    virtual void Print(::id sender);

    // --- Page data ---
    // Nil when the platform makes no data.
    virtual framework::Ref<NSData> DataWithEPSInsideRect(const NSRect& rect);
    virtual framework::Ref<NSData> DataWithPDFInsideRect(const NSRect& rect);
    virtual void WriteEPSInsideRectToPasteboard(const NSRect& rect, const framework::Ref<NSPasteboard>& pasteboard);
    virtual void WritePDFInsideRectToPasteboard(const NSRect& rect, const framework::Ref<NSPasteboard>& pasteboard);

    // --- Drag and drop ---
    virtual bool DragFile(const framework::Ref<NSString>& filename, const NSRect& rect, bool slideBack,
                          const framework::Ref<NSEvent>& event);
    virtual void DragImage(const framework::Ref<NSImage>& image, const NSPoint& location, const NSSize& offset,
                           const framework::Ref<NSEvent>& event, const framework::Ref<NSPasteboard>& pasteboard,
                           ::id source, bool slideBack);
    virtual bool DragPromisedFilesOfTypes(const framework::Ref<NSArray>& types, const NSRect& rect, ::id source,
                                          bool slideBack, const framework::Ref<NSEvent>& event);
    virtual framework::Ref<NSArray> RegisteredDraggedTypes();
    virtual void RegisterForDraggedTypes(const framework::Ref<NSArray>& types);
    virtual void UnregisterDraggedTypes();

    // --- Tool tips and tracking rectangles ---
    // A new string with the tip's text ("" for none).
    framework::Ref<NSString> Tooltip() const;
    void SetTooltip(const framework::Ref<NSString>& tip);
    virtual int64_t AddToolTipRectOwnerUserData(const NSRect& rect, ::id owner, void* userData);
    virtual void RemoveToolTip(int64_t tag);
    virtual void RemoveAllToolTips();
    virtual int64_t AddTrackingRect(const NSRect& rect, ::id owner, void* userData, bool assumeInside);
    virtual void RemoveTrackingRect(int64_t tag);

    // --- Key-view loop ---
    framework::Ref<NSView> NextKeyView() const;
    void SetNextKeyView(const framework::Ref<NSView>& view);
    framework::Ref<NSView> PreviousKeyView() const;
    virtual framework::Ref<NSView> NextValidKeyView();
    virtual framework::Ref<NSView> PreviousValidKeyView();
    bool CanBecomeKeyView() const;
    virtual bool NeedsPanelToBecomeKey();

    // --- Menus, full screen and window ordering ---
    virtual framework::Ref<NSMenu> MenuForEvent(const framework::Ref<NSEvent>& event);
    // Asked of the view class, the only receiver the platform answers.
    virtual framework::Ref<NSMenu> DefaultMenu();
    // Nil options pass nil.
    virtual bool EnterFullScreenModeWithOptions(const framework::Ref<NSScreen>& screen,
                                                const framework::Ref<NSDictionary>& options);
    bool IsInFullScreenMode() const;
    virtual bool ShouldDelayWindowOrderingForEvent(const framework::Ref<NSEvent>& event);

private:
    static Class ClassRef();
};

}  // namespace Cocoa
