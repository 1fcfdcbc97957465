// Wrapper of Foundation's immutable byte buffers.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"
#include "framework/system/FolderItem.h"

namespace Cocoa {

class NSURL;

// Lengths: a length of 0 means the block's whole Size; a length above a
// sized block's Size raises OutOfBoundsException before anything is sent; a
// block without a size (a view) takes any non-zero length.
class NSData : public NSObject {
public:
    NSData(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // The constructors adopt "alloc" and an init message; a file or URL that
    // cannot be read leaves a wrapper of nil. A Nil argument raises
    // NilObjectException.
    explicit NSData(const framework::Ref<framework::FolderItem>& file);
    NSData(const framework::Ref<framework::MemoryBlock>& block, int64_t length);
    explicit NSData(const framework::Ref<NSData>& data);
    explicit NSData(const framework::Ref<NSURL>& url);
    // The String's bytes as stored.
    explicit NSData(const framework::String& bytes);

    // The factories answer Nil for an absent argument (nothing sent) and for
    // a nil answer.
    static framework::Ref<NSData> Create();
    static framework::Ref<NSData> CreateWithData(const framework::Ref<NSData>& data);
    static framework::Ref<NSData> CreateWithFile(const framework::Ref<framework::FolderItem>& file);
    static framework::Ref<NSData> CreateWithMemoryBlock(const framework::Ref<framework::MemoryBlock>& block,
                                                        int64_t length);
    static framework::Ref<NSData> CreateWithString(const framework::String& bytes);
    static framework::Ref<NSData> CreateWithURL(const framework::Ref<NSURL>& url);

    // Copies of a range or of the first `count` bytes. A range or count that
    // reaches past the data raises the platform's range exception.
    virtual framework::Ref<framework::MemoryBlock> Data(const NSRange& range);
    virtual framework::Ref<framework::MemoryBlock> Data(uint64_t count);
    virtual bool IsEqual(const framework::Ref<NSData>& other);
    // "rangeOfData:options:range:" as the platform answers it; an absent
    // pattern raises NilObjectException. IsEqual answers false for an absent
    // data object, without a message.
    virtual NSRange RangeOfData(const framework::Ref<NSData>& pattern, uint32_t options, const NSRange& searchRange);
    // The bytes as a String without an encoding.
    virtual framework::String StringValue();
    virtual framework::Ref<NSData> Subdata(const NSRange& range);
    // False, without a message, for an absent file or URL.
    virtual bool WriteToFile(const framework::Ref<framework::FolderItem>& file, bool atomically);
    virtual bool WriteToURL(const framework::Ref<NSURL>& url, bool atomically);

    // A copy of all the bytes.
    framework::Ref<framework::MemoryBlock> Data();
    int64_t Length();

    // The bytes, as a new MemoryBlock.
    framework::Variant VariantValue() override;
};

}  // namespace Cocoa
