// The speech synthesizer on espeak-ng: speech into AIFF files measured by
// ffprobe and ffmpeg's volumedetect, word ranges, sync marks, phonemes
// against espeak-ng itself, speech aloud on ALSA's null device and on one
// that cannot open (children with their own ALSA configuration), the
// property keys and the range checks; the named properties read back after
// setting and heard in the audio (duration, pitch by autocorrelation).
#include "cocoa/services/NSSpeechSynthesizer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/LibraryExceptions.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSArray.h"
#include "corefoundation/FrameworkLoading.h"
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

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The synthesizer's events arrive through the run loop, so waiting has to run it instead of
// sleeping. The limit turns an event that never comes into a failure instead of a hang.
bool SpeechRunUntil(const std::function<bool()>& done, double seconds = 20) {
    return testsupport::RunLoopUntil(done, seconds);
}

// ffprobe's duration and ffmpeg's peak volume (dB) of a sound file.
struct SpeechSound {
    // Values left at 0 mean that the tool printed no such line.
    double seconds = 0;
    double maxVolume = 0;
    std::string codec;
};
// Runs two programs over the file: ffprobe for length and format, then ffmpeg, which decodes the
// whole of it to find the peak.
SpeechSound SpeechMeasure(const std::string& path) {
    SpeechSound sound;
    const auto probe = testsupport::RunProgram({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                                "format=duration:stream=codec_name,channels", "-of",
                                                "default=noprint_wrappers=1", path});
    std::istringstream lines(probe.out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 tests for a prefix; the substr offsets are the prefix lengths, 9
        // and 11.
        if (line.rfind("duration=", 0) == 0) sound.seconds = std::stod(line.substr(9));
        if (line.rfind("codec_name=", 0) == 0) sound.codec = line.substr(11);
        // Appended to the codec, so this relies on ffprobe printing codec_name before channels;
        // the assignment above would otherwise overwrite it. The result reads like
        // "pcm_s16be/mono".
        if (line == "channels=1") sound.codec += "/mono";
    }
    // The filter's report goes to stderr, so `err` is searched rather than `out`. -nostdin keeps
    // ffmpeg from reading the test's input.
    const auto volume =
        testsupport::RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-i", path, "-af", "volumedetect", "-f", "null", "-"});
    const size_t at = volume.err.find("max_volume: ");
    // "max_volume: " is 12 characters long, and stod stops at the unit after the number.
    sound.maxVolume = at == std::string::npos ? 0 : std::stod(volume.err.substr(at + 12));
    return sound;
}

// Speaks `text` into `path` and waits for the end; the word texts heard.
struct SpeechHeard {
    // `started` is the answer of the start call, `ended` says that the end was reported at all,
    // and `finished` is what that report said. An interrupted speech is ended but not finished;
    // one that timed out is neither.
    bool started = false;
    bool finished = false;
    bool ended = false;
    std::vector<std::string> words;
    // Parallel to `words`: the start of each word in the spoken text, in UTF-16 units.
    std::vector<int64_t> locations;
    std::vector<std::string> syncs;
    std::vector<int16_t> opcodes;
    std::vector<std::string> errors;
    // The same count as the size of `opcodes`.
    int phonemes = 0;
};
// Rate and volume are set before `setUp` runs, so a property set there wins over them. The
// handlers are attached before speaking starts, so that no early event is missed.
SpeechHeard SpeechToFile(const std::string& text, const std::string& path, double rate, double volume,
                         const std::function<void(NSSpeechSynthesizer&)>& setUp = {}) {
    SpeechHeard heard;
    const auto synthesizer = New<NSSpeechSynthesizer>();
    synthesizer->Rate(rate);
    synthesizer->Volume(volume);
    if (setUp) setUp(*synthesizer);
    synthesizer->events.FinishedSpeaking = [&](bool finished) {
        heard.ended = true;
        heard.finished = finished;
    };
    synthesizer->events.WillSpeakWord = [&](const Cocoa::NSRange& range, const String& spoken) {
        // The range counts UTF-16 units but is applied to bytes here. For ASCII text the two
        // agree; with other characters `words` can be shifted, and a test should look at
        // `locations` instead.
        heard.words.push_back(spoken.Bytes().substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length)));
        heard.locations.push_back(range.location);
    };
    synthesizer->events.SyncMessage = [&](const String& message) { heard.syncs.push_back(message.Bytes()); };
    synthesizer->events.WillSpeakPhoneme = [&](int16_t opcode) {
        ++heard.phonemes;
        heard.opcodes.push_back(opcode);
    };
    synthesizer->events.SpeechError = [&](const String& message, int64_t, const String&) {
        heard.errors.push_back(message.Bytes());
    };
    const auto url = New<Cocoa::NSURL>(String("file://" + path));
    heard.started = synthesizer->StartSpeakingStringToURL(String(text), url);
    // Without a start no end would be reported, and the wait would run to its full limit.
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
    // The comparisons after the loop pick the sounds by position, so the order of these rows
    // matters.
    const Case cases[] = {{"normal", 175, 1}, {"silent", 175, 0}, {"slow", 90, 1}, {"fast", 360, 1}};
    std::vector<SpeechSound> sounds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / (std::string(c.name) + ".aiff");
        const SpeechHeard heard = SpeechToFile(text, path, c.rate, c.volume);
        // An ASSERT, since without a file there is nothing to measure and the positions in
        // `sounds` would shift.
        ASSERT_TRUE(heard.started);
        EXPECT_TRUE(heard.finished);
        sounds.push_back(SpeechMeasure(path));
        EXPECT_EQ(sounds.back().codec, "pcm_s16be/mono");
        // Bounds wide enough for the slowest and the fastest case alike.
        EXPECT_GT(sounds.back().seconds, 0.5);
        EXPECT_LT(sounds.back().seconds, 15);
        // The words in order, each range the word's own text.
        EXPECT_EQ(heard.words, (std::vector<std::string>{"Hello", "world", "this", "is", "hostbind", "speaking"}));
        EXPECT_TRUE(std::is_sorted(heard.locations.begin(), heard.locations.end()));
        EXPECT_GT(heard.phonemes, 10);
    }
    EXPECT_GT(sounds[0].maxVolume, -30);  // not silent
    EXPECT_LT(sounds[1].maxVolume, -80);  // volume 0
    // The rates differ by a factor of four, 90 to 360; half as long again is asked for, as pauses
    // need not scale with the rate.
    EXPECT_GT(sounds[2].seconds, sounds[3].seconds * 1.5);
}

