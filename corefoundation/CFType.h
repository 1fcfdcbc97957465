// The base of every wrapper of a CoreFoundation reference.
//
// A wrapper holds one reference (or none: an empty wrapper, which compares
// equal to Nil) and exactly one retain count on it from construction to
// destruction: hasOwnership true adopts the caller's count (a Create or Copy
// function), false retains (a Get function). Construction checks the
// reference's type identifier against the class's ClassID; a mismatch
// raises TypeMismatchException and keeps nothing. Retain and Release change
// the platform count only; each Release must balance an earlier Retain.
//
// A wrapper without a reference never calls the platform: its readers
// answer 0, "", Nil or an empty list and its editors do nothing.
#pragma once

#include <cstdint>

#include "bridge/objHasVariantValue.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"

namespace CoreFoundation {

// A reference as it travels between wrappers and platform calls.
struct CFTypeRef {
    void* p = nullptr;
    bool IsNull() const noexcept { return p == nullptr; }
};

// A range of elements: location, then length. Each field reaches the
// platform widened to the platform's 64-bit index.
struct CFRange {
    int32_t location = 0;
    int32_t length = 0;
};

class CFType : public framework::Object, public framework::PtrConvertible, public Cocoa::objHasVariantValue {
public:
    // A plain wrapper accepts no reference through these (its ClassID is 0):
    // plain wrappers of other kinds come from NewObject.
    CFType(CFTypeRef reference, bool hasOwnership);
    [[deprecated("CFType(CFTypeRef, bool)")]] CFType(void* reference, bool hasOwnership);
    ~CFType() override;

    CFTypeRef Handle() const noexcept { return CFTypeRef{mRef}; }
    operator CFTypeRef() const noexcept { return Handle(); }
    // The reference as a pointer; the null object's wrapper answers the
    // platform's null object even when it holds no reference.
    virtual void* Reference() const { return mRef; }
    void* NativePtr() const override { return mRef; }

    // Identity order: the difference of the references (Nil: this wrapper's
    // reference, so an empty wrapper equals Nil).
    int64_t Operator_Compare(const CFType* other) const noexcept;
    int64_t Operator_Compare(const framework::Ref<CFType>& other) const noexcept {
        return Operator_Compare(other.Get());
    }
    [[deprecated("compare with Nil")]] bool IsNULL() const noexcept { return mRef == nullptr; }
    bool IsEmpty() const noexcept { return mRef == nullptr; }

    // Value equality through the platform; two empty wrappers are equal.
    bool Equals(const framework::Ref<CFType>& other) const;
    bool Equals(const CFType* other) const;
    uint64_t Hash() const;
    uint64_t TypeID() const;
    int64_t RefCount() const;
    void Retain();
    void Release();
    // Writes the platform's description to the standard error stream.
    void Show() const;
    framework::String Description() const;

    // The object's natural framework value (Nil for kinds without one).
    framework::Variant VariantValue() override { return Event_VariantValue(); }

    // The wrapper of a reference's own kind (never Nil); mutability 0, 1
    // or 2 as the platform's property-list mutability.
    static framework::Ref<CFType> NewObject(CFTypeRef reference, bool hasOwnership, int64_t mutability);
    [[deprecated("NewObject(CFTypeRef, bool, int64_t)")]] static framework::Ref<CFType> NewObject(
        void* reference, bool hasOwnership, int64_t mutability);
    static framework::Ref<CFType> FromHandle(int64_t handle);
    // The framework value of a reference, as the wrapper NewObject makes
    // would give it, without making the wrapper.
    static framework::Variant VariantOfReference(void* reference);
    static framework::String TypeDescription(uint32_t typeID);

    // An empty wrapper (made public for New<>; the factory's empty form).
    CFType() = default;

protected:
    // The subclasses' constructor: checks against their class's identifier.
    CFType(CFTypeRef reference, bool hasOwnership, uint64_t expectedID);

    // The class's type identifier (0: accepts no reference).
    virtual uint64_t Event_ClassID() const { return 0; }
    virtual framework::Variant Event_VariantValue() { return nullptr; }

    // Holds the reference without a type check; retains unless owned.
    void AdoptNoVerify(CFTypeRef reference, bool hasOwnership);

private:
    void* mRef = nullptr;
};

// Identity comparison with Nil on either side.
int64_t Compare(const framework::Ref<CFType>& lhs, const framework::Ref<CFType>& rhs) noexcept;

}  // namespace CoreFoundation
