/*
 * Wraps platform dictionaries and converts them to and from framework dictionaries. New
 * dictionaries are created with the platform's standard key and value callbacks, whose addresses
 * are looked up in the Carbon bundle, so that entries are retained and compared by content.
 * Framework entries pass through Converted and Fill on their way in, and Operator_Convert reads
 * them back out as Variants. Queries and changes on an empty wrapper do nothing or give an empty
 * answer, while the constructor from two lists raises on bad input.
 */
#include "corefoundation/CFDictionary.h"

#include "corefoundation/CFBundle.h"
#include "corefoundation/Conversions.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::Variant;

namespace {

::CFDictionaryRef DictionaryOf(void* p) { return static_cast<::CFDictionaryRef>(p); }
::CFMutableDictionaryRef AsMutableDictionary(void* p) { return static_cast<::CFMutableDictionaryRef>(p); }

// The reference a key or value stands for (the null object's wrapper: the
// platform null); Nil, and other wrappers without a reference, are refused.
void* EntryReference(const Ref<CFType>& entry) {
    if (entry.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"entry\" is Nil");
    void* reference = entry->Reference();
    if (reference == nullptr) throw framework::NilObjectException(framework::OperationName() + ": \"reference\" is Nil");
    return reference;
}

// Addresses inside the platform's own exported data: they are borrowed and must not be freed.
struct Callbacks {
    const void* keys;
    const void* values;
};

Callbacks LookUpCallbacks() {
    return Callbacks{CFDictionary::DefaultCallbacksFor("kCFTypeDictionaryKeyCallBacks"),
                     CFDictionary::DefaultCallbacksFor("kCFTypeDictionaryValueCallBacks")};
}

// One entry's key or value as CFTypeFromVariant converts it: leaves
// directly, other kinds through their wrapper.
struct Converted {
    // Exactly one route is taken: either leaf holds the converted object or wrapper does. Both
    // members keep their object alive, so a Converted must outlive the use of its Reference().
    platform::objc::StrongId leaf;
    Ref<CFType> wrapper;
    explicit Converted(const Variant& v) {
        bool handled = false;
        leaf = detail::LeafReference(v, handled);
        if (!handled) wrapper = CFTypeFromVariant(v);
    }
    // A Nil wrapper means the leaf route was taken. The answer may still be null, which Fill tests
    // for.
    void* Reference() const { return wrapper.IsNil() ? static_cast<void*>(leaf.Get()) : wrapper->Reference(); }
};

// Keys and values are matched by index. A key beyond the end of the values list is paired with a
// default Variant: with 3 keys and 2 values, the third key gets one.
void Fill(CFMutableDictionary& target, const std::vector<Variant>& keys, const std::vector<Variant>& values) {
    for (size_t i = 0; i < keys.size(); ++i) {
        // These locals hold the objects until CFDictionarySetValue has retained them through the
        // callbacks; taking bare references out of temporaries would leave them dangling.
        const Converted key(keys[i]);
        const Converted value(i < values.size() ? values[i] : Variant());
        // A pair with no reference on either side is left out rather than raising, so the result
        // can have fewer entries than the source.
        if (target.IsEmpty() || key.Reference() == nullptr || value.Reference() == nullptr) continue;
        ::CFDictionarySetValue(AsMutableDictionary(target.Handle().p), key.Reference(), value.Reference());
    }
}

}  // namespace

uint64_t CFDictionary::ClassID() {
    static const uint64_t id = ::CFDictionaryGetTypeID();
    return id;
}

const void* CFDictionary::DefaultCallbacks(const char* symbolName) { return DefaultCallbacksFor(symbolName); }

const void* CFDictionary::DefaultCallbacksFor(const char* symbolName) {
    const Ref<CFBundle> bundle = Carbon::Bundle();
    if (bundle.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"bundle\" is Nil");
    // Only a missing bundle raises; a symbol the bundle does not export comes back as null.
    return bundle->DataPointerNotRetained(symbolName);
}

// The argument must be a reference the caller owns, as the Create and Copy functions return. The
// wrapper releases it, so the caller must not.
void CFDictionary::AdoptCopy(void* created) { AdoptNoVerify(CFTypeRef{created}, true); }

CFDictionary::CFDictionary(const Ref<CFDictionary>& d) {
    if (d.IsNil() || d->IsEmpty()) return;
    AdoptCopy(const_cast<__CFDictionary*>(::CFDictionaryCreateCopy(nullptr, DictionaryOf(d->Handle().p))));
}

CFDictionary::CFDictionary(const std::vector<Ref<CFType>>& keys, const std::vector<Ref<CFType>>& values) {
    // The loop below indexes both lists with one counter, so the lengths must agree before it
    // starts.
    if (keys.size() != values.size()) throw framework::OutOfBoundsException(framework::OperationName() + ": out of range (keys.size() != values.size())");
    // Looked up at the first construction and then kept. If the lookup raises, the static stays
    // unset and the next construction tries again.
    static const Callbacks callbacks = LookUpCallbacks();
    std::vector<const void*> keyRefs;
    std::vector<const void*> valueRefs;
    keyRefs.reserve(keys.size());
    valueRefs.reserve(values.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // The vectors hold bare pointers. The wrappers in the argument lists keep the objects
        // alive until CFDictionaryCreate has retained them.
        keyRefs.push_back(EntryReference(keys[i]));
        valueRefs.push_back(EntryReference(values[i]));
    }
    AdoptCopy(const_cast<__CFDictionary*>(::CFDictionaryCreate(
        nullptr, keyRefs.data(), valueRefs.data(), static_cast<CFIndex>(keys.size()),
        static_cast<const CFDictionaryKeyCallBacks*>(callbacks.keys),
        static_cast<const CFDictionaryValueCallBacks*>(callbacks.values))));
}

