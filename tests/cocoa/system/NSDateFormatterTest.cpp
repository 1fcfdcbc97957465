// NSDateFormatter, with ICU's udat_format and udat_parse as the oracle.
#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <malloc.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/VersionGates.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/system/NSCalendar.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSDateFormatter.h"
#include "cocoa/system/NSLocale.h"
#include "cocoa/system/NSTimeZone.h"
#include "platform/gnustep/Completions.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the heap in use (GCC ships no header of
// its allocator interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSDate;
using Cocoa::NSDateFormatter;
using Cocoa::NSLocale;
using Cocoa::NSTimeZone;
using framework::New;
using framework::Ref;

namespace {

// UTF-16 never needs more code units than UTF-8 needs bytes, so a buffer of utf8.size() units is
// large enough, and the final resize cuts it to what was written. The pattern "y年M月d日 EEEE" has 17
// bytes and becomes 11 units. Pure ASCII fills the buffer exactly, which ICU reports as a missing
// terminator, a warning and not a failure.
std::u16string U16(const std::string& utf8) {
    std::u16string out(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, utf8.c_str(),
                  static_cast<int32_t>(utf8.size()), &status);
    out.resize(static_cast<size_t>(length));
    return out;
}

// Owns one ICU date format and closes it on destruction. The unique_ptr member makes it move-only,
// so no two objects can close the same handle. The tests reach into the format member directly
// when they need ICU to parse.
struct Icu {
    std::unique_ptr<UDateFormat, decltype(&udat_close)> format{nullptr, &udat_close};
    // UDAT_PATTERN in both style positions tells udat_open to take the pattern argument. The
    // lengths of -1 mean that zone and pattern are read up to their terminators, so p and z have
    // to live until the call returns.
    Icu(const std::string& pattern, const std::string& locale, const std::string& zone, bool lenient = false) {
        const auto p = U16(pattern), z = U16(zone);
        UErrorCode status = U_ZERO_ERROR;
        format.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(), reinterpret_cast<const UChar*>(z.c_str()),
                               -1, reinterpret_cast<const UChar*>(p.c_str()), -1, &status));
        // ICU opens its formats lenient, while a new NSDateFormatter is strict. Without this call
        // ICU would roll "2000-02-30" over to 1 March, and the two sides would disagree on
        // impossible dates.
        udat_setLenient(format.get(), lenient);
    }
    // The date style comes first here but second in udat_open, so the two are swapped in the call.
    // Leniency is left as ICU opens it, which matters if a format made this way is used for
    // reading.
    Icu(UDateFormatStyle date, UDateFormatStyle time, const std::string& locale, const std::string& zone) {
        const auto z = U16(zone);
        UErrorCode status = U_ZERO_ERROR;
        format.reset(
            udat_open(time, date, locale.c_str(), reinterpret_cast<const UChar*>(z.c_str()), -1, nullptr, 0, &status));
    }
    // Takes seconds since 1970, as NSDate counts them, and scales them to the milliseconds of
    // ICU's UDate. The returned length, not a terminator, sets the size of the string.
    std::u16string Format(double seconds) const {
        UChar buffer[256];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = udat_format(format.get(), seconds * 1000, buffer, 256, nullptr, &status);
        return std::u16string(reinterpret_cast<char16_t*>(buffer), length);
    }
};

// Three bytes per code unit is the most UTF-8 can need: a unit of its own takes up to 3 bytes, and
// a surrogate pair takes 4 for its 2 units. The resize then drops the unused tail.
std::string Utf8(const std::u16string& text) {
    std::string out(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar*>(text.data()),
                static_cast<int32_t>(text.size()), &status);
    out.resize(static_cast<size_t>(length));
    return out;
}

// Copies the text out of a platform string as raw UTF-16 units, so a comparison with ICU's output
// is unit by unit and does not depend on normalisation or on a lossy description. The pool
// releases whatever the calls autorelease before the function returns.
std::u16string U16Of(const framework::String& text) {
    platform::objc::AutoreleasePool pool;
    const auto string = platform::objc::MakeString(text.ToUTF8());
    const auto length = platform::objc::Send<platform::objc::NSUInteger>(string.Get(), "length");
    std::u16string out(length, u'\0');
    struct Range {
        platform::objc::NSUInteger location, length;
    };
    // Range has the layout of the platform's NSRange, two unsigned words passed by value, and the
    // template argument spells out that signature. The buffer must hold `length` units, which the
    // constructor of `out` has just made sure of.
    platform::objc::Send<void(void*, Range)>(string.Get(), "getCharacters:range:", out.data(), Range{0, length});
    return out;
}

// The starting point of most tests. The pattern is set last, so it is in force with the locale and
// zone already chosen; a test that wants styles sets them afterwards, and they replace the
// pattern.
Ref<NSDateFormatter> Formatter(const char* pattern, const char* locale, const char* zone) {
    auto formatter = New<NSDateFormatter>();
    formatter->Locale(New<NSLocale>(framework::String(locale)));
    formatter->TimeZone(NSTimeZone::CreateFromName(framework::String(zone)));
    formatter->DateFormat(framework::String(pattern));
    return formatter;
}

}  // namespace

// Formats each instant with the formatter and with ICU, then lets both read the result. The texts
// cover era-free dates, long zone names, 12-hour times and Japanese literals, so field widths,
// names and quoting all come under the comparison.
TEST(NSDateFormatterTest, PatternsFormatAndReadAsICUDoes) {
    struct Case {
        const char* pattern;
        const char* locale;
        const char* zone;
    };
    const std::vector<Case> cases = {{"yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC"},
                                     {"EEEE d. MMMM y, HH:mm zzzz", "de_DE", "Europe/Berlin"},
                                     {"MMM d, y h:mm a", "en_US", "America/New_York"},
                                     {"y年M月d日 EEEE", "ja_JP", "Asia/Tokyo"},
                                     {"dd/MM/yyyy", "fr_FR", "Europe/Paris"}};
    // In order: noon UTC on 29 February 2000, the epoch, the start of 1900, the last second of a
    // signed 32-bit time, 2024-03-31 01:00 UTC, when clocks in Berlin and Paris jump from 02:00 to
    // 03:00, and a day in June 2040.
    const std::vector<double> instants = {951825600, 0, -2208988800, 2147483647, 1711846800, 2223072000};
    for (const Case& c : cases) {
        const auto formatter = Formatter(c.pattern, c.locale, c.zone);
        const Icu icu(c.pattern, c.locale, c.zone);
        for (double seconds : instants) {
            const framework::String text = formatter->StringValue(NSDate::DateSince1970(seconds));
            EXPECT_EQ(U16Of(text), icu.Format(seconds)) << c.pattern << " " << seconds;
            // What ICU reads back from the text, the formatter reads too.
            const auto u16 = U16Of(text);
            UErrorCode status = U_ZERO_ERROR;
            int32_t position = 0;
            // The expected value is ICU's reading of the text and not the instant it came from,
            // because a pattern may drop fields. "dd/MM/yyyy" in Paris turns 951825600 into
            // "29/02/2000", which reads back as local midnight, 951778800.
            const double millis = udat_parse(icu.format.get(), reinterpret_cast<const UChar*>(u16.data()),
                                             static_cast<int32_t>(u16.size()), &position, &status);
            const auto read = formatter->DateValue(text);
            // A fatal check, since the next line calls a method on the date and must not run on a
            // nil one.
            ASSERT_FALSE(read.IsNil()) << text.ToUTF8();
            EXPECT_EQ(read->TimeIntervalSince1970(), millis / 1000) << text.ToUTF8();
        }
    }
    // One fixed number that does not pass through ICU, so an error shared by both sides of the
    // loop above would still show.
    EXPECT_EQ(Formatter("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC")
                  ->DateValue("2000-02-29 12:00:00")
                  ->TimeIntervalSince1970(),
              951825600);
}

TEST(NSDateFormatterTest, StylesFormatAsICUDoes) {
    const auto formatter = Formatter("yyyy", "de_DE", "Europe/Berlin");
    // A style set after a pattern is in force.
    formatter->DateStyle(4);
    // Style 4 is the full style, matching UDAT_FULL in the ICU format below. Date and time styles
    // are set separately and have to combine into one pattern.
    formatter->TimeStyle(4);
    const Icu icu(UDAT_FULL, UDAT_FULL, "de_DE", "Europe/Berlin");
    EXPECT_EQ(U16Of(formatter->StringValue(NSDate::DateSince1970(951825600))), icu.Format(951825600));
    // With styles in force, a new locale has to bring that locale's own pattern as well as its
    // names. The zone stays Europe/Berlin, so the ICU format for English is opened with it too.
    formatter->Locale(New<NSLocale>("en_US"));
    const Icu english(UDAT_FULL, UDAT_FULL, "en_US", "Europe/Berlin");
    EXPECT_EQ(U16Of(formatter->StringValue(NSDate::DateSince1970(951825600))), english.Format(951825600));
    EXPECT_EQ(formatter->DateStyle(), 4);
    // The skeleton "yMMMd" names the wanted fields without an order. The locale supplies order and
    // punctuation, so the same skeleton gives "MMM d, y" in English and "d. MMM y" in German.
    EXPECT_EQ(NSDateFormatter::LocalizedDateFormat("yMMMd", New<NSLocale>("en_US")), "MMM d, y");
    EXPECT_EQ(NSDateFormatter::LocalizedDateFormat("yMMMd", New<NSLocale>("de_DE")), "d. MMM y");
}

// ICU's own formatter of a locale and a pattern in UTC, and the calendar
// ICU picks for the locale: the measure of a formatter given the locale
// alone.
struct IcuOfLocale {
    std::unique_ptr<icu::SimpleDateFormat> format;
    std::string calendar;
    IcuOfLocale(const std::string& pattern, const std::string& locale) {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                         icu::Locale(locale.c_str()), status);
        // A non-fatal check is used because the fatal ones return from the enclosing function,
        // which googletest does not support in a constructor.
        EXPECT_TRUE(U_SUCCESS(status)) << locale << " " << pattern;
        format->setTimeZone(*icu::TimeZone::getGMT());
        format->setLenient(false);  // as a formatter starts
        // This calendar is made from the locale alone and is used just for its type name, such as
        // "buddhist" for th_TH. If an earlier call failed, status still carries the failure and
        // the name stays empty.
        const std::unique_ptr<icu::Calendar> own(icu::Calendar::createInstance(icu::Locale(locale.c_str()), status));
        calendar = U_SUCCESS(status) ? own->getType() : "";
    }
    std::string Format(double seconds) const {
        icu::UnicodeString text;
        format->format(seconds * 1000, text);
        std::string utf8;
        return text.toUTF8String(utf8);
    }
    // Returns NaN when ICU refuses the text, which lets callers tell a failed reading from the
    // valid result 0. NaN is unequal even to itself, so a caller has to ask std::isnan and cannot
    // compare.
    double Read(const std::string& text) const {
        UErrorCode status = U_ZERO_ERROR;
        const double millis = format->parse(icu::UnicodeString::fromUTF8(text), status);
        return U_SUCCESS(status) ? millis / 1000 : NAN;
    }
};

// Given only a locale, a formatter writes and reads the locale's own
// calendar (Buddhist in Thailand, Umm al-Qura in Saudi Arabia, Persian in
// Iran and Afghanistan), and its calendar is that one; a calendar named in
// the locale wins.
TEST(NSDateFormatterTest, ALocaleAloneBringsItsOwnCalendar) {
    // The list mixes locales with a calendar of their own, locales that name one by the @calendar
    // keyword, and plain Gregorian ones. Pairs such as th_TH and th_TH@calendar=gregorian show
    // that the keyword overrides the region's habit.
    const std::vector<const char*> locales = {
        "th_TH",   "ar_SA", "fa_IR", "ps_AF", "ja_JP@calendar=japanese", "de_DE", "en_US",
        "de_DE@calendar=buddhist", "th_TH@calendar=gregorian", "ar_SA@calendar=islamic-civil",
        "zh_TW",   "zh_TW@calendar=roc", "he_IL", "am_ET", "ar_EG", "hi_IN", "ja_JP", "fa_AF"};
    // The first two patterns write the era and so fix the year fully. The third leaves it out,
    // which makes the reading depend on the era that the calendar assumes.
    const std::vector<const char*> patterns = {"G y-MM-dd", "GGGG y MMMM d EEEE HH:mm", "yyyy-MM-dd"};
    // 2000-02-29 noon, 1970, 1900, 2024-03-31 and 2040.
    const std::vector<double> instants = {951825600, 0, -2208988800, 1711846800, 2223072000};
    for (const char* locale : locales) {
        for (const char* pattern : patterns) {
            SCOPED_TRACE(std::string(locale) + " \"" + pattern + "\"");
            const IcuOfLocale icu(pattern, locale);
            // No calendar is set on this formatter, so whatever Calendar() returns has been
            // derived from the locale.
            const auto formatter = Formatter(pattern, locale, "UTC");
            const auto calendar = formatter->Calendar();
            ASSERT_FALSE(calendar.IsNil());
            EXPECT_EQ(calendar->Identifier().ToUTF8(), icu.calendar);
            for (double seconds : instants) {
                const std::string expected = icu.Format(seconds);
                EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(seconds)).ToUTF8(), expected) << seconds;
                // ICU's text reads back as ICU reads it (a year without
                // its era is of the present era: not at all, when that era
                // has no such day).
                const auto read = formatter->DateValue(framework::String(expected));
                const double icuRead = icu.Read(expected);
                // Both outcomes are compared: where ICU gives up on its own text, the formatter
                // has to return nil instead of guessing a date.
                if (std::isnan(icuRead)) {
                    EXPECT_TRUE(read.IsNil()) << expected;
                } else {
                    // A nil date is turned into NaN so that it fails the comparison with a
                    // message, where a call on it would break the test run.
                    EXPECT_EQ(read.IsNil() ? NAN : read->TimeIntervalSince1970(), icuRead) << expected;
                }
            }
        }
    }
    // The issue's own row: 29 February 2000 in Thailand is 2543 of the Buddhist era.
    EXPECT_EQ(Formatter("G y-MM-dd", "th_TH", "UTC")->StringValue(NSDate::DateSince1970(951825600)).ToUTF8(),
              "\u0e1e.\u0e28. 2543-02-29");
}

// A calendar set on the formatter is its calendar whatever its locale says,
// before and after a later locale; until one is set, the calendar follows
// each locale.
TEST(NSDateFormatterTest, ASetCalendarOutranksTheLocales) {
    const double instant = 951825600;
    const auto formatter = Formatter("G y-MM-dd", "th_TH", "UTC");
    formatter->Locale(New<NSLocale>("fa_IR"));
    EXPECT_EQ(formatter->Calendar()->Identifier().ToUTF8(), "persian");
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(instant)).ToUTF8(),
              IcuOfLocale("G y-MM-dd", "fa_IR").Format(instant));
    // From here the locale still supplies digits and names, but the fields are Gregorian. The
    // measure is therefore the same locale with a calendar keyword, "fa_IR@calendar=gregorian",
    // and not an English formatter.
    formatter->Calendar(New<Cocoa::NSCalendar>("gregorian"));
    EXPECT_EQ(formatter->Calendar()->Identifier().ToUTF8(), "gregorian");
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(instant)).ToUTF8(),
              IcuOfLocale("G y-MM-dd", "fa_IR@calendar=gregorian").Format(instant));
    // Changing the locale after a calendar was set is the risky order: a formatter that derives
    // its calendar anew for each locale would be Buddhist here.
    formatter->Locale(New<NSLocale>("th_TH"));
    EXPECT_EQ(formatter->Calendar()->Identifier().ToUTF8(), "gregorian");
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(instant)).ToUTF8(),
              IcuOfLocale("G y-MM-dd", "th_TH@calendar=gregorian").Format(instant));
    formatter->Calendar(New<Cocoa::NSCalendar>("japanese"));
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(instant)).ToUTF8(),
              IcuOfLocale("G y-MM-dd", "th_TH@calendar=japanese").Format(instant));
    // No calendar: the locale's own again.
    formatter->Calendar(Ref<Cocoa::NSCalendar>());
    EXPECT_EQ(formatter->Calendar()->Identifier().ToUTF8(), "buddhist");
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(instant)).ToUTF8(),
              IcuOfLocale("G y-MM-dd", "th_TH").Format(instant));
    // The styles' patterns are the calendar's too.
    const auto styled = New<NSDateFormatter>();
    styled->Locale(New<NSLocale>("th_TH"));
    styled->TimeZone(NSTimeZone::CreateFromName("UTC"));
    // No time style is set, so the text must be the date alone, hence UDAT_NONE for the time on
    // the ICU side.
    styled->DateStyle(4);
    const Icu icu(UDAT_FULL, UDAT_NONE, "th_TH", "UTC");
    EXPECT_EQ(U16Of(styled->StringValue(NSDate::DateSince1970(instant))), icu.Format(instant));
}

