// Bookmark data: this system's own little-endian record of a file reference,
// read with every length checked (no platform parser ever sees the bytes):
//
//   "HBBK", version (16 bits, 1), reserved (16 bits), device (64), inode (64),
//   path, path relative to the base folder, included resource values (each a
//   32-bit length and its bytes; the values a binary property list
//   {"values": {key: value}, "urls": {key: text}}, or nothing)
//
// Resolution follows FileReferences: the path while device and inode match,
// the renamed item in its old folder (stale), what is at the path now
// (stale), else error 4. Alias files are symbolic links.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/cf/FileReferences.h"
#include "platform/cf/ResourceEngine.h"
#include "platform/objc/Strings.h"

using namespace platform::cf;
namespace objc = platform::objc;

namespace {

// The array has no closing zero byte, so code that turns it into a string must pass the length 4,
// as Parse and Serialise both do.
constexpr char kMagic[4] = {'H', 'B', 'B', 'K'};
constexpr uint16_t kVersion = 1;
// Limits given to the reader for one length-prefixed field: 65536 for each of the two paths and
// 16777216 for the values. Serialise does not apply them when writing.
constexpr size_t kMaxPath = 1 << 16;
constexpr size_t kMaxValues = 1 << 24;

// The decoded record. An empty values string means that no resource values were included, and
// DecodeValues then skips the property list step.
struct Bookmark {
    FileReference reference;
    std::string values;  // binary property list, or empty
};

// Reads the fields in the exact order in which Serialise writes them. Anything that is not a
// well-formed record gives nullopt, and each caller decides how to report that, so no error is set
// here.
std::optional<Bookmark> Parse(const void* data) {
    if (!IsKind(data, Kinds::Data)) return std::nullopt;
    const CFIndex length = CFDataGetLength(static_cast<CFDataRef>(data));
    const UInt8* bytes = CFDataGetBytePtr(static_cast<CFDataRef>(data));
    // The length is signed, so it is tested before the cast to size_t; a negative value would
    // otherwise become a huge one.
    if (length <= 0 || bytes == nullptr) return std::nullopt;
    ByteReader in(bytes, static_cast<size_t>(length));
    if (in.Bytes(4) != std::string(kMagic, 4)) return std::nullopt;
    if (in.U16() != kVersion) return std::nullopt;  // a later version is not understood
    (void)in.U16();
    Bookmark bookmark;
    bookmark.reference.device = in.U64();
    bookmark.reference.inode = in.U64();
    bookmark.reference.path = in.Text(kMaxPath);
    bookmark.reference.relative = in.Text(kMaxPath);
    bookmark.values = in.Text(kMaxValues);
    // The final test for the whole record. Bytes left over after the last field reject it, and so
    // does a path that is empty or not absolute. An embedded zero byte is refused because lstat
    // and symlink take C strings and would stop there: "/a\0b" would be used as "/a".
    if (!in.AtEnd() || bookmark.reference.path.empty() || bookmark.reference.path[0] != '/' ||
        bookmark.reference.path.find('\0') != std::string::npos ||
        bookmark.reference.relative.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return bookmark;
}

// Must stay in step with Parse, field by field; a changed layout needs a new kVersion, since Parse
// accepts one version only. With path "/a" and neither relative path nor values, the record is
// 4+2+2+8+8 bytes, then 4+2 for the path and 4+4 for the two empty fields: 38 bytes.
CFDataRef Serialise(const Bookmark& bookmark) {
    ByteWriter out;
    out.Bytes(std::string_view(kMagic, 4));
    out.U16(kVersion);
    out.U16(0);
    out.U64(bookmark.reference.device);
    out.U64(bookmark.reference.inode);
    out.Text(bookmark.reference.path);
    out.Text(bookmark.reference.relative);
    out.Text(bookmark.values);
    const std::string& bytes = out.Result();
    // CFDataCreate copies the bytes, which is needed because the writer and its buffer end with
    // this function.
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()));
}

// The caller owns the new object: EncodeValues adopts it into a StrongId, while DecodeValues
// passes the ownership on to its own caller.
id NewMutableDictionary() { return Send<id>(Alloc(objc::CachedClass<"NSMutableDictionary">()), Sel<"init">()); }

