// What gnustep-gui's application, screen, event and dock-tile classes lack or
// answer differently from the platform the wrappers are written against.
//
// NSApplication: the activation policy and the help menu are kept for the
// one application (GNUstep has neither); its dock tile is one tile that the
// application owns; the current system presentation options are the
// application's own while it is active; the layout direction follows the
// user's first language; full keyboard access is off. Linux has no remote
// notifications, relaunch on login or window-state restoration service:
// those messages are accepted and do nothing. abortModal ends the running
// session with the abort code instead of raising through every caller in
// between (GNUstep unwinds with an exception, which must never pass C++
// frames of the caller's). The Windows menu has no item for nil: adding or
// renaming the item of a nil window does nothing, as removing it already
// did (GNUstep raised NSInvalidArgumentException).
//
// NSScreen: device RGB as the colour space, the backing conversions at
// GNUstep's scale 1, and backing-aligned rectangles.
//
// NSEvent: +doubleClickInterval answers the X11 back end's own double-click
// time (its "GSDoubleClickTime" default in milliseconds, 300 when unset), not
// GNUstep's stub 0.
//
// NSDockTile: GNUstep's -release frees the content view and the badge label
// at every call, so a tile released twice after a retain crashes; it gets
// NSObject's release, and the two are freed in -dealloc.
#include <cmath>
#include <cstdint>
#include <mutex>

#include "framework/core/Immortal.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

using NSRect = platform::gnustep::gui::Rect;
using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

// --- NSApplication ---

struct ApplicationState {
    std::mutex lock;
    NSInteger activationPolicy = 0;
    id helpMenu = nullptr;  // retained
    id dockTile = nullptr;  // owned
};

ApplicationState& State() {
    static framework::Immortal<ApplicationState> state;  // lives as long as the application
    return state.Get();
}

NSInteger ActivationPolicy(id, SEL) {
    const std::lock_guard lock(State().lock);
    return State().activationPolicy;
}

void SetActivationPolicy(id, SEL, NSInteger policy) {
    const std::lock_guard lock(State().lock);
    State().activationPolicy = policy;
}

id HelpMenu(id, SEL) {
    const std::lock_guard lock(State().lock);
    return State().helpMenu;
}

void SetHelpMenu(id, SEL, id menu) {
    id previous = nullptr;
    {
        Msg<id>(menu, Sel<"retain">());
        const std::lock_guard lock(State().lock);
        previous = State().helpMenu;
        State().helpMenu = menu;
    }
    Msg<void>(previous, Sel<"release">());
}

id DockTile(id self, SEL) {
    const std::lock_guard lock(State().lock);
    if (State().dockTile == nullptr) {
        const id tile = Msg<id>(Msg<id>(objc::AsId(CachedClass<"NSDockTile">()), Sel<"alloc">()), Sel<"init">());
        Msg<void, id>(tile, Sel<"setOwner:">(), self);
        State().dockTile = tile;
    }
    return State().dockTile;
}

NSUInteger CurrentSystemPresentationOptions(id self, SEL) {
    if (Msg<BOOL>(self, Sel<"isActive">()) == NO) return 0;
    return Msg<uint32_t>(self, Sel<"presentationOptions">());
}

// NSLocale's answer for the first of the user's preferred languages.
NSInteger UserInterfaceLayoutDirection(id, SEL) {
    constexpr NSUInteger kRightToLeft = 2;  // NSLocaleLanguageDirectionRightToLeft
    const id locale = objc::AsId(CachedClass<"NSLocale">());
    const id languages = Msg<id>(locale, Sel<"preferredLanguages">());
    if (Msg<NSUInteger>(languages, Sel<"count">()) == 0) return 0;
    const id first = Msg<id, NSUInteger>(languages, Sel<"objectAtIndex:">(), 0);
    const NSUInteger direction = Msg<NSUInteger, id>(locale, Sel<"characterDirectionForLanguage:">(), first);
    return direction == kRightToLeft ? 1 : 0;
}

BOOL FullKeyboardAccess(id, SEL) { return NO; }

void NoService(id, SEL) {}
void NoServiceWithTypes(id, SEL, NSUInteger) {}

IMP originalAbortModal = nullptr;

// Outside a session GNUstep's own answer (an exception) stands.
void AbortModal(id self, SEL cmd) {
    if (Msg<id>(self, Sel<"modalWindow">()) == nullptr) {
        Original<void (*)(id, SEL)>(originalAbortModal)(self, cmd);
        return;
    }
    constexpr NSInteger kAbortResponse = -1001;  // NSModalResponseAbort
    Msg<void, NSInteger>(self, Sel<"stopModalWithCode:">(), kAbortResponse);
}

IMP originalAddWindowsItem = nullptr;
IMP originalChangeWindowsItem = nullptr;

void AddWindowsItem(id self, SEL cmd, id window, id title, BOOL isFilename) {
    if (window == nullptr || originalAddWindowsItem == nullptr) return;
    CallImp<void, id, id, BOOL>(originalAddWindowsItem, self, cmd, window, title, isFilename);
}

