// Menus: the application's menu bar, its menus and their items.
//
// A MenuItem is a menu command, or a menu when it has children; a MenuBar is
// the item whose children are the menus of the bar. Each item stands for one
// NSMenuItem (Handle); an item with children holds an NSMenu as its submenu.
//
// Choosing an item, with the mouse or its keyboard shortcut, runs the first
// of these that handles it:
//   1. the item's Event_Action (a subclass's override, or the action
//      handler set on the item) answering True;
//   2. the menu handler bound to the item's Name (AddMenuHandler) answering
//      True;
//   3. the standard editing commands: items named "EditCut", "EditCopy",
//      "EditPaste", "EditClear", "EditSelectAll", "EditUndo" and "EditRedo"
//      send cut:, copy:, paste:, delete:, selectAll:, undo: and redo: to the
//      first responder of the key window that implements them (the focused
//      text field or text area);
//   4. what the application-menu kinds do of their own accord: a
//      QuitMenuItem quits the application, an AppleMenuItem shows the
//      platform's standard about panel.
// An exception leaving a handler goes to the application's
// unhandled-exception path.
//
// Enabling: an item with AutoEnable False is enabled as its Enabled property
// says. With AutoEnable True (the default) the framework decides each time
// the menu is shown: an editing command is enabled when no handler is bound
// to it and the first responder accepts the command (and always when one is
// bound); every other item is enabled. A menu (an item with children) is
// always enabled.
//
// Shortcuts are written as modifiers and a key joined by "+": "Cmd+X",
// "Cmd+Shift+Z", "Ctrl+Alt+F5", "Cmd+,". Modifier names (any letter case):
// Cmd (also Command, Accel), Shift, Alt (also Option), Ctrl (also Control).
// The key is one character, or one of F1 to F35, Return, Enter, Tab, Space,
// Escape (Esc), Delete, Backspace, Left, Right, Up, Down, Home, End, PageUp,
// PageDown. An item whose Text is "-" is a separator line.
//
// Everything here runs on the main thread (ThreadAccessingUIException
// elsewhere).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/core/HandlerSlot.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "platform/objc/StrongId.h"

namespace framework {

class MenuItem : public Object {
public:
    MenuItem();
    explicit MenuItem(const String& text);
    ~MenuItem() override;

    // --- properties ---
    // The name by which handlers are bound and items are found.
    const String& Name() const noexcept { return name_; }
    void SetName(const String& name) { name_ = name; }
    const String& Text() const noexcept { return text_; }
    // "-" makes the item a separator line.
    void SetText(const String& text);
    bool IsSeparator() const noexcept { return text_.EqualsB("-"); }
    // "" for none. A shortcut that cannot be read raises
    // InvalidArgumentException and leaves the old one.
    const String& KeyboardShortcut() const noexcept { return shortcut_; }
    void SetKeyboardShortcut(const String& shortcut);
    bool AutoEnable() const noexcept { return autoEnable_; }
    void SetAutoEnable(bool on) noexcept { autoEnable_ = on; }
    bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool on);
    // A hidden item is taken out of its platform menu (GNUstep's menu items
    // cannot hide) and put back in its place when shown again.
    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool on);
    bool Checked() const noexcept { return checked_; }
    void SetChecked(bool on);

    // --- children ---
    // Appends the item (which must not be in a menu yet: InvalidArgumentException).
    void Append(const Ref<MenuItem>& item);
    // Inserts the item before the child at the index (0 to Count()).
    void Insert(int64_t index, const Ref<MenuItem>& item);
    // Removes the child at the index.
    void Remove(int64_t index);
    int64_t Count() const noexcept { return static_cast<int64_t>(children_.size()); }
    // The child at the index (OutOfBoundsException outside 0 to Count() - 1).
    Ref<MenuItem> Item(int64_t index) const;
    // The first child with that name (ignoring letter case), Nil when none.
    Ref<MenuItem> Child(const String& name) const;
    // The first item with that name below this one, depth first; Nil when none.
    Ref<MenuItem> FindItem(const String& name) const;
    // The item this one is a child of; Nil at the top.
    Ref<MenuItem> Parent() const noexcept { return parent_.Value(); }

    // --- events ---
    // The item was chosen; True when handled. Calls the action handler.
    virtual bool Event_Action();
    void SetActionHandler(std::function<bool(MenuItem&)> handler) { actionHandler_ = std::move(handler); }

    // --- platform ---
    // The NSMenuItem.
    id Handle() const noexcept { return item_.Get(); }
    // The NSMenu of the children (nullptr until the first child).
    id SubmenuHandle() const noexcept { return submenu_.Get(); }

    // Runs the item as a choice by the user would (the rules above); True
    // when something handled it.
    bool Choose();
    // Whether the item would be enabled now (the rules above).
    bool ShouldBeEnabled() const;

