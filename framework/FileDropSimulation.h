// For tests and test tools: a drop of files on a window through AppKit's
// real drag destination (the window's content view), with a dragging info
// over a real pasteboard, as a file manager's drag would give it.
#pragma once

#include <string>
#include <vector>

#include "framework/Window.h"

namespace framework::testing {

// Offers the files (POSIX paths) at the point (window coordinates from the
// top left) and runs entered, prepare, perform and conclude in AppKit's
// order. True when the window took the drop. Main thread only.
bool DropFiles(Window& window, const std::vector<std::string>& paths, int left = 30, int top = 40);

}  // namespace framework::testing
