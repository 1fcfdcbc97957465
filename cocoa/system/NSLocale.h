// Wrappers of Foundation's locales and time zones, as far as the value and
// date wrappers pass them on: their object pointers. The object factory has
// no row for either.
#pragma once

#include "bridge/NSObject.h"

namespace Cocoa {

class NSLocale : public NSObject {
public:
    NSLocale(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
};

class NSTimeZone : public NSObject {
public:
    NSTimeZone(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
};

}  // namespace Cocoa
