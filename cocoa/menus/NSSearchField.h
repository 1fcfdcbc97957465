// AppKit's search field hosted in a framework window.
//
// The native field (class "NSSearchField") is made when the canvas opens;
// then it gets a delegate of the run-time class
// "hostbindNSSearchFieldDelegate" (one per process; a failed first creation
// raises out of that first open and every later field opens without one),
// a cell that scrolls its text sideways, and the Open event. The delegate
// turns the platform's editing callbacks and the actions of the items of
// AddMenuItem into events, and Tab and Shift-Tab typed into the field move
// the focus through the window's controls that are tab stops, by TabIndex
// (equal indexes keep the window's order).
//
// The members are meant for use after Open: before it they send to nil
// (getters answer "", 0, False or an empty list). The search menu is a
// template menu that the platform completes with the recent searches; each
// template operation installs a new one. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cocoa/menus/NSMenuItem.h"
#include "cocoa/services/DelegateDispatch.h"
#include "cocoa/system/Notifications.h"
#include "cocoa/textsystem/NSText.h"
#include "cocoa/windows/NSControl.h"
#include "framework/core/HandlerSlot.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSSearchField : public NSControl {
public:
    NSSearchField() = default;

    // Makes the field the first responder of its window; GotFocus follows
    // when the window agrees. NilObjectException without a window.
    void SetFocus() override;
    // A focus that the framework gives the canvas moves on to the field.
    void Event_GotFocus() override;

    // Selects the field's whole text.
    virtual void SelectAll();
    // Sends the search button's action, as a press on it would (nothing
    // without a search button).
    virtual void Search();
    // Appends an item of that title to the search menu; choosing it raises
    // MenuAction.
    virtual void AddMenuItem(const framework::String& text);
    virtual void AddMenuSeparator();

    framework::String RecentsAutosaveName() const;
    void SetRecentsAutosaveName(const framework::String& name);
    // The recent search strings; TypeMismatchException for an element that
    // is not a string.
    std::vector<framework::String> RecentSearches() const;
    void SetRecentSearches(const std::vector<framework::String>& searches);
    // Whether the search menu holds the recent-searches section (its items
    // tagged 1000 to 1003). Switching it on puts a new section before the
    // menu's own items; off keeps only those.
    bool ShowRecentSearches() const;
    void SetShowRecentSearches(bool show);

    // True: the platform's default focus ring; False: none.
    bool FocusRing() const;
    void SetFocusRing(bool ring);
    int64_t MaxRecentSearches() const;
    void SetMaxRecentSearches(int64_t count);
    framework::String PlaceholderText() const;
    void SetPlaceholderText(const framework::String& text);
    bool SendSearchStringImmediately() const;
    void SetSendSearchStringImmediately(bool value);
    bool SendWholeSearchString() const;
    void SetSendWholeSearchString(bool value);
    // Whether the field has a search menu; True installs an empty one when
    // there is none, False removes it. Nothing before the field exists.
    bool ShowMenu() const;
    void SetShowMenu(bool show);

    // The events; an empty one is not raised and answers False. EditPrevent
    // and EditCancel answering True refuse the beginning, or the end, of
    // editing. An exception leaving a handler goes to the application's
    // unhandled-exception path.
    struct Events {
        framework::HandlerSlot<void()> Open, GotFocus;
        framework::HandlerSlot<void(const framework::Ref<NSNotification>& notification)> EditStarted, TextChanged,
            EditEnded;
        framework::HandlerSlot<bool(const framework::Ref<NSText>& editor)> EditPrevent, EditCancel;
        framework::HandlerSlot<void(const framework::Ref<NSMenuItem>& item)> MenuAction;
    };
    Events events;

    // The delegate toolkit's needs.
    static constexpr const char* kDelegateClassName = "hostbindNSSearchFieldDelegate";
    static std::vector<delegates::Method> DelegateMethods();

protected:
    framework::String NSClassName() override { return "NSSearchField"; }
    void Open() override;

private:
    friend struct SearchFieldDispatch;

    ::id GetDelegate() const;
    // Installs the item pointers, in order, as a new template menu.
    void SetMenu(const std::vector<::id>& items);
    // Copies of the template's items (owned by the caller's list).
    std::vector<platform::objc::StrongId> TemplateCopies(bool skipRecents) const;
    // Moves the focus to the next (or previous) tab stop; True when it did.
    bool InsertTab();
    bool InsertBackTab();
    bool MoveFocus(int step);
};

}  // namespace Cocoa
