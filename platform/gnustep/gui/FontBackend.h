// GNUstep's font back end without the shared application: the text readers
// and writers, fonts and measuring need it; drawing still needs a display.
#pragma once

namespace platform::gnustep::gui {

// Starts gnustep-gui's back end once per process (thread-safe, cheap after
// the first call) and has it read the font list. It needs no display, and the shared application can
// still be made afterwards.
void EnsureFontBackend();

}  // namespace platform::gnustep::gui
