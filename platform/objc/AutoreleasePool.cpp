#include "platform/objc/AutoreleasePool.h"

#include "platform/objc/CallbackGuard.h"
#include "platform/objc/Send.h"

namespace platform::objc {

AutoreleasePool::AutoreleasePool()
    : pool_(Send<id>(Send<id>(CachedClass<"NSAutoreleasePool">(), Sel<"alloc">()), Sel<"init">())) {}

AutoreleasePool::~AutoreleasePool() {
    // Releasing a pool drains it; a dealloc that raises must not escape a destructor.
    try {
        Send<void>(pool_, Sel<"release">());
    } catch (...) {
        HandUnhandledException(std::current_exception());
    }
}

}  // namespace platform::objc
