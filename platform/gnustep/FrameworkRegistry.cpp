#include "platform/gnustep/FrameworkRegistry.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "framework/core/Exceptions.h"
#include "framework/core/Immortal.h"
#include "platform/gnustep/UnexportedConstants.h"

namespace platform::gnustep {

namespace {

// A library by its installed names, the versioned one first (hostbind's
// stand-ins: their SONAME, libhostbind_platform_x.so.<major version>).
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
    {"CoreFoundation.framework", {{"libhostbind_platform_cf.so." HOSTBIND_SOVERSION, "libhostbind_platform_cf.so"}}, {}},
    {"CoreGraphics.framework", {{"libhostbind_platform_cg.so." HOSTBIND_SOVERSION, "libhostbind_platform_cg.so"}}, {}},
    {"Carbon.framework", {{"libhostbind_platform_carbon.so." HOSTBIND_SOVERSION, "libhostbind_platform_carbon.so"}}, {"CoreFoundation.framework", "CoreGraphics.framework"}},
    {"CoreMedia.framework", {{"libhostbind_platform_media.so." HOSTBIND_SOVERSION, "libhostbind_platform_media.so"}}, {}},
    {"OpenDirectory.framework", {{"libhostbind_platform_opendirectory.so." HOSTBIND_SOVERSION, "libhostbind_platform_opendirectory.so"}}, {}},
};

// A stand-in library that exports this function has it called once, when
// the registry first opens the library (it makes the classes that the
// framework stands for).
constexpr const char* kStartFunction = "hostbind_framework_start";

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
                if (it->second == nullptr && first && std::string_view(name).substr(0, 12) == "libhostbind_") {
                    const std::string folder = LibraryFolder();
                    if (!folder.empty()) it->second = ::dlopen((folder + "/" + name).c_str(), RTLD_LAZY);
                }
                if (it->second != nullptr) break;
            }
            if (it->second != nullptr) Start(it->second);
        }
        return it->second;
    }

private:
    // Under the lock: a start function must not reach the registry again.
    void Start(void* handle) {
        if (!started_.insert(handle).second) return;
        if (auto* start = reinterpret_cast<void (*)()>(::dlsym(handle, kStartFunction))) start();
    }

    std::mutex mutex_;
    std::map<const Library*, void*> handles_;
    std::set<void*> started_;
};

// Never destroyed: the completions find the stand-ins' functions at each
// call, GNUstep's exit work among the last callers.
Libraries& OpenLibraries() {
    static framework::Immortal<Libraries> libraries;
    return libraries.Get();
}

// The testing hooks: hidden frameworks, hidden and substituted symbols and
// look-up counts. The libraries that copy this registry in (the stand-ins,
// which hide the copy) share one set of hooks: the CoreFoundation stand-in,
// which every program using the registry loads, exports the set that every
// copy uses, so that hiding a framework in a test also hides it from the
// stand-ins' own look-ups (a bundle's data symbols). Counting costs a lock
// per look-up, which only tests turn on.
struct Hooks {
    std::atomic<uint64_t> generation{0};
    std::atomic<bool> active{false};
    std::mutex mutex;
    std::set<std::string, std::less<>> hiddenFrameworks;
    std::set<std::string, std::less<>> hidden;
    std::map<std::string, void*, std::less<>> substitutes;
    std::map<std::string, uint64_t, std::less<>> counts;
};

Hooks& TestingHooks() {
    static Hooks* const hooks = [] {
        using Shared = void*();
        if (auto* shared = reinterpret_cast<Shared*>(::dlsym(RTLD_DEFAULT, "hostbind_registry_testing_hooks"))) {
            return static_cast<Hooks*>(shared());
        }
        return static_cast<Hooks*>(detail::OwnTestingHooks());
    }();
    return *hooks;
}

void Changed() {
    Hooks& hooks = TestingHooks();
    hooks.active.store(true, std::memory_order_release);
    hooks.generation.fetch_add(1, std::memory_order_acq_rel);
}

