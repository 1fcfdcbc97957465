// Windows show their content when they are shown and whenever the X server
// asks them to draw again, with no input at all: what the X server shows of
// them is read back from the screen, as a user would see it, while nobody
// clicks or types.
#include <chrono>
#include <functional>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppRunFixture.h"
#include "Gui2Support.h"
#include "app/MenuBar.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Picture.h"
#include "shell/AboutWindow.h"
#include "shell/PreferencesWindow.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using apptest::AppRunTest;

namespace {

struct Band {
    int top, bottom;  // rows of the window, top-left origin
};

struct Look {
    bool read = false;  // the X server answered with the window's pixels
    int lit = 0;        // pixels of the whole window that are not black
    int total = 0;      // pixels of the whole window
    int textInk = 0;    // dark pixels inside the text band
    bool Shown() const { return read && lit * 2 > total && textInk > 40; }
};

// What the screen shows of the X window now. A window that was not drawn is
// black on the X server; one that shows its content has a light face with
// dark text in the band where its text is. Any thread (a connection of its
// own).
Look LookAt(unsigned long xWindow, Band text) {
    Look look;
    const auto shot = guitest::XWindowPixels(xWindow);
    if (shot.IsNil()) return look;
    look.read = true;
    for (int64_t y = 0; y < shot->Height(); ++y) {
        for (int64_t x = 0; x < shot->Width(); ++x) {
            const framework::Color c = shot->Pixel(x, y);
            ++look.total;
            if (c.Red() + c.Green() + c.Blue() > 0) ++look.lit;
            const bool dark = c.Red() < 80 && c.Green() < 80 && c.Blue() < 80;
            if (dark && y >= text.top && y < text.bottom) ++look.textInk;
        }
    }
    return look;
}

// Looks again and again until the face is there, for up to twenty seconds
// (a loaded machine draws late).
Look AwaitFace(unsigned long xWindow, Band text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const Look look = LookAt(xWindow, text);
        if (look.Shown() || std::chrono::steady_clock::now() > end) return look;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The open window of that class, if any (asking the class for its instance
// would make one).
template <class W>
framework::Ref<framework::Window> OpenWindowOf() {
    for (const auto& w : framework::Window::OpenWindows()) {
        if (dynamic_cast<W*>(w.Get()) != nullptr) return w;
    }
    return nullptr;
}

std::string Describe(const Look& look) {
    return "read " + std::to_string(look.read) + ", lit " + std::to_string(look.lit) + " of " +
           std::to_string(look.total) + ", text ink " + std::to_string(look.textInk);
}

constexpr Band kMainLabel{10, 40};
constexpr auto kLaunchDeadline = std::chrono::seconds(60);

// A program started beside the test, its output written to `log`, ended
// with SIGTERM when the object goes, as a session's end would.
class LaunchedProgram {
public:
    LaunchedProgram(std::vector<std::string> arguments, const std::string& log) {
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ < 0) throw std::runtime_error("could not start " + arguments.back());
    }
    ~LaunchedProgram() {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    LaunchedProgram(const LaunchedProgram&) = delete;
    LaunchedProgram& operator=(const LaunchedProgram&) = delete;

private:
    pid_t pid_ = -1;
};

}  // namespace

class FirstShowTest : public AppRunTest {
protected:
    // Waits on the main thread, without any input, until the window's face
    // is on the screen or the time is up, then runs `then`.
    template <class W>
    void WaitForFace(Band text, Look& seen, std::function<void()> then) {
        WaitThen(
            [text, &seen] {
                const auto w = OpenWindowOf<W>();
                if (w.IsNil() || !w->Visible()) return false;
                seen = LookAt(framework::appkit::XWindowOf(w->Handle()), text);
                return seen.Shown();
            },
            then, 5);
    }
};

// Meshdrop itself, started as a user starts it and left alone: no click, no
// key, nothing handed to it. Whether the window was drawn before the X
// server showed it was a matter of timing (black in about half of the
// launches), so it is launched several times. Its preference file places
// the window where no other test puts one, so that the test finds it among
// the windows of the tests that run beside it. A launch can take a long
// time to show its window on a loaded machine (27 s measured under the
// sanitizers with every core busy), hence the generous wait.
TEST(FirstShow, MeshdropLaunchedAndLeftAloneShowsItsMainWindow) {
    constexpr int kLeft = 430, kTop = 470, kWidth = 320, kHeight = 330;
    const auto server = guitest::HoldXConnection();
    const testsupport::TempFolder config;
    const std::string settings = "XDG_CONFIG_HOME=" + config.Path().string();
    for (int launch = 1; launch <= 8; ++launch) {
        config.Write("Meshdrop", "MAINWINDOWLEFT = " + std::to_string(kLeft) + "\nMAINWINDOWTOP = " +
                                     std::to_string(kTop) + "\n");
        const std::string log = (config.Path() / "meshdrop.log").string();
        const LaunchedProgram meshdrop({"/usr/bin/env", settings, MESHDROP_APPLICATION}, log);
        unsigned long xWindow = 0;
        const auto end = std::chrono::steady_clock::now() + kLaunchDeadline;
        while ((xWindow = guitest::XWindowAt(kLeft, kTop, kWidth, kHeight)) == 0 &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(xWindow, 0u) << "launch " << launch << ": no main window on the screen; shown: "
                               << guitest::XWindowsShown() << "; Meshdrop's output:\n"
                               << testsupport::TempFolder::Read(log);
        const Look look = AwaitFace(xWindow, kMainLabel);
        EXPECT_TRUE(look.Shown()) << "launch " << launch << ": " << Describe(look);
    }
}

TEST_F(FirstShowTest, TheAboutWindowShowsItsTextsWithoutInput) {
    Look seen;
    RunWith([&](app::App& a) {
        ASSERT_TRUE(app::Menu::Instance()->FindItem("AppleAbout")->Choose());
        // The name and version line.
        WaitForFace<shell::AboutWindow>({10, 30}, seen, [&a] { a.quitApplication(); });
    });
    EXPECT_TRUE(seen.Shown()) << Describe(seen);
}

TEST_F(FirstShowTest, ThePreferencesSheetShowsItsOptionsWithoutInput) {
    Look seen;
    RunWith([&](app::App& a) {
        // The sheet runs a modal loop of its own until it is closed. Its
        // check boxes' captions and its button's.
        WaitForFace<shell::PreferencesWindow>({0, 120}, seen,
                                              [] { shell::PreferencesWindow::Instance()->OKPushButton()->Push(); });
        EXPECT_TRUE(app::Menu::Instance()->FindItem("ApplePreferences")->Choose());
        a.quitApplication();
    });
    EXPECT_TRUE(seen.Shown()) << Describe(seen);
}

}  // namespace HOSTBIND_TEST_UNIT
