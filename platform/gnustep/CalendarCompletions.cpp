// NSCalendar and NSDateComponents: the answers GNUstep lacks or gets wrong,
// computed with ICU's calendars (which GNUstep's calendar wraps too).
#include <unicode/ucal.h>

#include <climits>
#include <cstdint>
#include <string>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/IcuCalendar.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

using Range = objc::RangeValue;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;
using objc::Send;

constexpr NSUInteger kCalendarNotFound = static_cast<NSUInteger>(LONG_MAX);
constexpr Range kNoRange{kCalendarNotFound, 0};
constexpr NSInteger kUndefined = LONG_MAX;

// NSCalendarUnit bits.
enum Unit : NSUInteger {
    kEra = 1UL << 1,
    kYear = 1UL << 2,
    kMonth = 1UL << 3,
    kDay = 1UL << 4,
    kHour = 1UL << 5,
    kMinute = 1UL << 6,
    kSecond = 1UL << 7,
    kWeek = 1UL << 8,
    kWeekday = 1UL << 9,
    kWeekdayOrdinal = 1UL << 10,
    kQuarter = 1UL << 11,
    kWeekOfMonth = 1UL << 12,
    kWeekOfYear = 1UL << 13,
    kYearForWeekOfYear = 1UL << 14,
};

// How large a unit is, to refuse a "smaller" unit that is not smaller.
int Rank(NSUInteger unit) {
    switch (unit) {
        case kSecond:
            return 1;
        case kMinute:
            return 2;
        case kHour:
            return 3;
        case kDay:
        case kWeekday:
        case kWeekdayOrdinal:
            return 4;
        case kWeek:
        case kWeekOfMonth:
        case kWeekOfYear:
            return 5;
        case kMonth:
            return 6;
        case kQuarter:
            return 7;
        case kYear:
        case kYearForWeekOfYear:
            return 8;
        case kEra:
            return 9;
        default:
            return 0;
    }
}

// The ICU field that holds a unit's value (months count from 0 there).
bool FieldOf(NSUInteger unit, UCalendarDateFields& field) {
    switch (unit) {
        case kEra:
            field = UCAL_ERA;
            return true;
        case kYear:
            field = UCAL_YEAR;
            return true;
        case kMonth:
            field = UCAL_MONTH;
            return true;
        case kDay:
            field = UCAL_DATE;
            return true;
        case kHour:
            field = UCAL_HOUR_OF_DAY;
            return true;
        case kMinute:
            field = UCAL_MINUTE;
            return true;
        case kSecond:
            field = UCAL_SECOND;
            return true;
        case kWeek:
        case kWeekOfYear:
            field = UCAL_WEEK_OF_YEAR;
            return true;
        case kWeekday:
            field = UCAL_DAY_OF_WEEK;
            return true;
        case kWeekdayOrdinal:
            field = UCAL_DAY_OF_WEEK_IN_MONTH;
            return true;
        case kWeekOfMonth:
            field = UCAL_WEEK_OF_MONTH;
            return true;
        case kYearForWeekOfYear:
            field = UCAL_YEAR_WOY;
            return true;
        default:
            return false;
    }
}

bool IsWeek(NSUInteger unit) { return unit == kWeek || unit == kWeekOfMonth || unit == kWeekOfYear; }

