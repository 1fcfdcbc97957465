/*
 * Turns typed C++ calls into Objective-C messages to Foundation's dictionary classes and wraps the
 * answers. Constructors obtain an object they own and pass it to the base class with ownership set
 * to true, while factories return a Ref. The immutable and mutable classes share the helpers of
 * the first unnamed namespace, which receive the platform class as an argument or as a template
 * name, so the two differ mainly in that class. Lookups by key meet in the one-argument Value, and
 * conversion to a framework dictionary goes through ToDictionary. Constants at the end register
 * both wrappers and the Variant conversion during static initialisation.
 */
#include "cocoa/collections/NSDictionary.h"

#include <string>

#include "bridge/Convert.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/ElementConversion.h"
#include "cocoa/collections/Values.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSString.h"

namespace Cocoa {

using framework::FolderItem;
using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

// The argument check whose message names the argument.
template <class W>
void RequireNonNilArgument(const Ref<W>& value, const char* name) {
    // The test looks at the reference alone. It must come before any use of value->id(), which
    // needs a wrapper to call.
    if (value.IsNil()) throw framework::NilObjectException(std::string(name) + " cannot be nil.");
}

::id NonNilPointer(::id pointer, const char* name) {
    if (pointer == nullptr) throw framework::NilObjectException(std::string(name) + " cannot be nil.");
    // Handing the pointer back lets the check sit inside the argument list of a send, as in Value
    // and Remove.
    return pointer;
}

// "…WithObjects:forKeys:" of two arrays, the objects checked first.
::id ObjectsForKeys(Class cls, const Ref<NSArray>& keys, const Ref<NSArray>& objects) {
    // Separate statements fix the order of the checks. Inside one argument list C++ would leave it
    // open which of two absent arrays is reported.
    const ::id values = Required(objects);
    const ::id keyArray = Required(keys, "Cocoa.NSDictionary.Constructor: keys cannot be nil.");
    // The class message answers an object the caller does not own, so it is retained here; the
    // constructors then pass true for ownership to balance that.
    return SendRetainedObject<::id(::id, ::id)>(cls, Sel<"dictionaryWithObjects:forKeys:">(), values, keyArray);
}

::id InitWithLists(Class cls, const std::vector<Ref<NSObject>>& keys, const std::vector<Ref<NSObject>>& objects) {
    // The arrays stay in locals so that their platform objects outlive the send below. Building
    // the keys first means that a refused keys list is reported before a refused objects list.
    const auto keyArray = framework::New<NSArray>(keys);
    const auto objectArray = framework::New<NSArray>(objects);
    // The selector takes objects before keys, the reverse of this function's parameters. Keys {a,
    // b} with objects {1, 2} give a = 1 and b = 2; swapping the two arguments would compile and
    // store the entries the wrong way round.
    return NewObject<::id(::id, ::id)>(cls, Sel<"initWithObjects:forKeys:">(), objectArray->id(), keyArray->id());
}

// N picks the platform class that is asked and W the wrapper around its answer, so the two must be
// named as a matching pair. This is the factory counterpart of InitWithLists.
template <class W, platform::objc::Name N>
Ref<W> WithLists(const std::vector<Ref<NSObject>>& keys, const std::vector<Ref<NSObject>>& objects) {
    const auto keyArray = framework::New<NSArray>(keys);
    const auto objectArray = framework::New<NSArray>(objects);
    return SendRetained<W, ::id(::id, ::id)>(CachedClass<N>(), Sel<"dictionaryWithObjects:forKeys:">(),
                                             objectArray->id(), keyArray->id());
}

template <class W, platform::objc::Name N>
Ref<W> DictionaryWithObject(::id key, ::id anObject) {
    // The key is checked first, so two nil pointers give "key cannot be nil." The send then takes
    // the object before the key.
    NonNilPointer(key, "key");
    NonNilPointer(anObject, "anObject");
    return SendRetained<W, ::id(::id, ::id)>(CachedClass<N>(), Sel<"dictionaryWithObject:forKey:">(), anObject, key);
}

template <class W, platform::objc::Name N>
Ref<W> DictionaryWithFile(const Ref<FolderItem>& file) {
    // An absent file ends here, before PathOf is asked for a path.
    if (file.IsNil()) return Ref<W>();
    return SendRetained<W, ::id(::id)>(CachedClass<N>(), Sel<"dictionaryWithContentsOfFile:">(), PathOf(file).Get());
}

template <class W, platform::objc::Name N>
Ref<W> DictionaryWithURL(const Ref<NSURL>& url) {
    // The test is on the platform pointer that Optional gives, not on the reference as for a file,
    // and it has to precede url->id().
    if (Optional(url) == nullptr) return Ref<W>();
    return SendRetained<W, ::id(::id)>(CachedClass<N>(), Sel<"dictionaryWithContentsOfURL:">(), url->id());
}

// The source may be of either kind; N alone decides whether the new dictionary is mutable.
template <class W, platform::objc::Name N>
Ref<W> WithDictionary(const Ref<NSDictionary>& d) {
    if (Optional(d) == nullptr) return Ref<W>();
    return SendRetained<W, ::id(::id)>(CachedClass<N>(), Sel<"dictionaryWithDictionary:">(), d->id());
}

::id PathText(const Ref<NSString>& path) {
    RequireNonNilArgument(path, "path");
    return path->id();
}

}  // namespace

// --- NSDictionary ---

NSDictionary::NSDictionary(const Ref<NSArray>& keys, const Ref<NSArray>& objects)
    : NSObject(ObjectsForKeys(CachedClass<"NSDictionary">(), keys, objects), true) {}

// The comma expression runs the check before otherDictionary->id() is evaluated. The base class is
// initialised from this expression, so a check in the constructor's body would come too late.
NSDictionary::NSDictionary(const Ref<NSDictionary>& otherDictionary)
    : NSObject((RequireNonNilArgument(otherDictionary, "otherDictionary"),
                NewObject<::id(::id)>(CachedClass<"NSDictionary">(), Sel<"initWithDictionary:">(),
                                      otherDictionary->id())),
               true) {}

NSDictionary::NSDictionary(const std::vector<Ref<NSObject>>& keys, const std::vector<Ref<NSObject>>& objects)
    : NSObject(InitWithLists(CachedClass<"NSDictionary">(), keys, objects), true) {}

// PathText refuses a Nil path, then the text passes through a framework String and back into a
// platform string. The temporary made by Text lives until the whole initialiser is done, which
// keeps the pointer from Get usable during the send.
NSDictionary::NSDictionary(const Ref<NSString>& path)
    : NSObject(NewObject<::id(::id)>(CachedClass<"NSDictionary">(), Sel<"initWithContentsOfFile:">(),
                                     Text(convert::StringOf(PathText(path))).Get()),
               true) {}

NSDictionary::NSDictionary(const Ref<NSURL>& aURL)
    : NSObject((RequireNonNilArgument(aURL, "aURL"),
                NewObject<::id(::id)>(CachedClass<"NSDictionary">(), Sel<"initWithContentsOfURL:">(), aURL->id())),
               true) {}

Ref<NSDictionary> NSDictionary::Create() {
    return SendRetained<NSDictionary, ::id>(CachedClass<"NSDictionary">(), Sel<"dictionary">());
}

Ref<NSDictionary> NSDictionary::CreateFromDictionary(const Ref<framework::Dictionary>& d) {
    if (d.IsNil()) return Ref<NSDictionary>();
    // Detach gives up the holder's ownership and true hands it to the wrapper. The two belong
    // together: passing false after Detach would leave nobody to release the object.
    return framework::New<NSDictionary>(elements::DictionaryObject(d).Detach(), true);
}

Ref<NSDictionary> NSDictionary::CreateFromDictionary(const Ref<NSDictionary>& d) {
    return WithDictionary<NSDictionary, "NSDictionary">(d);
}

