#include "cocoa/fonts/NSFont.h"

#include "bridge/Members.h"

namespace Cocoa {

namespace {

// NSFontTraitMask is 32 bits wide in GNUstep's headers.
constexpr unsigned kItalicTrait = 1, kBoldTrait = 2;
constexpr int kRegularWeight = 5;

}  // namespace

NSFontManager::NSFontManager()
    : NSObject(Send<::id>(CachedClass<"NSFontManager">(), Sel<"sharedFontManager">()), false) {}

framework::Ref<NSFont> NSFontManager::GetFont(const framework::String& name, double size, bool bold, bool italic) {
    const ::id manager = id();
    return platform::objc::WithPoolIfNone([&] {
        ::id font = nullptr;
        const bool system = name == "System";
        if (system || name == "SmallSystem") {
            const double points =
                system ? size : Send<double>(CachedClass<"NSFont">(), Sel<"smallSystemFontSize">());
            font = Send<::id(double)>(CachedClass<"NSFont">(),
                                      bold ? Sel<"boldSystemFontOfSize:">() : Sel<"systemFontOfSize:">(), points);
            if (italic && font != nullptr) {
                font = Send<::id(::id, unsigned)>(manager, Sel<"convertFont:toHaveTrait:">(), font, kItalicTrait);
            }
        } else {
            const unsigned traits = (bold ? kBoldTrait : 0U) + (italic ? kItalicTrait : 0U);
            font = Send<::id(::id, unsigned, int, float)>(manager, Sel<"fontWithFamily:traits:weight:size:">(),
                                                          Text(name).Get(), traits, kRegularWeight,
                                                          static_cast<float>(size));
        }
        return framework::New<NSFont>(font, false);
    });
}

}  // namespace Cocoa
