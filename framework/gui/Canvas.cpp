/*
 * Backs a drawing control with an NSView subclass built at run time, whose messages end in the
 * canvas's virtual Event_ methods. AppKit calls the static functions of CanvasCallbacks; those
 * that handle events look the view up in the Canvases registry, which the constructor fills and
 * the destructor empties. Drawing goes through Paint, which composes into a picture kept between
 * paints and then copies it to the view. FrameChanged maintains the tracking rectangle behind the
 * enter and exit events, and a single notification observer turns a closing window into
 * Event_Close for its canvases.
 */
#include "framework/gui/Canvas.h"

#include <cmath>
#include <unordered_map>

#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/ViewRegistry.h"
#include "framework/gui/Window.h"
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

using Canvases = ViewRegistry<Canvas>;

// A friend of Canvas, so that plain functions with Objective-C signatures can reach Paint and the
// private flags.
struct CanvasCallbacks {
    static Ref<Canvas> Find(id view) { return Canvases::Find(view); }
    // AppKit reports the place in window coordinates; a nil source view tells convertPoint: to
    // convert from those. As the view is flipped, the resulting y grows downwards from the top
    // edge.
    static Point Where(id view, id event) {
        const Point inWindow = Send<Point>(event, Sel<"locationInWindow">());
        return Send<Point(Point, id)>(view, Sel<"convertPoint:fromView:">(), inWindow, nullptr);
    }
    // Rounds down instead of cutting off the fraction: a drag to x = -0.5 gives -1, outside the
    // canvas, where a bare cast would give 0, its first column.
    static int Whole(double v) { return static_cast<int>(std::floor(v)); }
    // Calls NSView's own implementation of the message. Sending cmd to self again would find the
    // override and recurse without end. The pointer must be cast to the method's real signature
    // before the call.
    static void Inherited(id self, SEL cmd, id event) {
        const IMP imp = class_getMethodImplementation(CachedClass<"NSView">(), cmd);
        reinterpret_cast<void (*)(id, SEL, id)>(reinterpret_cast<void (*)()>(imp))(self, cmd, event);
    }

    static BOOL Yes(id, SEL) { return YES; }
    static BOOL No(id, SEL) { return NO; }
    // The dirty rectangle is ignored: Paint redraws the whole canvas whenever any part needs
    // drawing.
    static void DrawRect(id self, SEL, Rect) {
        if (const Ref<Canvas> canvas = Find(self)) canvas->Paint();
    }
    // The handler's answer is kept for the whole press: after False, MouseDragged and MouseUp pass
    // their events to NSView as well. The Ref held here keeps the canvas alive while the handler
    // runs, since the flag is written after it returns.
    static void MouseDown(id self, SEL cmd, id event) {
        const Ref<Canvas> canvas = Find(self);
        if (!canvas) return Inherited(self, cmd, event);
        const Point at = Where(self, event);
        canvas->mouseDownHandled_ = canvas->Event_MouseDown(Whole(at.x), Whole(at.y));
        if (!canvas->mouseDownHandled_) Inherited(self, cmd, event);
    }
    static void MouseDragged(id self, SEL cmd, id event) {
        const Ref<Canvas> canvas = Find(self);
        if (!canvas || !canvas->mouseDownHandled_) return Inherited(self, cmd, event);
        const Point at = Where(self, event);
        canvas->Event_MouseDrag(Whole(at.x), Whole(at.y));
    }
    static void MouseUp(id self, SEL cmd, id event) {
        const Ref<Canvas> canvas = Find(self);
        if (!canvas || !canvas->mouseDownHandled_) return Inherited(self, cmd, event);
        // Cleared before the event, so a handler that raises, or that runs a nested event loop,
        // leaves no press pending.
        canvas->mouseDownHandled_ = false;
        const Point at = Where(self, event);
        canvas->Event_MouseUp(Whole(at.x), Whole(at.y));
    }
    static void MouseMoved(id self, SEL, id event) {
        if (const Ref<Canvas> canvas = Find(self)) {
            const Point at = Where(self, event);
            canvas->Event_MouseMove(Whole(at.x), Whole(at.y));
        }
    }
    static void MouseEntered(id self, SEL, id) {
        if (const Ref<Canvas> canvas = Find(self)) canvas->Event_MouseEnter();
    }
    static void MouseExited(id self, SEL, id) {
        if (const Ref<Canvas> canvas = Find(self)) canvas->Event_MouseExit();
    }
    // A key that is not handled goes to NSView's keyDown:, which hands it up the responder chain.
    // Event_KeyUp has no such answer, so a key release that finds its canvas stops there.
    static void KeyDown(id self, SEL cmd, id event) {
        const Ref<Canvas> canvas = Find(self);
        const String key = appkit::FromNSString(Send<id>(event, Sel<"characters">()));
        if (!canvas || !canvas->Event_KeyDown(key)) Inherited(self, cmd, event);
    }
    static void KeyUp(id self, SEL cmd, id event) {
        const Ref<Canvas> canvas = Find(self);
        if (!canvas) return Inherited(self, cmd, event);
        canvas->Event_KeyUp(appkit::FromNSString(Send<id>(event, Sel<"characters">())));
    }