// The included values as a binary property list ("" when none).
std::string EncodeValues(const std::string& path, id keys) {
    if (keys == nullptr || Send<NSUInteger>(keys, Sel<"count">()) == 0) return {};
    // If no values can be had, the bookmark is still made, just without them.
    const objc::StrongId values = objc::StrongId::Adopt(resources::CopyValues(path, keys, nullptr));
    if (!values) return {};
    // A property list cannot hold URL objects, so the values are split: URLs go as their text into
    // one dictionary, everything else goes unchanged into the other. DecodeValues turns the text
    // back into URLs.
    const objc::StrongId plain = objc::StrongId::Adopt(NewMutableDictionary());
    const objc::StrongId urls = objc::StrongId::Adopt(NewMutableDictionary());
    // The loop runs over the keys of the result, not the asked keys, so a key without a value is
    // left out of the bookmark.
    const id all = Send<id>(values.Get(), Sel<"allKeys">());
    const NSUInteger count = Send<NSUInteger>(all, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        const id key = Send<id(NSUInteger)>(all, Sel<"objectAtIndex:">(), i);
        const id value = Send<id(id)>(values.Get(), Sel<"objectForKey:">(), key);
        if (IsKind(value, Kinds::URL)) {
            Send<void(id, id)>(urls.Get(), Sel<"setObject:forKey:">(), Send<id>(value, Sel<"absoluteString">()), key);
        } else {
            Send<void(id, id)>(plain.Get(), Sel<"setObject:forKey:">(), value, key);
        }
    }
    const objc::StrongId both = objc::StrongId::Adopt(NewMutableDictionary());
    const objc::StrongId valuesKey = objc::MakeString("values");
    const objc::StrongId urlsKey = objc::MakeString("urls");
    // Both dictionaries are stored even when one of them is empty.
    Send<void(id, id)>(both.Get(), Sel<"setObject:forKey:">(), plain.Get(), valuesKey.Get());
    Send<void(id, id)>(both.Get(), Sel<"setObject:forKey:">(), urls.Get(), urlsKey.Get());
    const objc::StrongId data = objc::StrongId::Adopt(
        Obj(CFPropertyListCreateData(nullptr, both.Get(), kCFPropertyListBinaryFormat_v1_0, 0, nullptr)));
    // One value that a property list cannot represent makes the whole encoding fail. The bookmark
    // then carries no values at all instead of some of them.
    if (!data) return {};
    // Binary property lists contain zero bytes, so the string is built with an explicit length.
    // The copy is made before data releases its object at the end of the function.
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(reinterpret_cast<CFDataRef>(data.Get()))),
                       static_cast<size_t>(CFDataGetLength(reinterpret_cast<CFDataRef>(data.Get()))));
}

// The values of the asked keys that the bookmark holds (a new dictionary).
id DecodeValues(const Bookmark& bookmark, id keys) {
    id result = NewMutableDictionary();
    objc::StrongId stored;
    if (!bookmark.values.empty()) {
        const objc::StrongId data = objc::StrongId::Adopt(
            Obj(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bookmark.values.data()),
                             static_cast<CFIndex>(bookmark.values.size()))));
        stored = objc::StrongId::Adopt(Obj(CFPropertyListCreateWithData(nullptr, reinterpret_cast<CFDataRef>(data.Get()),
                                                                        0, nullptr, nullptr)));
        // The bytes come from the caller's bookmark, so the root may be any property list type.
        // Anything but a dictionary is dropped, and then only the path key can still be answered.
        if (!IsKind(stored.Get(), Kinds::Dictionary)) stored = objc::StrongId();
    }
    const objc::StrongId valuesKey = objc::MakeString("values");
    const objc::StrongId urlsKey = objc::MakeString("urls");
    // Both look-ups are borrowed from stored, which must therefore live until the loop below is
    // done.
    const id values = stored ? Send<id(id)>(stored.Get(), Sel<"objectForKey:">(), valuesKey.Get()) : nullptr;
    const id urls = stored ? Send<id(id)>(stored.Get(), Sel<"objectForKey:">(), urlsKey.Get()) : nullptr;
    const objc::StrongId path = objc::MakeString(bookmark.reference.path);
    // A keys argument that is not an array counts as empty, so the result is an empty dictionary
    // and not null.
    const NSUInteger count = IsKind(keys, Kinds::Array) ? Send<NSUInteger>(keys, Sel<"count">()) : 0;
    for (NSUInteger i = 0; i < count; ++i) {
        const id key = Send<id(NSUInteger)>(keys, Sel<"objectAtIndex:">(), i);
        if (!IsKind(key, Kinds::String)) continue;
        // The path is answered from the reference itself, so it is there even when no values were
        // included. It is the path recorded at creation, not the place where the item may be now.
        if (Send<signed char(id)>(key, Sel<"isEqualToString:">(), Obj(kCFURLPathKey)) != 0) {
            Send<void(id, id)>(result, Sel<"setObject:forKey:">(), path.Get(), key);
            continue;
        }
        // The nested entries are type-checked too, since a well-formed list may hold anything
        // under these names. A key found here wins over the same key among the URLs.
        if (IsKind(values, Kinds::Dictionary)) {
            if (const id value = Send<id(id)>(values, Sel<"objectForKey:">(), key)) {
                Send<void(id, id)>(result, Sel<"setObject:forKey:">(), value, key);
                continue;
            }
        }
        if (IsKind(urls, Kinds::Dictionary)) {
            const id text = Send<id(id)>(urls, Sel<"objectForKey:">(), key);
            if (IsKind(text, Kinds::String)) {
                // URLWithString: gives nil for text that is no valid URL. The key is then left
                // out, because setObject:forKey: raises on nil.
                if (const id url = Send<id(id)>(objc::CachedClass<"NSURL">(), Sel<"URLWithString:">(), text)) {
                    Send<void(id, id)>(result, Sel<"setObject:forKey:">(), url, key);
                }
            }
        }
    }
    return result;
}

