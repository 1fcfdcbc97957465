// What gnustep-gui's NSWindow lacks or answers differently from the platform
// the wrappers are written against.
//
// Real behaviour: -setStyleMask: (GNUstep's ivar, then its server's
// stylewindow::), +windowNumbersWithOptions: (this application's visible
// windows, front to back), -toggleFullScreen: through the window manager
// (EWMH), with the full-screen style bit following the state the window
// manager reports (a window whose size hints keep it from covering its
// screen stays out), -isOnActiveSpace from the EWMH desktops, a window's own
// worksWhenModal flag (GNUstep has the setter on panels only, and its modal
// loop asks the getter), -isSheet while the window runs as a sheet, and
// -drawers: GNUstep keeps no list of a window's drawers (it answers nil),
// so each drawer's parent is followed through -[NSDrawer setParentWindow:]
// and the list answered in the order the drawers were attached.
//
// Mended: a new window's representedFilename is "" (GNUstep answers its
// first title, "Window") until a file is set; -invalidateCursorRectsForView:
// with nil does nothing (GNUstep follows the nil view and crashes); the page
// data of a rectangle with an empty or negative side is nil, as the view's
// (GNUstep converts the rectangle to its frame view, which turns a negative
// side round, and answers a page of the mirrored rectangle).
//
// Told to an EWMH window manager (GNUstep keeps or passes on none of it):
// the collection behaviour (joins all spaces: _NET_WM_DESKTOP 0xFFFFFFFF;
// moves to the active space: to the current desktop when ordered in;
// stationary and transient: _NET_WM_STATE_SKIP_PAGER; ignores the cycle:
// _NET_WM_STATE_SKIP_TASKBAR, which a window that participates in it never
// has), and the level (above normal: _NET_WM_STATE_ABOVE, below:
// _NET_WM_STATE_BELOW; at the platform's floating level, GNUstep's submenu
// level, a window other than GNUstep's menus is typed normal, not menu).
// The window manager drops a withdrawn window's states: they are told again
// whenever the window is ordered in, as properties before the map and as
// messages after it (a mapped window never gets the properties). The animation behaviour is kept and
// answered. Every window lists WM_DELETE_WINDOW, which GNUstep lists for
// windows with a close button only (WindowManagerHints.cpp; the request is
// answered in WindowCloseRequests.cpp).
//
// Stored only (docs/architecture.md): the title's visibility (the window
// manager draws the title bar, and no hint hides its text alone: an empty
// name shows as a name of its own, openbox's "Unnamed Window", and takes the
// title from the window lists), transparent title bar (X has no such title
// bar), content borders and their recalculation per edge, movable, sharing type, visible without login,
// prevents termination when modal, colour space (device RGB at first),
// preferred backing location, concurrent view drawing, anchor attributes,
// represented URL, restorable, restoration class, the resize indicator
// (GNUstep declares it only to say it is not implemented) and one dock tile
// per window. Fixed answers: no live resize, backing in main memory, backing
// conversions and alignment at scale 1 as for screens. No-ops: screen-update
// suspension, the layout and constraint passes, snapshot restoration.
//
// The side table of a window goes with it (its dealloc), and so does its
// list of drawers; a drawer leaves its parent's list when it goes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/gnustep/gui/SideTable.h"
#include "platform/gnustep/gui/WindowManagerHints.h"
#include "platform/gnustep/gui/WindowWithdrawals.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

extern "C" id GSCurrentServer(void);

namespace platform::gnustep::gui::completions {

namespace {

using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

constexpr NSUInteger kWindowFullScreenBit = 0x4000;
constexpr NSUInteger kBackingMainMemory = 2;
constexpr NSUInteger kSharingReadOnly = 1;

struct WindowExtras {
    NSUInteger collectionBehavior = 0;
    NSInteger titleVisibility = 0;
    NSInteger animationBehavior = 0;
    bool toldWindowManager = false;  // something of the window was told: tell its changes
    bool titlebarTransparent = false;
    std::array<double, 4> contentBorder{};
    std::array<bool, 4> autorecalculatesBorder{true, true, true, true};
    bool movable = true;
    NSUInteger sharingType = kSharingReadOnly;
    bool visibleWithoutLogin = false;
    bool preventsTerminationWhenModal = true;
    id colorSpace = nullptr;  // retained; nil: device RGB
    bool colorSpaceSet = false;
    NSUInteger preferredBackingLocation = 0;
    bool concurrentViewDrawing = false;
    std::array<NSInteger, 2> anchorAttribute{};
    id representedURL = nullptr;  // retained
    bool restorable = true;
    id restorationClass = nullptr;
    id dockTile = nullptr;  // owned
    bool showsResizeIndicator = true;
    bool worksWhenModal = false;
    bool representsFile = false;
    bool fullScreenAsked = false;
};

SideTable<WindowExtras>& Extras() {
    static framework::Immortal<SideTable<WindowExtras>> table;  // lives as long as the windows
    return table.Get();
}

// The windows running as sheets (while the application's beginSheet runs).
std::mutex sheetsLock;
std::unordered_set<id>& RunningSheets() {
    static framework::Immortal<std::unordered_set<id>> sheets;
    return sheets.Get();
}

// Each window's drawers in the order they were attached, and each drawer's
// window. Neither is retained: a drawer takes itself out when it is
// deallocated, and a window's list goes with the window.
class WindowDrawerLists {
public:
    // The drawer leaves its former window's list for the end of `window`'s
    // (none for nil).
    void Attach(id drawer, id window) {
        const std::lock_guard lock(lock_);
        DetachLocked(drawer);
        if (window == nullptr) return;
        parents_[drawer] = window;
        drawers_[window].push_back(drawer);
    }

    void Detach(id drawer) {
        const std::lock_guard lock(lock_);
        DetachLocked(drawer);
    }

    void DropWindow(id window) {
        const std::lock_guard lock(lock_);
        const auto found = drawers_.find(window);
        if (found == drawers_.end()) return;
        for (const id drawer : found->second) parents_.erase(drawer);
        drawers_.erase(found);
    }

    std::vector<id> Of(id window) const {
        const std::lock_guard lock(lock_);
        const auto found = drawers_.find(window);
        return found == drawers_.end() ? std::vector<id>() : found->second;
    }

private:
    void DetachLocked(id drawer) {
        const auto parent = parents_.find(drawer);
        if (parent == parents_.end()) return;
        const auto list = drawers_.find(parent->second);
        if (list != drawers_.end()) {
            std::erase(list->second, drawer);
            if (list->second.empty()) drawers_.erase(list);
        }
        parents_.erase(parent);
    }

    mutable std::mutex lock_;
    std::unordered_map<id, std::vector<id>> drawers_;
    std::unordered_map<id, id> parents_;
};

WindowDrawerLists& DrawerLists() {
    static framework::Immortal<WindowDrawerLists> lists;  // lives as long as the windows
    return lists.Get();
}

ptrdiff_t styleMaskOffset = -1;
IMP windowDealloc = nullptr;
IMP windowStyleMask = nullptr;
IMP windowRepresentedFilename = nullptr;
IMP windowSetRepresentedFilename = nullptr;
IMP windowSetTitleWithRepresentedFilename = nullptr;
IMP applicationBeginSheet = nullptr;
IMP windowInvalidateCursorRects = nullptr;
IMP windowDataWithPdf = nullptr;
IMP windowDataWithEps = nullptr;
IMP drawerSetParentWindow = nullptr;
IMP drawerDealloc = nullptr;

NSUInteger& StyleMaskIvar(id self) {
    return *reinterpret_cast<NSUInteger*>(reinterpret_cast<char*>(self) + styleMaskOffset);
}

unsigned long XWindowOf(id self) { return wmhints::XWindowOfNumber(Msg<NSInteger>(self, Sel<"windowNumber">())); }

// Swaps a retained object of the entry: the new one retained, the old one
// released outside the lock (its dealloc may come back here).
void StoreRetained(id self, id WindowExtras::* field, id value) {
    Msg<id>(value, Sel<"retain">());
    const id previous = Extras().With(self, [&](WindowExtras& e) {
        const id old = e.*field;
        e.*field = value;
        return old;
    });
    Msg<void>(previous, Sel<"release">());
}

template <class T>
T ReadExtra(id self, T WindowExtras::* field) {
    return Extras().With(self, [&](WindowExtras& e) { return e.*field; });
}

template <class T>
void WriteExtra(id self, T WindowExtras::* field, T value) {
    Extras().With(self, [&](WindowExtras& e) { e.*field = value; });
}

// --- real behaviour ---

void SetStyleMask(id self, SEL, NSUInteger mask) {
    StyleMaskIvar(self) = mask;
    const NSInteger number = Msg<NSInteger>(self, Sel<"windowNumber">());
    const id server = GSCurrentServer();
    if (number > 0 && server != nullptr) {
        Msg<void, unsigned int, int>(server, Sel<"stylewindow::">(), static_cast<unsigned int>(mask),
                                     static_cast<int>(number));
    }
}

// A window whose full screen was asked for follows what the window manager
// reports; the others answer GNUstep's ivar without a round trip.
NSUInteger StyleMask(id self, SEL cmd) {
    const NSUInteger mask = CallImp<NSUInteger>(windowStyleMask, self, cmd);
    const auto extras = Extras().Find(self);
    if (!extras || !extras->fullScreenAsked) return mask;
    const bool full = wmhints::IsFullScreen(XWindowOf(self));
    const NSUInteger updated = full ? (mask | kWindowFullScreenBit) : (mask & ~kWindowFullScreenBit);
    StyleMaskIvar(self) = updated;
    return updated;
}

// Whether the window's size hints let it cover its screen (the main screen
// for a window on none). GNUstep fixes the size of a window that is not
// resizable (minimum and maximum alike) and hints a maximum size that was
// set: a window manager that honours them gives such a window the
// full-screen state but not the screen (openbox moved it to the corner and
// left its size).
bool CanCoverScreen(id self, unsigned long window) {
    id screen = Msg<id>(self, Sel<"screen">());
    if (screen == nullptr) screen = Msg<id>(objc::AsId(CachedClass<"NSScreen">()), Sel<"mainScreen">());
    if (screen == nullptr) return true;  // nothing to measure by: the window manager decides
    const Rect area = Msg<Rect>(screen, Sel<"frame">());
    return wmhints::HintsAllowSize(window, static_cast<int>(area.size.width), static_cast<int>(area.size.height));
}

void ToggleFullScreen(id self, SEL, id) {
    // Without a window manager nobody could go full screen: nothing changes.
    const unsigned long window = XWindowOf(self);
    if (window == 0 || !wmhints::WindowManagerRuns()) return;
    // A window that could not cover the screen stays out of full screen.
    if (!wmhints::IsFullScreen(window) && !CanCoverScreen(self, window)) return;
    WriteExtra(self, &WindowExtras::fullScreenAsked, true);
    wmhints::RequestFullScreenToggle(window);
}

BOOL IsOnActiveSpace(id self, SEL) {
    if (!wmhints::WindowManagerRuns()) return YES;
    const auto desktop = wmhints::WindowDesktop(XWindowOf(self));
    if (!desktop) return YES;  // not placed on a desktop: the window manager shows it on all
    constexpr unsigned long kAllDesktops = 0xFFFFFFFFUL;
    if (*desktop == kAllDesktops) return YES;
    const auto current = wmhints::CurrentDesktop();
    return (!current || *current == *desktop) ? YES : NO;
}

// GNUstep's own window list keeps the order of making, not the screen's:
// the X server's (or the window manager's) stacking orders them.
id WindowNumbersWithOptions(id, SEL, NSUInteger) {
    const id app = Msg<id>(objc::AsId(CachedClass<"NSApplication">()), Sel<"sharedApplication">());
    const id windows = Msg<id>(app, Sel<"windows">());
    std::vector<std::pair<unsigned long, NSInteger>> shown;  // X window, number
    const NSUInteger count = Msg<NSUInteger>(windows, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        const id window = Msg<id, NSUInteger>(windows, Sel<"objectAtIndex:">(), i);
        const NSInteger number = Msg<NSInteger>(window, Sel<"windowNumber">());
        if (number <= 0 || Msg<BOOL>(window, Sel<"isVisible">()) == NO) continue;
        shown.emplace_back(wmhints::XWindowOfNumber(number), number);
    }
    const std::vector<unsigned long> stacking = wmhints::StackingBottomToTop();
    const auto depth = [&](unsigned long xWindow) {
        const auto found = std::find(stacking.rbegin(), stacking.rend(), xWindow);
        return found - stacking.rbegin();  // 0 at the top; past the end when not stacked
    };
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const auto& a, const auto& b) { return depth(a.first) < depth(b.first); });
    const id numbers = Msg<id>(objc::AsId(CachedClass<"NSMutableArray">()), Sel<"array">());
    for (const auto& entry : shown) {
        Msg<void, id>(numbers, Sel<"addObject:">(),
                      Msg<id, NSInteger>(objc::AsId(CachedClass<"NSNumber">()), Sel<"numberWithInteger:">(),
                                         entry.second));
    }
    return numbers;
}

