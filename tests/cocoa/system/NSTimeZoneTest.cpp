// NSTimeZone, with Python's zoneinfo (reading the same zone files) as the
// oracle for offsets, summer time, abbreviations and transitions up to 2100.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/ucal.h>

#include <ctime>
#include <filesystem>
#include <optional>

#include "../../support/RunProgram.h"
#include "../../support/ScopedVariable.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSDateFormatter.h"
#include "corefoundation/CFDate.h"
#include "cocoa/system/NSLocale.h"
#include "cocoa/system/NSTimeZone.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSDate;
using Cocoa::NSTimeZone;
using framework::New;
using framework::Ref;

namespace {

// One line of the script's output, without the zone and instant that form its key.
struct Answer {
    // Seconds east of UTC with summer time included; `dst` is the part of it that summer time
    // adds. Paris in summer has an offset of 7200 and a dst of 3600.
    long offset = 0;
    long dst = 0;
    std::string abbreviation;
    long next = 0;  // the next transition, seconds since 1970; 0 for none
};

// zoneinfo's answers for each zone and instant, keyed "zone instant".
std::map<std::string, Answer> AskZoneinfo(const std::vector<std::string>& zones, const std::vector<long>& instants) {
    // `nxt` steps ahead six hours at a time until the offset or the summer-time flag differs, then
    // halves that interval down to one second and returns the first second of the new state. A
    // change of abbreviation alone does not count as a transition. The search gives up at the
    // start of 2101 and prints 0.
    const std::string script = R"(
import sys, datetime
from zoneinfo import ZoneInfo
def state(z, t):
    d = datetime.datetime.fromtimestamp(t, z)
    return (int(d.utcoffset().total_seconds()), int(d.dst().total_seconds()), d.tzname())
def offsetdst(z, t):
    s = state(z, t)
    return (s[0], s[1] != 0)
def nxt(z, t):
    first = offsetdst(z, t)
    step = 6 * 3600
    u = t
    end = 4133980800  # 2101-01-01
    while u < end:
        if offsetdst(z, u + step) != first:
            lo, hi = u, u + step
            while hi - lo > 1:
                mid = (lo + hi) // 2
                if offsetdst(z, mid) == first: lo = mid
                else: hi = mid
            return hi
        u += step
    return 0
zones = sys.argv[1].split(',')
instants = [int(x) for x in sys.argv[2].split(',')]
for name in zones:
    z = ZoneInfo(name)
    for t in instants:
        o, d, a = state(z, t)
        print(name, t, o, d, a, nxt(z, t))
)";
    std::string zoneList, instantList;
    for (const auto& zone : zones) zoneList += (zoneList.empty() ? "" : ",") + zone;
    for (long instant : instants) instantList += (instantList.empty() ? "" : ",") + std::to_string(instant);
    const auto result = testsupport::RunProgram({"/usr/bin/python3", "-c", script, zoneList, instantList});
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. The caller stops the test by checking the number of answers.
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<std::string, Answer> answers;
    std::istringstream lines(result.out);
    std::string zone;
    long instant = 0;
    Answer answer;
    // Zone names and abbreviations contain no blanks, so each line splits into six fields. Reading
    // ends at the first line that doesn't fit, which leaves the map short.
    while (lines >> zone >> instant >> answer.offset >> answer.dst >> answer.abbreviation >> answer.next) {
        answers[zone + " " + std::to_string(instant)] = answer;
    }
    return answers;
}

// The selector takes the value before the key, hence `v` ahead of `k`. The dictionary comes back
// without a reference for the caller, so the wrapper is built with `false`, and that must happen
// before the pool goes.
Ref<Cocoa::NSDictionary> Dictionary(const char* key, const char* value) {
    platform::objc::AutoreleasePool pool;
    const auto k = platform::objc::MakeString(key);
    const auto v = platform::objc::MakeString(value);
    return New<Cocoa::NSDictionary>(platform::objc::Send<id(id, id)>(platform::objc::CachedClass<"NSDictionary">(),
                                                                     "dictionaryWithObject:forKey:", v.Get(), k.Get()),
                                    false);
}

}  // namespace