    // The canvases of a window that closes get their Close event.
    static void WindowWillClose(id, SEL, id notification) {
        id window = Send<id>(notification, Sel<"object">());
        // The canvases are gathered first because a Close handler may make or destroy canvases,
        // which would change the registry during the loop. The Refs keep them alive until their
        // events have run; one already being destroyed yields an empty Ref, skipped below.
        std::vector<Ref<Canvas>> closing;
        for (const auto& [view, canvas] : Canvases::All()) {
            if (canvas->TrueWindow() != nullptr && canvas->TrueWindow()->Handle() == window && !canvas->closed_) {
                closing.push_back(Ref<Canvas>(std::static_pointer_cast<Canvas>(canvas->weak_from_this().lock())));
            }
        }
        for (const Ref<Canvas>& canvas : closing) {
            if (!canvas || canvas->closed_) continue;
            // Set before the event, so that a handler which closes the window again does not raise
            // Close twice. The guard around the call keeps one failing handler from stopping the
            // canvases after it.
            canvas->closed_ = true;
            platform::objc::GuardCallback([&] { canvas->Event_Close(); });
        }
    }

    // The static builds the class on the first call only: a class name can be registered just once
    // with the Objective-C runtime.
    static Class ViewClass() {
        static const Class cls = [] {
            platform::objc::ClassBuilder builder(CachedClass<"NSView">(), "HBFCanvasView");
            builder.AddMethod<&Yes>(Sel<"isFlipped">());
            // Not opaque, so AppKit draws what lies behind the view first; the transparent parts
            // of the picture depend on it.
            builder.AddMethod<&No>(Sel<"isOpaque">());
            // A plain NSView refuses to become first responder, and without that no key events
            // would arrive.
            builder.AddMethod<&Yes>(Sel<"acceptsFirstResponder">());
            builder.AddMethod<&DrawRect>(Sel<"drawRect:">());
            builder.AddMethod<&MouseDown>(Sel<"mouseDown:">());
            builder.AddMethod<&MouseDragged>(Sel<"mouseDragged:">());
            builder.AddMethod<&MouseUp>(Sel<"mouseUp:">());
            builder.AddMethod<&MouseMoved>(Sel<"mouseMoved:">());
            builder.AddMethod<&MouseEntered>(Sel<"mouseEntered:">());
            builder.AddMethod<&MouseExited>(Sel<"mouseExited:">());
            builder.AddMethod<&KeyDown>(Sel<"keyDown:">());
            builder.AddMethod<&KeyUp>(Sel<"keyUp:">());
            return builder.Register();
        }();
        return cls;
    }
    // One observer of every window's closing, made with the first canvas.
    static void ObserveWindowClosing() {
        // The notification centre does not retain its observers, so this one is never released.
        static const Immortal<platform::objc::StrongId> observer([] {
            platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HBFCanvasWindowObserver");
            builder.AddMethod<&WindowWillClose>(Sel<"hostbindWindowWillClose:">());
            Class cls = builder.Register();
            auto made = platform::objc::StrongId::Adopt(Send<id>(Send<id>(cls, Sel<"alloc">()), Sel<"init">()));
            id center = Send<id>(CachedClass<"NSNotificationCenter">(), Sel<"defaultCenter">());
            // The nil object subscribes to the closing of all windows; WindowWillClose picks out
            // the canvases of the one that sent it.
            Send<void(id, SEL, id, id)>(center, Sel<"addObserver:selector:name:object:">(), made.Get(),
                                        Sel<"hostbindWindowWillClose:">(),
                                        appkit::Constant("NSWindowWillCloseNotification"), nullptr);
            return made;
        }());
        (void)observer;
    }
    // Runs as the argument of the Control constructor, before any Canvas member exists, so it
    // makes the view without linking it to a canvas. Adopt takes over the reference that alloc and
    // init return.
    static platform::objc::StrongId MakeView() {
        appkit::RequireMainThread("A canvas");
        appkit::EnsureSharedApplication();
        platform::objc::AutoreleasePool pool;
        ObserveWindowClosing();
        return platform::objc::StrongId::Adopt(Send<id(Rect)>(Send<id>(ViewClass(), Sel<"alloc">()),
                                                              Sel<"initWithFrame:">(), appkit::MakeRect(0, 0, 100, 100)));
    }
};

