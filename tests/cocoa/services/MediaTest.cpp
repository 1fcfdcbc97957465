// The media wrappers over the media stand-in, against what FFmpeg's own
// ffprobe reports of the same files.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/services/AVAsset.h"
#include "cocoa/services/AVMetadataItem.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSString.h"
#include "framework/gui/Picture.h"
#include "framework/system/FolderItem.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/MediaFiles.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::AVAsset;
using Cocoa::AVAssetTrack;
using Cocoa::AVMetadataItem;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::Send;

// Goes from path to folder item to file URL to asset. The result is Nil when the file holds no
// media, as WhatIsNoAssetGivesNil shows with a text file, so callers assert on it before using the
// asset.
Ref<AVAsset> Open(const std::string& path) {
    return AVAsset::AssetWithURL(Cocoa::NSURL::CreateWithFile(New<framework::FolderItem>(path)));
}

// Runs ffprobe on the file and parses its standard output as JSON. A parse failure is recorded as
// a test failure but does not stop the test. Later lookups then find null values, which read as ""
// or 0.
Json::Value Probe(const std::string& path) {
    const auto result = testsupport::RunProgram(
        {"/usr/bin/ffprobe", "-v", "error", "-of", "json", "-show_format", "-show_streams", path});
    Json::Value root;
    std::string errors;
    // newCharReader hands over a raw pointer that the caller must delete, hence the unique_ptr.
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(result.out.data(), result.out.data() + result.out.size(), &root, &errors)) << errors;
    return root;
}

// What ffprobe says of a file, and its asset.
std::pair<Json::Value, Ref<AVAsset>> ProbeAndOpen(const std::string& path) { return {Probe(path), Open(path)}; }

// Builds a key-to-text map, so the order of the items does not matter to a comparison and a
// repeated key keeps its last value. Items without text, such as a cover picture, are left out
// because ffprobe lists them as a stream and not as a tag.
std::map<std::string, std::string> TagsOf(const std::vector<Ref<AVMetadataItem>>& items) {
    std::map<std::string, std::string> tags;
    for (const auto& item : items) {
        if (item->StringValue().IsEmpty()) continue;
        const auto key = item->Key().Cast<Cocoa::NSString>();
        tags[key->StringValue().ToUTF8()] = item->StringValue().ToUTF8();
    }
    return tags;
}

// The ffprobe side of the comparison, in the same map form. A file without tags gives a null value
// here, which has no member names and so yields an empty map.
std::map<std::string, std::string> TagsOf(const Json::Value& tags) {
    std::map<std::string, std::string> out;
    for (const auto& name : tags.getMemberNames()) out[name] = tags[name].asString();
    return out;
}

// Each test gets its own autorelease pool. As a member of the fixture it is drained after the test
// body has ended, so autoreleased objects stay valid for the whole body and outlast its local
// wrappers.
class Media : public ::testing::Test {
protected:
    // Runs before the first fixture object is built, so the runtime is up before the first pool_
    // is made.
    static void SetUpTestSuite() { platform::gnustep::EnsureStarted(); }
    platform::objc::AutoreleasePool pool_;
};

