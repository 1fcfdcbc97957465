// Menus and menu items: every member against GNUstep's own answers (raw
// sends), the completions of what GNUstep lacks, the version gate and the
// references the wrappers hold.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "../windows/HostedControlSupport.h"
#include "bridge/LibraryExceptions.h"
#include "bridge/ObjectFactory.h"
#include "bridge/VersionGates.h"
#include "cocoa/fonts/NSFont.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/menus/NSMenuItem.h"
#include "framework/gui/MenuItem.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSMenu;
using Cocoa::NSMenuItem;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::Send;

// A nil string and a nil UTF8String both come back as "", so a comparison with this helper cannot
// tell a nil string from an empty one. The characters are copied into the std::string, so the
// result does not depend on the lifetime of the platform string.
std::string MenuTestUtf8(id string) {
    const char* text = string == nullptr ? nullptr : Send<const char*>(string, "UTF8String");
    return text == nullptr ? "" : text;
}

// Fixture of all the menu tests. It adds a shared three-item menu to what HostedTest sets up, and
// makes sure that a system version set by one test does not reach the next.
class NSMenuTest : public hostedtest::HostedTest {
protected:
    // The pretended system version is process-wide test state, so it is cleared here too, even if
    // a test ends before its own ClearSystemVersion call. The base teardown runs last, under the
    // real version.
    void TearDown() override {
        Carbon::testing::ClearSystemVersion();
        HostedTest::TearDown();
    }
    // A menu of the three items "One" (tag 1), "Zwei·ä" (tag -7), "Three".
    static Ref<NSMenu> ThreeItems() {
        // The items differ on purpose: "One" has an action and a key, the second has neither, and
        // "Three" has an action but keeps its default tag. Append returns the new item's wrapper,
        // which is why SetTag can be chained.
        Ref<NSMenu> menu = NSMenu::Create("Menü ✓");
        menu->Append("One", "copy:", "c")->SetTag(1);
        menu->Append("Zwei·ä", "", "")->SetTag(-7);
        menu->Append("Three", "paste:", "");
        return menu;
    }
};

TEST_F(NSMenuTest, ConstructorsTitleAutoEnablingAndDelegate) {
    const Ref<NSMenu> untitled = NSMenu::Create();
    EXPECT_EQ(untitled->Title(), String(""));
    // A plain NSMenu starts with automatic enabling on; one made through Create starts with it
    // off, so enabled states set by hand are kept.
    EXPECT_FALSE(untitled->AutoenablesItems());
    EXPECT_NE(untitled->MenuDelegate(), nullptr);
    Ref<NSMenu> titled = NSMenu::Create("Menü ✓ 日本");
    EXPECT_EQ(titled->Title().ToUTF8(), "Menü ✓ 日本");
    EXPECT_EQ(MenuTestUtf8(Send<id>(titled->id(), "title")), "Menü ✓ 日本");
    // Two menus, two delegate instances of the one class.
    EXPECT_NE(untitled->MenuDelegate(), titled->MenuDelegate());
    // The front of the chain is the object's own class. The delegate of a menu really carries this
    // registered name, although it reads like that of an item.
    EXPECT_EQ(platform::objc::ClassNameChain(titled->MenuDelegate()).front(), "hostbindNSMenuItem");
    // GNUstep's menu machinery holds references of its own: the wrapper's is
    // the one it gives back.
    const id kept = Send<id>(titled->id(), "retain");
    // The extra retain above keeps the menu alive after its wrapper is gone, so the count can
    // still be read. Only the difference is compared, because the absolute count includes
    // references held by GNUstep.
    const auto before = wrapperchecks::RetainCount(kept);
    titled = Ref<NSMenu>();
    EXPECT_EQ(wrapperchecks::RetainCount(kept), before - 1);
    Send<void>(kept, "release");
    // A wrapper of a platform menu has no delegate of its own.
    const Ref<NSMenu> wrapped = New<NSMenu>(Send<id>(Send<id>(NSMenu::ClassRef(), "alloc"), "init"), true);
    EXPECT_EQ(wrapped->MenuDelegate(), nullptr);
}

TEST_F(NSMenuTest, ConstructorFromFrameworkItem) {
    const Ref<framework::MenuItem> top = New<framework::MenuItem>("Édition");
    // Only the exact text "-" becomes a separator. The near misses " -" and "--" must stay
    // ordinary items with their titles unchanged.
    for (const char* text : {"Couper", "-", " -", "--"}) {
        const Ref<framework::MenuItem> child = New<framework::MenuItem>(text);
        // The child is disabled and given a child of its own so that the checks below mean
        // something: the new menu takes over the titles of the direct children, but neither their
        // enabled state nor their submenus.
        child->SetEnabled(false);
        child->Append(New<framework::MenuItem>("grandchild"));
        top->Append(child);
    }
    const Ref<NSMenu> menu = NSMenu::Create(top);
    EXPECT_EQ(menu->Title().ToUTF8(), "Édition");
    ASSERT_EQ(menu->Count(), 4);
    // Each pair holds the expected title and whether the item is a separator. The title of a
    // separator is not compared, so its entry is only a filler.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Couper", false}, {"", true}, {" -", false}, {"--", false}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Ref<NSMenuItem> item = menu->Item(static_cast<int64_t>(i));
        if (!expected[i].second) {
            EXPECT_EQ(item->Title().ToUTF8(), expected[i].first);
        }
        EXPECT_EQ(item->Separator(), expected[i].second);
        EXPECT_TRUE(item->Enabled());
        EXPECT_FALSE(item->HasSubmenu());
        EXPECT_EQ(item->Tag(), 0);
    }
    const Ref<NSMenu> empty = NSMenu::Create(New<framework::MenuItem>("Leer"));
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_EQ(empty->Title().ToUTF8(), "Leer");
    // A nil framework item is an error, unlike an item without children, which gives an empty menu
    // with a title.
    wrapperchecks::ExpectNilObject([] { NSMenu::Create(Ref<framework::MenuItem>()); }, "");
}

TEST_F(NSMenuTest, LookupsAgainstRawSends) {
    const Ref<NSMenu> menu = ThreeItems();
    const id raw = menu->id();
    // The raw item at index 1 is the counterpart of the wrapper `second` below; both IndexOf
    // answers must lead to the same position.
    const id rep = Send<id(NSInteger)>(raw, "itemAtIndex:", NSInteger{1});
    // One look-up per row: the wrapper's answer, the platform's answer and the fixed expectation.
    // Where no raw send is made for a row, the platform column holds a literal.
    struct Case {
        const char* what;
        int64_t wrapper;
        NSInteger platform;
        int64_t expected;
    };
    const Ref<NSMenuItem> second = menu->Item(1);
    // All the calls run while this array is built, before the loop compares anything, so the menu
    // must not change in between. Absent and nil arguments answer -1. The tag -7 is a real tag and
    // must not be mistaken for "not found", and "zwei·ä" misses because titles are matched with
    // their case.
    const Case cases[] = {
        {"IndexOf", menu->IndexOf(second), Send<NSInteger(id)>(raw, "indexOfItem:", rep), 1},
        {"IndexOf Nil", menu->IndexOf(Ref<NSMenuItem>()), Send<NSInteger(id)>(raw, "indexOfItem:", nullptr), -1},
        {"IndexOfItemWithTag -7", menu->IndexOfItemWithTag(-7), Send<NSInteger(NSInteger)>(raw, "indexOfItemWithTag:", NSInteger{-7}), 1},
        {"IndexOfItemWithTag absent", menu->IndexOfItemWithTag(99), -1, -1},
        {"IndexOfItemWithTitle", menu->IndexOfItemWithTitle("Zwei·ä"), 1, 1},
        {"IndexOfItemWithTitle absent", menu->IndexOfItemWithTitle("zwei·ä"), -1, -1},
        {"IndexOfItemWithTarget", menu->IndexOfItemWithTarget(nullptr, "paste:"), 2, 2},
        {"IndexOfItemWithSubmenu Nil", menu->IndexOfItemWithSubmenu(Ref<NSMenu>()), -1, -1},
        {"IndexOfItemWithRepresentedObject", menu->IndexOfItemWithRepresentedObject(raw), -1, -1},
        {"Count", menu->Count(), Send<NSInteger>(raw, "numberOfItems"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.wrapper, c.platform);
        EXPECT_EQ(c.wrapper, c.expected);
    }
    EXPECT_EQ(menu->ItemWithTag(-7)->Title().ToUTF8(), "Zwei·ä");
    EXPECT_EQ(menu->ItemWithTitle("Three")->id(), menu->Item(2)->id());
    // The look-ups that return items answer a nil reference when nothing matches, where the index
    // look-ups answer -1; neither kind throws.
    EXPECT_TRUE(menu->ItemWithTag(42).IsNil());
    EXPECT_TRUE(menu->ItemWithTitle("none").IsNil());
    EXPECT_TRUE(menu->HighlightedItem().IsNil());
    EXPECT_EQ(menu->Item(0)->Action(), String("copy:"));
    EXPECT_EQ(menu->Item(1)->Action(), String(""));
    EXPECT_EQ(menu->Item(0)->KeyEquivalent(), String("c"));

    // Items: new wrappers in menu order, equal to Item(i), one reference each.
    const std::vector<Ref<NSMenuItem>> items = menu->Items();
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 0; i < items.size(); ++i) {
        // Each call to Item makes its own wrapper, so equality is asked through Operator_Compare,
        // where 0 means the same platform object, and not by comparing wrapper addresses.
        EXPECT_EQ(items[i]->Operator_Compare(menu->Item(static_cast<int64_t>(i)).Get()), 0);
        EXPECT_EQ(items[i]->id(), Send<id(NSInteger)>(raw, "itemAtIndex:", static_cast<NSInteger>(i)));
    }
    EXPECT_TRUE(NSMenu::Create()->Items().empty());
}

