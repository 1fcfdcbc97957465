// Wrapper of Foundation's locales: the shared locales, locales by
// identifier, the platform's identifier lists and conversions, look-ups by
// key, writing directions, and the names of the locale keys and calendar
// identifiers (the values of the platform's exported constants).
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "cocoa/system/NSTimeZone.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSDictionary;

class NSLocale : public NSObject {
public:
    // The platform's language-direction value, unchanged.
    using NSLocaleLanguageDirection = uint32_t;

    NSLocale(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // "initWithLocaleIdentifier:" on a new locale, adopted.
    explicit NSLocale(const framework::String& identifier);

    // New wrappers at every call; Nil for a nil answer.
    static framework::Ref<NSLocale> AutoupdatingCurrentLocale();
    static framework::Ref<NSLocale> CurrentLocale();
    static framework::Ref<NSLocale> SystemLocale();

    // The platform's lists; empty (never absent) for a nil answer.
    static std::vector<framework::String> AvailableLocaleIdentifiers();
    static std::vector<framework::String> CommonISOCurrencyCodes();
    static std::vector<framework::String> ISOCountryCodes();
    static std::vector<framework::String> ISOCurrencyCodes();
    static std::vector<framework::String> ISOLanguageCodes();
    static std::vector<framework::String> PreferredLanguages();

    static framework::String CanonicalLocaleIdentifier(const framework::String& identifier);
    static NSLocaleLanguageDirection CharacterDirection(const framework::String& language);
    static NSLocaleLanguageDirection LineDirection(const framework::String& language);
    static framework::Ref<NSDictionary> Components(const framework::String& identifier);
    // A Nil dictionary passes nil.
    static framework::String LocaleID(const framework::Ref<NSDictionary>& components);
    static framework::String LocaleIDFromWindowsLocaleCode(uint32_t code);
    static uint32_t WindowsLocaleCodeFromLocaleID(const framework::String& identifier);

    // The value goes as the raw pointer given.
    virtual framework::String DisplayName(const framework::String& key, ::id value);
    virtual framework::String LocaleIdentifier();
    // The platform's pointer: neither wrapped nor retained.
    virtual ::id LocaleObject(const framework::String& key);

    // The texts of the exported constants of these names ("" when no
    // searched framework exports one), read at every call.
    static framework::String NSBuddhistCalendar();
    static framework::String NSChineseCalendar();
    static framework::String NSGregorianCalendar();
    static framework::String NSHebrewCalendar();
    static framework::String NSIndianCalendar();
    static framework::String NSIslamicCalendar();
    static framework::String NSIslamicCivilCalendar();
    static framework::String NSISO8601Calendar();
    static framework::String NSJapaneseCalendar();
    static framework::String NSPersianCalendar();
    static framework::String NSRepublicOfChinaCalendar();
    static framework::String NSLocaleAlternateQuotationBeginDelimiterKey();
    static framework::String NSLocaleAlternateQuotationEndDelimiterKey();
    static framework::String NSLocaleCalendar();
    static framework::String NSLocaleCollationIdentifier();
    static framework::String NSLocaleCollatorIdentifier();
    static framework::String NSLocaleCountryCode();
    static framework::String NSLocaleCurrencyCode();
    static framework::String NSLocaleCurrencySymbol();
    static framework::String NSLocaleDecimalSeparator();
    static framework::String NSLocaleExemplarCharacterSet();
    static framework::String NSLocaleGroupingSeparator();
    static framework::String NSLocaleIdentifier();
    static framework::String NSLocaleLanguageCode();
    static framework::String NSLocaleMeasurementSystem();
    static framework::String NSLocaleQuotationBeginDelimiterKey();
    static framework::String NSLocaleQuotationEndDelimiterKey();
    static framework::String NSLocaleScriptCode();
    static framework::String NSLocaleUsesMetricSystem();
    static framework::String NSLocaleVariantCode();

private:
    // The class "NSLocale", looked up once (a failed look-up stays failed).
    static Class ClassRef();
};

}  // namespace Cocoa
