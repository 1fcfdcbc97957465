/*
 * Holds one counted reference to a platform object and supplies what the wrapper classes share.
 * The checking constructor compares the platform's type ID with the expected one, then
 * AdoptNoVerify stores the reference, keeping the caller's count or adding one; the destructor
 * gives that count back. NewObject goes from an unknown reference to a matching wrapper by type
 * ID, and VariantOfReference turns a reference into a plain value, using NewObject for kinds it
 * does not read itself. Null is a valid empty state.
 */
#include "corefoundation/CFType.h"

#include "corefoundation/CFArray.h"
#include "corefoundation/CFBundle.h"
#include "corefoundation/CFDate.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFURL.h"
#include "corefoundation/CFUUID.h"
#include "corefoundation/Conversions.h"
#include "corefoundation/Functions.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::String;

namespace {

String DescriptionOf(uint64_t typeID) {
    if (typeID == 0) return "";
    const CFStringRef text = CFStringRef::Adopt(const_cast<__CFString*>(::CFCopyTypeIDDescription(typeID)));
    return text.Value();
}

}  // namespace

CFType::CFType(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, 0) {}

CFType::CFType(void* reference, bool hasOwnership) : CFType(CFTypeRef{reference}, hasOwnership, 0) {}

CFType::CFType(CFTypeRef reference, bool hasOwnership, uint64_t expectedID) {
    // Null passes unchecked and gives an empty wrapper. A mismatch throws before the reference is
    // stored, so no count changes and the caller still owns the one it offered, even with
    // hasOwnership true.
    if (reference.p != nullptr) {
        const uint64_t actual = ::CFGetTypeID(reference.p);
        if (actual != expectedID) {
            throw framework::TypeMismatchException(
                ("CFTypeRef &h" + framework::Hex(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(reference.p))) +
                 " has ID " + DescriptionOf(actual) + " but " + DescriptionOf(expectedID) + " was expected.")
                    .ToUTF8());
        }
    }
    AdoptNoVerify(reference, hasOwnership);
}

CFType::~CFType() {
    try {
        Release();
    } catch (...) {
        // A destructor gives its count back or nothing: never an exception.
    }
}

void CFType::AdoptNoVerify(CFTypeRef reference, bool hasOwnership) {
    // A former reference is overwritten without a release, so the wrapper must be empty when this
    // is called. mRef is set first because Retain acts on it.
    mRef = reference.p;
    if (!hasOwnership) Retain();
}

int64_t CFType::Operator_Compare(const CFType* other) const noexcept {
    // Orders by address, with Nil as 0, so this tells identity, not content: 0x3000 against 0x1000
    // gives 8192.
    const auto mine = static_cast<int64_t>(reinterpret_cast<uintptr_t>(mRef));
    if (other == nullptr) return mine;
    return mine - static_cast<int64_t>(reinterpret_cast<uintptr_t>(other->mRef));
}

int64_t Compare(const Ref<CFType>& lhs, const Ref<CFType>& rhs) noexcept {
    // Negated because the sides are swapped: Nil against a filled wrapper must come out below
    // zero.
    if (lhs.IsNil()) return rhs.IsNil() ? 0 : -rhs->Operator_Compare(nullptr);
    return lhs->Operator_Compare(rhs.Get());
}

bool CFType::Equals(const CFType* other) const {
    // Nil and an empty wrapper count as equal; both are settled here because CFEqual does not take
    // null.
    const bool otherEmpty = other == nullptr || other->mRef == nullptr;
    if (mRef == nullptr) return otherEmpty;
    if (otherEmpty) return false;
    return detail::Carbon<"CFEqual", decltype(::CFEqual)>()(mRef, other->mRef) != 0;
}

bool CFType::Equals(const Ref<CFType>& other) const { return Equals(other.Get()); }

uint64_t CFType::Hash() const {
    if (mRef == nullptr) return 0;
    return detail::Carbon<"CFHash", decltype(::CFHash)>()(mRef);
}

uint64_t CFType::TypeID() const { return mRef == nullptr ? 0 : ::CFGetTypeID(mRef); }

int64_t CFType::RefCount() const {
    if (mRef == nullptr) return 0;
    return detail::Core<"CFGetRetainCount", decltype(::CFGetRetainCount)>()(mRef);
}

void CFType::Retain() {
    if (mRef != nullptr) detail::Core<"CFRetain", decltype(::CFRetain)>()(mRef);
}

