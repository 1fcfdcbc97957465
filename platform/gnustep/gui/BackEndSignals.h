// SIGTERM and SIGINT while the X11 back end starts. It sets handlers of its
// own for them, which call -[NSApplication terminate:] inside the signal
// handler: AppKit, the run loop and Xlib ran from wherever the signal came,
// and a signal that came while the program waited for an X reply (as the
// back end's start-up does, showing the application's icon window) left it
// waiting for ever on the lock of the reply it had interrupted, or ended it
// with Xlib's abort. The program ran on after a SIGTERM during its start-up.
#pragma once

#include <signal.h>

namespace platform::gnustep::gui {

// While an object lives, SIGTERM and SIGINT wait on the calling thread (the
// one that starts the back end); when it goes, the signals get back the
// dispositions they had before, and then one that came meanwhile arrives
// with that meaning (by default it ends the process). The event loop
// watches them itself while it runs.
class BackEndSignalsKept {
public:
    BackEndSignalsKept();
    ~BackEndSignalsKept();
    BackEndSignalsKept(const BackEndSignalsKept&) = delete;
    BackEndSignalsKept& operator=(const BackEndSignalsKept&) = delete;

private:
    struct sigaction term_ {};
    struct sigaction interrupt_ {};
    sigset_t mask_ {};
};

}  // namespace platform::gnustep::gui