Ref<NSDictionary> NSDictionary::CreateFromFile(const Ref<FolderItem>& file) {
    return DictionaryWithFile<NSDictionary, "NSDictionary">(file);
}

Ref<NSDictionary> NSDictionary::CreateFromObject(::id key, ::id anObject) {
    return DictionaryWithObject<NSDictionary, "NSDictionary">(key, anObject);
}

Ref<NSDictionary> NSDictionary::CreateFromObjects(const std::vector<Ref<NSObject>>& keys,
                                                  const std::vector<Ref<NSObject>>& objects) {
    return WithLists<NSDictionary, "NSDictionary">(keys, objects);
}

Ref<NSDictionary> NSDictionary::CreateFromURL(const Ref<NSURL>& aURL) {
    return DictionaryWithURL<NSDictionary, "NSDictionary">(aURL);
}

// SendWrapped gives a wrapper even for a nil answer, which is why ToDictionary can call id() on
// the result without a Nil check.
Ref<NSArray> NSDictionary::AllKeys() { return SendWrapped<NSArray, ::id>(id(), Sel<"allKeys">()); }

Ref<NSArray> NSDictionary::AllKeys(const Ref<NSObject>& anObject) {
    RequireNonNilArgument(anObject, "anObject");
    return SendWrapped<NSArray, ::id(::id)>(id(), Sel<"allKeysForObject:">(), anObject->id());
}

Ref<NSArray> NSDictionary::AllValues() { return SendWrapped<NSArray, ::id>(id(), Sel<"allValues">()); }

Ref<NSEnumerator> NSDictionary::KeyEnumerator() {
    return SendWrapped<NSEnumerator, ::id>(id(), Sel<"keyEnumerator">());
}

Ref<NSEnumerator> NSDictionary::ValueEnumerator() {
    return SendWrapped<NSEnumerator, ::id>(id(), Sel<"objectEnumerator">());
}

::id NSDictionary::Value(::id key) {
    // HasKey, NSStringValue and NSURLValue all look up through this virtual method, so an override
    // changes them too.
    return Send<::id(::id)>(id(), Sel<"objectForKey:">(), NonNilPointer(key, "key"));
}

// A platform dictionary cannot hold nil, so a non-null answer proves that the key is there. A key
// stored with NSNull therefore counts as present.
bool NSDictionary::HasKey(const Ref<NSObject>& key) { return Value(Required(key)) != nullptr; }

Ref<NSString> NSDictionary::NSStringValue(const Ref<NSObject>& key) {
    // Value returns a pointer it has not retained, so the wrapper takes a reference of its own.
    return WrapRetained<NSString>(Value(Required(key)));
}

Ref<NSURL> NSDictionary::NSURLValue(const Ref<NSObject>& key) { return WrapRetained<NSURL>(Value(Required(key))); }

bool NSDictionary::IsEqual(const Ref<NSDictionary>& other) {
    // An absent dictionary is sent on as nil instead of being refused, and the platform decides
    // the answer.
    return Send<BOOL(::id)>(id(), Sel<"isEqualToDictionary:">(), Optional(other)) != NO;
}

// The "copy" message answers an object the caller already owns, so it is adopted without another
// retain. Copying a mutable dictionary this way gives an immutable one.
Ref<NSDictionary> NSDictionary::Copy() { return framework::New<NSDictionary>(Send<::id>(id(), Sel<"copy">()), true); }

Ref<NativeSubclass::DictionaryCaseSensitive> NSDictionary::ToDictionary() {
    // Both arrays are fetched before the conversion and held in locals, so they stay alive while
    // DictionaryValue uses them.
    const Ref<NSArray> keys = AllKeys();
    const Ref<NSArray> values = AllValues();
    return elements::DictionaryValue(id(), keys->id(), values->id());
}

bool NSDictionary::WriteToFile(const Ref<FolderItem>& file, bool atomically) {
    RequireNonNilArgument(file, "file");
    // The path is made and the message sent inside the lambda, and only a plain bool leaves it, so
    // no platform object has to outlive the pool.
    return platform::objc::WithPoolIfNone([&] {
        return Send<BOOL(::id, BOOL)>(id(), Sel<"writeToFile:atomically:">(), PathOf(file).Get(),
                                      atomically ? YES : NO) != NO;
    });
}

