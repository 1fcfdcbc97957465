// NSDateFormatter, with ICU's udat_format and udat_parse as the oracle.
#include <gtest/gtest.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/VersionGates.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/system/NSCalendar.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSDateFormatter.h"
#include "cocoa/system/NSLocale.h"
#include "cocoa/system/NSTimeZone.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSDate;
using Cocoa::NSDateFormatter;
using Cocoa::NSLocale;
using Cocoa::NSTimeZone;
using framework::New;
using framework::Ref;

namespace {

std::u16string U16(const std::string& utf8) {
    std::u16string out(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, utf8.c_str(),
                  static_cast<int32_t>(utf8.size()), &status);
    out.resize(static_cast<size_t>(length));
    return out;
}

struct Icu {
    std::unique_ptr<UDateFormat, decltype(&udat_close)> format{nullptr, &udat_close};
    Icu(const std::string& pattern, const std::string& locale, const std::string& zone, bool lenient = false) {
        const auto p = U16(pattern), z = U16(zone);
        UErrorCode status = U_ZERO_ERROR;
        format.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(), reinterpret_cast<const UChar*>(z.c_str()),
                               -1, reinterpret_cast<const UChar*>(p.c_str()), -1, &status));
        udat_setLenient(format.get(), lenient);
    }
    Icu(UDateFormatStyle date, UDateFormatStyle time, const std::string& locale, const std::string& zone) {
        const auto z = U16(zone);
        UErrorCode status = U_ZERO_ERROR;
        format.reset(
            udat_open(time, date, locale.c_str(), reinterpret_cast<const UChar*>(z.c_str()), -1, nullptr, 0, &status));
    }
    std::u16string Format(double seconds) const {
        UChar buffer[256];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = udat_format(format.get(), seconds * 1000, buffer, 256, nullptr, &status);
        return std::u16string(reinterpret_cast<char16_t*>(buffer), length);
    }
};

std::u16string U16Of(const framework::String& text) {
    platform::objc::AutoreleasePool pool;
    const auto string = platform::objc::MakeString(text.ToUTF8());
    const auto length = platform::objc::Send<platform::objc::NSUInteger>(string.Get(), "length");
    std::u16string out(length, u'\0');
    struct Range {
        platform::objc::NSUInteger location, length;
    };
    platform::objc::Send<void(void*, Range)>(string.Get(), "getCharacters:range:", out.data(), Range{0, length});
    return out;
}

Ref<NSDateFormatter> Formatter(const char* pattern, const char* locale, const char* zone) {
    auto formatter = New<NSDateFormatter>();
    formatter->Locale(New<NSLocale>(framework::String(locale)));
    formatter->TimeZone(NSTimeZone::CreateFromName(framework::String(zone)));
    formatter->DateFormat(framework::String(pattern));
    return formatter;
}

}  // namespace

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
            const double millis = udat_parse(icu.format.get(), reinterpret_cast<const UChar*>(u16.data()),
                                             static_cast<int32_t>(u16.size()), &position, &status);
            const auto read = formatter->DateValue(text);
            ASSERT_FALSE(read.IsNil()) << text.ToUTF8();
            EXPECT_EQ(read->TimeIntervalSince1970(), millis / 1000) << text.ToUTF8();
        }
    }
    EXPECT_EQ(Formatter("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC")
                  ->DateValue("2000-02-29 12:00:00")
                  ->TimeIntervalSince1970(),
              951825600);
}

TEST(NSDateFormatterTest, StylesFormatAsICUDoes) {
    const auto formatter = Formatter("yyyy", "de_DE", "Europe/Berlin");
    // A style set after a pattern is in force.
    formatter->DateStyle(4);
    formatter->TimeStyle(4);
    const Icu icu(UDAT_FULL, UDAT_FULL, "de_DE", "Europe/Berlin");
    EXPECT_EQ(U16Of(formatter->StringValue(NSDate::DateSince1970(951825600))), icu.Format(951825600));
    formatter->Locale(New<NSLocale>("en_US"));
    const Icu english(UDAT_FULL, UDAT_FULL, "en_US", "Europe/Berlin");
    EXPECT_EQ(U16Of(formatter->StringValue(NSDate::DateSince1970(951825600))), english.Format(951825600));
    EXPECT_EQ(formatter->DateStyle(), 4);
    EXPECT_EQ(NSDateFormatter::LocalizedDateFormat("yMMMd", New<NSLocale>("en_US")), "MMM d, y");
    EXPECT_EQ(NSDateFormatter::LocalizedDateFormat("yMMMd", New<NSLocale>("de_DE")), "d. MMM y");
}

