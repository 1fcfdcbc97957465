// The framework exception that a platform (Objective-C) exception becomes
// when it leaves a message send.
#pragma once

#include <string>

#include "framework/core/Exceptions.h"
#include "platform/objc/Runtime.h"

namespace platform::objc {

class PlatformException : public framework::RuntimeException {
public:
    // The message is "name: reason".
    PlatformException(std::string name, std::string reason);

    // The platform exception's name ("NSRangeException") and reason.
    const std::string& Name() const noexcept { return name_; }
    const std::string& Reason() const noexcept { return reason_; }

    // The exception for a caught platform exception object. For an object
    // that is no NSException, the name is its class name and the reason its
    // description.
    static PlatformException FromObject(id exception);

private:
    std::string name_;
    std::string reason_;
};

namespace detail {
extern "C" int hostbind_objc_guarded_call(void (*body)(void*), void* context, id* caught);

// Runs `body`; a platform exception leaving it is thrown as PlatformException.
// C++ exceptions pass unchanged.
template <class F>
void RunGuarded(F& body) {
    id caught = nullptr;
    if (hostbind_objc_guarded_call([](void* p) { (*static_cast<F*>(p))(); }, &body, &caught) != 0) {
        throw PlatformException::FromObject(caught);
    }
}
}  // namespace detail

}  // namespace platform::objc
