// Resource properties of file URLs. The keys are GNUstep's NSURL…Key
// objects (the kCFURL…Key symbols are the same objects); the values come
// from the item itself: statx without following a link (birth time where
// the file system keeps one), access() for the permissions, and
// /proc/self/mountinfo for volumes. A leading "." hides an item, a symbolic
// link is the alias file, a mount point is a volume, a folder named .app,
// .bundle, .framework or .plugin a package; the type and its description
// are the workspace's (platform/gnustep/ContentTypes.h). A key Linux has no
// value for answers no value (and success).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/cf/ResourceEngine.h"
#include "platform/gnustep/ContentTypes.h"
#include "platform/objc/Strings.h"

using namespace platform::cf;
namespace objc = platform::objc;

namespace {

// The cases share their names with HB_URL_KEYS. A name in that list without a case here does not
// compile, because kKeys uses Key::name. A case here without a name there gets no symbol and no
// table row, so KeyOf cannot answer it.
enum class Key {
    Name, LocalizedName, Path, IsRegularFile, IsDirectory, IsSymbolicLink, IsAliasFile, IsVolume, IsPackage,
    IsHidden, IsReadable, IsWritable, IsExecutable, IsSystemImmutable, IsUserImmutable, IsMountTrigger,
    HasHiddenExtension, LabelNumber, LocalizedLabel, TypeIdentifier, LocalizedTypeDescription, CreationDate,
    ContentModificationDate, ContentAccessDate, AttributeModificationDate, FileSize, FileAllocatedSize,
    TotalFileSize, TotalFileAllocatedSize, LinkCount, ParentDirectoryURL, VolumeURL, PreferredIOBlockSize,
};

}  // namespace

// Expanded twice below, once to define the symbols and once to fill kKeys, so the two cannot drift
// apart. A new property needs a name here, a case in Key and a case in Item::Value.
#define HB_URL_KEYS(X)                                                                                          \
    X(Name) X(LocalizedName) X(Path) X(IsRegularFile) X(IsDirectory) X(IsSymbolicLink) X(IsAliasFile) X(IsVolume) \
    X(IsPackage) X(IsHidden) X(IsReadable) X(IsWritable) X(IsExecutable) X(IsSystemImmutable) X(IsUserImmutable) \
    X(IsMountTrigger) X(HasHiddenExtension) X(LabelNumber) X(LocalizedLabel) X(TypeIdentifier)                   \
    X(LocalizedTypeDescription) X(CreationDate) X(ContentModificationDate) X(ContentAccessDate)                   \
    X(AttributeModificationDate) X(FileSize) X(FileAllocatedSize) X(TotalFileSize) X(TotalFileAllocatedSize)      \
    X(LinkCount) X(ParentDirectoryURL) X(VolumeURL) X(PreferredIOBlockSize)

// The key symbols; LinkCount's platform name is kCFURLLinkCountKey.
extern "C" {
// X(FileSize) becomes kCFURLFileSizeKey. The symbols are null until KeyTable has run and written
// the objects into them.
#define HB_DEFINE_KEY(name) CFStringRef kCFURL##name##Key = nullptr;
HB_URL_KEYS(HB_DEFINE_KEY)
#undef HB_DEFINE_KEY
}

