// The hosted search field: its opening, its search menu template, its
// settings read back from GNUstep, its delegate's events and answers, and
// keyboard navigation between a window's tab stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "../windows/HostedControlSupport.h"
#include "bridge/LibraryExceptions.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/menus/NSSearchField.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Canvas.h"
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
using Cocoa::NSSearchField;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;

std::string SearchFieldUtf8(id string) {
    const char* text = string == nullptr ? nullptr : Send<const char*>(string, "UTF8String");
    return text == nullptr ? "" : text;
}

// A search field that counts its actions.
class SearchFieldUnderTest : public NSSearchField {
public:
    int actions = 0;

protected:
    void Action() override { ++actions; }
};

// A framework control that records the focus requests it gets.
class SearchFieldNeighbour : public framework::Canvas {
public:
    std::vector<std::string>* log = nullptr;
    void SetFocus() override { log->push_back(Name().ToUTF8()); }
};

// One template item as the tests compare it: title (or "-" for a
// separator) and tag.
struct SearchFieldItem {
    std::string title;
    NSInteger tag;
    bool operator==(const SearchFieldItem&) const = default;
};

std::vector<SearchFieldItem> SearchFieldTemplate(id field) {
    std::vector<SearchFieldItem> items;
    const id menu = Send<id>(field, "searchMenuTemplate");
    if (menu == nullptr) return items;
    for (id item : Cocoa::ArrayElements(Send<id>(menu, "itemArray"))) {
        const bool separator = Send<BOOL>(item, "isSeparatorItem") != NO;
        items.push_back({separator ? "-" : SearchFieldUtf8(Send<id>(item, "title")), Send<NSInteger>(item, "tag")});
    }
    return items;
}

class NSSearchFieldTest : public hostedtest::HostedTest {
protected:
    // A shown window holding one search field.
    Ref<SearchFieldUnderTest> OpenField(const char* name = "Search", int tabIndex = 0) {
        if (window_.IsNil()) window_ = New<framework::Window>(Layout());
        Ref<SearchFieldUnderTest> field = window_->AddControl<SearchFieldUnderTest>(name);
        field->SetBounds(10, 10 + 30 * static_cast<int>(window_->ControlCount()), 200, 24);
        field->SetTabIndex(tabIndex);
        if (!window_->Visible()) window_->Show();
        EXPECT_TRUE(PumpUntil([&] { return field->id() != nullptr; }));
        return field;
    }
    Ref<framework::Window> window_;
};

TEST_F(NSSearchFieldTest, OpeningAttachesTheDelegateAndScrolls) {
    if (window_.IsNil()) window_ = New<framework::Window>(Layout());
    Ref<SearchFieldUnderTest> field = window_->AddControl<SearchFieldUnderTest>("Search");
    field->SetBounds(10, 10, 200, 24);
    Ref<SearchFieldUnderTest> second = window_->AddControl<SearchFieldUnderTest>("Second");
    second->SetBounds(10, 40, 200, 24);
    bool sawDelegate = false, sawScrollable = false;
    field->events.Open = [&] {
        sawDelegate = Send<id>(field->id(), "delegate") != nullptr;
        sawScrollable = Send<BOOL>(field->Cell(), "isScrollable") != NO;
    };
    window_->Show();
    ASSERT_TRUE(PumpUntil([&] { return field->id() != nullptr && second->id() != nullptr; }));
    EXPECT_TRUE(sawDelegate);
    EXPECT_TRUE(sawScrollable);
    EXPECT_TRUE(platform::objc::IsKindOfClassNamed(field->id(), "NSSearchField"));
    EXPECT_EQ(platform::objc::ClassNameChain(Send<id>(field->id(), "delegate")).front(), "hostbindNSSearchFieldDelegate");
    // Two fields, two delegates.
    EXPECT_NE(Send<id>(second->id(), "delegate"), Send<id>(field->id(), "delegate"));
}

