// NSDateFormatter: formatting and reading through one ICU formatter per
// platform formatter, made again only when a setting changes. GNUstep's own
// road mixes its 10.0 letters with ICU's, reads leniently ("2000-02-30" is
// 1 March), accepts trailing text, leaves an older pattern in force after a
// style is set, loses name lists at the next change, refuses seven weekday
// names, answers a Gregorian calendar where the locale's is another
// (Thailand's Buddhist one) and drops a calendar set on it at the next
// locale; the 10.0 behaviour formats and reads with the calendar format of
// NSCalendarDate, as it did.
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/Completions.h"
#include "platform/gnustep/IcuCalendar.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;
using objc::Send;

constexpr NSUInteger kBehavior10_0 = 1000;

struct FormatCloser {
    void operator()(UDateFormat* format) const noexcept { udat_close(format); }
};
using Format = std::unique_ptr<UDateFormat, FormatCloser>;

// The name lists, by the selector that reads them.
struct NameList {
    const char* getter;
    const char* setter;
    UDateFormatSymbolType type;
    int32_t first;  // ICU's index of the first name (weekdays start at 1)
};
constexpr NameList kNameLists[] = {
    {"eraSymbols", "setEraSymbols:", UDAT_ERAS, 0},
    {"longEraSymbols", "setLongEraSymbols:", UDAT_ERA_NAMES, 0},
    {"monthSymbols", "setMonthSymbols:", UDAT_MONTHS, 0},
    {"shortMonthSymbols", "setShortMonthSymbols:", UDAT_SHORT_MONTHS, 0},
    {"veryShortMonthSymbols", "setVeryShortMonthSymbols:", UDAT_NARROW_MONTHS, 0},
    {"standaloneMonthSymbols", "setStandaloneMonthSymbols:", UDAT_STANDALONE_MONTHS, 0},
    {"shortStandaloneMonthSymbols", "setShortStandaloneMonthSymbols:", UDAT_STANDALONE_SHORT_MONTHS, 0},
    {"veryShortStandaloneMonthSymbols", "setVeryShortStandaloneMonthSymbols:", UDAT_STANDALONE_NARROW_MONTHS, 0},
    {"quarterSymbols", "setQuarterSymbols:", UDAT_QUARTERS, 0},
    {"shortQuarterSymbols", "setShortQuarterSymbols:", UDAT_SHORT_QUARTERS, 0},
    {"standaloneQuarterSymbols", "setStandaloneQuarterSymbols:", UDAT_STANDALONE_QUARTERS, 0},
    {"shortStandaloneQuarterSymbols", "setShortStandaloneQuarterSymbols:", UDAT_STANDALONE_SHORT_QUARTERS, 0},
    {"weekdaySymbols", "setWeekdaySymbols:", UDAT_WEEKDAYS, 1},
    {"shortWeekdaySymbols", "setShortWeekdaySymbols:", UDAT_SHORT_WEEKDAYS, 1},
    {"veryShortWeekdaySymbols", "setVeryShortWeekdaySymbols:", UDAT_NARROW_WEEKDAYS, 1},
    {"standaloneWeekdaySymbols", "setStandaloneWeekdaySymbols:", UDAT_STANDALONE_WEEKDAYS, 1},
    {"shortStandaloneWeekdaySymbols", "setShortStandaloneWeekdaySymbols:", UDAT_STANDALONE_SHORT_WEEKDAYS, 1},
    {"veryShortStandaloneWeekdaySymbols", "setVeryShortStandaloneWeekdaySymbols:", UDAT_STANDALONE_NARROW_WEEKDAYS, 1},
};

const NameList* NameListOf(SEL selector) {
    const std::string name = objc::SelectorName(selector);
    for (const NameList& list : kNameLists) {
        if (name == list.getter || name == list.setter) return &list;
    }
    return nullptr;
}

// With relative formatting on a date style, what tells the days that have
// a word ("today", "gestern") and how ICU's relative formatter writes them.
struct RelativeParts {
    Format words;              // ICU's relative formatter of the date style alone
    Format plainDay;           // the date style's pattern, as ICU writes it without words
    Format day;                // the same pattern with the formatter's settings
    std::u16string datePattern;
    std::u16string combined;   // the relative formatter's pattern of both styles
    std::string locale;        // the formatter's, with its calendar
    std::u16string zone;
};

// What the completions keep of one platform formatter.
struct State {
    Format format;                              // null: to be made from the settings
    // With a Gregorian start of the caller's: `format` keeps the Gregorian
    // rules throughout and `julian` the Julian ones, for the moments before
    // `cutover` (milliseconds).
    Format julian;
    double cutover = 0;
    std::unique_ptr<RelativeParts> relativeParts;  // made with `format`, when relative formatting applies
    bool styleInForce = false;                  // the pattern is the one of the styles
    std::map<UDateFormatSymbolType, id> names;  // owned arrays set by the caller
    // GNUstep's setters of these keep nothing: they are kept here.
    bool lenient = false;  // formatters start strict
    id am = nullptr;       // owned; nil: the locale's
    id pm = nullptr;
    // GNUstep keeps no default date and loses the two-digit start whenever
    // it makes its own formatter again (a new locale, zone, pattern, style).
    id defaultDate = nullptr;   // owned; nil: a text's missing fields are 1970's
    id twoDigitStart = nullptr; // owned; nil: GNUstep's (80 years back)
    id gregorianStart = nullptr; // owned; nil: ICU's (1582-10-15)
    // GNUstep names a calendar set on it in its locale, which the next
    // locale replaces: the calendar is kept here instead.
    id calendar = nullptr;  // owned; nil: the locale's own
    // GNUstep keeps this flag in its date style, so that the next style
    // clears it, and formats as if it were not set.
    bool relative = false;
};

// The table outlives static destruction: a formatter may go after it.
std::mutex statesLock;
std::unordered_map<id, State>& States() {
    static framework::Immortal<std::unordered_map<id, State>> states;
    return states.Get();
}

void Invalidate(id self) {
    const std::lock_guard lock(statesLock);
    States()[self].format.reset();
}

UDateFormatStyle IcuStyle(NSUInteger style) {
    switch (style) {
        case 1:
            return UDAT_SHORT;
        case 2:
            return UDAT_MEDIUM;
        case 3:
            return UDAT_LONG;
        case 4:
            return UDAT_FULL;
        default:
            return UDAT_NONE;
    }
}

// The formatter's locale with the calendar set on it (`kept`); without
// one, ICU takes the calendar the locale names or its own for the locale.
std::string FormatLocale(id self, id kept) {
    const std::string locale = icu::LocaleNameOf(Send<id>(self, Sel<"locale">()));
    if (kept == nullptr) return locale;
    return icu::WithCalendar(locale, icu::Utf8Of(Send<id>(kept, Sel<"calendarIdentifier">())));
}

id KeptObject(id self, id State::*slot);

std::string FormatLocale(id self) { return FormatLocale(self, KeptObject(self, &State::calendar)); }

std::u16string ZoneName(id self) {
    const id zone = Send<id>(self, Sel<"timeZone">());
    return icu::Utf16Of(zone == nullptr ? nullptr : Send<id>(zone, Sel<"name">()));
}

std::u16string PatternOf(const UDateFormat* format, bool relativeDate = false) {
    UChar pattern[512];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = relativeDate ? udat_toPatternRelativeDate(format, pattern, 512, &status)
                                        : udat_toPattern(format, false, pattern, 512, &status);
    return U_FAILURE(status) ? std::u16string() : std::u16string(reinterpret_cast<char16_t*>(pattern), length);
}

// The pattern of the styles in the formatter's locale ("" for no style).
std::u16string StylePattern(id self) {
    const UDateFormatStyle date = IcuStyle(Send<NSUInteger>(self, Sel<"dateStyle">()));
    const UDateFormatStyle time = IcuStyle(Send<NSUInteger>(self, Sel<"timeStyle">()));
    if (date == UDAT_NONE && time == UDAT_NONE) return {};
    UErrorCode status = U_ZERO_ERROR;
    const std::string locale = FormatLocale(self);
    const Format format(udat_open(time, date, locale.c_str(), nullptr, 0, nullptr, 0, &status));
    if (U_FAILURE(status)) return {};
    return PatternOf(format.get());
}

void ApplyNames(UDateFormat* format, UDateFormatSymbolType type, int32_t first, id names) {
    const NSUInteger count = Send<NSUInteger>(names, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        std::u16string name = icu::Utf16Of(Send<id(NSUInteger)>(names, Sel<"objectAtIndex:">(), i));
        UErrorCode status = U_ZERO_ERROR;
        udat_setSymbols(format, type, first + static_cast<int32_t>(i), reinterpret_cast<UChar*>(name.data()),
                        static_cast<int32_t>(name.size()), &status);
    }
}

Format OpenPattern(const std::string& locale, const std::u16string& zone, const std::u16string& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    Format format(udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(),
                            zone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.data()),
                            static_cast<int32_t>(zone.size()), reinterpret_cast<const UChar*>(pattern.data()),
                            static_cast<int32_t>(pattern.size()), &status));
    return U_FAILURE(status) ? nullptr : std::move(format);
}

// The rules of an ICU calendar: its own change (1582-10-15), or the
// Gregorian or the Julian rules at every date.
enum class Rules { kIcu, kGregorian, kJulian };

// ICU 72 moves a Gregorian calendar's change only half-way: its
// setGregorianChange keeps the cutover day as a day since 1970 where the
// writing side compares Julian day numbers, so a text before a later change
// is read with the Julian rules and a date written with the Gregorian ones.
// Changes at the far ends of its range give a calendar of one rule each
// (measured), which writes and reads alike; the formatter picks one by the
// date.
void ApplyRules(UDateFormat* format, Rules rules) {
    if (rules == Rules::kIcu) return;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Calendar calendar(ucal_clone(udat_getCalendar(format), &status));
    if (U_FAILURE(status)) return;
    // Days since 1970 beyond any Julian day number, or before any date.
    constexpr double kAllJulian = 3.0e6 * 86400000.0, kAllGregorian = -1.8e17;
    ucal_setGregorianChange(calendar.get(), rules == Rules::kJulian ? kAllJulian : kAllGregorian, &status);
    // A calendar without Julian days (not the Gregorian one) refuses it.
    if (U_SUCCESS(status)) udat_setCalendar(format, calendar.get());
}

Rules RulesOf(const State& state) { return state.gregorianStart != nullptr ? Rules::kGregorian : Rules::kIcu; }
Rules RulesAt(const State& state, double millis) {
    return state.gregorianStart != nullptr && millis < state.cutover ? Rules::kJulian : RulesOf(state);
}

// An ICU formatter of `pattern` with every setting the formatter keeps.
Format Configured(const State& state, const std::string& locale, const std::u16string& zone,
                  const std::u16string& pattern, Rules rules) {
    Format format = OpenPattern(locale, zone, pattern);
    if (!format) return nullptr;
    udat_setLenient(format.get(), state.lenient);
    UErrorCode status = U_ZERO_ERROR;
    if (state.twoDigitStart != nullptr) {
        udat_set2DigitYearStart(format.get(), Send<double>(state.twoDigitStart, Sel<"timeIntervalSince1970">()) * 1000.0,
                                &status);
    }
    ApplyRules(format.get(), rules);
    int32_t index = 0;
    for (const id symbol : {state.am, state.pm}) {
        std::u16string text = icu::Utf16Of(symbol);
        status = U_ZERO_ERROR;
        if (symbol != nullptr) {
            udat_setSymbols(format.get(), UDAT_AM_PMS, index, reinterpret_cast<UChar*>(text.data()),
                            static_cast<int32_t>(text.size()), &status);
        }
        ++index;
    }
    for (const NameList& list : kNameLists) {
        const auto kept = state.names.find(list.type);
        if (kept != state.names.end()) ApplyNames(format.get(), list.type, list.first, kept->second);
    }
    return format;
}

// ICU's relative formatter takes none of the settings (it refuses a
// two-digit start and other names), so it only tells which days have a
// word and how it joins a date to a time; the rest is written by ordinary
// formatters of its patterns, with every setting. Null without a date style.
std::unique_ptr<RelativeParts> MakeRelativeParts(id self, const State& state, const std::string& locale,
                                                 const std::u16string& zone) {
    const UDateFormatStyle date = IcuStyle(Send<NSUInteger>(self, Sel<"dateStyle">()));
    if (date == UDAT_NONE) return nullptr;
    const UDateFormatStyle time = IcuStyle(Send<NSUInteger>(self, Sel<"timeStyle">()));
    const auto open = [&](UDateFormatStyle timeStyle) {
        UErrorCode status = U_ZERO_ERROR;
        Format format(udat_open(timeStyle, static_cast<UDateFormatStyle>(date | UDAT_RELATIVE), locale.c_str(),
                                zone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.data()),
                                static_cast<int32_t>(zone.size()), nullptr, 0, &status));
        return U_FAILURE(status) ? nullptr : std::move(format);
    };
    const Format both = open(time);
    auto parts = std::make_unique<RelativeParts>();
    parts->locale = locale;
    parts->zone = zone;
    parts->words = open(UDAT_NONE);
    if (!both || !parts->words) return nullptr;
    parts->combined = PatternOf(both.get());
    parts->datePattern = PatternOf(both.get(), true);
    parts->plainDay = OpenPattern(locale, zone, parts->datePattern);
    parts->day = Configured(state, locale, zone, parts->datePattern, RulesOf(state));
    if (parts->combined.empty() || parts->datePattern.empty() || !parts->plainDay || !parts->day) return nullptr;
    return parts;
}

// Makes the ICU formatter of the settings now in force (and the parts
// beside it).
Format Make(id self, State& state) {
    state.relativeParts.reset();
    state.julian.reset();
    std::u16string pattern = icu::Utf16Of(Send<id>(self, Sel<"dateFormat">()));
    if (pattern.empty()) return nullptr;
    const std::string locale = FormatLocale(self, state.calendar);
    const std::u16string zone = ZoneName(self);
    // Relative formatting applies to the styles, not to a pattern of one's
    // own; on the days without a word ICU's relative formatter writes its
    // own pattern of the styles (a date joined to a time as "today" is).
    if (state.relative && state.styleInForce) {
        state.relativeParts = MakeRelativeParts(self, state, locale, zone);
        if (state.relativeParts) pattern = state.relativeParts->combined;
    }
    if (state.gregorianStart != nullptr) {
        state.cutover = Send<double>(state.gregorianStart, Sel<"timeIntervalSince1970">()) * 1000.0;
        state.julian = Configured(state, locale, zone, pattern, Rules::kJulian);
    } else {
        state.julian.reset();
    }
    return Configured(state, locale, zone, pattern, RulesOf(state));
}

