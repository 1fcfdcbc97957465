// Menu events under real tracking: GNUstep tracks a pop-up or a menu-bar
// menu while mouse events posted to its queue move over the items and
// release; the events reach the wrapper through its delegate.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../windows/HostedControlSupport.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/menus/NSMenuItem.h"
#include "framework/gui/Window.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"
#include "support/SuiteLocks.h"
#include "support/XPointer.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSMenu;
using Cocoa::NSMenuItem;
using Cocoa::NSPoint;
using Cocoa::NSRect;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;

constexpr NSUInteger kMenuEventsRightUp = 4, kMenuEventsRightDragged = 7;
constexpr NSUInteger kMenuEventsLeftDown = 1, kMenuEventsLeftUp = 2, kMenuEventsLeftDragged = 6;

// Puts the X pointer in a corner of the screen (top-left for pop-ups, which
// open below it; bottom-left in the menu bar's tests, away from the bar).
void MenuEventsRestPointer(bool bottom) {
    const NSRect screenFrame = Send<NSRect>(Send<id>(platform::objc::CachedClass<"NSScreen">(), "mainScreen"), "frame");
    EXPECT_TRUE(testsupport::WarpPointer(1, bottom ? int(screenFrame.size.height) - 2 : 1));
}

// Moves the X pointer to the centre of item `index` of the shown menu (to a
// screen corner far from it for -1) and answers a mouse event there: GNUstep's
// tracking reads the pointer from the window server.
id MenuEventsEventAt(id menu, NSInteger index, NSUInteger type, bool offAtBottom = false) {
    const id view = Send<id>(menu, "menuRepresentation");
    const id window = Send<id>(view, "window");
    const NSRect screenFrame = Send<NSRect>(Send<id>(platform::objc::CachedClass<"NSScreen">(), "mainScreen"), "frame");
    NSPoint where{1, offAtBottom ? 1 : screenFrame.size.height - 1};  // a corner, as MenuEventsRestPointer
    if (index >= 0) {
        const NSRect r = Send<NSRect(NSInteger)>(view, "rectOfItemAtIndex:", index);
        const NSPoint centre{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
        where = Send<NSPoint(NSPoint)>(window, "convertBaseToScreen:",
                                       Send<NSPoint(NSPoint, id)>(view, "convertPoint:toView:", centre, nullptr));
    }
    EXPECT_TRUE(testsupport::WarpPointer(int(where.x), int(screenFrame.size.height - where.y)));
    const NSPoint inWindow = Send<NSPoint(NSPoint)>(window, "convertScreenToBase:", where);
    return Send<id(NSUInteger, NSPoint, NSUInteger, double, NSInteger, id, NSInteger, NSInteger, float)>(
        platform::objc::CachedClass<"NSEvent">(),
        "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:clickCount:pressure:",
        type, inWindow, NSUInteger{0}, 0.0, Send<NSInteger>(window, "windowNumber"), nullptr, NSInteger{0},
        NSInteger{1}, 1.0F);
}
void MenuEventsPointAt(id menu, NSInteger index, NSUInteger type, bool offAtBottom) {
    Send<void(id, BOOL)>(framework::appkit::SharedApplication(), "postEvent:atStart:",
                         MenuEventsEventAt(menu, index, type, offAtBottom), NO);
}

// One pointer step of a tracking: over an item (or off, -1), released or
// not; and whether the pointer moves on to a corner at once, before the
// tracking takes the event.
struct MenuEventsStep {
    NSInteger index;
    bool release;
    bool movesOn = false;
};

// The pointer steps of the tracking under way. GNUstep's tracking reads the
// pointer when it gets to the queue, so each step waits for the one before
// to show: the first runs when the menu opens, each next one when the
// highlight changes. The recording wrapper's events advance them, or a
// stand-in delegate of a class made here.
struct MenuEventsTracking {
    id menu = nullptr;
    std::vector<MenuEventsStep> steps;
    size_t next = 0;
    // The button: the right one for pop-ups, the left one in the menu bar.
    NSUInteger dragged = kMenuEventsRightDragged, up = kMenuEventsRightUp;
    bool offAtBottom = false;
};
MenuEventsTracking& MenuEventsPending() {
    static MenuEventsTracking pending;
    return pending;
}
void MenuEventsAdvance() {
    MenuEventsTracking& t = MenuEventsPending();
    if (t.menu == nullptr || t.next >= t.steps.size()) return;
    const MenuEventsStep step = t.steps[t.next++];
    MenuEventsPointAt(t.menu, step.index, step.release ? t.up : t.dragged, t.offAtBottom);
    if (step.movesOn) MenuEventsRestPointer(t.offAtBottom);
}
void MenuEventsOpened(id, SEL, id) { MenuEventsAdvance(); }
void MenuEventsHighlighted(id, SEL, id, id) { MenuEventsAdvance(); }
void MenuEventsStepLater(id, SEL, id) { MenuEventsAdvance(); }
id MenuEventsFirer() {
    static const id firer = [] {
        platform::objc::ClassBuilder builder(platform::objc::CachedClass<"NSObject">(), "MenuEventsTestDelegate");
        builder.AddMethod<&MenuEventsOpened>(platform::objc::Sel<"menuWillOpen:">());
        builder.AddMethod<&MenuEventsHighlighted>(platform::objc::Sel<"menu:willHighlightItem:">());
        builder.AddMethod<&MenuEventsStepLater>(platform::objc::Sel<"menuEventsStep:">());
        return Send<id>(Send<id>(builder.Register(), "alloc"), "init");
    }();
    return firer;
}
// The next step at the tracking loop's next turn: a menu of the bar shows
// only after the bar's highlight of its title.
void MenuEventsAdvanceInTracking() {
    const id mode = Send<id(const char*)>(platform::objc::CachedClass<"NSString">(), "stringWithUTF8String:",
                                          "NSEventTrackingRunLoopMode");
    const id modes = Send<id(id)>(platform::objc::CachedClass<"NSArray">(), "arrayWithObject:", mode);
    Send<void(SEL, id, double, id)>(MenuEventsFirer(), "performSelector:withObject:afterDelay:inModes:",
                                    platform::objc::Sel<"menuEventsStep:">(), nullptr, 0.0, modes);
}

class MenuEventsTest : public hostedtest::HostedTest {
protected:
    // Tracking follows the display's one pointer: other tests leave it alone
    // meanwhile.
    testsupport::PointerLock pointerLock_;
    // A shown window to pop menus up in.
    id View() {
        if (window_.IsNil()) {
            window_ = New<framework::Window>(Layout());
            // A place of its own on the shared display: another test's
            // window above the menu would take the pointer's motion.
            window_->SetLeft(820);
            window_->SetTop(560);
            window_->Show();
        }
        return window_->ContentView();
    }
    // Records the events of `menu` into log_.
    void Record(const Ref<NSMenu>& menu) {
        menu->events.WillOpen = [this](const Ref<NSMenu>& m) {
            log_.push_back("WillOpen " + m->Title().ToUTF8());
            MenuEventsAdvance();
        };
        menu->events.DidClose = [this](const Ref<NSMenu>& m) { log_.push_back("DidClose " + m->Title().ToUTF8()); };
        menu->events.WillHighlightItem = [this](const Ref<NSMenu>&, const Ref<NSMenuItem>& item) {
            log_.push_back("WillHighlightItem " + (item->id() == nullptr ? std::string("nil") : item->Title().ToUTF8()));
            MenuEventsAdvance();
        };
        menu->events.MenuAction = [this](const Ref<NSMenu>&, const Ref<NSMenuItem>& item) {
            log_.push_back("MenuAction " + item->Title().ToUTF8());
        };
    }
    // Pops the menu up in the window; once it shows, the pointer goes
    // through the steps. True when an item was chosen.
    bool Track(const Ref<NSMenu>& menu, const std::vector<MenuEventsStep>& steps) {
        const id raw = menu->id();
        const id view = View();
        // The pointer starts in a corner: where an earlier test left it, it
        // could lie over the menu and highlight an item of its own.
        MenuEventsRestPointer(false);
        MenuEventsPending() = MenuEventsTracking{raw, steps, 0};
        const bool chosen = Send<BOOL(id, NSPoint, id)>(raw, "popUpMenuPositioningItem:atLocation:inView:", nullptr,
                                           NSPoint{20, 20}, view) != NO;
        MenuEventsPending() = MenuEventsTracking();
        return chosen;
    }
    static Ref<NSMenu> ABC() {
        Ref<NSMenu> menu = NSMenu::Create("Pop");
        for (const char* title : {"A", "B", "C"}) menu->Append(title, "", "");
        return menu;
    }
    Ref<framework::Window> window_;
    std::vector<std::string> log_;
};

TEST_F(MenuEventsTest, PopUpTrackingAsATable) {
    struct Case {
        const char* what;
        std::vector<MenuEventsStep> steps;
        bool chosen;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"release on B", {{1, false}, {1, true}}, true,
         {"WillOpen Pop", "WillHighlightItem B", "MenuAction B", "DidClose Pop"}},
        {"A, then C, release on C", {{0, false}, {2, false}, {2, true}}, true,
         {"WillOpen Pop", "WillHighlightItem A", "WillHighlightItem C", "MenuAction C", "DidClose Pop"}},
        {"B, then off the items, release there", {{1, false}, {-1, false}, {-1, true}}, false,
         {"WillOpen Pop", "WillHighlightItem B", "WillHighlightItem nil", "DidClose Pop"}},
        {"a second close without a highlight", {{-1, true}}, false, {"WillOpen Pop", "DidClose Pop"}},
        // The tracking follows the pointer at its periodic events; a release
        // that comes before the next one (a quick click) is taken where it
        // happened, not where the tracking looked last.
        {"A, then a release on B at once", {{0, false}, {1, true}}, true,
         {"WillOpen Pop", "WillHighlightItem A", "WillHighlightItem B", "MenuAction B", "DidClose Pop"}},
        {"A, then a release on B, the pointer gone on before the tracking takes it",
         {{0, false}, {1, true, true}},
         true,
         {"WillOpen Pop", "WillHighlightItem A", "WillHighlightItem B", "MenuAction B", "DidClose Pop"}},
    };
    const Ref<NSMenu> menu = ABC();
    Record(menu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        EXPECT_EQ(Track(menu, c.steps), c.chosen);
        EXPECT_EQ(log_, c.log);
    }
    // A hidden item is out of the tracking's reach: "C" takes its row and the
    // pointer there chooses "C".
    menu->Item(1)->SetHidden(true);
    log_.clear();
    EXPECT_TRUE(Track(menu, {{2, false}, {2, true}}));
    EXPECT_EQ(log_, (std::vector<std::string>{"WillOpen Pop", "WillHighlightItem C", "MenuAction C", "DidClose Pop"}));
}

