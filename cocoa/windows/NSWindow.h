// Wrapper of AppKit's windows: the native window behind a framework Window,
// styled beyond the framework's own settings (heads-up display, a
// see-through background, spaces and full screen, saved frames), with its
// geometry, ordering, responders, display and document members.
//
// Every member sends one message to the wrapped window unless its comment
// says more; a Nil wrapper raises NilObjectException before anything is
// sent. An object result is a new wrapper that takes a reference of its own,
// Nil for nil; a wrapper argument passes nil for Nil. Members that a newer
// system brought test the version gate first and, below it, send nothing
// and answer 0, False or nothing; the few members that answer quietly even
// on a Nil wrapper have a class-level form that takes the wrapper (see
// "On a wrapper that may be Nil" below). What GNUstep lacks
// is completed beside the window (see docs/architecture.md: some members
// only keep what was set).
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/ValueStructures.h"
#include "cocoa/windows/NSResponder.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/gui/Window.h"
#include "framework/system/FolderItem.h"

namespace CocoaToolbar {
class NSToolbar;
}

namespace Cocoa {

class NSArray;
class NSColor;
class NSColorspace;
class NSData;
class NSDictionary;
class NSDockTile;
class NSEvent;
class NSGraphicsContext;
class NSImage;
class NSPasteboard;
class NSScreen;
class NSText;
class NSURL;
class NSView;
class NSWindowController;
enum class NSRectEdge : int64_t;

// A drawer: only made around the platform's drawers (no factory row: a
// platform drawer made by the factory comes out as an NSResponder).
class NSDrawer : public NSResponder {
public:
    using NSResponder::NSResponder;
};

// A window's default button cell (no factory row either).
class NSButtonCell : public NSActionCell {
public:
    using NSActionCell::NSActionCell;
};

class NSWindow : public NSResponder {
public:
    // The platform's values, passed unchanged both ways.
    using NSBackingStoreType = uint32_t;
    using NSWindowButton = uint32_t;
    using NSWindowBackingLocation = uint32_t;
    using NSWindowSharingType = uint32_t;
    using NSSelectionDirection = uint32_t;
    using NSWindowAnimationBehavior = int64_t;
    using NSWindowLevel = int64_t;
    using NSWindowOrderingMode = int64_t;
    using NSWindowTitleVisibility = int64_t;
    // The layout engine's attribute and orientation codes.
    using NSLayoutAttribute = int64_t;
    using NSLayoutConstraintOrientation = int64_t;

    // Style-mask bits the wrapper's own code uses.
    static constexpr uint32_t kTitled = 0x1, kClosable = 0x2, kResizable = 0x8, kUtility = 0x10,
                              kHUD = 0x2000, kFullScreen = 0x4000, kFullSizeContentView = 0x8000;

    NSWindow(::id object, bool hasOwnership) : NSResponder(object, hasOwnership) {}
    // A new window ("initWithContentRect:styleMask:backing:defer:"), owned
    // by this wrapper; a nil answer leaves a wrapper of nil. The window stays
    // alive until the wrapper goes, closed or not: closing never releases it
    // (the platform's default would, under the wrapper's own reference).
    NSWindow(const NSRect& contentRect, uint32_t styleMask, NSBackingStoreType backing, bool defer);
    // The same on a screen (nil for Nil or a wrapper of nil).
    NSWindow(const NSRect& contentRect, uint32_t styleMask, NSBackingStoreType backing, bool defer,
             const framework::Ref<NSScreen>& screen);
    // The framework window's platform window, with a reference of its own;
    // a Nil window raises NilObjectException. Also the conversion from a
    // Window.
    explicit NSWindow(const framework::Ref<framework::Window>& window);

    // The open framework window whose platform window this is (the first in
    // the framework's window list); Nil when none.
    virtual framework::Ref<framework::Window> Operator_ConvertWindow() const;

