// Runs the calling thread's run loop (default mode) in short slices until a
// condition holds or a deadline passes: tests wait on the event, never on a
// fixed sleep.
#pragma once

#include <chrono>
#include <functional>

#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace testsupport {

// Answers `done()` at the end.
inline bool RunLoopUntil(const std::function<bool()>& done, double seconds) {
    using platform::objc::Send;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        const platform::objc::AutoreleasePool pool;
        const ::id loop = Send<::id>(platform::objc::CachedClass<"NSRunLoop">(), "currentRunLoop");
        const ::id limit =
            Send<::id(double)>(platform::objc::CachedClass<"NSDate">(), "dateWithTimeIntervalSinceNow:", 0.05);
        Send<signed char(::id, ::id)>(loop, "runMode:beforeDate:",
                                      platform::objc::MakeString("NSDefaultRunLoopMode").Get(), limit);
    }
    return done();
}

}  // namespace testsupport
