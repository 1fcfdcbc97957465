// NSCalendar and NSDateComponents, with ICU's calendars as the oracle for
// unit ranges, ordinality and week rules.
#include <gtest/gtest.h>
#include <unicode/ucal.h>
#include <unicode/uloc.h>

#include <memory>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "bridge/VersionGates.h"
#include "cocoa/system/NSCalendar.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSLocale.h"
#include "cocoa/system/NSTimeZone.h"
#include "cocoa/system/NSUserDefaults.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSCalendar;
using Cocoa::NSDate;
using Cocoa::NSDateComponents;
using Cocoa::NSLocale;
using Cocoa::NSRange;
using Cocoa::NSTimeZone;
using framework::New;
using framework::Ref;

namespace {

// The bits of the platform's NSCalendarUnit. Components takes several joined with |, while the
// range and ordinality calls take one smaller and one larger unit.
enum : uint32_t {
    kEra = 1u << 1,
    kYear = 1u << 2,
    kMonth = 1u << 3,
    kDay = 1u << 4,
    kHour = 1u << 5,
    kMinute = 1u << 6,
    kSecond = 1u << 7,
    kWeekday = 1u << 9,
    kWeekdayOrdinal = 1u << 10,
    kQuarter = 1u << 11,
    kWeekOfMonth = 1u << 12,
    kWeekOfYear = 1u << 13,
};
// The value of NSNotFound on a 64-bit platform. Cast to uint32_t it keeps its low 32 bits,
// 0xFFFFFFFF, which is the form the ordinality checks compare with.
constexpr int64_t kNotFound = INT64_MAX;

// The oracle: an ICU calendar opened for the same calendar, locale, zone and instant as the
// wrapper under test. It owns the handle and closes it when it goes out of scope.
struct IcuCalendar {
    std::unique_ptr<UCalendar, decltype(&ucal_close)> cal{nullptr, &ucal_close};

    IcuCalendar(const std::string& calendar, const std::string& locale, const std::string& zone, double seconds) {
        // Widens byte by byte, which is right for ASCII only; the zone names used here are ASCII.
        const std::u16string zone16(zone.begin(), zone.end());
        // ICU picks the calendar system from a keyword in the locale's name, as in
        // "de_DE@calendar=hebrew".
        const std::string name = locale + "@calendar=" + calendar;
        UErrorCode status = U_ZERO_ERROR;
        // The -1 tells ICU that the zone name ends with a NUL, which c_str() supplies.
        // UCAL_DEFAULT lets the keyword decide; UCAL_GREGORIAN would override it.
        cal.reset(ucal_open(reinterpret_cast<const UChar*>(zone16.c_str()), -1, name.c_str(), UCAL_DEFAULT, &status));
        EXPECT_TRUE(U_SUCCESS(status)) << name;
        // ICU counts milliseconds: 951825600 seconds become 951825600000.
        ucal_setMillis(cal.get(), seconds * 1000, &status);
    }
    int32_t Get(UCalendarDateFields field) const {
        UErrorCode status = U_ZERO_ERROR;
        return ucal_get(cal.get(), field, &status);
    }
    // The limits that hold at the calendar's instant, turned from first and last into start and
    // length: for February 2000 the days 1 to 29 become location 1, length 29 - 1 + 1 = 29.
    NSRange Actual(UCalendarDateFields field) const {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t low = ucal_getLimit(cal.get(), field, UCAL_ACTUAL_MINIMUM, &status);
        const int32_t high = ucal_getLimit(cal.get(), field, UCAL_ACTUAL_MAXIMUM, &status);
        return Cocoa::NSMakeRange(low, high - low + 1);
    }
    int32_t Attribute(UCalendarAttribute attribute) const { return ucal_getAttribute(cal.get(), attribute); }
};

// Sets both locale and zone, because the answers depend on them: the locale decides the week
// rules, the zone decides which day an instant falls on. 983318399 is 27 February 2001 in UTC, but
// already 00:59:59 on the 28th in Berlin.
Ref<NSCalendar> CalendarFor(const std::string& identifier, const std::string& locale, const std::string& zone) {
    auto calendar = New<NSCalendar>(framework::String(identifier));
    calendar->Locale(New<NSLocale>(framework::String(locale)));
    calendar->TimeZone(NSTimeZone::CreateFromName(framework::String(zone)));
    return calendar;
}

// The text names the combination, without which a failure inside the nested loops could not be
// placed.
void ExpectRange(const NSRange& actual, const NSRange& expected, const std::string& what) {
    EXPECT_EQ(actual.location, expected.location) << what;
    EXPECT_EQ(actual.length, expected.length) << what;
}

}  // namespace

