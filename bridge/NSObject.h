// The base of every wrapper of a platform (Objective-C) object.
//
// Ownership: a wrapper holds exactly one reference to its object from
// construction to destruction. An object from a message whose result the
// caller owns ("alloc" then an "init..." message, "copy", "mutableCopy") is
// adopted with hasOwnership true; every other pointer (property getters,
// class factories, objects handed in by the platform) is wrapped with false,
// and the wrapper retains it. The destructor gives the reference back.
// Release and Autorelease give up a reference without forgetting the
// pointer: a caller of either must have added one with Retain first.
//
// Two wrappers compare by the object pointers they hold (no message is
// sent): wrappers of one object are equal, a wrapper of nil equals Nil.
//
// Inside a class derived from this one the member `id()` hides the runtime's
// type `id`: write `::id` for the type there.
#pragma once

#include <compare>
#include <cstdint>

#include "bridge/objHasVariantValue.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"
#include "platform/objc/Runtime.h"

namespace Cocoa {

class NSObject : public framework::Object, public framework::PtrConvertible, public objHasVariantValue {
public:
    // Wraps `id` (nil allowed): adopts the caller's reference when
    // `hasOwnership` is true, else retains the object.
    NSObject(::id id, bool hasOwnership);
    ~NSObject() override;

    // The wrapped object; never changes.
    ::id id() const noexcept { return m_id; }
    // The platform's description of the object; "" for nil.
    framework::String Description() const;

    // Sends "autorelease" / "release"; the pointer is kept.
    virtual void Autorelease();
    virtual void Release();
    // Sends "retain" and answers this wrapper; Nil (and no message) for nil.
    // A wrapper that was not made with New cannot be handed out:
    // UnsupportedOperationException, and nothing is sent.
    virtual framework::Ref<NSObject> Retain();
    // The object's class, and its class's super class.
    virtual Class ClassObjectID() const;
    virtual Class Superclass() const;
    // A copy that no wrapper holds: the caller owns one reference to it.
    virtual ::id Copy_() const;
    virtual ::id MutableCopy() const;
    // The wrapped pointer, as a platform object pointer is expected.
    virtual ::id Operator_Convert() const;
    // Identity order: the difference of the two object pointers; with a Nil
    // or nil `rhs`, this wrapper's pointer as a number.
    virtual int64_t Operator_Compare(const NSObject* rhs) const;
    int64_t Operator_Compare(const framework::Ref<NSObject>& rhs) const { return Operator_Compare(rhs.Get()); }
    // Whether the object answers the selector named by the platform string;
    // false for nil.
    virtual bool RespondsToSelector(::id selectorName) const;
    bool RespondsToSelector(const framework::String& selectorName) const;
    // Sends the named message with `arg` to the object on the main thread,
    // waiting for it or not. A Nil `arg` raises NilObjectException before
    // anything is sent; an empty or invalid name InvalidArgumentException.
    virtual void PerformSelectorOnMainThread(const framework::String& selectorName,
                                             const framework::Ref<NSObject>& arg, bool waitUntilDone);
    // The wrapper itself as an object value; wrappers of values give the value.
    framework::Variant VariantValue() override;

    // The platform pointer for Variant::PtrValue.
    void* NativePtr() const override { return Operator_Convert(); }
    operator ::id() const { return Operator_Convert(); }

    // "alloc" to the class: a raw, uninitialised object the caller owns;
    // nullptr for a null class or a name that no loaded class has.
    static ::id Allocate(Class cls);
    static ::id Allocate(const framework::String& className);
    // "init" to the object; nil gives nil.
    static ::id Initialize(::id object);
    // The class "NSObject", looked up once.
    static Class ClassRef();

private:
    // This wrapper as a counted reference (UnsupportedOperationException when
    // it was not made with New).
    framework::Ref<NSObject> Shared();

    // There is no empty wrapper.
    NSObject() = default;

    ::id const m_id = nullptr;
};

// Identity comparison with Nil on either side (a Nil left side compares as
// the negated comparison of the right side with Nil).
int64_t Compare(const framework::Ref<NSObject>& lhs, const framework::Ref<NSObject>& rhs);
inline bool Equals(const framework::Ref<NSObject>& lhs, const framework::Ref<NSObject>& rhs) {
    return Compare(lhs, rhs) == 0;
}
inline bool operator==(const NSObject& lhs, const NSObject& rhs) { return lhs.Operator_Compare(&rhs) == 0; }
inline std::strong_ordering operator<=>(const NSObject& lhs, const NSObject& rhs) {
    return lhs.Operator_Compare(&rhs) <=> 0;
}

}  // namespace Cocoa
