/*
 * Turns framework values into CoreFoundation objects, and reads strings and constants back from
 * the platform. CFTypeFromVariant gives a wrapper, while detail::LeafReference gives the bare
 * owned object for simple values and tells its caller through handled when the value needs another
 * route. The string readers check a reference's type before they read it. CFConstant and
 * kCFAllocatorNull look their symbols up in the bundle that Bundle() makes.
 */
#include "corefoundation/Conversions.h"

#include "corefoundation/CFArray.h"
#include "corefoundation/CFDate.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "framework/core/Dictionary.h"
#include "framework/core/MemoryBlock.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
namespace Types = framework::VariantTypes;

Ref<CFType> CFTypeFromVariant(const Variant& v) {
    if (v.IsNil()) return New<CFNull>();
    // Nil and arrays are settled before the switch, which then deals with single values and
    // objects by Type().
    if (v.IsArray()) return CFArray::CreateFromObjectsArray(v);
    switch (v.Type()) {
        case Types::Integer:
        case Types::Int64:
        case Types::Double:
            return New<CFNumber>(v);
        case Types::Date:
            return New<CFDate>(v.DateValue());
        case Types::Boolean:
            return CFBoolean::Get(v.BooleanValue());
        case Types::String:
            return New<CFString>(v.StringValue());
        case Types::Object: {
            const Ref<framework::Object> object = v.ObjectValue();
            if (auto dictionary = object.As<framework::Dictionary>()) return CFDictionary::CreateFromDictionary(dictionary);
            if (auto block = object.As<framework::MemoryBlock>()) return New<CFData>(block);
            // A value that is already a wrapper comes back as the same object, not wrapped a
            // second time.
            if (auto wrapper = object.As<CFType>()) return wrapper;
            throw framework::TypeMismatchException(framework::OperationName() + ": the object has no CoreFoundation counterpart");
        }
        default:
            throw framework::TypeMismatchException(framework::OperationName() + ": the value's type has no CoreFoundation counterpart");
    }
}

namespace {
platform::objc::StrongId OwnedId(const void* created) {
    return platform::objc::StrongId::Adopt(reinterpret_cast<id>(const_cast<void*>(created)));
}
}  // namespace

platform::objc::StrongId detail::LeafReference(const Variant& v, bool& handled) {
    using platform::objc::StrongId;
    handled = true;
    // The temporary CFNull lives until the end of this statement, so its object is retained before
    // the wrapper goes. Adopting it instead would claim a reference that belongs to the wrapper.
    if (v.IsNil()) return StrongId::Retain(static_cast<id>(New<CFNull>()->Reference()));
    if (v.IsArray()) {
        handled = false;
        return {};
    }
    switch (v.Type()) {
        case Types::Integer: {
            const int32_t i = v.Int32Value();
            return OwnedId(::CFNumberCreate(nullptr, kCFNumberSInt32Type, &i));
        }
        case Types::Int64: {
            // For example, 9223372036854775808, one above INT64_MAX, is stored with high half 0
            // and the value itself as low half. 9223372036854775807 still fits and takes the
            // signed 64-bit path below.
            if (IsBeyondSigned64(v)) {
                const CFSInt128Struct wide{0, v.UInt64Value()};
                return OwnedId(::CFNumberCreate(nullptr, kCFNumberSInt128Type, &wide));
            }
            const int64_t i = v.Int64Value();
            return OwnedId(::CFNumberCreate(nullptr, kCFNumberSInt64Type, &i));
        }
        case Types::Double: {
            const double d = v.DoubleValue();
            return OwnedId(::CFNumberCreate(nullptr, kCFNumberFloat64Type, &d));
        }
        case Types::Boolean:
            // The CFBoolean is shared, so the result takes a reference of its own; the numbers and
            // dates come from Create calls that already give one.
            return StrongId::Retain(static_cast<id>(CFBoolean::Get(v.BooleanValue())->Handle().p));
        case Types::String:
            return PlatformString(v.StringValue());
        case Types::Date:
            return OwnedId(::CFDateCreate(nullptr, CFDate::AbsoluteTimeOf(v.DateValue())));
        default:
            handled = false;
            return {};
    }
}

String NotRetainedStringValue(void* reference) {
    if (reference == nullptr) return "";
    const uint64_t type = ::CFGetTypeID(reference);
    // The type ID is compared first, since only a CFString may be read as text. For another kind
    // the exception gives the address in hexadecimal and the type's description.
    if (type != ::CFStringGetTypeID()) {
        throw framework::TypeMismatchException(
            ("CFTypeRef &h" + framework::Hex(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(reference))) +
             " has unexpected type " + CFType::TypeDescription(static_cast<uint32_t>(type)) + ".")
                .ToUTF8());
    }
    return PlatformStringText(reference);
}

String RetainedStringValue(void* reference) { return NotRetainedStringValue(reference); }

Ref<CFBundle> Bundle() { return CFBundle::NewCFBundleFromID("com.apple.CoreFoundation"); }

CFStringRef CFConstant(const String& symbolName) {
    const Ref<CFBundle> bundle = Bundle();
    if (bundle.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"bundle\" is Nil");
    return bundle->StringPointerRetained(symbolName);
}

void* kCFAllocatorNull() {
    const Ref<CFBundle> bundle = Bundle();
    if (bundle.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"bundle\" is Nil");
    // The symbol's address is that of a variable holding the allocator, so one dereference gives
    // the allocator itself.
    void* const* address = static_cast<void* const*>(bundle->DataPointerNotRetained("kCFAllocatorNull"));
    return address != nullptr ? *address : nullptr;
}

}  // namespace CoreFoundation
