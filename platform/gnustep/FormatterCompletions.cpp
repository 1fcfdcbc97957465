// NSDateFormatter: formatting and reading through one ICU formatter per
// platform formatter, made again only when a setting changes. GNUstep's own
// road mixes its 10.0 letters with ICU's, reads leniently ("2000-02-30" is
// 1 March), accepts trailing text, leaves an older pattern in force after a
// style is set, loses name lists at the next change and refuses seven
// weekday names; the 10.0 behaviour formats and reads with the calendar
// format of NSCalendarDate, as it did.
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

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/IcuCalendar.h"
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

// What the completions keep of one platform formatter.
struct State {
    Format format;                              // null: to be made from the settings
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
    // GNUstep keeps this flag in its date style, so that the next style
    // clears it, and formats as if it were not set.
    bool relative = false;
};

// The table outlives static destruction: a formatter may go after it.
template <class T>
class NoDestroy {
public:
    NoDestroy() { ::new (static_cast<void*>(storage_)) T(); }
    T& Get() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

std::mutex statesLock;
std::unordered_map<id, State>& States() {
    static NoDestroy<std::unordered_map<id, State>> states;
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

std::string FormatLocale(id self) {
    const id calendar = Send<id>(self, Sel<"calendar">());
    return icu::WithCalendar(
        icu::LocaleNameOf(Send<id>(self, Sel<"locale">())),
        icu::Utf8Of(calendar == nullptr ? nullptr : Send<id>(calendar, Sel<"calendarIdentifier">())));
}

std::u16string ZoneName(id self) {
    const id zone = Send<id>(self, Sel<"timeZone">());
    return icu::Utf16Of(zone == nullptr ? nullptr : Send<id>(zone, Sel<"name">()));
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
    UChar pattern[512];
    const int32_t length = udat_toPattern(format.get(), false, pattern, 512, &status);
    return U_FAILURE(status) ? std::u16string() : std::u16string(reinterpret_cast<char16_t*>(pattern), length);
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

// ICU's relative formatter of the date and time styles ("today",
// "yesterday" in the locale's language, the style's date on other days).
Format MakeRelative(id self, const std::string& locale, const std::u16string& zone) {
    const UDateFormatStyle date = IcuStyle(Send<NSUInteger>(self, Sel<"dateStyle">()));
    if (date == UDAT_NONE) return nullptr;
    const UDateFormatStyle time = IcuStyle(Send<NSUInteger>(self, Sel<"timeStyle">()));
    UErrorCode status = U_ZERO_ERROR;
    Format format(udat_open(time, static_cast<UDateFormatStyle>(date | UDAT_RELATIVE), locale.c_str(),
                            zone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.data()),
                            static_cast<int32_t>(zone.size()), nullptr, 0, &status));
    if (U_FAILURE(status)) return nullptr;
    return format;
}

// Makes the ICU formatter of the settings now in force.
Format Make(id self, const State& state) {
    const std::u16string pattern = icu::Utf16Of(Send<id>(self, Sel<"dateFormat">()));
    if (pattern.empty()) return nullptr;
    const std::string locale = FormatLocale(self);
    const std::u16string zone = ZoneName(self);
    UErrorCode status = U_ZERO_ERROR;
    // Relative formatting applies to the styles, not to a pattern of one's own.
    Format format = state.relative && state.styleInForce ? MakeRelative(self, locale, zone) : nullptr;
    if (!format) {
        format.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(),
                               zone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.data()),
                               static_cast<int32_t>(zone.size()), reinterpret_cast<const UChar*>(pattern.data()),
                               static_cast<int32_t>(pattern.size()), &status));
    }
    if (U_FAILURE(status)) return nullptr;
    udat_setLenient(format.get(), state.lenient);
    // A relative formatter takes neither a two-digit start nor other
    // names: ICU refuses them (status left failed, nothing changed).
    if (state.twoDigitStart != nullptr) {
        udat_set2DigitYearStart(format.get(), Send<double>(state.twoDigitStart, Sel<"timeIntervalSince1970">()) * 1000.0,
                                &status);
    }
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
    return format;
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
        for (const NameList& list : kNameLists) {
            const auto kept = state.names.find(list.type);
            if (kept != state.names.end()) ApplyNames(state.format.get(), list.type, list.first, kept->second);
        }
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
    if (!WithFormat(self, [&](UDateFormat* format, const State&) {
            UChar buffer[256];
            UErrorCode status = U_ZERO_ERROR;
            int32_t length = udat_format(format, millis, buffer, 256, nullptr, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                text.resize(static_cast<size_t>(length));
                status = U_ZERO_ERROR;
                udat_format(format, millis, reinterpret_cast<UChar*>(text.data()), length, nullptr, &status);
            } else if (U_SUCCESS(status)) {
                text.assign(reinterpret_cast<char16_t*>(buffer), static_cast<size_t>(length));
            }
        })) {
        return NewString(std::u16string());
    }
    return NewString(text);
}

