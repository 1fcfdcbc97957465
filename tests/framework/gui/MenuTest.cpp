// Menus: a bar built as the application builds its own, installed as the
// main menu in the Macintosh style, with the application-menu kinds in
// GNUstep's application menu; handlers reached through the items' actions
// and shortcuts; the editing commands sent to the first responder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Gui2Support.h"
#include "GuiTestSupport.h"
#include "TestWindows.h"
#include "framework/gui/MenuItem.h"
#include "framework/gui/TextArea.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::AppleMenuItem;
using framework::MenuBar;
using framework::MenuItem;
using framework::New;
using framework::PrefsMenuItem;
using framework::QuitMenuItem;
using framework::Ref;
using framework::String;
using framework::appkit::NSInteger;
using framework::appkit::NSUInteger;
using framework::appkit::Point;
using guitest::GuiTest;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;
using ::testing::ElementsAre;

std::string Title(id item) { return framework::appkit::FromNSString(Send<id>(item, Sel<"title">())).ToUTF8(); }

// The titles of a platform menu, "-" for a separator.
std::vector<std::string> Titles(id menu) {
    std::vector<std::string> titles;
    const auto count = Send<NSInteger>(menu, Sel<"numberOfItems">());
    for (NSInteger i = 0; i < count; ++i) {
        id item = Send<id(NSInteger)>(menu, Sel<"itemAtIndex:">(), i);
        titles.push_back(Send<BOOL>(item, Sel<"isSeparatorItem">()) ? "-" : Title(item));
    }
    return titles;
}

id Submenu(id menu, const std::string& title) {
    const auto count = Send<NSInteger>(menu, Sel<"numberOfItems">());
    for (NSInteger i = 0; i < count; ++i) {
        id item = Send<id(NSInteger)>(menu, Sel<"itemAtIndex:">(), i);
        if (Title(item) == title) return Send<id>(item, Sel<"submenu">());
    }
    return nullptr;
}

NSInteger IndexOf(id menu, const std::string& title) {
    const auto count = Send<NSInteger>(menu, Sel<"numberOfItems">());
    for (NSInteger i = 0; i < count; ++i) {
        if (Title(Send<id(NSInteger)>(menu, Sel<"itemAtIndex:">(), i)) == title) return i;
    }
    return -1;
}

// Chooses the item as the user's click on it does.
void Choose(id menu, const std::string& title) {
    const NSInteger index = IndexOf(menu, title);
    ASSERT_GE(index, 0) << title;
    Send<void(NSInteger)>(menu, Sel<"performActionForItemAtIndex:">(), index);
}

// A key press (autoreleased) as the keyboard gives it.
id keyEvent(const char* characters, NSUInteger modifiers) {
    const auto text = framework::appkit::ToNSString(std::string_view(characters));
    return Send<id(NSUInteger, Point, NSUInteger, double, NSInteger, id, id, id, BOOL, unsigned short)>(
        CachedClass<"NSEvent">(),
        Sel<"keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:"
            "charactersIgnoringModifiers:isARepeat:keyCode:">(),
        NSUInteger{10}, Point{}, modifiers, 0.0, 0, nullptr, text.Get(), text.Get(), NO, static_cast<unsigned short>(0));
}

constexpr NSUInteger kCommand = 16ul << 16;

bool EnabledNow(id menu, const std::string& title) {
    Send<void>(menu, Sel<"update">());
    return Send<BOOL>(Send<id(NSInteger)>(menu, Sel<"itemAtIndex:">(), IndexOf(menu, title)), Sel<"isEnabled">());
}

template <class Kind = MenuItem>
Ref<Kind> Item(const char* name, const char* text, const char* shortcut = "") {
    auto item = New<Kind>();
    item->SetName(name);
    item->SetAutoEnable(true);
    item->SetText(text);
    item->SetVisible(true);
    if (*shortcut != '\0') item->SetKeyboardShortcut(shortcut);
    return item;
}

