// Wrapper of AppKit's screens.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSColorspace;
class NSDictionary;

class NSScreen : public NSObject {
public:
    using NSObject::NSObject;

    // Nil when the platform has none.
    static framework::Ref<NSScreen> MainScreen();
    static framework::Ref<NSScreen> DeepestScreen();
    // Every screen, in the platform's order; empty when it answers none.
    static std::vector<framework::Ref<NSScreen>> Screens();

    // The rectangle with each edge on a whole pixel, rounded as the
    // platform's alignment option bits say.
    virtual NSRect BackingAlignedRect(const NSRect& rect, uint64_t options);
    virtual NSRect ConvertRectFromBacking(const NSRect& rect);
    virtual NSRect ConvertRectToBacking(const NSRect& rect);
    // The depths the screen supports, as far as the platform's list runs
    // (to its terminating 0).
    virtual std::vector<int64_t> SupportedWindowDepths();

    double BackingScaleFactor() const;
    // Nil when the platform answers none.
    framework::Ref<NSColorspace> ColorSpace() const;
    int64_t Depth() const;
    framework::Ref<NSDictionary> DeviceDescription() const;
    NSRect Frame() const;
    // The frame less what the menu bar and the like take.
    NSRect VisibleFrame() const;

    // The depths of a list that ends with 0 (for a platform answer); empty
    // for nil.
    static std::vector<int64_t> DepthsOfList(const int32_t* depths);
};

}  // namespace Cocoa
