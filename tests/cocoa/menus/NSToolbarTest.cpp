// Toolbars in framework windows: what GNUstep asks the delegate and what the
// delegate answers from the wrapper's registry and lists, the standard items
// it serves, validation, overflow, and what becomes of the toolbar and its
// delegate when the wrapper goes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../windows/HostedControlSupport.h"
#include "bridge/ClassLookup.h"
#include "bridge/LibraryExceptions.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/menus/NSToolbar.h"
#include "cocoa/windows/NSWindow.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using CocoaToolbar::NSToolbar;
using CocoaToolbar::NSToolbarItem;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::Send;

// An item that a toolbar can plant a handler in, as program code makes them.
class HandledToolbarItem : public NSToolbarItem, public CocoaToolbar::NSToolbarItemInterface {
public:
    explicit HandledToolbarItem(const String& identifier) : NSToolbarItem(identifier) {}
    CocoaToolbar::ActionDelegate ActionHandler() override { return handler; }
    void SetActionHandler(const CocoaToolbar::ActionDelegate& value) override { handler = value; }
    CocoaToolbar::ActionDelegate handler;
};

struct ToolbarCall {
    std::string identifier;
    bool withMenuItem;
    bool operator==(const ToolbarCall&) const = default;
};

// A platform string owned by the caller.
id ToolbarTestString(const char* text) {
    return Send<id(const char*)>(Send<id>(Cocoa::NSClassFromString("NSString"), "alloc"), "initWithUTF8String:", text);
}

class ToolbarTest : public hostedtest::HostedTest {
protected:
    void TearDown() override {
        calls_.clear();
        HostedTest::TearDown();
    }

    // A toolbar whose handler records its calls.
    Ref<NSToolbar> Recording(const String& identifier) {
        return New<NSToolbar>(identifier, [this](const String& item, const Ref<Cocoa::NSMenuItem>& menuItem) {
            calls_.push_back({item.ToUTF8(), !menuItem.IsNil()});
        });
    }

    // A shown framework window and a wrapper of its platform window.
    static std::pair<Ref<framework::Window>, Ref<Cocoa::NSWindow>> ShownWindow(int width = 400) {
        framework::WindowSettings settings = Layout();
        settings.Resizeable = true;
        settings.Width = width;
        settings.MinWidth = 50;
        settings.MaxWidth = 2000;
        auto window = New<framework::Window>(settings);
        window->Show();
        return {window, New<Cocoa::NSWindow>(window->Handle(), false)};
    }

    static std::vector<std::string> Identifiers(const std::vector<Ref<NSToolbarItem>>& items) {
        std::vector<std::string> texts;
        for (const auto& item : items) texts.push_back(item->ItemIdentifier().ToUTF8());
        return texts;
    }

    std::vector<ToolbarCall> calls_;
};

TEST_F(ToolbarTest, StandardIdentifiersAreGNUstepsOwn) {
    const std::vector<String> standard{CocoaToolbar::NSToolbarPrintItemIdentifier(),
                                       CocoaToolbar::NSToolbarShowColorsItemIdentifier(),
                                       CocoaToolbar::NSToolbarShowFontsItemIdentifier()};
    for (const String& identifier : standard) EXPECT_FALSE(identifier.IsEmpty());
    EXPECT_NE(standard[0], standard[1]);
    EXPECT_NE(standard[1], standard[2]);
    EXPECT_NE(standard[0], standard[2]);
}