namespace {

// Holds the address of the symbol, not its value, because the table is a compile-time constant and
// the symbol is written through it later.
struct KeyEntry {
    CFStringRef* symbol;
    const char* foundationName;
    Key key;
};

// FileSize gives the row {&kCFURLFileSizeKey, "NSURLFileSizeKey", Key::FileSize}.
constexpr KeyEntry kKeys[] = {
#define HB_KEY_ENTRY(name) {&kCFURL##name##Key, "NSURL" #name "Key", Key::name},
    HB_URL_KEYS(HB_KEY_ENTRY)
#undef HB_KEY_ENTRY
};

// Keys by text, and by the constant objects themselves (what callers almost
// always pass: no text conversion then); the symbols are set on first use.
struct KeyTables {
    // Serves a string that is equal to a key but is another object.
    std::map<std::string, Key> byText;
    // Compares addresses, so it finds nothing but the very objects stored in the symbols.
    std::map<id, Key> byObject;
};

// Builds the tables and, as a side effect, sets the kCFURL…Key symbols. The static initialiser
// runs once even when several threads arrive together; later calls just return the finished
// tables.
const KeyTables& KeyTable() {
    static const framework::Immortal<KeyTables> tables([] {
        KeyTables made;
        for (const auto& entry : kKeys) {
            const objc::StrongId value = FoundationKey(entry.foundationName, entry.foundationName);
            made.byText.emplace(objc::StringToUTF8(value.Get()), entry.key);
            // GNUstep's constants live for the process: the symbol shares it.
            *entry.symbol = reinterpret_cast<CFStringRef>(Send<id>(value.Get(), Sel<"retain">()));
            // Must follow the assignment above, since it reads the object back through the symbol.
            made.byObject.emplace(Obj(*entry.symbol), entry.key);
        }
        return made;
    }());
    return tables.Get();
}

// Tries the address first, then the text. An object that is no string, or a string that names no
// known property, answers nothing; the readers treat that as a property without a value, and
// SetOne as a refusal.
std::optional<Key> KeyOf(id key) {
    const auto& tables = KeyTable();
    if (const auto same = tables.byObject.find(key); same != tables.byObject.end()) return same->second;
    if (!IsKind(key, Kinds::String)) return std::nullopt;
    const auto found = tables.byText.find(objc::StringToUTF8(key));
    if (found == tables.byText.end()) return std::nullopt;
    return found->second;
}

// --- the item ---

std::string Decoded(const std::string& field) {
    // mountinfo writes blanks, tabs, line feeds and backslashes as \ooo.
    std::string out;
    // "/mnt/my\040disk" becomes "/mnt/my disk": octal 040 is 32, a blank. A decoded byte is not
    // looked at again, so "\134040" gives a backslash followed by the plain text "040".
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash; a shorter tail such as "\04" is copied as it
        // stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::strtol(digits.c_str(), nullptr, 8)));
                // Skips the three digits; the loop's own step skips the backslash.
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// `point` is already unescaped, so it can be compared with ordinary paths; `type` is the file
// system's name as the table writes it.
struct Mount {
    std::string point;
    std::string type;
};

// Reads the mount table in its own order, which MountHere and VolumeURL rely on to pick the later
// of two mounts at one place. When the table cannot be opened, the first getline fails and the
// list is empty.
std::vector<Mount> Mounts() {
    std::vector<Mount> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        // With `<=` a line that ends in a blank still yields its last, empty field.
        while (start <= line.size()) {
            const size_t end = line.find(' ', start);
            fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        // A varying number of optional fields stands before the "-", so the type's place has to be
        // searched for. In "36 35 98:0 / /mnt rw - ext4 /dev/sda1 rw" the dash is field 6, the
        // type field 7 and the mount point field 4. The search starts at 6, which leaves 0 free to
        // mean "not found".
        size_t dash = 0;
        for (size_t i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                dash = i;
                break;
            }
        }
        // Drops a line without a dash or without a type after it, so the two reads below stay
        // within the fields.
        if (fields.size() < 5 || dash == 0 || dash + 1 >= fields.size()) continue;
        mounts.push_back({Decoded(fields[4]), fields[dash + 1]});
    }
    return mounts;
}

// "/a/b" gives "b", "/" gives "/", and a path without a slash is its own name.
std::string NameOf(const std::string& path) {
    if (path == "/") return path;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/usr/lib" gives "/usr" and "/usr" gives "/". An empty answer means there is no parent to name:
// for "/" itself and for a path without a slash.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (path == "/" || slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The path with its folders' links resolved, the item itself left as it is.
std::string Canonical(const std::string& path) {
    // The mount table lists resolved paths, so a path through a linked folder would match no mount
    // point. With "/tmp/l" a link to "/data", "/tmp/l/x" becomes "/data/x", while "/tmp/l" keeps
    // its own name because the link is the item.
    if (path == "/") return path;
    const std::string parent = ParentOf(path);
    char buffer[PATH_MAX];
    // When the parent cannot be resolved the path is used as it was given. realpath needs the
    // buffer to hold PATH_MAX bytes.
    if (parent.empty() || ::realpath(parent.c_str(), buffer) == nullptr) return path;
    const std::string folder = buffer;
    // The root is dropped here, otherwise an item directly under it would come out as "//name".
    return (folder == "/" ? "" : folder) + "/" + NameOf(path);
}

// The character after the prefix must be a slash or the end: "/mnt/data" holds "/mnt/data/x" and
// itself, but not "/mnt/database".
bool Within(const std::string& path, const std::string& folder) {
    // The root already ends in its slash, so the boundary test below would look one character too
    // far and reject "/usr".
    if (folder == "/") return true;
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// "Tool.APP" gives "app" and "a.tar.gz" gives "gz". A dot in first place marks a hidden name, so
// ".profile" has no extension.
std::string Extension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot + 1);
    // tolower is undefined for negative values, which the bytes of a UTF-8 name can be when char
    // is signed; hence the cast.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The item's type as the workspace gives it (shared-mime-info through GIO,
// by name, then by content): a link is its own kind, not its target's.
std::string TypeOfItem(const std::string& path, const struct statx& sx) {
    // Comes before the lookup by path, so that a link is answered from the mode statx gave for the
    // link itself.
    if (S_ISLNK(sx.stx_mode)) return "inode/symlink";
    std::string type;
    if (platform::gnustep::types::ContentTypeOfFile(path, &type) != 0) return {};
    return type;
}

// The two boolean objects are shared; the retain gives the caller a reference to release, as with
// the other New… helpers. CopyValues counts on this when it adopts what Value returns.
id NewBool(bool value) { return Send<id>(value ? TrueObject() : FalseObject(), Sel<"retain">()); }

id NewInteger(long long value) {
    return Send<id(long long)>(Alloc(objc::CachedClass<"NSNumber">()), Sel<"initWithLongLong:">(), value);
}

// 10 s and 500000000 ns become 10.5. A double near today's times resolves about a quarter of a
// microsecond, so a date read here and written back through TimeOf may differ in its last
// nanoseconds.
id NewDate(const statx_timestamp& t) {
    const double seconds = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    return Send<id(double)>(Alloc(objc::CachedClass<"NSDate">()), Sel<"initWithTimeIntervalSince1970:">(), seconds);
}

id NewText(const std::string& text) { return objc::MakeString(text).Detach(); }

// One item, examined once and then asked for any number of properties. Examine must have returned
// 0 before Value is called, since most answers come from the statx record it fills. The permission
// and type keys go back to the path, so they reflect the moment of the question.
class Item {
public:
    explicit Item(std::string path) : path_(std::move(path)) {}

    // errno when the item cannot be examined, else 0.
    int Examine() {
        // Gives an empty path the same error as a missing file, without a system call.
        if (path_.empty()) return ENOENT;
        // AT_NO_AUTOMOUNT keeps a mere question about properties from mounting something at the
        // path. STATX_BTIME is a request: whether a birth time came back is seen in stx_mask.
        if (::statx(AT_FDCWD, path_.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME,
                    &sx_) != 0) {
            return errno;
        }
        return 0;
    }

    // Returns a reference the caller owns, or null for a property that has no value here; null is
    // not an error. Without a default case, a compiler can warn when a new Key is not handled.
    id Value(Key key) {
        const mode_t mode = sx_.stx_mode;
        switch (key) {
            case Key::Name:
            case Key::LocalizedName:
                return NewText(NameOf(path_));
            case Key::Path:
                return NewText(path_);
            case Key::IsRegularFile:
                return NewBool(S_ISREG(mode));
            case Key::IsDirectory:
                return NewBool(S_ISDIR(mode));
            case Key::IsSymbolicLink:
            case Key::IsAliasFile:
                return NewBool(S_ISLNK(mode));
            // Decided by the mount table and not by the kind of item, so a regular file with
            // something mounted on it counts too.
            case Key::IsVolume:
                return NewBool(MountHere() != nullptr);
            // Looks at the mount in use: where another file system has been mounted over an autofs
            // point, that later one is found and the answer is false.
            case Key::IsMountTrigger: {
                const Mount* mount = MountHere();
                return NewBool(mount != nullptr && mount->type == "autofs");
            }
            // The extension is lower-cased, so "Tool.APP" counts. A regular file of that name does
            // not, because the item must be a folder.
            case Key::IsPackage: {
                const std::string ext = Extension(NameOf(path_));
                return NewBool(S_ISDIR(mode) && (ext == "app" || ext == "bundle" || ext == "framework" || ext == "plugin"));
            }
            case Key::IsHidden: {
                const std::string name = NameOf(path_);
                return NewBool(!name.empty() && name[0] == '.');
            }
            // access() follows links and goes by the real user ID. For a link these three keys
            // therefore speak of its target, and a dangling link answers false, while the kind,
            // size and date keys describe the link.
            case Key::IsReadable:
                return NewBool(::access(path_.c_str(), R_OK) == 0);
            case Key::IsWritable:
                return NewBool(::access(path_.c_str(), W_OK) == 0);
            case Key::IsExecutable:
                return NewBool(::access(path_.c_str(), X_OK) == 0);
            // The mask tells whether the file system reports the flag at all. Without that bit a
            // cleared flag would mean nothing, so there is no value instead of false.
            case Key::IsSystemImmutable:
                // Linux's immutable flag needs privilege to change: the
                // system's flag. It has no flag its owner may set.
                if ((sx_.stx_attributes_mask & STATX_ATTR_IMMUTABLE) == 0) return nullptr;
                return NewBool((sx_.stx_attributes & STATX_ATTR_IMMUTABLE) != 0);
            case Key::IsUserImmutable:
            case Key::LabelNumber:
            case Key::LocalizedLabel:
                return nullptr;
            // LocalizedName answers the full name with its extension, so nothing is hidden.
            case Key::HasHiddenExtension:
                return NewBool(false);
            // An empty type means the lookup failed; it becomes no value, not an empty string.
            case Key::TypeIdentifier: {
                const std::string type = TypeOfItem(path_, sx_);
                return type.empty() ? nullptr : NewText(type);
            }
            case Key::LocalizedTypeDescription: {
                const std::string type = TypeOfItem(path_, sx_);
                const std::string description = type.empty() ? std::string() : platform::gnustep::types::DescriptionOf(type);
                return description.empty() ? nullptr : NewText(description);
            }
            // Where the file system returned no birth time the field is not to be read: a zero
            // there would pass for a date in 1970.
            case Key::CreationDate:
                return (sx_.stx_mask & STATX_BTIME) != 0 ? NewDate(sx_.stx_btime) : nullptr;
            case Key::ContentModificationDate:
                return NewDate(sx_.stx_mtime);
            case Key::ContentAccessDate:
                return NewDate(sx_.stx_atime);
            case Key::AttributeModificationDate:
                return NewDate(sx_.stx_ctime);
            case Key::FileSize:
            case Key::TotalFileSize:
                // A folder has no size value, and its key is then left out of a CopyValues
                // dictionary.
                return S_ISDIR(mode) ? nullptr : NewInteger(static_cast<long long>(sx_.stx_size));
            case Key::FileAllocatedSize:
            case Key::TotalFileAllocatedSize:
                // stx_blocks counts units of 512 bytes whatever stx_blksize says: 8 blocks are
                // 4096 bytes. For a sparse file this is less than FileSize.
                return S_ISDIR(mode) ? nullptr : NewInteger(static_cast<long long>(sx_.stx_blocks) * 512);
            case Key::LinkCount:
                return NewInteger(sx_.stx_nlink);
            case Key::PreferredIOBlockSize:
                return NewInteger(sx_.stx_blksize);
            // The root has no parent, so it answers no value.
            case Key::ParentDirectoryURL: {
                const std::string parent = ParentOf(path_);
                return parent.empty() ? nullptr : NewFileURL(parent, true);
            }
            case Key::VolumeURL: {
                const std::string canonical = Canonical(path_);
                const Mount* best = nullptr;
                for (const auto& mount : MountList()) {
                    // The longest mount point holding the item wins: with "/" and "/home" mounted,
                    // "/home/u/x" belongs to "/home". `>=` lets the later of two mounts at the
                    // same point win, as in MountHere.
                    if (Within(canonical, mount.point) && (best == nullptr || mount.point.size() >= best->point.size())) {
                        best = &mount;
                    }
                }
                return best == nullptr ? nullptr : NewFileURL(best->point, true);
            }
        }
        return nullptr;
    }

private:
    // Reads the table when a key first needs it and keeps it for the life of the Item, so several
    // volume keys cost one read. Pointers into the list stay valid because it is not changed
    // afterwards.
    const std::vector<Mount>& MountList() {
        if (!mounts_) mounts_ = Mounts();
        return *mounts_;
    }
    // The mount whose point is exactly this item, or null. The result points into mounts_ and must
    // not outlive the Item.
    const Mount* MountHere() {
        const std::string canonical = Canonical(path_);
        const Mount* found = nullptr;
        for (const auto& mount : MountList()) {
            if (mount.point == canonical) found = &mount;  // the last mount there is the one in use
        }
        return found;
    }

    std::string path_;
    // All zero until Examine succeeds.
    struct statx sx_ {};
    // Unset means "not read yet", which differs from a table that was read and came out empty.
    std::optional<std::vector<Mount>> mounts_;
};

// Every text must hold a "%s": NewFileError searches for it, and std::string::replace throws when
// the position is not found.
const char* DescriptionFormat(CFIndex code) {
    switch (code) {
        case resources::Codes::NoSuchFile:
            return "The file “%s” doesn’t exist.";
        case resources::Codes::ReadNoPermission:
            return "The file “%s” couldn’t be opened because you don’t have permission to view it.";
        case resources::Codes::ReadInvalidFileName:
            return "The file name “%s” is invalid.";
        case resources::Codes::ReadCorruptFile:
            return "The file “%s” couldn’t be opened because it isn’t in the correct format.";
        case resources::Codes::ReadNoSuchFile:
            return "The file “%s” couldn’t be opened because there is no such file.";
        case resources::Codes::ReadUnsupportedScheme:
            return "The file “%s” couldn’t be opened because the specified URL type isn’t supported.";
        case resources::Codes::WriteNoPermission:
            return "You don’t have permission to save the file “%s”.";
        case resources::Codes::WriteInvalidFileName:
            return "The file “%s” couldn’t be saved because its name is invalid.";
        case resources::Codes::WriteFileExists:
            return "The file “%s” couldn’t be saved because a file with the same name already exists.";
        case resources::Codes::WriteUnknown:
            return "The file “%s” couldn’t be saved.";
        default:
            return "The file “%s” couldn’t be opened.";
    }
}

// setObject:forKey: raises an exception on nil, so a missing value or key simply leaves the entry
// out.
void SetEntry(id dictionary, id value, id key) {
    if (value != nullptr && key != nullptr) Send<void(id, id)>(dictionary, Sel<"setObject:forKey:">(), value, key);
}

}  // namespace

namespace platform::cf::resources {

// Other errors share ReadUnknown; the exact errno is still in the report, as NewFileError's
// underlying error.
CFIndex ReadCodeOf(int posixError) {
    switch (posixError) {
        case ENOENT:
        case ENOTDIR:
            return Codes::ReadNoSuchFile;
        case EACCES:
        case EPERM:
            return Codes::ReadNoPermission;
        case ENAMETOOLONG:
            return Codes::ReadInvalidFileName;
        default:
            return Codes::ReadUnknown;
    }
}

// Builds a Cocoa-domain error that the caller owns. `posixError` is 0 when no system call failed,
// and then no underlying error is attached. An empty path leaves out the path entry and shows a
// placeholder in the text.
CFErrorRef NewFileError(CFIndex code, const std::string& path, int posixError) {
    EnsureLoaded();
    const objc::StrongId info = objc::StrongId::Adopt(
        Send<id(NSUInteger)>(Alloc(objc::CachedClass<"NSMutableDictionary">()), Sel<"initWithCapacity:">(), NSUInteger{3}));
    const std::string name = path.empty() ? std::string("(no name)") : NameOf(path);
    std::string description(DescriptionFormat(code));
    // The name is put in as plain text and not through a printf call, so a "%" in a file name
    // stays as it is.
    description.replace(description.find("%s"), 2, name);
    const objc::StrongId text = objc::MakeString(description);
    SetEntry(info.Get(), text.Get(), Obj(kCFErrorLocalizedDescriptionKey));
    if (!path.empty()) {
        const objc::StrongId file = objc::MakeString(path);
        SetEntry(info.Get(), file.Get(), FoundationKey("NSFilePathErrorKey", "NSFilePath").Get());
    }
    if (posixError != 0) {
        // The dictionary keeps its own reference; the adopted one is released at the end of this
        // block.
        const objc::StrongId underlying = objc::StrongId::Adopt(
            Obj(CFErrorCreate(nullptr, kCFErrorDomainPOSIX, posixError, nullptr)));
        SetEntry(info.Get(), underlying.Get(), Obj(kCFErrorUnderlyingErrorKey));
    }
    return CFErrorCreate(nullptr, kCFErrorDomainCocoa, code, reinterpret_cast<CFDictionaryRef>(info.Get()));
}

// Takes over the error: it goes to the caller's slot, or is released when the caller passed none.
// Code that reports an error must not release it afterwards.
void Report(CFErrorRef* slot, CFErrorRef error) {
    if (slot != nullptr) {
        *slot = error;
    } else if (error != nullptr) {
        CFRelease(error);
    }
}

// An empty result means the error has been reported already, so callers just return. The path
// itself may be empty; Item::Examine turns that into ENOENT.
std::optional<std::string> FilePath(const void* url, CFErrorRef* error) {
    if (!IsKind(url, Kinds::URL) || Send<signed char>(Obj(url), Sel<"isFileURL">()) == 0) {
        std::string text;
        if (IsKind(url, Kinds::URL)) text = objc::StringToUTF8(Send<id>(Obj(url), Sel<"absoluteString">()));
        Report(error, NewFileError(Codes::ReadUnsupportedScheme, text, 0));
        return std::nullopt;
    }
    // Only a relative URL needs its absolute form (a new object in GNUstep).
    const id absolute =
        Send<id>(Obj(url), Sel<"baseURL">()) == nullptr ? Obj(url) : Send<id>(Obj(url), Sel<"absoluteURL">());
    return objc::StringToUTF8(Send<id>(absolute != nullptr ? absolute : Obj(url), Sel<"path">()));
}

// True with a null value means the item exists but has no such property, which includes an unknown
// key. A value is owned by the caller. On failure `value` is left untouched.
bool CopyValue(const std::string& path, id key, id* value, CFErrorRef* error) {
    Item item(path);
    if (const int failure = item.Examine(); failure != 0) {
        Report(error, NewFileError(ReadCodeOf(failure), path, failure));
        return false;
    }
    const auto which = KeyOf(key);
    *value = which ? item.Value(*which) : nullptr;
    return true;
}

// One examination serves all the keys, so sizes and dates come from the same moment. Unknown keys
// and those without a value are left out, and a null list gives an empty dictionary. The caller
// owns the result.
id CopyValues(const std::string& path, id keys, CFErrorRef* error) {
    Item item(path);
    if (const int failure = item.Examine(); failure != 0) {
        Report(error, NewFileError(ReadCodeOf(failure), path, failure));
        return nullptr;
    }
    id result = Send<id>(Alloc(objc::CachedClass<"NSMutableDictionary">()), Sel<"init">());
    const NSUInteger count = keys == nullptr ? 0 : Send<NSUInteger>(keys, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        const id key = Send<id(NSUInteger)>(keys, Sel<"objectAtIndex:">(), i);
        const auto which = KeyOf(key);
        if (!which) continue;
        // Value hands over a reference and the dictionary takes its own, so ours is released after
        // each turn.
        const objc::StrongId value = objc::StrongId::Adopt(item.Value(*which));
        SetEntry(result, value.Get(), key);
    }
    return result;
}

}  // namespace platform::cf::resources

namespace {

// A date's seconds since 1970 as a timespec.
bool TimeOf(id date, timespec& out) {
    // Leaves `out` as it was, so SetOne's UTIME_OMIT survives a value that is no date.
    if (!IsKind(date, Kinds::Date)) return false;
    const double seconds = Send<double>(date, Sel<"timeIntervalSince1970">());
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    out.tv_sec = static_cast<time_t>(whole);
    out.tv_nsec = static_cast<long>(fraction * 1e9);
    // modf gives both parts the sign of the number, but utimensat wants nanoseconds from 0 to
    // 999999999. -1.25 splits into -1 s and -250000000 ns and becomes -2 s and 750000000 ns.
    if (out.tv_nsec < 0) {
        out.tv_sec -= 1;
        out.tv_nsec += 1000000000L;
    }
    return true;
}

// Differs from ReadCodeOf where writing does: a read-only file system counts as missing
// permission, and a missing item has a code of its own.
CFIndex WriteCodeOf(int posixError) {
    switch (posixError) {
        case ENOENT:
        case ENOTDIR:
            return resources::Codes::NoSuchFile;
        case EACCES:
        case EPERM:
        case EROFS:
            return resources::Codes::WriteNoPermission;
        case ENAMETOOLONG:
            return resources::Codes::WriteInvalidFileName;
        default:
            return resources::Codes::WriteUnknown;
    }
}

// Sets one property: the content modification and access dates can be set
// (utimensat, the item itself); any other key is refused with 512 and
// nothing changes.
bool SetOne(const std::string& path, id key, id value, CFErrorRef* error) {
    const auto which = KeyOf(key);
    // utimensat takes the access time first and the modification time second. UTIME_OMIT leaves a
    // time alone; with plain zeros, setting one date would move the other to 1970.
    timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    // The order matters: `which` is tested before it is dereferenced, and TimeOf fills its slot
    // only for one of the two accepted keys.
    if (!which || (*which != Key::ContentModificationDate && *which != Key::ContentAccessDate) ||
        !TimeOf(value, times[*which == Key::ContentAccessDate ? 0 : 1])) {
        resources::Report(error, resources::NewFileError(resources::Codes::WriteUnknown, path, 0));
        return false;
    }
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        // errno is saved first, because building the error makes calls that may change it.
        const int failure = errno;
        resources::Report(error, resources::NewFileError(WriteCodeOf(failure), path, failure));
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

Boolean CFURLCopyResourcePropertyForKey(CFURLRef url, CFStringRef key, void* propertyValueTypeRefPtr,
                                        CFErrorRef* error) {
    if (propertyValueTypeRefPtr == nullptr) return false;
    // Cleared before anything can fail, so the caller finds null there after any failure past this
    // point.
    auto* slot = static_cast<CFTypeRef*>(propertyValueTypeRefPtr);
    *slot = nullptr;
    return Pooled<Boolean>(false, [&]() -> Boolean {
        const auto path = resources::FilePath(url, error);
        if (!path) return false;
        id value = nullptr;
        if (!resources::CopyValue(*path, Obj(key), &value, error)) return false;
        *slot = value;
        return true;
    });
}

CFDictionaryRef CFURLCopyResourcePropertiesForKeys(CFURLRef url, CFArrayRef keys, CFErrorRef* error) {
    return Pooled<CFDictionaryRef>(nullptr, [&]() -> CFDictionaryRef {
        const auto path = resources::FilePath(url, error);
        if (!path) return nullptr;
        // Keys that are not an array are treated as no keys: the answer is an empty dictionary,
        // provided the item can be examined.
        const id list = IsKind(keys, Kinds::Array) ? Obj(keys) : nullptr;
        return reinterpret_cast<CFDictionaryRef>(resources::CopyValues(*path, list, error));
    });
}

Boolean CFURLSetResourcePropertyForKey(CFURLRef url, CFStringRef key, CFTypeRef propertyValue, CFErrorRef* error) {
    return Pooled<Boolean>(false, [&]() -> Boolean {
        const auto path = resources::FilePath(url, error);
        // When there is no path, FilePath has reported why and SetOne is not run.
        return path && SetOne(*path, Obj(key), Obj(propertyValue), error);
    });
}

Boolean CFURLSetResourcePropertiesForKeys(CFURLRef url, CFDictionaryRef keyedPropertyValues, CFErrorRef* error) {
    return Pooled<Boolean>(false, [&]() -> Boolean {
        const auto path = resources::FilePath(url, error);
        if (!path) return false;
        if (!IsKind(keyedPropertyValues, Kinds::Dictionary)) {
            resources::Report(error, resources::NewFileError(resources::Codes::WriteUnknown, *path, 0));
            return false;
        }
        // In the dictionary's order, up to the first failure.
        const id values = Obj(keyedPropertyValues);
        const id keys = Send<id>(values, Sel<"allKeys">());
        const NSUInteger count = Send<NSUInteger>(keys, Sel<"count">());
        // Each property is a separate system call, and those set before a failure stay set. An
        // empty dictionary succeeds without touching the item.
        for (NSUInteger i = 0; i < count; ++i) {
            const id key = Send<id(NSUInteger)>(keys, Sel<"objectAtIndex:">(), i);
            if (!SetOne(*path, key, Send<id(id)>(values, Sel<"objectForKey:">(), key), error)) return false;
        }
        return true;
    });
}

Boolean CFURLResourceIsReachable(CFURLRef url, CFErrorRef* error) {
    return Pooled<Boolean>(false, [&]() -> Boolean {
        const auto path = resources::FilePath(url, error);
        if (!path) return false;
        struct stat st {};
        // lstat looks at the link itself, so a link whose target is gone is still reachable.
        if (::lstat(path->c_str(), &st) != 0) {
            const int failure = errno;
            resources::Report(error, resources::NewFileError(resources::ReadCodeOf(failure), *path, failure));
            return false;
        }
        return true;
    });
}

// Linux has no sandbox scopes: every URL is accessible as it is.
Boolean CFURLStartAccessingSecurityScopedResource(CFURLRef url) { return IsKind(url, Kinds::URL); }
// Starting access acquires nothing, so there is nothing to give back.
void CFURLStopAccessingSecurityScopedResource(CFURLRef) {}

}  // extern "C"

namespace platform::cf {

// Called when the library is loaded: the key symbols are set.
void SetResourceKeySymbols() { (void)KeyTable(); }

}  // namespace platform::cf
