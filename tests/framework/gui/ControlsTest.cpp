// Push buttons, check boxes, container controls and text areas in a window,
// driven by clicks and keys sent through the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Gui2Support.h"
#include "GuiTestSupport.h"
#include "TestWindows.h"
#include "framework/gui/CheckBox.h"
#include "framework/gui/ContainerControl.h"
#include "framework/gui/PushButton.h"
#include "framework/gui/TextArea.h"
#include "platform/objc/AutoreleasePool.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::CheckBox;
using framework::ContainerControl;
using framework::New;
using framework::PushButton;
using framework::Ref;
using framework::TextArea;
using framework::appkit::NSInteger;
using framework::appkit::Rect;
using guitest::GuiTest;
using guitest::RecordingWindow;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;
using ::testing::ElementsAre;

class ControlsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        window_ = New<RecordingWindow>();
    }
    Ref<RecordingWindow> window_;
};

// --- push buttons ---

class CountingButton : public PushButton {
public:
    void Event_Open() override { ++opens; }
    void Event_Action() override {
        ++presses;
        PushButton::Event_Action();
    }
    int opens = 0;
    int presses = 0;
};

TEST_F(ControlsTest, AClickOnAPushButtonRaisesItsActionOnce) {
    const auto ok = window_->AddControl<CountingButton>("OKPushButton");
    ok->SetBounds(200, 280, 80, 24);
    ok->SetCaption("OK");
    std::vector<std::string> seen;
    ok->SetActionHandler([&](PushButton& b) { seen.push_back(b.Caption().ToUTF8()); });
    window_->Show();
    EXPECT_EQ(ok->opens, 1);

    guitest::Click(*window_, 240, 292);
    EXPECT_EQ(ok->presses, 1);
    EXPECT_THAT(seen, ElementsAre("OK"));
    // A click beside the button is not one on it.
    guitest::Click(*window_, 150, 292);
    EXPECT_EQ(ok->presses, 1);
    // Nor is a click on a disabled button; Push leaves it alone too.
    ok->SetEnabled(false);
    guitest::Click(*window_, 240, 292);
    ok->Push();
    EXPECT_EQ(ok->presses, 1);
    ok->SetEnabled(true);
    ok->Push();
    EXPECT_EQ(ok->presses, 2);
    window_->Refresh();
    EXPECT_EQ(ok->opens, 1);
}

// Outside the tests' own pool: a window and its controls may go where the
// thread holds none of the project's pools (an application object that a
// static keeps until the program ends). Taking a shown button's view out of
// its window autoreleases (GNUstep recomputes the view's coordinates); what
// the window's and the button's ends autorelease goes with them, nothing is
// left in the thread's current pool (at the program's end, no pool at all).
TEST(ControlsOutsideAPool, AWindowAndItsButtonLeaveNothingAutoreleased) {
    ASSERT_EQ(platform::objc::AutoreleasePool::Depth(), 0);
    auto window = New<RecordingWindow>();
    {
        const auto ok = window->AddControl<PushButton>("OKPushButton");
        ok->SetBounds(200, 280, 80, 24);
        ok->SetCaption("OK");
    }
    window->Show();
    Send<void>(window->Handle(), Sel<"display">());
    window->Close();
    const id current = Send<id>(CachedClass<"NSAutoreleasePool">(), Sel<"currentPool">());
    ASSERT_NE(current, nullptr);  // the thread's standing pool
    const unsigned held = Send<unsigned>(current, Sel<"autoreleaseCount">());
    window = nullptr;
    EXPECT_EQ(Send<unsigned>(current, Sel<"autoreleaseCount">()), held);
}

