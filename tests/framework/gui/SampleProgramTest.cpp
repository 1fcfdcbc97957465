// A small program written as a user of the framework writes one
// (tests/cocoa/windows/tools/SampleProgram.cpp), run as a child on the suite's display: it
// ends cleanly however it ends, and its standard error holds no complaint
// of GNUstep's about objects autoreleased outside a pool: the library gives
// a pool to what runs before, after or outside the event loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/GuiRoad.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

constexpr auto kProgramLimit = std::chrono::seconds(60);

// The sample program with the arguments; `withProgram` false runs the
// command as given.
testsupport::ProgramResult RunSample(const std::vector<std::string>& arguments, bool withProgram = true) {
    std::vector<std::string> command;
    if (withProgram) command.push_back(HOSTBIND_SAMPLE_PROGRAM);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return testsupport::RunProgram(command, kProgramLimit);
}

struct EndingCase {
    const char* mode;
    const char* how;
};

size_t PoolWarnings(const std::string& err) {
    size_t count = 0;
    for (size_t at = err.find("autorelease called without pool"); at != std::string::npos;
         at = err.find("autorelease called without pool", at + 1)) {
        ++count;
    }
    return count;
}

class SampleProgramEndingTest : public ::testing::TestWithParam<EndingCase> {};

// The application object (kept by a static once it ran) holds its menu bar
// and window, so they go when the program ends, after AppKit's own
// end-of-program work and with no pool of the loop's left; without an event
// loop the menus go before the application ever ran. A window with a toolbar
// asks to be drawn at every pass of the loop, which then never idles: the
// SIGTERM must still take the quit road.
TEST_P(SampleProgramEndingTest, EndsWithStatusZero) {
    const auto result = RunSample({GetParam().mode});
    EXPECT_FALSE(result.timedOut) << GetParam().how;
    EXPECT_EQ(result.status, 0) << GetParam().how << "\n" << result.err;
    EXPECT_EQ(PoolWarnings(result.err), 0U) << GetParam().how << "\n" << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Roads, SampleProgramEndingTest,
    ::testing::Values(EndingCase{"menubar-quit", "the Quit menu item"}, EndingCase{"menubar-term", "SIGTERM"},
                      EndingCase{"menubar-noloop", "no event loop"}, EndingCase{"toolbar-term", "SIGTERM with a toolbar"},
                      EndingCase{"plain", "a plain program describing objects"}),
    [](const auto& info) {
        std::string name = info.param.mode;
        for (char& c : name) {
            if (c == '-') c = '_';
        }
        return name;
    });

// A quit that the main thread cannot take, since it waits in a write that
// never ends (as on a file system that stopped answering), still ends the
// program within seconds, as the signal itself would. It waited for good.
TEST(SampleProgramQuitTest, ASigtermTheMainThreadCannotTakeStillEndsTheProgram) {
    const testsupport::TempFolder folder;
    const std::string fifo = folder / "stalled";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto result = RunSample({"term-stalled", fifo});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(result.timedOut) << result.out << result.err;
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.out << result.err;
    EXPECT_EQ(result.out, "writing\n");
    EXPECT_NE(result.err.find("did not answer a request to quit in time"), std::string::npos) << result.err;
    std::printf("ended %.1f s after its start\n", seconds);
}

// One click on the window the program just showed reaches what it clicks:
// the window is key in the active application from the start, and a quick
// press and release reach their target in their order. The button is a
// framework control; the toolbar item is one of the program's own, which
// brings no action of its own: the toolbar's handler gets its click. On a
// display of the test's own, so that no other test's window lies over the
// target or takes the focus.
struct ClickCase {
    const char* name;
    bool windowManager;
    const char* mode;
    // The line the program prints when the click reached the handler.
    const char* handled;
};

class SampleProgramClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(SampleProgramClickTest, TheFirstClickReachesTheHandler) {
    std::vector<std::string> command{HOSTBIND_OWN_DISPLAY};
    if (!GetParam().windowManager) command.emplace_back("--no-window-manager");
    command.insert(command.end(), {HOSTBIND_CLICK_ONCE, "Sample program", HOSTBIND_SAMPLE_PROGRAM, GetParam().mode});
    const auto result = RunSample(command, false);
    EXPECT_FALSE(result.timedOut) << result.out << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\n" + std::string(GetParam().handled) + "\n"), std::string::npos)
        << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Displays, SampleProgramClickTest,
    ::testing::Values(ClickCase{"button_openbox", true, "click", "pressed"},
                      ClickCase{"button_no_window_manager", false, "click", "pressed"},
                      ClickCase{"toolbar_item_openbox", true, "toolbar-click", "toolbar SampleItem"},
                      ClickCase{"toolbar_item_no_window_manager", false, "toolbar-click", "toolbar SampleItem"}),
    [](const auto& info) { return std::string(info.param.name); });

// A user's roads through the program's menus and windows, walked with
// xdotool on a display of the test's own (with openbox, and without a
// window manager, where nothing but the program hands the focus on): what
// the X server shows afterwards and how the program ended. The program's
// Help menu holds About, Preferences and Quit only, which go to the
// application menu; its about window is a window of its own with a Close
// button, its preferences a sheet. Closing the one window of the program
// without a menu bar must end it; closing the last window of the program
// with one must leave the bar and its Cmd+Q working (under openbox the
// application deactivated and hid its bar, or the window manager kept the
// keyboard). Every quick click on About (a press and release back to back,
// as a fast hand or a tool clicks) must choose it. A bar that the program
// built from local variables and installed is the application's (its items
// did nothing once the variables went). A thread waiting for the standard
// input must not keep the program from ending when its connection is cut.
// A window manager's close request to a window without a close button (a
// message box, the platform's print panel, a view's full-screen window, the
// application's icon) must not end the program: the box and the panel
// answer as cancelled, the full-screen window leaves full screen, the icon
// stays; and SIGTERM while a box or the panel waits for an answer ends the
// program at once, as with a menu open.
struct SampleRoadCase {
    testsupport::GuiRoadCase walk;  // its arguments: the sample program's
    const char* shownTitle;         // the window the road closes or waits for
};

void PrintTo(const SampleRoadCase& c, std::ostream* out) { *out << c.walk.name; }

class SampleProgramRoadTest : public ::testing::TestWithParam<SampleRoadCase> {};

TEST_P(SampleProgramRoadTest, EndsAndKeepsTheFocusAsItShould) {
    const auto& walk = GetParam().walk;
    std::vector<std::string> program{HOSTBIND_SAMPLE_PROGRAM};
    program.insert(program.end(), walk.arguments.begin(), walk.arguments.end());
    const auto result =
        testsupport::WalkGuiRoad({HOSTBIND_OWN_DISPLAY, HOSTBIND_GUI_ROAD, HOSTBIND_X_REQUEST_CLOSE, ""}, walk,
                                 "Sample program", GetParam().shownTitle, program);
    testsupport::ExpectSoundGuiRoad(result, walk.road, "Sample program", "gui_sample_program");
}

constexpr const char* kAbout = "About Sample program";

INSTANTIATE_TEST_SUITE_P(
    Roads, SampleProgramRoadTest,
    ::testing::Values(
        SampleRoadCase{{"sigterm_menu_open_openbox", true, "menu-term", {"menus"}}, kAbout},
        SampleRoadCase{{"sigterm_menu_open_no_window_manager", false, "menu-term", {"menus"}}, kAbout},
        SampleRoadCase{{"about_closed_by_window_manager_openbox", true, "about-delete", {"menus"}}, kAbout},
        SampleRoadCase{{"about_closed_by_window_manager_no_window_manager", false, "about-delete", {"menus"}}, kAbout},
        SampleRoadCase{{"about_closed_by_its_button_openbox", true, "about-button", {"menus"}}, kAbout},
        SampleRoadCase{{"about_closed_by_its_button_no_window_manager", false, "about-button", {"menus"}}, kAbout},
        SampleRoadCase{{"connection_cut_openbox", true, "about-cut", {"menus"}}, kAbout},
        SampleRoadCase{{"connection_cut_no_window_manager", false, "about-cut", {"menus"}}, kAbout},
        SampleRoadCase{{"last_window_closed_openbox", true, "close-main", {"window-only"}}, kAbout},
        SampleRoadCase{{"last_window_closed_no_window_manager", false, "close-main", {"window-only"}}, kAbout},
        SampleRoadCase{{"quick_menu_clicks_openbox", true, "menu-clicks", {"menus"}}, kAbout},
        SampleRoadCase{{"quick_menu_clicks_no_window_manager", false, "menu-clicks", {"menus"}}, kAbout},
        SampleRoadCase{{"connection_cut_stdin_reader_openbox", true, "about-cut", {"menus", "reader"}}, kAbout},
        SampleRoadCase{{"connection_cut_stdin_reader_no_window_manager", false, "about-cut", {"menus", "reader"}},
                       kAbout},
        SampleRoadCase{{"last_window_closed_bar_stays_openbox", true, "close-last", {"menus"}}, kAbout},
        SampleRoadCase{{"last_window_closed_bar_stays_no_window_manager", false, "close-last", {"menus"}}, kAbout},
        SampleRoadCase{{"bar_from_locals_quit_chosen_openbox", true, "menu-quit", {"menus-from-locals"}}, kAbout},
        SampleRoadCase{{"bar_from_locals_quit_chosen_no_window_manager", false, "menu-quit", {"menus-from-locals"}},
                       kAbout},
        SampleRoadCase{{"bar_from_locals_last_window_closed_openbox", true, "close-last", {"menus-from-locals"}},
                       kAbout},
        SampleRoadCase{{"preferences_sheet_openbox", true, "preferences", {"menus"}}, kAbout},
        SampleRoadCase{{"preferences_sheet_no_window_manager", false, "preferences", {"menus"}}, kAbout},
        SampleRoadCase{{"message_box_closed_by_window_manager_openbox", true, "window-delete", {"box"}}, "Alert"},
        SampleRoadCase{{"message_box_closed_by_window_manager_no_window_manager", false, "window-delete", {"box"}},
                       "Alert"},
        SampleRoadCase{{"sigterm_message_box_open_openbox", true, "window-term", {"box"}}, "Alert"},
        SampleRoadCase{{"sigterm_message_box_open_no_window_manager", false, "window-term", {"box"}}, "Alert"},
        SampleRoadCase{{"print_panel_closed_by_window_manager_openbox", true, "window-delete", {"print"}},
                       "Print Panel"},
        SampleRoadCase{{"sigterm_print_panel_open_no_window_manager", false, "window-term", {"print"}}, "Print Panel"},
        SampleRoadCase{{"full_screen_closed_by_window_manager_openbox", true, "fullscreen-delete", {"fullscreen"}}, ""},
        SampleRoadCase{{"full_screen_closed_by_window_manager_no_window_manager", false, "fullscreen-delete", {"fullscreen"}},
                       ""},
        SampleRoadCase{{"icon_closed_by_window_manager_openbox", true, "icon-delete", {"menus"}}, ""}),
    [](const auto& info) { return std::string(info.param.walk.name); });

// Without a display, drawing raises the framework's exception that names
// what is missing, as every GUI entry point does.
TEST(SampleProgramDisplay, LockFocusWithoutADisplayRaisesDisplayUnavailable) {
    const auto result = RunSample({"/usr/bin/env", "-u", "DISPLAY", HOSTBIND_SAMPLE_PROGRAM, "lockfocus"}, false);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "DisplayUnavailableException: The X display could not be opened: DISPLAY is not set\n")
        << result.err;
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
