// The owner's answer to a selection request, as ICCCM asks: the property the
// data went to, or 0 (None) for a refusal. For the test suite's X clients.
#pragma once

#include <X11/Xlib.h>

namespace testsupport {

inline void AnswerSelectionRequest(Display* display, const XSelectionRequestEvent& request, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

}  // namespace testsupport
