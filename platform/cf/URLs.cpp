// CFURL: an NSURL holding its relative string and its base, and the engine's
// splits of its texts that the completion keeps with it from its
// initialiser on. Parsing, resolution and the components come from the URL engine
// (URLEngine.h), which this library also hands to platform/gnustep's
// completion of NSURL when it is loaded, so that one object answers alike
// as CFURL and as NSURL.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/Immortal.h"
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

// A URL reference's text and its parts, read once.
class SplitURL final : public platform::gnustep::URLEngine::Split {
public:
    // Parts holds positions and lengths, not pointers, so moving the text does not disturb them.
    // They must have been parsed from exactly this text.
    SplitURL(std::string text, const std::optional<url::Parts>& parts) : text_(std::move(text)), parts_(parts) {}

    // The view points into this object and is valid as long as it lives.
    std::string_view Text() const override { return text_; }
    // Nothing for a text that is no reference (a resolution that did not
    // come out as one).
    const std::optional<url::Parts>& Parts() const { return parts_; }

    // Scheme, query and fragment come out as written, with their escapes; the others go through
    // url::Components. The result is a copy that does not depend on this object.
    std::optional<std::string> Component(URLComponent which) const override {
        if (!parts_) return std::nullopt;
        const url::Parts& parts = *parts_;
        const auto raw = [&](const url::Part& part) -> std::optional<std::string> {
            if (!part.present) return std::nullopt;
            return std::string(parts.Of(text_, part));
        };
        switch (which) {
            case URLComponent::Scheme: return raw(parts.scheme);
            case URLComponent::Host: return url::Components::Host(text_, parts);
            case URLComponent::Port:
                if (parts.port < 0) return std::nullopt;
                return std::to_string(parts.port);
            case URLComponent::User: return url::Components::User(text_, parts);
            case URLComponent::Password: return url::Components::Password(text_, parts);
            case URLComponent::Path: return url::Components::Path(text_, parts);
            case URLComponent::Query: return raw(parts.query);
            case URLComponent::Fragment: return raw(parts.fragment);
            case URLComponent::Parameters: return url::Components::Parameters(text_, parts);
            case URLComponent::ResourceSpecifier: return url::Components::ResourceSpecifier(text_, parts);
        }
        return std::nullopt;
    }

private:
    std::string text_;
    std::optional<url::Parts> parts_;
};

// Holds no state, so the single instance of TheEngine can serve all URLs.
class Engine final : public platform::gnustep::URLEngine {
public:
    // Null means the text is no URI reference; Resolve, in contrast, returns an object in every
    // case.
    std::unique_ptr<Split> Parse(std::string text) const override {
        auto parts = url::Parse(text);
        if (!parts) return nullptr;
        return std::make_unique<SplitURL>(std::move(text), parts);
    }

    std::unique_ptr<Split> Resolve(const Split& base, const Split& reference) const override {
        // Splits made here carry their parts, which spares parsing both texts again. With any
        // other kind of Split, or one without parts, resolution starts from the texts.
        const auto* b = dynamic_cast<const SplitURL*>(&base);
        const auto* r = dynamic_cast<const SplitURL*>(&reference);
        std::string resolved = b != nullptr && r != nullptr && b->Parts() && r->Parts()
                                   ? url::Resolve(b->Text(), *b->Parts(), r->Text(), *r->Parts())
                                   : url::Resolve(base.Text(), reference.Text());
        // Parsed before the string is moved into the result. When the resolved text is no
        // reference, the object holds the text without parts and Component answers nothing.
        auto parts = url::Parse(resolved);
        return std::make_unique<SplitURL>(std::move(resolved), parts);
    }
};

const Engine& TheEngine() {
    static const framework::Immortal<Engine> engine;  // lives for the process: NSURL's methods use it
    return engine.Get();
}

// The URL's absolute (or relative) text and its parts: those the URL keeps,
// or read now for one that keeps none.
class URLText {
public:
    // Prefers the split kept with the URL object and then only borrows it, so a URLText must not
    // outlive the URL. Use it as a local within one call.
    URLText(const void* ref, bool absolute) {
        const id object = Obj(ref);
        // dynamic_cast gives null both for a missing split and for one of another class; either
        // way the text is read and parsed below.
        if (const auto* kept = dynamic_cast<const SplitURL*>(platform::gnustep::KeptSplitOf(object, absolute))) {
            split_ = kept;
            return;
        }
        std::string text = absolute ? platform::gnustep::AbsoluteStringOf(object)
                                    : objc::StringToUTF8(Send<id>(object, Sel<"relativeString">()));
        auto parts = url::Parse(text);
        made_.emplace(std::move(text), parts);
        // Points into this very object. A copy would still point at the first one's made_, so do
        // not copy a URLText.
        split_ = &*made_;
    }

    std::string_view Text() const { return split_->Text(); }
    const std::optional<url::Parts>& Parts() const { return split_->Parts(); }
    std::optional<std::string> Component(URLComponent which) const { return split_->Component(which); }

private:
    std::optional<SplitURL> made_;
    const SplitURL* split_ = nullptr;
};


std::string Absolute(const void* ref) { return platform::gnustep::AbsoluteStringOf(Obj(ref)); }

// A new URL over the text (owned), after the engine's checks; nil when the
// engine or GNUstep refuses it.
id NewURL(const std::string& text, id base) {
    if (!url::Parse(text)) return nullptr;
    const objc::StrongId string = objc::MakeString(text);
    if (!string) return nullptr;
    return platform::gnustep::NewURLWithoutChecks(string.Get(), base);
}

// An absent component becomes NULL, an empty one an empty string. The caller owns the string.
CFStringRef NewString(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    return reinterpret_cast<CFStringRef>(objc::MakeString(*text).Detach());
}

// A component of the absolute URL as a new string.
CFStringRef CopyComponent(CFURLRef anURL, URLComponent which) {
    if (!IsURL(anURL)) return nullptr;
    // The temporary URLText lives to the end of the expression, and Component returns a copy, so
    // nothing borrowed is left behind.
    return Pooled<CFStringRef>(nullptr, [&] { return NewString(URLText(anURL, true).Component(which)); });
}

// A raw component decoded but for the characters to leave escaped (NULL:
// none decoded).
CFStringRef CopyEscaped(CFURLRef anURL, CFStringRef charactersToLeaveEscaped, URLComponent which) {
    if (!IsURL(anURL)) return nullptr;
    if (charactersToLeaveEscaped != nullptr && !IsString(charactersToLeaveEscaped)) return nullptr;
    return Pooled<CFStringRef>(nullptr, [&]() -> CFStringRef {
        const auto raw = URLText(anURL, true).Component(which);
        // NULL and an empty string differ: NULL returns the raw text, an empty string decodes
        // every escape. With "&" to leave, "a%26b%20c" becomes "a%26b c". An escape that cannot be
        // decoded gives NULL.
        if (!raw || charactersToLeaveEscaped == nullptr) return NewString(raw);
        return NewString(url::Decode(*raw, objc::StringToUTF8(Obj(charactersToLeaveEscaped))));
    });
}

// "Volume:folder:file" as a POSIX path: the volume is the mounted volume of
// that name (the last name of its mount point), any other name the root
// volume (the start-up disk, whatever it is called); a "/" inside an HFS
// name is a ":" in the POSIX one. A path that starts with ":" is relative.
std::string PosixPathOfHFS(const std::string& hfs) {
    // "Disk:Users:me" splits into three names. With a volume mounted at "/media/Disk" the result
    // is "/media/Disk/Users/me"; with none of that name it is "/Users/me". ":a:b" has an empty
    // first name and gives the relative "a/b".
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        const size_t colon = hfs.find(':', start);
        names.push_back(hfs.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    for (auto& name : names) {
        // Done after the split, so that the colons put in here are not taken for separators:
        // "Disk:a/b" becomes "/a:b".
        for (char& c : name) {
            if (c == '/') c = ':';
        }
    }
    std::string path;
    size_t first = 0;
    // The loop above stores at least one name, even for an empty text, so front() is valid.
    if (!names.front().empty()) {
        path = "/";
        for (const auto& mount : platform::gnustep::MountedVolumes()) {
            const size_t slash = mount.find_last_of('/');
            // Of several volumes with the same last name, the last one listed is taken.
            if (mount != "/" && mount.substr(slash + 1) == names.front()) path = mount;
        }
        first = 1;
    } else {
        first = 1;  // relative: no volume
    }
    for (size_t i = first; i < names.size(); ++i) {
        // A trailing colon leaves an empty name, which adds nothing to the path.
        if (names[i].empty()) continue;
        // No slash is added after the root's own, nor at the start of a relative path, which would
        // make it absolute.
        if (!path.empty() && path.back() != '/') path += '/';
        path += names[i];
    }
    return path;
}

// A file URL (owned) for a POSIX path: absolute paths give "file://" URLs,
// relative ones a relative URL on the current folder ("" the folder itself,
// as FolderItem reads "").
id NewFileSystemURL(std::string path, bool isDirectory) {
    // The trailing slash is what marks a folder in the URL. An empty path stays empty: a slash
    // would turn the current folder into the root.
    if (isDirectory && !path.empty() && path.back() != '/') path += '/';
    std::string encoded = url::EncodePath(path);
    if (!path.empty() && path.front() == '/') return NewURL("file://" + encoded, nullptr);
    std::vector<char> cwd(4096);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        // ERANGE means the buffer was too small, so it doubles from 4096 bytes; the last try has
        // 2097152. Any other error, such as a removed current folder, gives up at once.
        if (errno != ERANGE || cwd.size() > (1u << 20)) return nullptr;
        cwd.resize(cwd.size() * 2);
    }
    std::string folder(cwd.data());
    if (folder.back() != '/') folder += '/';
    id base = NewURL("file://" + url::EncodePath(folder), nullptr);
    if (base == nullptr) return nullptr;
    // "./" keeps a ":" in the first name from reading as a scheme.
    const size_t colon = encoded.find(':');
    // "a:b" becomes "./a:b", while "d/a:b" is left alone because its slash comes first. Without
    // any slash, find gives npos, the largest value, so the test still holds.
    if (colon != std::string::npos && colon < encoded.find('/')) encoded.insert(0, "./");
    id made = NewURL(encoded, base);
    // Gives up the reference NewURL returned for the base, whether or not the second URL could be
    // made.
    Send<void>(base, Sel<"release">());
    return made;
}

}  // namespace

