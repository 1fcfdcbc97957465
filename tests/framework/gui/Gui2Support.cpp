/*
 * Sends synthetic mouse and key events through AppKit and reads back what windows and views show.
 * Click and PressKey each build a pair of NSEvents and hand them to PostAndDispatch, which queues
 * them and runs a small fetch-and-send loop until a mark of its own comes back. The X functions
 * each open their own connection to the server, and all but HoldXConnection close it before they
 * return. XWindowAt and XWindowsShown share one walk over the root window's children and differ in
 * the callback they pass. CaptureView stays out of Xlib and lets AppKit read the focused view.
 */
#include "Gui2Support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

#include "framework/gui/AppKitSupport.h"
#include "platform/objc/AutoreleasePool.h"

namespace guitest {

using framework::appkit::NSInteger;
using framework::appkit::NSUInteger;
using framework::appkit::Point;
using framework::appkit::Rect;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

constexpr NSUInteger kLeftMouseDown = 1, kLeftMouseUp = 2, kKeyDown = 10, kKeyUp = 11;

id MouseEvent(const framework::Window& window, NSUInteger type, double x, double y) {
    // Callers count y from the top, AppKit from the bottom, hence the flip: in a window of height
    // 200, y = 32 becomes 168.
    return Send<id(NSUInteger, Point, NSUInteger, double, NSInteger, id, NSInteger, NSInteger, float)>(
        CachedClass<"NSEvent">(),
        Sel<"mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:clickCount:pressure:">(),
        type, Point{x, window.Height() - y}, 0, 0.0, Send<NSInteger>(window.Handle(), Sel<"windowNumber">()), nullptr,
        0, 1, 1.0f);
}

id KeyEvent(const framework::Window& window, NSUInteger type, const std::string& characters) {
    const auto text = framework::appkit::ToNSString(std::string_view(characters));
    // The same text serves as characters with and without modifiers, as the flags are 0. The key
    // code is 0 for every key, so a receiver can tell keys apart by their characters only.
    return Send<id(NSUInteger, Point, NSUInteger, double, NSInteger, id, id, id, BOOL, unsigned short)>(
        CachedClass<"NSEvent">(),
        Sel<"keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:"
            "charactersIgnoringModifiers:isARepeat:keyCode:">(),
        type, Point{}, 0, 0.0, Send<NSInteger>(window.Handle(), Sel<"windowNumber">()), nullptr, text.Get(),
        text.Get(), NO, static_cast<unsigned short>(0));
}

// Posts the events, then hands the application every queued event up to a
// mark of our own, as its loop would: controls that track the mouse or read
// the current event find things as with a user's input.
void PostAndDispatch(std::initializer_list<id> events) {
    constexpr NSUInteger kApplicationDefined = 15;
    // A label only: the loop below knows the mark by object identity, not by this subtype.
    constexpr short kMark = 4242;
    id app = framework::appkit::SharedApplication();
    // Appending (atStart is NO) keeps the given order and lets events that were already queued go
    // first.
    for (id event : events) Send<void(id, BOOL)>(app, Sel<"postEvent:atStart:">(), event, NO);
    id mark = Send<id(NSUInteger, Point, NSUInteger, double, NSInteger, id, short, NSInteger, NSInteger)>(
        CachedClass<"NSEvent">(),
        Sel<"otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:">(),
        kApplicationDefined, Point{}, 0, 0.0, 0, nullptr, kMark, 0, 0);
    Send<void(id, BOOL)>(app, Sel<"postEvent:atStart:">(), mark, NO);
    // Two limits end the loop if the mark does not come back, for example because a control's own
    // tracking loop took it: a fetch waits at most 2 seconds, and at most 1000 events are handled.
    for (int i = 0; i < 1000; ++i) {
        id event = Send<id(NSUInteger, id, id, BOOL)>(
            app, Sel<"nextEventMatchingMask:untilDate:inMode:dequeue:">(), ~NSUInteger{0},
            Send<id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSinceNow:">(), 2.0),
            framework::appkit::Constant("NSDefaultRunLoopMode"), YES);
        // Null means that the wait ran out. The mark is dropped here and not sent on.
        if (event == nullptr || event == mark) return;
        Send<void(id)>(app, Sel<"sendEvent:">(), event);
    }
}

}  // namespace

