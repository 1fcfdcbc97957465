#include "framework/gui/XdndBridge.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/gui/AppKitSupport.h"
#include "framework/system/FolderItem.h"
#include "platform/gnustep/gui/SideConnectionErrors.h"
#include "platform/objc/StrongId.h"

// After the framework's headers: X11's macros (None, Bool, Status, True,
// False) would rewrite their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include "framework/gui/XSelection.h"
#undef None

extern "C" {
id GSCurrentServer(void);
}

namespace framework::xdnd {

using appkit::NSInteger;
using appkit::NSUInteger;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

constexpr NSUInteger kAppKitDefined = 13;
// GNUstep's GSAppKitSubtype values of the dragging events.
constexpr short kDraggingEnter = 9, kDraggingUpdate = 10, kDraggingExit = 12, kDraggingDrop = 13;

constexpr auto kTypesTimeout = std::chrono::milliseconds(500);
constexpr auto kDataTimeout = std::chrono::milliseconds(2000);

// A connection of the framework's own to the X server of GNUstep's windows:
// the selection's answers come to a window of this connection, so GNUstep's
// event handling never sees (or swallows) them.
class Connection {
public:
    static Connection* Get() {
        static std::unique_ptr<Connection> connection = Open();
        if (connection) platform::gnustep::gui::KeepSideErrorsHandled();
        return connection.get();
    }
    ~Connection() {
        if (window_ != 0) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Atom Intern(const char* name) const { return XInternAtom(display_, name, False); }

    // Whether the window is there (its number may since have been given to
    // another client's window: that one then stands for it).
    bool Exists(::Window window) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, window, &attributes) != 0;
    }

    // The types that the source window offers: its XdndTypeList, else the
    // selection's TARGETS.
    std::vector<Atom> OfferedTypes(::Window source) {
        std::vector<Atom> types;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, source, Intern("XdndTypeList"), 0, 4096, False, XA_ATOM, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr) {
            std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
            if (type == XA_ATOM && format == 32) {
                const auto* atoms = reinterpret_cast<const unsigned long*>(data);
                types.assign(atoms, atoms + count);
            }
        }
        if (!types.empty()) return types;
        if (const auto answer = Convert(Intern("TARGETS"), kTypesTimeout); answer && answer->format == 32) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(answer->bytes.data());
            types.assign(atoms, atoms + answer->bytes.size() / sizeof(unsigned long));
        }
        return types;
    }

    using Answer = xselection::Answer;

    // The XDND selection converted to `target`; nothing when the source
    // refused or did not answer in time.
    std::optional<Answer> Convert(Atom target, std::chrono::milliseconds timeout) {
        return xselection::Convert(display_, window_, Intern("XdndSelection"), target, Intern("HBF_XDND_DATA"),
                                   CurrentTime, timeout);
    }

private:
    Connection(Display* display, ::Window window) : display_(display), window_(window) {}

    static std::unique_ptr<Connection> Open() {
        const char* name = nullptr;
        if (id server = GSCurrentServer()) {
            if (auto* gnustepDisplay = static_cast<Display*>(Send<void*>(server, Sel<"serverDevice">()))) {
                name = DisplayString(gnustepDisplay);
            }
        }
        Display* display = XOpenDisplay(name);
        if (display == nullptr) return nullptr;
        // A drag's source may be gone by the time its messages are handled:
        // the errors of asking about its window are expected.
        platform::gnustep::gui::DropErrorsOf(display);
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        const ::Window window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                                              CopyFromParent, CWEventMask, &attributes);
        return std::unique_ptr<Connection>(new Connection(display, window));
    }

    Display* display_;
    ::Window window_;
};

// The drag that comes from another application, if one is under way, with
// the pasteboard of its own that stands in for the drag pasteboard.
struct Session {
    unsigned long source = 0;
    // Its enter message was handled: a second one from the same window is
    // another drag (a drag that was given up sends nothing more, and the
    // window's number goes to the next client that asks).
    bool entered = false;
    // The source's window was found gone (as the drag began, or at its
    // drop): its messages are left unanswered.
    bool gone = false;
    bool offersFiles = false;
    platform::objc::StrongId pasteboard;
};
Session gSession;

bool IsOwnWindow(unsigned long xWindow) {
    id windows = Send<id>(appkit::SharedApplication(), Sel<"windows">());
    const NSUInteger count = Send<NSUInteger>(windows, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        if (appkit::XWindowOf(Send<id(NSUInteger)>(windows, Sel<"objectAtIndex:">(), i)) == xWindow) return true;
    }
    return false;
}

// Gives the back end's dragging info (GSDragView, whose instance variables
// GNUstep publishes in GNUstepGUI/GSDragView.h) the session's pasteboard.
// Anything declared on the shared drag pasteboard would make GNUstep's
// pasteboard server take the XDND selection from the source for itself.
void UsePasteboard(id pasteboard) {
    if (pasteboard == nullptr) return;
    id info = Send<id>(GSCurrentServer(), Sel<"dragInfo">());
    if (info == nullptr) return;
    Ivar variable = class_getInstanceVariable(object_getClass(info), "dragPasteboard");
    if (variable == nullptr) return;
    id previous = object_getIvar(info, variable);
    if (previous == pasteboard) return;
    object_setIvar(info, variable, Send<id>(pasteboard, Sel<"retain">()));
    Send<void>(previous, Sel<"release">());
}

