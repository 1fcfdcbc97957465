// NSBundle with the platform's layout. GNUstep knows only its own layout
// (X.app/Resources, X.app/Info-gnustep.plist): a folder holding
// Contents/Info.plist has, to it, no information, no resources and no
// executable. Opened at X.app/Contents, GNUstep reads the information,
// resources and localizations right, so such a bundle is opened there and
// its locations answer the platform's places:
//
//   bundle path           X.app (the folder itself)
//   executable            X.app/Contents/MacOS/<CFBundleExecutable>
//   auxiliary executables X.app/Contents/MacOS/<name>, nil when missing
//   Frameworks, SharedFrameworks, SharedSupport, PlugIns  under Contents
//
// A bundle without Contents has them in the bundle folder. The main bundle
// of a program in X.app/Contents/MacOS is X.app.
//
// Loading: GNUstep's -loadAndReturnError: answers NO without an error for a
// loadable executable, so executables are opened here with dlopen, and what
// keeps one from loading is the platform's Cocoa error: 3584 (no shared
// object: not ELF, or a program, which glibc refuses to open), 3585 (an ELF
// file for another machine), 3587 (dlopen failed; its text is the
// description). -preflightAndReturnError: answers from the ELF header what
// loading would, without loading.
#include "platform/gnustep/BundleLayout.h"

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/SystemCalls.h"
#include "platform/gnustep/Completions.h"
#include "platform/gnustep/ElfHeader.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace platform::gnustep {

namespace {

using objc::NSInteger;
using objc::Send;
using objc::Sel;

bool IsFile(const std::string& path) {
    struct stat s{};
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// An IMP called with its true type.
template <class F>
F Typed(IMP imp) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(imp));
}

std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool HasContentsLayout(const std::string& folder) { return IsFile(folder + "/Contents/Info.plist"); }

// GNUstep's own implementations that the completion calls on.
struct Originals {
    IMP initWithPath = nullptr;
    IMP bundlePath = nullptr;
    IMP executablePath = nullptr;
    IMP pathForAuxiliaryExecutable = nullptr;
    IMP isLoaded = nullptr;
    IMP mainBundle = nullptr;
    IMP classPathForResource = nullptr;
    IMP classPathsForResources = nullptr;
};
Originals& BundleOriginals() {
    static Originals originals;
    return originals;
}

// Where a bundle's places lie: `folder` is the bundle path, `contents` the
// folder holding its Frameworks, PlugIns and support files.
struct Layout {
    std::string folder;
    std::string contents;
    bool hasContents = false;
};

std::string GNUstepPath(id bundle) {
    if (BundleOriginals().bundlePath == nullptr) return {};
    return objc::StringToUTF8(Typed<id (*)(id, SEL)>(BundleOriginals().bundlePath)(bundle, Sel<"bundlePath">()));
}

Layout LayoutOf(id bundle) {
    Layout layout;
    const std::string path = GNUstepPath(bundle);
    // A bundle of the platform's layout is opened at its Contents folder.
    if (LastComponent(path) == "Contents" && IsFile(path + "/Info.plist")) {
        layout.folder = Parent(path);
        layout.contents = path;
        layout.hasContents = true;
    } else {
        layout.folder = path;
        layout.contents = path;
    }
    return layout;
}

id AutoreleasedStrong(objc::StrongId object) {
    if (!object) return nullptr;
    return Send<id>(object.Detach(), Sel<"autorelease">());
}

id PathString(const std::string& path) {
    if (path.empty()) return nullptr;
    return AutoreleasedStrong(objc::MakeString(path));
}

id FileURL(const std::string& path, bool isDirectory) {
    if (path.empty()) return nullptr;
    const objc::StrongId text = objc::MakeString(path);
    if (!text) return nullptr;
    return Send<id(id, BOOL)>(objc::CachedClass<"NSURL">(), Sel<"fileURLWithPath:isDirectory:">(), text.Get(),
                              isDirectory ? YES : NO);
}

