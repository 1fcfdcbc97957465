// Wrappers of AppKit's fonts and of the shared font manager, as far as the
// hosted controls need them: a font by name, size and traits.
#pragma once

#include "bridge/NSObject.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSFont : public NSObject {
public:
    using NSObject::NSObject;
};

class NSFontManager : public NSObject {
public:
    using NSObject::NSObject;
    // The shared font manager, with a reference of the wrapper's own.
    NSFontManager();

    // "System" is the system font of that size (bold: the bold system
    // font), "SmallSystem" the same at the small system size; any other
    // name is a font family, asked for with the traits, weight 5 and the
    // size. Italic converts a system font to the italic trait. A font the
    // platform does not have gives a wrapper of nil.
    framework::Ref<NSFont> GetFont(const framework::String& name, double size, bool bold, bool italic);
};

}  // namespace Cocoa