// The application's bar: Edit and Help, the About, Preferences and Quit
// items appended to Help.
Ref<MenuBar> AppLikeBar() {
    auto bar = New<MenuBar>();
    auto edit = Item("Edit", "Edit");
    edit->SetAutoEnable(false);
    bar->Append(edit);
    for (const auto& item : {Item("EditCut", "Cut", "Cmd+X"), Item("EditCopy", "Copy", "Cmd+C"),
                             Item("EditPaste", "Paste", "Cmd+V"), Item("EditClear", "Clear"),
                             Item("EditSeparator", "-"), Item("EditSelectAll", "Select all", "Cmd+A")}) {
        bar->Child("Edit")->Append(item);
    }
    auto help = Item("Help", "Help");
    help->SetAutoEnable(false);
    bar->Append(help);
    bar->Child("Help")->Append(Item("HelpWebsite", "Go to the website..."));
    bar->Child("Help")->Append(Item("HelpContact", "Contact us..."));
    bar->Child("Help")->Append(Item("HelpDocumentation", "Read the documentation..."));
    bar->Child("Help")->Append(Item("HelpTranslate", "Translate into another language..."));
    bar->Child("Help")->Append(Item("HelpSeparator", "-"));
    bar->Child("Help")->Append(Item<AppleMenuItem>("AppleAbout", "About..."));
    bar->Child("Help")->Append(Item<PrefsMenuItem>("ApplePreferences", "Preferences..."));
    bar->Child("Help")->Append(Item<QuitMenuItem>("AppleQuit", "Quit"));
    return bar;
}

class MenuTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        bar_ = AppLikeBar();
        bar_->Install();
        main_ = Send<id>(framework::appkit::SharedApplication(), Sel<"mainMenu">());
    }
    void TearDown() override {
        framework::RemoveAllMenuHandlers();
        GuiTest::TearDown();
    }
    id AppMenu() const { return Send<id>(Send<id(NSInteger)>(main_, Sel<"itemAtIndex:">(), 0), Sel<"submenu">()); }

    Ref<MenuBar> bar_;
    id main_ = nullptr;
};

TEST_F(MenuTest, TheBarIsTheMainMenuWithTheKindsInTheApplicationMenu) {
    EXPECT_EQ(main_, bar_->SubmenuHandle());
    EXPECT_EQ(MenuBar::Current(), bar_);
    // GNUstep's application menu first, then the bar's menus in order.
    const auto titles = Titles(main_);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[1], "Edit");
    EXPECT_EQ(titles[2], "Help");
    EXPECT_THAT(Titles(AppMenu()), ElementsAre("About...", "-", "Preferences...", "-", "Quit"));
    EXPECT_THAT(Titles(Submenu(main_, "Edit")), ElementsAre("Cut", "Copy", "Paste", "Clear", "-", "Select all"));
    // The kinds left Help, and with them the line that stood before them.
    EXPECT_THAT(Titles(Submenu(main_, "Help")), ElementsAre("Go to the website...", "Contact us...",
                                                             "Read the documentation...",
                                                             "Translate into another language..."));
    // The framework's tree is as the program built it.
    EXPECT_EQ(bar_->Child("Help")->Count(), 8);
    EXPECT_EQ(bar_->FindItem("AppleQuit")->Parent(), bar_->Child("Help"));
    EXPECT_TRUE(bar_->FindItem("EditSeparator")->IsSeparator());
    // GNUstep reads the menu style the framework chose.
    id defaults = Send<id>(CachedClass<"NSUserDefaults">(), Sel<"standardUserDefaults">());
    const auto key = framework::appkit::ToNSString(std::string_view("NSMenuInterfaceStyle"));
    EXPECT_EQ(framework::appkit::FromNSString(Send<id(id)>(defaults, Sel<"stringForKey:">(), key.Get())).ToUTF8(),
              "NSMacintoshInterfaceStyle");
}

TEST_F(MenuTest, HandlersAreReachedThroughTheItemsActions) {
    std::vector<std::string> calls;
    for (const char* name : {"HelpDocumentation", "AppleAbout", "HelpTranslate", "AppleQuit", "HelpContact",
                             "HelpWebsite", "ApplePreferences"}) {
        framework::AddMenuHandler(name, [&calls, name] {
            calls.push_back(name);
            return true;
        });
    }
    Choose(Submenu(main_, "Help"), "Go to the website...");
    Choose(Submenu(main_, "Help"), "Read the documentation...");
    Choose(AppMenu(), "About...");
    Choose(AppMenu(), "Preferences...");
    Choose(AppMenu(), "Quit");
    EXPECT_THAT(calls, ElementsAre("HelpWebsite", "HelpDocumentation", "AppleAbout", "ApplePreferences", "AppleQuit"));
    // Names are matched ignoring case; a later binding replaces the first.
    framework::AddMenuHandler("helpwebsite", [&] {
        calls.push_back("again");
        return true;
    });
    Choose(Submenu(main_, "Help"), "Go to the website...");
    EXPECT_EQ(calls.back(), "again");
}