// A text is read only when all of it is read.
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
        UErrorCode status = U_ZERO_ERROR;
        int32_t position = 0;
        if (state.defaultDate == nullptr) {
            millis = udat_parse(format, reinterpret_cast<const UChar*>(text.data()),
                                static_cast<int32_t>(text.size()), &position, &status);
        } else {
            // A calendar set to the default date before the text is read
            // keeps its fields where the text has none.
            const icu::Calendar calendar(ucal_clone(udat_getCalendar(format), &status));
            if (U_FAILURE(status)) return;
            ucal_setMillis(calendar.get(), Send<double>(state.defaultDate, Sel<"timeIntervalSince1970">()) * 1000.0,
                           &status);
            udat_parseCalendar(format, calendar.get(), reinterpret_cast<const UChar*>(text.data()),
                               static_cast<int32_t>(text.size()), &position, &status);
            millis = ucal_getMillis(calendar.get(), &status);
        }
        parsed = U_SUCCESS(status) && position == static_cast<int32_t>(text.size());
    });
    if (!parsed || !std::isfinite(millis)) return nullptr;
    return Send<id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSince1970:">(), millis / 1000.0);
}

// --- settings ---

IMP originalInit = nullptr;
IMP originalSetFormat = nullptr;
IMP originalSetDateStyle = nullptr;
IMP originalSetTimeStyle = nullptr;
IMP originalSetLocale = nullptr;
IMP originalGregorian = nullptr;
IMP originalLocalized = nullptr;
std::map<std::string, IMP> originalSetters;  // the other settings, by selector name
std::map<std::string, IMP> originalGetters;  // the name lists, by selector name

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

// A new formatter starts without state: one that lived at the same address
// before left its state behind. (GNUstep's dealloc cannot be wrapped here:
// in a process with more than one copy of this library its super call comes
// back into the wrapper.)
void Forget(id self) {
    std::map<UDateFormatSymbolType, id> names;
    id kept[4] = {nullptr, nullptr, nullptr, nullptr};
    {
        const std::lock_guard lock(statesLock);
        const auto found = States().find(self);
        if (found == States().end()) return;
        names.swap(found->second.names);
        kept[0] = found->second.am;
        kept[1] = found->second.pm;
        kept[2] = found->second.defaultDate;
        kept[3] = found->second.twoDigitStart;
        States().erase(found);
    }
    for (auto& [type, list] : names) Send<void>(list, Sel<"release">());
    for (const id object : kept) Send<void>(object, Sel<"release">());
}

