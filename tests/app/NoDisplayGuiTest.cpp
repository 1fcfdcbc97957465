// Meshdrop and its drop tool started where no display can be opened: one
// line on the standard error that names the display, exit status 1, no
// abort and no core dump.
#include <gtest/gtest.h>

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
        const std::string err = shell.ErrorOutput().ToUTF8();
        const std::string what = std::string(c.name) + " with " + c.environment.back();
        EXPECT_FALSE(shell.TimedOut()) << what;
        EXPECT_EQ(shell.ExitCode(), 1) << what << ": " << err;
        EXPECT_EQ(err.rfind(std::string(c.name) + ": ", 0), 0u) << what << ": " << err;
        EXPECT_NE(err.find(c.display), std::string::npos) << what << ": " << err;
        EXPECT_NE(err.find("could not be opened"), std::string::npos) << what << ": " << err;
        ASSERT_FALSE(err.empty()) << what;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << what << ": one line only: " << err;
        EXPECT_TRUE(shell.Result().ToUTF8().empty()) << what << ": " << shell.Result().ToUTF8();
    }
}

}  // namespace HOSTBIND_TEST_UNIT
