// The media stand-in at the platform's level: the time conversion, and the
// files that an asset is made of or refused for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/gnustep/Startup.h"
#include "platform/media/CoreMedia.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/MediaFiles.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using platform::objc::Send;

double SecondsOf(CMTime time) {
    return platform::gnustep::Function<double(CMTime)>("CMTimeGetSeconds", "CoreMedia.framework")(time);
}

TEST(CMTimeGetSeconds, FollowsTheFlags) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // A plain time is value over timescale: 1500000 / 1000000 is 1.5 and -3 / 4 is -0.75,
    // unaffected by the rounding flag or the epoch of 7. 600 / 30 would be 20, but without the
    // valid flag the answer is NaN. 0 / 0 could not give an infinity, so those answers must come
    // from the flags.
    const struct {
        CMTime time;
        double seconds;
    } cases[] = {
        {{1500000, 1000000, kCMTimeFlags_Valid, 0}, 1.5},
        {{-3, 4, kCMTimeFlags_Valid | kCMTimeFlags_HasBeenRounded, 7}, -0.75},
        {{600, 30, 0, 0}, kNaN},  // not valid
        {{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0}, kNaN},
        {{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0}, kInf},
        {{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0}, -kInf},
    };
    for (const auto& c : cases) {
        const double seconds = SecondsOf(c.time);
        // NaN is unequal even to itself, so EXPECT_EQ could not check it.
        if (std::isnan(c.seconds)) {
            EXPECT_TRUE(std::isnan(seconds)) << c.time.value << "/" << c.time.timescale;
        } else {
            EXPECT_EQ(seconds, c.seconds) << c.time.value << "/" << c.time.timescale;
        }
    }
}

class MediaPlatform : public ::testing::Test {
protected:
    // Start-up comes before the check that the library is there; the tests then look up its
    // classes by name.
    static void SetUpTestSuite() {
        platform::gnustep::EnsureStarted();
        ASSERT_TRUE(platform::gnustep::IsAvailable("CoreMedia.framework"));
    }

    // "assetWithURL:" for a file URL of the path (or the URL text itself).
    static id AssetFor(const std::string& pathOrURL, bool isURL = false) {
        // Owns the string until the URL has been made from it; Get only lends it.
        const auto text = platform::objc::MakeString(pathOrURL);
        const Class urlClass = platform::objc::ClassNamed("NSURL");
        const id url = isURL ? Send<id(id)>(urlClass, "URLWithString:", text.Get())
                             : Send<id(id)>(urlClass, "fileURLWithPath:", text.Get());
        // The asset is not the caller's to release, so each caller opens an AutoreleasePool before
        // asking for one.
        return Send<id(id)>(platform::objc::ClassNamed("AVAsset"), "assetWithURL:", url);
    }
};

TEST_F(MediaPlatform, LoadingTheLibraryMakesTheClasses) {
    for (const char* name : {"AVAsset", "AVURLAsset", "AVAssetTrack", "AVMetadataItem"}) {
        EXPECT_NE(platform::objc::ClassNamed(name), nullptr) << name;
    }
    platform::objc::AutoreleasePool pool;
    const id asset = AssetFor(testsupport::MediaFile("tags.wav"));
    ASSERT_NE(asset, nullptr);
    EXPECT_TRUE(platform::objc::IsKindOfClassNamed(asset, "AVURLAsset"));
    // The timescale counts microseconds, so the tolerance of 0.01 below accepts values from 990000
    // to 1010000. The flags must equal the valid bit exactly, which rules out a rounded or
    // indefinite time.
    const CMTime duration = Send<CMTime>(asset, "duration");
    EXPECT_EQ(duration.timescale, 1000000);
    EXPECT_EQ(duration.flags, kCMTimeFlags_Valid);
    EXPECT_NEAR(SecondsOf(duration), 1.0, 0.01);
    // A track knows its asset while the asset lives.
    const id track = Send<id(platform::objc::NSUInteger)>(Send<id>(asset, "tracks"), "objectAtIndex:", 0);
    EXPECT_EQ(Send<id>(track, "asset"), asset);
}

TEST_F(MediaPlatform, RefusesWhatIsNoMediaFileOrNamesOtherFiles) {
    const testsupport::TempFolder folder;
    std::string random(4096, '\0');
    uint32_t seed = 12345;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. The shift
    // takes each byte from the upper bits, as the low bits of such a generator repeat quickly.
    for (char& c : random) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    // Playlists that name a sound file beside them: reading them would read
    // another file than the one named.
    const std::string beside = folder.Write("beside.wav", testsupport::TempFolder::Read(testsupport::MediaFile("tags.wav")));
    // Both playlists name a copy of a real sound, so their refusal cannot be put down to a missing
    // target. The network case stays on the loopback address and is the one entry passed as URL
    // text.
    const struct {
        const char* what;
        std::string path;
        bool isURL = false;
    } cases[] = {
        {"random bytes", folder.Write("random.mp3", random)},
        {"no bytes", folder.Write("empty.wav", "")},
        {"a folder", folder.Path().string()},
        {"a missing file", folder / "missing.mp3"},
        {"a text file", "/etc/passwd"},
        {"an HLS playlist", folder.Write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nbeside.wav\n"
                                                      "#EXT-X-ENDLIST\n")},
        {"a concatenation script", folder.Write("list.ffconcat", "ffconcat version 1.0\nfile beside.wav\n")},
        {"an address on the network", "http://127.0.0.1:9/sound.mp3", true},
    };
    ASSERT_FALSE(beside.empty());
    for (const auto& c : cases) {
        platform::objc::AutoreleasePool pool;
        EXPECT_EQ(AssetFor(c.path, c.isURL), nullptr) << c.what;
    }
}

TEST_F(MediaPlatform, FilesCutShortGiveAnAssetOrNil) {
    const testsupport::TempFolder folder;
    for (const char* name : {"png.mp3", "tags.m4a", "tags.mkv", "tags.wav"}) {
        const std::string whole = testsupport::TempFolder::Read(testsupport::MediaFile(name));
        // Lengths run 1, 8, 19, 35, 59 and so on, close together at the start of the file and
        // wider later. The 7 also keeps the loop moving, since 1 * 3 / 2 is 1 again. The uncut
        // length is never reached.
        for (size_t length = 1; length < whole.size(); length = length * 3 / 2 + 7) {
            const std::string cut = folder.Write(std::string("cut-") + name, whole.substr(0, length));
            platform::objc::AutoreleasePool pool;
            const id asset = AssetFor(cut);
            // A cut file may be refused or accepted, but an accepted one must report an unknown
            // (NaN) or non-negative duration.
            if (asset != nullptr) {
                EXPECT_TRUE(std::isnan(SecondsOf(Send<CMTime>(asset, "duration"))) ||
                            SecondsOf(Send<CMTime>(asset, "duration")) >= 0)
                    << name << " cut at " << length;
                // The result is not checked: reading the metadata just has to return without an
                // exception.
                Send<id>(asset, "commonMetadata");
            }
        }
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
