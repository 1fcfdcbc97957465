/*
 * Checks how a version is packed into one integer, which named gates that integer opens and when
 * AssertOSVersion raises. The tests replace the two sources of the system version with chosen
 * answers, and the fixture clears them afterwards. A nonzero packed version is kept between calls,
 * so a test that changes the sources must also have the kept value dropped, unless the keeping
 * itself is being tested.
 */
#include "bridge/VersionGates.h"

#include <gtest/gtest.h>

#include <limits>

#include "bridge/LibraryExceptions.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::OSVersion;

namespace {

class VersionGates : public ::testing::Test {
protected:
    // Runs after a failed test too, so a chosen version cannot leak into the next one.
    ~VersionGates() override { Carbon::testing::ClearSystemVersion(); }

    // The process information answering `fromProcessInfo` (zero: not at all)
    // and Gestalt `fromGestalt`.
    static void Running(OSVersion fromProcessInfo, OSVersion fromGestalt = {}) {
        // The third argument keeps its default, which also drops the kept version. Otherwise the
        // second case of a loop would still see the first one's version.
        Carbon::testing::SetSystemVersion(fromProcessInfo, fromGestalt);
    }
};

TEST_F(VersionGates, ThePlatformAnswersTheEmulatedVersion) {
    // The parts are weighted 10000, 100 and 1: 10 * 10000 + 10 * 100 + 0 = 101000.
    EXPECT_EQ(Carbon::SystemVersionAsInt(), 101000);
    const OSVersion v = Cocoa::ProcessInfoOperatingSystemVersion();
    EXPECT_EQ(v.MajorVersion, 10);
    EXPECT_EQ(v.MinorVersion, 10);
    EXPECT_EQ(v.PatchVersion, 0);
    EXPECT_TRUE(Carbon::IsLeopard() && Carbon::IsSnowLeopard() && Carbon::IsLion() && Carbon::IsMountainLion() &&
                Carbon::IsYosemite());
}

TEST_F(VersionGates, GatesByVersion) {
    struct Case {
        OSVersion processInfo;
        OSVersion gestalt;
        int64_t version;
        bool leopard, snowLeopard, lion, mountainLion, yosemite;
    };
    // The gates are minimums: 10.6.0 opens Leopard and Snow Leopard but not Lion. Where both
    // sources answer, as in the second case, the process information wins over Gestalt.
    const Case cases[] = {
        // Before 10.10 the process information does not answer: Gestalt's parts.
        {{}, {10, 9, 5}, 100905, true, true, true, true, false},
        {{10, 10, 0}, {10, 4, 0}, 101000, true, true, true, true, true},
        {{}, {10, 6, 0}, 100600, true, true, false, false, false},
        {{}, {10, 5, 8}, 100508, true, false, false, false, false},
        {{}, {10, 4, 11}, 100411, false, false, false, false, false},
        {{10, 12, 1}, {}, 101201, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        Running(c.processInfo, c.gestalt);
        EXPECT_EQ(Carbon::SystemVersionAsInt(), c.version);
        EXPECT_EQ(Carbon::IsLeopard(), c.leopard) << c.version;
        EXPECT_EQ(Carbon::IsSnowLeopard(), c.snowLeopard) << c.version;
        EXPECT_EQ(Carbon::IsLion(), c.lion) << c.version;
        EXPECT_EQ(Carbon::IsMountainLion(), c.mountainLion) << c.version;
        EXPECT_EQ(Carbon::IsYosemite(), c.yosemite) << c.version;
    }
}

TEST_F(VersionGates, ZeroIsComputedAgainButAVersionIsKept) {
    Running({}, {});
    EXPECT_EQ(Carbon::SystemVersionAsInt(), 0);
    EXPECT_FALSE(Carbon::IsLeopard());
    // With no source answering the version is 0, which lies below even the smallest minimum that
    // counts.
    EXPECT_THROW(AssertionModule::AssertOSVersion(1, 0, ""), BadSystemException);
    // The sources change without the kept value being forgotten: 0 was
    // never kept, a version is.
    Carbon::testing::SetSystemVersion({}, {10, 9, 0}, false);
    EXPECT_EQ(Carbon::SystemVersionAsInt(), 100900);
    Carbon::testing::SetSystemVersion({}, {10, 4, 0}, false);
    // 10.4.0 would pack to 100400, but the version found by the previous call is still in use.
    EXPECT_EQ(Carbon::SystemVersionAsInt(), 100900);
    EXPECT_TRUE(Carbon::IsSnowLeopard());
}

TEST_F(VersionGates, AssertOSVersion) {
    const std::string kDefault =
        "The application has called a 'hostbind' method which is not compatible with your OS version.";
    struct Case {
        OSVersion running;
        int64_t minimum, maximum;
        const char* message;
        bool raises;
        std::string expected;
    };
    // The bounds are packed versions: 10.9.0 is 100900, one above the maximum 100899, while
    // 10.8.99 is exactly 100899. An empty message selects the default text.
    const Case cases[] = {
        {{10, 9, 0}, 100600, 0, "", false, ""},
        {{10, 5, 8}, 100600, 0, "", true, kDefault},
        {{10, 9, 0}, 0, 100899, "too new", true, "too new"},
        {{10, 9, 0}, 0, 100899, "", true, kDefault},
        {{10, 8, 99}, 0, 100899, "", false, ""},     // the maximum itself passes
        {{10, 6, 0}, 100600, 100600, "", false, ""},  // so does the minimum
        {{10, 5, 0}, 0, 0, "", false, ""},
        {{10, 5, 0}, -5, -1, "", false, ""},  // no bound below 1
    };
    for (const Case& c : cases) {
        Running({}, c.running);
        try {
            AssertionModule::AssertOSVersion(c.minimum, c.maximum, c.message);
            // Reached only when nothing was raised, so a missing exception is caught here and an
            // unexpected one in the handler.
            EXPECT_FALSE(c.raises) << c.minimum << " " << c.maximum;
        } catch (const BadSystemException& e) {
            EXPECT_TRUE(c.raises) << c.minimum << " " << c.maximum;
            EXPECT_EQ(e.Message(), c.expected);
        }
    }
}

TEST(VersionAsInteger, Texts) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const std::pair<const char*, int64_t> cases[] = {
        {"10.10.3", 101003}, {"10.9", 100900}, {"10", 100000},     {"10.9.5.1", 100905},
        {"10.x.2", 100002},  {"", 0},          {"1e400", kMax},    {"-1e400", kMin},
        {"10.1e400", kMax},  {"abc", 0},       {"10.9.5b", 100905}, {"0.0.7", 7},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Carbon::VersionAsInteger(text), expected) << text;
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
