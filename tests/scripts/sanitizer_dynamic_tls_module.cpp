// A module with thread-local storage of its own: opened with dlopen, its TLS
// block is made on first use by glibc's malloc (the sanitizer's allocator).
#include <cstdlib>

namespace {
thread_local char* held[5];
}

extern "C" char* sanitizer_dynamic_tls_block() {
    // The only pointer to this allocation is in the TLS block: the leak check
    // must still find it there.
    held[0] = static_cast<char*>(std::malloc(1000));
    return reinterpret_cast<char*>(held);
}