// Strict by default, and only whole texts: GNUstep took "2000-02-30" as
// 1 March and "2000-02-29x" as 29 February.
TEST(NSDateFormatterTest, ImpossibleAndTrailingTextsAreNotDates) {
    const auto formatter = Formatter("yyyy-MM-dd", "en_US_POSIX", "UTC");
    EXPECT_FALSE(formatter->Lenient());
    for (const char* text : {"2000-02-30", "2000-13-01", "2000-02-29x", "", "x2000-02-29", "2000-02", "garbage",
                             "99999999999999999999-01-01"}) {
        EXPECT_TRUE(formatter->DateValue(text).IsNil()) << text;
    }
    EXPECT_EQ(formatter->DateValue("2000-02-29")->TimeIntervalSince1970(), 951782400);
    formatter->Lenient(true);
    EXPECT_EQ(formatter->DateValue("2000-02-30")->TimeIntervalSince1970(), 951868800);  // 1 March, leniently
    EXPECT_TRUE(formatter->DateValue("2000-02-29x").IsNil());
}

TEST(NSDateFormatterTest, NameListsSurviveChangesAndTakeSevenWeekdays) {
    const auto formatter = Formatter("EEEE MMMM", "en_US", "UTC");
    platform::objc::AutoreleasePool pool;
    std::vector<platform::objc::StrongId> names;
    const id weekdays = platform::objc::Send<id>(platform::objc::CachedClass<"NSMutableArray">(), "array");
    for (const char* day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}) {
        names.push_back(platform::objc::MakeString(day));
        platform::objc::Send<void(id)>(weekdays, "addObject:", names.back().Get());
    }
    formatter->WeekdaySymbols(New<Cocoa::NSArray>(weekdays, false));
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(951825600)), "Tue February");
    formatter->DateFormat("EEEE d");
    formatter->TimeZone(NSTimeZone::CreateFromName("Asia/Tokyo"));
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(951825600)), "Tue 29");
    EXPECT_EQ(platform::objc::Send<platform::objc::NSUInteger>(formatter->WeekdaySymbols()->id(), "count"), 7u);
    EXPECT_NE(formatter->MonthSymbols().Get(), formatter->MonthSymbols().Get());
}

TEST(NSDateFormatterTest, TheBehaviourOfTen0UsesCalendarFormats) {
    const auto formatter = New<NSDateFormatter>("%Y-%m-%d %H:%M", false);
    EXPECT_EQ(formatter->FormatterBehavior(), 1000);
    EXPECT_FALSE(formatter->AllowsNaturalLanguage());
    formatter->TimeZone(NSTimeZone::CreateFromName("Europe/Berlin"));
    EXPECT_EQ(formatter->StringValue(NSDate::DateSince1970(951825600)), "2000-02-29 13:00");
    const auto read = formatter->DateValue("2000-02-29 13:00");
    ASSERT_FALSE(read.IsNil());
    EXPECT_EQ(read->TimeIntervalSince1970(), 951825600);
}

TEST(NSDateFormatterTest, SettingsAndAbsentArguments) {
    const auto formatter = New<NSDateFormatter>();
    EXPECT_EQ(formatter->StringValue(Ref<NSDate>()), "");
    EXPECT_EQ(formatter->StringValue(New<NSDate>(nullptr, false)), "");
    EXPECT_EQ(formatter->GregorianStartDate()->TimeIntervalSince1970(), -12219292800);
    formatter->DateFormat("yyyy");
    EXPECT_EQ(formatter->DateFormat(), "yyyy");
    formatter->AMSymbol("vorm.");
    EXPECT_EQ(formatter->AMSymbol(), "vorm.");
    EXPECT_FALSE(formatter->Calendar().IsNil());
    formatter->Locale(Ref<NSLocale>());
    formatter->DefaultDate(Ref<NSDate>());
    // GNUstep formatted 1970 for no date.
    EXPECT_EQ(NSDateFormatter::LocalizedString(Ref<NSDate>(), 1, 1), "");
    EXPECT_FALSE(NSDateFormatter::LocalizedString(NSDate::DateSince1970(0), 1, 1).IsEmpty());
    Carbon::testing::SetSystemVersion({}, {10, 5, 8});
    EXPECT_EQ(NSDateFormatter::LocalizedString(NSDate::DateSince1970(0), 1, 1), "");
    formatter->DoesRelativeDateFormatting(true);
    Carbon::testing::ClearSystemVersion();
    EXPECT_FALSE(formatter->DoesRelativeDateFormatting());
}

}  // namespace HOSTBIND_TEST_UNIT
