// Alias records, in this system's own little-endian format:
//
//   "HBAL", version (16 bits, 1), reserved (16 bits), record size (32),
//   device (64), inode (64), absolute path, name, volume (its root folder),
//   path relative to the base folder ("" without a base): each a 32-bit
//   length and its bytes.
//
// Every length is checked against the record before use; anything else is
// paramErr. Resolution is CF's file-reference resolution, which bookmarks
// share, without accepting a replacement (a caller falls back on the
// recorded path itself).
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "framework/system/FolderItem.h"
#include "platform/carbon/Internal.h"
#include "platform/cf/FileReferences.h"

namespace {

using platform::cf::ByteReader;
using platform::cf::ByteWriter;
using platform::cf::FileReference;

// Four characters with no terminating NUL, so each use passes the length 4 explicitly.
constexpr char kAliasMagic[4] = {'H', 'B', 'A', 'L'};
constexpr uint16_t kAliasVersion = 1;
constexpr size_t kMaxText = 1 << 16;
// Where the record size sits: 4 bytes of magic, 2 of version and 2 reserved come before it.
constexpr size_t kSizeOffset = 8;

// A record in memory. The path and the base-relative path live in the reference; name and volume
// are only reported by FSCopyAliasInfo and play no part in resolution.
struct Alias {
    FileReference reference;
    std::string name;
    std::string volume;
};

// Reads the fields in exactly the order Serialise writes them, so a change to one needs the same
// change in the other, and a new version number.
std::optional<Alias> Parse(AliasHandle handle) {
    const auto bytes = platform::carbon::BytesOf(reinterpret_cast<Handle>(handle));
    if (!bytes) return std::nullopt;
    ByteReader in(reinterpret_cast<const uint8_t*>(bytes->data), bytes->size);
    if (in.Bytes(4) != std::string(kAliasMagic, 4) || in.U16() != kAliasVersion) return std::nullopt;
    (void)in.U16();
    // The recorded size must equal the handle's own, so a shortened or padded record is refused.
    if (in.U32() != bytes->size) return std::nullopt;
    Alias alias;
    alias.reference.device = in.U64();
    alias.reference.inode = in.U64();
    alias.reference.path = in.Text(kMaxText);
    alias.name = in.Text(kMaxText);
    alias.volume = in.Text(kMaxText);
    alias.reference.relative = in.Text(kMaxText);
    // Bytes left over are refused, and the path must be absolute. The other three texts may be
    // empty.
    if (!in.AtEnd() || alias.reference.path.empty() || alias.reference.path[0] != '/') return std::nullopt;
    // A NUL inside a path would cut it short once passed on as a C string, and so name another
    // file.
    for (const std::string* text : {&alias.reference.path, &alias.name, &alias.volume, &alias.reference.relative}) {
        if (text->find('\0') != std::string::npos) return std::nullopt;
    }
    return alias;
}

std::string Serialise(const Alias& alias) {
    ByteWriter out;
    out.Bytes(std::string_view(kAliasMagic, 4));
    out.U16(kAliasVersion);
    out.U16(0);
    // Holds the place of the size, which is known only after the texts are written.
    out.U32(0);
    out.U64(alias.reference.device);
    out.U64(alias.reference.inode);
    out.Text(alias.reference.path);
    out.Text(alias.name);
    out.Text(alias.volume);
    out.Text(alias.reference.relative);
    // With path "/a/b", name "b", volume "/" and no relative path, the fixed fields and four
    // lengths take 44 bytes and the texts 6, so 50 is stored.
    out.PatchU32(kSizeOffset, static_cast<uint32_t>(out.Size()));
    return out.Result();
}

// The folder a relative alias is made against: the base itself when it is a
// folder, else the folder that holds it. "" without a base.
OSErr BaseFolder(const FSRef* fromFile, std::string& folder) {
    folder.clear();
    if (fromFile == nullptr) return noErr;
    std::string path;
    if (const OSErr status = platform::carbon::PathOfRef(fromFile, path); status != noErr) return status;
    struct stat st {};
    // lstat does not follow links, so a link to a folder counts as an item and its parent becomes
    // the base. An item that cannot be examined is treated the same way.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        folder = path;
    } else {
        const size_t slash = path.find_last_of('/');
        // "/a/b" gives "/a". For "/a" the slash is at 0 and the cut would leave "", which means no
        // base, so "/" is given instead.
        folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return noErr;
}

}  // namespace

using platform::carbon::Guarded;

