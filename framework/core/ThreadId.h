// Identity of the calling thread, stable for the thread's life and never
// given to another thread while the process runs.
#pragma once

#include <cstdint>

namespace framework {

// 0 on the process's main thread; 1, 2, ... for the other threads in the order
// in which they first ask.
uint64_t CurrentThreadId() noexcept;

}  // namespace framework
