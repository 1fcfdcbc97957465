// Arrays and dictionaries: NSArray and NSDictionary objects, which hold
// objects and retain them, so only the standard callbacks (or none, with
// object values) are accepted.
#include <vector>

#include "platform/cf/Internal.h"

using namespace platform::cf;
namespace objc = platform::objc;

namespace {

// These five functions fill the standard callback tables below and pass straight on to the general
// CF calls. StandardCallbacks compares the addresses of the first two, so a table that uses other
// functions for retain and release is not recognised, even if they do the same work.
const void* RetainValue(CFAllocatorRef, const void* value) { return CFRetain(value); }
void ReleaseValue(CFAllocatorRef, const void* value) { CFRelease(value); }
CFStringRef DescribeValue(const void* value) { return CFCopyDescription(value); }
Boolean EqualValues(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode HashValue(const void* value) { return CFHash(value); }

}  // namespace

extern "C" {
// The leading 0 is the structure's version. The tables have C linkage because clients refer to
// them by name, pass their addresses or copy their contents.
CFArrayCallBacks kCFTypeArrayCallBacks = {0, RetainValue, ReleaseValue, DescribeValue, EqualValues};
CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0,           RetainValue, ReleaseValue,
                                                          DescribeValue, EqualValues, HashValue};
// Has the same entries as the ordinary key table. The copying of keys is left to
// NSMutableDictionary, whose setObject:forKey: copies each key.
CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {0,           RetainValue, ReleaseValue,
                                                                DescribeValue, EqualValues, HashValue};
CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, RetainValue, ReleaseValue, DescribeValue,
                                                              EqualValues};
}

namespace {

// Accepts null, the standard table itself, or a client's copy of it. A copy lies at another
// address, so it is recognised by its retain and release functions; the remaining fields are not
// compared. A table with null for both is refused, because the NSArray behind it would retain the
// values anyway.
bool StandardCallbacks(const CFArrayCallBacks* callbacks) {
    return callbacks == nullptr || callbacks == &kCFTypeArrayCallBacks ||
           (callbacks->retain == kCFTypeArrayCallBacks.retain && callbacks->release == kCFTypeArrayCallBacks.release);
}
// The same rule for keys, with the copy-string table as a further accepted address.
bool StandardCallbacks(const CFDictionaryKeyCallBacks* callbacks) {
    return callbacks == nullptr || callbacks == &kCFTypeDictionaryKeyCallBacks ||
           callbacks == &kCFCopyStringDictionaryKeyCallBacks ||
           (callbacks->retain == kCFTypeDictionaryKeyCallBacks.retain &&
            callbacks->release == kCFTypeDictionaryKeyCallBacks.release);
}
bool StandardCallbacks(const CFDictionaryValueCallBacks* callbacks) {
    return callbacks == nullptr || callbacks == &kCFTypeDictionaryValueCallBacks ||
           (callbacks->retain == kCFTypeDictionaryValueCallBacks.retain &&
            callbacks->release == kCFTypeDictionaryValueCallBacks.release);
}

// Each public function tests its argument with one of these two, directly or through another
// function, before it sends a collection message. A wrong type then gives an empty answer or no
// effect.
bool IsArray(const void* ref) { return IsKind(ref, Kinds::Array); }
bool IsDictionary(const void* ref) { return IsKind(ref, Kinds::Dictionary); }

NSUInteger CountOf(id collection) { return Send<NSUInteger>(collection, Sel<"count">()); }

// The functions that change a collection ask this first, because an immutable object does not
// understand messages such as addObject: and would raise. Call it after IsArray or IsDictionary,
// since it sends a message to the object without checking it.
bool IsMutable(id collection, Class mutableClass) {
    return Send<signed char(Class)>(collection, Sel<"isKindOfClass:">(), mutableClass) != 0;
}
bool IsMutableArray(const void* ref) { return IsMutable(Obj(ref), objc::CachedClass<"NSMutableArray">()); }
bool IsMutableDictionary(const void* ref) {
    return IsMutable(Obj(ref), objc::CachedClass<"NSMutableDictionary">());
}

// Foundation collections cannot hold nil, and their initialisers raise on it, so a single null
// refuses the whole list. A count of 0 passes without values being read.
bool AllPresent(const void** values, CFIndex count) {
    for (CFIndex i = 0; i < count; ++i) {
        if (values[i] == nullptr) return false;
    }
    return true;
}

}  // namespace

