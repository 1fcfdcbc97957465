/*
 * Wraps AppKit toolbars and their items by turning each C++ call into an Objective-C message,
 * while the content of a toolbar stays in the wrapper. Calls go down through the Send helpers;
 * questions and clicks come back up through ToolbarDispatch, whose functions look up the owning
 * NSToolbar and let it answer from its item registry and three identifier lists. The registry,
 * keyed by item identifier, is what ties a platform item to the program's object, its Enabled flag
 * and its handler. Order matters for a new toolbar: register items first and assign the default
 * list afterwards, because PullDefaultSet acts only while the toolbar is empty.
 */
#include "cocoa/menus/NSToolbar.h"

#include <utility>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/system/Notifications.h"
#include "cocoa/windows/NSApplication.h"
#include "corefoundation/FrameworkLoading.h"
#include "framework/system/Thread.h"
#include "platform/objc/CallbackGuard.h"

namespace CocoaToolbar {

using Cocoa::Optional;
using Cocoa::Required;
using Cocoa::Send;
using Cocoa::SendInPool;
using Cocoa::SendString;
using Cocoa::Sel;
using Cocoa::Text;
using framework::Ref;
using framework::String;
using platform::objc::NSInteger;

namespace {

// Initialised at namespace scope, so the registration runs as part of static initialisation. The
// constructors that create platform objects mention these two flags, which also keeps them from
// counting as unused.
const bool kToolbarRegistered = Cocoa::RegisterWrapper<NSToolbar>("NSToolbar");
const bool kToolbarItemRegistered = Cocoa::RegisterWrapper<NSToolbarItem>("NSToolbarItem");

using ToolbarDelegate = Cocoa::delegates::Delegates<NSToolbar>;

BOOL ToolbarByte(bool value) { return value ? YES : NO; }

// The text of a platform string held by someone else ("" for nil).
String ToolbarText(::id string) { return Cocoa::StringResult(string); }

// The texts of a stored identifier list; a list never assigned raises.
std::vector<String> ToolbarListTexts(const Ref<Cocoa::NSArray>& list) {
    std::vector<String> texts;
    // Nil means the list was never assigned and raises. A list assigned from an empty vector is a
    // real array with count 0, so it passes this check and gives an empty result.
    if (list.IsNil()) throw framework::NilObjectException("CocoaToolbar.NSToolbar: the list was never assigned.");
    const uint64_t count = list->Count();
    texts.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        texts.push_back(ToolbarText(list->Value(static_cast<int64_t>(i))));
        // Gives other framework threads a turn between elements, as the other loops over platform
        // arrays here do.
        framework::YieldToNextThread();
    }
    return texts;
}

// Builds a new array from the texts, so changing the caller's vector later has no effect on the
// stored list. An empty vector gives an empty array, which the platform sees differently from the
// nil of an unassigned list.
Ref<Cocoa::NSArray> ToolbarList(const std::vector<String>& identifiers) {
    return framework::New<Cocoa::NSArray>(identifiers);
}

// A new platform toolbar, owned; nil for "" (the wrapper then holds nil).
::id MadeToolbar(const String& identifier) {
    // Returns before any message is sent, so an empty identifier creates no platform object. The
    // constructor tests for this nil and then installs no delegate.
    if (identifier.IsEmpty()) return nullptr;
    return Cocoa::NewObject<::id(::id)>(Cocoa::NSClassFromString("NSToolbar"), Sel<"initWithIdentifier:">(),
                                        Text(identifier).Get());
}

::id ToolbarListPointer(const Ref<Cocoa::NSArray>& list) { return list.IsNil() ? nullptr : list->id(); }

}  // namespace

String NSToolbarPrintItemIdentifier() { return Cocoa::StringConstant("NSToolbarPrintItemIdentifier"); }
String NSToolbarShowColorsItemIdentifier() { return Cocoa::StringConstant("NSToolbarShowColorsItemIdentifier"); }
String NSToolbarShowFontsItemIdentifier() { return Cocoa::StringConstant("NSToolbarShowFontsItemIdentifier"); }

// --- items ---

