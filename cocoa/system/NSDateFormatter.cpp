/*
 * Turns C++ calls into messages to a Foundation date formatter. Instance methods send to id() and
 * static ones to the class object, and no answer is cached, so a setting written here governs the
 * next DateValue or StringValue on the same platform object. Text passes through Text and
 * SendString, wrappers through Optional and SendRetained, and truth values through YES and NO.
 * Version tests stand before the sends they guard.
 */
#include "cocoa/system/NSDateFormatter.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/system/NSCalendar.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSLocale.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

// The Cocoa:: qualifier is needed: inside the class the bare name finds this member, which is not
// a template, and hides the namespace's one.
Class NSDateFormatter::ClassRef() { return Cocoa::ClassRef<"NSDateFormatter">(); }

NSDateFormatter::NSDateFormatter() : NSObject(NewObject<::id>(ClassRef(), Sel<"init">()), true) {}

// The message signature is spelled out as the template argument, so the flag has to go over as a
// BOOL and the format as a platform string.
NSDateFormatter::NSDateFormatter(const String& format, bool allowsNaturalLanguage)
    : NSObject(NewObject<::id(::id, BOOL)>(ClassRef(),
                                           Sel<"initWithDateFormat:allowNaturalLanguage:">(), Text(format).Get(),
                                           allowsNaturalLanguage ? YES : NO),
               true) {}

String NSDateFormatter::DateFormat() { return SendString<::id>(id(), Sel<"dateFormat">()); }
// How the pattern is read depends on FormatterBehavior: 1040 expects Unicode patterns such as
// yyyy-MM-dd, 1000 expects percent forms such as %Y-%m-%d.
void NSDateFormatter::DateFormat(const String& format) {
    // The object made by Text lasts until the end of the full expression, so the pointer from Get
    // holds for the whole send. Keeping that pointer in a variable for a later statement would
    // lose this guarantee.
    Send<void(::id)>(id(), Sel<"setDateFormat:">(), Text(format).Get());
}

// The same settings serve both directions: text written by StringValue is read back with the
// pattern, locale and time zone in force at this call, not those in force when it was written.
Ref<NSDate> NSDateFormatter::DateValue(const String& text) {
    return SendRetained<NSDate, ::id(::id)>(id(), Sel<"dateFromString:">(), Text(text).Get());
}

String NSDateFormatter::StringValue(const Ref<NSDate>& date) {
    // Optional gives nil both for a Nil reference and for a wrapper of nil, so one test covers
    // both and date can be dereferenced below.
    if (Optional(date) == nullptr) return String();
    return SendString<::id(::id)>(id(), Sel<"stringFromDate:">(), date->id());
}

// The answer is a pattern to hand to DateFormat, not a formatted date. The template only names the
// wanted fields and the locale orders them: "MMMd" becomes "MMM d" for US English and "d MMM" for
// British English.
String NSDateFormatter::LocalizedDateFormat(const String& dateTemplate, const Ref<NSLocale>& locale) {
    return SendString<::id(::id, NSUInteger, ::id)>(ClassRef(), Sel<"dateFormatFromTemplate:options:locale:">(),
                                                    Text(dateTemplate).Get(), 0, Optional(locale));
}

// Sent to the class, so the settings of an existing formatter play no part. Styles 1 and 0 give a
// short date with no time.
String NSDateFormatter::LocalizedString(const Ref<NSDate>& date, NSDateFormatterStyle dateStyle,
                                        NSDateFormatterStyle timeStyle) {
    // The method returns a String, so the older-system answer is an empty text and cannot be told
    // from an empty result.
    if (!Carbon::IsSnowLeopard()) return String();
    return SendString<::id(::id, NSUInteger, NSUInteger)>(
        ClassRef(), Sel<"localizedStringFromDate:dateStyle:timeStyle:">(), Optional(date), dateStyle, timeStyle);
}

// The answer arrives unsigned and is converted to the signed alias; the defined values 0, 1000 and
// 1040 come through unchanged.
NSDateFormatter::NSDateFormatterBehavior NSDateFormatter::DefaultFormatterBehavior() {
    return Send<NSUInteger>(ClassRef(), Sel<"defaultFormatterBehavior">());
}
// The setting belongs to the platform class, so a change reaches beyond one wrapper to the whole
// process.
void NSDateFormatter::DefaultFormatterBehavior(NSDateFormatterBehavior value) {
    Send<void(NSUInteger)>(ClassRef(), Sel<"setDefaultFormatterBehavior:">(), value);
}

// Comparing with NO makes a real bool of BOOL, which is a signed char on some architectures.
bool NSDateFormatter::AllowsNaturalLanguage() { return Send<BOOL>(id(), Sel<"allowsNaturalLanguage">()) != NO; }
String NSDateFormatter::AMSymbol() { return SendString<::id>(id(), Sel<"AMSymbol">()); }
// This text appears where a Unicode pattern has the letter a, for times before noon.
void NSDateFormatter::AMSymbol(const String& value) {
    Send<void(::id)>(id(), Sel<"setAMSymbol:">(), Text(value).Get());
}
String NSDateFormatter::PMSymbol() { return SendString<::id>(id(), Sel<"PMSymbol">()); }
// Counterpart for times from noon on; the two halves are set separately, so changing one leaves
// the other.
void NSDateFormatter::PMSymbol(const String& value) {
    Send<void(::id)>(id(), Sel<"setPMSymbol:">(), Text(value).Get());
}
NSDateFormatter::NSDateFormatterStyle NSDateFormatter::DateStyle() {
    return Send<NSUInteger>(id(), Sel<"dateStyle">());
}
// The number is passed on without a range check; keeping it within 0 to 4 is up to the caller.
void NSDateFormatter::DateStyle(NSDateFormatterStyle value) {
    Send<void(NSUInteger)>(id(), Sel<"setDateStyle:">(), value);
}
NSDateFormatter::NSDateFormatterStyle NSDateFormatter::TimeStyle() {
    return Send<NSUInteger>(id(), Sel<"timeStyle">());
}
// Independent of the date style: date 0 with time 1 prints just a short time.
void NSDateFormatter::TimeStyle(NSDateFormatterStyle value) {
    Send<void(NSUInteger)>(id(), Sel<"setTimeStyle:">(), value);
}
NSDateFormatter::NSDateFormatterBehavior NSDateFormatter::FormatterBehavior() {
    return Send<NSUInteger>(id(), Sel<"formatterBehavior">());
}
// Applies to this formatter alone, whereas DefaultFormatterBehavior is class-wide.
void NSDateFormatter::FormatterBehavior(NSDateFormatterBehavior value) {
    Send<void(NSUInteger)>(id(), Sel<"setFormatterBehavior:">(), value);
}
bool NSDateFormatter::DoesRelativeDateFormatting() {
    return Send<BOOL>(id(), Sel<"doesRelativeDateFormatting">()) != NO;
}
void NSDateFormatter::DoesRelativeDateFormatting(bool value) {
    // Returns silently, so a caller on an older system gets no sign that the setting was not
    // applied.
    if (!Carbon::IsSnowLeopard()) return;
    Send<void(BOOL)>(id(), Sel<"setDoesRelativeDateFormatting:">(), value ? YES : NO);
}
// The getter's selector carries the "is" prefix and the setter's does not, as Cocoa names boolean
// properties.
bool NSDateFormatter::Lenient() { return Send<BOOL>(id(), Sel<"isLenient">()) != NO; }
void NSDateFormatter::Lenient(bool value) { Send<void(BOOL)>(id(), Sel<"setLenient:">(), value ? YES : NO); }

// The wrapper type is named in the call because NSCalendar has no row in the object factory, which
// would yield a plain NSObject.
Ref<NSCalendar> NSDateFormatter::Calendar() { return SendRetained<NSCalendar, ::id>(id(), Sel<"calendar">()); }
void NSDateFormatter::Calendar(const Ref<NSCalendar>& value) {
    Send<void(::id)>(id(), Sel<"setCalendar:">(), Optional(value));
}
Ref<NSLocale> NSDateFormatter::Locale() { return SendRetained<NSLocale, ::id>(id(), Sel<"locale">()); }
void NSDateFormatter::Locale(const Ref<NSLocale>& value) {
    Send<void(::id)>(id(), Sel<"setLocale:">(), Optional(value));
}
Ref<NSTimeZone> NSDateFormatter::TimeZone() { return SendRetained<NSTimeZone, ::id>(id(), Sel<"timeZone">()); }
// Changes the printed wall clock, not the moment: the date 0 seconds after 1970 prints as 00:00 in
// GMT and as 01:00 one hour east of it.
void NSDateFormatter::TimeZone(const Ref<NSTimeZone>& value) {
    Send<void(::id)>(id(), Sel<"setTimeZone:">(), Optional(value));
}
Ref<NSDate> NSDateFormatter::DefaultDate() { return SendRetained<NSDate, ::id>(id(), Sel<"defaultDate">()); }
// Supplies the parts that parsed text leaves out, such as the day when the pattern holds only a
// time.
void NSDateFormatter::DefaultDate(const Ref<NSDate>& value) {
    Send<void(::id)>(id(), Sel<"setDefaultDate:">(), Optional(value));
}
Ref<NSDate> NSDateFormatter::GregorianStartDate() {
    return SendRetained<NSDate, ::id>(id(), Sel<"gregorianStartDate">());
}
// Marks where the formatter switches from the Julian to the Gregorian calendar.
void NSDateFormatter::GregorianStartDate(const Ref<NSDate>& value) {
    Send<void(::id)>(id(), Sel<"setGregorianStartDate:">(), Optional(value));
}
Ref<NSDate> NSDateFormatter::TwoDigitStartDate() {
    return SendRetained<NSDate, ::id>(id(), Sel<"twoDigitStartDate">());
}
// Opens the hundred-year window for two-digit years: with a start at the beginning of 1950, "50"
// reads as 1950 and "49" as 2049.
void NSDateFormatter::TwoDigitStartDate(const Ref<NSDate>& value) {
    Send<void(::id)>(id(), Sel<"setTwoDigitStartDate:">(), Optional(value));
}

