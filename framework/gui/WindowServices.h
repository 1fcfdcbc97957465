// What windows offer beyond their own class: sheets, backdrop pictures, the
// list of open windows, and mouse cursors over controls. Main thread only
// (ThreadAccessingUIException elsewhere).
#pragma once

#include <cstdint>

#include "framework/gui/Control.h"
#include "framework/gui/MouseCursor.h"
#include "framework/gui/Picture.h"
#include "framework/gui/Window.h"

namespace framework {

// Shows the window as a sheet of the parent window and returns once it has
// closed: the window lies over the parent, at the top of its content area
// and centred, and is modal to the program (GNUstep's sheets are modal
// windows, not attached to their parent) while events, timers and work
// handed to the main thread go on. The window's Open event is raised as by
// Show. Closing the window in any way (Close, the application quitting) ends
// the sheet. A closed window, a closed parent, the window itself as its
// parent, or a window that is already a sheet raise
// UnsupportedOperationException.
void ShowModalWithin(Window& sheet, Window& parent);
// True while the window is shown as a sheet.
bool IsSheet(const Window& window);

// The picture drawn behind the window's controls, at the content area's
// top-left corner and unscaled (a borderless window of the picture's size
// shows the picture as its face); Nil removes it. Clicks pass through it to
// the window.
void SetWindowBackdrop(Window& window, const Ref<Picture>& picture);
Ref<Picture> WindowBackdrop(const Window& window);

// The open windows (Window::OpenWindows): their number, and the one at an
// index, the most recently opened first; OutOfBoundsException outside 0 to
// WindowCount() - 1.
int64_t WindowCount();
Ref<Window> WindowAt(int64_t index);

// The cursor shown while the mouse is over the control; Nil gives back the
// control's own (see SetViewMouseCursor).
void SetMouseCursor(Control& control, const Ref<MouseCursor>& cursor);
Ref<MouseCursor> MouseCursorOf(const Control& control);

}  // namespace framework
