// Actions cross to the platform by name.
#pragma once

#include "bridge/Members.h"
#include "framework/core/String.h"
#include "platform/objc/Runtime.h"

namespace Cocoa::menus {

// The selector that NSSelectorFromString makes of the name ("" gives none).
inline SEL ActionSelector(const framework::String& name) {
    return platform::objc::SelectorFromString(Text(name).Get());
}

}  // namespace Cocoa::menus
