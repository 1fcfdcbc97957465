/*
 * Checks a date that pairs a wall clock with an offset from UTC in hours. TotalSeconds counts the
 * wall clock from the start of 1904, so the moment is that count less 3600 times the offset, and
 * comparison goes by the moment. Apart from the AtMoment table, which passes its offsets itself,
 * the tests run in a fixture that sets TZ to a fixed rule and restores it, so results don't depend
 * on the machine's zone. Tables cover the epoch, calendar fields and SQL text, and further tests
 * cover carrying, refused values and dates held in Variants.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "framework/core/Date.h"
#include "framework/core/Variant.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr double kUnixEpoch = 2082844800.0;

// POSIX rule strings need no time-zone database.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kUTC = "UTC0";

// Runs each test in a known local time zone and restores the process's own.
class DateInZone : public ::testing::Test {
protected:
    void SetZone(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    void SetUp() override {
        // Copied into a string, because the pointer from getenv may not survive the setenv that
        // follows.
        if (const char* tz = std::getenv("TZ")) saved_ = std::string(tz);
        // POSIX offsets count westward, so CET-1 is one hour ahead of UTC. Summer time, two hours
        // ahead, runs from the last Sunday of March to the last Sunday of October.
        SetZone(kCentralEurope);
    }
    void TearDown() override {
        // An unset TZ and an empty one mean different things, so the variable is removed again if
        // it was not there before.
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Gives UTC seconds since 1904: 12:00 at offset 2 loses 7200 seconds and becomes 10:00.
    // Subtract kUnixEpoch to get Unix time.
    static double Moment(const Date& d) { return d.TotalSeconds() - 3600.0 * d.GMTOffset(); }

private:
    std::optional<std::string> saved_;
};

// --- TotalSeconds counts local date and time since 1904 ---

struct EpochCase {
    const char* text;
    double totalSeconds;
};

class DateEpoch : public DateInZone, public ::testing::WithParamInterface<EpochCase> {};

TEST_P(DateEpoch, TotalSecondsCountsTheWallClockSince1904) {
    Date d;
    d.SetSQLDateTime(GetParam().text);
    // Exact comparison is fine, since whole seconds of this size fit a double without rounding.
    EXPECT_EQ(d.TotalSeconds(), GetParam().totalSeconds);
    // Both dates start as the current time, with whatever offset the season gives; that offset
    // enters neither conversion.
    Date back;
    back.SetTotalSeconds(GetParam().totalSeconds);
    EXPECT_EQ(back.SQLDateTime().Bytes(), GetParam().text);
}

// 1904 to 1970 is 24107 days of 86400 seconds, which gives kUnixEpoch. Earlier dates count down,
// so the second before 1904 is -1.
INSTANTIATE_TEST_SUITE_P(Cases, DateEpoch,
                         ::testing::Values(EpochCase{"1904-01-01 00:00:00", 0.0},
                                           EpochCase{"1904-01-01 00:00:01", 1.0},
                                           EpochCase{"1903-12-31 23:59:59", -1.0},
                                           EpochCase{"1970-01-01 00:00:00", kUnixEpoch},
                                           // the platform's 1904 interval: 35430 days
                                           EpochCase{"2001-01-01 00:00:00", 3061152000.0},
                                           EpochCase{"0001-01-01 00:00:00", -60052752000.0},
                                           EpochCase{"9999-12-31 23:59:59", 255485145599.0}));

TEST_F(DateInZone, NewDateIsNowInTheLocalZone) {
    // The system clock the date reads, not time(): glibc answers that from
    // the coarse clock, up to a tick behind, and a date made just after a
    // second began once came out past "after + 1".
    const auto now = [] { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); };
    const double before = now();
    const Date d;
    const double after = now();
    // Moves the count from 1904 to 1970, to match the system clock.
    const double unix = Moment(d) - kUnixEpoch;
    // A millisecond for the rounding of the local seconds back to UTC.
    EXPECT_GE(unix, before - 1e-3);
    EXPECT_LE(unix, after + 1e-3);
    const double expected = Date::LocalGMTOffsetAt(Moment(d));
    EXPECT_EQ(d.GMTOffset(), expected);
    // The test can run in either season, so both offsets of the zone are allowed.
    EXPECT_TRUE(expected == 1.0 || expected == 2.0);
}

TEST_F(DateInZone, DateFromFieldsTakesTheLocalOffsetOfThatTime) {
    // Without an offset argument, the zone's offset on the given date applies, not today's.
    EXPECT_EQ(Date(2024, 1, 15, 12, 0, 0).GMTOffset(), 1.0);
    EXPECT_EQ(Date(2024, 7, 15, 12, 0, 0).GMTOffset(), 2.0);
    // Changing the zone within the test shows that it is looked up when each date is made.
    SetZone(kUTC);
    EXPECT_EQ(Date(2024, 7, 15, 12, 0, 0).GMTOffset(), 0.0);
    // The sign is reversed here too: -5:30 means five and a half hours ahead of UTC.
    SetZone("IST-5:30");
    EXPECT_EQ(Date(2024, 7, 15, 12, 0, 0).GMTOffset(), 5.5);
}

TEST_F(DateInZone, TotalSecondsIsTheWallClockSoZonesDoNotShiftIt) {
    const Date summer(2024, 7, 15, 12, 0, 0);           // 10:00 UTC
    const Date utc(2024, 7, 15, 12, 0, 0, 0.0);         // 12:00 UTC
    EXPECT_EQ(summer.TotalSeconds(), utc.TotalSeconds());
    // The wall clocks agree, but 10:00 UTC comes before 12:00 UTC.
    EXPECT_EQ(summer.Compare(utc), -1);
    EXPECT_EQ(Moment(summer) - kUnixEpoch, 1721037600.0);
}

TEST_F(DateInZone, SettingGMTOffsetKeepsTheMomentAndMovesTheFields) {
    Date d(2024, 7, 15, 12, 0, 0);
    const Date original(d);
    d.SetGMTOffset(0);
    EXPECT_EQ(d.SQLDateTime().Bytes(), "2024-07-15 10:00:00");
    // Going from offset 2 to 0 takes two hours, 7200 seconds, off the wall clock while the moment
    // stays.
    EXPECT_EQ(d.TotalSeconds(), original.TotalSeconds() - 7200);
    EXPECT_EQ(d.Compare(original), 0);
    d.SetGMTOffset(5.5);
    EXPECT_EQ(d.SQLDateTime().Bytes(), "2024-07-15 15:30:00");
    d.SetGMTOffset(-5);
    // The moment is still 10:00 UTC, so five hours behind reads 05:00.
    EXPECT_EQ(d.SQLDateTime().Bytes(), "2024-07-15 05:00:00");
    EXPECT_TRUE(d == original);
}

// The rule that makes the platform date bridges exact: a Date keeps its
// offset when its fields change, it does not follow daylight saving.
TEST_F(DateInZone, ChangingFieldsKeepsTheOffset) {
    Date d(2024, 1, 15, 12, 0, 0);
    ASSERT_EQ(d.GMTOffset(), 1.0);
    d.SetMonth(7);
    // A date newly made for July would get 2.0; this one keeps the offset it was made with in
    // January.
    EXPECT_EQ(d.GMTOffset(), 1.0);
    d.SetSQLDateTime("2024-08-01 00:00:00");
    EXPECT_EQ(d.GMTOffset(), 1.0);
    d.SetTotalSeconds(0);
    EXPECT_EQ(d.GMTOffset(), 1.0);
}

// Seconds since 1970 to a framework Date and back, as the platform date
// bridges compute them: through a Date set to "1970-01-01 00:00:00" and its
// offset, whatever the season now and at the converted moment.
TEST_F(DateInZone, UnixTimeRoundTripsThroughTheSQLEpochInEverySeason) {
    for (const double unix : {0.0, 1721037600.0, 1705320000.25, -86400.5, 1711846800.0 /* CEST starts */}) {
        Date e;
        e.SetSQLDateTime("1970-01-01 00:00:00");
        const double t0 = e.TotalSeconds();
        // The offset of the current season, taken when e was made and kept when its text was set
        // to 1970.
        const double g = e.GMTOffset();
        // With unix 0 and g 2, this sets the wall clock to 02:00 on 1 January 1970; at offset 2
        // that is the moment 0 again.
        e.SetTotalSeconds(3600 * g + (unix + t0));
        EXPECT_DOUBLE_EQ(Moment(e) - kUnixEpoch, unix);

        Date epoch;
        epoch.SetSQLDateTime("1970-01-01 00:00:00");
        // The way back uses only the wall clock of epoch. The offset taken off is that of e, so
        // the two dates may have been made in different seasons.
        EXPECT_DOUBLE_EQ((e.TotalSeconds() - epoch.TotalSeconds()) - 3600 * e.GMTOffset(), unix);
    }
    const Date winter(2024, 1, 15, 12, 0, 0);
    Date epoch;
    epoch.SetSQLDateTime("1970-01-01 00:00:00");
    // 12:00 at offset 1 is 11:00 UTC.
    EXPECT_EQ((winter.TotalSeconds() - epoch.TotalSeconds()) - 3600 * winter.GMTOffset(), 1705316400.0);
}

