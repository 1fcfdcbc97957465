// The unhandled-exception handler replacing or clearing itself while it
// runs (the table of support/HandlerReplacement.h).
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/objc/CallbackGuard.h"
#include "support/HandlerReplacement.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using handlerreplacement::Row;
using handlerreplacement::Subject;
using platform::objc::UnhandledExceptionHandler;

TEST(HandlerReplacement, TheRunningHandlerLivesUntilItReturns) {
    // The set call answers the handler it displaces. The handler is shared state outside this
    // test, so the previous one is kept and put back at the end.
    const UnhandledExceptionHandler previous = platform::objc::SetUnhandledExceptionHandler(nullptr);
    handlerreplacement::Check({
        Row{"unhandled-exception handler, handed an exception",
            [] {
                return Subject{[](std::function<void()> handler) {
                                   // An empty function has to become nullptr here. Wrapped in the
                                   // lambda below it would install a handler that is present but
                                   // throws std::bad_function_call when run.
                                   if (!handler) return (void)platform::objc::SetUnhandledExceptionHandler(nullptr);
                                   // The lambda holds its own copy of the function, so whatever
                                   // that function captured lives inside the installed handler and
                                   // is at stake when the handler is replaced in mid-call.
                                   platform::objc::SetUnhandledExceptionHandler(
                                       [handler](std::exception_ptr) { handler(); });
                               },
                               [] {
                                   platform::objc::HandUnhandledException(
                                       std::make_exception_ptr(std::runtime_error("handed over")));
                               }};
            }},
    });
    platform::objc::SetUnhandledExceptionHandler(previous);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
