// The X clipboard test's misbehaving peers, so that the test itself needs no
// Xlib. Each says on its standard output when it has reached the point the
// test waits for, then goes on until it is killed.
//   x_selection_peer read TARGET PARTS   converts CLIPBOARD to TARGET; once
//                                        PARTS parts of an answer in parts
//                                        arrived (0: only the announcement)
//                                        prints "parts", and reads no more
//   x_selection_peer read TARGET PARTS again|late
//                                        as above, then waits for SIGUSR1:
//       again  converts CLIPBOARD to TARGET once more, into the same
//              property of the same window, and prints the size and the
//              64-bit FNV-1a hash (hexadecimal) of what arrives
//       late   takes the rest of the first answer, prints "ended SIZE"
//   x_selection_peer multiple TARGET PAIRS
//                                        one MULTIPLE request of CLIPBOARD
//                                        with PAIRS pairs (TARGET, a property
//                                        of its own); prints "asked" once it
//                                        is sent, and once answered prints
//                                        "answered A refused R" (the pairs
//                                        whose property the owner set to
//                                        None), and reads no part of them
//   x_selection_peer own MODE            owns CLIPBOARD, prints "owned", and
//                                        never delivers a conversion:
//       silent         answers nothing at all, not even TARGETS
//       targets        lists UTF8_STRING in TARGETS
//       bytes-targets  answers TARGETS with text in place of atoms
//       incr           lists UTF8_STRING, announces it in parts, sends none
//       endless        lists UTF8_STRING, sends it in parts without end
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/XSelectionReply.h"

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

[[noreturn]] void Idle(Display* display) {
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

void WaitForSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    int signal = 0;
    sigwait(&set, &signal);
}

// Takes the property (deleting it, which asks for the next part).
std::string Take(Display* display, ::Window window, Atom property, Atom* type) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, property, 0, 1L << 24, True, AnyPropertyType, type, &format, &count, &after,
                       &data);
    std::string bytes;
    if (data != nullptr) {
        bytes.assign(reinterpret_cast<const char*>(data), format == 8 ? count : 0);
        XFree(data);
    }
    XFlush(display);
    return bytes;
}

// The whole answer to a conversion into the property, in parts or not.
std::string Answer(Display* display, ::Window window, Atom selection, Atom target, Atom property) {
    const Atom incr = XInternAtom(display, "INCR", False);
    XConvertSelection(display, selection, target, property, window, CurrentTime);
    XFlush(display);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != SelectionNotify);
    if (event.xselection.property == 0) return "<refused>";
    Atom type = 0;
    std::string whole = Take(display, window, property, &type);
    if (type != incr) return whole;
    whole.clear();
    for (;;) {
        XNextEvent(display, &event);
        if (event.type != PropertyNotify || event.xproperty.atom != property ||
            event.xproperty.state != PropertyNewValue) {
            continue;
        }
        const std::string part = Take(display, window, property, &type);
        if (part.empty()) return whole;
        whole += part;
    }
}

int Read(Display* display, const char* targetName, int parts, const std::string& then) {
    // SIGUSR1 is waited for, never delivered.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    const ::Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom property = XInternAtom(display, "PEER_DATA", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, targetName, False),
                      property, window, CurrentTime);
    XFlush(display);
    bool incremental = false;
    int received = 0;
    size_t size = 0;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        const bool announced = event.type == SelectionNotify && event.xselection.property == property;
        const bool part = incremental && event.type == PropertyNotify && event.xproperty.atom == property &&
                          event.xproperty.state == PropertyNewValue;
        if (event.type == SelectionNotify && !announced) {
            Say("refused");
            Idle(display);
        }
        if (!announced && !part) continue;
        // Taking the property (deleting it) asks for the next part.
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, window, property, 0, 1L << 24, True, AnyPropertyType, &type, &format, &count,
                           &after, &data);
        if (data != nullptr) XFree(data);
        XFlush(display);
        if (announced && type != incr) {
            Say("whole");
            Idle(display);
        }
        if (part && count == 0) {
            Say(then == "late" ? ("ended " + std::to_string(size)).c_str() : "ended");
            Idle(display);
        }
        incremental = true;
        if (part) {
            ++received;
            size += count;
        }
        if (received == parts) {
            Say("parts");
            if (then.empty()) Idle(display);
            WaitForSignal();
            if (then == "again") {
                const std::string answer = Answer(display, window, XInternAtom(display, "CLIPBOARD", False),
                                                  XInternAtom(display, targetName, False), property);
                unsigned long long hash = 0xcbf29ce484222325ULL;
                for (const char c : answer) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
                std::printf("%zu %llx\n", answer.size(), hash);
                std::fflush(stdout);
                Idle(display);
            }
        }
    }
}

