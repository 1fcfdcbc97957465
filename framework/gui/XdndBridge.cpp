#include "framework/gui/XdndBridge.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/EventLoop.h"
#include "framework/system/FolderItem.h"
#include "framework/system/RunLoopSupport.h"
#include "framework/system/Timer.h"
#include "platform/gnustep/gui/SideConnectionErrors.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"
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

// How long a source may take to list its types (TARGETS) and to hand its
// files over at the drop. Nothing waits for it: the drag's messages are held
// meanwhile, and a source that lets the time pass loses its drag (refused).
constexpr auto kTypesTimeout = std::chrono::milliseconds(500);
constexpr auto kDataTimeout = std::chrono::milliseconds(2000);

void ReadSideConnection();

// -[receivedEvent:type:extra:forMode:] of the side connection's watcher.
void SideConnectionReadable(id, SEL, void*, int, void*, id) {
    platform::objc::GuardCallback([] { ReadSideConnection(); });
}

// A connection of the framework's own to the X server of GNUstep's windows:
// the selection's answers come to windows of this connection, so GNUstep's
// event handling never sees (or swallows) them. The main run loop watches
// it, in the modes of modal loops and of event tracking too, so that an
// answer is read whenever it comes and nobody waits for one.
class Connection {
public:
    // Never closed: the main run loop watches it until the process ends.
    static Connection* Get() {
        static const Immortal<std::unique_ptr<Connection>> connection(Open());
        if (connection.Get()) platform::gnustep::gui::KeepSideErrorsHandled();
        return connection.Get().get();
    }
    ~Connection() { XCloseDisplay(display_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* XDisplay() const { return display_; }
    Atom Intern(const char* name) const { return XInternAtom(display_, name, False); }

    // Whether the window is there (its number may since have been given to
    // another client's window: that one then stands for it).
    bool Exists(::Window window) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, window, &attributes) != 0;
    }

    // Whether the window is there; if it is, its end is told on this
    // connection from now on (DestroyNotify), before any window that takes
    // its number can exist.
    bool Watch(::Window window) {
        if (window != DefaultRootWindow(display_)) XSelectInput(display_, window, StructureNotifyMask);
        return Exists(window);
    }
    void Unwatch(::Window window) {
        if (window != DefaultRootWindow(display_)) XSelectInput(display_, window, NoEventMask);
        XFlush(display_);
    }

    // Whether the window owns the XDND selection, as a drag's source does:
    // another client's messages naming it get no data of a drag under way
    // elsewhere.
    bool OwnsSelection(::Window source) {
        return XGetSelectionOwner(display_, Intern("XdndSelection")) == source;
    }

    // The types that the source window lists in its XdndTypeList; empty
    // when it lists none.
    std::vector<Atom> TypeList(::Window source) {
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
        return types;
    }

    // A window for the answer to one conversion: the answer to a conversion
    // that was given up goes to a window of its own, never into a later
    // drag's.
    ::Window NewRequestor() {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        return XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                             CWEventMask, &attributes);
    }
    void Discard(::Window requestor) {
        XDestroyWindow(display_, requestor);
        XFlush(display_);
    }

private:
    explicit Connection(Display* display) : display_(display) {}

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
        auto connection = std::unique_ptr<Connection>(new Connection(display));
        // The watcher lives as long as the process, as the main run loop does.
        static const Immortal<platform::objc::StrongId> watcher(runloop_detail::NewInstance(
            runloop_detail::MakeClass("HBFXdndAnswerWatcher", Sel<"receivedEvent:type:extra:forMode:">(),
                                      platform::objc::Implementation<&SideConnectionReadable>(),
                                      platform::objc::MethodTypes<decltype(&SideConnectionReadable)>())));
        id loop = Send<id>(CachedClass<"NSRunLoop">(), Sel<"mainRunLoop">());
        id modes = runloop_detail::ActiveModes().Get();
        const auto count = Send<NSUInteger>(modes, Sel<"count">());
        constexpr int kReadableDescriptor = 0;  // GNUstep's ET_RDESC
        for (NSUInteger i = 0; i < count; ++i) {
            Send<void(void*, int, id, id)>(loop, Sel<"addEvent:type:watcher:forMode:">(),
                                           reinterpret_cast<void*>(static_cast<intptr_t>(ConnectionNumber(display))),
                                           kReadableDescriptor, watcher->Get(),
                                           Send<id(NSUInteger)>(modes, Sel<"objectAtIndex:">(), i));
        }
        return connection;
    }

    Display* display_;
};

