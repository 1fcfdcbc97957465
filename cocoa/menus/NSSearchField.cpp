/*
 * Hosts a native search field and links it to the framework's events, menus and keyboard focus.
 * Open installs a delegate, whose callbacks enter through SearchFieldDispatch, find the owning
 * field and call the matching handler in its events. Changes to the search menu follow one path:
 * TemplateCopies copies the current items, the caller adds to the list, and SetMenu installs a
 * fresh menu. Tab and Shift-Tab also arrive through the delegate and end in MoveFocus. Most
 * objects pass between the helpers as StrongId owners, while the bare pointers taken from them are
 * only borrowed.
 */
#include "cocoa/menus/NSSearchField.h"

#include <algorithm>
#include <string>

#include "bridge/Members.h"
#include "cocoa/menus/ActionNames.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/windows/NSApplication.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/CFString.h"
#include "framework/gui/Bundle.h"
#include "framework/gui/Window.h"
#include "framework/system/Thread.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::StrongId;

namespace {

using FieldDelegates = delegates::Delegates<NSSearchField>;

// The tags by which the platform knows the recent-searches section.
constexpr NSInteger kRecentsTitle = 1000, kRecentsPlaceholder = 1001, kClearRecents = 1002, kNoRecents = 1003;

// The test relies on the four tags being consecutive: 1003 belongs to the section, 1004 does not.
bool IsRecentsTag(NSInteger tag) { return tag >= kRecentsTitle && tag <= kNoRecents; }

String RecentSearchesLocalizedText(const String& language) {
    return framework::LocalizedString("NSSearchField.RecentSearchesLocalizedText", "Recent Searches", language);
}
String NoRecentSearchesLocalizedText(const String& language) {
    return framework::LocalizedString("NSSearchField.NoRecentSearchesLocalizedText", "No Recent Searches", language);
}
String ClearSearchesLocalizedText(const String& language) {
    return framework::LocalizedString("NSSearchField.ClearSearchesLocalizedText", "Clear", language);
}

// A new item owned by the caller.
StrongId NewItem(const String& title, SEL action) {
    // An initializer returns a reference the caller owns, hence Adopt. A null action leaves the
    // item without one.
    return StrongId::Adopt(NewObject<::id(::id, SEL, ::id)>(NSMenuItem::ClassRef(),
                                                           Sel<"initWithTitle:action:keyEquivalent:">(),
                                                           Text(title).Get(), action, Text("").Get()));
}
StrongId NewSeparator() {
    // The class method returns an object not owned here, so it must be retained; adopting it would
    // release it once too often.
    return StrongId::Retain(Send<::id()>(NSMenuItem::ClassRef(), Sel<"separatorItem">()));
}
// The owner is taken and returned by value, so the item stays alive while calls are nested inside
// push_back.
StrongId Tagged(StrongId item, NSInteger tag) {
    Send<void(NSInteger)>(item.Get(), Sel<"setTag:">(), tag);
    return item;
}

// The six items of the recent-searches section, owned by the caller.
std::vector<StrongId> RecentsSection() {
    std::vector<StrongId> items;
    items.push_back(Tagged(NewItem(RecentSearchesLocalizedText(""), nullptr), kRecentsTitle));
    // The platform lists the recent searches in the place of this item, so its title is only a
    // filler.
    items.push_back(Tagged(NewItem("Item", nullptr), kRecentsPlaceholder));
    items.push_back(Tagged(NewItem(NoRecentSearchesLocalizedText(""), nullptr), kNoRecents));
    // This separator has no tag and must stay directly behind the kNoRecents item, because
    // TemplateCopies recognises it by that position alone.
    items.push_back(NewSeparator());
    items.push_back(Tagged(NewItem(ClearSearchesLocalizedText(""), nullptr), kClearRecents));
    // Carrying the tag of the clear item, this separator is caught by IsRecentsTag and needs no
    // rule about its position.
    items.push_back(Tagged(NewSeparator(), kClearRecents));
    return items;
}

// The pointers are borrowed and keep the order of the items; the owning vector must outlive their
// use.
std::vector<::id> Pointers(const std::vector<StrongId>& items) {
    std::vector<::id> pointers;
    pointers.reserve(items.size());
    for (const StrongId& item : items) pointers.push_back(item.Get());
    return pointers;
}

}  // namespace

// The delegate's methods: each finds the live search field that installed
// the instance (none: the platform gets NO, or nothing) and raises its event.
struct SearchFieldDispatch {
    // A callback can arrive with no live field behind the delegate, so every caller tests the
    // result for Nil before using it.
    static Ref<NSSearchField> Owner(::id self) { return FieldDelegates::Target(self, delegates::Kind::Quiet); }

    static void MenuAction(::id self, SEL, ::id sender) {
        const Ref<NSSearchField> owner = Owner(self);
        // The argument false means the sender's reference is not taken over: the platform still
        // owns the item.
        if (!owner.IsNil() && owner->events.MenuAction) owner->events.MenuAction(framework::New<NSMenuItem>(sender, false));
    }
    // Event is a pointer to a member of Events fixed at compile time, so each event gets its own
    // plain function that the delegate class can use as a method.
    template <auto Event>
    static void Notification(::id self, SEL, ::id notification) {
        const Ref<NSSearchField> owner = Owner(self);
        if (owner.IsNil()) return;
        const auto& handler = owner->events.*Event;
        if (handler) handler(framework::New<NSNotification>(notification, false));
    }
    // YES lets editing begin (or end) unless the handler refuses.
    template <auto Event>
    static BOOL Permission(::id self, SEL, ::id, ::id editor) {
        const Ref<NSSearchField> owner = Owner(self);
        if (owner.IsNil()) return NO;
        const auto& handler = owner->events.*Event;
        // A handler's answer is inverted: true gives NO, false gives YES. Without a handler the &&
        // stops early and the answer is YES.
        return handler && handler(framework::New<NSText>(editor, false)) ? NO : YES;
    }
    // YES for a Tab or Shift-Tab that moved the focus: the platform must not
    // perform it again (it would move the focus back to the field).
    static BOOL Command(::id self, SEL, ::id, ::id, SEL command) {
        const Ref<NSSearchField> owner = Owner(self);
        if (owner.IsNil()) return NO;
        // By name: the runtime may hand a typed selector of the same name.
        const std::string name = platform::objc::SelectorName(command);
        if (name == "insertTab:") return owner->InsertTab() ? YES : NO;
        if (name == "insertBacktab:") return owner->InsertBackTab() ? YES : NO;
        // NO leaves the command to the platform, so keys such as the arrows keep their normal
        // effect. The same happens for a Tab that moved nothing.
        return NO;
    }
};

std::vector<delegates::Method> NSSearchField::DelegateMethods() {
    using delegates::Row;
    using E = NSSearchField::Events;
    using D = SearchFieldDispatch;
    // The two Permission rows differ only in their event: EditCancel guards the end of editing,
    // EditPrevent its beginning. The name "menuAction:" must match the selector that AddMenuItem
    // gives its items.
    return {
        Row<&D::MenuAction>("menuAction:"),
        Row<&D::Notification<&E::EditEnded>>("controlTextDidEndEditing:"),
        Row<&D::Permission<&E::EditCancel>>("control:textShouldEndEditing:"),
        Row<&D::Notification<&E::TextChanged>>("controlTextDidChange:"),
        Row<&D::Permission<&E::EditPrevent>>("control:textShouldBeginEditing:"),
        Row<&D::Notification<&E::EditStarted>>("controlTextDidBeginEditing:"),
        Row<&D::Command>("control:textView:doCommandBySelector:"),
    };
}

void NSSearchField::Open() {
    // The delegate goes in before the Open event, because a handler that calls AddMenuItem needs
    // it as the target of the new item.
    FieldDelegates::Install(*this);
    Send<void(BOOL)>(Cell(), Sel<"setScrollable:">(), YES);
    if (events.Open) events.Open();
}

::id NSSearchField::GetDelegate() const { return Send<::id()>(id(), Sel<"delegate">()); }

void NSSearchField::SetFocus() {
    framework::Window* window = TrueWindow();
    if (window == nullptr) throw framework::NilObjectException("NSSearchField.SetFocus: the field lies in no window.");
    // The request is the left operand of &&, so the focus is asked for even when GotFocus has no
    // handler.
    if (Send<BOOL(::id)>(window->Handle(), Sel<"makeFirstResponder:">(), id()) != NO && events.GotFocus) {
        events.GotFocus();
    }
}

void NSSearchField::Event_GotFocus() { SetFocus(); }

void NSSearchField::SelectAll() { SendInPool<void(::id)>(id(), Sel<"selectText:">(), id()); }

void NSSearchField::Search() {
    const ::id cell = Cell();
    const ::id button = Send<::id()>(cell, Sel<"searchButtonCell">());
    if (button == nullptr) return;
    const SEL action = Send<SEL()>(button, Sel<"action">());
    const ::id target = Send<::id()>(button, Sel<"target">());
    const Ref<NSApplication> app = NSApplication::App();
    // Going through the application instead of messaging the target directly also covers a nil
    // target: the action then travels the responder chain.
    SendInPool<BOOL(SEL, ::id, ::id)>(app->id(), Sel<"sendAction:to:from:">(), action, target, cell);
}