void End() {
    if (gSession.pasteboard) Send<void>(gSession.pasteboard.Get(), Sel<"releaseGlobally">());
    gSession = Session{};
}

bool WindowExists(unsigned long window) {
    Connection* connection = Connection::Get();
    return connection == nullptr || connection->Exists(window);
}

void Begin(unsigned long source, bool entered) {
    End();
    gSession.source = source;
    gSession.entered = entered;
    // GNUstep's answers go to the source, which may go at any step.
    platform::gnustep::gui::DropErrorsAboutGoneWindow(source);
    if (!WindowExists(source)) {
        gSession.gone = true;
        return;
    }
    if (Connection* connection = Connection::Get()) {
        const Atom uriList = connection->Intern("text/uri-list");
        for (const Atom type : connection->OfferedTypes(source)) {
            if (type == uriList) gSession.offersFiles = true;
        }
    }
    gSession.pasteboard =
        platform::objc::StrongId::Retain(Send<id>(CachedClass<"NSPasteboard">(), Sel<"pasteboardWithUniqueName">()));
    id types = gSession.offersFiles ? appkit::ArrayOf({appkit::Constant("NSFilenamesPboardType")}) : appkit::ArrayOf({});
    Send<NSInteger(id, id)>(gSession.pasteboard.Get(), Sel<"declareTypes:owner:">(), types, nullptr);
    UsePasteboard(gSession.pasteboard.Get());
}

void Deliver() {
    std::vector<std::string> paths;
    if (Connection* connection = Connection::Get()) {
        if (const auto answer = connection->Convert(connection->Intern("text/uri-list"), kDataTimeout);
            answer && answer->format == 8) {
            paths = PathsOfUriList(answer->bytes);
        }
    }
    id names = Send<id>(CachedClass<"NSMutableArray">(), Sel<"array">());
    for (const std::string& path : paths) {
        const auto name = appkit::ToNSString(std::string_view(path));
        Send<void(id)>(names, Sel<"addObject:">(), name.Get());
    }
    Send<BOOL(id, id)>(gSession.pasteboard.Get(), Sel<"setPropertyList:forType:">(), names,
                       appkit::Constant("NSFilenamesPboardType"));
    UsePasteboard(gSession.pasteboard.Get());
}

std::string LocalHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace

namespace {

// The dragging subtype of a foreign drag's event, 0 for any other event.
short ForeignDragSubtype(id event, unsigned long& source) {
    if (Send<NSUInteger>(event, Sel<"type">()) != kAppKitDefined) return 0;
    const short subtype = Send<short>(event, Sel<"subtype">());
    if (subtype != kDraggingEnter && subtype != kDraggingUpdate && subtype != kDraggingExit &&
        subtype != kDraggingDrop) {
        return 0;
    }
    source = static_cast<unsigned long>(Send<NSInteger>(event, Sel<"data1">()));
    if (source == 0 || IsOwnWindow(source)) return 0;  // GNUstep's own drags need no help
    return subtype;
}

}  // namespace

bool BeforeWindowEvent(id, id event) {
    unsigned long source = 0;
    switch (ForeignDragSubtype(event, source)) {
        case kDraggingEnter:
            // Its first position may have begun the drag already.
            if (gSession.source == source && !gSession.entered) {
                gSession.entered = true;
            } else {
                Begin(source, true);
            }
            return false;
        case kDraggingUpdate:
            // A window of that number that is there again is another
            // client's: its drag, whose enter came after this position.
            if (gSession.source != source || (gSession.gone && WindowExists(source))) Begin(source, false);
            if (gSession.gone) return false;
            // The back end set the next drag's enter up as it read it, maybe
            // before this drag's messages were handled.
            UsePasteboard(gSession.pasteboard.Get());
            return true;
        case kDraggingDrop:
            if (gSession.source != source) Begin(source, false);
            // A source gone since can hand over nothing, nor hear the end.
            if (!gSession.gone && !WindowExists(source)) gSession.gone = true;
            if (gSession.gone) return false;
            if (gSession.offersFiles) {
                Deliver();
            } else {
                UsePasteboard(gSession.pasteboard.Get());
            }
            return true;
        default:
            return true;
    }
}

void AfterWindowEvent(id, id event) {
    unsigned long source = 0;
    const short subtype = ForeignDragSubtype(event, source);
    if ((subtype == kDraggingDrop || subtype == kDraggingExit) && gSession.source == source) End();
}

std::vector<std::string> PathsOfUriList(std::string_view uriList) {
    std::vector<std::string> paths;
    const std::string host = LocalHostName();
    size_t start = 0;
    while (start < uriList.size()) {
        size_t end = uriList.find('\n', start);
        if (end == std::string_view::npos) end = uriList.size();
        std::string line(uriList.substr(start, end - start));
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        // The host's own name counts as this host.
        if (!host.empty() && line.rfind("file://" + host + "/", 0) == 0) line.erase(7, host.size());
        if (const Ref<FolderItem> item = GetFolderItem(String(std::move(line), Encodings::None), PathKind::URL)) {
            paths.push_back(item->Path());
        }
    }
    return paths;
}

}  // namespace framework::xdnd
