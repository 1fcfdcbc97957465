// A GNUstep application for the workspace event tests: the shared
// application with one window on screen, running until it is ended. It
// posts its own launch through gdnc, as every GNUstep application does.
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"

namespace {

// AppKit's NSRect, as GNUstep lays it out.
struct AppRect {
    double x, y, width, height;
};

}  // namespace

int main() {
    using platform::objc::Send;
    const platform::objc::AutoreleasePool pool;
    const id application = Send<id>(platform::objc::CachedClass<"NSApplication">(), "sharedApplication");
    constexpr platform::objc::NSUInteger kTitledClosable = 3, kBuffered = 2;
    const id window = Send<id(AppRect, platform::objc::NSUInteger, platform::objc::NSUInteger, signed char)>(
        Send<id>(platform::objc::CachedClass<"NSWindow">(), "alloc"), "initWithContentRect:styleMask:backing:defer:",
        AppRect{100, 100, 240, 160}, kTitledClosable, kBuffered, 0);
    Send<void(id)>(window, "orderFront:", nullptr);
    Send<void>(application, "run");
    return 0;
}