std::vector<StrongId> NSSearchField::TemplateCopies(bool skipRecents) const {
    std::vector<StrongId> copies;
    // Objects that the menu calls autorelease need a pool, and the copies survive it because each
    // StrongId owns its reference.
    platform::objc::WithPoolIfNone([&] {
        const ::id menu = Send<::id()>(id(), Sel<"searchMenuTemplate">());
        // Without a menu the list stays empty, so AddMenuItem and AddMenuSeparator then build a
        // menu holding just their new item.
        if (menu == nullptr) return;
        bool afterNoRecents = false;
        for (::id item : ArrayElements(Send<::id()>(menu, Sel<"itemArray">()))) {
            const NSInteger tag = Send<NSInteger()>(item, Sel<"tag">());
            // The section's untagged separator follows its no-recents notice:
            // it belongs to the section, not to the menu's own items.
            const bool sectionSeparator =
                afterNoRecents && tag == 0 && Send<BOOL()>(item, Sel<"isSeparatorItem">()) != NO;
            // Updated only after sectionSeparator has used the previous item's result. For the
            // tags 1000, 1001, 1003, 0, 1002, 1002, 0 with separators at both zeros, the first
            // zero follows 1003 and counts as part of the section; the last follows 1002 and is
            // kept as the menu's own.
            afterNoRecents = tag == kNoRecents;
            if (skipRecents && (IsRecentsTag(tag) || sectionSeparator)) continue;
            // A menu item can belong to only one menu at a time, so the new menu needs copies. The
            // copy method returns an owned reference, hence Adopt.
            copies.push_back(StrongId::Adopt(Send<::id()>(item, Sel<"copy">())));
        }
    });
    return copies;
}

void NSSearchField::SetMenu(const std::vector<::id>& items) {
    const Ref<NSMenu> menu = NSMenu::Create();
    // The menu retains what it is given, so the caller's list may be released afterwards. An empty
    // list still produces a menu, which SetShowMenu relies on.
    for (::id item : items) SendInPool<void(::id)>(menu->id(), Sel<"addItem:">(), item);
    SendInPool<void(::id)>(id(), Sel<"setSearchMenuTemplate:">(), menu->id());
}

void NSSearchField::AddMenuItem(const String& text) {
    // Passing false keeps an existing recent-searches section, its tags included, in the rebuilt
    // menu.
    std::vector<StrongId> items = TemplateCopies(false);
    StrongId item = NewItem(text, menus::ActionSelector("menuAction:"));
    // Choosing the item sends menuAction: to the delegate, which SearchFieldDispatch turns into
    // the MenuAction event.
    Send<void(::id)>(item.Get(), Sel<"setTarget:">(), GetDelegate());
    items.push_back(std::move(item));
    SetMenu(Pointers(items));
}

void NSSearchField::AddMenuSeparator() {
    std::vector<StrongId> items = TemplateCopies(false);
    items.push_back(NewSeparator());
    SetMenu(Pointers(items));
}

String NSSearchField::RecentsAutosaveName() const { return SendString<::id()>(id(), Sel<"recentsAutosaveName">()); }
void NSSearchField::SetRecentsAutosaveName(const String& name) {
    SendInPool<void(::id)>(id(), Sel<"setRecentsAutosaveName:">(), Text(name).Get());
}

std::vector<String> NSSearchField::RecentSearches() const {
    std::vector<String> searches;
    platform::objc::WithPoolIfNone([&] {
        const ::id list = Send<::id()>(id(), Sel<"recentSearches">());
        if (list == nullptr) return;
        // The array is read through the CFArray wrapper; false leaves its ownership with the
        // platform, which releases it in its own time.
        const CoreFoundation::CFArray array(CoreFoundation::CFTypeRef{list}, false);
        for (int64_t i = 0; i < array.Count(); ++i) {
            searches.push_back(array.CFStringRefValue(i).Value());
        }
    });
    return searches;
}

void NSSearchField::SetRecentSearches(const std::vector<String>& searches) {
    // These owners keep the native strings alive until the array below has retained them; the
    // pointers alone would not.
    std::vector<StrongId> texts;
    for (const String& s : searches) texts.push_back(Text(s));
    const std::vector<::id> pointers = Pointers(texts);
    platform::objc::WithPoolIfNone([&] {
        // arrayWithObjects:count: returns an autoreleased array, so creating and using it both
        // happen inside the pool. An empty list passes the count 0 and clears the searches.
        const ::id array = Send<::id(const ::id*, platform::objc::NSUInteger)>(
            CachedClass<"NSArray">(), Sel<"arrayWithObjects:count:">(), pointers.data(), pointers.size());
        Send<void(::id)>(id(), Sel<"setRecentSearches:">(), array);
    });
}

bool NSSearchField::ShowRecentSearches() const {
    return platform::objc::WithPoolIfNone([&] {
        const ::id menu = Send<::id()>(id(), Sel<"searchMenuTemplate">());
        if (menu == nullptr) return false;
        const std::vector<::id> items = ArrayElements(Send<::id()>(menu, Sel<"itemArray">()));
        // One item with a section tag is enough; the section need not be complete.
        return std::any_of(items.begin(), items.end(),
                           [](::id item) { return IsRecentsTag(Send<NSInteger()>(item, Sel<"tag">())); });
    });
}