NSToolbarItem::NSToolbarItem(const String& identifier)
    : NSObject(Cocoa::NewObject<::id(::id)>(Cocoa::NSClassFromString("NSToolbarItem"),
                                             Sel<"initWithItemIdentifier:">(), Text(identifier).Get()),
               true) {
    (void)kToolbarItemRegistered;
}

bool NSToolbarItem::Enabled() { return mEnabled; }
void NSToolbarItem::SetEnabled(bool value) {
    // Stored before Validate, because validation can come back through the toolbar's delegate,
    // which answers from this flag. In the other order the platform would be told the old value.
    mEnabled = value;
    Validate();
}
Ref<Cocoa::NSImage> NSToolbarItem::Image() {
    return Cocoa::SendWrapped<Cocoa::NSImage, ::id()>(id(), Sel<"image">());
}
void NSToolbarItem::SetImage(const Ref<Cocoa::NSImage>& image) {
    // Read in its own statement because C++ leaves the evaluation order of call arguments open.
    // This way the wrapper is always consulted before the argument is checked or converted; the
    // other setters that build an argument do the same.
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"setImage:">(), Required(image, "NSToolbarItem.Image: the image cannot be nil."));
}
bool NSToolbarItem::IsVisible() {
    const ::id toolbar = ItemToolbar();
    if (toolbar == nullptr) return false;
    // A temporary wrapper, made only to reuse VisibleItems. Its own registry is empty, so the
    // items it returns are fresh wrappers and cannot be compared with this object by address.
    const Ref<NSToolbar> wrapped = framework::New<NSToolbar>(toolbar, false);
    const std::vector<Ref<NSToolbarItem>> visible = wrapped->VisibleItems();
    for (const Ref<NSToolbarItem>& item : visible) {
        // Matches by identifier, not by object. If a toolbar held two items with the identifier
        // "a" and only one of them was showing, both would report being visible.
        if (item->ItemIdentifier() == ItemIdentifier()) return true;
        framework::YieldToNextThread();
    }
    return false;
}
String NSToolbarItem::ItemLabel() { return SendString<::id()>(id(), Sel<"label">()); }
void NSToolbarItem::SetItemLabel(const String& label) {
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"setLabel:">(), Text(label).Get());
}
::id NSToolbarItem::ItemToolbar() { return Send<::id()>(id(), Sel<"toolbar">()); }
void NSToolbarItem::Validate() { SendInPool<void()>(id(), Sel<"validate">()); }

SEL NSToolbarItem::Action() const { return Send<SEL()>(id(), Sel<"action">()); }
void NSToolbarItem::SetAction(SEL action) { SendInPool<void(SEL)>(id(), Sel<"setAction:">(), action); }
bool NSToolbarItem::Autovalidates() const { return Send<BOOL()>(id(), Sel<"autovalidates">()) != NO; }
void NSToolbarItem::SetAutovalidates(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setAutovalidates:">(), ToolbarByte(value));
}
String NSToolbarItem::ItemIdentifier() const { return SendString<::id()>(id(), Sel<"itemIdentifier">()); }
Cocoa::NSSize NSToolbarItem::MaxSize() const { return Send<Cocoa::NSSize()>(id(), Sel<"maxSize">()); }
void NSToolbarItem::SetMaxSize(const Cocoa::NSSize& size) {
    SendInPool<void(Cocoa::NSSize)>(id(), Sel<"setMaxSize:">(), size);
}
::id NSToolbarItem::MenuFormRepresentation() const { return Send<::id()>(id(), Sel<"menuFormRepresentation">()); }
void NSToolbarItem::SetMenuFormRepresentation(::id menuItem) {
    SendInPool<void(::id)>(id(), Sel<"setMenuFormRepresentation:">(), menuItem);
}
Cocoa::NSSize NSToolbarItem::MinSize() const { return Send<Cocoa::NSSize()>(id(), Sel<"minSize">()); }
void NSToolbarItem::SetMinSize(const Cocoa::NSSize& size) {
    SendInPool<void(Cocoa::NSSize)>(id(), Sel<"setMinSize:">(), size);
}
String NSToolbarItem::PaletteLabel() const { return SendString<::id()>(id(), Sel<"paletteLabel">()); }
void NSToolbarItem::SetPaletteLabel(const String& label) {
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"setPaletteLabel:">(), Text(label).Get());
}
int64_t NSToolbarItem::Tag() const { return Send<NSInteger()>(id(), Sel<"tag">()); }
void NSToolbarItem::SetTag(int64_t tag) { SendInPool<void(NSInteger)>(id(), Sel<"setTag:">(), tag); }
::id NSToolbarItem::Target() const { return Send<::id()>(id(), Sel<"target">()); }
void NSToolbarItem::SetTarget(::id target) { SendInPool<void(::id)>(id(), Sel<"setTarget:">(), target); }
String NSToolbarItem::ToolTip() const { return SendString<::id()>(id(), Sel<"toolTip">()); }
void NSToolbarItem::SetToolTip(const String& toolTip) {
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"setToolTip:">(), Text(toolTip).Get());
}
::id NSToolbarItem::View() const { return Send<::id()>(id(), Sel<"view">()); }
void NSToolbarItem::SetView(::id view) { SendInPool<void(::id)>(id(), Sel<"setView:">(), view); }
NSToolbarItem::NSToolbarItemVisibilityPriority NSToolbarItem::VisibilityPriority() const {
    // The platform's number is carried over without a range check. A priority of 500, for
    // instance, becomes an enum value that equals none of the named ones, and
    // SetVisibilityPriority would send the same 500 back.
    return NSToolbarItemVisibilityPriority{Send<NSInteger()>(id(), Sel<"visibilityPriority">())};
}
void NSToolbarItem::SetVisibilityPriority(NSToolbarItemVisibilityPriority priority) {
    SendInPool<void(NSInteger)>(id(), Sel<"setVisibilityPriority:">(), static_cast<NSInteger>(priority));
}