TEST_F(NSSearchFieldTest, TemplateOperations) {
    const Ref<SearchFieldUnderTest> field = OpenField();
    const id raw = field->id();
    EXPECT_FALSE(field->ShowMenu());
    EXPECT_FALSE(field->ShowRecentSearches());
    field->AddMenuItem("Tëxt");
    const id item = Send<id(NSInteger)>(Send<id>(raw, "searchMenuTemplate"), "itemAtIndex:", NSInteger{0});
    EXPECT_EQ(platform::objc::SelectorName(Send<SEL>(item, "action")), "menuAction:");
    EXPECT_EQ(Send<id>(item, "target"), Send<id>(raw, "delegate"));
    EXPECT_EQ(SearchFieldUtf8(Send<id>(item, "keyEquivalent")), "");
    field->AddMenuItem("U");
    field->AddMenuSeparator();
    const std::vector<SearchFieldItem> own = {{"Tëxt", 0}, {"U", 0}, {"-", 0}};
    EXPECT_EQ(SearchFieldTemplate(raw), own);

    const std::vector<SearchFieldItem> section = {{"Recent Searches", 1000}, {"Item", 1001},
                                                  {"No Recent Searches", 1003}, {"-", 0},
                                                  {"Clear", 1002}, {"-", 1002}};
    std::vector<SearchFieldItem> withSection = section;
    withSection.insert(withSection.end(), own.begin(), own.end());
    // Switched on, off and on again: one section at most, and the menu's
    // own items as they were (no separator left behind).
    const struct {
        bool show;
        const std::vector<SearchFieldItem>& expected;
    } steps[] = {{true, withSection}, {true, withSection}, {false, own}, {true, withSection}, {false, own}};
    for (const auto& step : steps) {
        field->SetShowRecentSearches(step.show);
        EXPECT_EQ(SearchFieldTemplate(raw), step.expected) << "show " << step.show;
        EXPECT_EQ(field->ShowRecentSearches(), step.show);
    }

    // ShowMenu: False removes the template, True installs an empty one, and
    // keeps one that exists.
    field->SetShowMenu(false);
    EXPECT_FALSE(field->ShowMenu());
    field->SetShowMenu(true);
    EXPECT_TRUE(field->ShowMenu());
    EXPECT_TRUE(SearchFieldTemplate(raw).empty());
    field->AddMenuItem("Kept");
    field->SetShowMenu(true);
    EXPECT_EQ(SearchFieldTemplate(raw), (std::vector<SearchFieldItem>{{"Kept", 0}}));
    // A template of its own makes the platform's recents section.
    field->SetShowMenu(false);
    field->SetShowRecentSearches(true);
    EXPECT_EQ(SearchFieldTemplate(raw), section);
}

TEST_F(NSSearchFieldTest, SettingsReadBackFromTheField) {
    const Ref<SearchFieldUnderTest> field = OpenField();
    field->SetPlaceholderText("Suchen… ✓");
    EXPECT_EQ(field->PlaceholderText().ToUTF8(), "Suchen… ✓");
    EXPECT_EQ(SearchFieldUtf8(Send<id>(field->Cell(), "placeholderString")), "Suchen… ✓");
    const struct {
        bool ring;
        NSInteger type;
    } rings[] = {{false, 1}, {true, 0}, {false, 1}};
    for (const auto& r : rings) {
        field->SetFocusRing(r.ring);
        EXPECT_EQ(Send<NSInteger>(field->id(), "focusRingType"), r.type);
        EXPECT_EQ(field->FocusRing(), r.ring);
    }
    field->SetMaxRecentSearches(7);
    EXPECT_EQ(field->MaxRecentSearches(), 7);
    for (const bool value : {true, false}) {
        field->SetSendSearchStringImmediately(value);
        EXPECT_EQ(field->SendSearchStringImmediately(), value);
        field->SetSendWholeSearchString(value);
        EXPECT_EQ(field->SendWholeSearchString(), value);
    }
    field->SetRecentsAutosaveName("hostbind-search-test");
    EXPECT_EQ(field->RecentsAutosaveName(), String("hostbind-search-test"));
    EXPECT_TRUE(field->RecentSearches().empty());
    field->SetRecentSearches({"eins", "zwei ✓"});
    EXPECT_EQ(field->RecentSearches(), (std::vector<String>{"eins", "zwei ✓"}));
    field->SelectAll();
}