extern "C" {

// --- arrays ---

CFTypeID CFArrayGetTypeID(void) { return Kinds::Array; }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
    // A null values pointer is fine for an empty array. The negative count is refused here, before
    // the cast to NSUInteger below could turn it into a huge one.
    if (numValues < 0 || (values == nullptr && numValues > 0) || !StandardCallbacks(callBacks)) return nullptr;
    if (numValues > 0 && !AllPresent(values, numValues)) return nullptr;
    return Guarded<CFArrayRef>(nullptr, [&] {
        return reinterpret_cast<CFArrayRef>(Send<id(const void**, NSUInteger)>(
            Alloc(objc::CachedClass<"NSArray">()), Sel<"initWithObjects:count:">(), values,
            static_cast<NSUInteger>(numValues)));
    });
}

// The copy is shallow: the new array has its own list but shares and retains the same elements.
// Later changes to a mutable source do not show in it.
CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef theArray) {
    if (!IsArray(theArray)) return nullptr;
    return Pooled<CFArrayRef>(nullptr, [&] {
        return reinterpret_cast<CFArrayRef>(
            Send<id(id)>(Alloc(objc::CachedClass<"NSArray">()), Sel<"initWithArray:">(), Obj(theArray)));
    });
}

// The capacity is checked for its sign and otherwise unused. The array starts with a hint of 0 and
// grows as needed, so a large capacity reserves no memory and a small one sets no limit.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks* callBacks) {
    if (capacity < 0 || !StandardCallbacks(callBacks)) return nullptr;
    return Guarded<CFMutableArrayRef>(nullptr, [&] {
        return reinterpret_cast<CFMutableArrayRef>(Send<id(NSUInteger)>(
            Alloc(objc::CachedClass<"NSMutableArray">()), Sel<"initWithCapacity:">(), NSUInteger{0}));
    });
}

// Here too the capacity is no limit: copying 5 elements with capacity 2 gives 5 elements.
CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFArrayRef theArray) {
    if (capacity < 0 || !IsArray(theArray)) return nullptr;
    return Pooled<CFMutableArrayRef>(nullptr, [&] {
        return reinterpret_cast<CFMutableArrayRef>(
            Send<id(id)>(Alloc(objc::CachedClass<"NSMutableArray">()), Sel<"initWithArray:">(), Obj(theArray)));
    });
}

// 0 means an empty array or an argument that is no array.
CFIndex CFArrayGetCount(CFArrayRef theArray) {
    if (!IsArray(theArray)) return 0;
    return Guarded<CFIndex>(0, [&] { return static_cast<CFIndex>(CountOf(Obj(theArray))); });
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
    if (!IsArray(theArray) || idx < 0) return nullptr;
    return Guarded<const void*>(nullptr, [&]() -> const void* {
        // objectAtIndex: raises beyond the end, so the bound is tested first; with 3 elements,
        // index 3 gives null. The result is borrowed from the array and can become invalid once
        // the element is removed.
        if (static_cast<NSUInteger>(idx) >= CountOf(Obj(theArray))) return nullptr;
        return Send<id(NSUInteger)>(Obj(theArray), Sel<"objectAtIndex:">(), static_cast<NSUInteger>(idx));
    });
}

void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void** values) {
    if (!IsArray(theArray) || values == nullptr) return;
    GuardedVoid([&] {
        // A range that does not fit leaves the caller's buffer untouched, with no sign of it, so
        // callers should take the range from CFArrayGetCount. On success the buffer needs room for
        // range.length pointers, which are not retained.
        if (!InsideRange(range, CountOf(Obj(theArray))) || range.length == 0) return;
        Send<void(const void**, NSRange)>(Obj(theArray), Sel<"getObjects:range:">(), values,
                                          NSRange{static_cast<NSUInteger>(range.location),
                                                  static_cast<NSUInteger>(range.length)});
    });
}

// A linear search with CFEqual, so equal values match even when they are different objects. The
// range {1, 2} examines the indices 1 and 2; an empty range gives false.
Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void* value) {
    if (!IsArray(theArray) || value == nullptr) return false;
    return Guarded<Boolean>(false, [&]() -> Boolean {
        if (!InsideRange(range, CountOf(Obj(theArray)))) return false;
        for (CFIndex i = range.location; i < range.location + range.length; ++i) {
            if (CFEqual(CFArrayGetValueAtIndex(theArray, i), value)) return true;
        }
        return false;
    });
}

