// A window manager's close request to each kind of window a program puts on
// the screen, with openbox (which is asked as a pager asks it,
// _NET_CLOSE_WINDOW) and without a window manager (WM_DELETE_WINDOW sent
// as one would). Every window lists WM_DELETE_WINDOW in its WM_PROTOCOLS:
// openbox cuts the whole program's connection for one that does not, and
// the process would end here. A window without a close button takes the
// request as its kind does: a borderless window, a panel without a close
// button and the application's icon stay; a view's full-screen window
// leaves full screen; the window of a modal session answers as its cancel
// button (or its only button; GNUstep's print panel cancels).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../HostedControlSupport.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/windows/NSScreen.h"
#include "cocoa/windows/NSView.h"
#include "cocoa/windows/NSWindow.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/XClient.h"
#include "framework/system/MainThread.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSRect;
using Cocoa::NSView;
using Cocoa::NSWindow;
using framework::New;
using framework::Ref;
using hostedtest::HostedTest;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;

constexpr double kDeadline = 60;

class WindowCloseRequestTest : public HostedTest {
protected:
    void SetUp() override {
        HostedTest::SetUp();
        // As a program has before it takes events: its icon is on the
        // screen from here on.
        static const bool launched = [] {
            Send<void>(framework::appkit::SharedApplication(), "finishLaunching");
            return true;
        }();
        (void)launched;
    }
    void TearDown() override {
        for (const auto& window : made_) window->OrderOut();
        made_.clear();
        HostedTest::TearDown();
    }

    bool Managed() { return !x_.Items(0, "_NET_SUPPORTING_WM_CHECK").empty(); }

    Ref<NSWindow> Shown(NSUInteger style, NSRect content = {{200, 300}, {300, 200}}) {
        auto window = New<NSWindow>(content, style, NSWindow::NSBackingStoreType{2}, false);
        window->SetIsReleasedWhenClosed(false);
        made_.push_back(window);
        window->OrderFront();
        EXPECT_TRUE(PumpUntil([&] { return window->IsVisible(); }, kDeadline));
        return window;
    }

    // Lists the request, as the window manager reads it.
    bool ListsTheRequest(::id window) {
        const auto names = x_.AtomNames(framework::appkit::XWindowOf(window), "WM_PROTOCOLS");
        return std::find(names.begin(), names.end(), "WM_DELETE_WINDOW") != names.end();
    }

    // The close box of the window manager, or without one the message it
    // would send.
    void RequestClose(::id window) {
        const unsigned long xWindow = framework::appkit::XWindowOf(window);
        ASSERT_NE(xWindow, 0UL);
        if (Managed()) {
            constexpr long kPager = 2;
            x_.Message(xWindow, "_NET_CLOSE_WINDOW", {0, kPager, 0, 0, 0});
        } else {
            x_.RequestClose(xWindow);
        }
    }

    // The requests sent so far have been handled: a window with a close
    // button, asked after them, has closed (the window manager and the X
    // server keep their order).
    void AfterTheRequestsSoFar() {
        const auto marker = Shown(0x0F, NSRect{{20, 20}, {120, 80}});
        ASSERT_TRUE(PumpUntil([&] { return ListsTheRequest(marker->id()); }, kDeadline));
        RequestClose(marker->id());
        EXPECT_TRUE(PumpUntil([&] { return !marker->IsVisible(); }, kDeadline));
    }

    // Runs a modal session that `run` starts; once its window shows, the
    // window manager's close request goes to it. Answers what `run`
    // answered, and whether the window listed the request.
    NSInteger CloseTheModalWindow(const std::function<NSInteger()>& run, bool& listed) {
        listed = false;
        auto poll = std::make_shared<std::function<void()>>();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::weak_ptr<std::function<void()>> again = poll;
        *poll = [this, &listed, deadline, again] {
            const ::id window = Send<::id>(framework::appkit::SharedApplication(), "modalWindow");
            const bool ready = window != nullptr && Send<BOOL>(window, "isVisible") != NO && ListsTheRequest(window);
            if (!ready && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (const auto self = again.lock()) framework::MainThread::Post(*self);
                return;
            }
            if (window == nullptr) return;
            listed = ListsTheRequest(window);
            RequestClose(window);
        };
        framework::MainThread::Post(*poll);
        const NSInteger answer = run();
        poll.reset();
        return answer;
    }

    guitest::XClient x_;
    std::vector<Ref<NSWindow>> made_;
};

// The application's icon window, on the screen once launched.
::id IconWindow() {
    const ::id windows = Send<::id>(framework::appkit::SharedApplication(), "windows");
    for (NSUInteger i = 0, n = Send<NSUInteger>(windows, "count"); i < n; ++i) {
        const ::id window = Send<::id(NSUInteger)>(windows, "objectAtIndex:", i);
        if (platform::objc::IsKindOfClassNamed(window, "NSIconWindow") && Send<BOOL>(window, "isVisible") != NO) {
            return window;
        }
    }
    return nullptr;
}

}  // namespace

