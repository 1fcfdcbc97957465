// Checks that the Foundation wrappers' tests share: how many references a
// wrapper holds, and what a death test needs to run GNUstep again.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"
#include "platform/objc/Send.h"

namespace wrapperchecks {

inline platform::objc::NSUInteger RetainCount(::id object) {
    return platform::objc::Send<platform::objc::NSUInteger>(object, "retainCount");
}

// The wrapper holds exactly one reference to its object, of its own, and
// gives it back when it goes: made outside any pool, an object that nothing
// else holds has a count of 1 (nothing waits in a pool), and one added
// reference is the only one left after the wrapper is gone.
template <class W>
void ExpectSoleReference(framework::Ref<W> wrapper, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(wrapper.IsNil());
    const ::id object = wrapper->id();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(RetainCount(object), 1u);
    platform::objc::Send<::id>(object, "retain");
    wrapper = framework::Ref<W>();
    EXPECT_EQ(RetainCount(object), 1u);
    platform::objc::Send<void>(object, "release");
}

// A platform string that the caller's pool holds.
inline ::id PlatformString(const char* utf8) {
    return platform::objc::Send<::id(const char*)>(platform::objc::CachedClass<"NSString">(), "stringWithUTF8String:",
                                                   utf8);
}

// A plain wrapper of such a string.
inline framework::Ref<Cocoa::NSObject> PlatformStringObject(const char* utf8) {
    return framework::New<Cocoa::NSObject>(PlatformString(utf8), false);
}

// A wrapper of nil of the class W.
template <class W>
framework::Ref<W> WrapperOfNil() {
    return framework::New<W>(nullptr, false);
}

// The body raises NilObjectException with exactly this message; with ""
// expected, with a message of the library's own, whatever it says: the
// library raises none without one.
inline void ExpectNilObject(const std::function<void()>& body, const std::string& message) {
    try {
        body();
        ADD_FAILURE() << "no NilObjectException (" << message << ")";
    } catch (const framework::NilObjectException& e) {
        if (message.empty()) {
            EXPECT_NE(e.Message(), "");
        } else {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

}  // namespace wrapperchecks