TEST(NSTimeZoneTest, OffsetsSummerTimeAbbreviationsAndTransitionsEqualZoneinfo) {
    // Chosen to differ in kind: Lord Howe moves its clocks by half an hour, Kolkata and Chatham
    // have offsets that are not whole hours, and Paris and New York change on different dates.
    const std::vector<std::string> zones = {"Europe/Paris",      "America/New_York",  "Australia/Lord_Howe",
                                            "Asia/Kolkata",      "America/Sao_Paulo", "Pacific/Chatham",
                                            "Africa/Casablanca", "Europe/London"};
    const std::vector<long> instants = {
        951825600,    // 2000-02-29 12:00 UTC
        1711846799,   // a second before Europe's change to summer time, 2024
        1711846800,   // the change itself
        1729990800,   // Europe's change back, 2024-10-27 01:00 UTC
        2147483647,   // 2038-01-19
        2223072000,   // 2040-06-15: after 2037, where GNUstep answered local mean time
        4102444800,   // 2100-01-01
        -2208988800,  // 1900-01-01
    };
    const auto expected = AskZoneinfo(zones, instants);
    // Eight zones by eight instants make 64 keys. Stopping here on a short map keeps `at` below
    // from throwing on a missing key.
    ASSERT_EQ(expected.size(), zones.size() * instants.size());
    for (const auto& name : zones) {
        const Ref<NSTimeZone> zone = NSTimeZone::CreateFromName(framework::String(name));
        ASSERT_FALSE(zone.IsNil()) << name;
        for (long instant : instants) {
            const Answer& a = expected.at(name + " " + std::to_string(instant));
            const std::string what = name + " " + std::to_string(instant);
            const Ref<NSDate> date = NSDate::DateSince1970(static_cast<double>(instant));
            EXPECT_EQ(zone->SecondsFromGMTForDate(date), a.offset) << what;
            EXPECT_EQ(zone->IsDSTForDate(date), a.dst != 0) << what;
            EXPECT_EQ(zone->DSTOffsetForDate(date), static_cast<double>(a.dst)) << what;
            EXPECT_EQ(zone->AbbreviationForDate(date).ToUTF8(), a.abbreviation) << what;
            const Ref<NSDate> next = zone->NextDSTTransition(date);
            if (a.next == 0) {
                // The script searched up to 4133980800 and found nothing, so the platform may
                // answer with no date or with one beyond that point, but not with an earlier one.
                EXPECT_TRUE(next.IsNil() || next->TimeIntervalSince1970() > 4133980800.0) << what;
            } else {
                ASSERT_FALSE(next.IsNil()) << what;
                EXPECT_EQ(next->TimeIntervalSince1970(), static_cast<double>(a.next)) << what;
            }
        }
    }
    // The vector of the measurement: Paris in June 2040.
    const auto paris = NSTimeZone::CreateFromName("Europe/Paris");
    // 3600 s of standard time plus 3600 s of summer time. These literals hold without Python's
    // answer.
    EXPECT_EQ(paris->SecondsFromGMTForDate(NSDate::DateSince1970(2223072000)), 7200);
    EXPECT_EQ(paris->AbbreviationForDate(NSDate::DateSince1970(2223072000)), "CEST");
}

TEST(NSTimeZoneTest, DataVersionIsTheSystemsZoneData) {
    std::ifstream data("/usr/share/zoneinfo/tzdata.zi");
    std::string line;
    ASSERT_TRUE(std::getline(data, line));
    // rfind with position 0 can match at the very start and nowhere else, so this tests for a
    // prefix. The prefix is 10 characters long, which is why substr(10) below leaves just the
    // version.
    ASSERT_EQ(line.rfind("# version ", 0), 0u);
    EXPECT_EQ(NSTimeZone::DataVersion().ToUTF8(), line.substr(10));
}

