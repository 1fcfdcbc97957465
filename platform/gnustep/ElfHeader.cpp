/*
 * Reads the ELF header from an open descriptor or a path and maps its machine field to an
 * architecture number.
 */
#include "platform/gnustep/ElfHeader.h"

#include "framework/core/SystemCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace platform::gnustep {

std::optional<Elf64_Ehdr> ElfHeader(int fd) {
    Elf64_Ehdr header{};
    // Only the magic is compared, so 32-bit files pass too; e_machine sits at byte 18 in both
    // layouts.
    if (framework::ReadFully(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return std::nullopt;
    }
    return header;
}

std::optional<Elf64_Ehdr> ElfHeaderOfFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const int fd = framework::OpenFileToRead(path.c_str());
    if (fd < 0) return std::nullopt;
    // The result is a copy, so it outlives the descriptor closed next.
    std::optional<Elf64_Ehdr> header = ElfHeader(fd);
    ::close(fd);
    return header;
}

int64_t ElfArchitecture(const Elf64_Ehdr& header) {
    // 64-bit machines add 0x01000000 to their 32-bit relative's number: 0x12 becomes 0x01000012.
    switch (header.e_machine) {
        case EM_X86_64: return 0x01000007;
        case EM_386: return 0x00000007;
        case EM_PPC: return 0x00000012;
        case EM_PPC64: return 0x01000012;
        case EM_AARCH64: return 0x0100000c;
        case EM_ARM: return 0x0000000c;
        default: return 0;
    }
}

}  // namespace platform::gnustep
