/*
 * Converts strings and file items between framework and platform form for the wrappers' sends, and
 * words the error for Nil arguments.
 */
#include "bridge/Members.h"

#include "bridge/Convert.h"
#include "bridge/PlatformStrings.h"

namespace Cocoa {

platform::objc::StrongId Text(const framework::String& text) { return MakePlatformString(text); }

std::string NilArgumentMessage(std::string_view message, const framework::SourceLocation& where) {
    // Required and Present default to an empty `message`, which selects the fallback built from
    // `where`.
    if (!message.empty()) return std::string(message);
    return framework::OperationName(where) + ": an object argument is Nil";
}

platform::objc::StrongId PathOf(const framework::Ref<framework::FolderItem>& item) {
    if (item.IsNil()) throw framework::NilObjectException("A FolderItem argument is Nil: it names no file");
    return MakePlatformString(item->NativePath());
}

framework::String StringResult(::id string) { return convert::StringOf(string); }

}  // namespace Cocoa