// Strict by default, and only whole texts: GNUstep took "2000-02-30" as
// 1 March and "2000-02-29x" as 29 February.
TEST(NSDateFormatterTest, ImpossibleAndTrailingTextsAreNotDates) {
    const auto formatter = Formatter("yyyy-MM-dd", "en_US_POSIX", "UTC");
    EXPECT_FALSE(formatter->Lenient());
    // The texts fail for different reasons: a day or month out of range, characters after or
    // before the date, nothing at all, a missing field, no digits, and a year of twenty nines,
    // which exceeds even an unsigned 64-bit integer.
    for (const char* text : {"2000-02-30", "2000-13-01", "2000-02-29x", "", "x2000-02-29", "2000-02", "garbage",
                             "99999999999999999999-01-01"}) {
        EXPECT_TRUE(formatter->DateValue(text).IsNil()) << text;
    }
    // The same formatter still reads a proper date after all those failures. Midnight UTC on 29
    // February 2000 is 951782400, half a day before the noon used elsewhere.
    EXPECT_EQ(formatter->DateValue("2000-02-29")->TimeIntervalSince1970(), 951782400);
    formatter->Lenient(true);
    EXPECT_EQ(formatter->DateValue("2000-02-30")->TimeIntervalSince1970(), 951868800);  // 1 March, leniently
    // Leniency covers field values and not leftovers: 30 February may roll over by a day,
    // 951782400 + 86400 = 951868800, but a text that is not consumed to its end stays refused.
    EXPECT_TRUE(formatter->DateValue("2000-02-29x").IsNil());
}

TEST(NSDateFormatterTest, NameListsSurviveChangesAndTakeSevenWeekdays) {
    const auto formatter = Formatter("EEEE MMMM", "en_US", "UTC");
    platform::objc::AutoreleasePool pool;
    // Holds a strong reference to each platform string while the list is being built, so their
    // lifetime does not rest on the array or the pool alone.
    std::vector<platform::objc::StrongId> names;
    const id weekdays = platform::objc::Send<id>(platform::objc::CachedClass<"NSMutableArray">(), "array");
    for (const char* day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}) {
        names.push_back(platform::objc::MakeString(day));
        platform::objc::Send<void(id)>(weekdays, "addObject:", names.back().Get());
    }
    // The list starts on Sunday, so 29 February 2000, a Tuesday, takes index 2. EEEE would write
    // "Tuesday" from the locale; "Tue" in the result proves that the list set here was used.
    formatter->WeekdaySymbols(New<Cocoa::NSArray>(weekdays, false));
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(951825600)), "Tue February");
    // A new pattern and a new zone may make the formatter rebuild its inner state, and the weekday
    // list has to be carried over. Noon UTC is 21:00 in Tokyo, so the day is still the 29th.
    formatter->DateFormat("EEEE d");
    formatter->TimeZone(NSTimeZone::CreateFromName("Asia/Tokyo"));
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(951825600)), "Tue 29");
    EXPECT_EQ(platform::objc::Send<platform::objc::NSUInteger>(formatter->WeekdaySymbols()->id(), "count"), 7u);
    // Two calls give two distinct wrapper objects. Both temporaries live until the end of the
    // statement, so differing pointers cannot come from one address being used twice.
    EXPECT_NE(formatter->MonthSymbols().Get(), formatter->MonthSymbols().Get());
}

TEST(NSDateFormatterTest, TheBehaviourOfTen0UsesCalendarFormats) {
    // Constructing with a format and a flag gives behaviour 1000, whose formats use percent signs
    // and not ICU's letters. The flag is what AllowsNaturalLanguage() reports.
    const auto formatter = New<NSDateFormatter>("%Y-%m-%d %H:%M", false);
    EXPECT_EQ(formatter->FormatterBehavior(), 1000);
    EXPECT_FALSE(formatter->AllowsNaturalLanguage());
    formatter->TimeZone(NSTimeZone::CreateFromName("Europe/Berlin"));
    // Berlin is one hour ahead of UTC in February, so noon UTC is written as 13:00. The instant
    // has no seconds, so a format that ends at the minute loses nothing and the reading returns
    // the same number.
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(951825600)), "2000-02-29 13:00");
    const auto read = formatter->DateValue("2000-02-29 13:00");
    ASSERT_FALSE(read.IsNil());
    EXPECT_EQ(read->TimeIntervalSince1970(), 951825600);
}

// A behaviour set on a formatter, or as the default before it is made, is
// kept whole: 1000 formats and reads percent formats as the formatter made
// with a calendar format does, 1040 the patterns as ICU does.
TEST(NSDateFormatterTest, BehavioursSetLaterFormatAndReadAsTheirOwn) {
    struct Case {
        NSDateFormatter::NSDateFormatterBehavior behavior;
        bool asDefault;
        const char* format;
    };
    const std::vector<Case> cases = {{1000, false, "%Y-%m-%d %H:%M"},
                                     {1000, true, "%Y-%m-%d %H:%M"},
                                     {1040, false, "yyyy-MM-dd HH:mm"},
                                     {1040, true, "yyyy-MM-dd HH:mm"}};
    const double instant = 951825600;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.behavior << (c.asDefault ? " as default" : " on the formatter"));
        // The default behaviour is shared by the whole process. It is saved here and put back
        // right after the formatter is made, so the next case and the other tests start from the
        // same value.
        const auto before = NSDateFormatter::DefaultFormatterBehavior();
        if (c.asDefault) NSDateFormatter::DefaultFormatterBehavior(c.behavior);
        EXPECT_EQ(NSDateFormatter::DefaultFormatterBehavior(), c.asDefault ? c.behavior : before);
        const auto formatter = New<NSDateFormatter>();
        // Restoring the default before the formatter is used also shows that the formatter took
        // its behaviour when it was made and does not look the default up later.
        NSDateFormatter::DefaultFormatterBehavior(before);
        if (!c.asDefault) formatter->FormatterBehavior(c.behavior);
        EXPECT_EQ(formatter->FormatterBehavior(), c.behavior);
        formatter->TimeZone(NSTimeZone::CreateFromName("Europe/Berlin"));
        formatter->DateFormat(c.format);
        std::u16string expected;
        double read = 0;
        // ICU knows nothing of percent formats, so the measure for 1000 is a formatter constructed
        // with the format. For 1040 it is ICU with the same pattern; the pattern is purely
        // numeric, so no names of a language enter the text.
        if (c.behavior == 1000) {
            const auto made = New<NSDateFormatter>(c.format, false);
            made->TimeZone(NSTimeZone::CreateFromName("Europe/Berlin"));
            const auto text = made->StringValue(NSDate::DateSince1970(instant));
            expected = U16Of(text);
            read = made->DateValue(text)->TimeIntervalSince1970();
        } else {
            const Icu icu(c.format, "en_US", "Europe/Berlin");
            expected = icu.Format(instant);
            UErrorCode status = U_ZERO_ERROR;
            int32_t position = 0;
            read = udat_parse(icu.format.get(), reinterpret_cast<const UChar*>(expected.data()),
                              static_cast<int32_t>(expected.size()), &position, &status) /
                   1000;
        }
        const auto text = formatter->StringValue(NSDate::DateSince1970(instant));
        EXPECT_EQ(U16Of(text), expected);
        const auto date = formatter->DateValue(text);
        ASSERT_FALSE(date.IsNil()) << text.ToUTF8();
        EXPECT_EQ(date->TimeIntervalSince1970(), read);
        // Checks the measure itself: if both sides read the text wrongly in the same way, the
        // comparison above would pass and this one would not.
        EXPECT_EQ(read, instant);
    }
}

