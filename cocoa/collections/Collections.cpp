/*
 * Converts arrays and dictionaries between the framework's types and the platform's, making a
 * wrapper for each element on the way. Towards the platform, the elements' raw pointers are
 * gathered in a vector while their wrappers are held beside it, and one init message builds the
 * collection. The way back reads the pointers out in bulk and asks each element's wrapper for its
 * value, so a nested collection converts itself by the same route. Static initialisers register
 * the wrapper classes and the two conversions with the object factory.
 */
#include "cocoa/collections/Collections.h"

#include <vector>

#include "bridge/DictionaryCaseSensitive.h"
#include "bridge/ObjectFactory.h"
#include "platform/objc/Send.h"

namespace Cocoa {

using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

// The platform object for a framework value; the wrapper that holds it stays
// in `keep` until the collection that takes the object has retained it.
::id PlatformObject(const framework::Variant& value, std::vector<framework::Ref<NSObject>>& keep) {
    framework::Ref<NSObject> wrapper = NSObjectFromVariant(value).ObjectValue<NSObject>();
    // A null pointer must not get past here: the platform's init methods raise an exception for a
    // nil element.
    if (wrapper.IsNil() || wrapper->id() == nullptr) {
        throw framework::TypeMismatchException("A value of type " + std::to_string(value.Type()) +
                                               " has no platform object");
    }
    // The returned pointer carries no reference of its own, so without this entry the object could
    // go when the local wrapper does.
    keep.push_back(wrapper);
    return wrapper->id();
}

// The natural value of a platform object, through the wrapper of its class.
framework::Variant NaturalValue(::id object) {
    const framework::Variant wrapper = NSObjectFromNSPtr(object, false, false);
    if (wrapper.IsNil()) return wrapper;
    return wrapper.ObjectValue<NSObject>()->VariantValue();
}

}  // namespace

framework::Ref<NSArray> NSArray::CreateFromObjectsArray(const framework::Variant& array) {
    const size_t count = array.Array().Count();
    std::vector<framework::Ref<NSObject>> keep;
    std::vector<::id> objects;
    keep.reserve(count);
    objects.reserve(count);
    for (size_t i = 0; i < count; ++i) objects.push_back(PlatformObject(array.Array().Element(i), keep));
    const ::id made = Send<::id(const ::id*, NSUInteger)>(Send<::id>(CachedClass<"NSArray">(), Sel<"alloc">()),
                                                        Sel<"initWithObjects:count:">(), objects.data(), count);
    return framework::New<NSArray>(made, true);
}

framework::Variant NSArray::VariantValue() {
    const ::id array = id();
    const CollectionConversion guard(array);
    const auto count = Send<NSUInteger>(array, Sel<"count">());
    std::vector<::id> objects(count);
    // The message copies `count` borrowed pointers into the buffer and retains none of them; the
    // array keeps them alive while they are converted.
    if (count > 0) Send<void(::id*)>(array, Sel<"getObjects:">(), objects.data());
    std::vector<framework::Variant> values;
    values.reserve(count);
    for (const ::id object : objects) values.push_back(NaturalValue(object));
    return framework::Variant(std::move(values));
}

framework::Ref<NSDictionary> NSDictionary::CreateFromDictionary(const framework::Ref<framework::Dictionary>& dictionary) {
    if (dictionary.IsNil()) return framework::Ref<NSDictionary>();
    const CollectionConversion guard(dictionary.Get());
    const std::vector<framework::Variant> keys = dictionary->Keys();
    const std::vector<framework::Variant> values = dictionary->Values();
    std::vector<framework::Ref<NSObject>> keep;
    std::vector<::id> platformKeys, platformValues;
    keep.reserve(2 * keys.size());
    // Keys and values pair up by index, each pair adding two wrappers to `keep`: three entries
    // hold six, which is what the reservation allows for.
    for (size_t i = 0; i < keys.size(); ++i) {
        platformKeys.push_back(PlatformObject(keys[i], keep));
        platformValues.push_back(PlatformObject(values[i], keep));
    }
    const ::id made = Send<::id(const ::id*, const ::id*, NSUInteger)>(
        Send<::id>(CachedClass<"NSDictionary">(), Sel<"alloc">()), Sel<"initWithObjects:forKeys:count:">(),
        platformValues.data(), platformKeys.data(), platformKeys.size());
    return framework::New<NSDictionary>(made, true);
}

framework::Variant NSDictionary::VariantValue() {
    const ::id dictionary = id();
    const CollectionConversion guard(dictionary);
    const auto count = Send<NSUInteger>(dictionary, Sel<"count">());
    std::vector<::id> keys(count), values(count);
    // The selector names objects before keys, so the values' buffer goes first; position i in both
    // buffers belongs to the same entry.
    if (count > 0) Send<void(::id*, ::id*)>(dictionary, Sel<"getObjects:andKeys:">(), values.data(), keys.data());
    auto converted = framework::New<NativeSubclass::DictionaryCaseSensitive>();
    for (size_t i = 0; i < count; ++i) converted->Value(NaturalValue(keys[i]), NaturalValue(values[i]));
    return framework::Variant(converted);
}

namespace {

// The && chain stops at the first registration that returns false, and the ones after it are then
// not made.
const bool kRegistered = RegisterWrapper<NSArray>("NSArray") && RegisterWrapper<NSMutableArray>("NSMutableArray") &&
                         RegisterWrapper<NSDictionary>("NSDictionary") &&
                         RegisterWrapper<NSMutableDictionary>("NSMutableDictionary");

framework::Ref<NSObject> FromArray(const framework::Variant& v) { return NSArray::CreateFromObjectsArray(v); }
framework::Ref<NSObject> FromDictionary(const framework::Variant& v) {
    return NSDictionary::CreateFromDictionary(v.ObjectValue<framework::Dictionary>());
}

// The lambda exists to run the two calls during static initialisation; the constant merely gives
// them an initialiser to run in.
const bool kConversions = [] {
    RegisterVariantConversion(VariantKind::Array, &FromArray);
    RegisterVariantConversion(VariantKind::Dictionary, &FromDictionary);
    return true;
}();

}  // namespace

}  // namespace Cocoa