std::u16string FormatText(const UDateFormat* format, double millis) {
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_format(format, millis, buffer, 256, nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        std::u16string text(static_cast<size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        udat_format(format, millis, reinterpret_cast<UChar*>(text.data()), length, nullptr, &status);
        return U_SUCCESS(status) ? text : std::u16string();
    }
    return U_SUCCESS(status) ? std::u16string(reinterpret_cast<char16_t*>(buffer), static_cast<size_t>(length))
                             : std::u16string();
}

// The word of the day of `millis` ("" for a day that has none): what ICU's
// relative formatter writes where the date would stand.
std::u16string WordOf(const RelativeParts& parts, double millis) {
    std::u16string word = FormatText(parts.words.get(), millis);
    return word == FormatText(parts.plainDay.get(), millis) ? std::u16string() : word;
}

// The relative pattern of both styles with the date's place taken by
// `word`, quoted as pattern text.
std::u16string PatternWithWord(const RelativeParts& parts, const std::u16string& word) {
    std::u16string quoted = u"'";
    for (const char16_t c : word) {
        quoted += c;
        if (c == u'\'') quoted += c;
    }
    quoted += u'\'';
    std::u16string pattern = parts.combined;
    const size_t at = pattern.compare(0, parts.datePattern.size(), parts.datePattern) == 0
                          ? 0
                          : pattern.rfind(parts.datePattern);
    if (at == std::u16string::npos) return quoted;
    return pattern.replace(at, parts.datePattern.size(), quoted);
}

// The near days, by their distance from today, that a word may name.
constexpr int kNearestDays = 3;

// The moment `days` days from now in the relative formatter's calendar.
double DaysFromNow(const RelativeParts& parts, int days) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Calendar calendar(ucal_clone(udat_getCalendar(parts.words.get()), &status));
    if (U_FAILURE(status)) return ucal_getNow();
    ucal_setMillis(calendar.get(), ucal_getNow(), &status);
    ucal_add(calendar.get(), UCAL_DATE, days, &status);
    const double millis = ucal_getMillis(calendar.get(), &status);
    return U_SUCCESS(status) ? millis : ucal_getNow();
}

// Runs `use` with the formatter's ICU formatter, made when needed; false
// when there is none (no pattern, or one ICU refuses).
// `use` is given the formatter's kept state too.
template <class F>
bool WithFormat(id self, F&& use) {
    const std::lock_guard lock(statesLock);
    State& state = States()[self];
    if (!state.format) {
        state.format = Make(self, state);
        if (!state.format) return false;
    }
    use(state.format.get(), state);
    return true;
}

id NewString(const std::u16string& text) {
    return Send<id>(
        icu::NewStringFromUtf16(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size())),
        Sel<"autorelease">());
}

bool IsBehavior10_0(id self) { return Send<NSUInteger>(self, Sel<"formatterBehavior">()) == kBehavior10_0; }

id StringFromDate(id self, SEL, id date) {
    if (date == nullptr) return nullptr;
    if (IsBehavior10_0(self)) {
        return Send<id(id, id, id)>(date, Sel<"descriptionWithCalendarFormat:timeZone:locale:">(),
                                    Send<id>(self, Sel<"dateFormat">()), Send<id>(self, Sel<"timeZone">()), nullptr);
    }
    const double millis = Send<double>(date, Sel<"timeIntervalSince1970">()) * 1000.0;
    std::u16string text;
    if (!WithFormat(self, [&](UDateFormat* format, const State& state) {
            // A day with a word has it in place of its date, the rest
            // written with every setting.
            const std::u16string word = state.relativeParts ? WordOf(*state.relativeParts, millis) : std::u16string();
            const Format withWord =
                word.empty() ? nullptr
                             : Configured(state, state.relativeParts->locale, state.relativeParts->zone,
                                          PatternWithWord(*state.relativeParts, word), RulesAt(state, millis));
            const UDateFormat* rules =
                state.julian && RulesAt(state, millis) == Rules::kJulian ? state.julian.get() : format;
            text = FormatText(withWord ? withWord.get() : rules, millis);
        })) {
        return NewString(std::u16string());
    }
    return NewString(text);
}