TEST(NSTimeZoneTest, AnAbbreviationDictionaryIsKeptAndUsed) {
    const auto own = NSTimeZone::AbbreviationDictionary();
    // Replaces the whole table and does not add to it, so "CET", known before, can't be found
    // until the table is put back.
    NSTimeZone::AbbreviationDictionary(Dictionary("HBT", "Asia/Tokyo"));
    const auto kept = NSTimeZone::AbbreviationDictionary();
    ASSERT_FALSE(kept.IsNil());
    EXPECT_EQ(NSTimeZone::CreateFromAbbreviation("HBT")->Name(), "Asia/Tokyo");
    EXPECT_TRUE(NSTimeZone::CreateFromAbbreviation("CET").IsNil());
    // The table is shared by the process, so it has to be restored here or later tests would see
    // one entry in place of the usual ones.
    NSTimeZone::AbbreviationDictionary(Ref<Cocoa::NSDictionary>());  // back to GNUstep's own
    EXPECT_TRUE(NSTimeZone::CreateFromAbbreviation("HBT").IsNil());
    EXPECT_FALSE(NSTimeZone::CreateFromAbbreviation("CET").IsNil());
    EXPECT_FALSE(own.IsNil());
}

TEST(NSTimeZoneTest, AbsentDatesAndUnknownNames) {
    const auto zone = NSTimeZone::CreateFromName("Europe/Berlin");
    EXPECT_EQ(zone->AbbreviationForDate(Ref<NSDate>()), "");
    // The other form of absence: a wrapper that exists but holds no platform date. It must be
    // answered like the empty Ref above.
    EXPECT_EQ(zone->AbbreviationForDate(New<NSDate>(nullptr, false)), "");
    EXPECT_EQ(zone->DSTOffsetForDate(Ref<NSDate>()), 0);
    EXPECT_FALSE(zone->IsDSTForDate(Ref<NSDate>()));
    // GNUstep answered the year 58917.
    EXPECT_TRUE(zone->NextDSTTransition(Ref<NSDate>()).IsNil());
    // Without an argument the search starts from now. Berlin still observes summer time, so there
    // is a next change, and it must lie in the future.
    EXPECT_FALSE(zone->NextDSTTransition().IsNil());
    EXPECT_GT(zone->NextDSTTransition()->TimeIntervalSince1970(), NSDate::Now()->TimeIntervalSince1970());

    // A name has to match exactly: an unknown zone, an empty name, a relative path and a real name
    // with a newline after it are all refused.
    for (const char* unknown : {"Bogus/Zone", "", "../../etc/passwd", "Europe/Paris\n"}) {
        EXPECT_TRUE(NSTimeZone::CreateFromName(framework::String(unknown)).IsNil()) << unknown;
        // A constructor can't answer with nothing, so here the failure shows as a wrapper with a
        // null id, where CreateFromName gives an empty Ref.
        EXPECT_EQ(New<NSTimeZone>(framework::String(unknown))->id(), nullptr) << unknown;
    }
    EXPECT_TRUE(NSTimeZone::CreateFromAbbreviation("NOPE").IsNil());
    // Sent with nil: GNUstep answers the offset of now.
    EXPECT_EQ(zone->SecondsFromGMTForDate(Ref<NSDate>()), zone->SecondsFromGMT());
    EXPECT_TRUE(NSTimeZone::ResetSystemTimeZone().IsNil());
}

// Dates beyond 64-bit seconds' reach (infinity, 1e300) are answered as the
// moment 1e17 s that way; the summer-time offset of such a date went to an
// implementation GNUstep's zones lack, and the process ended. Each row runs
// in a child process.
TEST(NSTimeZoneDeathTest, DatesAtTheLimitsAreAnsweredAsTheFarthestMomentThatWay) {
    // In this style the child starts the test program afresh instead of carrying on from a fork of
    // a process that may have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const double inf = std::numeric_limits<double>::infinity();
    for (const char* name : {"Europe/Paris", "America/New_York"}) {
        // Three magnitudes in each direction, since the sign decides which far moment a date is
        // compared with: 1e17 for the positive ones, -1e17 for the negative.
        for (const double t : {1e18, 1e300, inf, -1e18, -1e300, -inf}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(t));
            // The child reports through its exit code: 0 when all four answers equal those of the
            // near date, 1 when one differs. A crash, or the alarm ending a hang after 60 s, is a
            // signal and not an exit, so it fails as well. NextDSTTransition merely has to return.
            EXPECT_EXIT(
                {
                    ::alarm(60);
                    const platform::objc::AutoreleasePool pool;
                    const auto zone = NSTimeZone::CreateFromName(name);
                    const auto date = NSDate::DateSince1970(t);
                    const auto near = NSDate::DateSince1970(t > 0 ? 1e17 : -1e17);
                    const bool same = zone->SecondsFromGMTForDate(date) == zone->SecondsFromGMTForDate(near) &&
                                      zone->AbbreviationForDate(date) == zone->AbbreviationForDate(near) &&
                                      zone->IsDSTForDate(date) == zone->IsDSTForDate(near) &&
                                      zone->DSTOffsetForDate(date) == zone->DSTOffsetForDate(near);
                    zone->NextDSTTransition(date);
                    std::_Exit(same ? 0 : 1);
                },
                ::testing::ExitedWithCode(0), "");
        }
    }
}

