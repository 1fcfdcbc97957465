#include "corefoundation/CFURL.h"

#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

uint64_t CFURL::ClassID() {
    static const uint64_t id = ::CFURLGetTypeID();
    return id;
}

uint64_t CFUUID::ClassID() {
    static const uint64_t id = ::CFUUIDGetTypeID();
    return id;
}

}  // namespace CoreFoundation
