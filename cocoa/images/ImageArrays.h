// The platform arrays that the image and colour wrappers read: each element
// wrapped in the member's declared class (its platform class is not
// examined), or each element's text, in the platform's order.
#pragma once

#include <vector>

#include "bridge/NSObject.h"
#include "cocoa/collections/ElementConversion.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/system/Thread.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace Cocoa::images {

// One new wrapper (retaining) per element; empty for nil. Other framework
// threads may run after each element.
template <class W>
std::vector<framework::Ref<W>> WrapAll(::id array) {
    std::vector<framework::Ref<W>> result;
    for (::id element : elements::AllObjectsOf(array)) {
        result.push_back(framework::New<W>(element, false));
        framework::YieldToNextThread();
    }
    return result;
}

// Sends a message without arguments that answers an array, and wraps its
// elements; the send and the wrapping share one pool when the thread has
// none.
template <class W>
std::vector<framework::Ref<W>> SendWrapAll(platform::objc::Receiver receiver, SEL selector) {
    return platform::objc::WithPoolIfNone([&] { return WrapAll<W>(platform::objc::Send<::id>(receiver, selector)); });
}

// The texts of an array of platform strings; empty for nil.
std::vector<framework::String> StringList(platform::objc::Receiver receiver, SEL selector);

}  // namespace Cocoa::images
