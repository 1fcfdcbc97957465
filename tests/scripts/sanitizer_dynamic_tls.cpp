// Checks that the suite's sanitizer options keep the leak check at exit alive
// when a dynamic TLS block starts 16 bytes into a page: the sanitizer runtime
// then takes the allocator's chunk header before the block for a glibc 2.19
// TLS header and scans from an allocation-stack number as if it were an
// address. It happened by chance (one test process in several hundred); here the
// block is placed there on purpose. Exit status 0 when the process ends
// normally and its leak check passes.
#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::uintptr_t kPage = 4096;
// The module's block holds five pointers: 40 bytes, the sanitizer's 64-byte
// size class, whose chunks follow each other with a 16-byte header in front.
constexpr std::size_t kBlockSize = 40;
constexpr std::uintptr_t kChunk = 64;

std::array<void*, 1 << 16> kept{};  // reachable, so never reported

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW);
    if (module == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    auto* block_of = reinterpret_cast<char* (*)()>(dlsym(module, "sanitizer_dynamic_tls_block"));
    if (block_of == nullptr) {
        std::fprintf(stderr, "dlsym: %s\n", dlerror());
        return 2;
    }
    // Take chunks of the block's size class until the next one starts a page.
    bool placed = false;
    for (auto& slot : kept) {
        slot = std::malloc(kBlockSize);
        if ((reinterpret_cast<std::uintptr_t>(slot) + kChunk) % kPage == 16) {
            placed = true;
            break;
        }
    }
    const auto block = reinterpret_cast<std::uintptr_t>(block_of());
    if (!placed || block % kPage != 16) {
        std::fprintf(stderr,
                     "the TLS block is at page offset %#zx, not 0x10: the allocator's order changed and this "
                     "check no longer places the block where the fault was\n",
                     static_cast<std::size_t>(block % kPage));
        return 1;
    }
    std::printf("dynamic TLS block at page offset 0x10; the leak check at exit follows\n");
    return 0;
}
