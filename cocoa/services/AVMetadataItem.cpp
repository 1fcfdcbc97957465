/*
 * Reads one metadata entry: its texts, typed values, times and any picture it carries. The typed
 * getters fix the wrapper class in advance, whereas Key and Value let the factory choose it from
 * the object that arrives. PictureValue builds on DataValue and tries the bytes first as an image,
 * then as a property list with an image inside. It turns exceptions into Nil; the other getters do
 * not catch them.
 */
#include "cocoa/services/AVMetadataItem.h"

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/collections/Values.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSLocale.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFString.h"
#include "framework/core/MemoryBlock.h"
#include "framework/gui/Picture.h"

namespace Cocoa {

using framework::New;
using framework::Ref;
using framework::String;

namespace {

// The wrapper of the answer's nearest known class; Nil for nil.
Ref<NSObject> FromFactory(::id answer) {
    if (answer == nullptr) return nullptr;
    return NSObjectFromNSPtr(answer, false, false).ObjectValue<NSObject>();
}

// The bytes of a value read from a property list: a data value's bytes, a
// string value's text.
String BytesOf(const framework::Variant& value) {
    // The cast gives Nil for a value that is not a memory block, and such a value is read as text
    // below.
    if (const Ref<framework::MemoryBlock> block = value.ObjectValue().Cast<framework::MemoryBlock>()) {
        const auto bytes = block->Bytes();
        // The length travels with the pointer, so zero bytes, which are common in image data, do
        // not cut the result short.
        return String::FromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return value.StringValue();
}

}  // namespace

String AVMetadataItem::CommonKey() { return SendString<::id>(id(), Sel<"commonKey">()); }
String AVMetadataItem::KeySpace() { return SendString<::id>(id(), Sel<"keySpace">()); }
String AVMetadataItem::StringValue() { return SendString<::id>(id(), Sel<"stringValue">()); }

Ref<NSData> AVMetadataItem::DataValue() { return SendRetained<NSData, ::id>(id(), Sel<"dataValue">()); }
Ref<NSDate> AVMetadataItem::DateValue() { return SendRetained<NSDate, ::id>(id(), Sel<"dateValue">()); }
Ref<NSDictionary> AVMetadataItem::ExtraAttributes() {
    return SendRetained<NSDictionary, ::id>(id(), Sel<"extraAttributes">());
}
Ref<NSLocale> AVMetadataItem::Locale() { return SendRetained<NSLocale, ::id>(id(), Sel<"locale">()); }
Ref<NSNumber> AVMetadataItem::NumberValue() { return SendRetained<NSNumber, ::id>(id(), Sel<"numberValue">()); }

Ref<NSObject> AVMetadataItem::Key() {
    // The pool must outlast the wrapping, not just the send: an autoreleased key could otherwise
    // be gone before the factory sees it.
    return platform::objc::WithPoolIfNone([&] { return FromFactory(Send<::id>(id(), Sel<"key">())); });
}
Ref<NSObject> AVMetadataItem::Value() {
    return platform::objc::WithPoolIfNone([&] { return FromFactory(Send<::id>(id(), Sel<"value">())); });
}

CMTime AVMetadataItem::Duration() { return Send<CMTime>(id(), Sel<"duration">()); }
double AVMetadataItem::DurationInSeconds() { return CMTimeGetSeconds(Duration()); }
CMTime AVMetadataItem::Time() { return Send<CMTime>(id(), Sel<"time">()); }

Ref<framework::Picture> AVMetadataItem::PictureValue() {
    try {
        const Ref<NSData> data = DataValue();
        // Two kinds of nothing are possible, no wrapper at all or a wrapper of nil, and both end
        // here.
        if (!data || data->id() == nullptr) return nullptr;
        const String bytes = data->StringValue();
        if (bytes.IsEmpty()) return nullptr;
        // The image attempt comes first, so plain artwork never reaches the property-list reader.
        if (Ref<framework::Picture> picture = framework::Picture::FromData(bytes)) return picture;

        // Not a picture: perhaps a property list that holds one under "data".
        const Ref<CoreFoundation::CFDictionary> list = CoreFoundation::CFDictionary::CreateFromPListString(bytes);
        if (!list || list->IsEmpty()) return nullptr;
        const auto key = New<CoreFoundation::CFString>(String("data"));
        // Checked before the lookup, so a dictionary without this entry ends here with Nil.
        if (!list->HasKey(key)) return nullptr;
        const Ref<CoreFoundation::CFType> value = list->Value(key);
        if (!value) return nullptr;
        const String inner = BytesOf(value->VariantValue());
        if (inner.IsEmpty()) return nullptr;
        // Only one level is unwrapped: a list whose "data" entry holds JPEG bytes gives that
        // picture, but a further list inside the entry is not opened.
        return framework::Picture::FromData(inner);
    } catch (...) {
        // Whatever fails on the way (the platform, the property-list reader,
        // a damaged picture), the item simply has no picture.
        return nullptr;
    }
}

}  // namespace Cocoa
