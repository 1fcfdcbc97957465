#include "platform/objc/StrongId.h"

#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/Send.h"

namespace platform::objc {

StrongId StrongId::Retain(id object) { return StrongId(Send<id>(object, Sel<"retain">())); }

void StrongId::Reset() noexcept {
    if (id object = std::exchange(object_, nullptr)) {
        try {
            // The last release runs dealloc, which may autorelease: a
            // reference dropped outside any pool (a program's objects going
            // at exit) gets one for the call.
            WithPoolIfNone([object] { Send<void>(object, Sel<"release">()); });
        } catch (...) {
            HandUnhandledException(std::current_exception());
        }
    }
}

}  // namespace platform::objc
