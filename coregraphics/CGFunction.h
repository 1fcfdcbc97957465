// CoreGraphics functions (a callback of the caller over domain and range
// intervals) and their callback table, laid out as the platform's.
#pragma once

#include <cstdint>
#include <vector>

#include "corefoundation/CFType.h"
#include "framework/core/MemoryBlock.h"

namespace CoreGraphics {

struct CGFunctionCallbacks {
    int64_t version = 0;
    void* evaluate = nullptr;     // void (*)(void* info, const double* in, double* out)
    void* releaseInfo = nullptr;  // void (*)(void* info); may be nil
};
static_assert(sizeof(CGFunctionCallbacks) == 24);

class CGFunction : public CoreFoundation::CFType {
public:
    CGFunction() = default;
    CGFunction(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // Dimensions are the value counts halved (a remainder dropped); the
    // platform copies the values and the table. `info` (Nil: a nil pointer)
    // and the value blocks live as long as this wrapper. An empty domain or
    // range raises NilObjectException before any call.
    CGFunction(const framework::Ref<framework::MemoryBlock>& info, const std::vector<double>& domain,
               const std::vector<double>& range, const CGFunctionCallbacks& callbacks);

    static uint64_t ClassID();

    const framework::Ref<framework::MemoryBlock>& Data() const noexcept { return data_; }

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }

private:
    // Nil for no values; else the values as 8-byte doubles.
    static framework::Ref<framework::MemoryBlock> CFloatArray(const std::vector<double>& values);
    CoreFoundation::CFTypeRef Create(const CGFunctionCallbacks& callbacks);

    framework::Ref<framework::MemoryBlock> data_;
    framework::Ref<framework::MemoryBlock> domainArray_;
    framework::Ref<framework::MemoryBlock> rangeArray_;
    size_t domainCount_ = 0;
    size_t rangeCount_ = 0;
};

}  // namespace CoreGraphics
