// Platform URLs and UUIDs. So far their wrappers know their kind only.
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"

namespace CoreFoundation {

class CFURL : public CFType {
public:
    CFURL(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    static uint64_t ClassID();

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

class CFUUID : public CFType {
public:
    CFUUID(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    static uint64_t ClassID();

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreFoundation
