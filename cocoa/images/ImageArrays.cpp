/*
 * Reads a platform array's texts within the same pool scope as the message that answers the array.
 */
#include "cocoa/images/ImageArrays.h"

#include "platform/objc/Send.h"

namespace Cocoa::images {

std::vector<framework::String> StringList(platform::objc::Receiver receiver, SEL selector) {
    return platform::objc::WithPoolIfNone(
        [&] { return elements::StringsOf(elements::AllObjectsOf(platform::objc::Send<::id>(receiver, selector))); });
}

}  // namespace Cocoa::images