    // --- construction, conversion and style ---
    // The heads-up-display style (titled utility panel), resizable and with
    // a close button as the framework window's settings say; the whole mask
    // is replaced. NilObjectException when no framework window owns it.
    virtual void MakeHUDWindow();
    // A background of the same colour with this alpha, the window itself
    // fully opaque in alpha but not opaque, the shadow recomputed.
    virtual void Transparency(double alpha);
    uint32_t StyleMask() const;
    void SetStyleMask(uint32_t mask);
    // The raw button view (not retained); nil when none.
    virtual ::id StandardWindowButton(NSWindowButton button);
    framework::Ref<NSDictionary> DeviceDescription() const;

    static NSRect ContentRect(const NSRect& frame, uint32_t styleMask);
    static NSRect FrameRect(const NSRect& content, uint32_t styleMask);
    static double MinFrameWidth(const framework::String& title, uint32_t styleMask);
    static int64_t DefaultDepthLimit();
    static ::id StandardWindowButton(NSWindowButton button, uint32_t styleMask);
    static int64_t WindowNumberAtPoint(const NSPoint& point, int64_t belowWindowNumber);
    // This application's window numbers for the options, front to back;
    // empty when there are none.
    static std::vector<int64_t> WindowNumbers(uint32_t options);
    static void RemoveFrame(const framework::String& name);
    // The keys of DeviceDescription, read once.
    static framework::String NSDeviceBitsPerSample();
    static framework::String NSDeviceColorSpaceName();
    static framework::String NSDeviceIsPrinter();
    static framework::String NSDeviceIsScreen();
    static framework::String NSDeviceResolution();
    static framework::String NSDeviceSize();

    // --- geometry ---
    virtual NSRect Frame();
    virtual void Frame(bool display, bool animate, const NSRect& frame);
    virtual void Frame(bool display, const NSRect& frame);
    virtual void FrameOrigin(const NSPoint& origin);
    virtual void FrameTopLeftPoint(const NSPoint& topLeft);
    virtual NSPoint CascadeTopLeftFromPoint(const NSPoint& topLeft);
    virtual void Center();
    // Nil (or a wrapper of nil) passes nil as the screen.
    virtual NSRect ConstrainFrameRect(const NSRect& frame, const framework::Ref<NSScreen>& screen);
    virtual NSRect ContentRect(const NSRect& frame);
    virtual NSRect FrameRect(const NSRect& content);
    void SetContentSize(const NSSize& size);
    virtual double AnimationResizeTime(const NSRect& frame);
    virtual NSRect ConvertRectFromBacking(const NSRect& rect);
    virtual NSRect ConvertRectToBacking(const NSRect& rect);
    virtual NSRect ConvertRectFromScreen(const NSRect& rect);
    virtual NSRect ConvertRectToScreen(const NSRect& rect);
    virtual NSRect BackingAlignedRect(const NSRect& rect, uint64_t options);
    // 1.0 for a window that does not answer "backingScaleFactor".
    double BackingScaleFactor() const;

    NSSize MinSize() const;
    void SetMinSize(const NSSize& size);
    NSSize MaxSize() const;
    void SetMaxSize(const NSSize& size);
    NSSize ContentMinSize() const;
    void SetContentMinSize(const NSSize& size);
    NSSize ContentMaxSize() const;
    void SetContentMaxSize(const NSSize& size);
    NSSize AspectRatio() const;
    void SetAspectRatio(const NSSize& ratio);
    NSSize ContentAspectRatio() const;
    void SetContentAspectRatio(const NSSize& ratio);
    NSSize ResizeIncrements() const;
    void SetResizeIncrements(const NSSize& increments);
    NSSize ContentResizeIncrements() const;
    void SetContentResizeIncrements(const NSSize& increments);

    virtual double ContentBorderThickness(NSRectEdge edge);
    // Buffered backing, the edge's recalculation off, then the thickness.
    virtual void ContentBorderThickness(NSRectEdge edge, double thickness);
    // Edge 1 (bottom) and 3 (top), through the two members above.
    virtual double ContentBorderBottomThickness();
    virtual void ContentBorderBottomThickness(double thickness);
    virtual double ContentBorderTopThickness();
    virtual void ContentBorderTopThickness(double thickness);
    virtual bool AutorecalculatesContentBorderThickness(NSRectEdge edge);
    virtual void AutorecalculatesContentBorderThickness(NSRectEdge edge, bool recalculates);