TEST_F(ControlsTest, ReturnPressesTheDefaultButtonAndEscapeTheCancelButton) {
    const auto ok = window_->AddControl<CountingButton>("OK");
    ok->SetBounds(200, 280, 80, 24);
    ok->SetCaption("OK");
    const auto cancel = window_->AddControl<CountingButton>("Cancel");
    cancel->SetBounds(110, 280, 80, 24);
    cancel->SetCaption("Cancel");
    window_->Show();

    guitest::PressKey(*window_, "\r");
    EXPECT_EQ(ok->presses, 0) << "no default button yet";
    ok->SetDefault(true);
    cancel->SetCancel(true);
    EXPECT_TRUE(ok->Default());
    EXPECT_TRUE(cancel->Cancel());
    guitest::PressKey(*window_, "\r");
    EXPECT_EQ(ok->presses, 1);
    EXPECT_EQ(cancel->presses, 0);
    guitest::PressKey(*window_, "\x1b");
    EXPECT_EQ(cancel->presses, 1);
    EXPECT_EQ(ok->presses, 1) << "Escape does not press the default button";
}

TEST_F(ControlsTest, PushButtonCaptionAndFontReachTheButton) {
    const auto button = window_->AddControl<PushButton>("B");
    button->SetCaption("Größer");
    button->SetTextSize(12);
    button->SetBold(true);
    EXPECT_EQ(button->Caption().Bytes(), "Größer");
    EXPECT_EQ(framework::appkit::FromNSString(Send<id>(button->Handle(), Sel<"title">())).Bytes(), "Größer");
    EXPECT_EQ(Send<double>(Send<id>(button->Handle(), Sel<"font">()), Sel<"pointSize">()), 12.0);
}

// --- check boxes ---

class RecordingBox : public CheckBox {
public:
    void Event_Open() override { values.push_back(std::string("open:") + (Value() ? "1" : "0")); }
    void Event_Action() override { values.push_back(Value() ? "1" : "0"); }
    std::vector<std::string> values;
};

TEST_F(ControlsTest, ClicksAndNewValuesRaiseTheCheckBoxAction) {
    const auto box = window_->AddControl<RecordingBox>("CheckCheckBox");
    box->SetBounds(10, 10, 300, 20);
    box->SetCaption("Automatically check for update at launch.");
    window_->Show();
    EXPECT_FALSE(box->Value());

    guitest::Click(*window_, 12, 20);
    EXPECT_TRUE(box->Value());
    EXPECT_EQ(Send<NSInteger>(box->Handle(), Sel<"state">()), 1);
    guitest::Click(*window_, 12, 20);
    EXPECT_FALSE(box->Value());
    // Setting the value it has raises nothing; another value raises Action.
    box->SetValue(false);
    box->SetValue(true);
    EXPECT_EQ(Send<NSInteger>(box->Handle(), Sel<"state">()), 1);
    box->Push();
    EXPECT_THAT(box->values, ElementsAre("open:0", "1", "0", "1", "0"));
    box->SetEnabled(false);
    guitest::Click(*window_, 12, 20);
    box->Push();
    EXPECT_FALSE(box->Value());
    EXPECT_EQ(box->Caption().Bytes(), "Automatically check for update at launch.");
}

// --- container controls ---

// A panel designed 500 x 20 with one check box over its whole area, locked
// to all four edges, like the preferences panels.
class CheckPanel : public ContainerControl {
public:
    CheckPanel() : ContainerControl(500, 20) {}
    void CreateControls() override {
        check = AddControl<CheckBox>("CheckCheckBox", 0, 0, 500, 20);
        check->SetLocks(true, true, true, true);
        check->SetCaption("Reset the preferences at next launch.");
        made = true;
    }
    void Event_Open() override { ++opens; }
    Ref<CheckBox> check;
    bool made = false;
    int opens = 0;
};

