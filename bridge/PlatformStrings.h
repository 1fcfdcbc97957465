// Framework Strings to and from platform strings (NSString objects).
#pragma once

#include "framework/core/String.h"
#include "platform/objc/StrongId.h"

namespace Cocoa {

// A new platform string with the String's text (converted from its encoding;
// the bytes of a String without an encoding are taken as UTF-8). Text that is
// not valid gives an empty reference.
platform::objc::StrongId MakePlatformString(const framework::String& text);

// The text of a platform string as a UTF-8 String; "" for nil.
framework::String StringFromPlatform(::id string);

}  // namespace Cocoa