    // The actions pass the window itself as the sender.
    virtual void Miniaturize();
    virtual void Deminiaturize();
    virtual void PerformMiniaturize();
    virtual void Zoom();
    virtual void PerformZoom();
    bool IsMiniaturized() const;
    bool IsZoomed() const;

    virtual void SaveFrame(const framework::String& name);
    virtual bool SetFrame(const framework::String& name);
    virtual bool SetFrame(const framework::String& name, bool force);
    // The saved-frame text: the method, and the property's read and write.
    virtual framework::String FrameString();
    void SetFrameString(const framework::String& frame);
    framework::String FrameAutosaveName() const;
    void SetFrameAutosaveName(const framework::String& name);

    framework::Ref<NSScreen> WindowScreen() const;
    framework::Ref<NSScreen> WindowDeepestScreen() const;
    int64_t DepthLimit() const;
    void SetDepthLimit(int64_t limit);
    bool DynamicDepthLimit() const;
    void SetDynamicDepthLimit(bool dynamic);
    bool CanStoreColor() const;
    NSPoint MouseLocation() const;
    bool InLiveResize() const;
    bool PreservesContentDuringLiveResize() const;
    void SetPreservesContentDuringLiveResize(bool preserves);
    virtual int64_t ResizeFlags();
    bool ShowsResizeIndicator() const;
    void SetShowsResizeIndicator(bool shows);
    bool IsMovable() const;
    void SetIsMovable(bool movable);
    bool MovableByBackground() const;
    void SetMovableByBackground(bool movable);

    // --- collection behaviour, spaces and full screen ---
    int64_t CollectionBehavior() const;
    void SetCollectionBehavior(int64_t behavior);
    // One bit each, read and written through CollectionBehavior (two sends).
    bool CanJoinAllSpaces() const;
    void SetCanJoinAllSpaces(bool value);
    bool MoveToActiveSpace() const;
    void SetMoveToActiveSpace(bool value);
    bool Managed() const;
    void SetManaged(bool value);
    bool Transient() const;
    void SetTransient(bool value);
    bool Stationary() const;
    void SetStationary(bool value);
    bool ParticipatesInCycle() const;
    void SetParticipatesInCycle(bool value);
    bool IgnoresCycle() const;
    void SetIgnoresCycle(bool value);
    bool FullscreenAllowed() const;
    void SetFullscreenAllowed(bool value);
    bool FullscreenAllowedAuxiliary() const;
    void SetFullscreenAllowedAuxiliary(bool value);
    bool IsFullscreen() const;
    virtual void ToggleFullScreen();
    bool IsOnActiveSpace() const;
    bool FullSizeContentView() const;
    void SetFullSizeContentView(bool value);
    bool TitlebarAppearsTransparent() const;
    void SetTitlebarAppearsTransparent(bool value);
    NSWindowTitleVisibility WindowTitleVisibility() const;
    void SetWindowTitleVisibility(NSWindowTitleVisibility visibility);
    // Sent only when the first window asked (once per run and side) answers
    // that it responds (GNUstep's windows are completed to keep the value);
    // 0 and nothing otherwise.
    NSWindowAnimationBehavior AnimationBehavior() const;
    void SetAnimationBehavior(NSWindowAnimationBehavior behavior);

