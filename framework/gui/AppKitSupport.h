// What the framework's GUI classes share in their use of AppKit: geometry
// structures with GNUstep's layout, text and colour conversions, the
// platform's string constants, and the main-thread rule. Used by the GUI's
// own sources only; programs use the classes (Application, Window, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/Color.h"
#include "framework/core/String.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"
#include "platform/objc/TypeEncoding.h"

namespace framework::appkit {

using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::StrongId;

// NSPoint, NSSize and NSRect: CGFloat is a double here.
struct Point {
    double x = 0, y = 0;
};
struct Size {
    double width = 0, height = 0;
};
struct Rect {
    Point origin;
    Size size;
};
inline Rect MakeRect(double x, double y, double width, double height) { return Rect{{x, y}, {width, height}}; }

// BOOL, YES and NO are the runtime's (objc.h): BOOL is one byte.

// Raises ThreadAccessingUIException naming `what` unless the caller runs on
// the main thread: windows, controls and message boxes belong to it.
void RequireMainThread(std::string_view what);

// Makes the shared NSApplication (once, on the main thread) after the
// platform completions ran; every GUI object needs it first.
void EnsureSharedApplication();
// The shared NSApplication, or nullptr before EnsureSharedApplication.
id SharedApplication() noexcept;
// Sends NSApplication +sharedApplication (the completions must have run) and
// answers it. A start that cannot reach the window server raises
// DisplayUnavailableException, or BackEndUnavailableException when GNUstep
// could not load its back end; GNUstep cannot start a second time, so every
// later call raises the same failure again.
id MakeSharedApplication();
// Raises the failure of an earlier MakeSharedApplication again; a
// DisplayUnavailableException when there was none.
[[noreturn]] void RaiseStartFailure();
// The message of the DisplayUnavailableException raised when the X display
// cannot be opened: it names the display, or says that DISPLAY is not set.
std::string DisplayUnavailableMessage();

// A platform string with the text. Bytes that are not valid in the text's
// encoding become U+FFFD, so that a title or a row never becomes nil.
StrongId ToNSString(const String& text);
StrongId ToNSString(std::string_view utf8);
// The text of a platform string, in UTF-8 ("" for nil).
String FromNSString(id string);

// The NSColor for a framework colour (its transparency byte becomes alpha),
// autoreleased; and back (calibrated RGB components, rounded).
id ToNSColor(Color color);
Color FromNSColor(id color);

// The platform's exported string constants, by symbol name
// ("NSDefaultRunLoopMode", "NSFilenamesPboardType"); nullptr when absent.
id Constant(const char* symbol);

// A new NSArray with the given objects, autoreleased.
id ArrayOf(std::initializer_list<id> objects);

// The height of the main screen in points: top-left coordinates are measured
// from its top edge.
double MainScreenHeight();

// The X11 window behind an NSWindow (0 when it has none yet).
unsigned long XWindowOf(id window);

// Sends GNUstep's pending requests to the X server now (a move, a resize, a
// drawing), so that they take effect at once rather than at the next pass of
// the event loop.
void FlushDisplay();

}  // namespace framework::appkit

template <>
struct platform::objc::StructEncoding<framework::appkit::Point> {
    static constexpr const char* value = "{_NSPoint=dd}";
};
template <>
struct platform::objc::StructEncoding<framework::appkit::Size> {
    static constexpr const char* value = "{_NSSize=dd}";
};
template <>
struct platform::objc::StructEncoding<framework::appkit::Rect> {
    static constexpr const char* value = "{_NSRect={_NSPoint=dd}{_NSSize=dd}}";
};
