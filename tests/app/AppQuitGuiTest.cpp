// The application's start-up and quit roads, run in this process: each test
// starts the application, acts once its event loop runs, and looks at what
// the quit left behind.
#include "AppRunFixture.h"
#include "app/MenuBar.h"
#include "shell/PreferencesModule.h"

namespace HOSTBIND_TEST_UNIT {

using apptest::AppRunTest;
using apptest::Slurp;
namespace fs = std::filesystem;

TEST_F(AppRunTest, TheQuitMenuItemQuitsAndSavesThePreferences) {
    const int code = RunWith([](app::App&) { app::Menu::Instance()->FindItem("AppleQuit")->Choose(); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(app::App::Instance()->isQuitting());
    EXPECT_TRUE(boxes_.Messages().empty());
    const std::string prefs = Slurp(PreferenceFile());
    EXPECT_NE(prefs.find("APPLICATIONNAME = " + app::App::Instance()->getName().ToUTF8() + "\n"), std::string::npos);
    // The fixture empties the configuration folder, so there was no file to load: both positions
    // became -1 and the update check False, and the quit is expected to write just these values.
    EXPECT_NE(prefs.find("APPLICATIONVERSION = 1.0\nMAINWINDOWLEFT = -1\nMAINWINDOWTOP = -1\nCHECKFORUPDATE = False\n"),
              std::string::npos)
        << prefs;
}

TEST_F(AppRunTest, SigtermArrivesAsTheQuitAppleEvent) {
    // The signal goes to this very process. If the application had not taken SIGTERM over by now,
    // the signal's default action would end the whole test run.
    const int code = RunWith([](app::App&) { ::kill(::getpid(), SIGTERM); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(app::App::Instance()->isQuitting());
    EXPECT_TRUE(fs::exists(PreferenceFile()));
}

TEST_F(AppRunTest, TheCloseBoxQuitsAndTheLastPositionIsKept) {
    const int code = RunWith([](app::App&) {
        const auto window = app::MainWindow::Instance();
        window->SetPosition(200, 150);
        // The framework notices moves on its own; the window's close box then
        // turns into the application's quit.
        framework::MainThread::Post([window] {
            // No other step of this test ends the run, so RunWith returns only if the refused
            // close has started the quit.
            EXPECT_FALSE(window->Close()) << "the close is cancelled while the application is not quitting";
        });
    });
    EXPECT_EQ(code, 0);
    const std::string prefs = Slurp(PreferenceFile());
    // Neither number is the -1 of an unset position, so finding them shows that the move reached
    // the preference variables before the quit saved them.
    EXPECT_NE(prefs.find("MAINWINDOWLEFT = 200\nMAINWINDOWTOP = 150\n"), std::string::npos) << prefs;
}

TEST_F(AppRunTest, OnlyTheQuitAppleEventIsHandled) {
    const int code = RunWith([](app::App& a) {
        // The same event object serves all three calls; the class and id passed beside it decide.
        // Both must match, so "aevt" with "odoc" and "misc" with "quit" are refused, while "AEVT"
        // with "QUIT" is taken because letter case does not count.
        const auto event = framework::New<framework::AppleEvent>("aevt", "odoc");
        EXPECT_FALSE(a.Event_HandleAppleEvent(event, "aevt", "odoc"));
        EXPECT_FALSE(a.Event_HandleAppleEvent(event, "misc", "quit"));
        EXPECT_FALSE(a.isQuitting());
        // This accepted event is also what ends the run.
        EXPECT_TRUE(a.Event_HandleAppleEvent(event, "AEVT", "QUIT"));
        EXPECT_TRUE(a.isQuitting());
    });
    EXPECT_EQ(code, 0);
}

TEST_F(AppRunTest, AnUnhandledExceptionIsReportedAndTheApplicationKeepsRunning) {
    const int code = RunWith([](app::App& a) {
        // The exception has to leave a block of its own: the quit posted after it can run only if
        // the event loop survived the throw.
        framework::MainThread::Post([] { throw framework::IOException("disk gone", 5); });
        framework::MainThread::Post([&a] { a.quitApplication(); });
    });
    EXPECT_EQ(code, 0);
    // An assertion that stops the test, because the lines below index the first message. Exactly
    // one message also means that the quit itself showed no box.
    ASSERT_EQ(boxes_.Messages().size(), 1u);
    EXPECT_EQ(boxes_.Messages()[0].NthField("\n", 1).Bytes(), "Unhandled exception");
    EXPECT_EQ(boxes_.Messages()[0].NthField("\n", 2).Bytes(), "Type: IOException");
    EXPECT_EQ(boxes_.Messages()[0].NthField("\n", 3).Bytes(), "Number: 5");
    EXPECT_EQ(boxes_.Messages()[0].NthField("\n", 4).Bytes(), "Message: disk gone");
}

}  // namespace HOSTBIND_TEST_UNIT