void Click(const framework::Window& window, double x, double y) {
    platform::objc::AutoreleasePool pool;
    // Both events are built before either is dispatched, so the window's height and number are
    // read while it still exists, even if the button-down's handler closes and drops it.
    PostAndDispatch({MouseEvent(window, kLeftMouseDown, x, y), MouseEvent(window, kLeftMouseUp, x, y)});
}

void PressKey(const framework::Window& window, const std::string& characters) {
    platform::objc::AutoreleasePool pool;
    PostAndDispatch({KeyEvent(window, kKeyDown, characters), KeyEvent(window, kKeyUp, characters)});
}

void WarpPointer(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) throw std::runtime_error("no X display");
    // With None as the source window the move is unconditional, and x and y are absolute in the
    // root window.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    // Waits until the server has carried out the move, so the pointer is in place when the caller
    // goes on.
    XSync(display, False);
    XCloseDisplay(display);
}

namespace {
struct Connection {
    Display* display = XOpenDisplay(nullptr);
    Connection() {
        // Throwing here means the destructor does not run, so XCloseDisplay is not called with
        // null.
        if (display == nullptr) throw std::runtime_error("no X display");
    }
    ~Connection() { XCloseDisplay(display); }
};
// Windows of other clients may go at any moment: a request about one that
// went must not end the test process (Xlib's own handler exits).
class IgnoreXErrors {
public:
    // Xlib has one error handler for the whole process, so errors on other connections are
    // swallowed too while this object lives. Keep its scope short.
    IgnoreXErrors() : previous_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
    ~IgnoreXErrors() { XSetErrorHandler(previous_); }
    IgnoreXErrors(const IgnoreXErrors&) = delete;
    IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

private:
    XErrorHandler previous_;
};

}  // namespace

XScreens XScreenInfo() {
    const Connection x;
    return XScreens{ScreenCount(x.display), DisplayWidth(x.display, 0), DisplayHeight(x.display, 0)};
}

double XWindowOpacity(unsigned long window) {
    const Connection x;
    const Atom opacity = XInternAtom(x.display, "_NET_WM_WINDOW_OPACITY", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display, window, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success) {
        return -1;
    }
    // Without the property a window is opaque. Xlib hands 32-bit items over
    // as longs.
    double result = 1;
    // A missing property comes back as success with format 0 and count 0, which leaves the result
    // at 1.
    if (count == 1 && format == 32) {
        // The mask keeps the 32 bits that count where a long has 64. A value of 0x7FFFFFFF gives
        // about 0.5, 0xFFFFFFFF gives exactly 1.
        result = static_cast<double>(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFu) / 0xFFFFFFFFu;
    }
    if (data != nullptr) XFree(data);
    return result;
}

framework::Ref<framework::Picture> XWindowPixels(unsigned long window) {
    const Connection x;
    // Declared after the connection and so destroyed before it: the previous handler is back by
    // the time the connection closes.
    const IgnoreXErrors ignore;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x.display, window, &attributes) == 0 || attributes.map_state != IsViewable) return nullptr;
    // The server refuses this for a window that lies partly off the screen; with the error
    // ignored, the image is null and the caller gets Nil.
    XImage* image = XGetImage(x.display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    // Brings in any error still on its way while the ignoring handler is in place.
    XSync(x.display, False);
    if (image == nullptr) return nullptr;
    // A true-colour visual: each channel is a run of bits of the pixel.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        // Without this test an empty mask would make __builtin_ctzl undefined and the division
        // below one by zero.
        if (mask == 0) return uint8_t{0};
        const unsigned long value = (pixel & mask) >> __builtin_ctzl(mask);
        const unsigned long top = mask >> __builtin_ctzl(mask);
        // Scales the channel's own range to 0..255. For the mask 0xF800 the shift is 11 and top is
        // 31, so a value of 16 becomes 16 * 255 / 31 = 131.
        return static_cast<uint8_t>(value * 255 / top);
    };
    auto picture = framework::New<framework::Picture>(attributes.width, attributes.height);
    for (int row = 0; row < attributes.height; ++row) {
        for (int column = 0; column < attributes.width; ++column) {
            const unsigned long p = XGetPixel(image, column, row);
            picture->SetPixel(column, row,
                              framework::Color(channel(p, image->red_mask), channel(p, image->green_mask),
                                               channel(p, image->blue_mask)));
        }
    }
    XDestroyImage(image);
    return picture;
}