Ref<NSArray> NSDateFormatter::EraSymbols() { return SendRetained<NSArray, ::id>(id(), Sel<"eraSymbols">()); }
// The list is passed on as it is; neither its length nor its element types are checked here. The
// other list setters below do the same.
void NSDateFormatter::EraSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setEraSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::LongEraSymbols() { return SendRetained<NSArray, ::id>(id(), Sel<"longEraSymbols">()); }
void NSDateFormatter::LongEraSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setLongEraSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::MonthSymbols() { return SendRetained<NSArray, ::id>(id(), Sel<"monthSymbols">()); }
// Used by MMMM in a Unicode pattern, with the first month at index 0.
void NSDateFormatter::MonthSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setMonthSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::ShortMonthSymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"shortMonthSymbols">());
}
void NSDateFormatter::ShortMonthSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setShortMonthSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::VeryShortMonthSymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"veryShortMonthSymbols">());
}
void NSDateFormatter::VeryShortMonthSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setVeryShortMonthSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::StandaloneMonthSymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"standaloneMonthSymbols">());
}
// Used by LLLL, for a month name that stands without a day; some languages inflect the two forms
// differently, so setting one list does not cover the other.
void NSDateFormatter::StandaloneMonthSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setStandaloneMonthSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::ShortStandaloneMonthSymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"shortStandaloneMonthSymbols">());
}
void NSDateFormatter::ShortStandaloneMonthSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setShortStandaloneMonthSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::VeryShortStandaloneMonthSymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"veryShortStandaloneMonthSymbols">());
}
void NSDateFormatter::VeryShortStandaloneMonthSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setVeryShortStandaloneMonthSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::QuarterSymbols() { return SendRetained<NSArray, ::id>(id(), Sel<"quarterSymbols">()); }
// Used by QQQQ; quarters have full and short lists but no very short ones.
void NSDateFormatter::QuarterSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setQuarterSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::ShortQuarterSymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"shortQuarterSymbols">());
}
void NSDateFormatter::ShortQuarterSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setShortQuarterSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::StandaloneQuarterSymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"standaloneQuarterSymbols">());
}
void NSDateFormatter::StandaloneQuarterSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setStandaloneQuarterSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::ShortStandaloneQuarterSymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"shortStandaloneQuarterSymbols">());
}
void NSDateFormatter::ShortStandaloneQuarterSymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setShortStandaloneQuarterSymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::WeekdaySymbols() { return SendRetained<NSArray, ::id>(id(), Sel<"weekdaySymbols">()); }
// Used by EEEE. Index 0 is Sunday whatever the calendar's first weekday, so a list that starts on
// Monday would shift each name by one day.
void NSDateFormatter::WeekdaySymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setWeekdaySymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::ShortWeekdaySymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"shortWeekdaySymbols">());
}
void NSDateFormatter::ShortWeekdaySymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setShortWeekdaySymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::VeryShortWeekdaySymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"veryShortWeekdaySymbols">());
}
void NSDateFormatter::VeryShortWeekdaySymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setVeryShortWeekdaySymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::StandaloneWeekdaySymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"standaloneWeekdaySymbols">());
}
// Used by cccc, the standalone counterpart of EEEE.
void NSDateFormatter::StandaloneWeekdaySymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setStandaloneWeekdaySymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::ShortStandaloneWeekdaySymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"shortStandaloneWeekdaySymbols">());
}
void NSDateFormatter::ShortStandaloneWeekdaySymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setShortStandaloneWeekdaySymbols:">(), Optional(value));
}
Ref<NSArray> NSDateFormatter::VeryShortStandaloneWeekdaySymbols() {
    return SendRetained<NSArray, ::id>(id(), Sel<"veryShortStandaloneWeekdaySymbols">());
}
void NSDateFormatter::VeryShortStandaloneWeekdaySymbols(const Ref<NSArray>& value) {
    Send<void(::id)>(id(), Sel<"setVeryShortStandaloneWeekdaySymbols:">(), Optional(value));
}

namespace {

// Ties the platform class name to this wrapper type during static initialisation; unlike NSDate,
// no variant conversion is registered beside it.
const bool kNSDateFormatterRegistered = RegisterWrapper<NSDateFormatter>("NSDateFormatter");

}  // namespace

}  // namespace Cocoa
