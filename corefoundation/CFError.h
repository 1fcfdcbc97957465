// Platform errors: a CFError is the NSError itself.
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"

namespace CoreFoundation {

class CFError : public CFType {
public:
    CFError(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    CFError() = default;
    static uint64_t ClassID();

    // 0, "" and "" for an empty wrapper.
    int64_t Code() const;
    framework::String Domain() const;
    framework::String Description() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreFoundation
