// What gnustep-gui 0.29 lacks of menus, and the delegate messages it never
// sends.
//
// Missing members answer from state kept beside each menu and item and
// forgotten when the object goes. The delegate messages are sent from the
// places where GNUstep does the work: the menu view's tracking (will open,
// did close, will highlight), the menu's key-equivalent search and its
// update. These run inside GNUstep's own calls: they message through the
// implementations (MethodHooks' Msg), so a platform exception passes to
// GNUstep's caller as it would have; the library's own delegate methods
// stop every exception at their edge.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {
namespace {

// GNUstep's geometry, as the added methods carry it.
using NSPointValue = Point;
using NSSizeValue = Size;
using NSRectValue = Rect;

using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

// --- state beside menus and items ---

struct MenuState {
    id font = nullptr;  // retained
    double minimumWidth = 0;
    bool showsStateColumn = true;
    bool allowsContextMenuPlugIns = true;
};
struct ItemState {
    id view = nullptr;  // retained
    bool hidden = false;
};

// Live items whose hidden flag is set: while there is none, the menu view
// lays out and hit-tests as GNUstep does, at no cost.
std::atomic<long> hiddenItems{0};
// Bumped at every change of an item's hidden flag: the menu views' kept
// layouts of an earlier generation are read again.
std::atomic<unsigned long> hiddenGeneration{0};

std::mutex stateLock;
std::unordered_map<id, MenuState>& Menus() {
    static framework::Immortal<std::unordered_map<id, MenuState>> menus;  // lives for the program
    return menus.Get();
}
std::unordered_map<id, ItemState>& Items() {
    static framework::Immortal<std::unordered_map<id, ItemState>> items;  // lives for the program
    return items.Get();
}

template <class State, class F>
auto Read(std::unordered_map<id, State>& table, id self, F read) {
    const std::lock_guard lock(stateLock);
    const auto found = table.find(self);
    return read(found == table.end() ? State() : found->second);
}

template <class State, class F>
void Write(std::unordered_map<id, State>& table, id self, F write) {
    const std::lock_guard lock(stateLock);
    write(table[self]);
}

// Swaps a retained object in a side table; the old one is released
// outside the lock.
template <class State>
void Keep(std::unordered_map<id, State>& table, id self, id State::*field, id value) {
    if (value != nullptr) Msg<id>(value, Sel<"retain">());
    id old = nullptr;
    {
        const std::lock_guard lock(stateLock);
        State& state = table[self];
        old = state.*field;
        state.*field = value;
    }
    if (old != nullptr) Msg<void>(old, Sel<"release">());
}

template <class State>
void Forget(std::unordered_map<id, State>& table, id self, id State::*field) {
    id kept = nullptr;
    {
        const std::lock_guard lock(stateLock);
        const auto found = table.find(self);
        if (found == table.end()) return;
        kept = found->second.*field;
        table.erase(found);
    }
    if (kept != nullptr) Msg<void>(kept, Sel<"release">());
}

IMP menuDealloc = nullptr;
IMP itemDealloc = nullptr;

void MenuDealloc(id self, SEL cmd) {
    Forget(Menus(), self, &MenuState::font);
    Original<void (*)(id, SEL)>(menuDealloc)(self, cmd);
}
void ItemDealloc(id self, SEL cmd) {
    if (Read(Items(), self, [](const ItemState& s) { return s.hidden; })) {
        --hiddenItems;
        ++hiddenGeneration;
    }
    Forget(Items(), self, &ItemState::view);
    Original<void (*)(id, SEL)>(itemDealloc)(self, cmd);
}

id Representation(id menu) { return Msg<id>(menu, Sel<"menuRepresentation">()); }

// --- NSMenu ---

void RemoveAllItems(id self, SEL) {
    for (NSInteger n = Msg<NSInteger>(self, Sel<"numberOfItems">()); n > 0; --n) {
        Msg<void, NSInteger>(self, Sel<"removeItemAtIndex:">(), n - 1);
    }
}

NSSizeValue MenuSize(id self, SEL) {
    const id view = Representation(self);
    if (view == nullptr) return {0, 0};
    Msg<void>(view, Sel<"sizeToFit">());
    return Msg<NSRectValue>(view, Sel<"frame">()).size;
}

id HighlightedItem(id self, SEL) {
    const id view = Representation(self);
    const NSInteger index = view == nullptr ? -1 : Msg<NSInteger>(view, Sel<"highlightedItemIndex">());
    if (index < 0 || index >= Msg<NSInteger>(self, Sel<"numberOfItems">())) return nullptr;
    return Msg<id, NSInteger>(self, Sel<"itemAtIndex:">(), index);
}

id MenuFont(id self, SEL) {
    const id kept = Read(Menus(), self, [](const MenuState& s) { return s.font; });
    if (kept != nullptr) return kept;
    const id view = Representation(self);
    return view == nullptr ? nullptr : Msg<id>(view, Sel<"font">());
}
void SetMenuFont(id self, SEL, id font) {
    Keep(Menus(), self, &MenuState::font, font);
    const id view = Representation(self);
    if (view != nullptr && font != nullptr) Msg<void, id>(view, Sel<"setFont:">(), font);
}
double MinimumWidth(id self, SEL) {
    return Read(Menus(), self, [](const MenuState& s) { return s.minimumWidth; });
}
void SetMinimumWidth(id self, SEL, double width) {
    Write(Menus(), self, [&](MenuState& s) { s.minimumWidth = width; });
    // The menu view sizes itself again.
    const id view = Representation(self);
    if (view != nullptr) Msg<void, BOOL>(view, Sel<"setNeedsSizing:">(), YES);
}
BOOL ShowsStateColumn(id self, SEL) {
    return Read(Menus(), self, [](const MenuState& s) { return s.showsStateColumn; }) ? YES : NO;
}
void SetShowsStateColumn(id self, SEL, BOOL value) {
    Write(Menus(), self, [&](MenuState& s) { s.showsStateColumn = value != NO; });
}
BOOL AllowsContextMenuPlugIns(id self, SEL) {
    return Read(Menus(), self, [](const MenuState& s) { return s.allowsContextMenuPlugIns; }) ? YES : NO;
}
void SetAllowsContextMenuPlugIns(id self, SEL, BOOL value) {
    Write(Menus(), self, [&](MenuState& s) { s.allowsContextMenuPlugIns = value != NO; });
}

// --- tracking ---

// The menus that the tracking on this thread showed, outermost first.
thread_local std::vector<id> opened;
thread_local int trackingDepth = 0;
// Whether the tracking that ended last chose an item.
thread_local bool chosen = false;
// A cancelled tracking that has yet to end.
thread_local bool cancelling = false;

void TellDelegate(id menu, SEL selector) {
    const id delegate = Msg<id>(menu, Sel<"delegate">());
    if (delegate != nullptr && objc::Responds(delegate, selector)) Msg<void, id>(delegate, selector, menu);
}

bool IsMouseUp(id event) {
    if (event == nullptr) return false;
    const NSUInteger type = Msg<NSUInteger>(event, Sel<"type">());
    constexpr NSUInteger kLeftMouseUp = 2, kRightMouseUp = 4, kOtherMouseUp = 26;
    return type == kLeftMouseUp || type == kRightMouseUp || type == kOtherMouseUp;
}

IMP originalTrack = nullptr;
IMP originalHighlight = nullptr;
IMP originalKeyEquivalent = nullptr;
IMP originalUpdate = nullptr;

// A menu that the tracking under way shows: told once that it opens, and
// that it closed when the tracking ends.
void Opening(id menu) {
    bool isNew = menu != nullptr;
    for (id shown : opened) isNew = isNew && shown != menu;
    if (!isNew) return;
    Msg<id>(menu, Sel<"retain">());
    opened.push_back(menu);
    TellDelegate(menu, Sel<"menuWillOpen:">());
}

BOOL TrackWithEvent(id self, SEL cmd, id event) {
    const bool outermost = trackingDepth == 0;
    if (outermost) chosen = false;
    Opening(Msg<id>(self, Sel<"menu">()));
    // Ends the tracking's book-keeping however the tracking ends (a platform
    // exception runs destructors too).
    struct Depth {
        bool outermost;
        Depth(bool o) : outermost(o) { ++trackingDepth; }
        ~Depth() {
            --trackingDepth;
            if (!outermost) return;
            cancelling = false;
            std::vector<id> closing;
            closing.swap(opened);
            for (auto it = closing.rbegin(); it != closing.rend(); ++it) {
                TellDelegate(*it, Sel<"menuDidClose:">());
                Msg<void>(*it, Sel<"release">());
            }
        }
    } depth(outermost);
    return Original<BOOL (*)(id, SEL, id)>(originalTrack)(self, cmd, event);
}

// A menu of the bar (or a submenu) shows beside the highlighted item while
// the tracking of its parent goes on: it opens then.
IMP originalAttach = nullptr;
void AttachSubmenuForItemAtIndex(id self, SEL cmd, NSInteger index) {
    Original<void (*)(id, SEL, NSInteger)>(originalAttach)(self, cmd, index);
    if (trackingDepth == 0) return;
    const id menu = Msg<id>(self, Sel<"menu">());
    if (menu == nullptr || index < 0 || index >= Msg<NSInteger>(menu, Sel<"numberOfItems">())) return;
    Opening(Msg<id>(Msg<id, NSInteger>(menu, Sel<"itemAtIndex:">(), index), Sel<"submenu">()));
}

void SetHighlightedItemIndex(id self, SEL cmd, NSInteger index) {
    const NSInteger before = Msg<NSInteger>(self, Sel<"highlightedItemIndex">());
    const id menu = Msg<id>(self, Sel<"menu">());
    // The release that ends the tracking un-highlights the chosen item after
    // its action ran: that is no highlight of "nothing".
    const id app = Msg<id>(objc::AsId(objc::CachedClass<"NSApplication">()), Sel<"sharedApplication">());
    const bool ending = index < 0 && trackingDepth > 0 && IsMouseUp(Msg<id>(app, Sel<"currentEvent">()));
    if (ending && before >= 0) chosen = true;
    if (!ending && index != before && menu != nullptr) {
        const SEL selector = Sel<"menu:willHighlightItem:">();
        const id delegate = Msg<id>(menu, Sel<"delegate">());
        if (delegate != nullptr && objc::Responds(delegate, selector)) {
            const bool inRange = index >= 0 && index < Msg<NSInteger>(menu, Sel<"numberOfItems">());
            const id item = inRange ? Msg<id, NSInteger>(menu, Sel<"itemAtIndex:">(), index) : nullptr;
            Msg<void, id, id>(delegate, selector, menu, item);
        }
    }
    Original<void (*)(id, SEL, NSInteger)>(originalHighlight)(self, cmd, index);
}

BOOL PerformKeyEquivalent(id self, SEL cmd, id event) {
    const SEL question = Sel<"menuHasKeyEquivalent:forEvent:target:action:">();
    const id delegate = Msg<id>(self, Sel<"delegate">());
    if (delegate != nullptr && objc::Responds(delegate, question)) {
        id target = nullptr;
        SEL action = nullptr;
        if (Msg<BOOL, id, id, id*, SEL*>(delegate, question, self, event, &target, &action) != NO) {
            if (action != nullptr) {
                const id app = Msg<id>(objc::AsId(objc::CachedClass<"NSApplication">()), Sel<"sharedApplication">());
                Msg<BOOL, SEL, id, id>(app, Sel<"sendAction:to:from:">(), action, target, self);
            }
            return YES;
        }
    }
    return Original<BOOL (*)(id, SEL, id)>(originalKeyEquivalent)(self, cmd, event);
}

// GNUstep asks for the count only when the delegate cannot update the menu
// itself; a delegate that can do both is asked after its update, and a
// count above 0 sizes the menu and has each item filled.
void Update(id self, SEL cmd) {
    Original<void (*)(id, SEL)>(originalUpdate)(self, cmd);
    const id delegate = Msg<id>(self, Sel<"delegate">());
    if (delegate == nullptr || !objc::Responds(delegate, Sel<"menuNeedsUpdate:">()) ||
        !objc::Responds(delegate, Sel<"numberOfItemsInMenu:">())) {
        return;
    }
    const NSInteger wanted = Msg<NSInteger, id>(delegate, Sel<"numberOfItemsInMenu:">(), self);
    if (wanted <= 0) return;
    const id empty = Msg<id>(objc::AsId(objc::CachedClass<"NSString">()), Sel<"string">());
    while (Msg<NSInteger>(self, Sel<"numberOfItems">()) < wanted) {
        Msg<id, id, SEL, id>(self, Sel<"addItemWithTitle:action:keyEquivalent:">(), empty, nullptr, empty);
    }
    while (Msg<NSInteger>(self, Sel<"numberOfItems">()) > wanted) {
        Msg<void, NSInteger>(self, Sel<"removeItemAtIndex:">(), Msg<NSInteger>(self, Sel<"numberOfItems">()) - 1);
    }
    const SEL fill = Sel<"menu:updateItem:atIndex:shouldCancel:">();
    if (!objc::Responds(delegate, fill)) return;
    for (NSInteger i = 0; i < wanted; ++i) {
        const id item = Msg<id, NSInteger>(self, Sel<"itemAtIndex:">(), i);
        if (Msg<BOOL, id, id, NSInteger, BOOL>(delegate, fill, self, item, i, NO) == NO) break;
    }
}

// Ends a tracking in progress: no item is chosen. GNUstep's tracking
// looks up the item under the pointer when the release comes, wherever the
// release is (measured: a release posted far away still chose the item
// under the pointer), so until the tracking ends no item is under it.
void CancelTracking(id self, SEL) {
    if (trackingDepth == 0) return;
    cancelling = true;
    const id app = Msg<id>(objc::AsId(objc::CachedClass<"NSApplication">()), Sel<"sharedApplication">());
    const id view = self == nullptr ? nullptr : Representation(self);
    const id window = view == nullptr ? nullptr : Msg<id>(view, Sel<"window">());
    const NSInteger number = window == nullptr ? 0 : Msg<NSInteger>(window, Sel<"windowNumber">());
    const id release = Msg<id, NSUInteger, NSPointValue, NSUInteger, double, NSInteger, id, NSInteger, NSInteger, float>(
        objc::AsId(objc::CachedClass<"NSEvent">()),
        Sel<"mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:clickCount:pressure:">(),
        NSUInteger{2}, NSPointValue{-10000, -10000}, NSUInteger{0}, 0.0, number, nullptr, NSInteger{0}, NSInteger{1},
        0.0F);
    Msg<void, id, BOOL>(app, Sel<"postEvent:atStart:">(), release, YES);
}

}  // namespace

