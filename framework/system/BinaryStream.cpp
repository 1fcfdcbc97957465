/*
 * Gives one binary read and write interface over three kinds of storage: bytes in memory, a file
 * opened in place, and a replacement file that takes its target's place on closing. Typed calls go
 * down to ReadAt and WriteAt, which work on absolute offsets, and the callers move position_ once
 * those have succeeded. The stream tracks its end in length_ instead of asking the file again.
 * File reads pass through a small cache that writes patch and resizing empties. A created file
 * reaches its target path through Close, which the destructor also calls unless an exception is
 * unwinding.
 */
#include "framework/system/BinaryStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>

#include "framework/core/ByteOrder.h"
#include "framework/core/LargeMemory.h"
#include "framework/core/SystemCalls.h"

namespace framework {

namespace {

// Size of the cache window, and also the point from which a file read goes around the cache.
constexpr size_t kCacheSize = 64 * 1024;

[[noreturn]] void RaiseIO(const std::string& what, const std::string& path, int error) {
    throw IOException("The file \"" + path + "\" could not be " + what + ": " + detail::ErrorText(error), error);
}

// The most bytes a stream in memory may grow to: the machine's memory.
uint64_t MemoryLimit() noexcept { return PhysicalMemory(); }

// Offsets are held as uint64_t but passed to the system as off_t. Keeping them within this limit
// means the casts never turn negative.
constexpr uint64_t kFileLimit = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

}  // namespace

Ref<BinaryStream> BinaryStream::Open(const Ref<FolderItem>& file, bool readWrite) {
    const std::string& path = file->Path();
    detail::FileDescriptor fd;
    struct stat st{};
    const int error = detail::OpenWithoutWaiting(path, readWrite ? O_RDWR : O_RDONLY, FileKinds::Any, fd, st);
    if (error != 0) RaiseIO("opened", path, error);
    return New<BinaryStream>(Key{}, std::move(fd), readWrite, path);
}

// Nothing appears at the target path until the stream is closed. With overwrite off, an existing
// target is reported as EEXIST before a replacement is opened.
Ref<BinaryStream> BinaryStream::Create(const Ref<FolderItem>& file, bool overwrite) {
    const std::string& path = file->Path();
    if (!overwrite && file->Exists()) RaiseIO("created", path, EEXIST);
    detail::ReplacementFile replacement;
    if (const int error = replacement.Open(path); error != 0) RaiseIO("created", path, error);
    return New<BinaryStream>(Key{}, std::move(replacement));
}

BinaryStream::BinaryStream(const String& bytes)
    : memory_(bytes.Bytes()), length_(bytes.LenB()), littleEndian_(kMachineIsLittleEndian) {}

// The length is taken once, here. Later growth by another process is not noticed, because ReadAt
// stops at length_.
BinaryStream::BinaryStream(Key, detail::FileDescriptor fd, bool writable, std::string path)
    : inMemory_(false), fd_(std::move(fd)), path_(std::move(path)), littleEndian_(kMachineIsLittleEndian),
      writable_(writable) {
    struct stat st{};
    if (::fstat(fd_.Get(), &st) == 0) length_ = static_cast<uint64_t>(st.st_size);
}

// path_ is read from replacement_, so replacement_ must be declared before it: members are
// initialised in declaration order. The exception count is stored so that the destructor can tell
// an exception thrown since then from one already in flight.
BinaryStream::BinaryStream(Key, detail::ReplacementFile replacement)
    : inMemory_(false), replacement_(std::move(replacement)), path_(replacement_.TargetPath()),
      littleEndian_(kMachineIsLittleEndian), uncaughtAtCreation_(std::uncaught_exceptions()) {}

// Comparing counts, rather than testing for any exception, matters for a stream created during
// cleanup. Created at count 1 and destroyed at count 1, it is committed; destroyed at count 2, it
// is discarded.
BinaryStream::~BinaryStream() {
    // A created file that is dropped while an exception unwinds is most likely
    // incomplete: it is discarded and the old file stays.
    if (replacement_.IsOpen() && std::uncaught_exceptions() > uncaughtAtCreation_) {
        replacement_.Discard();
        return;
    }
    try {
        Close();
    } catch (const RuntimeException&) {
        // A destructor cannot report; the replacement rule has kept the old file.
    }
}

int BinaryStream::Descriptor() const noexcept { return replacement_.IsOpen() ? replacement_.Fd() : fd_.Get(); }

void BinaryStream::EnsureOpen() const {
    if (closed_) throw IOException("The binary stream for \"" + path_ + "\" is closed");
}

void BinaryStream::EnsureWritable() const {
    EnsureOpen();
    if (!writable_) throw IOException("The binary stream for \"" + path_ + "\" was opened for reading only");
}

// Returns the number of bytes delivered, which is short at the end of the stream: 20 bytes asked
// for at offset 90 of 100 give 10. It leaves position_ alone, so callers must advance it
// themselves.
size_t BinaryStream::ReadAt(uint64_t offset, char* out, size_t count) {
    EnsureOpen();
    if (offset >= length_) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, length_ - offset));
    if (inMemory_) {
        std::memcpy(out, memory_.data() + offset, count);
        return count;
    }
    size_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        // Serve what the window covers, then loop for the rest. A request that straddles the
        // window's end is thus split between cache and file.
        if (at >= cacheOffset_ && at < cacheOffset_ + cache_.size()) {
            const size_t n = std::min<size_t>(count - done, static_cast<size_t>(cacheOffset_ + cache_.size() - at));
            std::memcpy(out + done, cache_.data() + (at - cacheOffset_), n);
            done += n;
            continue;
        }
        // Large remainders go straight to the caller's buffer. Reading 70000 bytes with an empty
        // cache takes this path first; if 65536 arrive, the last 4464 are fetched through the
        // cache.
        if (count - done >= kCacheSize) {
            const ssize_t n = detail::ReadSomeAt(Descriptor(), out + done, count - done, static_cast<off_t>(at));
            if (n < 0) RaiseIO("read", path_, errno);
            // The file ended before length_, for instance because it was cut from outside. Without
            // this break the loop would never finish.
            if (n == 0) break;
            done += static_cast<size_t>(n);
            continue;
        }
        cache_.resize(kCacheSize);
        const ssize_t n = detail::ReadSomeAt(Descriptor(), cache_.data(), kCacheSize, static_cast<off_t>(at));
        if (n < 0) {
            // errno is saved before any further call can change it. The cache must be emptied
            // because it was already resized while cacheOffset_ still names the old window.
            const int error = errno;
            cache_.clear();
            RaiseIO("read", path_, error);
        }
        // Shrink to what was really read, so that the window test never matches bytes the file did
        // not supply.
        cache_.resize(static_cast<size_t>(n));
        cacheOffset_ = at;
        if (n == 0) break;
    }
    return done;
}

uint64_t BinaryStream::Limit() const noexcept {
    return inMemory_ ? std::min<uint64_t>(MemoryLimit(), memory_.max_size()) : kFileLimit;
}

void BinaryStream::CheckPlacement(uint64_t offset, uint64_t size) const {
    // Written so that nothing wraps: offset + size may exceed 64 bits.
    const uint64_t limit = Limit();
    // The first test guards the subtraction in the second. With a limit of 100, offset 90 and size
    // 20 fail because 20 exceeds the 10 left; offset 100 with size 0 passes.
    if (offset > limit || size > limit - offset) {
        const std::string name = path_.empty() ? std::string("in memory") : "for \"" + path_ + "\"";
        throw IOException("The binary stream " + name + " cannot hold " + std::to_string(size) +
                              " bytes at position " + std::to_string(offset) + ": it ends at " +
                              std::to_string(limit) + " bytes at most",
                          EFBIG);
    }
}

namespace {

[[noreturn]] void RaiseNoMemory(uint64_t size) {
    throw IOException("No memory for " + std::to_string(size) + " bytes of binary stream", ENOMEM);
}

// Room for bytes read from a file. A sparse file can be far longer than the
// machine's memory (tmpfs takes one of 2^63 - 1 bytes), so a read of all of it
// fails as a read that cannot be held, before the allocator is asked.
std::string ReadBuffer(uint64_t size) {
    if (size > MemoryLimit()) RaiseNoMemory(size);
    try {
        return std::string(static_cast<size_t>(size), '\0');
    } catch (const std::bad_alloc&) {
        RaiseNoMemory(size);
    } catch (const std::length_error&) {
        RaiseNoMemory(size);
    }
}

}  // namespace

// Turns both ways an allocation can fail into the IOException that callers of a stream expect.
void BinaryStream::ResizeMemory(uint64_t size) {
    try {
        memory_.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        RaiseNoMemory(size);
    } catch (const std::length_error&) {
        RaiseNoMemory(size);
    }
}

// Writing may start beyond the end: 2 bytes at offset 10 of a 4-byte stream make it 12 long. An
// empty write changes nothing, not even the length, but still requires an open, writable stream.
void BinaryStream::WriteAt(uint64_t offset, const char* data, size_t size) {
    EnsureWritable();
    if (size == 0) return;
    CheckPlacement(offset, size);
    if (inMemory_) {
        if (offset + size > memory_.size()) ResizeMemory(offset + size);
        std::memcpy(memory_.data() + offset, data, size);
    } else {
        if (const int error = detail::WriteAllAt(Descriptor(), data, size, static_cast<off_t>(offset)); error != 0) {
            RaiseIO("written", path_, error);
        }
        // Keep the cached bytes what the file now holds.
        const uint64_t from = std::max(offset, cacheOffset_);
        // Only the overlap is patched. With a window covering 0 to 100 and 20 bytes written at 90,
        // the first 10 are copied and the rest stay outside the cache.
        const uint64_t to = std::min(offset + size, cacheOffset_ + cache_.size());
        if (from < to) std::memcpy(cache_.data() + (from - cacheOffset_), data + (from - offset), to - from);
    }
    length_ = std::max(length_, offset + size);
}

// position_ is not moved, so after shortening it may lie past the end. Read then returns an empty
// string, and a write there lengthens the stream again.
void BinaryStream::SetLength(uint64_t length) {
    EnsureWritable();
    CheckPlacement(length, 0);
    if (inMemory_) {
        ResizeMemory(length);
    } else {
        if (Uninterrupted([&] { return ::ftruncate(Descriptor(), static_cast<off_t>(length)); }) != 0) {
            RaiseIO("resized", path_, errno);
        }
        // Stale bytes would otherwise reappear: after cutting the file to 10 bytes and growing it
        // again, the cache would still show the old contents.
        cache_.clear();
    }
    length_ = length;
}

String BinaryStream::Read(size_t count, TextEncoding encoding) {
    // The buffer is sized by what remains, not by count, so a caller may pass a huge count to read
    // to the end. The comparison keeps the subtraction from wrapping when position_ is past the
    // end.
    std::string bytes = ReadBuffer(std::min<uint64_t>(count, length_ > position_ ? length_ - position_ : 0));
    const size_t n = ReadAt(position_, bytes.data(), bytes.size());
    bytes.resize(n);
    position_ += n;
    return String(std::move(bytes), encoding);
}

// Either all count bytes arrive and position_ moves, or it throws and position_ stays, though out
// may be partly filled.
void BinaryStream::ReadExactly(char* out, size_t count) {
    const size_t n = ReadAt(position_, out, count);
    if (n < count) {
        throw IOException("Read past the end of \"" + path_ + "\": " + std::to_string(count) + " bytes wanted at " +
                          std::to_string(position_) + ", " + std::to_string(n) + " there");
    }
    position_ += n;
}

// The byte order is looked up at each call: the bytes 01 02 read as a uint16_t give 513 in
// little-endian order and 258 in big-endian order.
template <class T>
T BinaryStream::ReadValue() {
    char bytes[sizeof(T)];
    ReadExactly(bytes, sizeof bytes);
    return byteorder::Load<T>(bytes, littleEndian_);
}

template <class T>
void BinaryStream::WriteValue(T value) {
    char bytes[sizeof(T)];
    byteorder::Store<T>(bytes, value, littleEndian_);
    WriteAt(position_, bytes, sizeof bytes);
    // Reached only if WriteAt did not throw, so a failed write leaves the position where it was.
    position_ += sizeof bytes;
}

uint8_t BinaryStream::ReadUInt8() { return ReadValue<uint8_t>(); }
int8_t BinaryStream::ReadInt8() { return ReadValue<int8_t>(); }
uint16_t BinaryStream::ReadUInt16() { return ReadValue<uint16_t>(); }
int16_t BinaryStream::ReadInt16() { return ReadValue<int16_t>(); }
uint32_t BinaryStream::ReadUInt32() { return ReadValue<uint32_t>(); }
int32_t BinaryStream::ReadInt32() { return ReadValue<int32_t>(); }
uint64_t BinaryStream::ReadUInt64() { return ReadValue<uint64_t>(); }
int64_t BinaryStream::ReadInt64() { return ReadValue<int64_t>(); }
float BinaryStream::ReadSingle() { return ReadValue<float>(); }
double BinaryStream::ReadDouble() { return ReadValue<double>(); }
// Any nonzero byte counts as true, while WriteBoolean stores just 0 or 1.
bool BinaryStream::ReadBoolean() { return ReadValue<uint8_t>() != 0; }

String BinaryStream::ReadPString(TextEncoding encoding) {
    const uint64_t start = position_;
    const uint8_t length = ReadUInt8();
    std::string bytes(length, '\0');
    try {
        ReadExactly(bytes.data(), length);
    } catch (...) {
        // The length byte has already been consumed here. If it says 5 and only 3 bytes follow,
        // the position goes back to the length byte, so the whole read can be repeated.
        position_ = start;
        throw;
    }
    return String(std::move(bytes), encoding);
}

void BinaryStream::Write(const String& bytes) {
    WriteAt(position_, bytes.Data(), bytes.LenB());
    position_ += bytes.LenB();
}

void BinaryStream::WriteUInt8(uint8_t value) { WriteValue(value); }
void BinaryStream::WriteInt8(int8_t value) { WriteValue(value); }
void BinaryStream::WriteUInt16(uint16_t value) { WriteValue(value); }
void BinaryStream::WriteInt16(int16_t value) { WriteValue(value); }
void BinaryStream::WriteUInt32(uint32_t value) { WriteValue(value); }
void BinaryStream::WriteInt32(int32_t value) { WriteValue(value); }
void BinaryStream::WriteUInt64(uint64_t value) { WriteValue(value); }
void BinaryStream::WriteInt64(int64_t value) { WriteValue(value); }
void BinaryStream::WriteSingle(float value) { WriteValue(value); }
void BinaryStream::WriteDouble(double value) { WriteValue(value); }
void BinaryStream::WriteBoolean(bool value) { WriteValue<uint8_t>(value ? 1 : 0); }

void BinaryStream::WritePString(const String& bytes) {
    // The length is stored in a single byte, so a longer string would be recorded with a truncated
    // length.
    if (bytes.LenB() > 255) {
        throw InvalidArgumentException("A Pascal string holds at most 255 bytes, not " + std::to_string(bytes.LenB()));
    }
    // One write, so that a string that cannot be placed leaves no length byte behind.
    std::string record(1, static_cast<char>(bytes.LenB()));
    record.append(bytes.Data(), bytes.LenB());
    WriteAt(position_, record.data(), record.size());
    position_ += record.size();
}

// Returns the whole stream whatever the position, and does not move it. For a file, the result is
// trimmed if fewer bytes than length_ could be read.
String BinaryStream::Data() {
    if (inMemory_) return String(memory_, Encodings::None);
    std::string bytes = ReadBuffer(length_);
    bytes.resize(ReadAt(0, bytes.data(), bytes.size()));
    return String(std::move(bytes), Encodings::None);
}

void BinaryStream::Flush() {
    EnsureOpen();
    // Writes go straight to the file; nothing is held back.
}

void BinaryStream::Close() {
    if (closed_) return;
    // Set before the work that can fail, so a second Close, including the destructor's, returns at
    // once and does not retry a failed commit or close.
    closed_ = true;
    cache_.clear();
    if (replacement_.IsOpen()) {
        replacement_.Commit();
    } else if (!inMemory_) {
        if (const int error = fd_.Close(); error != 0) RaiseIO("closed", path_, error);
    }
}

}  // namespace framework
