/*
 * Bridges platform strings, locales and calendars to ICU's C calendar interface. Objects are read
 * through message sends and turned into UTF-8 or UTF-16 text, from which ICU locale names are
 * built and calendars opened. A calendar type travels inside the locale name as its "calendar"
 * keyword, so both the week rules and the copy of a platform calendar go through WithCalendar
 * before ucal_open. ICU failures do not throw: each function falls back to a plain answer such as
 * "gregorian", the unchanged name or a null calendar.
 */
#include "platform/gnustep/IcuCalendar.h"

#include <unicode/uenum.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::icu {

using objc::NSUInteger;
using objc::Sel;
using objc::Send;

std::string Utf8Of(id string) {
    const char* utf8 = string == nullptr ? nullptr : Send<const char*>(string, Sel<"UTF8String">());
    return utf8 == nullptr ? std::string() : std::string(utf8);
}

std::u16string Utf16Of(id string) {
    if (string == nullptr) return {};
    const NSUInteger length = Send<NSUInteger>(string, Sel<"length">());
    std::u16string text(length, u'\0');
    struct Range {
        NSUInteger location, length;
    };
    // The buffer already has its full length, because getCharacters writes the units straight into
    // it and adds no terminator.
    Send<void(void*, Range)>(string, Sel<"getCharacters:range:">(), text.data(), Range{0, length});
    return text;
}

id NewStringFromUtf16(const UChar* text, int32_t length) {
    const id allocated = Send<id>(objc::CachedClass<"NSString">(), Sel<"alloc">());
    // A negative length becomes 0; cast unclamped, -1 would turn into a huge unsigned count.
    return Send<id(const void*, NSUInteger)>(allocated, Sel<"initWithCharacters:length:">(), text,
                                             static_cast<NSUInteger>(std::max(length, 0)));
}

std::string LocaleNameOf(id locale) {
    if (locale == nullptr) return {};
    return Utf8Of(Send<id>(locale, Sel<"localeIdentifier">()));
}

bool IsKnownCalendarType(const std::string& type) {
    // ICU is asked once, on the first call; later calls search the kept list.
    static const framework::Immortal<std::vector<std::string>> types([] {
        std::vector<std::string> known;
        UErrorCode status = U_ZERO_ERROR;
        // The false asks for every calendar type, not just those commonly used in the locale's
        // region.
        UEnumeration* values = ucal_getKeywordValuesForLocale("calendar", "", false, &status);
        if (U_FAILURE(status)) return known;
        while (const char* value = uenum_next(values, nullptr, &status)) {
            if (U_FAILURE(status)) break;
            known.emplace_back(value);
        }
        uenum_close(values);
        return known;
    }());
    return std::ranges::find(types.Get(), type) != types->end();
}

std::string CalendarTypeOfLocale(const std::string& localeName) {
    UErrorCode status = U_ZERO_ERROR;
    Calendar calendar(ucal_open(nullptr, 0, localeName.c_str(), UCAL_DEFAULT, &status));
    if (U_FAILURE(status) || !calendar) return "gregorian";
    const char* type = ucal_getType(calendar.get(), &status);
    return U_FAILURE(status) || type == nullptr ? std::string("gregorian") : std::string(type);
}

std::string WithCalendar(const std::string& localeName, const std::string& calendarType) {
    if (calendarType.empty()) return localeName;
    char name[ULOC_FULLNAME_CAPACITY + 64] = {};
    // copy adds no terminator; stopping one short of the zero-filled buffer keeps one. The spare
    // room is needed because ICU edits the name in place: "de_DE" with "buddhist" becomes
    // "de_DE@calendar=buddhist".
    localeName.copy(name, sizeof name - 1);
    UErrorCode status = U_ZERO_ERROR;
    uloc_setKeywordValue("calendar", calendarType.c_str(), name, sizeof name, &status);
    return U_SUCCESS(status) ? std::string(name) : localeName;
}

WeekRules WeekRulesOf(const std::string& localeName, const std::string& calendarType) {
    UErrorCode status = U_ZERO_ERROR;
    Calendar calendar(ucal_open(nullptr, 0, WithCalendar(localeName, calendarType).c_str(), UCAL_DEFAULT, &status));
    // The fallback is the struct's defaults: Sunday first, one day minimum.
    if (U_FAILURE(status) || !calendar) return {};
    return {ucal_getAttribute(calendar.get(), UCAL_FIRST_DAY_OF_WEEK),
            ucal_getAttribute(calendar.get(), UCAL_MINIMAL_DAYS_IN_FIRST_WEEK)};
}

Calendar OpenLike(id calendar) {
    if (calendar == nullptr) return nullptr;
    // The calendar's own identifier replaces any calendar keyword its locale carries.
    const std::string localeName = WithCalendar(LocaleNameOf(Send<id>(calendar, Sel<"locale">())),
                                                Utf8Of(Send<id>(calendar, Sel<"calendarIdentifier">())));
    const id zone = Send<id>(calendar, Sel<"timeZone">());
    const std::u16string zoneName = Utf16Of(zone == nullptr ? nullptr : Send<id>(zone, Sel<"name">()));
    UErrorCode status = U_ZERO_ERROR;
    // A null zone name makes ICU use its default time zone.
    Calendar opened(ucal_open(zoneName.empty() ? nullptr : reinterpret_cast<const UChar*>(zoneName.data()),
                              static_cast<int32_t>(zoneName.size()), localeName.c_str(), UCAL_DEFAULT, &status));
    if (U_FAILURE(status)) return nullptr;
    // Set after opening, since ucal_open fills in the locale's week rules and the platform
    // calendar's own must win.
    ucal_setAttribute(opened.get(), UCAL_FIRST_DAY_OF_WEEK,
                      static_cast<int32_t>(Send<NSUInteger>(calendar, Sel<"firstWeekday">())));
    ucal_setAttribute(opened.get(), UCAL_MINIMAL_DAYS_IN_FIRST_WEEK,
                      static_cast<int32_t>(Send<NSUInteger>(calendar, Sel<"minimumDaysInFirstWeek">())));
    return opened;
}

}  // namespace platform::gnustep::icu