int MenuTrackingDepth() { return trackingDepth; }

bool EndMenuTracking() {
    if (trackingDepth == 0) return false;
    // The release goes to the window of the outermost menu shown; GNUstep's
    // tracking takes any release, wherever it lands.
    CancelTracking(opened.empty() ? nullptr : opened.front(), nullptr);
    return true;
}

namespace {

// Pops the menu up at the location in the view (a right press there, as
// GNUstep's context menus take it); YES when the user chose an item.
BOOL PopUpPositioningItem(id self, SEL, id /*item*/, NSPointValue location, id view) {
    const id window = view == nullptr ? nullptr : Msg<id>(view, Sel<"window">());
    if (window == nullptr) return NO;
    const NSPointValue inWindow = Msg<NSPointValue, NSPointValue, id>(view, Sel<"convertPoint:toView:">(), location, nullptr);
    const id press = Msg<id, NSUInteger, NSPointValue, NSUInteger, double, NSInteger, id, NSInteger, NSInteger, float>(
        objc::AsId(objc::CachedClass<"NSEvent">()),
        Sel<"mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:clickCount:pressure:">(),
        NSUInteger{3}, inWindow, NSUInteger{0}, 0.0, Msg<NSInteger>(window, Sel<"windowNumber">()), nullptr,
        NSInteger{0}, NSInteger{1}, 1.0F);
    chosen = false;
    Msg<void, id, id, id>(objc::AsId(objc::CachedClass<"NSMenu">()), Sel<"popUpContextMenu:withEvent:forView:">(), self,
                          press, view);
    return chosen ? YES : NO;
}

// --- NSMenuItem ---

BOOL IsHidden(id self, SEL) { return Read(Items(), self, [](const ItemState& s) { return s.hidden; }) ? YES : NO; }
void SetHidden(id self, SEL, BOOL hidden) {
    bool changed = false;
    Write(Items(), self, [&](ItemState& s) {
        changed = s.hidden != (hidden != NO);
        s.hidden = hidden != NO;
    });
    if (!changed) return;
    hiddenItems += hidden != NO ? 1 : -1;
    ++hiddenGeneration;
    // The menu's view sizes itself again on the change.
    const id menu = Msg<id>(self, Sel<"menu">());
    if (menu != nullptr) Msg<void, id>(menu, Sel<"itemChanged:">(), self);
}

// --- hidden items and the minimum width in the menu view ---
//
// GNUstep's menu view lays its item cells out side by side (a bar) or one
// under the other, all of one size, and finds the item under the pointer
// and the cells to draw through rectOfItemAtIndex:. A hidden item gets an
// empty rectangle there (never hit, never drawn) and the items after it
// move up (or left) into its place; sizeToFit then takes the hidden items'
// room off the view and widens it to the menu's minimum width.
//
// The hidden rows are read from the view's own cells, not from the menu:
// GNUstep lays the view out (and asks for rectangles) while it inserts or
// removes a cell, when the menu already holds one item more or less than
// the view has cells. They are read once per layout and kept beside the
// view, since GNUstep asks for every row's rectangle at each drawing and
// hit test: read per rectangle, a menu of n items would cost n² messages.

IMP originalRectOfItem = nullptr;
IMP originalSizeToFit = nullptr;
IMP originalSetNeedsSizing = nullptr;
IMP menuViewDealloc = nullptr;
ptrdiff_t itemCellsOffset = -1;

// The hidden rows of one menu view, by cell index.
struct HiddenRows {
    unsigned long generation = 0;
    std::vector<bool> hidden;
    // Vertical: the hidden rows below each row (rows count from the bottom).
    // Horizontal: the width of the hidden cells left of each cell.
    std::vector<double> shift;
    size_t count = 0;  // hidden rows
    double hiddenHeight = 0;
};
std::unordered_map<id, HiddenRows>& Layouts() {
    static framework::Immortal<std::unordered_map<id, HiddenRows>> layouts;  // lives for the program
    return layouts.Get();
}
void ForgetLayout(id view) {
    const std::lock_guard lock(stateLock);
    Layouts().erase(view);
}

NSRectValue OriginalRect(id view, NSInteger index) {
    return Original<NSRectValue (*)(id, SEL, NSInteger)>(originalRectOfItem)(view, Sel<"rectOfItemAtIndex:">(),
                                                                              index);
}

// The menu items of the view's cells, in the view's order; the menu's
// items when the cells cannot be read.
std::vector<id> CellItems(id view) {
    std::vector<id> items;
    const id cells = itemCellsOffset < 0 ? nullptr : *reinterpret_cast<id*>(reinterpret_cast<char*>(view) + itemCellsOffset);
    if (cells != nullptr) {
        items.resize(Msg<NSUInteger>(cells, Sel<"count">()));
        if (!items.empty()) Msg<void, id*>(cells, Sel<"getObjects:">(), items.data());
        for (id& cell : items) cell = Msg<id>(cell, Sel<"menuItem">());
        return items;
    }
    const id menu = Msg<id>(view, Sel<"menu">());
    const NSInteger count = menu == nullptr ? 0 : Msg<NSInteger>(menu, Sel<"numberOfItems">());
    for (NSInteger i = 0; i < count; ++i) items.push_back(Msg<id, NSInteger>(menu, Sel<"itemAtIndex:">(), i));
    return items;
}

// What the layout does to one row of a view: hidden, or moved by `shift`;
// and the height of all its hidden rows.
struct RowPlace {
    bool hidden = false;
    double shift = 0;
    double hiddenHeight = 0;
};

// Reads the view's hidden rows as its last layout has them (after
// GNUstep's own sizeToFit) and keeps them, unless they are kept already.
void KeepRowsOf(id view) {
    const unsigned long generation = hiddenGeneration.load();
    {
        const std::lock_guard lock(stateLock);
        const auto found = Layouts().find(view);
        if (found != Layouts().end() && found->second.generation == generation) return;
    }
    HiddenRows rows;
    rows.generation = generation;
    const std::vector<id> items = CellItems(view);
    {
        const std::lock_guard lock(stateLock);
        for (const id item : items) {
            const auto found = Items().find(item);
            rows.hidden.push_back(found != Items().end() && found->second.hidden);
            rows.count += rows.hidden.back() ? 1 : 0;
        }
    }
    if (rows.count == 0) {
        rows.hidden.clear();
    } else {
        const size_t n = rows.hidden.size();
        rows.shift.assign(n, 0);
        if (Msg<BOOL>(view, Sel<"isHorizontal">()) != NO) {
            double left = 0;
            for (size_t i = 0; i < n; ++i) {
                rows.shift[i] = left;
                if (rows.hidden[i]) left += OriginalRect(view, NSInteger(i)).size.width;
            }
        } else {
            const double height = OriginalRect(view, 0).size.height;
            double below = 0;
            for (size_t i = n; i-- > 0;) {
                rows.shift[i] = below;
                if (rows.hidden[i]) below += height;
            }
            rows.hiddenHeight = below;
        }
    }
    const std::lock_guard lock(stateLock);
    Layouts()[view] = std::move(rows);
}

// Row `index` of the view (-1: none) as its layout places it; nothing moved
// while no item is hidden. The kept rows are read in place: a layout asks
// for every row, and a copy per row would cost n² again.
RowPlace PlaceOf(id view, NSInteger index) {
    if (hiddenItems.load() <= 0) return {};
    KeepRowsOf(view);
    const std::lock_guard lock(stateLock);
    const auto found = Layouts().find(view);
    if (found == Layouts().end()) return {};
    const HiddenRows& rows = found->second;
    RowPlace place;
    place.hiddenHeight = rows.hiddenHeight;
    if (index >= 0 && size_t(index) < rows.hidden.size()) {
        place.hidden = rows.hidden[size_t(index)];
        place.shift = rows.shift[size_t(index)];
    }
    return place;
}

IMP originalIndexAtPoint = nullptr;
NSInteger IndexOfItemAtPoint(id self, SEL cmd, NSPointValue point) {
    if (cancelling && trackingDepth > 0) return -1;
    return Original<NSInteger (*)(id, SEL, NSPointValue)>(originalIndexAtPoint)(self, cmd, point);
}

NSRectValue RectOfItemAtIndex(id self, SEL, NSInteger index) {
    // GNUstep's own sizes the view first when it needs it.
    NSRectValue rect = OriginalRect(self, index);
    const bool horizontal = Msg<BOOL>(self, Sel<"isHorizontal">()) != NO;
    const RowPlace place = PlaceOf(self, index);
    if (place.hidden) return {rect.origin, {0, 0}};
    if (horizontal) {
        rect.origin.x -= place.shift;
    } else {
        rect.origin.y -= place.shift;
    }
    const id menu = Msg<id>(self, Sel<"menu">());
    const double minimum = menu == nullptr ? 0 : Msg<double>(menu, Sel<"minimumWidth">());
    if (minimum > 0 && !horizontal) {
        rect.size.width = std::max(rect.size.width, Msg<NSRectValue>(self, Sel<"frame">()).size.width - rect.origin.x);
    }
    return rect;
}

void SizeToFit(id self, SEL cmd) {
    ForgetLayout(self);
    Original<void (*)(id, SEL)>(originalSizeToFit)(self, cmd);
    if (Msg<BOOL>(self, Sel<"isHorizontal">()) != NO) return;
    NSSizeValue size = Msg<NSRectValue>(self, Sel<"frame">()).size;
    const NSSizeValue before = size;
    size.height -= PlaceOf(self, -1).hiddenHeight;
    const id menu = Msg<id>(self, Sel<"menu">());
    if (menu != nullptr) size.width = std::max(size.width, Msg<double>(menu, Sel<"minimumWidth">()));
    if (size.width != before.width || size.height != before.height) {
        Msg<void, NSSizeValue>(self, Sel<"setFrameSize:">(), size);
    }
}

// A view that will lay itself out again (an item added, removed or
// changed) reads its hidden rows again.
void SetNeedsSizing(id self, SEL cmd, BOOL flag) {
    if (flag != NO) ForgetLayout(self);
    Original<void (*)(id, SEL, BOOL)>(originalSetNeedsSizing)(self, cmd, flag);
}
void MenuViewDealloc(id self, SEL cmd) {
    ForgetLayout(self);
    Original<void (*)(id, SEL)>(menuViewDealloc)(self, cmd);
}

id ParentItem(id self, SEL) {
    const id menu = Msg<id>(self, Sel<"menu">());
    const id super = menu == nullptr ? nullptr : Msg<id>(menu, Sel<"supermenu">());
    if (super == nullptr) return nullptr;
    const NSInteger index = Msg<NSInteger, id>(super, Sel<"indexOfItemWithSubmenu:">(), menu);
    return index < 0 ? nullptr : Msg<id, NSInteger>(super, Sel<"itemAtIndex:">(), index);
}
BOOL IsHiddenOrHasHiddenAncestor(id self, SEL) {
    for (id item = self; item != nullptr; item = ParentItem(item, nullptr)) {
        if (IsHidden(item, nullptr) != NO) return YES;
    }
    return NO;
}
BOOL IsHighlighted(id self, SEL) {
    const id menu = Msg<id>(self, Sel<"menu">());
    if (menu == nullptr) return NO;
    const id view = Representation(menu);
    const NSInteger index = view == nullptr ? -1 : Msg<NSInteger>(view, Sel<"highlightedItemIndex">());
    return index >= 0 && Msg<NSInteger, id>(menu, Sel<"indexOfItem:">(), self) == index ? YES : NO;
}
id ItemView(id self, SEL) { return Read(Items(), self, [](const ItemState& s) { return s.view; }); }
void SetItemView(id self, SEL, id view) { Keep(Items(), self, &ItemState::view, view); }

// --- the search field ---

id FieldTemplate(id self, SEL) { return Msg<id>(Msg<id>(self, Sel<"cell">()), Sel<"searchMenuTemplate">()); }
void SetFieldTemplate(id self, SEL, id menu) {
    Msg<void, id>(Msg<id>(self, Sel<"cell">()), Sel<"setSearchMenuTemplate:">(), menu);
}

IMP originalSetTemplate = nullptr;
IMP originalTrackMouse = nullptr;

// GNUstep points the search button at its menu once a template exists: the
// search (the button's action) would become a modal menu loop. The button
// keeps its action; a press on it shows the menu instead.
void SetCellTemplate(id self, SEL cmd, id menu) {
    const id button = Msg<id>(self, Sel<"searchButtonCell">());
    const SEL action = button == nullptr ? nullptr : Msg<SEL>(button, Sel<"action">());
    const id target = button == nullptr ? nullptr : Msg<id>(button, Sel<"target">());
    Original<void (*)(id, SEL, id)>(originalSetTemplate)(self, cmd, menu);
    if (button == nullptr || Msg<id>(self, Sel<"searchButtonCell">()) != button) return;
    Msg<void, SEL>(button, Sel<"setAction:">(), action);
    Msg<void, id>(button, Sel<"setTarget:">(), target);
}

// GNUstep's pop-up of the search menu fills in the recent searches: it
// finds the recents section's items by their tags and, when one is
// missing, asks the template for its item at index -1 as the pop-up ends,
// which raises a range error (measured), after the chosen item's action.
bool HasRecentsSection(id menu) {
    for (NSInteger tag = 1000; tag <= 1003; ++tag) {
        if (Msg<NSInteger, NSInteger>(menu, Sel<"indexOfItemWithTag:">(), tag) < 0) return false;
    }
    return true;
}

BOOL TrackMouse(id self, SEL cmd, id event, NSRectValue frame, id view, BOOL untilMouseUp) {
    const id menu = event == nullptr || view == nullptr ? nullptr : Msg<id>(self, Sel<"searchMenuTemplate">());
    if (menu != nullptr) {
        const NSPointValue at = Msg<NSPointValue, NSPointValue, id>(
            view, Sel<"convertPoint:fromView:">(), Msg<NSPointValue>(event, Sel<"locationInWindow">()),
            nullptr);
        const NSRectValue button = Msg<NSRectValue, NSRectValue>(self, Sel<"searchButtonRectForBounds:">(), frame);
        if (at.x >= button.origin.x && at.x < button.origin.x + button.size.width && at.y >= button.origin.y &&
            at.y < button.origin.y + button.size.height) {
            const SEL popUp = Sel<"_openPopup:">();
            if (HasRecentsSection(menu) && objc::Responds(self, popUp)) {
                Msg<void, id>(self, popUp, view);
            } else {
                // Without recent searches to fill in, the template shows as
                // it is, where the press is.
                Msg<void, id, id, id>(objc::AsId(objc::CachedClass<"NSMenu">()),
                                      Sel<"popUpContextMenu:withEvent:forView:">(), menu, event, view);
            }
            return YES;
        }
    }
    return Original<BOOL (*)(id, SEL, id, NSRectValue, id, BOOL)>(originalTrackMouse)(self, cmd, event, frame, view,
                                                                                      untilMouseUp);
}

template <auto F>
void Add(Class cls, const char* selector) {
    objc::AddMethod<F>(cls, objc::Selector(selector));
}

IMP Replace(IMP& original, Class cls, SEL selector, IMP with, const std::string& types) {
    original = objc::ReplaceMethod(cls, selector, with, types);
    if (original == nullptr) original = objc::SuperImplementation(cls, selector);
    return original;
}

}  // namespace

