// The workspace event tests' X client, so that the tests themselves need no
// Xlib:
//   workspace_x_client window NAME CLASS   a mapped top-level window with
//                                          that WM_CLASS (and no _NET_WM_PID),
//                                          until the process is ended
//   workspace_x_client late-window NAME CLASS  the same, but the window is
//                                          made a second before it is named
//                                          and mapped, as a slow client may
//   workspace_x_client window-until-signal NAME CLASS MARKER  the same
//                                          window until SIGUSR1; then it
//                                          is destroyed, MARKER made, and
//                                          the process goes on running
//   workspace_x_client screensaver on|off  forces the screen saver
//   workspace_x_client desktop N           asks the window manager for desktop N
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>

namespace {

int ShowWindow(Display* display, char* name, char* cls, bool late) {
    const int screen = DefaultScreen(display);
    const ::Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 200, 120, 1,
                                                BlackPixel(display, screen), WhitePixel(display, screen));
    if (late) {
        // Others see the window, without a class, before it is named.
        XSync(display, False);
        struct timespec second{1, 0};
        nanosleep(&second, nullptr);
    }
    XClassHint hint{name, cls};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, name);
    XMapWindow(display, window);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

int WindowUntilSignal(Display* display, char* name, char* cls, const char* marker) {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    const int screen = DefaultScreen(display);
    const ::Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 200, 120, 1,
                                                BlackPixel(display, screen), WhitePixel(display, screen));
    XClassHint hint{name, cls};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, name);
    XMapWindow(display, window);
    XFlush(display);
    int signal = 0;
    sigwait(&usr1, &signal);
    XDestroyWindow(display, window);
    XSync(display, False);
    const int made = ::open(marker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
    for (;;) ::pause();
}

int Desktop(Display* display, long number) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = DefaultRootWindow(display);
    event.xclient.message_type = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = number;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "workspace_x_client: no display\n");
        return 2;
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    int status = 2;
    if ((mode == "window" || mode == "late-window") && argc == 4) {
        status = ShowWindow(display, argv[2], argv[3], mode == "late-window");
    } else if (mode == "window-until-signal" && argc == 5) {
        status = WindowUntilSignal(display, argv[2], argv[3], argv[4]);
    } else if (mode == "screensaver" && argc == 3) {
        XForceScreenSaver(display, std::strcmp(argv[2], "on") == 0 ? ScreenSaverActive : ScreenSaverReset);
        XSync(display, False);
        status = 0;
    } else if (mode == "desktop" && argc == 3) {
        status = Desktop(display, std::atol(argv[2]));
    } else {
        std::fprintf(stderr,
                     "usage: workspace_x_client window|late-window NAME CLASS | window-until-signal NAME CLASS MARKER"
                     " | screensaver on|off | desktop N\n");
    }
    XCloseDisplay(display);
    return status;
}
