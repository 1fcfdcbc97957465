// Wrapper of AppKit's window toolbars and their items.
//
// A toolbar made with an identifier gets a delegate of the run-time class
// "HBNSToolbarDelegate" (one per process; a failed first creation raises out
// of that first constructor and every later toolbar is made without one).
// The toolbar's content lives on the wrapper's side: a registry of items by
// identifier (AddItem; the framework's case-blind Dictionary, so "a" and "A"
// are one entry) and three identifier lists. The platform pulls them through
// the delegate when it builds or customises the toolbar. GNUstep builds the
// default set once, when the toolbar gets its delegate; so while the toolbar
// holds no items, assigning the default or allowed list or adding an item has it build
// the set again from what is registered. The delegate serves
// the standard print, colour and font items too: print calls the handler
// with the print identifier and Nil; colours and fonts open their panels.
//
// How a click on an item of the program's own reaches the program: register
// the item (a subclass of NSToolbarItem that implements
// NSToolbarItemInterface) with AddItem and give it no Action, Target or View.
// When the platform first asks for it, the delegate becomes its target, so
// the item is enabled as long as its Enabled is True, and a click calls the
// item's ActionHandler with its identifier and Nil; an item that brought no
// handler got one from AddItem that calls the toolbar's handler. An item
// given an Action of its own keeps it (its target then has to answer it).
//
// A toolbar wrapped from a platform pointer (a window's WindowToolbar, an
// item's toolbar) has no delegate, handler, lists or registrations; its
// platform toolbar keeps its own delegate.
//
// Every member raises NilObjectException on a Nil wrapper. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "cocoa/menus/NSMenuItem.h"
#include "cocoa/services/DelegateDispatch.h"
#include "framework/core/Dictionary.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {
class NSArray;
class NSDictionary;
class NSImage;
class NSNotification;
}  // namespace Cocoa

namespace CocoaToolbar {

// The toolbar's handler: an item identifier and the menu item that goes with
// the action (Nil when none does).
using ActionDelegate = std::function<void(const framework::String& identifier,
                                          const framework::Ref<Cocoa::NSMenuItem>& menuItem)>;

// The platform's standard item identifiers, read at each call ("" where the
// platform exports none).
framework::String NSToolbarPrintItemIdentifier();
framework::String NSToolbarShowColorsItemIdentifier();
framework::String NSToolbarShowFontsItemIdentifier();

// What a toolbar needs of the items given to AddItem, besides their being
// NSToolbarItems: a handler it can read and plant.
class NSToolbarItemInterface {
public:
    virtual ~NSToolbarItemInterface() = default;
    virtual ActionDelegate ActionHandler() = 0;
    virtual void SetActionHandler(const ActionDelegate& handler) = 0;
};

class NSToolbarItem : public Cocoa::NSObject {
public:
    // A wrapper of an existing item (retained with false).
    using Cocoa::NSObject::NSObject;
    // A new platform item of that identifier ("" passes like any other).
    explicit NSToolbarItem(const framework::String& identifier);

    // The wrapper's own enabled flag, True until assigned; what the
    // toolbar's delegate answers when the platform validates an item of this
    // identifier, if this is the registered object.
    virtual bool Enabled();
    // Stores the flag, then Validate.
    virtual void SetEnabled(bool value);
    // A wrapper of nil (equal to Nil) when the item has no image.
    virtual framework::Ref<Cocoa::NSImage> Image();
    // Nil raises; a wrapper of nil removes the image.
    virtual void SetImage(const framework::Ref<Cocoa::NSImage>& image);
    // Whether an item of this identifier is among its toolbar's visible
    // items (False in no toolbar).
    virtual bool IsVisible();
    virtual framework::String ItemLabel();
    virtual void SetItemLabel(const framework::String& label);
    // The platform toolbar holding the item, nil when none.
    virtual ::id ItemToolbar();
    virtual void Validate();

    SEL Action() const;
    void SetAction(SEL action);
    bool Autovalidates() const;
    void SetAutovalidates(bool value);
    framework::String ItemIdentifier() const;
    Cocoa::NSSize MaxSize() const;
    void SetMaxSize(const Cocoa::NSSize& size);
    ::id MenuFormRepresentation() const;
    void SetMenuFormRepresentation(::id menuItem);
    Cocoa::NSSize MinSize() const;
    void SetMinSize(const Cocoa::NSSize& size);
    framework::String PaletteLabel() const;
    void SetPaletteLabel(const framework::String& label);
    int64_t Tag() const;
    void SetTag(int64_t tag);
    ::id Target() const;
    void SetTarget(::id target);
    framework::String ToolTip() const;
    void SetToolTip(const framework::String& toolTip);
    ::id View() const;
    void SetView(::id view);
    // The platform's visibility-priority codes, unchanged.
    enum class NSToolbarItemVisibilityPriority : int64_t { Low = -1000, Standard = 0, High = 1000, User = 2000 };
    NSToolbarItemVisibilityPriority VisibilityPriority() const;
    void SetVisibilityPriority(NSToolbarItemVisibilityPriority priority);

private:
    bool mEnabled = true;
};

class NSToolbar : public Cocoa::NSObject {
public:
    // A wrapper of an existing toolbar, without a delegate of its own.
    using Cocoa::NSObject::NSObject;
    // A new platform toolbar of that identifier with a delegate, the handler
    // kept; "" keeps the handler and makes no toolbar (messages then go to
    // nil). Make it with New: the delegate finds its wrapper through it.
    NSToolbar(const framework::String& identifier, ActionDelegate handler);
    // Takes the delegate from the toolbar (a window may keep the toolbar)
    // and releases it.
    ~NSToolbar() override;

