// NSLocale: identifiers, lists, look-ups and names, against ICU.
#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/ucurr.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "cocoa/system/NSLocale.h"
#include "corefoundation/FrameworkLoading.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSLocale;
using framework::New;
using framework::Ref;

namespace {

// Gives the text ICU itself settles on, which the wrapper's answer is compared with. ICU calls
// return without work once `status` holds a failure, so a tag that can't be converted leaves `out`
// zeroed and the result is an empty string.
std::string IcuCanonical(const std::string& text) {
    char out[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    // A hyphen with no underscore marks a language tag, which has to be turned into an ICU
    // identifier before it is canonicalized: "en-US-u-ca-buddhist" becomes
    // "en_US@calendar=buddhist". Text with an underscore, or with neither sign such as "EN", is
    // already in ICU's form and skips that step.
    if (text.find('-') != std::string::npos && text.find('_') == std::string::npos) {
        char tag[ULOC_FULLNAME_CAPACITY] = {};
        uloc_forLanguageTag(text.c_str(), tag, sizeof tag, nullptr, &status);
        uloc_canonicalize(tag, out, sizeof out, &status);
    } else {
        uloc_canonicalize(text.c_str(), out, sizeof out, &status);
    }
    return out;
}

// Encodes each UTF-16 unit by itself in one to three bytes, so the text must stay within the Basic
// Multilingual Plane, without surrogate pairs. U+00E9 takes the middle branch and gives C3 A9;
// U+65E5 takes the last and gives E6 97 A5.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The name is copied into a std::string before the pool is drained, so nothing the caller gets
// depends on a temporary platform object.
std::string DisplayName(const Ref<NSLocale>& locale, const framework::String& key, const char* value) {
    platform::objc::AutoreleasePool pool;
    return locale->DisplayName(key, platform::objc::MakeString(value).Get()).ToUTF8();
}

}  // namespace

TEST(NSLocaleTest, CanonicalIdentifiersEqualICU) {
    // GNUstep raised for every tag with "-" and left "en_us" as it was.
    for (const char* text : {"en-us", "en_us", "de-DE", "zh-Hant-TW", "sr_Latn_RS", "EN", "de_DE@calendar=gregorian",
                             "en-US-u-ca-buddhist", "iw", ""}) {
        EXPECT_EQ(NSLocale::CanonicalLocaleIdentifier(text).ToUTF8(), IcuCanonical(text)) << text;
    }
    // A literal beside the comparison with ICU: the loop above would also hold if both sides gave
    // the same wrong text.
    EXPECT_EQ(NSLocale::CanonicalLocaleIdentifier("en-us"), "en_US");
}

TEST(NSLocaleTest, NamesOfCurrenciesCountriesAndCalendarsEqualICU) {
    struct Case {
        const char* locale;
        const char* currency;
        const char* country;
        const char* calendar;
    };
    for (const Case& c : std::vector<Case>{{"en_US", "EUR", "JP", "gregorian"},
                                           {"de_DE", "JPY", "FR", "buddhist"},
                                           {"fr_FR", "USD", "DE", "hebrew"}}) {
        const auto locale = New<NSLocale>(framework::String(c.locale));
        UChar name[256] = {};
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        UBool choice = false;
        // Widens the ASCII code to UTF-16 by copying exactly three characters, so each currency in
        // the table must be three letters long.
        const std::u16string code(c.currency, c.currency + 3);
        // Unlike the two uloc calls below, which fill `name` and return the length, this one
        // returns a pointer to the text and sets `length` through its argument. `choice` is
        // required by the signature and not looked at.
        const UChar* currency = ucurr_getName(reinterpret_cast<const UChar*>(code.c_str()), c.locale, UCURR_LONG_NAME,
                                              &choice, &length, &status);
        EXPECT_EQ(DisplayName(locale, NSLocale::NSLocaleCurrencyCode(), c.currency),
                  Utf8(std::u16string(reinterpret_cast<const char16_t*>(currency), length)))
            << c.locale;
        // ICU takes a locale here, not a bare country code. "und" stands for an undetermined
        // language, so "und_JP" carries nothing but the country, and the answer is written in the
        // language of `c.locale`.
        length = uloc_getDisplayCountry((std::string("und_") + c.country).c_str(), c.locale, name, 256, &status);
        EXPECT_EQ(DisplayName(locale, NSLocale::NSLocaleCountryCode(), c.country),
                  Utf8(std::u16string(reinterpret_cast<const char16_t*>(name), length)))
            << c.locale;
        // The same device for calendars: the value sits under the "calendar" keyword of an
        // otherwise undetermined locale, and ICU names that value in the language of `c.locale`.
        length = uloc_getDisplayKeywordValue((std::string("und@calendar=") + c.calendar).c_str(), "calendar", c.locale,
                                             name, 256, &status);
        EXPECT_EQ(DisplayName(locale, NSLocale::NSLocaleCalendar(), c.calendar),
                  Utf8(std::u16string(reinterpret_cast<const char16_t*>(name), length)))
            << c.locale;
    }
    // Fixed English names, so that the test does not rest on ICU's answers alone.
    const auto english = New<NSLocale>("en_US");
    EXPECT_EQ(DisplayName(english, NSLocale::NSLocaleCurrencyCode(), "EUR"), "Euro");
    EXPECT_EQ(DisplayName(english, NSLocale::NSLocaleCountryCode(), "JP"), "Japan");
    // Unknown codes answer nothing.
    EXPECT_EQ(DisplayName(english, NSLocale::NSLocaleCurrencyCode(), "QQQ"), "");
    EXPECT_EQ(DisplayName(english, NSLocale::NSLocaleCurrencyCode(), "EURO"), "");
}

// A locale's calendar is the one it names, else the one ICU picks for it
// (Buddhist in Thailand, Umm al-Qura in Saudi Arabia, Persian in Iran);
// GNUstep gave every locale without a name a Gregorian one.
TEST(NSLocaleTest, CalendarIsTheLocalesOwn) {
    // The calendar and identifier objects below are raw ids that no Ref holds, so the pool has to
    // span the whole loop that reads them.
    platform::objc::AutoreleasePool pool;
    const framework::String identifierKey = Cocoa::StringConstant("NSLocaleCalendarIdentifier");
    // Stops here if the constant can't be found, since the look-ups by this key further down would
    // then say nothing about the locale.
    ASSERT_FALSE(identifierKey.IsEmpty());
    for (const char* name : {"th_TH", "ar_SA", "fa_IR", "ps_AF", "en_US", "de_DE", "ja_JP", "ja_JP@calendar=japanese",
                             "de_DE@calendar=buddhist", "th_TH@calendar=gregorian", "zh_TW", "he_IL", "am_ET"}) {
        SCOPED_TRACE(name);
        UErrorCode status = U_ZERO_ERROR;
        // createInstance hands over ownership of the calendar, hence the unique_ptr. Its type is
        // the expected value for both look-ups below.
        const std::unique_ptr<icu::Calendar> own(icu::Calendar::createInstance(icu::Locale(name), status));
        ASSERT_TRUE(U_SUCCESS(status));
        const auto locale = New<NSLocale>(framework::String(name));
        const id calendar = locale->LocaleObject(NSLocale::NSLocaleCalendar());
        ASSERT_NE(calendar, nullptr);
        // The calendar is reached by two routes that must agree: as an object asked for its
        // identifier, and on the next line directly as a string. For "ja_JP" both give
        // "gregorian", for "ja_JP@calendar=japanese" both give "japanese".
        EXPECT_EQ(platform::objc::StringToUTF8(platform::objc::Send<id>(calendar, "calendarIdentifier")), own->getType());
        EXPECT_EQ(platform::objc::StringToUTF8(locale->LocaleObject(identifierKey)), own->getType());
    }
}

TEST(NSLocaleTest, ListsIdentifiersAndLookUps) {
    const auto available = NSLocale::AvailableLocaleIdentifiers();
    // The lists come from the platform's locale data and can grow with it, so the test asks for
    // one sure member or for a non-empty list, not for exact contents or order.
    EXPECT_NE(std::find(available.begin(), available.end(), framework::String("de_DE")), available.end());
    const auto countries = NSLocale::ISOCountryCodes();
    EXPECT_NE(std::find(countries.begin(), countries.end(), framework::String("JP")), countries.end());
    EXPECT_FALSE(NSLocale::ISOLanguageCodes().empty());
    EXPECT_FALSE(NSLocale::ISOCurrencyCodes().empty());
    EXPECT_FALSE(NSLocale::CommonISOCurrencyCodes().empty());
    // The answer depends on the user's settings, so the call is made without a check on what it
    // returns.
    NSLocale::PreferredLanguages();

    const auto german = New<NSLocale>("de_DE");
    EXPECT_EQ(german->LocaleIdentifier(), "de_DE");
    {
        platform::objc::AutoreleasePool pool;
        EXPECT_EQ(platform::objc::StringToUTF8(german->LocaleObject(NSLocale::NSLocaleCountryCode())), "DE");
        EXPECT_EQ(platform::objc::StringToUTF8(german->LocaleObject(NSLocale::NSLocaleDecimalSeparator())), ",");
    }
    // A round trip: the identifier is split into a dictionary of components and put together
    // again, and must come back unchanged.
    const auto components = NSLocale::Components("de_DE");
    ASSERT_FALSE(components.IsNil());
    EXPECT_EQ(NSLocale::LocaleID(components), "de_DE");
    // An absent dictionary gives an empty identifier and raises nothing.
    EXPECT_EQ(NSLocale::LocaleID(Ref<Cocoa::NSDictionary>()), "");
    // An identifier the platform does not know is kept as it is given.
    EXPECT_EQ(New<NSLocale>("zz_ZZ_bogus")->LocaleIdentifier(), "zz_ZZ_BOGUS");
    // The same pair is checked in both directions, so the code and the identifier have to map to
    // each other.
    EXPECT_EQ(NSLocale::LocaleIDFromWindowsLocaleCode(0x0407), "de_DE");
    EXPECT_EQ(NSLocale::WindowsLocaleCodeFromLocaleID("de_DE"), 0x0407u);
    EXPECT_EQ(NSLocale::CharacterDirection("ar"), 2u);  // right to left
    EXPECT_EQ(NSLocale::LineDirection("en"), 3u);       // top to bottom
    EXPECT_FALSE(NSLocale::CurrentLocale().IsNil());
    EXPECT_FALSE(NSLocale::SystemLocale().IsNil());
    EXPECT_FALSE(NSLocale::AutoupdatingCurrentLocale().IsNil());
    // GNUstep keeps one locale per identifier: the wrapper adds no
    // reference beyond the one it gives back.
    const auto french = New<NSLocale>("fr_FR");
    // Taken while `french` already holds its reference. The absolute count belongs to the
    // platform; the test relies on the difference alone.
    const auto count = wrapperchecks::RetainCount(french->id());
    {
        // A second wrapper of the same platform object. It accounts for one reference while it
        // lives, and the end of this block must give that one back.
        const auto again = New<NSLocale>("fr_FR");
        EXPECT_EQ(wrapperchecks::RetainCount(french->id()), count + 1);
    }
    EXPECT_EQ(wrapperchecks::RetainCount(french->id()), count);
}

TEST(NSLocaleTest, KeyAndCalendarConstants) {
    // These values are compared as text because they double as calendar identifiers. For the keys
    // below it is enough that the constants were found and are not empty.
    EXPECT_EQ(NSLocale::NSISO8601Calendar(), "iso8601");
    EXPECT_EQ(NSLocale::NSGregorianCalendar(), "gregorian");
    EXPECT_EQ(NSLocale::NSRepublicOfChinaCalendar(), "roc");
    for (const auto& value :
         {NSLocale::NSLocaleCountryCode(), NSLocale::NSLocaleCurrencyCode(), NSLocale::NSLocaleCalendar(),
          NSLocale::NSLocaleIdentifier(), NSLocale::NSLocaleLanguageCode(), NSLocale::NSLocaleGroupingSeparator()}) {
        EXPECT_FALSE(value.IsEmpty());
    }
}

}  // namespace HOSTBIND_TEST_UNIT