// ICU's reading of a text into a calendar set to `defaults` first: the
// fields the text leaves out are the default date's.
double IcuReadOver(const Icu& icu, const std::string& text, double defaults) {
    const auto u16 = U16(text);
    UErrorCode status = U_ZERO_ERROR;
    // Works on a clone, which brings along the zone and the strictness of the format but leaves
    // the format's own calendar untouched, so the Icu object can be used again with its state
    // unchanged.
    std::unique_ptr<UCalendar, decltype(&ucal_close)> calendar(ucal_clone(udat_getCalendar(icu.format.get()), &status),
                                                              &ucal_close);
    // The order matters: the calendar is set to the default date first, and parsing then
    // overwrites just the fields the text contains. "13:00" over 951782400, midnight of 29
    // February 2000, keeps the day and gives 951829200.
    ucal_setMillis(calendar.get(), defaults * 1000, &status);
    int32_t position = 0;
    udat_parseCalendar(icu.format.get(), calendar.get(), reinterpret_cast<const UChar*>(u16.data()),
                       static_cast<int32_t>(u16.size()), &position, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << text;
    // ICU may stop early and still report success. Requiring the position to reach the end keeps a
    // half-read text from becoming the expected value.
    EXPECT_EQ(position, static_cast<int32_t>(u16.size())) << text;
    return ucal_getMillis(calendar.get(), &status) / 1000;
}

TEST(NSDateFormatterTest, DefaultDateFillsTheFieldsTheTextLeavesOut) {
    struct Case {
        const char* pattern;
        const char* zone;
        double defaults;
        const char* text;
    };
    // The default date is split into fields in the formatter's zone. In the second row 951782400
    // is 01:00 in Berlin on 29 February, so "00:30" gives 951780600. In the New York row the
    // default is the evening of 31 December 1899, so "July" means 31 July 1899.
    const std::vector<Case> cases = {{"HH:mm", "UTC", 951782400, "13:00"},
                                     {"HH:mm", "Europe/Berlin", 951782400, "00:30"},
                                     {"yyyy", "UTC", 951825600, "2004"},
                                     {"dd.MM.", "Europe/Berlin", 1711846800, "01.03."},
                                     {"MMMM", "America/New_York", -2208988800, "July"},
                                     {"HH:mm", "Asia/Tokyo", 0, "23:59"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " " << c.zone << " " << c.text);
        const auto formatter = Formatter(c.pattern, "en_US", c.zone);
        formatter->DefaultDate(NSDate::DateSince1970(c.defaults));
        ASSERT_FALSE(formatter->DefaultDate().IsNil());
        EXPECT_EQ(formatter->DefaultDate()->TimeIntervalSince1970(), c.defaults);
        const auto read = formatter->DateValue(c.text);
        ASSERT_FALSE(read.IsNil());
        EXPECT_EQ(read->TimeIntervalSince1970(), IcuReadOver(Icu(c.pattern, "en_US", c.zone), c.text, c.defaults));
    }
    // 29 February 2000, 13:00 UTC.
    const auto formatter = Formatter("HH:mm", "en_US", "UTC");
    formatter->DefaultDate(NSDate::DateSince1970(951782400));
    EXPECT_EQ(formatter->DateValue("13:00")->TimeIntervalSince1970(), 951829200);
    // A default date fills in missing fields but does not excuse wrong ones: hour 25 is still
    // refused.
    EXPECT_TRUE(formatter->DateValue("25:00").IsNil());
    // Without a default date the missing fields are 1970's again.
    formatter->DefaultDate(Ref<NSDate>());
    EXPECT_TRUE(formatter->DefaultDate().IsNil());
    // 13 hours after the epoch is 13 * 3600 = 46800, so nothing of the earlier default date of
    // 2000 remains.
    EXPECT_EQ(formatter->DateValue("13:00")->TimeIntervalSince1970(), 46800);
}

// One setting of a formatter: how it is made and how it is seen to hold.
struct Setting {
    const char* name;
    std::function<void(NSDateFormatter&)> set;
    std::function<bool(NSDateFormatter&)> holds;
};

// This table drives both the pairwise test and the two-digit-year test, so a new row is covered by
// both. The second one also expects a pattern with "yy" to remain in force, which a new row that
// changes the pattern must respect or be excluded from.
std::vector<Setting> Settings() {
    // The lambdas that use this helper capture it by copy, because they outlive the function
    // inside the returned functions. Comparing doubles exactly is fine here, since the values are
    // whole seconds.
    auto date = [](const Ref<NSDate>& d, double seconds) { return !d.IsNil() && d->TimeIntervalSince1970() == seconds; };
    return {
        {"DateFormat", [](NSDateFormatter& f) { f.DateFormat("dd/MM/yy"); },
         [](NSDateFormatter& f) { return f.DateFormat() == "dd/MM/yy"; }},
        {"Locale", [](NSDateFormatter& f) { f.Locale(New<NSLocale>("de_DE")); },
         // A calendar set later leaves the locale as it was set.
         [](NSDateFormatter& f) { return f.Locale()->LocaleIdentifier() == "de_DE"; }},
        {"TimeZone", [](NSDateFormatter& f) { f.TimeZone(NSTimeZone::CreateFromName("Asia/Tokyo")); },
         [](NSDateFormatter& f) { return f.TimeZone()->Name() == "Asia/Tokyo"; }},
        {"DateStyle", [](NSDateFormatter& f) { f.DateStyle(1); }, [](NSDateFormatter& f) { return f.DateStyle() == 1; }},
        {"TimeStyle", [](NSDateFormatter& f) { f.TimeStyle(3); }, [](NSDateFormatter& f) { return f.TimeStyle() == 3; }},
        {"Calendar", [](NSDateFormatter& f) { f.Calendar(New<Cocoa::NSCalendar>("gregorian")); },
         [](NSDateFormatter& f) { return f.Calendar()->Identifier() == "gregorian"; }},
        {"TwoDigitStartDate", [](NSDateFormatter& f) { f.TwoDigitStartDate(NSDate::DateSince1970(0)); },
         [date](NSDateFormatter& f) { return date(f.TwoDigitStartDate(), 0); }},
        {"DefaultDate", [](NSDateFormatter& f) { f.DefaultDate(NSDate::DateSince1970(12345)); },
         [date](NSDateFormatter& f) { return date(f.DefaultDate(), 12345); }},
        {"Lenient", [](NSDateFormatter& f) { f.Lenient(true); }, [](NSDateFormatter& f) { return f.Lenient(); }},
        {"AMSymbol", [](NSDateFormatter& f) { f.AMSymbol("vorm."); },
         [](NSDateFormatter& f) { return f.AMSymbol() == "vorm."; }},
        {"FormatterBehavior", [](NSDateFormatter& f) { f.FormatterBehavior(1040); },
         [](NSDateFormatter& f) { return f.FormatterBehavior() == 1040; }},
        {"DoesRelativeDateFormatting", [](NSDateFormatter& f) { f.DoesRelativeDateFormatting(true); },
         [](NSDateFormatter& f) { return f.DoesRelativeDateFormatting(); }},
    };
}

// A pattern and a style replace each other; every other pair of settings
// leaves the first as it was set, whichever comes second.
TEST(NSDateFormatterTest, EverySettingSurvivesEveryOther) {
    const auto settings = Settings();
    auto isFormatOrStyle = [](const Setting& s) {
        return std::string(s.name) == "DateFormat" || std::string(s.name).find("Style") != std::string::npos;
    };
    for (const Setting& first : settings) {
        for (const Setting& second : settings) {
            // Both loops walk the same vector, so equal addresses mean the same setting.
            // DateFormat with either style is skipped in both orders, while DateStyle with
            // TimeStyle is kept, since they must coexist. With 12 rows that leaves 132 - 4 = 128
            // ordered pairs.
            if (&first == &second || (isFormatOrStyle(first) && isFormatOrStyle(second) &&
                                      (std::string(first.name) == "DateFormat" || std::string(second.name) == "DateFormat"))) {
                continue;
            }
            // A fresh formatter for each pair, so a failure names exactly the two settings that
            // disturb each other.
            const auto formatter = Formatter("yy-MM-dd", "en_US_POSIX", "UTC");
            first.set(*formatter);
            second.set(*formatter);
            EXPECT_TRUE(first.holds(*formatter)) << first.name << " then " << second.name;
            EXPECT_TRUE(second.holds(*formatter)) << first.name << " then " << second.name;
        }
    }
}

// A start of 1970 reads two-digit years 00 to 69 as 2000 to 2069, whatever
// is set after it; ICU, given the same start, pattern, locale and zone, is
// the measure.
TEST(NSDateFormatterTest, TwoDigitStartHoldsAfterEachLaterSetting) {
    const double start = 0, instant = 3124224000;  // 2069-01-01 00:00 UTC
    for (const Setting& later : Settings()) {
        const std::string name = later.name;
        if (name == "TwoDigitStartDate" || name == "TimeStyle") continue;  // a time style alone has no year
        SCOPED_TRACE(name);
        const auto formatter = Formatter("yy-MM-dd", "en_US_POSIX", "UTC");
        formatter->TwoDigitStartDate(NSDate::DateSince1970(start));
        later.set(*formatter);
        // The pattern is read back from the formatter because a date style or another locale may
        // have replaced "yy-MM-dd". It must still hold a two-digit year, or the start would have
        // no influence and the test would prove nothing.
        const std::string pattern = formatter->DateFormat().ToUTF8();
        ASSERT_NE(pattern.find("yy"), std::string::npos) << pattern;
        // ICU is built from the formatter's present locale and zone, so the later setting is
        // mirrored without a case for each row.
        const Icu icu(pattern, formatter->Locale()->LocaleIdentifier().ToUTF8(),
                      formatter->TimeZone()->Name().ToUTF8());
        UErrorCode status = U_ZERO_ERROR;
        udat_set2DigitYearStart(icu.format.get(), start * 1000, &status);
        const std::u16string text = icu.Format(instant);
        int32_t position = 0;
        // A default date gives the fields the text leaves out.
        const auto defaults = formatter->DefaultDate();
        // In the DefaultDate row the text gives the day and the default gives the time: 12345
        // seconds is 03:25:45, so the expected value is 3124224000 + 12345. In the rows without a
        // default date ICU's plain parse is enough.
        const double expected =
            defaults.IsNil() ? udat_parse(icu.format.get(), reinterpret_cast<const UChar*>(text.data()),
                                          static_cast<int32_t>(text.size()), &position, &status) /
                                   1000
                             : IcuReadOver(icu, Utf8(text), defaults->TimeIntervalSince1970());
        ASSERT_TRUE(U_SUCCESS(status));
        // The text is 2069's only with the start: 80 years back it is 1969's.
        const Icu moving(pattern, formatter->Locale()->LocaleIdentifier().ToUTF8(),
                         formatter->TimeZone()->Name().ToUTF8());
        // udat_parse starts at the position it is given and moves it, so the value left by an
        // earlier parse has to be cleared.
        position = 0;
        // Guards against an empty success: if ICU read the same date without the start, the checks
        // below would pass even for a formatter that had lost it.
        EXPECT_NE(udat_parse(moving.format.get(), reinterpret_cast<const UChar*>(text.data()),
                             static_cast<int32_t>(text.size()), &position, &status) /
                      1000,
                  expected);
        ASSERT_TRUE(formatter->TwoDigitStartDate().IsNil() == false);
        EXPECT_EQ(formatter->TwoDigitStartDate()->TimeIntervalSince1970(), start);
        const auto read = formatter->DateValue(framework::String(Utf8(text)));
        ASSERT_FALSE(read.IsNil()) << Utf8(text);
        EXPECT_EQ(read->TimeIntervalSince1970(), expected) << Utf8(text);
    }
}

// Does the same as U16Of for a string that is already a platform object, here an element of a name
// list. It opens no pool of its own, so what the messages autorelease goes to the caller's pool.
std::u16string U16OfPlatform(id string) {
    const auto length = platform::objc::Send<platform::objc::NSUInteger>(string, "length");
    std::u16string out(length, u'\0');
    struct Range {
        platform::objc::NSUInteger location, length;
    };
    platform::objc::Send<void(void*, Range)>(string, "getCharacters:range:", out.data(), Range{0, length});
    return out;
}

std::vector<std::u16string> IcuSymbols(const char* locale, UDateFormatSymbolType type, int32_t first) {
    UErrorCode status = U_ZERO_ERROR;
    // The names depend on the locale and not on the zone, so the zone is left null and the styles
    // are the defaults.
    const std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_DEFAULT, UDAT_DEFAULT, locale, nullptr, 0, nullptr, 0, &status), &udat_close);
    std::vector<std::u16string> names;
    // `first` drops leading entries that are no names: ICU numbers weekdays from 1 for Sunday and
    // keeps an unused slot 0. With first = 1 the result starts on Sunday, so index 2 is Tuesday.
    for (int32_t i = first; i < udat_countSymbols(format.get(), type); ++i) {
        UChar name[128];
        const int32_t length = udat_getSymbols(format.get(), type, i, name, 128, &status);
        names.emplace_back(reinterpret_cast<char16_t*>(name), static_cast<size_t>(length));
    }
    EXPECT_TRUE(U_SUCCESS(status));
    return names;
}

