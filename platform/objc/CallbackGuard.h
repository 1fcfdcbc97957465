// The edge between the platform and C++ code that the platform calls
// (delegate methods, targets, observers, data sources). No exception may
// unwind through GNUstep code that does not expect it: a guarded callback
// catches every exception at its edge, hands it to the unhandled-exception
// path and answers a zero value to the platform.
#pragma once

#include <exception>
#include <functional>
#include <type_traits>

#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/PlatformException.h"

namespace platform::objc {

// Receives every exception caught at a callback edge. The application
// installs its unhandled-exception path here; tests install their own.
// Without one, the exception is described on the standard error stream
// (the framework's control-flow exceptions are passed over silently).
using UnhandledExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs `handler` (an empty one restores the default) and answers the
// previous one. Thread-safe.
UnhandledExceptionHandler SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);

// Hands the exception to the installed handler. Never throws: an exception
// escaping the handler itself is described on the standard error stream.
// A thread's end (framework::ThreadEndException, a Kill) is no failure: it
// goes to the thread-end re-arm below instead, when one is set.
void HandUnhandledException(std::exception_ptr exception) noexcept;

// Called on the thread whose end a callback edge caught, so that the thread
// still ends once the platform code has returned: the framework's threads
// raise the end again at their next yield point. Set by the layer that owns
// the threads; nullptr removes it.
using ThreadEndRearm = void (*)() noexcept;
void SetThreadEndRearm(ThreadEndRearm rearm) noexcept;

// Runs `body` at a callback edge. A C++ or platform exception leaving it is
// handed to the unhandled-exception path and the callback answers a
// value-initialised result.
template <class F>
auto GuardCallback(F&& body) noexcept -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<R>) {
        try {
            // Typed catch only: a platform exception does not match it and
            // reaches the platform-side handler of RunGuarded instead.
            auto inner = [&] {
                try {
                    body();
                } catch (const std::exception&) {
                    failure = std::current_exception();
                }
            };
            detail::RunGuarded(inner);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) HandUnhandledException(failure);
    } else {
        R result{};
        try {
            auto inner = [&] {
                try {
                    result = body();
                } catch (const std::exception&) {
                    failure = std::current_exception();
                }
            };
            detail::RunGuarded(inner);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            HandUnhandledException(failure);
            return R{};
        }
        return result;
    }
}

// Runs the platform sends of a destructor: inside a pool where the thread
// holds none of the project's (a window, control or wrapper that goes after
// the event loop, or while the program ends, held by a static, when no pool
// of the loop is left; GNUstep autoreleases on the way of a release, a
// `removeFromSuperview` or a `close`), and with no exception leaving the
// destructor: it is handed to the unhandled-exception path.
template <class F>
void GuardTeardown(F&& body) noexcept {
    GuardCallback([&] { WithPoolIfNone(body); });
}

}  // namespace platform::objc