BOOL WorksWhenModal(id self, SEL) { return ReadExtra(self, &WindowExtras::worksWhenModal) ? YES : NO; }
void SetWorksWhenModal(id self, SEL, BOOL flag) { WriteExtra(self, &WindowExtras::worksWhenModal, flag != NO); }

BOOL IsSheet(id self, SEL) {
    const std::lock_guard lock(sheetsLock);
    return RunningSheets().contains(self) ? YES : NO;
}

// GNUstep's beginSheet runs the sheet's modal session and returns when it
// ends: the sheet is one for that long.
void BeginSheet(id self, SEL cmd, id sheet, id docWindow, id delegate, SEL didEnd, void* context) {
    {
        const std::lock_guard lock(sheetsLock);
        RunningSheets().insert(sheet);
    }
    struct Ended {
        id sheet;
        ~Ended() {
            const std::lock_guard lock(sheetsLock);
            RunningSheets().erase(sheet);
        }
    } ended{sheet};
    CallImp<void, id, id, id, SEL, void*>(applicationBeginSheet, self, cmd, sheet, docWindow, delegate, didEnd,
                                          context);
}

// What GNUstep kept as the parent (it may refuse a change) decides the list.
// No C++ exception may leave: without memory for the entry the drawer is
// listed nowhere.
void DrawerSetParentWindow(id self, SEL cmd, id window) {
    if (drawerSetParentWindow != nullptr) CallImp<void, id>(drawerSetParentWindow, self, cmd, window);
    const id parent = Msg<id>(self, Sel<"parentWindow">());
    try {
        DrawerLists().Attach(self, parent);
    } catch (const std::bad_alloc&) {
        DrawerLists().Detach(self);
    }
}

void DrawerDealloc(id self, SEL cmd) {
    DrawerLists().Detach(self);
    CallImp<void>(drawerDealloc, self, cmd);
}

