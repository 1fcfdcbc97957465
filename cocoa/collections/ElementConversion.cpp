/*
 * Turns framework values into platform objects and back, choosing the conversion by the stored
 * kind of a value or the class of an object. Collections recurse: their elements pass through the
 * same two entry points, so nesting of mixed kinds needs no code of its own. What has no direct
 * converter here falls back to the object factory and its wrappers. New objects are held as owned
 * references until the collection built from them has retained them, whereas pointers read from a
 * platform array are borrowed. The loops drain an autorelease pool and yield to other threads as
 * they go.
 */
#include "cocoa/collections/ElementConversion.h"

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "bridge/Convert.h"
#include "bridge/NSObject.h"
#include "bridge/ObjectFactory.h"
#include "framework/core/Dictionary.h"
#include "framework/core/MemoryBlock.h"
#include "framework/system/Thread.h"
#include "platform/objc/Send.h"

namespace Cocoa::elements {

using framework::Ref;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using platform::objc::Send;
using platform::objc::StrongId;

namespace {

// --- Framework values to platform objects ---

StrongId Integer(uint64_t value) {
    // An unsigned value above the signed range keeps its value.
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return convert::UInt64Object(value);
    // The cast is exact here: 9223372036854775807 still fits, while 9223372036854775808 has
    // returned above, since as a signed number it would turn negative.
    return convert::Int64Object(static_cast<int64_t>(value));
}

// The object of a wrapper: its own, retained; a wrapper of nil has none.
StrongId WrapperObject(const Ref<NSObject>& wrapper) {
    if (wrapper->id() == nullptr) throw framework::NilObjectException("A wrapper of nil has no platform object");
    // The extra reference lets the result outlive the wrapper it came from.
    return StrongId::Retain(wrapper->id());
}

// Through the object factory's registered conversions: kinds that these
// wrappers do not convert themselves (colours, which AppKit's wrappers
// convert) and what no library converts (TypeMismatchException).
StrongId ThroughFactory(const Variant& value) {
    const Ref<NSObject> wrapper = NSObjectFromVariant(value).ObjectValue<NSObject>();
    // Checked before WrapperObject, which dereferences the wrapper and reports only one that holds
    // nil.
    if (wrapper.IsNil()) {
        throw framework::TypeMismatchException("A value of type " + std::to_string(value.Type()) +
                                               " has no platform object");
    }
    return WrapperObject(wrapper);
}

StrongId ArrayObject(const framework::VariantArray& array) {
    OwnedObjects objects;
    AddElements(array, objects);
    // Adopt takes over the reference that alloc returned without adding another. The new array
    // retains its elements, so `objects` can give its own references back on return.
    return StrongId::Adopt(Send<::id(const ::id*, NSUInteger)>(
        Send<::id>(CachedClass<"NSArray">(), Sel<"alloc">()), Sel<"initWithObjects:count:">(), objects.Data(),
        objects.Count()));
}

// The tests run from the specific to the general: a date by its type, then an existing wrapper,
// whose object is reused rather than converted, then data and dictionaries. Only what matches none
// of them goes to the factory.
StrongId ObjectValue(const Variant& value) {
    if (value.Type() == framework::VariantTypes::Date) return convert::DateObject(value.DateValue());
    const Ref<framework::Object> object = value.ObjectValue();
    if (const auto wrapper = object.As<NSObject>(); !wrapper.IsNil()) return WrapperObject(wrapper);
    if (const auto block = object.As<framework::MemoryBlock>(); !block.IsNil()) return convert::DataObject(block, 0);
    if (const auto dictionary = object.As<framework::Dictionary>(); !dictionary.IsNil()) {
        return DictionaryObject(dictionary);
    }
    return ThroughFactory(value);
}

// The branch is picked at compile time from the array's element type, and the order matters. bool
// is an integral type too, so tested later it would become the number 1 instead of a boolean
// object; uint64_t comes before the general integers because their cast would make its upper half
// negative.
template <class T>
StrongId Element(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return convert::BooleanObject(value);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return Integer(value);
    } else if constexpr (std::is_integral_v<T>) {
        return convert::Int64Object(static_cast<int64_t>(value));
    } else if constexpr (std::is_same_v<T, double>) {
        return convert::DoubleObject(value);
    } else if constexpr (std::is_same_v<T, framework::String>) {
        return convert::StringObject(value);
    } else if constexpr (std::is_same_v<T, Ref<framework::Date>>) {
        return convert::DateObject(value);
    } else if constexpr (std::is_same_v<T, Variant>) {
        return PlatformValue(value);
    } else {
        // Objects (Nil among them), Singles, Colors and pointers.
        return PlatformValue(Variant(value));
    }
}

// --- Platform objects to framework values ---

enum class Kind : uint8_t { String, Number, Date, Data, Array, Dictionary, Other };

// Platform collections and strings are usually instances of private subclasses, so the walk climbs
// until a public base matches: an NSMutableArray is found to be an Array at its superclass
// NSArray. A chain without a match, such as NSNull's, gives Other.
Kind KindOfClass(Class first) {
    // Most derived first: NSNumber before NSValue would matter if values
    // were converted here; they go through their wrapper.
    for (Class cls = first; cls != nullptr; cls = class_getSuperclass(cls)) {
        if (cls == CachedClass<"NSString">()) return Kind::String;
        if (cls == CachedClass<"NSNumber">()) return Kind::Number;
        if (cls == CachedClass<"NSDate">()) return Kind::Date;
        if (cls == CachedClass<"NSData">()) return Kind::Data;
        if (cls == CachedClass<"NSArray">()) return Kind::Array;
        if (cls == CachedClass<"NSDictionary">()) return Kind::Dictionary;
    }
    return Kind::Other;
}

Kind KindOf(::id object) {
    // Classes live as long as the process; each thread keeps its answers.
    // Collections mostly hold objects of one class: the last answer first.
    thread_local std::unordered_map<Class, Kind> known;
    thread_local Class lastClass = nullptr;
    thread_local Kind lastKind = Kind::Other;
    const Class cls = object_getClass(object);
    // For 1000 objects of one class, the first may walk the class chain and the other 999 cost one
    // pointer comparison each.
    if (cls == lastClass) return lastKind;
    const auto found = known.find(cls);
    // The chain is walked once per class and thread; afterwards the answer comes from the map.
    const Kind kind = found != known.end() ? found->second : known.emplace(cls, KindOfClass(cls)).first->second;
    lastClass = cls;
    lastKind = kind;
    return kind;
}

Variant ThroughWrapper(::id object) {
    const Variant wrapper = NSObjectFromNSPtr(object, false, false);
    if (wrapper.IsNil()) return wrapper;
    return wrapper.ObjectValue<NSObject>()->VariantValue();
}

}  // namespace

