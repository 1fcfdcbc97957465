/*
 * Wraps the platform's menu: most members send one message to it, and its delegate callbacks come
 * back as the wrapper's events. Create makes the platform menu first and installs the delegate
 * once the wrapper exists. A callback then enters through MenuDispatch, which finds the owning
 * wrapper, picks or makes a wrapper for the calling menu and calls the matching Handle member,
 * which raises the event. Highlight and close callbacks share SelectedMenuItem: the first writes
 * it, the second consumes it to report the chosen item.
 */
#include "cocoa/menus/NSMenu.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/ElementConversion.h"
#include "cocoa/menus/ActionNames.h"
#include "bridge/VersionGates.h"
#include "cocoa/fonts/NSFont.h"
#include "cocoa/windows/NSApplication.h"
#include "framework/system/Thread.h"
#include "platform/gnustep/gui/Startup.h"

namespace Cocoa {

using framework::Ref;
using menus::ActionSelector;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {

// Initialised for its side effect, the registration under the platform's class name. The
// constructor mentions the constant so that it counts as used.
const bool kNSMenuRegistered = RegisterWrapper<NSMenu>("NSMenu");

::id MadeMenu(const String& title) {
    // Has to come first: both the application and the class lookup in ClassRef below rely on the
    // platform library being started.
    platform::gnustep::gui::EnsureStarted();
    // GNUstep makes each menu's panel at once, which needs the shared
    // application: without it the making fails an assertion.
    NSApplication::App();
    // The new object comes back owned, so the constructor hands it to NSObject with true. Pointers
    // that are only borrowed, such as callback arguments, are wrapped with false.
    return NewObject<::id(::id)>(NSMenu::ClassRef(), Sel<"initWithTitle:">(), Text(title).Get());
}

using MenuDelegates = delegates::Delegates<NSMenu>;

}  // namespace

std::vector<::id> ArrayElements(::id array) {
    if (array == nullptr) return {};
    return elements::AllObjectsOf(array);
}

// The delegate's methods: each finds the live wrapper that installed the
// instance (none: the platform gets the neutral answer) and raises its event.
// The menu that calls is nearly always the owner's own, and a highlighted
// item is highlighted again and again while the pointer stays on it: their
// existing wrappers are passed, and a wrapper is made only for another menu
// or another item (a callback made two wrappers before, most of its cost).
struct MenuDispatch {
    // Each caller keeps the result in a local for the whole callback, so the wrapper stays while a
    // handler drops other references to it.
    static Ref<NSMenu> Owner(::id self) { return MenuDelegates::Target(self, delegates::Kind::Quiet); }
    // Calls `f` with the wrapper of `menu`: the owner itself when it wraps
    // that menu.
    template <class F>
    static decltype(auto) WithMenu(const Ref<NSMenu>& owner, ::id menu, F&& f) {
        // The pointers differ when this delegate was also set on another menu, for instance by
        // giving MenuDelegate's pointer to that menu's SetMenuDelegate. Both returns must have the
        // same type, because decltype(auto) deduces one type from the two.
        if (menu == owner->id()) return f(owner);
        return f(NewWrapper<NSMenu>(menu, false));
    }

