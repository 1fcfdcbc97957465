// Byte buffers of the framework.
//
// `framework::MemoryBlock` is the classic buffer: resizable, read and written
// at byte offsets as typed values in a chosen byte order, every access checked
// against its size. Made from a raw pointer without a size, it is a view that
// the platform wrappers use to walk memory the platform owns: such a view has
// no size (Size() is -1) and its accesses are not checked.
//
// `framework::core::MemoryBlock` and `framework::core::MutableMemoryBlock`
// are the value-like buffers of the newer core library: an immutable block
// and its editable kind, which the block cipher works on.
//
// All three are framework objects: make them with New<> and pass them as Ref.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/ByteOrder.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {

class MemoryBlock : public Object {
public:
    // The Size of a view over a raw pointer that carries no size.
    static constexpr int64_t kNoSize = -1;

    // A block of `size` zero bytes; a negative size raises InvalidArgumentException.
    explicit MemoryBlock(int64_t size = 0);
    // A block holding a copy of the bytes.
    explicit MemoryBlock(std::span<const uint8_t> bytes);

    // A block holding the string's bytes as stored, without conversion.
    static Ref<MemoryBlock> FromString(const String& s);
    // A view over memory owned elsewhere, without a size and without checks;
    // Nil for a null pointer. The memory must outlive every access.
    static Ref<MemoryBlock> FromPtr(void* address);
    // A view over `size` bytes owned elsewhere, checked against that size.
    static Ref<MemoryBlock> FromPtr(void* address, int64_t size);

    // The byte count, or kNoSize for a view without a size.
    int64_t Size() const noexcept { return size_; }
    bool HasSize() const noexcept { return size_ != kNoSize; }
    // Changes the size of an owned block, keeping its bytes and zero-filling
    // the growth. Views cannot be resized (UnsupportedOperationException).
    void SetSize(int64_t size);
    // Address of the first byte, valid until the block is resized or freed.
    uint8_t* Data() noexcept { return data_; }
    const uint8_t* Data() const noexcept { return data_; }
    // The bytes; a view without a size raises UnsupportedOperationException.
    std::span<uint8_t> Bytes();
    std::span<const uint8_t> Bytes() const;

    // Byte order of the typed accessors; the machine's order at first.
    bool LittleEndian() const noexcept { return littleEndian_; }
    void SetLittleEndian(bool littleEndian) noexcept { littleEndian_ = littleEndian; }

    // --- typed values at byte offsets ---
    uint8_t Byte(int64_t offset) const { return Get<uint8_t>(offset); }
    void SetByte(int64_t offset, uint8_t v) { Put(offset, v); }
    int8_t Int8Value(int64_t offset) const { return Get<int8_t>(offset); }
    void SetInt8Value(int64_t offset, int8_t v) { Put(offset, v); }
    uint8_t UInt8Value(int64_t offset) const { return Get<uint8_t>(offset); }
    void SetUInt8Value(int64_t offset, uint8_t v) { Put(offset, v); }
    int16_t Int16Value(int64_t offset) const { return Get<int16_t>(offset); }
    void SetInt16Value(int64_t offset, int16_t v) { Put(offset, v); }
    uint16_t UInt16Value(int64_t offset) const { return Get<uint16_t>(offset); }
    void SetUInt16Value(int64_t offset, uint16_t v) { Put(offset, v); }
    int32_t Int32Value(int64_t offset) const { return Get<int32_t>(offset); }
    void SetInt32Value(int64_t offset, int32_t v) { Put(offset, v); }
    uint32_t UInt32Value(int64_t offset) const { return Get<uint32_t>(offset); }
    void SetUInt32Value(int64_t offset, uint32_t v) { Put(offset, v); }
    int64_t Int64Value(int64_t offset) const { return Get<int64_t>(offset); }
    void SetInt64Value(int64_t offset, int64_t v) { Put(offset, v); }
    uint64_t UInt64Value(int64_t offset) const { return Get<uint64_t>(offset); }
    void SetUInt64Value(int64_t offset, uint64_t v) { Put(offset, v); }
    float SingleValue(int64_t offset) const { return Get<float>(offset); }
    void SetSingleValue(int64_t offset, float v) { Put(offset, v); }
    double DoubleValue(int64_t offset) const { return Get<double>(offset); }
    void SetDoubleValue(int64_t offset, double v) { Put(offset, v); }
    void* PtrValue(int64_t offset) const { return Get<void*>(offset); }
    void SetPtrValue(int64_t offset, void* v) { Put(offset, v); }
    // The classic short names.
    int16_t Short(int64_t offset) const { return Int16Value(offset); }
    void SetShort(int64_t offset, int16_t v) { SetInt16Value(offset, v); }
    uint16_t UShort(int64_t offset) const { return UInt16Value(offset); }
    void SetUShort(int64_t offset, uint16_t v) { SetUInt16Value(offset, v); }
    int32_t Long(int64_t offset) const { return Int32Value(offset); }
    void SetLong(int64_t offset, int32_t v) { SetInt32Value(offset, v); }