bool NSDictionary::WriteToURL(const Ref<NSURL>& aURL, bool atomically) {
    // Resolved outside the lambda, so a Nil URL raises before WithPoolIfNone is entered.
    const ::id url = Required(aURL);
    return platform::objc::WithPoolIfNone([&] {
        return Send<BOOL(::id, BOOL)>(id(), Sel<"writeToURL:atomically:">(), url, atomically ? YES : NO) != NO;
    });
}

// The helper decides how a missing attribute looks: dates and account numbers use SendRetained and
// give Nil, while the string attributes use SendWrapped and give a wrapper that holds nil.
Ref<NSDate> NSDictionary::FileCreationDate() { return SendRetained<NSDate, ::id>(id(), Sel<"fileCreationDate">()); }
bool NSDictionary::FileExtensionHidden() { return Send<BOOL>(id(), Sel<"fileExtensionHidden">()) != NO; }
Ref<NSNumber> NSDictionary::FileGroupOwnerAccountID() {
    return SendRetained<NSNumber, ::id>(id(), Sel<"fileGroupOwnerAccountID">());
}
Ref<NSString> NSDictionary::FileGroupOwnerAccountName() {
    return SendWrapped<NSString, ::id>(id(), Sel<"fileGroupOwnerAccountName">());
}
// HFS codes are four characters packed into 32 bits, the first in the highest byte: 'TEXT' arrives
// as 0x54455854.
uint32_t NSDictionary::FileHFSCreatorCode() { return Send<uint32_t>(id(), Sel<"fileHFSCreatorCode">()); }
uint32_t NSDictionary::FileHFSTypeCode() { return Send<uint32_t>(id(), Sel<"fileHFSTypeCode">()); }
bool NSDictionary::FileIsAppendOnly() { return Send<BOOL>(id(), Sel<"fileIsAppendOnly">()) != NO; }
bool NSDictionary::FileIsImmutable() { return Send<BOOL>(id(), Sel<"fileIsImmutable">()) != NO; }
Ref<NSDate> NSDictionary::FileModificationDate() {
    return SendRetained<NSDate, ::id>(id(), Sel<"fileModificationDate">());
}
Ref<NSNumber> NSDictionary::FileOwnerAccountID() {
    return SendRetained<NSNumber, ::id>(id(), Sel<"fileOwnerAccountID">());
}
Ref<NSString> NSDictionary::FileOwnerAccountName() {
    return SendWrapped<NSString, ::id>(id(), Sel<"fileOwnerAccountName">());
}
// The platform answers a full NSUInteger, but mode bits need little of it: octal 644 arrives as
// 420.
uint32_t NSDictionary::FilePosixPermissions() { return Low32(Send<NSUInteger>(id(), Sel<"filePosixPermissions">())); }
// The platform declares this result as unsigned long long, not NSUInteger, and the type in the
// send has to match that for the value to be read correctly.
uint64_t NSDictionary::FileSize() { return Send<unsigned long long>(id(), Sel<"fileSize">()); }
uint32_t NSDictionary::FileSystemFileNumber() { return Low32(Send<NSUInteger>(id(), Sel<"fileSystemFileNumber">())); }
int64_t NSDictionary::FileSystemNumber() {
    return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"fileSystemNumber">()));
}
Ref<NSString> NSDictionary::FileType() { return SendWrapped<NSString, ::id>(id(), Sel<"fileType">()); }

int64_t NSDictionary::Count() { return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"count">())); }

// Runs the conversion again on each call; nothing is cached here.
framework::Variant NSDictionary::VariantValue() { return framework::Variant(ToDictionary()); }

// --- NSMutableDictionary ---

