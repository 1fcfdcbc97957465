// Wrappers of Foundation's URLs, locales and time zones, as far as the value and string
// wrappers pass them on: their object pointers, and a URL's text.
#pragma once

#include "bridge/NSObject.h"

namespace Cocoa {

class NSURL : public NSObject {
public:
    NSURL(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // The absolute address as a String ("" for a wrapper of nil).
    framework::Variant VariantValue() override;
};

class NSLocale : public NSObject {
public:
    NSLocale(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
};

class NSTimeZone : public NSObject {
public:
    NSTimeZone(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
};

}  // namespace Cocoa
