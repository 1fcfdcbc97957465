// Wrapper of the media class AVMetadataItem: one entry of a media file's
// metadata (a tag, or a picture of its artwork).
#pragma once

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {
class Picture;
}

namespace Cocoa {

class NSData;
class NSDate;
class NSDictionary;
class NSLocale;
class NSNumber;

class AVMetadataItem : public NSObject {
public:
    AVMetadataItem(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    // Texts: "" for a nil answer.
    framework::String CommonKey();
    framework::String KeySpace();
    framework::String StringValue();
    // Objects: Nil for a nil answer.
    framework::Ref<NSData> DataValue();
    framework::Ref<NSDate> DateValue();
    framework::Ref<NSDictionary> ExtraAttributes();
    framework::Ref<NSLocale> Locale();
    framework::Ref<NSNumber> NumberValue();
    // The wrapper of the object's nearest known class (a plain NSObject for
    // another class); Nil for nil.
    framework::Ref<NSObject> Key();
    framework::Ref<NSObject> Value();
    CMTime Duration();
    double DurationInSeconds();
    CMTime Time();
    // The picture in the item's data: the data itself when it is a picture,
    // else the bytes under "data" of the property-list dictionary it holds.
    // Nil for anything else; never raises.
    framework::Ref<framework::Picture> PictureValue();
};

}  // namespace Cocoa