id Init(id self, SEL cmd) {
    Forget(self);
    return Original<id (*)(id, SEL)>(originalInit)(self, cmd);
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

// The default date and the two-digit start are kept here (retained).
id& KeptDate(State& state, SEL cmd) {
    return cmd == Sel<"setDefaultDate:">() || cmd == Sel<"defaultDate">() ? state.defaultDate : state.twoDigitStart;
}

void SetKeptDate(id self, SEL cmd, id date) {
    const id retained = Send<id>(date, Sel<"retain">());
    id old = nullptr;
    {
        const std::lock_guard lock(statesLock);
        State& state = States()[self];
        id& kept = KeptDate(state, cmd);
        old = kept;
        kept = retained;
        state.format.reset();
    }
    Send<void>(old, Sel<"release">());
}

IMP originalTwoDigitStart = nullptr;

id KeptDateOf(id self, SEL cmd) {
    {
        const std::lock_guard lock(statesLock);
        const auto found = States().find(self);
        const id kept = found == States().end() ? nullptr : KeptDate(found->second, cmd);
        if (kept != nullptr) return Send<id>(Send<id>(kept, Sel<"retain">()), Sel<"autorelease">());
    }
    if (cmd == Sel<"defaultDate">()) return nullptr;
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

// GNUstep answers nil; ICU's calendars change to the Gregorian rules on
// 1582-10-15.
id GregorianStartDate(id self, SEL cmd) {
    if (const id date = Original<id (*)(id, SEL)>(originalGregorian)(self, cmd)) return date;
    return Send<id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSince1970:">(), -12219292800.0);
}

id LocalizedString(id self, SEL cmd, id date, NSUInteger dateStyle, NSUInteger timeStyle) {
    if (date == nullptr) return nullptr;
    return Original<id (*)(id, SEL, id, NSUInteger, NSUInteger)>(originalLocalized)(self, cmd, date, dateStyle,
                                                                                    timeStyle);
}

}  // namespace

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
    originalInit = ReplaceUnguarded<&Init>(formatter, Sel<"init">());
    originalSetFormat = ReplaceUnguarded<&SetDateFormat>(formatter, Sel<"setDateFormat:">());
    originalSetDateStyle = ReplaceUnguarded<&SetDateStyle>(formatter, Sel<"setDateStyle:">());
    originalSetTimeStyle = ReplaceUnguarded<&SetTimeStyle>(formatter, Sel<"setTimeStyle:">());
    originalSetLocale = ReplaceUnguarded<&SetLocale>(formatter, Sel<"setLocale:">());
    for (const char* name : {"setTimeZone:", "setCalendar:"}) {
        originalSetters[name] = ReplaceMethod(formatter, sel_registerName(name), AsImp(&SetObjectSetting),
                                              MethodTypes<decltype(&SetObjectSetting)>());
    }
    ReplaceGuarded<&SetRelative>(formatter, Sel<"setDoesRelativeDateFormatting:">());
    ReplaceGuarded<&IsRelative>(formatter, Sel<"doesRelativeDateFormatting">());
    ReplaceGuarded<&SetKeptDate>(formatter, Sel<"setDefaultDate:">());
    ReplaceGuarded<&SetKeptDate>(formatter, Sel<"setTwoDigitStartDate:">());
    ReplaceUnguarded<&KeptDateOf>(formatter, Sel<"defaultDate">());
    originalTwoDigitStart = ReplaceUnguarded<&KeptDateOf>(formatter, Sel<"twoDigitStartDate">());
    for (const char* name : {"setFormatterBehavior:"}) {
        originalSetters[name] = ReplaceMethod(formatter, sel_registerName(name), AsImp(&SetBehavior),
                                              MethodTypes<decltype(&SetBehavior)>());
    }
    for (const NameList& list : kNameLists) {
        ReplaceMethod(formatter, sel_registerName(list.setter), Implementation<&SetNames>(),
                      MethodTypes<decltype(&SetNames)>());
        originalGetters[list.getter] =
            ReplaceMethod(formatter, sel_registerName(list.getter), AsImp(&Names), MethodTypes<decltype(&Names)>());
    }
    originalGregorian = ReplaceUnguarded<&GregorianStartDate>(formatter, Sel<"gregorianStartDate">());
    originalLocalized = ReplaceUnguarded<&LocalizedString>(object_getClass(AsId(formatter)),
                                                           Sel<"localizedStringFromDate:dateStyle:timeStyle:">());
}

}  // namespace platform::gnustep::completions