// What a drag waits for from its source.
enum class Awaiting { Nothing, Types, Files };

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
    // The dropped files are on the pasteboard: the drop goes to AppKit.
    bool delivered = false;
    platform::objc::StrongId pasteboard;  // once the types are known
    // The conversion under way and the drag's messages held until it ends:
    // the last position (its XdndStatus tells the source whether the files
    // are welcome, which only the types tell) and the drop.
    Awaiting awaiting = Awaiting::Nothing;
    ::Window requestor = 0;
    std::optional<xselection::Reading> reading;
    platform::objc::StrongId heldPosition, heldDrop;
};
// The drag under way, and below the conversions given up: never destroyed,
// as the connection's watcher and the deadline's timer may run until the
// process ends.
Immortal<Session> gSessionHeld;
Session& gSession = gSessionHeld.Get();

// Conversions given up (their drag ended, or the time ran out): each keeps
// its window until the owner's answer came and was dropped. An owner that
// answered late wrote to a window that was gone, and one on Xlib's default
// error handler died of the BadWindow, its drag with it (a busy program's
// queue starts many drags at once and gives up all but the last). A source
// that floods the window with drags and answers none gets no more than
// kLeftovers of them kept: the oldest goes first.
struct Leftover {
    ::Window requestor;
    xselection::Reading reading;
};
constexpr size_t kLeftovers = 16;
Immortal<std::deque<Leftover>> gLeftoversHeld;
std::deque<Leftover>& gLeftovers = gLeftoversHeld.Get();

void DiscardLeftover(std::deque<Leftover>::iterator leftover) {
    if (Connection* connection = Connection::Get()) connection->Discard(leftover->requestor);
    gLeftovers.erase(leftover);
}

void TimeRanOut();

// The end of a conversion's time, one for the process (one drag at a time).
framework::Timer& Deadline() {
    static framework::Immortal<Ref<framework::Timer>> timer([] {
        Ref<framework::Timer> made = New<framework::Timer>();
        made->SetActionHandler([](framework::Timer&) { TimeRanOut(); });
        return made;
    }());
    return *timer.Get();
}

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

// Ends the conversion under way, if any; its answer, should it still come,
// is taken and dropped.
void StopWaiting() {
    if (gSession.awaiting == Awaiting::Nothing) return;
    Deadline().SetMode(framework::Timer::ModeOff);
    if (gSession.reading && !gSession.reading->Finished()) {
        gSession.reading->Discard();
        gLeftovers.push_back(Leftover{gSession.requestor, std::move(*gSession.reading)});
        if (gLeftovers.size() > kLeftovers) DiscardLeftover(gLeftovers.begin());
    } else if (Connection* connection = Connection::Get()) {
        connection->Discard(gSession.requestor);
    }
    gSession.reading.reset();
    gSession.requestor = 0;
    gSession.awaiting = Awaiting::Nothing;
}

// The drag's messages held so far are dropped unanswered.
void End() {
    StopWaiting();
    if (gSession.source != 0 && !gSession.gone) {
        if (Connection* connection = Connection::Get()) connection->Unwatch(gSession.source);
    }
    if (gSession.pasteboard) Send<void>(gSession.pasteboard.Get(), Sel<"releaseGlobally">());
    gSession = Session{};
}

bool WindowExists(unsigned long window) {
    Connection* connection = Connection::Get();
    return connection == nullptr || connection->Exists(window);
}

// Asks the source for `target` of the XDND selection; the drag's messages
// wait for the answer, or for the time to pass.
void StartWaiting(Connection& connection, Awaiting what, const char* target, std::chrono::milliseconds timeout) {
    gSession.awaiting = what;
    gSession.requestor = connection.NewRequestor();
    gSession.reading.emplace(connection.XDisplay(), gSession.requestor, connection.Intern("XdndSelection"),
                             connection.Intern(target), connection.Intern("HBF_XDND_DATA"), CurrentTime);
    Deadline().SetPeriod(timeout.count());
    Deadline().SetMode(framework::Timer::ModeSingle);
}