TEST_F(NSMenuTest, AppendInsertRemoveAndEnabling) {
    const Ref<NSMenu> menu = ThreeItems();
    // The item is built outside of any menu with the title "Off" and the tag 5, so that its
    // enabled state can be followed through Insert and Append.
    const Ref<NSMenuItem> off = New<NSMenuItem>("Off", 5);
    off->SetEnabled(false);
    // Inserting an existing item leaves its enabled state alone, so it is still disabled in the
    // menu. Append, further down, behaves differently.
    menu->Insert(off, 0);
    EXPECT_FALSE(menu->Item(0)->Enabled());
    // A menu item belongs to one menu at a time, so it has to leave before it can be appended
    // again.
    menu->Remove(off);
    // Append switches the item back on, although it was disabled when it was passed in. With the
    // three original items in front, it lands at index 3.
    menu->Append(off);
    EXPECT_TRUE(off->Enabled());
    EXPECT_EQ(menu->IndexOf(off), 3);
    // This overload builds the item itself and returns its wrapper. The menu then holds five
    // items, and removing index 1 takes this one out again, leaving four.
    const Ref<NSMenuItem> inserted = menu->Insert("Neu", 1, "cut:", "x");
    EXPECT_EQ(menu->Item(1)->id(), inserted->id());
    EXPECT_EQ(inserted->Action(), String("cut:"));
    menu->Remove(1);
    EXPECT_EQ(menu->Count(), 4);
    // The nil check comes before any change to the menu, and its message names the member that
    // refused the item.
    wrapperchecks::ExpectNilObject([&] { menu->Append(Ref<NSMenuItem>()); }, "NSMenu.Append: the item cannot be nil.");
    menu->RemoveAll();
    EXPECT_EQ(menu->Count(), 0);
    EXPECT_EQ(Send<NSInteger>(menu->id(), "numberOfItems"), 0);
}

TEST_F(NSMenuTest, SubmenusSupermenuAndParentItem) {
    const Ref<NSMenu> top = ThreeItems();
    const Ref<NSMenu> sub = NSMenu::Create("Sub");
    const Ref<NSMenuItem> inner = sub->Append("Inner", "", "");
    // The submenu hangs on the item and not on the menu itself: the menu's SetSubmenu names the
    // item that is to carry it, here "Three" at index 2.
    top->SetSubmenu(sub, top->Item(2));
    EXPECT_TRUE(top->Item(2)->HasSubmenu());
    EXPECT_EQ(top->IndexOfItemWithSubmenu(sub), 2);
    // Another wrapper of the same platform menu, without events of its own.
    const Ref<NSMenu> super = sub->Supermenu();
    EXPECT_EQ(super->Operator_Compare(top.Get()), 0);
    EXPECT_EQ(inner->Menu()->Operator_Compare(sub.Get()), 0);
    // The parent item is the item in the upper menu that carries this item's menu. Items of a
    // top-level menu have none, as the next check shows.
    EXPECT_EQ(inner->ParentItem()->id(), top->Item(2)->id());
    EXPECT_TRUE(top->Item(0)->ParentItem().IsNil());
    EXPECT_TRUE(top->Supermenu().IsNil());
    EXPECT_EQ(top->Item(2)->Submenu()->Operator_Compare(sub.Get()), 0);
    EXPECT_TRUE(top->Item(0)->Submenu().IsNil());
    EXPECT_TRUE(New<NSMenuItem>("loose", 0)->Menu().IsNil());
    // Hiding: kept by the item, inherited through the parent item.
    EXPECT_FALSE(inner->IsHiddenOrHasHiddenAncestor());
    top->Item(2)->SetHidden(true);
    EXPECT_TRUE(top->Item(2)->Hidden());
    // Hiding the parent does not touch the child's own flag; only IsHiddenOrHasHiddenAncestor
    // looks upwards through the parent items.
    EXPECT_FALSE(inner->Hidden());
    EXPECT_TRUE(inner->IsHiddenOrHasHiddenAncestor());
    EXPECT_EQ(sub->IndexOf(inner), 0);
    // The two kinds of nil differ here. A nil reference is refused with an exception, while a
    // wrapper that holds a nil platform pointer is accepted and takes the submenu off the item.
    wrapperchecks::ExpectNilObject([&] { top->Item(0)->SetSubmenu(Ref<NSMenu>()); }, "");
    top->Item(2)->SetSubmenu(wrapperchecks::WrapperOfNil<NSMenu>());
    EXPECT_FALSE(top->Item(2)->HasSubmenu());
}