TEST_F(ControlsTest, AContainerBuildsItsControlsAndTheyFollowItsSize) {
    const auto panel = window_->AddControl<CheckPanel>("MainResetPreferencesContainerControl");
    ASSERT_TRUE(panel->made);
    ASSERT_TRUE(panel->check);
    EXPECT_EQ(panel->check->Parent(), panel.Get());
    EXPECT_EQ(window_->ControlNamed("CheckCheckBox"), panel->check);
    panel->SetBounds(10, 50, 300, 30);
    EXPECT_EQ(panel->check->Left(), 10);
    EXPECT_EQ(panel->check->Top(), 50);
    EXPECT_EQ(panel->check->Width(), 300);
    EXPECT_EQ(panel->check->Height(), 30);
    window_->Show();
    EXPECT_EQ(panel->opens, 1);

    // A click on the panel's place reaches its check box.
    guitest::Click(*window_, 14, 65);
    EXPECT_TRUE(panel->check->Value());
    // Hidden and disabled as a whole.
    panel->SetVisible(false);
    EXPECT_TRUE(Send<BOOL>(panel->check->Handle(), Sel<"isHiddenOrHasHiddenAncestor">()));
    panel->SetVisible(true);
    panel->SetEnabled(false);
    EXPECT_FALSE(Send<BOOL>(panel->check->Handle(), Sel<"isEnabled">()));
    guitest::Click(*window_, 14, 65);
    EXPECT_TRUE(panel->check->Value());
}

TEST_F(ControlsTest, AContainerOutsideAWindowHoldsNothing) {
    class Eager : public ContainerControl {
    public:
        Eager() {
            // Before it is in a window there is no place for its controls.
            EXPECT_THROW(AddControl<CheckBox>("Early", 0, 0, 10, 10), framework::UnsupportedOperationException);
        }
    };
    const auto eager = window_->AddControl<Eager>("Eager");
    const auto other = window_->AddControl<CheckBox>("Other");
    EXPECT_THROW(eager->PlaceInPanel(*other, 0, 0, 5, 5), framework::InvalidArgumentException);
}

// --- text areas ---

class EditedArea : public TextArea {
public:
    void Event_TextChange() override { ++changes; }
    int changes = 0;
};

TEST_F(ControlsTest, ATextAreaIsAScrollViewAroundItsTextView) {
    const auto area = window_->AddControl<EditedArea>("Notes");
    area->SetBounds(10, 10, 300, 120);
    window_->Show();
    id scroll = area->Handle();
    ASSERT_TRUE(Send<BOOL(Class)>(scroll, Sel<"isKindOfClass:">(), CachedClass<"NSScrollView">()));
    id text = Send<id>(scroll, Sel<"documentView">());
    ASSERT_TRUE(Send<BOOL(Class)>(text, Sel<"isKindOfClass:">(), CachedClass<"NSTextView">()));
    EXPECT_EQ(text, area->TextView());

    area->SetText("first line\nzweite Zeile ü");
    EXPECT_EQ(framework::appkit::FromNSString(Send<id>(text, Sel<"string">())).Bytes(), "first line\nzweite Zeile ü");
    area->AppendText("\nthird");
    EXPECT_EQ(area->Text().Bytes(), "first line\nzweite Zeile ü\nthird");
    EXPECT_EQ(area->changes, 0) << "the program's own changes raise no TextChange";

    // Typing into it (as the keyboard's text arrives) changes the text.
    Send<void(id)>(window_->Handle(), Sel<"makeFirstResponder:">(), text);
    Send<void(id)>(text, Sel<"selectAll:">(), nullptr);
    const auto typed = framework::appkit::ToNSString(std::string_view("typed"));
    Send<void(id)>(text, Sel<"insertText:">(), typed.Get());
    EXPECT_EQ(area->Text().Bytes(), "typed");
    EXPECT_GE(area->changes, 1);

    // The text view follows the area's width.
    area->SetWidth(200);
    EXPECT_LE(Send<Rect>(text, Sel<"frame">()).size.width, 200.0);

    area->SetReadOnly(true);
    EXPECT_FALSE(Send<BOOL>(text, Sel<"isEditable">()));
    EXPECT_TRUE(Send<BOOL>(text, Sel<"isSelectable">()));
    area->SetReadOnly(false);
    area->SetEnabled(false);
    EXPECT_FALSE(Send<BOOL>(text, Sel<"isEditable">()));
    area->SetEnabled(true);
    EXPECT_TRUE(Send<BOOL>(text, Sel<"isEditable">()));
    area->SetTextSize(15);
    EXPECT_EQ(Send<double>(Send<id>(text, Sel<"font">()), Sel<"pointSize">()), 15.0);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