// Takes one file per container format and compares duration, tags and tracks with ffprobe's
// answers for that same file. The expected metadata format is written in the table, since ffprobe
// has no such name to compare with.
TEST_F(Media, AssetsAgreeWithFFprobe) {
    const struct {
        const char* file;
        const char* format;
    } cases[] = {
        {"png.mp3", "org.id3"},
        {"jpeg.mp3", "org.id3"},
        {"tags.m4a", "com.apple.itunes"},
        {"tags.wav", "org.ffmpeg.wav"},
        {"tags.mkv", "org.ffmpeg.matroska"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = testsupport::MediaFile(c.file);
        const auto [probe, asset] = ProbeAndOpen(path);
        ASSERT_FALSE(asset.IsNil());

        // The duration, to the microsecond.
        const Cocoa::CMTime duration = asset->Duration();
        EXPECT_EQ(duration.timescale, 1000000);
        // ffprobe prints seconds with six decimals, so equal values differ here by no more than
        // floating-point rounding. The tolerance is half a unit: 1.000001 against 1.000000 differs
        // by 1e-6 and fails. A missing duration would reach stod as an empty string and throw,
        // which also fails the test.
        EXPECT_NEAR(asset->DurationInSeconds(), std::stod(probe["format"]["duration"].asString()), 0.5e-6);

        // The file's tags, by FFmpeg's keys, in the demuxer's format.
        const auto formats = asset->AvailableMetadataFormats();
        // Must stop the test on failure, because formats[0] is read below.
        ASSERT_EQ(formats.size(), 1u);
        EXPECT_EQ(formats[0]->StringValue(), c.format);
        const auto items = asset->MetadataForFormat(formats[0]);
        // Comparing whole maps catches missing, extra and changed tags alike.
        EXPECT_EQ(TagsOf(items), TagsOf(probe["format"]["tags"]));
        for (const auto& item : items) EXPECT_EQ(item->KeySpace(), c.format);
        EXPECT_TRUE(asset->MetadataForFormat(New<Cocoa::NSString>(String("org.other"))).empty());
        EXPECT_TRUE(asset->MetadataForFormat(nullptr).empty());

        // Tracks: the streams that are no attached picture, with their kind
        // and language.
        std::vector<std::pair<std::string, std::string>> expected;
        for (const auto& stream : probe["streams"]) {
            // ffprobe counts an MP3's cover as a video stream. Without this skip, png.mp3 would be
            // expected to have a "vide" track beside its sound track.
            if (stream["disposition"]["attached_pic"].asInt() == 1) continue;
            const std::string type = stream["codec_type"].asString();
            // Translates ffprobe's stream type into the four-letter media type; a type outside the
            // three named ones is expected as "meta". A stream without a language tag adds "",
            // because a null JSON value reads as an empty string.
            expected.emplace_back(type == "audio" ? "soun" : type == "video" ? "vide" : type == "subtitle" ? "sbtl" : "meta",
                                  stream["tags"]["language"].asString());
        }
        std::vector<std::pair<std::string, std::string>> tracks;
        for (const auto& track : asset->Tracks()) {
            // A track without a language answers Nil, which is turned into "" to match the
            // expected list.
            const auto language = track->LanguageCode();
            tracks.emplace_back(track->MediaType()->StringValue().ToUTF8(),
                                language.IsNil() ? std::string() : language->StringValue().ToUTF8());
            EXPECT_TRUE(Cocoa::Equals(track->Asset(), asset));
            EXPECT_TRUE(track->AvailableTrackAssociationTypes().empty());
        }
        // The lists are vectors of pairs, so the number of tracks and their order count as well as
        // their contents.
        EXPECT_EQ(tracks, expected);
        EXPECT_EQ(asset->PreferredRate(), 1.0);
    }
}

// Lyrics, protection, enabled tracks and languages against ffprobe: the
// lyrics tag of the file (or of its stream, for Ogg), the encryption
// information on the first packet, the "default" disposition that the MP4
// reader takes from the track header's enabled flag.
TEST_F(Media, AssetFactsAgreeWithFFprobe) {
    // The length of languageTags is also the expected number of tracks. The tags are written out
    // here instead of being taken from ffprobe.
    const struct {
        const char* file;
        std::vector<std::string> languageTags;  // per track; "" for none
    } cases[] = {
        {"lyrics.mp3", {""}},   {"lyrics.m4a", {""}},         {"lyrics.ogg", {""}}, {"tracks.m4a", {"en", "de"}},
        {"encrypted.mp4", {""}}, {"tags.mkv", {"fr", "en"}}, {"tags.m4a", {""}},
    };
    // Finds a tag named "lyrics" in any letter case, or one that begins with "lyrics-".
    // "Lyrics-ENG" is lowered to "lyrics-eng" and matches, while "lyricist" does not. The value is
    // looked up by the original name because JSON member names are case-sensitive. Without a
    // match, or with null tags, the answer is "".
    const auto lyricsIn = [](const Json::Value& tags) -> std::string {
        for (const auto& name : tags.getMemberNames()) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            if (lower == "lyrics" || lower.rfind("lyrics-", 0) == 0) return tags[name].asString();
        }
        return {};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = testsupport::MediaFile(c.file);
        const auto [probe, asset] = ProbeAndOpen(path);
        ASSERT_FALSE(asset.IsNil());

        std::string lyrics = lyricsIn(probe["format"]["tags"]);
        // The container's tags come first; the streams are searched just while nothing has been
        // found, and the first stream with lyrics wins.
        for (const auto& stream : probe["streams"])
            if (lyrics.empty()) lyrics = lyricsIn(stream["tags"]);
        const auto answered = asset->Lyrics();
        EXPECT_EQ(answered.IsNil() ? std::string() : answered->StringValue().ToUTF8(), lyrics);
        // Files named "lyrics.*" must really hold the text. Otherwise two empty answers would
        // agree and the comparison above would prove nothing. rfind with position 0 is a test for
        // a prefix.
        if (std::string(c.file).rfind("lyrics.", 0) == 0) {
            EXPECT_EQ(lyrics, "La la la");
        }

        // The read interval "%+#1" ends the reading after one packet, which is enough to see
        // whether encryption information is attached to it. The output is searched as plain text
        // and not parsed.
        const auto packet = testsupport::RunProgram({"/usr/bin/ffprobe", "-v", "quiet", "-of", "json", "-show_packets",
                                                     "-read_intervals", "%+#1", path});
        const bool encrypted = packet.out.find("\"Encryption info\"") != std::string::npos;
        EXPECT_EQ(asset->HasProtectedContent(), encrypted);
        // Checks the reference itself: if ffprobe failed or stopped printing this key,
        // encrypted.mp4 would count as clear, and this line would report it.
        EXPECT_EQ(encrypted, std::string(c.file) == "encrypted.mp4");

        // ffprobe names the MP4 family by a list that contains "mov". For other containers the
        // expectation below is simply true, whatever their "default" disposition says.
        const bool isMovie = probe["format"]["format_name"].asString().find("mov") != std::string::npos;
        const auto tracks = asset->Tracks();
        // Stops the test on a mismatch, since the loop uses one index for the tracks, the table's
        // tags and ffprobe's streams.
        ASSERT_EQ(tracks.size(), c.languageTags.size());
        for (size_t i = 0; i < tracks.size(); ++i) {
            // Pairs track i with stream i. This holds as long as no attached picture comes before
            // a track in these files, because pictures are streams but not tracks. The cast
            // selects the array form of operator[].
            const Json::Value& stream = probe["streams"][static_cast<Json::ArrayIndex>(i)];
            EXPECT_EQ(tracks[i]->Enabled(), !isMovie || stream["disposition"]["default"].asInt() == 1) << i;
            const auto tag = tracks[i]->ExtendedLanguageTag();
            EXPECT_EQ(tag.IsNil() ? std::string() : tag->StringValue().ToUTF8(), c.languageTags[i]) << i;
            EXPECT_EQ(tracks[i]->PreferredVolume(), 1.0) << i;
        }
        EXPECT_EQ(asset->PreferredRate(), 1.0);
        EXPECT_EQ(asset->PreferredVolume(), 1.0);
    }
    // The second sound track of tracks.m4a is the disabled one.
    const auto tracks = Open(testsupport::MediaFile("tracks.m4a"))->Tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_TRUE(tracks[0]->Enabled());
    EXPECT_FALSE(tracks[1]->Enabled());
}