TEST_F(DateInZone, CopyKeepsMomentAndOffsetAndIsIndependent) {
    Date d(2024, 7, 15, 12, 30, 15, 3.0);
    Date copy(d);
    EXPECT_EQ(copy.TotalSeconds(), d.TotalSeconds());
    EXPECT_EQ(copy.GMTOffset(), 3.0);
    copy.SetHour(1);
    EXPECT_EQ(d.Hour(), 12);
}

// --- fields ---

struct FieldCase {
    int year, month, day;
    // Days of the week run from 1 for Sunday to 7 for Saturday. Week 1 holds 1 January and a new
    // week opens each Sunday, so a year starting on a Saturday has a one-day first week. In 2028
    // that pushes 31 December, day 366, into week 54.
    int dayOfWeek, dayOfYear, weekOfYear;
};

class DateFields : public DateInZone, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(DateFields, DayOfWeekDayOfYearAndWeek) {
    const FieldCase& c = GetParam();
    const Date d(c.year, c.month, c.day, 13, 14, 15);
    EXPECT_EQ(d.Year(), c.year);
    EXPECT_EQ(d.Month(), c.month);
    EXPECT_EQ(d.Day(), c.day);
    EXPECT_EQ(d.Hour(), 13);
    EXPECT_EQ(d.Minute(), 14);
    EXPECT_EQ(d.Second(), 15);
    EXPECT_EQ(d.DayOfWeek(), c.dayOfWeek);
    EXPECT_EQ(d.DayOfYear(), c.dayOfYear);
    EXPECT_EQ(d.WeekOfYear(), c.weekOfYear);
}

