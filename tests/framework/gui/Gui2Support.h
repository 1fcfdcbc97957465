// What the tests of buttons, canvases, sheets, menus and cursors share:
// mouse clicks and keys sent through a window as the X server's events
// would arrive, the pointer moved for real on the X server, and what a view
// shows read back as a picture.
#pragma once

#include <memory>
#include <string>

#include "framework/gui/Picture.h"
#include "framework/gui/Window.h"

namespace guitest {

// A click (button down, then up) at a place of the window's content area
// (top-left origin). The button-up event waits in the queue, so that a
// control that tracks the mouse after the button-down finds it there.
void Click(const framework::Window& window, double x, double y);
// A key press and release with these characters (no modifier keys).
void PressKey(const framework::Window& window, const std::string& characters);

// Moves the X pointer to a point of the screen (top-left origin) on a
// connection of its own, as a user's mouse would.
void WarpPointer(int x, int y);

// The X server's own answers, on a connection of the test's: the number of
// screens and the first one's size; a window's _NET_WM_WINDOW_OPACITY
// (0 to 1; 1, opaque, when the window has none; -1 when the window cannot be
// read).
struct XScreens {
    int count = 0, width = 0, height = 0;
};
XScreens XScreenInfo();
double XWindowOpacity(unsigned long window);
// What the X server shows of a window now, read back from the screen as a
// user sees it (nothing is drawn for the purpose); Nil when the window cannot
// be read (not mapped).
framework::Ref<framework::Picture> XWindowPixels(unsigned long window);
// A top-level window of any client that is on the screen at that place with
// that size; 0 when there is none.
unsigned long XWindowAt(int left, int top, int width, int height);
// The top-level windows on the screen, as "WxH at X,Y" items: what a test
// that did not find its window says it saw.
std::string XWindowsShown();
// A connection to the X server held for as long as the answer lives: an X
// server whose last client goes resets itself and refuses connections
// meanwhile, which a test that starts programs one after another must avoid.
std::shared_ptr<void> HoldXConnection();

// The pixels that the view draws now (it is drawn for the purpose).
framework::Ref<framework::Picture> CaptureView(id view);

}  // namespace guitest
