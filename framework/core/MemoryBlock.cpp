/*
 * Implements byte blocks of two families. The first block class works through data_ and size_,
 * which describe either its own buffer in owned_ or, for a view, memory that belongs to someone
 * else; its offsets are signed. The classes in core keep their bytes in bytes_ and use unsigned
 * offsets, and the mutable one adds the edits. In both, methods call Check to refuse a bad range
 * before bytes are touched, but a block without a size lets any range through. Left, Right and Mid
 * return copies.
 */
#include "framework/core/MemoryBlock.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace framework {

namespace {

// A whole number of up to 128 bits as decimal text (std::to_string stops
// at 64).
std::string DecimalText(__int128 value) {
    const bool negative = value < 0;
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(value) : value;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return negative ? "-" + digits : digits;
}

// The message of a refused range. The caller's offset and count may be any
// 64-bit values, signed or not, so the end is computed in 128 bits: in 64 it
// could overflow (undefined) and name an end on the wrong side of zero.
std::string RangeText(__int128 offset, __int128 count, int64_t size) {
    return "Bytes " + DecimalText(offset) + " to " + DecimalText(offset + count) + " lie outside a MemoryBlock of " +
           std::to_string(size) + " bytes";
}

}  // namespace

// --- framework::MemoryBlock ---

MemoryBlock::MemoryBlock(int64_t size) {
    if (size < 0) throw InvalidArgumentException("A MemoryBlock cannot have a negative size");
    owned_.resize(static_cast<size_t>(size));
    data_ = owned_.data();
    size_ = size;
}

MemoryBlock::MemoryBlock(std::span<const uint8_t> bytes)
    : owned_(bytes.begin(), bytes.end()), data_(owned_.data()), size_(static_cast<int64_t>(bytes.size())) {}

// owned_ stays empty: the memory belongs to the caller and has to outlive the block.
MemoryBlock::MemoryBlock(ViewTag, uint8_t* address, int64_t size) noexcept
    : data_(address), size_(size), view_(true) {}

Ref<MemoryBlock> MemoryBlock::FromString(const String& s) {
    const auto& b = s.Bytes();
    return New<MemoryBlock>(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

Ref<MemoryBlock> MemoryBlock::FromPtr(void* address) {
    if (!address) return nullptr;
    return New<MemoryBlock>(ViewTag{}, static_cast<uint8_t*>(address), kNoSize);
}

Ref<MemoryBlock> MemoryBlock::FromPtr(void* address, int64_t size) {
    if (size < 0) throw InvalidArgumentException("A MemoryBlock cannot have a negative size");
    // A null address is accepted with size 0 and gives an empty view, where the overload without a
    // size returns Nil.
    if (!address && size > 0) throw NilObjectException("A MemoryBlock view of bytes needs an address");
    return New<MemoryBlock>(ViewTag{}, static_cast<uint8_t*>(address), size);
}

void MemoryBlock::SetSize(int64_t size) {
    if (view_) throw UnsupportedOperationException("A MemoryBlock over memory owned elsewhere cannot be resized");
    if (size < 0) throw InvalidArgumentException("A MemoryBlock cannot have a negative size");
    owned_.resize(static_cast<size_t>(size));
    // Resizing may move the buffer, so data_ is taken again, and spans handed out by Bytes()
    // before may no longer be valid.
    data_ = owned_.data();
    size_ = size;
}

std::span<uint8_t> MemoryBlock::Bytes() {
    if (!HasSize()) throw UnsupportedOperationException("A MemoryBlock without a size has no byte range");
    return {data_, static_cast<size_t>(size_)};
}

std::span<const uint8_t> MemoryBlock::Bytes() const {
    if (!HasSize()) throw UnsupportedOperationException("A MemoryBlock without a size has no byte range");
    return {data_, static_cast<size_t>(size_)};
}

void MemoryBlock::Check(int64_t offset, int64_t count) const {
    if (!HasSize()) return;  // a view of platform memory: the caller knows its layout
    // Written as a subtraction because offset + count could overflow; offset has been tested
    // against size_ by then. In 10 bytes, offset 8 takes a count of 2 but not 3, and offset 10
    // takes a count of 0.
    if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset)
        throw OutOfBoundsException(RangeText(offset, count, size_));
}

String MemoryBlock::StringValue(int64_t offset, int64_t length, TextEncoding encoding) const {
    Check(offset, length);
    // A negative length gets this far only in a block without a size, and reads as empty.
    if (length <= 0) return String(std::string(), encoding);
    return String(std::string(reinterpret_cast<const char*>(data_ + offset), static_cast<size_t>(length)), encoding);
}

void MemoryBlock::SetStringValue(int64_t offset, int64_t length, const String& value) {
    Check(offset, length);
    const auto n = static_cast<int64_t>(value.LenB());
    if (n > length)
        throw OutOfBoundsException("A string of " + std::to_string(n) + " bytes does not fit in " +
                                   std::to_string(length) + " bytes");
    std::memcpy(data_ + offset, value.Data(), static_cast<size_t>(n));
    // The rest of the field is cleared: 5 bytes stored in a length of 8 are followed by 3 zeros,
    // and a string that fills the field gets none.
    std::memset(data_ + offset + n, 0, static_cast<size_t>(length - n));
}

String MemoryBlock::CString(int64_t offset, TextEncoding encoding) const {
    Check(offset, 0);
    const char* start = reinterpret_cast<const char*>(data_ + offset);
    size_t n;
    // Within a known size the text ends at the first zero or at the block's end; without one,
    // strlen relies on a zero being there.
    if (HasSize()) {
        const size_t room = static_cast<size_t>(size_ - offset);
        const void* zero = std::memchr(start, 0, room);
        n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - start) : room;
    } else {
        n = std::strlen(start);
    }
    return String(std::string(start, n), encoding);
}