TEST_F(NSSearchFieldTest, SearchSendsTheActionOnceWithAndWithoutAMenu) {
    const Ref<SearchFieldUnderTest> field = OpenField();
    Send<void(id)>(field->id(), "setStringValue:", wrapperchecks::PlatformString("needle"));
    field->Search();
    EXPECT_EQ(field->actions, 1);
    field->AddMenuItem("T");
    field->SetShowRecentSearches(true);
    field->Search();
    EXPECT_EQ(field->actions, 2);
}

// --- the search menu popped up by a press on the button ---

// The pointer's course through a pop-up, run from the menu's tracking loop
// by a timer (the loop waits on the window server and runs the timers of
// its mode meanwhile): once GNUstep shows the menu, a move onto the wanted
// item, and once the item is highlighted, the release there (or, for a
// cancelled pop-up, the menu's cancelTracking).
struct SearchFieldPopUp {
    std::string wanted;
    bool cancel = false;
    std::chrono::steady_clock::time_point deadline;
    int screenHeight = 0;
    id menu = nullptr, menuWindow = nullptr;
    Cocoa::NSPoint itemInWindow{0, 0};
    int itemX = 0, itemY = 0, turns = 0;
    bool moved = false, released = false, cancelled = false, postedRelease = false, late = false;
    // Where the tracking stood at the last turn, for a failure's message.
    std::string state = "no menu shown";
    std::chrono::steady_clock::time_point releasedAt;
};
SearchFieldPopUp searchFieldPopUp;

// The shown menu view (in a visible window) that holds an item titled
// `title`, below `view`; nullptr when none.
id SearchFieldShownMenuView(id view, const std::string& title) {
    if (view == nullptr) return nullptr;
    if (platform::objc::IsKindOfClassNamed(view, "NSMenuView")) {
        const id menu = Send<id>(view, "menu");
        const id window = Send<id>(view, "window");
        if (menu == nullptr || window == nullptr || Send<BOOL>(window, "isVisible") == NO) return nullptr;
        const id text = wrapperchecks::PlatformString(title.c_str());
        return Send<NSInteger(id)>(menu, "indexOfItemWithTitle:", text) >= 0 ? view : nullptr;
    }
    for (const id subview : Cocoa::ArrayElements(Send<id>(view, "subviews"))) {
        if (const id found = SearchFieldShownMenuView(subview, title)) return found;
    }
    return nullptr;
}

// A left release at `where` in `window`, posted to the application: the
// next event that the tracking loop takes.
void SearchFieldPostRelease(Cocoa::NSPoint where, id window) {
    const NSInteger number = window == nullptr ? 0 : Send<NSInteger>(window, "windowNumber");
    const id up = Send<id(NSUInteger, Cocoa::NSPoint, NSUInteger, double, NSInteger, id, NSInteger, NSInteger, float)>(
        CachedClass<"NSEvent">(),
        "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:clickCount:pressure:",
        NSUInteger{2}, where, NSUInteger{0}, 0.0, number, nullptr, NSInteger{0}, NSInteger{1}, 0.0F);
    Send<void(id, BOOL)>(framework::appkit::SharedApplication(), "postEvent:atStart:", up, YES);
}

