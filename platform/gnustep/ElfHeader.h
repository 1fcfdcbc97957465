// The ELF header of an executable or library and the platform's number for
// its machine: what bundles and running applications report as their
// executable's architecture.
#pragma once

#include <elf.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform::gnustep {

// The header of the open file `fd`; nothing when it is no ELF file.
std::optional<Elf64_Ehdr> ElfHeader(int fd);
// The header of the file at `path`; nothing when it cannot be read or is
// no ELF file.
std::optional<Elf64_Ehdr> ElfHeaderOfFile(const std::string& path);

// The platform's architecture number for the header's machine (x86-64 is
// 0x01000007); 0 for a machine it does not name.
int64_t ElfArchitecture(const Elf64_Ehdr& header);

}  // namespace platform::gnustep