// Nil when the window has no drawer.
id WindowDrawers(id self, SEL) {
    std::vector<id> drawers;
    try {
        drawers = DrawerLists().Of(self);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (drawers.empty()) return nullptr;
    return Msg<id, const id*, NSUInteger>(objc::AsId(CachedClass<"NSArray">()), Sel<"arrayWithObjects:count:">(),
                                          drawers.data(), drawers.size());
}

// --- mended ---

id RepresentedFilename(id self, SEL cmd) {
    if (!ReadExtra(self, &WindowExtras::representsFile)) {
        return Msg<id>(objc::AsId(CachedClass<"NSString">()), Sel<"string">());
    }
    return CallImp<id>(windowRepresentedFilename, self, cmd);
}

void SetRepresentedFilename(id self, SEL cmd, id path) {
    WriteExtra(self, &WindowExtras::representsFile, true);
    CallImp<void, id>(windowSetRepresentedFilename, self, cmd, path);
}

void SetTitleWithRepresentedFilename(id self, SEL cmd, id path) {
    WriteExtra(self, &WindowExtras::representsFile, true);
    CallImp<void, id>(windowSetTitleWithRepresentedFilename, self, cmd, path);
}

void InvalidateCursorRectsForView(id self, SEL cmd, id view) {
    if (view == nullptr) return;
    CallImp<void, id>(windowInvalidateCursorRects, self, cmd, view);
}

// No page for a rectangle without area; others go to GNUstep's frame view.
bool WindowPageRectHasArea(const Rect& rect) { return rect.size.width > 0 && rect.size.height > 0; }

id WindowDataWithPdf(id self, SEL cmd, Rect rect) {
    if (!WindowPageRectHasArea(rect) || windowDataWithPdf == nullptr) return nullptr;
    return CallImp<id, Rect>(windowDataWithPdf, self, cmd, rect);
}

id WindowDataWithEps(id self, SEL cmd, Rect rect) {
    if (!WindowPageRectHasArea(rect) || windowDataWithEps == nullptr) return nullptr;
    return CallImp<id, Rect>(windowDataWithEps, self, cmd, rect);
}

// --- told to the window manager ---

constexpr NSUInteger kJoinsAllSpaces = 1, kMovesToActiveSpace = 2, kTransient = 8, kStationary = 0x10,
                     kParticipatesInCycle = 0x20, kIgnoresCycle = 0x40;
constexpr NSUInteger kSkipsPager = kTransient | kStationary;
constexpr unsigned long kAllDesktops = 0xFFFFFFFFUL;

IMP windowSetLevel = nullptr;
IMP windowInitBackend = nullptr;
IMP windowOrderWindow = nullptr;
IMP windowOrderFrontRegardless = nullptr;

// How a window's level and collection behaviour reach the window manager:
// as messages for a window the program has mapped (only when it is shown,
// or because it was just ordered in: GNUstep may answer isVisible only once
// the server reported it mapped), as properties for one it has not, which
// the window manager reads as it takes the window on.
enum class Telling { kIfShown, kOrderedIn, kBeforeMap };

// Tells the window manager the level and the collection behaviour of a
// window; `before` is the behaviour it was told last, whose states that
// nothing asks for any more are taken back. A window at the normal level
// that was never told anything is left as GNUstep made it.
void TellWindowManager(id self, NSUInteger before, Telling how = Telling::kIfShown) {
    const NSUInteger behavior = ReadExtra(self, &WindowExtras::collectionBehavior);
    const NSInteger level = Msg<NSInteger>(self, Sel<"level">());
    const bool told = ReadExtra(self, &WindowExtras::toldWindowManager);
    if (!told && level == 0 && behavior == 0 && before == 0) return;
    if (how == Telling::kIfShown && Msg<BOOL>(self, Sel<"isVisible">()) == NO) return;  // told when ordered in
    const unsigned long window = XWindowOf(self);
    if (window == 0 || !wmhints::WindowManagerRuns()) return;
    WriteExtra(self, &WindowExtras::toldWindowManager, true);
    const bool mapped = how != Telling::kBeforeMap;
    const auto state = [&](const char* name, bool on) {
        if (mapped) {
            wmhints::RequestState(window, name, on);
        } else {
            wmhints::SetWithdrawnState(window, name, on);
        }
    };
    const auto desktop = [&](unsigned long number) {
        if (mapped) {
            wmhints::RequestDesktop(window, number);
        } else {
            wmhints::SetWithdrawnDesktop(window, number);
        }
    };
    state("_NET_WM_STATE_ABOVE", level > 0);
    state("_NET_WM_STATE_BELOW", level < 0);
    // GNUstep gives some levels above normal skip states of its own (after
    // its setLevel:, before these): a state is taken back only at the
    // normal level, or for a window that participates in the cycle.
    if ((behavior & kIgnoresCycle) != 0) {
        state("_NET_WM_STATE_SKIP_TASKBAR", true);
    } else if ((behavior & kParticipatesInCycle) != 0 || ((before & kIgnoresCycle) != 0 && level == 0)) {
        state("_NET_WM_STATE_SKIP_TASKBAR", false);
    }
    if ((behavior & kSkipsPager) != 0) {
        state("_NET_WM_STATE_SKIP_PAGER", true);
    } else if ((before & kSkipsPager) != 0 && level == 0) {
        state("_NET_WM_STATE_SKIP_PAGER", false);
    }
    if ((behavior & kJoinsAllSpaces) != 0) {
        desktop(kAllDesktops);
    } else if ((before & kJoinsAllSpaces) != 0 ||
               (how != Telling::kIfShown && (behavior & kMovesToActiveSpace) != 0)) {
        // One that leaves all desktops goes to the current one, and so does
        // a window that moves to the active space whenever it is shown.
        if (const auto current = wmhints::CurrentDesktop()) desktop(*current);
    }
}

NSUInteger CollectionBehavior(id self, SEL) { return ReadExtra(self, &WindowExtras::collectionBehavior); }
void SetCollectionBehavior(id self, SEL, NSUInteger behavior) {
    const NSUInteger before = Extras().With(self, [&](WindowExtras& e) {
        return std::exchange(e.collectionBehavior, behavior);
    });
    TellWindowManager(self, before);
}

// The platform's floating level is GNUstep's submenu level, for which
// GNUstep types the window a menu (_NET_WM_WINDOW_TYPE_MENU): openbox then
// treats it as one and refuses it full screen. Other than GNUstep's own
// menus, a window at that level is a normal window, kept above by its state
// (TellWindowManager). The window manager reads the type when it takes the
// window on.
constexpr NSInteger kFloatingLevel = 3;

void TellFloatingType(id self) {
    if (Msg<NSInteger>(self, Sel<"level">()) != kFloatingLevel) return;
    const Class menuPanel = CachedClass<"NSMenuPanel">();
    if (menuPanel != nullptr && Msg<BOOL, id>(self, Sel<"isKindOfClass:">(), objc::AsId(menuPanel)) != NO) return;
    wmhints::SetWindowType(XWindowOf(self), "_NET_WM_WINDOW_TYPE_NORMAL");
}

// What the window manager reads as it takes on a window that the program
// is about to map, written before the map.
void PrepareForMap(id self) {
    TellWindowManager(self, ReadExtra(self, &WindowExtras::collectionBehavior), Telling::kBeforeMap);
}

// A map that the back end held until the window manager had ended the
// window's withdrawal goes out (WindowWithdrawals.h): what the window
// manager reads as it takes the window on is written again, as it erased
// it when it let the window go. Called inside the back end's read of an
// event: nothing may escape (the map goes out all the same).
void BeforeHeldMap(unsigned long xWindow) noexcept {
    try {
        const id app = Msg<id>(objc::AsId(CachedClass<"NSApplication">()), Sel<"sharedApplication">());
        const id windows = Msg<id>(app, Sel<"windows">());
        const NSUInteger count = windows != nullptr ? Msg<NSUInteger>(windows, Sel<"count">()) : 0;
        for (NSUInteger i = 0; i < count; ++i) {
            const id window = Msg<id, NSUInteger>(windows, Sel<"objectAtIndex:">(), i);
            if (XWindowOf(window) != xWindow) continue;
            PrepareForMap(window);
            return;
        }
    } catch (...) {
    }
}

// GNUstep's back end types a window that it makes once the window is
// ordered in (one made deferred) without its setLevel:, before it maps it.
void InitBackendWindow(id self, SEL cmd) {
    CallImp<void>(windowInitBackend, self, cmd);
    TellFloatingType(self);
    PrepareForMap(self);
}

void SetLevel(id self, SEL cmd, NSInteger level) {
    CallImp<void, NSInteger>(windowSetLevel, self, cmd, level);
    TellFloatingType(self);
    const NSUInteger behavior = ReadExtra(self, &WindowExtras::collectionBehavior);
    TellWindowManager(self, behavior);
}

// What a window ordered in tells the window manager: again as messages,
// which it handles after the map request (it drops a withdrawn window's
// states; a window already shown is not mapped again).
void TellOrderedIn(id self) {
    TellWindowManager(self, ReadExtra(self, &WindowExtras::collectionBehavior), Telling::kOrderedIn);
}

void OrderedIn(id self) {
    // A window manager may close any window; one that finds no
    // WM_DELETE_WINDOW in the list cuts the whole program's connection
    // instead (openbox's Alt+F4). The back end's lists name it before each
    // map (WindowManagerHints.cpp); where its calls could not be changed,
    // the window lists it now, late for a window manager that reads the
    // list at the map. WindowCloseRequests.cpp answers the request.
    if (!wmhints::BackEndListsCloseRequests()) wmhints::AcceptCloseRequests(XWindowOf(self));
    TellOrderedIn(self);
}

// orderFront:, orderOut: and makeKeyAndOrderFront: pass here. The place is
// GNUstep's NSWindowOrderingMode, an enumeration of int size whose "out" is
// 2 (above 0, below 1).
// A window whose map waits until the window manager has ended its
// withdrawal (WindowWithdrawals.h) is told nothing now: messages would reach
// the window manager before the map request; what the window manager
// reads is written as the map goes out (BeforeHeldMap).
void OrderWindow(id self, SEL cmd, int place, NSInteger otherWindow) {
    constexpr int kOut = 2;
    if (place != kOut && Msg<BOOL>(self, Sel<"isVisible">()) == NO) PrepareForMap(self);
    CallImp<void, int, NSInteger>(windowOrderWindow, self, cmd, place, otherWindow);
    if (place != kOut && !wmhints::MapHeld(XWindowOf(self))) OrderedIn(self);
}

// GNUstep's orderFrontRegardless goes to its server without the above.
void OrderFrontRegardless(id self, SEL cmd) {
    if (Msg<BOOL>(self, Sel<"isVisible">()) == NO) PrepareForMap(self);
    CallImp<void>(windowOrderFrontRegardless, self, cmd);
    if (!wmhints::MapHeld(XWindowOf(self))) OrderedIn(self);
}

NSInteger AnimationBehavior(id self, SEL) { return ReadExtra(self, &WindowExtras::animationBehavior); }
void SetAnimationBehavior(id self, SEL, NSInteger behavior) {
    WriteExtra(self, &WindowExtras::animationBehavior, behavior);
}

// --- stored only ---

NSInteger TitleVisibility(id self, SEL) { return ReadExtra(self, &WindowExtras::titleVisibility); }
void SetTitleVisibility(id self, SEL, NSInteger visibility) {
    WriteExtra(self, &WindowExtras::titleVisibility, visibility);
}

BOOL TitlebarTransparent(id self, SEL) { return ReadExtra(self, &WindowExtras::titlebarTransparent) ? YES : NO; }
void SetTitlebarTransparent(id self, SEL, BOOL flag) {
    WriteExtra(self, &WindowExtras::titlebarTransparent, flag != NO);
}

// The edges are NSRectEdge 0 to 3; others are kept nowhere and answer 0.
double ContentBorderThickness(id self, SEL, NSUInteger edge) {
    if (edge > 3) return 0;
    return Extras().With(self, [&](WindowExtras& e) { return e.contentBorder[edge]; });
}
void SetContentBorderThickness(id self, SEL, double thickness, NSUInteger edge) {
    if (edge > 3) return;
    Extras().With(self, [&](WindowExtras& e) { e.contentBorder[edge] = thickness; });
}
BOOL AutorecalculatesBorder(id self, SEL, NSUInteger edge) {
    if (edge > 3) return NO;
    return Extras().With(self, [&](WindowExtras& e) { return e.autorecalculatesBorder[edge]; }) ? YES : NO;
}
void SetAutorecalculatesBorder(id self, SEL, BOOL flag, NSUInteger edge) {
    if (edge > 3) return;
    Extras().With(self, [&](WindowExtras& e) { e.autorecalculatesBorder[edge] = flag != NO; });
}

BOOL Movable(id self, SEL) { return ReadExtra(self, &WindowExtras::movable) ? YES : NO; }
void SetMovable(id self, SEL, BOOL flag) { WriteExtra(self, &WindowExtras::movable, flag != NO); }
NSUInteger SharingType(id self, SEL) { return ReadExtra(self, &WindowExtras::sharingType); }
void SetSharingType(id self, SEL, NSUInteger type) { WriteExtra(self, &WindowExtras::sharingType, type); }
BOOL VisibleWithoutLogin(id self, SEL) { return ReadExtra(self, &WindowExtras::visibleWithoutLogin) ? YES : NO; }
void SetVisibleWithoutLogin(id self, SEL, BOOL flag) {
    WriteExtra(self, &WindowExtras::visibleWithoutLogin, flag != NO);
}
BOOL PreventsTermination(id self, SEL) {
    return ReadExtra(self, &WindowExtras::preventsTerminationWhenModal) ? YES : NO;
}
void SetPreventsTermination(id self, SEL, BOOL flag) {
    WriteExtra(self, &WindowExtras::preventsTerminationWhenModal, flag != NO);
}

id WindowColorSpace(id self, SEL) {
    const auto [set, space] = Extras().With(self, [&](WindowExtras& e) { return std::pair(e.colorSpaceSet, e.colorSpace); });
    if (set) return space;
    return Msg<id>(objc::AsId(CachedClass<"NSColorSpace">()), Sel<"deviceRGBColorSpace">());
}
void SetWindowColorSpace(id self, SEL, id space) {
    StoreRetained(self, &WindowExtras::colorSpace, space);
    WriteExtra(self, &WindowExtras::colorSpaceSet, true);
}

NSUInteger PreferredBackingLocation(id self, SEL) { return ReadExtra(self, &WindowExtras::preferredBackingLocation); }
void SetPreferredBackingLocation(id self, SEL, NSUInteger location) {
    WriteExtra(self, &WindowExtras::preferredBackingLocation, location);
}
NSUInteger BackingLocation(id, SEL) { return kBackingMainMemory; }
BOOL ConcurrentViewDrawing(id self, SEL) { return ReadExtra(self, &WindowExtras::concurrentViewDrawing) ? YES : NO; }
void SetConcurrentViewDrawing(id self, SEL, BOOL flag) {
    WriteExtra(self, &WindowExtras::concurrentViewDrawing, flag != NO);
}

// Orientations 0 (horizontal) and 1 (vertical); others answer 0.
NSInteger AnchorAttribute(id self, SEL, NSInteger orientation) {
    if (orientation < 0 || orientation > 1) return 0;
    return Extras().With(self, [&](WindowExtras& e) { return e.anchorAttribute[static_cast<size_t>(orientation)]; });
}
void SetAnchorAttribute(id self, SEL, NSInteger attribute, NSInteger orientation) {
    if (orientation < 0 || orientation > 1) return;
    Extras().With(self, [&](WindowExtras& e) { e.anchorAttribute[static_cast<size_t>(orientation)] = attribute; });
}

id RepresentedURL(id self, SEL) { return ReadExtra(self, &WindowExtras::representedURL); }
void SetRepresentedURL(id self, SEL, id url) { StoreRetained(self, &WindowExtras::representedURL, url); }
BOOL Restorable(id self, SEL) { return ReadExtra(self, &WindowExtras::restorable) ? YES : NO; }
void SetRestorable(id self, SEL, BOOL flag) { WriteExtra(self, &WindowExtras::restorable, flag != NO); }
id RestorationClass(id self, SEL) { return ReadExtra(self, &WindowExtras::restorationClass); }
void SetRestorationClass(id self, SEL, id cls) { WriteExtra(self, &WindowExtras::restorationClass, cls); }

id WindowDockTile(id self, SEL) {
    if (const id tile = ReadExtra(self, &WindowExtras::dockTile)) return tile;
    const id tile = Msg<id>(Msg<id>(objc::AsId(CachedClass<"NSDockTile">()), Sel<"alloc">()), Sel<"init">());
    Msg<void, id>(tile, Sel<"setOwner:">(), self);
    WriteExtra(self, &WindowExtras::dockTile, tile);
    return tile;
}

BOOL ShowsResizeIndicator(id self, SEL) { return ReadExtra(self, &WindowExtras::showsResizeIndicator) ? YES : NO; }
void SetShowsResizeIndicator(id self, SEL, BOOL flag) {
    WriteExtra(self, &WindowExtras::showsResizeIndicator, flag != NO);
}

BOOL NoLiveResize(id, SEL) { return NO; }
void WindowNoOp(id, SEL) {}
void WindowNoOpWithObject(id, SEL, id) {}

// The window's side table goes before GNUstep frees the window: a later
// window at the same address starts clean.
void WindowDealloc(id self, SEL cmd) {
    DrawerLists().DropWindow(self);
    if (const auto taken = Extras().Take(self)) {
        Msg<void>(taken->colorSpace, Sel<"release">());
        Msg<void>(taken->representedURL, Sel<"release">());
        Msg<void>(taken->dockTile, Sel<"release">());
    }
    CallImp<void>(windowDealloc, self, cmd);
}

// Adds the screen's implementation of a backing member to the window: one
// geometry at scale 1 for both.
void AddScreenBackingMember(Class window, SEL selector) {
    Class screen = CachedClass<"NSScreen">();
    const Method method = class_getInstanceMethod(screen, selector);
    if (method == nullptr) return;
    objc::AddMethod(window, selector, method_getImplementation(method), method_getTypeEncoding(method));
}

}  // namespace