TEST(SpeechSynthesizer, RangesCountUtf16AndSyncMarksArrive) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    // "𝄞" is two UTF-16 units; the sync command is no word.
    const SpeechHeard heard = SpeechToFile("caf\xC3\xA9 \xF0\x9D\x84\x9E one [[sync 0x2A]] two & three",
                                           folder / "marks.aiff", 175, 1);
    ASSERT_TRUE(heard.finished);
    // The mark arrives as it was written, not as the number 42.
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
    // A nil URL raises, whereas a URL that cannot be used just answers false.
    EXPECT_THROW(synthesizer->StartSpeakingStringToURL("x", Ref<Cocoa::NSURL>()), framework::NilObjectException);
}

TEST(SpeechSynthesizer, StoppingEndsWithFinishedNo) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    const auto synthesizer = New<NSSpeechSynthesizer>();
    // A list rather than a flag, so that an end reported twice would show.
    std::vector<bool> ends;
    int words = 0;
    synthesizer->events.FinishedSpeaking = [&](bool finished) { ends.push_back(finished); };
    synthesizer->events.WillSpeakWord = [&](const Cocoa::NSRange&, const String&) {
        // Stops from inside an event, while the synthesizer is still delivering it. The comparison
        // with 2 makes it happen once, even if further words arrive afterwards.
        if (++words == 2) synthesizer->StopSpeaking();
    };
    std::string longText;
    // 40 sentences of four words are 160 words, so fewer than 40 heard shows that the stop cut the
    // speech short.
    for (int i = 0; i < 40; ++i) longText += "another sentence to speak. ";
    ASSERT_TRUE(synthesizer->StartSpeakingStringToURL(String(longText),
                                                      New<Cocoa::NSURL>(String("file://" + (folder / "stopped.aiff")))));
    ASSERT_TRUE(SpeechRunUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_LT(words, 40);
}

TEST(SpeechSynthesizer, PhonemesMatchEspeak) {
    const auto synthesizer = New<NSSpeechSynthesizer>();
    // Brings line breaks and runs of blanks down to single blanks, so that only the phonemes are
    // compared and not how the program lays out its clauses.
    const auto normalized = [](const std::string& text) {
        std::istringstream words(text);
        std::string word, out;
        while (words >> word) out += (out.empty() ? "" : " ") + word;
        return out;
    };
    for (const char* text : {"hello world", "Speech, on two clauses. And a third one"}) {
        // The voice is named here because it has to be the one a new synthesizer starts with,
        // gmw/en.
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
    // The rate passes through a float. 0.1f widened to double is about 0.1000000015, so comparing
    // with 0.1 itself would fail.
    EXPECT_EQ(synthesizer->Rate(), static_cast<double>(0.1f));
    // NaN and the infinities leave the rate as it was.
    for (const double rate : {std::nan(""), kInfinity, -kInfinity}) {
        synthesizer->Rate(rate);
        EXPECT_EQ(synthesizer->Rate(), static_cast<double>(0.1f)) << rate;
    }

    // Property keys: known names only when equal to one.
    struct Key {
        const char* name;
        const char* key;
    };
    // Shortened names come back as they went in; nothing is completed to a known property.
    const Key keys[] = {{"NSSpeechRateProperty", "NSSpeechRateProperty"},
                        {"NSSpeechRate", "NSSpeechRate"},
                        {"rate", "rate"},
                        {"Property", "Property"}};
    for (const Key& k : keys) EXPECT_EQ(NSSpeechSynthesizer::PropertyKey(k.name), k.key) << k.name;

    std::unique_ptr<Cocoa::NSException> error;
    // With one argument ObjectForProperty reads; with a value and an error it writes and answers
    // whether that worked.
    const framework::Variant rate = synthesizer->ObjectForProperty("NSSpeechRateProperty");
    EXPECT_TRUE(rate.ObjectValue().IsA<Cocoa::NSObject>());
    // A failed read answers the platform's error as its value, unraised.
    const auto unknown = synthesizer->ObjectForProperty("NSSpeechRate").ObjectValue().As<Cocoa::NSExceptionValue>();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->Exception().ErrorNumber(), -231);
    EXPECT_EQ(unknown->Exception().Domain, "NSOSStatusErrorDomain");
    // The error was only carried as a value so far; it is thrown when asked for.
    EXPECT_THROW(unknown->Raise(), Cocoa::NSException);
    // Filled beforehand, so that the check after the write shows a success clearing an old error
    // and not just leaving an empty one alone.
    error = std::make_unique<Cocoa::NSException>(nullptr);
    EXPECT_TRUE(synthesizer->ObjectForProperty("NSSpeechVolumeProperty", framework::Variant(0.5), error));
    EXPECT_FALSE(error);
    // The property and the accessor share one setting.
    EXPECT_EQ(synthesizer->Volume(), 0.5);
    EXPECT_FALSE(synthesizer->ObjectForProperty("NSSpeechStatusProperty", framework::Variant(1.0), error));
    EXPECT_TRUE(error);

    // Range checks: nothing is sent for a value outside.
    for (const int64_t boundary : {-1, 3}) {
        EXPECT_THROW(synthesizer->PauseSpeakingAtBoundary(boundary), framework::OutOfBoundsException);
        EXPECT_THROW(synthesizer->StopSpeakingAtBoundary(boundary), framework::OutOfBoundsException);
    }
    for (const int64_t boundary : {0, 1, 2}) EXPECT_NO_THROW(synthesizer->StopSpeakingAtBoundary(boundary));
    // NaN is neither below 0 nor above 1, so a check built from those two comparisons alone would
    // let it through.
    for (const double volume : {-0.01, 1.01, std::nan(""), kInfinity, -kInfinity}) {
        try {
            synthesizer->Volume(volume);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << volume;
        } catch (const ::hostbindException& e) {
            EXPECT_STREQ(e.what(), "NSSpeechSynthesizer volume must be in range 0.0 to 1.0");
        }
    }
    // Still the value written through the property above: none of the refused volumes got through.
    EXPECT_EQ(synthesizer->Volume(), 0.5);
    // Both ends of the range are allowed.
    synthesizer->Volume(0.0);
    synthesizer->Volume(1.0);
    EXPECT_EQ(synthesizer->Volume(), 1.0);
}

