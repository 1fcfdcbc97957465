// Written here: Debian has no library for redirecting one object's imports
// (the slots the dynamic linker fills), and interposing the function for
// the whole process (a definition of our own ahead of the library's) would
// change every caller's and hang on the order in which objects load.
#include "platform/gnustep/gui/ImportRedirect.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace platform::gnustep::gui {

namespace {

#if __ELF_NATIVE_CLASS == 64
// A relocation's info packs two numbers: in the 64-bit form the symbol index fills the upper 32
// bits and the type the lower 32, so 0x500000007 is symbol 5, type 7.
ElfW(Xword) RelocationType(ElfW(Xword) info) { return ELF64_R_TYPE(info); }
ElfW(Xword) RelocationSymbol(ElfW(Xword) info) { return ELF64_R_SYM(info); }
#else
// The 32-bit form keeps the type in the low 8 bits and the symbol index above them.
ElfW(Word) RelocationType(ElfW(Word) info) { return ELF32_R_TYPE(info); }
ElfW(Word) RelocationSymbol(ElfW(Word) info) { return ELF32_R_SYM(info); }
#endif

#if defined(__x86_64__)
constexpr bool kKnownRelocations = true;
// Jump slots serve calls through the procedure linkage table; global data slots hold addresses
// that code loads itself. An import may have either kind, so both are matched.
constexpr ElfW(Xword) kJumpSlot = R_X86_64_JUMP_SLOT;
constexpr ElfW(Xword) kGlobalData = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr bool kKnownRelocations = true;
constexpr ElfW(Xword) kJumpSlot = R_AARCH64_JUMP_SLOT;
constexpr ElfW(Xword) kGlobalData = R_AARCH64_GLOB_DAT;
#else
// The zero types below are never compared, because RedirectImport returns before reading any
// table.
constexpr bool kKnownRelocations = false;
constexpr ElfW(Xword) kJumpSlot = 0;
constexpr ElfW(Xword) kGlobalData = 0;
#endif

// What the object's dynamic section says of its symbols and relocations.
struct ImportTables {
    ElfW(Addr) base = 0;
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    size_t stringsSize = 0;
    const ElfW(Rela)* pltRelocations = nullptr;
    size_t pltSize = 0;
    const ElfW(Rela)* dataRelocations = nullptr;
    size_t dataSize = 0;
    bool plainRelocations = false;  // DT_REL: not used where this knows the types
};

// glibc moves the addresses of a loaded object's dynamic section by the
// object's base, where the section is writable; elsewhere they are still
// the file's.
ElfW(Addr) ImportAddress(const ImportTables& tables, ElfW(Addr) address) {
    // With a base of 0x7f0000000000, 0x3a8 becomes 0x7f00000003a8, while a value already moved is
    // at or above the base and stays. This relies on file addresses being smaller than the base.
    return address < tables.base ? address + tables.base : address;
}

// Walks the dynamic section to its DT_NULL end. The base must be set first, since ImportAddress
// uses it for each address entry. Missing relocation tables are no failure: RedirectIn counts them
// as 0.
bool ReadTables(const link_map* map, ImportTables& tables) {
    tables.base = map->l_addr;
    for (const ElfW(Dyn)* entry = map->l_ld; entry != nullptr && entry->d_tag != DT_NULL; ++entry) {
        const ElfW(Addr) address = entry->d_un.d_ptr;
        switch (entry->d_tag) {
            case DT_SYMTAB:
                tables.symbols = reinterpret_cast<const ElfW(Sym)*>(ImportAddress(tables, address));
                break;
            case DT_STRTAB:
                tables.strings = reinterpret_cast<const char*>(ImportAddress(tables, address));
                break;
            case DT_STRSZ:
                tables.stringsSize = entry->d_un.d_val;
                break;
            case DT_JMPREL:
                tables.pltRelocations = reinterpret_cast<const ElfW(Rela)*>(ImportAddress(tables, address));
                break;
            case DT_PLTRELSZ:
                tables.pltSize = entry->d_un.d_val;
                break;
            case DT_PLTREL:
                // Plain entries lack the addend field and so have another size; stepping through
                // them as Rela would misread them, hence the refusal at the end.
                tables.plainRelocations = entry->d_un.d_val == DT_REL;
                break;
            case DT_RELA:
                tables.dataRelocations = reinterpret_cast<const ElfW(Rela)*>(ImportAddress(tables, address));
                break;
            case DT_RELASZ:
                tables.dataSize = entry->d_un.d_val;
                break;
            default:
                break;
        }
    }
    return tables.symbols != nullptr && tables.strings != nullptr && !tables.plainRelocations;
}

// The part of the object that the dynamic linker makes read-only once it
// has filled it (RELRO), where the slots of an object linked "now" lie.
struct ReadOnlyAfterLoad {
    ElfW(Addr) base = 0;
    ElfW(Addr) begin = 0;
    ElfW(Addr) end = 0;
};

ReadOnlyAfterLoad FindReadOnlyAfterLoad(ElfW(Addr) base) {
    // An object without such a part keeps begin and end at 0, an empty range in which no slot
    // falls.
    ReadOnlyAfterLoad range{base, 0, 0};
    // The callback must be a plain function, so the lambda captures nothing and gets the range
    // through the data pointer. Answering 0 goes on to the next object, 1 stops the walk.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* found = static_cast<ReadOnlyAfterLoad*>(data);
            // The load address identifies the object, matching the base taken from its link map.
            if (info->dlpi_addr != found->base) return 0;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type != PT_GNU_RELRO) continue;
                found->begin = info->dlpi_addr + header.p_vaddr;
                found->end = found->begin + header.p_memsz;
            }
            return 1;
        },
        &range);
    return range;
}