int Multiple(Display* display, const char* targetName, int pairs) {
    const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom target = XInternAtom(display, targetName, False);
    const Atom list = XInternAtom(display, "PEER_PAIRS", False);
    std::vector<long> atoms;
    for (int i = 0; i < pairs; ++i) {
        atoms.push_back(static_cast<long>(target));
        atoms.push_back(static_cast<long>(XInternAtom(display, ("PEER_PAIR_" + std::to_string(i)).c_str(), False)));
    }
    XChangeProperty(display, window, list, XInternAtom(display, "ATOM_PAIR", False), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, "MULTIPLE", False), list,
                      window, CurrentTime);
    XFlush(display);
    Say("asked");
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != SelectionNotify);
    if (event.xselection.property == 0) {
        Say("refused");
        Idle(display);
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, list, 0, 1L << 20, False, AnyPropertyType, &type, &format, &count, &after,
                       &data);
    int answered = 0, refused = 0;
    if (data != nullptr) {
        const auto* back = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 1; i < count; i += 2) (back[i] == 0 ? refused : answered) += 1;
        XFree(data);
    }
    Say(("answered " + std::to_string(answered) + " refused " + std::to_string(refused)).c_str());
    Idle(display);
}

int Own(Display* display, const std::string& mode) {
    const ::Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window) return 1;
    Say("owned");
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    ::Window requestor = 0;
    Atom property = 0;
    const std::string part(1 << 20, 'x');
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == requestor && event.xproperty.atom == property &&
            event.xproperty.state == PropertyDelete) {
            XChangeProperty(display, requestor, property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(part.data()), static_cast<int>(part.size()));
            XFlush(display);
        }
        if (event.type != SelectionRequest || mode == "silent") continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (request.target == targets && mode == "bytes-targets") {
            const char text[] = "UTF8_STRING";
            XChangeProperty(display, request.requestor, request.property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text), sizeof text - 1);
        } else if (request.target == targets) {
            const long list[] = {static_cast<long>(targets), static_cast<long>(utf8)};
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), 2);
        } else if (request.target == utf8 && (mode == "incr" || mode == "endless")) {
            const long size = 1L << 20;
            if (mode == "endless") {
                // Each deletion of the property asks for the next part.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                requestor = request.requestor;
                property = request.property;
            }
            XChangeProperty(display, request.requestor, request.property, XInternAtom(display, "INCR", False), 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
        } else {
            continue;  // never answered
        }
        testsupport::AnswerSelectionRequest(display, request, request.property);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("x_selection_peer: no X display\n", stderr);
        return 2;
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "read") == 0) {
        return Read(display, argv[2], std::atoi(argv[3]), argc == 5 ? argv[4] : "");
    }
    if (argc == 3 && std::strcmp(argv[1], "own") == 0) return Own(display, argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "multiple") == 0) return Multiple(display, argv[2], std::atoi(argv[3]));
    std::fputs("usage: x_selection_peer read TARGET PARTS [again|late] | multiple TARGET PAIRS | own silent|targets|bytes-targets|incr|endless\n", stderr);
    return 2;
}
