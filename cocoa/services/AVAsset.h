// Wrappers of the media classes AVAsset and AVAssetTrack: a media file
// opened by URL, its tracks, metadata and duration. Read only; the classes
// come from the media stand-in library (platform/media), which reads files
// through FFmpeg.
#pragma once

#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"

namespace Cocoa {

class AVAssetTrack;
class AVMetadataItem;
class NSString;
class NSURL;

class AVAsset : public NSObject {
public:
    AVAsset(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    // "assetWithURL:" (Nil or a wrapper of nil sends nil); Nil for nil:
    // a URL that is not a file's, a file that cannot be opened or is no
    // media file, a playlist naming other files.
    static framework::Ref<AVAsset> AssetWithURL(const framework::Ref<NSURL>& url);

    // Arrays are never Nil: empty for a nil answer. Each call makes new
    // wrappers of the same platform objects.
    virtual std::vector<framework::Ref<NSString>> AvailableMetadataFormats();
    virtual std::vector<framework::Ref<AVMetadataItem>> CommonMetadata();
    // Nil or a wrapper of nil sends nil.
    virtual std::vector<framework::Ref<AVMetadataItem>> MetadataForFormat(const framework::Ref<NSString>& format);
    virtual std::vector<framework::Ref<AVAssetTrack>> Tracks();

    // Nil, without sending "creationDate", when the asset does not answer it.
    framework::Ref<AVMetadataItem> CreationDate();
    CMTime Duration();
    double DurationInSeconds();
    bool HasProtectedContent();
    framework::Ref<NSString> Lyrics();
    // The platform's single-precision numbers, widened.
    double PreferredRate();
    double PreferredVolume();

private:
    // The class "AVAsset", looked up once (nil stays nil).
    static Class ClassRef();
};

class AVAssetTrack : public NSObject {
public:
    AVAssetTrack(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    virtual std::vector<framework::Ref<NSString>> AvailableMetadataFormats();
    // Empty, without a send, when the track does not answer
    // "availableTrackAssociationTypes".
    virtual std::vector<framework::Ref<NSString>> AvailableTrackAssociationTypes();
    virtual std::vector<framework::Ref<AVMetadataItem>> CommonMetadata();
    virtual std::vector<framework::Ref<AVMetadataItem>> MetadataForFormat(const framework::Ref<NSString>& format);

    // A new wrapper at every call; Nil once the asset is gone.
    framework::Ref<AVAsset> Asset();
    bool Enabled();
    framework::Ref<NSString> ExtendedLanguageTag();
    framework::Ref<NSString> LanguageCode();
    // "soun", "vide", "sbtl" or "meta".
    framework::Ref<NSString> MediaType();
    double PreferredVolume();
};

}  // namespace Cocoa
