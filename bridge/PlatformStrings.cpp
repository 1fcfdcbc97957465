/*
 * Converts text between framework Strings and platform strings, with UTF-8 as the common form in
 * both directions.
 */
#include "bridge/PlatformStrings.h"

#include "platform/objc/Strings.h"

namespace Cocoa {

platform::objc::StrongId MakePlatformString(const framework::String& text) {
    return platform::objc::MakeString(text.ToUTF8());
}

framework::String StringFromPlatform(::id string) { return framework::String(platform::objc::StringToUTF8(string)); }

}  // namespace Cocoa
