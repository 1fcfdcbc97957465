/*
 * Turns a platform array into Strings by wrapping it, unowned, in a temporary NSArray.
 */
#include "cocoa/system/StringLists.h"

#include "cocoa/collections/NSArray.h"

namespace Cocoa::lists {

std::vector<framework::String> StringsOf(::id array) {
    if (array == nullptr) return {};
    return framework::New<NSArray>(array, false)->ToStrings();
}

}  // namespace Cocoa::lists
