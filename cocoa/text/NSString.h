// Wrappers of Foundation's strings.
#pragma once

#include "bridge/NSObject.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSString : public NSObject {
public:
    using NSObject::NSObject;
    // A platform string of the text. A String without an encoding raises
    // UnsupportedFormatException "Unable to convert string with nil encoding."
    explicit NSString(const framework::String& text);

    // The text, as a String.
    framework::Variant VariantValue() override;
};

class NSMutableString : public NSString {
public:
    using NSString::NSString;
};

}  // namespace Cocoa
