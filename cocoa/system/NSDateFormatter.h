// Wrapper of Foundation's date formatter: dates to text and back, and the
// formatter's settings, which the platform object alone holds.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"

namespace Cocoa {

// Forward declarations are enough because these types appear below only inside Ref parameters and
// results; code that uses a returned object's members needs that class's own header.
class NSArray;
class NSCalendar;
class NSDate;
class NSLocale;
class NSTimeZone;

// Adds no data members to NSObject, so two wrappers of one platform formatter see each other's
// changes. A property is a pair of overloads: the form without arguments reads, the form with one
// writes. The pattern and the conversions are virtual and can be overridden; the remaining
// properties are not.
class NSDateFormatter : public NSObject {
public:
    // 0 none, 1 short, 2 medium, 3 long, 4 full.
    using NSDateFormatterStyle = int64_t;
    // 0 default, 1000 the 10.0 behaviour, 1040 the 10.4 behaviour.
    using NSDateFormatterBehavior = int64_t;

    // Wraps an existing formatter with its settings untouched; hasOwnership goes to the base class
    // unchanged.
    NSDateFormatter(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // Starts from the platform's own defaults, so a pattern or styles are normally set before
    // converting.
    NSDateFormatter();
    // The one place in this class where natural-language parsing can be chosen, since
    // AllowsNaturalLanguage has no setter.
    NSDateFormatter(const framework::String& format, bool allowsNaturalLanguage);

    // A subclass that overrides just one of this pair hides the other overload unless it brings it
    // in with a using declaration.
    virtual framework::String DateFormat();
    virtual void DateFormat(const framework::String& format);
    // Nil when the text does not parse with the formatter's settings.
    virtual framework::Ref<NSDate> DateValue(const framework::String& text);
    // "" for a Nil date or a wrapper of nil, nothing sent.
    virtual framework::String StringValue(const framework::Ref<NSDate>& date);

    // Options are always 0; a Nil locale passes nil.
    static framework::String LocalizedDateFormat(const framework::String& dateTemplate,
                                                 const framework::Ref<NSLocale>& locale);
    // "" on systems before 10.6.
    static framework::String LocalizedString(const framework::Ref<NSDate>& date, NSDateFormatterStyle dateStyle,
                                             NSDateFormatterStyle timeStyle);
    // Static, so it needs no formatter and tells nothing about the behaviour chosen for a
    // particular one.
    static NSDateFormatterBehavior DefaultFormatterBehavior();
    static void DefaultFormatterBehavior(NSDateFormatterBehavior value);

    // Read-only: the value is fixed when the formatter is made.
    bool AllowsNaturalLanguage();
    framework::String AMSymbol();
    void AMSymbol(const framework::String& value);
    framework::String PMSymbol();
    void PMSymbol(const framework::String& value);
    NSDateFormatterStyle DateStyle();
    // Set together with TimeStyle: 2 here and 0 there gives a medium date without a time.
    void DateStyle(NSDateFormatterStyle value);
    NSDateFormatterStyle TimeStyle();
    void TimeStyle(NSDateFormatterStyle value);
    NSDateFormatterBehavior FormatterBehavior();
    // 0 leaves the choice to the class-wide default.
    void FormatterBehavior(NSDateFormatterBehavior value);
    bool DoesRelativeDateFormatting();
    // Does nothing on systems before 10.6.
    void DoesRelativeDateFormatting(bool value);
    bool Lenient();
    // When true, parsing may guess at text that does not match the pattern exactly, so leave it
    // false where input has to be strict.
    void Lenient(bool value);

    // Object properties: Nil for a nil answer; Nil passes nil.
    framework::Ref<NSCalendar> Calendar();
    // Decides how a moment is split into year, month and day, so the same date can print with
    // another year number.
    void Calendar(const framework::Ref<NSCalendar>& value);
    framework::Ref<NSLocale> Locale();
    // Governs the language of names and the field order used by the styles.
    void Locale(const framework::Ref<NSLocale>& value);
    framework::Ref<NSTimeZone> TimeZone();
    void TimeZone(const framework::Ref<NSTimeZone>& value);
    framework::Ref<NSDate> DefaultDate();
    void DefaultDate(const framework::Ref<NSDate>& value);
    framework::Ref<NSDate> GregorianStartDate();
    void GregorianStartDate(const framework::Ref<NSDate>& value);
    framework::Ref<NSDate> TwoDigitStartDate();
    // Matters for parsing two-digit years; four-digit ones are unaffected.
    void TwoDigitStartDate(const framework::Ref<NSDate>& value);

    // The name lists, as the platform's arrays.
    framework::Ref<NSArray> EraSymbols();
    // Short era names, the counterpart of LongEraSymbols.
    void EraSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> LongEraSymbols();
    void LongEraSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> MonthSymbols();
    // Pass a complete list, since it replaces the earlier one as a whole and cannot change a
    // single name.
    void MonthSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> ShortMonthSymbols();
    void ShortMonthSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> VeryShortMonthSymbols();
    // Very short names may repeat, as J does for January, June and July in English, so they do not
    // identify a month.
    void VeryShortMonthSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> StandaloneMonthSymbols();
    void StandaloneMonthSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> ShortStandaloneMonthSymbols();
    void ShortStandaloneMonthSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> VeryShortStandaloneMonthSymbols();
    void VeryShortStandaloneMonthSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> QuarterSymbols();
    void QuarterSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> ShortQuarterSymbols();
    void ShortQuarterSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> StandaloneQuarterSymbols();
    void StandaloneQuarterSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> ShortStandaloneQuarterSymbols();
    void ShortStandaloneQuarterSymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> WeekdaySymbols();
    void WeekdaySymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> ShortWeekdaySymbols();
    void ShortWeekdaySymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> VeryShortWeekdaySymbols();
    void VeryShortWeekdaySymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> StandaloneWeekdaySymbols();
    void StandaloneWeekdaySymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> ShortStandaloneWeekdaySymbols();
    void ShortStandaloneWeekdaySymbols(const framework::Ref<NSArray>& value);
    framework::Ref<NSArray> VeryShortStandaloneWeekdaySymbols();
    // Separate from VeryShortWeekdaySymbols: custom names wanted in both contexts have to be set
    // on both.
    void VeryShortStandaloneWeekdaySymbols(const framework::Ref<NSArray>& value);

private:
    // The class "NSDateFormatter", looked up once.
    static Class ClassRef();
};

}  // namespace Cocoa
