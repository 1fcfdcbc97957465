// FSRefs, FSSpecs and the URL of an FSRef. An FSRef carries a number in a
// registry of this process's paths with the device and inode the item had
// when the reference was made, so a reference whose item was replaced or
// moved is refused (fnfErr) instead of naming something else. Directory IDs
// of FSSpecs are issued from a second registry.
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/Immortal.h"
#include "framework/system/FolderItem.h"
#include "platform/carbon/Internal.h"

namespace {

// Converts between absolute paths and the fixed-size records callers hold. MakeRef stats the item
// and packs its identity and registry number into the bytes; PathOfRef unpacks them and stats the
// path again before giving it out. FSSpecs take the same route with a volume number, a parent ID
// and a name, where SpecOf issues the IDs and FSMakeFSSpec resolves them. Both registries last as
// long as the process and are shared by its threads, so a number means nothing in another process.
// The exported functions check their arguments and then run inside Guarded.
constexpr UInt8 kRefMagic[4] = {'H', 'B', 'F', 'R'};
constexpr uint32_t kRefVersion = 1;
constexpr SInt32 kRootDirectory = 2;
constexpr SInt32 kVolumeParent = 1;
// Issued IDs start well above the two fixed ones, 1 and 2, so they can't collide; FSMakeFSSpec
// refuses 3 to 99.
constexpr SInt32 kFirstIssued = 100;
constexpr OSErr kNoSuchVolume = -35;

// Paths by number and numbers by path, numbers counting from `first`.
class Registry {
public:
    explicit Registry(uint64_t first) : first_(first) {}
    uint64_t Number(const std::string& path) {
        std::lock_guard lock(mutex_);
        // The candidate number is used only when the path is new. With first_ 100 and two paths
        // stored, a third gets 102, and asking for it again returns 102 without growing paths_.
        const auto [it, added] = numbers_.try_emplace(path, first_ + paths_.size());
        if (added) paths_.push_back(path);
        return it->second;
    }
    std::optional<std::string> Path(uint64_t number) {
        std::lock_guard lock(mutex_);
        // The lower bound is tested first because the unsigned subtraction would wrap. With first_
        // 100 and two paths, 100 and 101 are found, 99 and 102 are not.
        if (number < first_ || number - first_ >= paths_.size()) return std::nullopt;
        return paths_[number - first_];
    }

private:
    const uint64_t first_;
    std::mutex mutex_;
    // The index is the number minus first_, so entries are only ever appended; removing one would
    // make issued numbers name other paths.
    std::vector<std::string> paths_;
    std::map<std::string, uint64_t> numbers_;
};

Registry& Paths() {
    static framework::Immortal<Registry> registry(1);
    return registry.Get();
}

Registry& Directories() {
    static framework::Immortal<Registry> registry(kFirstIssued);
    return registry.Get();
}

// Lowest byte first whatever the host's order: 258 in four bytes becomes 2, 1, 0, 0. Get reverses
// it.
void Put(UInt8* at, uint64_t v, int count) {
    for (int i = 0; i < count; ++i) at[i] = static_cast<UInt8>((v >> (8 * i)) & 0xFF);
}

uint64_t Get(const UInt8* at, int count) {
    uint64_t v = 0;
    // The cast comes before the shift because a byte would otherwise be promoted to int, too
    // narrow for shifts up to 56.
    for (int i = 0; i < count; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
    return v;
}

std::string NameOf(const std::string& path) {
    if (path == "/") return {};
    return path.substr(path.find_last_of('/') + 1);
}

// Expects an absolute path: "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The root folder of a volume number; "" for none.
std::string VolumeRoot(FSVolumeRefNum vRefNum) {
    // Volume numbers count down from -100: -100 is index 0, -101 is index 1.
    const auto volume = framework::FolderItem::Volume(-100 - static_cast<int64_t>(vRefNum));
    return volume.IsNil() ? std::string() : volume->Path();
}

// Writes a length byte followed by the text, zeroing the rest. The limit is in bytes, not
// characters, and is checked before anything is written.
OSErr SetName(Str63 name, const std::string& text) {
    if (text.size() > 63) return bdNamErr;
    std::memset(name, 0, sizeof(Str63));
    name[0] = static_cast<unsigned char>(text.size());
    std::memcpy(name + 1, text.data(), text.size());
    return noErr;
}

// The FSSpec of an existing item: its volume, its parent's ID, its name.
OSErr SpecOf(const std::string& path, FSSpec* spec) {
    const auto item = framework::FolderItem(path);
    const int vRefNum = item.MacVRefNum();
    if (vRefNum == 0) return fnfErr;
    const std::string root = VolumeRoot(static_cast<FSVolumeRefNum>(vRefNum));
    // Built locally so that the caller's spec stays untouched on failure.
    FSSpec made{};
    made.vRefNum = static_cast<FSVolumeRefNum>(vRefNum);
    if (path == root) {
        made.parID = kVolumeParent;
    } else {
        const std::string parent = ParentOf(path);
        // With root "/", the item "/a" gets parent 2, while "/a/b" gets the number issued for
        // "/a", 100 if it is the first.
        made.parID = parent == root ? kRootDirectory : static_cast<SInt32>(Directories().Number(parent));
    }
    if (const OSErr status = SetName(made.name, NameOf(path)); status != noErr) return status;
    *spec = made;
    return noErr;
}

}  // namespace

namespace platform::carbon {

OSErr MakeRef(const std::string& path, FSRef* ref) {
    struct stat st {};
    // An embedded NUL would make lstat see only the part before it, a different path from the one
    // registered.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return paramErr;
    if (::lstat(path.c_str(), &st) != 0) return fnfErr;
    const std::string normal = framework::FolderItem(path).Path();
    // Layout: magic at 0, version at 4, device at 8, inode at 16, path number at 24. The rest must
    // be zero, since PathOfRef refuses anything else there.
    std::memset(ref->hidden, 0, sizeof ref->hidden);
    std::memcpy(ref->hidden, kRefMagic, 4);
    Put(ref->hidden + 4, kRefVersion, 4);
    Put(ref->hidden + 8, static_cast<uint64_t>(st.st_dev), 8);
    Put(ref->hidden + 16, static_cast<uint64_t>(st.st_ino), 8);
    Put(ref->hidden + 24, Paths().Number(normal), 8);
    return noErr;
}

OSErr PathOfRef(const FSRef* ref, std::string& path) {
    if (ref == nullptr || std::memcmp(ref->hidden, kRefMagic, 4) != 0 || Get(ref->hidden + 4, 4) != kRefVersion) {
        return paramErr;
    }
    for (size_t i = 32; i < sizeof ref->hidden; ++i) {
        if (ref->hidden[i] != 0) return paramErr;
    }
    const auto found = Paths().Path(Get(ref->hidden + 24, 8));
    if (!found) return paramErr;
    struct stat st {};
    // lstat matches the call in MakeRef, so a reference to a link is compared with the link itself
    // and not its target.
    if (::lstat(found->c_str(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != Get(ref->hidden + 8, 8) ||
        static_cast<uint64_t>(st.st_ino) != Get(ref->hidden + 16, 8)) {
        return fnfErr;
    }
    path = *found;
    return noErr;
}

OSStatus SetUniName(HFSUniStr255* out, const std::string& utf8) {
    // A null out counts as success, which lets FSGetCatalogInfo pass on an optional outName
    // unchecked.
    if (out == nullptr) return noErr;
    const CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                                     static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false);
    if (text == nullptr) return paramErr;
    const CFIndex length = CFStringGetLength(text);
    // Must precede the copy, as the record holds 255 units. Characters outside the basic plane
    // take two, so 128 of them make 256 and are refused.
    if (length > 255) {
        CFRelease(text);
        return bdNamErr;
    }
    HFSUniStr255 made{};
    made.length = static_cast<UInt16>(length);
    CFStringGetCharacters(text, CFRangeMake(0, length), made.unicode);
    CFRelease(text);
    *out = made;
    return noErr;
}

}  // namespace platform::carbon

using platform::carbon::Guarded;

extern "C" {

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
    if (path == nullptr || ref == nullptr) return paramErr;
    return Guarded<OSStatus>(paramErr, [&]() -> OSStatus {
        const std::string text(reinterpret_cast<const char*>(path));
        const OSErr status = platform::carbon::MakeRef(framework::FolderItem(text).Path(), ref);
        // Written only on success. A link to a folder yields 0, because lstat doesn't follow it.
        if (status == noErr && isDirectory != nullptr) {
            struct stat st {};
            *isDirectory = ::lstat(text.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
        }
        return status;
    });
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
    if (path == nullptr || maxPathSize == 0) return paramErr;
    return Guarded<OSStatus>(paramErr, [&]() -> OSStatus {
        std::string found;
        if (const OSErr status = platform::carbon::PathOfRef(ref, found); status != noErr) return status;
        // The terminating NUL counts: "/tmp" needs a maxPathSize of at least 5. Nothing is copied
        // when it doesn't fit.
        if (found.size() + 1 > maxPathSize) return pathTooLongErr;
        std::memcpy(path, found.c_str(), found.size() + 1);
        return noErr;
    });
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo*, HFSUniStr255* outName,
                       FSSpec* fsSpec, FSRef* parentRef) {
    // No catalog fields are kept here: only the name, spec and parent.
    if (whichInfo != kFSCatInfoNone) return paramErr;
    return Guarded<OSErr>(paramErr, [&]() -> OSErr {
        std::string path;
        if (const OSErr status = platform::carbon::PathOfRef(ref, path); status != noErr) return status;
        if (const OSStatus status = platform::carbon::SetUniName(outName, NameOf(path)); status != noErr) {
            return static_cast<OSErr>(status);
        }
        if (fsSpec != nullptr) {
            if (const OSErr status = SpecOf(path, fsSpec); status != noErr) return status;
        }
        // The root has no parent, so parentRef is left as it was and the call still succeeds.
        if (parentRef != nullptr && path != "/") {
            if (const OSErr status = platform::carbon::MakeRef(ParentOf(path), parentRef); status != noErr) {
                return status;
            }
        }
        return noErr;
    });
}

OSErr FSMakeFSSpec(FSVolumeRefNum vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
    if (spec == nullptr) return paramErr;
    return Guarded<OSErr>(paramErr, [&]() -> OSErr {
        const std::string root = VolumeRoot(vRefNum);
        if (root.empty()) return kNoSuchVolume;
        const std::string name =
            fileName == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(fileName) + 1, fileName[0]);
        // The name must be a single component; a slash or a dot name would lead out of the folder
        // that dirID names.
        if (name.size() > 63 || name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
            name == "." || name == "..") {
            return bdNamErr;
        }
        std::string folder;
        // Only the volume's root lies under this ID, so it is reached with an empty name and any
        // other name is not found.
        if (dirID == kVolumeParent) {
            if (!name.empty()) return fnfErr;
            return SpecOf(root, spec);
        }
        if (dirID == kRootDirectory) {
            folder = root;
        } else {
            // The range test also keeps a negative dirID from being cast to a huge unsigned
            // number.
            const auto found = dirID >= kFirstIssued ? Directories().Path(static_cast<uint64_t>(dirID)) : std::nullopt;
            // An issued ID is good only together with the volume its folder is on.
            if (!found || framework::FolderItem(*found).MacVRefNum() != vRefNum) return fnfErr;
            folder = *found;
        }
        if (name.empty()) return SpecOf(folder, spec);
        FSSpec made{};
        made.vRefNum = vRefNum;
        made.parID = dirID;
        if (const OSErr status = SetName(made.name, name); status != noErr) return status;
        *spec = made;
        // The spec is already filled in at this point, so fnfErr still leaves the caller a
        // complete spec for an item that doesn't exist yet.
        struct stat st {};
        const std::string child = folder == "/" ? "/" + name : folder + "/" + name;
        return ::lstat(child.c_str(), &st) == 0 ? noErr : fnfErr;
    });
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef* fsRef) {
    return Guarded<CFURLRef>(nullptr, [&]() -> CFURLRef {
        std::string path;
        if (platform::carbon::PathOfRef(fsRef, path) != noErr) return nullptr;
        struct stat st {};
        // The URL is told whether the path is a folder; if lstat fails it is treated as a file.
        const bool folder = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        const CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                         static_cast<CFIndex>(path.size()), kCFStringEncodingUTF8,
                                                         false);
        if (text == nullptr) return nullptr;
        const CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, folder);
        CFRelease(text);
        return url;
    });
}

}  // extern "C"
