// Wrapper of AppKit's menus, and the menu events.
//
// A menu made by Create gets a delegate of the class "hostbindNSMenuItem"
// (made once per process), through which the platform's menu callbacks
// arrive as the wrapper's events, while the wrapper lives. A menu wrapped
// from a platform pointer (a getter's answer, the object factory) has no
// delegate: its events never fire. Setting MenuDelegate replaces the
// delegate; setting the earlier pointer back restores the events.
//
// Every member raises NilObjectException on a Nil wrapper. Object results
// are new wrappers that retain their object (Nil for nil). Wrapper
// arguments are sent as nil when Nil or a wrapper of nil, except where a
// member says that Nil raises. Members gated at 10.6 do what their comment
// says on an older system.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "bridge/WrapperBlocks.h"
#include "cocoa/menus/NSMenuItem.h"
#include "cocoa/services/DelegateDispatch.h"
#include "cocoa/windows/NSEvent.h"
#include "cocoa/windows/NSResponder.h"
#include "framework/core/HandlerSlot.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/gui/MenuItem.h"
#include "platform/objc/StrongId.h"

namespace Cocoa {

class NSFont;

class NSMenu : public NSObject {
    struct Made {
        explicit Made() = default;
    };

public:
    // A wrapper of an existing menu, without a delegate.
    using NSObject::NSObject;
    // Use Create: a menu with a delegate needs its wrapper made by New.
    NSMenu(Made, const framework::String& title);
    ~NSMenu() override;

    // A new menu of that title, auto-enabling off, with a delegate. The
    // first call of a process makes the delegate class; when that fails (the
    // class name is taken) it raises hostbindException "Could not create new
    // class hostbindNSMenuItem" and every later menu is made without a
    // delegate, silently.
    static framework::Ref<NSMenu> Create(const framework::String& title = framework::String());
    // A menu titled with the item's text holding one enabled platform item
    // per child ("-": a separator), in order. Nil raises NilObjectException.
    static framework::Ref<NSMenu> Create(const framework::Ref<framework::MenuItem>& item);

    // Nil raises; the item is enabled once appended.
    virtual void Append(const framework::Ref<NSMenuItem>& item);
    virtual framework::Ref<NSMenuItem> Append(const framework::String& title, const framework::String& action,
                                             const framework::String& keyEquivalent);
    virtual void CancelTracking();
    // Gate 10.6: CancelTracking.
    virtual void CancelTrackingWithoutAnimation();
    virtual framework::Ref<NSMenuItem> HighlightedItem();
    virtual int64_t IndexOf(const framework::Ref<NSMenuItem>& item);
    virtual int64_t IndexOfItemWithRepresentedObject(::id object);
    virtual int64_t IndexOfItemWithSubmenu(const framework::Ref<NSMenu>& submenu);
    virtual int64_t IndexOfItemWithTag(int64_t tag);
    virtual int64_t IndexOfItemWithTarget(::id target, const framework::String& action);
    virtual int64_t IndexOfItemWithTitle(const framework::String& title);
    // Enabled state untouched (unlike Append).
    virtual void Insert(const framework::Ref<NSMenuItem>& item, int64_t index);
    virtual framework::Ref<NSMenuItem> Insert(const framework::String& title, int64_t index,
                                             const framework::String& action, const framework::String& keyEquivalent);
    virtual framework::Ref<NSMenuItem> Item(int64_t index);
    // One new wrapper per item, in menu order; empty, never Nil.
    virtual std::vector<framework::Ref<NSMenuItem>> Items();
    virtual framework::Ref<NSMenuItem> ItemWithTag(int64_t tag);
    virtual framework::Ref<NSMenuItem> ItemWithTitle(const framework::String& title);
    virtual void PerformActionForItemAtIndex(int64_t index);
    virtual bool PerformKeyEquivalent(const framework::Ref<NSEvent>& event);
    // Shows the menu as a pop-up at the location of the view (window
    // coordinates without one) until the user chooses or leaves; True when
    // an item was chosen. Gate 10.6: False, nothing shown.
    virtual bool PopUpMenuPositioningItem(const framework::Ref<NSMenuItem>& item, const NSPoint& location, ::id view);
    virtual void Remove(int64_t index);
    virtual void Remove(const framework::Ref<NSMenuItem>& item);
    // Gate 10.6: nothing removed.
    virtual void RemoveAll();
    virtual void SetAutoEnable(bool value);
    virtual void SetSubmenu(const framework::Ref<NSMenu>& submenu, const framework::Ref<NSMenuItem>& item);
    // Gate 10.6: 0 by 0.
    virtual NSSize Size();
    virtual framework::Ref<NSMenu> Supermenu();
    virtual void Update();

