// Screens, mouse cursors over controls (the X pointer moved for real), the
// borderless window with a backdrop picture, a window's alpha read back from
// the X server, and the window list.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>

#include "Gui2Support.h"
#include "GuiTestSupport.h"
#include "TestWindows.h"
#include "framework/gui/Graphics.h"
#include "framework/gui/Label.h"
#include "framework/gui/MouseCursor.h"
#include "framework/gui/Screen.h"
#include "framework/gui/WindowServices.h"
#include "support/SuiteLocks.h"
#include "support/TestOutput.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::Color;
using framework::Cursors::FingerPointer;
using framework::Cursors::StandardPointer;
using framework::Label;
using framework::MouseCursor;
using framework::New;
using framework::Picture;
using framework::Ref;
using framework::Screen;
using guitest::GuiTest;
using guitest::RecordingWindow;
using platform::objc::Sel;
using platform::objc::Send;

class WindowServicesTest : public GuiTest {};

TEST_F(WindowServicesTest, TheScreenIsTheXServersScreen) {
    const auto x = guitest::XScreenInfo();
    ASSERT_EQ(Screen::Count(), x.count);
    ASSERT_EQ(framework::ScreenCount(), Screen::Count());
    const auto screen = Screen::At(0);
    EXPECT_EQ(screen->Left(), 0);
    EXPECT_EQ(screen->Top(), 0);
    EXPECT_EQ(screen->Width(), x.width);
    EXPECT_EQ(screen->Height(), x.height);
    EXPECT_EQ(screen->Depth(), 24);
    // The available area lies within the screen.
    EXPECT_GE(screen->AvailableLeft(), 0);
    EXPECT_GE(screen->AvailableTop(), 0);
    EXPECT_GT(screen->AvailableWidth(), 0);
    EXPECT_GT(screen->AvailableHeight(), 0);
    EXPECT_LE(screen->AvailableLeft() + screen->AvailableWidth(), screen->Width());
    EXPECT_LE(screen->AvailableTop() + screen->AvailableHeight(), screen->Height());
    EXPECT_THROW(Screen::At(Screen::Count()), framework::OutOfBoundsException);
    EXPECT_THROW(Screen::At(-1), framework::OutOfBoundsException);
}

// A label that behaves like a link: the pointing hand while the mouse is
// over it, set and taken back by its own enter and exit events.
class LinkLabel : public Label {
public:
    void Event_MouseEnter() override { framework::SetMouseCursor(*this, FingerPointer()); }
    void Event_MouseExit() override { framework::SetMouseCursor(*this, StandardPointer()); }
};

// The tests that move the pointer take turns (testsupport::PointerLock) and
// use a window in a corner where no other test puts one.
using testsupport::PointerLock;

class CursorTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        window_ = New<RecordingWindow>();
        window_->SetPosition(900, 650);
        plain_ = window_->AddControl<Label>("Plain");
        plain_->SetBounds(10, 10, 200, 30);
        plain_->SetText("plain");
        link_ = window_->AddControl<LinkLabel>("URLLabel");
        link_->SetBounds(10, 100, 200, 30);
        link_->SetText("www.example.com");
        window_->Show();
        guitest::Pump(0.1);
    }
    // Moves the X pointer over a point of the window's content area.
    void PointAt(int x, int y) { guitest::WarpPointer(window_->Left() + x, window_->Top() + y); }
    bool CursorBecomes(const Ref<MouseCursor>& cursor) {
        const bool ok = guitest::PumpUntil([&] { return *framework::CurrentMouseCursor() == *cursor; }, 3.0);
            return ok;
    }

    PointerLock lock_;
    Ref<RecordingWindow> window_;
    Ref<Label> plain_;
    Ref<LinkLabel> link_;
};

TEST_F(CursorTest, ALabelsCursorShowsWhileTheMouseIsOverIt) {
    framework::SetMouseCursor(*plain_, FingerPointer());
    EXPECT_EQ(framework::MouseCursorOf(*plain_), FingerPointer());
    PointAt(300, 300);
    ASSERT_TRUE(CursorBecomes(StandardPointer()));
    PointAt(50, 25);
    EXPECT_TRUE(CursorBecomes(FingerPointer()));
    PointAt(300, 300);
    EXPECT_TRUE(CursorBecomes(StandardPointer()));
    // The cursor follows the label to its new place.
    plain_->SetBounds(10, 200, 200, 30);
    window_->Refresh();
    PointAt(50, 215);
    EXPECT_TRUE(CursorBecomes(FingerPointer()));
    // Nil gives the label its own cursor back.
    framework::SetMouseCursor(*plain_, nullptr);
    EXPECT_FALSE(framework::MouseCursorOf(*plain_));
    PointAt(300, 300);
    PointAt(52, 216);
    EXPECT_TRUE(CursorBecomes(StandardPointer()));
}

