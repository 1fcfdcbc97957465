/*
 * Wraps GNUstep's NSArray, NSMutableArray and NSEnumerator objects: each member turns its
 * framework arguments into platform objects, sends one or a few messages and wraps the answer.
 * Constructors and factories take over the reference that an init or copy message gives, while
 * answers of other messages go through SendRetained. The helpers in the first unnamed namespace do
 * the work the two array classes share, chiefly the argument tests, which run before a message is
 * sent, and creation from lists, files and URLs. Bulk insertion and removal by index set check the
 * set first and then either leave the work to the platform or rebuild the contents and set them
 * through SetObjects. Static initialisers at the end register the wrappers and the conversion from
 * Variant arrays.
 */
#include "cocoa/collections/NSArray.h"

#include <algorithm>
#include <string>

#include "bridge/Convert.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/ElementConversion.h"
#include "cocoa/collections/NSIndexSet.h"
#include "cocoa/system/NSURL.h"
#include "corefoundation/CFArray.h"
#include "framework/system/Thread.h"

namespace Cocoa {

using framework::FolderItem;
using framework::MemoryBlock;
using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;
using platform::objc::StrongId;

// The callers here pass a uint32_t, which widens to int64_t without changing sign, so for them
// only the upper limit matters: 5,000,000 is sent as 1,048,576, and 100 stays 100.
uint64_t CapacityHint(int64_t capacity) noexcept {
    constexpr int64_t kMost = 1 << 20;
    return static_cast<uint64_t>(std::clamp<int64_t>(capacity, 0, kMost));
}

namespace {

// The "not found" answer of the search members, in the 32 bits they return.
constexpr NSUInteger kNotFound32 = 0xFFFFFFFFu;

// A range of the array's elements, checked against its count first.
NSRange Inside(NSArray& array, const NSRange& range) {
    const auto count = static_cast<int64_t>(array.Count());
    // The count is signed here because the fields of the range are; an unsigned comparison would
    // turn a negative location into a huge one.
    if (!RangeInside(range, count)) {
        throw framework::OutOfBoundsException("The range " + std::to_string(range.location) + ", " + std::to_string(range.length) + " is out of bounds of an array of " + std::to_string(count) + " elements");
    }
    // Returning the range lets callers put the check straight into the argument list of a message:
    // the exception leaves before the message goes out.
    return range;
}

// The indexes of a set must lie inside an array of `count` elements, and
// are checked before GNUstep sees them: it makes room for all of them
// first (2^33 indexes past a three-element array asked for 64 GB; a
// removal put them on the stack, and a set of a million ended the process).
void RequireIndexesBelow(NSIndexSet& indexes, int64_t count) {
    const int64_t n = indexes.Count();
    const int64_t last = indexes.LastIndex();
    // Comparing the largest index is enough, since the others lie below it. With a count of 3, the
    // set {0, 2} passes and {1, 3} raises. An empty set passes whatever LastIndex answers, because
    // n is tested first; a negative last index of a set that isn't empty is refused.
    if (n > 0 && (last < 0 || last >= count)) {
        throw framework::OutOfBoundsException("The index set of " + std::to_string(n) + " indexes up to " +
                                              std::to_string(last) + " is out of bounds of an array of " +
                                              std::to_string(count) + " elements");
    }
}

// Sets of up to this many indexes are inserted and removed by GNUstep; its
// removal and insertion move the later elements at each index (a million
// indexes in an array of two million: minutes), so larger ones are done
// here in one pass, the array's contents set at once.
constexpr int64_t kFewIndexes = 64;

// Replaces the whole contents of a mutable array. The pointers usually come from that same array
// and carry no references of their own, so they go into a temporary array first, which retains
// them. Without it, setArray: could release an element while dropping the old contents, before
// adding it again.
void SetObjects(::id array, const std::vector<::id>& objects) {
    // Adopt takes over the reference from the init message, so the temporary array is released on
    // return, once the receiver holds the elements itself.
    const StrongId made = StrongId::Adopt(NewObject<::id(const ::id*, NSUInteger)>(
        CachedClass<"NSArray">(), Sel<"initWithObjects:count:">(), objects.data(), objects.size()));
    Send<void(::id)>(array, Sel<"setArray:">(), made.Get());
}

::id NewArray(Class cls, const std::vector<Ref<NSObject>>& objects) {
    // The pointers are borrowed from the wrappers in `objects`, which outlive the message; the new
    // array retains each element for itself.
    const std::vector<::id> pointers = elements::PointersOf(objects);
    return NewObject<::id(const ::id*, NSUInteger)>(cls, Sel<"initWithObjects:count:">(), pointers.data(),
                                                   pointers.size());
}

::id NonEmptyArray(const std::vector<Ref<NSObject>>& objects) {
    // The test sits in a function because it has to run inside the constructor's initialiser list,
    // before the base class gets its object. NewArray itself accepts an empty list, and the
    // mutable constructor relies on that.
    if (objects.empty()) throw framework::NilObjectException("NSArray.Constructor: NSObject argument cannot be nil.");
    return NewArray(CachedClass<"NSArray">(), objects);
}

::id ArrayFromFile(const Ref<FolderItem>& file) {
    if (file.IsNil()) throw framework::NilObjectException("NSArray.Constructor: FolderItem argument cannot be nil.");
    // The temporary that PathOf returns lives to the end of the full expression, so the path
    // object is still there while the file is read.
    return NewObject<::id(::id)>(CachedClass<"NSArray">(), Sel<"initWithContentsOfFile:">(), PathOf(file).Get());
}

::id ArrayOfStrings(const std::vector<String>& strings) {
    const CoreFoundation::CFArray made(strings);
    // `made` gives up its reference on return, so the array is retained first. The caller
    // therefore owns one reference and must pass true for ownership.
    return Send<::id>(static_cast<::id>(made.Reference()), Sel<"retain">());
}

// W is the wrapper type and N the platform class that gets the message. They have to be given as a
// matching pair, because the class that receives the message decides whether the new array is
// mutable.
template <class W, platform::objc::Name N>
Ref<W> WithObjects(const std::vector<Ref<NSObject>>& objects) {
    // An empty list gives Nil here, where the NSArray constructor raises and the NSMutableArray
    // constructor makes an empty array.
    if (objects.empty()) return Ref<W>();
    const std::vector<::id> pointers = elements::PointersOf(objects);
    return SendRetained<W, ::id(const ::id*, NSUInteger)>(CachedClass<N>(), Sel<"arrayWithObjects:count:">(),
                                                          pointers.data(), pointers.size());
}

template <class W, platform::objc::Name N>
Ref<W> WithFile(const Ref<FolderItem>& file) {
    // Nil is tested before PathOf needs the file. The NSArray constructor for a file raises in the
    // same case.
    if (file.IsNil()) return Ref<W>();
    return SendRetained<W, ::id(::id)>(CachedClass<N>(), Sel<"arrayWithContentsOfFile:">(), PathOf(file).Get());
}

template <class W, platform::objc::Name N>
Ref<W> WithObject(const Ref<NSObject>& object) {
    // Optional gives nullptr both for a Nil reference and for a wrapper of nil, so one test covers
    // the two. It also has to come before object->id(), which would follow a Nil reference.
    if (Optional(object) == nullptr) return Ref<W>();
    return SendRetained<W, ::id(::id)>(CachedClass<N>(), Sel<"arrayWithObject:">(), object->id());
}

template <class W, platform::objc::Name N>
Ref<W> WithURL(const Ref<NSURL>& url) {
    if (Optional(url) == nullptr) return Ref<W>();
    return SendRetained<W, ::id(::id)>(CachedClass<N>(), Sel<"arrayWithContentsOfURL:">(), url->id());
}

// Cuts a platform index to 32 bits. NSNotFound, 0x7FFFFFFFFFFFFFFF, becomes 0xFFFFFFFF by the cut
// alone, and an index of all ones is mapped to the same value, so callers have one number to test.
// Index 7 stays 7.
uint32_t Index32(NSUInteger index) { return index == NSUInteger(-1) ? uint32_t(kNotFound32) : Low32(index); }

}  // namespace

// --- NSEnumerator ---

Ref<NSArray> NSEnumerator::AllObjects() { return SendRetained<NSArray, ::id>(id(), Sel<"allObjects">()); }

::id NSEnumerator::NextObject() { return Send<::id>(id(), Sel<"nextObject">()); }

// --- NSArray ---

NSArray::NSArray(const Ref<CoreFoundation::CFArray>& array)
    : NSObject(static_cast<::id>(array->Reference()), false) {}

NSArray::NSArray(const Ref<FolderItem>& file) : NSObject(ArrayFromFile(file), true) {}

// Present raises while the arguments are being evaluated, so no array is allocated for an absent
// argument.
NSArray::NSArray(const Ref<NSArray>& array)
    : NSObject(NewObject<::id(::id)>(CachedClass<"NSArray">(), Sel<"initWithArray:">(),
                                     Present(array, "NSArray.Constructor: NSArray argument cannot be nil.")),
               true) {}

// With copyItems each element is sent a copy message and so has to support copying; without it the
// new array shares its elements with the old one.
NSArray::NSArray(const Ref<NSArray>& array, bool copyItems)
    : NSObject(NewObject<::id(::id, BOOL)>(CachedClass<"NSArray">(), Sel<"initWithArray:copyItems:">(),
                                           Present(array, "NSArray.Constructor: NSArray argument cannot be nil."),
                                           copyItems ? YES : NO),
               true) {}

NSArray::NSArray(const std::vector<Ref<NSObject>>& objects) : NSObject(NonEmptyArray(objects), true) {}

NSArray::NSArray(const Ref<NSURL>& url)
    : NSObject(NewObject<::id(::id)>(CachedClass<"NSArray">(), Sel<"initWithContentsOfURL:">(),
                                     Present(url, "NSArray.Constructor: NSURL argument cannot be nil.")),
               true) {}

NSArray::NSArray(const std::vector<String>& strings) : NSObject(ArrayOfStrings(strings), true) {}

Ref<NSArray> NSArray::Create() { return SendRetained<NSArray, ::id>(CachedClass<"NSArray">(), Sel<"array">()); }

Ref<NSArray> NSArray::CreateFromArrayOfStrings(const std::vector<String>& strings) {
    // ArrayOfStrings hands over one reference, which the wrapper takes over through the true.
    return framework::New<NSArray>(ArrayOfStrings(strings), true);
}

Ref<NSArray> NSArray::CreateFromNSArray(const Ref<NSArray>& array, const Ref<NSIndexSet>& indexes) {
    // Both Present calls must come before the next check, which follows the two references. If
    // both arguments are absent, it is the index set that is reported.
    const ::id set = Present(indexes);
    const ::id from = Present(array);
    RequireIndexesBelow(*indexes, static_cast<int64_t>(array->Count()));
    return SendRetained<NSArray, ::id(::id)>(from, Sel<"objectsAtIndexes:">(), set);
}

Ref<NSArray> NSArray::CreateFromObjectsArray(const framework::Variant& array) {
    // Keeps the converted objects alive until the init message below has retained them. For a Nil
    // variant it stays empty, and the count of 0 makes an empty array.
    elements::OwnedObjects objects;
    if (!array.IsNil()) elements::AddElements(array.Array(), objects);
    return framework::New<NSArray>(NewObject<::id(const ::id*, NSUInteger)>(CachedClass<"NSArray">(),
                                                                           Sel<"initWithObjects:count:">(),
                                                                           objects.Data(), objects.Count()),
                                   true);
}

Ref<NSArray> NSArray::CreateWithArray(const Ref<NSArray>& array) {
    return SendRetained<NSArray, ::id(::id)>(CachedClass<"NSArray">(), Sel<"arrayWithArray:">(), Optional(array));
}

Ref<NSArray> NSArray::CreateWithFile(const Ref<FolderItem>& file) { return WithFile<NSArray, "NSArray">(file); }

Ref<NSArray> NSArray::CreateWithObject(const Ref<NSObject>& object) {
    return WithObject<NSArray, "NSArray">(object);
}

Ref<NSArray> NSArray::CreateWithObjects(const std::vector<Ref<NSObject>>& objects) {
    return WithObjects<NSArray, "NSArray">(objects);
}

Ref<NSArray> NSArray::CreateWithURL(const Ref<NSURL>& url) { return WithURL<NSArray, "NSArray">(url); }

// The receiver stays as it is; the answer is a new array, one element longer.
Ref<NSArray> NSArray::ArrayByAddingObject(const Ref<NSObject>& object) {
    return SendRetained<NSArray, ::id(::id)>(id(), Sel<"arrayByAddingObject:">(), Present(object));
}

Ref<NSArray> NSArray::ArrayByAddingObjectsFromArray(const Ref<NSArray>& array) {
    return SendRetained<NSArray, ::id(::id)>(id(), Sel<"arrayByAddingObjectsFromArray:">(), Optional(array));
}

// The platform compares with isEqual:, so an equal object counts as contained even if it is a
// different instance.
bool NSArray::ContainsObject(const Ref<NSObject>& object) {
    return Send<BOOL(::id)>(id(), Sel<"containsObject:">(),
                            Present(object, "NSArray.ContainsObject: NSObject argument cannot be nil.")) != NO;
}

// A copy message gives a reference the caller owns, hence true. For a mutable array the copy is
// immutable, so the NSArray wrapper fits there too.
Ref<NSArray> NSArray::Copy() { return framework::New<NSArray>(Send<::id>(id(), Sel<"copy">()), true); }

Ref<NSEnumerator> NSArray::Enumerator() {
    if (!Carbon::IsLion()) return Ref<NSEnumerator>();
    const Ref<NSEnumerator> enumerator = SendWrapped<NSEnumerator, ::id>(id(), Sel<"objectEnumerator">());
    // SendWrapped makes a wrapper even for a nil answer, so the object inside is tested rather
    // than the reference. The array must not be changed while the enumerator is in use.
    if (enumerator->id() == nullptr) throw framework::NilObjectException("NSArray.Enumerator: enumRef cannot be nil.");
    return enumerator;
}

// Unlike Enumerator this has no system version test, and a nil answer comes back as Nil instead of
// raising.
Ref<NSEnumerator> NSArray::ReverseEnumerator() {
    return SendRetained<NSEnumerator, ::id>(id(), Sel<"reverseObjectEnumerator">());
}

// Finds the first element equal by isEqual:, whereas IndexOfObjectIdentical compares the pointers
// alone.
uint32_t NSArray::IndexOf(const Ref<NSObject>& object) {
    return Index32(Send<NSUInteger(::id)>(id(), Sel<"indexOfObject:">(), Optional(object)));
}

uint32_t NSArray::IndexOf(const Ref<NSObject>& object, const NSRange& range) {
    // A statement of its own, because C++ leaves the order of argument evaluation open: this way
    // an absent object is reported before a bad range. The index found counts from the start of
    // the array, not of the range: with the range {2, 3}, a match at element 3 answers 3.
    const ::id target = Present(object);
    return Index32(Send<NSUInteger(::id, NSRange)>(id(), Sel<"indexOfObject:inRange:">(), target, Inside(*this, range)));
}

uint32_t NSArray::IndexOfObjectIdentical(const Ref<NSObject>& object) {
    return Index32(Send<NSUInteger(::id)>(id(), Sel<"indexOfObjectIdenticalTo:">(), Optional(object)));
}

uint32_t NSArray::IndexOfObjectIdentical(const Ref<NSObject>& object, const NSRange& range) {
    return Index32(Send<NSUInteger(::id, NSRange)>(id(), Sel<"indexOfObjectIdenticalTo:inRange:">(), Optional(object),
                                                   Inside(*this, range)));
}

bool NSArray::IsEqual(const Ref<NSArray>& other) {
    return Send<BOOL(::id)>(id(), Sel<"isEqualToArray:">(), Optional(other)) != NO;
}

// Elements that are not strings take part with their description, so the numbers 1 and 2 joined by
// "-" give "1-2".
String NSArray::Join(const String& separator) {
    return SendString<::id(::id)>(id(), Sel<"componentsJoinedByString:">(), Text(separator).Get());
}

::id NSArray::LastValue() { return Send<::id>(id(), Sel<"lastObject">()); }

::id NSArray::Value(int64_t index) {
    const ::id self = id();
    // Has to come before the bounds check: a wrapper of nil counts 0 elements, so every index
    // would raise instead of answering nil.
    if (self == nullptr) return nullptr;
    // The count is cast to signed so that both sides compare as int64_t. With 3 elements the
    // indexes 0 to 2 pass, while -1 and 3 raise.
    if (index < 0 || static_cast<int64_t>(Count()) <= index) throw framework::OutOfBoundsException(framework::OperationName() + ": index " + std::to_string(index) + " is out of range");
    return Send<::id(NSUInteger)>(self, Sel<"objectAtIndex:">(), static_cast<NSUInteger>(index));
}

// Value does the bounds check and deals with a wrapper of nil.
framework::Variant NSArray::NSValue(int64_t index) { return NSObjectFromNSPtr(Value(index), false, false); }

Ref<NSArray> NSArray::Subarray(const NSRange& range) {
    return SendRetained<NSArray, ::id(NSRange)>(id(), Sel<"subarrayWithRange:">(), Inside(*this, range));
}

// The result follows the order of the array and starts at the range's location: {2, 3} gives the
// elements 2, 3 and 4.
std::vector<Ref<NSObject>> NSArray::Values(const NSRange& range) {
    const std::vector<::id> objects = elements::ObjectsOf(id(), Inside(*this, range));
    std::vector<Ref<NSObject>> wrappers;
    wrappers.reserve(objects.size());
    for (const ::id object : objects) {
        wrappers.push_back(framework::New<NSObject>(object, false));
        framework::YieldToNextThread();
    }
    return wrappers;
}

// The indexes go through an index set, which sorts them and drops duplicates. The answer is
// therefore in array order, not in the order asked for: {5, 1, 5} gives element 1, then element 5.
Ref<NSArray> NSArray::Values(const std::vector<uint32_t>& indexes) {
    const auto set = framework::New<NSMutableIndexSet>();
    for (const uint32_t index : indexes) {
        // Widening to int64_t keeps indexes above 2^31 - 1 positive.
        set->Add(int64_t{index});
        framework::YieldToNextThread();
    }
    RequireIndexesBelow(*set, static_cast<int64_t>(Count()));
    return SendRetained<NSArray, ::id(::id)>(id(), Sel<"objectsAtIndexes:">(), set->id());
}

Ref<MemoryBlock> NSArray::ValuesArray(const NSRange& range) {
    const NSRange checked = Inside(*this, range);
    // Each pointer takes 8 bytes, so a range of 3 elements needs 24. The range is checked first
    // because its length sets the size of the block.
    auto block = framework::New<MemoryBlock>(checked.length * 8);
    // An empty range sends nothing and leaves a block of no bytes.
    if (checked.length > 0) Send<void(void*, NSRange)>(id(), Sel<"getObjects:range:">(), block->Data(), checked);
    return block;
}

std::vector<Ref<NSObject>> NSArray::ToObjects() { return Values(NSRange{0, static_cast<int64_t>(Count())}); }

std::vector<String> NSArray::ToStrings() { return elements::StringsOf(elements::AllObjectsOf(id())); }

std::vector<String> NSArray::StringValues() { return ToStrings(); }

// Both wrappers refer to one platform object, so a later change to a mutable array shows through
// the CFArray as well.
Ref<CoreFoundation::CFArray> NSArray::ToCFArray() {
    return framework::New<CoreFoundation::CFArray>(CoreFoundation::CFTypeRef{id()}, false);
}

bool NSArray::Write(const Ref<FolderItem>& file, bool atomically) {
    if (file.IsNil()) return false;
    // Writing can leave autoreleased temporaries behind, which need a pool to be released from;
    // the message therefore runs inside one. With `atomically` the platform writes a temporary
    // file and renames it, so a failed write leaves the earlier file whole.
    return platform::objc::WithPoolIfNone([&] {
        return Send<BOOL(::id, BOOL)>(id(), Sel<"writeToFile:atomically:">(), PathOf(file).Get(),
                                      atomically ? YES : NO) != NO;
    });
}

bool NSArray::Write(const Ref<NSURL>& url, bool atomically) {
    return platform::objc::WithPoolIfNone([&] {
        return Send<BOOL(::id, BOOL)>(id(), Sel<"writeToURL:atomically:">(), Optional(url), atomically ? YES : NO) !=
               NO;
    });
}

// A message to nil answers zero, so a wrapper of nil counts as empty. Callers here cast the count
// to int64_t to compare it with signed indexes and ranges.
uint64_t NSArray::Count() { return Send<NSUInteger>(id(), Sel<"count">()); }

framework::Variant NSArray::VariantValue() { return elements::ArrayValue(id()); }

// --- NSMutableArray ---

namespace {

Class MutableArrayClass() { return CachedClass<"NSMutableArray">(); }

::id NewMutableArray(SEL init, ::id argument) { return NewObject<::id(::id)>(MutableArrayClass(), init, argument); }

std::vector<Ref<NSObject>> StringObjects(const std::vector<String>& strings) {
    std::vector<Ref<NSObject>> objects;
    objects.reserve(strings.size());
    for (const String& text : strings) {
        // Detach gives up the reference of the temporary and true makes the wrapper take it over,
        // so the string is held exactly once.
        objects.push_back(framework::New<NSObject>(convert::StringObject(text).Detach(), true));
        framework::YieldToNextThread();
    }
    return objects;
}

}  // namespace

NSMutableArray::NSMutableArray() : NSArray(NewObject<::id>(MutableArrayClass(), Sel<"init">()), true) {}

// The capacity only prepares room: the array starts empty and can grow past it.
NSMutableArray::NSMutableArray(uint32_t capacity)
    : NSArray(NewObject<::id(NSUInteger)>(MutableArrayClass(), Sel<"initWithCapacity:">(), CapacityHint(capacity)),
              true) {}

// Nil is tested before PathOf needs the file. Where the NSArray constructor raises, this one
// leaves a wrapper of nil.
NSMutableArray::NSMutableArray(const Ref<FolderItem>& file)
    : NSArray(file.IsNil() ? nullptr : NewMutableArray(Sel<"initWithContentsOfFile:">(), PathOf(file).Get()), true) {}

NSMutableArray::NSMutableArray(const Ref<NSURL>& url)
    : NSArray(NewMutableArray(Sel<"initWithContentsOfURL:">(), Optional(url)), true) {}

NSMutableArray::NSMutableArray(const Ref<NSArray>& array)
    : NSArray(NewMutableArray(Sel<"initWithArray:">(), Optional(array)), true) {}

NSMutableArray::NSMutableArray(const Ref<NSArray>& array, bool copyItems)
    : NSArray(NewObject<::id(::id, BOOL)>(MutableArrayClass(), Sel<"initWithArray:copyItems:">(), Optional(array),
                                          copyItems ? YES : NO),
              true) {}

// Calls NewArray directly, not NonEmptyArray, which would refuse an empty list.
NSMutableArray::NSMutableArray(const std::vector<Ref<NSObject>>& objects)
    : NSArray(NewArray(MutableArrayClass(), objects), true) {}

// The temporary string wrappers live until the delegated constructor is done, and by then the
// array has retained the strings.
NSMutableArray::NSMutableArray(const std::vector<String>& strings) : NSMutableArray(StringObjects(strings)) {}

Ref<NSMutableArray> NSMutableArray::Create() {
    return SendRetained<NSMutableArray, ::id>(MutableArrayClass(), Sel<"array">());
}

Ref<NSMutableArray> NSMutableArray::CreateWithArray(const Ref<NSArray>& array) {
    return SendRetained<NSMutableArray, ::id(::id)>(MutableArrayClass(), Sel<"arrayWithArray:">(), Optional(array));
}

Ref<NSMutableArray> NSMutableArray::CreateWithCapacity(uint32_t capacity) {
    return SendRetained<NSMutableArray, ::id(NSUInteger)>(MutableArrayClass(), Sel<"arrayWithCapacity:">(),
                                                          CapacityHint(capacity));
}

Ref<NSMutableArray> NSMutableArray::CreateWithFile(const Ref<FolderItem>& file) {
    return WithFile<NSMutableArray, "NSMutableArray">(file);
}

Ref<NSMutableArray> NSMutableArray::CreateWithObject(const Ref<NSObject>& object) {
    return WithObject<NSMutableArray, "NSMutableArray">(object);
}

Ref<NSMutableArray> NSMutableArray::CreateWithObjects(const std::vector<Ref<NSObject>>& objects) {
    return WithObjects<NSMutableArray, "NSMutableArray">(objects);
}

Ref<NSMutableArray> NSMutableArray::CreateWithURL(const Ref<NSURL>& url) {
    return WithURL<NSMutableArray, "NSMutableArray">(url);
}

void NSMutableArray::Append(const Ref<NSArray>& array) {
    Send<void(::id)>(id(), Sel<"addObjectsFromArray:">(), Optional(array));
}

void NSMutableArray::Append(const Ref<NSObject>& object) {
    Send<void(::id)>(id(), Sel<"addObject:">(), Present(object));
}

void NSMutableArray::Insert(const Ref<NSArray>& objects, const Ref<NSIndexSet>& indexes) {
    // Both arguments are tested here because the lines below follow the references to count them.
    const ::id array = Present(objects);
    const ::id set = Present(indexes);
    const auto n = static_cast<int64_t>(objects->Count());
    // The objects and the indexes are paired one to one, and the merge below depends on the counts
    // being equal.
    if (indexes->Count() != n) {
        throw framework::InvalidArgumentException("Cannot insert " + std::to_string(n) + " objects at " +
                                                  std::to_string(indexes->Count()) + " indexes");
    }
    const auto count = static_cast<int64_t>(Count());
    // Each index names a place in the array as it is after the insertion.
    RequireIndexesBelow(*indexes, count + n);
    if (n <= kFewIndexes) {
        Send<void(::id, ::id)>(id(), Sel<"insertObjects:atIndexes:">(), array, set);
        return;
    }
    // Old and new elements are both read before anything changes, so an array can also be inserted
    // into itself.
    const std::vector<::id> old = elements::AllObjectsOf(id());
    const std::vector<::id> added = elements::AllObjectsOf(array);
    const std::vector<int64_t> places = indexes->ToArray();
    std::vector<::id> merged;
    merged.reserve(old.size() + added.size());
    size_t fromOld = 0;
    size_t next = 0;
    // Walks the places of the finished array and fills each from one of the two lists. Cut down to
    // a small case: old A B C and added x y at the places {1, 3} give A, x, B, y, C. It relies on
    // the places being in ascending order without duplicates, as an index set holds them.
    for (int64_t at = 0; at < count + n; ++at) {
        if (next < places.size() && places[next] == at) {
            merged.push_back(added[next++]);
        } else {
            // This can't run past the end of `old`: the n places are distinct and below count + n,
            // so exactly `count` positions are left for the old elements.
            merged.push_back(old[fromOld++]);
        }
    }
    SetObjects(id(), merged);
}

// An index equal to Count is allowed and appends the object.
void NSMutableArray::Insert(const Ref<NSObject>& object, uint32_t index) {
    Send<void(::id, NSUInteger)>(id(), Sel<"insertObject:atIndex:">(), Present(object), index);
}

void NSMutableArray::Remove(const NSRange& range) {
    Send<void(NSRange)>(id(), Sel<"removeObjectsInRange:">(), Inside(*this, range));
}

// Removes every element that equals one of the given array's, not just the first match.
void NSMutableArray::Remove(const Ref<NSArray>& array) {
    Send<void(::id)>(id(), Sel<"removeObjectsInArray:">(), Optional(array));
}

void NSMutableArray::Remove(const Ref<NSIndexSet>& indexes) {
    // The absent set is dealt with first, since the check below follows the reference.
    const ::id set = Optional(indexes);
    if (set == nullptr) return;
    RequireIndexesBelow(*indexes, static_cast<int64_t>(Count()));
    if (indexes->Count() <= kFewIndexes) {
        Send<void(::id)>(id(), Sel<"removeObjectsAtIndexes:">(), set);
        return;
    }
    const std::vector<::id> old = elements::AllObjectsOf(id());
    const std::vector<int64_t> gone = indexes->ToArray();
    std::vector<::id> kept;
    // The subtraction is unsigned and would wrap around if `gone` were the larger. The check above
    // rules that out: the indexes are distinct and all lie below the count.
    kept.reserve(old.size() - gone.size());
    size_t next = 0;
    for (size_t at = 0; at < old.size(); ++at) {
        // `gone` is in ascending order, so a single cursor is enough. Of five elements with {1, 3}
        // gone, the elements 0, 2 and 4 are kept in their order.
        if (next < gone.size() && gone[next] == static_cast<int64_t>(at)) {
            ++next;
        } else {
            kept.push_back(old[at]);
        }
    }
    SetObjects(id(), kept);
}

// Removes every occurrence that is equal by isEqual:. RemoveIdentical removes only those that are
// the same instance.
void NSMutableArray::Remove(const Ref<NSObject>& object) {
    Send<void(::id)>(id(), Sel<"removeObject:">(), Optional(object));
}

void NSMutableArray::Remove(const Ref<NSObject>& object, const NSRange& range) {
    Send<void(::id, NSRange)>(id(), Sel<"removeObject:inRange:">(), Optional(object), Inside(*this, range));
}

void NSMutableArray::Remove(uint32_t index) {
    Send<void(NSUInteger)>(id(), Sel<"removeObjectAtIndex:">(), index);
}

void NSMutableArray::RemoveAll() { Send<void>(id(), Sel<"removeAllObjects">()); }

void NSMutableArray::RemoveIdentical(const Ref<NSObject>& object) {
    Send<void(::id)>(id(), Sel<"removeObjectIdenticalTo:">(), Optional(object));
}

void NSMutableArray::RemoveIdentical(const Ref<NSObject>& object, const NSRange& range) {
    Send<void(::id, NSRange)>(id(), Sel<"removeObjectIdenticalTo:inRange:">(), Optional(object), Inside(*this, range));
}

void NSMutableArray::RemoveLast() { Send<void>(id(), Sel<"removeLastObject">()); }

// The array may be longer or shorter than the range, and later elements move to fit: three objects
// put in place of the range {1, 2} make the array one longer.
void NSMutableArray::Replace(const NSRange& range, const Ref<NSArray>& array) {
    Send<void(NSRange, ::id)>(id(), Sel<"replaceObjectsInRange:withObjectsFromArray:">(), Inside(*this, range),
                              Optional(array));
}

void NSMutableArray::Replace(const NSRange& range, const Ref<NSArray>& array, const NSRange& sourceRange) {
    Send<void(NSRange, ::id, NSRange)>(id(), Sel<"replaceObjectsInRange:withObjectsFromArray:range:">(),
                                       Inside(*this, range), Optional(array), sourceRange);
}

void NSMutableArray::Replace(const Ref<NSArray>& array) { Send<void(::id)>(id(), Sel<"setArray:">(), Optional(array)); }

void NSMutableArray::Replace(const Ref<NSIndexSet>& indexes, const Ref<NSArray>& array) {
    const ::id set = Optional(indexes);
    if (set == nullptr) return;
    const ::id objects = Optional(array);
    // GNUstep replaced as many as it had objects for, and said nothing.
    const int64_t n = objects == nullptr ? 0 : static_cast<int64_t>(array->Count());
    // With equal counts, the lowest index gets the first object and so on: {1, 4} with x and y
    // puts x at 1 and y at 4.
    if (indexes->Count() != n) {
        throw framework::InvalidArgumentException("Cannot replace " + std::to_string(indexes->Count()) +
                                                  " indexes with " + std::to_string(n) + " objects");
    }
    // Replacing moves no other element, so large sets need no separate pass here as they do in
    // Insert and Remove.
    RequireIndexesBelow(*indexes, static_cast<int64_t>(Count()));
    Send<void(::id, ::id)>(id(), Sel<"replaceObjectsAtIndexes:withObjects:">(), set, objects);
}

void NSMutableArray::Replace(uint32_t index, const Ref<NSObject>& object) {
    Send<void(NSUInteger, ::id)>(id(), Sel<"replaceObjectAtIndex:withObject:">(), index, Present(object));
}

// --- Registration ---

namespace {

// The constant exists for the effect of its initialiser, which registers both wrappers during
// static initialisation. NSMutableArray is registered only if the first call answers true.
const bool kNSArrayRegistered = RegisterWrapper<NSArray>("NSArray") && RegisterWrapper<NSMutableArray>("NSMutableArray");

// Gives the factory the signature the conversion table takes, with the result as a plain NSObject
// reference.
Ref<NSObject> FromArray(const framework::Variant& v) { return NSArray::CreateFromObjectsArray(v); }

// The lambda wraps the registration so that it can initialise a constant and so run at start-up.
// After it, a Variant that holds an array is converted by CreateFromObjectsArray.
const bool kNSArrayConversions = [] {
    RegisterVariantConversion(VariantKind::Array, &FromArray);
    return true;
}();

}  // namespace

}  // namespace Cocoa
