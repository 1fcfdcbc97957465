// One libFuzzer harness per parser of untrusted bytes. A harness is written
//
//     HOSTBIND_FUZZ_TARGET(name) { ...data, size... }
//
// In a fuzzing build (HOSTBIND_FUZZ, clang) that body is the executable's
// LLVMFuzzerTestOneInput. In the regression test every harness is compiled
// into one executable (HOSTBIND_FUZZ_REPLAY) and registers its body under its
// name, so that each saved input in fuzz/regressions/<name>/ is replayed
// through the very code that found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace hostbind_fuzz {

using Harness = void (*)(const uint8_t* data, size_t size);

inline std::map<std::string, Harness>& Harnesses() {
    static std::map<std::string, Harness> harnesses;
    return harnesses;
}

inline bool Register(const char* name, Harness harness) {
    Harnesses()[name] = harness;
    return true;
}

// A property that must hold for every input; its failure is a finding.
[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace hostbind_fuzz

#define HOSTBIND_FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : hostbind_fuzz::Broken("check failed: " #condition))

#ifdef HOSTBIND_FUZZ_REPLAY
// Named after the target: the replay program may compile several harnesses
// in one unit.
#define HOSTBIND_FUZZ_TARGET(name)                                                               \
    static void FuzzOne_##name(const uint8_t* data, size_t size);                                \
    [[maybe_unused]] static const bool kRegistered_##name =                                      \
        hostbind_fuzz::Register(#name, &FuzzOne_##name);                                         \
    static void FuzzOne_##name(const uint8_t* data, size_t size)
#else
#define HOSTBIND_FUZZ_TARGET(name)                                                               \
    static void FuzzOne(const uint8_t* data, size_t size);                                       \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                    \
        FuzzOne(data, size);                                                                     \
        return 0;                                                                                \
    }                                                                                            \
    static void FuzzOne(const uint8_t* data, size_t size)
#endif
