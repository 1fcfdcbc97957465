// The one path for an exception that nothing caught where the framework calls
// code of its own accord: thread bodies, work handed to the main thread and
// timer actions. It is the same path as the platform's callbacks take, so the
// application's handler (installed through platform/objc) sees them all.
#pragma once

#include <exception>

namespace framework {

// Hands the exception to the unhandled-exception path (platform::objc's
// handler; without one it is described on the standard error stream, the
// framework's control-flow exceptions passed over). Never throws.
void HandUnhandledException(std::exception_ptr exception) noexcept;

}  // namespace framework
