/*
 * Wraps an NSWindow and carries calls both ways between it and the framework's Window. The window,
 * its delegate and its content view are objects of classes made at run time; the constructor
 * enters all three in one map, and a callback finds its Window there through its own self. Closing
 * starts either in Close or in the platform's delegate calls, and both ways meet in FinishClose,
 * where closed_ makes the work happen once. A registry of open windows holds a reference to each
 * from Register until FinishClose. AppKit measures y upwards from the bottom of the screen, so
 * positions are turned over with the main screen's height on the way in and out.
 */
#include "framework/gui/Window.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Application.h"
#include "framework/gui/EventLoop.h"
#include "framework/system/MainThread.h"
#include "framework/gui/XdndBridge.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"

namespace framework {

using appkit::NSInteger;
using appkit::NSUInteger;
using appkit::Point;
using appkit::Rect;
using appkit::Size;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;
using platform::objc::StrongId;

namespace {

// Bits of AppKit's window style mask, combined with "or" in the constructor.
constexpr NSUInteger kTitled = 1, kClosable = 2, kMiniaturizable = 4, kResizable = 8;
constexpr NSUInteger kBackingBuffered = 2;
// NSDragOperation bits. The one that Operation picks is also the action number handed to
// Event_DropObject.
constexpr NSUInteger kDragCopy = 1, kDragLink = 2, kDragGeneric = 4, kDragMove = 16;

// The platform objects of each window (NSWindow, its delegate, its content
// view) to the window. Main thread only.
std::unordered_map<id, Window*>& Owners() {
    static Immortal<std::unordered_map<id, Window*>> owners;
    return owners.Get();
}

// The open windows, newest first. These references keep a shown window alive even when the program
// holds none.
std::vector<Ref<Window>>& OpenRegistry() {
    static Immortal<std::vector<Ref<Window>>> registry;
    return registry.Get();
}

// Counts the staggered windows made so far; closing a window does not lower it.
int gStaggerCount = 0;

}  // namespace

// The platform's calls into the windows (methods of the classes made at run
// time below); each runs behind the callback guard.
struct WindowCallbacks {
    // The window of a platform object, kept alive for the callback.
    static Ref<Window> Find(id object) {
        // The map holds plain pointers, which the window's destructor erases. A window whose last
        // reference has gone fails the lock and counts as not found.
        const auto it = Owners().find(object);
        if (it == Owners().end()) return nullptr;
        return Ref<Window>(std::static_pointer_cast<Window>(it->second->weak_from_this().lock()));
    }

    // Without an application object the answer is false, and the close counts as an ordinary one.
    static bool AppQuitting() {
        const Ref<Application> app = Application::Current();
        return app && app->Quitting();
    }

    // The window manager asks the window to close (WM_DELETE_WINDOW, which
    // the back end hands over as an AppKit-defined event).
    static bool IsCloseRequest(id event) {
        constexpr NSUInteger kAppKitDefined = 13;
        constexpr short kWindowClose = 3;  // GSAppKitWindowClose
        return Send<NSUInteger>(event, Sel<"type">()) == kAppKitDefined &&
               Send<short>(event, Sel<"subtype">()) == kWindowClose;
    }

    // --- HBFWindow (NSWindow) ---
    static void SendEvent(id self, SEL cmd, id event) {
        // GNUstep answers a window manager's close request with
        // performClose:, which only beeps for a window without a close
        // button; every window lists the request (the window completions),
        // and the framework's close as Close does.
        if ((Send<NSUInteger>(self, Sel<"styleMask">()) & kClosable) == 0 && IsCloseRequest(event)) {
            // When no window belongs to the object, the request goes on through the ordinary path
            // below.
            if (const Ref<Window> window = Find(self)) {
                platform::objc::GuardCallback([&] { window->Close(); });
                return;
            }
        }
        // A false answer ends the handling here: neither NSWindow nor AfterWindowEvent sees the
        // event.
        if (!xdnd::BeforeWindowEvent(self, event)) return;
        // Looked up on NSWindow itself, because the class of self would give this very function
        // and recurse without end. Keeping the result in a static is sound because this function
        // is registered for one selector.
        static const IMP inherited = class_getMethodImplementation(CachedClass<"NSWindow">(), cmd);
        reinterpret_cast<void (*)(id, SEL, id)>(reinterpret_cast<void (*)()>(inherited))(self, cmd, event);
        xdnd::AfterWindowEvent(self, event);
    }
    // AppKit refuses key and main status to a window without a title bar by default. Plain and
    // shadowed boxes have none, and could not take keyboard input without this answer.
    static BOOL CanBecomeKey(id, SEL) { return YES; }

