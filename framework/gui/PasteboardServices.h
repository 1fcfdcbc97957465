// GNUstep's pasteboard server and the X clipboard bridge, started for the
// GUI of a program.
#pragma once

namespace framework::appkit {

// When no pasteboard server answers: starts one without a display (so that
// it bridges nothing to X itself), marks it as such, and then
// hostbind-clipboard, which bridges its general and Selection pasteboards to
// the display's CLIPBOARD and PRIMARY. The server outlives the display it
// was started for: a program on another display that finds a server so
// marked starts a bridge for its own display, unless one serves it already
// (one bridge per display). A server that answers unmarked (started by
// GNUstep or by hand) is left as it is, with its own X behaviour. Without a
// display it does nothing; failures leave the pasteboard to GNUstep.
void StartPasteboardServices() noexcept;

}  // namespace framework::appkit
