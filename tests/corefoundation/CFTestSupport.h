// Shared by the CoreFoundation wrapper tests: a fixture with an autorelease
// pool, and the wrappers' names before the C header's types of the same
// names (CFTypeRef, CFStringRef, CFRange).
#pragma once

#include <gtest/gtest.h>

#include "corefoundation/CFType.h"
#include "corefoundation/CFString.h"
#include "platform/objc/AutoreleasePool.h"

namespace cftest {

class CFTest : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
};

}  // namespace cftest
