#include "framework/gui/WindowServices.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "platform/gnustep/gui/WindowManagerHints.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"

namespace framework {

using appkit::NSInteger;
using appkit::NSUInteger;
using appkit::Point;
using appkit::Rect;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;
using platform::objc::StrongId;

namespace {

// --- sheets ---

// The NSWindows shown as sheets now (main thread only).
std::unordered_set<id>& Sheets() {
    static Immortal<std::unordered_set<id>> sheets;
    return sheets.Get();
}

// GNUstep's modal loop waits for the next event once the sheet has ended,
// and a timer or a perform that ended it makes none: post one.
void WakeModalLoop() {
    constexpr NSUInteger kApplicationDefined = 15;
    id event = Send<id(NSUInteger, Point, NSUInteger, double, NSInteger, id, short, NSInteger, NSInteger)>(
        CachedClass<"NSEvent">(),
        Sel<"otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:">(),
        kApplicationDefined, Point{}, 0, 0.0, 0, nullptr, 0, 0, 0);
    Send<void(id, BOOL)>(appkit::SharedApplication(), Sel<"postEvent:atStart:">(), event, NO);
}

// A sheet's window closing (Close, the close of every window at quitting)
// ends its modal session: closing alone leaves GNUstep's loop running.
void SheetWillClose(id, SEL, id notification) {
    id window = Send<id>(notification, Sel<"object">());
    if (Sheets().erase(window) == 0) return;
    Send<void(id)>(appkit::SharedApplication(), Sel<"endSheet:">(), window);
    WakeModalLoop();
}

void ObserveSheetClosing() {
    static const Immortal<StrongId> observer([] {
        platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HBFSheetObserver");
        builder.AddMethod<&SheetWillClose>(Sel<"hostbindSheetWillClose:">());
        Class cls = builder.Register();
        auto made = StrongId::Adopt(Send<id>(Send<id>(cls, Sel<"alloc">()), Sel<"init">()));
        id center = Send<id>(CachedClass<"NSNotificationCenter">(), Sel<"defaultCenter">());
        Send<void(id, SEL, id, id)>(center, Sel<"addObserver:selector:name:object:">(), made.Get(),
                                    Sel<"hostbindSheetWillClose:">(),
                                    appkit::Constant("NSWindowWillCloseNotification"), nullptr);
        return made;
    }());
    (void)observer;
}

// --- backdrops ---

// A view behind the window's controls that draws the picture and lets
// every click through. Its picture is kept here until the view goes.
std::unordered_map<id, Ref<Picture>>& Backdrops() {
    static Immortal<std::unordered_map<id, Ref<Picture>>> backdrops;
    return backdrops.Get();
}

BOOL Flipped(id, SEL) { return YES; }
id PassClicks(id, SEL, Point) { return nullptr; }
void DrawBackdrop(id self, SEL, Rect) {
    const auto it = Backdrops().find(self);
    if (it == Backdrops().end() || !it->second) return;
    const Ref<Picture>& picture = it->second;
    const auto width = static_cast<double>(picture->Width());
    const auto height = static_cast<double>(picture->Height());
    Send<void(Rect, Rect, NSUInteger, double, BOOL, id)>(
        picture->PlatformImage(), Sel<"drawInRect:fromRect:operation:fraction:respectFlipped:hints:">(),
        appkit::MakeRect(0, 0, width, height), Rect{}, NSUInteger{2} /* source over */, 1.0, YES, nullptr);
}
void DeallocBackdrop(id self, SEL cmd) {
    Backdrops().erase(self);
    const IMP inherited = class_getMethodImplementation(CachedClass<"NSView">(), cmd);
    reinterpret_cast<void (*)(id, SEL)>(reinterpret_cast<void (*)()>(inherited))(self, cmd);
}

Class BackdropClass() {
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSView">(), "HBFBackdropView");
        builder.AddMethod<&Flipped>(Sel<"isFlipped">());
        builder.AddMethod<&PassClicks>(Sel<"hitTest:">());
        builder.AddMethod<&DrawBackdrop>(Sel<"drawRect:">());
        builder.AddMethod<&DeallocBackdrop>(Sel<"dealloc">());
        return builder.Register();
    }();
    return cls;
}

// The window's backdrop view, nullptr when it has none.
id BackdropView(const Window& window) {
    id subviews = Send<id>(window.ContentView(), Sel<"subviews">());
    const auto count = Send<NSUInteger>(subviews, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        id view = Send<id(NSUInteger)>(subviews, Sel<"objectAtIndex:">(), i);
        if (Send<BOOL(Class)>(view, Sel<"isMemberOfClass:">(), BackdropClass())) return view;
    }
    return nullptr;
}

}  // namespace