    static BOOL HasKeyEquivalent(::id self, SEL, ::id menu, ::id event, ::id* target, SEL* action) {
        const Ref<NSMenu> owner = Owner(self);
        if (owner.IsNil()) return NO;
        return WithMenu(owner, menu, [&](const Ref<NSMenu>& m) {
            // The event is wrapped anew for each call. The platform's target and action addresses
            // go through as they came, so a handler that writes to them must treat them as id* and
            // SEL*.
            return owner->HandleHasKeyEquivalentForEventTargetAction(m, framework::New<NSEvent>(event, false), target,
                                                                     action);
        }) ? YES : NO;
    }
    static void WillHighlightItem(::id self, SEL, ::id menu, ::id item) {
        const Ref<NSMenu> owner = Owner(self);
        if (owner.IsNil()) return;
        WithMenu(owner, menu, [&](const Ref<NSMenu>& m) {
            // A copy: a handler that closes the menu clears the original.
            const Ref<NSMenuItem> last = owner->SelectedMenuItem;
            // Compares platform pointers, not wrappers: the platform only knows the item.
            // Highlighting A twice in a row makes one wrapper and passes it both times, so a
            // handler sees the same object.
            if (item != nullptr && !last.IsNil() && last->id() == item) {
                owner->HandleWillHighlightItem(m, last);
            } else {
                // Reached for a different item and also for nil, when the highlight leaves the
                // items. The nil case replaces the remembered item with one that HandleDidClose
                // passes over, so leaving the items and closing reports no choice.
                owner->HandleWillHighlightItem(m, NewWrapper<NSMenuItem>(item, false));
            }
        });
    }
    static void WillOpen(::id self, SEL, ::id menu) {
        const Ref<NSMenu> owner = Owner(self);
        if (!owner.IsNil()) WithMenu(owner, menu, [&](const Ref<NSMenu>& m) { owner->HandleWillOpen(m); });
    }
    static void DidClose(::id self, SEL, ::id menu) {
        const Ref<NSMenu> owner = Owner(self);
        if (!owner.IsNil()) WithMenu(owner, menu, [&](const Ref<NSMenu>& m) { owner->HandleDidClose(m); });
    }
    static NSInteger NumberOfItems(::id self, SEL, ::id menu) {
        const Ref<NSMenu> owner = Owner(self);
        if (owner.IsNil()) return 0;
        return WithMenu(owner, menu, [&](const Ref<NSMenu>& m) { return owner->HandleNumberOfItemsInMenu(m); });
    }
    static void NeedsUpdate(::id self, SEL, ::id menu) {
        const Ref<NSMenu> owner = Owner(self);
        if (!owner.IsNil()) WithMenu(owner, menu, [&](const Ref<NSMenu>& m) { owner->HandleNeedsUpdate(m); });
    }
    // A delegate that answers a count is asked to fill each item: the items
    // stay as they are, and the update goes on.
    static BOOL UpdateItem(::id, SEL, ::id, ::id, NSInteger, BOOL) { return YES; }
};

// Pairs each selector with the function that answers it. The function's parameters after self and
// SEL must match the selector's colons: "menu:willHighlightItem:" has two, so WillHighlightItem
// takes a menu and an item. A mismatch would make the function read arguments that were not
// passed.
std::vector<delegates::Method> NSMenu::DelegateMethods() {
    using delegates::Row;
    return {
        Row<&MenuDispatch::HasKeyEquivalent>("menuHasKeyEquivalent:forEvent:target:action:"),
        Row<&MenuDispatch::WillHighlightItem>("menu:willHighlightItem:"),
        Row<&MenuDispatch::WillOpen>("menuWillOpen:"),
        Row<&MenuDispatch::DidClose>("menuDidClose:"),
        Row<&MenuDispatch::NumberOfItems>("numberOfItemsInMenu:"),
        Row<&MenuDispatch::NeedsUpdate>("menuNeedsUpdate:"),
        Row<&MenuDispatch::UpdateItem>("menu:updateItem:atIndex:shouldCancel:"),
    };
}

Class NSMenu::ClassRef() { return NSClassFromString("NSMenu"); }

// Made is a private type, so code outside the class cannot name it and has to go through Create,
// while framework::New can still call this public constructor with the value it is handed.
NSMenu::NSMenu(Made, const String& title) : NSObject(MadeMenu(title), true) {
    (void)kNSMenuRegistered;
    // With auto-enabling on, the platform works out each item's state from its target and action
    // and would override the states set through SetEnabled.
    SetAutoenablesItems(false);
}

NSMenu::~NSMenu() = default;

Ref<NSMenu> NSMenu::Create(const String& title) {
    Ref<NSMenu> menu = framework::New<NSMenu>(Made(), title);
    // Not done in the constructor: the installation needs the finished wrapper, already held by a
    // reference, since callbacks look that wrapper up later.
    menu->SetDelegate();
    return menu;
}

Ref<NSMenu> NSMenu::Create(const Ref<framework::MenuItem>& item) {
    // Tested before the item's text is read for the title, so nothing has been made when this
    // raises.
    if (item.IsNil()) throw framework::NilObjectException("NSMenu.Create: the menu item cannot be nil.");
    Ref<NSMenu> menu = Create(item->Text());
    // The count is read again at each pass: a child may change the item.
    for (int64_t i = 0; i < item->Count(); ++i) {
        Ref<NSMenuItem> child = NSMenuItem::CreateFromMenuItem(item->Item(i));
        child->SetEnabled(true);
        menu->Append(child);
        // Gives other threads a turn after each child, so the source item may also be changed by
        // one of them between two passes.
        framework::YieldToNextThread();
    }
    return menu;
}

void NSMenu::SetDelegate() { MenuDelegates::Install(*this); }

// --- members ---

void NSMenu::Append(const Ref<NSMenuItem>& item) {
    // Taken before the argument is checked, so a Nil menu is reported ahead of a Nil item.
    const ::id self = id();
    const ::id object = Required(item, "NSMenu.Append: the item cannot be nil.");
    SendInPool<void(::id)>(self, Sel<"addItem:">(), object);
    item->SetEnabled(true);
}

// The platform makes the item and the answer wraps it. Unlike the other Append, this one leaves
// the enabled state as the platform set it.
Ref<NSMenuItem> NSMenu::Append(const String& title, const String& action, const String& keyEquivalent) {
    return SendRetained<NSMenuItem, ::id(::id, SEL, ::id)>(id(), Sel<"addItemWithTitle:action:keyEquivalent:">(),
                                                          Text(title).Get(), ActionSelector(action),
                                                          Text(keyEquivalent).Get());
}

void NSMenu::CancelTracking() { Send<void()>(id(), Sel<"cancelTracking">()); }

void NSMenu::CancelTrackingWithoutAnimation() {
    const ::id self = id();
    if (!Carbon::IsSnowLeopard()) {
        // Goes through the virtual member, so a subclass that overrides CancelTracking also sees
        // this fallback.
        CancelTracking();
        return;
    }
    Send<void()>(self, Sel<"cancelTrackingWithoutAnimation">());
}

// Asks the platform instead of reading SelectedMenuItem, so it also works for a wrapped menu that
// has no delegate and never records a highlight.
Ref<NSMenuItem> NSMenu::HighlightedItem() { return SendRetained<NSMenuItem, ::id()>(id(), Sel<"highlightedItem">()); }

// The platform answers -1 when no item matches. The other IndexOf members hand that answer on in
// the same way, so test for it before using the result as an index.
int64_t NSMenu::IndexOf(const Ref<NSMenuItem>& item) {
    return Send<NSInteger(::id)>(id(), Sel<"indexOfItem:">(), Optional(item));
}
int64_t NSMenu::IndexOfItemWithRepresentedObject(::id object) {
    return Send<NSInteger(::id)>(id(), Sel<"indexOfItemWithRepresentedObject:">(), object);
}
int64_t NSMenu::IndexOfItemWithSubmenu(const Ref<NSMenu>& submenu) {
    return Send<NSInteger(::id)>(id(), Sel<"indexOfItemWithSubmenu:">(), Optional(submenu));
}
// Items start with tag 0, so a search for 0 also finds an item whose tag was never set. When
// several items share a tag, the first one is found.
int64_t NSMenu::IndexOfItemWithTag(int64_t tag) {
    return Send<NSInteger(NSInteger)>(id(), Sel<"indexOfItemWithTag:">(), tag);
}
// An empty action becomes a null selector, and the platform then matches on the target alone.
int64_t NSMenu::IndexOfItemWithTarget(::id target, const String& action) {
    return Send<NSInteger(::id, SEL)>(id(), Sel<"indexOfItemWithTarget:andAction:">(), target, ActionSelector(action));
}
int64_t NSMenu::IndexOfItemWithTitle(const String& title) {
    return Send<NSInteger(::id)>(id(), Sel<"indexOfItemWithTitle:">(), Text(title).Get());
}

// Positions run from 0 to Count(): in a menu of three items, 0 puts the new one first and 3 puts
// it last.
void NSMenu::Insert(const Ref<NSMenuItem>& item, int64_t index) {
    SendInPool<void(::id, NSInteger)>(id(), Sel<"insertItem:atIndex:">(), Optional(item), index);
}

Ref<NSMenuItem> NSMenu::Insert(const String& title, int64_t index, const String& action,
                               const String& keyEquivalent) {
    return SendRetained<NSMenuItem, ::id(::id, SEL, ::id, NSInteger)>(
        id(), Sel<"insertItemWithTitle:action:keyEquivalent:atIndex:">(), Text(title).Get(), ActionSelector(action),
        Text(keyEquivalent).Get(), index);
}

Ref<NSMenuItem> NSMenu::Item(int64_t index) {
    return SendRetained<NSMenuItem, ::id(NSInteger)>(id(), Sel<"itemAtIndex:">(), index);
}

std::vector<Ref<NSMenuItem>> NSMenu::Items() {
    const ::id self = id();
    // The platform's array may be autoreleased, so it is fetched and wrapped inside the same pool.
    // By the time a pool made here drains, each wrapper has retained its own item.
    return platform::objc::WithPoolIfNone(
        [&] { return WrapperArray<NSMenuItem>(Send<::id()>(self, Sel<"itemArray">())); });
}

Ref<NSMenuItem> NSMenu::ItemWithTag(int64_t tag) {
    return SendRetained<NSMenuItem, ::id(NSInteger)>(id(), Sel<"itemWithTag:">(), tag);
}
Ref<NSMenuItem> NSMenu::ItemWithTitle(const String& title) {
    return SendRetained<NSMenuItem, ::id(::id)>(id(), Sel<"itemWithTitle:">(), Text(title).Get());
}

void NSMenu::PerformActionForItemAtIndex(int64_t index) {
    SendInPool<void(NSInteger)>(id(), Sel<"performActionForItemAtIndex:">(), index);
}

bool NSMenu::PerformKeyEquivalent(const Ref<NSEvent>& event) {
    return Send<BOOL(::id)>(id(), Sel<"performKeyEquivalent:">(), Optional(event)) != NO;
}

bool NSMenu::PopUpMenuPositioningItem(const Ref<NSMenuItem>& item, const NSPoint& location, ::id view) {
    // Read before the gate so that a Nil wrapper raises on older systems too, instead of quietly
    // getting the fallback answer. The other gated members keep this order.
    const ::id self = id();
    if (!Carbon::IsSnowLeopard()) return false;
    return Send<BOOL(::id, NSPoint, ::id)>(self, Sel<"popUpMenuPositioningItem:atLocation:inView:">(), Optional(item),
                                           location, view) != NO;
}

void NSMenu::Remove(int64_t index) { SendInPool<void(NSInteger)>(id(), Sel<"removeItemAtIndex:">(), index); }
void NSMenu::Remove(const Ref<NSMenuItem>& item) {
    SendInPool<void(::id)>(id(), Sel<"removeItem:">(), Optional(item));
}

void NSMenu::RemoveAll() {
    const ::id self = id();
    if (!Carbon::IsSnowLeopard()) return;
    SendInPool<void()>(self, Sel<"removeAllItems">());
}

// The same setting as SetAutoenablesItems, but virtual, so a subclass can step in here. Calls made
// directly to SetAutoenablesItems do not pass through this member.
void NSMenu::SetAutoEnable(bool value) { SetAutoenablesItems(value); }

void NSMenu::SetSubmenu(const Ref<NSMenu>& submenu, const Ref<NSMenuItem>& item) {
    SendInPool<void(::id, ::id)>(id(), Sel<"setSubmenu:forItem:">(), Optional(submenu), Optional(item));
}

NSSize NSMenu::Size() {
    const ::id self = id();
    if (!Carbon::IsSnowLeopard()) return NSSize{0, 0};
    return Send<NSSize()>(self, Sel<"size">());
}

Ref<NSMenu> NSMenu::Supermenu() { return SendRetained<NSMenu, ::id()>(id(), Sel<"supermenu">()); }
void NSMenu::Update() { SendInPool<void()>(id(), Sel<"update">()); }

bool NSMenu::AllowsContextMenuPlugIns() const {
    const ::id self = id();
    if (!Carbon::IsSnowLeopard()) return false;
    return Send<BOOL()>(self, Sel<"allowsContextMenuPlugIns">()) != NO;
}
void NSMenu::SetAllowsContextMenuPlugIns(bool value) {
    const ::id self = id();
    if (!Carbon::IsSnowLeopard()) return;
    Send<void(BOOL)>(self, Sel<"setAllowsContextMenuPlugIns:">(), value ? YES : NO);
}
bool NSMenu::AutoenablesItems() const { return Send<BOOL()>(id(), Sel<"autoenablesItems">()) != NO; }
void NSMenu::SetAutoenablesItems(bool value) {
    Send<void(BOOL)>(id(), Sel<"setAutoenablesItems:">(), value ? YES : NO);
}
// Separators count as items, so a menu of Open, a separator and Quit answers 3.
int64_t NSMenu::Count() const { return Send<NSInteger()>(id(), Sel<"numberOfItems">()); }

Ref<NSFont> NSMenu::Font() const {
    const ::id self = id();
    if (!Carbon::IsSnowLeopard()) return Ref<NSFont>();
    return SendRetained<NSFont, ::id()>(self, Sel<"font">());
}
void NSMenu::SetFont(const Ref<NSFont>& font) {
    const ::id self = id();
    if (!Carbon::IsSnowLeopard()) return;
    // The Nil check sits behind the gate: on an older system the member has already returned, and
    // a Nil font does not raise there.
    SendInPool<void(::id)>(self, Sel<"setFont:">(), Required(font, "NSMenu.Font: the font cannot be nil."));
}

bool NSMenu::IsTornOff() const { return Send<BOOL()>(id(), Sel<"isTornOff">()) != NO; }
// The result type named in a send decides how the returned value is read, so it must agree with
// the platform's declaration; the value is widened to double afterwards.
double NSMenu::MenuBarHeight() const { return Send<float()>(id(), Sel<"menuBarHeight">()); }

bool NSMenu::MenuBarVisible() {
    // A class message needs no menu, so none may have been made yet and the library may not be
    // running. Starting it comes before ClassRef looks the class up.
    platform::gnustep::gui::EnsureStarted();
    return Send<BOOL()>(ClassRef(), Sel<"menuBarVisible">()) != NO;
}
void NSMenu::SetMenuBarVisible(bool value) {
    platform::gnustep::gui::EnsureStarted();
    Send<void(BOOL)>(ClassRef(), Sel<"setMenuBarVisible:">(), value ? YES : NO);
}

::id NSMenu::MenuDelegate() const { return Send<::id()>(id(), Sel<"delegate">()); }
// The platform menu does not retain its delegate, so the caller has to keep the object alive for
// as long as it is set.
void NSMenu::SetMenuDelegate(::id delegate) { Send<void(::id)>(id(), Sel<"setDelegate:">(), delegate); }

double NSMenu::MinimumWidth() const {
    const ::id self = id();
    if (!Carbon::IsSnowLeopard()) return 0;
    return Send<double()>(self, Sel<"minimumWidth">());
}
void NSMenu::SetMinimumWidth(double width) {
    const ::id self = id();
    if (!Carbon::IsSnowLeopard()) return;
    Send<void(double)>(self, Sel<"setMinimumWidth:">(), width);
}
bool NSMenu::ShowsStateColumn() const { return Send<BOOL()>(id(), Sel<"showsStateColumn">()) != NO; }
void NSMenu::SetShowsStateColumn(bool value) {
    Send<void(BOOL)>(id(), Sel<"setShowsStateColumn:">(), value ? YES : NO);
}
void NSMenu::SetSupermenu(const Ref<NSMenu>& menu) {
    Send<void(::id)>(id(), Sel<"setSupermenu:">(), Optional(menu));
}
String NSMenu::Title() const { return SendString<::id()>(id(), Sel<"title">()); }
void NSMenu::SetTitle(const String& title) { SendInPool<void(::id)>(id(), Sel<"setTitle:">(), Text(title).Get()); }

// --- the raisers ---

void NSMenu::HandleDidClose(const Ref<NSMenu>& menu) {
    // Passes over both a Nil reference and a wrapper of nil, which is what a highlight that left
    // the items can leave behind. Highlighting Copy, then Paste, then closing raises MenuAction
    // with Paste; a second close without a new highlight raises only DidClose.
    if (!SelectedMenuItem.IsNil() && SelectedMenuItem->id() != nullptr) {
        // Cleared before the handler runs: a handler that fails still
        // leaves the item forgotten.
        const Ref<NSMenuItem> chosen = std::move(SelectedMenuItem);
        // Set to Nil explicitly, so the result does not depend on what the move leaves behind. The
        // local keeps the item alive for the handler.
        SelectedMenuItem = Ref<NSMenuItem>();
        if (events.MenuAction) events.MenuAction(menu, chosen);
    }
    // Raised after MenuAction and whether or not an item was chosen, so a DidClose handler can
    // rely on the choice having been reported.
    if (events.DidClose) events.DidClose(menu);
}

bool NSMenu::HandleHasKeyEquivalentForEventTargetAction(const Ref<NSMenu>& menu, const Ref<NSEvent>& event,
                                                        void* target, void* action) {
    // The slot is tested first, so an empty one answers false without being called.
    return events.HasKeyEquivalentForEventTargetAction &&
           events.HasKeyEquivalentForEventTargetAction(menu, event, target, action);
}

void NSMenu::HandleNeedsUpdate(const Ref<NSMenu>& menu) {
    if (events.NeedsUpdate) events.NeedsUpdate(menu);
}

int64_t NSMenu::HandleNumberOfItemsInMenu(const Ref<NSMenu>& menu) {
    return events.NumberOfItemsInMenu ? events.NumberOfItemsInMenu(menu) : 0;
}

void NSMenu::HandleWillHighlightItem(const Ref<NSMenu>& menu, const Ref<NSMenuItem>& item) {
    // Compares wrappers by identity, which works because MenuDispatch passes the remembered
    // wrapper again for a repeated item. The item is stored before the handler runs, so a handler
    // that closes the menu still gets it reported through MenuAction.
    if (SelectedMenuItem.Get() != item.Get()) SelectedMenuItem = item;
    if (events.WillHighlightItem) events.WillHighlightItem(menu, item);
}

void NSMenu::HandleWillOpen(const Ref<NSMenu>& menu) {
    if (events.WillOpen) events.WillOpen(menu);
}

}  // namespace Cocoa