protected:
    // What the kind does of its own accord (step 4); True when handled.
    virtual bool KindAction() { return false; }
    // The platform menu that holds the children, made on first use.
    virtual id ChildMenu();

private:
    friend class MenuBar;
    void Attach(int64_t index, const Ref<MenuItem>& item);
    // Makes the platform menu of the children show what they say now.
    void RebuildPlatformMenu();
    bool IsApplicationMenuKind() const noexcept;
    // A menu whose children all go to the application menu (hidden items
    // and lines aside): it would show empty, so it is left out of its own.
    bool EmptiedByApplicationMenu() const noexcept;
    void UpdateTitle();

    String name_;
    String text_;
    String shortcut_;
    bool autoEnable_ = true;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    // Left out of its parent's platform menu (EmptiedByApplicationMenu).
    bool leftOut_ = false;
    std::vector<Ref<MenuItem>> children_;
    WeakRef<MenuItem> parent_;
    HandlerSlot<bool(MenuItem&)> actionHandler_;
    platform::objc::StrongId item_;
    platform::objc::StrongId submenu_;
    int64_t serial_ = 0;
};

// The About item of the application menu: shows the platform's about panel
// unless something else handles it.
class AppleMenuItem : public MenuItem {
public:
    using MenuItem::MenuItem;

protected:
    bool KindAction() override;
};

// The Preferences item of the application menu: nothing of its own.
class PrefsMenuItem : public MenuItem {
public:
    using MenuItem::MenuItem;
};

// The Quit item of the application menu: quits the application (Quit of the
// registered Application) unless something else handles it.
class QuitMenuItem : public MenuItem {
public:
    using MenuItem::MenuItem;

protected:
    bool KindAction() override;
};

// The menu bar: its children are the menus of the bar.
//
// GNUstep draws menus as NeXT-style floating columns unless told otherwise.
// The framework sets the menu interface style (the NSMenuInterfaceStyle
// default, in the registration domain so that a user's own setting still
// wins) to NSMacintoshInterfaceStyle before any menu is made: the main menu
// then is one horizontal bar across the top of the screen, with the menus
// dropping down from it, which reads as an application's menu bar. It
// starts with the application menu, named after the program, which holds
// the About, Preferences and Quit items of the whole bar; a menu left with
// nothing else is not shown.
class MenuBar : public MenuItem {
public:
    MenuBar();
    ~MenuBar() override;

    // Makes this bar the application's menu bar (the NSApplication's main
    // menu), replacing any other. The application holds the installed bar
    // (the program need not keep it) until another is installed.
    void Install();
    // The installed bar; Nil before one was installed.
    static Ref<MenuBar> Current();

protected:
    id ChildMenu() override;

private:
    static void RebuildAll(MenuItem& item);
};

// Binds a handler to the menu items of that name (ignoring letter case),
// replacing an earlier one; an empty function unbinds. The handler answers
// True when it handled the command.
void AddMenuHandler(const String& itemName, std::function<bool()> handler);
// True when a handler is bound to that name.
bool HasMenuHandler(const String& itemName);
// Unbinds every handler.
void RemoveAllMenuHandlers();

// Sets the menu interface style described at MenuBar (done by MenuBar
// itself; callable earlier, once a display is up). Main thread only.
void UseApplicationMenuBarStyle();

}  // namespace framework