// Null values and immutable arrays are ignored silently. A caller that must know whether the value
// was added has to compare the counts.
void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value) {
    if (!IsArray(theArray) || value == nullptr) return;
    GuardedVoid([&] {
        if (!IsMutableArray(theArray)) return;
        Send<void(id)>(Obj(theArray), Sel<"addObject:">(), Obj(value));
    });
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
    if (!IsArray(theArray) || value == nullptr || idx < 0) return;
    GuardedVoid([&] {
        // An index equal to the count is allowed and appends: with 3 elements, 0 to 3 are
        // accepted. Later elements move up by one.
        if (!IsMutableArray(theArray) || static_cast<NSUInteger>(idx) > CountOf(Obj(theArray))) return;
        Send<void(id, NSUInteger)>(Obj(theArray), Sel<"insertObject:atIndex:">(), Obj(value),
                                   static_cast<NSUInteger>(idx));
    });
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
    if (!IsArray(theArray) || value == nullptr || idx < 0) return;
    GuardedVoid([&] {
        if (!IsMutableArray(theArray) || static_cast<NSUInteger>(idx) >= CountOf(Obj(theArray))) return;
        Send<void(NSUInteger, id)>(Obj(theArray), Sel<"replaceObjectAtIndex:withObject:">(),
                                   static_cast<NSUInteger>(idx), Obj(value));
    });
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx) {
    if (!IsArray(theArray) || idx < 0) return;
    GuardedVoid([&] {
        // The index must name an existing element. Those after it move down by one, so a loop that
        // removes several should run from the end.
        if (!IsMutableArray(theArray) || static_cast<NSUInteger>(idx) >= CountOf(Obj(theArray))) return;
        Send<void(NSUInteger)>(Obj(theArray), Sel<"removeObjectAtIndex:">(), static_cast<NSUInteger>(idx));
    });
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray) {
    if (!IsArray(theArray)) return;
    GuardedVoid([&] {
        if (!IsMutableArray(theArray)) return;
        Send<void>(Obj(theArray), Sel<"removeAllObjects">());
    });
}

// --- dictionaries ---

CFTypeID CFDictionaryGetTypeID(void) { return Kinds::Dictionary; }

// Keys and values are parallel lists: keys[i] belongs to values[i]. Both may be null if the count
// is 0. The Foundation initialiser takes the values first, so the two are passed in the opposite
// order to this function's parameters.
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (numValues < 0 || !StandardCallbacks(keyCallBacks) || !StandardCallbacks(valueCallBacks)) return nullptr;
    if (numValues > 0 && (keys == nullptr || values == nullptr || !AllPresent(keys, numValues) ||
                          !AllPresent(values, numValues))) {
        return nullptr;
    }
    return Guarded<CFDictionaryRef>(nullptr, [&] {
        // Later pairs replace earlier ones with an equal key, as CF does.
        return reinterpret_cast<CFDictionaryRef>(Send<id(const void**, const void**, NSUInteger)>(
            Alloc(objc::CachedClass<"NSDictionary">()), Sel<"initWithObjects:forKeys:count:">(), values, keys,
            static_cast<NSUInteger>(numValues)));
    });
}

// A shallow copy, like that of arrays: the values are shared and retained, while the set of
// entries is independent of the source.
CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef theDict) {
    if (!IsDictionary(theDict)) return nullptr;
    return Pooled<CFDictionaryRef>(nullptr, [&] {
        return reinterpret_cast<CFDictionaryRef>(Send<id(id)>(Alloc(objc::CachedClass<"NSDictionary">()),
                                                              Sel<"initWithDictionary:">(), Obj(theDict)));
    });
}

// As for arrays, the capacity must not be negative but neither reserves room nor limits the size.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    if (capacity < 0 || !StandardCallbacks(keyCallBacks) || !StandardCallbacks(valueCallBacks)) return nullptr;
    return Guarded<CFMutableDictionaryRef>(nullptr, [&] {
        return reinterpret_cast<CFMutableDictionaryRef>(Send<id(NSUInteger)>(
            Alloc(objc::CachedClass<"NSMutableDictionary">()), Sel<"initWithCapacity:">(), NSUInteger{0}));
    });
}