void ChangeWindowsItem(id self, SEL cmd, id window, id title, BOOL isFilename) {
    if (window == nullptr || originalChangeWindowsItem == nullptr) return;
    CallImp<void, id, id, BOOL>(originalChangeWindowsItem, self, cmd, window, title, isFilename);
}

void CompleteApplication() {
    Class app = CachedClass<"NSApplication">();
    if (app == nullptr || !FirstToComplete(app, "hostbindApplicationCompleted")) return;
    // Added, not replaced: a GNUstep that has them keeps its own.
    objc::AddMethod<&ActivationPolicy>(app, Sel<"activationPolicy">());
    objc::AddMethod<&SetActivationPolicy>(app, Sel<"setActivationPolicy:">());
    objc::AddMethod<&HelpMenu>(app, Sel<"helpMenu">());
    objc::AddMethod<&SetHelpMenu>(app, Sel<"setHelpMenu:">());
    objc::AddMethod<&DockTile>(app, Sel<"dockTile">());
    objc::AddMethod<&CurrentSystemPresentationOptions>(app, Sel<"currentSystemPresentationOptions">());
    objc::AddMethod<&UserInterfaceLayoutDirection>(app, Sel<"userInterfaceLayoutDirection">());
    objc::AddMethod<&FullKeyboardAccess>(app, Sel<"isFullKeyboardAccessEnabled">());
    objc::AddMethod<&NoServiceWithTypes>(app, Sel<"registerForRemoteNotificationTypes:">());
    for (SEL selector : {Sel<"unregisterForRemoteNotifications">(), Sel<"enableRelaunchOnLogin">(),
                         Sel<"disableRelaunchOnLogin">(), Sel<"completeStateRestoration">(),
                         Sel<"extendStateRestoration">()}) {
        objc::AddMethod<&NoService>(app, selector);
    }
    originalAbortModal = ReplaceUnguarded<&AbortModal>(app, Sel<"abortModal">());
    originalAddWindowsItem = ReplaceUnguarded<&AddWindowsItem>(app, Sel<"addWindowsItem:title:filename:">());
    originalChangeWindowsItem =
        ReplaceUnguarded<&ChangeWindowsItem>(app, Sel<"changeWindowsItem:title:filename:">());
}

// --- NSScreen ---

id ScreenColorSpace(id, SEL) {
    return Msg<id>(objc::AsId(CachedClass<"NSColorSpace">()), Sel<"deviceRGBColorSpace">());
}

// GNUstep draws at scale 1: backing pixels are points.
NSRect SameRect(id, SEL, NSRect rect) { return rect; }

// The alignment option bits of the platform's NSAlignmentOptions, which
// GNUstep's headers lack: per edge (and per size) inward, outward or to the
// nearest whole pixel.
enum : uint64_t {
    kMinXInward = 1ULL << 0, kMinYInward = 1ULL << 1, kMaxXInward = 1ULL << 2, kMaxYInward = 1ULL << 3,
    kWidthInward = 1ULL << 4, kHeightInward = 1ULL << 5,
    kMinXOutward = 1ULL << 8, kMinYOutward = 1ULL << 9, kMaxXOutward = 1ULL << 10, kMaxYOutward = 1ULL << 11,
    kWidthOutward = 1ULL << 12, kHeightOutward = 1ULL << 13,
    kMinXNearest = 1ULL << 16, kMinYNearest = 1ULL << 17, kMaxXNearest = 1ULL << 18, kMaxYNearest = 1ULL << 19,
    kWidthNearest = 1ULL << 20, kHeightNearest = 1ULL << 21,
};

double Nearest(double v) { return std::floor(v + 0.5); }

// One axis: the low edge, the high edge and the size, each rounded when
// its bits ask; two of the three settle the third. The low edge moves
// inward by rounding up, the high edge by rounding down.
void AlignAxis(double& origin, double& size, uint64_t options, uint64_t minIn, uint64_t minOut, uint64_t minNear,
               uint64_t maxIn, uint64_t maxOut, uint64_t maxNear, uint64_t sizeIn, uint64_t sizeOut,
               uint64_t sizeNear) {
    double low = origin;
    double high = origin + size;
    const bool lowSet = (options & (minIn | minOut | minNear)) != 0;
    const bool highSet = (options & (maxIn | maxOut | maxNear)) != 0;
    const bool sizeSet = (options & (sizeIn | sizeOut | sizeNear)) != 0;
    if ((options & minIn) != 0) low = std::ceil(low);
    else if ((options & minOut) != 0) low = std::floor(low);
    else if ((options & minNear) != 0) low = Nearest(low);
    if ((options & maxIn) != 0) high = std::floor(high);
    else if ((options & maxOut) != 0) high = std::ceil(high);
    else if ((options & maxNear) != 0) high = Nearest(high);
    double extent = size;
    if ((options & sizeIn) != 0) extent = std::floor(extent);
    else if ((options & sizeOut) != 0) extent = std::ceil(extent);
    else if ((options & sizeNear) != 0) extent = Nearest(extent);
    if (lowSet && highSet) {
        origin = low;
        size = high - low;
    } else if (lowSet && sizeSet) {
        origin = low;
        size = extent;
    } else if (highSet && sizeSet) {
        origin = high - extent;
        size = extent;
    } else if (lowSet) {
        size = high - low;
        origin = low;
    } else if (highSet) {
        size = high - origin;
    } else if (sizeSet) {
        size = extent;
    }
    if (size < 0) size = 0;
}