// A text is read only when all of it is read.
bool ReadAll(UDateFormat* format, const State& state, const std::u16string& text, double& millis) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t position = 0;
    if (state.defaultDate == nullptr) {
        millis = udat_parse(format, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                            &position, &status);
    } else {
        // A calendar set to the default date before the text is read
        // keeps its fields where the text has none.
        const icu::Calendar calendar(ucal_clone(udat_getCalendar(format), &status));
        if (U_FAILURE(status)) return false;
        ucal_setMillis(calendar.get(), Send<double>(state.defaultDate, Sel<"timeIntervalSince1970">()) * 1000.0,
                       &status);
        udat_parseCalendar(format, calendar.get(), reinterpret_cast<const UChar*>(text.data()),
                           static_cast<int32_t>(text.size()), &position, &status);
        millis = ucal_getMillis(calendar.get(), &status);
    }
    return U_SUCCESS(status) && position == static_cast<int32_t>(text.size());
}

// A text is a date of the Gregorian rules from the change on, or of the
// Julian ones before it.
bool ReadDate(UDateFormat* format, const State& state, const std::u16string& text, double& millis) {
    if (!state.julian) return ReadAll(format, state, text, millis);
    return (ReadAll(format, state, text, millis) && millis >= state.cutover) ||
           (ReadAll(state.julian.get(), state, text, millis) && millis < state.cutover);
}

// A text that names a near day by its word, read as ICU's relative
// formatter reads it: a word alone is that day at the present time; a word
// with a time is read with the word replaced by the day's date.
bool ReadRelative(const RelativeParts& parts, UDateFormat* format, const State& state, const std::u16string& text,
                  double& millis) {
    const bool dateOnly = parts.combined == parts.datePattern;
    for (int days = -kNearestDays; days <= kNearestDays; ++days) {
        const double day = DaysFromNow(parts, days);
        const std::u16string word = WordOf(parts, day);
        if (word.empty()) continue;
        if (dateOnly) {
            if (text != word) continue;
            millis = day;
            return true;
        }
        const size_t at = text.find(word);
        if (at == std::u16string::npos) continue;
        std::u16string dated = text;
        dated.replace(at, word.size(), FormatText(parts.day.get(), day));
        if (ReadDate(format, state, dated, millis)) return true;
    }
    return false;
}

id DateFromString(id self, SEL, id string) {
    if (string == nullptr) return nullptr;
    if (IsBehavior10_0(self)) {
        // NSCalendarDate's reader, in the formatter's zone: the text is read
        // as that zone's wall-clock time.
        const id read = Send<id(id, id)>(CachedClass<"NSCalendarDate">(), Sel<"dateWithString:calendarFormat:">(),
                                         string, Send<id>(self, Sel<"dateFormat">()));
        if (read == nullptr) return nullptr;
        const id zone = Send<id>(self, Sel<"timeZone">());
        const double local = Send<double>(read, Sel<"timeIntervalSince1970">());
        const NSInteger readOffset =
            Send<NSInteger(id)>(Send<id>(read, Sel<"timeZone">()), Sel<"secondsFromGMTForDate:">(), read);
        const double wall = local + static_cast<double>(readOffset);
        const id guess = Send<id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSince1970:">(), wall);
        const NSInteger offset =
            zone == nullptr ? 0 : Send<NSInteger(id)>(zone, Sel<"secondsFromGMTForDate:">(), guess);
        return Send<id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSince1970:">(),
                                wall - static_cast<double>(offset));
    }
    const std::u16string text = icu::Utf16Of(string);
    bool parsed = false;
    double millis = 0;
    WithFormat(self, [&](UDateFormat* format, const State& state) {
        parsed = ReadDate(format, state, text, millis) ||
                 (state.relativeParts && ReadRelative(*state.relativeParts, format, state, text, millis));
    });
    if (!parsed || !std::isfinite(millis)) return nullptr;
    return Send<id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSince1970:">(), millis / 1000.0);
}

// --- settings ---

IMP originalSetFormat = nullptr;
IMP originalSetDateStyle = nullptr;
IMP originalSetTimeStyle = nullptr;
IMP originalSetLocale = nullptr;
IMP originalGregorian = nullptr;
IMP originalLocalized = nullptr;
// The other settings, by selector name, and the name lists: never
// destroyed, as formatters may be used until the process ends.
framework::Immortal<std::map<std::string, IMP>> originalSettersHeld;
framework::Immortal<std::map<std::string, IMP>> originalGettersHeld;
std::map<std::string, IMP>& originalSetters = originalSettersHeld.Get();
std::map<std::string, IMP>& originalGetters = originalGettersHeld.Get();

void SetLenient(id self, SEL, BOOL lenient) {
    const std::lock_guard lock(statesLock);
    State& state = States()[self];
    state.lenient = lenient != NO;
    state.format.reset();
}

BOOL IsLenient(id self, SEL) {
    const std::lock_guard lock(statesLock);
    const auto found = States().find(self);
    return found != States().end() && found->second.lenient ? YES : NO;
}

