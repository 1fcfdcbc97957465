/*
 * Carries a menu item's properties to and from a native NSMenuItem by sending one Objective-C
 * message per call and converting strings, booleans, integers and references on the way.
 * Constructors obtain a new native item from the helpers in the unnamed namespace and pass it to
 * NSObject with its ownership. Title, state, tag and the other properties live in the native item,
 * so each getter asks it afresh. The one thing this class adds to the wrapper is the link to the
 * framework item set by CreateFromMenuItem.
 */
#include "cocoa/menus/NSMenuItem.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/menus/ActionNames.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/menus/NSMenu.h"
#include "platform/gnustep/gui/Startup.h"

namespace Cocoa {

using framework::Ref;
using menus::ActionSelector;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {

// Registration is a side effect of initialising this constant, so it runs with the file's static
// initialisation. The first constructor names the constant only to mark it as used.
const bool kNSMenuItemRegistered = RegisterWrapper<NSMenuItem>("NSMenuItem");

::id MadeItem(const String& title, const String& action, const String& keyEquivalent) {
    // This comes first because the next statement already looks up the class by name and creates
    // an object of it.
    platform::gnustep::gui::EnsureStarted();
    // Each Text(...) temporary lives until the end of this full statement, so the borrowed string
    // pointers stay valid throughout the initializer call.
    return NewObject<::id(::id, SEL, ::id)>(NSMenuItem::ClassRef(), Sel<"initWithTitle:action:keyEquivalent:">(),
                                            Text(title).Get(), ActionSelector(action), Text(keyEquivalent).Get());
}

::id MadePlainItem() {
    platform::gnustep::gui::EnsureStarted();
    return NewObject<::id()>(NSMenuItem::ClassRef(), Sel<"init">());
}

}  // namespace

// The class is found by name at run time; NSClassFromString answers Nil when no such class is
// loaded.
Class NSMenuItem::ClassRef() { return NSClassFromString("NSMenuItem"); }

// The argument true hands over the reference that the initializer returned, so the wrapper adds no
// retain of its own.
NSMenuItem::NSMenuItem(const String& title, const String& action, const String& keyEquivalent)
    : NSObject(MadeItem(title, action, keyEquivalent), true) {
    (void)kNSMenuItemRegistered;
}

// The base class holds the native item before the body runs, so both setters already have a
// receiver.
NSMenuItem::NSMenuItem(const String& title, int64_t tag) : NSObject(MadePlainItem(), true) {
    SetTitle(title);
    SetTag(tag);
}

Ref<NSMenuItem> NSMenuItem::CreateFromMenuItem(const Ref<framework::MenuItem>& item) {
    if (item.IsNil()) return Ref<NSMenuItem>();
    // The text "-" yields a separator and its text is dropped; "Open" yields an item titled "Open"
    // with tag 0.
    Ref<NSMenuItem> made = item->Text().EqualsB("-") ? CreateSeparatorItem() : framework::New<NSMenuItem>(item->Text(), 0);
    // The link belongs to this wrapper alone: another wrapper of the same native item, such as one
    // from ParentItem, has it Nil.
    if (!made.IsNil()) made->fromVornMenuItem = item;
    return made;
}

Ref<NSMenuItem> NSMenuItem::CreateSeparatorItem() {
    platform::gnustep::gui::EnsureStarted();
    // separatorItem is a class method whose result the caller does not own, so it is retained
    // here, unlike the adopted result of an initializer.
    return SendRetained<NSMenuItem, ::id()>(ClassRef(), Sel<"separatorItem">());
}

bool NSMenuItem::IsHiddenOrHasHiddenAncestor() const {
    return Send<BOOL()>(id(), Sel<"isHiddenOrHasHiddenAncestor">()) != NO;
}

Ref<NSMenuItem> NSMenuItem::ParentItem() const { return SendRetained<NSMenuItem, ::id()>(id(), Sel<"parentItem">()); }

void NSMenuItem::SetAction(const String& name) { Send<void(SEL)>(id(), Sel<"setAction:">(), ActionSelector(name)); }

// The native item does not retain its target, so the caller must keep that object alive while the
// item can still fire.
void NSMenuItem::SetTarget(::id target) { Send<void(::id)>(id(), Sel<"setTarget:">(), target); }

String NSMenuItem::Action() const {
    return String(platform::objc::SelectorName(Send<SEL()>(id(), Sel<"action">())));
}

bool NSMenuItem::Alternate() const { return Send<BOOL()>(id(), Sel<"isAlternate">()) != NO; }
void NSMenuItem::SetAlternate(bool value) { Send<void(BOOL)>(id(), Sel<"setAlternate:">(), value ? YES : NO); }
bool NSMenuItem::Enabled() const { return Send<BOOL()>(id(), Sel<"isEnabled">()) != NO; }
void NSMenuItem::SetEnabled(bool value) { Send<void(BOOL)>(id(), Sel<"setEnabled:">(), value ? YES : NO); }
bool NSMenuItem::HasSubmenu() const { return Send<BOOL()>(id(), Sel<"hasSubmenu">()) != NO; }
bool NSMenuItem::Hidden() const { return Send<BOOL()>(id(), Sel<"isHidden">()) != NO; }
void NSMenuItem::SetHidden(bool value) { Send<void(BOOL)>(id(), Sel<"setHidden:">(), value ? YES : NO); }
bool NSMenuItem::Highlighted() const { return Send<BOOL()>(id(), Sel<"isHighlighted">()) != NO; }

// An item without an image gives a wrapper around nil, not a Nil reference, so a caller has to
// look at the wrapper's id to tell.
Ref<NSImage> NSMenuItem::Image() const { return SendWrapped<NSImage, ::id()>(id(), Sel<"image">()); }
void NSMenuItem::SetImage(const Ref<NSImage>& image) {
    // Reading id() before the early return makes a Nil wrapper raise even when there is no image
    // to send.
    const ::id self = id();
    if (Optional(image) == nullptr) return;
    SendInPool<void(::id)>(self, Sel<"setImage:">(), image->id());
}

int64_t NSMenuItem::IndentationLevel() const { return Send<NSInteger()>(id(), Sel<"indentationLevel">()); }
void NSMenuItem::SetIndentationLevel(int64_t level) {
    Send<void(NSInteger)>(id(), Sel<"setIndentationLevel:">(), level);
}
String NSMenuItem::KeyEquivalent() const { return SendString<::id()>(id(), Sel<"keyEquivalent">()); }
void NSMenuItem::SetKeyEquivalent(const String& key) {
    SendInPool<void(::id)>(id(), Sel<"setKeyEquivalent:">(), Text(key).Get());
}
uint64_t NSMenuItem::KeyEquivalentModifierMask() const {
    return Send<NSUInteger()>(id(), Sel<"keyEquivalentModifierMask">());
}
void NSMenuItem::SetKeyEquivalentModifierMask(uint64_t mask) {
    Send<void(NSUInteger)>(id(), Sel<"setKeyEquivalentModifierMask:">(), mask);
}
Ref<NSMenu> NSMenuItem::Menu() const { return SendRetained<NSMenu, ::id()>(id(), Sel<"menu">()); }

Ref<NSImage> NSMenuItem::MixedStateImage() const {
    return SendWrapped<NSImage, ::id()>(id(), Sel<"mixedStateImage">());
}
void NSMenuItem::SetMixedStateImage(const Ref<NSImage>& image) {
    // C++ leaves the order of argument evaluation open. Taking id() in its own statement makes the
    // check of this item come before Required checks the image.
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"setMixedStateImage:">(), Required(image));
}
Ref<NSImage> NSMenuItem::OffStateImage() const { return SendWrapped<NSImage, ::id()>(id(), Sel<"offStateImage">()); }
void NSMenuItem::SetOffStateImage(const Ref<NSImage>& image) {
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"setOffStateImage:">(), Required(image));
}
Ref<NSImage> NSMenuItem::OnStateImage() const { return SendWrapped<NSImage, ::id()>(id(), Sel<"onStateImage">()); }
void NSMenuItem::SetOnStateImage(const Ref<NSImage>& image) {
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"setOnStateImage:">(), Required(image));
}