Ref<CFDictionary> CFDictionary::CreateFromDictionary(const Ref<framework::Dictionary>& d) {
    if (d.IsNil()) return nullptr;
    // The object returned is a CFMutableDictionary behind the base type. A framework dictionary
    // without entries gives a real platform dictionary with count 0, not an empty wrapper.
    auto result = New<CFMutableDictionary>();
    Fill(*result, d->Keys(), d->Values());
    return result;
}

int64_t CFDictionary::Count() const { return IsEmpty() ? 0 : ::CFDictionaryGetCount(DictionaryOf(Handle().p)); }

bool CFDictionary::HasKey(const Ref<CFType>& key) const {
    if (IsEmpty() || key.IsNil()) return false;
    return ::CFDictionaryContainsKey(DictionaryOf(Handle().p), key->Reference()) != 0;
}

bool CFDictionary::HasValue(const Ref<CFType>& value) const {
    if (IsEmpty() || value.IsNil()) return false;
    // Values are not hashed, so this is a search through the entries, unlike HasKey.
    return ::CFDictionaryContainsValue(DictionaryOf(Handle().p), value->Reference()) != 0;
}

Ref<CFType> CFDictionary::Value(const Ref<CFType>& key) const {
    if (IsEmpty() || key.IsNil()) return nullptr;
    const void* found = nullptr;
    // The found flag separates a missing key from a stored null pointer.
    if (!::CFDictionaryGetValueIfPresent(DictionaryOf(Handle().p), key->Reference(), &found)) return nullptr;
    // The dictionary still owns what it returned, so the wrapper is told that it does not own the
    // reference.
    return CFType::NewObject(CFTypeRef{const_cast<void*>(found)}, false, 0);
}

Ref<CFType> CFDictionary::Lookup(const Ref<CFType>& key, const Ref<CFType>& defaultValue) const {
    Ref<CFType> found = Value(key);
    // The default also serves when this wrapper is empty or the key is Nil, since Value answers
    // Nil for those too.
    return found.IsNil() ? defaultValue : found;
}

std::vector<Ref<CFType>> CFDictionary::Keys() const {
    std::vector<Ref<CFType>> out;
    const int64_t count = Count();
    if (count <= 0) return out;
    // The platform writes Count() pointers with no bound of its own, so the buffer must have
    // exactly that size beforehand.
    std::vector<const void*> keys(static_cast<size_t>(count));
    ::CFDictionaryGetKeysAndValues(DictionaryOf(Handle().p), keys.data(), nullptr);
    out.reserve(keys.size());
    for (const void* key : keys) out.push_back(CFType::NewObject(CFTypeRef{const_cast<void*>(key)}, false, 0));
    return out;
}

// Keys and values are read in one call, in the platform's order.
Ref<NativeSubclass::DictionaryCaseSensitive> CFDictionary::Operator_Convert() const {
    auto result = New<NativeSubclass::DictionaryCaseSensitive>(framework::Encodings::None);
    const int64_t count = Count();
    if (count <= 0) return result;
    std::vector<const void*> keys(static_cast<size_t>(count));
    std::vector<const void*> values(static_cast<size_t>(count));
    ::CFDictionaryGetKeysAndValues(DictionaryOf(Handle().p), keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i) {
        const Variant key = CFType::VariantOfReference(const_cast<void*>(keys[i]));
        // The platform fills both arrays in step, so index i names one entry in each.
        result->Value(key, CFType::VariantOfReference(const_cast<void*>(values[i])));
    }
    return result;
}

// --- CFMutableDictionary ---

CFMutableDictionary::CFMutableDictionary() {
    static const Callbacks callbacks = LookUpCallbacks();
    // Capacity 0 means the dictionary may grow without a limit.
    AdoptCopy(::CFDictionaryCreateMutable(nullptr, 0, static_cast<const CFDictionaryKeyCallBacks*>(callbacks.keys),
                                          static_cast<const CFDictionaryValueCallBacks*>(callbacks.values)));
}

CFMutableDictionary::CFMutableDictionary(const Ref<CFDictionary>& d) {
    // The wrapper stays empty here, and later Value or Remove calls on it have no effect. The
    // default constructor, by contrast, gives a dictionary that can be filled.
    if (d.IsNil() || d->IsEmpty()) return;
    AdoptCopy(::CFDictionaryCreateMutableCopy(nullptr, 0, DictionaryOf(d->Handle().p)));
}

// Delegating first creates the platform dictionary that Fill needs; on an empty target it would
// skip each pair.
CFMutableDictionary::CFMutableDictionary(const Ref<framework::Dictionary>& d) : CFMutableDictionary() {
    if (d.IsNil()) return;
    Fill(*this, d->Keys(), d->Values());
}

void CFMutableDictionary::Clear() {
    if (!IsEmpty()) ::CFDictionaryRemoveAllValues(AsMutableDictionary(Handle().p));
}

void CFMutableDictionary::Remove(const Ref<CFType>& key) {
    if (IsEmpty() || key.IsNil()) return;
    ::CFDictionaryRemoveValue(AsMutableDictionary(Handle().p), key->Reference());
}

void CFMutableDictionary::Value(const Ref<CFType>& key, const Ref<CFType>& value) {
    // A Nil value is ignored and does not remove the key; use Remove for that. Setting a key that
    // is already present replaces its value.
    if (IsEmpty() || key.IsNil() || value.IsNil()) return;
    ::CFDictionarySetValue(AsMutableDictionary(Handle().p), key->Reference(), value->Reference());
}

}  // namespace CoreFoundation
