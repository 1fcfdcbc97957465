/*
 * Forwards calendar arithmetic and date fields to Foundation's NSCalendar and NSDateComponents. A
 * typical path takes a date apart with Components, changes fields on the returned wrapper, and
 * rebuilds a date with DateFromComponents or shifts one with DateByAddingComponents. Getters and
 * setters share a name and differ by their parameter. Some component members are gated by system
 * version: a gated getter answers 0 or Nil and a gated setter does nothing, in both cases without
 * sending.
 */
#include "cocoa/system/NSCalendar.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/VersionGates.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSLocale.h"
#include "cocoa/system/NSTimeZone.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

// The namespace qualifier is needed: inside the class, the plain name ClassRef finds this member
// before the template.
Class NSCalendar::ClassRef() { return Cocoa::ClassRef<"NSCalendar">(); }

// The ownership flag is true because the init method hands over a reference that the wrapper must
// release.
NSCalendar::NSCalendar(const String& identifier)
    : NSObject(NewObject<::id(::id)>(ClassRef(), Sel<"initWithCalendarIdentifier:">(), Text(identifier).Get()), true) {}

// The platform object behind this wrapper follows later changes of the user's settings, whereas
// the one from CurrentCalendar does not.
Ref<NSCalendar> NSCalendar::AutoupdatingCurrentCalendar() {
    return SendRetained<NSCalendar, ::id>(ClassRef(), Sel<"autoupdatingCurrentCalendar">());
}

Ref<NSCalendar> NSCalendar::CurrentCalendar() {
    return SendRetained<NSCalendar, ::id>(ClassRef(), Sel<"currentCalendar">());
}

// unitFlags is a bit set that selects the fields to fill. Year (4), month (8) and day (16)
// together make 28; fields left out of the mask are not computed.
Ref<NSDateComponents> NSCalendar::Components(uint32_t unitFlags, const Ref<NSDate>& date) {
    return SendRetained<NSDateComponents, ::id(NSUInteger, ::id)>(id(), Sel<"components:fromDate:">(), unitFlags,
                                                                  Optional(date));
}

// Answers the difference between two dates, split over the requested units. From 1 March to 4
// March with only the day flag, the day field is 3. The options are fixed at 0, the platform's
// default behaviour.
Ref<NSDateComponents> NSCalendar::Components(uint32_t unitFlags, const Ref<NSDate>& fromDate,
                                             const Ref<NSDate>& toDate) {
    return SendRetained<NSDateComponents, ::id(NSUInteger, ::id, ::id, NSUInteger)>(
        id(), Sel<"components:fromDate:toDate:options:">(), unitFlags, Optional(fromDate), Optional(toDate), 0);
}

// The options are passed on unchanged, unlike the difference form of Components, which sends 0.
Ref<NSDate> NSCalendar::DateByAddingComponents(const Ref<NSDateComponents>& components, const Ref<NSDate>& date,
                                               uint32_t options) {
    return SendRetained<NSDate, ::id(::id, ::id, NSUInteger)>(id(), Sel<"dateByAddingComponents:toDate:options:">(),
                                                              Optional(components), Optional(date), options);
}

Ref<NSDate> NSCalendar::DateFromComponents(const Ref<NSDateComponents>& components) {
    return SendRetained<NSDate, ::id(::id)>(id(), Sel<"dateFromComponents:">(), Optional(components));
}

// An NSRange is a start and a length, not a start and an end. In the Gregorian calendar the day
// unit gives {1, 31}, while MinimumRangeOfUnit gives {1, 28}.
NSRange NSCalendar::MaximumRangeOfUnit(uint32_t unit) {
    return Send<NSRange(NSUInteger)>(id(), Sel<"maximumRangeOfUnit:">(), unit);
}

NSRange NSCalendar::MinimumRangeOfUnit(uint32_t unit) {
    return Send<NSRange(NSUInteger)>(id(), Sel<"minimumRangeOfUnit:">(), unit);
}

// The ordinal counts from 1: the day within the year for 1 February is 31 + 1 = 32. The platform's
// answer is NSUInteger wide and is narrowed to the 32-bit return type.
uint32_t NSCalendar::OrdinalityOfUnit(uint32_t smaller, uint32_t larger, const Ref<NSDate>& date) {
    return Low32(Send<NSUInteger(NSUInteger, NSUInteger, ::id)>(id(), Sel<"ordinalityOfUnit:inUnit:forDate:">(),
                                                                smaller, larger, Optional(date)));
}

// Depends on the date given: days within the month answer {1, 29} for a February in a leap year
// and {1, 28} otherwise.
NSRange NSCalendar::RangeOfUnit(uint32_t smaller, uint32_t larger, const Ref<NSDate>& date) {
    return Send<NSRange(NSUInteger, NSUInteger, ::id)>(id(), Sel<"rangeOfUnit:inUnit:forDate:">(), smaller, larger,
                                                       Optional(date));
}

// Weekdays count from 1, which is Sunday in the Gregorian calendar, so a week starting on Monday
// has the value 2.
uint32_t NSCalendar::FirstWeekday() { return Low32(Send<NSUInteger>(id(), Sel<"firstWeekday">())); }
void NSCalendar::FirstWeekday(uint32_t value) { Send<void(NSUInteger)>(id(), Sel<"setFirstWeekday:">(), value); }
String NSCalendar::Identifier() { return SendString<::id>(id(), Sel<"calendarIdentifier">()); }
Ref<NSLocale> NSCalendar::Locale() { return SendRetained<NSLocale, ::id>(id(), Sel<"locale">()); }
// GNUstep's calendar setters autorelease what they make of their argument.
void NSCalendar::Locale(const Ref<NSLocale>& value) {
    platform::objc::WithPoolIfNone([&] { Send<void(::id)>(id(), Sel<"setLocale:">(), Optional(value)); });
}
// Sets how many days of the new year the first week must contain. ISO weeks use 4 here together
// with a first weekday of 2.
uint32_t NSCalendar::MinimumDaysInFirstWeek() { return Low32(Send<NSUInteger>(id(), Sel<"minimumDaysInFirstWeek">())); }
void NSCalendar::MinimumDaysInFirstWeek(uint32_t value) {
    Send<void(NSUInteger)>(id(), Sel<"setMinimumDaysInFirstWeek:">(), value);
}
Ref<NSTimeZone> NSCalendar::TimeZone() { return SendRetained<NSTimeZone, ::id>(id(), Sel<"timeZone">()); }
void NSCalendar::TimeZone(const Ref<NSTimeZone>& value) {
    // The pool is needed for the same reason as in the Locale setter.
    platform::objc::WithPoolIfNone([&] { Send<void(::id)>(id(), Sel<"setTimeZone:">(), Optional(value)); });
}

// --- NSDateComponents ---