TEST_F(MenuEventsTest, WithoutHandlersOtherWrappersAndOtherDelegates) {
    Ref<NSMenu> menu = ABC();
    Record(menu);
    // No MenuAction handler: the highlighted item is still forgotten at the
    // close.
    menu->events.MenuAction = nullptr;
    EXPECT_TRUE(Track(menu, {{1, false}, {1, true}}));
    Record(menu);
    log_.clear();
    Track(menu, {{-1, true}});
    EXPECT_EQ(log_, (std::vector<std::string>{"WillOpen Pop", "DidClose Pop"}));

    // Another wrapper of the same menu raises nothing; the events go to the
    // wrapper that made the menu.
    log_.clear();
    const Ref<NSMenu> other = New<NSMenu>(menu->id(), false);
    std::vector<std::string> otherLog;
    other->events.WillOpen = [&](const Ref<NSMenu>&) { otherLog.push_back("WillOpen"); };
    other->events.DidClose = [&](const Ref<NSMenu>&) { otherLog.push_back("DidClose"); };
    Track(other, {{0, false}, {0, true}});
    EXPECT_TRUE(otherLog.empty());
    EXPECT_EQ(log_, (std::vector<std::string>{"WillOpen Pop", "WillHighlightItem A", "MenuAction A", "DidClose Pop"}));

    // Another delegate: no events; the earlier one back: events again.
    log_.clear();
    const id delegate = menu->MenuDelegate();
    menu->SetMenuDelegate(MenuEventsFirer());
    EXPECT_EQ(menu->MenuDelegate(), MenuEventsFirer());
    EXPECT_TRUE(Track(menu, {{0, false}, {0, true}}));
    EXPECT_TRUE(log_.empty());
    menu->SetMenuDelegate(delegate);
    Track(menu, {{-1, true}});
    EXPECT_EQ(log_, (std::vector<std::string>{"WillOpen Pop", "DidClose Pop"}));

    // The wrapper gone while the platform menu lives: its delegate answers
    // every message neutrally and calls nothing.
    log_.clear();
    menu = Ref<NSMenu>();
    const id raw = other->id();
    Send<void(id)>(delegate, "menuWillOpen:", raw);
    Send<void(id, id)>(delegate, "menu:willHighlightItem:", raw, other->Item(0)->id());
    Send<void(id)>(delegate, "menuNeedsUpdate:", raw);
    Send<void(id)>(delegate, "menuDidClose:", raw);
    EXPECT_EQ(Send<NSInteger(id)>(delegate, "numberOfItemsInMenu:", raw), 0);
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(otherLog.empty());
}

