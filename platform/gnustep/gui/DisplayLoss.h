// What a program does when its X server goes away while it runs: the server
// ended, or a window manager or xkill cut the program's connection (openbox
// does so for a window that lists no WM_DELETE_WINDOW).
#pragma once

namespace platform::gnustep::gui {

// From now on a lost X connection ends the process at once with status 1,
// after one line on the standard error that names the program and the
// display ("Meshdrop: The connection to the X display \":1\" was lost").
// Xlib's own handler calls exit(), which runs the program's static
// destructors: they sent messages to AppKit objects that GNUstep's exit
// work had freed, and the program ended with SIGSEGV instead. Nothing can
// be drawn or asked of the server any more, so nothing of the program's
// own runs either; what the standard output and error streams buffered is
// written unless another thread holds them (a thread waiting in
// fgetc(stdin) holds stdin for as long as it waits: nothing here waits for
// a lock of stdio's). A handler that the program set itself stays.
// Thread-safe; once per process.
void EndProcessWhenDisplayIsLost();

}  // namespace platform::gnustep::gui