Ref<NSCalendar> NSDateComponents::Calendar() {
    if (!Carbon::IsLion()) return Ref<NSCalendar>();
    return SendRetained<NSCalendar, ::id>(id(), Sel<"calendar">());
}
void NSDateComponents::Calendar(const Ref<NSCalendar>& value) {
    Send<void(::id)>(id(), Sel<"setCalendar:">(), Optional(value));
}
// The platform works this date out from the fields and the calendar stored in the components, so a
// calendar must be set before asking.
Ref<NSDate> NSDateComponents::DateComponent() {
    if (!Carbon::IsLion()) return Ref<NSDate>();
    return SendRetained<NSDate, ::id>(id(), Sel<"date">());
}
// The value is signed, so components can also express a step backwards, such as -1 for the day
// before. A field that was not set reads as the platform's undefined marker, not as 0.
int64_t NSDateComponents::Day() { return Send<NSInteger>(id(), Sel<"day">()); }
void NSDateComponents::Day(int64_t value) { Send<void(NSInteger)>(id(), Sel<"setDay:">(), value); }
int64_t NSDateComponents::Era() { return Send<NSInteger>(id(), Sel<"era">()); }
void NSDateComponents::Era(int64_t value) { Send<void(NSInteger)>(id(), Sel<"setEra:">(), value); }
int64_t NSDateComponents::Hour() { return Send<NSInteger>(id(), Sel<"hour">()); }
void NSDateComponents::Hour(int64_t value) { Send<void(NSInteger)>(id(), Sel<"setHour:">(), value); }
bool NSDateComponents::isLeapMonth() { return Send<BOOL>(id(), Sel<"isLeapMonth">()) != NO; }
void NSDateComponents::isLeapMonth(bool value) { Send<void(BOOL)>(id(), Sel<"setLeapMonth:">(), value ? YES : NO); }
int64_t NSDateComponents::Minute() { return Send<NSInteger>(id(), Sel<"minute">()); }
void NSDateComponents::Minute(int64_t value) { Send<void(NSInteger)>(id(), Sel<"setMinute:">(), value); }
int64_t NSDateComponents::Month() { return Send<NSInteger>(id(), Sel<"month">()); }
void NSDateComponents::Month(int64_t value) { Send<void(NSInteger)>(id(), Sel<"setMonth:">(), value); }
// Reading needs only the Snow Leopard gate, while the setter below is gated on Lion.
int64_t NSDateComponents::Quarter() {
    if (!Carbon::IsSnowLeopard()) return 0;
    return Send<NSInteger>(id(), Sel<"quarter">());
}
void NSDateComponents::Quarter(int64_t value) {
    if (!Carbon::IsLion()) return;
    Send<void(NSInteger)>(id(), Sel<"setQuarter:">(), value);
}
int64_t NSDateComponents::Second() { return Send<NSInteger>(id(), Sel<"second">()); }
void NSDateComponents::Second(int64_t value) { Send<void(NSInteger)>(id(), Sel<"setSecond:">(), value); }
Ref<NSTimeZone> NSDateComponents::TimeZone() {
    if (!Carbon::IsLion()) return Ref<NSTimeZone>();
    return SendRetained<NSTimeZone, ::id>(id(), Sel<"timeZone">());
}
void NSDateComponents::TimeZone(const Ref<NSTimeZone>& value) {
    if (!Carbon::IsLion()) return;
    Send<void(::id)>(id(), Sel<"setTimeZone:">(), Optional(value));
}
int64_t NSDateComponents::Week() { return Send<NSInteger>(id(), Sel<"week">()); }
void NSDateComponents::Week(int64_t value) { Send<void(NSInteger)>(id(), Sel<"setWeek:">(), value); }
// Uses the same numbering as FirstWeekday: Sunday is 1 and Saturday 7 in the Gregorian calendar.
int64_t NSDateComponents::Weekday() { return Send<NSInteger>(id(), Sel<"weekday">()); }
void NSDateComponents::Weekday(int64_t value) { Send<void(NSInteger)>(id(), Sel<"setWeekday:">(), value); }
// Counts which occurrence of the weekday is meant. Weekday 5 with ordinal 4 in November is the
// fourth Thursday.
int64_t NSDateComponents::WeekdayOrdinal() { return Send<NSInteger>(id(), Sel<"weekdayOrdinal">()); }
void NSDateComponents::WeekdayOrdinal(int64_t value) {
    Send<void(NSInteger)>(id(), Sel<"setWeekdayOrdinal:">(), value);
}
// The 0 answered below the gate is not a week number the platform computed.
int64_t NSDateComponents::WeekOfMonth() {
    if (!Carbon::IsLion()) return 0;
    return Send<NSInteger>(id(), Sel<"weekOfMonth">());
}
void NSDateComponents::WeekOfMonth(int64_t value) {
    if (!Carbon::IsLion()) return;
    Send<void(NSInteger)>(id(), Sel<"setWeekOfMonth:">(), value);
}
int64_t NSDateComponents::WeekOfYear() {
    if (!Carbon::IsLion()) return 0;
    return Send<NSInteger>(id(), Sel<"weekOfYear">());
}
void NSDateComponents::WeekOfYear(int64_t value) { Send<void(NSInteger)>(id(), Sel<"setWeekOfYear:">(), value); }
int64_t NSDateComponents::Year() { return Send<NSInteger>(id(), Sel<"year">()); }
void NSDateComponents::Year(int64_t value) { Send<void(NSInteger)>(id(), Sel<"setYear:">(), value); }
// Can differ from Year around New Year. Under ISO rules 31 December 2018 lies in week 1 of 2019,
// so this gives 2019 while Year gives 2018.
int64_t NSDateComponents::YearForWeekOfYear() {
    if (!Carbon::IsLion()) return 0;
    return Send<NSInteger>(id(), Sel<"yearForWeekOfYear">());
}
void NSDateComponents::YearForWeekOfYear(int64_t value) {
    // The value is dropped silently below the gate, and the caller gets no sign of it.
    if (!Carbon::IsLion()) return;
    Send<void(NSInteger)>(id(), Sel<"setYearForWeekOfYear:">(), value);
}

}  // namespace Cocoa
