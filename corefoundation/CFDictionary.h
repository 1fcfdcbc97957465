// Platform dictionaries: CFDictionary and CFMutableDictionary. Keys and
// values are wrappers; string keys keep their letter case, and a platform
// dictionary becomes a case-sensitive framework dictionary.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/DictionaryCaseSensitive.h"
#include "corefoundation/CFType.h"
#include "framework/core/Dictionary.h"

namespace CoreFoundation {

class CFDictionary : public CFType {
public:
    CFDictionary(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // An immutable copy; Nil gives an empty wrapper.
    explicit CFDictionary(const framework::Ref<CFDictionary>& d);
    // NilObjectException for Nil lists or elements, OutOfBoundsException
    // for lists of different lengths.
    CFDictionary(const std::vector<framework::Ref<CFType>>& keys, const std::vector<framework::Ref<CFType>>& values);
    CFDictionary() = default;

    static uint64_t ClassID();
    // Nil for a Nil dictionary.
    static framework::Ref<CFDictionary> CreateFromDictionary(const framework::Ref<framework::Dictionary>& d);

    int64_t Count() const;
    bool HasKey(const framework::Ref<CFType>& key) const;
    bool HasValue(const framework::Ref<CFType>& value) const;
    framework::Ref<CFType> Value(const framework::Ref<CFType>& key) const;
    framework::Ref<CFType> Lookup(const framework::Ref<CFType>& key, const framework::Ref<CFType>& defaultValue) const;
    std::vector<framework::Ref<CFType>> Keys() const;
    framework::Ref<NativeSubclass::DictionaryCaseSensitive> Operator_Convert() const;
    framework::Ref<NativeSubclass::DictionaryCaseSensitive> AsDictionary() const { return Operator_Convert(); }

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
    framework::Variant Event_VariantValue() override { return Operator_Convert(); }
    static const void* DefaultCallbacks(const char* symbolName);
    void AdoptCopy(void* created);

public:
    // The address of an exported callback structure of the Carbon bundle;
    // NilObjectException when that bundle is missing.
    static const void* DefaultCallbacksFor(const char* symbolName);
};

class CFMutableDictionary : public CFDictionary {
public:
    CFMutableDictionary(CFTypeRef reference, bool hasOwnership) : CFDictionary(reference, hasOwnership) {}
    CFMutableDictionary();
    // A mutable copy; Nil gives an empty wrapper.
    explicit CFMutableDictionary(const framework::Ref<CFDictionary>& d);
    // From a framework dictionary (Nil: an empty dictionary).
    explicit CFMutableDictionary(const framework::Ref<framework::Dictionary>& d);

    void Clear();
    void Remove(const framework::Ref<CFType>& key);
    void Value(const framework::Ref<CFType>& key, const framework::Ref<CFType>& value);
    using CFDictionary::Value;
};

}  // namespace CoreFoundation
