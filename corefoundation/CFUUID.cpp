/*
 * Makes platform UUID objects for the framework and reads them back. Each constructor here gets a
 * platform object from a Create function and passes it to CFType with ownership, together with the
 * class ID. GetBytes and StringValue then reach it through Handle(). Both test IsEmpty first,
 * because text that names no UUID leaves a wrapper without an object.
 */
#include "corefoundation/CFUUID.h"

#include <cstring>

#include "corefoundation/CFString.h"
#include "corefoundation/Conversions.h"
#include "corefoundation/Functions.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::String;

namespace {

using detail::Owned;

CFTypeRef NewFromBytes(const CFUUID::CFUUIDBytes& bytes) {
    ::CFUUIDBytes platform;
    // Both structures hold the sixteen bytes in the same order, so one plain copy converts them.
    std::memcpy(&platform, bytes.bytes.data(), sizeof platform);
    return Owned(detail::Core<"CFUUIDCreateFromUUIDBytes", decltype(::CFUUIDCreateFromUUIDBytes)>()(
        nullptr, platform));
}

CFTypeRef NewFromText(const String& text) {
    const auto create = detail::Core<"CFUUIDCreateFromString", decltype(::CFUUIDCreateFromString)>();
    const CFStringRef string(text);
    // Without a platform string there is nothing to parse; the empty reference returned here makes
    // an empty wrapper.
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
        detail::Core<"CFUUIDGetUUIDBytes", decltype(::CFUUIDGetUUIDBytes)>()(static_cast<::CFUUIDRef>(Handle().p));
    std::memcpy(result.bytes.data(), &platform, sizeof platform);
    return result;
}

String CFUUID::StringValue() const {
    if (IsEmpty()) return "";
    const auto create = detail::Core<"CFUUIDCreateString", decltype(::CFUUIDCreateString)>();
    // A Create function gives its caller a reference, which Adopt takes over, so no CFRelease
    // follows.
    return CFStringRef::Adopt(const_cast<__CFString*>(create(nullptr, static_cast<::CFUUIDRef>(Handle().p)))).Value();
}

}  // namespace CoreFoundation