TEST_F(NSMenuTest, ItemPropertiesRoundTrip) {
    const Ref<NSMenuItem> item = New<NSMenuItem>("Größe", "copy:", "g");
    // A newly made item must be held by its wrapper alone. One reference too many would keep it
    // alive after the wrapper is gone. Both the tag and the action constructors are checked.
    wrapperchecks::ExpectSoleReference(New<NSMenuItem>("Tagged", -7), "a tagged item");
    wrapperchecks::ExpectSoleReference(New<NSMenuItem>("Titled", "", ""), "a titled item");
    EXPECT_EQ(item->Title().ToUTF8(), "Größe");
    item->SetAction("paste:");
    EXPECT_EQ(item->Action(), String("paste:"));
    item->SetAlternate(true);
    EXPECT_TRUE(item->Alternate());
    item->SetIndentationLevel(3);
    EXPECT_EQ(item->IndentationLevel(), 3);
    item->SetKeyEquivalent("ü");
    EXPECT_EQ(item->KeyEquivalent().ToUTF8(), "ü");
    item->SetKeyEquivalentModifierMask(1u << 18);
    EXPECT_EQ(item->KeyEquivalentModifierMask(), 1u << 18);
    // Any platform object would do as the represented object and, below, as the target. The item's
    // own pointer is used because only identity is compared.
    item->SetRepresentedObject(item->id());
    EXPECT_EQ(item->RepresentedObject(), item->id());
    item->SetState(NSMenuItem::NSMixedState);
    EXPECT_EQ(item->State(), NSMenuItem::NSMixedState);
    // The raw send confirms that the mixed state reaches the platform as -1, so the wrapper's
    // constant and the platform's value agree.
    EXPECT_EQ(Send<NSInteger>(item->id(), "state"), -1);
    item->SetTag(-7);
    EXPECT_EQ(item->Tag(), -7);
    item->SetTarget(item->id());
    EXPECT_EQ(item->Target(), item->id());
    item->SetToolTip("Tipp ✓");
    EXPECT_EQ(item->ToolTip().ToUTF8(), "Tipp ✓");
    EXPECT_FALSE(item->Highlighted());
    EXPECT_FALSE(item->Separator());
    EXPECT_TRUE(NSMenuItem::CreateSeparatorItem()->Separator());
    // The view is kept (and held) by the item.
    const id view = Send<id>(Send<id>(platform::objc::CachedClass<"NSView">(), "alloc"), "init");
    item->SetView(view);
    // This gives up the reference from alloc. From here on the view lives only through the item,
    // so the reads below depend on the item having retained it.
    Send<void>(view, "release");
    EXPECT_EQ(item->View(), view);
    EXPECT_EQ(Send<id>(item->id(), "view"), view);

    // Images: a wrapper of nil without one; Nil leaves the image, the state
    // images refuse Nil.
    EXPECT_TRUE(item->Image()->id() == nullptr);
    const Ref<Cocoa::NSImage> image = New<Cocoa::NSImage>(Cocoa::NSSize{4, 4});
    item->SetImage(image);
    // Both kinds of nil are tried in a row, a nil reference and a wrapper of nil. The single check
    // afterwards finds the first image still in place, so neither call cleared it.
    item->SetImage(Ref<Cocoa::NSImage>());
    item->SetImage(wrapperchecks::WrapperOfNil<Cocoa::NSImage>());
    EXPECT_EQ(item->Image()->id(), image->id());
    item->SetOnStateImage(image);
    EXPECT_EQ(item->OnStateImage()->id(), image->id());
    wrapperchecks::ExpectNilObject([&] { item->SetOnStateImage(Ref<Cocoa::NSImage>()); }, "");
    wrapperchecks::ExpectNilObject([&] { item->SetOffStateImage(Ref<Cocoa::NSImage>()); }, "");
    wrapperchecks::ExpectNilObject([&] { item->SetMixedStateImage(Ref<Cocoa::NSImage>()); }, "");
    // A refused nil leaves the setter usable: the same member takes a real image right after the
    // exception.
    item->SetMixedStateImage(image);
    EXPECT_EQ(item->MixedStateImage()->id(), image->id());
}