TEST_F(MenuTest, ShortcutsReachTheHandlersWithTheCommandKey) {
    int cuts = 0;
    framework::AddMenuHandler("EditCut", [&] {
        ++cuts;
        return true;
    });
    id item = bar_->FindItem("EditCut")->Handle();
    EXPECT_EQ(Title(item), "Cut");
    EXPECT_EQ(framework::appkit::FromNSString(Send<id>(item, Sel<"keyEquivalent">())).ToUTF8(), "x");
    constexpr NSUInteger kShift = 2ul << 16;
    EXPECT_EQ(Send<NSUInteger>(item, Sel<"keyEquivalentModifierMask">()), kCommand);

    EXPECT_TRUE(Send<BOOL(id)>(main_, Sel<"performKeyEquivalent:">(), keyEvent("x", kCommand)));
    EXPECT_EQ(cuts, 1);
    EXPECT_FALSE(Send<BOOL(id)>(main_, Sel<"performKeyEquivalent:">(), keyEvent("x", 0)));
    EXPECT_EQ(cuts, 1);

    // A shortcut with Shift, and one with a function key.
    auto redo = Item("EditRedo", "Redo", "Cmd+Shift+Z");
    bar_->Child("Edit")->Append(redo);
    EXPECT_EQ(Send<NSUInteger>(redo->Handle(), Sel<"keyEquivalentModifierMask">()), kCommand | kShift);
    EXPECT_EQ(framework::appkit::FromNSString(Send<id>(redo->Handle(), Sel<"keyEquivalent">())).ToUTF8(), "z");
    redo->SetKeyboardShortcut("F5");
    EXPECT_EQ(framework::appkit::FromNSString(Send<id>(redo->Handle(), Sel<"keyEquivalent">())).ToUTF8(),
              "\xEF\x9C\x88");  // NSF5FunctionKey, U+F708
    EXPECT_EQ(Send<NSUInteger>(redo->Handle(), Sel<"keyEquivalentModifierMask">()), 0u);
    redo->SetKeyboardShortcut("Cmd++");
    EXPECT_EQ(framework::appkit::FromNSString(Send<id>(redo->Handle(), Sel<"keyEquivalent">())).ToUTF8(), "+");
    // What cannot be read is refused, and the shortcut stays.
    for (const char* bad : {"Cmd+Foo", "Hyper+X", "Cmd+", "XY"}) {
        EXPECT_THROW(redo->SetKeyboardShortcut(bad), framework::InvalidArgumentException) << bad;
    }
    EXPECT_EQ(redo->KeyboardShortcut().ToUTF8(), "Cmd++");
    redo->SetKeyboardShortcut("");
    EXPECT_EQ(framework::appkit::FromNSString(Send<id>(redo->Handle(), Sel<"keyEquivalent">())).ToUTF8(), "");
}

// A first program builds and installs its bar from local variables and
// keeps nothing of it: the bar is the application's until another is
// installed, and its items and shortcuts reach their handlers (they did
// nothing once the variables went, while the bar still showed them).
TEST_F(MenuTest, ABarInstalledFromLocalVariablesIsHeldUntilReplaced) {
    std::vector<std::string> calls;
    framework::AddMenuHandler("FileOpen", [&calls] {
        calls.push_back("FileOpen");
        return true;
    });
    framework::WeakRef<MenuBar> installed;
    {
        auto bar = New<MenuBar>();
        bar->Append(Item("File", "File"));
        bar->Child("File")->Append(Item("FileOpen", "Open", "Cmd+O"));
        auto quit = Item<QuitMenuItem>("FileQuit", "Quit", "Cmd+Q");
        quit->SetActionHandler([&calls](MenuItem&) {
            calls.push_back("FileQuit");
            return true;
        });
        bar->Child("File")->Append(quit);
        bar->Install();
        installed = bar;
    }
    ASSERT_FALSE(MenuBar::Current().IsNil());
    EXPECT_EQ(MenuBar::Current(), installed.Value());
    id main = Send<id>(framework::appkit::SharedApplication(), Sel<"mainMenu">());
    EXPECT_EQ(main, MenuBar::Current()->SubmenuHandle());
    Choose(Submenu(main, "File"), "Open");
    id appMenu = Send<id>(Send<id(NSInteger)>(main, Sel<"itemAtIndex:">(), 0), Sel<"submenu">());
    Choose(appMenu, "Quit");
    EXPECT_TRUE(Send<BOOL(id)>(main, Sel<"performKeyEquivalent:">(), keyEvent("o", kCommand)));
    EXPECT_TRUE(Send<BOOL(id)>(main, Sel<"performKeyEquivalent:">(), keyEvent("q", kCommand)));
    EXPECT_THAT(calls, ElementsAre("FileOpen", "FileQuit", "FileOpen", "FileQuit"));
    // Replaced, it goes.
    bar_->Install();
    EXPECT_EQ(MenuBar::Current(), bar_);
    EXPECT_TRUE(installed.Value().IsNil());
}

