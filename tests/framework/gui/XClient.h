// A small X11 client of the test suite, on a connection of its own: where a
// window really is on the screen, moving it as a window manager would, and
// asking it to close as a window manager's close box does.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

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
    // WM_TAKE_FOCUS of that time, as a window manager offers the focus to a
    // window that sets it itself.
    void OfferFocus(unsigned long window, unsigned long time);
    // The X focus to the window, with that time (XSetInputFocus), as a
    // window manager or another program sets it.
    void SetFocus(unsigned long window, unsigned long time);
    // The X server's time now (milliseconds, 32 bits).
    unsigned long ServerTime();
    // Ends the connection of the client that made the window
    // (XKillClient), as a window manager does for a window it cannot ask.
    void KillClient(unsigned long window);

    // Window 0 stands for the root window below.
    unsigned long Root();
    // The default screen's number, as ":0.N" names it.
    int Screen();
    // The window that has the X input focus; 0 when none (or the root, or
    // the one under the pointer) has.
    unsigned long Focus();
    // The window that owns the selection; 0 when none does.
    unsigned long SelectionOwner(const std::string& selection);
    // The 32-bit items of a property (cardinals, windows, atoms), of any
    // type; empty when it is absent.
    std::vector<unsigned long> Items(unsigned long window, const char* property);
    // The names of the atoms a property lists (_NET_WM_STATE).
    std::vector<std::string> AtomNames(unsigned long window, const char* property);
    // The bytes of an 8-bit property (_NET_WM_NAME, WM_NAME); "" when absent.
    std::string Text(unsigned long window, const char* property);
    // The pixel at (x, y) of the window, as 0xRRGGBB.
    unsigned long Pixel(unsigned long window, int x, int y);
    // A client message of the type about the window, sent to the root
    // window as EWMH asks of pagers and applications.
    void Message(unsigned long window, const char* type, const std::array<long, 5>& data);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace guitest