    // --- text ---
    // `length` bytes at `offset` as a string of the given encoding (none: bytes).
    String StringValue(int64_t offset, int64_t length, TextEncoding encoding = Encodings::None) const;
    // Writes the value's bytes into the `length` bytes at `offset`, zero-filling
    // the rest; a value longer than `length` raises OutOfBoundsException.
    void SetStringValue(int64_t offset, int64_t length, const String& value);
    // The bytes from `offset` up to the first zero byte (or the end of the block).
    String CString(int64_t offset, TextEncoding encoding = Encodings::None) const;
    // The value's bytes followed by a zero byte.
    void SetCString(int64_t offset, const String& value);
    // A length byte and that many bytes.
    String PString(int64_t offset, TextEncoding encoding = Encodings::None) const;
    // Writes a length byte and the bytes; more than 255 bytes raise OutOfBoundsException.
    void SetPString(int64_t offset, const String& value);
    // All bytes as a string without an encoding.
    String ToString() const;

    // --- parts, as new owned blocks ---
    Ref<MemoryBlock> Left(int64_t count) const;
    Ref<MemoryBlock> Right(int64_t count) const;
    Ref<MemoryBlock> Mid(int64_t offset) const;
    Ref<MemoryBlock> Mid(int64_t offset, int64_t length) const;

    // Same size and bytes (views without a size are never equal).
    bool Equals(const MemoryBlock& other) const noexcept;

private:
    struct ViewTag {};

public:
    // For FromPtr only: the tag cannot be named outside the class.
    MemoryBlock(ViewTag, uint8_t* address, int64_t size) noexcept;

private:
    // Raises OutOfBoundsException unless [offset, offset + count) lies inside.
    void Check(int64_t offset, int64_t count) const;
    template <class T>
    T Get(int64_t offset) const {
        Check(offset, sizeof(T));
        return byteorder::Load<T>(data_ + offset, littleEndian_);
    }
    template <class T>
    void Put(int64_t offset, T v) {
        Check(offset, sizeof(T));
        byteorder::Store<T>(data_ + offset, v, littleEndian_);
    }

    std::vector<uint8_t> owned_;
    uint8_t* data_ = nullptr;
    int64_t size_ = 0;
    bool view_ = false;
    bool littleEndian_ = kMachineIsLittleEndian;
};

namespace core {

// An immutable byte buffer. The byte-order flag only changes how typed values
// are read. The bytes live in a std::string so that they can move to and from
// a framework String without a copy.
class MemoryBlock : public Object {
public:
    // `size` zero bytes.
    explicit MemoryBlock(size_t size = 0) : bytes_(size, '\0') {}
    // A copy of the bytes.
    explicit MemoryBlock(std::span<const uint8_t> bytes)
        : bytes_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}
    MemoryBlock(const void* bytes, size_t size) : bytes_(static_cast<const char*>(bytes), size) {}
    // Takes the bytes over.
    explicit MemoryBlock(std::string&& bytes) noexcept : bytes_(std::move(bytes)) {}

    // The string's bytes as stored, without conversion.
    static Ref<MemoryBlock> FromString(const String& s);