TEST_F(ToolbarTest, ListsBeforeAssignmentAndAnEmptyIdentifier) {
    const Ref<NSToolbar> toolbar = Recording("Lists ✓ Ä");
    EXPECT_EQ(toolbar->Identifier().ToUTF8(), "Lists ✓ Ä");
    const id delegate = Send<id>(toolbar->id(), "delegate");
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(platform::objc::ClassNameChain(delegate).front(), "HBNSToolbarDelegate");
    struct List {
        std::vector<String> (NSToolbar::*get)();
        void (NSToolbar::*set)(const std::vector<String>&);
        const char* question;
    };
    for (const List& list : {List{&NSToolbar::AllowedItems, &NSToolbar::SetAllowedItems, "toolbarAllowedItemIdentifiers:"},
                             List{&NSToolbar::DefaultItems, &NSToolbar::SetDefaultItems, "toolbarDefaultItemIdentifiers:"},
                             List{&NSToolbar::SelectableItems, &NSToolbar::SetSelectableItems,
                                  "toolbarSelectableItemIdentifiers:"}}) {
        SCOPED_TRACE(list.question);
        EXPECT_THROW(((*toolbar).*list.get)(), framework::NilObjectException);
        EXPECT_EQ(Send<id(id)>(delegate, list.question, toolbar->id()), nullptr);
        ((*toolbar).*list.set)({"a", "b"});
        EXPECT_EQ(((*toolbar).*list.get)(), (std::vector<String>{"a", "b"}));
        EXPECT_EQ(((*toolbar).*list.get)(), (std::vector<String>{"a", "b"}));
        const id answer = Send<id(id)>(delegate, list.question, toolbar->id());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(Send<platform::objc::NSUInteger>(answer, "count"), 2U);
        ((*toolbar).*list.set)({});
        EXPECT_TRUE(((*toolbar).*list.get)().empty());
    }
    // No identifier: no platform toolbar, the registry still works.
    const Ref<NSToolbar> bare = Recording("");
    EXPECT_EQ(bare->id(), nullptr);
    EXPECT_TRUE(bare->Items().empty());
    EXPECT_NO_THROW(bare->AddItem(New<HandledToolbarItem>("x")));
    EXPECT_THROW(bare->AddItem(nullptr), framework::NilObjectException);
    // An object that is not an item keeps the planted handler and stays out.
    struct NotAnItem : framework::Object, CocoaToolbar::NSToolbarItemInterface {
        CocoaToolbar::ActionDelegate ActionHandler() override { return handler; }
        void SetActionHandler(const CocoaToolbar::ActionDelegate& value) override { handler = value; }
        CocoaToolbar::ActionDelegate handler;
    };
    const auto loose = New<NotAnItem>();
    EXPECT_THROW(bare->AddItem(loose), framework::IllegalCastException);
    ASSERT_TRUE(static_cast<bool>(loose->handler));
    loose->handler("loose", nullptr);
    EXPECT_EQ(calls_, (std::vector<ToolbarCall>{{"loose", false}}));
}