// The drag's pasteboard, holding file names when the source offers them.
void TypesKnown(const std::vector<Atom>& types) {
    if (Connection* connection = Connection::Get()) {
        const Atom uriList = connection->Intern("text/uri-list");
        gSession.offersFiles = std::find(types.begin(), types.end(), uriList) != types.end();
    }
    gSession.pasteboard =
        platform::objc::StrongId::Retain(Send<id>(CachedClass<"NSPasteboard">(), Sel<"pasteboardWithUniqueName">()));
    id declared =
        gSession.offersFiles ? appkit::ArrayOf({appkit::Constant("NSFilenamesPboardType")}) : appkit::ArrayOf({});
    Send<NSInteger(id, id)>(gSession.pasteboard.Get(), Sel<"declareTypes:owner:">(), declared, nullptr);
    UsePasteboard(gSession.pasteboard.Get());
}

void Begin(unsigned long source, bool entered) {
    End();
    gSession.source = source;
    gSession.entered = entered;
    // GNUstep's answers go to the source, which may go at any step.
    platform::gnustep::gui::DropErrorsAboutGoneWindow(source);
    Connection* connection = Connection::Get();
    if (connection != nullptr && !connection->Watch(source)) {
        gSession.gone = true;
        return;
    }
    if (connection == nullptr || !connection->OwnsSelection(source)) return TypesKnown({});
    // Its XdndTypeList, else the selection's TARGETS, asked once a drag.
    if (const std::vector<Atom> types = connection->TypeList(source); !types.empty()) return TypesKnown(types);
    StartWaiting(*connection, Awaiting::Types, "TARGETS", kTypesTimeout);
}

// The dropped files on the drag's pasteboard (none when the source gave
// nothing usable).
void Deliver(const std::optional<xselection::Answer>& answer) {
    std::vector<std::string> paths;
    if (answer && answer->format == 8) paths = PathsOfUriList(answer->bytes);
    id names = Send<id>(CachedClass<"NSMutableArray">(), Sel<"array">());
    for (const std::string& path : paths) {
        const auto name = appkit::ToNSString(std::string_view(path));
        Send<void(id)>(names, Sel<"addObject:">(), name.Get());
    }
    Send<BOOL(id, id)>(gSession.pasteboard.Get(), Sel<"setPropertyList:forType:">(), names,
                       appkit::Constant("NSFilenamesPboardType"));
    UsePasteboard(gSession.pasteboard.Get());
    gSession.delivered = true;
}

// The held messages go to AppKit again, in the order the source sent them,
// before anything that came after them.
void ReleaseHeld() {
    const platform::objc::StrongId position = std::move(gSession.heldPosition);
    const platform::objc::StrongId drop = std::move(gSession.heldDrop);
    id app = appkit::SharedApplication();
    if (drop) Send<void(id, BOOL)>(app, Sel<"postEvent:atStart:">(), drop.Get(), YES);
    if (position) Send<void(id, BOOL)>(app, Sel<"postEvent:atStart:">(), position.Get(), YES);
    // The loop may be waiting for X input already: it looks again.
    if (drop || position) eventloop::Wake();
}

// The conversion under way ended: answered, refused or given up
// (nothing).
void Finish(const std::optional<xselection::Answer>& answer) {
    const Awaiting what = gSession.awaiting;
    StopWaiting();
    if (what == Awaiting::Types) {
        std::vector<Atom> types;
        if (answer && answer->format == 32) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(answer->bytes.data());
            types.assign(atoms, atoms + answer->bytes.size() / sizeof(unsigned long));
        }
        TypesKnown(types);
    } else if (what == Awaiting::Files) {
        Deliver(answer);
    }
    ReleaseHeld();
}

// The source's window went while its drag waited for an answer: what is
// held of the drag is dropped unanswered, and the next message that names
// its number is another client's drag. Taken for this drag's, it was held
// until this one's time ran out and refused with it (a drag begun half a
// second after a source went at its first position, on a loaded machine).
// Files handed over before it went are dropped still.
void SourceGone(unsigned long window) {
    if (gSession.source != window || gSession.gone || gSession.delivered) return;
    gSession.gone = true;
    StopWaiting();
    gSession.heldPosition = {};
    gSession.heldDrop = {};
}

