// NSFileWrapper's URL members, which GNUstep leaves unfinished: its URL
// initialiser answers nil for every item, reading answers NO without an
// error, writing makes missing parent folders and reports nothing, matching
// always answers NO, and a child whose name is taken replaces the other.
// Reading and writing here walk the whole tree with POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "framework/core/SystemCalls.h"
#include "platform/gnustep/Completions.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

extern "C" {
extern id NSCocoaErrorDomain;
extern id NSPOSIXErrorDomain;
extern id NSUnderlyingErrorKey;
extern id NSFilePathErrorKey;
extern id NSLocalizedRecoverySuggestionErrorKey;
extern id NSFilePosixPermissions;
}

namespace platform::gnustep::completions {

namespace {

using objc::NSInteger;
using objc::NSUInteger;
using objc::Send;
using objc::Sel;

constexpr NSUInteger kWritingAtomic = 1;
constexpr NSUInteger kWritingWithNameUpdating = 2;

// Foundation's file error codes.
enum : NSInteger {
    kNoSuchFile = 4,
    kReadUnknown = 256,
    kReadNoPermission = 257,
    kReadNoSuchFile = 260,
    kReadUnsupportedScheme = 262,
    kWriteUnknown = 512,
    kWriteNoPermission = 513,
    kWriteUnsupportedScheme = 518,
    kWriteOutOfSpace = 640,
};

id Class_(const char* name) { return objc::AsId(objc::ClassNamed(name)); }
id Str(const std::string& text) { return Send<id>(objc::MakeString(text).Detach(), Sel<"autorelease">()); }

// An autoreleased NSCocoaErrorDomain error naming the path, with the POSIX
// error underneath (and, when the write had to leave items elsewhere, a
// suggestion that says where).
id FileError(NSInteger code, int posixError, const std::string& path, const std::string& suggestion = "") {
    id info = Send<id>(Class_("NSMutableDictionary"), Sel<"dictionary">());
    Send<void(id, id)>(info, Sel<"setObject:forKey:">(), Str(path), NSFilePathErrorKey);
    if (!suggestion.empty()) {
        Send<void(id, id)>(info, Sel<"setObject:forKey:">(), Str(suggestion), NSLocalizedRecoverySuggestionErrorKey);
    }
    if (posixError != 0) {
        id underlying = Send<id(id, NSInteger, id)>(Class_("NSError"), Sel<"errorWithDomain:code:userInfo:">(),
                                                    NSPOSIXErrorDomain, static_cast<NSInteger>(posixError), nullptr);
        Send<void(id, id)>(info, Sel<"setObject:forKey:">(), underlying, NSUnderlyingErrorKey);
    }
    return Send<id(id, NSInteger, id)>(Class_("NSError"), Sel<"errorWithDomain:code:userInfo:">(), NSCocoaErrorDomain,
                                       code, info);
}

NSInteger ReadCode(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return kReadNoSuchFile;
        case EACCES:
        case EPERM: return kReadNoPermission;
        default: return kReadUnknown;
    }
}

NSInteger WriteCode(int error) {
    switch (error) {
        case ENOENT: return kNoSuchFile;
        case EACCES:
        case EPERM:
        case EROFS: return kWriteNoPermission;
        case ENOSPC:
        case EDQUOT: return kWriteOutOfSpace;
        default: return kWriteUnknown;
    }
}

// The path of a file URL; false for any other URL.
bool FilePath(id url, std::string& path) {
    if (url == nullptr || Send<BOOL>(url, Sel<"isFileURL">()) == NO) return false;
    path = objc::StringToUTF8(Send<id>(url, Sel<"path">()));
    return !path.empty();
}

std::string LastPathComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A child's key that can name a file in its folder: one component.
bool IsSafeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

int ReadAll(const std::string& path, std::string& bytes) {
    return framework::ReadFileWhole(path.c_str(), bytes, O_NOFOLLOW);
}

// The names in a folder, sorted, "." and ".." left out; errno or 0. A read
// of the folder that fails on the way is that failure, never a shorter list.
int FolderNames(const std::string& path, std::vector<std::string>& names) {
    DIR* folder = nullptr;
    while ((folder = ::opendir(path.c_str())) == nullptr) {
        if (errno != EINTR) return errno;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            // An interrupted read of the folder left its place as it was.
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return error;
}

// A link's target (`size` from lstat); errno or 0.
int LinkTarget(const std::string& path, off_t size, std::string& target) {
    target.assign(static_cast<size_t>(size > 0 ? size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    target.resize(static_cast<size_t>(n));
    return 0;
}

// A retained wrapper of the item at `path` with its whole tree, or nil with
// `error` set to the errno that stopped the read.
id ReadItem(const std::string& path, int& error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        error = errno;
        return nullptr;
    }
    id wrapper = Send<id>(Class_("NSFileWrapper"), Sel<"alloc">());
    if (S_ISLNK(info.st_mode)) {
        std::string target;
        if (const int failed = LinkTarget(path, info.st_size, target); failed != 0) {
            error = failed;
            Send<void>(wrapper, Sel<"release">());
            return nullptr;
        }
        wrapper = Send<id(id)>(wrapper, Sel<"initSymbolicLinkWithDestination:">(), Str(target));
    } else if (S_ISDIR(info.st_mode)) {
        std::vector<std::string> names;
        if (const int failed = FolderNames(path, names); failed != 0) {
            error = failed;
            Send<void>(wrapper, Sel<"release">());
            return nullptr;
        }
        id children = Send<id>(Class_("NSMutableDictionary"), Sel<"dictionary">());
        for (const std::string& name : names) {
            id child = ReadItem(path + "/" + name, error);
            if (child == nullptr) {
                Send<void>(wrapper, Sel<"release">());
                return nullptr;
            }
            Send<void(id, id)>(children, Sel<"setObject:forKey:">(), child, Str(name));
            Send<void>(child, Sel<"release">());
        }
        wrapper = Send<id(id)>(wrapper, Sel<"initDirectoryWithFileWrappers:">(), children);
    } else if (S_ISREG(info.st_mode)) {
        std::string bytes;
        if (const int failed = ReadAll(path, bytes); failed != 0) {
            error = failed;
            Send<void>(wrapper, Sel<"release">());
            return nullptr;
        }
        id data = Send<id(const void*, NSUInteger)>(Class_("NSData"), Sel<"dataWithBytes:length:">(), bytes.data(),
                                                    bytes.size());
        wrapper = Send<id(id)>(wrapper, Sel<"initRegularFileWithContents:">(), data);
    } else {
        // A FIFO, socket or device has no contents a wrapper could hold (and
        // reading a FIFO would wait for a writer).
        error = EINVAL;
        Send<void>(wrapper, Sel<"release">());
        return nullptr;
    }
    if (wrapper == nullptr) {
        error = ENOMEM;
        return nullptr;
    }
    const std::string name = LastPathComponent(path);
    Send<void(id)>(wrapper, Sel<"setFilename:">(), Str(name));
    Send<void(id)>(wrapper, Sel<"setPreferredFilename:">(), Str(name));
    id manager = Send<id>(Class_("NSFileManager"), Sel<"defaultManager">());
    id attributes = Send<id(id, BOOL)>(manager, Sel<"fileAttributesAtPath:traverseLink:">(), Str(path), NO);
    if (attributes != nullptr) Send<void(id)>(wrapper, Sel<"setFileAttributes:">(), attributes);
    return wrapper;
}

int WriteAll(int fd, id data) {
    if (data == nullptr) return 0;
    return framework::WriteFully(fd, Send<const void*>(data, Sel<"bytes">()), Send<NSUInteger>(data, Sel<"length">()));
}

// The permission bits the wrapper's attributes hold, or -1.
long Permissions(id wrapper) {
    id attributes = Send<id>(wrapper, Sel<"fileAttributes">());
    id number = attributes == nullptr ? nullptr
                                      : Send<id(id)>(attributes, Sel<"objectForKey:">(), NSFilePosixPermissions);
    return number == nullptr ? -1 : static_cast<long>(Send<NSUInteger>(number, Sel<"unsignedLongValue">()) & 07777);
}

// Writes the wrapper's tree at `path`, over what is there; answers 0 or the
// errno that stopped it. `sync`: files reach the disk before it answers.
int WriteItem(id wrapper, const std::string& path, bool sync) {
    const long mode = Permissions(wrapper);
    if (Send<BOOL>(wrapper, Sel<"isSymbolicLink">()) != NO) {
        const std::string target = objc::StringToUTF8(Send<id>(wrapper, Sel<"symbolicLinkDestination">()));
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(path.c_str());
        return ::symlink(target.c_str(), path.c_str()) == 0 ? 0 : errno;
    }
    if (Send<BOOL>(wrapper, Sel<"isDirectory">()) != NO) {
        if (::mkdir(path.c_str(), 0777) != 0) {
            struct stat info {};
            if (errno != EEXIST || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
                return errno == EEXIST ? EEXIST : errno;
            }
        }
        id children = Send<id>(wrapper, Sel<"fileWrappers">());
        id keys = Send<id>(children, Sel<"allKeys">());
        const NSUInteger count = keys == nullptr ? 0 : Send<NSUInteger>(keys, Sel<"count">());
        for (NSUInteger i = 0; i < count; ++i) {
            id key = Send<id(NSUInteger)>(keys, Sel<"objectAtIndex:">(), i);
            const std::string name = objc::StringToUTF8(key);
            // A key such as "../x" would write outside the folder.
            if (!IsSafeName(name)) return EINVAL;
            id child = Send<id(id)>(children, Sel<"objectForKey:">(), key);
            if (const int failed = WriteItem(child, path + "/" + name, sync); failed != 0) return failed;
        }
        if (mode >= 0 && ::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return errno;
        return 0;
    }
    const int fd = framework::Uninterrupted([&] {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                      mode >= 0 ? static_cast<mode_t>(mode) : 0666);
    });
    if (fd < 0) return errno;
    int error = WriteAll(fd, Send<id>(wrapper, Sel<"regularFileContents">()));
    if (error == 0 && mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) error = errno;
    if (error == 0 && sync && framework::Uninterrupted([&] { return ::fsync(fd); }) != 0) error = errno;
    // An interrupted close has released the descriptor with the bytes
    // handed over.
    if (::close(fd) != 0 && errno != EINTR && error == 0) error = errno;
    return error;
}

// An item that takes the place of one of its kind gets that one's mode (and
// owner, where the process may give it away), as an item written over in
// place keeps them; unless the wrapper holds a mode of its own. A new item
// has what the umask allows.
int TakeOldMode(id wrapper, const std::string& made, const std::string& path) {
    if (Permissions(wrapper) >= 0) return 0;
    struct stat old {};
    struct stat now {};
    if (::lstat(path.c_str(), &old) != 0 || ::lstat(made.c_str(), &now) != 0) return 0;
    if ((old.st_mode & S_IFMT) != (now.st_mode & S_IFMT) || S_ISLNK(old.st_mode)) return 0;
    // Only a privileged process may give an item away; it is then the
    // writer's, as any new item.
    [[maybe_unused]] const int given = ::lchown(made.c_str(), old.st_uid, old.st_gid);
    return ::chmod(made.c_str(), old.st_mode & 07777) == 0 ? 0 : errno;
}

// Removes the scratch folder of a write. remove_all stops at the first call
// that fails and makes no interrupted call again: it goes again after an
// interruption, and once more after another failure (a passing EIO), so that
// no scratch item stays beside the written one. The write stands either way.
void RemoveScratch(const std::string& scratch) {
    for (bool retried = false;;) {
        std::error_code failed;
        std::filesystem::remove_all(scratch, failed);
        if (!failed) return;
        if (failed == std::errc::interrupted) continue;
        if (retried) return;
        retried = true;
    }
}

// Writes into a new sibling, then renames it over the target; an item in
// the way that rename cannot replace (a folder) is moved aside first and
// removed once the new one is in place, or put back when that fails. Should
// putting it back fail too, both stay in the scratch folder, whose path
// `kept` then gives.
int WriteAtomically(id wrapper, const std::string& path, std::string& kept) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string pattern = folder + "/." + LastPathComponent(path) + ".XXXXXX";
    std::string scratch = pattern;
    while (::mkdtemp(scratch.data()) == nullptr) {
        if (errno != EINTR) return errno;
        scratch = pattern;
    }
    const std::string made = scratch + "/item";
    const auto rename = [](const std::string& from, const std::string& to) {
        return framework::Uninterrupted([&] { return ::rename(from.c_str(), to.c_str()); }) == 0 ? 0 : errno;
    };
    int error = WriteItem(wrapper, made, true);
    if (error == 0) error = TakeOldMode(wrapper, made, path);
    if (error == 0) {
        error = rename(made, path);
        if (error == EEXIST || error == ENOTEMPTY || error == EISDIR || error == ENOTDIR) {
            const std::string aside = scratch + "/old";
            error = rename(path, aside);
            if (error == 0) {
                error = rename(made, path);
                if (error != 0 && rename(aside, path) != 0) {
                    // The old item could not be put back: its only copy
                    // stays in the scratch folder, with the new one.
                    kept = scratch;
                    return error;
                }
            }
        }
    }
    RemoveScratch(scratch);
    return error;
}

// After a write with name updating: each wrapper takes the name it was
// written under.
void UpdateNames(id wrapper, id name) {
    Send<void(id)>(wrapper, Sel<"setFilename:">(), name);
    if (Send<BOOL>(wrapper, Sel<"isDirectory">()) == NO) return;
    id children = Send<id>(wrapper, Sel<"fileWrappers">());
    id keys = Send<id>(children, Sel<"allKeys">());
    const NSUInteger count = keys == nullptr ? 0 : Send<NSUInteger>(keys, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        id key = Send<id(NSUInteger)>(keys, Sel<"objectAtIndex:">(), i);
        UpdateNames(Send<id(id)>(children, Sel<"objectForKey:">(), key), key);
    }
}

// Type, size and modification date agree, children too.
bool Matches(id wrapper, const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (Send<BOOL>(wrapper, Sel<"isSymbolicLink">()) != NO) {
        if (!S_ISLNK(info.st_mode)) return false;
        std::string target;
        if (LinkTarget(path, info.st_size, target) != 0) return false;
        return target == objc::StringToUTF8(Send<id>(wrapper, Sel<"symbolicLinkDestination">()));
    }
    if (Send<BOOL>(wrapper, Sel<"isDirectory">()) != NO) {
        if (!S_ISDIR(info.st_mode)) return false;
        std::vector<std::string> names;
        if (FolderNames(path, names) != 0) return false;
        id children = Send<id>(wrapper, Sel<"fileWrappers">());
        if (Send<NSUInteger>(children, Sel<"count">()) != names.size()) return false;
        for (const std::string& name : names) {
            id child = Send<id(id)>(children, Sel<"objectForKey:">(), Str(name));
            if (child == nullptr || !Matches(child, path + "/" + name)) return false;
        }
        return true;
    }
    if (!S_ISREG(info.st_mode)) return false;
    id data = Send<id>(wrapper, Sel<"regularFileContents">());
    const NSUInteger size = data == nullptr ? 0 : Send<NSUInteger>(data, Sel<"length">());
    if (size != static_cast<NSUInteger>(info.st_size)) return false;
    id attributes = Send<id>(wrapper, Sel<"fileAttributes">());
    id date = attributes == nullptr ? nullptr : Send<id>(attributes, Sel<"fileModificationDate">());
    if (date == nullptr) return true;
    const double seconds = Send<double>(date, Sel<"timeIntervalSince1970">());
    const double onDisk = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
    // GNUstep's attributes keep the time to the second or finer.
    return seconds >= onDisk - 1.0 && seconds <= onDisk + 1e-3 && static_cast<long>(seconds) == info.st_mtim.tv_sec;
}

// --- The methods ---

// Runs `body` in a pool of its own; an error it hands back outlives the pool
// (it is the caller's, autoreleased in the caller's pool).
template <class R, class F>
R WithErrorOut(id* error, F&& body) {
    id made = nullptr;
    R answer{};
    {
        objc::AutoreleasePool pool;
        answer = body(made);
        if (made != nullptr) Send<id>(made, Sel<"retain">());
    }
    if (made != nullptr) {
        Send<id>(made, Sel<"autorelease">());
        if (error != nullptr) *error = made;
    }
    return answer;
}

id InitWithURL(id self, SEL, id url, NSUInteger, id* error) {
    Send<void>(self, Sel<"release">());
    return WithErrorOut<id>(error, [&](id& made) -> id {
        std::string path;
        if (!FilePath(url, path)) {
            made = FileError(kReadUnsupportedScheme, 0, "");
            return nullptr;
        }
        int failed = 0;
        id read = ReadItem(path, failed);
        if (read == nullptr) made = FileError(ReadCode(failed), failed, path);
        return read;
    });
}

// The instance variables that make a wrapper what it is; reading swaps them
// with those of a wrapper read afresh, which then takes the old ones away.
constexpr const char* kStateIvars[] = {"_filename", "_preferredFilename", "_fileAttributes", "_wrapperType",
                                       "_wrapperData", "_icon"};

void SwapState(id a, id b) {
    Class cls = objc::CachedClass<"NSFileWrapper">();
    for (const char* name : kStateIvars) {
        Ivar ivar = class_getInstanceVariable(cls, name);
        if (ivar == nullptr) continue;
        const ptrdiff_t offset = ivar_getOffset(ivar);
        // Each is an object pointer or GNUstep's wrapper-type enumeration,
        // which fits in one.
        char* pa = reinterpret_cast<char*>(a) + offset;
        char* pb = reinterpret_cast<char*>(b) + offset;
        const size_t size = std::string(ivar_getTypeEncoding(ivar))[0] == '@' ? sizeof(id) : sizeof(int);
        char temp[sizeof(id)];
        std::memcpy(temp, pa, size);
        std::memcpy(pa, pb, size);
        std::memcpy(pb, temp, size);
    }
}

BOOL ReadFromURL(id self, SEL, id url, NSUInteger, id* error) {
    return WithErrorOut<BOOL>(error, [&](id& made) -> BOOL {
        std::string path;
        if (!FilePath(url, path)) {
            made = FileError(kReadUnsupportedScheme, 0, "");
            return NO;
        }
        int failed = 0;
        id read = ReadItem(path, failed);
        if (read == nullptr) {
            made = FileError(ReadCode(failed), failed, path);
            return NO;
        }
        SwapState(self, read);
        Send<void>(read, Sel<"release">());
        return YES;
    });
}

BOOL WriteToURL(id self, SEL, id url, NSUInteger options, id, id* error) {
    return WithErrorOut<BOOL>(error, [&](id& made) -> BOOL {
        std::string path;
        if (!FilePath(url, path)) {
            made = FileError(kWriteUnsupportedScheme, 0, "");
            return NO;
        }
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // The folder must be there: writing makes no parent folders.
        const auto slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) {
            made = FileError(kNoSuchFile, errno, path);
            return NO;
        }
        if (!S_ISDIR(info.st_mode)) {
            made = FileError(kNoSuchFile, ENOTDIR, path);
            return NO;
        }
        std::string kept;
        const int failed =
            (options & kWritingAtomic) != 0 ? WriteAtomically(self, path, kept) : WriteItem(self, path, false);
        if (failed != 0) {
            made = FileError(WriteCode(failed), failed, path,
                             kept.empty() ? "" : "The earlier item is kept in \"" + kept + "/old\", the new one in \"" +
                                                     kept + "/item\".");
            return NO;
        }
        if ((options & kWritingWithNameUpdating) != 0) UpdateNames(self, Str(LastPathComponent(path)));
        return YES;
    });
}

BOOL MatchesContents(id self, SEL, id url) {
    objc::AutoreleasePool pool;
    std::string path;
    return FilePath(url, path) && Matches(self, path) ? YES : NO;
}

using AddFileWrapperImp = id (*)(id, SEL, id);
AddFileWrapperImp originalAddFileWrapper = nullptr;

// A child whose name is taken is kept under a key of its own ("2__name",
// "3__name", ...) instead of replacing the other.
id AddFileWrapper(id self, SEL cmd, id child) {
    if (child == nullptr || Send<BOOL>(self, Sel<"isDirectory">()) == NO) return originalAddFileWrapper(self, cmd, child);
    id children = Send<id>(self, Sel<"fileWrappers">());
    id name = Send<id>(child, Sel<"preferredFilename">());
    if (name == nullptr) name = Send<id>(child, Sel<"filename">());
    if (name == nullptr || children == nullptr || Send<id(id)>(children, Sel<"objectForKey:">(), name) == nullptr ||
        Send<BOOL(SEL)>(children, Sel<"respondsToSelector:">(), Sel<"setObject:forKey:">()) == NO) {
        return originalAddFileWrapper(self, cmd, child);
    }
    const std::string base = objc::StringToUTF8(name);
    for (unsigned n = 2;; ++n) {
        id key = Str(std::to_string(n) + "__" + base);
        if (Send<id(id)>(children, Sel<"objectForKey:">(), key) == nullptr) {
            Send<void(id, id)>(children, Sel<"setObject:forKey:">(), child, key);
            return key;
        }
    }
}

using LinkURLImp = id (*)(id, SEL);
LinkURLImp originalLinkURL = nullptr;

// GNUstep raises for a wrapper that is no link; there is no destination.
id SymbolicLinkDestinationURL(id self, SEL cmd) {
    if (Send<BOOL>(self, Sel<"isSymbolicLink">()) == NO) return nullptr;
    return originalLinkURL(self, cmd);
}

BOOL FileWrapperCompleted(id, SEL) { return YES; }

}  // namespace