    // Gate 10.6: False; the setter does nothing.
    bool AllowsContextMenuPlugIns() const;
    void SetAllowsContextMenuPlugIns(bool value);
    bool AutoenablesItems() const;
    void SetAutoenablesItems(bool value);
    int64_t Count() const;
    // Gate 10.6: Nil; the setter does nothing. Setting Nil raises.
    framework::Ref<NSFont> Font() const;
    void SetFont(const framework::Ref<NSFont>& font);
    bool IsTornOff() const;
    double MenuBarHeight() const;
    static bool MenuBarVisible();
    static void SetMenuBarVisible(bool value);
    ::id MenuDelegate() const;
    void SetMenuDelegate(::id delegate);
    // Gate 10.6: 0; the setter does nothing.
    double MinimumWidth() const;
    void SetMinimumWidth(double width);
    bool ShowsStateColumn() const;
    void SetShowsStateColumn(bool value);
    void SetSupermenu(const framework::Ref<NSMenu>& menu);
    framework::String Title() const;
    void SetTitle(const framework::String& title);

    // The events, raised while the menu is tracked (menu: this wrapper when
    // its own platform menu called, else a wrapper of the menu that called;
    // item: the wrapper passed for the item highlighted before when it is
    // highlighted again). An empty one is not raised and
    // answers False or 0. MenuAction reports, once, at the close, the item
    // last highlighted (not when the pointer left the items).
    struct Events {
        framework::HandlerSlot<void(const framework::Ref<NSMenu>& menu)> DidClose, NeedsUpdate, WillOpen;
        framework::HandlerSlot<void(const framework::Ref<NSMenu>& menu, const framework::Ref<NSMenuItem>& item)>
            MenuAction, WillHighlightItem;
        // target and action: the platform's addresses (id*, SEL*), passed on
        // unwritten.
        framework::HandlerSlot<bool(const framework::Ref<NSMenu>& menu, const framework::Ref<NSEvent>& event,
                                    void* target, void* action)>
            HasKeyEquivalentForEventTargetAction;
        framework::HandlerSlot<int64_t(const framework::Ref<NSMenu>& menu)> NumberOfItemsInMenu;
    };
    Events events;

    static Class ClassRef();

    // The delegate toolkit's needs.
    static constexpr const char* kDelegateClassName = "hostbindNSMenuItem";
    static std::vector<delegates::Method> DelegateMethods();

private:
    friend struct MenuDispatch;

    void SetDelegate();
    void HandleDidClose(const framework::Ref<NSMenu>& menu);
    bool HandleHasKeyEquivalentForEventTargetAction(const framework::Ref<NSMenu>& menu,
                                                    const framework::Ref<NSEvent>& event, void* target, void* action);
    void HandleNeedsUpdate(const framework::Ref<NSMenu>& menu);
    int64_t HandleNumberOfItemsInMenu(const framework::Ref<NSMenu>& menu);
    void HandleWillHighlightItem(const framework::Ref<NSMenu>& menu, const framework::Ref<NSMenuItem>& item);
    void HandleWillOpen(const framework::Ref<NSMenu>& menu);

    // The item highlighted last while the menu was open.
    framework::Ref<NSMenuItem> SelectedMenuItem;
};

// The wrapper-array conversion: one new wrapper of class W per element of
// the platform array, in order, each retaining its element; empty for nil.
// The elements are read with one "getObjects:range:".
template <class W>
std::vector<framework::Ref<W>> WrapperArray(::id array);
// The element pointers, unretained; empty for nil.
std::vector<::id> ArrayElements(::id array);

template <class W>
std::vector<framework::Ref<W>> WrapperArray(::id array) {
    std::vector<framework::Ref<W>> wrappers;
    // Held while the elements are wrapped: they live as long as the array.
    const platform::objc::StrongId held = platform::objc::StrongId::Retain(array);
    const std::vector<::id> elements = ArrayElements(array);
    wrappers.reserve(elements.size());
    for (::id element : elements) wrappers.push_back(NewWrapper<W>(element, false));
    return wrappers;
}

}  // namespace Cocoa