// The ends of source windows told so far, before a drag's message is
// handled; the other events wait for ReadSideConnection, which hands held
// messages back in their order.
void TakeSourceEnds() {
    Connection* connection = Connection::Get();
    if (connection == nullptr) return;
    XEvent event;
    while (XCheckTypedEvent(connection->XDisplay(), DestroyNotify, &event)) SourceGone(event.xdestroywindow.window);
}

// Takes every event of the side connection, also those that a request read
// into Xlib's queue (the descriptor then stays quiet).
void ReadSideConnection() {
    Connection* connection = Connection::Get();
    if (connection == nullptr) return;
    Display* display = connection->XDisplay();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify) {
            SourceGone(event.xdestroywindow.window);
            continue;
        }
        if (!gSession.reading || !gSession.reading->Take(event)) {
            const auto leftover = std::find_if(gLeftovers.begin(), gLeftovers.end(),
                                               [&event](Leftover& l) { return l.reading.Take(event); });
            if (leftover != gLeftovers.end() && leftover->reading.Finished()) DiscardLeftover(leftover);
            continue;
        }
        if (gSession.reading->Finished()) {
            Finish(gSession.reading->TakeResult());
        } else {
            Deadline().Reset();  // a part of a large answer: the source is at work
        }
    }
}

void TimeRanOut() {
    if (gSession.awaiting != Awaiting::Nothing) Finish(std::nullopt);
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
    const short subtype = ForeignDragSubtype(event, source);
    // Answers that requests of this event read into Xlib's queue are taken
    // once it is handled.
    struct ReadAfter {
        bool active;
        ~ReadAfter() {
            if (active) platform::objc::GuardCallback([] { ReadSideConnection(); });
        }
    } readAfter{subtype != 0};
    if (subtype != 0) TakeSourceEnds();
    // A drop held (or its files awaited) ends the source's drag: what the
    // same window sends next begins another.
    const bool dropped = gSession.heldDrop || gSession.awaiting == Awaiting::Files || gSession.delivered;
    switch (subtype) {
        case kDraggingEnter:
            // A drag begins with its first position, which the back end
            // delivers before the enter. The enter of another window may
            // come later still, after the positions of drags that came
            // after it (the back end's setup of the first foreign drag
            // waits for the pasteboard server while it reads on): it
            // begins nothing, or a source that sent many would end each
            // drag behind it. A second enter of the drag's window is
            // another drag.
            if (gSession.source != source) return false;
            if (!gSession.entered && !dropped) {
                gSession.entered = true;
            } else {
                Begin(source, true);
            }
            return false;
        case kDraggingUpdate:
            // A window of that number that is there again is another
            // client's: its drag, whose enter came after this position.
            if (gSession.source != source || dropped || (gSession.gone && WindowExists(source))) {
                Begin(source, false);
            }
            if (gSession.gone) return false;
            if (gSession.awaiting != Awaiting::Nothing) {
                // Answered once the types are known; a later position of
                // the source stands for this one.
                gSession.heldPosition = platform::objc::StrongId::Retain(event);
                return false;
            }
            // The back end set the next drag's enter up as it read it, maybe
            // before this drag's messages were handled.
            UsePasteboard(gSession.pasteboard.Get());
            return true;
        case kDraggingDrop:
            if (gSession.source != source) Begin(source, false);
            if (gSession.heldDrop || gSession.awaiting == Awaiting::Files) return false;  // one drop a drag
            // A source gone since can hand over nothing, nor hear the end;
            // files it handed over before it went are dropped still.
            if (!gSession.gone && !gSession.delivered && !WindowExists(source)) gSession.gone = true;
            if (gSession.gone) return false;
            if (gSession.awaiting == Awaiting::Types) {
                gSession.heldDrop = platform::objc::StrongId::Retain(event);
                return false;
            }
            if (gSession.offersFiles && !gSession.delivered) {
                if (Connection* connection = Connection::Get(); connection && connection->OwnsSelection(source)) {
                    gSession.heldDrop = platform::objc::StrongId::Retain(event);
                    StartWaiting(*connection, Awaiting::Files, "text/uri-list", kDataTimeout);
                    return false;
                }
                Deliver(std::nullopt);
            }
            UsePasteboard(gSession.pasteboard.Get());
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