namespace {

Class MutableDictionaryClass() { return CachedClass<"NSMutableDictionary">(); }

::id NewMutableDictionary(SEL init, ::id argument) { return NewObject<::id(::id)>(MutableDictionaryClass(), init, argument); }

}  // namespace

// No check is made here, so refusing a Nil file rests on PathOf. CreateWithFile differs: it tests
// first and answers Nil.
NSMutableDictionary::NSMutableDictionary(const Ref<FolderItem>& file)
    : NSDictionary(NewMutableDictionary(Sel<"initWithContentsOfFile:">(), PathOf(file).Get()), true) {}

// Unlike the neighbouring constructors this one uses a class message, whose answer is retained by
// SendRetainedObject so that ownership can be true.
NSMutableDictionary::NSMutableDictionary(int64_t capacity)
    : NSDictionary(SendRetainedObject<::id(NSUInteger)>(MutableDictionaryClass(), Sel<"dictionaryWithCapacity:">(),
                                                         CapacityHint(capacity)),
                   true) {}

NSMutableDictionary::NSMutableDictionary(const Ref<NSDictionary>& otherDictionary)
    : NSDictionary(NewMutableDictionary(Sel<"initWithDictionary:">(), Required(otherDictionary)), true) {}

// With copyItems true the platform copies each value, so the values must support copying. With
// false both dictionaries share the same value objects.
NSMutableDictionary::NSMutableDictionary(const Ref<NSDictionary>& otherDictionary, bool copyItems)
    : NSDictionary(NewObject<::id(::id, BOOL)>(MutableDictionaryClass(), Sel<"initWithDictionary:copyItems:">(),
                                               Required(otherDictionary), copyItems ? YES : NO),
                   true) {}

NSMutableDictionary::NSMutableDictionary(const std::vector<Ref<NSObject>>& keys,
                                         const std::vector<Ref<NSObject>>& objects)
    : NSDictionary(InitWithLists(MutableDictionaryClass(), keys, objects), true) {}

NSMutableDictionary::NSMutableDictionary(const Ref<NSURL>& aURL)
    : NSDictionary(NewMutableDictionary(Sel<"initWithContentsOfURL:">(), Required(aURL)), true) {}

NSMutableDictionary::NSMutableDictionary(const Ref<NSArray>& keys, const Ref<NSArray>& objects)
    : NSDictionary(ObjectsForKeys(MutableDictionaryClass(), keys, objects), true) {}

NSMutableDictionary::NSMutableDictionary(const Ref<NSString>& path)
    : NSDictionary(NewMutableDictionary(Sel<"initWithContentsOfFile:">(), Text(convert::StringOf(PathText(path))).Get()),
                   true) {}

Ref<NSMutableDictionary> NSMutableDictionary::Create() {
    return SendRetained<NSMutableDictionary, ::id>(MutableDictionaryClass(), Sel<"dictionary">());
}

// The capacity is no limit and adds no entries: the dictionary starts empty and grows as needed.
Ref<NSMutableDictionary> NSMutableDictionary::CreateWithCapacity(int64_t capacity) {
    return SendRetained<NSMutableDictionary, ::id(NSUInteger)>(MutableDictionaryClass(),
                                                               Sel<"dictionaryWithCapacity:">(), CapacityHint(capacity));
}

// The result is a separate dictionary, so adding or removing entries in it leaves d alone, though
// both refer to the same values.
Ref<NSMutableDictionary> NSMutableDictionary::CreateWithDictionary(const Ref<NSDictionary>& d) {
    return WithDictionary<NSMutableDictionary, "NSMutableDictionary">(d);
}

Ref<NSMutableDictionary> NSMutableDictionary::CreateWithFile(const Ref<FolderItem>& file) {
    return DictionaryWithFile<NSMutableDictionary, "NSMutableDictionary">(file);
}

Ref<NSMutableDictionary> NSMutableDictionary::CreateWithObject(::id key, ::id anObject) {
    return DictionaryWithObject<NSMutableDictionary, "NSMutableDictionary">(key, anObject);
}