// ---- Named properties.

// A property value's platform object (nil for none or a failure).
::id SpeechRaw(const framework::Variant& value) {
    // Another kind of value, such as the error of a failed read, is no NSObject here and gives
    // nil.
    const auto object = value.ObjectValue().As<Cocoa::NSObject>();
    return object ? object->id() : nullptr;
}
std::string SpeechKeyText(const char* name) {
    // Where no constant of this name is found the answer is empty, and the name itself serves as
    // the text, so the tests hold in both cases.
    const String constant = Cocoa::StringConstant(name);
    return constant.Bytes().empty() ? std::string(name) : constant.Bytes();
}
::id SpeechField(::id dictionary, const char* key) {
    // The temporary key string lives until the end of the full expression, and so past the send.
    return platform::objc::Send<::id(::id)>(dictionary, platform::objc::Sel<"objectForKey:">(),
                                            platform::objc::MakeString(SpeechKeyText(key)).Get());
}
double SpeechNumber(::id number) { return platform::objc::Send<double>(number, platform::objc::Sel<"doubleValue">()); }
// Numbers as their value, strings as their text.
std::string SpeechText(::id value) {
    if (value == nullptr) return "nil";
    // Asks for the kind and not the exact class, since a number is an instance of some private
    // subclass.
    if (platform::objc::Send<BOOL(Class)>(value, platform::objc::Sel<"isKindOfClass:">(),
                                          platform::objc::CachedClass<"NSNumber">()) != NO) {
        std::ostringstream text;
        // The stream's default format drops trailing zeros: 200.0 becomes "200" and 0.25 stays
        // "0.25", which is how the tables write their expectations.
        text << SpeechNumber(value);
        return text.str();
    }
    // What is not a number is taken to be a string.
    return platform::objc::StringToUTF8(value);
}
// A platform dictionary of constant keys and string values, as a Variant.
framework::Variant SpeechDictionary(std::initializer_list<std::pair<const char*, const char*>> entries) {
    using platform::objc::Send;
    using platform::objc::Sel;
    // An autoreleased dictionary, so callers need a pool around the use.
    const ::id dictionary = Send<::id>(platform::objc::CachedClass<"NSMutableDictionary">(), Sel<"dictionary">());
    for (const auto& [key, value] : entries)
        Send<void(::id, ::id)>(dictionary, Sel<"setObject:forKey:">(), platform::objc::MakeString(value).Get(),
                               platform::objc::MakeString(SpeechKeyText(key)).Get());
    return Cocoa::NSObjectFromNSPtr(dictionary, false, false);
}
// The error number of a failed read, 0 for a value.
int64_t SpeechReadError(NSSpeechSynthesizer& synthesizer, const char* name) {
    // Lets a test compare one number for both outcomes; 0 cannot be mistaken for the failure codes
    // used here, -231 and -50.
    const auto failure = synthesizer.ObjectForProperty(name).ObjectValue().As<Cocoa::NSExceptionValue>();
    return failure ? failure->Exception().ErrorNumber() : 0;
}

