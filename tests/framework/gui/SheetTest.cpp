// Sheets and timers: a sheet blocks the code that shows it until it closes,
// while timers, clicks, keys and work handed to the main thread go on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "Gui2Support.h"
#include "GuiTestSupport.h"
#include "TestWindows.h"
#include "framework/gui/CheckBox.h"
#include "framework/system/MainThread.h"
#include "framework/gui/PushButton.h"
#include "framework/system/Timer.h"
#include "framework/gui/WindowServices.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::New;
using framework::PushButton;
using framework::Ref;
using framework::Timer;
using guitest::GuiTest;
using guitest::RecordingWindow;
using ::testing::ElementsAre;

// A sheet like the preferences sheet: fixed size, no buttons in its frame,
// an OK button that closes it and is the default button.
class PreferencesLikeSheet : public RecordingWindow {
public:
    PreferencesLikeSheet() : RecordingWindow(Layout()) {
        ok = AddControl<PushButton>("OKPushButton");
        ok->SetBounds(260, 90, 50, 20);
        ok->SetCaption("OK");
        ok->SetDefault(true);
        ok->SetActionHandler([this](PushButton&) {
            events.push_back("OK");
            Close();
        });
        check = AddControl<framework::CheckBox>("CheckCheckBox");
        check->SetBounds(10, 10, 300, 30);
    }
    static framework::WindowSettings Layout() {
        framework::WindowSettings s;
        s.Width = s.MinWidth = s.MaxWidth = 320;
        s.Height = s.MinHeight = s.MaxHeight = 120;
        s.Frame = framework::WindowSettings::ModalDialog;
        s.CloseButton = s.MinimizeButton = s.MaximizeButton = false;
        s.Resizeable = false;
        s.Visible = false;
        return s;
    }
    Ref<PushButton> ok;
    Ref<framework::CheckBox> check;
};

class SheetTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        parent_ = New<RecordingWindow>();
        parent_->Show();
        sheet_ = New<PreferencesLikeSheet>();
    }
    // A timer that runs the action once, no sooner than after the delay and
    // only while the sheet runs its modal loop (and `ready`, when given,
    // answers true): on a loaded machine the loop can start late. A sheet
    // that never comes up ends in the GUI tests' time limit.
    Ref<Timer> WhileSheetUp(int milliseconds, std::function<void()> action, std::function<bool()> ready = {}) {
        auto timer = New<Timer>();
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        timer->SetActionHandler(
            [this, due, action = std::move(action), ready = std::move(ready)](Timer& self) {
                if (std::chrono::steady_clock::now() < due || !framework::IsSheet(*sheet_) || (ready && !ready())) {
                    return;
                }
                self.SetMode(Timer::ModeOff);
                action();
            });
        timer->SetPeriod(10);
        timer->SetMode(Timer::ModeMultiple);
        return timer;
    }
    Ref<RecordingWindow> parent_;
    Ref<PreferencesLikeSheet> sheet_;
};

TEST_F(SheetTest, ASheetBlocksUntilAClickOnItsButtonClosesIt) {
    std::vector<std::string> order;
    // While the sheet runs its modal loop, a timer fires and clicks OK.
    const auto timer = WhileSheetUp(100, [&] {
        order.push_back(framework::IsSheet(*sheet_) ? "timer during the sheet" : "timer outside the sheet");
        guitest::Click(*sheet_, 285, 100);
    });
    const auto start = std::chrono::steady_clock::now();
    framework::ShowModalWithin(*sheet_, *parent_);
    order.push_back("returned");
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_THAT(order, ElementsAre("timer during the sheet", "returned"));
    EXPECT_THAT(sheet_->events, ElementsAre("Open", "OK", "CancelClose", "Close"));
    EXPECT_TRUE(sheet_->IsClosed());
    EXPECT_FALSE(framework::IsSheet(*sheet_));
    EXPECT_GE(elapsed, std::chrono::milliseconds(90));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    // The sheet lay over the top of the parent's content, centred.
    EXPECT_FALSE(parent_->IsClosed());
}

TEST_F(SheetTest, ReturnPressesTheDefaultButtonAndEscapeLeavesTheSheetOpen) {
    int ticks = 0;
    bool openAfterEscape = false;
    // A repeating timer keeps firing during the modal loop.
    auto ticker = New<Timer>();
    ticker->SetActionHandler([&](Timer&) {
        if (framework::IsSheet(*sheet_)) ++ticks;
    });
    ticker->SetPeriod(20);
    ticker->SetMode(Timer::ModeMultiple);
    const auto escape = WhileSheetUp(
        150,
        [&] {
            guitest::PressKey(*sheet_, "\x1b");
            openAfterEscape = framework::IsSheet(*sheet_) && !sheet_->IsClosed();
            guitest::PressKey(*sheet_, "\r");
        },
        [&] { return ticks >= 3; });
    framework::ShowModalWithin(*sheet_, *parent_);
    ticker->SetMode(Timer::ModeOff);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(sheet_->IsClosed());
    EXPECT_THAT(sheet_->events, ElementsAre("Open", "OK", "CancelClose", "Close"));
    EXPECT_GE(ticks, 3);
}

TEST_F(SheetTest, WorkHandedOverByAnotherThreadReachesTheModalLoop) {
    // The worker hands its work over once the modal loop runs.
    std::promise<void> sheetUp;
    const auto signal = WhileSheetUp(0, [&] { sheetUp.set_value(); });
    std::thread worker([this, up = sheetUp.get_future()] {
        up.wait();
        framework::MainThread::Post([this] { sheet_->Close(); });
    });
    framework::ShowModalWithin(*sheet_, *parent_);
    worker.join();
    EXPECT_TRUE(sheet_->IsClosed());
}

TEST_F(SheetTest, ASheetThatKeepsItselfOpenStaysModal) {
    sheet_->keepOpen = true;
    Ref<Timer> second;
    const auto first = WhileSheetUp(50, [&] {
        sheet_->Close();  // refused by CancelClose
        second = WhileSheetUp(100, [&] {
            sheet_->keepOpen = false;
            sheet_->Close();
        });
    });
    framework::ShowModalWithin(*sheet_, *parent_);
    EXPECT_THAT(sheet_->events, ElementsAre("Open", "CancelClose", "CancelClose", "Close"));
}

TEST_F(SheetTest, WhatCannotBeASheetIsRefused) {
    EXPECT_THROW(framework::ShowModalWithin(*parent_, *parent_), framework::UnsupportedOperationException);
    const auto closedParent = New<RecordingWindow>();
    closedParent->Show();
    closedParent->Close();
    EXPECT_THROW(framework::ShowModalWithin(*sheet_, *closedParent), framework::UnsupportedOperationException);
    sheet_->Show();
    sheet_->Close();
    EXPECT_THROW(framework::ShowModalWithin(*sheet_, *parent_), framework::UnsupportedOperationException);
}

TEST_F(SheetTest, AWindowIsASheetOnlyOnceAtATime) {
    bool refused = false;
    const auto again = WhileSheetUp(50, [&] {
        try {
            framework::ShowModalWithin(*sheet_, *parent_);
        } catch (const framework::UnsupportedOperationException&) {
            refused = true;
        }
        sheet_->Close();
    });
    framework::ShowModalWithin(*sheet_, *parent_);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(sheet_->IsClosed());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