void SearchFieldPopUpStep(id, SEL, id) {
    SearchFieldPopUp& p = searchFieldPopUp;
    const auto now = std::chrono::steady_clock::now();
    if (now > p.deadline) {
        // The last guard: the test fails rather than hangs, and the
        // pointer is free for the next test within the test's own time.
        p.late = true;
        if (p.menu != nullptr) {
            Send<void>(p.menu, "cancelTracking");
        } else {
            SearchFieldPostRelease(Cocoa::NSPoint{-10000, -10000}, nullptr);
        }
        return;
    }
    if (p.released) {
        // The real release ends the tracking at once. Still tracking a few
        // seconds later: the window server gave the release to another
        // client of the shared display (one that grabbed the pointer, or
        // whose window lies over the menu): the same release, posted to the
        // application, reaches the tracking whatever the display does.
        if (p.postedRelease || now - p.releasedAt < std::chrono::seconds(3)) return;
        SearchFieldPostRelease(p.itemInWindow, p.menuWindow);
        p.postedRelease = true;
        return;
    }
    if (p.cancelled) return;
    for (const id window : Cocoa::ArrayElements(Send<id>(framework::appkit::SharedApplication(), "windows"))) {
        const id view = SearchFieldShownMenuView(Send<id>(window, "contentView"), p.wanted);
        if (view == nullptr) continue;
        p.menu = Send<id>(view, "menu");
        p.menuWindow = Send<id>(view, "window");
        const NSInteger index =
            Send<NSInteger(id)>(p.menu, "indexOfItemWithTitle:", wrapperchecks::PlatformString(p.wanted.c_str()));
        if (p.moved && Send<NSInteger>(view, "highlightedItemIndex") == index) {
            // The tracking follows the pointer onto the item.
            if (p.cancel) {
                Send<void>(p.menu, "cancelTracking");
                p.cancelled = true;
            } else {
                testsupport::FakePointer(p.itemX, p.itemY, 0);
                p.released = true;
                p.releasedAt = now;
            }
            return;
        }
        const Cocoa::NSRect r = Send<Cocoa::NSRect(NSInteger)>(view, "rectOfItemAtIndex:", index);
        const Cocoa::NSPoint seen = Send<Cocoa::NSPoint>(p.menuWindow, "mouseLocationOutsideOfEventStream");
        p.state = "item " + std::to_string(index) + " at " + std::to_string(int(r.origin.x)) + "," +
                  std::to_string(int(r.origin.y)) + " " + std::to_string(int(r.size.width)) + "x" +
                  std::to_string(int(r.size.height)) + ", highlighted " +
                  std::to_string(Send<NSInteger>(view, "highlightedItemIndex")) + ", pointer seen at " +
                  std::to_string(int(seen.x)) + "," + std::to_string(int(seen.y)) + " in the menu's window";
        const Cocoa::NSPoint centre{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
        p.itemInWindow = Send<Cocoa::NSPoint(Cocoa::NSPoint, id)>(view, "convertPoint:toView:", centre, nullptr);
        const Cocoa::NSPoint onScreen = Send<Cocoa::NSPoint(Cocoa::NSPoint)>(p.menuWindow, "convertBaseToScreen:", p.itemInWindow);
        // A pixel to and fro at each turn, so that each move is a drag that
        // the tracking sees.
        p.itemX = int(onScreen.x) + (p.turns++ % 2);
        p.itemY = p.screenHeight - int(onScreen.y);
        testsupport::FakePointer(p.itemX, p.itemY, -1);
        p.moved = true;
        return;
    }
}

// A press on the search button, as the window server delivers a user's,
// pops the menu up; the pointer moves onto an item and releases there: the
// item's action reaches MenuAction once and no search is sent. With and
// without the recents section (GNUstep fills it in with its own pop-up).
// The menu's tracking cancelled with the pointer on an item chooses
// nothing. A field added to the window after a pop-up pops its own up.
// The press goes to whichever window is on top at its point, and other
// tests' windows come and go on the shared display: this suite runs alone.
class NSSearchFieldAloneOnTheDisplay : public NSSearchFieldTest {};

TEST_F(NSSearchFieldAloneOnTheDisplay, APressOnTheButtonPopsTheMenuUpAndTheChosenItemReachesMenuAction) {
    const testsupport::PointerLock pointer;
    static const Class stepper = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "SearchFieldPopUpStepper");
        builder.AddMethod<&SearchFieldPopUpStep>(platform::objc::Selector("step:"));
        return builder.Register();
    }();
    struct Case {
        const char* what;
        bool recents;
        const char* wanted;
        bool cancel;
    };
    const Case cases[] = {
        {"the template's own items", false, "Beta", false},
        {"after the recents section", true, "Alpha", false},
        {"cancelled with the pointer on an item", false, "Beta", true},
    };
    // Each case within its own time (the wait for the window to come on top,
    // then the pop-up's), all of them within a minute: the pointer lock is
    // free again well before CTest's limit.
    constexpr double kOnTopTime = 5;
    constexpr auto kCaseTime = std::chrono::seconds(12);
    // A title of this process's own, by which the display names the window.
    const std::string title = "Search pop-up " + std::to_string(::getpid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One window, in a place of its own on the shared display, away
        // from the menu tests'; each case adds a field of its own to it
        // once the earlier cases' menus have popped up there.
        if (window_.IsNil()) {
            window_ = New<framework::Window>(Layout());
            window_->SetLeft(80);
            window_->SetTop(520);
            window_->SetTitle(title);
        }
        const Ref<SearchFieldUnderTest> field = OpenField();
        field->AddMenuItem("Alpha");
        field->AddMenuItem("Beta");
        field->SetShowRecentSearches(c.recents);
        std::vector<std::string> chosen;
        field->events.MenuAction = [&](const Ref<NSMenuItem>& item) { chosen.push_back(item->Title().ToUTF8()); };

        const id raw = field->id();
        const id window = Send<id>(raw, "window");
        ASSERT_TRUE(PumpUntil([&] { return Send<BOOL>(window, "isVisible") != NO; }, 30));
        // Above the other tests' windows, which would take the press (and
        // click into another test).
        const Cocoa::NSRect screen = Send<Cocoa::NSRect>(Send<id>(CachedClass<"NSScreen">(), "mainScreen"), "frame");
        const Cocoa::NSRect button = Send<Cocoa::NSRect(Cocoa::NSRect)>(field->Cell(), "searchButtonRectForBounds:",
                                                                         Send<Cocoa::NSRect>(raw, "bounds"));
        const Cocoa::NSPoint centre{button.origin.x + button.size.width / 2, button.origin.y + button.size.height / 2};
        const Cocoa::NSPoint onScreen = Send<Cocoa::NSPoint(Cocoa::NSPoint)>(
            window, "convertBaseToScreen:", Send<Cocoa::NSPoint(Cocoa::NSPoint, id)>(raw, "convertPoint:toView:", centre, nullptr));
        const int pressX = int(onScreen.x), pressY = int(screen.size.height - onScreen.y);

        searchFieldPopUp = SearchFieldPopUp{};
        searchFieldPopUp.wanted = c.wanted;
        searchFieldPopUp.cancel = c.cancel;
        searchFieldPopUp.screenHeight = int(screen.size.height);
        const platform::objc::StrongId target =
            platform::objc::StrongId::Adopt(Send<id>(Send<id>(stepper, "alloc"), "init"));
        const id timer = Send<id(double, id, SEL, id, BOOL)>(
            CachedClass<"NSTimer">(), "timerWithTimeInterval:target:selector:userInfo:repeats:", 0.05, target.Get(),
            platform::objc::Selector("step:"), nullptr, YES);
        Send<void(id, id)>(Send<id>(CachedClass<"NSRunLoop">(), "currentRunLoop"), "addTimer:forMode:", timer,
                           wrapperchecks::PlatformString("NSEventTrackingRunLoopMode"));
        ASSERT_TRUE(PumpUntil(
            [&] {
                Send<void>(window, "orderFrontRegardless");
                return testsupport::TopWindowNameAt(pressX, pressY) == title;
            },
            kOnTopTime))
            << "another client's window lies over the field: \"" << testsupport::TopWindowNameAt(pressX, pressY)
            << "\"";
        // The press, as a user's: the window server sends it to the field,
        // whose tracking of the menu runs inside this wait and returns to it
        // when the tracking ends.
        searchFieldPopUp.deadline = std::chrono::steady_clock::now() + kCaseTime;
        testsupport::FakePointer(pressX, pressY, 1);
        const bool ended = PumpUntil(
            [&] { return searchFieldPopUp.released || searchFieldPopUp.cancelled || searchFieldPopUp.late; },
            std::chrono::duration<double>(kCaseTime).count() + 1);
        Send<void>(timer, "invalidate");
        // A press that never reached the field leaves the button down.
        if (!searchFieldPopUp.released) testsupport::FakePointer(pressX, pressY, 0);
        EXPECT_TRUE(ended) << "the press showed no menu";
        EXPECT_FALSE(searchFieldPopUp.late) << "the tracking did not end in time: " << searchFieldPopUp.state
                                            << (searchFieldPopUp.released ? ", released" : "");
        EXPECT_TRUE(searchFieldPopUp.moved);
        if (searchFieldPopUp.postedRelease) {
            std::printf("note: the display gave the release to another client; it was posted to the application\n");
        }
        EXPECT_EQ(chosen, c.cancel ? std::vector<std::string>{} : std::vector<std::string>{c.wanted});
        // The press showed the menu; it sent no search.
        EXPECT_EQ(field->actions, 0);
        field->events.MenuAction = nullptr;
    }
    testsupport::WarpPointer(1, 1);
}

