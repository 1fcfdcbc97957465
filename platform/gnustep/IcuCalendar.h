// An ICU calendar set up like a platform calendar (identifier, locale, time
// zone, week rules), for the calendar and formatter completions.
#pragma once

#include <unicode/ucal.h>

#include <memory>
#include <string>

#include "platform/objc/Runtime.h"

namespace platform::gnustep::icu {

struct CalendarCloser {
    void operator()(UCalendar* calendar) const noexcept { ucal_close(calendar); }
};
using Calendar = std::unique_ptr<UCalendar, CalendarCloser>;

// The UTF-8 text of a platform string ("" for nil).
std::string Utf8Of(id string);
// The UTF-16 text of a platform string ("" for nil).
std::u16string Utf16Of(id string);
// A new platform string of UTF-16 text (owned by the caller).
id NewStringFromUtf16(const UChar* text, int32_t length);

// The ICU locale name of a platform locale ("" for nil: ICU's default).
std::string LocaleNameOf(id locale);

// True when ICU lists the calendar type (its "calendar" keyword values).
bool IsKnownCalendarType(const std::string& type);

// ICU's calendar type for a locale name ("gregorian" when ICU has none).
std::string CalendarTypeOfLocale(const std::string& localeName);

// ICU's week rules for a locale and calendar type ("" for the locale's
// own): first weekday (1 Sunday) and minimum days in the first week.
struct WeekRules {
    int32_t firstWeekday = 1;
    int32_t minimumDays = 1;
};
WeekRules WeekRulesOf(const std::string& localeName, const std::string& calendarType);

// The locale name with its "calendar" keyword set to the type (unchanged
// for an empty type).
std::string WithCalendar(const std::string& localeName, const std::string& calendarType);

// A calendar like the platform calendar `calendar` (an NSCalendar): its
// identifier, its locale, its time zone's name and its week rules. Null
// when ICU cannot open one.
Calendar OpenLike(id calendar);

}  // namespace platform::gnustep::icu
