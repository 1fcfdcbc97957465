// A CF reference that the test owns, released when it goes.
#pragma once

#include <memory>
#include <type_traits>

#include "platform/cf/CoreFoundation.h"

namespace cftest {

struct Releaser {
    void operator()(const void* ref) const {
        if (ref) CFRelease(ref);
    }
};
template <class T>
using Owned = std::unique_ptr<std::remove_pointer_t<T>, Releaser>;

}  // namespace cftest