TEST_F(NSSearchFieldTest, DelegateAnswersAndEvents) {
    Ref<SearchFieldUnderTest> field = OpenField();
    const id raw = field->id();
    const id delegate = Send<id>(raw, "delegate");
    const id editor = Send<id(BOOL, id)>(Send<id>(raw, "window"), "fieldEditor:forObject:", YES, raw);
    const auto begin = [&] { return Send<BOOL(id, id)>(delegate, "control:textShouldBeginEditing:", raw, editor); };
    const auto end = [&] { return Send<BOOL(id, id)>(delegate, "control:textShouldEndEditing:", raw, editor); };
    // Without handlers editing may begin and end; a handler answering True
    // refuses.
    EXPECT_EQ(begin(), YES);
    EXPECT_EQ(end(), YES);
    bool refuse = true;
    id seenEditor = nullptr;
    field->events.EditPrevent = [&](const Ref<Cocoa::NSText>& text) {
        seenEditor = text->id();
        return refuse;
    };
    field->events.EditCancel = [&](const Ref<Cocoa::NSText>&) { return refuse; };
    EXPECT_EQ(begin(), NO);
    EXPECT_EQ(end(), NO);
    EXPECT_EQ(seenEditor, editor);
    refuse = false;
    EXPECT_EQ(begin(), YES);
    EXPECT_EQ(end(), YES);
    field->events.EditPrevent = nullptr;
    field->events.EditCancel = nullptr;

    // Typing through the field editor reports the editing.
    std::vector<std::string> log;
    field->events.EditStarted = [&](const Ref<Cocoa::NSNotification>&) { log.push_back("EditStarted"); };
    field->events.TextChanged = [&](const Ref<Cocoa::NSNotification>&) { log.push_back("TextChanged"); };
    field->events.EditEnded = [&](const Ref<Cocoa::NSNotification>&) { log.push_back("EditEnded"); };
    field->SetFocus();
    const id typing = Send<id(BOOL, id)>(Send<id>(raw, "window"), "fieldEditor:forObject:", YES, raw);
    Send<void(id)>(typing, "insertText:", wrapperchecks::PlatformString("abc"));
    EXPECT_EQ(SearchFieldUtf8(Send<id>(raw, "stringValue")), "abc");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "EditStarted");
    EXPECT_EQ(log[1], "TextChanged");

    // Choosing an item of the menu raises MenuAction with that item.
    std::string chosen;
    field->events.MenuAction = [&](const Ref<NSMenuItem>& item) { chosen = item->Title().ToUTF8(); };
    field->AddMenuItem("Wählen");
    const id menuItem = Send<id(NSInteger)>(Send<id>(raw, "searchMenuTemplate"), "itemAtIndex:", NSInteger{0});
    Send<void(id)>(delegate, "menuAction:", menuItem);
    EXPECT_EQ(chosen, "Wählen");

    // The wrapper gone: NO, and nothing raised.
    const platform::objc::StrongId keep = platform::objc::StrongId::Retain(raw);
    window_->Close();
    window_ = Ref<framework::Window>();
    field = Ref<SearchFieldUnderTest>();
    EXPECT_EQ(Send<BOOL(id, id)>(delegate, "control:textShouldBeginEditing:", raw, nullptr), NO);
    EXPECT_EQ(Send<BOOL(id, id)>(delegate, "control:textShouldEndEditing:", raw, nullptr), NO);
    Send<void(id)>(delegate, "menuAction:", menuItem);
    Send<void(id)>(delegate, "controlTextDidChange:", nullptr);
    EXPECT_EQ(Send<BOOL(id, id, SEL)>(delegate, "control:textView:doCommandBySelector:", raw, nullptr,
                                      platform::objc::Sel<"insertTab:">()),
              NO);
}

