// Meshdrop walked along a user's roads with xdotool on a display of the
// test's own, with openbox (and fluxbox for the window manager's close
// requests to message boxes) and without a window manager: SIGTERM while the
// application menu is open; the about window (borderless, without buttons)
// closed by the window manager's close request and by a click, which starts
// its fade-out; the X connection cut while it shows; the window manager's
// close request to the application's icon (which stays) and to a message
// box (answered as its OK button): the box of a file dropped on the main
// window that holds no mesh, and the box of the quit when the preference
// file cannot be made (a folder of its name in its place); SIGTERM while
// such a box waits, or when the quit of SIGTERM would show one. What the X
// server shows afterwards, how the program ended, and whether its quit wrote
// the preference file. And the Preferences item, whose sheet the window
// manager must read as a dialog of the main window named as it (openbox
// showed a separate window, "Unnamed Window"), shown after the application
// menu closed (it stayed open over the sheet).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/GuiRoad.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

struct MeshdropRoadCase {
    testsupport::GuiRoadCase walk;
    const char* shownTitle;  // the window the road closes or waits for ("": the about window's)
    bool preferencesBlocked; // a folder stands where the preference file goes
    bool dropsAFile;         // the road drops a file without a mesh on the main window
};

void PrintTo(const MeshdropRoadCase& c, std::ostream* out) { *out << c.walk.name; }

class MeshdropRoadTest : public ::testing::TestWithParam<MeshdropRoadCase> {};

TEST_P(MeshdropRoadTest, EndsAndKeepsTheFocusAsItShould) {
    if (GetParam().walk.fluxbox && !testsupport::FluxboxInstalled()) GTEST_SKIP() << "fluxbox is not installed";
    // The preference file that the quit writes goes here.
    const testsupport::TempFolder config;
    const std::string preferences = config / "Meshdrop";
    if (GetParam().preferencesBlocked) std::filesystem::create_directory(preferences);
    const testsupport::TempFolder files;
    const std::string dropped = GetParam().dropsAFile ? files.Write("empty.x", "") : "";
    const std::string road = GetParam().walk.road;
    const auto result = testsupport::WalkGuiRoad(
        {HOSTBIND_OWN_DISPLAY, HOSTBIND_GUI_ROAD, HOSTBIND_X_REQUEST_CLOSE, HOSTBIND_X_DROP_FILES}, GetParam().walk,
        "Meshdrop", GetParam().shownTitle,
        {"/usr/bin/env", "XDG_CONFIG_HOME=" + config.Path().string(), MESHDROP_APPLICATION}, dropped);
    testsupport::ExpectSoundGuiRoad(result, road, "Meshdrop", "Meshdrop");
    // The quit wrote the preference file, however it came; a cut connection
    // ends the program before it can.
    if (!GetParam().preferencesBlocked && road != "about-cut") {
        EXPECT_TRUE(std::filesystem::is_regular_file(preferences)) << result.run.out << result.run.err;
    }
    if (GetParam().preferencesBlocked) {
        // A box that the quit of SIGTERM would show (nobody is there to
        // answer it) is not shown: its message goes to the standard error.
        // One that shows already when SIGTERM comes closes as its OK button
        // closes it.
        const bool toStandardError = road == "menu-term";
        EXPECT_EQ(result.run.err.find("Meshdrop: The preferences file could not be created.") != std::string::npos,
                  toStandardError)
            << result.run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, MeshdropRoadTest,
    ::testing::Values(
        MeshdropRoadCase{{"sigterm_menu_open_openbox", true, "menu-term"}, "", false, false},
        MeshdropRoadCase{{"sigterm_menu_open_no_window_manager", false, "menu-term"}, "", false, false},
        MeshdropRoadCase{{"about_closed_by_window_manager_openbox", true, "about-delete"}, "", false, false},
        MeshdropRoadCase{{"about_closed_by_window_manager_no_window_manager", false, "about-delete"}, "", false,
                         false},
        MeshdropRoadCase{{"about_faded_out_after_a_click_openbox", true, "about-click"}, "", false, false},
        MeshdropRoadCase{{"about_faded_out_after_a_click_no_window_manager", false, "about-click"}, "", false,
                         false},
        MeshdropRoadCase{{"connection_cut_openbox", true, "about-cut"}, "", false, false},
        MeshdropRoadCase{{"connection_cut_no_window_manager", false, "about-cut"}, "", false, false},
        MeshdropRoadCase{{"icon_closed_by_window_manager_openbox", true, "icon-delete"}, "", false, false},
        MeshdropRoadCase{{"drop_box_closed_by_window_manager_openbox", true, "drop-delete"}, "Alert", false, true},
        // fluxbox reads a window's protocols as it takes the window on: a
        // close it took for a kill ended the program without its save.
        MeshdropRoadCase{{"drop_box_closed_by_window_manager_fluxbox", true, "drop-delete", {}, true}, "Alert", false,
                         true},
        MeshdropRoadCase{{"sigterm_drop_box_open_openbox", true, "drop-term"}, "Alert", false, true},
        MeshdropRoadCase{{"sigterm_drop_box_open_no_window_manager", false, "drop-term"}, "Alert", false, true},
        MeshdropRoadCase{{"quit_box_closed_by_window_manager_openbox", true, "main-delete"}, "Alert", true, false},
        MeshdropRoadCase{{"quit_box_closed_by_window_manager_no_window_manager", false, "main-delete"}, "Alert", true,
                         false},
        MeshdropRoadCase{{"quit_box_closed_by_window_manager_fluxbox", true, "main-delete", {}, true}, "Alert", true,
                         false},
        MeshdropRoadCase{{"sigterm_quit_box_open_openbox", true, "main-term"}, "Alert", true, false},
        MeshdropRoadCase{{"sigterm_quit_box_to_come_no_window_manager", false, "menu-term"}, "", true, false},
        MeshdropRoadCase{{"preferences_sheet_openbox", true, "preferences"}, "", false, false},
        MeshdropRoadCase{{"preferences_sheet_no_window_manager", false, "preferences"}, "", false, false}),
    [](const auto& info) { return std::string(info.param.walk.name); });

}  // namespace HOSTBIND_TEST_UNIT
