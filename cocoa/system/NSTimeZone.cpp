/*
 * Finds time zones through messages to the platform class and answers questions about a zone
 * through messages to the wrapped object. Factories and shared zones come back as fresh wrappers,
 * so two wrappers may stand for the same zone and should be compared with IsEqual. The
 * process-wide settings, such as the default zone and the abbreviation dictionary, live in the
 * platform and not in this class. Queries come in two forms, one for a given date and one for the
 * present moment.
 */
#include "cocoa/system/NSTimeZone.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSLocale.h"
#include "cocoa/system/StringLists.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSInteger;

// The Cocoa:: prefix is needed: inside the class, the plain name would find this member and hide
// the namespace's template.
Class NSTimeZone::ClassRef() { return Cocoa::ClassRef<"NSTimeZone">(); }

NSTimeZone::NSTimeZone(const String& name)
    : NSObject(NewObject<::id(::id)>(ClassRef(), Sel<"initWithName:">(), Text(name).Get()), true) {}

Ref<NSTimeZone> NSTimeZone::CreateFromAbbreviation(const String& abbreviation) {
    return SendRetained<NSTimeZone, ::id(::id)>(ClassRef(), Sel<"timeZoneWithAbbreviation:">(),
                                                Text(abbreviation).Get());
}
Ref<NSTimeZone> NSTimeZone::CreateFromName(const String& name) {
    return SendRetained<NSTimeZone, ::id(::id)>(ClassRef(), Sel<"timeZoneWithName:">(), Text(name).Get());
}
Ref<NSTimeZone> NSTimeZone::LocalTimeZone() {
    return SendRetained<NSTimeZone, ::id>(ClassRef(), Sel<"localTimeZone">());
}
Ref<NSTimeZone> NSTimeZone::SystemTimeZone() {
    return SendRetained<NSTimeZone, ::id>(ClassRef(), Sel<"systemTimeZone">());
}
Ref<NSTimeZone> NSTimeZone::ResetSystemTimeZone() {
    // Makes the platform forget the system zone it has cached, so the next SystemTimeZone call
    // determines it afresh. Wrappers obtained earlier keep their old zone.
    Send<void>(ClassRef(), Sel<"resetSystemTimeZone">());
    return Ref<NSTimeZone>();
}
std::vector<String> NSTimeZone::KnownTimeZoneNames() {
    // The names are turned into framework strings inside the lambda, while the pool still keeps
    // the platform's temporary array alive.
    return platform::objc::WithPoolIfNone(
        [] { return lists::StringsOf(Send<::id>(ClassRef(), Sel<"knownTimeZoneNames">())); });
}

Ref<NSDictionary> NSTimeZone::AbbreviationDictionary() {
    return SendRetained<NSDictionary, ::id>(ClassRef(), Sel<"abbreviationDictionary">());
}
void NSTimeZone::AbbreviationDictionary(const Ref<NSDictionary>& value) {
    Send<void(::id)>(ClassRef(), Sel<"setAbbreviationDictionary:">(), Optional(value));
}
String NSTimeZone::DataVersion() { return SendString<::id>(ClassRef(), Sel<"timeZoneDataVersion">()); }
Ref<NSTimeZone> NSTimeZone::DefaultTimeZone() {
    return SendRetained<NSTimeZone, ::id>(ClassRef(), Sel<"defaultTimeZone">());
}
void NSTimeZone::DefaultTimeZone(const Ref<NSTimeZone>& value) {
    Send<void(::id)>(ClassRef(), Sel<"setDefaultTimeZone:">(), Optional(value));
}
Ref<NSTimeZone> NSTimeZone::DefaultTimeZone_() { return DefaultTimeZone(); }
void NSTimeZone::DefaultTimeZone_(const Ref<NSTimeZone>& value) {
    // Optional gives null for a Nil reference and for a wrapper of nil alike. Either leaves the
    // default zone as it was, whereas the public setter would pass nil on.
    if (Optional(value) == nullptr) return;
    DefaultTimeZone(value);
}

String NSTimeZone::AbbreviationForDate(const Ref<NSDate>& date) {
    // Past this test the date is neither Nil nor a wrapper of nil, so date->id() can be read
    // directly below.
    if (Optional(date) == nullptr) return String();
    return SendString<::id(::id)>(id(), Sel<"abbreviationForDate:">(), date->id());
}
double NSTimeZone::DSTOffsetForDate(const Ref<NSDate>& date) {
    // The 0 is also the answer for a date outside daylight-saving time, so callers who must tell
    // the two apart have to check the date themselves.
    if (Optional(date) == nullptr) return 0;
    return Send<double(::id)>(id(), Sel<"daylightSavingTimeOffsetForDate:">(), date->id());
}
bool NSTimeZone::IsDSTForDate(const Ref<NSDate>& date) {
    if (Optional(date) == nullptr) return false;
    return Send<BOOL(::id)>(id(), Sel<"isDaylightSavingTimeForDate:">(), date->id()) != NO;
}
bool NSTimeZone::IsEqual(const Ref<NSTimeZone>& other) {
    return Send<BOOL(::id)>(id(), Sel<"isEqualToTimeZone:">(), Optional(other)) != NO;
}
String NSTimeZone::LocalizedName(NSTimeZoneNameStyle style, const Ref<NSLocale>& locale) {
    return SendString<::id(NSInteger, ::id)>(id(), Sel<"localizedName:locale:">(), style, Optional(locale));
}
Ref<NSDate> NSTimeZone::NextDSTTransition() {
    // The two forms differ in how a missing transition shows: here the wrapper's id() is null,
    // while the form with a date returns Nil.
    return SendWrapped<NSDate, ::id>(id(), Sel<"nextDaylightSavingTimeTransition">());
}
Ref<NSDate> NSTimeZone::NextDSTTransition(const Ref<NSDate>& afterDate) {
    return SendRetained<NSDate, ::id(::id)>(id(), Sel<"nextDaylightSavingTimeTransitionAfterDate:">(),
                                            Optional(afterDate));
}
int64_t NSTimeZone::SecondsFromGMTForDate(const Ref<NSDate>& date) {
    return Send<NSInteger(::id)>(id(), Sel<"secondsFromGMTForDate:">(), Optional(date));
}

// The members without a date answer for the moment of the call, so two calls on either side of a
// transition can disagree.
String NSTimeZone::Abbreviation() { return SendString<::id>(id(), Sel<"abbreviation">()); }
String NSTimeZone::Description() { return SendString<::id>(id(), Sel<"description">()); }
double NSTimeZone::DSTOffset() { return Send<double>(id(), Sel<"daylightSavingTimeOffset">()); }
bool NSTimeZone::IsDST() { return Send<BOOL>(id(), Sel<"isDaylightSavingTime">()) != NO; }
String NSTimeZone::Name() { return SendString<::id>(id(), Sel<"name">()); }
// Positive east of GMT: a zone one hour ahead gives 3600, one five hours behind gives -18000.
// Daylight-saving time is included when in force.
int64_t NSTimeZone::SecondsFromGMT() { return Send<NSInteger>(id(), Sel<"secondsFromGMT">()); }

namespace {

// Runs during static initialization and ties the platform's class name to this wrapper type.
const bool kNSTimeZoneRegistered = RegisterWrapper<NSTimeZone>("NSTimeZone");

}  // namespace

}  // namespace Cocoa