// Tab and Shift-Tab in the field: which control gets the focus, and the
// answer to the platform (YES only when the focus moved, so that the
// platform does not move it again).
TEST_F(NSSearchFieldTest, TabNavigationAsATable) {
    struct Control {
        const char* name;
        int tabIndex;
        bool tabStop;
    };
    struct Case {
        const char* what;
        std::vector<Control> others;
        int fieldIndex;
        bool fieldStop;
        const char* command;
        std::string focused;  // "" for none
    };
    const Case cases[] = {
        {"Tab from S between A and B", {{"A", 0, true}, {"B", 2, true}}, 1, true, "insertTab:", "B"},
        {"Shift-Tab from S", {{"A", 0, true}, {"B", 2, true}}, 1, true, "insertBacktab:", "A"},
        {"Tab from the last wraps", {{"A", 0, true}, {"B", 2, true}}, 3, true, "insertTab:", "A"},
        {"Shift-Tab from the last", {{"A", 0, true}, {"B", 2, true}}, 3, true, "insertBacktab:", "B"},
        {"a control that is no tab stop is skipped", {{"A", 0, true}, {"B", 2, false}}, 1, true, "insertTab:", "A"},
        {"S no tab stop, its index no one else's", {{"A", 0, true}, {"B", 2, true}}, 1, false, "insertTab:", ""},
        {"S no tab stop, its index shared with B", {{"A", 0, true}, {"B", 1, true}}, 1, false, "insertTab:", "A"},
        {"the only control focuses itself", {}, 0, true, "insertTab:", "S"},
        {"the only control, Shift-Tab", {}, 0, true, "insertBacktab:", "S"},
        {"other commands are the platform's", {{"A", 0, true}, {"B", 2, true}}, 1, true, "moveLeft:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        window_ = New<framework::Window>(Layout());
        for (const Control& other : c.others) {
            const Ref<SearchFieldNeighbour> control = window_->AddControl<SearchFieldNeighbour>(other.name);
            control->log = &log;
            control->SetTabIndex(other.tabIndex);
            control->SetTabStop(other.tabStop);
        }
        const Ref<SearchFieldUnderTest> field = OpenField("S", c.fieldIndex);
        field->SetTabStop(c.fieldStop);
        field->events.GotFocus = [&] { log.push_back("S"); };
        const BOOL answer = Send<BOOL(id, id, SEL)>(Send<id>(field->id(), "delegate"),
                                                    "control:textView:doCommandBySelector:", field->id(), nullptr,
                                                    platform::objc::Selector(c.command));
        EXPECT_EQ(answer, c.focused.empty() ? NO : YES);
        EXPECT_EQ(log, c.focused.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.focused});
        window_->Close();
        window_ = Ref<framework::Window>();
    }
}