Canvas::Canvas() : Control(CanvasCallbacks::MakeView()) { Canvases::Add(Handle(), this); }

// Unregisters first, so that messages the view still gets during teardown find no canvas.
Canvas::~Canvas() {
    Canvases::Remove(Handle());
    if (trackingTag_ != 0) {
        platform::objc::GuardTeardown(
            [&] { Send<void(NSInteger)>(Handle(), Sel<"removeTrackingRect:">(), trackingTag_); });
    }
}

void Canvas::SetBackdrop(const Ref<Picture>& picture) {
    appkit::RequireMainThread("A canvas");
    backdrop_ = picture;
    Invalidate();
}

void Canvas::Invalidate() {
    appkit::RequireMainThread("A canvas");
    Send<void(BOOL)>(Handle(), Sel<"setNeedsDisplay:">(), YES);
}

void Canvas::Paint() {
    const Rect bounds = Send<Rect>(Handle(), Sel<"bounds">());
    // At least one pixel each way: a width of 100.4 gives 100, while 0.3 rounds to 0 and is raised
    // to 1. The picture is replaced only when the size changes.
    const int64_t width = std::max<int64_t>(1, std::lround(bounds.size.width));
    const int64_t height = std::max<int64_t>(1, std::lround(bounds.size.height));
    if (!surface_ || surface_->Width() != width || surface_->Height() != height) {
        surface_ = New<Picture>(width, height);
    }
    const Ref<Graphics> g = surface_->Graphics();
    // The picture is reused, so the previous paint must be wiped.
    g->ClearRect(0, 0, static_cast<double>(width), static_cast<double>(height));
    if (backdrop_) g->DrawPicture(backdrop_, 0, 0);
    // A failing Paint still leaves what it drew on the screen.
    platform::objc::GuardCallback([&] { Event_Paint(g); });
    // The empty source rectangle stands for the whole image, and respectFlipped keeps it upright
    // in the flipped view.
    Send<void(Rect, Rect, NSUInteger, double, BOOL, id)>(
        surface_->PlatformImage(), Sel<"drawInRect:fromRect:operation:fraction:respectFlipped:hints:">(),
        appkit::MakeRect(0, 0, static_cast<double>(width), static_cast<double>(height)), Rect{},
        NSUInteger{2} /* source over */, 1.0, YES, nullptr);
}

void Canvas::FrameChanged() {
    if (TrueWindow() == nullptr) return;
    // A tracking rectangle does not follow its view, so each new frame replaces the old one. Tag 0
    // means that none is set.
    if (trackingTag_ != 0) Send<void(NSInteger)>(Handle(), Sel<"removeTrackingRect:">(), trackingTag_);
    const Rect bounds = Send<Rect>(Handle(), Sel<"bounds">());
    trackingTag_ = Send<NSInteger(Rect, id, void*, BOOL)>(
        Handle(), Sel<"addTrackingRect:owner:userData:assumeInside:">(), bounds, Handle(), nullptr, NO);
    // Mouse moves reach views only where the window asks for them.
    Send<void(BOOL)>(TrueWindow()->Handle(), Sel<"setAcceptsMouseMovedEvents:">(), YES);
}

// Refresh calls this too, so the flag is what limits Open to one event; it is set first so that a
// handler calling Refresh does not raise it again.
void Canvas::Sync() {
    if (opened_) return;
    opened_ = true;
    platform::objc::GuardCallback([this] { Event_Open(); });
}

}  // namespace framework