void MemoryBlock::SetCString(int64_t offset, const String& value) {
    const auto n = static_cast<int64_t>(value.LenB());
    // The extra byte is for the closing zero: 5 bytes of text need 6. Zeros inside value are
    // stored too, and CString would stop at the first.
    Check(offset, n + 1);
    std::memcpy(data_ + offset, value.Data(), static_cast<size_t>(n));
    data_[offset + n] = 0;
}

String MemoryBlock::PString(int64_t offset, TextEncoding encoding) const {
    // A length byte of 3 at offset 4 selects the text in bytes 5 to 7.
    const int64_t n = Byte(offset);
    return StringValue(offset + 1, n, encoding);
}

void MemoryBlock::SetPString(int64_t offset, const String& value) {
    const auto n = static_cast<int64_t>(value.LenB());
    if (n > 255) throw OutOfBoundsException("A Pascal string holds at most 255 bytes, not " + std::to_string(n));
    Check(offset, n + 1);
    data_[offset] = static_cast<uint8_t>(n);
    std::memcpy(data_ + offset + 1, value.Data(), static_cast<size_t>(n));
}

String MemoryBlock::ToString() const {
    if (!HasSize()) throw UnsupportedOperationException("A MemoryBlock without a size has no byte range");
    return StringValue(0, size_);
}

Ref<MemoryBlock> MemoryBlock::Left(int64_t count) const { return Mid(0, count); }

Ref<MemoryBlock> MemoryBlock::Right(int64_t count) const {
    if (!HasSize()) throw UnsupportedOperationException("A MemoryBlock without a size has no end");
    // Tested here because a count above size_ would reach Mid as a negative offset. The last 3 of
    // 10 bytes become Mid(7, 3).
    if (count < 0 || count > size_) throw OutOfBoundsException(RangeText(__int128{size_} - count, count, size_));
    return Mid(size_ - count, count);
}

Ref<MemoryBlock> MemoryBlock::Mid(int64_t offset) const {
    if (!HasSize()) throw UnsupportedOperationException("A MemoryBlock without a size has no end");
    Check(offset, 0);
    return Mid(offset, size_ - offset);
}

