// Persistent references to files, shared by the URL bookmarks of this library
// and the Carbon library's alias records: what a reference records of an item
// (its absolute path, device and inode, optionally its path relative to a
// base folder), how such a reference is found again after the item moved,
// and the little-endian byte reading and writing of both record formats.
// These few names are exported (they are not part of the CF API) so that the
// Carbon library resolves aliases with the same code.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#define HOSTBIND_CF_SHARED __attribute__((visibility("default")))

namespace platform::cf {

struct FileReference {
    std::string path;      // absolute, as it was when the reference was made
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string relative;  // from the base folder, "" when made without one
};

// The reference of the item at an absolute path (the item itself, a link is
// not followed), relative to `baseFolder` when that is not empty. nullopt
// with errno set when the item cannot be examined.
HOSTBIND_CF_SHARED std::optional<FileReference> MakeFileReference(const std::string& path,
                                                                  const std::string& baseFolder);

struct Resolution {
    std::string path;    // where the item is now
    bool stale = false;  // found elsewhere than recorded, or replaced
};

enum class Replacement { Refuse, Accept };

// Finds the item again: at the base folder plus the relative path, then at
// the recorded path, when device and inode still match there; then that
// device and inode in the folder that held it (renamed: stale). With
// Replacement::Accept, whatever is at one of those paths now (replaced:
// stale). nullopt when nothing is found.
HOSTBIND_CF_SHARED std::optional<Resolution> ResolveFileReference(const FileReference& reference,
                                                                  const std::string& baseFolder,
                                                                  Replacement replacement);

// Little-endian fields in a byte string.
class HOSTBIND_CF_SHARED ByteWriter {
public:
    void U16(uint16_t v) { Put(v, 2); }
    void U32(uint32_t v) { Put(v, 4); }
    void U64(uint64_t v) { Put(v, 8); }
    void Bytes(std::string_view bytes) { out_.append(bytes); }
    // A 32-bit length, then the bytes.
    void Text(std::string_view text);
    // Overwrites a 32-bit field written before (a size known only at the end).
    void PatchU32(size_t offset, uint32_t v);
    size_t Size() const noexcept { return out_.size(); }
    const std::string& Result() const noexcept { return out_; }

private:
    void Put(uint64_t v, int count);
    std::string out_;
};

// Reads fields; every read is checked against the end: after a read past it
// (or a length running past it) Ok() is false and every value is zero.
class HOSTBIND_CF_SHARED ByteReader {
public:
    ByteReader(const uint8_t* bytes, size_t size) noexcept : bytes_(bytes), size_(size) {}
    uint16_t U16() noexcept { return static_cast<uint16_t>(Get(2)); }
    uint32_t U32() noexcept { return static_cast<uint32_t>(Get(4)); }
    uint64_t U64() noexcept { return Get(8); }
    // `count` raw bytes.
    std::string Bytes(size_t count);
    // A 32-bit length, then that many bytes (at most `limit`).
    std::string Text(size_t limit);
    bool Ok() const noexcept { return ok_; }
    bool AtEnd() const noexcept { return ok_ && offset_ == size_; }
    size_t Offset() const noexcept { return offset_; }

private:
    uint64_t Get(int count) noexcept;
    const uint8_t* bytes_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

}  // namespace platform::cf
