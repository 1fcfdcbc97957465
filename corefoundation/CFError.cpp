/*
 * Reads the code, domain and description of a platform error and turns them into a MacOSError.
 * RaiseExceptionAndRelease is the path for errors handed back by platform calls: it takes
 * ownership, converts and throws.
 */
#include "corefoundation/CFError.h"

#include "corefoundation/CFString.h"
#include "corefoundation/Conversions.h"
#include "corefoundation/Functions.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::String;

uint64_t CFError::ClassID() { return ::CFErrorGetTypeID(); }

int64_t CFError::Code() const {
    if (IsEmpty()) return 0;
    return detail::Carbon<"CFErrorGetCode", decltype(::CFErrorGetCode)>()(static_cast<::CFErrorRef>(Handle().p));
}

String CFError::Domain() const {
    if (IsEmpty()) return "";
    const auto domain = detail::Carbon<"CFErrorGetDomain", decltype(::CFErrorGetDomain)>()(
        static_cast<::CFErrorRef>(Handle().p));
    // A Get function lends its string, so it goes through RetainedStringValue; Description owns
    // its copy and adopts it.
    return RetainedStringValue(const_cast<__CFString*>(domain));
}

String CFError::Description() const {
    if (IsEmpty()) return "";
    const auto copy = detail::Carbon<"CFErrorCopyDescription", decltype(::CFErrorCopyDescription)>();
    return CFStringRef::Adopt(const_cast<__CFString*>(copy(static_cast<::CFErrorRef>(Handle().p)))).Value();
}

MacOSError CFError::Operator_Convert() const {
    const String domain = Domain().Trim();
    const String description = Description().Trim();
    std::string message = domain.ToUTF8();
    // The separator needs both parts, so a lone domain or description stands without a stray
    // colon.
    if (!domain.IsEmpty() && !description.IsEmpty()) message += ": ";
    message += description.ToUTF8();
    return MacOSError(Code(), std::move(message));
}

void CFError::RaiseExceptionAndRelease(void* errorRef) {
    const CFError error(CFTypeRef{errorRef}, true);
    // The exception is built before unwinding destroys the wrapper and releases the platform
    // error.
    throw error.Operator_Convert();
}

}  // namespace CoreFoundation
