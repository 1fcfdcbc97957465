// Files dropped from other X11 applications (file managers) with the XDND
// protocol, as "text/uri-list".
//
// GNUstep's back end turns the XDND messages into dragging events of the
// window, but it puts nothing on the drag pasteboard for a source that is no
// GNUstep application, so no view would accept the drag. And it delivers the
// enter message after the first position, with no position of its own, which
// it then hit-tests at the window's corner. The framework's windows pass each
// of their AppKit-defined events through BeforeWindowEvent first, and through
// AfterWindowEvent once AppKit handled them:
//  - on the first dragging event of a drag from another application, the
//    source's types are read (its XdndTypeList, else the selection's
//    TARGETS), and the drag gets a pasteboard of its own that holds file
//    names when the source offers "text/uri-list" and nothing otherwise (so
//    that the files of an earlier drag are never taken for this one). Not
//    the shared drag pasteboard: GNUstep's pasteboard server would then take
//    the XDND selection away from the source;
//  - the enter message of such a drag is dropped (the positions do the
//    entering);
//  - on the drop, the "text/uri-list" data is converted from the XDND
//    selection (on a connection of its own, up to 2 seconds) and its file://
//    addresses, percent-decoded, become the pasteboard's file names;
//  - each enter message begins a drag anew, also from the window of the
//    drag before: a source that gave up sends nothing more, and its
//    window's number goes to the next client that asks (the drags that a
//    busy program could not answer are handled after it, all at once). A
//    drag whose source's window is gone (as it begins, or at its drop) is
//    left unanswered, and so is every message it left behind;
//  - the back end sets the next drag's enter up as it reads it from X,
//    which may be before the messages of the drag before are handled: the
//    drag's own pasteboard is given back to the dragging info at each of
//    its messages.
// AppKit's own drag destination then does the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/objc/Runtime.h"

namespace framework::xdnd {

// False when the window must not handle the event. Main thread only.
bool BeforeWindowEvent(id window, id event);
void AfterWindowEvent(id window, id event);

// The file paths of a "text/uri-list" text: one address per line (CR LF or
// LF), comments ("#") and blank lines left out, only file:// addresses of
// this host, percent-decoded.
std::vector<std::string> PathsOfUriList(std::string_view uriList);

}  // namespace framework::xdnd