// A real Tab typed into the first of two fields: the focus moves to the
// second and stays there (the platform does not perform the Tab again).
TEST_F(NSSearchFieldTest, ATypedTabMovesTheFocusOnce) {
    window_ = New<framework::Window>(Layout());
    const Ref<SearchFieldUnderTest> first = window_->AddControl<SearchFieldUnderTest>("First");
    first->SetBounds(10, 10, 200, 24);
    first->SetTabIndex(0);
    const Ref<SearchFieldUnderTest> second = window_->AddControl<SearchFieldUnderTest>("Second");
    second->SetBounds(10, 50, 200, 24);
    second->SetTabIndex(1);
    window_->Show();
    ASSERT_TRUE(PumpUntil([&] { return first->id() != nullptr && second->id() != nullptr; }));
    const id window = window_->Handle();
    Send<void(id)>(window, "makeKeyAndOrderFront:", nullptr);
    first->SetFocus();
    const auto focused = [&]() -> id {
        const id responder = Send<id>(window, "firstResponder");
        // While a field is edited, its field editor is the first responder
        // and the field its delegate.
        return platform::objc::Responds(responder, platform::objc::Sel<"delegate">()) &&
                       Send<id>(responder, "delegate") != nullptr
                   ? Send<id>(responder, "delegate")
                   : responder;
    };
    ASSERT_EQ(focused(), first->id());
    const id tab = wrapperchecks::PlatformString("\t");
    const id event = Send<id(NSUInteger, Cocoa::NSPoint, NSUInteger, double, NSInteger, id, id, id, BOOL, unsigned short)>(
        CachedClass<"NSEvent">(),
        "keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:"
        "charactersIgnoringModifiers:isARepeat:keyCode:",
        NSUInteger{10}, Cocoa::NSPoint{0, 0}, NSUInteger{0}, 0.0, Send<NSInteger>(window, "windowNumber"),
        Send<id>(CachedClass<"NSGraphicsContext">(), "currentContext"), tab, tab, NO, static_cast<unsigned short>(23));
    ASSERT_NE(event, nullptr);
    Send<void(id)>(window, "sendEvent:", event);
    Pump(0.1);
    EXPECT_EQ(focused(), second->id());
}