// Gives a mutable dictionary whether or not the source is mutable, and again ignores the size of
// the capacity.
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFDictionaryRef theDict) {
    if (capacity < 0 || !IsDictionary(theDict)) return nullptr;
    return Pooled<CFMutableDictionaryRef>(nullptr, [&] {
        return reinterpret_cast<CFMutableDictionaryRef>(Send<id(id)>(
            Alloc(objc::CachedClass<"NSMutableDictionary">()), Sel<"initWithDictionary:">(), Obj(theDict)));
    });
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    if (!IsDictionary(theDict)) return 0;
    return Guarded<CFIndex>(0, [&] { return static_cast<CFIndex>(CountOf(Obj(theDict))); });
}

// Null is a clear sign of a missing key, because null values cannot be stored; the other look-ups
// below rely on that. The value is borrowed, not retained.
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
    if (!IsDictionary(theDict) || key == nullptr) return nullptr;
    return Guarded<const void*>(nullptr,
                                [&] { return Send<id(id)>(Obj(theDict), Sel<"objectForKey:">(), Obj(key)); });
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value) {
    const void* found = CFDictionaryGetValue(theDict, key);
    // The caller's variable is written on a hit alone, so a default placed there beforehand
    // survives a missing key. A null value pointer turns the call into a plain test.
    if (found != nullptr && value != nullptr) *value = found;
    return found != nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key) {
    return CFDictionaryGetValue(theDict, key) != nullptr;
}

// Values are not indexed, so this compares them one by one with CFEqual, and its cost grows with
// the dictionary. It goes through a temporary array of all values.
Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void* value) {
    if (!IsDictionary(theDict) || value == nullptr) return false;
    return Pooled<Boolean>(false, [&]() -> Boolean {
        id values = Send<id>(Obj(theDict), Sel<"allValues">());
        const NSUInteger n = CountOf(values);
        for (NSUInteger i = 0; i < n; ++i) {
            if (CFEqual(Send<id(NSUInteger)>(values, Sel<"objectAtIndex:">(), i), value)) return true;
        }
        return false;
    });
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
    if (!IsDictionary(theDict) || (keys == nullptr && values == nullptr)) return;
    GuardedVoid([&] {
        const NSUInteger n = CountOf(Obj(theDict));
        if (n == 0) return;
        std::vector<const void*> scratch;
        // The caller may want just one of the two lists, but the message below fills both. The
        // other half goes into scratch, which has one slot per entry and is thrown away. The check
        // at the top makes sure that at most one pointer is null, so the two halves cannot share
        // this buffer.
        if (keys == nullptr || values == nullptr) scratch.resize(n);
        // Slot i of both lists belongs to the same entry. The caller's buffers must have room for
        // as many pointers as CFDictionaryGetCount gives.
        Send<void(const void**, const void**)>(Obj(theDict), Sel<"getObjects:andKeys:">(),
                                               values ? values : scratch.data(), keys ? keys : scratch.data());
    });
}

// Adds the entry or replaces the value of an equal key. Use CFDictionaryAddValue to keep an
// existing value.
void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    if (!IsDictionary(theDict) || key == nullptr || value == nullptr) return;
    GuardedVoid([&] {
        if (!IsMutableDictionary(theDict)) return;
        Send<void(id, id)>(Obj(theDict), Sel<"setObject:forKey:">(), Obj(value), Obj(key));
    });
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    // An existing entry wins: adding k=2 to a dictionary that has k=1 leaves 1. The test and the
    // set are separate steps, so callers that share the dictionary between threads need a lock
    // around the call. Bad arguments count as not contained and are then ignored by
    // CFDictionarySetValue.
    if (CFDictionaryContainsKey(theDict, key)) return;
    CFDictionarySetValue(theDict, key, value);
}

// Removing a key that is not there has no effect. A value borrowed through CFDictionaryGetValue
// may be destroyed by the removal, so retain it first if it is still needed.
void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key) {
    if (!IsDictionary(theDict) || key == nullptr) return;
    GuardedVoid([&] {
        if (!IsMutableDictionary(theDict)) return;
        Send<void(id)>(Obj(theDict), Sel<"removeObjectForKey:">(), Obj(key));
    });
}

// Empties the dictionary in place, so everyone who holds this object sees it empty.
void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
    if (!IsDictionary(theDict)) return;
    GuardedVoid([&] {
        if (!IsMutableDictionary(theDict)) return;
        Send<void>(Obj(theDict), Sel<"removeAllObjects">());
    });
}

}  // extern "C"