TEST_F(MenuTest, EditItemsSendTheirCommandsToTheFocusedText) {
    const auto window = New<guitest::RecordingWindow>();
    const auto area = window->AddControl<framework::TextArea>("Notes");
    area->SetBounds(10, 10, 300, 100);
    window->Show();
    ASSERT_TRUE(Send<BOOL>(window->Handle(), Sel<"isKeyWindow">()));
    id edit = Submenu(main_, "Edit");
    // Nothing takes the commands yet.
    Send<void(id)>(window->Handle(), Sel<"makeFirstResponder:">(), nullptr);
    EXPECT_FALSE(EnabledNow(edit, "Select all"));

    area->SetText("some text");
    Send<void(id)>(window->Handle(), Sel<"makeFirstResponder:">(), area->TextView());
    EXPECT_TRUE(EnabledNow(edit, "Select all"));
    Choose(edit, "Select all");
    struct Range {
        NSUInteger location, length;
    };
    const auto range = Send<Range>(area->TextView(), Sel<"selectedRange">());
    EXPECT_EQ(range.location, 0u);
    EXPECT_EQ(range.length, 9u);
    Choose(edit, "Clear");
    EXPECT_EQ(area->Text().ToUTF8(), "");
    // A handler bound to an editing command takes it over.
    area->SetText("kept");
    int clears = 0;
    framework::AddMenuHandler("EditClear", [&] {
        ++clears;
        return true;
    });
    Choose(edit, "Select all");
    Choose(edit, "Clear");
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(area->Text().ToUTF8(), "kept");
    // A handler that answers False passes the command on.
    framework::AddMenuHandler("EditClear", [&] {
        ++clears;
        return false;
    });
    Choose(edit, "Clear");
    EXPECT_EQ(clears, 2);
    EXPECT_EQ(area->Text().ToUTF8(), "");
}

TEST_F(MenuTest, EnablingFollowsAutoEnableAndEnabled) {
    id help = Submenu(main_, "Help");
    EXPECT_TRUE(EnabledNow(help, "Contact us..."));
    const auto contact = bar_->FindItem("HelpContact");
    contact->SetAutoEnable(false);
    contact->SetEnabled(false);
    EXPECT_FALSE(EnabledNow(help, "Contact us..."));
    contact->SetEnabled(true);
    EXPECT_TRUE(EnabledNow(help, "Contact us..."));
    // The menus of the bar stay enabled.
    EXPECT_TRUE(EnabledNow(main_, "Help"));
}

TEST_F(MenuTest, HiddenItemsLeaveTheMenuAndComeBackInTheirPlace) {
    id help = Submenu(main_, "Help");
    bar_->FindItem("HelpContact")->SetVisible(false);
    EXPECT_THAT(Titles(help), ElementsAre("Go to the website...", "Read the documentation...",
                                          "Translate into another language..."));
    bar_->FindItem("HelpContact")->SetVisible(true);
    EXPECT_EQ(Titles(help).at(1), "Contact us...");
    bar_->FindItem("ApplePreferences")->SetVisible(false);
    EXPECT_THAT(Titles(AppMenu()), ElementsAre("About...", "-", "Quit"));
    // An item that becomes a separator, and back.
    const auto website = bar_->FindItem("HelpWebsite");
    website->SetText("-");
    EXPECT_THAT(Titles(help), ElementsAre("Contact us...", "Read the documentation...",
                                          "Translate into another language..."))
        << "a separator at the top is not shown";
    website->SetText("Website");
    EXPECT_EQ(Titles(help).at(0), "Website");
    // Removing and inserting.
    bar_->Child("Help")->Remove(0);
    EXPECT_FALSE(website->Parent());
    bar_->Child("Help")->Insert(1, website);
    EXPECT_EQ(Titles(help).at(1), "Website");
    EXPECT_THROW(bar_->Child("Help")->Append(website), framework::InvalidArgumentException);
    EXPECT_THROW(bar_->Child("Help")->Insert(99, Item("X", "X")), framework::OutOfBoundsException);
    EXPECT_THROW(website->Append(bar_->Child("Help")), framework::InvalidArgumentException);
}