// Every name list, and AM and PM, are the locale's as ICU gives them.
TEST(NSDateFormatterTest, NameListsAndDayPeriodsAreICUs) {
    using Getter = Ref<Cocoa::NSArray> (NSDateFormatter::*)();
    // Ties a getter of the formatter to the ICU symbol type it should match, so that one loop can
    // check them all and a failure reports the getter's name.
    struct List {
        const char* name;
        Getter get;
        UDateFormatSymbolType type;
        int32_t first;  // ICU's weekdays start at 1
    };
    const std::vector<List> lists = {
        {"EraSymbols", &NSDateFormatter::EraSymbols, UDAT_ERAS, 0},
        {"LongEraSymbols", &NSDateFormatter::LongEraSymbols, UDAT_ERA_NAMES, 0},
        {"MonthSymbols", &NSDateFormatter::MonthSymbols, UDAT_MONTHS, 0},
        {"ShortMonthSymbols", &NSDateFormatter::ShortMonthSymbols, UDAT_SHORT_MONTHS, 0},
        {"VeryShortMonthSymbols", &NSDateFormatter::VeryShortMonthSymbols, UDAT_NARROW_MONTHS, 0},
        {"StandaloneMonthSymbols", &NSDateFormatter::StandaloneMonthSymbols, UDAT_STANDALONE_MONTHS, 0},
        {"ShortStandaloneMonthSymbols", &NSDateFormatter::ShortStandaloneMonthSymbols, UDAT_STANDALONE_SHORT_MONTHS,
         0},
        {"VeryShortStandaloneMonthSymbols", &NSDateFormatter::VeryShortStandaloneMonthSymbols,
         UDAT_STANDALONE_NARROW_MONTHS, 0},
        {"QuarterSymbols", &NSDateFormatter::QuarterSymbols, UDAT_QUARTERS, 0},
        {"ShortQuarterSymbols", &NSDateFormatter::ShortQuarterSymbols, UDAT_SHORT_QUARTERS, 0},
        {"StandaloneQuarterSymbols", &NSDateFormatter::StandaloneQuarterSymbols, UDAT_STANDALONE_QUARTERS, 0},
        {"ShortStandaloneQuarterSymbols", &NSDateFormatter::ShortStandaloneQuarterSymbols,
         UDAT_STANDALONE_SHORT_QUARTERS, 0},
        {"WeekdaySymbols", &NSDateFormatter::WeekdaySymbols, UDAT_WEEKDAYS, 1},
        {"ShortWeekdaySymbols", &NSDateFormatter::ShortWeekdaySymbols, UDAT_SHORT_WEEKDAYS, 1},
        {"VeryShortWeekdaySymbols", &NSDateFormatter::VeryShortWeekdaySymbols, UDAT_NARROW_WEEKDAYS, 1},
        {"StandaloneWeekdaySymbols", &NSDateFormatter::StandaloneWeekdaySymbols, UDAT_STANDALONE_WEEKDAYS, 1},
        {"ShortStandaloneWeekdaySymbols", &NSDateFormatter::ShortStandaloneWeekdaySymbols,
         UDAT_STANDALONE_SHORT_WEEKDAYS, 1},
        {"VeryShortStandaloneWeekdaySymbols", &NSDateFormatter::VeryShortStandaloneWeekdaySymbols,
         UDAT_STANDALONE_NARROW_WEEKDAYS, 1},
    };
    for (const char* locale : {"en_US", "de_DE"}) {
        const auto formatter = Formatter("EEEEE", locale, "UTC");
        for (const List& list : lists) {
            SCOPED_TRACE(testing::Message() << locale << " " << list.name);
            platform::objc::AutoreleasePool pool;
            // Calls the getter through its member pointer. The parentheses are needed because the
            // call operator binds tighter than `.*`.
            const auto names = ((*formatter).*list.get)();
            ASSERT_FALSE(names.IsNil());
            std::vector<std::u16string> read;
            const auto count = platform::objc::Send<platform::objc::NSUInteger>(names->id(), "count");
            for (platform::objc::NSUInteger i = 0; i < count; ++i) {
                read.push_back(U16OfPlatform(platform::objc::Send<id(platform::objc::NSUInteger)>(names->id(), "objectAtIndex:", i)));
            }
            // Comparing whole vectors checks the count and the order along with the names. A
            // weekday list that kept ICU's unused slot would be one longer and fail.
            EXPECT_EQ(read, IcuSymbols(locale, list.type, list.first));
        }
        const auto periods = IcuSymbols(locale, UDAT_AM_PMS, 0);
        // Fatal, because the next two lines index the list. ICU gives AM first and PM second.
        ASSERT_EQ(periods.size(), 2u);
        EXPECT_EQ(U16Of(formatter->AMSymbol()), periods[0]) << locale;
        EXPECT_EQ(U16Of(formatter->PMSymbol()), periods[1]) << locale;
        // What the pattern writes is in the list: 29 February 2000 was a Tuesday.
        EXPECT_EQ(U16Of(formatter->StringValue(NSDate::DateSince1970(951825600))),
                  IcuSymbols(locale, UDAT_NARROW_WEEKDAYS, 1)[2])
            << locale;
    }
}