// Over calendars, locales, zones and instants (month ends, 29 February, a
// change to summer time, 1900, 2038), every unit answer equals ICU's.
TEST(NSCalendarTest, UnitsRangesAndWeeksEqualICU) {
    const std::vector<std::string> calendars = {"gregorian", "buddhist", "hebrew", "iso8601"};
    const std::vector<std::string> locales = {"en_US", "de_DE", "fr_FR"};
    const std::vector<std::string> zones = {"UTC", "Europe/Berlin", "America/New_York"};
    const std::vector<double> instants = {
        951825600,    // 2000-02-29 12:00:00 UTC
        983318399,    // 2001-02-27 23:59:59 UTC
        1706745599,   // 2024-01-31 23:59:59 UTC
        1711846800,   // 2024-03-31 01:00:00 UTC, the change to summer time in Berlin
        -2208988800,  // 1900-01-01 00:00:00 UTC
        2147483647,   // 2038-01-19 03:14:07 UTC
    };
    for (const auto& identifier : calendars) {
        for (const auto& locale : locales) {
            for (const auto& zone : zones) {
                // One calendar serves all six instants, so an answer must not depend on the date
                // asked about before; the oracle is opened anew for each.
                const Ref<NSCalendar> calendar = CalendarFor(identifier, locale, zone);
                // A calendar that could not be made shows as a null id, not as a Nil Ref, hence
                // the check on id().
                ASSERT_FALSE(calendar->id() == nullptr) << identifier;
                for (double seconds : instants) {
                    const std::string what = identifier + " " + locale + " " + zone + " " + std::to_string(seconds);
                    const IcuCalendar icu(identifier, locale, zone, seconds);
                    const Ref<NSDate> date = NSDate::DateSince1970(seconds);
                    EXPECT_EQ(calendar->FirstWeekday(), icu.Attribute(UCAL_FIRST_DAY_OF_WEEK)) << what;
                    EXPECT_EQ(calendar->MinimumDaysInFirstWeek(), icu.Attribute(UCAL_MINIMAL_DAYS_IN_FIRST_WEEK))
                        << what;
                    ExpectRange(calendar->RangeOfUnit(kDay, kMonth, date), icu.Actual(UCAL_DATE), what + " day/month");
                    ExpectRange(calendar->RangeOfUnit(kDay, kYear, date), icu.Actual(UCAL_DAY_OF_YEAR),
                                what + " day/year");
                    ExpectRange(calendar->RangeOfUnit(kWeekOfYear, kYear, date), icu.Actual(UCAL_WEEK_OF_YEAR),
                                what + " week/year");
                    ExpectRange(calendar->RangeOfUnit(kWeekOfMonth, kMonth, date), icu.Actual(UCAL_WEEK_OF_MONTH),
                                what + " week/month");
                    ExpectRange(calendar->RangeOfUnit(kHour, kDay, date), icu.Actual(UCAL_HOUR_OF_DAY),
                                what + " hour/day");
                    // ICU numbers months from 0 and NSCalendar from 1, so the start moves by one
                    // and the length stays: 0 to 11 is location 1, length 12.
                    const NSRange months = icu.Actual(UCAL_MONTH);
                    ExpectRange(calendar->RangeOfUnit(kMonth, kYear, date),
                                Cocoa::NSMakeRange(months.location + 1, months.length), what + " month/year");
                    EXPECT_EQ(calendar->OrdinalityOfUnit(kDay, kMonth, date), icu.Get(UCAL_DATE)) << what;
                    EXPECT_EQ(calendar->OrdinalityOfUnit(kDay, kYear, date), icu.Get(UCAL_DAY_OF_YEAR)) << what;
                    EXPECT_EQ(calendar->OrdinalityOfUnit(kMonth, kYear, date), icu.Get(UCAL_MONTH) + 1) << what;
                    EXPECT_EQ(calendar->OrdinalityOfUnit(kWeekOfYear, kYear, date), icu.Get(UCAL_WEEK_OF_YEAR)) << what;
                    EXPECT_EQ(calendar->OrdinalityOfUnit(kWeekOfMonth, kMonth, date), icu.Get(UCAL_WEEK_OF_MONTH))
                        << what;
                    // Which occurrence of its weekday the day is within the month: 29 February
                    // 2000 is the fifth Tuesday, (29 - 1) / 7 + 1 = 5.
                    EXPECT_EQ(calendar->OrdinalityOfUnit(kWeekdayOrdinal, kMonth, date),
                              icu.Get(UCAL_DAY_OF_WEEK_IN_MONTH))
                        << what;
                    // Hours are counted: on the day of the change to summer
                    // time 03:00 is the day's third hour.
                    const bool springsForward = zone == "Europe/Berlin" && seconds == 1711846800;
                    // ICU's hour starts at 0 and an ordinal at 1, so 12:00 is the thirteenth hour.
                    // In Berlin on the day of the change ICU reads 3 at 03:00, but only two hours
                    // have passed; the skipped hour cancels the one that would be added.
                    EXPECT_EQ(calendar->OrdinalityOfUnit(kHour, kDay, date),
                              icu.Get(UCAL_HOUR_OF_DAY) + (springsForward ? 0 : 1))
                        << what;
                    // ICU's weekday is fixed, with Sunday as 1, while the ordinal counts from the
                    // locale's first day. With Monday (2) first, Sunday gives (1 - 2 + 7) % 7 + 1
                    // = 7 and Tuesday (3 - 2 + 7) % 7 + 1 = 2. The added 7 keeps the remainder
                    // from going negative.
                    EXPECT_EQ(calendar->OrdinalityOfUnit(kWeekday, kWeekOfYear, date),
                              (icu.Get(UCAL_DAY_OF_WEEK) - icu.Attribute(UCAL_FIRST_DAY_OF_WEEK) + 7) % 7 + 1)
                        << what;
                }
            }
        }
    }
}

