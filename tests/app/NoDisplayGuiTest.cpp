// Meshdrop and its drop tool started where no display can be opened, or
// where GNUstep's back end cannot be loaded: one line on the standard error
// that names the display or the back end, exit status 1, no abort and no
// core dump. GNUstep may log before it (a user-defaults lock that another
// process left behind, its failed assertion): its own lines, each stamped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "framework/system/Shell.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

struct Case {
    const char* program;
    std::vector<const char*> arguments;
    // What `env` gets before the program: the display to use, or none.
    std::vector<std::string> environment;
    const char* name;     // the program's name, which the line starts with
    const char* names;    // what the line says of the display or back end
    const char* failure;  // and of what became of it
};

// A GNUstep configuration that is the suite's with the user's defaults and
// library in `folder`, where the defaults name the back end `backEnd`, and a
// back end bundle that does not load (its executable is no library) is
// installed as "libgnustep-broken". Answers the `env` argument that uses it.
std::string BackEndConfiguration(const testsupport::TempFolder& folder, const std::string& backEnd) {
    const char* shared = std::getenv("GNUSTEP_CONFIG_FILE");
    std::ifstream in(shared != nullptr && *shared != '\0' ? shared : "/etc/GNUstep/GNUstep.conf");
    std::string config;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("GNUSTEP_USER_DEFAULTS_DIR=", 0) != 0 && line.rfind("GNUSTEP_USER_DIR_LIBRARY=", 0) != 0) {
            config += line + "\n";
        }
    }
    const std::string own = folder / backEnd;
    config += "GNUSTEP_USER_DEFAULTS_DIR=" + own + "/Defaults\n";
    config += "GNUSTEP_USER_DIR_LIBRARY=" + own + "/Library\n";
    folder.Write(backEnd + "/Defaults/NSGlobalDomain.plist", "{ GSBackend = \"" + backEnd + "\"; }\n");
    const std::string bundle = backEnd + "/Library/Bundles/libgnustep-broken.bundle/";
    folder.Write(bundle + "Resources/Info-gnustep.plist",
                 "{ NSExecutable = \"libgnustep-broken\"; NSPrincipalClass = GSBackend; }\n");
    folder.Write(bundle + "libgnustep-broken", "not a shared library\n");
    return "GNUSTEP_CONFIG_FILE=" + folder.Write(backEnd + "/GNUstep.conf", config);
}

// The program's own error: the last line, after GNUstep's log lines
// ("2026-12-14 08:53:12.345 Meshdrop[123:456] ..."); every other line must
// be one of those. "" when another line is found.
std::string ErrorLine(const std::string& err) {
    static const std::regex kLogLine(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} [^ ]+\[\d+:\d+\] .*)");
    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size();) {
        const size_t end = err.find('\n', at);
        lines.push_back(err.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
        at = end == std::string::npos ? err.size() : end + 1;
    }
    if (lines.empty()) return "";
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!std::regex_match(lines[i].substr(0, lines[i].size() - 1), kLogLine)) return "";
    }
    return lines.back();
}

}  // namespace

TEST(NoDisplay, MeshdropAndItsDropToolSayWhichDisplayOrBackEndCouldNotBeReached) {
    const testsupport::TempFolder folder;
    const std::string missing = BackEndConfiguration(folder, "libgnustep-nosuch");
    const std::string broken = BackEndConfiguration(folder, "libgnustep-broken");
    constexpr const char* kOpened = "could not be opened";
    constexpr const char* kLoaded = "could not be loaded";
    // Arguments that name no real file: should a display answer after all,
    // nothing is written anywhere. The back end rows keep the suite's display.
    const std::vector<Case> cases = {
        {MESHDROP_APPLICATION, {}, {"-u", "DISPLAY"}, "Meshdrop", "DISPLAY is not set", kOpened},
        {MESHDROP_APPLICATION, {}, {"DISPLAY=:9999"}, "Meshdrop", "\":9999\"", kOpened},
        {MESHDROP_APPLICATION, {}, {"DISPLAY="}, "Meshdrop", "DISPLAY is not set", kOpened},
        {MESHDROP_DROP_TOOL, {"/nonexistent/mesh.x"}, {"-u", "DISPLAY"}, "meshdrop-drop", "DISPLAY is not set",
         kOpened},
        {MESHDROP_DROP_TOOL, {"/nonexistent/mesh.x"}, {"DISPLAY=:9999"}, "meshdrop-drop", "\":9999\"", kOpened},
        {MESHDROP_APPLICATION, {}, {missing}, "Meshdrop", "\"libgnustep-nosuch\"", kLoaded},
        {MESHDROP_APPLICATION, {}, {broken}, "Meshdrop", "\"libgnustep-broken\"", kLoaded},
        {MESHDROP_DROP_TOOL, {"/nonexistent/mesh.x"}, {missing}, "meshdrop-drop", "\"libgnustep-nosuch\"", kLoaded},
        // Without a display either: the back end is loaded first.
        {MESHDROP_APPLICATION, {}, {"-u", "DISPLAY", missing}, "Meshdrop", "\"libgnustep-nosuch\"", kLoaded},
    };
    for (const Case& c : cases) {
        std::vector<framework::String> command{"/usr/bin/env"};
        for (const std::string& e : c.environment) command.emplace_back(e);
        command.emplace_back(c.program);
        for (const char* a : c.arguments) command.emplace_back(a);
        framework::Shell shell;
        shell.SetTimeOut(60000);
        shell.Execute(command);
        const std::string all = shell.ErrorOutput().ToUTF8();
        const std::string err = ErrorLine(all);
        const std::string what = std::string(c.name) + " with " + c.environment.back();
        EXPECT_FALSE(shell.TimedOut()) << what;
        EXPECT_EQ(shell.ExitCode(), 1) << what << ": " << all;
        EXPECT_EQ(err.rfind(std::string(c.name) + ": ", 0), 0u) << what << ": " << all;
        EXPECT_NE(err.find(c.names), std::string::npos) << what << ": " << all;
        EXPECT_NE(err.find(c.failure), std::string::npos) << what << ": " << all;
        ASSERT_FALSE(err.empty()) << what << ": one line only, after GNUstep's log: " << all;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << what << ": one line only: " << all;
        EXPECT_TRUE(shell.Result().ToUTF8().empty()) << what << ": " << shell.Result().ToUTF8();
    }
}

}  // namespace HOSTBIND_TEST_UNIT