class WindowsWithoutACloseButton : public WindowCloseRequestTest {
protected:
    void Check() {
        constexpr NSUInteger kBorderless = 0, kTitled = 1;
        const auto borderless = Shown(kBorderless);
        const auto panel = New<NSWindow>(Send<::id(NSRect, NSUInteger, NSUInteger, BOOL)>(
                                             Send<::id>(CachedClass<"NSPanel">(), "alloc"),
                                             "initWithContentRect:styleMask:backing:defer:",
                                             NSRect{{520, 300}, {200, 120}}, kTitled, NSUInteger{2}, NO),
                                         true);
        panel->SetIsReleasedWhenClosed(false);
        made_.push_back(panel);
        panel->OrderFront();
        // A window that had a close button, and none since its style
        // changed while shown.
        const auto restyled = Shown(0x0F, NSRect{{200, 600}, {200, 100}});
        Send<void(NSUInteger)>(restyled->id(), "setStyleMask:", kTitled);
        const ::id icon = IconWindow();
        ASSERT_NE(icon, nullptr) << "the application's icon";
        for (const ::id window : {borderless->id(), panel->id(), restyled->id(), icon}) {
            EXPECT_TRUE(PumpUntil([&] { return ListsTheRequest(window); }, kDeadline))
                << platform::objc::ClassNameChain(window).front();
            RequestClose(window);
        }
        AfterTheRequestsSoFar();
        EXPECT_TRUE(borderless->IsVisible());
        EXPECT_TRUE(panel->IsVisible());
        EXPECT_TRUE(restyled->IsVisible());
        EXPECT_TRUE(Send<BOOL>(icon, "isVisible") != NO);

        // A view in full screen leaves it.
        const auto window = Shown(0x0F);
        const auto view = New<NSView>(NSRect{{10, 10}, {100, 60}});
        window->ContentView()->AddSubview(view);
        ASSERT_TRUE(view->EnterFullScreenModeWithOptions(Cocoa::NSScreen::MainScreen(), Ref<Cocoa::NSDictionary>()));
        const auto full = view->Window();
        ASSERT_TRUE(PumpUntil([&] { return full->IsVisible() && ListsTheRequest(full->id()); }, kDeadline));
        RequestClose(full->id());
        EXPECT_TRUE(PumpUntil([&] { return !view->IsInFullScreenMode(); }, kDeadline));
        EXPECT_EQ(view->Window()->id(), window->id());
        EXPECT_FALSE(full->IsVisible());
    }
};

TEST_F(WindowsWithoutACloseButton, TakeTheCloseRequestAsTheirKindDoes) {
    ASSERT_TRUE(Managed());
    Check();
}

TEST_F(WindowsWithoutACloseButton, TakeTheCloseRequestAsTheirKindDoesWithoutAWindowManager) {
    ASSERT_FALSE(Managed());
    Check();
}

class ModalWindows : public WindowCloseRequestTest {
protected:
    void Check() {
        constexpr NSInteger kFirstButton = 1000, kCancelled = 0;  // NSCancelButton
        // An alert of one button answers as that button.
        bool listed = false;
        const NSInteger alertAnswer = CloseTheModalWindow(
            [] {
                const ::id alert = Send<::id>(Send<::id>(CachedClass<"NSAlert">(), "alloc"), "init");
                Send<void(::id)>(alert, "setMessageText:", platform::objc::MakeString("One button").Get());
                Send<::id(::id)>(alert, "addButtonWithTitle:", platform::objc::MakeString("OK").Get());
                const NSInteger answer = Send<NSInteger>(alert, "runModal");
                Send<void>(alert, "release");
                return answer;
            },
            listed);
        EXPECT_TRUE(listed);
        EXPECT_EQ(alertAnswer, kFirstButton);

        // GNUstep's print panel answers as its Cancel button. (Its print
        // operation takes it off the screen; its runModal leaves that to
        // the caller.)
        const ::id printPanel = Send<::id>(CachedClass<"NSPrintPanel">(), "printPanel");
        const NSInteger printAnswer = CloseTheModalWindow([&] { return Send<NSInteger>(printPanel, "runModal"); },
                                                          listed);
        Send<void(::id)>(printPanel, "orderOut:", nullptr);
        EXPECT_TRUE(listed);
        EXPECT_EQ(printAnswer, kCancelled);
        EXPECT_EQ(Send<::id>(framework::appkit::SharedApplication(), "modalWindow"), nullptr);
    }
};

TEST_F(ModalWindows, AnswerTheCloseRequestAsCancelled) {
    ASSERT_TRUE(Managed());
    Check();
}

TEST_F(ModalWindows, AnswerTheCloseRequestAsCancelledWithoutAWindowManager) {
    ASSERT_FALSE(Managed());
    Check();
}

}  // namespace HOSTBIND_TEST_UNIT