void ShowModalWithin(Window& sheet, Window& parent) {
    appkit::RequireMainThread("A sheet");
    if (&sheet == &parent) throw UnsupportedOperationException("A window cannot be a sheet of itself");
    if (sheet.IsClosed()) throw UnsupportedOperationException("A closed window cannot be shown as a sheet");
    if (parent.IsClosed()) throw UnsupportedOperationException("A sheet needs an open parent window");
    if (IsSheet(sheet)) throw UnsupportedOperationException("The window is a sheet already");
    platform::objc::AutoreleasePool pool;
    ObserveSheetClosing();
    // At the top of the parent's content area, centred.
    sheet.SetPosition(parent.Left() + (parent.Width() - sheet.Width()) / 2, parent.Top());
    // What a window manager reads of a sheet, before it takes the window on:
    // a dialog of the parent's, kept with it, named as it when the sheet has
    // no title (a sheet usually has none, and openbox showed it as a window
    // of its own, "Unnamed Window", in its lists and title bar).
    namespace wmhints = platform::gnustep::gui::wmhints;
    const unsigned long xSheet = appkit::XWindowOf(sheet.Handle());
    wmhints::SetTransientFor(xSheet, appkit::XWindowOf(parent.Handle()));
    wmhints::SetWindowType(xSheet, "_NET_WM_WINDOW_TYPE_DIALOG");
    if (sheet.Title().IsEmpty()) wmhints::SetWindowName(xSheet, parent.Title().ToUTF8().c_str());
    sheet.Show();
    if (sheet.IsClosed()) return;  // its Open event closed it
    id window = sheet.Handle();
    Sheets().insert(window);
    struct Ended {
        id window;
        ~Ended() { Sheets().erase(window); }
    } ended{window};
    // Keeps both alive for the whole modal session, whatever its events do.
    const Ref<Object> keepSheet(sheet.shared_from_this());
    const Ref<Object> keepParent(parent.shared_from_this());
    Send<void(id, id, id, SEL, void*)>(appkit::SharedApplication(),
                                       Sel<"beginSheet:modalForWindow:modalDelegate:didEndSelector:contextInfo:">(),
                                       window, parent.Handle(), nullptr, nullptr, nullptr);
}

bool IsSheet(const Window& window) { return Sheets().contains(window.Handle()); }

void SetWindowBackdrop(Window& window, const Ref<Picture>& picture) {
    appkit::RequireMainThread("A window");
    platform::objc::AutoreleasePool pool;
    id view = BackdropView(window);
    if (!picture) {
        if (view != nullptr) Send<void>(view, Sel<"removeFromSuperview">());
        return;
    }
    if (view == nullptr) {
        const Rect bounds = Send<Rect>(window.ContentView(), Sel<"bounds">());
        view = Send<id(Rect)>(Send<id>(BackdropClass(), Sel<"alloc">()), Sel<"initWithFrame:">(), bounds);
        const StrongId owned = StrongId::Adopt(view);
        constexpr NSUInteger kWidthSizable = 2, kHeightSizable = 16;
        Send<void(NSUInteger)>(view, Sel<"setAutoresizingMask:">(), kWidthSizable | kHeightSizable);
        // Below every control.
        constexpr NSInteger kBelow = -1;  // NSWindowBelow
        Send<void(id, NSInteger, id)>(window.ContentView(), Sel<"addSubview:positioned:relativeTo:">(), view, kBelow,
                                      nullptr);
    }
    Backdrops()[view] = picture;
    Send<void(BOOL)>(view, Sel<"setNeedsDisplay:">(), YES);
}

Ref<Picture> WindowBackdrop(const Window& window) {
    appkit::RequireMainThread("A window");
    id view = BackdropView(window);
    if (view == nullptr) return nullptr;
    const auto it = Backdrops().find(view);
    return it == Backdrops().end() ? nullptr : it->second;
}

int64_t WindowCount() {
    appkit::RequireMainThread("The window list");
    return static_cast<int64_t>(Window::OpenWindows().size());
}

Ref<Window> WindowAt(int64_t index) {
    appkit::RequireMainThread("The window list");
    const auto windows = Window::OpenWindows();
    if (index < 0 || index >= static_cast<int64_t>(windows.size())) {
        throw OutOfBoundsException("No window at index " + std::to_string(index) + " (" +
                                   std::to_string(windows.size()) + " open)");
    }
    return windows[static_cast<size_t>(index)];
}

void SetMouseCursor(Control& control, const Ref<MouseCursor>& cursor) {
    SetViewMouseCursor(control.Handle(), cursor);
}

Ref<MouseCursor> MouseCursorOf(const Control& control) { return ViewMouseCursor(control.Handle()); }

}  // namespace framework