// The movie header's rate and volume and the track header's volume, where
// the file gives other values than FFmpeg writes: set in a copy, in place.
TEST_F(Media, PreferredRateAndVolumeFromTheMovieHeaders) {
    // The patched copy goes into a temporary folder, so the shared media file stays as it is.
    const testsupport::TempFolder folder;
    std::string bytes = testsupport::TempFolder::Read(testsupport::MediaFile("tags.m4a"));
    // Overwrites `length` bytes at `at` with the value, most significant byte first. put(at,
    // 0x00018000, 4) writes 00 01 80 00. Nothing is inserted, so the box sizes and the offsets
    // stored in the file remain right.
    const auto put = [&](size_t at, uint32_t value, size_t length) {
        for (size_t i = 0; i < length; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (length - 1 - i)));
    };
    // find gives the position of the four-letter box type, and adding 4 leads to the version byte
    // behind it. The first occurrence in the raw bytes is taken as the box.
    const size_t mvhd = bytes.find("mvhd"), tkhd = bytes.find("tkhd");
    ASSERT_NE(mvhd, std::string::npos);
    ASSERT_NE(tkhd, std::string::npos);
    // The offsets below hold for version 0 alone; version 1 has 64-bit times, which push the later
    // fields back.
    ASSERT_EQ(bytes[mvhd + 4], 0);  // version 0: 32-bit times
    ASSERT_EQ(bytes[tkhd + 4], 0);
    // In the movie header, 4 bytes of version and flags and four 32-bit fields come before the
    // rate: 4 + 16 = 20. The rate fills 4 bytes, so the volume is at 24. 0x00018000 / 65536 is 1.5
    // and 0x0080 / 256 is 0.5.
    put(mvhd + 4 + 20, 0x00018000, 4);  // rate 1.5 (16.16)
    put(mvhd + 4 + 24, 0x0080, 2);      // volume 0.5 (8.8)
    // In the track header, the version and flags, five 32-bit fields, 8 reserved bytes and two
    // 16-bit fields come before the volume: 4 + 20 + 8 + 4 = 36. 0x0040 / 256 is 0.25. It differs
    // from the movie's volume, so a mix-up of the two would show.
    put(tkhd + 4 + 36, 0x0040, 2);      // track volume 0.25
    const Ref<AVAsset> asset = Open(folder.Write("headers.m4a", bytes));
    ASSERT_FALSE(asset.IsNil());
    // Exact comparison is right here, because 1.5, 0.5 and 0.25 have exact binary forms.
    EXPECT_EQ(asset->PreferredRate(), 1.5);
    EXPECT_EQ(asset->PreferredVolume(), 0.5);
    ASSERT_EQ(asset->Tracks().size(), 1u);
    EXPECT_EQ(asset->Tracks()[0]->PreferredVolume(), 0.25);
}

