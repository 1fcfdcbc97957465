// Walks a GUI program along one road of tests/cocoa/windows/tools/gui_road.sh
// (a user's clicks, a window manager's close request, SIGTERM, a cut X
// connection) on a display of its own, with openbox or without a window
// manager, and reads what the road saw the X server show.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace testsupport {

// Where the road's tools lie (each test program knows them from its build).
struct GuiRoadTools {
    std::string ownDisplay;    // tests/cocoa/windows/wm/run_with_window_manager.sh
    std::string road;          // tests/cocoa/windows/tools/gui_road.sh
    std::string requestClose;  // x_request_close
    std::string dropFiles;     // x_drop_files, for the roads that drop a file
};

struct GuiRoadCase {
    const char* name;
    bool windowManager;
    const char* road;
    // The program's arguments where a test walks one program in several
    // ways; empty: the test's own choice.
    std::vector<std::string> arguments = {};
    // fluxbox instead of openbox as the window manager (it reads a window's
    // protocols once, as it takes the window on).
    bool fluxbox = false;
};

// Whether fluxbox is installed (its roads are skipped where it is not).
inline bool FluxboxInstalled() {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= folders.size()) {
        size_t end = folders.find(':', at);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(at, end - at);
        if (!folder.empty() && ::access((folder + "/fluxbox").c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

inline void PrintTo(const GuiRoadCase& walk, std::ostream* out) { *out << walk.name; }

struct GuiRoadResult {
    ProgramResult run;
    // The road's own lines, without their "road: ".
    std::vector<std::string> said;
};

// `aboutTitle`: the title of the window that the road closes or waits for
// (the about window, a message box, a panel). `dropped`: the file that the
// drop roads drop. `roadSettings`: further settings of the road, each
// "NAME=value" (drop-busy's files).
inline GuiRoadResult WalkGuiRoad(const GuiRoadTools& tools, const GuiRoadCase& walk, const std::string& mainTitle,
                                 const std::string& aboutTitle, const std::vector<std::string>& program,
                                 const std::string& dropped = "", const std::vector<std::string>& roadSettings = {}) {
    std::vector<std::string> command{tools.ownDisplay};
    if (!walk.windowManager) command.emplace_back("--no-window-manager");
    if (walk.windowManager && walk.fluxbox) command.emplace_back("--fluxbox");
    command.insert(command.end(), {"/usr/bin/env", "HOSTBIND_X_REQUEST_CLOSE=" + tools.requestClose,
                                   "HOSTBIND_X_DROP_FILES=" + tools.dropFiles, "HOSTBIND_ROAD_DROP=" + dropped});
    command.insert(command.end(), roadSettings.begin(), roadSettings.end());
    command.insert(command.end(), {tools.road, walk.road, mainTitle, aboutTitle});
    command.insert(command.end(), program.begin(), program.end());
    GuiRoadResult result;
    // Every wait of the road gives up after 30 seconds.
    result.run = RunProgram(command, std::chrono::minutes(3));
    const std::string prefix = "road: ";
    size_t at = 0;
    while (at < result.run.out.size()) {
        size_t end = result.run.out.find('\n', at);
        if (end == std::string::npos) end = result.run.out.size();
        const std::string line = result.run.out.substr(at, end - at);
        if (line.compare(0, prefix.size(), prefix) == 0) result.said.push_back(line.substr(prefix.size()));
        at = end + 1;
    }
    return result;
}

// What the road sees of a sound program: every window it shows lists the
// window manager's close request (none is "unclosable"); SIGTERM ends it
// with status 0, whatever is open (a menu, a message box, a panel); after a
// window closed (however: its button, the window manager, its own fade;
// a message box or a panel answered as cancelled, a full-screen window
// left), the main window has the focus and the menu bar is still there;
// the application's icon stays through a close request; a cut connection
// ends it with status 1, not with a signal, and it says so ("<program>: The
// connection to the X display ..."), a thread waiting for its standard
// input or not; closing the only window of a program without a menu bar
// ends it, and so does closing the message box of its quit; closing the
// last window of a program with one leaves the bar on the screen with the
// keyboard's focus, so that its Cmd+Q quits; every quick click on a menu
// item chooses it; the Quit item quits; the Preferences item's sheet is
// shown after the menu closed, named as its window and transient for it,
// a dialog; drags that the program, busy, could not answer are given up,
// and it takes the drops that come after them.
inline void ExpectSoundGuiRoad(const GuiRoadResult& result, const std::string& road, const std::string& mainTitle,
                               const std::string& programName) {
    std::vector<std::string> sound{"ended 0"};
    if (road == "about-cut") {
        sound = {"ended 1"};
    } else if (road.compare(0, 6, "about-") == 0 || road == "window-delete" || road == "drop-delete" ||
               road == "fullscreen-delete") {
        sound = {"focus " + mainTitle, "bar shown", "ended 0"};
    } else if (road == "menu-clicks") {
        sound = {"ended 0", "chosen 20 of 20"};
    } else if (road == "close-last") {
        sound = {"focus bar", "bar shown", "ended 0"};
    } else if (road == "preferences") {
        sound = {"menu closed", "sheet named " + mainTitle, "sheet transient for main", "sheet type DIALOG", "ended 0"};
    } else if (road == "icon-delete") {
        sound = {"icon stayed", "ended 0"};
    } else if (road == "drop-busy") {
        sound = {"given up 2 of 2", "waiting drop taken", "later drop taken", "ended 0"};
    } else if (road == "drop-flood") {
        sound = {"drop taken behind a flood", "closed within 10 s", "ended 0"};
    }
    const std::string all = result.run.out + result.run.err;
    EXPECT_FALSE(result.run.timedOut) << all;
    EXPECT_EQ(result.run.status, 0) << all;
    EXPECT_EQ(result.said, sound) << all;
    if (road == "about-cut") {
        EXPECT_NE(result.run.err.find(programName + ": The connection to the X display \""), std::string::npos) << all;
    }
}

}  // namespace testsupport