void FileWrapperURLs() {
    using namespace platform::objc;
    Class wrapper = CachedClass<"NSFileWrapper">();
    // Initialised by a send before its methods change (see HostLookup).
    Send<id>(AsId(wrapper), Sel<"class">());
    // Copied into more than one shared object: wrap GNUstep's method once.
    if (!AddMethod<&FileWrapperCompleted>(object_getClass(AsId(wrapper)), Sel<"hostbindFileWrapperCompleted">())) {
        return;
    }
    ReplaceMethod(wrapper, Sel<"initWithURL:options:error:">(), Implementation<&InitWithURL>(),
                  MethodTypes<decltype(&InitWithURL)>());
    ReplaceMethod(wrapper, Sel<"readFromURL:options:error:">(), Implementation<&ReadFromURL>(),
                  MethodTypes<decltype(&ReadFromURL)>());
    ReplaceMethod(wrapper, Sel<"writeToURL:options:originalContentsURL:error:">(), Implementation<&WriteToURL>(),
                  MethodTypes<decltype(&WriteToURL)>());
    ReplaceMethod(wrapper, Sel<"matchesContentsOfURL:">(), Implementation<&MatchesContents>(),
                  MethodTypes<decltype(&MatchesContents)>());
    originalLinkURL = reinterpret_cast<LinkURLImp>(reinterpret_cast<void (*)()>(
        ReplaceMethod(wrapper, Sel<"symbolicLinkDestinationURL">(), Implementation<&SymbolicLinkDestinationURL>(),
                      MethodTypes<decltype(&SymbolicLinkDestinationURL)>())));
    originalAddFileWrapper = reinterpret_cast<AddFileWrapperImp>(reinterpret_cast<void (*)()>(
        ReplaceMethod(wrapper, Sel<"addFileWrapper:">(), Implementation<&AddFileWrapper>(),
                      MethodTypes<decltype(&AddFileWrapper)>())));
}

}  // namespace platform::gnustep::completions