// The calendar like `self`, at the date's moment; null when there is no date
// or ICU cannot open one.
icu::Calendar At(id self, id date) {
    if (date == nullptr) return nullptr;
    icu::Calendar calendar = icu::OpenLike(self);
    if (!calendar) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(calendar.get(), Send<double>(date, Sel<"timeIntervalSince1970">()) * 1000.0, &status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

int32_t Get(UCalendar* calendar, UCalendarDateFields field) {
    UErrorCode status = U_ZERO_ERROR;
    return ucal_get(calendar, field, &status);
}

int32_t Limit(UCalendar* calendar, UCalendarDateFields field, UCalendarLimitType type) {
    UErrorCode status = U_ZERO_ERROR;
    return ucal_getLimit(calendar, field, type, &status);
}

Range Between(int32_t low, int32_t high) {
    if (high < low) return kNoRange;
    return {static_cast<NSUInteger>(low), static_cast<NSUInteger>(high - low + 1)};
}

// The values the smaller unit takes within the larger unit that holds the date.
Range RangeOfUnit(id self, SEL, NSUInteger smaller, NSUInteger larger, id date) {
    if (Rank(smaller) == 0 || Rank(larger) == 0 || Rank(smaller) >= Rank(larger)) return kNoRange;
    const objc::AutoreleasePool pool;
    icu::Calendar calendar = At(self, date);
    if (!calendar) return kNoRange;
    UCalendar* c = calendar.get();
    switch (smaller) {
        case kDay:
            if (larger == kMonth)
                return Between(Limit(c, UCAL_DATE, UCAL_ACTUAL_MINIMUM), Limit(c, UCAL_DATE, UCAL_ACTUAL_MAXIMUM));
            if (larger == kYear) {
                return Between(Limit(c, UCAL_DAY_OF_YEAR, UCAL_ACTUAL_MINIMUM),
                               Limit(c, UCAL_DAY_OF_YEAR, UCAL_ACTUAL_MAXIMUM));
            }
            return kNoRange;
        case kWeekday:
            return Between(1, 7);
        case kMonth: {
            if (larger == kQuarter) {
                const int32_t first = Get(c, UCAL_MONTH) / 3 * 3 + 1;
                return Between(first, first + 2);
            }
            return Between(Limit(c, UCAL_MONTH, UCAL_ACTUAL_MINIMUM) + 1,
                           Limit(c, UCAL_MONTH, UCAL_ACTUAL_MAXIMUM) + 1);
        }
        case kQuarter:
            return Between(1, 4);
        case kWeekOfMonth:
        case kWeekOfYear:
        case kWeek: {
            const UCalendarDateFields field = larger == kMonth ? UCAL_WEEK_OF_MONTH : UCAL_WEEK_OF_YEAR;
            if (larger != kMonth && larger != kYear && larger != kYearForWeekOfYear) return kNoRange;
            return Between(Limit(c, field, UCAL_ACTUAL_MINIMUM), Limit(c, field, UCAL_ACTUAL_MAXIMUM));
        }
        case kWeekdayOrdinal:
            if (larger != kMonth) return kNoRange;
            return Between(Limit(c, UCAL_DAY_OF_WEEK_IN_MONTH, UCAL_ACTUAL_MINIMUM),
                           Limit(c, UCAL_DAY_OF_WEEK_IN_MONTH, UCAL_ACTUAL_MAXIMUM));
        default: {
            UCalendarDateFields field;
            if (!FieldOf(smaller, field)) return kNoRange;
            return Between(Limit(c, field, UCAL_ACTUAL_MINIMUM), Limit(c, field, UCAL_ACTUAL_MAXIMUM));
        }
    }
}

// Moves the calendar to the start of the unit that holds its moment.
void ToStartOf(UCalendar* c, NSUInteger unit) {
    const int rank = Rank(unit);
    if (rank >= 2) ucal_set(c, UCAL_SECOND, 0);
    ucal_set(c, UCAL_MILLISECOND, 0);
    if (rank >= 3) ucal_set(c, UCAL_MINUTE, 0);
    if (rank >= 4) ucal_set(c, UCAL_HOUR_OF_DAY, 0);
    UErrorCode status = U_ZERO_ERROR;
    if (IsWeek(unit)) {
        const int32_t back = (Get(c, UCAL_DAY_OF_WEEK) - ucal_getAttribute(c, UCAL_FIRST_DAY_OF_WEEK) + 7) % 7;
        ucal_add(c, UCAL_DATE, -back, &status);
        return;
    }
    if (rank >= 6) ucal_set(c, UCAL_DATE, 1);
    if (unit == kQuarter) ucal_set(c, UCAL_MONTH, Get(c, UCAL_MONTH) / 3 * 3);
    if (rank >= 8) ucal_set(c, UCAL_MONTH, 0);
    if (unit == kEra) ucal_set(c, UCAL_YEAR, Limit(c, UCAL_YEAR, UCAL_ACTUAL_MINIMUM));
}

// The position (from 1) of the smaller unit holding the date within the
// larger unit holding it.
NSUInteger OrdinalityOfUnit(id self, SEL, NSUInteger smaller, NSUInteger larger, id date) {
    if (Rank(smaller) == 0 || Rank(larger) == 0 || Rank(smaller) >= Rank(larger)) return kCalendarNotFound;
    const objc::AutoreleasePool pool;
    icu::Calendar calendar = At(self, date);
    if (!calendar) return kCalendarNotFound;
    UCalendar* c = calendar.get();
    const auto ordinal = [](int32_t value) { return value < 1 ? kCalendarNotFound : static_cast<NSUInteger>(value); };
    if (smaller == kDay && larger == kMonth) return ordinal(Get(c, UCAL_DATE));
    if (smaller == kDay && larger == kYear) return ordinal(Get(c, UCAL_DAY_OF_YEAR));
    if ((smaller == kDay || smaller == kWeekday) && IsWeek(larger)) {
        return ordinal((Get(c, UCAL_DAY_OF_WEEK) - ucal_getAttribute(c, UCAL_FIRST_DAY_OF_WEEK) + 7) % 7 + 1);
    }
    if ((smaller == kWeekday || smaller == kWeekdayOrdinal) && larger == kMonth) {
        return ordinal(Get(c, UCAL_DAY_OF_WEEK_IN_MONTH));
    }
    if (smaller == kMonth && larger == kYear) return ordinal(Get(c, UCAL_MONTH) + 1);
    if (smaller == kQuarter && larger == kYear) return ordinal(Get(c, UCAL_MONTH) / 3 + 1);
    if (IsWeek(smaller) && larger == kMonth) return ordinal(Get(c, UCAL_WEEK_OF_MONTH));
    if (IsWeek(smaller) && (larger == kYear || larger == kYearForWeekOfYear)) return ordinal(Get(c, UCAL_WEEK_OF_YEAR));
    if (smaller == kYear && larger == kEra) return ordinal(Get(c, UCAL_YEAR));
    // Otherwise count the smaller units from the start of the larger one.
    UCalendarDateFields field;
    if (!FieldOf(smaller, field) || IsWeek(smaller) || smaller == kWeekday || smaller == kWeekdayOrdinal) {
        return kCalendarNotFound;
    }
    if (field == UCAL_DATE || field == UCAL_YEAR_WOY) field = field == UCAL_DATE ? UCAL_DATE : UCAL_YEAR;
    UErrorCode status = U_ZERO_ERROR;
    const UDate target = ucal_getMillis(c, &status);
    ToStartOf(c, larger);
    const int32_t count = ucal_getFieldDifference(c, target, field, &status);
    return U_FAILURE(status) ? kCalendarNotFound : ordinal(count + 1);
}

// The smallest range of values the unit takes in any larger unit.
Range MinimumRangeOfUnit(id self, SEL, NSUInteger unit) {
    if (unit == kQuarter) return Between(1, 4);
    UCalendarDateFields field;
    if (!FieldOf(unit, field)) return kNoRange;
    const objc::AutoreleasePool pool;
    icu::Calendar calendar = icu::OpenLike(self);
    if (!calendar) return kNoRange;
    const int32_t offset = unit == kMonth ? 1 : 0;
    return Between(Limit(calendar.get(), field, UCAL_GREATEST_MINIMUM) + offset,
                   Limit(calendar.get(), field, UCAL_LEAST_MAXIMUM) + offset);
}

// --- identifiers, locale and week rules ---

IMP calendarInit = nullptr;
IMP originalIdentifier = nullptr;
IMP calendarSetLocale = nullptr;

// An identifier that ICU does not list gives no calendar. (A nil
// identifier is GNUstep's own road to the current calendar.) GNUstep's
// dealloc expects an initialised calendar, so the calendar GNUstep makes
// of the identifier is released.
id InitWithIdentifier(id self, SEL cmd, id identifier) {
    const id calendar = Original<id (*)(id, SEL, id)>(calendarInit)(self, cmd, identifier);
    if (calendar != nullptr && identifier != nullptr && !icu::IsKnownCalendarType(icu::Utf8Of(identifier))) {
        Send<void>(calendar, Sel<"release">());
        return nullptr;
    }
    return calendar;
}

// The current calendar has no identifier of its own in GNUstep: it is its
// locale's calendar.
id CalendarIdentifier(id self, SEL cmd) {
    const id identifier = Original<id (*)(id, SEL)>(originalIdentifier)(self, cmd);
    if (identifier != nullptr) return identifier;
    const std::string type = icu::CalendarTypeOfLocale(icu::LocaleNameOf(Send<id>(self, Sel<"locale">())));
    const id made =
        Send<id(const char*)>(objc::CachedClass<"NSString">(), Sel<"stringWithUTF8String:">(), type.c_str());
    return made;
}

// The week rules follow the calendar's locale (GNUstep keeps the ones of the
// process's locale).
void CalendarSetLocale(id self, SEL cmd, id locale) {
    const objc::AutoreleasePool pool;
    Original<void (*)(id, SEL, id)>(calendarSetLocale)(self, cmd, locale);
    const icu::WeekRules rules = icu::WeekRulesOf(icu::LocaleNameOf(Send<id>(self, Sel<"locale">())),
                                                  icu::Utf8Of(Send<id>(self, Sel<"calendarIdentifier">())));
    Send<void(NSUInteger)>(self, Sel<"setFirstWeekday:">(), static_cast<NSUInteger>(rules.firstWeekday));
    Send<void(NSUInteger)>(self, Sel<"setMinimumDaysInFirstWeek:">(), static_cast<NSUInteger>(rules.minimumDays));
}

// --- nil and out-of-range arguments ---

IMP originalComponents = nullptr;
IMP originalComponentsBetween = nullptr;
IMP originalAdding = nullptr;
IMP originalFromComponents = nullptr;

// ICU's calendars reach about 5.8 million years either side; beyond, they
// wrap silently. GNUstep also cuts every component to 32 bits.
constexpr NSInteger kYearLimit = 5800000;

bool ComponentsFit(id components) {
    static const SEL getters[] = {Sel<"era">(),        Sel<"year">(),
                                  Sel<"month">(),      Sel<"day">(),
                                  Sel<"hour">(),       Sel<"minute">(),
                                  Sel<"second">(),     Sel<"week">(),
                                  Sel<"weekday">(),    Sel<"weekdayOrdinal">(),
                                  Sel<"quarter">(),    Sel<"weekOfMonth">(),
                                  Sel<"weekOfYear">(), Sel<"yearForWeekOfYear">()};
    for (SEL getter : getters) {
        const NSInteger value = Send<NSInteger>(components, getter);
        if (value != kUndefined && (value > INT32_MAX || value < INT32_MIN)) return false;
    }
    for (SEL getter : {Sel<"year">(), Sel<"yearForWeekOfYear">()}) {
        const NSInteger value = Send<NSInteger>(components, getter);
        if (value != kUndefined && (value > kYearLimit || value < -kYearLimit)) return false;
    }
    return true;
}

// GNUstep leaves the leap-month flag unset: it is ICU's.
void SetLeapMonth(id self, id date, id components) {
    icu::Calendar calendar = At(self, date);
    if (!calendar) return;
    Send<void(BOOL)>(components, Sel<"setLeapMonth:">(), Get(calendar.get(), UCAL_IS_LEAP_MONTH) != 0 ? YES : NO);
}

id Components(id self, SEL cmd, NSUInteger units, id date) {
    if (date == nullptr) return nullptr;
    const id components = Original<id (*)(id, SEL, NSUInteger, id)>(originalComponents)(self, cmd, units, date);
    if (components != nullptr && (units & kMonth) != 0) {
        objc::GuardCallback([&] { SetLeapMonth(self, date, components); });
    }
    return components;
}

id ComponentsBetween(id self, SEL cmd, NSUInteger units, id from, id to, NSUInteger options) {
    if (from == nullptr || to == nullptr) return nullptr;
    return Original<id (*)(id, SEL, NSUInteger, id, id, NSUInteger)>(originalComponentsBetween)(self, cmd, units, from,
                                                                                                to, options);
}

id DateByAdding(id self, SEL cmd, id components, id date, NSUInteger options) {
    if (components == nullptr || date == nullptr || !ComponentsFit(components)) return nullptr;
    return Original<id (*)(id, SEL, id, id, NSUInteger)>(originalAdding)(self, cmd, components, date, options);
}

id DateFromComponents(id self, SEL cmd, id components) {
    if (components == nullptr || !ComponentsFit(components)) return nullptr;
    return Original<id (*)(id, SEL, id)>(originalFromComponents)(self, cmd, components);
}

// GNUstep's auto-updating calendar rebuilds itself on every change of the
// user defaults with a nil time zone, and the process dies. It answers the
// current calendar instead: the calendar of the moment, which stays whole.
id AutoupdatingCurrentCalendar(id self, SEL) { return Send<id>(self, Sel<"currentCalendar">()); }

BOOL IsLeapMonth(id self, SEL) { return Send<BOOL>(self, Sel<"leapMonth">()); }

}  // namespace

void CalendarAnswers() {
    using namespace platform::objc;
    const Class calendar = CachedClass<"NSCalendar">();
    if (!FirstToComplete(calendar, "hostbindCalendarAnswers")) return;
    // The answers computed here run behind the callback guard.
    ReplaceGuarded<&RangeOfUnit>(calendar, Sel<"rangeOfUnit:inUnit:forDate:">());
    ReplaceGuarded<&OrdinalityOfUnit>(calendar, Sel<"ordinalityOfUnit:inUnit:forDate:">());
    ReplaceGuarded<&MinimumRangeOfUnit>(calendar, Sel<"minimumRangeOfUnit:">());
    originalIdentifier = ReplaceGuarded<&CalendarIdentifier>(calendar, Sel<"calendarIdentifier">());
    calendarSetLocale = ReplaceGuarded<&CalendarSetLocale>(calendar, Sel<"setLocale:">());
    // These test their arguments and hand on to GNUstep, whose exceptions
    // must reach the sender as GNUstep raised them: no guard.
    calendarInit = ReplaceUnguarded<&InitWithIdentifier>(calendar, Sel<"initWithCalendarIdentifier:">());
    originalComponents = ReplaceUnguarded<&Components>(calendar, Sel<"components:fromDate:">());
    originalComponentsBetween =
        ReplaceUnguarded<&ComponentsBetween>(calendar, Sel<"components:fromDate:toDate:options:">());
    originalAdding = ReplaceUnguarded<&DateByAdding>(calendar, Sel<"dateByAddingComponents:toDate:options:">());
    originalFromComponents = ReplaceUnguarded<&DateFromComponents>(calendar, Sel<"dateFromComponents:">());
    ReplaceUnguarded<&AutoupdatingCurrentCalendar>(object_getClass(AsId(calendar)),
                                                   Sel<"autoupdatingCurrentCalendar">());
    // Added: GNUstep names it leapMonth.
    AddMethod<&IsLeapMonth>(CachedClass<"NSDateComponents">(), Sel<"isLeapMonth">());
}

}  // namespace platform::gnustep::completions