// The base folder of a relative bookmark: "" for none; nullopt (error
// reported) for a base that is no file URL.
std::optional<std::string> BaseFolder(CFURLRef relativeToURL, CFErrorRef* error) {
    if (relativeToURL == nullptr) return std::string();
    return resources::FilePath(relativeToURL, error);
}

// Shared by the two functions that create bookmarks. A failed reference is reported through error
// and gives null; an empty base means that no relative path is wanted.
CFDataRef MakeBookmark(const std::string& path, id keys, const std::string& base, CFErrorRef* error) {
    auto reference = MakeFileReference(path, base);
    if (!reference) {
        // errno is saved first, because the calls that build the error may change it.
        const int failure = errno;
        resources::Report(error, resources::NewFileError(resources::ReadCodeOf(failure), path, failure));
        return nullptr;
    }
    // Moving the reference out is harmless to EncodeValues, which works from the path argument.
    Bookmark bookmark{std::move(*reference), EncodeValues(path, keys)};
    return Serialise(bookmark);
}

// lstat does not follow links, so a symbolic link to a folder counts as no folder, and so does a
// path that cannot be examined.
bool IsFolderPath(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

extern "C" {

// The allocator and the options are ignored. FilePath and BaseFolder take error and report for
// themselves, so a failure there just returns null. Keys that are no array are treated as no keys.
CFDataRef CFURLCreateBookmarkData(CFAllocatorRef, CFURLRef url, CFURLBookmarkCreationOptions, CFArrayRef keys,
                                  CFURLRef relativeToURL, CFErrorRef* error) {
    return Pooled<CFDataRef>(nullptr, [&]() -> CFDataRef {
        const auto path = resources::FilePath(url, error);
        if (!path) return nullptr;
        const auto base = BaseFolder(relativeToURL, error);
        if (!base) return nullptr;
        return MakeBookmark(*path, IsKind(keys, Kinds::Array) ? Obj(keys) : nullptr, *base, error);
    });
}

CFURLRef CFURLCreateByResolvingBookmarkData(CFAllocatorRef, CFDataRef bookmark, CFURLBookmarkResolutionOptions,
                                            CFURLRef relativeToURL, CFArrayRef, Boolean* isStale, CFErrorRef* error) {
    return Pooled<CFURLRef>(nullptr, [&]() -> CFURLRef {
        const auto parsed = Parse(bookmark);
        if (!parsed) {
            // Nothing in the record could be read, so the error has no path to name.
            resources::Report(error, resources::NewFileError(resources::Codes::ReadCorruptFile, "", 0));
            return nullptr;
        }
        const auto base = BaseFolder(relativeToURL, error);
        if (!base) return nullptr;
        const auto found = ResolveFileReference(parsed->reference, *base, Replacement::Accept);
        if (!found) {
            resources::Report(error,
                              resources::NewFileError(resources::Codes::NoSuchFile, parsed->reference.path, ENOENT));
            return nullptr;
        }
        // Written on success alone, with 0 as well as 1; after a failure the caller's variable is
        // unchanged.
        if (isStale != nullptr) *isStale = found->stale ? 1 : 0;
        return reinterpret_cast<CFURLRef>(NewFileURL(found->path, IsFolderPath(found->path)));
    });
}

// Answers from the bookmark's bytes without looking at the file system, so it also works for an
// item that is gone. Null means an unreadable bookmark; keys without a stored value are simply
// missing from the dictionary.
CFDictionaryRef CFURLCreateResourcePropertiesForKeysFromBookmarkData(CFAllocatorRef, CFArrayRef keys,
                                                                     CFDataRef bookmark) {
    return Pooled<CFDictionaryRef>(nullptr, [&]() -> CFDictionaryRef {
        const auto parsed = Parse(bookmark);
        if (!parsed) return nullptr;
        return reinterpret_cast<CFDictionaryRef>(DecodeValues(*parsed, Obj(keys)));
    });
}

CFDataRef CFURLCreateBookmarkDataFromFile(CFAllocatorRef, CFURLRef fileURL, CFErrorRef* error) {
    return Pooled<CFDataRef>(nullptr, [&]() -> CFDataRef {
        const auto path = resources::FilePath(fileURL, error);
        if (!path) return nullptr;
        struct stat st {};
        // lstat looks at the link itself; stat would follow it and hide that the file is an alias.
        if (::lstat(path->c_str(), &st) != 0) {
            const int failure = errno;
            resources::Report(error, resources::NewFileError(resources::ReadCodeOf(failure), *path, failure));
            return nullptr;
        }
        if (!S_ISLNK(st.st_mode)) {
            // Only a symbolic link is an alias file here.
            resources::Report(error, resources::NewFileError(resources::Codes::ReadCorruptFile, *path, 0));
            return nullptr;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path->c_str(), target.data(), target.size());
        // readlink adds no closing zero and cuts a long target without failing, so a result that
        // fills the buffer may be incomplete and is refused. Where PATH_MAX is 4096, a length of
        // 4095 is accepted and 4096 is not.
        if (length < 0 || static_cast<size_t>(length) >= target.size()) {
            // A cut target sets no errno, so the code for it is chosen here.
            const int failure = length < 0 ? errno : ENAMETOOLONG;
            resources::Report(error, resources::NewFileError(resources::ReadCodeOf(failure), *path, failure));
            return nullptr;
        }
        target.resize(static_cast<size_t>(length));
        // A relative target counts from the folder of the link, not from the working directory.
        // For the link "/a/b/link" with target "../c", the part up to the last slash is "/a/b/"
        // and the result is "/a/b/../c"; the dots are left for the system to resolve.
        if (target.empty() || target[0] != '/') {
            const size_t slash = path->find_last_of('/');
            target = path->substr(0, slash + 1) + target;
        }
        // The new bookmark describes the link's target and includes no resource values and no
        // relative path.
        return MakeBookmark(target, nullptr, "", error);
    });
}

// The file is written as a symbolic link to the recorded path, so device, inode, relative path and
// values are not kept. Reading it back with CFURLCreateBookmarkDataFromFile makes a new reference
// from what is at that path then.
Boolean CFURLWriteBookmarkDataToFile(CFDataRef bookmarkRef, CFURLRef fileURL, CFURLBookmarkFileCreationOptions,
                                     CFErrorRef* error) {
    return Pooled<Boolean>(false, [&]() -> Boolean {
        const auto path = resources::FilePath(fileURL, error);
        // Taken before the bookmark is parsed, because the error for a corrupt bookmark names this
        // path.
        if (!path) return false;
        const auto parsed = Parse(bookmarkRef);
        if (!parsed) {
            resources::Report(error, resources::NewFileError(resources::Codes::ReadCorruptFile, *path, 0));
            return false;
        }
        // Parse has ensured an absolute path, so the link does not depend on the folder it is put
        // in. symlink does not replace an existing item but fails with EEXIST.
        if (::symlink(parsed->reference.path.c_str(), path->c_str()) != 0) {
            const int failure = errno;
            // Maps errno to the file error codes: a read-only volume (EROFS) counts as missing
            // permission, while a full disk (ENOSPC) falls through to WriteUnknown. The errno
            // itself is passed on beside the code.
            const CFIndex code = failure == EEXIST   ? resources::Codes::WriteFileExists
                                 : failure == EACCES || failure == EPERM || failure == EROFS
                                     ? resources::Codes::WriteNoPermission
                                 : failure == ENOENT ? resources::Codes::NoSuchFile
                                                     : resources::Codes::WriteUnknown;
            resources::Report(error, resources::NewFileError(code, *path, failure));
            return false;
        }
        return true;
    });
}

}  // extern "C"