    // --- ordering, child windows, sheets and drawers ---
    virtual void AddChildWindow(const framework::Ref<NSWindow>& child, NSWindowOrderingMode ordering);
    virtual void RemoveChildWindow(const framework::Ref<NSWindow>& child);
    virtual std::vector<framework::Ref<NSWindow>> ChildWindows();
    virtual std::vector<framework::Ref<NSDrawer>> Drawers();
    virtual void Close();
    virtual void PerformClose();
    virtual void MakeKeyAndOrderFront();
    virtual void MakeKeyWindow();
    virtual void MakeMainWindow();
    virtual void OrderBack();
    virtual void OrderFront();
    virtual void OrderFrontRegardless();
    virtual void OrderOut();
    virtual void OrderWindow(NSWindowOrderingMode ordering, int64_t relativeTo);
    framework::Ref<NSWindow> AttachedSheet() const;
    framework::Ref<NSWindow> ParentWindow() const;
    void SetParentWindow(const framework::Ref<NSWindow>& parent);
    bool IsSheet() const;
    bool IsVisible() const;
    bool IsKeyWindow() const;
    bool IsMainWindow() const;
    bool CanBecomeKeyWindow() const;
    bool CanBecomeMainWindow() const;
    bool CanBecomeVisibleWithoutLogin() const;
    void SetCanBecomeVisibleWithoutLogin(bool value);
    bool CanHide() const;
    void SetCanHide(bool value);
    bool HidesOnDeactivate() const;
    void SetHidesOnDeactivate(bool value);
    bool IsExcludedFromWindowsMenu() const;
    void SetIsExcludedFromWindowsMenu(bool value);
    bool IsReleasedWhenClosed() const;
    // A window that this wrapper made stays False (see the constructors);
    // any other window takes the value.
    void SetIsReleasedWhenClosed(bool value);
    bool OneShot() const;
    void SetOneShot(bool value);
    NSWindowSharingType SharingType() const;
    void SetSharingType(NSWindowSharingType type);
    NSWindowLevel WindowLevel() const;
    void SetWindowLevel(NSWindowLevel level);
    int64_t WindowNumber() const;

    // --- responders, key views and events ---
    virtual bool MakeFirstResponder(const framework::Ref<NSResponder>& responder);
    // A plain responder wrapper, whatever the object's class.
    framework::Ref<NSResponder> FirstResponder() const;
    framework::Ref<NSView> InitialFirstResponder() const;
    void SetInitialFirstResponder(const framework::Ref<NSView>& view);
    virtual void RecalculateKeyViewLoop();
    bool AutorecalculatesKeyViewLoop() const;
    void SetAutorecalculatesKeyViewLoop(bool value);
    virtual void SelectNextKeyView();
    virtual void SelectPreviousKeyView();
    virtual void SelectFollowingKeyView(const framework::Ref<NSView>& view);
    virtual void SelectPrecedingKeyView(const framework::Ref<NSView>& view);
    NSSelectionDirection KeyViewSelectionDirection() const;
    framework::Ref<NSEvent> CurrentEvent() const;
    bool AcceptsMouseMovedEvents() const;
    void SetAcceptsMouseMovedEvents(bool value);
    bool IgnoresMouseEvents() const;
    void SetIgnoresMouseEvents(bool value);
    bool WorksWhenModal() const;
    void SetWorksWhenModal(bool value);
    bool PreventsAppTerminationWhenModal() const;
    void SetPreventsAppTerminationWhenModal(bool value);
    bool AllowsToolTipsWhenApplicationIsInactive() const;
    void SetAllowsToolTipsWhenApplicationIsInactive(bool value);
    framework::Ref<NSButtonCell> DefaultButtonCell() const;
    void SetDefaultButtonCell(const framework::Ref<NSButtonCell>& cell);
    virtual void DisableKeyEquivalentForDefaultButtonCell();
    virtual void EnableKeyEquivalentForDefaultButtonCell();
    // A Nil object raises NilObjectException (after the window's check).
    virtual framework::Ref<NSText> FieldEditor(bool create, const framework::Ref<NSObject>& object);

