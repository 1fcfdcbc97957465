// A value computed once per process. A computation that raises leaves the
// value empty for good: the exception reaches the first caller only, and
// later callers get the empty value (std::call_once alone would compute
// again).
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace CoreFoundation::detail {

template <class T, class F>
const T& ComputeOnce(std::once_flag& flag, T& value, F&& compute) {
    std::exception_ptr failure;
    std::call_once(flag, [&] {
        try {
            value = compute();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    return value;
}

// Storage for a value that lives until the process ends and is never
// destroyed: platform objects kept for the process (bundles above all) must
// not be released while GNUstep itself is being torn down at exit, where
// their deallocation deadlocks.
template <class T>
class Immortal {
public:
    template <class... A>
    explicit Immortal(A&&... args) {
        std::construct_at(reinterpret_cast<T*>(storage_), std::forward<A>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;
    T& Get() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace CoreFoundation::detail