// NSURL answers from the engine from the moment this library is loaded.
__attribute__((constructor)) static void InstallURLEngine() {
    // This runs while the library is being loaded, where an exception that escaped would end the
    // process.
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
        // A URL without a base is already absolute, so the same object is returned with one more
        // reference. Either way the caller has one to release.
        if (Send<id>(Obj(relativeURL), Sel<"baseURL">()) == nullptr) {
            return static_cast<CFURLRef>(CFRetain(relativeURL));
        }
        return reinterpret_cast<CFURLRef>(NewURL(Absolute(relativeURL), nullptr));
    });
}

CFStringRef CFURLGetString(CFURLRef anURL) {
    if (!IsURL(anURL)) return nullptr;
    return Guarded<CFStringRef>(nullptr, [&] {
        // Nothing is retained here, so the caller must not release the string.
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
        return NewString(URLText(anURL, false).Component(URLComponent::ResourceSpecifier));
    });
}

CFStringRef CFURLCopyNetLocation(CFURLRef anURL) {
    if (!IsURL(anURL)) return nullptr;
    return Pooled<CFStringRef>(nullptr, [&]() -> CFStringRef {
        const URLText read(anURL, true);
        const std::string_view text = read.Text();
        const auto& parts = read.Parts();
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
        const URLText read(anURL, true);
        const auto& parts = read.Parts();
        // The parser already uses -1 for no port, and 65535 at most fits SInt32.
        return parts ? static_cast<SInt32>(parts->port) : SInt32{-1};
    });
}

Boolean CFURLCanBeDecomposed(CFURLRef anURL) {
    if (!IsURL(anURL)) return false;
    return Pooled<Boolean>(false, [&]() -> Boolean {
        const URLText read(anURL, true);
        const std::string_view text = read.Text();
        const auto& parts = read.Parts();
        return parts && url::IsDecomposable(text, *parts);
    });
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen) {
    if (!IsURL(url) || buffer == nullptr || maxBufLen <= 0) return false;
    return Pooled<Boolean>(false, [&]() -> Boolean {
        const URLText read(url, resolveAgainstBase != 0);
        const std::string_view text = read.Text();
        const auto& parts = read.Parts();
        if (!parts) return false;
        const auto path = url::Components::FileSystemPath(text, *parts);
        // Equal sizes are refused as well, since the closing zero byte needs room: a path of 10
        // bytes takes a buffer of 11. The buffer is not touched on failure.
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
        // A C path ends at its first zero byte, so such a name could not reach the file system
        // whole. The cast gives both returns of the lambda the same type.
        if (path.find('\0') != std::string::npos) return static_cast<CFURLRef>(nullptr);
        if (pathStyle == kCFURLHFSPathStyle && !path.empty()) path = PosixPathOfHFS(path);
        return reinterpret_cast<CFURLRef>(NewFileSystemURL(std::move(path), isDirectory != 0));
    });
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
    // HFS paths are accepted when a URL is created but are not produced here.
    if (!IsURL(anURL) || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
    return Pooled<CFStringRef>(nullptr, [&]() -> CFStringRef {
        const URLText read(anURL, true);
        const std::string_view text = read.Text();
        const auto& parts = read.Parts();
        if (!parts) return nullptr;
        return NewString(url::Components::FileSystemPath(text, *parts));
    });
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef anURL, CFStringRef pathComponent,
                                               Boolean isDirectory) {
    if (!IsURL(anURL) || !IsString(pathComponent)) return nullptr;
    return Pooled<CFURLRef>(nullptr, [&]() -> CFURLRef {
        const URLText read(anURL, true);
        const std::string_view text = read.Text();
        const auto& parts = read.Parts();
        if (!parts || !url::IsDecomposable(text, *parts)) return nullptr;
        std::string made(text.substr(0, parts->path.position));
        std::string path(parts->Of(text, parts->path));
        if (path.empty() || path.back() != '/') path += '/';
        // A "?" or "#" in the component is encoded and cannot begin a query or fragment. A "/" is
        // kept, so "b/c" adds two segments.
        path += url::EncodePath(objc::StringToUTF8(Obj(pathComponent)));
        if (isDirectory && path.back() != '/') path += '/';
        made += path;
        // Tests for presence, not length, so an empty query keeps its "?".
        if (parts->query.present) made += "?" + std::string(parts->Of(text, parts->query));
        if (parts->fragment.present) made += "#" + std::string(parts->Of(text, parts->fragment));
        return reinterpret_cast<CFURLRef>(NewURL(made, nullptr));
    });
}

}  // extern "C"
