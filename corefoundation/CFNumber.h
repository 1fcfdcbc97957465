// Platform numbers, booleans and the null object.
//
// GNUstep narrows small integers: a number made from a small 64-bit value
// reads back as a 32-bit one (Type 3, an Int32 variant).
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"

namespace CoreFoundation {

class CFNumber : public CFType {
public:
    CFNumber(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // From an Integer (32-bit), Int64 or Double variant; anything else
    // raises TypeMismatchException without a message.
    explicit CFNumber(const framework::Variant& v);

    static uint64_t ClassID();
    // The shared wrappers of the platform's constants (Nil when absent).
    static framework::Ref<CFNumber> NaN();
    static framework::Ref<CFNumber> NegativeInfinity();
    static framework::Ref<CFNumber> PositiveInfinity();

    double DoubleValue() const;
    int64_t Int64Value() const;
    int64_t IntegerValue() const;
    bool IsFloat() const;
    int64_t Type() const;
    // Nil without a reference or for a value that does not convert exactly.
    framework::Variant Value() const { return ValueOf(Handle().p); }
    // The same for a platform number reference (nil: Nil).
    static framework::Variant ValueOf(void* reference);
    int64_t Operator_Compare(const framework::Ref<CFNumber>& other) const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
    framework::Variant Event_VariantValue() override { return Value(); }
};

class CFBoolean : public CFType {
public:
    CFBoolean(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    [[deprecated("CFBoolean.Get")]] explicit CFBoolean(bool b);

    static uint64_t ClassID();
    // The two shared wrappers, the same objects at every call.
    static framework::Ref<CFBoolean> Get(bool b);
    static framework::Ref<CFBoolean> Get(CFTypeRef reference);
    static framework::Ref<CFBoolean> GetTrue() { return Get(true); }
    static framework::Ref<CFBoolean> GetFalse() { return Get(false); }

    bool BooleanValue() const;
    operator bool() const { return BooleanValue(); }
    int64_t Operator_Compare(bool b) const;
    int64_t Operator_Compare(const framework::Ref<CFBoolean>& other) const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
    framework::Variant Event_VariantValue() override { return BooleanValue(); }
};

class CFNull : public CFType {
public:
    CFNull(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // Holds no reference; Reference() is the platform's null object anyway.
    CFNull() = default;

    static uint64_t ClassID();
    void* Reference() const override;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreFoundation
