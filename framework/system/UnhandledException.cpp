/*
 * Passes a non-null exception to the platform's unhandled-exception path and ignores a null one.
 */
#include "framework/system/UnhandledException.h"

#include "platform/objc/CallbackGuard.h"

namespace framework {

void HandUnhandledException(std::exception_ptr exception) noexcept {
    if (exception) platform::objc::HandUnhandledException(exception);
}

}  // namespace framework
