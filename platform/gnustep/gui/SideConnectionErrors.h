// X errors of the program's side connections: the connections of its own
// (beside GNUstep's) on which it reads other clients' windows, which may go
// at any moment. Their errors are expected and dropped; every other error
// goes on to the handler that was there (GNUstep's back end logs it).
//
// One handler serves every such connection. Each user puts it in front of
// the others again before its requests (GNUstep sets its own when it opens
// its display, possibly later): two handlers that each did so would take
// each other for the one before and call each other without end.
//
// It also keeps GNUstep's connection from logging the errors about windows
// of other programs that may go at any moment: the answers to another
// program's drag whose source went away, and the window manager's check
// window, which a window manager that ended leaves named on the root.
#pragma once

struct _XDisplay;

namespace platform::gnustep::gui {

// Drops the errors of `display` from now on, for the rest of the process
// (a side connection is never closed). Thread-safe.
void DropErrorsOf(_XDisplay* display);
// Puts the handler in front, should another have been set since.
// Thread-safe.
void KeepSideErrorsHandled();
// Drops, on any connection, the error of a message sent to the window, or of
// a read of its properties, once it is gone: the answers that GNUstep sends
// to another program's drag source, which may go at any step of the drag,
// or the window manager's check window (the last few windows named so are
// remembered). Thread-safe.
void DropErrorsAboutGoneWindow(unsigned long window);

}  // namespace platform::gnustep::gui
