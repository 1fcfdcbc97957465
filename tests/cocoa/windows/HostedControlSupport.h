// What the hosted-control and window-controller tests share: the event
// loop, a fixture that keeps what reaches the unhandled-exception path, real
// clicks, and GNUstep's count of live instances.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "bridge/ValueStructures.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/EventLoop.h"
#include "framework/gui/Window.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

extern "C" {
BOOL GSDebugAllocationActive(BOOL active);
int GSDebugAllocationCount(Class cls);
}

namespace hostedtest {

using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;

inline void FailOnUncaught(id exception) {
    const auto e = platform::objc::PlatformException::FromObject(exception);
    std::fprintf(stderr, "uncaught platform exception: %s\n", e.Message().c_str());
    std::abort();
}

// The message of an exception kept by the fixture.
inline std::string MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "(unknown)";
    }
}

// Each test gets the event loop, a pool and a handler that keeps every
// exception reaching a callback edge; one the test did not take fails it.
class HostedTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::objc::SetUncaughtPlatformExceptionHandler(&FailOnUncaught);
        framework::eventloop::Install();
        GSDebugAllocationActive(YES);
        platform::objc::SetUnhandledExceptionHandler([this](std::exception_ptr e) { failures_.push_back(e); });
    }
    void TearDown() override {
        for (const auto& window : framework::Window::OpenWindows()) window->Close();
        Pump(0.05);
        platform::objc::SetUnhandledExceptionHandler(nullptr);
        for (const auto& failure : failures_) ADD_FAILURE() << "exception at a callback edge: " << MessageOf(failure);
    }
    std::vector<std::string> TakeFailures() {
        std::vector<std::string> messages;
        for (const auto& failure : failures_) messages.push_back(MessageOf(failure));
        failures_.clear();
        return messages;
    }

    static bool PumpUntil(const std::function<bool()>& done, double seconds = 5.0) {
        return framework::eventloop::RunUntil(done, seconds);
    }
    static void Pump(double seconds) { framework::eventloop::RunUntil(nullptr, seconds); }

    // A window of a fixed size, not yet shown.
    static framework::WindowSettings Layout() {
        framework::WindowSettings s;
        s.Width = s.MinWidth = s.MaxWidth = 400;
        s.Height = s.MinHeight = s.MaxHeight = 300;
        s.Resizeable = false;
        s.Visible = false;
        return s;
    }

    platform::objc::AutoreleasePool pool_;
    std::vector<std::exception_ptr> failures_;
};

// Whether `window` is the key window of the active application: GNUstep
// hands a press to the view under it only then (one on a window that is not
// key, or in an application that is not active, makes it so and goes no
// further).
inline bool KeyInActiveApplication(id window) {
    return Send<BOOL>(window, "isKeyWindow") != NO && Send<BOOL>(framework::appkit::SharedApplication(), "isActive") != NO;
}

// Waits, with a generous deadline, until `window` is key in the active
// application; false when it never was. Other test processes share the
// suite's display without a window manager and may hold the focus for a
// while: the window asks for it again now and then.
inline bool WaitUntilKey(id window) {
    const id app = framework::appkit::SharedApplication();
    auto asked = std::chrono::steady_clock::time_point{};
    return framework::eventloop::RunUntil(
        [&] {
            if (KeyInActiveApplication(window)) return true;
            const auto now = std::chrono::steady_clock::now();
            if (now - asked >= std::chrono::milliseconds(500)) {
                asked = now;
                Send<void(BOOL)>(app, "activateIgnoringOtherApps:", YES);
                Send<void(id)>(window, "makeKeyAndOrderFront:", nullptr);
            }
            return false;
        },
        60.0);
}

// One press and release of the left button at the centre of `view`, put in
// the application's queue as the window server would deliver them; the
// caller's event loop hands them out (so that the press is the current
// event while the control tracks the mouse: GNUstep's controls read it, and
// a press handed to -[NSApplication sendEvent:] past the queue tracked
// nothing). What the window server sent before (focus, exposure) is handled
// first, and the press is queued once the window is key in the active
// application, with nothing handled in between. False when the window never
// became key (nothing was queued).
inline bool ClickCentre(id view) {
    using Cocoa::NSPoint;
    using Cocoa::NSRect;
    const id window = Send<id>(view, "window");
    const NSRect bounds = Send<NSRect>(view, "bounds");
    const NSPoint centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    const NSPoint inWindow = Send<NSPoint(NSPoint, id)>(view, "convertPoint:toView:", centre, nullptr);
    const NSInteger number = Send<NSInteger>(window, "windowNumber");
    const auto event = [&](NSUInteger type) {
        return Send<id(NSUInteger, NSPoint, NSUInteger, double, NSInteger, id, NSInteger, NSInteger, float)>(
            platform::objc::CachedClass<"NSEvent">(),
            "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:clickCount:pressure:",
            type, inWindow, NSUInteger{0}, 0.0, number, nullptr, NSInteger{0}, NSInteger{1}, 1.0F);
    };
    constexpr NSUInteger kLeftMouseDown = 1, kLeftMouseUp = 2;
    const id app = framework::appkit::SharedApplication();
    const auto mode = framework::appkit::ToNSString(std::string_view("NSDefaultRunLoopMode"));
    const auto pending = [&]() -> id {
        return Send<id(NSUInteger, id, id, BOOL)>(app, "nextEventMatchingMask:untilDate:inMode:dequeue:",
                                                  ~NSUInteger{0}, nullptr, mode.Get(), NO);
    };
    framework::eventloop::RunUntil([&]() -> bool { return pending() == nullptr; }, 5.0);
    if (!WaitUntilKey(window)) return false;
    Send<void(id, BOOL)>(app, "postEvent:atStart:", event(kLeftMouseDown), NO);
    Send<void(id, BOOL)>(app, "postEvent:atStart:", event(kLeftMouseUp), NO);
    return true;
}

// The start of a death test's child that finds a run-time class name taken:
// GNUstep's event loop, every exception that reaches a callback edge kept in
// `failures` (its message), and a class named `taken` registered first.
inline void StartWithTakenClassName(const char* taken, std::vector<std::string>& failures) {
    platform::objc::SetUncaughtPlatformExceptionHandler(&FailOnUncaught);
    framework::eventloop::Install();
    platform::objc::SetUnhandledExceptionHandler(
        [&failures](std::exception_ptr e) { failures.push_back(MessageOf(e)); });
    platform::objc::ClassBuilder builder(platform::objc::CachedClass<"NSObject">(), taken);
    builder.Register();
}

// The end of a death test's child: "as expected" and exit 0 when `ok`, else
// "unexpected: <detail>" and exit 1.
[[noreturn]] inline void EndChild(bool ok, const std::string& detail = {}) {
    std::fprintf(stderr, ok ? "as expected\n" : "unexpected: %s\n", detail.c_str());
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

// Exact equality of two rectangles (the platform's structures have no
// operator).
inline bool SameRect(const Cocoa::NSRect& a, const Cocoa::NSRect& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

inline int LiveInstances(const char* className) {
    return GSDebugAllocationCount(platform::objc::ClassNamed(className));
}

}  // namespace hostedtest