// Set for the child processes of the local-zone test only.
constexpr const char* kLocalZoneChild = "HOSTBIND_TEST_LOCAL_ZONE_CHILD";

// Child, under the TZ it was started with: each notion of the local zone
// shows moments of this year and the next at the C library's wall clock.
TEST(NSTimeZoneTest, LocalZoneChildAgreesWithTheCLibrary) {
    // In an ordinary run there is no chosen TZ to check, so the test skips itself unless the
    // parent has set the variable.
    if (std::getenv(kLocalZoneChild) == nullptr) GTEST_SKIP() << "run by EveryNotionOfTheLocalZoneIsTheCLibrarys";
    const platform::objc::AutoreleasePool pool;
    // Integer division drops the time of day, which gives midnight UTC: 100000 / 86400 * 86400 is
    // 86400.
    const std::time_t today = std::time(nullptr) / 86400 * 86400;
    const auto formatter = New<Cocoa::NSDateFormatter>();
    // Must describe the same layout as the strftime format below, in another notation: here MM is
    // the month and mm the minute, there %m and %M.
    formatter->DateFormat("yyyy-MM-dd HH:mm:ss");
    UErrorCode status = U_ZERO_ERROR;
    // A null zone asks ICU for its default zone, the one under test here.
    UCalendar* icu = ucal_open(nullptr, 0, "en_US", UCAL_GREGORIAN, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // Half a year ahead lands in the other season, so a zone with summer time is seen on both
    // sides of its change. The third moment, 120 days back, also has another time of day.
    for (const std::time_t t : {today, today + 182 * 86400, today - 120 * 86400 + 3 * 3600}) {
        SCOPED_TRACE(t);
        std::tm local{};
        ASSERT_NE(localtime_r(&t, &local), nullptr);
        char wall[32];
        std::strftime(wall, sizeof wall, "%Y-%m-%d %H:%M:%S", &local);
        const auto date = NSDate::DateSince1970(static_cast<double>(t));
        EXPECT_EQ(NSTimeZone::LocalTimeZone()->SecondsFromGMTForDate(date), local.tm_gmtoff);
        EXPECT_EQ(NSTimeZone::SystemTimeZone()->SecondsFromGMTForDate(date), local.tm_gmtoff);
        EXPECT_EQ(NSTimeZone::DefaultTimeZone()->SecondsFromGMTForDate(date), local.tm_gmtoff);
        // With an empty zone the description has to fall back on the local one by itself.
        EXPECT_EQ(date->Description("%Y-%m-%d %H:%M:%S", Ref<NSTimeZone>(), Ref<Cocoa::NSDictionary>()), wall);
        EXPECT_EQ(formatter->StringValue(date), wall);
        EXPECT_EQ(date->DateValue()->SQLDateTime(), wall);
        // ICU counts in milliseconds, hence the factor of 1000 here and the division by 1000
        // below. It also keeps the zone's base offset and the summer-time part apart, while
        // tm_gmtoff is their sum: 3600000 + 3600000 gives 7200 s.
        ucal_setMillis(icu, static_cast<UDate>(t) * 1000.0, &status);
        EXPECT_EQ((ucal_get(icu, UCAL_ZONE_OFFSET, &status) + ucal_get(icu, UCAL_DST_OFFSET, &status)) / 1000,
                  local.tm_gmtoff);
    }
    ucal_close(icu);
    // A platform date read now shows the local offset of now.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // GMTOffset is in hours and must keep fractions: 5.5 in Kolkata times 3600 is 19800 s.
    EXPECT_EQ(CoreFoundation::CFDate(0.0).DateValue()->GMTOffset() * 3600, local.tm_gmtoff);
}

// Foundation's zones (local, system, default, those of its descriptions and
// formatters), ICU's default zone and the framework's Date take the zone the
// C library takes: TZ unset and empty, names with and without ':', POSIX
// rules fixed and with summer time, an unknown name. Each from the start of
// a process of its own.
TEST(NSTimeZoneTest, EveryNotionOfTheLocalZoneIsTheCLibrarys) {
    // An unset variable and an empty one are separate cases for the C library. In POSIX rules the
    // offset counts westward, so "<+0530>-5:30" lies five and a half hours east of UTC.
    // "CET-1CEST,M3.5.0,M10.5.0/3" is one hour east, with summer time from the last Sunday in
    // March to the last Sunday in October.
    const std::optional<std::string> zones[] = {std::nullopt,
                                                "",
                                                "Asia/Kolkata",
                                                ":America/St_Johns",
                                                "Pacific/Chatham",
                                                "Asia/Kathmandu",
                                                "/usr/share/zoneinfo/Pacific/Kiritimati",
                                                "EST5EDT",
                                                "<+0530>-5:30",
                                                "<-0345>3:45",
                                                "CET-1CEST,M3.5.0,M10.5.0/3",
                                                "Nowhere/Land"};
    for (const auto& zone : zones) {
        SCOPED_TRACE(zone ? "TZ=" + *zone : std::string("TZ unset"));
        testsupport::ProgramResult run;
        {
            // Both variables must be set before the child starts, as it takes its environment over
            // at that point. The end of the block puts them back before the next row.
            const testsupport::ScopedVariable tz("TZ", zone);
            const testsupport::ScopedVariable child(kLocalZoneChild, std::string("1"));
            // Runs this same test program again through /proc/self/exe, with a filter that picks
            // out the child test.
            run = testsupport::RunProgram({std::filesystem::read_symlink("/proc/self/exe").string(),
                                           "--gtest_filter=NSTimeZoneTest.LocalZoneChildAgreesWithTheCLibrary"},
                                          std::chrono::minutes(2));
        }
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // The exit status alone is not enough: a run in which the test skipped itself or the
        // filter matched nothing also ends with 0. The count proves that the checks were made.
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    }
}

TEST(NSTimeZoneTest, SharedZonesNamesAndQueries) {
    const auto names = NSTimeZone::KnownTimeZoneNames();
    EXPECT_NE(std::find(names.begin(), names.end(), framework::String("Europe/Paris")), names.end());
    EXPECT_FALSE(NSTimeZone::SystemTimeZone().IsNil());
    EXPECT_FALSE(NSTimeZone::LocalTimeZone().IsNil());
    const auto tokyo = New<NSTimeZone>("Asia/Tokyo");
    EXPECT_EQ(tokyo->Name(), "Asia/Tokyo");
    EXPECT_EQ(tokyo->SecondsFromGMT(), 9 * 3600);
    EXPECT_FALSE(tokyo->IsDST());
    EXPECT_EQ(tokyo->DSTOffset(), 0);
    EXPECT_EQ(tokyo->Abbreviation(), "JST");
    // Two separately obtained zones with the same name are equal, and an absent zone is unequal to
    // a real one without raising.
    EXPECT_TRUE(tokyo->IsEqual(NSTimeZone::CreateFromName("Asia/Tokyo")));
    EXPECT_FALSE(tokyo->IsEqual(Ref<NSTimeZone>()));
    EXPECT_FALSE(tokyo->Description().IsEmpty());
    EXPECT_FALSE(tokyo->LocalizedName(0, New<Cocoa::NSLocale>("en_US")).IsEmpty());
    // An absent locale has to be accepted; which name comes back is left open.
    tokyo->LocalizedName(0, Ref<Cocoa::NSLocale>());

    // The default zone is shared by the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const auto before = NSTimeZone::DefaultTimeZone();
    NSTimeZone::DefaultTimeZone(tokyo);
    EXPECT_EQ(NSTimeZone::DefaultTimeZone()->Name(), "Asia/Tokyo");
    NSTimeZone::DefaultTimeZone(before);
}

}  // namespace HOSTBIND_TEST_UNIT