// --- the delegate ---

// The delegate's methods: each finds the live wrapper that installed the
// instance (none, or one of nil: the platform gets the neutral answer) and
// answers from its stored state.
struct ToolbarDispatch {
    // Callers keep the returned Ref in a local for the length of the callback, so the wrapper
    // stays alive even if the program's handler drops its last other reference to it.
    static Ref<NSToolbar> Owner(::id self) {
        return ToolbarDelegate::Target(self, Cocoa::delegates::Kind::Quiet);
    }
    static ::id ItemWillBeInserted(::id self, SEL, ::id, ::id identifier, BOOL willBeInserted) {
        const Ref<NSToolbar> owner = Owner(self);
        return owner.IsNil() ? nullptr : owner->HandleToolbarItemRequested(ToolbarText(identifier), willBeInserted);
    }
    // Hands out the stored array itself, or nil when no list was assigned. Unlike AllowedItems it
    // does not raise for an unassigned list, since the platform may ask before the program has set
    // one.
    static ::id AllowedItemIdentifiers(::id self, SEL, ::id) {
        const Ref<NSToolbar> owner = Owner(self);
        return owner.IsNil() ? nullptr : ToolbarListPointer(owner->mAllowedItems);
    }
    static ::id DefaultItemIdentifiers(::id self, SEL, ::id) {
        const Ref<NSToolbar> owner = Owner(self);
        return owner.IsNil() ? nullptr : ToolbarListPointer(owner->mDefaultItems);
    }
    static void DidRemoveItem(::id self, SEL, ::id notification) {
        const Ref<NSToolbar> owner = Owner(self);
        if (!owner.IsNil()) owner->HandleItemRemoved(framework::New<Cocoa::NSNotification>(notification, false));
    }
    static ::id SelectableItemIdentifiers(::id self, SEL, ::id) {
        const Ref<NSToolbar> owner = Owner(self);
        return owner.IsNil() ? nullptr : ToolbarListPointer(owner->mSelectableItems);
    }
    // Passes the delegate instance along so that HandleAddingItem can make it the target of a
    // standard item. DidRemoveItem passes none, and that is how the two cases are told apart.
    static void WillAddItem(::id self, SEL, ::id notification) {
        const Ref<NSToolbar> owner = Owner(self);
        if (!owner.IsNil()) owner->HandleAddingItem(framework::New<Cocoa::NSNotification>(notification, false), self);
    }
    static void PrintDocument(::id self, SEL, ::id) {
        const Ref<NSToolbar> owner = Owner(self);
        if (!owner.IsNil()) owner->HandlePrintDocument();
    }
    static void ShowFont(::id self, SEL, ::id) {
        const Ref<NSToolbar> owner = Owner(self);
        if (!owner.IsNil()) owner->HandleShowFontPanel();
    }
    static void ShowColor(::id self, SEL, ::id) {
        const Ref<NSToolbar> owner = Owner(self);
        if (!owner.IsNil()) owner->HandleShowColorPanel();
    }
    // The action of a registered item that came without one: the sender is
    // the item or the button GNUstep draws it with.
    static void ItemClicked(::id self, SEL, ::id sender) {
        const Ref<NSToolbar> owner = Owner(self);
        if (owner.IsNil() || sender == nullptr) return;
        ::id item = sender;
        // Asks the sender what it can do before messaging it, because an unknown selector would
        // raise in Objective-C. A sender with an itemIdentifier is taken as the item; otherwise
        // its toolbarItem is used, and a sender that has neither is ignored.
        if (Send<BOOL(SEL)>(sender, Sel<"respondsToSelector:">(), Sel<"itemIdentifier">()) == NO) {
            if (Send<BOOL(SEL)>(sender, Sel<"respondsToSelector:">(), Sel<"toolbarItem">()) == NO) return;
            item = Send<::id()>(sender, Sel<"toolbarItem">());
            if (item == nullptr) return;
        }
        owner->HandleItemClicked(ToolbarText(Send<::id()>(item, Sel<"itemIdentifier">())));
    }
    static BOOL ValidateItem(::id self, SEL, ::id item) {
        const Ref<NSToolbar> owner = Owner(self);
        if (owner.IsNil() || item == nullptr) return NO;
        // The wrapper made here serves only to read the identifier. Its own enabled flag is
        // freshly true and says nothing, so the answer has to come from the registered object the
        // program works with.
        const Ref<NSToolbarItem> registered =
            owner->Registered(framework::New<NSToolbarItem>(item, false)->ItemIdentifier());
        // An item the registry does not know is answered NO and so is disabled. HandleAddingItem
        // registers items it meets for the first time, which keeps the standard ones from ending
        // up here.
        if (registered.IsNil()) return NO;
        return ToolbarByte(owner->HandleValidateItem(registered));
    }
};

