/*
 * Asks AppKit for its screens and for the geometry, depth and colour space of one of them. The
 * calls that look up screens message the NSScreen class and hand back wrappers; the rest message
 * the wrapped screen. No answer is stored here, so a changed display setup shows in the next call.
 */
#include "cocoa/windows/NSScreen.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/images/NSColor.h"
#include "framework/system/Thread.h"

namespace Cocoa {

using framework::Ref;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

Ref<NSScreen> NSScreen::MainScreen() { return SendRetained<NSScreen, ::id>(Cocoa::ClassRef<"NSScreen">(), Sel<"mainScreen">()); }

Ref<NSScreen> NSScreen::DeepestScreen() {
    return SendRetained<NSScreen, ::id>(Cocoa::ClassRef<"NSScreen">(), Sel<"deepestScreen">());
}

std::vector<Ref<NSScreen>> NSScreen::Screens() {
    // The query, the copy and the wrapping share one pool scope, so the borrowed array is not
    // drained between them.
    return platform::objc::WithPoolIfNone([] {
        std::vector<Ref<NSScreen>> screens;
        const ::id list = Send<::id>(Cocoa::ClassRef<"NSScreen">(), Sel<"screens">());
        if (list == nullptr) return screens;
        const NSUInteger count = Send<NSUInteger>(list, Sel<"count">());
        // One copy of the element pointers rather than one message each.
        std::vector<::id> pointers(count);
        // Copies the pointers without retaining them. Two screens give the range {0, 2}; no
        // screens give {0, 0}, and the loop below does nothing.
        Send<void(::id*, NSRange)>(list, Sel<"getObjects:range:">(), pointers.data(),
                                   NSRange{0, static_cast<int64_t>(count)});
        screens.reserve(count);
        for (const ::id screen : pointers) {
            // The pointer is borrowed from the array, so false: no ownership is handed to the
            // wrapper.
            screens.push_back(framework::New<NSScreen>(screen, false));
            framework::YieldToNextThread();
        }
        return screens;
    });
}

NSRect NSScreen::BackingAlignedRect(const NSRect& rect, uint64_t options) {
    return Send<NSRect(NSRect, NSUInteger)>(id(), Sel<"backingAlignedRect:options:">(), rect, options);
}

NSRect NSScreen::ConvertRectFromBacking(const NSRect& rect) {
    return Send<NSRect(NSRect)>(id(), Sel<"convertRectFromBacking:">(), rect);
}

NSRect NSScreen::ConvertRectToBacking(const NSRect& rect) {
    return Send<NSRect(NSRect)>(id(), Sel<"convertRectToBacking:">(), rect);
}

// The list {24, 8, 0} gives 24 and 8. The 0 is the only end mark, so a list passed here must have
// one.
std::vector<int64_t> NSScreen::DepthsOfList(const int32_t* depths) {
    std::vector<int64_t> result;
    if (depths == nullptr) return result;
    for (const int32_t* depth = depths; *depth != 0; ++depth) {
        result.push_back(*depth);
        framework::YieldToNextThread();
    }
    return result;
}

std::vector<int64_t> NSScreen::SupportedWindowDepths() {
    // GNUstep's depths are 32-bit (NSWindowDepth is an int).
    return DepthsOfList(Send<const int32_t*>(id(), Sel<"supportedWindowDepths">()));
}

double NSScreen::BackingScaleFactor() const { return Send<double>(id(), Sel<"backingScaleFactor">()); }

Ref<NSColorspace> NSScreen::ColorSpace() const {
    return SendRetained<NSColorspace, ::id>(id(), Sel<"colorSpace">());
}

// Read as 32 bits and then widened, so it compares directly with the entries of
// SupportedWindowDepths.
int64_t NSScreen::Depth() const { return Send<int32_t>(id(), Sel<"depth">()); }

Ref<NSDictionary> NSScreen::DeviceDescription() const {
    return SendRetained<NSDictionary, ::id>(id(), Sel<"deviceDescription">());
}

NSRect NSScreen::Frame() const { return Send<NSRect>(id(), Sel<"frame">()); }

NSRect NSScreen::VisibleFrame() const { return Send<NSRect>(id(), Sel<"visibleFrame">()); }

}  // namespace Cocoa
