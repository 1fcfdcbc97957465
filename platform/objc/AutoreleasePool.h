// An autorelease pool for the lifetime of a scope. Pools nest; each must end
// on the thread that made it, innermost first, which the scope guarantees.
//
// Each thread counts the pools of this class it holds open (`Depth`), so
// that code which needs a pool only where the caller has none can ask
// cheaply instead of paying for a pool of its own at every call.
#pragma once

#include <cstddef>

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

namespace detail {

// A thread that holds none of the project's pools gets one standing GNUstep
// pool, made at its first send and kept open until the thread ends: making
// and draining a pool per send cost a scalar getter eight times the send
// itself (measured), while a look at the standing pool's count costs nothing
// next to it. Each send on such a thread starts with the standing pool
// empty and empties it again when the send put something there, so an
// autoreleased object lives exactly as long as it did in a pool per send.
struct StandingPool {
    id pool;
    // The pool's count of the objects it holds and its innermost nested
    // pool (GNUstep's instance variables, found once by name).
    const unsigned* count;
    const id* child;
    // Set once the thread's C++ thread-locals are going: later sends take a
    // pool each, as before the standing pool existed.
    bool closed;

    bool IsEmpty() const noexcept { return *count == 0 && *child == nullptr; }
};
extern constinit thread_local StandingPool standingPool;

// Makes the calling thread's standing pool and answers it (standingPool);
// nullptr when the thread already has a GNUstep pool that is not one of the
// project's (the caller's own pool then takes the objects, and this send
// gets a pool of its own), when the thread's locals are going, or when the
// pool's layout is unknown.
StandingPool* OpenStandingPool();

// Releases what the standing pool holds, nested pools left open by an
// exception included; the pool stays open and current.
void EmptyStandingPool(id pool) noexcept;

class StandingPoolScope {
public:
    explicit StandingPoolScope(const StandingPool& standing) noexcept : standing_(standing) {}
    ~StandingPoolScope() {
        if (!standing_.IsEmpty()) EmptyStandingPool(standing_.pool);
    }
    StandingPoolScope(const StandingPoolScope&) = delete;
    StandingPoolScope& operator=(const StandingPoolScope&) = delete;

private:
    const StandingPool& standing_;
};

}  // namespace detail

// Runs `f` where what it autoreleases is released when it returns, unless
// the thread holds one of the project's pools: then `f` runs directly and
// what it autoreleases goes to the caller's innermost pool. On a thread
// without one, `f` runs on the thread's standing pool (see above), or inside
// a pool of its own when the standing pool cannot serve: it holds objects
// of someone else's (autoreleased by a raw send outside any pool, or by an
// enclosing `f` that is still using them), or the thread has a pool of its
// own making.
template <class F>
decltype(auto) WithPoolIfNone(F&& f) {
    if (AutoreleasePool::Depth() > 0) return f();
    detail::StandingPool* standing = &detail::standingPool;
    if (standing->pool == nullptr) [[unlikely]]
        standing = detail::OpenStandingPool();
    if (standing == nullptr || !standing->IsEmpty()) [[unlikely]] {
        const AutoreleasePool pool;
        return f();
    }
    const detail::StandingPoolScope scope(*standing);
    return f();
}

}  // namespace platform::objc
