// Reading an X selection as ICCCM asks of a requestor: the conversion
// request, the answer in one property or in parts (INCR), with a deadline.
// Shared by the file drops (XDND) and the clipboard bridge. Include it after
// every other header: Xlib's macros (None, Bool, Status, True, False)
// would rewrite their names.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace framework::xselection {

struct Answer {
    Atom type = 0;
    int format = 8;
    std::string bytes;  // format 32 items as unsigned longs, as Xlib gives them
};

// One conversion of `selection` to `target` into `property` of `window`
// (which must select PropertyChangeMask), read from the events that the
// caller hands it as they come: a caller that must not wait (the main
// thread, which answers other clients meanwhile) goes on with its own work
// between them. The request is sent when the object is made.
class Reading {
public:
    Reading(Display* display, ::Window window, Atom selection, Atom target, Atom property, Time time);

    // Whether the event belongs to this conversion and took it a step on
    // (the answer, or a part of it: a caller's deadline starts again).
    bool Take(const XEvent& event);
    bool Finished() const { return finished_; }
    // Once finished, handed over once: the answer; nothing when the owner
    // refused or sent more than 64 MiB.
    std::optional<Answer> TakeResult() { return std::move(answer_); }

private:
    void Finish(bool ok);

    Display* display_;
    ::Window window_;
    Atom selection_, target_, property_, incr_;
    bool incremental_ = false;
    bool finished_ = false;
    std::optional<Answer> answer_;
};

// Events that arrive while a conversion waits and are not its own: the
// caller handles them (a bridge must go on answering its own selections).
using OtherEvent = std::function<void(XEvent&)>;

// `selection` converted to `target` into `property` of `window` (which must
// select PropertyChangeMask), waited for; nothing when the owner refused,
// vanished, did not answer before the deadline (also between parts of a
// large answer) or sent more than 64 MiB.
// `timedOut`, when given, tells the last from a refusal: an owner that let
// one conversion lapse is not worth asking for another.
std::optional<Answer> Convert(Display* display, ::Window window, Atom selection, Atom target, Atom property,
                              Time time, std::chrono::milliseconds timeout, const OtherEvent& other = {},
                              bool* timedOut = nullptr);

// Waits until an event is queued or the deadline passes; false at the
// deadline.
bool WaitForEvent(Display* display, std::chrono::steady_clock::time_point deadline);

}  // namespace framework::xselection