// An EBML element: its ID, an eight-byte size, its content.
std::string Ebml(uint32_t id, const std::string& content) {
    std::string out;
    // Writes the ID without its leading zero bytes: 0x4286 gives 42 86, and 0x1A45DFA3 gives all
    // four bytes.
    for (int shift = 24; shift >= 0; shift -= 8) {
        if ((id >> shift) != 0) out += static_cast<char>((id >> shift) & 0xff);
    }
    // The first size byte 0x01 announces a size field of eight bytes; the other seven hold the
    // number, high byte first. Content of 8 bytes is written as 01 00 00 00 00 00 00 08. The fixed
    // width spares choosing a length for each size.
    out += '\x01';
    for (int shift = 48; shift >= 0; shift -= 8) out += static_cast<char>((content.size() >> shift) & 0xff);
    return out + content;
}
// An unsigned element that always has eight content bytes, high byte first. With a two-byte ID it
// takes 2 + 8 + 8 = 18 bytes whatever the value.
std::string EbmlUInt(uint32_t id, uint64_t value) {
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xff);
    return Ebml(id, bytes);
}

// A Matroska file of one PCM sound track, which FFmpeg does not write with
// an encryption of its own: with `keyID`, the track says its frames are
// AES-encrypted under that key (a ContentEncryption, as WebM's common
// encryption writes it).
std::string MatroskaSound(const std::string& keyID) {
    // Elements nest by string concatenation, innermost first. Each parent takes its size from the
    // finished content, so a child can be changed without correcting any size by hand.
    const std::string header = Ebml(0x1A45DFA3, EbmlUInt(0x4286, 1) + EbmlUInt(0x42F7, 1) + EbmlUInt(0x42F2, 4) +
                                                    EbmlUInt(0x42F3, 8) + Ebml(0x4282, "matroska") +
                                                    EbmlUInt(0x4287, 4) + EbmlUInt(0x4285, 2));
    const std::string info = Ebml(0x1549A966, EbmlUInt(0x2AD7B1, 1000000) + Ebml(0x4D80, "test") + Ebml(0x5741, "test"));
    // An empty key ID gives an empty string, so the element is absent altogether and the rest of
    // the file is the same byte for byte.
    const std::string encryption =
        keyID.empty() ? std::string()
                      : Ebml(0x6D80, Ebml(0x6240, EbmlUInt(0x5031, 0) + EbmlUInt(0x5032, 1) + EbmlUInt(0x5033, 1) +
                                                      Ebml(0x5035, EbmlUInt(0x47E1, 5) + Ebml(0x47E2, keyID) +
                                                                       Ebml(0x47E7, EbmlUInt(0x47E8, 1)))));
    // The length must be given because the literal contains zero bytes; without it the string
    // would end after three bytes.
    const std::string eightKilohertz("\x40\xBF\x40\x00\x00\x00\x00\x00", 8);  // 8000.0 as a double
    const std::string track = Ebml(
        0xAE, EbmlUInt(0xD7, 1) + EbmlUInt(0x73C5, 1) + EbmlUInt(0x83, 2) + Ebml(0x86, "A_PCM/INT/LIT") +
                  Ebml(0xE1, Ebml(0xB5, eightKilohertz) + EbmlUInt(0x9F, 1) + EbmlUInt(0x6264, 16)) + encryption);
    // Here too the explicit length of 4 keeps the zero bytes of the literal. The 160 zero bytes
    // after it are 80 samples, at the two bytes each of pcm_s16le.
    const std::string cluster =
        Ebml(0x1F43B675, EbmlUInt(0xE7, 0) + Ebml(0xA3, std::string("\x81\x00\x00\x80", 4) + std::string(160, '\0')));
    return header + Ebml(0x18538067, info + Ebml(0x1654AE6B, track) + cluster);
}