// Pairs each selector with the function that serves it. The selectors must stay in step with their
// users: toolbarItemClicked: is the action HandleToolbarItemRequested gives to items, and the
// print, font and colour selectors are the ones the standard items send to their target.
std::vector<Cocoa::delegates::Method> NSToolbar::DelegateMethods() {
    using Cocoa::delegates::Row;
    return {
        Row<&ToolbarDispatch::ItemWillBeInserted>("toolbar:itemForItemIdentifier:willBeInsertedIntoToolbar:"),
        Row<&ToolbarDispatch::AllowedItemIdentifiers>("toolbarAllowedItemIdentifiers:"),
        Row<&ToolbarDispatch::DefaultItemIdentifiers>("toolbarDefaultItemIdentifiers:"),
        Row<&ToolbarDispatch::DidRemoveItem>("toolbarDidRemoveItem:"),
        Row<&ToolbarDispatch::SelectableItemIdentifiers>("toolbarSelectableItemIdentifiers:"),
        Row<&ToolbarDispatch::WillAddItem>("toolbarWillAddItem:"),
        Row<&ToolbarDispatch::PrintDocument>("printDocument:"),
        Row<&ToolbarDispatch::ShowFont>("orderFrontFontPanel:"),
        Row<&ToolbarDispatch::ShowColor>("orderFrontColorPanel:"),
        Row<&ToolbarDispatch::ValidateItem>("validateToolbarItem:"),
        Row<&ToolbarDispatch::ItemClicked>("toolbarItemClicked:"),
    };
}

// --- the toolbar ---

NSToolbar::NSToolbar(const String& identifier, ActionDelegate handler)
    : NSObject(MadeToolbar(identifier), true), ActionHandler(std::move(handler)) {
    (void)kToolbarRegistered;
    // A wrapper of nil gets no delegate, so delegate_id stays null; PullDefaultSet,
    // HandleToolbarItemRequested and the destructor each test for that.
    if (Operator_Convert() != nullptr) SetDelegate();
}