TEST_F(NSSearchFieldTest, FocusFollowsTheWindow) {
    const Ref<SearchFieldUnderTest> field = OpenField();
    int got = 0;
    field->events.GotFocus = [&] { ++got; };
    // A focus that the framework gives the control reaches the field.
    field->framework::Control::SetFocus();
    EXPECT_GE(got, 1);
    const id window = Send<id>(field->id(), "window");
    const id responder = Send<id>(window, "firstResponder");
    EXPECT_TRUE(responder == field->id() || Send<id>(responder, "delegate") == field->id());
    // Outside a window there is nothing to focus.
    const Ref<SearchFieldUnderTest> loose = New<SearchFieldUnderTest>();
    EXPECT_THROW(loose->SetFocus(), framework::NilObjectException);
}

// The class name taken before the first field opens, in a process of its
// own: that open raises, later fields open without a delegate, silently.
TEST(SearchFieldDelegateClass, ATakenNameFailsTheFirstOpenOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<std::string> failures;
            hostedtest::StartWithTakenClassName("hostbindNSSearchFieldDelegate", failures);
            framework::WindowSettings settings;
            settings.Visible = false;
            auto window = New<framework::Window>(settings);
            auto first = window->AddControl<SearchFieldUnderTest>("First");
            auto second = window->AddControl<SearchFieldUnderTest>("Second");
            int opened = 0;
            second->events.Open = [&] { ++opened; };
            window->Show();
            bool ok = failures == std::vector<std::string>{"Could not create new class hostbindNSSearchFieldDelegate"};
            ok = ok && first->id() != nullptr && second->id() != nullptr && opened == 1;
            ok = ok && Send<id>(second->id(), "delegate") == nullptr;
            std::fprintf(stderr, ok ? "as expected\n" : "unexpected\n");
            for (const auto& f : failures) std::fprintf(stderr, "%s\n", f.c_str());
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "as expected");
}

TEST(MenuDelegateClass, ATakenNameFailsTheFirstMenuOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<std::string> failures;
            hostedtest::StartWithTakenClassName("hostbindNSMenuItem", failures);
            std::string message;
            try {
                NSMenu::Create("First");
            } catch (const hostbindException& e) {
                message = e.Message();
            }
            const Ref<NSMenu> second = NSMenu::Create("Second");
            const bool ok = message == "Could not create new class hostbindNSMenuItem" && failures.empty() &&
                            second->MenuDelegate() == nullptr && second->Title() == String("Second");
            hostedtest::EndChild(ok, message);
        },
        ::testing::ExitedWithCode(0), "as expected");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