// A Matroska track with a ContentEncryption key ID is protected, as
// ffprobe's "enc_key_id" shows; the same track without one is not.
TEST_F(Media, EncryptedMatroskaTracksAreProtected) {
    const testsupport::TempFolder folder;
    const std::string keyID = "0123456789abcdef";
    // The second round, with an empty key, is the control: same track, no encryption element, so
    // the answer must change with that element alone.
    for (const std::string& key : {keyID, std::string()}) {
        SCOPED_TRACE(key.empty() ? "clear" : "encrypted");
        const std::string path = folder.Write(key.empty() ? "clear.mkv" : "encrypted.mkv", MatroskaSound(key));
        const auto [probe, asset] = ProbeAndOpen(path);
        ASSERT_FALSE(asset.IsNil());
        ASSERT_EQ(probe["streams"].size(), 1u);
        // Shows that ffprobe understood the handmade track before its view of the encryption is
        // relied on.
        EXPECT_EQ(probe["streams"][0]["codec_name"].asString(), "pcm_s16le");
        const bool keyed = probe["streams"][0]["tags"].isMember("enc_key_id");
        EXPECT_EQ(keyed, !key.empty());
        EXPECT_EQ(asset->HasProtectedContent(), keyed);
        ASSERT_EQ(asset->Tracks().size(), 1u);
    }
}

// Checks the common metadata as an ordered list of key and text, then that repeated calls give
// distinct but equal wrappers.
TEST_F(Media, CommonMetadataFollowsTheCommonKeys) {
    const Ref<AVAsset> asset = Open(testsupport::MediaFile("png.mp3"));
    ASSERT_FALSE(asset.IsNil());
    std::vector<std::pair<std::string, std::string>> common;
    for (const auto& item : asset->CommonMetadata()) {
        common.emplace_back(item->CommonKey().ToUTF8(), item->StringValue().ToUTF8());
    }
    // In the order of the common keys; the picture has no text.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"title", "Sine"}, {"artist", "Generator"}, {"albumName", "Tests"}, {"creationDate", "2024"},
        {"type", "Noise"}, {"software", common.size() > 5 ? common[5].second : ""}, {"artwork", ""}};
    // The expected "software" text is copied from the answer, so that row checks its key and place
    // but not its text. The size test keeps the table from reading past a shorter answer.
    EXPECT_EQ(common, expected);
    ASSERT_FALSE(asset->CreationDate().IsNil());
    EXPECT_EQ(asset->CreationDate()->StringValue(), "2024");
    // Two calls: new wrappers of the same items.
    const auto again = asset->CommonMetadata();
    ASSERT_EQ(again.size(), expected.size());
    // `again` still holds its wrappers, so a new one cannot have the same address by reuse of
    // memory.
    EXPECT_NE(again[0].Get(), asset->CommonMetadata()[0].Get());
    EXPECT_TRUE(Cocoa::Equals(again[0], asset->CommonMetadata()[0]));
    // Items made by the object factory are media items.
    EXPECT_FALSE(Cocoa::NSObjectFromNSPtr(again[0]->id(), false, true).ObjectValue<AVMetadataItem>().IsNil());
}

