/*
 * Acts on the X server as a separate client, so tests can read windows, and move, close or focus
 * them, without going through the framework. Each object owns one connection, opened in the
 * constructor and used by all its methods. Xlib buffers requests, so the methods that act on a
 * window end with XSync: the server has then handled the request, though the window's owner sees
 * the result only when it reads its own events.
 */
#include "XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <stdexcept>

namespace guitest {

struct XClient::Connection {
    Display* display;
    ::Window clock = 0;  // for ServerTime, made on first use
};

namespace {

// The items of a property of the given format, as XGetWindowProperty
// hands them over (longs for format 32); empty when absent or of another
// format.
template <class Item>
std::vector<Item> PropertyItems(Display* d, unsigned long window, const char* property, int wantedFormat) {
    XSync(d, False);
    // Zero stands for the root window.
    if (window == 0) window = DefaultRootWindow(d);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    // The length counts 32-bit units, so at most 4096 longs or 16384 bytes are read. An absent
    // property succeeds with format 0, which the format check turns into an empty result.
    if (XGetWindowProperty(d, window, XInternAtom(d, property, False), 0, 4096, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == wantedFormat) {
        const auto* values = reinterpret_cast<const Item*>(data);
        items.assign(values, values + count);
    }
    // Xlib may hand over data of another format too, so it is freed outside the branch that uses
    // it.
    if (data != nullptr) XFree(data);
    return items;
}

}  // namespace

XClient::XClient() : connection_(std::make_unique<Connection>()) {
    connection_->display = XOpenDisplay(nullptr);
    // A constructor that throws is not followed by the destructor, so XCloseDisplay never gets
    // this null pointer.
    if (connection_->display == nullptr) throw std::runtime_error("no X display");
}

// Closing the connection also destroys the clock window, which belongs to it.
XClient::~XClient() { XCloseDisplay(connection_->display); }

XClient::Place XClient::PlaceOf(unsigned long window) {
    Display* d = connection_->display;
    XSync(d, False);
    Place place;
    ::Window child = 0;
    // The window's own corner is translated to the root window. Its attributes would give a place
    // relative to the parent, which may be a window manager's frame.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &place.x, &place.y, &child);
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, window, &attributes);
    place.width = attributes.width;
    place.height = attributes.height;
    return place;
}

void XClient::Move(unsigned long window, int x, int y) {
    XMoveWindow(connection_->display, window, x, y);
    XSync(connection_->display, False);
}

namespace {

// A WM_PROTOCOLS message to the window, as its window manager sends it.
void SendProtocol(Display* d, unsigned long window, const char* protocol, unsigned long time) {
    XClientMessageEvent message;
    std::memset(&message, 0, sizeof message);
    message.type = ClientMessage;
    message.window = window;
    message.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    message.format = 32;
    message.data.l[0] = static_cast<long>(XInternAtom(d, protocol, False));
    message.data.l[1] = static_cast<long>(time);
    // With no event mask, the server delivers the event to the client that created the window,
    // whatever events that client selected.
    XSendEvent(d, window, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
    XSync(d, False);
}

}  // namespace

void XClient::RequestClose(unsigned long window) {
    SendProtocol(connection_->display, window, "WM_DELETE_WINDOW", CurrentTime);
}

void XClient::OfferFocus(unsigned long window, unsigned long time) {
    SendProtocol(connection_->display, window, "WM_TAKE_FOCUS", time);
}

void XClient::SetFocus(unsigned long window, unsigned long time) {
    // The server ignores the request if the time is earlier than the last focus change or later
    // than its own clock.
    XSetInputFocus(connection_->display, window, RevertToParent, time);
    XSync(connection_->display, False);
}

unsigned long XClient::ServerTime() {
    Display* d = connection_->display;
    if (connection_->clock == 0) {
        XSetWindowAttributes attributes{};
        // Property changes must be selected before the append below; otherwise no event would come
        // and the wait would not end.
        attributes.event_mask = PropertyChangeMask;
        attributes.override_redirect = True;
        connection_->clock = XCreateWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                           CWEventMask | CWOverrideRedirect, &attributes);
    }
    // An empty append to a property: its PropertyNotify carries the time.
    XChangeProperty(d, connection_->clock, XInternAtom(d, "HB_TEST_SERVER_TIME", False), XA_STRING, 8,
                    PropModeAppend, nullptr, 0);
    XEvent event;
    // Blocks until the event arrives and takes it off the queue, so the next call waits for its
    // own.
    XWindowEvent(d, connection_->clock, PropertyChangeMask, &event);
    return event.xproperty.time;
}

void XClient::KillClient(unsigned long window) {
    // Ends the whole connection of the client that created the window, not just that window.
    XKillClient(connection_->display, window);
    XSync(connection_->display, False);
}

unsigned long XClient::Root() { return DefaultRootWindow(connection_->display); }

int XClient::Screen() { return DefaultScreen(connection_->display); }

unsigned long XClient::Focus() {
    Display* d = connection_->display;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // Both "no focus" and "focus follows the pointer" come back as 0, since neither names a
    // window.
    return focus == PointerRoot ? 0 : focus;
}

unsigned long XClient::SelectionOwner(const std::string& selection) {
    Display* d = connection_->display;
    return XGetSelectionOwner(d, XInternAtom(d, selection.c_str(), False));
}

std::vector<unsigned long> XClient::Items(unsigned long window, const char* property) {
    // An item of 0xFFFFFFFF arrives as -1 in a 64-bit long; the mask below makes it 4294967295
    // again.
    std::vector<unsigned long> items = PropertyItems<unsigned long>(connection_->display, window, property, 32);
    // Xlib hands 32-bit items over as longs, sign-extended.
    for (unsigned long& item : items) item &= 0xFFFFFFFFUL;
    return items;
}

std::vector<std::string> XClient::AtomNames(unsigned long window, const char* property) {
    std::vector<std::string> names;
    for (const unsigned long atom : Items(window, property)) {
        char* name = XGetAtomName(connection_->display, atom);
        // An atom without a name adds an empty string, so the names keep the positions of the
        // items.
        names.emplace_back(name != nullptr ? name : "");
        if (name != nullptr) XFree(name);
    }
    return names;
}

std::string XClient::Text(unsigned long window, const char* property) {
    const std::vector<char> bytes = PropertyItems<char>(connection_->display, window, property, 8);
    return std::string(bytes.begin(), bytes.end());
}

unsigned long XClient::Pixel(unsigned long window, int x, int y) {
    Display* d = connection_->display;
    XSync(d, False);
    XImage* image = XGetImage(d, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) throw std::runtime_error("no image of the window");
    // Keeps the low 24 bits, so a pixel of 0xFF808080 gives 0x808080.
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFUL;
    XDestroyImage(image);
    return pixel;
}

void XClient::Message(unsigned long window, const char* type, const std::array<long, 5>& data) {
    Display* d = connection_->display;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, type, False);
    event.xclient.format = 32;
    for (size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    // Goes to the root window with the masks a window manager selects there, while the event
    // itself names the window it is about.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(d, False);
}

}  // namespace guitest
