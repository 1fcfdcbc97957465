// A window manager of the tests' own that writes down what a window
// manager that reads a window's protocols once would go by: each window's
// WM_PROTOCOLS as it asks to be mapped, and every change of them while it
// is mapped. It takes windows on without frames, keeps WM_STATE (normal on
// the map, gone once the window withdraws, as ICCCM asks), answers the
// frame-extents request and closes as openbox does: WM_DELETE_WINDOW to a
// window that lists it, the end of its program's connection for one that
// does not (XKillClient). Announces itself as an EWMH window manager.
//   x_recording_manager <log file>
// Log lines, each written out at once:
//   ready
//   map <window> <atom>...      the window's protocols at its map request
//   change <window> <atom>...   its protocols rewritten while it is mapped
//   killed <window>             a close request ended its program
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

bool otherManager = false;

int NoteError(Display*, XErrorEvent* error) {
    // A window that went before its request was handled; or another
    // window manager when the root's redirection is refused.
    if (error->error_code == BadAccess) otherManager = true;
    return 0;
}

std::vector<Atom> Protocols(Display* display, Window window) {
    Atom* atoms = nullptr;
    int count = 0;
    std::vector<Atom> list;
    if (XGetWMProtocols(display, window, &atoms, &count) != 0 && atoms != nullptr) list.assign(atoms, atoms + count);
    if (atoms != nullptr) XFree(atoms);
    return list;
}

void Write(FILE* log, Display* display, const char* what, Window window, const std::vector<Atom>& atoms) {
    std::string line = std::string(what) + " " + std::to_string(window);
    for (const Atom atom : atoms) {
        char* name = XGetAtomName(display, atom);
        line += " ";
        line += name != nullptr ? name : "?";
        if (name != nullptr) XFree(name);
    }
    std::fprintf(log, "%s\n", line.c_str());
    std::fflush(log);
}

void SetCardinals(Display* display, Window window, const char* property, const std::vector<long>& values) {
    XChangeProperty(display, window, XInternAtom(display, property, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void Announce(Display* display, Window root) {
    const Window check = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
    for (const Window on : {root, check}) {
        XChangeProperty(display, on, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&check), 1);
    }
    const char name[] = "x_recording_manager";
    XChangeProperty(display, check, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
    std::vector<Atom> supported;
    for (const char* atom : {"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_CLOSE_WINDOW", "_NET_WM_STATE",
                             "_NET_WM_DESKTOP", "_NET_CURRENT_DESKTOP", "_NET_NUMBER_OF_DESKTOPS",
                             "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS"}) {
        supported.push_back(XInternAtom(display, atom, False));
    }
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported.data()), static_cast<int>(supported.size()));
    SetCardinals(display, root, "_NET_NUMBER_OF_DESKTOPS", {1});
    SetCardinals(display, root, "_NET_CURRENT_DESKTOP", {0});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: x_recording_manager <log file>\n");
        return 2;
    }
    FILE* log = std::fopen(argv[1], "w");
    Display* display = XOpenDisplay(nullptr);
    if (log == nullptr || display == nullptr) {
        std::fprintf(stderr, "x_recording_manager: no log file or no display\n");
        return 1;
    }
    XSetErrorHandler(&NoteError);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (otherManager) {
        std::fprintf(stderr, "x_recording_manager: another window manager runs\n");
        return 1;
    }
    Announce(display, root);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const Atom closeWindow = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    const Atom requestExtents = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    std::set<Window> mapped;  // asked to be mapped, not withdrawn since
    std::fprintf(log, "ready\n");
    std::fflush(log);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case MapRequest: {
                const Window window = event.xmaprequest.window;
                XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
                Write(log, display, "map", window, Protocols(display, window));
                mapped.insert(window);
                const long normal[2] = {NormalState, 0};
                XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(normal), 2);
                SetCardinals(display, window, "_NET_FRAME_EXTENTS", {0, 0, 0, 0});
                XMapWindow(display, window);
                break;
            }
            case PropertyNotify:
                if (event.xproperty.atom == protocols && mapped.count(event.xproperty.window) != 0) {
                    Write(log, display, "change", event.xproperty.window, Protocols(display, event.xproperty.window));
                }
                break;
            case UnmapNotify:
                // The program's own unmap (or its synthetic one): withdrawn.
                if (mapped.erase(event.xunmap.window) != 0) XDeleteProperty(display, event.xunmap.window, wmState);
                break;
            case DestroyNotify:
                mapped.erase(event.xdestroywindow.window);
                break;
            case ConfigureRequest: {
                XWindowChanges changes{};
                changes.x = event.xconfigurerequest.x;
                changes.y = event.xconfigurerequest.y;
                changes.width = event.xconfigurerequest.width;
                changes.height = event.xconfigurerequest.height;
                changes.border_width = event.xconfigurerequest.border_width;
                changes.sibling = event.xconfigurerequest.above;
                changes.stack_mode = event.xconfigurerequest.detail;
                XConfigureWindow(display, event.xconfigurerequest.window,
                                 static_cast<unsigned>(event.xconfigurerequest.value_mask), &changes);
                break;
            }
            case ClientMessage:
                if (event.xclient.message_type == requestExtents) {
                    SetCardinals(display, event.xclient.window, "_NET_FRAME_EXTENTS", {0, 0, 0, 0});
                } else if (event.xclient.message_type == closeWindow) {
                    const Window window = event.xclient.window;
                    const auto listed = Protocols(display, window);
                    bool asks = false;
                    for (const Atom atom : listed) asks = asks || atom == deleteWindow;
                    if (asks) {
                        XEvent request{};
                        request.xclient.type = ClientMessage;
                        request.xclient.window = window;
                        request.xclient.message_type = protocols;
                        request.xclient.format = 32;
                        request.xclient.data.l[0] = static_cast<long>(deleteWindow);
                        request.xclient.data.l[1] = CurrentTime;
                        XSendEvent(display, window, False, NoEventMask, &request);
                    } else {
                        Write(log, display, "killed", window, {});
                        XKillClient(display, window);
                    }
                }
                break;
            default:
                break;
        }
        XFlush(display);
    }
}
