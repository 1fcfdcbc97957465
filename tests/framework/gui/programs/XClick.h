// One click of the first button, through the X server's test extension, as
// a user's mouse gives it; kept apart from the program's framework code
// (Xlib's names would meet the framework's).
#pragma once

namespace sampleprogram {

// Waits (at most `seconds`) until a window titled `title` lies under the
// root window's point (x, y), then presses and releases the first button
// there once. False when no such window showed.
bool ClickOnceOnWindow(int x, int y, const char* title, int seconds);

}  // namespace sampleprogram
