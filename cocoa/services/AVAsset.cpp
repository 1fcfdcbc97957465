/*
 * Reads a media file's tracks, metadata and playback properties by sending messages to the
 * platform object each wrapper holds. An asset begins at AssetWithURL, which needs the class found
 * by ClassRef; Tracks leads from an asset to its tracks and Asset leads back. Single objects and
 * numbers take one send each, while list answers go through SendArray, which turns a platform
 * array into a vector of wrappers. Only the class is remembered here, so a repeated call asks the
 * platform again.
 */
#include "cocoa/services/AVAsset.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/services/AVMetadataItem.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSString.h"
#include "framework/system/Thread.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace Cocoa {

using framework::New;
using framework::Ref;
using platform::objc::NSUInteger;

namespace {

// The elements of an array answer, each in a new wrapper of the member's
// element class; empty for nil. Other framework threads may run after each
// element.
template <class W, class Sig, class... A>
std::vector<Ref<W>> SendArray(platform::objc::Receiver receiver, SEL selector, A&&... args) {
    // One pool scope covers the send and the loop, so an autoreleased answer stays alive until its
    // elements are wrapped.
    return platform::objc::WithPoolIfNone([&] {
        std::vector<Ref<W>> elements;
        const ::id answer = Send<Sig>(receiver, selector, std::forward<A>(args)...);
        if (answer == nullptr) return elements;
        // The false means that no ownership is handed over: the array answered by a getter does
        // not belong to the caller.
        const Ref<NSArray> array = New<NSArray>(answer, false);
        const auto count = static_cast<int64_t>(array->Count());
        elements.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            elements.push_back(New<W>(array->Value(i), false));
            // Three elements mean three yields, the last one included, so a caller must not expect
            // shared framework state to be unchanged when the vector arrives.
            framework::YieldToNextThread();
        }
        return elements;
    });
}

}  // namespace

// --- AVAsset ---

Class AVAsset::ClassRef() {
    // The order matters: the runtime is started, the library is opened, and only then can a lookup
    // by name find the class. Threads that arrive during the first call wait for its result.
    static const Class cls = [] {
        platform::gnustep::EnsureStarted();
        // Opening the media library makes the class (a program that links
        // it has it made already).
        platform::gnustep::IsAvailable("CoreMedia.framework");
        return NSClassFromString(framework::String("AVAsset"));
    }();
    return cls;
}

Ref<AVAsset> AVAsset::AssetWithURL(const Ref<NSURL>& url) {
    // The signature in the template has to match the real method, object in and object out,
    // because the send is made with exactly these types.
    return SendRetained<AVAsset, ::id(::id)>(ClassRef(), Sel<"assetWithURL:">(), Optional(url));
}

std::vector<Ref<NSString>> AVAsset::AvailableMetadataFormats() {
    return SendArray<NSString, ::id>(id(), Sel<"availableMetadataFormats">());
}
std::vector<Ref<AVMetadataItem>> AVAsset::CommonMetadata() {
    return SendArray<AVMetadataItem, ::id>(id(), Sel<"commonMetadata">());
}
std::vector<Ref<AVMetadataItem>> AVAsset::MetadataForFormat(const Ref<NSString>& format) {
    return SendArray<AVMetadataItem, ::id(::id)>(id(), Sel<"metadataForFormat:">(), Optional(format));
}
std::vector<Ref<AVAssetTrack>> AVAsset::Tracks() { return SendArray<AVAssetTrack, ::id>(id(), Sel<"tracks">()); }

Ref<AVMetadataItem> AVAsset::CreationDate() {
    // An object raises on a selector it does not implement, so the question comes before the send.
    if (!RespondsToSelector(framework::String("creationDate"))) return nullptr;
    return SendRetained<AVMetadataItem, ::id>(id(), Sel<"creationDate">());
}
CMTime AVAsset::Duration() { return Send<CMTime>(id(), Sel<"duration">()); }
// A CMTime is a count over a timescale: value 1500 at timescale 600 gives 2.5 seconds.
double AVAsset::DurationInSeconds() { return CMTimeGetSeconds(Duration()); }
bool AVAsset::HasProtectedContent() { return Send<BOOL>(id(), Sel<"hasProtectedContent">()) != NO; }
Ref<NSString> AVAsset::Lyrics() { return SendRetained<NSString, ::id>(id(), Sel<"lyrics">()); }
// Asked for as float because that is what the method returns; reading the result as a double would
// misinterpret it. The widening itself is exact.
double AVAsset::PreferredRate() { return Send<float>(id(), Sel<"preferredRate">()); }
double AVAsset::PreferredVolume() { return Send<float>(id(), Sel<"preferredVolume">()); }

// --- AVAssetTrack ---

std::vector<Ref<NSString>> AVAssetTrack::AvailableMetadataFormats() {
    return SendArray<NSString, ::id>(id(), Sel<"availableMetadataFormats">());
}
std::vector<Ref<NSString>> AVAssetTrack::AvailableTrackAssociationTypes() {
    // The same guard as in CreationDate, with an empty vector in place of Nil.
    if (!RespondsToSelector(framework::String("availableTrackAssociationTypes"))) return {};
    return SendArray<NSString, ::id>(id(), Sel<"availableTrackAssociationTypes">());
}
std::vector<Ref<AVMetadataItem>> AVAssetTrack::CommonMetadata() {
    return SendArray<AVMetadataItem, ::id>(id(), Sel<"commonMetadata">());
}
std::vector<Ref<AVMetadataItem>> AVAssetTrack::MetadataForFormat(const Ref<NSString>& format) {
    return SendArray<AVMetadataItem, ::id(::id)>(id(), Sel<"metadataForFormat:">(), Optional(format));
}
Ref<AVAsset> AVAssetTrack::Asset() { return SendRetained<AVAsset, ::id>(id(), Sel<"asset">()); }
bool AVAssetTrack::Enabled() { return Send<BOOL>(id(), Sel<"isEnabled">()) != NO; }
Ref<NSString> AVAssetTrack::ExtendedLanguageTag() {
    return SendRetained<NSString, ::id>(id(), Sel<"extendedLanguageTag">());
}
Ref<NSString> AVAssetTrack::LanguageCode() { return SendRetained<NSString, ::id>(id(), Sel<"languageCode">()); }
Ref<NSString> AVAssetTrack::MediaType() { return SendRetained<NSString, ::id>(id(), Sel<"mediaType">()); }
double AVAssetTrack::PreferredVolume() { return Send<float>(id(), Sel<"preferredVolume">()); }

namespace {
// The constant exists for its initialiser, which registers the wrappers at program start. The &&
// chain stops at the first false, which would leave the later classes unregistered.
const bool kAVAssetRegistered = RegisterWrapper<AVAsset>("AVAsset") && RegisterWrapper<AVAssetTrack>("AVAssetTrack") &&
                         RegisterWrapper<AVMetadataItem>("AVMetadataItem");
}  // namespace

}  // namespace Cocoa