TEST_F(ToolbarTest, SettingsRoundTripThroughGNUstep) {
    const auto item = New<NSToolbarItem>("Élément ✓");
    EXPECT_EQ(item->ItemIdentifier().ToUTF8(), "Élément ✓");
    EXPECT_TRUE(item->Enabled());
    EXPECT_EQ(item->ItemToolbar(), nullptr);
    EXPECT_FALSE(item->IsVisible());
    item->SetTag(-42);
    EXPECT_EQ(item->Tag(), -42);
    for (const auto priority : {NSToolbarItem::NSToolbarItemVisibilityPriority::Low,
                                NSToolbarItem::NSToolbarItemVisibilityPriority::User}) {
        item->SetVisibilityPriority(priority);
        EXPECT_EQ(item->VisibilityPriority(), priority);
    }
    item->SetMinSize({12, 34});
    item->SetMaxSize({56, 78});
    EXPECT_EQ(item->MinSize().width, 12);
    EXPECT_EQ(item->MaxSize().height, 78);
    struct Text {
        void (NSToolbarItem::*set)(const String&);
        String (NSToolbarItem::*get)() const;
    };
    for (const Text& text : {Text{&NSToolbarItem::SetPaletteLabel, &NSToolbarItem::PaletteLabel},
                             Text{&NSToolbarItem::SetToolTip, &NSToolbarItem::ToolTip}}) {
        ((*item).*text.set)("Étiquette ✓");
        EXPECT_EQ(((*item).*text.get)().ToUTF8(), "Étiquette ✓");
    }
    item->SetItemLabel("Label");
    EXPECT_EQ(item->ItemLabel(), String("Label"));
    // No image: a wrapper of nil, which can be given back; Nil raises.
    const auto none = item->Image();
    ASSERT_FALSE(none.IsNil());
    EXPECT_EQ(none->id(), nullptr);
    EXPECT_NO_THROW(item->SetImage(none));
    EXPECT_THROW(item->SetImage(nullptr), framework::NilObjectException);

    const Ref<NSToolbar> toolbar = Recording("Settings");
    struct Flag {
        void (NSToolbar::*set)(bool);
        bool (NSToolbar::*get)() const;
    };
    for (const Flag& flag : {Flag{&NSToolbar::SetAllowsUserCustomization, &NSToolbar::AllowsUserCustomization},
                             Flag{&NSToolbar::SetVisible, &NSToolbar::Visible}}) {
        for (const bool value : {true, false}) {
            ((*toolbar).*flag.set)(value);
            EXPECT_EQ(((*toolbar).*flag.get)(), value);
        }
    }
    toolbar->SetDisplayMode(NSToolbar::NSToolbarDisplayMode::LabelOnly);
    EXPECT_EQ(toolbar->DisplayMode(), NSToolbar::NSToolbarDisplayMode::LabelOnly);
    toolbar->SetSizeMode(NSToolbar::NSToolbarSizeMode::Small);
    EXPECT_EQ(toolbar->SizeMode(), NSToolbar::NSToolbarSizeMode::Small);
    EXPECT_FALSE(toolbar->ConfigurationDictionary().IsNil());
    EXPECT_THROW(toolbar->SetConfigurationFromDictionary(nullptr), framework::NilObjectException);
}

// The colour and font items open their panels without the handler, which
// may be missing; a print without one is the program's fault and goes to the
// unhandled-exception path, and GNUstep gets nothing back.
TEST_F(ToolbarTest, PanelsOpenWithoutAHandler) {
    const Ref<NSToolbar> toolbar = New<NSToolbar>("No handler", nullptr);
    const id delegate = Send<id>(toolbar->id(), "delegate");
    struct Panel {
        const char* action;
        const char* panelClass;
        const char* shared;
    };
    for (const Panel& panel : {Panel{"orderFrontColorPanel:", "NSColorPanel", "sharedColorPanel"},
                               Panel{"orderFrontFontPanel:", "NSFontPanel", "sharedFontPanel"}}) {
        SCOPED_TRACE(panel.action);
        Send<void(id)>(delegate, panel.action, toolbar->id());
        const id shown = Send<id>(Cocoa::NSClassFromString(panel.panelClass), panel.shared);
        EXPECT_TRUE(PumpUntil([&] { return Send<BOOL>(shown, "isVisible") == YES; }, 30));
        Send<void(id)>(shown, "orderOut:", static_cast<id>(nullptr));
    }
    EXPECT_TRUE(TakeFailures().empty());
    Send<void(id)>(delegate, "printDocument:", static_cast<id>(nullptr));
    EXPECT_EQ(TakeFailures().size(), 1U);
}

TEST_F(ToolbarTest, ToolbarInAWindowAsksItsDelegate) {
    const String print = CocoaToolbar::NSToolbarPrintItemIdentifier();
    const Ref<NSToolbar> toolbar = Recording("Window toolbar");
    const id delegate = Send<id>(toolbar->id(), "delegate");
    const auto first = New<HandledToolbarItem>("a");
    const auto second = New<HandledToolbarItem>("A");
    toolbar->AddItem(first);
    toolbar->AddItem(second);
    // One case-blind registry: the second registration won, for the
    // toolbar and its palette alike.
    const id askedA = ToolbarTestString("a");
    for (const BOOL willBeInserted : {YES, NO}) {
        EXPECT_EQ(Send<id(id, id, BOOL)>(delegate, "toolbar:itemForItemIdentifier:willBeInsertedIntoToolbar:", toolbar->id(),
                           askedA, willBeInserted),
                  second->id());
    }
    const id unknown = ToolbarTestString("unknown");
    EXPECT_EQ(Send<id(id, id, BOOL)>(delegate, "toolbar:itemForItemIdentifier:willBeInsertedIntoToolbar:", toolbar->id(), unknown,
                       YES),
              nullptr);
    Send<void>(unknown, "release");
    Send<void>(askedA, "release");
    // Both got a handler that reaches the toolbar's.
    ASSERT_TRUE(static_cast<bool>(first->handler));
    second->handler("A", nullptr);
    EXPECT_EQ(calls_, (std::vector<ToolbarCall>{{"A", false}}));
    calls_.clear();

    toolbar->SetDefaultItems({"a", print});
    toolbar->SetAllowedItems({"a", print});
    EXPECT_TRUE(toolbar->VisibleItems().empty());
    auto [window, nsWindow] = ShownWindow();
    nsWindow->SetWindowToolbar(toolbar);
    ASSERT_TRUE(PumpUntil([&] { return toolbar->Items().size() == 2; }, 30));
    const std::vector<Ref<NSToolbarItem>> items = toolbar->Items();
    EXPECT_EQ(Identifiers(items), (std::vector<std::string>{"A", print.ToUTF8()}));
    EXPECT_TRUE(items[0] == second);
    // GNUstep made the print item; the delegate registered it and became
    // its target.
    const Ref<NSToolbarItem> printItem = items[1];
    EXPECT_EQ(printItem->Target(), delegate);
    EXPECT_TRUE(toolbar->Items()[1] == printItem);
    // Its action reaches the handler with the print identifier and Nil.
    Send<void(id)>(printItem->Target(), printItem->Action(), printItem->id());
    EXPECT_EQ(calls_, (std::vector<ToolbarCall>{{print.ToUTF8(), false}}));

    // Validation follows the registered wrapper's Enabled.
    EXPECT_EQ(Send<BOOL(id)>(delegate, "validateToolbarItem:", printItem->id()), YES);
    printItem->SetEnabled(false);
    EXPECT_FALSE(printItem->Enabled());
    EXPECT_EQ(Send<BOOL(id)>(delegate, "validateToolbarItem:", printItem->id()), NO);
    EXPECT_EQ(Send<BOOL>(printItem->id(), "isEnabled"), NO);
    EXPECT_TRUE(New<NSToolbarItem>(printItem->id(), false)->Enabled());
    printItem->SetEnabled(true);
    EXPECT_EQ(Send<BOOL>(printItem->id(), "isEnabled"), YES);
    const auto stranger = New<NSToolbarItem>("stranger");
    EXPECT_EQ(Send<BOOL(id)>(delegate, "validateToolbarItem:", stranger->id()), NO);

    // Removing keeps the registration: inserting again gives the same object.
    toolbar->RemoveItemAtIndex(0);
    EXPECT_EQ(Identifiers(toolbar->Items()), (std::vector<std::string>{print.ToUTF8()}));
    toolbar->InsertItemWithItemIdentifierAtIndex("a", 0);
    ASSERT_EQ(toolbar->Items().size(), 2U);
    EXPECT_TRUE(toolbar->Items()[0] == second);
    EXPECT_TRUE(second->IsVisible());
    EXPECT_FALSE(stranger->IsVisible());
    EXPECT_FALSE(toolbar->IsOverflowed());
}

