/*
 * Pins down the update check's pure rules, the version file's path and whether a fetched body
 * announces a newer version, and the test override of the maker's host.
 */
#include <gtest/gtest.h>

#include "shell/MakerHost.h"
#include "shell/UpdateCheckRules.h"

namespace HOSTBIND_TEST_UNIT {

using namespace shell;

TEST(UpdateCheckRules, VersionFilePath) {
    EXPECT_EQ(VersionFilePath("My Tool").Bytes(), "/mytool/version.txt");
    EXPECT_EQ(VersionFilePath("Meshdrop").Bytes(), "/meshdrop/version.txt");
    EXPECT_EQ(VersionFilePath(" A  B ").Bytes(), "/ab/version.txt");
}

// Letter case is ignored but the name's space counts, so "MY TOOL 1.3" is due and "mytool 1.3" is
// not.
TEST(UpdateCheckRules, NoticeForRunningVersionOnePointTwo) {
    struct Case {
        const char* body;
        bool due;
    } cases[] = {
        {"My Tool 1.3", true},   {"My Tool 1.2", false}, {"MY TOOL 1.3", true}, {"My Tool 11.25", false},
        {"1.3", false},          {"", false},            {"mytool 1.3", false}, {"<html>My Tool 2.0</html>", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNewVersionAnnounced(c.body, "My Tool", 1, 2), c.due) << c.body;
}

TEST(UpdateCheckRules, MakerHostCanBePointedElsewhereByTests) {
    // Read before the override, as the value the last check compares with.
    const auto built = MakerHost();
    EXPECT_FALSE(built.IsEmpty());
    SetMakerHostForTesting("127.0.0.1:8080");
    EXPECT_EQ(MakerHost().Bytes(), "127.0.0.1:8080");
    // Undoes the override, which outlives the call and would otherwise reach later tests in this
    // process.
    SetMakerHostForTesting("");
    EXPECT_EQ(MakerHost().Bytes(), built.Bytes());
}

}  // namespace HOSTBIND_TEST_UNIT