TEST(SpeechSynthesizer, PropertiesReadBackAfterSetting) {
    const platform::objc::AutoreleasePool pool;
    const auto synthesizer = New<NSSpeechSynthesizer>();
    // Read before anything is written, so that the table need not fix the default pitch as a
    // number.
    const std::string defaultPitch = SpeechText(SpeechRaw(synthesizer->ObjectForProperty("NSSpeechPitchBaseProperty")));
    // `expected` is the text read back after writing `value`; `initial` is the text before the
    // write and again after a reset.
    struct Row {
        const char* name;
        framework::Variant value;
        std::string expected, initial;
    };
    const std::string phoneme = SpeechKeyText("NSSpeechModePhoneme"), text = SpeechKeyText("NSSpeechModeText");
    const std::string literal = SpeechKeyText("NSSpeechModeLiteral"), normal = SpeechKeyText("NSSpeechModeNormal");
    const Row rows[] = {
        {"NSSpeechRateProperty", 200.0, "200", "175"},
        {"NSSpeechVolumeProperty", 0.25, "0.25", "1"},
        {"NSSpeechPitchBaseProperty", 50.5, "50.5", defaultPitch},
        {"NSSpeechPitchModProperty", 2.0, "2", "5"},
        {"NSSpeechCurrentVoiceProperty", "gmw/de", "gmw/de", "gmw/en"},
        {"NSSpeechInputModeProperty", String(phoneme), phoneme, text},
        {"NSSpeechCharacterModeProperty", String(literal), literal, normal},
        {"NSSpeechNumberModeProperty", String(literal), literal, normal},
    };
    std::unique_ptr<Cocoa::NSException> error;
    // The initial value of a row is checked after the rows above it were written, so a write that
    // disturbs another setting, such as a voice change resetting the modes, would show.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpeechText(SpeechRaw(synthesizer->ObjectForProperty(row.name))), row.initial);
        EXPECT_TRUE(synthesizer->ObjectForProperty(row.name, row.value, error));
        EXPECT_FALSE(error);
        EXPECT_EQ(SpeechText(SpeechRaw(synthesizer->ObjectForProperty(row.name))), row.expected);
    }
    // The accessors see what was written through the properties.
    EXPECT_EQ(synthesizer->Rate(), 200.0);
    EXPECT_EQ(synthesizer->Voice(), "gmw/de");
    EXPECT_TRUE(synthesizer->ObjectForProperty(
        "NSSpeechCommandDelimiterProperty",
        SpeechDictionary({{"NSSpeechCommandPrefix", "{{"}, {"NSSpeechCommandSuffix", "}}"}}), error));
    const ::id delimiters = SpeechRaw(synthesizer->ObjectForProperty("NSSpeechCommandDelimiterProperty"));
    // Both delimiters are replaced together; a dictionary with the prefix alone is among the
    // refused writes further down.
    EXPECT_EQ(SpeechText(SpeechField(delimiters, "NSSpeechCommandPrefix")), "{{");
    EXPECT_EQ(SpeechText(SpeechField(delimiters, "NSSpeechCommandSuffix")), "}}");

    // A reset: every setting back, the voice kept.
    EXPECT_TRUE(synthesizer->ObjectForProperty("NSSpeechResetProperty", 0, error));
    for (const Row& row : rows) {
        // The voice is the one setting that a reset leaves, so its row cannot be held against its
        // initial value.
        if (std::string(row.name) == "NSSpeechCurrentVoiceProperty") continue;
        EXPECT_EQ(SpeechText(SpeechRaw(synthesizer->ObjectForProperty(row.name))), row.initial) << row.name;
    }
    EXPECT_EQ(synthesizer->Voice(), "gmw/de");
    EXPECT_EQ(SpeechText(SpeechField(SpeechRaw(synthesizer->ObjectForProperty("NSSpeechCommandDelimiterProperty")),
                                     "NSSpeechCommandPrefix")),
              "[[");

    // What there is nothing behind, or only one way, fails with
    // siUnknownInfoType; a value of the wrong kind with paramErr.
    for (const char* name : {"NSSpeechModeText", "NSSpeechDictionaryPronunciations", "NSSpeechResetProperty", "no such"})
        EXPECT_EQ(SpeechReadError(*synthesizer, name), -231) << name;
    struct Write {
        const char* name;
        framework::Variant value;
        int64_t code;
    };
    // -231 goes with names that cannot be written, -50 with a known setting and an unusable value.
    // The limits differ: a pitch base of 0 is refused, while a modulation of 0 is accepted and
    // used in the audio test, so only a negative one stands here. The literal mode is valid for
    // characters and numbers but not as an input mode.
    const Write writes[] = {
        {"NSSpeechStatusProperty", 1, -231},       {"NSSpeechErrorsProperty", 1, -231},
        {"NSSpeechSynthesizerInfoProperty", 1, -231}, {"NSSpeechPhonemeSymbolsProperty", 1, -231},
        {"NSSpeechRecentSyncProperty", 1, -231},   {"NSSpeechModeText", 1, -231},
        {"NSSpeechRateProperty", "fast", -50},     {"NSSpeechPitchModProperty", -1.0, -50},
        {"NSSpeechPitchBaseProperty", 0.0, -50},   {"NSSpeechInputModeProperty", String(literal), -50},
        {"NSSpeechCurrentVoiceProperty", "no such voice", -50},
        {"NSSpeechCommandDelimiterProperty", SpeechDictionary({{"NSSpeechCommandPrefix", "<"}}), -50},
        // NaN and the infinities are no value of any number setting.
        {"NSSpeechRateProperty", std::nan(""), -50},    {"NSSpeechRateProperty", kInfinity, -50},
        {"NSSpeechRateProperty", -kInfinity, -50},      {"NSSpeechVolumeProperty", std::nan(""), -50},
        {"NSSpeechVolumeProperty", kInfinity, -50},     {"NSSpeechVolumeProperty", -kInfinity, -50},
        {"NSSpeechPitchBaseProperty", std::nan(""), -50}, {"NSSpeechPitchBaseProperty", kInfinity, -50},
        {"NSSpeechPitchModProperty", std::nan(""), -50}, {"NSSpeechPitchModProperty", kInfinity, -50},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        EXPECT_FALSE(synthesizer->ObjectForProperty(write.name, write.value, error));
        // An ASSERT, as the next line reads through the pointer.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ErrorNumber(), write.code);
    }
    // The reset brought the rate to 175, and the four refused rates have left it there.
    EXPECT_EQ(synthesizer->Rate(), 175.0);
    // A refused value changes nothing.
    for (const Row& row : rows) {
        if (std::string(row.name) == "NSSpeechCurrentVoiceProperty") continue;  // kept by the reset
        EXPECT_EQ(SpeechText(SpeechRaw(synthesizer->ObjectForProperty(row.name))), row.initial) << row.name;
    }

    const ::id info = SpeechRaw(synthesizer->ObjectForProperty("NSSpeechSynthesizerInfoProperty"));
    EXPECT_EQ(SpeechText(SpeechField(info, "NSSpeechSynthesizerInfoIdentifier")), "espeak-ng");
    const auto version = testsupport::RunProgram({"/usr/bin/espeak-ng", "--version"});
    // The version from the property only has to occur in the program's output, which may print
    // more around it.
    EXPECT_NE(version.out.find(SpeechText(SpeechField(info, "NSSpeechSynthesizerInfoVersion"))), std::string::npos);
}

