#include "platform/gnustep/gui/DisplayLoss.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <X11/Xlib.h>

namespace platform::gnustep::gui {

namespace {

// Xlib's I/O error handler must not return.
int DisplayLost(Display* display) {
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    std::fprintf(stderr, "%s: The connection to the X display \"%s\" was lost\n", program_invocation_short_name,
                 name != nullptr ? name : "");
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace

void EndProcessWhenDisplayIsLost() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Reinstating the default answers the handler in place; setting
        // that back answers the default.
        const XIOErrorHandler current = XSetIOErrorHandler(nullptr);
        const XIOErrorHandler standard = XSetIOErrorHandler(current);
        if (current == standard) XSetIOErrorHandler(&DisplayLost);
    });
}

}  // namespace platform::gnustep::gui