// A menu whose items all went to the application menu would show empty
// and grey in the bar: it is left out, and comes back in its place once it
// holds an item of its own again, whichever change does it.
TEST_F(MenuTest, AMenuEmptiedByTheApplicationMenuLeavesTheBar) {
    const auto help = bar_->Child("Help");
    for (const char* name : {"HelpWebsite", "HelpContact", "HelpDocumentation", "HelpTranslate"}) {
        bar_->FindItem(name)->SetVisible(false);
    }
    EXPECT_EQ(Titles(main_).size(), 2u);
    EXPECT_EQ(IndexOf(main_, "Help"), -1) << "only a line and the kinds are left";
    EXPECT_THAT(Titles(AppMenu()), ElementsAre("About...", "-", "Preferences...", "-", "Quit"));
    bar_->FindItem("HelpContact")->SetVisible(true);
    EXPECT_EQ(IndexOf(main_, "Help"), 2);
    EXPECT_THAT(Titles(Submenu(main_, "Help")), ElementsAre("Contact us..."));
    help->Remove(help->Count() - 1);  // Quit
    bar_->FindItem("HelpContact")->SetVisible(false);
    EXPECT_EQ(IndexOf(main_, "Help"), -1);
    help->Insert(0, Item("HelpNews", "News"));
    EXPECT_EQ(IndexOf(main_, "Help"), 2);
    // Between two menus of the bar, made with the kinds only from the start.
    const auto bar = New<MenuBar>();
    bar->Append(Item("File", "File"));
    bar->Child("File")->Append(Item("FileOpen", "Open"));
    bar->Append(Item("Help", "Help"));
    bar->Child("Help")->Append(Item<AppleMenuItem>("AppleAbout", "About..."));
    bar->Child("Help")->Append(Item<QuitMenuItem>("AppleQuit", "Quit"));
    bar->Append(Item("Window", "Window"));
    bar->Child("Window")->Append(Item("WindowZoom", "Zoom"));
    bar->Install();
    id main = Send<id>(framework::appkit::SharedApplication(), Sel<"mainMenu">());
    const auto titles = Titles(main);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[1], "File");
    EXPECT_EQ(titles[2], "Window");
    bar->Child("Help")->Append(Item("HelpIndex", "Index"));
    EXPECT_EQ(Titles(main).at(2), "Help");
    bar_->Install();
}

// A menu filled child by child shows, after each change, what its children
// say: no separator line first, last or next to another, hidden children
// left out, and an item that the platform's menu holds of its own kept
// before the children's.
TEST_F(MenuTest, AMenuFilledChildByChildFollowsItsChildren) {
    const auto top = Item("Fill", "Fill");
    bar_->Append(top);
    top->Append(Item("First", "First"));
    const id menu = top->SubmenuHandle();
    ASSERT_NE(menu, nullptr);
    const auto title = framework::appkit::ToNSString(std::string_view("Own"));
    const auto none = framework::appkit::ToNSString(std::string_view(""));
    Send<id(id, SEL, id)>(menu, Sel<"addItemWithTitle:action:keyEquivalent:">(), title.Get(), nullptr, none.Get());
    struct Step {
        const char* text;
        bool visible;
        std::vector<std::string> titles;
    };
    const Step steps[] = {
        {"-", true, {"Own", "First"}},
        {"-", true, {"Own", "First"}},
        {"Second", true, {"Own", "First", "-", "Second"}},
        {"Hidden", false, {"Own", "First", "-", "Second"}},
        {"Third", true, {"Own", "First", "-", "Second", "Third"}},
        {"-", false, {"Own", "First", "-", "Second", "Third"}},
        {"Fourth", true, {"Own", "First", "-", "Second", "Third", "Fourth"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.text) + (step.visible ? "" : " (hidden)"));
        const auto child = Item(step.text, step.text);
        child->SetVisible(step.visible);
        top->Append(child);
        EXPECT_EQ(Titles(menu), step.titles);
    }
    // A hidden child shown again, and a child taken out, in their places.
    top->Child("Hidden")->SetVisible(true);
    EXPECT_THAT(Titles(menu), ElementsAre("Own", "First", "-", "Second", "Hidden", "Third", "Fourth"));
    top->Remove(0);
    EXPECT_THAT(Titles(menu), ElementsAre("Own", "Second", "Hidden", "Third", "Fourth"));
    top->Remove(top->Count() - 1);
    EXPECT_THAT(Titles(menu), ElementsAre("Own", "Second", "Hidden", "Third"));
}

TEST_F(MenuTest, AFailingHandlerIsReportedAndTheMenuGoesOn) {
    framework::AddMenuHandler("HelpWebsite", []() -> bool { throw framework::IOException("no browser"); });
    Choose(Submenu(main_, "Help"), "Go to the website...");
    EXPECT_EQ(TakeOnlyFailureMessage(), "no browser");
    int calls = 0;
    framework::AddMenuHandler("HelpContact", [&] {
        ++calls;
        return true;
    });
    Choose(Submenu(main_, "Help"), "Contact us...");
    EXPECT_EQ(calls, 1);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