TEST_F(CursorTest, ALinkSetsThePointingHandOnEnterAndTheArrowOnExit) {
    PointAt(300, 300);
    PointAt(60, 115);
    EXPECT_TRUE(CursorBecomes(FingerPointer()));
    PointAt(300, 300);
    EXPECT_TRUE(CursorBecomes(StandardPointer()));
}

TEST_F(WindowServicesTest, ABorderlessWindowShowsItsBackdropBehindItsControls) {
    framework::WindowSettings settings;
    settings.Width = settings.MinWidth = settings.MaxWidth = 300;
    settings.Height = settings.MinHeight = settings.MaxHeight = 100;
    settings.Frame = framework::WindowSettings::PlainBox;
    settings.CloseButton = settings.MinimizeButton = settings.MaximizeButton = false;
    settings.Resizeable = false;
    settings.Visible = false;
    const auto window = New<RecordingWindow>(settings);
    // A backdrop of two halves: grey on the left, white on the right.
    const auto backdrop = New<Picture>(300, 100);
    const auto g = backdrop->Graphics();
    g->SetForeColor(Color(128, 128, 128));
    g->FillRect(0, 0, 150, 100);
    g->SetForeColor(Color(255, 255, 255));
    g->FillRect(150, 0, 150, 100);
    framework::SetWindowBackdrop(*window, backdrop);
    EXPECT_EQ(framework::WindowBackdrop(*window), backdrop);
    const auto label = window->AddControl<Label>("NameLabel");
    label->SetBounds(10, 10, 280, 20);
    label->SetTransparent(true);
    label->SetText("Meshdrop 1.0");
    window->Show();

    // No title bar: the frame is the content area.
    const auto frame = Send<framework::appkit::Rect>(window->Handle(), Sel<"frame">());
    EXPECT_EQ(frame.size.width, 300.0);
    EXPECT_EQ(frame.size.height, 100.0);
    const auto shot = guitest::CaptureView(window->ContentView());
    EXPECT_EQ(shot->Pixel(5, 90), Color(128, 128, 128));
    EXPECT_EQ(shot->Pixel(295, 90), Color(255, 255, 255));
    int ink = 0;
    for (int y = 10; y < 30; ++y) {
        for (int x = 10; x < 150; ++x) ink += shot->Pixel(x, y).Red() < 80;
    }
    EXPECT_GT(ink, 30) << "the label's text over the backdrop";
    // Clicks pass through the backdrop to the window (the point is in the
    // frame's coordinates, from the bottom: 20 is below the label).
    id hit = Send<id(framework::appkit::Point)>(window->ContentView(), Sel<"hitTest:">(),
                                                framework::appkit::Point{250, 20});
    EXPECT_EQ(hit, window->ContentView());
    framework::SetWindowBackdrop(*window, nullptr);
    EXPECT_FALSE(framework::WindowBackdrop(*window));
}

TEST_F(WindowServicesTest, ABorderlessWindowsAlphaSetThroughTheHandleReachesTheXServer) {
    auto settings = guitest::FixedLayout();
    settings.Frame = framework::WindowSettings::PlainBox;
    const auto window = New<RecordingWindow>(settings);
    window->Show();
    for (const double alpha : {0.0, 0.3, 0.5, 1.0}) {
        Send<void(double)>(window->Handle(), Sel<"setAlphaValue:">(), alpha);
        framework::appkit::FlushDisplay();
        EXPECT_DOUBLE_EQ(Send<double>(window->Handle(), Sel<"alphaValue">()), alpha);
        EXPECT_NEAR(guitest::XWindowOpacity(framework::appkit::XWindowOf(window->Handle())), alpha, 1e-6) << alpha;
    }
}

TEST_F(WindowServicesTest, TheWindowListHoldsTheOpenWindowsNewestFirst) {
    ASSERT_EQ(framework::WindowCount(), 0);
    const auto first = New<RecordingWindow>();
    const auto second = New<RecordingWindow>();
    const auto third = New<RecordingWindow>();
    first->Show();
    second->Show();
    third->Show();
    ASSERT_EQ(framework::WindowCount(), 3);
    EXPECT_EQ(framework::WindowAt(0), third);
    EXPECT_EQ(framework::WindowAt(2), first);
    EXPECT_NE(framework::WindowAt(1)->Handle(), nullptr);
    EXPECT_THROW(framework::WindowAt(3), framework::OutOfBoundsException);
    EXPECT_THROW(framework::WindowAt(-1), framework::OutOfBoundsException);
    second->Close();
    ASSERT_EQ(framework::WindowCount(), 2);
    EXPECT_EQ(framework::WindowAt(1), first);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