    // --- display, drawing and backing ---
    framework::Ref<NSView> ContentView() const;
    void SetContentView(const framework::Ref<NSView>& view);
    virtual void Display();
    virtual void DisplayIfNeeded();
    virtual void Update();
    bool Autodisplay() const;
    void SetAutodisplay(bool value);
    bool ViewsNeedDisplay() const;
    void SetViewsNeedDisplay(bool value);
    virtual void UseOptimizedDrawing(bool value);
    virtual void FlushWindow();
    virtual void FlushWindowIfNeeded();
    virtual void DisableFlushWindow();
    virtual void EnableFlushWindow();
    bool IsFlushWindowDisabled() const;
    virtual void DisableScreenUpdatesUntilFlush();
    virtual void DisableCursorRects();
    virtual void EnableCursorRects();
    bool AreCursorRectsEnabled() const;
    virtual void InvalidateCursorRects(const framework::Ref<NSView>& view);
    virtual void ResetCursorRects();
    bool HasShadow() const;
    void SetHasShadow(bool value);
    virtual void InvalidateShadow();
    double AlphaValue() const;
    void SetAlphaValue(double value);
    framework::Ref<NSColor> BackgroundColor() const;
    void SetBackgroundColor(const framework::Ref<NSColor>& color);
    framework::Ref<NSColorspace> ColorSpace() const;
    void SetColorSpace(const framework::Ref<NSColorspace>& space);
    bool IsOpaque() const;
    void SetIsOpaque(bool value);
    virtual void CacheImageInRect(const NSRect& rect);
    virtual void RestoreCachedImage();
    virtual void DiscardCachedImage();
    framework::Ref<NSGraphicsContext> GraphicsContext() const;
    int64_t GState() const;
    NSBackingStoreType BackingType() const;
    void SetBackingType(NSBackingStoreType type);
    NSWindowBackingLocation BackingLocation() const;
    NSWindowBackingLocation PreferredBackingLocation() const;
    void SetPreferredBackingLocation(NSWindowBackingLocation location);
    bool AllowsConcurrentViewDrawing() const;
    void SetAllowsConcurrentViewDrawing(bool value);
    bool DisplaysWhenScreenProfileChanges() const;
    void SetDisplaysWhenScreenProfileChanges(bool value);
    virtual framework::Ref<NSData> DataWithEPS(const NSRect& rect);
    virtual framework::Ref<NSData> DataWithPDF(const NSRect& rect);
    virtual void Print();
    virtual void DragImage(const framework::Ref<NSImage>& image, const NSPoint& location, const NSSize& offset,
                           const framework::Ref<NSEvent>& event, const framework::Ref<NSPasteboard>& pasteboard,
                           const framework::Ref<NSObject>& source, bool slideBack);
    // An empty list registers no types (an empty platform array).
    virtual void RegisterForDraggedTypes(const std::vector<framework::String>& types);
    virtual void UnregisterDraggedTypes();
    virtual void LayoutIfNeeded();
    virtual void UpdateConstraintsIfNeeded();
    virtual void VisualizeConstraints(const framework::Ref<NSArray>& constraints);
    virtual NSLayoutAttribute AnchorAttribute(NSLayoutConstraintOrientation orientation);
    virtual void AnchorAttribute(NSLayoutConstraintOrientation orientation, NSLayoutAttribute attribute);

    // --- title, document, toolbar and restoration ---
    framework::String Title() const;
    void SetTitle(const framework::String& title);
    framework::String MiniwindowTitle() const;
    void SetMiniwindowTitle(const framework::String& title);
    framework::Ref<NSImage> MiniwindowImage() const;
    void SetMiniwindowImage(const framework::Ref<NSImage>& image);
    // "" until a file is set. The write sets the title and the file together.
    framework::String RepresentedFilename() const;
    void SetRepresentedFilename(const framework::String& path);
    // Nil when no file is represented; Nil sets none.
    framework::Ref<framework::FolderItem> RepresentedFile() const;
    void SetRepresentedFile(const framework::Ref<framework::FolderItem>& file);
    // Nil does nothing (also on a Nil wrapper, through the class-level form).
    virtual void SetTitleWithRepresentedFile(const framework::Ref<framework::FolderItem>& file);
    framework::Ref<NSURL> RepresentedURL() const;
    void SetRepresentedURL(const framework::Ref<NSURL>& url);
    bool DocumentEdited() const;
    void SetDocumentEdited(bool edited);
    bool IsDocumentEdited() const { return DocumentEdited(); }
    void SetIsDocumentEdited(bool edited) { SetDocumentEdited(edited); }
    framework::Ref<NSDockTile> DockTile() const;
    framework::Ref<CocoaToolbar::NSToolbar> WindowToolbar() const;
    void SetWindowToolbar(const framework::Ref<CocoaToolbar::NSToolbar>& toolbar);
    bool ShowsToolbarButton() const;
    void SetShowsToolbarButton(bool shows);
    virtual void ToggleToolbar();
    virtual void RunToolbarCustomizationPalette();
    // Always a wrapper: of nil when the window has no controller.
    framework::Ref<NSWindowController> WindowController() const;
    // Nil raises NilObjectException.
    void SetWindowController(const framework::Ref<NSWindowController>& controller);
    bool IsRestorable() const;
    void SetIsRestorable(bool restorable);
    ::id RestorationClass() const;
    void SetRestorationClass(::id cls);
    virtual void DisableSnapshotRestoration();
    virtual void EnableSnapshotRestoration();

