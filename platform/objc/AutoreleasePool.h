// An autorelease pool for the lifetime of a scope. Pools nest; each must end
// on the thread that made it, innermost first, which the scope guarantees.
#pragma once

#include "platform/objc/Runtime.h"

namespace platform::objc {

class AutoreleasePool {
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

private:
    id pool_;
};

}  // namespace platform::objc
