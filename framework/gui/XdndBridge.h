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
//    the XDND selection away from the source. A window that does not own
//    the XDND selection offers nothing (its messages get no data of a drag
//    under way elsewhere);
//  - nothing waits for another client on the main thread: the selection is
//    converted on a connection of the framework's own, which the main run
//    loop watches, and the drag's messages are held meanwhile (its last
//    position, and its drop) and handed to AppKit again when the answer
//    comes, or when the time runs out (types: half a second; the dropped
//    files, after each part of them: 2 seconds). A source that does not
//    answer so loses its own drag: its positions are refused, its drop
//    brings nothing; the messages of others are handled at once;
//  - the enter message of such a drag is dropped (the positions do the
//    entering, and begin a drag);
//  - on the drop, the "text/uri-list" data is converted from the XDND
//    selection and its file:// addresses, percent-decoded, become the
//    pasteboard's file names;
//  - each position of another window begins a drag anew, and so does a
//    second enter of the drag's window: a source that gave up sends nothing
//    more, and its window's number goes to the next client that asks (the
//    drags that a busy program could not answer are handled after it, all
//    at once). A drag whose source's window is gone (as it begins, or at
//    its drop) is left unanswered, and so is every message it left behind;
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
