// A value computed once per process. A computation that raises leaves the
// value empty for good: the exception reaches the first caller only, and
// later callers get the empty value (std::call_once alone would compute
// again).
#pragma once

#include <exception>
#include <mutex>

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

}  // namespace CoreFoundation::detail