TEST_F(NSMenuTest, CreateFromMenuItemAndFactory) {
    // Nil in gives nil out here, whereas NSMenu::Create throws for a nil framework item.
    EXPECT_TRUE(NSMenuItem::CreateFromMenuItem(Ref<framework::MenuItem>()).IsNil());
    const Ref<framework::MenuItem> dash = New<framework::MenuItem>("-");
    const Ref<NSMenuItem> separator = NSMenuItem::CreateFromMenuItem(dash);
    EXPECT_TRUE(separator->Separator());
    // The item remembers the framework item it was made from, and it must be that same object,
    // also for a separator.
    EXPECT_TRUE(separator->fromVornMenuItem == dash);
    const Ref<framework::MenuItem> parent = New<framework::MenuItem>("Parent");
    parent->Append(New<framework::MenuItem>("Child"));
    const Ref<NSMenuItem> made = NSMenuItem::CreateFromMenuItem(parent);
    EXPECT_EQ(made->Title(), String("Parent"));
    // The child of the framework item is not turned into a submenu; only the item itself is
    // converted, just as in the menu constructor.
    EXPECT_FALSE(made->HasSubmenu());
    EXPECT_EQ(made->Tag(), 0);
    EXPECT_TRUE(made->fromVornMenuItem == parent);
    // The factory knows both classes.
    const Ref<NSMenu> menu = ThreeItems();
    // The factory gets nothing but a raw pointer and has to choose the wrapper class from the
    // platform object behind it.
    EXPECT_TRUE(Cocoa::NSObjectFromNSPtr(menu->id(), false, false).ObjectValue().IsA<NSMenu>());
    EXPECT_TRUE(Cocoa::NSObjectFromNSPtr(menu->Item(0)->id(), false, false).ObjectValue().IsA<NSMenuItem>());
}

