#include <gtest/gtest.h>

#include "platform/gnustep/gui/SideConnectionErrors.h"

#include <X11/Xlib.h>

namespace HOSTBIND_TEST_UNIT {

namespace {

// The handler that was there before (GNUstep's, in a program).
int gErrorsBefore = 0;
int CountError(Display*, XErrorEvent*) {
    ++gErrorsBefore;
    return 0;
}

// An error of `display`'s own: a question about a window that is gone.
void AskAboutGoneWindow(Display* display, ::Window gone) {
    XWindowAttributes attributes;
    EXPECT_EQ(XGetWindowAttributes(display, gone, &attributes), 0);
}

void ReadPropertyOf(Display* display, ::Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                       AnyPropertyType, &type, &format, &count, &after, &data);
    if (data != nullptr) XFree(data);
    XSync(display, False);
}

void SendTo(Display* display, ::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 32;
    event.xclient.message_type = XInternAtom(display, "XdndStatus", False);
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

}  // namespace

// The errors of the program's side connections are expected and dropped,
// each of them, also where a handler came in front since; every other error
// reaches the handler that was there, once; and so do a message sent to a
// window that went and a read of its property, unless it was named as one
// that may go (a drag source, a window manager's check window).
TEST(SideConnectionErrors, AreDroppedAndOthersReachTheHandlerBeforeOnce) {
    const XErrorHandler saved = XSetErrorHandler(&CountError);
    // Side connections are never closed: the handler keeps knowing them.
    Display* const first = XOpenDisplay(nullptr);
    Display* const second = XOpenDisplay(nullptr);
    Display* const other = XOpenDisplay(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(other, nullptr);
    platform::gnustep::gui::DropErrorsOf(first);
    // Another library's handler comes in front; the second side connection
    // puts the side connections' handler in front again.
    XSetErrorHandler(&CountError);
    platform::gnustep::gui::DropErrorsOf(second);
    platform::gnustep::gui::KeepSideErrorsHandled();

    const ::Window source = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    const ::Window another = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    platform::gnustep::gui::DropErrorsAboutGoneWindow(source);
    XDestroyWindow(other, source);
    XDestroyWindow(other, another);
    XSync(other, False);

    gErrorsBefore = 0;
    AskAboutGoneWindow(first, source);
    AskAboutGoneWindow(second, source);
    SendTo(other, source);
    ReadPropertyOf(other, source);
    EXPECT_EQ(gErrorsBefore, 0);
    AskAboutGoneWindow(other, source);
    EXPECT_EQ(gErrorsBefore, 1);
    SendTo(other, another);
    EXPECT_EQ(gErrorsBefore, 2);
    ReadPropertyOf(other, another);
    EXPECT_EQ(gErrorsBefore, 3);

    XCloseDisplay(other);
    XSetErrorHandler(saved);
    platform::gnustep::gui::KeepSideErrorsHandled();
}

}  // namespace HOSTBIND_TEST_UNIT