INSTANTIATE_TEST_SUITE_P(Cases, DateFields,
                         ::testing::Values(FieldCase{1904, 1, 1, 6, 1, 1},     // a Friday
                                           FieldCase{2024, 1, 1, 2, 1, 1},     // a Monday
                                           FieldCase{2023, 1, 1, 1, 1, 1},     // a Sunday opens week 1
                                           FieldCase{2023, 1, 7, 7, 7, 1},     // Saturday ends it
                                           FieldCase{2023, 1, 8, 1, 8, 2},
                                           FieldCase{2022, 1, 1, 7, 1, 1},     // a lone Saturday is week 1
                                           FieldCase{2022, 1, 2, 1, 2, 2},
                                           FieldCase{2000, 2, 29, 3, 60, 10},
                                           FieldCase{2024, 12, 31, 3, 366, 53},
                                           FieldCase{2028, 12, 31, 1, 366, 54},  // leap year from a Saturday
                                           FieldCase{1900, 3, 1, 5, 60, 9}));  // 1900 is no leap year

TEST_F(DateInZone, FieldsCarryOverTheirRange) {
    EXPECT_EQ(Date(2024, 13, 1, 0, 0, 0, 0.0).SQLDate().Bytes(), "2025-01-01");
    // Day 0 is the day before the first, here the leap day of 2024.
    EXPECT_EQ(Date(2024, 3, 0, 0, 0, 0, 0.0).SQLDate().Bytes(), "2024-02-29");
    EXPECT_EQ(Date(2024, 0, 1, 0, 0, 0, 0.0).SQLDate().Bytes(), "2023-12-01");
    Date d(2024, 1, 31, 0, 0, 0, 0.0);
    // Day 32 of January runs on into 1 February.
    d.SetDay(32);
    EXPECT_EQ(d.SQLDate().Bytes(), "2024-02-01");
    // One minute before midnight, so the borrow passes through the hour and the day back to
    // January.
    d.SetMinute(-1);
    EXPECT_EQ(d.SQLDateTime().Bytes(), "2024-01-31 23:59:00");
    // Replaces the seconds with a full hour: 23:59:00 moves on to 00:59:00 of the next day.
    d.SetSecond(3600);
    EXPECT_EQ(d.SQLDateTime().Bytes(), "2024-02-01 00:59:00");
    d.SetYear(2023);
    d.SetMonth(2);
    EXPECT_EQ(d.SQLDateTime().Bytes(), "2023-02-01 00:59:00");
}

TEST_F(DateInZone, SettingAFieldKeepsFractionsOfASecond) {
    Date d(2024, 1, 1, 0, 0, 0, 0.0);
    // A quarter is exact in binary, so adding it brings in no rounding of its own.
    d.SetTotalSeconds(d.TotalSeconds() + 0.25);
    d.SetHour(5);
    EXPECT_DOUBLE_EQ(d.TotalSeconds() - std::floor(d.TotalSeconds()), 0.25);
    // Second() gives whole seconds; the fraction shows only in TotalSeconds.
    EXPECT_EQ(d.Second(), 0);
}