// The delegate passes the wrappers it has: the menu's own for its own menu,
// and the item's wrapper of the last highlight when the item comes again.
// Another menu or item gets a wrapper of its own, and a handler that closes
// the menu keeps a live item.
TEST_F(MenuEventsTest, CallbacksPassTheWrappersAtHand) {
    const Ref<NSMenu> menu = ABC();
    const Ref<NSMenu> other = ABC();
    const id delegate = menu->MenuDelegate();
    std::vector<std::pair<Ref<NSMenu>, Ref<NSMenuItem>>> seen;
    menu->events.WillHighlightItem = [&](const Ref<NSMenu>& m, const Ref<NSMenuItem>& item) {
        seen.emplace_back(m, item);
    };
    const auto highlight = [&](const Ref<NSMenu>& from, int64_t index) {
        Send<void(id, id)>(delegate, "menu:willHighlightItem:", from->id(), from->Item(index)->id());
    };
    highlight(menu, 0);
    highlight(menu, 0);
    highlight(menu, 1);
    highlight(other, 1);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].first.Get(), menu.Get());
    EXPECT_EQ(seen[0].second->id(), menu->Item(0)->id());
    EXPECT_EQ(seen[1].second.Get(), seen[0].second.Get());
    EXPECT_EQ(seen[2].second->id(), menu->Item(1)->id());
    EXPECT_NE(seen[3].first.Get(), menu.Get());
    EXPECT_EQ(seen[3].first->id(), other->id());
    EXPECT_EQ(seen[3].second->id(), other->Item(1)->id());

    // C highlighted, then again, by a handler that closes the menu first.
    highlight(menu, 2);
    std::string kept;
    menu->events.WillHighlightItem = [&](const Ref<NSMenu>&, const Ref<NSMenuItem>& item) {
        Send<void(id)>(delegate, "menuDidClose:", menu->id());
        kept = item.IsNil() ? "Nil" : item->Title().ToUTF8();
    };
    highlight(menu, 2);
    EXPECT_EQ(kept, "C");
}