void SetSymbol(id self, SEL cmd, id text) {
    const bool am = cmd == Sel<"setAMSymbol:">();
    const id copy = text == nullptr ? nullptr : Send<id>(text, Sel<"copy">());
    id old = nullptr;
    {
        const std::lock_guard lock(statesLock);
        State& state = States()[self];
        id& kept = am ? state.am : state.pm;
        old = kept;
        kept = copy;
        state.format.reset();
    }
    Send<void>(old, Sel<"release">());
}

IMP originalAM = nullptr;
IMP originalPM = nullptr;

id Symbol(id self, SEL cmd) {
    const bool am = cmd == Sel<"AMSymbol">();
    {
        const std::lock_guard lock(statesLock);
        const auto found = States().find(self);
        const id kept = found == States().end() ? nullptr : (am ? found->second.am : found->second.pm);
        if (kept != nullptr) return Send<id>(Send<id>(kept, Sel<"retain">()), Sel<"autorelease">());
    }
    return Original<id (*)(id, SEL)>(am ? originalAM : originalPM)(self, cmd);
}

// Takes the formatter's state out of the table and gives back what it
// kept.
void Forget(id self) {
    std::map<UDateFormatSymbolType, id> names;
    id kept[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    {
        const std::lock_guard lock(statesLock);
        const auto found = States().find(self);
        if (found == States().end()) return;
        names.swap(found->second.names);
        kept[0] = found->second.am;
        kept[1] = found->second.pm;
        kept[2] = found->second.defaultDate;
        kept[3] = found->second.twoDigitStart;
        kept[4] = found->second.gregorianStart;
        kept[5] = found->second.calendar;
        States().erase(found);
    }
    // Plain messages: this runs inside GNUstep's dealloc.
    for (auto& [type, list] : names) Msg<void>(list, Sel<"release">());
    for (const id object : kept) {
        if (object != nullptr) Msg<void>(object, Sel<"release">());
    }
}

// The state goes with its formatter, before GNUstep's dealloc gives the
// address back (a formatter made at once on another thread may take it).
// Installed by the first copy of this library alone, like every formatter
// completion, so the hook hands on to GNUstep's dealloc, never to itself.
void Dealloc(IMP original, id self, SEL cmd) {
    Forget(self);
    CallImp<void>(original, self, cmd);
}

void SetDateFormat(id self, SEL cmd, id format) {
    Original<void (*)(id, SEL, id)>(originalSetFormat)(self, cmd, format);
    const std::lock_guard lock(statesLock);
    State& state = States()[self];
    state.format.reset();
    state.styleInForce = false;
}

// A style set after a pattern puts the style's pattern in force.
void PutStyleInForce(id self) {
    const std::u16string pattern = StylePattern(self);
    Original<void (*)(id, SEL, id)>(originalSetFormat)(self, Sel<"setDateFormat:">(),
                                                       pattern.empty() ? nullptr : NewString(pattern));
    const std::lock_guard lock(statesLock);
    State& state = States()[self];
    state.format.reset();
    state.styleInForce = true;
}

void SetDateStyle(id self, SEL cmd, NSUInteger style) {
    Original<void (*)(id, SEL, NSUInteger)>(originalSetDateStyle)(self, cmd, style);
    PutStyleInForce(self);
}

void SetTimeStyle(id self, SEL cmd, NSUInteger style) {
    Original<void (*)(id, SEL, NSUInteger)>(originalSetTimeStyle)(self, cmd, style);
    PutStyleInForce(self);
}

void SetLocale(id self, SEL cmd, id locale) {
    Original<void (*)(id, SEL, id)>(originalSetLocale)(self, cmd, locale);
    bool style = false;
    {
        const std::lock_guard lock(statesLock);
        State& state = States()[self];
        state.format.reset();
        style = state.styleInForce;
    }
    if (style) PutStyleInForce(self);
}

void SetObjectSetting(id self, SEL cmd, id value) {
    Original<void (*)(id, SEL, id)>(originalSetters.at(objc::SelectorName(cmd)))(self, cmd, value);
    Invalidate(self);
}

// Keeps an object of the formatter's (retained) in its slot of the side
// table, gives back the one it held there, and has the ICU formatter made
// again.
void KeepObject(id self, id State::*slot, id value) {
    const id retained = Send<id>(value, Sel<"retain">());
    id old = nullptr;
    {
        const std::lock_guard lock(statesLock);
        State& state = States()[self];
        old = state.*slot;
        state.*slot = retained;
        state.format.reset();
    }
    Send<void>(old, Sel<"release">());
}

// The object kept in the slot (retained and autoreleased), nil for none.
id KeptObject(id self, id State::*slot) {
    const std::lock_guard lock(statesLock);
    const auto found = States().find(self);
    const id kept = found == States().end() ? nullptr : found->second.*slot;
    return kept == nullptr ? nullptr : Send<id>(Send<id>(kept, Sel<"retain">()), Sel<"autorelease">());
}

// A calendar set on the formatter is its calendar until another is set,
// whatever locale comes after it; nil gives the locale's own back. (GNUstep
// wrote it into its locale as a keyword, which the next locale dropped and
// nil left in place.)
void SetCalendar(id self, SEL, id calendar) { KeepObject(self, &State::calendar, calendar); }

IMP originalCalendar = nullptr;

// Without a calendar of its own, the formatter's is its locale's (the one
// the locale names, else the one ICU picks for it).
id CalendarOf(id self, SEL cmd) {
    if (const id kept = KeptObject(self, &State::calendar)) return kept;
    return Original<id (*)(id, SEL)>(originalCalendar)(self, cmd);
}

// The default date, the two-digit start and the Gregorian start are kept
// here (retained).
id State::*KeptDate(SEL cmd) {
    if (cmd == Sel<"setDefaultDate:">() || cmd == Sel<"defaultDate">()) return &State::defaultDate;
    if (cmd == Sel<"setGregorianStartDate:">() || cmd == Sel<"gregorianStartDate">()) return &State::gregorianStart;
    return &State::twoDigitStart;
}

void SetKeptDate(id self, SEL cmd, id date) { KeepObject(self, KeptDate(cmd), date); }

IMP originalTwoDigitStart = nullptr;

id KeptDateOf(id self, SEL cmd) {
    if (const id kept = KeptObject(self, KeptDate(cmd))) return kept;
    if (cmd == Sel<"defaultDate">()) return nullptr;
    if (cmd == Sel<"gregorianStartDate">()) {
        // GNUstep keeps none and answers nil; ICU's calendars change to the
        // Gregorian rules on 1582-10-15.
        if (const id date = Original<id (*)(id, SEL)>(originalGregorian)(self, cmd)) return date;
        return Send<id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSince1970:">(), -12219292800.0);
    }
    return Original<id (*)(id, SEL)>(originalTwoDigitStart)(self, cmd);
}

void SetRelative(id self, SEL, BOOL relative) {
    const std::lock_guard lock(statesLock);
    State& state = States()[self];
    state.relative = relative != NO;
    state.format.reset();
}

BOOL IsRelative(id self, SEL) {
    const std::lock_guard lock(statesLock);
    const auto found = States().find(self);
    return found != States().end() && found->second.relative ? YES : NO;
}

// The behaviour is a whole NSUInteger (1000, 1040), not a flag.
void SetBehavior(id self, SEL cmd, NSUInteger value) {
    Original<void (*)(id, SEL, NSUInteger)>(originalSetters.at(objc::SelectorName(cmd)))(self, cmd, value);
    Invalidate(self);
}

// Name lists are kept here, whatever their length, and applied to every
// ICU formatter made for this formatter.
void SetNames(id self, SEL cmd, id names) {
    const NameList* list = NameListOf(cmd);
    if (list == nullptr) return;
    const id copy = names == nullptr ? nullptr : Send<id>(names, Sel<"copy">());
    id old = nullptr;
    {
        const std::lock_guard lock(statesLock);
        State& state = States()[self];
        const auto kept = state.names.find(list->type);
        if (kept != state.names.end()) {
            old = kept->second;
            state.names.erase(kept);
        }
        if (copy != nullptr) state.names[list->type] = copy;
        state.format.reset();
    }
    Send<void>(old, Sel<"release">());
}

// The locale's own list, as the formatter writes it (GNUstep answers the
// short weekday names for the very short ones).
id IcuNames(id self, const NameList& list) {
    const std::string locale = FormatLocale(self);
    UErrorCode status = U_ZERO_ERROR;
    const Format format(udat_open(UDAT_DEFAULT, UDAT_DEFAULT, locale.c_str(), nullptr, 0, nullptr, 0, &status));
    if (U_FAILURE(status)) return nullptr;
    const int32_t count = udat_countSymbols(format.get(), list.type);
    const id names = Send<id>(CachedClass<"NSMutableArray">(), Sel<"array">());
    for (int32_t i = list.first; i < count; ++i) {
        std::u16string name(64, u'\0');
        status = U_ZERO_ERROR;
        int32_t length = udat_getSymbols(format.get(), list.type, i, reinterpret_cast<UChar*>(name.data()),
                                         static_cast<int32_t>(name.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            name.resize(static_cast<size_t>(length));
            status = U_ZERO_ERROR;
            length = udat_getSymbols(format.get(), list.type, i, reinterpret_cast<UChar*>(name.data()), length, &status);
        }
        if (U_FAILURE(status)) return nullptr;
        name.resize(static_cast<size_t>(length));
        Send<void(id)>(names, Sel<"addObject:">(), NewString(name));
    }
    return Send<id>(Send<id>(names, Sel<"copy">()), Sel<"autorelease">());
}

id Names(id self, SEL cmd) {
    const NameList* list = NameListOf(cmd);
    if (list != nullptr) {
        const std::lock_guard lock(statesLock);
        const auto found = States().find(self);
        if (found != States().end()) {
            const auto kept = found->second.names.find(list->type);
            if (kept != found->second.names.end()) {
                return Send<id>(Send<id>(kept->second, Sel<"retain">()), Sel<"autorelease">());
            }
        }
    }
    return list == nullptr ? Original<id (*)(id, SEL)>(originalGetters.at(objc::SelectorName(cmd)))(self, cmd)
                           : IcuNames(self, *list);
}

id LocalizedString(id self, SEL cmd, id date, NSUInteger dateStyle, NSUInteger timeStyle) {
    if (date == nullptr) return nullptr;
    return Original<id (*)(id, SEL, id, NSUInteger, NSUInteger)>(originalLocalized)(self, cmd, date, dateStyle,
                                                                                    timeStyle);
}

}  // namespace

size_t FormatterStatesKept() {
    const std::lock_guard lock(statesLock);
    return States().size();
}

void FormatterAnswers() {
    using namespace platform::objc;
    const Class formatter = CachedClass<"NSDateFormatter">();
    if (!FirstToComplete(formatter, "hostbindFormatterAnswers")) return;
    ReplaceGuarded<&StringFromDate>(formatter, Sel<"stringFromDate:">());
    ReplaceGuarded<&DateFromString>(formatter, Sel<"dateFromString:">());
    ReplaceGuarded<&SetLenient>(formatter, Sel<"setLenient:">());
    ReplaceGuarded<&IsLenient>(formatter, Sel<"isLenient">());
    ReplaceGuarded<&SetSymbol>(formatter, Sel<"setAMSymbol:">());
    ReplaceGuarded<&SetSymbol>(formatter, Sel<"setPMSymbol:">());
    originalAM = ReplaceUnguarded<&Symbol>(formatter, Sel<"AMSymbol">());
    originalPM = ReplaceUnguarded<&Symbol>(formatter, Sel<"PMSymbol">());
    MethodHooks<&Dealloc>::Install(formatter, Sel<"dealloc">(), false);
    originalSetFormat = ReplaceUnguarded<&SetDateFormat>(formatter, Sel<"setDateFormat:">());
    originalSetDateStyle = ReplaceUnguarded<&SetDateStyle>(formatter, Sel<"setDateStyle:">());
    originalSetTimeStyle = ReplaceUnguarded<&SetTimeStyle>(formatter, Sel<"setTimeStyle:">());
    originalSetLocale = ReplaceUnguarded<&SetLocale>(formatter, Sel<"setLocale:">());
    originalSetters["setTimeZone:"] = ReplaceMethod(formatter, Sel<"setTimeZone:">(), Imp<&SetObjectSetting>(),
                                                    MethodTypes<decltype(&SetObjectSetting)>());
    ReplaceGuarded<&SetCalendar>(formatter, Sel<"setCalendar:">());
    originalCalendar = ReplaceUnguarded<&CalendarOf>(formatter, Sel<"calendar">());
    ReplaceGuarded<&SetRelative>(formatter, Sel<"setDoesRelativeDateFormatting:">());
    ReplaceGuarded<&IsRelative>(formatter, Sel<"doesRelativeDateFormatting">());
    ReplaceGuarded<&SetKeptDate>(formatter, Sel<"setDefaultDate:">());
    ReplaceGuarded<&SetKeptDate>(formatter, Sel<"setTwoDigitStartDate:">());
    ReplaceGuarded<&SetKeptDate>(formatter, Sel<"setGregorianStartDate:">());
    ReplaceUnguarded<&KeptDateOf>(formatter, Sel<"defaultDate">());
    originalTwoDigitStart = ReplaceUnguarded<&KeptDateOf>(formatter, Sel<"twoDigitStartDate">());
    for (const char* name : {"setFormatterBehavior:"}) {
        originalSetters[name] = ReplaceMethod(formatter, sel_registerName(name), Imp<&SetBehavior>(),
                                              MethodTypes<decltype(&SetBehavior)>());
    }
    for (const NameList& list : kNameLists) {
        ReplaceMethod(formatter, sel_registerName(list.setter), Implementation<&SetNames>(),
                      MethodTypes<decltype(&SetNames)>());
        originalGetters[list.getter] =
            ReplaceMethod(formatter, sel_registerName(list.getter), Imp<&Names>(), MethodTypes<decltype(&Names)>());
    }
    originalGregorian = ReplaceUnguarded<&KeptDateOf>(formatter, Sel<"gregorianStartDate">());
    originalLocalized = ReplaceUnguarded<&LocalizedString>(object_getClass(AsId(formatter)),
                                                           Sel<"localizedStringFromDate:dateStyle:timeStyle:">());
}

}  // namespace platform::gnustep::completions
