// The media classes, made at run time when the framework registry opens
// this library ("CoreMedia.framework"), after GNUstep has started (made
// before main, GNUstep's set-up of the process later recursed without end):
// AVAsset (with its subclass AVURLAsset, which assetWithURL: answers),
// AVAssetTrack and AVMetadataItem. An asset reads its file once, through
// ReadMediaFile, and keeps what it found as platform objects: every array
// it answers holds the same tracks and items at every call.
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/media/CoreMedia.h"
#include "platform/media/MediaFile.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

// C linkage keeps the name unmangled and default visibility keeps it in the dynamic symbol table,
// so both entry points at the end can be found by name even in a build that hides symbols.
#define HOSTBIND_EXPORT extern "C" __attribute__((visibility("default")))

template <>
struct platform::objc::StructEncoding<CMTime> {
    static constexpr const char* value = "{CMTime=qiIq}";
};

namespace platform::media {

namespace {

using objc::Send;
using objc::Sel;
using objc::StrongId;

// --- state of the instances, by instance ---

struct ItemState {
    // commonKey stays empty for a key without a common counterpart, and the item's commonKey
    // getter then answers nil.
    StrongId key, keySpace, commonKey;
    // An NSString, or the NSData of a picture.
    StrongId value;
};

// The asset as its tracks know it: cleared when the asset goes, so that a
// track that outlives its asset answers nil.
struct AssetLink {
    // Guards `asset`, which the asset's dealloc clears while a track may be reading it on another
    // thread.
    std::mutex mutex;
    // Not retained. The asset's state holds the tracks, so an owning pointer back would close a
    // cycle and neither side would ever be freed.
    id asset = nullptr;
};

// Held for one track in the side table. The link is shared with the asset and all its other
// tracks, and `format` is the asset's own string, which metadataForFormat: compares against.
struct TrackState {
    std::shared_ptr<AssetLink> asset;
    StrongId mediaType, languageCode, extendedLanguageTag, format;
    StrongId formats, common, items;
    bool enabled = true;
    float preferredVolume = 1;
};

// Held for one asset in the side table. The getters hand out these very objects, which is why
// repeated calls answer identical arrays.
struct AssetState {
    std::shared_ptr<AssetLink> link;
    StrongId url, format;
    // All zero until set, so without the valid flag it is an invalid time.
    CMTime duration{};
    StrongId formats, common, items, tracks;
    StrongId creationDate;
    StrongId lyrics;
    bool hasProtectedContent = false;
    float preferredRate = 1, preferredVolume = 1;
};

// Keeps C++ state beside Objective-C instances, keyed by the instance's address. The key is not
// retained, so each class's dealloc has to Take its entry before the memory is freed; otherwise a
// later object at the same address would find the old state.
template <class State>
class StateTable {
public:
    void Put(id object, std::shared_ptr<State> state) {
        const std::lock_guard lock(mutex_);
        states_[object] = std::move(state);
    }
    // The caller gets a share of the state, so it stays whole while being read even if another
    // thread takes the entry out of the table.
    std::shared_ptr<State> Get(id object) {
        const std::lock_guard lock(mutex_);
        const auto found = states_.find(object);
        return found == states_.end() ? nullptr : found->second;
    }
    // The state is moved out and dies in the caller, after the lock is released. Its destruction
    // releases platform objects, whose own deallocs lock these tables again, and a std::mutex
    // cannot be locked twice by one thread.
    std::shared_ptr<State> Take(id object) {
        const std::lock_guard lock(mutex_);
        const auto found = states_.find(object);
        if (found == states_.end()) return nullptr;
        std::shared_ptr<State> state = std::move(found->second);
        states_.erase(found);
        return state;
    }

private:
    std::mutex mutex_;
    std::unordered_map<id, std::shared_ptr<State>> states_;
};

// Never destroyed: instances may be deallocated while the process ends.
template <class State>
StateTable<State>& Table() {
    // One table for each State type, made on first use; the language makes that first use safe
    // between threads.
    static framework::Immortal<StateTable<State>> table;
    return table.Get();
}

// --- platform objects ---

// A platform string of UTF-8 text; bytes that are not UTF-8 are read as
// Latin-1, so that no tag is lost.
StrongId Text(const std::string& text) {
    // An empty result here is what sends the text on to the byte-by-byte conversion.
    if (StrongId made = objc::MakeString(text)) return made;
    std::string converted;
    for (const unsigned char c : text) {
        if (c < 0x80) {
            converted += static_cast<char>(c);
        } else {
            // A Latin-1 byte from 0x80 up becomes two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and
            // then 0x80 | 0x29 = 0xA9.
            converted += static_cast<char>(0xC0 | c >> 6);
            converted += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return objc::MakeString(converted);
}

// The NSData copies the bytes, so the string may go afterwards. The factory's answer is
// autoreleased, hence the retain that makes it outlive the pool.
StrongId Data(const std::string& bytes) {
    using Make = id(const void*, objc::NSUInteger);
    return StrongId::Retain(Send<Make>(objc::CachedClass<"NSData">(), Sel<"dataWithBytes:length:">(), bytes.data(),
                                       static_cast<objc::NSUInteger>(bytes.size())));
}

// The NSArray retains its elements, so the callers' vectors may be dropped. An empty vector gives
// an empty array rather than nil; an empty StrongId among the elements is not allowed, as NSArray
// rejects nil.
StrongId Array(const std::vector<StrongId>& objects) {
    std::vector<id> pointers;
    pointers.reserve(objects.size());
    for (const StrongId& object : objects) pointers.push_back(object.Get());
    using Make = id(const id*, objc::NSUInteger);
    return StrongId::Retain(Send<Make>(objc::CachedClass<"NSArray">(), Sel<"arrayWithObjects:count:">(),
                                       pointers.data(), static_cast<objc::NSUInteger>(pointers.size())));
}

// Gives up a reference the caller owns. RetainedAutoreleased is for an object owned elsewhere: it
// takes a reference first and gives up that one.
id Autoreleased(id object) { return object == nullptr ? nullptr : Send<id>(object, Sel<"autorelease">()); }
id RetainedAutoreleased(id object) {
    return object == nullptr ? nullptr : Autoreleased(Send<id>(object, Sel<"retain">()));
}

// These are set in Start, before any instance is made, and only read afterwards.
Class assetClass = nullptr;
Class urlAssetClass = nullptr;
Class trackClass = nullptr;
Class itemClass = nullptr;
// NSObject's own dealloc. The dealloc functions below are plain C++ functions without a `super`,
// so they end by calling this.
void (*nsobjectDealloc)(id, SEL) = nullptr;

// The answer carries the reference from alloc; callers either Adopt it or pass it on for
// autorelease.
id NewInstance(Class cls) { return Send<id>(Send<id>(cls, Sel<"alloc">()), Sel<"init">()); }

StrongId NewItem(const std::string& key, const std::string& keySpace, StrongId value) {
    auto state = std::make_shared<ItemState>();
    state->key = Text(key);
    state->keySpace = Text(keySpace);
    if (const std::string common = CommonKeyOf(key); !common.empty()) state->commonKey = Text(common);
    state->value = std::move(value);
    // Adopt takes over the reference from alloc; a retain here would leave the item with one
    // reference too many and it would never be deallocated.
    StrongId item = StrongId::Adopt(NewInstance(itemClass));
    Table<ItemState>().Put(item.Get(), std::move(state));
    return item;
}

// The outcome of MakeItems, moved field by field into the state of an asset or a track.
struct Items {
    StrongId formats, common, items;
    // The common item "creationDate", when there is one.
    StrongId creationDate;
};

// The items of one set of tags (and pictures) in one format: every tag in
// the file's order, the pictures last; the common ones in the order of the
// common keys.
Items MakeItems(const std::vector<Tag>& tags, const std::vector<std::string>& artwork, const std::string& format) {
    std::vector<StrongId> all;
    // Runs parallel to `all`: entry i is the common key of item i. Both loops below must push to
    // the two vectors together.
    std::vector<std::string> commonKeys;
    for (const Tag& tag : tags) {
        all.push_back(NewItem(tag.key, format, Text(tag.value)));
        commonKeys.push_back(CommonKeyOf(tag.key));
    }
    for (const std::string& picture : artwork) {
        all.push_back(NewItem("artwork", format, Data(picture)));
        commonKeys.emplace_back("artwork");
    }
    Items made;
    std::vector<StrongId> common;
    // Suppose two tags share a common key K and there are two pictures, with both K and "artwork"
    // in the order: `all` has four items, while `common` gets the first K item and both pictures,
    // three in all. A tag whose common key is not in the order still appears in `items`.
    for (const std::string& key : CommonKeyOrder()) {
        for (size_t i = 0; i < all.size(); ++i) {
            if (commonKeys[i] != key) continue;
            common.push_back(all[i]);
            // The same object as in `common` and `items`, not a copy.
            if (key == "creationDate" && !made.creationDate) made.creationDate = all[i];
            // One item per common key, but every picture.
            if (key != "artwork") break;
        }
    }
    // The format is listed only when there is something in it, so a file without tags or pictures
    // answers an empty list of formats.
    made.formats = Array(all.empty() ? std::vector<StrongId>{} : std::vector<StrongId>{Text(format)});
    made.common = Array(common);
    made.items = Array(all);
    return made;
}

CMTime DurationOf(const MediaFile& file) {
    // An unknown length is valid but indefinite, which CMTimeGetSeconds turns into NaN rather than
    // zero.
    if (!file.duration) return CMTime{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};
    // The value counts millionths of a second: 2500000 over 1000000 is 2.5 seconds.
    return CMTime{*file.duration, 1000000, kCMTimeFlags_Valid, 0};
}

// A getter of a stored object: nil for an instance without state.
template <class State, StrongId State::*Field>
id Stored(id self, SEL) {
    // The field is a template argument, so each field gets a function of its own with the plain
    // method signature AddMethod takes. The answer is not retained: it belongs to the state and is
    // good for as long as the instance lives.
    const std::shared_ptr<State> state = Table<State>().Get(self);
    return state ? ((*state).*Field).Get() : nullptr;
}

// Getters of stored flags and numbers: NO and 0 for an instance without
// state, as for a message to nil.
template <class State, bool State::*Field>
BOOL StoredFlag(id self, SEL) {
    const std::shared_ptr<State> state = Table<State>().Get(self);
    return state && (*state).*Field ? YES : NO;
}
template <class State, float State::*Field>
float StoredNumber(id self, SEL) {
    const std::shared_ptr<State> state = Table<State>().Get(self);
    // Without state the answer is 0, although the rates and volumes in a fresh state start at 1.
    return state ? (*state).*Field : 0.0f;
}

// --- AVAsset and AVURLAsset ---

id NewAsset(id url, const MediaFile& file);

// A class method that ignores its receiver, so AVAsset and AVURLAsset both answer an AVURLAsset. A
// nil URL, one that is not a file URL, an empty path or a file ReadMediaFile cannot make out all
// give nil.
id AssetWithURL(id, SEL, id url) {
    if (url == nullptr || Send<BOOL>(url, Sel<"isFileURL">()) == NO) return nullptr;
    const std::string path = objc::StringToUTF8(Send<id>(url, Sel<"path">()));
    if (path.empty()) return nullptr;
    const std::optional<MediaFile> file = ReadMediaFile(path);
    if (!file) return nullptr;

    // The objects made on the way are autoreleased: they go before the
    // answer is handed out.
    const id asset = [&] {
        // The pool drains when the lambda returns. The asset survives because it still holds its
        // reference from alloc; that one is autoreleased only outside, into the caller's pool.
        // Autoreleasing it in here would free it before it was returned.
        objc::AutoreleasePool pool;
        return NewAsset(url, *file);
    }();
    return Autoreleased(asset);
}

// Answers an asset the caller owns. Strings, items and tracks are all complete before the asset
// itself is made and entered in the table, so no getter can see half-filled state.
id NewAsset(id url, const MediaFile& file) {
    auto state = std::make_shared<AssetState>();
    state->link = std::make_shared<AssetLink>();
    state->url = StrongId::Retain(url);
    state->format = Text(file.format);
    state->duration = DurationOf(file);
    Items items = MakeItems(file.tags, file.artwork, file.format);
    state->formats = std::move(items.formats);
    state->common = std::move(items.common);
    state->items = std::move(items.items);
    state->creationDate = std::move(items.creationDate);
    if (file.lyrics) state->lyrics = Text(*file.lyrics);
    state->hasProtectedContent = file.hasProtectedContent;
    state->preferredRate = file.preferredRate;
    state->preferredVolume = file.preferredVolume;

    std::vector<StrongId> tracks;
    for (const Stream& stream : file.streams) {
        auto track = std::make_shared<TrackState>();
        track->asset = state->link;
        track->mediaType = Text(stream.mediaType);
        // A stream without a language keeps an empty field, so the getter answers nil and not an
        // empty string.
        if (!stream.language.empty()) track->languageCode = Text(stream.language);
        if (!stream.languageTag.empty()) track->extendedLanguageTag = Text(stream.languageTag);
        track->enabled = stream.enabled;
        track->preferredVolume = stream.preferredVolume;
        track->format = state->format;
        // Pictures belong to the asset alone, so a track gets items from its own tags only.
        Items trackItems = MakeItems(stream.tags, {}, file.format);
        track->formats = std::move(trackItems.formats);
        track->common = std::move(trackItems.common);
        track->items = std::move(trackItems.items);
        StrongId made = StrongId::Adopt(NewInstance(trackClass));
        Table<TrackState>().Put(made.Get(), std::move(track));
        tracks.push_back(std::move(made));
    }
    // From here the array keeps the tracks alive; the references in the vector end with this
    // function.
    state->tracks = Array(tracks);

    const id asset = NewInstance(urlAssetClass);
    // No lock is needed, since no track has been handed out yet. It has to come before the state
    // is moved into the table on the next line.
    state->link->asset = asset;
    Table<AssetState>().Put(asset, std::move(state));
    return asset;
}

std::shared_ptr<AssetState> Asset(id self) { return Table<AssetState>().Get(self); }

// Metadata for a format: the items when it is the file's format, else none.
id ItemsForFormat(const StrongId& items, const StrongId& format, id asked) {
    // A nil or foreign format gives an empty array, not nil; nil is left to instances without
    // state, which the callers check.
    if (asked != nullptr && format && Send<BOOL(id)>(format.Get(), Sel<"isEqualToString:">(), asked) != NO) {
        return items.Get();
    }
    return Send<id>(objc::CachedClass<"NSArray">(), Sel<"array">());
}

id AssetMetadataForFormat(id self, SEL, id format) {
    const auto state = Asset(self);
    return state ? ItemsForFormat(state->items, state->format, format) : nullptr;
}
CMTime AssetDuration(id self, SEL) {
    const auto state = Asset(self);
    // Without state, the all-zero time, which lacks the valid flag.
    return state ? state->duration : CMTime{};
}
id NoObject(id, SEL) { return nullptr; }

// Taking the state first ends all look-ups for this address, then the link is cleared so that
// surviving tracks answer nil. The lock is declared inside the block and goes before `state`,
// which may hold the last share of the mutex. The tracks are released at the end of the block, and
// NSObject's dealloc frees the instance last.
void AssetDealloc(id self, SEL cmd) {
    if (const std::shared_ptr<AssetState> state = Table<AssetState>().Take(self)) {
        const std::lock_guard lock(state->link->mutex);
        state->link->asset = nullptr;
    }
    nsobjectDealloc(self, cmd);
}

// --- AVAssetTrack ---

std::shared_ptr<TrackState> Track(id self) { return Table<TrackState>().Get(self); }

id TrackAsset(id self, SEL) {
    const auto state = Track(self);
    if (!state) return nullptr;
    const std::lock_guard lock(state->asset->mutex);
    // The link owns nothing, so the caller is given a reference of its own, autoreleased. Once
    // AssetDealloc has cleared the link this is nil.
    return RetainedAutoreleased(state->asset->asset);
}
id TrackMetadataForFormat(id self, SEL, id format) {
    const auto state = Track(self);
    return state ? ItemsForFormat(state->items, state->format, format) : nullptr;
}
id EmptyArray(id, SEL) { return Send<id>(objc::CachedClass<"NSArray">(), Sel<"array">()); }

void TrackDealloc(id self, SEL cmd) {
    // The returned state is dropped at once, which releases the track's strings and arrays and its
    // share of the link.
    Table<TrackState>().Take(self);
    nsobjectDealloc(self, cmd);
}

// --- AVMetadataItem ---

std::shared_ptr<ItemState> Item(id self) { return Table<ItemState>().Get(self); }

// Answers the value only if it already is of the asked class; nothing is converted. A text tag
// thus answers stringValue and nil for dataValue, and a picture the other way round.
id ValueOfClass(id self, const char* className) {
    const auto state = Item(self);
    if (!state || !state->value) return nullptr;
    const bool matches =
        Send<BOOL(Class)>(state->value.Get(), Sel<"isKindOfClass:">(), objc::ClassNamed(className)) != NO;
    return matches ? state->value.Get() : nullptr;
}
id ItemStringValue(id self, SEL) { return ValueOfClass(self, "NSString"); }
id ItemDataValue(id self, SEL) { return ValueOfClass(self, "NSData"); }
// NewItem is given only strings and picture data, so for items made here numberValue and dateValue
// come out nil.
id ItemNumberValue(id self, SEL) { return ValueOfClass(self, "NSNumber"); }
id ItemDateValue(id self, SEL) { return ValueOfClass(self, "NSDate"); }
// Tags carry no time of their own: the invalid time.
CMTime NoTime(id, SEL) { return CMTime{}; }

void ItemDealloc(id self, SEL cmd) {
    Table<ItemState>().Take(self);
    nsobjectDealloc(self, cmd);
}

// --- making the classes ---

Class MakeClass(Class superclass, const char* name, void (*add)(objc::ClassBuilder&)) {
    // A class already registered under the name is used as it stands, without calling `add`.
    if (Class existing = objc_getClass(name)) return existing;
    objc::ClassBuilder builder(superclass, name);
    add(builder);
    const Class made = builder.Register();
    // If Register gives no class, the name is looked up once more, so that one registered
    // meanwhile is still found.
    return made != nullptr ? made : objc_getClass(name);
}

// The order matters: NSObject's dealloc is fetched before any class that relies on it exists, and
// AVAsset is made before AVURLAsset, which takes it as its superclass.
void Start() {
    const Class nsobject = objc::CachedClass<"NSObject">();
    nsobjectDealloc = reinterpret_cast<void (*)(id, SEL)>(
        reinterpret_cast<void (*)()>(class_getMethodImplementation(nsobject, Sel<"dealloc">())));
    assetClass = MakeClass(nsobject, "AVAsset", [](objc::ClassBuilder& b) {
        b.AddMethod<&Stored<AssetState, &AssetState::formats>>(Sel<"availableMetadataFormats">());
        b.AddMethod<&Stored<AssetState, &AssetState::common>>(Sel<"commonMetadata">());
        b.AddMethod<&AssetMetadataForFormat>(Sel<"metadataForFormat:">());
        b.AddMethod<&Stored<AssetState, &AssetState::tracks>>(Sel<"tracks">());
        b.AddMethod<&Stored<AssetState, &AssetState::creationDate>>(Sel<"creationDate">());
        b.AddMethod<&AssetDuration>(Sel<"duration">());
        b.AddMethod<&StoredFlag<AssetState, &AssetState::hasProtectedContent>>(Sel<"hasProtectedContent">());
        b.AddMethod<&Stored<AssetState, &AssetState::lyrics>>(Sel<"lyrics">());
        b.AddMethod<&StoredNumber<AssetState, &AssetState::preferredRate>>(Sel<"preferredRate">());
        b.AddMethod<&StoredNumber<AssetState, &AssetState::preferredVolume>>(Sel<"preferredVolume">());
        b.AddMethod<&AssetDealloc>(Sel<"dealloc">());
    });
    if (assetClass != nullptr) {
        // The class of a class object is its metaclass, so adding the method there makes it a
        // class method, and AVURLAsset inherits it.
        objc::AddMethod<&AssetWithURL>(object_getClass(objc::AsId(assetClass)), Sel<"assetWithURL:">());
    }
    // Only URL is added; the other getters and the dealloc that clears the state come from
    // AVAsset.
    urlAssetClass = MakeClass(assetClass, "AVURLAsset",
                              [](objc::ClassBuilder& b) { b.AddMethod<&Stored<AssetState, &AssetState::url>>(Sel<"URL">()); });
    trackClass = MakeClass(nsobject, "AVAssetTrack", [](objc::ClassBuilder& b) {
        b.AddMethod<&TrackAsset>(Sel<"asset">());
        b.AddMethod<&StoredFlag<TrackState, &TrackState::enabled>>(Sel<"isEnabled">());
        b.AddMethod<&Stored<TrackState, &TrackState::extendedLanguageTag>>(Sel<"extendedLanguageTag">());
        b.AddMethod<&Stored<TrackState, &TrackState::languageCode>>(Sel<"languageCode">());
        b.AddMethod<&Stored<TrackState, &TrackState::mediaType>>(Sel<"mediaType">());
        b.AddMethod<&StoredNumber<TrackState, &TrackState::preferredVolume>>(Sel<"preferredVolume">());
        b.AddMethod<&Stored<TrackState, &TrackState::formats>>(Sel<"availableMetadataFormats">());
        b.AddMethod<&EmptyArray>(Sel<"availableTrackAssociationTypes">());
        b.AddMethod<&Stored<TrackState, &TrackState::common>>(Sel<"commonMetadata">());
        b.AddMethod<&TrackMetadataForFormat>(Sel<"metadataForFormat:">());
        b.AddMethod<&TrackDealloc>(Sel<"dealloc">());
    });
    itemClass = MakeClass(nsobject, "AVMetadataItem", [](objc::ClassBuilder& b) {
        b.AddMethod<&Stored<ItemState, &ItemState::key>>(Sel<"key">());
        b.AddMethod<&Stored<ItemState, &ItemState::keySpace>>(Sel<"keySpace">());
        b.AddMethod<&Stored<ItemState, &ItemState::commonKey>>(Sel<"commonKey">());
        b.AddMethod<&Stored<ItemState, &ItemState::value>>(Sel<"value">());
        b.AddMethod<&ItemStringValue>(Sel<"stringValue">());
        b.AddMethod<&ItemDataValue>(Sel<"dataValue">());
        b.AddMethod<&ItemNumberValue>(Sel<"numberValue">());
        b.AddMethod<&ItemDateValue>(Sel<"dateValue">());
        b.AddMethod<&NoObject>(Sel<"locale">());
        b.AddMethod<&NoObject>(Sel<"extraAttributes">());
        b.AddMethod<&NoTime>(Sel<"time">());
        b.AddMethod<&NoTime>(Sel<"duration">());
        b.AddMethod<&ItemDealloc>(Sel<"dealloc">());
    });
}

void StartOnce() {
    static std::once_flag once;
    // The exception is caught inside the callable on purpose: if it escaped, call_once would leave
    // the flag unset and the exception would pass out through the C entry point. Caught here, a
    // failed start counts as done and is not tried again.
    std::call_once(once, [] {
        try {
            Start();
        } catch (...) {
            // Without the classes the platform answers nil to every use.
        }
    });
}

}  // namespace

}  // namespace platform::media

HOSTBIND_EXPORT double CMTimeGetSeconds(CMTime time) {
    // Tested before the infinities, so an invalid or indefinite time is NaN whatever other flags
    // it carries.
    if ((time.flags & kCMTimeFlags_Valid) == 0 || (time.flags & kCMTimeFlags_Indefinite) != 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (time.flags & kCMTimeFlags_PositiveInfinity) return std::numeric_limits<double>::infinity();
    if (time.flags & kCMTimeFlags_NegativeInfinity) return -std::numeric_limits<double>::infinity();
    // Both sides become double before the division, which keeps the fraction: 1500000 over 1000000
    // is 1.5, where integers would give 1.
    return static_cast<double>(time.value) / static_cast<double>(time.timescale);
}

// Called by the framework registry when it first opens this library.
HOSTBIND_EXPORT void hostbind_framework_start() { platform::media::StartOnce(); }
