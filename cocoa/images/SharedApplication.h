// Drawing through AppKit (focus on an image, graphics contexts, the path
// defaults) needs the shared application: GNUstep reaches its display
// server through it, and without it raises, hangs or crashes.
#pragma once

namespace Cocoa {

// Makes the shared application when there is none yet. Without a display
// framework::DisplayUnavailableException (an UnsupportedOperationException)
// names the display, and nothing is drawn.
void RequireSharedApplication();

}  // namespace Cocoa