void NSSearchField::SetShowRecentSearches(bool show) {
    std::vector<StrongId> items;
    if (show) items = RecentsSection();
    // The old section is dropped even when a new one was just built, so switching on twice does
    // not double it: a section of six and two own items become eight again, not fourteen.
    for (StrongId& own : TemplateCopies(true)) items.push_back(std::move(own));
    SetMenu(Pointers(items));
}

// Only type 0, the default ring, answers true; a ring type other than 0 or 1 set elsewhere reads
// as false.
bool NSSearchField::FocusRing() const { return Send<NSInteger()>(id(), Sel<"focusRingType">()) == 0; }
void NSSearchField::SetFocusRing(bool ring) {
    Send<void(NSInteger)>(id(), Sel<"setFocusRingType:">(), ring ? 0 : 1);
}
// This limit and the placeholder and sending options below belong to the field's cell, so they are
// sent there and not to the field.
int64_t NSSearchField::MaxRecentSearches() const { return Send<NSInteger()>(Cell(), Sel<"maximumRecents">()); }
void NSSearchField::SetMaxRecentSearches(int64_t count) {
    Send<void(NSInteger)>(Cell(), Sel<"setMaximumRecents:">(), count);
}
String NSSearchField::PlaceholderText() const { return SendString<::id()>(Cell(), Sel<"placeholderString">()); }
void NSSearchField::SetPlaceholderText(const String& text) {
    SendInPool<void(::id)>(Cell(), Sel<"setPlaceholderString:">(), Text(text).Get());
}
bool NSSearchField::SendSearchStringImmediately() const {
    return Send<BOOL()>(Cell(), Sel<"sendsSearchStringImmediately">()) != NO;
}
void NSSearchField::SetSendSearchStringImmediately(bool value) {
    Send<void(BOOL)>(Cell(), Sel<"setSendsSearchStringImmediately:">(), value ? YES : NO);
}
bool NSSearchField::SendWholeSearchString() const {
    return Send<BOOL()>(Cell(), Sel<"sendsWholeSearchString">()) != NO;
}
void NSSearchField::SetSendWholeSearchString(bool value) {
    Send<void(BOOL)>(Cell(), Sel<"setSendsWholeSearchString:">(), value ? YES : NO);
}

bool NSSearchField::ShowMenu() const {
    return platform::objc::WithPoolIfNone(
        [&] { return Send<::id()>(id(), Sel<"searchMenuTemplate">()) != nullptr; });
}

void NSSearchField::SetShowMenu(bool show) {
    if (id() == nullptr) return;
    if (!show) {
        SendInPool<void(::id)>(id(), Sel<"setSearchMenuTemplate:">(), nullptr);
    } else if (!ShowMenu()) {
        SetMenu({});
    }
}

// --- keyboard navigation ---

bool NSSearchField::InsertTab() { return MoveFocus(1); }
bool NSSearchField::InsertBackTab() { return MoveFocus(-1); }

bool NSSearchField::MoveFocus(int step) {
    framework::Window* window = TrueWindow();
    // A false result makes the delegate's Command answer NO, which leaves the key to the platform.
    if (window == nullptr) return false;
    std::vector<Ref<framework::Control>> stops;
    // The count is read again on every pass because yielding lets other threads run in between,
    // and a Nil control is skipped.
    for (size_t i = 0; i < window->ControlCount(); ++i) {
        Ref<framework::Control> control = window->ControlAt(i);
        if (!control.IsNil() && control->TabStop()) stops.push_back(std::move(control));
        framework::YieldToNextThread();
    }
    // Equal indexes keep the window's order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Ref<framework::Control>& a, const Ref<framework::Control>& b) {
                         return a->TabIndex() < b->TabIndex();
                     });
    const auto current = std::find_if(stops.begin(), stops.end(), [&](const Ref<framework::Control>& c) {
        return c->TabIndex() == TabIndex();
    });
    if (current == stops.end()) return false;
    // The size is made signed because at + step can be -1, which an unsigned type would turn into
    // a huge number.
    const auto n = static_cast<std::ptrdiff_t>(stops.size());
    const std::ptrdiff_t at = current - stops.begin();
    // Adding n before the second remainder wraps backwards too, as C++ keeps the sign of a
    // negative remainder. With three stops, Shift-Tab from 0 gives -1, then 2; Tab from 2 gives 3,
    // then 0. The size is at least 1 here because a current stop was found.
    stops[static_cast<size_t>(((at + step) % n + n) % n)]->SetFocus();
    return true;
}

}  // namespace Cocoa