    // --- on a wrapper that may be Nil ---
    // An instance call through Nil raises before the member runs. These
    // forms take the wrapper, so that the members that answer quietly on a
    // Nil wrapper can: below its version gate a gated member answers False
    // or 0, or does nothing, for any wrapper, Nil included; at or above it a
    // Nil wrapper raises NilObjectException as the instance call does.
    static bool Managed(const framework::Ref<NSWindow>& window);
    static void SetManaged(const framework::Ref<NSWindow>& window, bool value);
    static bool Transient(const framework::Ref<NSWindow>& window);
    static void SetTransient(const framework::Ref<NSWindow>& window, bool value);
    static bool Stationary(const framework::Ref<NSWindow>& window);
    static void SetStationary(const framework::Ref<NSWindow>& window, bool value);
    static bool ParticipatesInCycle(const framework::Ref<NSWindow>& window);
    static void SetParticipatesInCycle(const framework::Ref<NSWindow>& window, bool value);
    static bool IgnoresCycle(const framework::Ref<NSWindow>& window);
    static void SetIgnoresCycle(const framework::Ref<NSWindow>& window, bool value);
    static bool FullscreenAllowed(const framework::Ref<NSWindow>& window);
    static void SetFullscreenAllowed(const framework::Ref<NSWindow>& window, bool value);
    static bool FullscreenAllowedAuxiliary(const framework::Ref<NSWindow>& window);
    static void SetFullscreenAllowedAuxiliary(const framework::Ref<NSWindow>& window, bool value);
    static bool IsFullscreen(const framework::Ref<NSWindow>& window);
    static bool FullSizeContentView(const framework::Ref<NSWindow>& window);
    static void SetFullSizeContentView(const framework::Ref<NSWindow>& window, bool value);
    static bool TitlebarAppearsTransparent(const framework::Ref<NSWindow>& window);
    static void SetTitlebarAppearsTransparent(const framework::Ref<NSWindow>& window, bool value);
    static NSWindowTitleVisibility WindowTitleVisibility(const framework::Ref<NSWindow>& window);
    static void SetWindowTitleVisibility(const framework::Ref<NSWindow>& window, NSWindowTitleVisibility visibility);
    // Once the class's kept answer for the side is NO, 0 and nothing for any
    // wrapper, Nil included. The first use of a side asks the wrapper it is
    // given: on Nil it raises NilObjectException and the answer stays NO for
    // the run.
    static NSWindowAnimationBehavior AnimationBehavior(const framework::Ref<NSWindow>& window);
    static void SetAnimationBehavior(const framework::Ref<NSWindow>& window, NSWindowAnimationBehavior behavior);
    // A Nil file does nothing, whatever the wrapper.
    static void SetTitleWithRepresentedFile(const framework::Ref<NSWindow>& window,
                                            const framework::Ref<framework::FolderItem>& file);

    // The platform class "NSWindow", looked up once.
    static Class ClassRef();

private:
    bool CollectionFlag(uint64_t bit) const;
    void SetCollectionFlag(uint64_t bit, bool value);
    // Keeps a window made by a constructor from releasing itself as it closes.
    void KeepThroughClose();

    // The wrapper made the window (one of the first two constructors).
    bool madeWindow_ = false;
};

}  // namespace Cocoa
