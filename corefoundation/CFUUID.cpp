#include "corefoundation/CFUUID.h"

#include <cstring>

#include "corefoundation/CFString.h"
#include "corefoundation/Conversions.h"
#include "corefoundation/Functions.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::String;

namespace {

CFTypeRef Owned(const void* reference) { return CFTypeRef{const_cast<void*>(reference)}; }

CFTypeRef NewFromBytes(const CFUUID::CFUUIDBytes& bytes) {
    ::CFUUIDBytes platform;
    std::memcpy(&platform, bytes.bytes.data(), sizeof platform);
    return Owned(detail::Core<"CFUUIDCreateFromUUIDBytes", ::CFUUIDRef(::CFAllocatorRef, ::CFUUIDBytes)>()(
        nullptr, platform));
}

CFTypeRef NewFromText(const String& text) {
    const auto create = detail::Core<"CFUUIDCreateFromString", ::CFUUIDRef(::CFAllocatorRef, ::CFStringRef)>();
    const CFStringRef string(text);
    if (!string) return {};
    return Owned(create(nullptr, static_cast<::CFStringRef>(string.Get())));
}

}  // namespace

CFUUID::CFUUID() : CFType(Owned(::CFUUIDCreate(nullptr)), true, ClassID()) {}

CFUUID::CFUUID(const CFUUIDBytes& bytes) : CFType(NewFromBytes(bytes), true, ClassID()) {}

CFUUID::CFUUID(const String& text) : CFType(NewFromText(text), true, ClassID()) {}

uint64_t CFUUID::ClassID() {
    static const uint64_t id = ::CFUUIDGetTypeID();
    return id;
}

CFUUID::CFUUIDBytes CFUUID::GetBytes() const {
    CFUUIDBytes result;
    if (IsEmpty()) return result;
    const ::CFUUIDBytes platform =
        detail::Core<"CFUUIDGetUUIDBytes", ::CFUUIDBytes(::CFUUIDRef)>()(static_cast<::CFUUIDRef>(Handle().p));
    std::memcpy(result.bytes.data(), &platform, sizeof platform);
    return result;
}

String CFUUID::StringValue() const {
    if (IsEmpty()) return "";
    const auto create = detail::Core<"CFUUIDCreateString", ::CFStringRef(::CFAllocatorRef, ::CFUUIDRef)>();
    return CFStringRef::Adopt(const_cast<__CFString*>(create(nullptr, static_cast<::CFUUIDRef>(Handle().p)))).Value();
}

uint64_t CFError::ClassID() { return ::CFErrorGetTypeID(); }

int64_t CFError::Code() const {
    if (IsEmpty()) return 0;
    return detail::Carbon<"CFErrorGetCode", ::CFIndex(::CFErrorRef)>()(static_cast<::CFErrorRef>(Handle().p));
}

String CFError::Domain() const {
    if (IsEmpty()) return "";
    const auto domain = detail::Carbon<"CFErrorGetDomain", ::CFStringRef(::CFErrorRef)>()(
        static_cast<::CFErrorRef>(Handle().p));
    return RetainedStringValue(const_cast<__CFString*>(domain));
}

String CFError::Description() const {
    if (IsEmpty()) return "";
    const auto copy = detail::Carbon<"CFErrorCopyDescription", ::CFStringRef(::CFErrorRef)>();
    return CFStringRef::Adopt(const_cast<__CFString*>(copy(static_cast<::CFErrorRef>(Handle().p)))).Value();
}

MacOSError CFError::Operator_Convert() const {
    const String domain = Domain().Trim();
    const String description = Description().Trim();
    std::string message = domain.ToUTF8();
    if (!domain.IsEmpty() && !description.IsEmpty()) message += ": ";
    message += description.ToUTF8();
    return MacOSError(Code(), std::move(message));
}

void CFError::RaiseExceptionAndRelease(void* errorRef) {
    const CFError error(CFTypeRef{errorRef}, true);
    throw error.Operator_Convert();
}

}  // namespace CoreFoundation