// Finds the artwork item of each MP3 and compares it with the cover file opened directly as a
// picture, for one PNG and one JPEG cover.
TEST_F(Media, ArtworkIsTheCoverPixelForPixel) {
    for (const char* cover : {"png", "jpg"}) {
        SCOPED_TRACE(cover);
        const std::string mp3 = std::string(cover) == "png" ? "png.mp3" : "jpeg.mp3";
        const Ref<AVAsset> asset = Open(testsupport::MediaFile(mp3));
        ASSERT_FALSE(asset.IsNil());
        Ref<AVMetadataItem> artwork;
        for (const auto& item : asset->CommonMetadata()) {
            if (item->CommonKey() == "artwork") artwork = item;
        }
        ASSERT_FALSE(artwork.IsNil());
        const auto picture = artwork->PictureValue();
        const auto original = framework::Picture::Open(
            New<framework::FolderItem>(testsupport::MediaFile(std::string("cover.") + cover)));
        ASSERT_FALSE(picture.IsNil());
        // Equal sizes are asserted first because the loops below run over the size of one picture
        // and read both.
        ASSERT_EQ(picture->Width(), original->Width());
        ASSERT_EQ(picture->Height(), original->Height());
        for (int64_t y = 0; y < picture->Height(); ++y) {
            // ASSERT ends the test at the first differing pixel, instead of reporting a failure
            // for each one.
            for (int64_t x = 0; x < picture->Width(); ++x) ASSERT_EQ(picture->Pixel(x, y), original->Pixel(x, y));
        }
    }
}

// An item whose data is what the test sets: PictureValue's readings of it.
std::string gItemData;
// Tells "no data" from "empty data": false makes dataValue answer nil, while true with an empty
// gItemData gives an NSData of length 0.
bool gItemHasData = true;
// The dataValue method of the test's own item class. It is bound as a template argument and so can
// capture nothing, which is why it reads globals. The NSData copies the bytes, so a later change
// of gItemData does not reach data already handed out.
id ItemData(id, SEL) {
    if (!gItemHasData) return nullptr;
    return Send<id(const void*, platform::objc::NSUInteger)>(platform::objc::ClassNamed("NSData"),
                                                            "dataWithBytes:length:", gItemData.data(), gItemData.size());
}

// Serializes a property list to bytes, as XML or in binary form. The bytes are copied by their
// length because the binary form may contain zeros.
std::string PropertyList(id root, bool binary) {
    // NSPropertyListXMLFormat_v1_0 100, NSPropertyListBinaryFormat_v1_0 200.
    const id data = Send<id(id, platform::objc::NSUInteger, platform::objc::NSUInteger, id*)>(
        platform::objc::ClassNamed("NSPropertyListSerialization"), "dataWithPropertyList:format:options:error:", root,
        binary ? 200 : 100, 0, nullptr);
    const auto length = Send<platform::objc::NSUInteger>(data, "length");
    return std::string(static_cast<const char*>(Send<const void*>(data, "bytes")), length);
}