    // --- HBFWindowDelegate ---
    static BOOL ShouldClose(id self, SEL, id) {
        const Ref<Window> window = Find(self);
        // A window already closed by the framework is not asked again.
        if (!window || window->closed_) return YES;
        const bool appQuitting = AppQuitting();
        bool cancel = false;
        // The handler's failure is reported; the window then closes.
        platform::objc::GuardCallback([&] { cancel = window->Event_CancelClose(appQuitting); });
        return cancel ? NO : YES;
    }
    static void WillClose(id self, SEL, id) {
        // Passing true keeps FinishClose from sending another close in the middle of this one.
        // When the close came from FinishClose itself, closed_ is already set and the call returns
        // at once.
        if (const Ref<Window> window = Find(self)) window->FinishClose(true);
    }
    static void DidMove(id self, SEL, id) {
        // CheckMoved compares positions, so a notice for a move that has already been reported
        // raises nothing more.
        if (const Ref<Window> window = Find(self)) window->CheckMoved();
    }

    // --- HBFContentView (NSView) ---
    static BOOL IsFlipped(id, SEL) { return YES; }
    // Fills just the part that needs drawing. Without a background colour of its own the view
    // paints nothing, and the window's background stays.
    static void DrawRect(id self, SEL, Rect dirty) {
        const Ref<Window> window = Find(self);
        if (!window || !window->settings_.HasBackColor) return;
        Send<void>(appkit::ToNSColor(window->settings_.BackColor), Sel<"set">());
        Send<void(Rect)>(CachedClass<"NSBezierPath">(), Sel<"fillRect:">(), dirty);
    }

