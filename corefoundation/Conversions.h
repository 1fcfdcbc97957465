// The layer's crossings between framework values, platform references and
// wrappers, and the constants read from the CoreFoundation bundle.
#pragma once

#include <cstdint>

#include "corefoundation/CFBundle.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFType.h"
#include "framework/core/Variant.h"

namespace CoreFoundation {

// The wrapper holding the platform form of a framework value: Nil a CFNull,
// arrays a CFArray, integers and Doubles a CFNumber, a Date a CFDate, a
// Boolean the shared CFBoolean, a String a CFString, a Dictionary a
// CFDictionary, a MemoryBlock a CFData, a wrapper itself. Anything else
// raises TypeMismatchException without a message.
framework::Ref<CFType> CFTypeFromVariant(const framework::Variant& v);

namespace detail {
// The platform object (owned) that CFTypeFromVariant's wrapper would hold
// for a leaf value (Nil: the platform null; a String, a number, a Boolean,
// a Date), without the wrapper; `handled` false for other kinds.
platform::objc::StrongId LeafReference(const framework::Variant& v, bool& handled);

// An unsigned 64-bit integer above the signed range: the platform keeps it
// as its 128-bit integer, not as a saturated signed one.
inline bool IsBeyondSigned64(const framework::Variant& v) {
    return v.StoredKind() == framework::Variant::Kind::UInt64 &&
           v.UInt64Value() > static_cast<uint64_t>(INT64_MAX);
}
}  // namespace detail

// The text of a platform string as UTF-8 ("" for nil), read by length so
// that U+0000 survives; the caller's ownership is unchanged. A reference
// of another kind raises TypeMismatchException.
framework::String NotRetainedStringValue(void* reference);
framework::String RetainedStringValue(void* reference);

inline CFTypeRef CFTypeRefMake(void* p) { return CFTypeRef{p}; }
inline CFRange CFRangeMake(int32_t location, int32_t length) { return CFRange{location, length}; }

// The bundle "com.apple.CoreFoundation", made anew at every call.
framework::Ref<CFBundle> Bundle();
// An exported string constant of that bundle ("" when absent);
// NilObjectException when the bundle is missing.
CFStringRef CFConstant(const framework::String& symbolName);
// The platform's null allocator (nil when absent).
void* kCFAllocatorNull();

}  // namespace CoreFoundation
