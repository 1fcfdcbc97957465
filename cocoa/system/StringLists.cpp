#include "cocoa/system/StringLists.h"

#include "corefoundation/CFArray.h"
#include "framework/system/Thread.h"

namespace Cocoa::lists {

std::vector<framework::String> StringsOf(::id array) {
    if (array == nullptr) return {};
    // Read through the CoreFoundation array until NSArray's conversion to
    // Strings is in the collections.
    const CoreFoundation::CFArray wrapper(CoreFoundation::CFTypeRef{array}, false);
    std::vector<framework::String> strings;
    const int64_t count = wrapper.Count();
    strings.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        strings.push_back(wrapper.CFStringRefValue(i).Value());
        framework::YieldToNextThread();
    }
    return strings;
}

}  // namespace Cocoa::lists
