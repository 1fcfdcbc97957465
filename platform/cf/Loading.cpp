// File URLs and the loading of bundles' executables.
//
// GNUstep's -[NSBundle loadAndReturnError:] answers NO without an error for
// a loadable executable, so executables are loaded here with dlopen, and
// what keeps one from loading is reported as the platform's Cocoa errors:
// 3584 (no shared object: not ELF, or a program, which glibc refuses to
// open), 3585 (an ELF file for another machine), 3587 (dlopen failed; its
// text is the description).
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cf/Internal.h"
#include "platform/objc/Strings.h"

using namespace platform::cf;
namespace objc = platform::objc;

namespace {

bool IsURL(const void* ref) { return IsKind(ref, Kinds::URL); }
bool IsBundle(const void* ref) { return IsKind(ref, Kinds::Bundle); }

}  // namespace

namespace platform::cf {

id NewFileURL(id path, bool isDirectory) {
    return Send<id(id, signed char)>(Alloc(objc::CachedClass<"NSURL">()), Sel<"initFileURLWithPath:isDirectory:">(),
                                     path, isDirectory ? 1 : 0);
}

id NewFileURL(const std::string& path, bool isDirectory) {
    const objc::StrongId text = objc::MakeString(path);
    return text ? NewFileURL(text.Get(), isDirectory) : nullptr;
}

objc::StrongId FoundationKey(const char* name, const char* fallback) {
    if (auto* exported = static_cast<id*>(::dlsym(RTLD_DEFAULT, name))) return objc::StrongId::Retain(*exported);
    return objc::MakeString(fallback);
}

}  // namespace platform::cf

namespace {

std::string PathOf(id url) { return objc::StringToUTF8(Send<id>(url, Sel<"path">())); }

std::string BundlePath(const void* bundle) { return objc::StringToUTF8(Send<id>(Obj(bundle), Sel<"bundlePath">())); }

bool IsFolder(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The bundle's executable: GNUstep's answer, else the platform's places for
// it (a framework's Versions/Current/<name>, an application's
// Contents/MacOS/<name>, <name> in the bundle), named after the bundle.
std::string ExecutablePath(id bundle) {
    std::string path = objc::StringToUTF8(Send<id>(bundle, Sel<"executablePath">()));
    if (!path.empty()) return path;
    const std::string folder = objc::StringToUTF8(Send<id>(bundle, Sel<"bundlePath">()));
    const size_t slash = folder.find_last_of('/');
    std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.empty()) return {};
    for (const char* place : {"/Versions/Current/", "/Contents/MacOS/", "/"}) {
        const std::string candidate = folder + place + name;
        if (::access(candidate.c_str(), F_OK) == 0) return candidate;
    }
    return {};
}

// The loaded executables of bundles, for their symbols.
class LoadedExecutables {
public:
    void* Handle(id bundle) {
        std::lock_guard lock(mutex_);
        auto it = handles_.find(bundle);
        return it == handles_.end() ? nullptr : it->second;
    }
    void Add(id bundle, void* handle) {
        std::lock_guard lock(mutex_);
        handles_.emplace(bundle, handle);
    }

private:
    std::mutex mutex_;
    std::map<id, void*> handles_;  // never closed: code may hold its addresses
};

LoadedExecutables& Executables() {
    static LoadedExecutables executables;
    return executables;
}

struct LoadFailure {
    NSInteger code = 0;
    std::string description;
};

// Why the file cannot be loaded as a shared object, if it cannot.
bool CheckExecutable(const std::string& path, LoadFailure& failure) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure = {3584, "The bundle's executable could not be opened: " + std::string(std::strerror(errno))};
        return false;
    }
    Elf64_Ehdr header{};
    const bool elf = ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                     std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0;
    bool pie = false;
    if (elf && header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_type == ET_DYN && header.e_phentsize == sizeof(Elf64_Phdr)) {
        for (int i = 0; i < header.e_phnum && !pie; ++i) {
            Elf64_Phdr segment{};
            if (::pread(fd, &segment, sizeof segment, static_cast<off_t>(header.e_phoff + i * sizeof segment)) !=
                    static_cast<ssize_t>(sizeof segment) ||
                segment.p_type != PT_DYNAMIC || segment.p_filesz > (1u << 20)) {
                continue;
            }
            std::vector<Elf64_Dyn> entries(segment.p_filesz / sizeof(Elf64_Dyn));
            if (::pread(fd, entries.data(), entries.size() * sizeof(Elf64_Dyn), static_cast<off_t>(segment.p_offset)) !=
                static_cast<ssize_t>(entries.size() * sizeof(Elf64_Dyn))) {
                continue;
            }
            for (const auto& entry : entries) {
                if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_PIE) != 0) pie = true;
            }
        }
    }
    ::close(fd);
    if (!elf || header.e_type != ET_DYN || pie) {
        failure = {3584, "The bundle's executable is no shared library."};
        return false;
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_machine != EM_X86_64) {
        failure = {3585, "The bundle's executable was built for another machine."};
        return false;
    }
    return true;
}


