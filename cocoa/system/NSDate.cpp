/*
 * Creates Foundation dates and forwards questions about them as Objective-C messages; the wrapper
 * adds no state, so the moment lives in the platform object alone. Constructors and static makers
 * count seconds from a chosen starting point, while instance methods send to id(). Earlier and
 * later turn the platform's answer back into a wrapper the caller already has, through Pick.
 * Constants near the end run at static initialisation to register the wrapper class and the Date
 * conversion with the bridge.
 */
#include "cocoa/system/NSDate.h"

#include "bridge/Convert.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/system/NSLocale.h"

namespace Cocoa {

using framework::Ref;
using framework::String;

NSDate::NSDate() : NSObject(NewObject<::id>(CachedClass<"NSDate">(), Sel<"init">()), true) {}

// The conversion is an argument of the base constructor, so if it raises, no wrapper exists yet.
// Detach hands the converted object over, and true makes this wrapper its owner.
NSDate::NSDate(const Ref<framework::Date>& date) : NSObject(convert::DateObject(date).Detach(), true) {}

// A negative count gives a past moment: -60 is one minute ago.
NSDate::NSDate(double seconds)
    : NSObject(NewObject<::id(double)>(CachedClass<"NSDate">(), Sel<"initWithTimeIntervalSinceNow:">(), seconds), true) {}

NSDate::NSDate(double seconds, const Ref<NSDate>& since)
    : NSObject(NewObject<::id(double, ::id)>(CachedClass<"NSDate">(), Sel<"initWithTimeInterval:sinceDate:">(), seconds,
                                             Optional(since)),
               true) {}

Ref<NSDate> NSDate::DateSince(double seconds, const Ref<NSDate>& since) {
    // The selector arrived with 10.6, so the test has to come before the send; an older system
    // would raise on it.
    if (!Carbon::IsSnowLeopard()) return Ref<NSDate>();
    return SendRetained<NSDate, ::id(double, ::id)>(CachedClass<"NSDate">(), Sel<"dateWithTimeInterval:sinceDate:">(),
                                                    seconds, Optional(since));
}

Ref<NSDate> NSDate::DateSince1970(double seconds) {
    return SendRetained<NSDate, ::id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSince1970:">(),
                                              seconds);
}

Ref<NSDate> NSDate::DateSinceNow(double seconds) {
    return SendRetained<NSDate, ::id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSinceNow:">(), seconds);
}

// Foundation's reference date lies 978307200 seconds after the 1970 epoch, so
// DateSinceReference(0) and DateSince1970(978307200) name the same moment.
Ref<NSDate> NSDate::DateSinceReference(double seconds) {
    return SendRetained<NSDate, ::id(double)>(CachedClass<"NSDate">(),
                                              Sel<"dateWithTimeIntervalSinceReferenceDate:">(), seconds);
}

Ref<NSDate> NSDate::DistantFuture() {
    return SendRetained<NSDate, ::id>(CachedClass<"NSDate">(), Sel<"distantFuture">());
}

Ref<NSDate> NSDate::DistantPast() { return SendRetained<NSDate, ::id>(CachedClass<"NSDate">(), Sel<"distantPast">()); }

Ref<NSDate> NSDate::Now() { return SendWrapped<NSDate, ::id>(CachedClass<"NSDate">(), Sel<"date">()); }

// This date stays unchanged; the sum comes back as another date.
Ref<NSDate> NSDate::AddTimeInterval(double seconds) {
    if (!Carbon::IsSnowLeopard()) return Ref<NSDate>();
    return SendRetained<NSDate, ::id(double)>(id(), Sel<"dateByAddingTimeInterval:">(), seconds);
}

// -1 when this date is the earlier one, 0 when both are equal, 1 when it is the later one.
int64_t NSDate::Compare(const Ref<NSDate>& other) {
    return Send<platform::objc::NSInteger(::id)>(id(), Sel<"compare:">(), Optional(other));
}

String NSDate::Description(const Ref<NSLocale>& locale) {
    return SendString<::id(::id)>(id(), Sel<"descriptionWithLocale:">(), Optional(locale));
}

String NSDate::Description(const String& format, const Ref<NSTimeZone>& timeZone, const Ref<NSDictionary>& locale) {
    return SendString<::id(::id, ::id, ::id)>(id(), Sel<"descriptionWithCalendarFormat:timeZone:locale:">(),
                                              Text(format).Get(), Optional(timeZone), Optional(locale));
}

// Works by pointer identity, not by comparing moments: the platform answers with the receiver or
// the argument itself, so an answer that is not id() is taken to be `other`, without a further
// check.
Ref<NSDate> NSDate::Pick(::id answer, const Ref<NSDate>& other) {
    if (answer == nullptr) return Ref<NSDate>();
    // Needs this wrapper to be held by a shared pointer already; shared_from_this throws for one
    // on the stack.
    if (answer == id()) return Ref<NSDate>(std::static_pointer_cast<NSDate>(shared_from_this()));
    return other;
}

Ref<NSDate> NSDate::Earlier(const Ref<NSDate>& other) {
    return Pick(Send<::id(::id)>(id(), Sel<"earlierDate:">(), Optional(other)), other);
}

Ref<NSDate> NSDate::later(const Ref<NSDate>& other) {
    return Pick(Send<::id(::id)>(id(), Sel<"laterDate:">(), Optional(other)), other);
}

bool NSDate::IsEqual(const Ref<NSDate>& other) {
    return Send<BOOL(::id)>(id(), Sel<"isEqualToDate:">(), Optional(other)) != NO;
}

// Negative once the date has passed: -3600 for an hour ago.
double NSDate::TimeInterval() { return Send<double>(id(), Sel<"timeIntervalSinceNow">()); }

double NSDate::TimeInterval(const Ref<NSDate>& other) {
    return Send<double(::id)>(id(), Sel<"timeIntervalSinceDate:">(), Optional(other));
}

double NSDate::TimeIntervalSince1970() { return Send<double>(id(), Sel<"timeIntervalSince1970">()); }

double NSDate::TimeIntervalSinceReference() { return Send<double>(id(), Sel<"timeIntervalSinceReferenceDate">()); }

Ref<framework::Date> NSDate::DateValue() { return convert::DateOf(id()); }

// Goes through the virtual DateValue, so an override of that changes the variant as well.
framework::Variant NSDate::VariantValue() { return framework::Variant(DateValue()); }

namespace {

// Nothing reads the constant; it exists so that the registration runs during static
// initialisation.
const bool kNSDateRegistered = RegisterWrapper<NSDate>("NSDate");

// Takes the same path as the constructor from a Date, with ownership passed on by Detach.
Ref<NSObject> FromDate(const framework::Variant& v) {
    return framework::New<NSDate>(convert::DateObject(v.DateValue()).Detach(), true);
}

// The comma drops whatever the registration returns and stores true, which gives the call a place
// in an initialiser.
const bool kNSDateConversions = (RegisterVariantConversion(VariantKind::Date, &FromDate), true);

}  // namespace

}  // namespace Cocoa