NSRect BackingAlignedRect(id, SEL, NSRect rect, NSUInteger options) {
    AlignAxis(rect.origin.x, rect.size.width, options, kMinXInward, kMinXOutward, kMinXNearest, kMaxXInward,
              kMaxXOutward, kMaxXNearest, kWidthInward, kWidthOutward, kWidthNearest);
    AlignAxis(rect.origin.y, rect.size.height, options, kMinYInward, kMinYOutward, kMinYNearest, kMaxYInward,
              kMaxYOutward, kMaxYNearest, kHeightInward, kHeightOutward, kHeightNearest);
    return rect;
}

void CompleteScreen() {
    Class screen = CachedClass<"NSScreen">();
    if (screen == nullptr || !FirstToComplete(screen, "hostbindScreenCompleted")) return;
    objc::AddMethod<&ScreenColorSpace>(screen, Sel<"colorSpace">());
    objc::AddMethod<&SameRect>(screen, Sel<"convertRectToBacking:">());
    objc::AddMethod<&SameRect>(screen, Sel<"convertRectFromBacking:">());
    objc::AddMethod<&BackingAlignedRect>(screen, Sel<"backingAlignedRect:options:">());
}

// --- NSEvent ---

double DoubleClickInterval(id, SEL) {
    constexpr double kBackEndDefaultMilliseconds = 300;
    const id defaults = Msg<id>(objc::AsId(CachedClass<"NSUserDefaults">()), Sel<"standardUserDefaults">());
    const id key = Msg<id, const char*>(objc::AsId(CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(),
                                        "GSDoubleClickTime");
    if (Msg<id, id>(defaults, Sel<"objectForKey:">(), key) == nullptr) return kBackEndDefaultMilliseconds / 1000.0;
    return static_cast<double>(Msg<NSInteger, id>(defaults, Sel<"integerForKey:">(), key)) / 1000.0;
}

void CompleteEvent() {
    Class event = CachedClass<"NSEvent">();
    if (event == nullptr || !FirstToComplete(event, "hostbindEventCompleted")) return;
    ReplaceUnguarded<&DoubleClickInterval>(object_getClass(objc::AsId(event)), Sel<"doubleClickInterval">());
}

// --- NSDockTile ---

IMP tileSuperDealloc = nullptr;
ptrdiff_t contentViewOffset = -1;
ptrdiff_t badgeLabelOffset = -1;

void ReleaseIvar(id self, ptrdiff_t offset) {
    if (offset < 0) return;
    auto* slot = reinterpret_cast<id*>(reinterpret_cast<char*>(self) + offset);
    Msg<void>(*slot, Sel<"release">());
    *slot = nullptr;
}

void TileDealloc(id self, SEL cmd) {
    ReleaseIvar(self, contentViewOffset);
    ReleaseIvar(self, badgeLabelOffset);
    Original<void (*)(id, SEL)>(tileSuperDealloc)(self, cmd);
}

void CompleteDockTile() {
    Class tile = CachedClass<"NSDockTile">();
    if (tile == nullptr || !FirstToComplete(tile, "hostbindDockTileCompleted")) return;
    contentViewOffset = objc::InstanceVariableOffset(tile, "_contentView");
    badgeLabelOffset = objc::InstanceVariableOffset(tile, "_badgeLabel");
    const IMP plainRelease = class_getMethodImplementation(CachedClass<"NSObject">(), Sel<"release">());
    objc::ReplaceMethod(tile, Sel<"release">(), plainRelease, "v16@0:8");
    tileSuperDealloc = objc::SuperImplementation(tile, Sel<"dealloc">());
    objc::AddMethod<&TileDealloc>(tile, Sel<"dealloc">());
}

}  // namespace

Rect BackingAlignedAtScaleOne(Rect rect, NSUInteger options) { return BackingAlignedRect(nullptr, nullptr, rect, options); }

bool SetApplicationRunning(id application, bool running) {
    static const ptrdiff_t offset = objc::InstanceVariableOffset(CachedClass<"NSApplication">(), "_app_is_running");
    if (application == nullptr || offset < 0) return false;
    // The flag is GNUstep's published instance variable (NSApplication.h),
    // one BOOL.
    BOOL& flag = *reinterpret_cast<BOOL*>(reinterpret_cast<char*>(application) + offset);
    const bool before = flag != NO;
    flag = running ? YES : NO;
    return before;
}

void ApplicationMembers() {
    CompleteApplication();
    CompleteScreen();
    CompleteEvent();
    CompleteDockTile();
}

}  // namespace platform::gnustep::gui::completions