// The voice's phoneme table: espeak-ng's mnemonics, each with the opcode
// that the phoneme message gives for it.
TEST(SpeechSynthesizer, PhonemeSymbolsAreTheVoicesTable) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    const auto synthesizer = New<NSSpeechSynthesizer>();
    const ::id symbols = SpeechRaw(synthesizer->ObjectForProperty("NSSpeechPhonemeSymbolsProperty"));
    ASSERT_NE(symbols, nullptr);
    std::vector<std::string> mnemonics;
    std::vector<int16_t> opcodes;
    const auto count = platform::objc::Send<platform::objc::NSUInteger>(symbols, platform::objc::Sel<"count">());
    for (platform::objc::NSUInteger i = 0; i < count; ++i) {
        const ::id entry = platform::objc::Send<::id(platform::objc::NSUInteger)>(symbols, platform::objc::Sel<"objectAtIndex:">(), i);
        const std::string symbol = SpeechText(SpeechField(entry, "NSSpeechPhonemeInfoSymbol"));
        int16_t opcode = 0;
        // The opcode is the first two bytes of the mnemonic as they lie in memory. The size + 1
        // takes in the terminating zero, so "h" copies 'h' and 0, on a little-endian machine
        // 0x0068, and "oU" gives 0x556F. A longer mnemonic counts by its first two characters
        // only.
        std::memcpy(&opcode, symbol.c_str(), std::min(sizeof opcode, symbol.size() + 1));
        EXPECT_EQ(SpeechNumber(SpeechField(entry, "NSSpeechPhonemeInfoOpcode")), opcode) << symbol;
        mnemonics.push_back(symbol);
        opcodes.push_back(opcode);
    }
    EXPECT_GT(mnemonics.size(), 30u);
    // Every phoneme of "hello" as espeak-ng writes it ("h@l'oU") is there.
    for (const char* symbol : {"h", "@", "l", "oU"})
        EXPECT_NE(std::find(mnemonics.begin(), mnemonics.end(), symbol), mnemonics.end()) << symbol;
    // The speakable phonemes heard while speaking are in the table.
    const SpeechHeard heard = SpeechToFile("hello world", folder / "symbols.aiff", 175, 1);
    int known = 0;
    // Counts the heard opcodes that occur in the table, repeats included; what else is reported
    // while speaking is passed over, and the check below is a lower bound.
    for (int16_t opcode : heard.opcodes) known += std::count(opcodes.begin(), opcodes.end(), opcode) > 0 ? 1 : 0;
    EXPECT_GE(known, 6) << ::testing::PrintToString(heard.opcodes);
}

// A 16-bit mono AIFF's samples and rate.
struct SpeechSamples {
    std::vector<double> samples;
    double rate = 0;
    // The rate stays 0 when the file could not be read, and the length is then 0 instead of a
    // division by zero.
    double Seconds() const { return rate > 0 ? samples.size() / rate : 0; }
};
// Reads just as much of AIFF as these files need: it finds the two chunks by their tags and does
// not walk the chunk list. A missing file gives empty data, so no tag is found and an empty result
// is returned.
SpeechSamples SpeechReadAiff(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(data[at]); };
    // AIFF numbers are big-endian; each byte is shifted in from the right, up to eight of them.
    const auto be = [&](size_t at, int bytes) {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | byte(at + static_cast<size_t>(i));
        return value;
    };
    SpeechSamples out;
    const size_t comm = data.find("COMM"), ssnd = data.find("SSND");
    if (comm == std::string::npos || ssnd == std::string::npos) return out;
    // The rate is an 80-bit float 16 bytes after the tag: tag 4, size 4, channels 2, frames 4,
    // sample size 2. Its exponent is biased by 16383, and the 64-bit mantissa has its leading one
    // written out, hence the further 63. For 22050 the stored exponent is 16397, giving -49, and
    // the mantissa 22050 shifted left by 49.
    const int exponent = static_cast<int>(be(comm + 16, 2)) - 16383 - 63;
    out.rate = std::ldexp(static_cast<double>(be(comm + 18, 8)), exponent);
    // Tag, size, offset and block size take 16 bytes before the first sample. Everything from
    // there to the end of the file is read as sound, so the chunk has to be the last one. The
    // bound on at + 1 leaves out half a sample.
    for (size_t at = ssnd + 16; at + 1 < data.size(); at += 2)
        out.samples.push_back(static_cast<int16_t>(be(at, 2)));
    return out;
}
// The fundamental of each voiced stretch (autocorrelation: the shortest lag
// that comes near the best correlation between 50 and 400 Hz), in order.
std::vector<double> SpeechPitches(const SpeechSamples& sound) {
    // Frames of 40 ms, each starting half a frame after the one before. That is two periods of the
    // lowest pitch looked for, 50 Hz. At 22050 samples a second a frame has 882 samples and a step
    // 441.
    const size_t frame = static_cast<size_t>(sound.rate * 0.04), hop = frame / 2;
    // The caller has to keep at + n within the samples; there is no check here.
    const auto energy = [&](size_t at, size_t n) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i) sum += sound.samples[at + i] * sound.samples[at + i];
        return sum;
    };
    double loudest = 0;
    for (size_t at = 0; at + frame < sound.samples.size(); at += hop) loudest = std::max(loudest, energy(at, frame));
    std::vector<double> pitches;
    // A pitch is the rate divided by the lag, so the highest pitch sets the smallest lag. At 22050
    // the lags run from 55 to 441.
    const size_t minLag = static_cast<size_t>(sound.rate / 400), maxLag = static_cast<size_t>(sound.rate / 50);
    // maxLag is part of the bound because the shifted frame reads that far beyond the current one.
    for (size_t at = 0; at + frame + maxLag < sound.samples.size(); at += hop) {
        // Frames with less than a tenth of the loudest frame's energy count as pauses.
        if (energy(at, frame) < loudest * 0.1) continue;
        std::vector<double> correlation(maxLag + 1, 0);
        double best = 0;
        for (size_t lag = minLag; lag <= maxLag; ++lag) {
            double sum = 0;
            for (size_t i = 0; i < frame; ++i) sum += sound.samples[at + i] * sound.samples[at + i + lag];
            // Dividing by both energies makes the measure independent of loudness: 1 for a perfect
            // repetition. A silent shifted frame gives 0 / 0, and the NaN drops out, since
            // std::max keeps `best` and later comparisons with it are false.
            correlation[lag] = sum / std::sqrt(energy(at, frame) * energy(at + lag, frame));
            best = std::max(best, correlation[lag]);
        }
        // Too little repetition for a voiced sound, as in a hiss; the frame adds no pitch.
        if (best < 0.6) continue;
        // A sound repeats at twice its period as well, so taking the best lag could land an octave
        // too low. For 100 Hz at 22050 the period is about 220 samples, and 441 fits just as well.
        // The first peak within a tenth of the best is taken instead. The end lags are left out
        // because a peak needs a neighbour on both sides.
        for (size_t lag = minLag + 1; lag < maxLag; ++lag) {
            if (correlation[lag] >= best * 0.9 && correlation[lag] >= correlation[lag - 1] && correlation[lag] >= correlation[lag + 1]) {
                pitches.push_back(sound.rate / static_cast<double>(lag));
                break;
            }
        }
    }
    return pitches;
}
// Takes a copy, because nth_element reorders it. For an even count this is the upper of the two
// middle values: 3 for 1, 2, 3, 4.
double SpeechMedian(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}
// The distance of a frequency from a note, in semitones and with its sign. Note 69 is 440 Hz and
// 12 notes are an octave, so note 50 is about 146.8 Hz and note 38 about 73.4 Hz, both inside the
// range that SpeechPitches searches.
double SpeechSemitones(double hertz, double note) { return 12 * std::log2(hertz / (440 * std::exp2((note - 69) / 12))); }

TEST(SpeechSynthesizer, PropertiesShapeTheAudio) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    using Setting = std::pair<const char*, framework::Variant>;
    // Speaks once with a fresh synthesizer and gives back the samples. The settings are written
    // after the fixed rate of 175 and the volume of 1, so a rate among them takes effect. Nothing
    // carries over from one call to the next.
    const auto speak = [&](const std::string& name, const std::string& text, std::vector<Setting> settings) {
        const std::string path = folder / (name + ".aiff");
        const SpeechHeard heard = SpeechToFile(text, path, 175, 1, [&](NSSpeechSynthesizer& synthesizer) {
            std::unique_ptr<Cocoa::NSException> error;
            for (const auto& [property, value] : settings) EXPECT_TRUE(synthesizer.ObjectForProperty(property, value, error)) << property;
        });
        EXPECT_TRUE(heard.finished) << name;
        return SpeechReadAiff(path);
    };
    const std::string text = "Ah, a long and steady sound, away we go.";
    // Rate, in words a minute.
    const double slow = speak("slow", text, {{"NSSpeechRateProperty", 100.0}}).Seconds();
    const double fast = speak("fast", text, {{"NSSpeechRateProperty", 300.0}}).Seconds();
    // The rates differ by a factor of three; twice the length leaves room for pauses and rounding.
    EXPECT_GT(slow, fast * 2) << slow << " " << fast;

    // Pitch base on the scale of note numbers: held monotone, the measured
    // fundamental within a semitone of the note's frequency.
    for (const double note : {38.0, 44.0, 50.0}) {
        // Modulation 0 holds the voice on one note, so the whole utterance can be summed up in one
        // number.
        const auto pitches = SpeechPitches(speak("pitch" + std::to_string(static_cast<int>(note)), text,
                                                 {{"NSSpeechPitchBaseProperty", note}, {"NSSpeechPitchModProperty", 0.0}}));
        // Makes sure that the median rests on enough voiced frames, and not on a few stray ones or
        // on the 0 of an empty list.
        ASSERT_GT(pitches.size(), 10u) << note;
        // The median keeps single frames measured an octave off from moving the result.
        EXPECT_LT(std::abs(SpeechSemitones(SpeechMedian(pitches), note)), 1.0) << note << ": " << SpeechMedian(pitches);
    }
    // Pitch modulation in semitones: the spread of the fundamental grows.
    const auto spread = [&](double modulation) {
        // Takes the distance between the lowest and the highest tenth instead of the extremes,
        // which single wrong frames would decide. With 20 sorted pitches these are the ones at 2
        // and 18.
        auto pitches = SpeechPitches(speak("mod" + std::to_string(static_cast<int>(modulation)), text,
                                           {{"NSSpeechPitchModProperty", modulation}}));
        std::sort(pitches.begin(), pitches.end());
        // Too few frames to speak of a spread. For the lively case this 0 fails the comparison
        // below.
        if (pitches.size() < 10) return 0.0;
        return 12 * std::log2(pitches[pitches.size() * 9 / 10] / pitches[pitches.size() / 10]);
    };
    const double flat = spread(0), lively = spread(8);
    EXPECT_LT(flat, 1.0);
    EXPECT_GT(lively, flat + 3) << flat << " " << lively;

    // Modes: spelled-out characters take longer; literal numbers are read
    // digit by digit, as the digits apart are; phonemes speak as the text
    // they come from.
    const double normal = speak("chars-normal", "hello world", {}).Seconds();
    const double spelled =
        speak("chars-literal", "hello world", {{"NSSpeechCharacterModeProperty", String(SpeechKeyText("NSSpeechModeLiteral"))}}).Seconds();
    EXPECT_GT(spelled, normal * 1.8) << normal << " " << spelled;
    const double number = speak("number-normal", "7341", {}).Seconds();
    const double digits =
        speak("number-literal", "7341", {{"NSSpeechNumberModeProperty", String(SpeechKeyText("NSSpeechModeLiteral"))}}).Seconds();
    const double apart = speak("number-apart", "7 3 4 1", {}).Seconds();
    // The digits written apart are the reference for digit-by-digit reading, and a quarter of
    // their length is allowed for different pauses.
    EXPECT_LT(std::abs(digits - apart), apart * 0.25) << digits << " " << apart;
    // Shows that the mode changed anything at all. The distance is taken without a sign, so it
    // does not matter which reading is longer.
    EXPECT_GT(std::abs(digits - number), number * 0.15) << digits << " " << number;
    const auto synthesizer = New<NSSpeechSynthesizer>();
    const std::string phonemes = synthesizer->PhonemesFromText("hello world").Bytes();
    const double asPhonemes =
        speak("phonemes", phonemes, {{"NSSpeechInputModeProperty", String(SpeechKeyText("NSSpeechModePhoneme"))}}).Seconds();
    // The control: the same phoneme string without the mode is read as ordinary text. It takes
    // clearly longer, so the match above is owed to the input mode.
    const double asText = speak("phonemes-read", phonemes, {}).Seconds();
    EXPECT_LT(std::abs(asPhonemes - normal), normal * 0.25) << asPhonemes << " " << normal;
    EXPECT_GT(asText, asPhonemes * 1.3) << asText << " " << asPhonemes;
}

TEST(SpeechSynthesizer, StatusSyncErrorsAndOutputFile) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    std::unique_ptr<Cocoa::NSException> error;
    // Other command delimiters; the recent sync as a number.
    const SpeechHeard marked = SpeechToFile("one {{sync 0x2A}} two [[sync 9]]", folder / "marks.aiff", 175, 1,
                                            [&](NSSpeechSynthesizer& synthesizer) {
                                                EXPECT_TRUE(synthesizer.ObjectForProperty(
                                                    "NSSpeechCommandDelimiterProperty",
                                                    SpeechDictionary({{"NSSpeechCommandPrefix", "{{"}, {"NSSpeechCommandSuffix", "}}"}}),
                                                    error));
                                            });
    // With the delimiters replaced, [[sync 9]] is no command any more: it leaves no mark, and its
    // "sync" is spoken as a word.
    EXPECT_EQ(marked.syncs, std::vector<std::string>{"0x2A"});
    EXPECT_EQ(marked.words.front(), "one");
    EXPECT_NE(std::find(marked.words.begin(), marked.words.end(), "sync"), marked.words.end());

    // Speech into the file of the output property: status while it speaks
    // and after.
    const auto synthesizer = New<NSSpeechSynthesizer>();
    const std::string path = folder / "output.aiff";
    ASSERT_TRUE(synthesizer->ObjectForProperty("NSSpeechOutputToFileURLProperty",
                                               New<Cocoa::NSURL>(String("file://" + path)), error));
    // Paused at the first word, so that the status holds still once the
    // engine has gone through the sounds it had at hand.
    bool paused = false, ended = false;
    synthesizer->events.WillSpeakWord = [&](const Cocoa::NSRange&, const String&) {
        // Pauses at the first word only. After ContinueSpeaking further words arrive here, and
        // pausing again would keep the speech from ending.
        if (!paused) synthesizer->PauseSpeakingAtBoundary(0);
        paused = true;
    };
    synthesizer->events.FinishedSpeaking = [&](bool) { ended = true; };
    std::string text = "[[sync 7]]";
    // Long enough that plenty of text is left when the first word is reached.
    for (int i = 0; i < 30; ++i) text += " one more sentence to speak.";
    ASSERT_TRUE(synthesizer->StartSpeakingText(String(text)));
    ASSERT_TRUE(SpeechRunUntil([&] { return paused; }));
    // Reads the whole status property anew on each call, so successive values can belong to
    // different moments unless the speech is paused.
    const auto status = [&](const char* key) {
        return SpeechNumber(SpeechField(SpeechRaw(synthesizer->ObjectForProperty("NSSpeechStatusProperty")), key));
    };
    // The phoneme code can come later than the word event, so it is waited for even though the
    // speech is already paused.
    EXPECT_TRUE(SpeechRunUntil([&] { return status("NSSpeechStatusPhonemeCode") != 0; }));
    EXPECT_EQ(status("NSSpeechStatusOutputBusy"), 1);
    EXPECT_EQ(status("NSSpeechStatusOutputPaused"), 1);
    const double left = status("NSSpeechStatusNumberOfCharactersLeft");
    EXPECT_GT(left, 0);
    EXPECT_LT(left, static_cast<double>(text.size()));
    synthesizer->ContinueSpeaking();
    ASSERT_TRUE(SpeechRunUntil([&] { return ended; }));
    EXPECT_EQ(status("NSSpeechStatusOutputPaused"), 0);
    EXPECT_EQ(status("NSSpeechStatusOutputBusy"), 0);
    EXPECT_EQ(status("NSSpeechStatusNumberOfCharactersLeft"), 0);
    // The property gives the last mark as a number, while the sync event hands over its text.
    EXPECT_EQ(SpeechText(SpeechRaw(synthesizer->ObjectForProperty("NSSpeechRecentSyncProperty"))), "7");
    EXPECT_GT(SpeechReadAiff(path).Seconds(), 0.5);

    // A file that cannot be put in place (a folder holds its name): the
    // speech ends unfinished, the delegate hears the error, the errors
    // property counts it once.
    const std::string blocked = folder / "blocked.aiff";
    // A folder with something in it: even an operation that replaces an empty folder has to fail
    // here.
    std::filesystem::create_directories(std::filesystem::path(blocked) / "inside");
    const SpeechHeard failed = SpeechToFile("Short one.", blocked, 175, 1);
    // The start succeeds, because the trouble only appears when the finished file is to take its
    // name.
    ASSERT_TRUE(failed.started);
    EXPECT_FALSE(failed.finished);
    EXPECT_EQ(failed.errors.size(), 1u);
    // Spoken a second time, since the errors property belongs to a synthesizer and the one inside
    // SpeechToFile is gone by now.
    const auto failing = New<NSSpeechSynthesizer>();
    bool failedEnd = false;
    failing->events.FinishedSpeaking = [&](bool) { failedEnd = true; };
    ASSERT_TRUE(failing->StartSpeakingStringToURL("Short one.", New<Cocoa::NSURL>(String("file://" + blocked))));
    ASSERT_TRUE(SpeechRunUntil([&] { return failedEnd; }));
    // Read once and kept: the three checks share this dictionary, because reading the property
    // also clears it, as the count of 0 in the fresh read shows.
    const ::id errors = SpeechRaw(failing->ObjectForProperty("NSSpeechErrorsProperty"));
    EXPECT_EQ(SpeechNumber(SpeechField(errors, "NSSpeechErrorCount")), 1);
    EXPECT_EQ(SpeechNumber(SpeechField(errors, "NSSpeechErrorNewestCode")), -36);
    // "Short one." has 10 characters, so the error is placed at the end of the text.
    EXPECT_EQ(SpeechNumber(SpeechField(errors, "NSSpeechErrorNewestCharacterOffset")), 10);
    EXPECT_EQ(SpeechNumber(SpeechField(SpeechRaw(failing->ObjectForProperty("NSSpeechErrorsProperty")), "NSSpeechErrorCount")), 0);
    EXPECT_TRUE(std::filesystem::is_directory(blocked));

    // A reset sends speech aloud again.
    EXPECT_TRUE(synthesizer->ObjectForProperty("NSSpeechResetProperty", 1, error));
    // No output file is answered as the NSNull object, not as nil. There is just one of it, so
    // comparing pointers is enough.
    EXPECT_EQ(SpeechRaw(synthesizer->ObjectForProperty("NSSpeechOutputToFileURLProperty")),
              platform::objc::Send<::id>(platform::objc::CachedClass<"NSNull">(), platform::objc::Sel<"null">()));
}

// A file spoken into gets what the umask allows when it is new, and the mode
// of the file it replaces otherwise, as the other writers give them; what
// else holds the name (a link) is replaced, not followed. Every file came
// out readable by everyone (0644), a private one replaced included.
TEST(SpeechSynthesizer, AFileSpokenIntoHasTheUmasksModeOrTheOldFilesMode) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    struct Case {
        const char* name;
        mode_t umask;
        int oldMode;  // -1: no file there before
        mode_t expected;
    };
    // A new file gets 0666 without the umask's bits: 077 leaves 0600, 022 leaves 0644 and 002
    // leaves 0664. Over an older file the umask plays no part, as the last row shows, where 022
    // would have turned 0666 into 0644.
    const Case cases[] = {
        {"new, umask 077", 077, -1, 0600},
        {"new, umask 022", 022, -1, 0644},
        {"new, umask 002", 002, -1, 0664},
        {"over a 0600 file, umask 022", 022, 0600, 0600},
        {"over a 0640 file, umask 077", 077, 0640, 0640},
        {"over a 0666 file, umask 022", 022, 0666, 0666},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // (A name that a file URL takes as it stands.)
        const std::string name = "mode-" + std::to_string(++number) + ".aiff";
        const std::string path = folder / name;
        if (c.oldMode >= 0) {
            folder.Write(name, "older");
            // Set explicitly, because the mode given when a file is created is itself cut down by
            // the umask.
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.oldMode)), 0);
        }
        // The umask belongs to the whole process. It is put back right after the speech and before
        // the first ASSERT, which could leave the test with it still changed.
        const mode_t before = ::umask(c.umask);
        const SpeechHeard heard = SpeechToFile("Mode.", path, 175, 1);
        ::umask(before);
        ASSERT_TRUE(heard.started);
        EXPECT_TRUE(heard.finished);
        struct stat st {};
        // lstat looks at the name itself, so a link left there would not pass as the file it
        // points to.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
    // A link at the name is replaced by the file; what it names stays.
    const std::string kept = folder.Write("kept", "kept");
    // Points at a file that does exist, so that writing through the link would change its content,
    // which is compared at the end.
    ASSERT_EQ(::symlink(kept.c_str(), (folder / "link.aiff").c_str()), 0);
    EXPECT_TRUE(SpeechToFile("Link.", folder / "link.aiff", 175, 1).finished);
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "link.aiff"));
    EXPECT_EQ(testsupport::TempFolder::Read(kept), "kept");
}

// Under a file-size limit, in a program that ignores SIGXFSZ: the write
// fails with EFBIG, the speech ends unfinished with the delegate told of the
// error, the older file stays whole and no temporary file is left.
void SpeechUnderFileSizeLimitChild() {
    const testsupport::TempFolder folder;
    const std::string path = folder.Write("limited.aiff", "the older file");
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both lowered, and an ordinary process cannot raise the hard one
    // again, so this needs a process of its own. SIGXFSZ is ignored first because its default
    // action would end the process at the first write beyond the limit, before any error could be
    // reported.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const platform::objc::AutoreleasePool pool;
    // At two bytes a sample, 4096 bytes hold about 2000 samples, a small part of a second, so this
    // sentence is sure to go beyond them.
    const SpeechHeard heard = SpeechToFile("A sentence long enough to need more than four kilobytes.", path, 175, 1);
    size_t names = 0;
    // The older file should be the one name left in the folder; a temporary file would make it
    // two.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++names;
    // One verdict for the parent: started, ended unfinished, one error told, old content in place
    // and nothing beside it.
    const bool sound = heard.started && !heard.finished && heard.errors.size() == 1 &&
                       testsupport::TempFolder::Read(path) == "the older file" && names == 1;
    std::exit(sound ? 0 : 1);
}

TEST(SpeechSynthesizerDeathTest, AFileSizeLimitEndsTheSpeechUnfinished) {
    // The child starts the test program anew, so neither the limit nor the ignored signal touches
    // the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SpeechUnderFileSizeLimitChild(), ::testing::ExitedWithCode(0), "");
}

// Aloud: on ALSA's null device the speech ends as usual; where the default
// device cannot open, StartSpeakingText answers false. Each in a child with
// its own ALSA configuration (ALSA reads it once per process).
void SpeechAloudChild(const char* asoundrc, bool expected) {
    const testsupport::TempFolder home;
    // The stream is a temporary, closed at the end of this statement, so the configuration is
    // completely on disk before ALSA looks for it.
    std::ofstream(home / ".asoundrc") << asoundrc;
    ::setenv("HOME", home.Path().c_str(), 1);
    const platform::objc::AutoreleasePool pool;
    // Made only after HOME points to the new folder, so that ALSA cannot read another
    // configuration first.
    const auto synthesizer = New<NSSpeechSynthesizer>();
    bool ended = false, finished = false;
    synthesizer->events.FinishedSpeaking = [&](bool f) {
        ended = true;
        finished = f;
    };
    const bool started = synthesizer->StartSpeakingText("Hello");
    if (started) SpeechRunUntil([&] { return ended; });
    // With `expected` true the speech must have started and finished; with false it must not have
    // started, and `finished` is then not looked at. A speech that never ends leaves `finished`
    // false and fails.
    std::exit(started == expected && (!started || finished) ? 0 : 1);
}

TEST(SpeechSynthesizerDeathTest, AloudOnAlsa) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The null device takes the sound and drops it, so no sound card is needed; the second
    // configuration names card 99, which is not expected to exist, so opening it fails.
    EXPECT_EXIT(SpeechAloudChild("pcm.!default { type null }\n", true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(SpeechAloudChild("pcm.!default { type hw card 99 }\n", false), ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
