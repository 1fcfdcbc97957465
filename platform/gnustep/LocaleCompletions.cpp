// NSLocale: canonical identifiers, display names of currencies, countries
// and calendars, and the calendar of a locale that names none, which
// GNUstep gets wrong, from ICU.
#include <unicode/ucurr.h>
#include <unicode/uloc.h>

#include <string>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/IcuCalendar.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

extern "C" id const NSLocaleCurrencyCode;
extern "C" id const NSLocaleCountryCode;
extern "C" id const NSLocaleCalendar;
extern "C" id const NSLocaleCalendarIdentifier;

namespace platform::gnustep::completions {

namespace {

using objc::Sel;
using objc::Send;

id Autoreleased(id owned) { return Send<id>(owned, Sel<"autorelease">()); }

// ICU's canonical form: a language tag ("en-us") is read as one, any other
// identifier ("en_us", "de_DE@calendar=gregorian") canonicalised.
id CanonicalLocaleIdentifier(id, SEL, id string) {
    if (string == nullptr) return nullptr;
    const std::string text = icu::Utf8Of(string);
    char canonical[ULOC_FULLNAME_CAPACITY + ULOC_KEYWORD_AND_VALUES_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    if (text.find('-') != std::string::npos && text.find('_') == std::string::npos &&
        text.find('@') == std::string::npos) {
        char fromTag[sizeof canonical] = {};
        int32_t parsed = 0;
        uloc_forLanguageTag(text.c_str(), fromTag, sizeof fromTag, &parsed, &status);
        if (U_SUCCESS(status)) uloc_canonicalize(fromTag, canonical, sizeof canonical, &status);
    } else {
        uloc_canonicalize(text.c_str(), canonical, sizeof canonical, &status);
    }
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return string;
    return Autoreleased(Send<id(const char*)>(Send<id>(objc::CachedClass<"NSString">(), Sel<"alloc">()),
                                              Sel<"initWithUTF8String:">(), canonical));
}

IMP originalDisplayName = nullptr;

bool SameKey(id key, id constant) {
    return key != nullptr && constant != nullptr && Send<BOOL(id)>(key, Sel<"isEqualToString:">(), constant) != NO;
}

// The names of currencies, countries and calendars in the locale's
// language; GNUstep answered nil or "" for them.
id DisplayNameForKeyValue(id self, SEL cmd, id key, id value) {
    const bool currency = SameKey(key, NSLocaleCurrencyCode);
    const bool country = SameKey(key, NSLocaleCountryCode);
    const bool calendar = SameKey(key, NSLocaleCalendar);
    if ((!currency && !country && !calendar) || value == nullptr ||
        Send<BOOL(Class)>(value, Sel<"isKindOfClass:">(), objc::CachedClass<"NSString">()) == NO) {
        return Original<id (*)(id, SEL, id, id)>(originalDisplayName)(self, cmd, key, value);
    }
    const std::string locale = icu::LocaleNameOf(self);
    const std::string text = icu::Utf8Of(value);
    UChar name[256] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    if (currency) {
        const std::u16string code(text.begin(), text.end());
        if (code.size() != 3) return nullptr;
        UBool choice = false;
        const UChar* found = ucurr_getName(reinterpret_cast<const UChar*>(code.c_str()), locale.c_str(),
                                           UCURR_LONG_NAME, &choice, &length, &status);
        // ICU answers the code itself for a currency it does not know.
        if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || found == nullptr) return nullptr;
        return Autoreleased(icu::NewStringFromUtf16(found, length));
    }
    if (country) {
        length = uloc_getDisplayCountry(("und_" + text).c_str(), locale.c_str(), name, 256, &status);
    } else {
        length = uloc_getDisplayKeywordValue(("und@calendar=" + text).c_str(), "calendar", locale.c_str(), name, 256,
                                             &status);
    }
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0) return nullptr;
    return Autoreleased(icu::NewStringFromUtf16(name, length));
}

IMP originalObjectForKey = nullptr;

// A locale that names no calendar ("th_TH") has the one ICU picks for it
// (Buddhist in Thailand, Persian in Iran); GNUstep answered no identifier
// and a Gregorian calendar. A calendar the locale names is GNUstep's own.
id ObjectForKey(id self, SEL cmd, id key) {
    const bool identifier = SameKey(key, NSLocaleCalendarIdentifier);
    const auto original = [&] { return Original<id (*)(id, SEL, id)>(originalObjectForKey)(self, cmd, key); };
    if (!identifier && !SameKey(key, NSLocaleCalendar)) return original();
    const std::string locale = icu::LocaleNameOf(self);
    char named[ULOC_KEYWORDS_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    if (uloc_getKeywordValue(locale.c_str(), "calendar", named, sizeof named, &status) > 0) return original();
    const std::string type = icu::CalendarTypeOfLocale(locale);
    const id text = Send<id(const char*)>(objc::CachedClass<"NSString">(), Sel<"stringWithUTF8String:">(), type.c_str());
    if (identifier) return text;
    const id calendar = Send<id(id)>(Send<id>(objc::CachedClass<"NSCalendar">(), Sel<"alloc">()),
                                     Sel<"initWithCalendarIdentifier:">(), text);
    if (calendar == nullptr) return original();
    Send<void(id)>(calendar, Sel<"setLocale:">(), self);
    return Autoreleased(calendar);
}

}  // namespace

void LocaleAnswers() {
    using namespace platform::objc;
    const Class locale = CachedClass<"NSLocale">();
    if (!FirstToComplete(locale, "hostbindLocaleAnswers")) return;
    ReplaceGuarded<&CanonicalLocaleIdentifier>(object_getClass(AsId(locale)),
                                               Sel<"canonicalLocaleIdentifierFromString:">());
    originalDisplayName = ReplaceGuarded<&DisplayNameForKeyValue>(locale, Sel<"displayNameForKey:value:">());
    originalObjectForKey = ReplaceGuarded<&ObjectForKey>(locale, Sel<"objectForKey:">());
}

}  // namespace platform::gnustep::completions
