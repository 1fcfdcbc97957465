#include "cocoa/collections/NSData.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "bridge/Convert.h"
#include "bridge/Members.h"
#include "cocoa/system/NSURL.h"
#include "platform/objc/PlatformException.h"

namespace Cocoa {

using framework::MemoryBlock;
using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

::id NewData(SEL init, ::id argument) {
    return NewObject<::id(::id)>(CachedClass<"NSData">(), init, argument);
}

// The String's bytes as stored, in a block of their own.
Ref<MemoryBlock> BlockOfBytes(const String& bytes) {
    const std::string& raw = bytes.Bytes();
    auto block = framework::New<MemoryBlock>(static_cast<int64_t>(raw.size()));
    std::copy(raw.begin(), raw.end(), block->Data());
    return block;
}

// The bytes of `range` must lie inside the data's `size` before a block of
// the range's length is made: a length of 2^32 on two bytes cost 4 GB and
// 12 s before GNUstep's refusal, and 2^63 - 1 a std::bad_alloc in place of
// it. The refusal is GNUstep's range exception, worded as it words it, with
// the range as the platform reads it (unsigned).
void RequireBytes(const NSRange& range, int64_t size, const char* argument) {
    if (RangeInside(range, size)) return;
    const std::string asked = std::string(argument) == "range"
                                  ? "range { " + std::to_string(static_cast<NSUInteger>(range.location)) + ", " +
                                        std::to_string(static_cast<NSUInteger>(range.length)) + " }"
                                  : "length " + std::to_string(static_cast<NSUInteger>(range.length));
    throw platform::objc::PlatformException("NSRangeException", std::string("in getBytes:") + argument + ":, " + asked +
                                                                    " extends beyond size (" + std::to_string(size) + ")");
}

}  // namespace

NSData::NSData(const Ref<framework::FolderItem>& file)
    : NSObject(NewData(Sel<"initWithContentsOfFile:">(), PathOf(file).Get()), true) {}

NSData::NSData(const Ref<MemoryBlock>& block, int64_t length)
    : NSObject(convert::DataObject(block, length).Detach(), true) {}

NSData::NSData(const Ref<NSData>& data) : NSObject(NewData(Sel<"initWithData:">(), Required(data)), true) {}

NSData::NSData(const Ref<NSURL>& url) : NSObject(NewData(Sel<"initWithContentsOfURL:">(), Required(url)), true) {}

NSData::NSData(const String& bytes) : NSData(BlockOfBytes(bytes), 0) {}

Ref<NSData> NSData::Create() { return SendRetained<NSData, ::id>(CachedClass<"NSData">(), Sel<"data">()); }

Ref<NSData> NSData::CreateWithData(const Ref<NSData>& data) {
    if (Optional(data) == nullptr) return Ref<NSData>();
    return SendRetained<NSData, ::id(::id)>(CachedClass<"NSData">(), Sel<"dataWithData:">(), data->id());
}

Ref<NSData> NSData::CreateWithFile(const Ref<framework::FolderItem>& file) {
    if (file.IsNil()) return Ref<NSData>();
    return SendRetained<NSData, ::id(::id)>(CachedClass<"NSData">(), Sel<"dataWithContentsOfFile:">(),
                                            PathOf(file).Get());
}

Ref<NSData> NSData::CreateWithMemoryBlock(const Ref<MemoryBlock>& block, int64_t length) {
    if (block.IsNil()) return Ref<NSData>();
    const int64_t count = convert::ResolveLength(block->HasSize(), block->Size(), length);
    return SendRetained<NSData, ::id(const void*, NSUInteger)>(CachedClass<"NSData">(), Sel<"dataWithBytes:length:">(),
                                                               block->Data(), static_cast<NSUInteger>(count));
}

Ref<NSData> NSData::CreateWithString(const String& bytes) { return CreateWithMemoryBlock(BlockOfBytes(bytes), 0); }

Ref<NSData> NSData::CreateWithURL(const Ref<NSURL>& url) {
    if (Optional(url) == nullptr) return Ref<NSData>();
    return SendRetained<NSData, ::id(::id)>(CachedClass<"NSData">(), Sel<"dataWithContentsOfURL:">(), url->id());
}

Ref<MemoryBlock> NSData::Data(const NSRange& range) {
    RequireBytes(range, Length(), "range");
    auto block = framework::New<MemoryBlock>(range.length);
    if (range.length > 0) Send<void(void*, NSRange)>(id(), Sel<"getBytes:range:">(), block->Data(), range);
    return block;
}

Ref<MemoryBlock> NSData::Data(uint64_t count) {
    // GNUstep's getBytes:length: copies what there is and leaves the rest
    // of the block as it was made (zeros): a count past the data is refused
    // as a range past it is.
    RequireBytes(NSRange{0, static_cast<int64_t>(count)}, Length(), "length");
    auto block = framework::New<MemoryBlock>(static_cast<int64_t>(count));
    if (count > 0) Send<void(void*, NSUInteger)>(id(), Sel<"getBytes:length:">(), block->Data(), count);
    return block;
}

bool NSData::IsEqual(const Ref<NSData>& other) {
    // Nothing equals an absent data object; GNUstep is not asked about nil.
    const ::id object = Optional(other);
    return object != nullptr && Send<BOOL(::id)>(id(), Sel<"isEqualToData:">(), object) != NO;
}

NSRange NSData::RangeOfData(const Ref<NSData>& pattern, uint32_t options, const NSRange& searchRange) {
    return Send<NSRange(::id, NSUInteger, NSRange)>(id(), Sel<"rangeOfData:options:range:">(), Present(pattern),
                                                    options, searchRange);
}

String NSData::StringValue() {
    const Ref<MemoryBlock> block = Data();
    return String::FromBytes(
        std::string_view(reinterpret_cast<const char*>(block->Data()), static_cast<size_t>(block->Size())));
}

Ref<NSData> NSData::Subdata(const NSRange& range) {
    return SendRetained<NSData, ::id(NSRange)>(id(), Sel<"subdataWithRange:">(), range);
}

bool NSData::WriteToFile(const Ref<framework::FolderItem>& file, bool atomically) {
    if (file.IsNil()) return false;
    return Send<BOOL(::id, BOOL)>(id(), Sel<"writeToFile:atomically:">(), PathOf(file).Get(),
                                  atomically ? YES : NO) != NO;
}

bool NSData::WriteToURL(const Ref<NSURL>& url, bool atomically) {
    if (Optional(url) == nullptr) return false;
    return Send<BOOL(::id, BOOL)>(id(), Sel<"writeToURL:atomically:">(), url->id(), atomically ? YES : NO) != NO;
}

Ref<MemoryBlock> NSData::Data() { return convert::BlockOf(id()); }

int64_t NSData::Length() { return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"length">())); }

framework::Variant NSData::VariantValue() { return framework::Variant(Data()); }

}  // namespace Cocoa