// Items of the program's own, with no action of theirs: the delegate is
// their target, so GNUstep enables them, and a press on the button GNUstep
// draws an item with reaches the item's handler (the toolbar's, when the
// item brought none). An item with an action of its own keeps it.
TEST_F(ToolbarTest, ACustomItemIsEnabledAndItsPressReachesItsHandler) {
    const Ref<NSToolbar> toolbar = Recording("Custom items");
    const id delegate = Send<id>(toolbar->id(), "delegate");
    const auto forwarded = New<HandledToolbarItem>("forwarded");
    const auto own = New<HandledToolbarItem>("own");
    std::vector<std::string> ownCalls;
    own->handler = [&ownCalls](const String& identifier, const Ref<Cocoa::NSMenuItem>& menuItem) {
        ownCalls.push_back(identifier.ToUTF8() + (menuItem.IsNil() ? "" : " with a menu item"));
    };
    const auto acting = New<HandledToolbarItem>("acting");
    acting->SetAction(platform::objc::Sel<"hbNoSuchAction:">());
    const std::vector<String> identifiers{"forwarded", "own", "acting"};
    for (const auto& item : {forwarded, own, acting}) {
        item->SetItemLabel(item->ItemIdentifier());
        toolbar->AddItem(item);
    }
    toolbar->SetDefaultItems(identifiers);
    toolbar->SetAllowedItems(identifiers);
    auto [window, nsWindow] = ShownWindow();
    nsWindow->SetWindowToolbar(toolbar);
    ASSERT_TRUE(PumpUntil([&] { return toolbar->VisibleItems().size() == identifiers.size(); }, 30));
    toolbar->ValidateVisibleItems();

    EXPECT_EQ(acting->Target(), nullptr);
    EXPECT_EQ(acting->Action(), platform::objc::Sel<"hbNoSuchAction:">());
    struct Press {
        Ref<HandledToolbarItem> item;
        std::vector<ToolbarCall> toolbarCalls;
        std::vector<std::string> ownCalls;
    };
    for (const Press& press : {Press{forwarded, {{"forwarded", false}}, {}}, Press{own, {}, {"own"}}}) {
        SCOPED_TRACE(press.item->ItemIdentifier().ToUTF8());
        EXPECT_EQ(press.item->Target(), delegate);
        EXPECT_EQ(Send<BOOL>(press.item->id(), "isEnabled"), YES);
        // GNUstep's button sends the action with itself as the sender.
        Send<void(id)>(Send<id>(press.item->id(), "_backView"), "performClick:", nullptr);
        EXPECT_EQ(calls_, press.toolbarCalls);
        EXPECT_EQ(ownCalls, press.ownCalls);
        calls_.clear();
        ownCalls.clear();
        // Sent with the item as the sender, the action arrives the same.
        Send<void(id)>(delegate, "toolbarItemClicked:", press.item->id());
        EXPECT_EQ(calls_, press.toolbarCalls);
        EXPECT_EQ(ownCalls, press.ownCalls);
        calls_.clear();
        ownCalls.clear();
    }
    // Disabled by the program: GNUstep's item follows.
    forwarded->SetEnabled(false);
    EXPECT_EQ(Send<BOOL>(forwarded->id(), "isEnabled"), NO);
    forwarded->SetEnabled(true);
    EXPECT_EQ(Send<BOOL>(forwarded->id(), "isEnabled"), YES);
    // A sender that is no item of the toolbar reaches no handler.
    const auto stranger = New<NSToolbarItem>("stranger");
    Send<void(id)>(delegate, "toolbarItemClicked:", stranger->id());
    Send<void(id)>(delegate, "toolbarItemClicked:", toolbar->id());
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(ownCalls.empty());
    nsWindow->SetWindowToolbar(nullptr);
    Pump(0.05);
}

