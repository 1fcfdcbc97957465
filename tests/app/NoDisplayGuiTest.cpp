// Meshdrop and its drop tool started where no display can be opened: one
// line on the standard error that names the display, exit status 1, no
// abort and no core dump. GNUstep may log before it (a user-defaults lock
// that another process left behind, say): its own lines, each stamped.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "framework/system/Shell.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

struct Case {
    const char* program;
    std::vector<const char*> arguments;
    // What `env` gets before the program: the display to use, or none.
    std::vector<const char*> environment;
    const char* name;     // the program's name, which the line starts with
    const char* display;  // what the line says of the display
};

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

TEST(NoDisplay, MeshdropAndItsDropToolSayWhichDisplayCouldNotBeOpened) {
    // Arguments that name no real file: should a display answer after all,
    // nothing is written anywhere.
    const std::vector<Case> cases = {
        {MESHDROP_APPLICATION, {}, {"-u", "DISPLAY"}, "Meshdrop", "DISPLAY is not set"},
        {MESHDROP_APPLICATION, {}, {"DISPLAY=:9999"}, "Meshdrop", "\":9999\""},
        {MESHDROP_APPLICATION, {}, {"DISPLAY="}, "Meshdrop", "DISPLAY is not set"},
        {MESHDROP_DROP_TOOL, {"/nonexistent/mesh.x"}, {"-u", "DISPLAY"}, "meshdrop-drop", "DISPLAY is not set"},
        {MESHDROP_DROP_TOOL, {"/nonexistent/mesh.x"}, {"DISPLAY=:9999"}, "meshdrop-drop", "\":9999\""},
    };
    for (const Case& c : cases) {
        std::vector<framework::String> command{"/usr/bin/env"};
        for (const char* e : c.environment) command.emplace_back(e);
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
        EXPECT_NE(err.find(c.display), std::string::npos) << what << ": " << all;
        EXPECT_NE(err.find("could not be opened"), std::string::npos) << what << ": " << all;
        ASSERT_FALSE(err.empty()) << what << ": one line only, after GNUstep's log: " << all;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << what << ": one line only: " << all;
        EXPECT_TRUE(shell.Result().ToUTF8().empty()) << what << ": " << shell.Result().ToUTF8();
    }
}

}  // namespace HOSTBIND_TEST_UNIT
