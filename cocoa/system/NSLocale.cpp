/*
 * Gives access to platform locales in three ways: messages to the class for shared locales, lists
 * and identifier conversions; messages to one locale for its own values; and look-ups of exported
 * constants by symbol name. The constants supply the keys that LocaleObject and DisplayName
 * expect, and the names of calendars. Answers are converted to text, copied into vectors or
 * wrapped with their own reference, except for LocaleObject, which hands out the platform's
 * pointer as it is.
 */
#include "cocoa/system/NSLocale.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/system/StringLists.h"
#include "corefoundation/FrameworkLoading.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

// The Cocoa:: prefix is required: inside the class the plain name finds this member first and
// hides the namespace's template.
Class NSLocale::ClassRef() { return Cocoa::ClassRef<"NSLocale">(); }

// The string made by Text is destroyed only after the whole initializer expression, so it is still
// alive while the platform reads it. The true then adopts the new locale's reference.
NSLocale::NSLocale(const String& identifier)
    : NSObject(
          NewObject<::id(::id)>(ClassRef(), Sel<"initWithLocaleIdentifier:">(), Text(identifier).Get()),
          true) {}

// The class method's answer is not owned by the caller, so the wrapper takes a reference. Without
// it the locale could vanish when the surrounding pool drains.
Ref<NSLocale> NSLocale::AutoupdatingCurrentLocale() {
    return SendRetained<NSLocale, ::id>(ClassRef(), Sel<"autoupdatingCurrentLocale">());
}
Ref<NSLocale> NSLocale::CurrentLocale() { return SendRetained<NSLocale, ::id>(ClassRef(), Sel<"currentLocale">()); }
Ref<NSLocale> NSLocale::SystemLocale() { return SendRetained<NSLocale, ::id>(ClassRef(), Sel<"systemLocale">()); }

namespace {

// The selector is a template argument because Sel needs its name at compile time; one body can
// thus serve all the list methods below.
template <platform::objc::Name Selector>
std::vector<String> ListOf(Class cls) {
    // The conversion to strings runs inside the pool, since the platform's array may be freed when
    // that pool ends. What leaves is a vector of the program's own strings.
    return platform::objc::WithPoolIfNone([&] { return lists::StringsOf(Send<::id>(cls, Sel<Selector>())); });
}

}  // namespace

// The class is passed in because ListOf is a free function and ClassRef is private to NSLocale.
std::vector<String> NSLocale::AvailableLocaleIdentifiers() { return ListOf<"availableLocaleIdentifiers">(ClassRef()); }
std::vector<String> NSLocale::CommonISOCurrencyCodes() { return ListOf<"commonISOCurrencyCodes">(ClassRef()); }
std::vector<String> NSLocale::ISOCountryCodes() { return ListOf<"ISOCountryCodes">(ClassRef()); }
std::vector<String> NSLocale::ISOCurrencyCodes() { return ListOf<"ISOCurrencyCodes">(ClassRef()); }
std::vector<String> NSLocale::ISOLanguageCodes() { return ListOf<"ISOLanguageCodes">(ClassRef()); }
std::vector<String> NSLocale::PreferredLanguages() { return ListOf<"preferredLanguages">(ClassRef()); }

// The identifier is only rewritten as text; no locale object is made.
String NSLocale::CanonicalLocaleIdentifier(const String& identifier) {
    return SendString<::id(::id)>(ClassRef(), Sel<"canonicalLocaleIdentifierFromString:">(), Text(identifier).Get());
}

NSLocale::NSLocaleLanguageDirection NSLocale::CharacterDirection(const String& language) {
    // NSUInteger is 64 bits wide on 64-bit systems while the public type has 32, so the answer is
    // narrowed explicitly. The small direction values fit: 2 stays 2.
    return Low32(Send<NSUInteger(::id)>(ClassRef(), Sel<"characterDirectionForLanguage:">(), Text(language).Get()));
}

NSLocale::NSLocaleLanguageDirection NSLocale::LineDirection(const String& language) {
    return Low32(Send<NSUInteger(::id)>(ClassRef(), Sel<"lineDirectionForLanguage:">(), Text(language).Get()));
}

// Splits an identifier into a dictionary that LocaleID can join again. For "en_US" it holds "en"
// under the text of NSLocaleLanguageCode() and "US" under that of NSLocaleCountryCode().
Ref<NSDictionary> NSLocale::Components(const String& identifier) {
    return SendRetained<NSDictionary, ::id(::id)>(ClassRef(), Sel<"componentsFromLocaleIdentifier:">(),
                                                  Text(identifier).Get());
}

String NSLocale::LocaleID(const Ref<NSDictionary>& components) {
    return SendString<::id(::id)>(ClassRef(), Sel<"localeIdentifierFromComponents:">(), Optional(components));
}

// The platform method takes a 32-bit code, so it is sent as uint32_t and not widened to NSUInteger
// as option arguments elsewhere are. For example, 1033 is the Windows code for US English.
String NSLocale::LocaleIDFromWindowsLocaleCode(uint32_t code) {
    return SendString<::id(uint32_t)>(ClassRef(), Sel<"localeIdentifierFromWindowsLocaleCode:">(), code);
}

