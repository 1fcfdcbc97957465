// Shared by the bridge tests: a fixture with an autorelease pool and small
// factories of GNUstep objects that are no shared singletons.
#pragma once

#include <gtest/gtest.h>

#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Runtime.h"

namespace bridgetest {

class BridgeTest : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
};

// A new mutable array with the given number of string elements; the caller
// owns it (retain count 1).
id NewArray(int elements);
// An autoreleased string.
id String(const char* utf8);
platform::objc::NSUInteger RetainCount(id object);
platform::objc::NSUInteger Count(id array);

}  // namespace bridgetest
