// The about window and the preferences sheet in a running application.
#include <algorithm>
#include <cmath>
#include <vector>

#include "AppRunFixture.h"
#include "Gui2Support.h"
#include "XClient.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Picture.h"
#include "app/MenuBar.h"
#include "framework/gui/Screen.h"
#include "framework/system/ShowURL.h"
#include "framework/gui/WindowServices.h"
#include "support/TestOutput.h"
#include "platform/objc/Send.h"
#include "shell/AboutWindow.h"
#include "shell/MakerHost.h"
#include "shell/PreferencesWindow.h"

namespace HOSTBIND_TEST_UNIT {

using apptest::AppRunTest;
namespace prefs = shell::PreferencesModule;

namespace {

// Asks the native window for its opacity, so a sample shows what reached the platform and not the
// level held in the about window's own TimerCounter.
double PlatformAlpha(const framework::Window& w) { return platform::objc::Send<double>(w.Handle(), "alphaValue"); }

// Judges by the application's list of open windows, so it can still be asked about a window that
// has closed, as long as the caller holds a Ref to it.
bool IsOpen(const framework::Ref<framework::Window>& w) {
    const auto open = framework::Window::OpenWindows();
    return std::any_of(open.begin(), open.end(), [&](const auto& o) { return o == w; });
}

}  // namespace

// A sampler timer records the opacity while the application runs, and two nested waits drive the
// window: the first ends when the fade-in is over, the second when the window has closed. The
// shape of the whole curve is judged only after RunWith has returned.
TEST_F(AppRunTest, TheAboutWindowFadesInWaitsAndFadesOutOnAClick) {
    std::vector<double> alphas;
    // Declared outside the run, because the callbacks fill them by reference and the checks after
    // RunWith still read them.
    framework::Ref<shell::AboutWindow> about;
    framework::Ref<framework::Timer> sampler;
    bool sameWindowAgain = false;
    RunWith([&](app::App& a) {
        ASSERT_TRUE(app::Menu::Instance()->FindItem("AppleAbout")->Choose());
        about = shell::AboutWindow::Instance();
        ASSERT_TRUE(about->Visible());
        const auto screen = framework::Screen::At(0);
        // The window measures 300 by 100 and is centred: on a screen of 1920 by 1080 that gives
        // left 810 and top 490.
        EXPECT_EQ(about->Left(), (screen->Width() - 300) / 2);
        EXPECT_EQ(about->Top(), (screen->Height() - 100) / 2);
        EXPECT_EQ(about->NameLabel()->Text().ToUTF8(), "MeshdropTests 1.0");
        EXPECT_EQ(about->DevelopedLabel()->Text().ToUTF8(), "Developed by \"Kestrovane Software\"");
        EXPECT_EQ(about->URLLabel()->Text().ToUTF8(), shell::MakerHost().ToUTF8());

        sampler = framework::New<framework::Timer>();
        sampler->SetPeriod(10);
        sampler->SetActionHandler([&](framework::Timer&) {
            // Once the window has closed, sampling stops; a value read later would land at the end
            // of the list and upset the checks of the falling part and of the last sample.
            if (IsOpen(about)) alphas.push_back(PlatformAlpha(*about));
        });
        // Setting the mode starts the timer, so it comes after the period and the handler are in
        // place.
        sampler->SetMode(framework::Timer::ModeMultiple);

        // Waiting at full opacity: a click starts the fade-out at once.
        WaitThen([&] { return about->AboutTimer()->Mode() == framework::Timer::ModeSingle; },
                 [&] {
                     EXPECT_NEAR(PlatformAlpha(*about), 1.0, 1e-6);
                     // Choosing About while the window is up must neither create a second window
                     // nor disturb this one; the answer is kept for the check after the run.
                     app::Menu::Instance()->FindItem("AppleAbout")->Choose();
                     sameWindowAgain = shell::AboutWindow::Instance() == about;
                     EXPECT_TRUE(about->Event_MouseDown(5, 5));
                     // Quitting waits until the window is gone, so that the sampler sees the
                     // fade-out down to its end.
                     WaitThen([&] { return !IsOpen(about); }, [&a] { a.quitApplication(); }, 5);
                 },
                 5);
    });
    EXPECT_TRUE(sameWindowAgain) << "choosing About again shows the same window";
    EXPECT_FALSE(IsOpen(about));
    ASSERT_FALSE(alphas.empty());
    // max_element answers the first of equal maxima. In 0.9, 1.0, 1.0, 0.9 it points at the first
    // 1.0, so the rising range stops before it and the plateau belongs to the falling range, where
    // equal neighbours are allowed.
    const auto top = std::max_element(alphas.begin(), alphas.end());
    EXPECT_NEAR(*top, 1.0, 1e-6);
    EXPECT_TRUE(std::is_sorted(alphas.begin(), top)) << "rising while it fades in";
    EXPECT_TRUE(std::is_sorted(top, alphas.end(), std::greater<>())) << "falling while it fades out";
    // With steps of 0.1 the last sample must be 0.1 or 0, so a window that closes halfway through
    // its fade-out fails here.
    EXPECT_LT(alphas.back(), 0.15);
    // A value of 0.3 becomes 3 and matches its rounded self; 0.35 becomes 3.5, which is 0.5 away
    // from 4 and fails.
    for (const double v : alphas) EXPECT_NEAR(v * 10, std::round(v * 10), 1e-6) << "multiples of 0.1 only";
}

// It has no close button, but a window manager may still close it: it
// lists the request, and ends at it as at the end of its fade-out, with
// every timer off. (A window manager cuts the whole program off for a
// window that does not list it.)
TEST_F(AppRunTest, TheWindowManagersCloseRequestEndsTheAboutWindowAsItsFadeOutDoes) {
    // Kept beyond the run, because its closed state and its timers are checked after the
    // application has quit.
    framework::Ref<shell::AboutWindow> about;
    std::vector<std::string> protocols;
    RunWith([&](app::App& a) {
        ASSERT_TRUE(app::Menu::Instance()->FindItem("AppleAbout")->Choose());
        about = shell::AboutWindow::Instance();
        // The request travels through the X server, which knows the window by its X identifier and
        // not by the native handle.
        const unsigned long xWindow = framework::appkit::XWindowOf(about->Handle());
        guitest::XClient x;
        // The list is read before the request goes out, while the X window is sure to exist.
        protocols = x.AtomNames(xWindow, "WM_PROTOCOLS");
        x.RequestClose(xWindow);
        WaitThen([&] { return !IsOpen(about); }, [&a] { a.quitApplication(); }, 10);
    });
    EXPECT_NE(std::find(protocols.begin(), protocols.end(), "WM_DELETE_WINDOW"), protocols.end());
    EXPECT_TRUE(about->IsClosed());
    // The request is sent right after the window is shown, before the fade-in has run its course,
    // so this also covers a timer that is stopped early.
    for (const auto& timer : {about->FadeInTimer(), about->AboutTimer(), about->FadeOutTimer()}) {
        EXPECT_EQ(timer->Mode(), framework::Timer::ModeOff);
    }
}

TEST_F(AppRunTest, TheAboutLinkOpensTheMakersHomePage) {
    std::vector<std::string> opened;
    // The hook in force before is kept, so that it can be put back after the run.
    const auto previous = framework::SetShowURLHook([&](const framework::String& url) { opened.push_back(url.ToUTF8()); });
    RunWith([](app::App& a) {
        const auto about = shell::AboutWindow::Instance();
        about->Show();
        EXPECT_TRUE(about->URLLabel_MouseDown(1, 1));
        // A click while it fades in changes nothing.
        const int level = about->TimerCounter();
        // The click is accepted, yet the fade-in timer stays on and the level stays the same. Both
        // levels are read in one callback with no wait between them.
        EXPECT_TRUE(about->Event_MouseDown(1, 1));
        EXPECT_EQ(about->FadeInTimer()->Mode(), framework::Timer::ModeMultiple);
        EXPECT_EQ(about->TimerCounter(), level);
        a.quitApplication();
    });
    // The hook refers to the local list of this test, so it must not stay installed once the test
    // returns.
    framework::SetShowURLHook(previous);
    // Exactly one address is expected: the click on the link opened it, and the click on the
    // window opened nothing.
    EXPECT_EQ(opened, std::vector<std::string>{"http://" + shell::MakerHost().ToUTF8()});
}

// The wait is set up before the menu item is chosen, since Choose returns only when the sheet's
// modal loop ends. The callback inspects the sheet from inside that loop and pushes OK, which lets
// Choose return and the application quit.
TEST_F(AppRunTest, ThePreferencesSheetChangesTheVariablesAtOnce) {
    WritePreferences("CHECKFORUPDATE = False\n");
    // Shows that the callback ran; without it, a sheet that never appeared would leave the checks
    // inside unexecuted and unnoticed.
    bool checked = false;
    RunWith([&](app::App& a) {
        // The sheet runs a modal loop of its own: look at it from a timer.
        WaitThen([] { return !framework::Window::OpenWindows().empty() && framework::IsSheet(*shell::PreferencesWindow::Instance()); },
                 [&] {
                     const auto sheet = shell::PreferencesWindow::Instance();
                     const auto update = sheet->MainCheckForUpdateContainerControl()->CheckCheckBox();
                     const auto reset = sheet->MainResetPreferencesContainerControl()->ResetCheckBox();
                     EXPECT_EQ(update->Caption().ToUTF8(), "Automatically check for update at launch.");
                     EXPECT_EQ(reset->Caption().ToUTF8(), "Reset the preferences at next launch.");
                     EXPECT_FALSE(update->Value());
                     EXPECT_FALSE(reset->Value());
                     // The variable must follow the check box at once, before OK is pushed.
                     update->Push();
                     EXPECT_TRUE(prefs::checkForUpdate_);
                     reset->Push();
                     EXPECT_TRUE(prefs::resetPreferences_);
                     // The second push takes the reset back. Left on, it would have the file
                     // deleted at quit, and the check of its contents at the end would find
                     // nothing.
                     reset->Push();
                     EXPECT_FALSE(prefs::resetPreferences_);
                     EXPECT_TRUE(sheet->OKPushButton()->Default());
                     EXPECT_EQ(sheet->OKPushButton()->Caption().ToUTF8(), "OK");
                     checked = true;
                     sheet->OKPushButton()->Push();
                 },
                 5);
        EXPECT_TRUE(app::Menu::Instance()->FindItem("ApplePreferences")->Choose());
        EXPECT_FALSE(framework::IsSheet(*app::MainWindow::Instance()));
        a.quitApplication();
    });
    EXPECT_TRUE(checked);
    // The file began with False, so finding True proves that the change was written out by the end
    // of the run.
    EXPECT_NE(apptest::Slurp(PreferenceFile()).find("CHECKFORUPDATE = True\n"), std::string::npos);
}

TEST_F(AppRunTest, AScreenshotOfTheAboutWindowShowsItsBackdropAndTexts) {
    framework::Ref<framework::Picture> shot;
    RunWith([&](app::App& a) {
        const auto about = shell::AboutWindow::Instance();
        about->Show();
        // The about timer is in single mode only while the window waits at full opacity, so the
        // picture is not taken during a fade.
        WaitThen([about] { return about->AboutTimer()->Mode() == framework::Timer::ModeSingle; },
                 [&, about] {
                     shot = guitest::CaptureView(about->ContentView());
                     a.quitApplication();
                 },
                 5);
    });
    ASSERT_FALSE(shot.IsNil());
    // Saved before the size is checked, so the picture is there to look at even when a later check
    // fails.
    shot->Save(framework::New<framework::FolderItem>(testsupport::PictureFile("meshdrop-about-window.png")));
    ASSERT_EQ(shot->Width(), 300);
    ASSERT_EQ(shot->Height(), 100);
    // Counts the pixels of a band of rows that pass the test.
    auto count = [&](int64_t top, int64_t bottom, auto&& test) {
        // The bottom row is excluded: a band from 10 to 30 covers rows 10 to 29. The width of 300
        // was asserted above, so each x lies inside the picture.
        int n = 0;
        for (int64_t y = top; y < bottom; ++y) {
            for (int64_t x = 0; x < 300; ++x) n += test(shot->Pixel(x, y)) ? 1 : 0;
        }
        return n;
    };
    // A middle grey: red from 121 to 239 with green at most 11 away. Red 180 with green 175
    // counts, white at 255 does not; the blue part is not looked at.
    const auto metal = [](framework::Color c) { return c.Red() > 120 && c.Red() < 240 && std::abs(c.Red() - c.Green()) < 12; };
    const auto dark = [](framework::Color c) { return c.Red() < 80 && c.Green() < 80 && c.Blue() < 80; };
    const auto blue = [](framework::Color c) { return c.Blue() > 150 && c.Red() < 100 && c.Green() < 100; };
    // More than 15000 of the 30000 pixels must be grey. The text bands below need only a few dozen
    // pixels, enough to tell drawn text from an empty band without depending on the exact font.
    EXPECT_GT(count(0, 100, metal), 300 * 100 / 2) << "the backdrop fills the window";
    EXPECT_GT(count(10, 30, dark), 40) << "the name and version";
    EXPECT_GT(count(40, 60, dark), 40) << "the developer line";
    EXPECT_GT(count(70, 90, blue), 20) << "the link";
}

}  // namespace HOSTBIND_TEST_UNIT
