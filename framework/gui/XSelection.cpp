#include <poll.h>

#include <cstddef>
#include <memory>

#include "framework/gui/XSelection.h"

#include <X11/Xatom.h>

namespace framework::xselection {

namespace {

// The largest answer taken (in 32-bit units, as XGetWindowProperty counts),
// whole or in parts: an owner that sends parts without end gets nothing
// rather than the reader's memory.
constexpr long kSelectionMaxPropertyLength = 16L << 20;
constexpr size_t kSelectionMaxAnswerBytes = static_cast<size_t>(kSelectionMaxPropertyLength) * 4;

// Reads and deletes the property (the deletion asks an owner that answers
// in parts for the next one); its bytes are appended to `out`'s, as long as
// they stay within the largest answer taken.
bool ReadSelectionProperty(Display* display, ::Window window, Atom property, Answer& out) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, kSelectionMaxPropertyLength, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success) {
        return false;
    }
    const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (after != 0) return false;  // larger than taken: no partial answer
    const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    if (out.bytes.size() + count * unit > kSelectionMaxAnswerBytes) return false;
    out.type = type;
    out.format = format;
    if (data != nullptr) out.bytes.append(reinterpret_cast<const char*>(data), count * unit);
    XFlush(display);
    return true;
}

}  // namespace

bool WaitForEvent(Display* display, std::chrono::steady_clock::time_point deadline) {
    while (XPending(display) == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()));
    }
    return true;
}

Reading::Reading(Display* display, ::Window window, Atom selection, Atom target, Atom property, Time time)
    : display_(display),
      window_(window),
      selection_(selection),
      target_(target),
      property_(property),
      incr_(XInternAtom(display, "INCR", False)) {
    XDeleteProperty(display, window, property);
    XConvertSelection(display, selection, target, property, window, time);
    XFlush(display);
}

void Reading::Finish(bool ok) {
    finished_ = true;
    if (!ok) answer_.reset();
}

bool Reading::Take(const XEvent& event) {
    if (finished_) return false;
    if (event.type == SelectionNotify && !incremental_ && event.xselection.requestor == window_ &&
        event.xselection.selection == selection_ && event.xselection.target == target_) {
        answer_.emplace();
        // Refused (no property), or unreadable.
        if (event.xselection.property == 0 || !ReadSelectionProperty(display_, window_, property_, *answer_)) {
            Finish(false);
        } else if (answer_->type != incr_) {
            Finish(true);
        } else {
            // Large answers come in parts, each announced by a change of
            // the property, and end with an empty part.
            incremental_ = true;
            answer_.emplace();
        }
        return true;
    }
    if (event.type == PropertyNotify && incremental_ && event.xproperty.window == window_ &&
        event.xproperty.atom == property_ && event.xproperty.state == PropertyNewValue) {
        // Each part straight after the ones before; an empty one ends.
        const size_t before = answer_->bytes.size();
        if (!ReadSelectionProperty(display_, window_, property_, *answer_)) {
            Finish(false);
        } else if (answer_->bytes.size() == before) {
            Finish(true);
        }
        return true;
    }
    return false;
}

std::optional<Answer> Convert(Display* display, ::Window window, Atom selection, Atom target, Atom property,
                              Time time, std::chrono::milliseconds timeout, const OtherEvent& other,
                              bool* timedOut) {
    if (timedOut != nullptr) *timedOut = false;
    Reading reading(display, window, selection, target, property, time);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    XEvent event;
    while (WaitForEvent(display, deadline)) {
        XNextEvent(display, &event);
        if (reading.Take(event)) {
            if (reading.Finished()) return reading.TakeResult();
            deadline = std::chrono::steady_clock::now() + timeout;
        } else if (other) {
            other(event);
        }
    }
    if (timedOut != nullptr) *timedOut = true;
    return std::nullopt;
}

}  // namespace framework::xselection