extern "C" {

// The output is cleared before any work, so a failure leaves a null handle. On success the caller
// owns the new handle.
OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* inAlias) {
    if (inAlias == nullptr) return paramErr;
    *inAlias = nullptr;
    return Guarded<OSErr>(paramErr, [&]() -> OSErr {
        std::string path;
        if (const OSErr status = platform::carbon::PathOfRef(target, path); status != noErr) return status;
        std::string base;
        // Unlike in resolution, a base that was given but cannot be found fails the call.
        if (const OSErr status = BaseFolder(fromFile, base); status != noErr) return status;
        auto reference = platform::cf::MakeFileReference(path, base);
        if (!reference) return fnfErr;
        Alias alias{std::move(*reference), {}, {}};
        // The path has been moved into the alias by now, so it is read from there.
        const auto item = framework::FolderItem(alias.reference.path);
        alias.name = item.Name().ToUTF8();
        // Turns a volume reference number back into an index: -100 gives 0 and -101 gives 1.
        const auto volume = framework::FolderItem::Volume(-100 - static_cast<int64_t>(item.MacVRefNum()));
        // Without a volume the text stays empty, and the alias is still made.
        if (!volume.IsNil()) alias.volume = volume->Path();
        const Handle made = platform::carbon::NewHandleWith(Serialise(alias));
        if (made == nullptr) return memFullErr;
        *inAlias = reinterpret_cast<AliasHandle>(made);
        return noErr;
    });
}

// The mount flags are ignored.
OSErr FSResolveAliasWithMountFlags(const FSRef* fromFile, AliasHandle inAlias, FSRef* target, Boolean* wasChanged,
                                   unsigned long) {
    if (target == nullptr) return paramErr;
    return Guarded<OSErr>(paramErr, [&]() -> OSErr {
        const auto alias = Parse(inAlias);
        if (!alias) return paramErr;
        std::string base;
        // A base that cannot be used is not an error: resolution goes on without one, and the
        // recorded path can still match.
        if (fromFile != nullptr && BaseFolder(fromFile, base) != noErr) base.clear();
        const auto found =
            platform::cf::ResolveFileReference(alias->reference, base, platform::cf::Replacement::Refuse);
        if (!found) return fnfErr;
        // The record is never rewritten here.
        if (wasChanged != nullptr) *wasChanged = 0;
        return platform::carbon::MakeRef(found->path, target);
    });
}

OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged) {
    return FSResolveAliasWithMountFlags(fromFile, alias, target, wasChanged, 0);
}

// Answers from the record alone without resolving it, so the path is the one stored when the alias
// was made. Each early return leaves the later outputs untouched.
OSStatus FSCopyAliasInfo(AliasHandle inAlias, HFSUniStr255* targetName, HFSUniStr255* volumeName,
                         CFStringRef* pathString, FSAliasInfoBitmap* whichInfo, FSAliasInfo* info) {
    return Guarded<OSStatus>(paramErr, [&]() -> OSStatus {
        const auto alias = Parse(inAlias);
        if (!alias) return paramErr;
        if (const OSStatus status = platform::carbon::SetUniName(targetName, alias->name); status != noErr) return status;
        // The record keeps the volume's root folder, while callers get its last part:
        // "/media/Disk" gives "Disk". The root stays "/", since cutting after its slash would
        // leave nothing. An empty volume stays empty, because npos + 1 wraps to 0.
        const std::string volume =
            alias->volume == "/" ? std::string("/") : alias->volume.substr(alias->volume.find_last_of('/') + 1);
        if (const OSStatus status = platform::carbon::SetUniName(volumeName, volume); status != noErr) return status;
        // None of the information record's fields (dates, Finder types, IDs)
        // is kept.
        if (whichInfo != nullptr) *whichInfo = 0;
        if (info != nullptr) std::memset(info, 0, sizeof *info);
        // The caller must release this string.
        if (pathString != nullptr) {
            *pathString = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(alias->reference.path.data()),
                                                  static_cast<CFIndex>(alias->reference.path.size()),
                                                  kCFStringEncodingUTF8, false);
        }
        return noErr;
    });
}

// Gives the handle's size in bytes without parsing it, so a size above 0 does not mean the record
// is valid.
Size GetAliasSize(AliasHandle alias) {
    const auto bytes = platform::carbon::BytesOf(reinterpret_cast<Handle>(alias));
    return bytes ? static_cast<Size>(bytes->size) : 0;
}

}  // extern "C"
