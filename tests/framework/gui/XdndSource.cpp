/*
 * Plays the source side of XDND on X connections of its own, in two forms. One goes through a
 * single drag on the calling thread: it sends enter and position, then handles events, where the
 * target's first status decides between drop and leave and selection requests are answered as they
 * come. The other sends a whole batch of messages at construction and then leaves its connection
 * to a background thread. Both claim the XdndSelection before their first message, since a target
 * may ask for the data as soon as it hears of the drag.
 */
#include "XdndSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/XSelectionReply.h"

namespace guitest {

namespace {

constexpr long kOurVersion = 5;

// One drag, for one call of Run. outcome_ fills up step by step and every exit returns it as it
// stands, so what was learned before a failure or timeout is kept.
class Source {
public:
    explicit Source(const XdndDrag& drag) : drag_(drag), display_(XOpenDisplay(nullptr)) {}
    ~Source() {
        if (display_ == nullptr) return;
        if (window_ != 0) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    XdndOutcome Run() {
        if (display_ == nullptr) return Fail("no display");
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        // Must come before ServerTime, which blocks until a PropertyNotify arrives; without this
        // mask it would wait for ever.
        XSelectInput(display_, window_, PropertyChangeMask);
        const Time now = ServerTime();
        outcome_.targetVersion = AwareVersion();
        if (outcome_.targetVersion == 0) return Fail("the target is not XDND-aware");
        const long version = std::min<long>(kOurVersion, outcome_.targetVersion);

        std::vector<Atom> types;
        for (const auto& offer : drag_.offers) types.push_back(Intern(offer.first.c_str()));
        // XdndEnter has room for three types only. With more, the full list goes in the property,
        // written before the message so that the target finds it.
        if (types.size() > 3) {
            XChangeProperty(display_, window_, Intern("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
        }
        XSetSelectionOwner(display_, Intern("XdndSelection"), window_, now);

        // The top byte of the second item is the version and bit 0 announces the type list
        // property: version 5 with four types gives 0x05000001.
        long enter[5] = {static_cast<long>(window_), (version << 24) | (types.size() > 3 ? 1 : 0), 0, 0, 0};
        for (size_t i = 0; i < types.size() && i < 3; ++i) enter[2 + i] = static_cast<long>(types[i]);
        Send("XdndEnter", enter);
        if (drag_.vanish == XdndVanish::AfterEnter) return Vanish();
        // The third item packs x in the high 16 bits and y in the low: 300, 200 gives 0x012C00C8.
        // The mask keeps a negative y from overwriting x.
        long position[5] = {static_cast<long>(window_), 0, (long(drag_.rootX) << 16) | (drag_.rootY & 0xFFFF),
                            static_cast<long>(now), static_cast<long>(Intern("XdndActionCopy"))};
        Send("XdndPosition", position);
        if (drag_.vanish == XdndVanish::AfterPosition) return Vanish();

        // One deadline covers the wait for both the status and the finish; an answer does not
        // start it again.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(long(drag_.timeoutSeconds * 1000));
        bool answered = false;
        while (!outcome_.finished && NextEvent(deadline)) {
            XEvent event;
            XNextEvent(display_, &event);
            // Requests are served before the status as well, since a target may look at the data
            // while it decides. Answering TARGETS alone does not count as handing data over.
            if (event.type == SelectionRequest) {
                if (Serve(event.xselectionrequest) && drag_.vanish == XdndVanish::BeforeFinished) return Vanish();
            } else if (event.type == SelectionClear) {
                outcome_.lostSelection = true;
            } else if (event.type == ClientMessage && event.xclient.message_type == Intern("XdndStatus")) {
                // Only the first status counts, so the drop is sent at most once however many
                // follow.
                if (answered) continue;
                answered = true;
                outcome_.accepted = (event.xclient.data.l[1] & 1) != 0;
                long message[5] = {static_cast<long>(window_), 0, static_cast<long>(now), 0, 0};
                if (outcome_.accepted && drag_.vanish == XdndVanish::AfterLeave) {
                    Send("XdndLeave", message);
                    return Vanish();
                }
                if (outcome_.accepted) {
                    outcome_.dropped = true;
                    Send("XdndDrop", message);
                    if (drag_.vanish == XdndVanish::AfterDrop) return Vanish();
                } else {
                    Send("XdndLeave", message);
                    return outcome_;
                }
            } else if (event.type == ClientMessage && event.xclient.message_type == Intern("XdndFinished")) {
                outcome_.finished = true;
            }
        }
        // A timeout after the drop leaves the error empty; the caller tells it by dropped being
        // true and finished false.
        if (!answered) outcome_.error = "no XdndStatus from the target";
        return outcome_;
    }

private:
    XdndOutcome Fail(std::string why) {
        outcome_.error = std::move(why);
        return outcome_;
    }

    Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

    // The window goes, and with it the XdndSelection; once the server has
    // done so, the connection closes.
    XdndOutcome Vanish() {
        XDestroyWindow(display_, window_);
        window_ = 0;
        XSync(display_, False);
        outcome_.vanished = true;
        return outcome_;
    }

    // Gets a real server timestamp: changing a property, even to zero bytes, makes the server send
    // a PropertyNotify stamped with its time. Events that arrive before it are thrown away, so
    // this must run before the drag starts.
    Time ServerTime() {
        XChangeProperty(display_, window_, Intern("HB_TEST_TIME"), XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(""), 0);
        XEvent event;
        for (;;) {
            XNextEvent(display_, &event);
            if (event.type == PropertyNotify) return event.xproperty.time;
        }
    }

    int AwareVersion() {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        int version = 0;
        // Asks for one 32-bit item of type ATOM. A missing property or one of another type yields
        // no items, and the version stays 0.
        if (XGetWindowProperty(display_, drag_.target, Intern("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr) {
            if (count == 1) version = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return version;
    }

    void Send(const char* type, const long (&data)[5]) {
        XClientMessageEvent message;
        std::memset(&message, 0, sizeof message);
        message.type = ClientMessage;
        message.display = display_;
        message.window = drag_.target;
        message.message_type = Intern(type);
        message.format = 32;
        for (int i = 0; i < 5; ++i) message.data.l[i] = data[i];
        // With an empty event mask the server delivers the message to the client that created the
        // target window, whatever events it selected.
        XSendEvent(display_, drag_.target, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
        XFlush(display_);
    }

    // True when it served one of the offered types' data.
    bool Serve(const XSelectionRequestEvent& request) {
        // 0 is None, the sign of a refused conversion; it is replaced only once a property has
        // been written for the requestor.
        Atom answered = 0;
        char* name = XGetAtomName(display_, request.target);
        const std::string target = name ? name : "";
        if (name) XFree(name);
        outcome_.requested.push_back(target);
        if (target == "TARGETS") {
            std::vector<Atom> types{Intern("TARGETS")};
            for (const auto& offer : drag_.offers) types.push_back(Intern(offer.first.c_str()));
            XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
            answered = request.property;
        }
        bool served = false;
        for (const auto& offer : drag_.offers) {
            // TARGETS is skipped so that the result is true only for real data. If two offers
            // share a type, the later one's data replaces the earlier's.
            if (target == "TARGETS" || offer.first != target) continue;
            XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offer.second.data()),
                            static_cast<int>(offer.second.size()));
            answered = request.property;
            served = true;
        }
        testsupport::AnswerSelectionRequest(display_, request, answered);
        return served;
    }

    // Waits until an event is queued or the deadline passes. XPending goes first because it
    // flushes the output and sees events Xlib has already read, which a poll of the socket would
    // miss. With 250 ms left and no traffic, the polls last 100, 100 and about 50 ms.
    bool NextEvent(std::chrono::steady_clock::time_point deadline) {
        while (XPending(display_) == 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 100)));
        }
        return true;
    }

    const XdndDrag& drag_;
    Display* display_;
    ::Window window_ = 0;
    XdndOutcome outcome_;
};

}  // namespace

XdndOutcome PerformXdndDrag(const XdndDrag& drag) { return Source(drag).Run(); }

// One thread at a time uses the display: the constructor's until idle starts, then idle until it
// is joined, then the destructor's. The stop flag is atomic because it is set while idle is
// reading it.
struct XdndFlood::State {
    Display* display = nullptr;
    ::Window window = 0;
    std::string error;
    std::atomic<bool> stop{false};
    std::thread idle;

