/*
 * Turns typed reads and writes by key into messages to the platform's defaults object that the
 * wrapper holds. Numbers and booleans travel as plain C values; object answers are wrapped, some
 * by SendWrapped and some through the object factory. The setters for arrays, data, dictionaries
 * and strings all pass through the ObjectValue setter, whose nil test serves them too, while URLs
 * have a message of their own. Apart from the one standard wrapper nothing is cached here, so each
 * read asks the platform again.
 */
#include "cocoa/system/NSUserDefaults.h"

#include <exception>
#include <mutex>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSString.h"
#include "corefoundation/Once.h"
#include "framework/core/Immortal.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSInteger;

Ref<NSUserDefaults> NSUserDefaults::StandardUserDefaults() {
    // Made once, by the first call; when that call raises, it passes the
    // exception on and every later call answers Nil.
    static framework::Immortal<Ref<NSUserDefaults>> standard;
    static std::once_flag once;
    // The flag and the slot belong together: callers racing for the first call wait for one
    // computation and then share its wrapper.
    return CoreFoundation::detail::ComputeOnce(once, standard.Get(), [] {
        return SendWrapped<NSUserDefaults, ::id>(Cocoa::ClassRef<"NSUserDefaults">(), Sel<"standardUserDefaults">());
    });
}

// The platform answers nil for a missing key and also for a value that is not an array, so the two
// cases look alike to the caller.
Ref<NSArray> NSUserDefaults::ArrayValue(const String& key) {
    return SendWrapped<NSArray, ::id(::id)>(id(), Sel<"arrayForKey:">(), Text(key).Get());
}
// Since ObjectValue ignores Nil, passing Nil keeps the stored array; clearing a key takes Remove.
void NSUserDefaults::ArrayValue(const String& key, const Ref<NSArray>& value) { ObjectValue(key, value); }
// A key with neither a value nor a registered fallback reads as False, just like a stored False.
// ObjectValue can tell the two apart.
bool NSUserDefaults::BooleanValue(const String& key) {
    return Send<BOOL(::id)>(id(), Sel<"boolForKey:">(), Text(key).Get()) != NO;
}
void NSUserDefaults::BooleanValue(const String& key, bool value) {
    Send<void(BOOL, ::id)>(id(), Sel<"setBool:forKey:">(), value ? YES : NO, Text(key).Get());
}
Ref<NSData> NSUserDefaults::DataValue(const String& key) {
    return SendWrapped<NSData, ::id(::id)>(id(), Sel<"dataForKey:">(), Text(key).Get());
}
void NSUserDefaults::DataValue(const String& key, const Ref<NSData>& value) { ObjectValue(key, value); }
Ref<NSDictionary> NSUserDefaults::DictionaryValue(const String& key) {
    return SendWrapped<NSDictionary, ::id(::id)>(id(), Sel<"dictionaryForKey:">(), Text(key).Get());
}
void NSUserDefaults::DictionaryValue(const String& key, const Ref<NSDictionary>& value) { ObjectValue(key, value); }
double NSUserDefaults::DoubleValue(const String& key) {
    return Send<double(::id)>(id(), Sel<"doubleForKey:">(), Text(key).Get());
}
void NSUserDefaults::DoubleValue(const String& key, double value) {
    Send<void(double, ::id)>(id(), Sel<"setDouble:forKey:">(), value, Text(key).Get());
}
double NSUserDefaults::FloatValue(const String& key) {
    // The signature must say float, as the method does: read as a double, the returned register
    // would give a meaningless number. The widening happens after the call.
    return Send<float(::id)>(id(), Sel<"floatForKey:">(), Text(key).Get());
}
// Narrowing loses digits: 0.1 is stored as a float and FloatValue then answers about 0.1000000015.
// DoubleValue keeps the full precision.
void NSUserDefaults::FloatValue(const String& key, double value) {
    Send<void(float, ::id)>(id(), Sel<"setFloat:forKey:">(), static_cast<float>(value), Text(key).Get());
}
int64_t NSUserDefaults::IntegerValue(const String& key) {
    return Send<NSInteger(::id)>(id(), Sel<"integerForKey:">(), Text(key).Get());
}
void NSUserDefaults::IntegerValue(const String& key, int64_t value) {
    Send<void(NSInteger, ::id)>(id(), Sel<"setInteger:forKey:">(), value, Text(key).Get());
}
bool NSUserDefaults::ObjectIsForcedForKey(const String& key) {
    return Send<BOOL(::id)>(id(), Sel<"objectIsForcedForKey:">(), Text(key).Get()) != NO;
}
Ref<NSObject> NSUserDefaults::ObjectValue(const String& key) {
    // The answer may be autoreleased, so its wrapper is made before a pool opened here can drain.
    return platform::objc::WithPoolIfNone([&] {
        return NSObjectFromNSPtr(Send<::id(::id)>(id(), Sel<"objectForKey:">(), Text(key).Get()), false, false)
            .ObjectValue<NSObject>();
    });
}
void NSUserDefaults::ObjectValue(const String& key, const Ref<NSObject>& value) {
    // Optional gives nullptr for a Nil reference and for a wrapper of nil alike, so this one test
    // also covers the dereference below.
    if (Optional(value) == nullptr) return;
    Send<void(::id, ::id)>(id(), Sel<"setObject:forKey:">(), value->id(), Text(key).Get());
}
// Registered values are fallbacks held in memory only; they have to be registered again in each
// run, before the first read that relies on them.
void NSUserDefaults::RegisterDefaults(const Ref<NSDictionary>& defaults) {
    if (Optional(defaults) == nullptr) return;
    Send<void(::id)>(id(), Sel<"registerDefaults:">(), defaults->id());
}
void NSUserDefaults::Remove(const String& key) {
    Send<void(::id)>(id(), Sel<"removeObjectForKey:">(), Text(key).Get());
}
String NSUserDefaults::StringValue(const String& key) {
    return SendString<::id(::id)>(id(), Sel<"stringForKey:">(), Text(key).Get());
}
void NSUserDefaults::StringValue(const String& key, const String& value) {
    ObjectValue(key, framework::New<NSString>(value));
}
void NSUserDefaults::Synchronize() { Send<BOOL>(id(), Sel<"synchronize">()); }
Ref<NSURL> NSUserDefaults::URLValue(const String& key) {
    return platform::objc::WithPoolIfNone([&] {
        return NSObjectFromNSPtr(Send<::id(::id)>(id(), Sel<"URLForKey:">(), Text(key).Get()), false, false)
            .ObjectValue<NSURL>();
    });
}
// A URL is not a property list type, so it cannot go through ObjectValue. The platform stores it
// in an encoded form, which URLValue reads back with the matching message.
void NSUserDefaults::URLValue(const String& key, const Ref<NSURL>& value) {
    if (Optional(value) == nullptr) return;
    Send<void(::id, ::id)>(id(), Sel<"setURL:forKey:">(), value->id(), Text(key).Get());
}

// The snapshot merges the domains the platform searches, so registered fallbacks appear in it
// beside stored values.
Ref<NSDictionary> NSUserDefaults::DictionaryRepresentation() {
    return SendWrapped<NSDictionary, ::id>(id(), Sel<"dictionaryRepresentation">());
}

namespace {

// Exists for its initialiser, which registers the wrapper type under the platform's class name
// when the program loads.
const bool kNSUserDefaultsRegistered = RegisterWrapper<NSUserDefaults>("NSUserDefaults");

}  // namespace

}  // namespace Cocoa