void CFType::Release() {
    // mRef stays set and the destructor releases again, so an explicit Release must be matched by
    // a Retain.
    if (mRef != nullptr) detail::Core<"CFRelease", decltype(::CFRelease)>()(mRef);
}

void CFType::Show() const {
    if (mRef != nullptr) detail::Core<"CFShow", decltype(::CFShow)>()(mRef);
}

String CFType::Description() const {
    if (mRef == nullptr) return "";
    const auto copied = detail::Core<"CFCopyDescription", decltype(::CFCopyDescription)>()(mRef);
    return CFString(CFTypeRef{const_cast<__CFString*>(copied)}, true).StringValue();
}

Ref<CFType> CFType::NewObject(CFTypeRef reference, bool hasOwnership, int64_t mutability) {
    if (reference.p == nullptr) return New<CFType>();
    const uint64_t id = ::CFGetTypeID(reference.p);
    if (id == CFArray::ClassID()) {
        // Mutability picks the wrapper class only and leaves the object as it is. Arrays and
        // dictionaries take the mutable class for a value other than 0, data and strings for 2
        // alone, so 1 gives a CFMutableArray but a plain CFString.
        if (mutability != 0) return New<CFMutableArray>(reference, hasOwnership);
        return New<CFArray>(reference, hasOwnership);
    }
    // hasOwnership is not passed on: the platform's booleans are lasting constants, so their
    // counts do not matter.
    if (id == CFBoolean::ClassID()) return CFBoolean::Get(reference);
    if (id == CFBundle::ClassID()) return New<CFBundle>(reference, hasOwnership);
    if (id == CFData::ClassID()) {
        if (mutability == 2) return New<CFMutableData>(reference, hasOwnership);
        return New<CFData>(reference, hasOwnership);
    }
    if (id == CFDate::ClassID()) return New<CFDate>(reference, hasOwnership);
    if (id == CFDictionary::ClassID()) {
        if (mutability != 0) return New<CFMutableDictionary>(reference, hasOwnership);
        return New<CFDictionary>(reference, hasOwnership);
    }
    if (id == CFNumber::ClassID()) return New<CFNumber>(reference, hasOwnership);
    if (id == CFString::ClassID()) {
        if (mutability == 2) return New<CFMutableString>(reference, hasOwnership);
        return New<CFString>(reference, hasOwnership);
    }
    if (id == CFURL::ClassID()) return New<CFURL>(reference, hasOwnership);
    if (id == CFNull::ClassID()) return New<CFNull>(reference, hasOwnership);
    if (id == CFUUID::ClassID()) return New<CFUUID>(reference, hasOwnership);
    // Other kinds get the base wrapper, stored without a check, since the checking constructor
    // needs an ID known beforehand.
    auto plain = New<CFType>();
    plain->AdoptNoVerify(reference, hasOwnership);
    return plain;
}

// Leaves are read directly: a wrapper per value would cost more than the
// value (collections and other kinds go through their wrappers).
framework::Variant CFType::VariantOfReference(void* reference) {
    if (reference == nullptr) return nullptr;
    const uint64_t id = ::CFGetTypeID(reference);
    if (id == CFString::ClassID()) return PlatformStringText(reference);
    if (id == CFNumber::ClassID()) return CFNumber::ValueOf(reference);
    if (id == CFBoolean::ClassID()) return ::CFBooleanGetValue(static_cast<::CFBooleanRef>(reference)) != 0;
    if (id == CFNull::ClassID()) return nullptr;
    if (id == CFDate::ClassID()) return CFDate::DateOf(::CFDateGetAbsoluteTime(static_cast<::CFDateRef>(reference)));
    if (id == CFData::ClassID()) return CFData::BytesOf(reference);
    // With false the temporary wrapper takes and gives back its own count, so the caller's is
    // untouched.
    return NewObject(CFTypeRef{reference}, false, 0)->VariantValue();
}

Ref<CFType> CFType::NewObject(void* reference, bool hasOwnership, int64_t mutability) {
    return NewObject(CFTypeRef{reference}, hasOwnership, mutability);
}

Ref<CFType> CFType::FromHandle(int64_t handle) {
    // The handle is the object's address as an integer and is borrowed, so a count is added; 0
    // gives an empty wrapper, not Nil.
    return NewObject(CFTypeRef{reinterpret_cast<void*>(static_cast<uintptr_t>(handle))}, false, 0);
}

String CFType::TypeDescription(uint32_t typeID) { return DescriptionOf(typeID); }

}  // namespace CoreFoundation
