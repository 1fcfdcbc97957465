// CFURL: an NSURL holding its relative string and its base, nothing else.
// Parsing, resolution and the components come from the URL engine
// (URLEngine.h), which this library also hands to platform/gnustep's
// completion of NSURL when it is loaded, so that one object answers alike
// as CFURL and as NSURL.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cf/Internal.h"
#include "platform/cf/URLEngine.h"
#include "platform/gnustep/URLCompletion.h"
#include "platform/gnustep/Volumes.h"
#include "platform/objc/Strings.h"

using namespace platform::cf;
namespace objc = platform::objc;
namespace url = platform::cf::url;
using platform::gnustep::URLComponent;

namespace {

class Engine final : public platform::gnustep::URLEngine {
public:
    bool Accepts(std::string_view text) const override { return url::Parse(text).has_value(); }

    std::string Resolve(std::string_view base, std::string_view reference) const override {
        return url::Resolve(base, reference);
    }

    std::optional<std::string> Component(std::string_view text, URLComponent which) const override {
        const auto parts = url::Parse(text);
        if (!parts) return std::nullopt;
        const auto raw = [&](const url::Part& part) -> std::optional<std::string> {
            if (!part.present) return std::nullopt;
            return std::string(parts->Of(text, part));
        };
        switch (which) {
            case URLComponent::Scheme: return raw(parts->scheme);
            case URLComponent::Host: return url::Components::Host(text, *parts);
            case URLComponent::Port:
                if (parts->port < 0) return std::nullopt;
                return std::to_string(parts->port);
            case URLComponent::User: return url::Components::User(text, *parts);
            case URLComponent::Password: return url::Components::Password(text, *parts);
            case URLComponent::Path: return url::Components::Path(text, *parts);
            case URLComponent::Query: return raw(parts->query);
            case URLComponent::Fragment: return raw(parts->fragment);
            case URLComponent::Parameters: return url::Components::Parameters(text, *parts);
            case URLComponent::ResourceSpecifier: return url::Components::ResourceSpecifier(text, *parts);
        }
        return std::nullopt;
    }
};

const Engine& TheEngine() {
    static const Engine* engine = new Engine;  // lives for the process: NSURL's methods use it
    return *engine;
}

bool IsURL(const void* ref) { return IsKind(ref, Kinds::URL); }
bool IsString(const void* ref) { return IsKind(ref, Kinds::String); }

std::string Absolute(const void* ref) { return platform::gnustep::AbsoluteStringOf(Obj(ref)); }
std::string Relative(const void* ref) { return objc::StringToUTF8(Send<id>(Obj(ref), Sel<"relativeString">())); }

// A new URL over the text (owned), after the engine's checks; nil when the
// engine or GNUstep refuses it.
id NewURL(const std::string& text, id base) {
    if (!url::Parse(text)) return nullptr;
    const objc::StrongId string = objc::MakeString(text);
    if (!string) return nullptr;
    return platform::gnustep::NewURLWithoutChecks(string.Get(), base);
}

CFStringRef NewString(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    return reinterpret_cast<CFStringRef>(objc::MakeString(*text).Detach());
}

// A component of the absolute URL as a new string.
CFStringRef CopyComponent(CFURLRef anURL, URLComponent which) {
    if (!IsURL(anURL)) return nullptr;
    return Pooled<CFStringRef>(nullptr, [&] { return NewString(TheEngine().Component(Absolute(anURL), which)); });
}

// A raw component decoded but for the characters to leave escaped (NULL:
// none decoded).
CFStringRef CopyEscaped(CFURLRef anURL, CFStringRef charactersToLeaveEscaped, URLComponent which) {
    if (!IsURL(anURL)) return nullptr;
    if (charactersToLeaveEscaped != nullptr && !IsString(charactersToLeaveEscaped)) return nullptr;
    return Pooled<CFStringRef>(nullptr, [&]() -> CFStringRef {
        const auto raw = TheEngine().Component(Absolute(anURL), which);
        if (!raw || charactersToLeaveEscaped == nullptr) return NewString(raw);
        return NewString(url::Decode(*raw, objc::StringToUTF8(Obj(charactersToLeaveEscaped))));
    });
}

// "Volume:folder:file" as a POSIX path: the volume is the mounted volume of
// that name (the last name of its mount point), any other name the root
// volume (the start-up disk, whatever it is called); a "/" inside an HFS
// name is a ":" in the POSIX one. A path that starts with ":" is relative.
std::string PosixPathOfHFS(const std::string& hfs) {
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        const size_t colon = hfs.find(':', start);
        names.push_back(hfs.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    for (auto& name : names) {
        for (char& c : name) {
            if (c == '/') c = ':';
        }
    }
    std::string path;
    size_t first = 0;
    if (!names.front().empty()) {
        path = "/";
        for (const auto& mount : platform::gnustep::MountedVolumes()) {
            const size_t slash = mount.find_last_of('/');
            if (mount != "/" && mount.substr(slash + 1) == names.front()) path = mount;
        }
        first = 1;
    } else {
        first = 1;  // relative: no volume
    }
    for (size_t i = first; i < names.size(); ++i) {
        if (names[i].empty()) continue;
        if (!path.empty() && path.back() != '/') path += '/';
        path += names[i];
    }
    return path;
}

// A file URL (owned) for a POSIX path: absolute paths give "file://" URLs,
// relative ones a relative URL on the current folder ("" the folder itself,
// as FolderItem reads "").
id NewFileSystemURL(std::string path, bool isDirectory) {
    if (isDirectory && !path.empty() && path.back() != '/') path += '/';
    std::string encoded = url::EncodePath(path);
    if (!path.empty() && path.front() == '/') return NewURL("file://" + encoded, nullptr);
    std::vector<char> cwd(4096);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE || cwd.size() > (1u << 20)) return nullptr;
        cwd.resize(cwd.size() * 2);
    }
    std::string folder(cwd.data());
    if (folder.back() != '/') folder += '/';
    id base = NewURL("file://" + url::EncodePath(folder), nullptr);
    if (base == nullptr) return nullptr;
    // "./" keeps a ":" in the first name from reading as a scheme.
    const size_t colon = encoded.find(':');
    if (colon != std::string::npos && colon < encoded.find('/')) encoded.insert(0, "./");
    id made = NewURL(encoded, base);
    Send<void>(base, Sel<"release">());
    return made;
}

}  // namespace