NSToolbar::~NSToolbar() {
    // Wrappers of an existing toolbar and wrappers of nil never installed a delegate, so they have
    // nothing to undo.
    if (delegate_id == nullptr) return;
    // Unlinks the wrapper from its delegate while delegate_id still names the instance; the
    // exchange below clears the field.
    ToolbarDelegate::Remove(*this, delegate_id);
    // A window may keep the toolbar: it must not name a released delegate.
    // The toolbar may go after the event loop, with no pool of the loop's.
    const ::id toolbar = Operator_Convert();
    const ::id delegate = std::exchange(delegate_id, nullptr);
    platform::objc::GuardTeardown([&] {
        // Clears the delegate only if it is still ours. If other code has given the toolbar a
        // different one since, that one is left in place.
        if (toolbar != nullptr && Send<::id()>(toolbar, Sel<"delegate">()) == delegate) {
            Send<void(::id)>(toolbar, Sel<"setDelegate:">(), nullptr);
        }
        // Comes last: the comparison and setDelegate: above still need the instance, and this
        // gives up the reference the wrapper held.
        Send<void()>(delegate, Sel<"release">());
    });
}

// The field both owns the instance and serves as its identity: PullDefaultSet and the destructor
// compare it with the toolbar's current delegate.
void NSToolbar::SetDelegate() { delegate_id = ToolbarDelegate::Install(*this); }

Ref<framework::Dictionary> NSToolbar::ToolbarItems() {
    // Created on first use, so code in this class should go through this method and not read
    // mToolbarItems directly, which is Nil until then.
    if (mToolbarItems.IsNil()) mToolbarItems = framework::New<framework::Dictionary>();
    return mToolbarItems;
}

Ref<NSToolbarItem> NSToolbar::Registered(const String& identifier) {
    // The empty Variant is the default for an unknown identifier, so a missing entry turns into a
    // Nil item and not an error.
    const Ref<NSToolbarItem> item =
        ToolbarItems()->Lookup(identifier, framework::Variant()).ObjectValue<NSToolbarItem>();
    // A registered wrapper that holds nil counts as not registered. Callers that get a non-Nil
    // item can therefore rely on a platform object behind it.
    if (item.IsNil() || item->Operator_Convert() == nullptr) return Ref<NSToolbarItem>();
    return item;
}

void NSToolbar::AddItem(const Ref<NSToolbarItemInterface>& item) {
    if (!item.IsNil() && !item->ActionHandler()) {
        // Held weakly to avoid a cycle: the toolbar owns the registry, the registry owns the item
        // and the item owns this handler. A strong reference here would keep all of them alive for
        // good.
        const framework::WeakRef<NSToolbar> toolbar(Ref<NSToolbar>(SelfAs<NSToolbar>()));
        item->SetActionHandler([toolbar](const String& identifier, const Ref<Cocoa::NSMenuItem>& menuItem) {
            toolbar.Value()->HandleItemActions(identifier, menuItem);
        });
    }
    const Ref<framework::Dictionary> registry = ToolbarItems();
    const Ref<NSToolbarItem> registered = item.Cast<NSToolbarItem>();
    // A Nil item skips the handler step above and is caught here, before the registry is touched.
    if (registered.IsNil()) throw framework::NilObjectException("CocoaToolbar.NSToolbar.AddItem: the item cannot be nil.");
    registry->Value(registered->ItemIdentifier(), registered);
    // The default list may already name this item, in which case an empty toolbar can now show it.
    // Once a pull has put even one item in, later calls change nothing, so with a default list of
    // "a" and "b" both should be registered before the list is assigned.
    PullDefaultSet();
}