// Where there is no answer, both calls report "not found" instead of zero or a guess; the second
// half checks pairs that are further apart yet do have one.
TEST(NSCalendarTest, PairsWithoutAnAnswer) {
    const Ref<NSCalendar> calendar = CalendarFor("gregorian", "en_US", "UTC");
    const Ref<NSDate> date = NSDate::DateSince1970(951825600);
    // A "smaller" unit that is not smaller, an unknown unit, no date.
    for (const auto& [smaller, larger] : std::vector<std::pair<uint32_t, uint32_t>>{
             {kYear, kMonth}, {kMonth, kMonth}, {1u << 30, kYear}, {kDay, 1u << 30}}) {
        // The ordinality is 32 bits wide and carries the cut-off sentinel, while a range's
        // location carries the full 64-bit value.
        EXPECT_EQ(calendar->OrdinalityOfUnit(smaller, larger, date), uint32_t(kNotFound)) << smaller << " " << larger;
        EXPECT_EQ(calendar->RangeOfUnit(smaller, larger, date).location, kNotFound) << smaller << " " << larger;
    }
    EXPECT_EQ(calendar->RangeOfUnit(kDay, kMonth, Ref<NSDate>()).location, kNotFound);
    EXPECT_EQ(calendar->OrdinalityOfUnit(kDay, kMonth, Ref<NSDate>()), uint32_t(kNotFound));
    // Counted from the start of the larger unit: the minute of the day, the
    // day of the era.
    EXPECT_EQ(calendar->OrdinalityOfUnit(kMinute, kDay, date), 12u * 60 + 1);
    // 61 seconds past noon is 12:01:01: 61 seconds of the hour have passed, and the current one is
    // the 62nd.
    EXPECT_EQ(calendar->OrdinalityOfUnit(kSecond, kHour, NSDate::DateSince1970(951825600 + 61)), 62u);
    EXPECT_EQ(calendar->OrdinalityOfUnit(kQuarter, kYear, date), 1u);
    EXPECT_EQ(calendar->OrdinalityOfUnit(kYear, kEra, date), 2000u);
}

