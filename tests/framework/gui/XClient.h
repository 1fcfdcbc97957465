// A small X11 client of the test suite, on a connection of its own: where a
// window really is on the screen, moving it as a window manager would, and
// asking it to close as a window manager's close box does.
#pragma once

#include <memory>

namespace guitest {

class XClient {
public:
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    struct Place {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The window's place on the root window (top-left origin).
    Place PlaceOf(unsigned long window);
    void Move(unsigned long window, int x, int y);
    // WM_DELETE_WINDOW, as a window manager sends it for the close box.
    void RequestClose(unsigned long window);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace guitest