// Writes one slot, opening its page for writing only when it lies in the read-only part. False
// means that the slot was left as it was.
bool WriteSlot(ElfW(Addr) slot, void* replacement, const ReadOnlyAfterLoad& readOnly) {
    const bool guarded = slot >= readOnly.begin && slot < readOnly.end;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return false;
    // mprotect needs a page-aligned address: with 4096-byte pages, slot 0x5018 gives page 0x5000.
    void* page = reinterpret_cast<void*>(slot & ~static_cast<ElfW(Addr)>(pageSize - 1));
    if (guarded && mprotect(page, static_cast<size_t>(pageSize), PROT_READ | PROT_WRITE) != 0) return false;
    // The atomic store lets a thread calling through the slot meanwhile see either the old
    // function or the new one, never a half-written pointer.
    __atomic_store_n(reinterpret_cast<void**>(slot), replacement, __ATOMIC_SEQ_CST);
    if (guarded) mprotect(page, static_cast<size_t>(pageSize), PROT_READ);
    return true;
}

// Goes on after a match, since one name can have several slots, and counts only those actually
// written.
int RedirectIn(const ImportTables& tables, const ElfW(Rela)* relocations, size_t size, const char* name,
               void* replacement, const ReadOnlyAfterLoad& readOnly) {
    if (relocations == nullptr) return 0;
    int redirected = 0;
    // The table's size is in bytes: 72 bytes of 24-byte entries make 3 relocations.
    const size_t count = size / sizeof(ElfW(Rela));
    for (size_t i = 0; i < count; ++i) {
        const ElfW(Rela)& relocation = relocations[i];
        const auto type = RelocationType(relocation.r_info);
        if (type != kJumpSlot && type != kGlobalData) continue;
        const ElfW(Word) nameAt = tables.symbols[RelocationSymbol(relocation.r_info)].st_name;
        // Skips a name offset outside the string table before strcmp reads there; a size of 0
        // means none was given, so the check is left out.
        if (tables.stringsSize != 0 && nameAt >= tables.stringsSize) continue;
        if (std::strcmp(tables.strings + nameAt, name) != 0) continue;
        // The relocation's offset is relative to the load address, so the base is added to reach
        // the slot in memory.
        if (WriteSlot(tables.base + relocation.r_offset, replacement, readOnly)) ++redirected;
    }
    return redirected;
}

}  // namespace

int RedirectImport(const void* inObject, const char* name, void* replacement) {
    if (!kKnownRelocations || inObject == nullptr || name == nullptr || replacement == nullptr) return 0;
    Dl_info info{};
    link_map* map = nullptr;
    // dladdr1 finds the object that contains the address; the extra flag makes it hand back the
    // link map, which leads to the dynamic section.
    if (dladdr1(inObject, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) return 0;
    ImportTables tables;
    if (!ReadTables(map, tables)) return 0;
    const ReadOnlyAfterLoad readOnly = FindReadOnlyAfterLoad(tables.base);
    // Both tables are searched because the object may call the function through one slot and load
    // its address from another.
    return RedirectIn(tables, tables.pltRelocations, tables.pltSize, name, replacement, readOnly) +
           RedirectIn(tables, tables.dataRelocations, tables.dataSize, name, replacement, readOnly);
}

}  // namespace platform::gnustep::gui