// These limits take no date: they hold for the calendar as a whole. The minimum for days is the
// shortest month, 28, and the maximum the longest, 31. Hours start at 0, the other units at 1.
TEST(NSCalendarTest, MinimumAndMaximumRanges) {
    const Ref<NSCalendar> calendar = New<NSCalendar>("gregorian");
    struct Case {
        uint32_t unit;
        int64_t location, length;
    };
    for (const Case& c :
         std::vector<Case>{{kDay, 1, 28}, {kMonth, 1, 12}, {kHour, 0, 24}, {kWeekday, 1, 7}, {kQuarter, 1, 4}}) {
        const NSRange range = calendar->MinimumRangeOfUnit(c.unit);
        EXPECT_EQ(range.location, c.location) << c.unit;
        EXPECT_EQ(range.length, c.length) << c.unit;
    }
    EXPECT_EQ(calendar->MaximumRangeOfUnit(kDay).length, 31);
}

// A known identifier must come back unchanged from the calendar made with it. An unknown one still
// yields a wrapper, but with a null id.
TEST(NSCalendarTest, IdentifiersThatICUKnowsAndOthers) {
    for (const char* known : {"gregorian", "iso8601", "hebrew", "islamic-civil", "japanese", "roc", "chinese"}) {
        const auto calendar = New<NSCalendar>(framework::String(known));
        ASSERT_NE(calendar->id(), nullptr) << known;
        EXPECT_EQ(calendar->Identifier(), known);
    }
    // The last name differs by a capital and a trailing blank: identifiers are neither trimmed nor
    // matched without regard to case.
    for (const char* unknown : {"bogus", "", "Gregorian "}) {
        EXPECT_EQ(New<NSCalendar>(framework::String(unknown))->id(), nullptr) << unknown;
    }
    EXPECT_EQ(NSLocale::NSISO8601Calendar(), "iso8601");
    EXPECT_EQ(NSLocale::NSGregorianCalendar(), "gregorian");
    // The current calendar is its locale's.
    const Ref<NSCalendar> current = NSCalendar::CurrentCalendar();
    ASSERT_FALSE(current.IsNil());
    UErrorCode status = U_ZERO_ERROR;
    const std::string locale = current->Locale()->LocaleIdentifier().ToUTF8();
    // Without a calendar keyword of the test's own, ICU chooses the calendar usual for the locale.
    // The null zone stands for the default one, which has no bearing on the type.
    std::unique_ptr<UCalendar, decltype(&ucal_close)> icu(ucal_open(nullptr, 0, locale.c_str(), UCAL_DEFAULT, &status),
                                                          &ucal_close);
    EXPECT_EQ(current->Identifier(), ucal_getType(icu.get(), &status));
    // Each call makes an object of its own. The first is still held by current, so the second
    // cannot merely have landed at its address.
    EXPECT_NE(NSCalendar::CurrentCalendar().Get(), current.Get());
}

// GNUstep's auto-updating calendar took the process down at the next change
// of the user defaults.
TEST(NSCalendarTest, TheAutoupdatingCalendarOutlivesAChangeOfTheDefaults) {
    const Ref<NSCalendar> calendar = NSCalendar::AutoupdatingCurrentCalendar();
    ASSERT_FALSE(calendar.IsNil());
    // Two changes of the defaults, a set and a removal, while the calendar is held; the removal
    // also leaves no key of the test behind.
    Cocoa::NSUserDefaults::StandardUserDefaults()->FloatValue("hbcalendar.change", 0.5);
    Cocoa::NSUserDefaults::StandardUserDefaults()->Remove("hbcalendar.change");
    EXPECT_EQ(calendar->Identifier(), NSCalendar::CurrentCalendar()->Identifier());
    // No zone is set on this calendar. Noon UTC falls on the 29th in zones from UTC-12 up to, but
    // not including, UTC+12.
    EXPECT_EQ(calendar->OrdinalityOfUnit(kDay, kMonth, NSDate::DateSince1970(951825600)), 29u);
}