TEST_F(MenuEventsTest, HandlerExceptionsStopAtTheEdge) {
    const Ref<NSMenu> menu = ABC();
    Record(menu);
    menu->events.WillHighlightItem = [](const Ref<NSMenu>&, const Ref<NSMenuItem>&) {
        MenuEventsAdvance();
        throw framework::RuntimeException("highlight failed");
    };
    // The tracking goes on; the chosen item is still reported.
    EXPECT_TRUE(Track(menu, {{1, false}, {1, true}}));
    EXPECT_EQ(log_, (std::vector<std::string>{"WillOpen Pop", "MenuAction B", "DidClose Pop"}));
    const std::vector<std::string> failures = TakeFailures();
    ASSERT_FALSE(failures.empty());
    EXPECT_NE(failures.front().find("highlight failed"), std::string::npos);
}

// A delegate that answers a count makes GNUstep size the menu and ask for
// each item: the items stay as they are and nothing raises.
TEST_F(MenuEventsTest, NumberOfItemsAndNeedsUpdate) {
    for (const int64_t count : {int64_t{2}, int64_t{5}, int64_t{0}, int64_t{-1}}) {
        SCOPED_TRACE(count);
        const Ref<NSMenu> menu = ABC();
        int updates = 0;
        menu->events.NeedsUpdate = [&](const Ref<NSMenu>&) { ++updates; };
        menu->events.NumberOfItemsInMenu = [&](const Ref<NSMenu>&) { return count; };
        menu->Update();
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(menu->Count(), count > 0 ? count : 3);
        EXPECT_EQ(menu->Item(0)->Title(), String("A"));
    }
    // Without handlers the platform gets 0 from the delegate.
    const Ref<NSMenu> plain = ABC();
    EXPECT_EQ(Send<NSInteger(id)>(plain->MenuDelegate(), "numberOfItemsInMenu:", plain->id()), 0);
    plain->Update();
    EXPECT_EQ(plain->Count(), 3);
}