// GNUstep pulls the default set when the toolbar gets its delegate, which
// the constructor gives it before any item or list can be there, and never
// again: while the toolbar is still empty, attaching the delegate anew has
// it pull the set as it stands now.
void NSToolbar::PullDefaultSet() {
    const ::id self = id();
    if (self == nullptr || delegate_id == nullptr) return;
    // Leaves a delegate set by other code alone; detaching and attaching below would otherwise
    // replace it with ours.
    if (Send<::id()>(self, Sel<"delegate">()) != delegate_id) return;
    // The items array may be autoreleased, so it is counted inside a pool and only the resulting
    // bool leaves it.
    const bool empty = platform::objc::WithPoolIfNone(
        [&] { return Send<platform::objc::NSUInteger()>(Send<::id()>(self, Sel<"items">()), Sel<"count">()) == 0; });
    if (!empty) return;
    // Detached first so that the next call is a real change of delegate and not a repeat of the
    // one already set.
    SendInPool<void(::id)>(self, Sel<"setDelegate:">(), nullptr);
    SendInPool<void(::id)>(self, Sel<"setDelegate:">(), delegate_id);
}

std::vector<String> NSToolbar::AllowedItems() { return ToolbarListTexts(mAllowedItems); }
void NSToolbar::SetAllowedItems(const std::vector<String>& identifiers) {
    // Stored before the pull, because the platform reads the list back through the delegate while
    // the delegate is being attached.
    mAllowedItems = ToolbarList(identifiers);
    PullDefaultSet();
}
std::vector<String> NSToolbar::DefaultItems() { return ToolbarListTexts(mDefaultItems); }
void NSToolbar::SetDefaultItems(const std::vector<String>& identifiers) {
    mDefaultItems = ToolbarList(identifiers);
    PullDefaultSet();
}
std::vector<String> NSToolbar::SelectableItems() { return ToolbarListTexts(mSelectableItems); }
// Only stores the list. The default set is not built from it, so no pull follows, and the platform
// gets the new list the next time it asks the delegate.
void NSToolbar::SetSelectableItems(const std::vector<String>& identifiers) {
    mSelectableItems = ToolbarList(identifiers);
}

Ref<Cocoa::NSDictionary> NSToolbar::ConfigurationDictionary() {
    return Cocoa::SendWrapped<Cocoa::NSDictionary, ::id()>(id(), Sel<"configurationDictionary">());
}
bool NSToolbar::CustomizationPaletteIsRunning() {
    return Send<BOOL()>(id(), Sel<"customizationPaletteIsRunning">()) != NO;
}
String NSToolbar::Identifier() { return SendString<::id()>(id(), Sel<"identifier">()); }
void NSToolbar::InsertItemWithItemIdentifierAtIndex(const String& identifier, int64_t index) {
    const ::id self = id();
    SendInPool<void(::id, NSInteger)>(self, Sel<"insertItemWithItemIdentifier:atIndex:">(), Text(identifier).Get(),
                                      index);
}
// Compares counts only: 5 items with 3 visible gives true, and an empty toolbar gives false. A
// toolbar that holds items but is in no window shows none of them, so it also gives true.
bool NSToolbar::IsOverflowed() { return Items().size() != VisibleItems().size(); }

std::vector<Ref<NSToolbarItem>> NSToolbar::ItemArray(::id array) {
    // Held for the conversion: its elements live as long as it does.
    const Ref<Cocoa::NSArray> held = framework::New<Cocoa::NSArray>(array, false);
    std::vector<Ref<NSToolbarItem>> items;
    const uint64_t count = array == nullptr ? 0 : held->Count();
    items.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        // A wrapper is needed first just to read the identifier; it is dropped again when the
        // registry has an object for it.
        Ref<NSToolbarItem> fresh = framework::New<NSToolbarItem>(held->Value(static_cast<int64_t>(i)), false);
        const Ref<NSToolbarItem> registered = Registered(fresh->ItemIdentifier());
        // Prefers the program's own object, with its handler and flag. For platform items "a",
        // "b", "a" with only "a" registered, the result is the registered object, a new wrapper
        // for "b", and the same registered object again.
        items.push_back(registered.IsNil() ? std::move(fresh) : registered);
        framework::YieldToNextThread();
    }
    return items;
}