TEST(NSCalendarTest, ComponentsAndArithmetic) {
    const Ref<NSCalendar> calendar = CalendarFor("gregorian", "en_US", "UTC");
    const Ref<NSDate> leapDay = NSDate::DateSince1970(951825600);
    const auto parts = calendar->Components(kYear | kMonth | kDay | kHour | kWeekday, leapDay);
    ASSERT_FALSE(parts.IsNil());
    EXPECT_EQ(parts->Year(), 2000);
    EXPECT_EQ(parts->Month(), 2);
    EXPECT_EQ(parts->Day(), 29);
    EXPECT_EQ(parts->Hour(), 12);
    EXPECT_EQ(parts->Weekday(), 3);  // a Tuesday
    // Minutes and seconds were not asked for, and the round trip is exact only because the instant
    // is 12:00:00.
    EXPECT_EQ(calendar->DateFromComponents(parts)->TimeIntervalSince1970(), 951825600);

    // Whole days only: 951825600 / 86400 is 11016.5, and the half day is dropped.
    const auto step = calendar->Components(kDay, NSDate::DateSince1970(0), leapDay);
    EXPECT_EQ(step->Day(), 11016);
    // Used only to get a components object. Its year reads 2000 and is overwritten, and the month
    // is set to 0, so that the sum adds one year and nothing else.
    const auto year = calendar->Components(kYear, leapDay);
    year->Year(1);
    year->Month(0);
    // One year after 29 February 2000 is 28 February 2001.
    EXPECT_EQ(calendar->DateByAddingComponents(year, leapDay, 0)->TimeIntervalSince1970(), 983361600);
    // With every option bit set the answer is the same as with none.
    EXPECT_EQ(calendar->DateByAddingComponents(year, leapDay, 0xFFFFFFFFu)->TimeIntervalSince1970(), 983361600);
}

// GNUstep answers junk for these; here they answer Nil.
TEST(NSCalendarTest, AbsentAndHugeArgumentsAnswerNil) {
    const Ref<NSCalendar> calendar = CalendarFor("gregorian", "en_US", "UTC");
    const Ref<NSDate> date = NSDate::DateSince1970(0);
    const auto parts = calendar->Components(kYear, date);
    EXPECT_TRUE(calendar->Components(kYear, Ref<NSDate>()).IsNil());
    // The form with two dates; a missing start alone is enough for Nil.
    EXPECT_TRUE(calendar->Components(kYear, Ref<NSDate>(), date).IsNil());
    // A wrapper that is there but holds a null object counts as no date, just like a Nil Ref.
    EXPECT_TRUE(calendar->Components(kYear, date, New<NSDate>(nullptr, false)).IsNil());
    EXPECT_TRUE(calendar->DateFromComponents(Ref<NSDateComponents>()).IsNil());
    EXPECT_TRUE(calendar->DateByAddingComponents(Ref<NSDateComponents>(), date, 0).IsNil());
    EXPECT_TRUE(calendar->DateByAddingComponents(parts, Ref<NSDate>(), 0).IsNil());
    // Five thousand million does not fit in 32 bits, but six million does, so a check for overflow
    // alone would let the second pair through. Both signs are tried, as a date's year and as an
    // amount to add.
    for (int64_t huge : {int64_t(5000000000), int64_t(-5000000000), int64_t(6000000), int64_t(-6000000)}) {
        parts->Year(huge);
        EXPECT_TRUE(calendar->DateFromComponents(parts).IsNil()) << huge;
        EXPECT_TRUE(calendar->DateByAddingComponents(parts, date, 0).IsNil()) << huge;
    }
    // Year 0 is 1 BC, so -3 is 4 BC. It shows that negative years as such are not refused.
    parts->Year(-3);  // 4 BC: within range
    EXPECT_FALSE(calendar->DateFromComponents(parts).IsNil());
}