    Atom Intern(const char* name) { return XInternAtom(display, name, False); }
    void Send(unsigned long target, const char* type, const std::array<long, 5>& data) {
        XClientMessageEvent message;
        std::memset(&message, 0, sizeof message);
        message.type = ClientMessage;
        message.display = display;
        message.window = target;
        message.message_type = Intern(type);
        message.format = 32;
        for (int i = 0; i < 5; ++i) message.data.l[i] = data[i];
        XSendEvent(display, target, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
    }
    // TARGETS answered when `listsFiles`, nothing else ever.
    void Serve(bool listsFiles) {
        // Events are drained even when none is answered. The 50 ms poll limits how long the
        // destructor waits for the thread to see the stop flag.
        while (!stop) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != SelectionRequest || !listsFiles) continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                // A request for text/uri-list ends here without any reply, not even a refusal, so
                // the target is left waiting.
                if (request.target != Intern("TARGETS")) continue;
                const Atom types[] = {Intern("TARGETS"), Intern("text/uri-list")};
                XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(types), 2);
                testsupport::AnswerSelectionRequest(display, request, request.property);
            }
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            ::poll(&fd, 1, 50);
        }
    }
};

XdndFlood::XdndFlood(unsigned long target, int rootX, int rootY, XdndFloodKind kind, int messages)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.display = XOpenDisplay(nullptr);
    if (s.display == nullptr) {
        s.error = "no display";
        return;
    }
    const ::Window root = DefaultRootWindow(s.display);
    s.window = XCreateSimpleWindow(s.display, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(s.display, s.Intern("XdndSelection"), s.window, CurrentTime);
    const long place = (long(rootX) << 16) | (rootY & 0xFFFF);
    const long copy = static_cast<long>(s.Intern("XdndActionCopy"));
    const long own = static_cast<long>(s.window);
    for (int i = 0; i < messages; ++i) {
        switch (kind) {
            case XdndFloodKind::AlternatingPositions:
                // Even rounds name the own window and odd rounds the root, so the source changes
                // with each message.
                s.Send(target, "XdndPosition", {i % 2 == 0 ? own : static_cast<long>(root), 0, place, 0, copy});
                break;
            case XdndFloodKind::RepeatedEnters:
                s.Send(target, "XdndEnter", {own, kOurVersion << 24, 0, 0, 0});
                s.Send(target, "XdndPosition", {own, 0, place, 0, copy});
                break;
            case XdndFloodKind::DropsWithoutFiles:
                s.Send(target, "XdndEnter", {own, kOurVersion << 24, 0, 0, 0});
                s.Send(target, "XdndPosition", {own, 0, place, 0, copy});
                s.Send(target, "XdndDrop", {own, 0, 0, 0, 0});
                break;
        }
    }
    XFlush(s.display);
    // The captured reference stays valid because State lives on the heap and the destructor joins
    // the thread before freeing it.
    s.idle = std::thread([&s, kind] { s.Serve(kind == XdndFloodKind::DropsWithoutFiles); });
}

XdndFlood::~XdndFlood() {
    State& s = *state_;
    // The thread must end before the display closes, since it polls and reads that connection.
    s.stop = true;
    if (s.idle.joinable()) s.idle.join();
    if (s.display != nullptr) XCloseDisplay(s.display);
}

const std::string& XdndFlood::Error() const { return state_->error; }

std::string FileUri(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

}  // namespace guitest