    size_t Size() const noexcept { return bytes_.size(); }
    const uint8_t* Data() const noexcept { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
    std::span<const uint8_t> Bytes() const noexcept { return {Data(), Size()}; }

    bool LittleEndian() const noexcept { return littleEndian_; }
    void SetLittleEndian(bool littleEndian) noexcept { littleEndian_ = littleEndian; }

    uint8_t Byte(size_t offset) const { return Get<uint8_t>(offset); }
    int8_t Int8Value(size_t offset) const { return Get<int8_t>(offset); }
    uint8_t UInt8Value(size_t offset) const { return Get<uint8_t>(offset); }
    int16_t Int16Value(size_t offset) const { return Get<int16_t>(offset); }
    uint16_t UInt16Value(size_t offset) const { return Get<uint16_t>(offset); }
    int32_t Int32Value(size_t offset) const { return Get<int32_t>(offset); }
    uint32_t UInt32Value(size_t offset) const { return Get<uint32_t>(offset); }
    int64_t Int64Value(size_t offset) const { return Get<int64_t>(offset); }
    uint64_t UInt64Value(size_t offset) const { return Get<uint64_t>(offset); }
    float SingleValue(size_t offset) const { return Get<float>(offset); }
    double DoubleValue(size_t offset) const { return Get<double>(offset); }
    void* PtrValue(size_t offset) const { return Get<void*>(offset); }

    // `length` bytes at `offset` as a string of the given encoding (none: bytes).
    String StringValue(size_t offset, size_t length, TextEncoding encoding = Encodings::None) const;
    // All bytes as a string without an encoding.
    String ToString() const { return String(bytes_, Encodings::None); }

    // Parts as new immutable blocks; a range past the end raises OutOfBoundsException.
    Ref<MemoryBlock> Left(size_t count) const;
    Ref<MemoryBlock> Right(size_t count) const;
    Ref<MemoryBlock> Mid(size_t offset) const;
    Ref<MemoryBlock> Mid(size_t offset, size_t length) const;

    bool Equals(const MemoryBlock& other) const noexcept { return bytes_ == other.bytes_; }
    friend bool operator==(const MemoryBlock& a, const MemoryBlock& b) noexcept { return a.Equals(b); }

    // Raises OutOfBoundsException unless [offset, offset + count) lies inside.
    void Check(size_t offset, size_t count) const;

protected:
    template <class T>
    T Get(size_t offset) const {
        Check(offset, sizeof(T));
        return byteorder::Load<T>(bytes_.data() + offset, littleEndian_);
    }
    template <class T>
    void Put(size_t offset, T v) {
        Check(offset, sizeof(T));
        byteorder::Store<T>(bytes_.data() + offset, v, littleEndian_);
    }

    std::string bytes_;
    bool littleEndian_ = kMachineIsLittleEndian;
};

// The editable kind: typed writes, resizing, and splicing of other blocks.
class MutableMemoryBlock : public MemoryBlock {
public:
    using MemoryBlock::MemoryBlock;

    static Ref<MutableMemoryBlock> FromString(const String& s);

    using MemoryBlock::Data;
    uint8_t* Data() noexcept { return reinterpret_cast<uint8_t*>(bytes_.data()); }
    using MemoryBlock::Bytes;
    std::span<uint8_t> Bytes() noexcept { return {Data(), Size()}; }
    // Moves the bytes out, leaving the block empty.
    std::string TakeBytes() noexcept { return std::exchange(bytes_, std::string()); }
    // Room for `size` bytes without moving them again.
    void Reserve(size_t size) { bytes_.reserve(size); }

    // Keeps the bytes and zero-fills the growth.
    void SetSize(size_t size) { bytes_.resize(size, '\0'); }

    void SetByte(size_t offset, uint8_t v) { Put(offset, v); }
    void SetInt8Value(size_t offset, int8_t v) { Put(offset, v); }
    void SetUInt8Value(size_t offset, uint8_t v) { Put(offset, v); }
    void SetInt16Value(size_t offset, int16_t v) { Put(offset, v); }
    void SetUInt16Value(size_t offset, uint16_t v) { Put(offset, v); }
    void SetInt32Value(size_t offset, int32_t v) { Put(offset, v); }
    void SetUInt32Value(size_t offset, uint32_t v) { Put(offset, v); }
    void SetInt64Value(size_t offset, int64_t v) { Put(offset, v); }
    void SetUInt64Value(size_t offset, uint64_t v) { Put(offset, v); }
    void SetSingleValue(size_t offset, float v) { Put(offset, v); }
    void SetDoubleValue(size_t offset, double v) { Put(offset, v); }
    void SetPtrValue(size_t offset, void* v) { Put(offset, v); }

    // Overwrites the first `count` bytes with the first `count` bytes of `source`.
    void SetLeft(size_t count, const MemoryBlock& source);
    // Overwrites the last `count` bytes with the last `count` bytes of `source`.
    void SetRight(size_t count, const MemoryBlock& source);
    // Overwrites the bytes from `offset` on with all of `source`.
    void SetMid(size_t offset, const MemoryBlock& source);

    void Append(std::span<const uint8_t> bytes);
    void Append(const MemoryBlock& other) { Append(other.Bytes()); }
    void Insert(size_t offset, std::span<const uint8_t> bytes);
    void Insert(size_t offset, const MemoryBlock& other) { Insert(offset, other.Bytes()); }
    // Deletes `count` bytes at `offset`, closing the gap.
    void Remove(size_t offset, size_t count);
};

}  // namespace core
}  // namespace framework
