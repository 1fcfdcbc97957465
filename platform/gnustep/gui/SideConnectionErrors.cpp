/*
 * Filters X errors through one process-wide handler that consults two small lock-free tables, one
 * of displays and one of windows. Callers add an entry from any thread, and each addition ends by
 * putting the handler in front again. An error that matches neither table passes to the handler
 * that was displaced.
 */
#include "platform/gnustep/gui/SideConnectionErrors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <array>
#include <atomic>

namespace platform::gnustep::gui {

namespace {

// Few connections do this (the running applications' reader, the file
// drops'); each is added once.
std::array<std::atomic<Display*>, 8> gSideDisplays{};
std::atomic<XErrorHandler> gPreviousHandler{nullptr};
// The windows that messages may be sent to, or whose properties may be read,
// after they went; the latest replacing the oldest.
std::array<std::atomic<unsigned long>, 8> gGoingWindows{};
std::atomic<unsigned> gNextGoingWindow{0};

int SideConnectionError(Display* display, XErrorEvent* error) {
    for (const auto& side : gSideDisplays) {
        if (side.load(std::memory_order_acquire) == display) return 0;
    }
    // The error code, the request and the window must all match, so a BadWindow from another
    // request still reaches the previous handler. Zero is excluded because it marks an empty slot.
    if (error->error_code == BadWindow &&
        (error->request_code == X_SendEvent || error->request_code == X_GetProperty) && error->resourceid != 0) {
        for (const auto& window : gGoingWindows) {
            if (window.load(std::memory_order_acquire) == error->resourceid) return 0;
        }
    }
    const XErrorHandler previous = gPreviousHandler.load(std::memory_order_acquire);
    return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

void DropErrorsOf(_XDisplay* display) {
    if (display == nullptr) return;
    bool listed = false;
    for (const auto& side : gSideDisplays) listed = listed || side.load(std::memory_order_acquire) == display;
    for (auto& side : gSideDisplays) {
        if (listed) break;
        Display* expected = nullptr;
        // A failed exchange writes the slot's current display into expected. Finding our own there
        // means another thread has just added it, so no second slot is taken.
        listed = side.compare_exchange_strong(expected, display, std::memory_order_acq_rel) || expected == display;
    }
    KeepSideErrorsHandled();
}

void DropErrorsAboutGoneWindow(unsigned long window) {
    if (window == 0) return;
    for (const auto& going : gGoingWindows) {
        if (going.load(std::memory_order_acquire) == window) return KeepSideErrorsHandled();
    }
    // The counter wraps round the eight slots: the ninth new window gets 8 % 8 = 0 and replaces
    // the first.
    const unsigned slot = gNextGoingWindow.fetch_add(1, std::memory_order_acq_rel) % gGoingWindows.size();
    gGoingWindows[slot].store(window, std::memory_order_release);
    KeepSideErrorsHandled();
}

void KeepSideErrorsHandled() {
    const XErrorHandler previous = XSetErrorHandler(&SideConnectionError);
    // Storing our own handler as the previous one would make it call itself without end.
    if (previous != &SideConnectionError) gPreviousHandler.store(previous, std::memory_order_release);
}

}  // namespace platform::gnustep::gui