    // Registers the item under its identifier (the last registration wins)
    // and, when it has no handler, gives it one that passes its calls on to
    // this toolbar's handler without keeping the toolbar alive. Nil raises
    // NilObjectException; an object that is not an NSToolbarItem raises
    // IllegalCastException after the handler was planted. An empty toolbar
    // builds its default set again (above).
    virtual void AddItem(const framework::Ref<NSToolbarItemInterface>& item);
    // The lists, in order; a list never assigned raises NilObjectException.
    virtual std::vector<framework::String> AllowedItems();
    virtual void SetAllowedItems(const std::vector<framework::String>& identifiers);
    // Never Nil: a wrapper of nil when the platform answers none.
    virtual framework::Ref<Cocoa::NSDictionary> ConfigurationDictionary();
    virtual bool CustomizationPaletteIsRunning();
    virtual std::vector<framework::String> DefaultItems();
    virtual void SetDefaultItems(const std::vector<framework::String>& identifiers);
    virtual framework::String Identifier();
    // The platform asks the delegate for the item of that identifier.
    virtual void InsertItemWithItemIdentifierAtIndex(const framework::String& identifier, int64_t index);
    // Whether the toolbar shows fewer items than it holds.
    virtual bool IsOverflowed();
    // The platform's items, in order: the registered object of each item's
    // identifier, or a new plain wrapper. IllegalCastException for a
    // registry value that is not an NSToolbarItem.
    virtual std::vector<framework::Ref<NSToolbarItem>> Items();
    // The registry is not touched.
    virtual void RemoveItemAtIndex(int64_t index);
    virtual void RunCustomizationPalette();
    virtual std::vector<framework::String> SelectableItems();
    virtual void SetSelectableItems(const std::vector<framework::String>& identifiers);
    // Nil raises; a wrapper of nil sends nil.
    virtual void SetConfigurationFromDictionary(const framework::Ref<Cocoa::NSDictionary>& dictionary);
    virtual void ValidateVisibleItems();
    // As Items, of what the toolbar shows: empty while it is in no window,
    // and without the items it has clipped.
    virtual std::vector<framework::Ref<NSToolbarItem>> VisibleItems();

    // The platform's display-mode and size-mode codes, unchanged.
    enum class NSToolbarDisplayMode : int64_t { Default = 0, IconAndLabel = 1, IconOnly = 2, LabelOnly = 3 };
    enum class NSToolbarSizeMode : int64_t { Default = 0, Regular = 1, Small = 2 };

    bool AllowsUserCustomization() const;
    void SetAllowsUserCustomization(bool value);
    bool AutosavesConfiguration() const;
    void SetAutosavesConfiguration(bool value);
    NSToolbarDisplayMode DisplayMode() const;
    void SetDisplayMode(NSToolbarDisplayMode mode);
    framework::String SelectedItemIdentifier() const;
    void SetSelectedItemIdentifier(const framework::String& identifier);
    bool ShowsBaselineSeparator() const;
    void SetShowsBaselineSeparator(bool value);
    NSToolbarSizeMode SizeMode() const;
    void SetSizeMode(NSToolbarSizeMode mode);
    bool Visible() const;
    void SetVisible(bool value);

    // The delegate toolkit's needs.
    static constexpr const char* kDelegateClassName = "HBNSToolbarDelegate";
    static std::vector<Cocoa::delegates::Method> DelegateMethods();

private:
    friend struct ToolbarDispatch;

    void SetDelegate();
    void PullDefaultSet();
    framework::Ref<framework::Dictionary> ToolbarItems();
    // The registered item of that identifier, Nil when none (or one of nil).
    framework::Ref<NSToolbarItem> Registered(const framework::String& identifier);
    ::id HandleToolbarItemRequested(const framework::String& identifier, bool willBeInserted);
    void HandleAddingItem(const framework::Ref<Cocoa::NSNotification>& notification, ::id delegateInstance);
    void HandleItemRemoved(const framework::Ref<Cocoa::NSNotification>& notification);
    void HandlePrintDocument();
    void HandleShowColorPanel();
    void HandleShowFontPanel();
    bool HandleValidateItem(const framework::Ref<NSToolbarItem>& item);
    void HandleItemClicked(const framework::String& identifier);
    void HandleItemActions(const framework::String& identifier, const framework::Ref<Cocoa::NSMenuItem>& menuItem);
    std::vector<framework::Ref<NSToolbarItem>> ItemArray(::id array);

    ActionDelegate ActionHandler;
    ::id delegate_id = nullptr;
    framework::Ref<Cocoa::NSArray> mAllowedItems;
    framework::Ref<Cocoa::NSArray> mDefaultItems;
    framework::Ref<Cocoa::NSArray> mSelectableItems;
    framework::Ref<framework::Dictionary> mToolbarItems;
};

}  // namespace CocoaToolbar