Ref<NSMutableDictionary> NSMutableDictionary::CreateWithObjects(const std::vector<Ref<NSObject>>& keys,
                                                                const std::vector<Ref<NSObject>>& objects) {
    return WithLists<NSMutableDictionary, "NSMutableDictionary">(keys, objects);
}

Ref<NSMutableDictionary> NSMutableDictionary::CreateWithURL(const Ref<NSURL>& aURL) {
    return DictionaryWithURL<NSMutableDictionary, "NSMutableDictionary">(aURL);
}

void NSMutableDictionary::AddEntries(const Ref<NSDictionary>& d) {
    // Entries of d win over existing ones: {a: 1, b: 2} with {b: 3, c: 4} added becomes {a: 1, b:
    // 3, c: 4}.
    Send<void(::id)>(id(), Sel<"addEntriesFromDictionary:">(),
                     Required(d, "Cocoa.NSMutableDictionary.AddEntries: d cannot be nil."));
}

Ref<NSDictionary> NSMutableDictionary::Operator_Add(const Ref<NSDictionary>& d) {
    // A Nil d raises here, before anything has changed.
    AddEntries(d);
    // No new dictionary is made, so the left operand itself is modified. A caller who needs it
    // unchanged must first make another, for example with CreateWithDictionary.
    return Ref<NSDictionary>(SelfAs<NSDictionary>());
}

void NSMutableDictionary::Clear() { Send<void>(id(), Sel<"removeAllObjects">()); }

// Goes through the virtual Clear, so overriding that covers both names.
void NSMutableDictionary::RemoveAll() { Clear(); }

void NSMutableDictionary::Remove(const Ref<NSArray>& keys) {
    // Absent keys leave the dictionary as it is. Keys in the array that have no entry are skipped
    // by the platform.
    if (Optional(keys) == nullptr) return;
    Send<void(::id)>(id(), Sel<"removeObjectsForKeys:">(), keys->id());
}

void NSMutableDictionary::Replace(const Ref<NSDictionary>& d) {
    // An absent d keeps the current entries, whereas an empty one goes on to the send and leaves
    // this dictionary empty.
    if (Optional(d) == nullptr) return;
    Send<void(::id)>(id(), Sel<"setDictionary:">(), d->id());
}

void NSMutableDictionary::Remove(::id key) {
    // Removing a key that has no entry does nothing; only a nil key is refused.
    Send<void(::id)>(id(), Sel<"removeObjectForKey:">(), NonNilPointer(key, "key"));
}

void NSMutableDictionary::Value(::id key, ::id value) {
    // Checked in its own statement so that the key is reported first when both pointers are nil.
    NonNilPointer(key, "key");
    // The value comes first in this message. An existing entry is replaced, and the platform
    // copies the key, so changing a mutable string afterwards does not change the entry.
    Send<void(::id, ::id)>(id(), Sel<"setObject:forKey:">(), NonNilPointer(value, "value"), key);
}

Ref<NSDictionary> operator+(const Ref<NSMutableDictionary>& a, const Ref<NSDictionary>& b) {
    return a->Operator_Add(b);
}

// --- Registration ---

namespace {

// The constant exists for the side effect of its initialiser. Because && stops at the first false,
// the mutable wrapper is registered only if the immutable one succeeded.
const bool kNSDictionaryRegistered =
    RegisterWrapper<NSDictionary>("NSDictionary") && RegisterWrapper<NSMutableDictionary>("NSMutableDictionary");

// The way back from VariantValue: a Variant holding a framework Dictionary becomes a platform
// dictionary, and a Nil one becomes Nil through CreateFromDictionary.
Ref<NSObject> FromDictionary(const framework::Variant& v) {
    return NSDictionary::CreateFromDictionary(v.ObjectValue<framework::Dictionary>());
}

// The lambda is called at once, which lets a registration statement run as the initialiser of a
// constant during static initialisation.
const bool kNSDictionaryConversions = [] {
    RegisterVariantConversion(VariantKind::Dictionary, &FromDictionary);
    return true;
}();

}  // namespace

}  // namespace Cocoa
