#include "platform/objc/PlatformException.h"

#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::objc {

PlatformException::PlatformException(std::string name, std::string reason)
    : RuntimeException(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}

PlatformException PlatformException::FromObject(id exception) {
    std::string name = "NSException";
    std::string reason;
    if (exception == nullptr) return PlatformException(name, reason);
    try {
        if (IsKindOfClassNamed(exception, "NSException")) {
            name = StringToUTF8(Send<id>(exception, Sel<"name">()));
            reason = StringToUTF8(Send<id>(exception, Sel<"reason">()));
        } else {
            // Anything can be thrown; describe what it is.
            name = object_getClassName(exception);
            reason = StringToUTF8(Send<id>(exception, Sel<"description">()));
        }
    } catch (const PlatformException&) {
        // An exception object that cannot describe itself keeps what we have.
    }
    return PlatformException(std::move(name), std::move(reason));
}

}  // namespace platform::objc