// NSURL answers from the engine from the moment this library is loaded.
__attribute__((constructor)) static void InstallURLEngine() {
    try {
        EnsureLoaded();
        platform::gnustep::InstallURLEngine(TheEngine());
    } catch (...) {
    }
}

extern "C" {

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
    if (!IsString(URLString) || (baseURL != nullptr && !IsURL(baseURL))) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&] {
        return reinterpret_cast<CFURLRef>(NewURL(objc::StringToUTF8(Obj(URLString)), Obj(baseURL)));
    });
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) {
    if (!IsURL(relativeURL)) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&]() -> CFURLRef {
        if (Send<id>(Obj(relativeURL), Sel<"baseURL">()) == nullptr) {
            return static_cast<CFURLRef>(CFRetain(relativeURL));
        }
        return reinterpret_cast<CFURLRef>(NewURL(Absolute(relativeURL), nullptr));
    });
}

CFStringRef CFURLGetString(CFURLRef anURL) {
    if (!IsURL(anURL)) return nullptr;
    return Guarded<CFStringRef>(nullptr, [&] {
        return reinterpret_cast<CFStringRef>(Send<id>(Obj(anURL), Sel<"relativeString">()));
    });
}

CFURLRef CFURLGetBaseURL(CFURLRef anURL) {
    if (!IsURL(anURL)) return nullptr;
    return Guarded<CFURLRef>(nullptr,
                             [&] { return reinterpret_cast<CFURLRef>(Send<id>(Obj(anURL), Sel<"baseURL">())); });
}

CFStringRef CFURLCopyScheme(CFURLRef anURL) { return CopyComponent(anURL, URLComponent::Scheme); }
CFStringRef CFURLCopyHostName(CFURLRef anURL) { return CopyComponent(anURL, URLComponent::Host); }
CFStringRef CFURLCopyUserName(CFURLRef anURL) { return CopyComponent(anURL, URLComponent::User); }
CFStringRef CFURLCopyPassword(CFURLRef anURL) { return CopyComponent(anURL, URLComponent::Password); }
CFStringRef CFURLCopyResourceSpecifier(CFURLRef anURL) {
    if (!IsURL(anURL)) return nullptr;
    return Pooled<CFStringRef>(nullptr, [&] {
        return NewString(TheEngine().Component(Relative(anURL), URLComponent::ResourceSpecifier));
    });
}

CFStringRef CFURLCopyNetLocation(CFURLRef anURL) {
    if (!IsURL(anURL)) return nullptr;
    return Pooled<CFStringRef>(nullptr, [&]() -> CFStringRef {
        const std::string text = Absolute(anURL);
        const auto parts = url::Parse(text);
        if (!parts || !parts->authority.present) return nullptr;
        return NewString(std::string(parts->Of(text, parts->authority)));
    });
}

CFStringRef CFURLCopyQueryString(CFURLRef anURL, CFStringRef charactersToLeaveEscaped) {
    return CopyEscaped(anURL, charactersToLeaveEscaped, URLComponent::Query);
}

CFStringRef CFURLCopyFragment(CFURLRef anURL, CFStringRef charactersToLeaveEscaped) {
    return CopyEscaped(anURL, charactersToLeaveEscaped, URLComponent::Fragment);
}

CFStringRef CFURLCopyParameterString(CFURLRef anURL, CFStringRef charactersToLeaveEscaped) {
    return CopyEscaped(anURL, charactersToLeaveEscaped, URLComponent::Parameters);
}

SInt32 CFURLGetPortNumber(CFURLRef anURL) {
    if (!IsURL(anURL)) return -1;
    return Pooled<SInt32>(-1, [&] {
        const std::string text = Absolute(anURL);
        const auto parts = url::Parse(text);
        return parts ? static_cast<SInt32>(parts->port) : SInt32{-1};
    });
}

Boolean CFURLCanBeDecomposed(CFURLRef anURL) {
    if (!IsURL(anURL)) return false;
    return Pooled<Boolean>(false, [&]() -> Boolean {
        const std::string text = Absolute(anURL);
        const auto parts = url::Parse(text);
        return parts && url::IsDecomposable(text, *parts);
    });
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen) {
    if (!IsURL(url) || buffer == nullptr || maxBufLen <= 0) return false;
    return Pooled<Boolean>(false, [&]() -> Boolean {
        const std::string text = resolveAgainstBase ? Absolute(url) : Relative(url);
        const auto parts = url::Parse(text);
        if (!parts) return false;
        const auto path = url::Components::FileSystemPath(text, *parts);
        if (!path || path->size() >= static_cast<size_t>(maxBufLen)) return false;
        std::memcpy(buffer, path->data(), path->size());
        buffer[path->size()] = 0;
        return true;
    });
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
    if (!IsString(filePath) || (pathStyle != kCFURLPOSIXPathStyle && pathStyle != kCFURLHFSPathStyle)) {
        return nullptr;
    }
    return Pooled<CFURLRef>(nullptr, [&] {
        std::string path = objc::StringToUTF8(Obj(filePath));
        if (path.find('\0') != std::string::npos) return static_cast<CFURLRef>(nullptr);
        if (pathStyle == kCFURLHFSPathStyle && !path.empty()) path = PosixPathOfHFS(path);
        return reinterpret_cast<CFURLRef>(NewFileSystemURL(std::move(path), isDirectory != 0));
    });
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
    if (!IsURL(anURL) || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
    return Pooled<CFStringRef>(nullptr, [&]() -> CFStringRef {
        const std::string text = Absolute(anURL);
        const auto parts = url::Parse(text);
        if (!parts) return nullptr;
        return NewString(url::Components::FileSystemPath(text, *parts));
    });
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef anURL, CFStringRef pathComponent,
                                               Boolean isDirectory) {
    if (!IsURL(anURL) || !IsString(pathComponent)) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&]() -> CFURLRef {
        const std::string text = Absolute(anURL);
        const auto parts = url::Parse(text);
        if (!parts || !url::IsDecomposable(text, *parts)) return nullptr;
        std::string made(text.substr(0, parts->path.position));
        std::string path(parts->Of(text, parts->path));
        if (path.empty() || path.back() != '/') path += '/';
        path += url::EncodePath(objc::StringToUTF8(Obj(pathComponent)));
        if (isDirectory && path.back() != '/') path += '/';
        made += path;
        if (parts->query.present) made += "?" + std::string(parts->Of(text, parts->query));
        if (parts->fragment.present) made += "#" + std::string(parts->Of(text, parts->fragment));
        return reinterpret_cast<CFURLRef>(NewURL(made, nullptr));
    });
}

}  // extern "C"
