#include "corefoundation/CFError.h"

#include <vector>

#include "corefoundation/CFString.h"
#include "corefoundation/Conversions.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace CoreFoundation {

using framework::String;

uint64_t CFError::ClassID() { return ::CFErrorGetTypeID(); }

int64_t CFError::Code() const {
    if (IsEmpty()) return 0;
    auto* code = platform::gnustep::Function<CFIndex(::CFErrorRef)>("CFErrorGetCode", "Carbon.framework");
    return code(static_cast<::CFErrorRef>(Handle().p));
}

String CFError::Domain() const {
    if (IsEmpty()) return "";
    auto* domain = platform::gnustep::Function<::CFStringRef(::CFErrorRef)>("CFErrorGetDomain", "Carbon.framework");
    return RetainedStringValue(const_cast<__CFString*>(domain(static_cast<::CFErrorRef>(Handle().p))));
}

String CFError::Description() const {
    if (IsEmpty()) return "";
    auto* copy = platform::gnustep::Function<::CFStringRef(::CFErrorRef)>("CFErrorCopyDescription", "Carbon.framework");
    return CFStringRef::Adopt(const_cast<__CFString*>(copy(static_cast<::CFErrorRef>(Handle().p)))).Value();
}

CFError::operator MacOSError() const {
    std::vector<String> parts;
    for (const String& part : {Domain().Trim(), Description().Trim()}) {
        if (!part.IsEmpty()) parts.push_back(part);
    }
    String message = parts.empty() ? String() : parts[0];
    if (parts.size() == 2) message = parts[0] + ": " + parts[1];
    return MacOSError(Code(), message.ToUTF8());
}

void CFError::RaiseExceptionAndRelease(void* errorRef) {
    const CFError error(CFTypeRef{errorRef}, true);
    throw static_cast<MacOSError>(error);
}

}  // namespace CoreFoundation