std::vector<Ref<NSToolbarItem>> NSToolbar::Items() {
    const ::id self = id();
    // The conversion runs inside the pool, while the platform's array is still valid. The wrappers
    // retain their items, so the returned vector outlives the pool.
    return platform::objc::WithPoolIfNone([&] { return ItemArray(Send<::id()>(self, Sel<"items">())); });
}
std::vector<Ref<NSToolbarItem>> NSToolbar::VisibleItems() {
    const ::id self = id();
    return platform::objc::WithPoolIfNone([&] { return ItemArray(Send<::id()>(self, Sel<"visibleItems">())); });
}
void NSToolbar::RemoveItemAtIndex(int64_t index) {
    SendInPool<void(NSInteger)>(id(), Sel<"removeItemAtIndex:">(), index);
}
void NSToolbar::RunCustomizationPalette() {
    const ::id self = id();
    // The toolbar names itself as the sender of the action.
    SendInPool<void(::id)>(self, Sel<"runCustomizationPalette:">(), self);
}
void NSToolbar::SetConfigurationFromDictionary(const Ref<Cocoa::NSDictionary>& dictionary) {
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"setConfigurationFromDictionary:">(),
                           Required(dictionary, "NSToolbar.SetConfigurationFromDictionary: the dictionary cannot be nil."));
}
void NSToolbar::ValidateVisibleItems() { SendInPool<void()>(id(), Sel<"validateVisibleItems">()); }

bool NSToolbar::AllowsUserCustomization() const {
    return Send<BOOL()>(id(), Sel<"allowsUserCustomization">()) != NO;
}
void NSToolbar::SetAllowsUserCustomization(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setAllowsUserCustomization:">(), ToolbarByte(value));
}
bool NSToolbar::AutosavesConfiguration() const { return Send<BOOL()>(id(), Sel<"autosavesConfiguration">()) != NO; }
void NSToolbar::SetAutosavesConfiguration(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setAutosavesConfiguration:">(), ToolbarByte(value));
}
NSToolbar::NSToolbarDisplayMode NSToolbar::DisplayMode() const {
    return NSToolbarDisplayMode{Send<NSInteger()>(id(), Sel<"displayMode">())};
}
void NSToolbar::SetDisplayMode(NSToolbarDisplayMode mode) {
    SendInPool<void(NSInteger)>(id(), Sel<"setDisplayMode:">(), static_cast<NSInteger>(mode));
}
String NSToolbar::SelectedItemIdentifier() const { return SendString<::id()>(id(), Sel<"selectedItemIdentifier">()); }
void NSToolbar::SetSelectedItemIdentifier(const String& identifier) {
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"setSelectedItemIdentifier:">(), Text(identifier).Get());
}
bool NSToolbar::ShowsBaselineSeparator() const { return Send<BOOL()>(id(), Sel<"showsBaselineSeparator">()) != NO; }
void NSToolbar::SetShowsBaselineSeparator(bool value) {
    SendInPool<void(BOOL)>(id(), Sel<"setShowsBaselineSeparator:">(), ToolbarByte(value));
}
NSToolbar::NSToolbarSizeMode NSToolbar::SizeMode() const {
    return NSToolbarSizeMode{Send<NSInteger()>(id(), Sel<"sizeMode">())};
}
void NSToolbar::SetSizeMode(NSToolbarSizeMode mode) {
    SendInPool<void(NSInteger)>(id(), Sel<"setSizeMode:">(), static_cast<NSInteger>(mode));
}
bool NSToolbar::Visible() const { return Send<BOOL()>(id(), Sel<"isVisible">()) != NO; }
void NSToolbar::SetVisible(bool value) { SendInPool<void(BOOL)>(id(), Sel<"setVisible:">(), ToolbarByte(value)); }

// --- the delegate's answers ---

::id NSToolbar::HandleToolbarItemRequested(const String& identifier, bool) {
    // The same registered object for the toolbar and its palette.
    const Ref<NSToolbarItem> item = Registered(identifier);
    // Nil tells the platform that there is no such item. An identifier in a list therefore shows
    // up only if its item was registered, or if the platform supplies the item itself.
    if (item.IsNil()) return nullptr;
    // GNUstep enables an item only when a target answers its action, and
    // nothing of the program's is a platform object: an item that brings no
    // action, target or view of its own has the delegate's, which validates
    // it from the registered wrapper's Enabled and hands its click on.
    if (delegate_id != nullptr && item->Action() == nullptr && item->Target() == nullptr && item->View() == nullptr) {
        item->SetTarget(delegate_id);
        item->SetAction(Sel<"toolbarItemClicked:">());
    }
    return item->Operator_Convert();
}

void NSToolbar::HandleAddingItem(const Ref<Cocoa::NSNotification>& notification, ::id delegateInstance) {
    const Ref<Cocoa::NSDictionary> info = notification->UserInfo();
    // Covers both a missing dictionary and a wrapper of nil; in either case there is no item to
    // learn about.
    if (info.IsNil() || info->Operator_Convert() == nullptr) return;
    const ::id platformItem = info->Value(Text("item").Get());
    if (platformItem == nullptr) return;
    const Ref<NSToolbarItem> item = framework::New<NSToolbarItem>(platformItem, false);
    const String identifier = item->ItemIdentifier();
    // An existing registration wins. Replacing it with the plain wrapper made above would lose the
    // program's handler and its Enabled flag.
    if (!Registered(identifier).IsNil()) return;
    // Registers items the platform made itself, such as the standard ones. Without an entry
    // ValidateItem would answer NO for them and they would stay disabled.
    ToolbarItems()->Value(identifier, item);
    // On removal there is no instance, so the departing item is recorded but its target is not
    // changed.
    if (delegateInstance == nullptr) return;
    // The standard items' actions and validation come to the delegate.
    if (identifier == NSToolbarPrintItemIdentifier() || identifier == NSToolbarShowColorsItemIdentifier() ||
        identifier == NSToolbarShowFontsItemIdentifier()) {
        // Only the target is set. The item keeps its own action, which the delegate answers with
        // PrintDocument, ShowColor or ShowFont.
        item->SetTarget(delegateInstance);
    }
}

// Removal takes nothing out of the registry; it even adds the item if it was unknown. An item put
// back later from the palette is therefore found again as the same object.
void NSToolbar::HandleItemRemoved(const Ref<Cocoa::NSNotification>& notification) {
    HandleAddingItem(notification, nullptr);
}

void NSToolbar::HandlePrintDocument() { HandleItemActions(NSToolbarPrintItemIdentifier(), Ref<Cocoa::NSMenuItem>()); }

void NSToolbar::HandleShowColorPanel() {
    // Goes to the application object, with the platform toolbar as sender. The delegate answers
    // this same selector, so sending it to the item's target would only lead back here.
    SendInPool<void(::id)>(Cocoa::NSApplication::App()->id(), Sel<"orderFrontColorPanel:">(), Operator_Convert());
}
void NSToolbar::HandleShowFontPanel() {
    SendInPool<void(::id)>(Cocoa::NSApplication::App()->id(), Sel<"orderFrontFontPanel:">(), Operator_Convert());
}

void NSToolbar::HandleItemClicked(const String& identifier) {
    const Ref<NSToolbarItem> item = Registered(identifier);
    if (item.IsNil()) return;
    // The item's own handler (AddItem gave one that forwards to the
    // toolbar's to an item that had none); a plain item goes to the toolbar.
    const Ref<NSToolbarItemInterface> handled = item.As<NSToolbarItemInterface>();
    // A copy of the handler, so the item may be given another one during the call without
    // disturbing the one that is running.
    const ActionDelegate handler = handled.IsNil() ? ActionDelegate() : handled->ActionHandler();
    if (handler) {
        handler(identifier, Ref<Cocoa::NSMenuItem>());
    } else {
        HandleItemActions(identifier, Ref<Cocoa::NSMenuItem>());
    }
}

// Enabled is virtual, so a subclass can compute the answer at each validation instead of relying
// on the stored flag.
bool NSToolbar::HandleValidateItem(const Ref<NSToolbarItem>& item) { return item->Enabled(); }

void NSToolbar::HandleItemActions(const String& identifier, const Ref<Cocoa::NSMenuItem>& menuItem) {
    // Print actions, clicks on plain items and the handlers planted by AddItem all end here, so a
    // toolbar made without a handler raises the framework's own exception and not the standard
    // library's for an empty function.
    if (!ActionHandler) throw framework::NilObjectException("CocoaToolbar.NSToolbar: the toolbar has no action handler.");
    ActionHandler(identifier, menuItem);
}

}  // namespace CocoaToolbar