// --- SQL text ---

struct AcceptedCase {
    const char* text;
    // The text as read back: fields padded, missing parts zero, and a fraction dropped without
    // rounding, so 10.75 seconds read as 10.
    const char* sqlDateTime;
};

class DateSQLAccepted : public DateInZone, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(DateSQLAccepted, ParsesTheSQLForms) {
    Date d;
    d.SetSQLDateTime(GetParam().text);
    EXPECT_EQ(d.SQLDateTime().Bytes(), GetParam().sqlDateTime);
}

INSTANTIATE_TEST_SUITE_P(Cases, DateSQLAccepted,
                         ::testing::Values(AcceptedCase{"2024-07-15 08:09:10", "2024-07-15 08:09:10"},
                                           AcceptedCase{"2024-07-15", "2024-07-15 00:00:00"},
                                           AcceptedCase{"  2024-07-15 08:09  ", "2024-07-15 08:09:00"},
                                           AcceptedCase{"2024-7-5 8:9:1", "2024-07-05 08:09:01"},
                                           AcceptedCase{"2024-07-15 08:09:10.75", "2024-07-15 08:09:10"},
                                           AcceptedCase{"2024-02-29 23:59:59", "2024-02-29 23:59:59"}));

class DateSQLRejected : public DateInZone, public ::testing::WithParamInterface<const char*> {};

