// What gnustep-gui 0.29's NSWindow answers wrongly of zooming and of the
// window at a point.
//
// - zoom: fills the screen's visible frame but, once zoomed, comes back to
//   the user's frame only for a window with an autosave name: here the
//   frame from before is kept beside the window and given back by the next
//   zoom: of the zoomed window.
// - performZoom: zooms every window; a window without the resize style has
//   no zoom box on the platform, and beeps instead.
// - +windowNumberAtPoint:belowWindowWithWindowNumber: answers 0: here it is
//   the front-most of this application's windows on screen whose frame
//   holds the point, below the window given (from the front when it is 0 or
//   none of them).
#include <algorithm>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/SideTable.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

SideTable<Rect>& ZoomUserFrames() {
    static framework::Immortal<SideTable<Rect>> table;  // lives as long as the windows
    return table.Get();
}

IMP zoomOriginal = nullptr;
IMP zoomDealloc = nullptr;

void ZoomWindow(id self, SEL cmd, id sender) {
    if (Msg<BOOL>(self, Sel<"isZoomed">()) != NO) {
        if (const auto user = ZoomUserFrames().Take(self)) {
            Msg<void, Rect, BOOL>(self, Sel<"setFrame:display:">(), *user, YES);
            return;
        }
    } else {
        const Rect frame = Msg<Rect>(self, Sel<"frame">());
        ZoomUserFrames().With(self, [&](Rect& kept) { kept = frame; });
    }
    CallImp<void>(zoomOriginal, self, cmd, sender);
}

void PerformZoom(id self, SEL, id sender) {
    constexpr NSUInteger kResizable = 8;
    if ((Msg<NSUInteger>(self, Sel<"styleMask">()) & kResizable) == 0) {
        // NSBeep is an inline of GNUstep's headers: the graphics context beeps.
        const id context = Msg<id>(objc::AsId(CachedClass<"NSGraphicsContext">()), Sel<"currentContext">());
        if (context != nullptr) Msg<void>(context, Sel<"NSBeep">());
        return;
    }
    Msg<void, id>(self, Sel<"zoom:">(), sender);
}

void ZoomDealloc(id self, SEL cmd) {
    ZoomUserFrames().Take(self);
    CallImp<void>(zoomDealloc, self, cmd);
}

bool ZoomHolds(const Rect& frame, Point point) {
    return point.x >= frame.origin.x && point.x < frame.origin.x + frame.size.width && point.y >= frame.origin.y &&
           point.y < frame.origin.y + frame.size.height;
}

NSInteger WindowNumberAtPoint(id self, SEL, Point point, NSInteger below) {
    const id numbers = Msg<id, NSUInteger>(self, Sel<"windowNumbersWithOptions:">(), 0);
    const NSUInteger count = numbers != nullptr ? Msg<NSUInteger>(numbers, Sel<"count">()) : 0;
    std::vector<NSInteger> order;
    for (NSUInteger i = 0; i < count; ++i) {
        order.push_back(Msg<NSInteger>(Msg<id, NSUInteger>(numbers, Sel<"objectAtIndex:">(), i), Sel<"integerValue">()));
    }
    auto from = order.begin();
    if (below != 0) {
        const auto found = std::find(order.begin(), order.end(), below);
        if (found != order.end()) from = found + 1;
    }
    const id app = Msg<id>(objc::AsId(CachedClass<"NSApplication">()), Sel<"sharedApplication">());
    for (auto it = from; it != order.end(); ++it) {
        const id window = Msg<id, NSInteger>(app, Sel<"windowWithWindowNumber:">(), *it);
        if (window != nullptr && ZoomHolds(Msg<Rect>(window, Sel<"frame">()), point)) return *it;
    }
    return 0;
}

}  // namespace

void WindowZoomAndPoint() {
    Class window = CachedClass<"NSWindow">();
    if (window == nullptr || !FirstToComplete(window, "hostbindWindowZoomCompleted")) return;
    zoomOriginal = ReplaceGuarded<&ZoomWindow>(window, Sel<"zoom:">());
    if (zoomOriginal == nullptr) return;
    ReplaceGuarded<&PerformZoom>(window, Sel<"performZoom:">());
    zoomDealloc = ReplaceUnguarded<&ZoomDealloc>(window, Sel<"dealloc">());
    if (zoomDealloc == nullptr) zoomDealloc = objc::SuperImplementation(window, Sel<"dealloc">());
    ReplaceGuarded<&WindowNumberAtPoint>(object_getClass(objc::AsId(window)),
                                         Sel<"windowNumberAtPoint:belowWindowWithWindowNumber:">());
}

}  // namespace platform::gnustep::gui::completions
