// Wrapper of AppKit's menu items.
//
// Every member raises NilObjectException on a Nil wrapper before anything
// is sent. Object results are new wrappers that retain their object (Nil for
// nil) unless a member says otherwise.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/gui/MenuItem.h"

namespace Cocoa {

class NSImage;
class NSMenu;

class NSMenuItem : public NSObject {
public:
    // The platform's item states, carried unchanged both ways.
    enum NSCellStateValue : int64_t { NSMixedState = -1, NSOffState = 0, NSOnState = 1 };

    using NSObject::NSObject;
    // "initWithTitle:action:keyEquivalent:", adopted; the action goes by name
    // ("" is no action).
    NSMenuItem(const framework::String& title, const framework::String& action, const framework::String& keyEquivalent);
    // "init", adopted, then the title and the tag.
    NSMenuItem(const framework::String& title, int64_t tag);

    // The platform item of a framework item: a separator for the text "-",
    // else an item of the text with the tag 0. Nothing else is carried over
    // (key equivalent, state, children). Nil for Nil.
    static framework::Ref<NSMenuItem> CreateFromMenuItem(const framework::Ref<framework::MenuItem>& item);
    static framework::Ref<NSMenuItem> CreateSeparatorItem();

    virtual bool IsHiddenOrHasHiddenAncestor() const;
    // The item whose submenu holds this item; Nil at the top.
    virtual framework::Ref<NSMenuItem> ParentItem() const;
    virtual void SetAction(const framework::String& name);
    virtual void SetTarget(::id target);

    // The selector's name; "" for none.
    framework::String Action() const;
    bool Alternate() const;
    void SetAlternate(bool value);
    bool Enabled() const;
    void SetEnabled(bool value);
    bool HasSubmenu() const;
    bool Hidden() const;
    void SetHidden(bool value);
    bool Highlighted() const;
    // A wrapper, of nil when the item has none. Setting Nil or a wrapper of
    // nil sends nothing: the item keeps its image.
    framework::Ref<NSImage> Image() const;
    void SetImage(const framework::Ref<NSImage>& image);
    int64_t IndentationLevel() const;
    void SetIndentationLevel(int64_t level);
    framework::String KeyEquivalent() const;
    void SetKeyEquivalent(const framework::String& key);
    uint64_t KeyEquivalentModifierMask() const;
    void SetKeyEquivalentModifierMask(uint64_t mask);
    // The menu that holds the item, without a delegate of its own.
    framework::Ref<NSMenu> Menu() const;
    // The state images read as Image; setting Nil raises NilObjectException,
    // a wrapper of nil removes the image.
    framework::Ref<NSImage> MixedStateImage() const;
    void SetMixedStateImage(const framework::Ref<NSImage>& image);
    framework::Ref<NSImage> OffStateImage() const;
    void SetOffStateImage(const framework::Ref<NSImage>& image);
    framework::Ref<NSImage> OnStateImage() const;
    void SetOnStateImage(const framework::Ref<NSImage>& image);
    // Neither retained nor wrapped by the wrapper.
    ::id RepresentedObject() const;
    void SetRepresentedObject(::id object);
    bool Separator() const;
    NSCellStateValue State() const;
    void SetState(NSCellStateValue state);
    // Setting Nil raises NilObjectException; a wrapper of nil removes the
    // submenu.
    framework::Ref<NSMenu> Submenu() const;
    void SetSubmenu(const framework::Ref<NSMenu>& submenu);
    int64_t Tag() const;
    void SetTag(int64_t tag);
    ::id Target() const;
    framework::String Title() const;
    void SetTitle(const framework::String& title);
    framework::String ToolTip() const;
    void SetToolTip(const framework::String& tip);
    // The item's view: kept by the item, not drawn by GNUstep's menus.
    ::id View() const;
    void SetView(::id view);

    // The framework item this wrapper was made from (CreateFromMenuItem);
    // Nil otherwise.
    framework::Ref<framework::MenuItem> fromVornMenuItem;

    static Class ClassRef();
};

}  // namespace Cocoa
