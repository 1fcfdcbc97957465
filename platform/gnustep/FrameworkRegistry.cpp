#include "platform/gnustep/FrameworkRegistry.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "framework/core/Exceptions.h"
#include "platform/gnustep/UnexportedConstants.h"

namespace platform::gnustep {

namespace {

// A library by its installed names, the versioned one first.
struct Library {
    const char* names[2];
};

struct Framework {
    std::string_view name;
    Library libraries[2];
    // Frameworks that an umbrella framework includes.
    std::string_view includes[2];
};

// To add a stand-in library: list it under its framework.
constexpr Framework kFrameworks[] = {
    {"Foundation.framework", {{"libgnustep-base.so.1.28", "libgnustep-base.so"}, {"libobjc.so.4", "libobjc.so"}}, {}},
    {"AppKit.framework", {{"libgnustep-gui.so.0.29", "libgnustep-gui.so"}}, {}},
    {"Cocoa.framework", {}, {"AppKit.framework", "Foundation.framework"}},
    {"CoreFoundation.framework", {{"libhostbind_platform_cf.so"}}, {}},
    {"CoreGraphics.framework", {{"libhostbind_platform_cg.so"}}, {}},
    {"Carbon.framework", {{"libhostbind_platform_carbon.so"}}, {"CoreFoundation.framework", "CoreGraphics.framework"}},
    {"CoreMedia.framework", {{"libhostbind_platform_media.so"}}, {}},
};

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const Framework* Find(std::string_view name) {
    constexpr std::string_view kSuffix = ".framework";
    for (const auto& f : kFrameworks) {
        if (SameName(f.name, name)) return &f;
        if (SameName(f.name.substr(0, f.name.size() - kSuffix.size()), name)) return &f;
    }
    return nullptr;
}

void Collect(const Framework& entry, std::vector<const Library*>& out, int depth) {
    for (const auto& library : entry.libraries) {
        if (library.names[0] != nullptr) out.push_back(&library);
    }
    if (depth > 4) return;  // the table has no cycles; this only bounds a mistake
    for (const auto include : entry.includes) {
        if (include.empty()) continue;
        if (const Framework* inner = Find(include)) Collect(*inner, out, depth + 1);
    }
}

// Library handles, opened once and kept for the life of the process (a
// framework is never unloaded). A library that could not be opened is tried
// again only if something else loaded it meanwhile.
class Libraries {
public:
    void* Handle(const Library& library) {
        std::lock_guard lock(mutex_);
        auto [it, first] = handles_.try_emplace(&library, nullptr);
        if (it->second == nullptr) {
            for (const char* name : library.names) {
                if (name == nullptr) continue;
                it->second = ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
                if (it->second == nullptr && first) it->second = ::dlopen(name, RTLD_LAZY);
                if (it->second != nullptr) break;
            }
        }
        return it->second;
    }

private:
    std::mutex mutex_;
    std::map<const Library*, void*> handles_;
};

Libraries& OpenLibraries() {
    static Libraries libraries;
    return libraries;
}

// The address that the process uses for a data symbol. When the program
// itself refers to a library's data symbol, the linker gives the program a
// copy of it (a copy relocation) and the library's own code reads and writes
// that copy; the library's original, which dlsym on the library answers, is
// never used again.
void* AddressInUse(void* found, const std::string& name) {
    Dl_info info{};
    ElfW(Sym)* symbol = nullptr;
    if (::dladdr1(found, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) == 0 || symbol == nullptr ||
        ELF64_ST_TYPE(symbol->st_info) != STT_OBJECT) {
        return found;
    }
    void* global = ::dlsym(RTLD_DEFAULT, name.c_str());
    if (global == nullptr || global == found) return found;
    // (dladdr may name another symbol at the copy's address, such as
    // __bss_start: only the object that holds it is asked.)
    Dl_info globalInfo{};
    if (::dladdr(global, &globalInfo) == 0) return found;
    // Only the program holds copies: the global definition must be in it
    // (the object that holds the program's entry point).
    Dl_info program{};
    if (::dladdr(reinterpret_cast<void*>(::getauxval(AT_ENTRY)), &program) == 0) return found;
    return globalInfo.dli_fbase == program.dli_fbase ? global : found;
}

}  // namespace

bool IsKnownFramework(std::string_view frameworkName) { return Find(frameworkName) != nullptr; }

std::vector<std::string> FrameworkLibraries(std::string_view frameworkName) {
    std::vector<std::string> names;
    const Framework* f = Find(frameworkName);
    if (f == nullptr) return names;
    std::vector<const Library*> libraries;
    Collect(*f, libraries, 0);
    for (const auto* library : libraries) names.emplace_back(library->names[0]);
    return names;
}

void* FindSymbol(std::string_view symbol, std::string_view frameworkName) {
    const Framework* f = Find(frameworkName);
    if (f == nullptr || symbol.empty()) return nullptr;
    const std::string name(symbol);
    if (name.find('\0') != std::string::npos) return nullptr;
    const bool cocoa = SameName(f->name, "Cocoa.framework");
    if (cocoa && IsUnexportedConstantName(name)) return UnexportedConstant(name);
    std::vector<const Library*> libraries;
    Collect(*f, libraries, 0);
    for (const auto* library : libraries) {
        if (void* handle = OpenLibraries().Handle(*library)) {
            if (void* address = ::dlsym(handle, name.c_str())) return AddressInUse(address, name);
        }
    }
    return nullptr;
}

void* FindFunction(std::string_view function, std::string_view frameworkName) {
    if (void* address = FindSymbol(function, frameworkName)) return address;
    throw framework::FunctionNotFoundException(std::string(function) + " could not be found in " +
                                               std::string(frameworkName));
}

}  // namespace platform::gnustep
