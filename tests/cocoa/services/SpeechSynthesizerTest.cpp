// The speech synthesizer on espeak-ng: speech into AIFF files measured by
// ffprobe and ffmpeg's volumedetect, word ranges, sync marks, phonemes
// against espeak-ng itself, speech aloud on ALSA's null device and on one
// that cannot open (children with their own ALSA configuration), the
// property keys and the range checks.
#include "cocoa/services/NSSpeechSynthesizer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/LibraryExceptions.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/system/NSURL.h"
#include "framework/core/Exceptions.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/RunLoopUntil.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSSpeechSynthesizer;
using framework::New;
using framework::Ref;
using framework::String;

namespace {

bool SpeechRunUntil(const std::function<bool()>& done, double seconds = 20) {
    return testsupport::RunLoopUntil(done, seconds);
}

// ffprobe's duration and ffmpeg's peak volume (dB) of a sound file.
struct SpeechSound {
    double seconds = 0;
    double maxVolume = 0;
    std::string codec;
};
SpeechSound SpeechMeasure(const std::string& path) {
    SpeechSound sound;
    const auto probe = testsupport::RunProgram({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                                "format=duration:stream=codec_name,channels", "-of",
                                                "default=noprint_wrappers=1", path});
    std::istringstream lines(probe.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("duration=", 0) == 0) sound.seconds = std::stod(line.substr(9));
        if (line.rfind("codec_name=", 0) == 0) sound.codec = line.substr(11);
        if (line == "channels=1") sound.codec += "/mono";
    }
    const auto volume =
        testsupport::RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-i", path, "-af", "volumedetect", "-f", "null", "-"});
    const size_t at = volume.err.find("max_volume: ");
    sound.maxVolume = at == std::string::npos ? 0 : std::stod(volume.err.substr(at + 12));
    return sound;
}

// Speaks `text` into `path` and waits for the end; the word texts heard.
struct SpeechHeard {
    bool started = false;
    bool finished = false;
    bool ended = false;
    std::vector<std::string> words;
    std::vector<int64_t> locations;
    std::vector<std::string> syncs;
    int phonemes = 0;
};
SpeechHeard SpeechToFile(const std::string& text, const std::string& path, double rate, double volume) {
    SpeechHeard heard;
    const auto synthesizer = New<NSSpeechSynthesizer>();
    synthesizer->Rate(rate);
    synthesizer->Volume(volume);
    synthesizer->events.FinishedSpeaking = [&](bool finished) {
        heard.ended = true;
        heard.finished = finished;
    };
    synthesizer->events.WillSpeakWord = [&](const Cocoa::NSRange& range, const String& spoken) {
        heard.words.push_back(spoken.Bytes().substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length)));
        heard.locations.push_back(range.location);
    };
    synthesizer->events.SyncMessage = [&](const String& message) { heard.syncs.push_back(message.Bytes()); };
    synthesizer->events.WillSpeakPhoneme = [&](int16_t) { ++heard.phonemes; };
    const auto url = New<Cocoa::NSURL>(String("file://" + path));
    heard.started = synthesizer->StartSpeakingStringToURL(String(text), url);
    if (heard.started) SpeechRunUntil([&] { return heard.ended; });
    EXPECT_FALSE(synthesizer->IsSpeaking());
    return heard;
}

TEST(SpeechSynthesizer, SpeaksIntoAiffFiles) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    const std::string text = "Hello world, this is hostbind speaking.";
    struct Case {
        const char* name;
        double rate, volume;
    };
    const Case cases[] = {{"normal", 175, 1}, {"silent", 175, 0}, {"slow", 90, 1}, {"fast", 360, 1}};
    std::vector<SpeechSound> sounds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / (std::string(c.name) + ".aiff");
        const SpeechHeard heard = SpeechToFile(text, path, c.rate, c.volume);
        ASSERT_TRUE(heard.started);
        EXPECT_TRUE(heard.finished);
        sounds.push_back(SpeechMeasure(path));
        EXPECT_EQ(sounds.back().codec, "pcm_s16be/mono");
        EXPECT_GT(sounds.back().seconds, 0.5);
        EXPECT_LT(sounds.back().seconds, 15);
        // The words in order, each range the word's own text.
        EXPECT_EQ(heard.words, (std::vector<std::string>{"Hello", "world", "this", "is", "hostbind", "speaking"}));
        EXPECT_TRUE(std::is_sorted(heard.locations.begin(), heard.locations.end()));
        EXPECT_GT(heard.phonemes, 10);
    }
    EXPECT_GT(sounds[0].maxVolume, -30);  // not silent
    EXPECT_LT(sounds[1].maxVolume, -80);  // volume 0
    EXPECT_GT(sounds[2].seconds, sounds[3].seconds * 1.5);
}

TEST(SpeechSynthesizer, RangesCountUtf16AndSyncMarksArrive) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    // "𝄞" is two UTF-16 units; the sync command is no word.
    const SpeechHeard heard = SpeechToFile("caf\xC3\xA9 \xF0\x9D\x84\x9E one [[sync 0x2A]] two & three",
                                           folder / "marks.aiff", 175, 1);
    ASSERT_TRUE(heard.finished);
    EXPECT_EQ(heard.syncs, std::vector<std::string>{"0x2A"});
    ASSERT_GE(heard.locations.size(), 3u);
    EXPECT_EQ(heard.locations[0], 0);
    // "café " is five units, the clef two and a blank: "one" at 8.
    const auto one = std::find(heard.locations.begin(), heard.locations.end(), 8);
    EXPECT_NE(one, heard.locations.end()) << ::testing::PrintToString(heard.locations);

    // A file that cannot be written: NO at once.
    const auto synthesizer = New<NSSpeechSynthesizer>();
    EXPECT_FALSE(synthesizer->StartSpeakingStringToURL("x", New<Cocoa::NSURL>(String("file:///nonexistent/x.aiff"))));
    EXPECT_FALSE(synthesizer->StartSpeakingStringToURL("x", New<Cocoa::NSURL>(String("http://example.com/x.aiff"))));
    EXPECT_THROW(synthesizer->StartSpeakingStringToURL("x", Ref<Cocoa::NSURL>()), framework::NilObjectException);
}

TEST(SpeechSynthesizer, StoppingEndsWithFinishedNo) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    const auto synthesizer = New<NSSpeechSynthesizer>();
    std::vector<bool> ends;
    int words = 0;
    synthesizer->events.FinishedSpeaking = [&](bool finished) { ends.push_back(finished); };
    synthesizer->events.WillSpeakWord = [&](const Cocoa::NSRange&, const String&) {
        if (++words == 2) synthesizer->StopSpeaking();
    };
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "another sentence to speak. ";
    ASSERT_TRUE(synthesizer->StartSpeakingStringToURL(String(longText),
                                                      New<Cocoa::NSURL>(String("file://" + (folder / "stopped.aiff")))));
    ASSERT_TRUE(SpeechRunUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_LT(words, 40);
}

TEST(SpeechSynthesizer, PhonemesMatchEspeak) {
    const auto synthesizer = New<NSSpeechSynthesizer>();
    const auto normalized = [](const std::string& text) {
        std::istringstream words(text);
        std::string word, out;
        while (words >> word) out += (out.empty() ? "" : " ") + word;
        return out;
    };
    for (const char* text : {"hello world", "Speech, on two clauses. And a third one"}) {
        const auto expected = testsupport::RunProgram({"/usr/bin/espeak-ng", "-q", "-x", "-v", "gmw/en", text});
        EXPECT_EQ(normalized(synthesizer->PhonemesFromText(text).Bytes()), normalized(expected.out)) << text;
    }
}

TEST(SpeechSynthesizer, VoicesAndProperties) {
    const platform::objc::AutoreleasePool pool;
    EXPECT_EQ(NSSpeechSynthesizer::DefaultVoice(), "gmw/en");
    const auto voices = NSSpeechSynthesizer::AvailableVoices();
    ASSERT_FALSE(voices.IsNil());
    EXPECT_GT(voices->Count(), 10u);
    const auto attributes = NSSpeechSynthesizer::AttributesForVoice("gmw/en");
    ASSERT_FALSE(attributes.IsNil());
    EXPECT_TRUE(NSSpeechSynthesizer::AttributesForVoice("no such voice").IsNil());

    const auto synthesizer = New<NSSpeechSynthesizer>();
    EXPECT_EQ(synthesizer->Voice(), "gmw/en");
    synthesizer->Voice("gmw/de");
    EXPECT_EQ(synthesizer->Voice(), "gmw/de");
    synthesizer->Rate(0.1);
    EXPECT_EQ(synthesizer->Rate(), static_cast<double>(0.1f));

    // Property keys: known names only when equal to one.
    struct Key {
        const char* name;
        const char* key;
    };
    const Key keys[] = {{"NSSpeechRateProperty", "NSSpeechRateProperty"},
                        {"NSSpeechRate", "NSSpeechRate"},
                        {"rate", "rate"},
                        {"Property", "Property"}};
    for (const Key& k : keys) EXPECT_EQ(NSSpeechSynthesizer::PropertyKey(k.name), k.key) << k.name;

    std::unique_ptr<Cocoa::NSException> error;
    const framework::Variant rate = synthesizer->ObjectForProperty("NSSpeechRateProperty");
    EXPECT_TRUE(rate.ObjectValue().IsA<Cocoa::NSObject>());
    // A failed read answers the platform's error as its value, unraised.
    const auto unknown = synthesizer->ObjectForProperty("NSSpeechRate").ObjectValue().As<Cocoa::NSExceptionValue>();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->Exception().ErrorNumber(), -231);
    EXPECT_EQ(unknown->Exception().Domain, "NSOSStatusErrorDomain");
    EXPECT_THROW(unknown->Raise(), Cocoa::NSException);
    error = std::make_unique<Cocoa::NSException>(nullptr);
    EXPECT_TRUE(synthesizer->ObjectForProperty("NSSpeechVolumeProperty", framework::Variant(0.5), error));
    EXPECT_FALSE(error);
    EXPECT_EQ(synthesizer->Volume(), 0.5);
    EXPECT_FALSE(synthesizer->ObjectForProperty("NSSpeechStatusProperty", framework::Variant(1.0), error));
    EXPECT_TRUE(error);

    // Range checks: nothing is sent for a value outside.
    for (const int64_t boundary : {-1, 3}) {
        EXPECT_THROW(synthesizer->PauseSpeakingAtBoundary(boundary), framework::OutOfBoundsException);
        EXPECT_THROW(synthesizer->StopSpeakingAtBoundary(boundary), framework::OutOfBoundsException);
    }
    for (const int64_t boundary : {0, 1, 2}) EXPECT_NO_THROW(synthesizer->StopSpeakingAtBoundary(boundary));
    for (const double volume : {-0.01, 1.01}) {
        try {
            synthesizer->Volume(volume);
            ADD_FAILURE() << volume;
        } catch (const ::hostbindException& e) {
            EXPECT_STREQ(e.what(), "NSSpeechSynthesizer volume must be in range 0.0 to 1.0");
        }
    }
    EXPECT_EQ(synthesizer->Volume(), 0.5);
    synthesizer->Volume(0.0);
    synthesizer->Volume(1.0);
    EXPECT_EQ(synthesizer->Volume(), 1.0);
}

// Aloud: on ALSA's null device the speech ends as usual; where the default
// device cannot open, StartSpeakingText answers false. Each in a child with
// its own ALSA configuration (ALSA reads it once per process).
void SpeechAloudChild(const char* asoundrc, bool expected) {
    const testsupport::TempFolder home;
    std::ofstream(home / ".asoundrc") << asoundrc;
    ::setenv("HOME", home.Path().c_str(), 1);
    const platform::objc::AutoreleasePool pool;
    const auto synthesizer = New<NSSpeechSynthesizer>();
    bool ended = false, finished = false;
    synthesizer->events.FinishedSpeaking = [&](bool f) {
        ended = true;
        finished = f;
    };
    const bool started = synthesizer->StartSpeakingText("Hello");
    if (started) SpeechRunUntil([&] { return ended; });
    std::exit(started == expected && (!started || finished) ? 0 : 1);
}

TEST(SpeechSynthesizerDeathTest, AloudOnAlsa) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SpeechAloudChild("pcm.!default { type null }\n", true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(SpeechAloudChild("pcm.!default { type hw card 99 }\n", false), ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
