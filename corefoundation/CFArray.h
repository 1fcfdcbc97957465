// Platform arrays: CFArray and CFMutableArray. Elements pass as wrappers,
// raw references, platform strings or framework Strings; every array made
// here retains its elements (the standard callbacks).
#pragma once

#include <cstdint>
#include <vector>

#include "corefoundation/CFString.h"
#include "corefoundation/CFType.h"

namespace CoreFoundation {

class CFArray : public CFType {
public:
    CFArray(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // NilObjectException for a Nil element; an element without a reference
    // stands for the platform null when it is a CFNull, else it is refused
    // with NilObjectException too.
    explicit CFArray(const std::vector<framework::Ref<CFType>>& values);
    explicit CFArray(const std::vector<framework::String>& values);
    CFArray() = default;

    static uint64_t ClassID();
    // Any framework array: see CreateFromObjectsArray in the .cpp.
    static framework::Ref<CFArray> CreateFromObjectsArray(const framework::Variant& v);

    int64_t Count() const;
    // OutOfBoundsException outside 0 to Count - 1 (nil for an empty wrapper).
    void* Value(int64_t index) const;
    framework::Ref<CFType> CFValue(int64_t index) const;
    CFStringRef CFStringRefValue(int64_t index) const;
    std::vector<framework::String> StringValues() const;
    framework::Ref<CFArray> Clone() const;
    std::vector<framework::Variant> Operator_Convert() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
    framework::Variant Event_VariantValue() override;
    static const void* DefaultCallbacks();
};

class CFMutableArray : public CFArray {
public:
    CFMutableArray(CFTypeRef reference, bool hasOwnership) : CFArray(reference, hasOwnership) {}
    explicit CFMutableArray(int64_t capacity = 0);
    // The conversion from a framework array: elements through
    // CFTypeFromVariant, Nil elements skipped.
    explicit CFMutableArray(const std::vector<framework::Variant>& values);

    void Append(const framework::Ref<CFType>& value);
    void Value(int64_t index, const framework::Ref<CFType>& value);
    using CFArray::Value;
};

}  // namespace CoreFoundation
