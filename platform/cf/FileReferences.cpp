/*
 * Records a file by path, device and inode, finds it again after a move or rename, and provides
 * the little-endian fields such records are stored in. MakeFileReference takes the identity with
 * lstat; ResolveFileReference looks for it at the known paths, then in their folders, and only
 * then considers a replacement. The byte writer and reader keep their own state, and fields must
 * be read in the order they were written.
 */
#include "platform/cf/FileReferences.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>

namespace platform::cf {

namespace {

// An inode number is unique only within its device, so both must match. An empty path matches
// nothing, which lets callers pass a location they could not build.
bool Same(const std::string& path, const FileReference& reference) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == reference.device &&
           static_cast<uint64_t>(st.st_ino) == reference.inode;
}

bool Present(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` with the reference's device and inode ("" when none):
// the item renamed in place.
std::string FindInFolder(const std::string& folder, const FileReference& reference) {
    if (folder.empty()) return {};
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return {};
    while (const dirent* entry = ::readdir(dir.get())) {
        // The inode in the directory entry is a cheap filter that spares an lstat for each name;
        // Same then confirms the device too.
        if (static_cast<uint64_t>(entry->d_ino) != reference.inode) continue;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string candidate = folder == "/" ? "/" + name : folder + "/" + name;
        if (Same(candidate, reference)) return candidate;
    }
    return {};
}

std::string FolderOf(const std::string& path) {
    if (path.empty()) return {};
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? std::string("/") : parent;
}

}  // namespace

std::optional<FileReference> MakeFileReference(const std::string& path, const std::string& baseFolder) {
    struct stat st {};
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return std::nullopt;
    }
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    FileReference reference;
    reference.path = std::filesystem::path(path).lexically_normal().string();
    // lexically_normal keeps a final slash: "/a/b/../c/" becomes "/a/c/". Left there, FolderOf
    // would answer "/a/c", the item itself, instead of "/a".
    if (reference.path.size() > 1 && reference.path.back() == '/') reference.path.pop_back();
    reference.device = static_cast<uint64_t>(st.st_dev);
    reference.inode = static_cast<uint64_t>(st.st_ino);
    if (!baseFolder.empty()) {
        // Item "/a/b/c.txt" with base "/a/d" gives "../b/c.txt"; resolved later against base
        // "/v/d" that leads to "/v/b/c.txt".
        reference.relative =
            std::filesystem::path(reference.path).lexically_relative(std::filesystem::path(baseFolder).lexically_normal())
                .string();
    }
    return reference;
}

std::optional<Resolution> ResolveFileReference(const FileReference& reference, const std::string& baseFolder,
                                               Replacement replacement) {
    std::string fromBase;
    if (!baseFolder.empty() && !reference.relative.empty()) {
        fromBase = (std::filesystem::path(baseFolder) / reference.relative).lexically_normal().string();
        // An item that is the base itself has the relative path ".", which normalises to "/a/d/"
        // with a final slash.
        if (fromBase.size() > 1 && fromBase.back() == '/') fromBase.pop_back();
    }
    // A match here is not stale, even when the base has moved and the absolute path differs from
    // the recorded one.
    if (Same(fromBase, reference)) return Resolution{fromBase, false};
    if (Same(reference.path, reference)) return Resolution{reference.path, false};
    for (const std::string* place : std::initializer_list<const std::string*>{&fromBase, &reference.path}) {
        std::string renamed = FindInFolder(FolderOf(*place), reference);
        if (!renamed.empty()) return Resolution{std::move(renamed), true};
    }
    // Comes after the folder search so that the original wins: if a.txt was renamed to b.txt and a
    // new a.txt saved, the answer is still b.txt.
    if (replacement == Replacement::Accept) {
        for (const std::string* place : std::initializer_list<const std::string*>{&fromBase, &reference.path}) {
            if (Present(*place)) return Resolution{*place, true};
        }
    }
    return std::nullopt;
}

void ByteWriter::Put(uint64_t v, int count) {
    // Lowest byte first: 0x1234 with a count of 2 appends 34 12.
    for (int i = 0; i < count; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void ByteWriter::Text(std::string_view text) {
    U32(static_cast<uint32_t>(text.size()));
    out_.append(text);
}

void ByteWriter::PatchU32(size_t offset, uint32_t v) {
    // Never grows the buffer; bytes that would fall past its end are dropped.
    for (int i = 0; i < 4 && offset + i < out_.size(); ++i) out_[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint64_t ByteReader::Get(int count) noexcept {
    // offset_ never exceeds size_, so the subtraction cannot wrap. A failure sticks: later reads
    // fail too, and the offset stays put.
    if (!ok_ || size_ - offset_ < static_cast<size_t>(count)) {
        ok_ = false;
        return 0;
    }
    uint64_t v = 0;
    // Widened before the shift, because shifting an int by 32 or more is undefined.
    for (int i = 0; i < count; ++i) v |= static_cast<uint64_t>(bytes_[offset_ + i]) << (8 * i);
    offset_ += static_cast<size_t>(count);
    return v;
}

std::string ByteReader::Bytes(size_t count) {
    if (!ok_ || size_ - offset_ < count) {
        ok_ = false;
        return {};
    }
    std::string out(reinterpret_cast<const char*>(bytes_ + offset_), count);
    offset_ += count;
    return out;
}

std::string ByteReader::Text(size_t limit) {
    const uint32_t length = U32();
    // A failed U32 gives length 0 but has already cleared ok_, so both failures end in the empty
    // string.
    if (length > limit) ok_ = false;
    return ok_ ? Bytes(length) : std::string();
}

}  // namespace platform::cf