// ICU's relative formatter of the styles.
std::u16string IcuRelative(UDateFormatStyle date, UDateFormatStyle time, const char* locale, const char* zone,
                           double seconds) {
    const auto z = U16(zone);
    UErrorCode status = U_ZERO_ERROR;
    // UDAT_RELATIVE is a flag added to the date style; the time style stays plain, so the time is
    // still written as a clock time. As in the Icu constructor, udat_open takes the time first.
    const std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(time, static_cast<UDateFormatStyle>(date | UDAT_RELATIVE), locale,
                  reinterpret_cast<const UChar*>(z.c_str()), -1, nullptr, 0, &status),
        &udat_close);
    UChar buffer[256];
    const int32_t length = udat_format(format.get(), seconds * 1000, buffer, 256, nullptr, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    return std::u16string(reinterpret_cast<char16_t*>(buffer), static_cast<size_t>(length));
}

// Yesterday, today and tomorrow are named as ICU's relative styles name
// them, whether the flag is set before or after the style, and what is
// written reads back as the same day.
TEST(NSDateFormatterTest, RelativeFormattingNamesTheNearDays) {
    struct Case {
        const char* locale;
        const char* zone;
        int64_t dateStyle, timeStyle;
        bool flagFirst;
    };
    const std::vector<Case> cases = {{"en_US", "America/New_York", 2, 0, true},
                                     {"en_US", "UTC", 4, 1, false},
                                     {"de_DE", "Europe/Berlin", 2, 0, false},
                                     {"de_DE", "Europe/Berlin", 3, 1, true}};
    // Indexed by the formatter's own style numbers, 0 for none up to 4 for full, which translates
    // them to ICU's constants. Any style in the cases has to stay within that range.
    const UDateFormatStyle styles[] = {UDAT_NONE, UDAT_SHORT, UDAT_MEDIUM, UDAT_LONG, UDAT_FULL};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.dateStyle << "/" << c.timeStyle
                                        << (c.flagFirst ? " flag first" : " flag last"));
        const auto formatter = Formatter("yyyy", c.locale, c.zone);
        // The flag is set either before or after the styles. Either order has to end in the same
        // state, as both the flag and a style change which text is produced.
        if (c.flagFirst) formatter->DoesRelativeDateFormatting(true);
        formatter->DateStyle(c.dateStyle);
        formatter->TimeStyle(c.timeStyle);
        if (!c.flagFirst) formatter->DoesRelativeDateFormatting(true);
        EXPECT_TRUE(formatter->DoesRelativeDateFormatting());
        EXPECT_EQ(formatter->DateStyle(), c.dateStyle);
        // Across a midnight of the zone the days move under the test: once more then.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const double now = NSDate::Now()->TimeIntervalSince1970();
            const Icu day(UDAT_SHORT, UDAT_NONE, c.locale, c.zone);
            const std::u16string today = day.Format(now);
            bool sameDay = true;
            for (int offset : {-1, 0, 1}) {
                SCOPED_TRACE(offset);
                // Whole seconds avoid differences from fractions between the two sides. The
                // offsets reach yesterday, today and tomorrow by steps of 86400 seconds.
                const double seconds = std::floor(now) + offset * 86400.0;
                const auto text = formatter->StringValue(NSDate::DateSince1970(seconds));
                const auto expected = IcuRelative(styles[c.dateStyle], styles[c.timeStyle], c.locale, c.zone, seconds);
                const Icu plain(styles[c.dateStyle], styles[c.timeStyle], c.locale, c.zone);
                EXPECT_NE(expected, plain.Format(seconds));  // the day is named, not dated
                // The day is checked after both texts have been made and before they are compared.
                // If midnight passed in between, one side may say "today" and the other
                // "yesterday", so the comparison is left and the second attempt starts.
                sameDay = today == day.Format(NSDate::Now()->TimeIntervalSince1970());
                if (!sameDay) break;
                EXPECT_EQ(U16Of(text), expected);
                const auto read = formatter->DateValue(text);
                ASSERT_FALSE(read.IsNil()) << text.ToUTF8();
                // The texts are compared and not the instants, because a relative day without a
                // time style names a whole day and cannot give back the second it was made from.
                EXPECT_EQ(formatter->StringValue(read), text);
            }
            if (sameDay) break;
        }
    }
    // A pattern of one's own is written as it stands.
    const auto formatter = Formatter("yyyy-MM-dd", "en_US_POSIX", "UTC");
    // The flag works on styles. With a pattern in force it may be on, but no word takes the place
    // of the digits.
    formatter->DoesRelativeDateFormatting(true);
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(951825600)), "2000-02-29");
}

// What ICU reads of all of a text (NaN when it reads not all of it), in seconds.
double IcuReadAll(const UDateFormat* format, const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t position = 0;
    const double millis = udat_parse(format, reinterpret_cast<const UChar*>(text.data()),
                                     static_cast<int32_t>(text.size()), &position, &status);
    // Success alone is not enough, since ICU accepts a text that merely begins with a date. For
    // "1/1/69" the position has to reach 6; one more character that ICU leaves unread would give
    // NaN.
    return U_SUCCESS(status) && position == static_cast<int32_t>(text.size()) ? millis / 1000 : std::nan("");
}