void MenuMembers() {
    using namespace platform::objc;
    Class menu = CachedClass<"NSMenu">();
    Class item = CachedClass<"NSMenuItem">();
    Class view = CachedClass<"NSMenuView">();
    if (menu == nullptr || item == nullptr || view == nullptr || !FirstToComplete(menu, "hostbindMenuMembersCompleted")) {
        return;
    }
    // Added, not replaced: a platform that has them keeps its own.
    Add<&RemoveAllItems>(menu, "removeAllItems");
    Add<&MenuSize>(menu, "size");
    Add<&HighlightedItem>(menu, "highlightedItem");
    Add<&CancelTracking>(menu, "cancelTracking");
    Add<&CancelTracking>(menu, "cancelTrackingWithoutAnimation");
    Add<&PopUpPositioningItem>(menu, "popUpMenuPositioningItem:atLocation:inView:");
    Add<&MenuFont>(menu, "font");
    Add<&SetMenuFont>(menu, "setFont:");
    Add<&MinimumWidth>(menu, "minimumWidth");
    Add<&SetMinimumWidth>(menu, "setMinimumWidth:");
    Add<&ShowsStateColumn>(menu, "showsStateColumn");
    Add<&SetShowsStateColumn>(menu, "setShowsStateColumn:");
    Add<&AllowsContextMenuPlugIns>(menu, "allowsContextMenuPlugIns");
    Add<&SetAllowsContextMenuPlugIns>(menu, "setAllowsContextMenuPlugIns:");
    Add<&IsHidden>(item, "isHidden");
    Add<&SetHidden>(item, "setHidden:");
    Add<&IsHiddenOrHasHiddenAncestor>(item, "isHiddenOrHasHiddenAncestor");
    Add<&ParentItem>(item, "parentItem");
    Add<&IsHighlighted>(item, "isHighlighted");
    Add<&ItemView>(item, "view");
    Add<&SetItemView>(item, "setView:");
    menuDealloc = ReplaceUnguarded<&MenuDealloc>(menu, Sel<"dealloc">());
    if (menuDealloc == nullptr) menuDealloc = SuperImplementation(menu, Sel<"dealloc">());
    itemDealloc = ReplaceUnguarded<&ItemDealloc>(item, Sel<"dealloc">());
    if (itemDealloc == nullptr) itemDealloc = SuperImplementation(item, Sel<"dealloc">());

    Replace(originalTrack, view, Sel<"trackWithEvent:">(), Imp<&TrackWithEvent>(), MethodTypes<decltype(&TrackWithEvent)>());
    Replace(originalHighlight, view, Sel<"setHighlightedItemIndex:">(), Imp<&SetHighlightedItemIndex>(),
            MethodTypes<decltype(&SetHighlightedItemIndex)>());
    Replace(originalAttach, view, Sel<"attachSubmenuForItemAtIndex:">(), Imp<&AttachSubmenuForItemAtIndex>(),
            MethodTypes<decltype(&AttachSubmenuForItemAtIndex)>());
    Replace(originalRectOfItem, view, Sel<"rectOfItemAtIndex:">(), Imp<&RectOfItemAtIndex>(),
            "{_NSRect={_NSPoint=dd}{_NSSize=dd}}@:q");
    Replace(originalIndexAtPoint, view, Sel<"indexOfItemAtPoint:">(), Imp<&IndexOfItemAtPoint>(),
            "q@:{_NSPoint=dd}");
    Replace(originalSizeToFit, view, Sel<"sizeToFit">(), Imp<&SizeToFit>(), MethodTypes<decltype(&SizeToFit)>());
    Replace(originalSetNeedsSizing, view, Sel<"setNeedsSizing:">(), Imp<&SetNeedsSizing>(),
            MethodTypes<decltype(&SetNeedsSizing)>());
    menuViewDealloc = ReplaceUnguarded<&MenuViewDealloc>(view, Sel<"dealloc">());
    if (menuViewDealloc == nullptr) menuViewDealloc = SuperImplementation(view, Sel<"dealloc">());
    itemCellsOffset = InstanceVariableOffset(view, "_itemCells");
    Replace(originalKeyEquivalent, menu, Sel<"performKeyEquivalent:">(), Imp<&PerformKeyEquivalent>(),
            MethodTypes<decltype(&PerformKeyEquivalent)>());
    Replace(originalUpdate, menu, Sel<"update">(), Imp<&Update>(), MethodTypes<decltype(&Update)>());

    Class field = CachedClass<"NSSearchField">();
    Class cell = CachedClass<"NSSearchFieldCell">();
    if (field == nullptr || cell == nullptr) return;
    Add<&FieldTemplate>(field, "searchMenuTemplate");
    Add<&SetFieldTemplate>(field, "setSearchMenuTemplate:");
    Replace(originalSetTemplate, cell, Sel<"setSearchMenuTemplate:">(), Imp<&SetCellTemplate>(),
            MethodTypes<decltype(&SetCellTemplate)>());
    Replace(originalTrackMouse, cell, Sel<"trackMouse:inRect:ofView:untilMouseUp:">(), Imp<&TrackMouse>(),
            "c@:@{_NSRect={_NSPoint=dd}{_NSSize=dd}}@c");
}

}  // namespace platform::gnustep::gui::completions
