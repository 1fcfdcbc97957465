#include "platform/gnustep/gui/DisplayLoss.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <X11/Xlib.h>

namespace platform::gnustep::gui {

namespace {

// Writes what a standard stream holds, unless another thread holds the
// stream: a thread blocked in fgetc(stdin) holds stdin's lock for as long as
// it waits, and fflush(nullptr), which takes every stream's lock, waited for
// it for ever (the program hung, SIGTERM included, since its main thread
// is the one here).
void FlushIfFree(FILE* stream) {
    if (ftrylockfile(stream) != 0) return;
    fflush_unlocked(stream);
    funlockfile(stream);
}

void WriteAll(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Xlib's I/O error handler must not return. It takes no lock of stdio's
// that it would wait for: the line goes out with write(2).
int DisplayLost(Display* display) {
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    FlushIfFree(stdout);
    FlushIfFree(stderr);
    char line[512];
    const int length = std::snprintf(line, sizeof line, "%s: The connection to the X display \"%s\" was lost\n",
                                     program_invocation_short_name, name != nullptr ? name : "");
    if (length > 0) WriteAll(line, std::min(static_cast<size_t>(length), sizeof line - 1));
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
