// An autorelease pool for the lifetime of a scope. Pools nest; each must end
// on the thread that made it, innermost first, which the scope guarantees.
//
// Each thread counts the pools of this class it holds open (`Depth`), so
// that code which needs a pool only where the caller has none can ask
// cheaply instead of paying for a pool of its own at every call.
#pragma once

#include "platform/objc/Runtime.h"

namespace platform::objc {

class AutoreleasePool {
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    // The number of these pools open on the calling thread.
    static int Depth() noexcept { return depth_; }

private:
    static constinit thread_local int depth_;
    id pool_;
};

// Runs `f` inside a pool of its own when the thread holds none, else
// directly: what `f` autoreleases goes to the caller's innermost pool.
template <class F>
decltype(auto) WithPoolIfNone(F&& f) {
    if (AutoreleasePool::Depth() > 0) return f();
    const AutoreleasePool pool;
    return f();
}

}  // namespace platform::objc
