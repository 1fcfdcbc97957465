// GNUstep's pasteboard server and the X clipboard bridge, started for the
// GUI of a program.
#pragma once

namespace framework::appkit {

// When no pasteboard server answers: starts one without a display (so that
// it bridges nothing to X itself) and then hostbind-clipboard, which bridges
// its general and Selection pasteboards to the display's CLIPBOARD and
// PRIMARY (one bridge per display: a second leaves at once). A server that
// already answers is left as it is, with its own X behaviour. Without a
// display it does nothing; failures leave the pasteboard to GNUstep.
void StartPasteboardServices() noexcept;

}  // namespace framework::appkit
