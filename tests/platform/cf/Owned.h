// A CF reference that the test owns, released when it goes; a string's text.
#pragma once

#include <memory>
#include <string>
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

// A string's text as UTF-8.
inline std::string Utf8(CFStringRef s) {
    const CFIndex length = CFStringGetLength(s);
    CFIndex used = 0;
    CFStringGetBytes(s, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used);
    std::string out(static_cast<size_t>(used), '\0');
    CFStringGetBytes(s, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                     reinterpret_cast<UInt8*>(out.data()), used, &used);
    return out;
}

}  // namespace cftest
