#include "platform/objc/AutoreleasePool.h"

#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"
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

namespace detail {

constinit thread_local StandingPool standingPool{nullptr, nullptr, nullptr, false};

namespace {

struct StandingLayout {
    ptrdiff_t count = -1;
    ptrdiff_t child = -1;
    bool Known() const noexcept { return count >= 0 && child >= 0; }
};

const StandingLayout& Layout() {
    static const StandingLayout layout = [] {
        StandingLayout found;
        if (const Class cls = CachedClass<"NSAutoreleasePool">()) {
            found.count = InstanceVariableOffset(cls, "_released_count");
            found.child = InstanceVariableOffset(cls, "_child");
        }
        return found;
    }();
    return layout;
}

// Ends the standing pool's use when the thread's C++ locals go, before
// GNUstep ends the thread's pools (it releases the standing pool with the
// others and with what it still holds); a send after that takes a pool of
// its own.
struct StandingPoolCloser {
    ~StandingPoolCloser() {
        standingPool.pool = nullptr;
        standingPool.closed = true;
    }
};
thread_local StandingPoolCloser standingPoolCloser;

}  // namespace

StandingPool* OpenStandingPool() {
    const StandingLayout& layout = Layout();
    if (standingPool.closed || !layout.Known()) return nullptr;
    const id poolClass = AsId(CachedClass<"NSAutoreleasePool">());
    // A pool the caller made by a raw send would end the standing pool with
    // it, should it end first: then no standing pool is made.
    if (Send<id>(poolClass, Sel<"currentPool">()) != nullptr) return nullptr;
    (void)&standingPoolCloser;
    const id pool = Send<id>(poolClass, Sel<"new">());
    if (pool == nullptr) return nullptr;
    const char* base = reinterpret_cast<const char*>(pool);
    standingPool.count = reinterpret_cast<const unsigned*>(base + layout.count);
    standingPool.child = reinterpret_cast<const id*>(base + layout.child);
    standingPool.pool = pool;
    return &standingPool;
}

void EmptyStandingPool(id pool) noexcept {
    // A dealloc that raises must not escape a destructor.
    try {
        Send<void>(pool, Sel<"emptyPool">());
    } catch (...) {
        HandUnhandledException(std::current_exception());
    }
}

}  // namespace detail

}  // namespace platform::objc