// A Gregorian start is kept and moves the calendar's change: under the
// British change of 1752, Wednesday 2 September was followed by Thursday
// 14 September, and 1700 was a (Julian) leap year. Before 1582 and after
// 1752 both changes agree with ICU's own calendar.
TEST(NSDateFormatterTest, GregorianStartDateMovesTheCalendarChange) {
    const double start = -6857222400;  // 1752-09-14 00:00 UTC
    const auto formatter = Formatter("yyyy-MM-dd HH:mm EEE", "en_US_POSIX", "UTC");
    formatter->GregorianStartDate(NSDate::DateSince1970(start));
    ASSERT_FALSE(formatter->GregorianStartDate().IsNil());
    EXPECT_EQ(formatter->GregorianStartDate()->TimeIntervalSince1970(), start);
    struct Day {
        double seconds;
        const char* text;
    };
    // Moving the change to 1752 keeps Julian dates in use for longer. They lag by 10 days in 1582
    // and by 11 after February 1700, so 15 October 1582 is written as the 5th, and the minute
    // before the start falls on 2 September and not on the 13th.
    const Day days[] = {
        {start, "1752-09-14 00:00 Thu"},
        {start - 60, "1752-09-02 23:59 Wed"},
        {start - 86400 * 365.0, "1751-09-04 00:00 Wed"},  // the Gregorian 15 September 1751
        {-8514374400, "1700-02-29 00:00 Thu"},       // the Gregorian 11 March 1700
        {-8514374400 + 86400, "1700-03-01 00:00 Fri"},
        {-12219292800, "1582-10-05 00:00 Fri"},      // ICU's own change, the Gregorian 15 October 1582
        {-12219292800 - 86400, "1582-10-04 00:00 Thu"},
    };
    for (const Day& day : days) {
        EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(day.seconds)).ToUTF8(), day.text) << day.seconds;
        const auto read = formatter->DateValue(day.text);
        ASSERT_FALSE(read.IsNil()) << day.text;
        EXPECT_EQ(read->TimeIntervalSince1970(), day.seconds) << day.text;
    }
    // Days the change skipped are none.
    EXPECT_TRUE(formatter->DateValue("1752-09-10 12:00 Sun").IsNil());
    const Icu icu("yyyy-MM-dd HH:mm EEE", "en_US_POSIX", "UTC");
    // The first two instants, in about 1526 and 100 days before ICU's change, are Julian under
    // both rules. The last three, one second after the start, 1970 and 2100, are Gregorian under
    // both, so plain ICU is a valid measure here.
    for (const double seconds : {-14000000000.0, -12219292800.0 - 86400 * 100, start + 1, 0.0, 4102444800.0}) {
        EXPECT_EQ(U16Of(formatter->StringValue(NSDate::DateSince1970(seconds))), icu.Format(seconds)) << seconds;
    }
    // A later setting keeps it; none gives ICU's change again.
    formatter->Locale(New<NSLocale>("en_GB"));
    EXPECT_EQ(formatter->GregorianStartDate()->TimeIntervalSince1970(), start);
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(start - 60)).ToUTF8(), "1752-09-02 23:59 Wed");
    // Null restores the built-in change, and the getter then reports that date, -12219292800, and
    // not nil. This differs from DefaultDate, where null makes the getter return nil.
    formatter->GregorianStartDate(Ref<NSDate>());
    EXPECT_EQ(formatter->GregorianStartDate()->TimeIntervalSince1970(), -12219292800);
    // The instant is the same as three lines above but is now the Gregorian 13 September. The
    // weekday is Wednesday both times, because a change of calendar does not interrupt the week.
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(start - 60)).ToUTF8(), "1752-09-13 23:59 Wed");
    // An earlier change than ICU's: Gregorian days back to it.
    formatter->GregorianStartDate(NSDate::DateSince1970(-13000000000));
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(-12219292800 - 86400)).ToUTF8(), "1582-10-14 00:00 Thu");
}