std::shared_ptr<void> HoldXConnection() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) throw std::runtime_error("no X display");
    // The deleter closes the connection when the last copy of the pointer goes.
    return std::shared_ptr<void>(display, [](void* d) { XCloseDisplay(static_cast<Display*>(d)); });
}

namespace {

// Calls `each` with every top-level window that is on the screen, with its
// place and size, until it answers true; answers that window, else 0.
template <class Each>
unsigned long FindShownWindow(Each each) {
    const Connection x;
    const IgnoreXErrors ignore;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The children come in stacking order, bottom first, so of several matching windows the lowest
    // is found.
    if (XQueryTree(x.display, DefaultRootWindow(x.display), &root, &parent, &children, &count) == 0) return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a{};
        // A window can vanish between the listing and this request; it is then skipped and the
        // walk goes on.
        if (XGetWindowAttributes(x.display, children[i], &a) == 0) continue;
        if (a.map_state == IsViewable && each(a)) found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

unsigned long XWindowAt(int left, int top, int width, int height) {
    return FindShownWindow([&](const XWindowAttributes& a) {
        return a.x == left && a.y == top && a.width == width && a.height == height;
    });
}

std::string XWindowsShown() {
    std::string list;
    FindShownWindow([&](const XWindowAttributes& a) {
        list += (list.empty() ? "" : ", ") + std::to_string(a.width) + "x" + std::to_string(a.height) + " at " +
                std::to_string(a.x) + "," + std::to_string(a.y);
        // Refusing every window keeps the walk from stopping early, so the list is complete.
        return false;
    });
    return list.empty() ? "none" : list;
}

framework::Ref<framework::Picture> CaptureView(id view) {
    platform::objc::AutoreleasePool pool;
    const Rect bounds = Send<Rect>(view, Sel<"bounds">());
    // The order matters: the view draws first, then takes the focus, because
    // initWithFocusedViewRect: reads the pixels of whichever view has it.
    Send<void>(view, Sel<"display">());
    Send<void>(view, Sel<"lockFocus">());
    // The result of alloc and init is already owned, so it is adopted. It must outlive the loop
    // below, which reads from its bitmap.
    const auto rep = platform::objc::StrongId::Adopt(Send<id(Rect)>(
        Send<id>(CachedClass<"NSBitmapImageRep">(), Sel<"alloc">()), Sel<"initWithFocusedViewRect:">(), bounds));
    Send<void>(view, Sel<"unlockFocus">());
    const auto width = Send<NSInteger>(rep.Get(), Sel<"pixelsWide">());
    const auto height = Send<NSInteger>(rep.Get(), Sel<"pixelsHigh">());
    const auto stride = Send<NSInteger>(rep.Get(), Sel<"bytesPerRow">());
    const auto samples = Send<NSInteger>(rep.Get(), Sel<"samplesPerPixel">());
    const auto* data = static_cast<const unsigned char*>(Send<void*>(rep.Get(), Sel<"bitmapData">()));
    auto picture = framework::New<framework::Picture>(width, height);
    for (NSInteger y = 0; y < height; ++y) {
        for (NSInteger x = 0; x < width; ++x) {
            // Rows may be padded, so the offset uses the stride: with 304 bytes per row and 4
            // samples, column 5 of row 2 starts at 628. This counts on interleaved one-byte
            // samples, red, green and blue first; a fourth is passed over.
            const unsigned char* p = data + y * stride + x * samples;
            picture->SetPixel(x, y, framework::Color(p[0], p[1], p[2]));
        }
    }
    return picture;
}

}  // namespace guitest