void WindowMembers() {
    using objc::AddMethod;
    Class window = CachedClass<"NSWindow">();
    if (window == nullptr || !FirstToComplete(window, "hostbindWindowCompleted")) return;
    styleMaskOffset = objc::InstanceVariableOffset(window, "_styleMask");
    if (styleMaskOffset >= 0) {
        AddMethod<&SetStyleMask>(window, Sel<"setStyleMask:">());
        windowStyleMask = ReplaceUnguarded<&StyleMask>(window, Sel<"styleMask">());
        AddMethod<&ToggleFullScreen>(window, Sel<"toggleFullScreen:">());
    }
    AddMethod<&IsOnActiveSpace>(window, Sel<"isOnActiveSpace">());
    AddMethod<&WindowNumbersWithOptions>(object_getClass(objc::AsId(window)), Sel<"windowNumbersWithOptions:">());
    // NSPanel keeps its own pair.
    ReplaceUnguarded<&WorksWhenModal>(window, Sel<"worksWhenModal">());
    AddMethod<&SetWorksWhenModal>(window, Sel<"setWorksWhenModal:">());
    AddMethod<&IsSheet>(window, Sel<"isSheet">());
    if (Class drawer = CachedClass<"NSDrawer">()) {
        drawerSetParentWindow = ReplaceUnguarded<&DrawerSetParentWindow>(drawer, Sel<"setParentWindow:">());
        drawerDealloc = ReplaceUnguarded<&DrawerDealloc>(drawer, Sel<"dealloc">());
        if (drawerDealloc == nullptr) drawerDealloc = objc::SuperImplementation(drawer, Sel<"dealloc">());
        if (drawerSetParentWindow != nullptr) ReplaceUnguarded<&WindowDrawers>(window, Sel<"drawers">());
    }
    if (Class app = CachedClass<"NSApplication">()) {
        applicationBeginSheet = ReplaceUnguarded<&BeginSheet>(
            app, Sel<"beginSheet:modalForWindow:modalDelegate:didEndSelector:contextInfo:">());
    }

    windowRepresentedFilename = ReplaceUnguarded<&RepresentedFilename>(window, Sel<"representedFilename">());
    windowSetRepresentedFilename = ReplaceUnguarded<&SetRepresentedFilename>(window, Sel<"setRepresentedFilename:">());
    windowSetTitleWithRepresentedFilename =
        ReplaceUnguarded<&SetTitleWithRepresentedFilename>(window, Sel<"setTitleWithRepresentedFilename:">());

    windowInvalidateCursorRects =
        ReplaceUnguarded<&InvalidateCursorRectsForView>(window, Sel<"invalidateCursorRectsForView:">());
    windowDataWithPdf = ReplaceUnguarded<&WindowDataWithPdf>(window, Sel<"dataWithPDFInsideRect:">());
    windowDataWithEps = ReplaceUnguarded<&WindowDataWithEps>(window, Sel<"dataWithEPSInsideRect:">());

    // GNUstep declares the collection behaviour but keeps none.
    ReplaceUnguarded<&CollectionBehavior>(window, Sel<"collectionBehavior">());
    ReplaceUnguarded<&SetCollectionBehavior>(window, Sel<"setCollectionBehavior:">());
    windowSetLevel = ReplaceUnguarded<&SetLevel>(window, Sel<"setLevel:">());
    if (class_getInstanceMethod(window, Sel<"_initBackendWindow">()) != nullptr) {
        windowInitBackend = ReplaceUnguarded<&InitBackendWindow>(window, Sel<"_initBackendWindow">());
    }
    windowOrderWindow = ReplaceUnguarded<&OrderWindow>(window, Sel<"orderWindow:relativeTo:">());
    wmhints::SetBeforeHeldMap(&BeforeHeldMap);
    windowOrderFrontRegardless = ReplaceUnguarded<&OrderFrontRegardless>(window, Sel<"orderFrontRegardless">());
    AddMethod<&TitleVisibility>(window, Sel<"titleVisibility">());
    AddMethod<&SetTitleVisibility>(window, Sel<"setTitleVisibility:">());
    AddMethod<&AnimationBehavior>(window, Sel<"animationBehavior">());
    AddMethod<&SetAnimationBehavior>(window, Sel<"setAnimationBehavior:">());
    AddMethod<&TitlebarTransparent>(window, Sel<"titlebarAppearsTransparent">());
    AddMethod<&SetTitlebarTransparent>(window, Sel<"setTitlebarAppearsTransparent:">());
    AddMethod<&ContentBorderThickness>(window, Sel<"contentBorderThicknessForEdge:">());
    AddMethod<&SetContentBorderThickness>(window, Sel<"setContentBorderThickness:forEdge:">());
    AddMethod<&AutorecalculatesBorder>(window, Sel<"autorecalculatesContentBorderThicknessForEdge:">());
    AddMethod<&SetAutorecalculatesBorder>(window, Sel<"setAutorecalculatesContentBorderThickness:forEdge:">());
    AddMethod<&Movable>(window, Sel<"isMovable">());
    AddMethod<&SetMovable>(window, Sel<"setMovable:">());
    AddMethod<&SharingType>(window, Sel<"sharingType">());
    AddMethod<&SetSharingType>(window, Sel<"setSharingType:">());
    AddMethod<&VisibleWithoutLogin>(window, Sel<"canBecomeVisibleWithoutLogin">());
    AddMethod<&SetVisibleWithoutLogin>(window, Sel<"setCanBecomeVisibleWithoutLogin:">());
    AddMethod<&PreventsTermination>(window, Sel<"preventsApplicationTerminationWhenModal">());
    AddMethod<&SetPreventsTermination>(window, Sel<"setPreventsApplicationTerminationWhenModal:">());
    AddMethod<&WindowColorSpace>(window, Sel<"colorSpace">());
    AddMethod<&SetWindowColorSpace>(window, Sel<"setColorSpace:">());
    AddMethod<&PreferredBackingLocation>(window, Sel<"preferredBackingLocation">());
    AddMethod<&SetPreferredBackingLocation>(window, Sel<"setPreferredBackingLocation:">());
    AddMethod<&BackingLocation>(window, Sel<"backingLocation">());
    AddMethod<&ConcurrentViewDrawing>(window, Sel<"allowsConcurrentViewDrawing">());
    AddMethod<&SetConcurrentViewDrawing>(window, Sel<"setAllowsConcurrentViewDrawing:">());
    AddMethod<&AnchorAttribute>(window, Sel<"anchorAttributeForOrientation:">());
    AddMethod<&SetAnchorAttribute>(window, Sel<"setAnchorAttribute:forOrientation:">());
    AddMethod<&RepresentedURL>(window, Sel<"representedURL">());
    AddMethod<&SetRepresentedURL>(window, Sel<"setRepresentedURL:">());
    AddMethod<&Restorable>(window, Sel<"isRestorable">());
    AddMethod<&SetRestorable>(window, Sel<"setRestorable:">());
    AddMethod<&RestorationClass>(window, Sel<"restorationClass">());
    AddMethod<&SetRestorationClass>(window, Sel<"setRestorationClass:">());
    AddMethod<&WindowDockTile>(window, Sel<"dockTile">());

    // Declared by GNUstep, but only to say that it is not implemented.
    ReplaceUnguarded<&ShowsResizeIndicator>(window, Sel<"showsResizeIndicator">());
    ReplaceUnguarded<&SetShowsResizeIndicator>(window, Sel<"setShowsResizeIndicator:">());
    AddMethod<&NoLiveResize>(window, Sel<"inLiveResize">());
    for (SEL selector : {Sel<"convertRectToBacking:">(), Sel<"convertRectFromBacking:">(),
                         Sel<"backingAlignedRect:options:">()}) {
        AddScreenBackingMember(window, selector);
    }
    for (SEL selector : {Sel<"disableScreenUpdatesUntilFlush">(), Sel<"layoutIfNeeded">(),
                         Sel<"updateConstraintsIfNeeded">(), Sel<"disableSnapshotRestoration">(),
                         Sel<"enableSnapshotRestoration">()}) {
        AddMethod<&WindowNoOp>(window, selector);
    }
    AddMethod<&WindowNoOpWithObject>(window, Sel<"visualizeConstraints:">());

    windowDealloc = ReplaceUnguarded<&WindowDealloc>(window, Sel<"dealloc">());
    if (windowDealloc == nullptr) windowDealloc = objc::SuperImplementation(window, Sel<"dealloc">());
}

}  // namespace platform::gnustep::gui::completions