// Each text breaks one of the rules on form or range. Unlike the field setters, which carry over,
// the parser refuses 2024-02-30 and 24:00:00. The year needs exactly four digits, and an hour
// can't stand without its minutes.
TEST_P(DateSQLRejected, RaisesUnsupportedFormatAndLeavesTheDate) {
    Date d(2020, 5, 6, 7, 8, 9);
    const double before = d.TotalSeconds();
    EXPECT_THROW(d.SetSQLDateTime(GetParam()), UnsupportedFormatException);
    // A refused text must leave no part behind, so parsing has to succeed in full before the date
    // changes.
    EXPECT_EQ(d.TotalSeconds(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, DateSQLRejected,
                         ::testing::Values("", "   ", "abc", "2024-13-01 00:00:00", "2024-00-10", "2024-02-30",
                                           "2023-02-29", "2024-07-15 24:00:00", "2024-07-15 12:60",
                                           "2024-07-15 12:00:60", "24-07-15", "12024-07-15", "2024/07/15",
                                           "2024-07-15T08:00:00", "2024-07-15 08:09:10x", "2024-07-15 08",
                                           "2024-07-15 08:09:10.", "0000-01-01", "2024-07-15 -1:00"));

TEST_F(DateInZone, SQLDateSetsMidnightAndReadsTheDate) {
    Date d(2020, 5, 6, 7, 8, 9);
    d.SetSQLDate("2024-07-15");
    EXPECT_EQ(d.SQLDateTime().Bytes(), "2024-07-15 00:00:00");
    EXPECT_EQ(d.SQLDate().Bytes(), "2024-07-15");
    // This setter takes a date alone. A text with a time, which SetSQLDateTime accepts, is refused
    // and the date stays.
    EXPECT_THROW(d.SetSQLDate("2024-07-15 10:00:00"), UnsupportedFormatException);
    EXPECT_EQ(d.SQLDate().Bytes(), "2024-07-15");
}

TEST_F(DateInZone, ValuesOutsideTheCalendarAreRefused) {
    Date d(2024, 7, 15, 12, 0, 0);
    const double before = d.TotalSeconds();
    // NaN compares false with every bound, so a check written only as "below or above" would let
    // it through.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -1e300})
        EXPECT_THROW(d.SetTotalSeconds(bad), OutOfBoundsException);
    // The years run from 1 to 9999, and a field may not carry past either end.
    EXPECT_THROW(d.SetYear(10000), OutOfBoundsException);
    EXPECT_THROW(d.SetYear(0), OutOfBoundsException);
    EXPECT_THROW(d.SetDay(2000000000), OutOfBoundsException);
    EXPECT_THROW(d.SetGMTOffset(25), OutOfBoundsException);
    EXPECT_THROW(d.SetGMTOffset(std::nan("")), OutOfBoundsException);
    // The date and its offset are as they were before the refused calls.
    EXPECT_EQ(d.TotalSeconds(), before);
    EXPECT_EQ(d.GMTOffset(), 2.0);
    Date last(9999, 12, 31, 23, 0, 0, 0.0);
    // The offset itself is allowed, but 23:00 plus two hours would move the wall clock into year
    // 10000.
    EXPECT_THROW(last.SetGMTOffset(2), OutOfBoundsException);
    EXPECT_THROW(Date(2024, 1, 1, 0, 0, 0, 30.0), OutOfBoundsException);
}

// A moment from outside (a file, a platform date) shown in a zone: the zone
// when its wall clock stays inside the years, else UTC, else the whole hours
// nearest UTC that reach inside; the moment is kept either way.
TEST(DateAtMoment, AMomentKeepsItsInstantWhereTheZoneWouldLeaveTheYears) {
    const auto utc = [](const char* text) {
        // Made at offset 0, which setting the text keeps, so TotalSeconds is UTC time here.
        Date d(1904, 1, 1, 0, 0, 0, 0.0);
        d.SetSQLDateTime(text);
        return d.TotalSeconds();
    };
    const double first = utc("0001-01-01 00:00:00");        // the first moment of the years in UTC
    // Reached by adding an hour to 23:00, since a date can't be set to year 10000.
    const double pastLast = utc("9999-12-31 23:00:00") + 3600;  // the first moment after them
    struct Case {
        double moment;
        double zone;
        double offset;     // the offset shown
        const char* wall;  // and the wall clock
    };
    // At 18:00 UTC on the last day, 5.5 hours ahead is 23:30 and still inside; at 23:59:59 it is
    // not, so UTC is shown. An hour past the end, neither 14 nor 0 fits, and -1 only gives
    // midnight of year 10000, so -2 is used.
    const Case cases[] = {
        {utc("9999-12-31 18:00:00"), 5.5, 5.5, "9999-12-31 23:30:00"},
        {utc("9999-12-31 23:59:59"), 5.5, 0, "9999-12-31 23:59:59"},
        {utc("9999-12-31 12:00:00"), 14, 0, "9999-12-31 12:00:00"},
        {utc("9999-12-31 10:00:00"), 13.75, 13.75, "9999-12-31 23:45:00"},
        {utc("0001-01-01 00:00:00"), -3.5, 0, "0001-01-01 00:00:00"},
        {utc("0001-01-01 11:00:00"), -12, 0, "0001-01-01 11:00:00"},
        {utc("0001-01-01 12:00:00"), -12, -12, "0001-01-01 00:00:00"},
        // moments of year 0 and year 10000 that some zone shows inside
        {first - 1800, 5.5, 5.5, "0001-01-01 05:00:00"},
        {first - 1800, 0, 1, "0001-01-01 00:30:00"},
        {first - 1800, -8, 1, "0001-01-01 00:30:00"},
        {first - 24 * 3600, 0, 24, "0001-01-01 00:00:00"},
        {pastLast, 0, -1, "9999-12-31 23:00:00"},
        {pastLast + 0.5, -5, -5, "9999-12-31 19:00:00"},
        {pastLast + 3600, 14, -2, "9999-12-31 23:00:00"},
        {pastLast + 23 * 3600, 0, -24, "9999-12-31 23:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.moment) + " at " + std::to_string(c.zone));
        const Date d = Date::AtMoment(c.moment, c.zone);
        // Compared exactly, half a second included: changing the offset must not disturb the
        // moment.
        EXPECT_EQ(d.UTCSeconds(), c.moment);
        EXPECT_EQ(d.GMTOffset(), c.offset);
        EXPECT_EQ(d.SQLDateTime().Bytes(), c.wall);
    }
    // Offsets reach 24 hours either way. A day before the first moment just fits at 24, and one
    // second earlier does not; a day past the end, even -24 gives only the first moment of year
    // 10000.
    for (const double beyond : {first - 24 * 3600 - 1, pastLast + 24 * 3600, std::nan(""),
                                std::numeric_limits<double>::infinity(), -1e300})
        EXPECT_THROW(Date::AtMoment(beyond, 0), OutOfBoundsException) << beyond;
}

TEST_F(DateInZone, DatesInVariantsCompareByMoment) {
    const Variant a = New<Date>(2024, 7, 15, 12, 0, 0);
    const Variant b = New<Date>(2024, 7, 15, 10, 0, 0, 0.0);
    EXPECT_EQ(a.Type(), VariantTypes::Date);
    // 12:00 at summer offset 2 and 10:00 at offset 0 are one moment, though the texts below
    // differ.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.StringValue().Bytes(), "2024-07-15 12:00:00");
    EXPECT_EQ(b.StringValue().Bytes(), "2024-07-15 10:00:00");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