TEST_F(ToolbarTest, ANarrowedWindowOverflows) {
    const Ref<NSToolbar> toolbar = Recording("Narrow");
    std::vector<String> identifiers;
    std::vector<Ref<HandledToolbarItem>> kept;
    for (int i = 0; i < 8; ++i) {
        const String identifier("wide" + std::to_string(i));
        auto item = New<HandledToolbarItem>(identifier);
        item->SetItemLabel(identifier);
        item->SetMinSize({80, 32});
        item->SetMaxSize({80, 32});
        toolbar->AddItem(item);
        kept.push_back(item);
        identifiers.push_back(identifier);
    }
    toolbar->SetDefaultItems(identifiers);
    toolbar->SetAllowedItems(identifiers);
    auto [window, nsWindow] = ShownWindow(1200);
    nsWindow->SetWindowToolbar(toolbar);
    ASSERT_TRUE(PumpUntil([&] { return toolbar->VisibleItems().size() == identifiers.size(); }, 30));
    EXPECT_FALSE(toolbar->IsOverflowed());
    window->SetWidth(200);
    ASSERT_TRUE(PumpUntil([&] { return toolbar->IsOverflowed(); }, 30));
    EXPECT_EQ(toolbar->Items().size(), identifiers.size());
    EXPECT_TRUE(kept.front()->IsVisible());
    EXPECT_FALSE(kept.back()->IsVisible());
}

TEST_F(ToolbarTest, TheWindowKeepsTheToolbarAfterTheWrapperDies) {
    auto [window, nsWindow] = ShownWindow();
    id delegate = nullptr;
    CocoaToolbar::ActionDelegate planted;
    {
        Ref<NSToolbar> toolbar = Recording("Outlived");
        auto item = New<HandledToolbarItem>("kept");
        toolbar->AddItem(item);
        planted = item->handler;
        toolbar->SetDefaultItems({"kept"});
        toolbar->SetAllowedItems({"kept"});
        nsWindow->SetWindowToolbar(toolbar);
        ASSERT_TRUE(PumpUntil([&] { return toolbar->Items().size() == 1; }, 30));
        delegate = Send<id>(Send<id>(toolbar->id(), "delegate"), "retain");
    }
    // The window's toolbar lives on without a delegate (GNUstep then
    // empties it); a message to the instance (held here) reaches no wrapper.
    const Ref<NSToolbar> kept = nsWindow->WindowToolbar();
    ASSERT_FALSE(kept.IsNil());
    EXPECT_EQ(Send<id>(kept->id(), "delegate"), nullptr);
    EXPECT_TRUE(kept->Items().empty());
    EXPECT_THROW(kept->AllowedItems(), framework::NilObjectException);
    kept->ValidateVisibleItems();
    EXPECT_EQ(Send<id(id)>(delegate, "toolbarAllowedItemIdentifiers:", kept->id()), nullptr);
    const auto probe = New<NSToolbarItem>("kept");
    EXPECT_EQ(Send<BOOL(id)>(delegate, "validateToolbarItem:", probe->id()), NO);
    Send<void(id)>(delegate, "printDocument:", static_cast<id>(nullptr));
    Send<void>(delegate, "release");
    EXPECT_TRUE(calls_.empty());
    // The handler planted in an item does not keep its toolbar alive.
    EXPECT_THROW(planted("kept", nullptr), framework::NilObjectException);
    nsWindow->SetWindowToolbar(nullptr);
    Pump(0.05);
}

// The class name taken before the first toolbar, in a process of its own:
// that constructor raises, later toolbars are made without a delegate.
TEST(ToolbarDelegateClass, ATakenNameFailsTheFirstToolbarOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<std::string> failures;
            hostedtest::StartWithTakenClassName("HBNSToolbarDelegate", failures);
            std::string message;
            try {
                New<NSToolbar>("First", nullptr);
            } catch (const hostbindException& e) {
                message = e.Message();
            }
            const Ref<NSToolbar> second = New<NSToolbar>("Second", nullptr);
            const bool ok = message == "Could not create new class HBNSToolbarDelegate" && failures.empty() &&
                            Send<id>(second->id(), "delegate") == nullptr && second->Identifier() == String("Second");
            hostedtest::EndChild(ok, message);
        },
        ::testing::ExitedWithCode(0), "as expected");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