// A hidden item stays in the menu (indexes, look-ups, Items) but leaves the
// menu view: no room, no rectangle, no hit; the minimum width widens the
// view and its rows.
TEST_F(NSMenuTest, HiddenItemsAndTheMinimumWidthInTheMenuView) {
    const Ref<NSMenu> menu = ThreeItems();
    const id view = Send<id>(menu->id(), "menuRepresentation");
    ASSERT_NE(view, nullptr);
    // The rectangle is asked anew at each call, so it follows every change of the layout, unlike
    // the copies kept in `rows`.
    const auto rect = [&](NSInteger index) { return Send<Cocoa::NSRect(NSInteger)>(view, "rectOfItemAtIndex:", index); };
    // Asks the view which item lies at the centre of a rectangle, shifted to the right by dx. The
    // rectangle may be an old one, which shows what has moved into that place since.
    const auto hit = [&](const Cocoa::NSRect& r, double dx = 0) {
        return Send<NSInteger(Cocoa::NSPoint)>(
            view, "indexOfItemAtPoint:",
            Cocoa::NSPoint{r.origin.x + r.size.width / 2 + dx, r.origin.y + r.size.height / 2});
    };
    // Size and rows are measured while all three items are shown; every later expectation is
    // stated relative to these values.
    const Cocoa::NSSize shown = menu->Size();
    const Cocoa::NSRect rows[3] = {rect(0), rect(1), rect(2)};
    ASSERT_GT(rows[1].size.height, 0);
    ASSERT_EQ(hit(rows[1]), 1);

    menu->Item(1)->SetHidden(true);
    EXPECT_EQ(menu->Count(), 3);
    EXPECT_EQ(menu->Items().size(), 3U);
    EXPECT_EQ(menu->IndexOfItemWithTag(-7), 1);
    EXPECT_EQ(menu->ItemWithTitle("Zwei·ä")->Tag(), -7);
    const Cocoa::NSSize folded = menu->Size();
    EXPECT_EQ(folded.width, shown.width);
    // Exactly one row goes away. With rows 20 high and a view of 70, hiding the middle item leaves
    // 50, and hiding the last one as well leaves 30.
    EXPECT_EQ(folded.height, shown.height - rows[1].size.height);
    EXPECT_EQ(rect(1).size.width, 0);
    EXPECT_EQ(rect(1).size.height, 0);
    // Rows count from the bottom of the (now shorter) view: "Three" keeps
    // the bottom row, "One" comes down into the hidden item's row.
    EXPECT_EQ(rect(2).origin.y, rows[2].origin.y);
    // With rows 20 high and the lowest at y = 0, the three start at 40, 20 and 0. Once the middle
    // one is hidden, "One" is at 20 and "Three" still at 0, so the old top place at 40 holds no
    // item.
    EXPECT_EQ(rect(0).origin.y, rows[1].origin.y);
    EXPECT_EQ(hit(rows[1]), 0);
    EXPECT_EQ(hit(rows[2]), 2);
    EXPECT_EQ(hit(rows[0]), -1);
    // The last item hidden as well; showing them again restores the layout.
    menu->Item(2)->SetHidden(true);
    EXPECT_EQ(menu->Size().height, shown.height - 2 * rows[1].size.height);
    // With both lower items hidden, "One" has come down to the bottom row.
    EXPECT_EQ(hit(rows[2]), 0);
    menu->Item(1)->SetHidden(false);
    menu->Item(2)->SetHidden(false);
    EXPECT_EQ(menu->Size().height, shown.height);
    EXPECT_EQ(hit(rows[1]), 1);

    // The minimum width widens the view and each row to its edge; a smaller
    // one changes nothing.
    menu->SetMinimumWidth(shown.width + 100);
    EXPECT_EQ(menu->Size().width, shown.width + 100);
    EXPECT_EQ(rect(0).origin.x + rect(0).size.width, shown.width + 100);
    // The shift leads into the added strip. If the old row filled a width of 200, its centre is
    // 100 and the point lies at 100 + 100 + 50 = 250, past the old edge but inside the new width
    // of 300.
    EXPECT_EQ(hit(rows[0], shown.width / 2 + 50), 0);
    // The minimum is a lower bound and not a fixed width, so with 1 the view goes back to the
    // width its content needs.
    menu->SetMinimumWidth(1);
    EXPECT_EQ(menu->Size().width, shown.width);
}