// A leap month bears the number of the month before it, so Month() is 2 for both and only the flag
// tells them apart. The getter and the setter share one name.
TEST(NSCalendarTest, LeapMonthsOfTheChineseCalendar) {
    const Ref<NSCalendar> chinese = CalendarFor("chinese", "zh_CN", "Asia/Shanghai");
    // 2023-04-01 lies in the leap second month; 2023-03-01 does not.
    const auto leap = chinese->Components(kYear | kMonth | kDay, NSDate::DateSince1970(1680307200));
    EXPECT_TRUE(leap->isLeapMonth());
    EXPECT_EQ(leap->Month(), 2);
    EXPECT_FALSE(chinese->Components(kMonth, NSDate::DateSince1970(1677628800))->isLeapMonth());
    leap->isLeapMonth(false);
    EXPECT_FALSE(leap->isLeapMonth());
    leap->isLeapMonth(true);
    EXPECT_TRUE(leap->isLeapMonth());
}

// Lowers the reported system version and checks that newer accessors answer 0 or Nil and that
// newer setters do nothing. What was really stored shows only after the version is restored.
TEST(NSCalendarTest, GatedComponentAccessors) {
    const Ref<NSCalendar> calendar = CalendarFor("gregorian", "en_US", "UTC");
    const auto parts =
        calendar->Components(kYear | kQuarter | kWeekOfMonth | kWeekOfYear, NSDate::DateSince1970(951825600));
    // Zone and calendar are set before the version is lowered, so the Nil answers below come from
    // the gate and not from values that were missing.
    parts->TimeZone(NSTimeZone::CreateFromName("Europe/Paris"));
    parts->Calendar(calendar);
    // From here to ClearSystemVersion only EXPECT is used: a failing ASSERT would return early and
    // leave the lowered version to the tests that follow.
    Carbon::testing::SetSystemVersion({}, {10, 6, 8});
    EXPECT_EQ(parts->WeekOfMonth(), 0);
    EXPECT_EQ(parts->WeekOfYear(), 0);
    EXPECT_EQ(parts->YearForWeekOfYear(), 0);
    EXPECT_TRUE(parts->Calendar().IsNil());
    EXPECT_TRUE(parts->TimeZone().IsNil());
    EXPECT_TRUE(parts->DateComponent().IsNil());
    parts->Quarter(3);      // not sent before 10.7
    // Unlike its getter, which answered 0 above, this setter gets through; the 20 is found once
    // the version is restored.
    parts->WeekOfYear(20);  // sent on every system
    parts->WeekOfMonth(4);  // not sent
    // The getter of the quarter is checked on an older system than its setter.
    Carbon::testing::SetSystemVersion({}, {10, 5, 8});
    EXPECT_EQ(parts->Quarter(), 0);
    Carbon::testing::ClearSystemVersion();
    // 29 February lies in the first quarter, so a 3 could only come from the setter that was to be
    // dropped.
    EXPECT_NE(parts->Quarter(), 3);
    EXPECT_EQ(parts->WeekOfYear(), 20);
    // With weeks from Sunday the 29th lies in the month's fifth week, 27 February onward, so a 4
    // would likewise betray the dropped setter.
    EXPECT_NE(parts->WeekOfMonth(), 4);
    EXPECT_FALSE(parts->Calendar().IsNil());
    EXPECT_EQ(parts->TimeZone()->Name(), "Europe/Paris");
}

// The week settings must read back as written. The two Nil calls have no result to check; it is
// enough that they return.
TEST(NSCalendarTest, SettersPassNil) {
    const Ref<NSCalendar> calendar = New<NSCalendar>("gregorian");
    calendar->FirstWeekday(3);
    EXPECT_EQ(calendar->FirstWeekday(), 3u);
    calendar->MinimumDaysInFirstWeek(4);
    EXPECT_EQ(calendar->MinimumDaysInFirstWeek(), 4u);
    calendar->TimeZone(Ref<NSTimeZone>());
    calendar->Locale(Ref<NSLocale>());
    wrapperchecks::ExpectSoleReference(New<NSCalendar>("gregorian"), "constructor");
}

}  // namespace HOSTBIND_TEST_UNIT