::id NSMenuItem::RepresentedObject() const { return Send<::id()>(id(), Sel<"representedObject">()); }
// The native item retains the object it is given; the getter hands back the bare pointer, so a
// caller that outlives the item must retain it.
void NSMenuItem::SetRepresentedObject(::id object) {
    Send<void(::id)>(id(), Sel<"setRepresentedObject:">(), object);
}
bool NSMenuItem::Separator() const { return Send<BOOL()>(id(), Sel<"isSeparatorItem">()) != NO; }
NSMenuItem::NSCellStateValue NSMenuItem::State() const {
    // The cast checks no range: an integer outside -1 to 1 would pass through as it is.
    return static_cast<NSCellStateValue>(Send<NSInteger()>(id(), Sel<"state">()));
}
void NSMenuItem::SetState(NSCellStateValue state) {
    Send<void(NSInteger)>(id(), Sel<"setState:">(), static_cast<NSInteger>(state));
}
Ref<NSMenu> NSMenuItem::Submenu() const { return SendRetained<NSMenu, ::id()>(id(), Sel<"submenu">()); }
void NSMenuItem::SetSubmenu(const Ref<NSMenu>& submenu) {
    const ::id self = id();
    SendInPool<void(::id)>(self, Sel<"setSubmenu:">(), Required(submenu));
}
int64_t NSMenuItem::Tag() const { return Send<NSInteger()>(id(), Sel<"tag">()); }
// NSSearchField treats items of its menu template tagged 1000 to 1003 as its recent-searches
// section, so an item of another purpose there needs a different tag.
void NSMenuItem::SetTag(int64_t tag) { Send<void(NSInteger)>(id(), Sel<"setTag:">(), tag); }
::id NSMenuItem::Target() const { return Send<::id()>(id(), Sel<"target">()); }
String NSMenuItem::Title() const { return SendString<::id()>(id(), Sel<"title">()); }
void NSMenuItem::SetTitle(const String& title) { SendInPool<void(::id)>(id(), Sel<"setTitle:">(), Text(title).Get()); }
String NSMenuItem::ToolTip() const { return SendString<::id()>(id(), Sel<"toolTip">()); }
void NSMenuItem::SetToolTip(const String& tip) { SendInPool<void(::id)>(id(), Sel<"setToolTip:">(), Text(tip).Get()); }
::id NSMenuItem::View() const { return Send<::id()>(id(), Sel<"view">()); }
void NSMenuItem::SetView(::id view) { Send<void(::id)>(id(), Sel<"setView:">(), view); }

}  // namespace Cocoa
