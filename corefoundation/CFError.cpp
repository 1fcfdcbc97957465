#include "corefoundation/CFError.h"

#include "corefoundation/CFString.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

namespace {
::CFErrorRef AsError(void* p) { return static_cast<::CFErrorRef>(p); }
}  // namespace

uint64_t CFError::ClassID() {
    static const uint64_t id = ::CFErrorGetTypeID();
    return id;
}

int64_t CFError::Code() const {
    if (IsEmpty()) return 0;
    return ::CFErrorGetCode(AsError(Handle().p));
}

framework::String CFError::Domain() const {
    if (IsEmpty()) return "";
    return PlatformStringText(const_cast<__CFString*>(::CFErrorGetDomain(AsError(Handle().p))));
}

framework::String CFError::Description() const {
    if (IsEmpty()) return "";
    return CFStringRef::Adopt(const_cast<__CFString*>(::CFErrorCopyDescription(AsError(Handle().p)))).Value();
}

}  // namespace CoreFoundation
