// Meshdrop walked along a user's roads with xdotool on a display of the
// test's own, with openbox and without a window manager: SIGTERM while the
// application menu is open; the about window (borderless, without buttons)
// closed by the window manager's close request and by a click, which starts
// its fade-out; the X connection cut while it shows. What the X server
// shows afterwards and how the program ended; and the Preferences item,
// whose sheet the window manager must read as a dialog of the main window
// named as it (openbox showed a separate window, "Unnamed Window"), shown
// after the application menu closed (it stayed open over the sheet).
#include <gtest/gtest.h>

#include <string>

#include "support/GuiRoad.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

class MeshdropRoadTest : public ::testing::TestWithParam<testsupport::GuiRoadCase> {};

TEST_P(MeshdropRoadTest, EndsAndKeepsTheFocusAsItShould) {
    // The preference file that the quit writes goes here.
    const testsupport::TempFolder config;
    const std::string road = GetParam().road;
    const auto result = testsupport::WalkGuiRoad(
        {HOSTBIND_OWN_DISPLAY, HOSTBIND_GUI_ROAD, HOSTBIND_X_REQUEST_CLOSE}, GetParam(), "Meshdrop", "",
        {"/usr/bin/env", "XDG_CONFIG_HOME=" + config.Path().string(), MESHDROP_APPLICATION});
    testsupport::ExpectSoundGuiRoad(result, road, "Meshdrop", "Meshdrop");
}

INSTANTIATE_TEST_SUITE_P(
    Roads, MeshdropRoadTest,
    ::testing::Values(testsupport::GuiRoadCase{"sigterm_menu_open_openbox", true, "menu-term"},
                      testsupport::GuiRoadCase{"sigterm_menu_open_no_window_manager", false, "menu-term"},
                      testsupport::GuiRoadCase{"about_closed_by_window_manager_openbox", true, "about-delete"},
                      testsupport::GuiRoadCase{"about_closed_by_window_manager_no_window_manager", false,
                                               "about-delete"},
                      testsupport::GuiRoadCase{"about_faded_out_after_a_click_openbox", true, "about-click"},
                      testsupport::GuiRoadCase{"about_faded_out_after_a_click_no_window_manager", false,
                                               "about-click"},
                      testsupport::GuiRoadCase{"connection_cut_openbox", true, "about-cut"},
                      testsupport::GuiRoadCase{"connection_cut_no_window_manager", false, "about-cut"},
                      testsupport::GuiRoadCase{"preferences_sheet_openbox", true, "preferences"},
                      testsupport::GuiRoadCase{"preferences_sheet_no_window_manager", false, "preferences"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace HOSTBIND_TEST_UNIT
