// The completions that EnsureStarted runs, one function each (in their own
// files). To add one: write the function, declare it here and list it in
// Startup.cpp.
#pragma once

namespace platform::gnustep::completions {

// NSProcessInfo: operatingSystemVersion and isOperatingSystemAtLeastVersion:
// answer the emulated macOS version.
void ProcessInfoVersion();

// NSError: helpAnchor answers the user info's "NSHelpAnchor" entry.
void ErrorHelpAnchor();

// NSCalendar: unit ranges and ordinality, minimumRangeOfUnit:, unknown
// identifiers, the current calendar's identifier, week rules of the
// calendar's locale, nil and out-of-range arguments; NSDateComponents:
// isLeapMonth (ICU).
void CalendarAnswers();

// NSUserDefaults: URLForKey:, setURL:forKey:, objectIsForcedForKey: (NO);
// setObject:forKey: refuses values that are no property list; synchronize
// makes what it wrote durable (fsync).
void DefaultsAnswers();

// NSTimeZone: offsets, abbreviations, summer time and transitions of zones
// read from files (CCTZ), +timeZoneDataVersion, +setAbbreviationDictionary:
// (kept and used by the getter and +timeZoneWithAbbreviation:).
void TimeZoneAnswers();

// NSLocale: canonical identifiers (language tags too) and display names of
// currencies, countries and calendars (ICU).
void LocaleAnswers();

// NSDateFormatter: one ICU formatter per platform formatter, strict, whole
// texts only; styles, name lists, the 10.0 behaviour, gregorianStartDate,
// +localizedStringFromDate: with nil.
void FormatterAnswers();

}  // namespace platform::gnustep::completions