bool IsHidden(const Framework* framework) {
    Hooks& hooks = TestingHooks();
    if (!hooks.active.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(hooks.mutex);
    return hooks.hiddenFrameworks.count(framework->name) != 0;
}

// True when a hook decides the look-up; `found` is then its answer.
bool Hooked(std::string_view symbol, void*& found) {
    Hooks& hooks = TestingHooks();
    if (!hooks.active.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(hooks.mutex);
    ++hooks.counts[std::string(symbol)];
    if (hooks.hidden.count(symbol) != 0) {
        found = nullptr;
        return true;
    }
    if (auto it = hooks.substitutes.find(symbol); it != hooks.substitutes.end()) {
        found = it->second;
        return true;
    }
    return false;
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

// A stand-in that nothing links is opened from this folder when the search by
// name fails: the name search follows the caller's run path, and a
// sanitizer's dlopen interceptor makes the sanitizer's library the caller.
std::string LibraryFolder() {
    std::string folder;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
            const auto slash = path.find_last_of('/');
            if (slash == std::string::npos || path.compare(slash + 1, 12, "libhostbind_") != 0) return 0;
            *static_cast<std::string*>(data) = path.substr(0, slash);
            return 1;
        },
        &folder);
    return folder;
}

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

bool IsAvailable(std::string_view frameworkName) {
    const Framework* f = Find(frameworkName);
    if (f == nullptr || IsHidden(f)) return false;
    std::vector<const Library*> libraries;
    Collect(*f, libraries, 0);
    if (libraries.empty()) return false;
    for (const auto* library : libraries) {
        if (OpenLibraries().Handle(*library) == nullptr) return false;
    }
    return true;
}

uint64_t LookupGeneration() noexcept { return TestingHooks().generation.load(std::memory_order_acquire); }

namespace detail {

void* OwnTestingHooks() {
    static framework::Immortal<Hooks> hooks;
    return &hooks.Get();
}

}  // namespace detail

void* FindSymbol(std::string_view symbol, std::string_view frameworkName) {
    const Framework* f = Find(frameworkName);
    if (f == nullptr || symbol.empty() || IsHidden(f)) return nullptr;
    if (void* hooked = nullptr; Hooked(symbol, hooked)) return hooked;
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

namespace testing {

void HideFramework(std::string_view frameworkName, bool hidden) {
    const Framework* f = Find(frameworkName);
    if (f == nullptr) return;
    Hooks& hooks = TestingHooks();
    {
        std::lock_guard lock(hooks.mutex);
        if (hidden) {
            hooks.hiddenFrameworks.emplace(f->name);
        } else if (auto it = hooks.hiddenFrameworks.find(f->name); it != hooks.hiddenFrameworks.end()) {
            hooks.hiddenFrameworks.erase(it);
        }
    }
    Changed();
}

void HideSymbol(std::string_view symbol, bool hidden) {
    Hooks& hooks = TestingHooks();
    {
        std::lock_guard lock(hooks.mutex);
        if (hidden) {
            hooks.hidden.emplace(symbol);
        } else if (auto it = hooks.hidden.find(symbol); it != hooks.hidden.end()) {
            hooks.hidden.erase(it);
        }
    }
    Changed();
}

void SubstituteSymbol(std::string_view symbol, void* address) {
    Hooks& hooks = TestingHooks();
    {
        std::lock_guard lock(hooks.mutex);
        if (address != nullptr) {
            hooks.substitutes[std::string(symbol)] = address;
        } else if (auto it = hooks.substitutes.find(symbol); it != hooks.substitutes.end()) {
            hooks.substitutes.erase(it);
        }
    }
    Changed();
}

uint64_t LookupCount(std::string_view symbol) {
    Hooks& hooks = TestingHooks();
    std::lock_guard lock(hooks.mutex);
    const auto it = hooks.counts.find(symbol);
    return it == hooks.counts.end() ? 0 : it->second;
}

void ResetLookupCounts() {
    Hooks& hooks = TestingHooks();
    hooks.active.store(true, std::memory_order_release);
    std::lock_guard lock(hooks.mutex);
    hooks.counts.clear();
}

}  // namespace testing

}  // namespace platform::gnustep