CFErrorRef NewLoadError(const LoadFailure& failure, const std::string& path) {
    id info = Send<id(NSUInteger)>(Alloc(objc::CachedClass<"NSMutableDictionary">()), Sel<"initWithCapacity:">(),
                                   NSUInteger{2});
    const objc::StrongId description = objc::MakeString(failure.description);
    const objc::StrongId file = objc::MakeString(path);
    if (description) {
        Send<void(id, id)>(info, Sel<"setObject:forKey:">(), description.Get(),
                           reinterpret_cast<id>(const_cast<__CFString*>(kCFErrorLocalizedDescriptionKey)));
    }
    if (file) {
        const objc::StrongId key = FoundationKey("NSFilePathErrorKey", "NSFilePath");
        Send<void(id, id)>(info, Sel<"setObject:forKey:">(), file.Get(), key.Get());
    }
    CFErrorRef error = CFErrorCreate(nullptr, kCFErrorDomainCocoa, failure.code, reinterpret_cast<CFDictionaryRef>(info));
    Send<void>(info, Sel<"release">());
    return error;
}

}  // namespace

namespace platform::cf {

void* SymbolOfLoadedBundle(id bundle, const std::string& name) {
    void* handle = Executables().Handle(bundle);
    return handle == nullptr ? nullptr : ::dlsym(handle, name.c_str());
}

}  // namespace platform::cf

extern "C" {

CFBundleRef CFBundleGetMainBundle(void) {
    return Pooled<CFBundleRef>(nullptr, [] {
        return reinterpret_cast<CFBundleRef>(Send<id>(objc::CachedClass<"NSBundle">(), Sel<"mainBundle">()));
    });
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    if (!IsURL(bundleURL)) return nullptr;
    return Pooled<CFBundleRef>(nullptr, [&]() -> CFBundleRef {
        const std::string path = PathOf(Obj(bundleURL));
        if (path.empty() || !IsFolder(path)) return nullptr;
        id text = Send<id>(Obj(bundleURL), Sel<"path">());
        return reinterpret_cast<CFBundleRef>(
            Send<id(id)>(Alloc(objc::CachedClass<"NSBundle">()), Sel<"initWithPath:">(), text));
    });
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
    if (!IsBundle(bundle)) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&] {
        return reinterpret_cast<CFURLRef>(NewFileURL(BundlePath(bundle), true));
    });
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
    if (!IsBundle(bundle)) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&]() -> CFURLRef {
        if (!objc::Responds(Obj(bundle), Sel<"executablePath">())) return nullptr;
        const std::string path = ExecutablePath(Obj(bundle));
        return path.empty() ? nullptr : reinterpret_cast<CFURLRef>(NewFileURL(path, false));
    });
}

// The platform's layout: Contents/Frameworks in a bundle with Contents,
// else Frameworks beside the bundle's files.
CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle) {
    if (!IsBundle(bundle)) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&]() -> CFURLRef {
        const std::string path = BundlePath(bundle);
        if (path.empty()) return nullptr;
        const std::string contents = path + "/Contents";
        return reinterpret_cast<CFURLRef>(
            NewFileURL((IsFolder(contents) ? contents : path) + "/Frameworks", true));
    });
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
    if (!IsBundle(bundle)) return false;
    return Guarded<Boolean>(false, [&]() -> Boolean {
        if (!objc::Responds(Obj(bundle), Sel<"executablePath">())) return true;  // a registry framework
        return Executables().Handle(Obj(bundle)) != nullptr;
    });
}

Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error) {
    if (error != nullptr) *error = nullptr;
    if (!IsBundle(bundle)) return false;
    return Pooled<Boolean>(false, [&]() -> Boolean {
        // The registry's frameworks load their libraries themselves.
        if (!objc::Responds(Obj(bundle), Sel<"executablePath">())) {
            return Send<signed char>(Obj(bundle), Sel<"load">()) != 0;
        }
        if (Executables().Handle(Obj(bundle)) != nullptr) return true;
        const std::string path = ExecutablePath(Obj(bundle));
        LoadFailure failure;
        if (path.empty()) {
            failure = {3584, "The bundle has no executable."};
        } else if (CheckExecutable(path, failure)) {
            if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
                Executables().Add(Obj(bundle), handle);
                return true;
            }
            const char* why = ::dlerror();
            failure = {3587, why ? why : "The bundle's executable could not be loaded."};
        }
        if (error != nullptr) *error = NewLoadError(failure, path);
        return false;
    });
}

}  // extern "C"