TEST_F(MenuEventsTest, KeyEquivalents) {
    const Ref<NSMenu> menu = ABC();
    menu->Item(1)->SetKeyEquivalent("k");
    int asked = 0;
    bool answer = false;
    menu->events.HasKeyEquivalentForEventTargetAction = [&](const Ref<NSMenu>& m, const Ref<Cocoa::NSEvent>& event,
                                                            void* target, void* action) {
        EXPECT_NE(event->id(), nullptr);
        ++asked;
        EXPECT_EQ(m->id(), menu->id());
        EXPECT_NE(target, nullptr);
        EXPECT_NE(action, nullptr);
        return answer;
    };
    const auto key = [&](const char* characters) {
        const id text = Send<id(const char*)>(platform::objc::CachedClass<"NSString">(), "stringWithUTF8String:",
                                              characters);
        return New<Cocoa::NSEvent>(
            Send<id(NSUInteger, NSPoint, NSUInteger, double, NSInteger, id, id, id, BOOL, unsigned short)>(
                platform::objc::CachedClass<"NSEvent">(),
                "keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:"
                "charactersIgnoringModifiers:isARepeat:keyCode:",
                NSUInteger{10}, NSPoint{0, 0}, NSUInteger{1} << 20, 0.0,
                Send<NSInteger>(Send<id>(View(), "window"), "windowNumber"),
                Send<id>(platform::objc::CachedClass<"NSGraphicsContext">(), "currentContext"), text, text, NO,
                static_cast<unsigned short>(0)),
            false);
    };
    // The delegate's NO goes on with GNUstep's own search: "k" is B's.
    ASSERT_NE(key("k")->id(), nullptr);
    EXPECT_FALSE(menu->PerformKeyEquivalent(key("q")));
    EXPECT_EQ(asked, 1);
    answer = true;
    EXPECT_TRUE(menu->PerformKeyEquivalent(key("q")));
    EXPECT_EQ(asked, 2);
    // Without a handler the delegate answers NO and leaves the addresses.
    menu->events.HasKeyEquivalentForEventTargetAction = nullptr;
    id target = menu->id();
    SEL action = platform::objc::Sel<"copy:">();
    EXPECT_EQ(Send<BOOL(id, id, id*, SEL*)>(menu->MenuDelegate(), "menuHasKeyEquivalent:forEvent:target:action:",
                                            menu->id(), key("k")->id(), &target, &action),
              NO);
    EXPECT_EQ(target, menu->id());
    EXPECT_EQ(action, platform::objc::Sel<"copy:">());
}

