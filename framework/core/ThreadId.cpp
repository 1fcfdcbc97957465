#include "framework/core/ThreadId.h"

#include <unistd.h>

#include <atomic>

namespace framework {

namespace {

std::atomic<uint64_t> lastAssignedId{0};

uint64_t AssignId() noexcept {
    // On Linux the main thread's kernel id is the process id. Ids from the
    // kernel are reused when threads end, which is why others are counted.
    if (::gettid() == ::getpid()) return 0;
    return lastAssignedId.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

uint64_t CurrentThreadId() noexcept {
    thread_local const uint64_t id = AssignId();
    return id;
}

}  // namespace framework