TEST_F(Media, PictureValueReadsThePictureOrThePropertyListThatHoldsIt) {
    // A class name can be registered once per process. The static keeps a repeated run of this
    // test from registering it again.
    static const Class itemClass = [] {
        platform::objc::ClassBuilder builder(platform::objc::ClassNamed("NSObject"), "hostbindTestMetadataItem");
        // The class derives from NSObject and adds dataValue alone, so the outcome of PictureValue
        // depends on what it makes of that one answer.
        builder.AddMethod<&ItemData>(platform::objc::Selector("dataValue"));
        return builder.Register();
    }();
    const std::string png = testsupport::TempFolder::Read(testsupport::MediaFile("cover.png"));
    // Makes a dictionary with one entry. `name` has to live until the call returns; after that the
    // dictionary holds a key of its own.
    auto dictionary = [](const char* key, id value) {
        const auto name = platform::objc::MakeString(key);
        return Send<id(id, id)>(platform::objc::ClassNamed("NSDictionary"), "dictionaryWithObject:forKey:", value,
                                name.Get());
    };
    const id pngData = Send<id(const void*, platform::objc::NSUInteger)>(platform::objc::ClassNamed("NSData"),
                                                                        "dataWithBytes:length:", png.data(), png.size());
    const id emptyData = Send<id>(platform::objc::ClassNamed("NSData"), "data");
    // Detach gives up the holder's ownership and autorelease passes it to the fixture's pool, so
    // the plain pointer stays valid until the test ends.
    const id text = platform::objc::MakeString("hello").Detach();
    Send<id>(text, "autorelease");
    const struct {
        const char* what;
        std::string data;
        bool hasData;
        bool picture;
    } cases[] = {
        {"a PNG picture", png, true, true},
        {"an XML property list holding it", PropertyList(dictionary("data", pngData), false), true, true},
        {"a binary property list holding it", PropertyList(dictionary("data", pngData), true), true, true},
        {"a property list with an array at its root",
         PropertyList(Send<id(id)>(platform::objc::ClassNamed("NSArray"), "arrayWithObject:", pngData), false), true,
         false},
        {"a property list without \"data\"", PropertyList(dictionary("picture", pngData), false), true, false},
        {"a property list with empty \"data\"", PropertyList(dictionary("data", emptyData), false), true, false},
        {"a property list whose \"data\" is no picture", PropertyList(dictionary("data", text), false), true, false},
        {"bytes that are neither", "just some text", true, false},
        {"no bytes", "", true, false},
        {"no data at all", "", false, false},
    };
    for (const auto& c : cases) {
        // The globals must be set before PictureValue is called, since dataValue reads them at
        // that moment.
        gItemData = c.data;
        gItemHasData = c.hasData;
        const id instance = Send<id>(Send<id>(itemClass, "alloc"), "init");
        const auto item = New<AVMetadataItem>(instance, true);
        Ref<framework::Picture> picture;
        // The assignment stands inside the macro so that an exception is reported with the case's
        // name and the loop goes on with the next case.
        EXPECT_NO_THROW(picture = item->PictureValue()) << c.what;
        EXPECT_EQ(!picture.IsNil(), c.picture) << c.what;
        // Skips the size check when an expected picture is missing; the line above has reported
        // that already.
        if (c.picture && picture) {
            EXPECT_EQ(picture->Width(), 16) << c.what;
        }
    }
}

// Three things that are no asset: a nil URL, a URL that is not a file, and a readable file that is
// not media.
TEST_F(Media, WhatIsNoAssetGivesNil) {
    EXPECT_TRUE(AVAsset::AssetWithURL(nullptr).IsNil());
    EXPECT_TRUE(AVAsset::AssetWithURL(New<Cocoa::NSURL>(String("http://127.0.0.1:9/a.mp3"))).IsNil());
    EXPECT_TRUE(Open("/etc/passwd").IsNil());
    // A wrapper of nil answers empty arrays and Nil objects.
    const auto none = New<AVAsset>(nullptr, false);
    EXPECT_TRUE(none->Tracks().empty());
    EXPECT_TRUE(none->CreationDate().IsNil());
    // NaN is unequal even to itself, so isnan is needed where EXPECT_EQ could not succeed.
    EXPECT_TRUE(std::isnan(none->DurationInSeconds()));
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
