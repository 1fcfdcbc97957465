#include "platform/objc/AutoreleasePool.h"

#include "platform/objc/CallbackGuard.h"
#include "platform/objc/Send.h"

namespace platform::objc {

constinit thread_local int AutoreleasePool::depth_ = 0;

AutoreleasePool::AutoreleasePool()
    : pool_(Send<id>(Send<id>(CachedClass<"NSAutoreleasePool">(), Sel<"alloc">()), Sel<"init">())) {
    ++depth_;
}

AutoreleasePool::~AutoreleasePool() {
    --depth_;
    // Releasing a pool drains it; a dealloc that raises must not escape a destructor.
    try {
        Send<void>(pool_, Sel<"release">());
    } catch (...) {
        HandUnhandledException(std::current_exception());
    }
}

}  // namespace platform::objc