std::u16string ReplacedAll(std::u16string text, const std::u16string& from, const std::u16string& to) {
    // Searching continues behind the inserted text, so a replacement that contains `from` is not
    // replaced again and the loop ends. An empty `from` would match everywhere; the condition
    // stops at once and returns the text unchanged.
    for (size_t at = text.find(from); !from.empty() && at != std::u16string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// With relative formatting on, every setting takes effect as it does with
// it off: ICU's relative formatter is the measure, with its own names and
// day periods replaced by those set. A far day has no word; today's date
// is the word and the rest keeps the settings, and reads back.
TEST(NSDateFormatterTest, RelativeFormattingKeepsEverySetting) {
    const UDateFormatStyle styles[] = {UDAT_NONE, UDAT_SHORT, UDAT_MEDIUM, UDAT_LONG, UDAT_FULL};
    // Capitals set these names apart from the names ICU writes, so a name left over from the
    // locale shows up in the comparison.
    const std::vector<std::u16string> weekdays = {u"SUN", u"MON", u"TUE", u"WED", u"THU", u"FRI", u"SAT"};
    struct Case {
        const char* locale;
        const char* zone;
        int64_t dateStyle, timeStyle;
    };
    const std::vector<Case> cases = {{"en_US", "UTC", 4, 0},           {"en_US", "UTC", 2, 1},
                                     {"en_US", "America/New_York", 4, 1}, {"de_DE", "Europe/Berlin", 4, 1},
                                     {"en_GB", "UTC", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.dateStyle << "/" << c.timeStyle);
        platform::objc::AutoreleasePool pool;
        const auto formatter = Formatter("yyyy", c.locale, c.zone);
        // The flag goes on first and the styles, day periods and weekday names follow, so each of
        // them is applied to a formatter that is already relative.
        formatter->DoesRelativeDateFormatting(true);
        formatter->DateStyle(c.dateStyle);
        formatter->TimeStyle(c.timeStyle);
        formatter->AMSymbol("vorm.");
        formatter->PMSymbol("nachm.");
        std::vector<platform::objc::StrongId> names;
        const id list = platform::objc::Send<id>(platform::objc::CachedClass<"NSMutableArray">(), "array");
        for (const std::u16string& day : weekdays) {
            names.push_back(platform::objc::MakeString(Utf8(day)));
            platform::objc::Send<void(id)>(list, "addObject:", names.back().Get());
        }
        formatter->WeekdaySymbols(New<Cocoa::NSArray>(list, false));
        // Full names, since these are what WeekdaySymbols replaces. Both lists start on Sunday, so
        // equal indices mean equal days.
        const auto icuWeekdays = IcuSymbols(c.locale, UDAT_WEEKDAYS, 1);
        const auto periods = IcuSymbols(c.locale, UDAT_AM_PMS, 0);
        // Builds the expected text from ICU's by swapping in the names set above. Weekdays go
        // first and day periods second; in a text without a weekday or a day period the swap finds
        // nothing and changes nothing.
        const auto withSettings = [&](std::u16string text) {
            for (size_t i = 0; i < weekdays.size(); ++i) text = ReplacedAll(text, icuWeekdays[i], weekdays[i]);
            return ReplacedAll(ReplacedAll(text, periods[0], u"vorm."), periods[1], u"nachm.");
        };
        // 29 February 2000 (a Tuesday), 01:00 and 13:00 UTC.
        for (const double seconds : {951786000.0, 951829200.0}) {
            const auto expected =
                withSettings(IcuRelative(styles[c.dateStyle], styles[c.timeStyle], c.locale, c.zone, seconds));
            const auto text = formatter->StringValue(NSDate::DateSince1970(seconds));
            EXPECT_EQ(U16Of(text), expected);
            // Without a time style the text holds just the day, so it cannot be read back to the
            // instant.
            if (c.timeStyle != 0) {
                const auto read = formatter->DateValue(text);
                ASSERT_FALSE(read.IsNil()) << text.ToUTF8();
                // A short time drops the seconds, so the expected value is cut to the minute. Both
                // instants lie on a full minute, so the rounding leaves them as they are.
                EXPECT_EQ(read->TimeIntervalSince1970(), std::floor(seconds / 60) * 60);
            }
        }
        // Today at one in the morning of the zone; across a midnight of the
        // zone the day moves under the test: once more then.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Icu day(UDAT_SHORT, UDAT_NONE, c.locale, c.zone);
            const std::u16string today = day.Format(NSDate::Now()->TimeIntervalSince1970());
            const auto midnight = Formatter("yyyy-MM-dd", "en_US_POSIX", c.zone);
            // Writing today's date and reading it back drops the time and gives midnight in the
            // case's zone. Adding 3600 makes it one o'clock, an instant that a time without
            // seconds can express exactly.
            const double seconds =
                midnight->DateValue(midnight->StringValue(NSDate::Now()))->TimeIntervalSince1970() + 3600;
            const auto expected =
                withSettings(IcuRelative(styles[c.dateStyle], styles[c.timeStyle], c.locale, c.zone, seconds));
            const auto text = formatter->StringValue(NSDate::DateSince1970(seconds));
            // The reading happens before the day is checked again, because "today" is turned back
            // into a date from the present day. Text and reading therefore both belong to the day
            // that the next line confirms.
            const auto read = c.timeStyle == 0 ? Ref<NSDate>() : formatter->DateValue(text);
            if (today != day.Format(NSDate::Now()->TimeIntervalSince1970())) continue;
            EXPECT_EQ(U16Of(text), expected);
            // Makes sure that ICU really used a word: had it written the date in digits or month
            // names, the plain date would be found inside the expected text.
            EXPECT_EQ(expected.find(Icu(styles[c.dateStyle], UDAT_NONE, c.locale, c.zone).Format(seconds)),
                      std::u16string::npos);  // the word stands for the date
            if (c.timeStyle != 0) {
                ASSERT_FALSE(read.IsNil()) << text.ToUTF8();
                EXPECT_EQ(read->TimeIntervalSince1970(), seconds);
            }
            break;
        }
    }
    // A two-digit start of 1970 reads "1/1/69" as 2069, as ICU does.
    const auto formatter = Formatter("yyyy", "en_US", "UTC");
    formatter->DateStyle(1);
    formatter->DoesRelativeDateFormatting(true);
    formatter->TwoDigitStartDate(NSDate::DateSince1970(0));
    const Icu icu(UDAT_SHORT, UDAT_NONE, "en_US", "UTC");
    UErrorCode status = U_ZERO_ERROR;
    udat_set2DigitYearStart(icu.format.get(), 0, &status);
    const double expected = IcuReadAll(icu.format.get(), u"1/1/69");
    // Pins ICU's answer to a fixed number, 1 January 2069 in UTC. Otherwise two NaN or two 1969
    // readings could hide that the start was not applied.
    EXPECT_EQ(expected, 3124224000);
    const auto read = formatter->DateValue("1/1/69");
    ASSERT_FALSE(read.IsNil());
    EXPECT_EQ(read->TimeIntervalSince1970(), expected);
}

TEST(NSDateFormatterTest, SettingsAndAbsentArguments) {
    const auto formatter = New<NSDateFormatter>();
    // Both kinds of absent date give an empty text: a null reference, and a date object that wraps
    // no platform object.
    EXPECT_EQ(formatter->StringValue(Ref<NSDate>()), "");
    EXPECT_EQ(formatter->StringValue(New<NSDate>(nullptr, false)), "");
    EXPECT_EQ(formatter->GregorianStartDate()->TimeIntervalSince1970(), -12219292800);
    formatter->DateFormat("yyyy");
    EXPECT_EQ(formatter->DateFormat(), "yyyy");
    formatter->AMSymbol("vorm.");
    EXPECT_EQ(formatter->AMSymbol(), "vorm.");
    EXPECT_FALSE(formatter->Calendar().IsNil());
    // Null is accepted by these setters; the lines pass if nothing fails.
    formatter->Locale(Ref<NSLocale>());
    formatter->DefaultDate(Ref<NSDate>());
    // GNUstep formatted 1970 for no date.
    EXPECT_EQ(NSDateFormatter::LocalizedString(Ref<NSDate>(), 1, 1), "");
    EXPECT_FALSE(NSDateFormatter::LocalizedString(NSDate::DateSince1970(0), 1, 1).IsEmpty());
    // Pretends to run on system version 10.5.8. There LocalizedString gives an empty text even for
    // a valid date, though the same call gave a text one line earlier.
    Carbon::testing::SetSystemVersion({}, {10, 5, 8});
    EXPECT_EQ(NSDateFormatter::LocalizedString(NSDate::DateSince1970(0), 1, 1), "");
    // The setter is called under the old system version and the getter after the override is
    // cleared. The false result shows that the setting itself was ignored, and not just hidden by
    // the getter.
    formatter->DoesRelativeDateFormatting(true);
    // The override is global, so it has to be cleared before the test ends or later tests would
    // run as if on 10.5.8.
    Carbon::testing::ClearSystemVersion();
    EXPECT_FALSE(formatter->DoesRelativeDateFormatting());
}

namespace {

// The heap in use: the sanitizer's allocator keeps its own count.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizer malloc is replaced, so the C library's own statistics would not see
    // these allocations.
    return __sanitizer_get_current_allocated_bytes();
#else
    // Large blocks are mapped separately and are missing from uordblks, so hblkhd is added to
    // count them too.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace

// A server thread that makes a formatter per request: what the completions
// keep of a formatter (its ICU formatters, the objects set on it) goes with
// it. Each formatter kept about 7 KB for the zone's name and 15 KB for the
// long time style until a later one happened to start at its address.
TEST(NSDateFormatterTest, AFormattersStateGoesWithIt) {
    struct Row {
        const char* name;
        std::function<void(NSDateFormatter&)> set;
    };
    // The rows differ in what a formatter has to keep: zone names, a bare date, a time style,
    // objects set on it, and the extra state for relative days and a moved calendar change. Each
    // is a separate way for something to be left behind.
    const std::vector<Row> rows = {
        {"the zone's name", [](NSDateFormatter& f) { f.DateFormat("zzzz"); }},
        {"a date alone", [](NSDateFormatter& f) { f.DateFormat("yyyy-MM-dd"); }},
        {"the long time style", [](NSDateFormatter& f) { f.TimeStyle(3); }},
        {"full styles with a locale, a zone and kept objects",
         [](NSDateFormatter& f) {
             f.Locale(New<NSLocale>(framework::String("de_DE")));
             f.TimeZone(NSTimeZone::CreateFromName("Europe/Berlin"));
             f.DateStyle(4);
             f.TimeStyle(4);
             f.AMSymbol("vorm.");
             f.Lenient(true);
             f.DefaultDate(NSDate::DateSince1970(0));
         }},
        {"relative days and a moved Gregorian start",
         [](NSDateFormatter& f) {
             f.DateStyle(2);
             f.DoesRelativeDateFormatting(true);
             f.GregorianStartDate(NSDate::DateSince1970(-12000000000));
         }},
    };
    const auto run = [&](int perRow) {
        // A plain thread without a pool of its own, as a server's worker.
        std::thread([&] {
            const auto date = NSDate::DateSince1970(1e8);
            for (const Row& row : rows) {
                for (int i = 0; i < perRow; ++i) {
                    // The formatter is destroyed at the end of each pass. It has formatted once by
                    // then, so state that is built on first use exists and has to be released as
                    // well.
                    auto formatter = New<NSDateFormatter>();
                    row.set(*formatter);
                    EXPECT_FALSE(formatter->StringValue(date).IsEmpty()) << row.name;
                }
            }
        }).join();
    };
    // These 100 formatters fill ICU's caches, which stay for the life of the process. Measured
    // without this run, that one-time growth would count against the formatters.
    run(20);  // ICU's data of each locale and zone, loaded once
    // Two measures are taken: the number of states the completions hold, which must return exactly
    // to its earlier value, and the heap size, which also notices memory that no state accounts
    // for.
    const size_t kept = platform::gnustep::completions::FormatterStatesKept();
    const size_t before = HeapInUse();
    run(600);
    EXPECT_EQ(platform::gnustep::completions::FormatterStatesKept(), kept);
    const size_t after = HeapInUse();
    // 3,000 formatters kept tens of megabytes.
    EXPECT_LT(after, before + 1024 * 1024) << "grew by " << (after - before) / 1024 << " KB";
}

}  // namespace HOSTBIND_TEST_UNIT
