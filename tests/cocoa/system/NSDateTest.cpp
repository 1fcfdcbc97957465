// NSDate and the conversion between platform dates and the framework's Date.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "bridge/VersionGates.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSTimeZone.h"
#include "framework/core/Date.h"
#include "support/ZoneEdges.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSDate;
using framework::Date;
using framework::New;
using framework::Ref;
using wrapperchecks::ExpectSoleReference;

namespace {

// A Date showing the wall-clock time given, in the offset given (hours).
Ref<Date> WallClock(int year, int month, int day, int hour, int minute, int second, double offset) {
    return New<Date>(year, month, day, hour, minute, second, offset);
}

TEST(NSDateTest, TheOffsetIsTakenOff) {
    // A wall clock at offset h runs h hours ahead of UTC, so the conversion subtracts 3600 * h.
    // Midnight at +2 is therefore the moment -7200, and midnight at -5 is 18000.
    for (const auto& [offset, seconds] : std::vector<std::pair<double, double>>{{2, -7200}, {0, 0}, {-5, 18000}}) {
        EXPECT_EQ(New<NSDate>(WallClock(1970, 1, 1, 0, 0, 0, offset))->TimeIntervalSince1970(), seconds) << offset;
    }
    // The leap day is day 11016 after 1970-01-01. 11016 * 86400 plus 43200 for noon gives
    // 951825600.
    EXPECT_EQ(New<NSDate>(WallClock(2000, 2, 29, 12, 0, 0, 0))->TimeIntervalSince1970(), 951825600);
    // A nil Date throws, unlike a wrapper of a nil platform date, which a later test reads as the
    // moment 0.
    EXPECT_THROW(New<NSDate>(Ref<Date>()), framework::NilObjectException);
}

TEST(NSDateTest, FractionsAndMomentsSurviveBothWays) {
    const Ref<Date> date = WallClock(2024, 5, 6, 7, 8, 9, 3);
    // 0.375 is 3/8 and exact in binary, so the comparisons below can ask for equality instead of a
    // tolerance.
    date->SetTotalSeconds(date->TotalSeconds() + 0.375);
    const Ref<NSDate> platform = New<NSDate>(date);
    // 07:08:09 at +3 is 04:08:09 UTC, which is second 1714968489, and the fraction is kept.
    EXPECT_EQ(platform->TimeIntervalSince1970(), 1714968489.375);
    const Ref<Date> back = platform->VariantValue().DateValue();
    // The Date that comes back may show another offset than the +3 it was made with. Taking each
    // one's own offset off its wall-clock seconds compares the instants alone.
    EXPECT_EQ(back->TotalSeconds() - 3600 * back->GMTOffset(), date->TotalSeconds() - 3600 * date->GMTOffset());
    EXPECT_EQ(NSDate::DateSince1970(0.5)->TimeIntervalSince1970(), 0.5);
    // A wrapper of nil is the moment 0.
    const Ref<Date> zero = New<NSDate>(nullptr, false)->DateValue();
    EXPECT_EQ(New<NSDate>(zero)->TimeIntervalSince1970(), 0);
}

// Around a change to summer time the Date shows the offset in force at its
// moment, on both sides, in two zones.
TEST(NSDateTest, BothSidesOfADaylightSavingChange) {
    struct Case {
        const char* zone;
        double before;        // seconds since 1970, half an hour before the change
        double offsetBefore;  // hours
        double offsetAfter;
    };
    // The Paris row starts at 00:30 UTC, shown as 01:30 at +1; an hour later it is 01:30 UTC,
    // shown as 03:30 at +2. New York goes from 01:30 at -5 to 03:30 at -4 in the same way.
    const std::vector<Case> cases = {
        {"Europe/Paris", 1616891400, 1, 2},        // 2021-03-28 01:00 UTC
        {"America/New_York", 1615703400, -5, -4},  // 2021-03-14 07:00 UTC
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // The zone has to be in force before DateValue runs, because the Date takes its offset
        // from the local zone.
        const testsupport::ScopedZone zone(c.zone);
        for (const auto& [seconds, offset] :
             std::vector<std::pair<double, double>>{{c.before, c.offsetBefore}, {c.before + 3600, c.offsetAfter}}) {
            const Ref<Date> date = NSDate::DateSince1970(seconds)->DateValue();
            EXPECT_EQ(date->GMTOffset(), offset);
            EXPECT_EQ(New<NSDate>(date)->TimeIntervalSince1970(), seconds);
        }
    }
}

// A moment that the local zone shows past the years keeps its instant both
// ways.
TEST(NSDateTest, DatesAtTheEndsOfTheYearsKeepTheirInstantInEveryZone) {
    for (const testsupport::ZoneEdge& edge : testsupport::ZoneEdges()) {
        SCOPED_TRACE(edge.zone);
        const testsupport::ScopedZone zone(edge.zone);
        const Ref<Date> date = NSDate::DateSince1970(edge.secondsSince1970)->DateValue();
        // The lines below dereference the Date, so a nil one has to end the test here.
        ASSERT_FALSE(date.IsNil());
        // UTCSeconds counts from the start of 1904. From there to 1970 are 24107 days, or
        // 2082844800 seconds, which are taken off to compare with seconds since 1970.
        EXPECT_EQ(date->UTCSeconds() - 2082844800.0, edge.secondsSince1970);
        EXPECT_EQ(New<NSDate>(date)->TimeIntervalSince1970(), edge.secondsSince1970);
    }
}

TEST(NSDateTest, ClosedGatesSendNothing) {
    // The date is made before the version is lowered, so the nil answers below come from the gates
    // and not from a missing receiver.
    const Ref<NSDate> date = NSDate::DateSince1970(100);
    Carbon::testing::SetSystemVersion({}, {10, 5, 8});
    EXPECT_TRUE(date->AddTimeInterval(1).IsNil());
    EXPECT_TRUE(NSDate::DateSince(1, date).IsNil());
    EXPECT_FALSE(NSDate::DateSince1970(1).IsNil());
    // The simulated version outlives the test unless it is cleared. The checks above are EXPECT,
    // not ASSERT, so that a failed one still reaches this line.
    Carbon::testing::ClearSystemVersion();
    EXPECT_EQ(date->AddTimeInterval(1)->TimeIntervalSince1970(), 101);
    EXPECT_EQ(NSDate::DateSince(5, date)->TimeIntervalSince1970(), 105);
}

TEST(NSDateTest, ComparisonsAndSelections) {
    const Ref<NSDate> early = NSDate::DateSince1970(10);
    const Ref<NSDate> late = NSDate::DateSince1970(20);
    EXPECT_EQ(early->Compare(late), -1);
    EXPECT_EQ(late->Compare(early), 1);
    EXPECT_EQ(early->Compare(early), 0);
    // Get compares the wrappers themselves: the selection hands back one of the two it was given,
    // not a new wrapper of an equal date. The four lines ask from both sides, so receiver and
    // argument each win once per method.
    EXPECT_EQ(early->Earlier(late).Get(), early.Get());
    EXPECT_EQ(late->Earlier(early).Get(), early.Get());
    EXPECT_EQ(early->later(late).Get(), late.Get());
    EXPECT_EQ(late->later(early).Get(), late.Get());
    EXPECT_TRUE(early->IsEqual(NSDate::DateSince1970(10)));
    EXPECT_EQ(late->TimeInterval(early), 10);
    // Without an argument the interval is measured from now, and a moment in 1970 lies before it.
    EXPECT_LT(early->TimeInterval(), 0);
    EXPECT_EQ(NSDate::DateSinceReference(0)->TimeIntervalSinceReference(), 0);
    // Both temporaries live until the comparison is done, so the second cannot reuse the address
    // of the first.
    EXPECT_NE(NSDate::Now().Get(), NSDate::Now().Get());
    EXPECT_LT(NSDate::DistantPast()->Compare(NSDate::DistantFuture()), 0);
    // A single number counts from now, not from 1970. The 5 seconds of tolerance cover the time
    // that passes between the two calls.
    EXPECT_NEAR(New<NSDate>(100.0)->TimeInterval(), 100, 5);
    EXPECT_EQ(New<NSDate>(5.0, early)->TimeIntervalSince1970(), 15);
    EXPECT_FALSE(early->Description(Ref<Cocoa::NSLocale>()).IsEmpty());
}

// Dates GNUstep's calendar cannot break down (before year 1 it looped
// without end; past about 6.8e16 s its 32-bit year wrapped) are described
// by their absolute time through every description member and format; the
// conversion to the framework's Date refuses them as outside its years.
// Each row in a child process: a hang ends at the alarm.
TEST(NSDateDeathTest, DatesTheCalendarCannotBreakDownAreDescribedByTheirAbsoluteTime) {
    // The threadsafe style starts the test program anew for each child instead of only forking it,
    // so the child does not inherit locks held by other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        double absolute;
        const char* text;
    };
    // The first row is 730851 days before 2001. The 2000 years back to year 1 take 730485 days, so
    // the row lies 366 days earlier, at the start of year 0.
    const Case cases[] = {
        {-63145526400.0, "-63145526400 seconds from 2001-01-01 00:00:00 +0000"},
        {-1e15, "-1e+15 seconds from 2001-01-01 00:00:00 +0000"},
        {1e300, "1e+300 seconds from 2001-01-01 00:00:00 +0000"},
        {-std::numeric_limits<double>::infinity(), "-inf seconds from 2001-01-01 00:00:00 +0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A failed EXPECT in the child would not reach the parent, so the results are gathered in
        // a flag that becomes the exit code. Code 0 needs every text to match and DateValue to
        // throw; the alarm's signal is no normal exit and fails too.
        EXPECT_EXIT(
            {
                ::alarm(60);
                const Ref<NSDate> date = NSDate::DateSinceReference(c.absolute);
                bool ok = date->Description(Ref<Cocoa::NSLocale>()) == c.text &&
                          date->Description("%Y-%m-%d", Ref<Cocoa::NSTimeZone>(), Ref<Cocoa::NSDictionary>()) ==
                              c.text &&
                          date->Description("%Y", Cocoa::NSTimeZone::CreateFromName("Pacific/Kiritimati"),
                                            Ref<Cocoa::NSDictionary>()) == c.text;
                try {
                    date->DateValue();
                    // Reached only when DateValue returned instead of throwing.
                    ok = false;
                } catch (const framework::RuntimeException&) {
                }
                std::_Exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    // The first day of year 1 stays the calendar's, in any zone.
    const Ref<NSDate> first = NSDate::DateSinceReference(-63113731200.0);
    // 63113731200 seconds are 730483 days, two fewer than the 730485 back to 0001-01-01, hence the
    // third of January.
    EXPECT_EQ(first->Description("%Y-%m-%d", Cocoa::NSTimeZone::CreateFromName("UTC"), Ref<Cocoa::NSDictionary>()),
              "0001-01-03");
}

TEST(NSDateTest, EveryConstructorAndFactoryHoldsOneReference) {
    const Ref<NSDate> since = NSDate::DateSince1970(1000);
    struct Case {
        const char* what;
        // A function instead of a finished wrapper, so that each object is made only when its row
        // is checked and the table holds no reference of its own.
        std::function<Ref<NSDate>()> make;
    };
    const std::vector<Case> cases = {
        {"now", [] { return New<NSDate>(); }},
        {"Date", [] { return New<NSDate>(WallClock(2001, 2, 3, 4, 5, 6, 0)); }},
        {"seconds", [] { return New<NSDate>(12.5); }},
        {"seconds since", [&] { return New<NSDate>(12.5, since); }},
        {"DateSince1970", [] { return NSDate::DateSince1970(123.25); }},
        {"DateSinceNow", [] { return NSDate::DateSinceNow(-3.5); }},
        {"DateSinceReference", [] { return NSDate::DateSinceReference(77.5); }},
        {"DateSince", [&] { return NSDate::DateSince(3, since); }},
        {"AddTimeInterval", [&] { return since->AddTimeInterval(9); }},
        {"Now", [] { return NSDate::Now(); }},
    };
    // The result is passed on as a temporary, so no variable of this test adds to the count being
    // checked.
    for (const Case& c : cases) ExpectSoleReference(c.make(), c.what);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