StrongId PlatformValue(const Variant& value) {
    using K = Variant::Kind;
    switch (value.StoredKind()) {
        case K::Nil: return convert::NullObject();
        case K::Boolean: return convert::BooleanObject(*value.Get<bool>());
        case K::Int8:
        case K::Int16:
        case K::Int32:
        case K::Int64:
        case K::UInt8:
        case K::UInt16:
        case K::UInt32: return convert::Int64Object(value.Int64Value());
        // Kept apart from the group above: every UInt32 fits a signed 64-bit integer, but a UInt64
        // may not.
        case K::UInt64: return Integer(*value.Get<uint64_t>());
        case K::Double: return convert::DoubleObject(*value.Get<double>());
        case K::String: return convert::StringObject(*value.Get<framework::String>());
        case K::Array: return ArrayObject(value.Array());
        case K::Object: return ObjectValue(value);
        default: return ThroughFactory(value);
    }
}

StrongId DictionaryObject(const Ref<framework::Dictionary>& dictionary) {
    const CollectionConversion guard(dictionary.Get());
    const std::vector<Variant> keys = dictionary->Keys();
    const std::vector<Variant> values = dictionary->Values();
    // These hold a reference to each converted object until the dictionary has retained it, and
    // release them even when a later entry raises.
    OwnedObjects platformKeys, platformValues;
    platformKeys.Reserve(keys.size());
    platformValues.Reserve(values.size());
    DrainingPool pool;
    for (size_t i = 0; i < keys.size(); ++i) {
        platformKeys.Add(PlatformValue(keys[i]));
        platformValues.Add(PlatformValue(values[i]));
        // Draining cannot take the objects just added, because the two lists own references to
        // them; only what the conversions autoreleased goes.
        pool.Pass();
        framework::YieldToNextThread();
    }
    return StrongId::Adopt(Send<::id(const ::id*, const ::id*, NSUInteger)>(
        Send<::id>(CachedClass<"NSDictionary">(), Sel<"alloc">()), Sel<"initWithObjects:forKeys:count:">(),
        platformValues.Data(), platformKeys.Data(), platformKeys.Count()));
}

void AddElements(const framework::VariantArray& array, OwnedObjects& into) {
    // With the default interval, 10000 elements drain the pool after 4096 and 8192 passes, and the
    // rest goes when the pool leaves scope.
    DrainingPool pool;
    // The lambda is instantiated for each storage type of the array, so a typed array is read in
    // place and Element receives its real element type.
    std::visit(
        [&](const auto& elements) {
            into.Reserve(elements.size());
            for (const auto& element : elements) {
                into.Add(Element(element));
                pool.Pass();
                framework::YieldToNextThread();
            }
        },
        array.Storage());
}