// The opposite direction to the method above; the answer is 32 bits wide already, so it needs no
// narrowing.
uint32_t NSLocale::WindowsLocaleCodeFromLocaleID(const String& identifier) {
    return Send<uint32_t(::id)>(ClassRef(), Sel<"windowsLocaleCodeFromLocaleIdentifier:">(), Text(identifier).Get());
}

// The value must suit the key: with the text of NSLocaleCountryCode() as key, it is a platform
// string such as "US". The caller keeps it alive during the call.
String NSLocale::DisplayName(const String& key, ::id value) {
    return SendString<::id(::id, ::id)>(id(), Sel<"displayNameForKey:value:">(), Text(key).Get(), value);
}

// This is the identifier of the wrapped locale, whereas NSLocaleIdentifier() below gives the key
// under which LocaleObject finds it.
String NSLocale::LocaleIdentifier() { return SendString<::id>(id(), Sel<"localeIdentifier">()); }

::id NSLocale::LocaleObject(const String& key) {
    return Send<::id(::id)>(id(), Sel<"objectForKey:">(), Text(key).Get());
}

// A constant's text need not equal its symbol name: NSGregorianCalendar, for one, holds
// "gregorian". Callers should pass on the returned text and not spell out the name themselves.
String NSLocale::NSBuddhistCalendar() { return StringConstant("NSBuddhistCalendar"); }
String NSLocale::NSChineseCalendar() { return StringConstant("NSChineseCalendar"); }
String NSLocale::NSGregorianCalendar() { return StringConstant("NSGregorianCalendar"); }
String NSLocale::NSHebrewCalendar() { return StringConstant("NSHebrewCalendar"); }
String NSLocale::NSIndianCalendar() { return StringConstant("NSIndianCalendar"); }
String NSLocale::NSIslamicCalendar() { return StringConstant("NSIslamicCalendar"); }
String NSLocale::NSIslamicCivilCalendar() { return StringConstant("NSIslamicCivilCalendar"); }
String NSLocale::NSISO8601Calendar() { return StringConstant("NSISO8601Calendar"); }
String NSLocale::NSJapaneseCalendar() { return StringConstant("NSJapaneseCalendar"); }
String NSLocale::NSPersianCalendar() { return StringConstant("NSPersianCalendar"); }
String NSLocale::NSRepublicOfChinaCalendar() { return StringConstant("NSRepublicOfChinaCalendar"); }
// From here on the constants are keys for locale look-ups, not calendar identifiers.
String NSLocale::NSLocaleAlternateQuotationBeginDelimiterKey() {
    return StringConstant("NSLocaleAlternateQuotationBeginDelimiterKey");
}
String NSLocale::NSLocaleAlternateQuotationEndDelimiterKey() {
    return StringConstant("NSLocaleAlternateQuotationEndDelimiterKey");
}
// The object found under this key is a calendar, not a string, so its pointer must not be read as
// text.
String NSLocale::NSLocaleCalendar() { return StringConstant("NSLocaleCalendar"); }
String NSLocale::NSLocaleCollationIdentifier() { return StringConstant("NSLocaleCollationIdentifier"); }
String NSLocale::NSLocaleCollatorIdentifier() { return StringConstant("NSLocaleCollatorIdentifier"); }
String NSLocale::NSLocaleCountryCode() { return StringConstant("NSLocaleCountryCode"); }
String NSLocale::NSLocaleCurrencyCode() { return StringConstant("NSLocaleCurrencyCode"); }
String NSLocale::NSLocaleCurrencySymbol() { return StringConstant("NSLocaleCurrencySymbol"); }
String NSLocale::NSLocaleDecimalSeparator() { return StringConstant("NSLocaleDecimalSeparator"); }
String NSLocale::NSLocaleExemplarCharacterSet() { return StringConstant("NSLocaleExemplarCharacterSet"); }
String NSLocale::NSLocaleGroupingSeparator() { return StringConstant("NSLocaleGroupingSeparator"); }
String NSLocale::NSLocaleIdentifier() { return StringConstant("NSLocaleIdentifier"); }
String NSLocale::NSLocaleLanguageCode() { return StringConstant("NSLocaleLanguageCode"); }
String NSLocale::NSLocaleMeasurementSystem() { return StringConstant("NSLocaleMeasurementSystem"); }
String NSLocale::NSLocaleQuotationBeginDelimiterKey() { return StringConstant("NSLocaleQuotationBeginDelimiterKey"); }
String NSLocale::NSLocaleQuotationEndDelimiterKey() { return StringConstant("NSLocaleQuotationEndDelimiterKey"); }
String NSLocale::NSLocaleScriptCode() { return StringConstant("NSLocaleScriptCode"); }
// The object under this key is a number holding a truth value. A non-null pointer from
// LocaleObject does not mean true; the number itself has to be read.
String NSLocale::NSLocaleUsesMetricSystem() { return StringConstant("NSLocaleUsesMetricSystem"); }
String NSLocale::NSLocaleVariantCode() { return StringConstant("NSLocaleVariantCode"); }

}  // namespace Cocoa