Ref<MemoryBlock> MemoryBlock::Mid(int64_t offset, int64_t length) const {
    Check(offset, length);
    // Reached only without a size, where Check accepts a negative length that the cast below would
    // make huge.
    if (length < 0) throw OutOfBoundsException(RangeText(offset, length, size_));
    return New<MemoryBlock>(std::span<const uint8_t>(data_ + offset, static_cast<size_t>(length)));
}

bool MemoryBlock::Equals(const MemoryBlock& other) const noexcept {
    if (!HasSize() || !other.HasSize() || size_ != other.size_) return false;
    // Empty blocks are equal without a look at data_, which may be null in an empty view.
    return size_ == 0 || std::memcmp(data_, other.data_, static_cast<size_t>(size_)) == 0;
}

// --- framework::core::MemoryBlock and MutableMemoryBlock ---

namespace core {

Ref<MemoryBlock> MemoryBlock::FromString(const String& s) { return New<MemoryBlock>(std::string(s.Bytes())); }

void MemoryBlock::Check(size_t offset, size_t count) const {
    // Unsigned values need no test for negatives, but the subtraction still matters: a sum of two
    // large numbers could wrap round to a small one and pass.
    if (offset > bytes_.size() || count > bytes_.size() - offset)
        throw OutOfBoundsException(RangeText(offset, count, static_cast<int64_t>(bytes_.size())));
}

String MemoryBlock::StringValue(size_t offset, size_t length, TextEncoding encoding) const {
    Check(offset, length);
    return String(bytes_.substr(offset, length), encoding);
}

Ref<MemoryBlock> MemoryBlock::Left(size_t count) const { return Mid(0, count); }

Ref<MemoryBlock> MemoryBlock::Right(size_t count) const {
    Check(0, count);
    return Mid(bytes_.size() - count, count);
}

Ref<MemoryBlock> MemoryBlock::Mid(size_t offset) const {
    Check(offset, 0);
    return Mid(offset, bytes_.size() - offset);
}

Ref<MemoryBlock> MemoryBlock::Mid(size_t offset, size_t length) const {
    Check(offset, length);
    return New<MemoryBlock>(Bytes().subspan(offset, length));
}

Ref<MutableMemoryBlock> MutableMemoryBlock::FromString(const String& s) {
    return New<MutableMemoryBlock>(std::string(s.Bytes()));
}

void MutableMemoryBlock::SetLeft(size_t count, const MemoryBlock& source) {
    Check(0, count);
    source.Check(0, count);
    std::memmove(Data(), source.Data(), count);
}

void MutableMemoryBlock::SetRight(size_t count, const MemoryBlock& source) {
    Check(0, count);
    source.Check(0, count);
    // With 10 bytes here and 5 in source, a count of 3 copies source bytes 2 to 4 over bytes 7 to
    // 9. memmove allows for source being this same block.
    std::memmove(Data() + Size() - count, source.Data() + source.Size() - count, count);
}

void MutableMemoryBlock::SetMid(size_t offset, const MemoryBlock& source) {
    // The whole source has to fit, since this overwrites and never grows the block.
    Check(offset, source.Size());
    if (source.Size() != 0) std::memmove(Data() + offset, source.Data(), source.Size());
}

void MutableMemoryBlock::Append(std::span<const uint8_t> bytes) { Insert(bytes_.size(), bytes); }

void MutableMemoryBlock::Insert(size_t offset, std::span<const uint8_t> bytes) {
    Check(offset, 0);
    const auto* own = Data();
    // The std comparison objects order pointers into unrelated buffers, which the plain operators
    // leave unspecified.
    if (!bytes.empty() && std::less_equal<>{}(own, bytes.data()) && std::less<>{}(bytes.data(), own + bytes_.size())) {
        // Our own bytes: copy them before the buffer moves.
        const std::string copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        bytes_.insert(offset, copy);
    } else {
        bytes_.insert(offset, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

void MutableMemoryBlock::Remove(size_t offset, size_t count) {
    // Needed because erase would quietly shorten a count that runs past the end.
    Check(offset, count);
    bytes_.erase(offset, count);
}

}  // namespace core
}  // namespace framework