// The inverse of PlatformValue. Arrays and dictionaries come back here for each element, so the
// depth of the recursion is the depth of the nesting.
Variant NaturalValue(::id object) {
    if (object == nullptr) return Variant();
    switch (KindOf(object)) {
        case Kind::String: return Variant(convert::StringOf(object));
        case Kind::Number: return convert::NumberValue(object);
        case Kind::Date: return Variant(convert::DateOf(object));
        case Kind::Data: return Variant(convert::BlockOf(object));
        case Kind::Array: return ArrayValue(object);
        case Kind::Dictionary:
            return DictionaryValue(object, Send<::id>(object, Sel<"allKeys">()),
                                   Send<::id>(object, Sel<"allValues">()));
        case Kind::Other: break;
    }
    return ThroughWrapper(object);
}

Variant ArrayValue(::id array) {
    const CollectionConversion guard(array);
    const std::vector<::id> objects = AllObjectsOf(array);
    std::vector<Variant> values;
    values.reserve(objects.size());
    DrainingPool pool;
    for (const ::id object : objects) {
        values.push_back(NaturalValue(object));
        pool.Pass();
        framework::YieldToNextThread();
    }
    return Variant(std::move(values));
}

Ref<NativeSubclass::DictionaryCaseSensitive> DictionaryValue(::id dictionary, ::id keys, ::id values) {
    const CollectionConversion guard(dictionary);
    const std::vector<::id> keyObjects = AllObjectsOf(keys);
    const std::vector<::id> valueObjects = AllObjectsOf(values);
    auto converted = framework::New<NativeSubclass::DictionaryCaseSensitive>();
    DrainingPool pool;
    // Stopping at the shorter list keeps the index valid in both: three keys with two values give
    // two entries.
    for (size_t i = 0; i < keyObjects.size() && i < valueObjects.size(); ++i) {
        converted->Value(NaturalValue(keyObjects[i]), NaturalValue(valueObjects[i]));
        pool.Pass();
        framework::YieldToNextThread();
    }
    return converted;
}

// The null test comes first, so nil counts as not being a string. Mutable strings do count, since
// their class chain holds NSString.
bool IsString(::id object) { return object != nullptr && KindOf(object) == Kind::String; }

// The pointers are not retained, so they are good only while the array keeps those elements. A
// range of location 2 and length 3 gives elements 2, 3 and 4; an empty range sends no message.
std::vector<::id> ObjectsOf(::id array, const NSRange& range) {
    std::vector<::id> objects(static_cast<size_t>(range.length));
    if (range.length > 0) Send<void(::id*, NSRange)>(array, Sel<"getObjects:range:">(), objects.data(), range);
    return objects;
}

std::vector<::id> AllObjectsOf(::id array) {
    // A count sent to nil answers 0, which makes the range empty and the result an empty list.
    const auto count = static_cast<int64_t>(Send<NSUInteger>(array, Sel<"count">()));
    return ObjectsOf(array, NSRange{0, count});
}

std::vector<framework::String> StringsOf(const std::vector<::id>& objects) {
    std::vector<framework::String> strings;
    strings.reserve(objects.size());
    DrainingPool pool;
    for (const ::id object : objects) {
        // The first element that is not a string ends the conversion, and the texts gathered so
        // far are dropped.
        if (!IsString(object)) throw framework::TypeMismatchException(framework::OperationName() + ": the value is not of the type needed (!IsString(object))");
        strings.push_back(convert::StringOf(object));
        pool.Pass();
        framework::YieldToNextThread();
    }
    return strings;
}

// Order and duplicates are kept, one pointer per wrapper. The pointers are borrowed, so the
// wrappers must stay alive until the message that uses them has been sent.
std::vector<::id> PointersOf(const std::vector<Ref<NSObject>>& objects) {
    std::vector<::id> pointers;
    pointers.reserve(objects.size());
    for (const Ref<NSObject>& object : objects) {
        if (object.IsNil() || object->id() == nullptr) throw framework::NilObjectException(framework::OperationName() + ": \"object\" is Nil");
        pointers.push_back(object->id());
        framework::YieldToNextThread();
    }
    return pointers;
}

OwnedObjects::~OwnedObjects() {
    // Add detached each reference from its StrongId; adopting it again without a retain and
    // resetting it releases it exactly once.
    for (const ::id object : objects_) StrongId::Adopt(object).Reset();
}

}  // namespace Cocoa::elements
