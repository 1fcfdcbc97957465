// Buffers of many megabytes (whole files, list rows) cost more in page faults
// than in copying on the virtual machines this runs on: a 4 KiB fault each
// time. Asking the kernel for transparent huge pages on such a buffer, before
// it is first touched, cuts the faults 512-fold where the kernel allows it
// (the "madvise" setting that Debian ships); elsewhere the advice is ignored.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace framework {

inline constexpr size_t kHugePageSize = size_t{2} << 20;

// Advises huge pages for the whole 2 MiB pages inside [p, p + n).
inline void AdviseHugePages(void* p, size_t n) noexcept {
    if (n < kHugePageSize) return;
    const auto begin = (reinterpret_cast<uintptr_t>(p) + kHugePageSize - 1) & ~(kHugePageSize - 1);
    const auto end = (reinterpret_cast<uintptr_t>(p) + n) & ~(kHugePageSize - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// An uninitialised byte buffer of n bytes, advised as above.
inline std::unique_ptr<char[]> AllocateLarge(size_t n) {
    auto p = std::make_unique_for_overwrite<char[]>(n);
    AdviseHugePages(p.get(), n);
    return p;
}

// The machine's memory in bytes: no buffer larger than this can be held,
// and asking the allocator for one would only trade an exception for an
// abort under some allocators (or for the whole machine's memory under
// overcommit). 4 GiB where the system does not say.
inline uint64_t PhysicalMemory() noexcept {
    static const uint64_t bytes = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0) return uint64_t{1} << 32;
        return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    }();
    return bytes;
}

// Reserves room for n bytes in a string and advises it, before it is written.
template <class S>
void ReserveLarge(S& s, size_t n) {
    s.reserve(n);
    AdviseHugePages(s.data(), s.capacity());
}

}  // namespace framework