    // Picks one operation from those the source allows, in the order copy, generic, link, move. A
    // mask of 17 (copy and move) gives 1, a mask of 20 (generic and move) gives 4, and a mask with
    // none of the four gives 0, which refuses the drag.
    static NSUInteger Operation(id info) {
        const NSUInteger mask = Send<NSUInteger>(info, Sel<"draggingSourceOperationMask">());
        for (const NSUInteger op : {kDragCopy, kDragGeneric, kDragLink, kDragMove}) {
            if (mask & op) return op;
        }
        return 0;
    }
    static bool CarriesFiles(id info) {
        id pasteboard = Send<id>(info, Sel<"draggingPasteboard">());
        id type = Send<id(id)>(pasteboard, Sel<"availableTypeFromArray:">(),
                               appkit::ArrayOf({appkit::Constant("NSFilenamesPboardType")}));
        return type != nullptr;
    }
    // Serves both the entry and each later update of the drag, so the answer is worked out afresh
    // as the pointer moves. Zero refuses the drop.
    static NSUInteger DraggingEntered(id self, SEL, id info) {
        const Ref<Window> window = Find(self);
        if (!window || !window->acceptsFiles_ || window->closed_ || !CarriesFiles(info)) return 0;
        return Operation(info);
    }
    // Nothing to undo, since entering the window stores no state.
    static void DraggingExited(id, SEL, id) {}
    static BOOL PrepareForDrag(id self, SEL, id info) {
        const Ref<Window> window = Find(self);
        return window && window->acceptsFiles_ && CarriesFiles(info) ? YES : NO;
    }
    // Answers the platform at once and leaves the handler for later: the names are read from the
    // pasteboard, the drop is built from them, and the event is posted to the main thread.
    static BOOL PerformDrag(id self, SEL, id info) {
        const Ref<Window> window = Find(self);
        if (!window || !window->acceptsFiles_ || window->closed_) return NO;
        id pasteboard = Send<id>(info, Sel<"draggingPasteboard">());
        id names = Send<id(id)>(pasteboard, Sel<"propertyListForType:">(), appkit::Constant("NSFilenamesPboardType"));
        // The pasteboard may give nothing, or a property list of another kind; the indexing below
        // needs an array.
        if (names == nullptr ||
            !Send<BOOL(id)>(names, Sel<"isKindOfClass:">(), platform::objc::AsId(CachedClass<"NSArray">()))) {
            return NO;
        }
        std::vector<Ref<FolderItem>> items;
        const NSUInteger count = Send<NSUInteger>(names, Sel<"count">());
        for (NSUInteger i = 0; i < count; ++i) {
            id name = Send<id(NSUInteger)>(names, Sel<"objectAtIndex:">(), i);
            const std::string path = appkit::FromNSString(name).ToUTF8();
            // Keeps absolute paths alone: "/tmp/a.txt" becomes an item, while "a.txt" or an empty
            // name is passed over. If no item is left, the drag is answered with NO.
            if (!path.empty() && path.front() == '/') items.push_back(New<FolderItem>(path));
        }
        if (items.empty()) return NO;
        const Point inWindow = Send<Point>(info, Sel<"draggingLocation">());
        // The location comes in window coordinates, with y growing upwards; converting from a nil
        // view means from the window. The view is flipped, so in a content view 300 high that
        // starts at the window's lower edge, y 280 becomes 20.
        const Point at = Send<Point(Point, id)>(self, Sel<"convertPoint:fromView:">(), inWindow, nullptr);
        const auto drop = New<DragItem>(std::move(items), static_cast<int>(std::lround(at.x)),
                                        static_cast<int>(std::lround(at.y)));
        // Taken now, because the dragging info belongs to the drag, which is over when the posted
        // call runs.
        const int action = static_cast<int>(Operation(info));
        // The drop event runs at the next pass of the loop, so that the
        // drag ends at once whatever the handler does (it may show message
        // boxes or take seconds).
        MainThread::Post([window, drop, action] {
            // The captured reference keeps the window alive until this runs, but the window may
            // have been closed in between.
            if (!window->closed_) {
                platform::objc::GuardCallback([&] { window->Event_DropObject(drop, action); });
            }
        });
        return YES;
    }
    static void ConcludeDrag(id, SEL, id) {}

    static Class WindowClass() {
        // Made at the first call and kept, as a class name can be registered once; the two
        // functions below do the same.
        static const Class cls = [] {
            platform::objc::ClassBuilder builder(CachedClass<"NSWindow">(), "HBFWindow");
            builder.AddMethod<&SendEvent>(Sel<"sendEvent:">());
            builder.AddMethod<&CanBecomeKey>(Sel<"canBecomeKeyWindow">());
            builder.AddMethod<&CanBecomeKey>(Sel<"canBecomeMainWindow">());
            return builder.Register();
        }();
        return cls;
    }
    static Class DelegateClass() {
        static const Class cls = [] {
            platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HBFWindowDelegate");
            builder.AddMethod<&ShouldClose>(Sel<"windowShouldClose:">());
            builder.AddMethod<&WillClose>(Sel<"windowWillClose:">());
            builder.AddMethod<&DidMove>(Sel<"windowDidMove:">());
            return builder.Register();
        }();
        return cls;
    }
    static Class ContentViewClass() {
        static const Class cls = [] {
            platform::objc::ClassBuilder builder(CachedClass<"NSView">(), "HBFContentView");
            builder.AddMethod<&IsFlipped>(Sel<"isFlipped">());
            builder.AddMethod<&DrawRect>(Sel<"drawRect:">());
            builder.AddMethod<&DraggingEntered>(Sel<"draggingEntered:">());
            builder.AddMethod<&DraggingEntered>(Sel<"draggingUpdated:">());
            builder.AddMethod<&DraggingExited>(Sel<"draggingExited:">());
            builder.AddMethod<&PrepareForDrag>(Sel<"prepareForDragOperation:">());
            builder.AddMethod<&PerformDrag>(Sel<"performDragOperation:">());
            builder.AddMethod<&ConcludeDrag>(Sel<"concludeDragOperation:">());
            return builder.Register();
        }();
        return cls;
    }
};

Window::Window(const WindowSettings& settings) : settings_(settings) {
    appkit::RequireMainThread("A window");
    eventloop::Install();
    platform::objc::AutoreleasePool pool;
    // The limits are put right in this order because std::clamp needs a lower bound no greater
    // than the upper one. A minimum width of 400 with a maximum of 300 raises the maximum to 400,
    // and a width of 300 then becomes 400. The corrected limits stay in settings_, where SetSize
    // uses them again.
    settings_.MinWidth = std::max(settings_.MinWidth, 1);
    settings_.MinHeight = std::max(settings_.MinHeight, 1);
    settings_.MaxWidth = std::max(settings_.MaxWidth, settings_.MinWidth);
    settings_.MaxHeight = std::max(settings_.MaxHeight, settings_.MinHeight);
    const int width = std::clamp(settings_.Width, settings_.MinWidth, settings_.MaxWidth);
    const int height = std::clamp(settings_.Height, settings_.MinHeight, settings_.MaxHeight);

    // Zero is a borderless window, and the two box frames keep it whatever buttons the layout asks
    // for. A document window with the default settings gets 1 + 2 + 4 + 8 = 15.
    NSUInteger style = 0;
    if (settings_.Frame != WindowSettings::PlainBox && settings_.Frame != WindowSettings::ShadowedBox) {
        style = kTitled;
        if (settings_.CloseButton) style |= kClosable;
        if (settings_.MinimizeButton) style |= kMiniaturizable;
        if (settings_.Resizeable) style |= kResizable;
    }

    // The initial place, in top-left coordinates.
    const double screenHeight = appkit::MainScreenHeight();
    id screen = Send<id>(CachedClass<"NSScreen">(), Sel<"mainScreen">());
    const Rect screenFrame = Send<Rect>(screen, Sel<"frame">());
    double left = 0, top = 0;
    switch (settings_.Placement) {
        case WindowSettings::MainScreen:
        case WindowSettings::ParentWindow:
        case WindowSettings::ParentWindowScreen:
            // Centred across, with a third of the spare height above. A 300 by 300 window on a
            // 1440 by 900 screen gets left 570 and top 200. A window larger than the screen starts
            // at 0 instead of a negative place. The two parent placements are treated like the
            // main screen.
            left = std::max(0.0, (screenFrame.size.width - width) / 2);
            top = std::max(0.0, (screenFrame.size.height - height) / 3);
            break;
        default: {
            // Staggered from the top-left, as a new document window is.
            const int step = gStaggerCount++ % 10;
            left = 40 + 22 * step;
            top = 60 + 22 * step;
            break;
        }
    }
    // AppKit wants the lower edge measured from the bottom: on a screen 900 high, top 200 and
    // height 300 give y 400.
    const Rect content = appkit::MakeRect(left, screenHeight - top - height, width, height);

    id window = Send<id>(WindowCallbacks::WindowClass(), Sel<"alloc">());
    window = Send<id(Rect, NSUInteger, NSUInteger, BOOL)>(window, Sel<"initWithContentRect:styleMask:backing:defer:">(),
                                                         content, style, kBackingBuffered, NO);
    window_ = StrongId::Adopt(window);
    // The maps have no entry for this window yet, so leaving here needs no clean-up of them.
    if (!window_) throw UnsupportedOperationException("The window could not be made");
    // By default a close releases an NSWindow made this way. window_ owns that reference and
    // releases it itself, so the default would release it twice.
    Send<void(BOOL)>(window, Sel<"setReleasedWhenClosed:">(), NO);
    // Gives resizing by the user the same limits that SetSize applies.
    Send<void(Size)>(window, Sel<"setContentMinSize:">(), Size{double(settings_.MinWidth), double(settings_.MinHeight)});
    Send<void(Size)>(window, Sel<"setContentMaxSize:">(), Size{double(settings_.MaxWidth), double(settings_.MaxHeight)});
    const auto title = appkit::ToNSString(settings_.Title);
    Send<void(id)>(window, Sel<"setTitle:">(), title.Get());

    StrongId view = StrongId::Adopt(
        Send<id(Rect)>(Send<id>(WindowCallbacks::ContentViewClass(), Sel<"alloc">()), Sel<"initWithFrame:">(),
                       appkit::MakeRect(0, 0, width, height)));
    Send<void(id)>(window, Sel<"setContentView:">(), view.Get());
    content_ = view.Get();  // the window holds it from here on

    // The window does not retain its delegate; delegate_ keeps it alive.
    delegate_ = StrongId::Adopt(Send<id>(Send<id>(WindowCallbacks::DelegateClass(), Sel<"alloc">()), Sel<"init">()));
    Send<void(id)>(window, Sel<"setDelegate:">(), delegate_.Get());

    // Each callback receives one of these three objects as its self. The destructor must erase the
    // same three, since the map holds plain pointers.
    Owners()[window] = this;
    Owners()[delegate_.Get()] = this;
    Owners()[content_] = this;
    // The starting point for CheckMoved, which would otherwise compare with 0, 0 and report a move
    // that did not happen.
    lastLeft_ = Left();
    lastTop_ = Top();
}

Window::~Window() {
    // A control that a caller still holds must reach neither this window
    // nor, below, its views.
    for (const Ref<Control>& control : controls_) control->Detach();
    Owners().erase(window_.Get());
    Owners().erase(delegate_.Get());
    Owners().erase(content_);
    if (!window_) return;
    // A window may go after the event loop (held by an application object
    // that a static keeps until the program ends): its close and its
    // controls' removal autorelease, with no pool of the loop's left.
    platform::objc::GuardTeardown([&] {
        // Cleared before the close, so that the close reaches no delegate method. The subclass
        // part of the object is already gone here, and its event handlers can no longer run.
        Send<void(id)>(window_.Get(), Sel<"setDelegate:">(), nullptr);
        if (!closed_) Send<void>(window_.Get(), Sel<"close">());
        // The controls' views go with the window's (those inside a group
        // box leave it as the box goes).
        for (const Ref<Control>& control : controls_) {
            if (control->Parent() == nullptr) Send<void>(control->Handle(), Sel<"removeFromSuperview">());
        }
        controls_.clear();
    });
}

bool Window::Event_CancelClose(bool) { return false; }

void Window::Event_DropObject(const Ref<DragItem>&, int) {}

// Returns a copy, so a caller may go through the list while its windows open and close.
std::vector<Ref<Window>> Window::OpenWindows() { return OpenRegistry(); }

// Puts the window at the front of the registry; one already listed keeps its place. A closed
// window is turned away, because FinishClose, which would take it out again, does its work once.
void Window::Register() {
    if (closed_) return;
    auto& registry = OpenRegistry();
    const Ref<Window> self(SelfAs<Window>());
    if (std::none_of(registry.begin(), registry.end(), [&](const Ref<Window>& w) { return w == self; })) {
        registry.insert(registry.begin(), self);
    }
}

// --- geometry ---

namespace {

// The frame includes the title bar and borders, while the framework's positions and sizes are
// those of the content area.
Rect ContentRectOf(id window) {
    const Rect frame = Send<Rect>(window, Sel<"frame">());
    return Send<Rect(Rect)>(window, Sel<"contentRectForFrameRect:">(), frame);
}

// Rounds to the nearest whole number, halves away from zero: 10.5 gives 11 and -10.5 gives -11.
int Rounded(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

int Window::Left() const { return Rounded(ContentRectOf(window_.Get()).origin.x); }

// The content's upper edge is its origin plus its height, measured from the bottom. On a screen
// 900 high, y 400 and height 300 give a top of 200.
int Window::Top() const {
    const Rect r = ContentRectOf(window_.Get());
    return Rounded(appkit::MainScreenHeight() - (r.origin.y + r.size.height));
}

int Window::Width() const { return Rounded(ContentRectOf(window_.Get()).size.width); }

int Window::Height() const { return Rounded(ContentRectOf(window_.Get()).size.height); }

void Window::SetLeft(int left) { SetPosition(left, Top()); }

void Window::SetTop(int top) { SetPosition(Left(), top); }

// Moves the content area to the place: the new content rectangle is turned into the frame around
// it, and the frame's origin is what AppKit is given.
void Window::SetPosition(int left, int top) {
    appkit::RequireMainThread("A window");
    Rect content = ContentRectOf(window_.Get());
    content.origin.x = left;
    content.origin.y = appkit::MainScreenHeight() - top - content.size.height;
    const Rect frame = Send<Rect(Rect)>(window_.Get(), Sel<"frameRectForContentRect:">(), content);
    Send<void(Point)>(window_.Get(), Sel<"setFrameOrigin:">(), frame.origin);
    appkit::FlushDisplay();
    CheckMoved();
}

void Window::SetWidth(int width) { SetSize(width, Height()); }

void Window::SetHeight(int height) { SetSize(Width(), height); }

void Window::SetSize(int width, int height) {
    appkit::RequireMainThread("A window");
    width = std::clamp(width, settings_.MinWidth, settings_.MaxWidth);
    height = std::clamp(height, settings_.MinHeight, settings_.MaxHeight);
    // Read before the size changes. AppKit's origin is the lower-left corner, so it has to move
    // for the top to stay: on a screen 900 high with top 200, growing from 300 to 400 lowers y
    // from 400 to 300.
    const int top = Top();
    Rect content = ContentRectOf(window_.Get());
    content.size = Size{double(width), double(height)};
    content.origin.y = appkit::MainScreenHeight() - top - height;
    const Rect frame = Send<Rect(Rect)>(window_.Get(), Sel<"frameRectForContentRect:">(), content);
    Send<void(Rect, BOOL)>(window_.Get(), Sel<"setFrame:display:">(), frame, YES);
    appkit::FlushDisplay();
    CheckMoved();
}

// Raises Moved when the content's corner differs from the last one recorded. The setters and the
// delegate both come here, and whichever is first records the new place, so one move gives one
// event.
void Window::CheckMoved() {
    const int left = Left();
    const int top = Top();
    if (left == lastLeft_ && top == lastTop_) return;
    // Recorded before the event, so that a handler that moves the window again is compared with
    // the current place.
    lastLeft_ = left;
    lastTop_ = top;
    platform::objc::GuardCallback([this] { Event_Moved(); });
}

String Window::Title() const { return appkit::FromNSString(Send<id>(window_.Get(), Sel<"title">())); }

void Window::SetTitle(const String& title) {
    appkit::RequireMainThread("A window");
    const auto text = appkit::ToNSString(title);
    Send<void(id)>(window_.Get(), Sel<"setTitle:">(), text.Get());
}

// --- state ---

void Window::Show() {
    appkit::RequireMainThread("A window");
    if (closed_) throw UnsupportedOperationException("A closed window cannot be shown again");
    // Comes before Open, so the handler already finds this window among the open ones.
    Register();
    if (!opened_) {
        opened_ = true;
        // The handler may close the window, which drops the registry's reference; this one keeps
        // the object alive for the check that follows.
        const Ref<Window> self(SelfAs<Window>());
        platform::objc::GuardCallback([this] { Event_Open(); });
        if (closed_) return;  // Open closed it
    }
    // Opens the window's controls after the window's own Open and before anything is on the
    // screen.
    SyncControls();
    Send<void(id)>(window_.Get(), Sel<"makeKeyAndOrderFront:">(), nullptr);
    appkit::FlushDisplay();
    // The place after showing becomes the new starting point, so a shift first noticed here raises
    // no Moved.
    lastLeft_ = Left();
    lastTop_ = Top();
}

// Takes the window off the screen and no more: it stays open and in the registry, and no close
// event is raised.
void Window::Hide() {
    appkit::RequireMainThread("A window");
    Send<void(id)>(window_.Get(), Sel<"orderOut:">(), nullptr);
    appkit::FlushDisplay();
}

bool Window::Visible() const { return !closed_ && Send<BOOL>(window_.Get(), Sel<"isVisible">()); }

// True has all the effects of Show: Open at the first showing, and an exception for a closed
// window.
void Window::SetVisible(bool visible) { visible ? Show() : Hide(); }

bool Window::Close() {
    appkit::RequireMainThread("A window");
    if (closed_) return true;
    // Keeps the object alive through the handler and FinishClose, either of which may drop the
    // last other reference.
    const Ref<Window> self(SelfAs<Window>());
    const bool appQuitting = WindowCallbacks::AppQuitting();
    bool cancel = false;
    // If the handler fails, cancel stays false and the window closes.
    platform::objc::GuardCallback([&] { cancel = Event_CancelClose(appQuitting); });
    if (cancel) return false;
    FinishClose(false);
    return true;
}

void Window::FinishClose(bool platformIsClosing) {
    if (closed_) return;
    // Set before the event, so a handler that calls Close gets true at once, and the
    // windowWillClose: that the close below sets off ends at the check above.
    closed_ = true;
    const Ref<Window> self(SelfAs<Window>());  // the registry may hold the last reference
    platform::objc::GuardCallback([this] { Event_Close(); });
    // Taken out after the event, so OpenWindows still lists the window while its Close handler
    // runs.
    auto& registry = OpenRegistry();
    registry.erase(std::remove_if(registry.begin(), registry.end(), [&](const Ref<Window>& w) { return w == self; }),
                   registry.end());
    // When the platform began the close it completes it itself; sending it here is for the way
    // through Close.
    if (!platformIsClosing) Send<void>(window_.Get(), Sel<"close">());
}

void Window::SetFocus() {
    appkit::RequireMainThread("A window");
    if (closed_) return;
    // Activating the application comes first, so that the keyboard goes to this program. Unlike
    // Show, this function neither registers the window nor raises Open.
    Send<void(BOOL)>(appkit::SharedApplication(), Sel<"activateIgnoringOtherApps:">(), YES);
    Send<void(id)>(window_.Get(), Sel<"makeKeyAndOrderFront:">(), nullptr);
}

void Window::SyncControls() {
    for (const Ref<Control>& control : controls_) control->Sync();
}

void Window::Refresh() {
    appkit::RequireMainThread("A window");
    platform::objc::AutoreleasePool pool;
    SyncControls();
    Send<void>(window_.Get(), Sel<"display">());
    appkit::FlushDisplay();
}

void Window::AcceptFileDrop(const String& fileTypes) {
    appkit::RequireMainThread("A window");
    // A later call replaces the stored text, but the view is registered for drags once.
    acceptedTypes_ = fileTypes;
    if (acceptsFiles_) return;
    Send<void(id)>(content_, Sel<"registerForDraggedTypes:">(),
                   appkit::ArrayOf({appkit::Constant("NSFilenamesPboardType")}));
    acceptsFiles_ = true;
}

// --- controls ---

void Window::Adopt(const Ref<Control>& control, const String& name, const Ref<Control>& parent) {
    appkit::RequireMainThread("A control");
    // Checked before anything is attached, so a refused control is left as it was and is not in
    // the list.
    if (parent && parent->TrueWindow() != this) {
        throw InvalidArgumentException("The parent of control " + name.ToUTF8() + " lies in another window");
    }
    control->Attach(*this, name, parent.Get());
    controls_.push_back(control);
    // Show opens the controls that the window holds then; one added later
    // opens now, or nothing else would open it.
    if (opened_ && !closed_) control->Sync();
}

// Goes through the controls in the order they were added; of two with an equal name, the earlier
// one is returned.
Ref<Control> Window::ControlNamed(const String& name) const {
    for (const Ref<Control>& control : controls_) {
        if (control->Name() == name) return control;
    }
    return nullptr;
}

Ref<Control> Window::ControlAt(size_t index) const {
    // The index is unsigned, so this one comparison is the whole range check: with three controls,
    // 0 to 2 pass and 3 raises the exception.
    if (index >= controls_.size()) throw OutOfBoundsException("No control at index " + std::to_string(index));
    return controls_[index];
}

}  // namespace framework