// A menu of the menu bar: a press on its title in the bar opens it, the
// pointer moves down over its items and releases on one. (Last of the
// file: the bar stays, along the top of the screen.)
TEST_F(MenuEventsTest, MenuBarTracking) {
    View();  // a window of the test's own, so that the application is active
    const id app = framework::appkit::SharedApplication();
    const Ref<NSMenu> bar = NSMenu::Create("Bar");
    const Ref<NSMenu> menu = ABC();
    const Ref<NSMenuItem> title = bar->Append("Pop", "", "");
    bar->SetSubmenu(menu, title);
    // AppKit keeps references of its own to what was its main menu: the bar
    // stays for the rest of the run.
    static const platform::objc::StrongId kept = platform::objc::StrongId::Retain(bar->id());
    Send<void(id)>(app, "setMainMenu:", bar->id());
    Record(menu);
    // The pointer enters the menu when the bar has highlighted its title
    // and shown the menu.
    menu->events.WillOpen = [this](const Ref<NSMenu>& m) { log_.push_back("WillOpen " + m->Title().ToUTF8()); };
    std::vector<std::string> barLog;
    bar->events.WillHighlightItem = [&](const Ref<NSMenu>&, const Ref<NSMenuItem>& item) {
        if (item->id() == title->id() && MenuEventsPending().next == 0) MenuEventsAdvanceInTracking();
    };
    bar->events.WillOpen = [&](const Ref<NSMenu>& m) { barLog.push_back("WillOpen " + m->Title().ToUTF8()); };
    bar->events.DidClose = [&](const Ref<NSMenu>& m) { barLog.push_back("DidClose " + m->Title().ToUTF8()); };

    struct Case {
        const char* what;
        std::vector<MenuEventsStep> steps;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        // One press per process: a second press in the bar is not always
        // tracked (GNUstep's bar after a tracking that chose an item).
        {"B, then C, release on C",
         {{1, false}, {2, false}, {2, true}},
         {"WillOpen Pop", "WillHighlightItem B", "WillHighlightItem C", "MenuAction C", "DidClose Pop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        barLog.clear();
        MenuEventsRestPointer(true);
        MenuEventsTracking tracking{menu->id(), c.steps, 0};
        tracking.dragged = kMenuEventsLeftDragged;
        tracking.up = kMenuEventsLeftUp;
        tracking.offAtBottom = true;
        MenuEventsPending() = tracking;
        // The press goes to the bar's window as the event loop would send
        // it; the tracking runs inside. GNUstep takes a press in an
        // application that is not active as a click that activates it, and
        // tracks nothing: the application was made inactive whenever a
        // window of another test process took the X focus and went (the
        // focus went to none). Nothing is handled between the wait and the
        // press.
        ASSERT_TRUE(hostedtest::WaitUntilKey(Send<id>(View(), "window")));
        const id press = MenuEventsEventAt(bar->id(), bar->IndexOf(title), kMenuEventsLeftDown);
        Send<void(id)>(app, "sendEvent:", press);
        MenuEventsPending() = MenuEventsTracking();
        EXPECT_EQ(log_, c.log);
        // The bar itself opened first and closed last.
        ASSERT_FALSE(barLog.empty());
        EXPECT_EQ(barLog.front(), "WillOpen Bar");
        EXPECT_EQ(barLog.back(), "DidClose Bar");
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