std::string InfoString(id bundle, const char* key) {
    const objc::StrongId name = objc::MakeString(key);
    id value = Send<id(id)>(Send<id>(bundle, Sel<"infoDictionary">()), Sel<"objectForKey:">(), name.Get());
    if (value == nullptr || !objc::IsKindOfClassNamed(value, "NSString")) return {};
    return objc::StringToUTF8(value);
}

// A file name taken from outside: one component, no NUL.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string ExecutableOf(id bundle) {
    const Layout layout = LayoutOf(bundle);
    if (layout.hasContents) {
        std::string name = InfoString(bundle, "CFBundleExecutable");
        if (IsPlainName(name) && IsFile(layout.contents + "/MacOS/" + name)) return layout.contents + "/MacOS/" + name;
    }
    if (BundleOriginals().executablePath != nullptr) {
        const std::string gnustep = objc::StringToUTF8(
            Typed<id (*)(id, SEL)>(BundleOriginals().executablePath)(bundle, Sel<"executablePath">()));
        if (!gnustep.empty() && IsFile(gnustep)) return gnustep;
    }
    // The platform's places, named after the bundle: a framework's
    // Versions/Current/<name>, an application's Contents/MacOS/<name>,
    // <name> in the bundle.
    std::string name = LastComponent(layout.folder);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.empty()) return {};
    for (const char* place : {"/Versions/Current/", "/Contents/MacOS/", "/"}) {
        const std::string candidate = layout.folder + place + name;
        if (IsFile(candidate)) return candidate;
    }
    return {};
}

// --- Loading ---

struct LoadFailure {
    NSInteger code = 0;
    std::string description;
};

// The segments of a 64-bit ELF file; nothing when the table lies outside
// the file.
std::optional<std::vector<Elf64_Phdr>> Segments(int fd, const Elf64_Ehdr& header) {
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) return std::nullopt;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    const size_t bytes = segments.size() * sizeof(Elf64_Phdr);
    if (framework::ReadFully(fd, segments.data(), bytes, static_cast<off_t>(header.e_phoff)) !=
        static_cast<ssize_t>(bytes)) {
        return std::nullopt;
    }
    return segments;
}

// A program built as position-independent (DF_1_PIE), which dlopen refuses.
bool IsProgram(int fd, const std::vector<Elf64_Phdr>& segments) {
    for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type != PT_DYNAMIC || segment.p_filesz > (1u << 20)) continue;
        std::vector<Elf64_Dyn> entries(segment.p_filesz / sizeof(Elf64_Dyn));
        if (framework::ReadFully(fd, entries.data(), entries.size() * sizeof(Elf64_Dyn),
                                 static_cast<off_t>(segment.p_offset)) !=
            static_cast<ssize_t>(entries.size() * sizeof(Elf64_Dyn))) {
            continue;
        }
        for (const auto& entry : entries) {
            if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_PIE) != 0) return true;
        }
    }
    return false;
}

// glibc maps a library's segments without checking that the file holds
// them: a library cut short passes its header check and dlopen then dies of
// SIGBUS touching the missing pages. So every loaded segment must lie in the
// file.
bool SegmentsFit(int fd, const std::optional<std::vector<Elf64_Phdr>>& segments) {
    struct stat s{};
    if (!segments || ::fstat(fd, &s) != 0) return false;
    const auto size = static_cast<uint64_t>(s.st_size);
    for (const Elf64_Phdr& segment : *segments) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
        if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) return false;
    }
    return true;
}

// Why the executable cannot be loaded as a shared object, if it cannot.
std::optional<LoadFailure> CheckExecutable(const std::string& path) {
    if (path.empty()) return LoadFailure{3584, "The bundle has no executable."};
    const int fd = framework::OpenFileToRead(path.c_str());
    if (fd < 0) return LoadFailure{3584, "The bundle's executable could not be opened: " + std::string(std::strerror(errno))};
    const std::optional<Elf64_Ehdr> header = ElfHeader(fd);
    std::optional<std::vector<Elf64_Phdr>> segments;
    if (header) segments = Segments(fd, *header);
    const bool program = header && header->e_type == ET_DYN && segments && IsProgram(fd, *segments);
    const bool fits = header && SegmentsFit(fd, segments);
    ::close(fd);
    if (!header || header->e_type != ET_DYN || program) return LoadFailure{3584, "The bundle's executable is no shared library."};
    if (header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_machine != EM_X86_64) {
        return LoadFailure{3585, "The bundle's executable was built for another machine."};
    }
    // The loader's own words for it.
    if (!fits) return LoadFailure{3587, path + ": file too short"};
    return std::nullopt;
}

// The handle of the bundle's executable when it is loaded already (asked of
// the dynamic loader itself, so that every copy of this code agrees); the
// caller closes it.
void* LoadedHandle(const std::string& path) {
    if (path.empty()) return nullptr;
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

bool IsExecutableLoaded(const std::string& path) {
    void* handle = LoadedHandle(path);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

// GNUstep's own constant, which its NSError reads.
objc::StrongId FoundationConstant(const char* name, const char* fallback) {
    if (auto* exported = static_cast<id*>(::dlsym(RTLD_DEFAULT, name))) return objc::StrongId::Retain(*exported);
    return objc::MakeString(fallback);
}

// An autoreleased NSError of the Cocoa domain.
id LoadError(const LoadFailure& failure, const std::string& path) {
    const objc::StrongId info = objc::StrongId::Adopt(Send<id>(objc::AsId(objc::CachedClass<"NSMutableDictionary">()), Sel<"new">()));
    const objc::StrongId description = objc::MakeString(failure.description);
    if (description) {
        const objc::StrongId key = FoundationConstant("NSLocalizedDescriptionKey", "NSLocalizedDescriptionKey");
        Send<void(id, id)>(info.Get(), Sel<"setObject:forKey:">(), description.Get(), key.Get());
    }
    if (const objc::StrongId file = objc::MakeString(path); file && !path.empty()) {
        const objc::StrongId key = FoundationConstant("NSFilePathErrorKey", "NSFilePath");
        Send<void(id, id)>(info.Get(), Sel<"setObject:forKey:">(), file.Get(), key.Get());
    }
    const objc::StrongId domain = FoundationConstant("NSCocoaErrorDomain", "NSCocoaErrorDomain");
    return Send<id(id, NSInteger, id)>(objc::CachedClass<"NSError">(), Sel<"errorWithDomain:code:userInfo:">(),
                                       domain.Get(), failure.code, info.Get());
}

bool IsMainBundle(id bundle) {
    return BundleOriginals().mainBundle != nullptr &&
           bundle == Send<id>(objc::CachedClass<"NSBundle">(), Sel<"mainBundle">());
}

void SetError(id* error, const LoadFailure& failure, const std::string& path) {
    if (error != nullptr) *error = LoadError(failure, path);
}

// --- The selectors ---

id InitWithPath(id self, SEL cmd, id path) {
    auto original = Typed<id (*)(id, SEL, id)>(BundleOriginals().initWithPath);
    if (path != nullptr && objc::IsKindOfClassNamed(path, "NSString")) {
        const std::string folder = WithoutTrailingSlashes(objc::StringToUTF8(path));
        if (!folder.empty() && LastComponent(folder) != "Contents" && HasContentsLayout(folder)) {
            const objc::StrongId contents = objc::MakeString(folder + "/Contents");
            return original(self, cmd, contents.Get());
        }
    }
    return original(self, cmd, path);
}

// A bundle is a folder: a URL that names no file ("http://host/usr/lib") is
// no bundle, where GNUstep took its path for a local folder's.
id InitWithURL(id self, SEL, id url) {
    if (url == nullptr || Send<BOOL>(url, Sel<"isFileURL">()) == NO) {
        Send<void>(self, Sel<"release">());
        return nullptr;
    }
    return Send<id(id)>(self, Sel<"initWithPath:">(), Send<id>(url, Sel<"path">()));
}

// The load address of the library that holds `address`; nullptr when none.
const void* LibraryOf(const void* address) {
    Dl_info info{};
    return ::dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

// gnustep-base finds a bundle's information and resources from its
// bundlePath: it is answered GNUstep's own path (X.app/Contents), every
// other caller the platform's (X.app). Installed without the callback guard,
// so that the return address is the caller's; it raises nothing itself.
// Whether the caller at `address` is gnustep-base itself.
bool IsGNUstepBase(const void* address) {
    static const void* const base = LibraryOf(reinterpret_cast<const void*>(BundleOriginals().bundlePath));
    return base != nullptr && LibraryOf(address) == base;
}

id BundlePath(id self, SEL cmd) {
    const auto original = Typed<id (*)(id, SEL)>(BundleOriginals().bundlePath);
    if (IsGNUstepBase(__builtin_return_address(0))) return original(self, cmd);
    try {
        return PathString(LayoutOf(self).folder);
    } catch (...) {
        return original(self, cmd);
    }
}
id BundleURL(id self, SEL) { return FileURL(LayoutOf(self).folder, true); }

// gnustep-base asks these of a bundle it is still making: it is answered
// by its own implementations. Installed without the guard, as BundlePath.
id ExecutablePath(id self, SEL cmd) {
    const auto original = Typed<id (*)(id, SEL)>(BundleOriginals().executablePath);
    if (IsGNUstepBase(__builtin_return_address(0))) return original(self, cmd);
    try {
        return PathString(ExecutableOf(self));
    } catch (...) {
        return nullptr;
    }
}
// GNUstep's raises for a bundle without an executable.
id ExecutableURL(id self, SEL) { return FileURL(ExecutableOf(self), false); }

std::string AuxiliaryExecutableOf(id self, id name) {
    if (name == nullptr || !objc::IsKindOfClassNamed(name, "NSString")) return {};
    const std::string file = objc::StringToUTF8(name);
    if (!IsPlainName(file)) return {};
    const Layout layout = LayoutOf(self);
    // GNUstep names the file whether or not it exists.
    const std::string path = layout.hasContents ? layout.contents + "/MacOS/" + file : layout.folder + "/" + file;
    return IsFile(path) ? path : std::string();
}
id PathForAuxiliaryExecutable(id self, SEL, id name) { return PathString(AuxiliaryExecutableOf(self, name)); }
id URLForAuxiliaryExecutable(id self, SEL, id name) { return FileURL(AuxiliaryExecutableOf(self, name), false); }

std::string PlaceOf(id self, const char* name) { return LayoutOf(self).contents + "/" + name; }
id PrivateFrameworksPath(id self, SEL) { return PathString(PlaceOf(self, "Frameworks")); }
id PrivateFrameworksURL(id self, SEL) { return FileURL(PlaceOf(self, "Frameworks"), true); }
id SharedFrameworksPath(id self, SEL) { return PathString(PlaceOf(self, "SharedFrameworks")); }
id SharedFrameworksURL(id self, SEL) { return FileURL(PlaceOf(self, "SharedFrameworks"), true); }
id SharedSupportPath(id self, SEL) { return PathString(PlaceOf(self, "SharedSupport")); }
id SharedSupportURL(id self, SEL) { return FileURL(PlaceOf(self, "SharedSupport"), true); }
id BuiltInPlugInsPath(id self, SEL) { return PathString(PlaceOf(self, "PlugIns")); }
id BuiltInPlugInsURL(id self, SEL) { return FileURL(PlaceOf(self, "PlugIns"), true); }

id ExecutableArchitectures(id self, SEL) {
    const std::string path = ExecutableOf(self);
    if (path.empty()) return nullptr;
    const std::optional<Elf64_Ehdr> header = ElfHeaderOfFile(path);
    if (!header) return nullptr;
    const NSInteger architecture = ElfArchitecture(*header);
    if (architecture == 0) return nullptr;
    id number = Send<id(NSInteger)>(objc::CachedClass<"NSNumber">(), Sel<"numberWithInteger:">(), architecture);
    return Send<id(id)>(objc::CachedClass<"NSArray">(), Sel<"arrayWithObject:">(), number);
}

// The executable that loading would open, when there is one to open: the
// main bundle's and a loaded one are loaded already (empty path, YES), one
// that cannot load gives its error (NO).
BOOL ExecutableToLoad(id self, id* error, std::string& path) {
    if (IsMainBundle(self)) return YES;
    path = ExecutableOf(self);
    if (IsExecutableLoaded(path)) {
        path.clear();
        return YES;
    }
    if (const std::optional<LoadFailure> failure = CheckExecutable(path)) {
        SetError(error, *failure, path);
        return NO;
    }
    return YES;
}

BOOL PreflightAndReturnError(id self, SEL, id* error) {
    std::string path;
    return ExecutableToLoad(self, error, path);
}

BOOL LoadAndReturnError(id self, SEL, id* error) {
    std::string path;
    if (ExecutableToLoad(self, error, path) == NO) return NO;
    if (path.empty()) return YES;
    // Never closed: code may hold the executable's addresses.
    if (::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr) return YES;
    const char* why = ::dlerror();
    SetError(error, {3587, why ? why : "The bundle's executable could not be loaded."}, path);
    return NO;
}

BOOL Load(id self, SEL) { return LoadAndReturnError(self, Sel<"loadAndReturnError:">(), nullptr); }

BOOL IsLoaded(id self, SEL cmd) {
    const auto original = Typed<BOOL (*)(id, SEL)>(BundleOriginals().isLoaded);
    if (IsGNUstepBase(__builtin_return_address(0))) return original(self, cmd);
    try {
        if (original(self, cmd) != NO || IsMainBundle(self)) return YES;
        return IsExecutableLoaded(ExecutableOf(self)) ? YES : NO;
    } catch (...) {
        return NO;
    }
}

// File URLs of the paths in an array (nil for nil).
id URLsOfPaths(id paths) {
    if (paths == nullptr) return nullptr;
    id urls = Send<id>(objc::CachedClass<"NSMutableArray">(), Sel<"array">());
    const auto count = Send<objc::NSUInteger>(paths, Sel<"count">());
    for (objc::NSUInteger i = 0; i < count; ++i) {
        id path = Send<id(objc::NSUInteger)>(paths, Sel<"objectAtIndex:">(), i);
        if (id url = FileURL(objc::StringToUTF8(path), false)) Send<void(id)>(urls, Sel<"addObject:">(), url);
    }
    return urls;
}

id URLsForResources(id self, SEL, id extension, id subdirectory) {
    return URLsOfPaths(Send<id(id, id)>(self, Sel<"pathsForResourcesOfType:inDirectory:">(), extension, subdirectory));
}

id URLsForResourcesLocalized(id self, SEL, id extension, id subdirectory, id localization) {
    return URLsOfPaths(Send<id(id, id, id)>(self, Sel<"pathsForResourcesOfType:inDirectory:forLocalization:">(),
                                            extension, subdirectory, localization));
}

id URLsForResourcesInBundle(id, SEL, id extension, id subdirectory, id bundleURL) {
    if (bundleURL == nullptr) return nullptr;
    id bundle = Send<id(id)>(objc::CachedClass<"NSBundle">(), Sel<"bundleWithURL:">(), bundleURL);
    if (bundle == nullptr) return nullptr;
    return URLsForResources(bundle, nullptr, extension, subdirectory);
}

// The class's look-ups in a bundle folder: GNUstep searches its own layout
// there, so a folder of the platform's layout is asked as a bundle.
id BundleOfContentsFolder(id path) {
    if (path == nullptr || !objc::IsKindOfClassNamed(path, "NSString")) return nullptr;
    const std::string folder = WithoutTrailingSlashes(objc::StringToUTF8(path));
    if (folder.empty() || !HasContentsLayout(folder)) return nullptr;
    return Send<id(id)>(objc::CachedClass<"NSBundle">(), Sel<"bundleWithPath:">(), path);
}

id ClassPathForResource(id self, SEL cmd, id name, id type, id bundlePath) {
    if (id bundle = BundleOfContentsFolder(bundlePath)) {
        return Send<id(id, id)>(bundle, Sel<"pathForResource:ofType:">(), name, type);
    }
    return Typed<id (*)(id, SEL, id, id, id)>(BundleOriginals().classPathForResource)(self, cmd, name, type, bundlePath);
}

id ClassPathsForResources(id self, SEL cmd, id type, id bundlePath) {
    if (id bundle = BundleOfContentsFolder(bundlePath)) {
        return Send<id(id, id)>(bundle, Sel<"pathsForResourcesOfType:inDirectory:">(), type, nullptr);
    }
    return Typed<id (*)(id, SEL, id, id)>(BundleOriginals().classPathsForResources)(self, cmd, type, bundlePath);
}

// The URL of AppKit's pathForImageResource:.
id URLForImageResource(id self, SEL, id name) {
    return FileURL(objc::StringToUTF8(Send<id(id)>(self, Sel<"pathForImageResource:">(), name)), false);
}

// The main bundle of a program in X.app/Contents/MacOS is X.app; that of
// any other program is the folder that holds it (GNUstep makes one of
// Resources/<program> beside it). gnustep-base itself keeps its own answer:
// it reads its tool resources from there. Installed without the callback
// guard, as BundlePath, so that the return address is the caller's.
id MainBundle(id self, SEL cmd) {
    const auto original = Typed<id (*)(id, SEL)>(BundleOriginals().mainBundle);
    if (IsGNUstepBase(__builtin_return_address(0))) return original(self, cmd);
    static id main = [&]() -> id {
        try {
            char buffer[4096];
            const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
            if (n <= 0) return nullptr;
            const std::string folder = Parent(std::string(buffer, static_cast<size_t>(n)));
            const std::string contents = Parent(folder);
            const std::string application = Parent(contents);
            const bool inApplication = LastComponent(folder) == "MacOS" && LastComponent(contents) == "Contents" &&
                                       HasContentsLayout(application);
            objc::AutoreleasePool pool;
            const objc::StrongId path = objc::MakeString(inApplication ? application : folder);
            id bundle = Send<id(id)>(objc::AsId(objc::CachedClass<"NSBundle">()), Sel<"bundleWithPath:">(), path.Get());
            return bundle != nullptr ? Send<id>(bundle, Sel<"retain">()) : nullptr;  // kept for the process
        } catch (...) {
            return nullptr;
        }
    }();
    return main != nullptr ? main : original(self, cmd);
}

}  // namespace

// These run in any copy of this code, completed or not: they ask the
// bundle's completed selectors, never this copy's saved originals.
std::string BundleSupportFilesPath(id bundle) {
    if (bundle == nullptr) return {};
    const std::string folder = objc::StringToUTF8(Send<id>(bundle, Sel<"bundlePath">()));
    if (folder.empty()) return {};
    return HasContentsLayout(folder) ? folder + "/Contents" : folder;
}

std::vector<std::string> BundleFoldersIn(const std::string& folder) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = WithoutTrailingSlashes(folder) + "/" + name;
        struct stat s{};
        if (::stat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) continue;
        if (HasContentsLayout(path) || IsFile(path + "/Info.plist") || IsFile(path + "/Resources/Info.plist") ||
            IsFile(path + "/Resources/Info-gnustep.plist")) {
            found.push_back(path);
        }
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

void* SymbolOfLoadedBundle(id bundle, const std::string& name) {
    if (bundle == nullptr) return nullptr;
    void* handle = LoadedHandle(objc::StringToUTF8(Send<id>(bundle, Sel<"executablePath">())));
    if (handle == nullptr) return nullptr;
    void* symbol = ::dlsym(handle, name.c_str());
    ::dlclose(handle);  // the load's own handle keeps it open
    return symbol;
}

namespace completions {

// The marker that the layout is complete: a process may hold more than one
// copy of this library (a shared library links it in, hidden), and the
// originals must be GNUstep's, so only the first copy completes NSBundle.
BOOL LayoutCompleted(id, SEL) { return YES; }

void BundleLayout() {
    using namespace platform::objc;
    Class bundle = CachedClass<"NSBundle">();
    // Over AppKit's pathForImageResource:, so only where AppKit is: without
    // it the platform refuses the selector, as it refuses AppKit's own. Asked
    // at every completion (AppKit's categories may arrive after a library
    // that completes at its load); added, not replaced: gnustep-gui may
    // bring its own one day.
    if (class_respondsToSelector(bundle, Sel<"pathForImageResource:">())) {
        AddMethod<&URLForImageResource>(bundle, Sel<"URLForImageResource:">());
    }
    if (!AddMethod<&LayoutCompleted>(bundle, Sel<"hostbindBundleLayoutCompleted">())) return;
    Originals& original = BundleOriginals();
    // Replaced rather than added where GNUstep answers with its own layout.
    const auto replace = [&]<auto F>(SEL selector) {
        return ReplaceMethod(bundle, selector, Implementation<F>(), MethodTypes<decltype(F)>());
    };
    original.bundlePath = class_getMethodImplementation(bundle, Sel<"bundlePath">());
    original.executablePath = class_getMethodImplementation(bundle, Sel<"executablePath">());
    original.isLoaded = class_getMethodImplementation(bundle, Sel<"isLoaded">());
    original.initWithPath = replace.operator()<&InitWithPath>(Sel<"initWithPath:">());
    replace.operator()<&InitWithURL>(Sel<"initWithURL:">());
    ReplaceMethod(bundle, Sel<"bundlePath">(), Imp<&BundlePath>(), MethodTypes<decltype(&BundlePath)>());
    replace.operator()<&BundleURL>(Sel<"bundleURL">());
    ReplaceMethod(bundle, Sel<"executablePath">(), Imp<&ExecutablePath>(), MethodTypes<decltype(&ExecutablePath)>());
    replace.operator()<&ExecutableURL>(Sel<"executableURL">());
    replace.operator()<&PathForAuxiliaryExecutable>(Sel<"pathForAuxiliaryExecutable:">());
    replace.operator()<&URLForAuxiliaryExecutable>(Sel<"URLForAuxiliaryExecutable:">());
    replace.operator()<&PrivateFrameworksPath>(Sel<"privateFrameworksPath">());
    replace.operator()<&PrivateFrameworksURL>(Sel<"privateFrameworksURL">());
    replace.operator()<&SharedFrameworksPath>(Sel<"sharedFrameworksPath">());
    replace.operator()<&SharedFrameworksURL>(Sel<"sharedFrameworksURL">());
    replace.operator()<&SharedSupportPath>(Sel<"sharedSupportPath">());
    replace.operator()<&SharedSupportURL>(Sel<"sharedSupportURL">());
    replace.operator()<&BuiltInPlugInsPath>(Sel<"builtInPlugInsPath">());
    replace.operator()<&BuiltInPlugInsURL>(Sel<"builtInPlugInsURL">());
    replace.operator()<&ExecutableArchitectures>(Sel<"executableArchitectures">());
    replace.operator()<&PreflightAndReturnError>(Sel<"preflightAndReturnError:">());
    replace.operator()<&LoadAndReturnError>(Sel<"loadAndReturnError:">());
    replace.operator()<&Load>(Sel<"load">());
    ReplaceMethod(bundle, Sel<"isLoaded">(), Imp<&IsLoaded>(), MethodTypes<decltype(&IsLoaded)>());
    replace.operator()<&URLsForResources>(Sel<"URLsForResourcesWithExtension:subdirectory:">());
    replace.operator()<&URLsForResourcesLocalized>(Sel<"URLsForResourcesWithExtension:subdirectory:localization:">());
    Class meta = object_getClass(AsId(bundle));
    ReplaceMethod(meta, Sel<"URLsForResourcesWithExtension:subdirectory:inBundleWithURL:">(),
                  Implementation<&URLsForResourcesInBundle>(), MethodTypes<decltype(&URLsForResourcesInBundle)>());
    original.classPathForResource =
        ReplaceMethod(meta, Sel<"pathForResource:ofType:inDirectory:">(), Implementation<&ClassPathForResource>(),
                      MethodTypes<decltype(&ClassPathForResource)>());
    original.classPathsForResources =
        ReplaceMethod(meta, Sel<"pathsForResourcesOfType:inDirectory:">(), Implementation<&ClassPathsForResources>(),
                      MethodTypes<decltype(&ClassPathsForResources)>());
    original.mainBundle = ReplaceMethod(meta, Sel<"mainBundle">(), Imp<&MainBundle>(), MethodTypes<decltype(&MainBundle)>());
}

}  // namespace completions

}  // namespace platform::gnustep