// Many insertions and removals, at the front, in the middle and at the end,
// while some items are hidden: the menu view's cells follow the menu's
// items one for one, every row is laid out, and the hidden rows take no
// room.
TEST_F(NSMenuTest, HiddenItemsKeepTheMenuViewInStepThroughInsertionsAndRemovals) {
    const Ref<NSMenu> menu = NSMenu::Create("Many");
    const id raw = menu->id();
    const id view = Send<id>(raw, "menuRepresentation");
    ASSERT_NE(view, nullptr);
    // Counts all insertions of the test, not the items present, so each title stays unique even
    // after removals.
    int made = 0;
    // The item is inserted first and hidden afterwards, so the view has already met it as a shown
    // item when the hiding arrives.
    const auto insert = [&](NSInteger index, bool hidden) {
        const Ref<NSMenuItem> item = menu->Insert("Item " + std::to_string(made++), index, "", "");
        item->SetHidden(hidden);
    };
    // Every fifth item, at 1, 6, 11 and so on up to 56, is hidden: 12 of the 60. Index 0 stays
    // shown, which the measurement of the row height below relies on.
    for (int i = 0; i < 60; ++i) insert(i, i % 5 == 1);
    const double row = Send<Cocoa::NSRect(NSInteger)>(view, "rectOfItemAtIndex:", 0).size.height;
    ASSERT_GT(row, 0);
    // A negative value means not yet measured. The first call of expectInStep fills it in, and all
    // later calls compare against it.
    double aroundRows = -1;
    // Checks the whole view against the menu after a step. A failing ASSERT leaves only this
    // lambda, so the remaining steps still run.
    const auto expectInStep = [&](const char* step) {
        SCOPED_TRACE(step);
        const NSInteger count = menu->Count();
        NSInteger shown = 0;
        // The y of the last shown row. It has no meaning until one row has been shown, hence the
        // test of `shown` before it is used.
        double above = 0;
        for (NSInteger i = 0; i < count; ++i) {
            const id item = Send<id(NSInteger)>(raw, "itemAtIndex:", i);
            const id cell = Send<id(NSInteger)>(view, "menuItemCellForItemAtIndex:", i);
            // The cell at an index must belong to the very item at that index. If they were out of
            // step, the geometry checks below would speak about the wrong item, so this one stops
            // the pass.
            ASSERT_EQ(Send<id>(cell, "menuItem"), item) << "cell " << i;
            const Cocoa::NSRect r = Send<Cocoa::NSRect(NSInteger)>(view, "rectOfItemAtIndex:", i);
            // A hidden row neither counts as shown nor changes `above`, so the next shown row must
            // adjoin the shown one before it, however many hidden rows lie between.
            if (Send<BOOL>(item, "isHidden") != NO) {
                EXPECT_EQ(r.size.height, 0) << "hidden row " << i;
                continue;
            }
            // The shown rows follow each other downwards without a gap, and
            // the pointer at a row's centre finds its item.
            EXPECT_EQ(r.size.height, row) << "row " << i;
            if (shown > 0) {
                // For rows 20 high, a shown row at y = 100 must be followed by one at 80, since y
                // grows upwards in this view.
                EXPECT_EQ(r.origin.y, above - row) << "row " << i;
            }
            above = r.origin.y;
            ++shown;
            const Cocoa::NSPoint centre{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
            EXPECT_EQ(Send<NSInteger(Cocoa::NSPoint)>(view, "indexOfItemAtPoint:", centre), i) << "row " << i;
        }
        // Besides the rows the view holds what GNUstep puts around them (a
        // border, a title): the same room at every step.
        const double around = menu->Size().height - double(shown) * row;
        // For example, 48 shown rows of 20 in a view 970 high leave 10. That remainder must not
        // change when rows come and go.
        if (aroundRows < 0) aroundRows = around;
        EXPECT_EQ(around, aroundRows);
    };
    expectInStep("filled");
    // A named change of the menu. The steps share one menu and run in the order of the array, each
    // starting from what the one before has left.
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // The item count goes from 60 to 66, 72, 66, 72, 82 and 92, then down by 9 three times to 65,
    // and in the last step to 40. A changed or reordered step moves the indexes that the later
    // ones work on.
    const Step steps[] = {
        {"hidden items in front", [&] { for (int i = 0; i < 6; ++i) insert(0, true); }},
        // GNUstep moves the highlight along, and draws it, while it inserts
        // or removes a cell: the view is laid out then with a cell more or
        // less than the menu has items.
        {"before the highlighted row",
         [&] {
             for (int i = 0; i < 6; ++i) {
                 // The highlight is set again in each round because the insertion moves it. The
                 // index i stays below 10, so every new item goes in before the highlighted row.
                 Send<void(NSInteger)>(view, "setHighlightedItemIndex:", 10);
                 insert(i, i % 2 == 0);
             }
         }},
        {"removed before the highlighted row",
         [&] {
             for (int i = 0; i < 6; ++i) {
                 Send<void(NSInteger)>(view, "setHighlightedItemIndex:", 10);
                 // The index counts up while the remaining items move down, so this takes out the
                 // items that stood at 0, 2, 4, 6, 8 and 10 when the step began.
                 menu->Remove(i);
             }
             // Clears the highlight so that the following steps run without a highlighted row.
             Send<void(NSInteger)>(view, "setHighlightedItemIndex:", -1);
         }},
        {"shown items in front", [&] { for (int i = 0; i < 6; ++i) insert(0, false); }},
        {"the middle", [&] { for (int i = 0; i < 10; ++i) insert(menu->Count() / 2, i % 2 == 0); }},
        {"the end", [&] { for (int i = 0; i < 10; ++i) insert(menu->Count(), i % 3 == 0); }},
        {"removed from the front", [&] { for (int i = 0; i < 9; ++i) menu->Remove(0); }},
        {"removed from the middle", [&] { for (int i = 0; i < 9; ++i) menu->Remove(menu->Count() / 2); }},
        {"removed from the end", [&] { for (int i = 0; i < 9; ++i) menu->Remove(menu->Count() - 1); }},
        {"hidden and shown again",
         [&] {
             // Visits every third item: indexes 0, 6, 12 and so on are hidden, while 3, 9, 15 and
             // so on are shown. Changes in both directions are thus mixed in one step.
             for (NSInteger i = 0; i < menu->Count(); i += 3) menu->Item(i)->SetHidden(i % 2 == 0);
         }},
        {"removed, hidden ones first", [&] { while (menu->Count() > 40) menu->Remove(menu->Count() - 2); }},
    };
    for (const Step& step : steps) {
        step.run();
        expectInStep(step.what);
    }
    menu->RemoveAll();
    // Without items the loop has nothing to visit, and the height of the view must be exactly the
    // room around the rows.
    expectInStep("emptied");
    // Each insertion goes to the front, so the five items end up in reverse order, with the hidden
    // one in the middle at index 2.
    for (int i = 0; i < 5; ++i) insert(0, i == 2);
    expectInStep("filled again");
}

TEST_F(NSMenuTest, SettingsAndTheVersionGate) {
    const Ref<NSMenu> menu = ThreeItems();
    const Ref<Cocoa::NSFont> font =
        New<Cocoa::NSFont>(Send<id(double)>(platform::objc::CachedClass<"NSFont">(), "systemFontOfSize:", 17.0), false);
    menu->SetFont(font);
    EXPECT_EQ(menu->Font()->id(), font->id());
    // At the current system version a nil font is refused. Below 10.6 the same call passes
    // silently, as checked further down.
    wrapperchecks::ExpectNilObject([&] { menu->SetFont(Ref<Cocoa::NSFont>()); }, "NSMenu.Font: the font cannot be nil.");
    menu->SetMinimumWidth(123.5);
    EXPECT_EQ(menu->MinimumWidth(), 123.5);
    // This setting and the next start as true, so each is set to false to prove that the setter
    // has an effect.
    EXPECT_TRUE(menu->ShowsStateColumn());
    menu->SetShowsStateColumn(false);
    EXPECT_FALSE(menu->ShowsStateColumn());
    EXPECT_TRUE(menu->AllowsContextMenuPlugIns());
    menu->SetAllowsContextMenuPlugIns(false);
    EXPECT_FALSE(menu->AllowsContextMenuPlugIns());
    menu->SetAutoEnable(true);
    EXPECT_TRUE(menu->AutoenablesItems());
    EXPECT_FALSE(menu->IsTornOff());
    EXPECT_GE(menu->MenuBarHeight(), 0);
    const Cocoa::NSSize size = menu->Size();
    EXPECT_GT(size.width, 0);
    EXPECT_GT(size.height, 0);
    // The tracking members are no-ops while nothing is tracked.
    menu->CancelTracking();
    menu->CancelTrackingWithoutAnimation();

    // Below 10.6: the gated members send nothing and answer their defaults.
    menu->SetMinimumWidth(10);
    // The width of 10 stored just before serves as a marker: it must survive all the gated calls
    // and be readable again once the version is cleared.
    Carbon::testing::SetSystemVersion({10, 5, 8}, {10, 5, 8});
    EXPECT_TRUE(menu->Font().IsNil());
    // The version gate comes before the nil check, so the argument that threw above is simply
    // ignored here.
    menu->SetFont(Ref<Cocoa::NSFont>());
    EXPECT_EQ(menu->MinimumWidth(), 0);
    menu->SetMinimumWidth(99);
    EXPECT_FALSE(menu->AllowsContextMenuPlugIns());
    // The stored value is already false, so the answer before this line proves little. What counts
    // is that this true is dropped, which the last check of the test confirms.
    menu->SetAllowsContextMenuPlugIns(true);
    EXPECT_EQ(menu->Size().width, 0);
    EXPECT_EQ(menu->Size().height, 0);
    EXPECT_FALSE(menu->PopUpMenuPositioningItem(Ref<NSMenuItem>(), Cocoa::NSPoint{0, 0}, nullptr));
    // RemoveAll is gated and leaves the items alone, while Count is not and still reports all
    // three.
    menu->RemoveAll();
    EXPECT_EQ(menu->Count(), 3);
    menu->CancelTrackingWithoutAnimation();
    // The version is cleared within the test, and not only in TearDown, because the last two
    // checks need the gate open to read the stored values: 10 and not 99, false and not true.
    Carbon::testing::ClearSystemVersion();
    EXPECT_EQ(menu->MinimumWidth(), 10);
    EXPECT_FALSE(menu->AllowsContextMenuPlugIns());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
