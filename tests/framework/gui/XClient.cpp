#include "XClient.h"

#include <X11/Xlib.h>

#include <cstring>
#include <stdexcept>

namespace guitest {

struct XClient::Connection {
    Display* display;
};

XClient::XClient() : connection_(std::make_unique<Connection>()) {
    connection_->display = XOpenDisplay(nullptr);
    if (connection_->display == nullptr) throw std::runtime_error("no X display");
}

XClient::~XClient() { XCloseDisplay(connection_->display); }

XClient::Place XClient::PlaceOf(unsigned long window) {
    Display* d = connection_->display;
    XSync(d, False);
    Place place;
    ::Window child = 0;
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

void XClient::RequestClose(unsigned long window) {
    Display* d = connection_->display;
    XClientMessageEvent message;
    std::memset(&message, 0, sizeof message);
    message.type = ClientMessage;
    message.window = window;
    message.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    message.format = 32;
    message.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    message.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
    XSync(d, False);
}

}  // namespace guitest
