// A framework function whose name is fixed in the code, found once: a
// look-up by name goes through dlsym, far dearer than most calls it serves.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/Runtime.h"

namespace platform::gnustep {

// As Function (whose rule for the type holds here too), with the found address kept for as long as the registry's
// look-up generation stands, so that tests that hide or substitute
// functions are still seen. A missing function raises at every call.
template <objc::Name FunctionName, objc::Name FrameworkName, class Signature>
    requires std::is_function_v<Signature>
Signature* KeptFunction() {
    static std::atomic<void*> found{nullptr};
    static std::atomic<uint64_t> foundIn{0};
    const uint64_t generation = LookupGeneration();
    void* address = found.load(std::memory_order_acquire);
    if (address == nullptr || foundIn.load(std::memory_order_acquire) != generation) {
        address = FindFunction(FunctionName.c_str(), FrameworkName.c_str());
        found.store(address, std::memory_order_release);
        foundIn.store(generation, std::memory_order_release);
    }
    return reinterpret_cast<Signature*>(address);
}

}  // namespace platform::gnustep
