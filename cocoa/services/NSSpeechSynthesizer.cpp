/*
 * Drives the platform's speech synthesizer and turns its delegate messages into events.
 * Construction and the class-wide queries first go through SpeechClass, which starts the platform
 * and puts the program's own speech in place. Requests then go out as single messages, with
 * boundaries, volume and required objects checked beforehand. Progress comes back through the
 * static dispatchers, which find the wrapper and decode the texts, to the Handle methods, which
 * raise the events. Property access translates the name to the platform's key and hands a failure
 * back as a value instead of throwing it.
 */
#include "cocoa/services/NSSpeechSynthesizer.h"

#include <array>
#include <string_view>

#include "bridge/LibraryExceptions.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/PlatformStrings.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/system/NSURL.h"
#include "corefoundation/FrameworkLoading.h"
#include "framework/core/Exceptions.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/Strings.h"
#include "platform/speech/Speech.h"

namespace Cocoa {

using framework::Ref;
using framework::String;

using Speech = delegates::Delegates<NSSpeechSynthesizer>;

namespace {

// Nil becomes an empty string, so the handlers receive a usable text even when the platform sends
// none.
String Decoded(::id text) { return text == nullptr ? String() : String(platform::objc::StringToUTF8(text)); }

// The platform's class, its speech replaced before its first message.
Class SpeechClass() {
    // The order matters: the platform must run before its speech is replaced, and both must be
    // done before the class is handed out. Each class-wide query repeats these calls, so they have
    // to bear repetition.
    platform::gnustep::EnsureStarted();
    platform::speech::Install();
    return platform::objc::ClassNamed("NSSpeechSynthesizer");
}

}  // namespace

// The dispatchers, all quiet: a message for a synthesizer that is gone is
// dropped.
struct NSSpeechSynthesizer::Dispatch {
    static Ref<NSSpeechSynthesizer> Owner(::id self) { return Speech::Target(self, delegates::Kind::Quiet); }
    // The index is still the platform's, counted from 0; HandleSpeechError shifts it.
    static void Error(::id self, SEL, ::id, platform::objc::NSUInteger index, ::id text, ::id message) {
        if (const auto owner = Owner(self)) owner->HandleSpeechError(static_cast<int64_t>(index), Decoded(text), Decoded(message));
    }
    static void SyncMessage(::id self, SEL, ::id, ::id message) {
        if (const auto owner = Owner(self)) owner->HandleSyncMessage(Decoded(message));
    }
    static void DidFinishSpeaking(::id self, SEL, ::id, BOOL finished) {
        if (const auto owner = Owner(self)) owner->HandleDidFinishSpeaking(finished != NO);
    }
    static void WillSpeakPhoneme(::id self, SEL, ::id, short opcode) {
        if (const auto owner = Owner(self)) owner->HandleWillSpeakPhoneme(opcode);
    }
    // By Cocoa's convention a range counts UTF-16 units, while the decoded text is UTF-8, so the
    // two differ beyond ASCII: in "é a" the word "a" has location 2 but starts at byte 3.
    static void WillSpeakWord(::id self, SEL, ::id, NSRange range, ::id text) {
        if (const auto owner = Owner(self)) owner->HandleWillSpeakWord(range, Decoded(text));
    }
};

// Each dispatcher must take what its selector announces: the error selector has four colons, for
// the sender, the index, the text and the message. A changed parameter list needs the matching
// selector, and the reverse.
std::vector<delegates::Method> NSSpeechSynthesizer::DelegateMethods() {
    using delegates::Row;
    return {
        Row<&Dispatch::Error>("speechSynthesizer:didEncounterErrorAtIndex:ofString:message:"),
        Row<&Dispatch::SyncMessage>("speechSynthesizer:didEncounterSyncMessage:"),
        Row<&Dispatch::DidFinishSpeaking>("speechSynthesizer:didFinishSpeaking:"),
        Row<&Dispatch::WillSpeakPhoneme>("speechSynthesizer:willSpeakPhoneme:"),
        Row<&Dispatch::WillSpeakWord>("speechSynthesizer:willSpeakWord:ofString:"),
    };
}

namespace {
::id NewSynthesizer() {
    // Called only for its effect; the class to instantiate is asked for afterwards, once the
    // speech is installed.
    SpeechClass();
    const Class cls = platform::speech::SynthesizerClass();
    // Without a class the wrapper is built around nil, a case that SetDelegate and the destructor
    // test for.
    if (cls == nullptr) return nullptr;
    return NewObject<::id(::id)>(cls, Sel<"initWithVoice:">(), static_cast<::id>(nullptr));
}
}  // namespace

NSSpeechSynthesizer::NSSpeechSynthesizer() : NSObject(NewSynthesizer(), true) { SetDelegate(); }

NSSpeechSynthesizer::~NSSpeechSynthesizer() {
    // Comes first, so that a message arriving while the delegate is being detached no longer finds
    // this wrapper.
    Speech::Forget(*this);
    if (id() == nullptr) return;
    // A destructor is noexcept by default, so an exception leaving it would end the program; it is
    // handed on as unhandled instead.
    try {
        Send<void(::id)>(id(), Sel<"setDelegate:">(), static_cast<::id>(nullptr));
    } catch (...) {
        platform::objc::HandUnhandledException(std::current_exception());
    }
}

void NSSpeechSynthesizer::SetDelegate() {
    // With no platform object there is nothing that could report, so no delegate is installed.
    if (id() != nullptr) Speech::Install(*this);
}

bool NSSpeechSynthesizer::StartSpeakingText(const String& text) {
    // The result tells only whether the platform accepted the text; the end of speaking is
    // reported by FinishedSpeaking.
    return Send<BOOL(::id)>(id(), Sel<"startSpeakingString:">(), Text(text).Get()) != NO;
}

bool NSSpeechSynthesizer::StartSpeakingStringToURL(const String& text, const Ref<NSURL>& url) {
    // A statement of its own, because the order in which call arguments are evaluated is not
    // fixed: this way the check comes before the text is converted.
    const ::id target = Required(url);
    return Send<BOOL(::id, ::id)>(id(), Sel<"startSpeakingString:toURL:">(), Text(text).Get(), target) != NO;
}

namespace {
// Tests the full 64-bit value before the callers narrow it to int. Checked after the cast,
// 4294967296 would have become 0 and passed as a valid boundary.
void CheckBoundary(int64_t boundary) {
    if (boundary < 0 || boundary > 2) throw framework::OutOfBoundsException("Boundary value must be in range 0-2.");
}
}  // namespace

void NSSpeechSynthesizer::PauseSpeakingAtBoundary(int64_t boundary) {
    CheckBoundary(boundary);
    Send<void(int)>(id(), Sel<"pauseSpeakingAtBoundary:">(), static_cast<int>(boundary));
}

void NSSpeechSynthesizer::StopSpeakingAtBoundary(int64_t boundary) {
    CheckBoundary(boundary);
    Send<void(int)>(id(), Sel<"stopSpeakingAtBoundary:">(), static_cast<int>(boundary));
}

void NSSpeechSynthesizer::ContinueSpeaking() { Send<void>(id(), Sel<"continueSpeaking">()); }
void NSSpeechSynthesizer::StopSpeaking() { Send<void>(id(), Sel<"stopSpeaking">()); }
bool NSSpeechSynthesizer::IsSpeaking() { return Send<BOOL>(id(), Sel<"isSpeaking">()) != NO; }

String NSSpeechSynthesizer::PhonemesFromText(const String& text) {
    return SendString<::id(::id)>(id(), Sel<"phonemesFromText:">(), Text(text).Get());
}

::id NSSpeechSynthesizer::GetDelegate() { return Send<::id>(id(), Sel<"delegate">()); }

namespace {

// Holds the names of the constants, not their texts, which PropertyKey looks up. Keep the size
// equal to the number of entries: too small does not compile, too large fills the end with empty
// views, and an empty property name would then count as known.
constexpr std::array<std::string_view, 44> kPropertyNames = {
    "NSSpeechStatusProperty", "NSSpeechErrorsProperty", "NSSpeechInputModeProperty", "NSSpeechCharacterModeProperty",
    "NSSpeechNumberModeProperty", "NSSpeechRateProperty", "NSSpeechPitchBaseProperty", "NSSpeechPitchModProperty",
    "NSSpeechVolumeProperty", "NSSpeechSynthesizerInfoProperty", "NSSpeechRecentSyncProperty",
    "NSSpeechPhonemeSymbolsProperty", "NSSpeechCurrentVoiceProperty", "NSSpeechCommandDelimiterProperty",
    "NSSpeechResetProperty", "NSSpeechOutputToFileURLProperty", "NSSpeechModeText", "NSSpeechModePhoneme",
    "NSSpeechModeNormal", "NSSpeechModeLiteral", "NSSpeechStatusOutputBusy", "NSSpeechStatusOutputPaused",
    "NSSpeechStatusNumberOfCharactersLeft", "NSSpeechStatusPhonemeCode", "NSSpeechErrorCount",
    "NSSpeechErrorOldestCode", "NSSpeechErrorOldestCharacterOffset", "NSSpeechErrorNewestCode",
    "NSSpeechErrorNewestCharacterOffset", "NSSpeechSynthesizerInfoIdentifier", "NSSpeechSynthesizerInfoVersion",
    "NSSpeechPhonemeInfoOpcode", "NSSpeechPhonemeInfoSymbol", "NSSpeechPhonemeInfoExample",
    "NSSpeechPhonemeInfoHiliteStart", "NSSpeechPhonemeInfoHiliteEnd", "NSSpeechCommandPrefix", "NSSpeechCommandSuffix",
    "NSSpeechDictionaryLocaleIdentifier", "NSSpeechDictionaryModificationDate", "NSSpeechDictionaryPronunciations",
    "NSSpeechDictionaryAbbreviations", "NSSpeechDictionaryEntrySpelling", "NSSpeechDictionaryEntryPhonemes",
};

}  // namespace

// Known only when equal to one of the names: a part of a name, or a key's
// own text that happens to occur inside one, is sent as it is.
String NSSpeechSynthesizer::PropertyKey(const String& name) {
    for (const std::string_view known : kPropertyNames) {
        // Compares whole names: "NSSpeechRateProperty" is found and replaced by its constant's
        // text, while "NSSpeechRate" matches no entry and is returned unchanged.
        if (name.Bytes() != known) continue;
        const String constant = StringConstant(name);
        return constant.Bytes().empty() ? name : constant;
    }
    return name;
}

framework::Variant NSSpeechSynthesizer::ObjectForProperty(const String& name) {
    const platform::objc::StrongId key = Text(PropertyKey(name));
    // By Cocoa's convention the value and the error object come back autoreleased, so both are
    // wrapped inside this block, before a pool made for it can be drained.
    return platform::objc::WithPoolIfNone([&] {
        ::id failure = nullptr;
        const ::id value = Send<::id(::id, ::id*)>(id(), Sel<"objectForProperty:error:">(), key.Get(), &failure);
        // The missing value alone decides that the call failed; the error object is not tested and
        // may be nil.
        if (value == nullptr) return framework::Variant(framework::New<NSExceptionValue>(NSException(failure)));
        return NSObjectFromNSPtr(value, false, false);
    });
}

bool NSSpeechSynthesizer::ObjectForProperty(const String& name, const framework::Variant& value,
                                            std::unique_ptr<NSException>& error) {
    const Ref<NSObject> object = NSObjectFromVariant(value).ObjectValue().Cast<NSObject>();
    // A Nil object raises here, before anything is sent and with the caller's error left as it
    // was.
    const ::id platformValue = Required(object);
    const platform::objc::StrongId key = Text(PropertyKey(name));
    return platform::objc::WithPoolIfNone([&] {
        ::id failure = nullptr;
        const ::id answer = Send<::id(::id, ::id, ::id*)>(id(), Sel<"setObject:forProperty:error:">(), platformValue,
                                                          key.Get(), &failure);
        if (answer != nullptr) {
            // Drops an error left by an earlier call, so the pointer and the result agree.
            error.reset();
            return true;
        }
        // Built inside the block, while the platform's error object is still alive.
        error = std::make_unique<NSException>(failure);
        return false;
    });
}

double NSSpeechSynthesizer::Rate() { return Send<float>(id(), Sel<"rate">()); }
// Narrowing to float means a rate may not read back exactly: 180.1 is sent as about 180.100006.
void NSSpeechSynthesizer::Rate(double value) { Send<void(float)>(id(), Sel<"setRate:">(), static_cast<float>(value)); }
String NSSpeechSynthesizer::Voice() { return SendString<::id>(id(), Sel<"voice">()); }
void NSSpeechSynthesizer::Voice(const String& value) {
    // The platform's yes or no is not passed on; a caller who needs to know whether the voice was
    // taken can read Voice() back.
    Send<BOOL(::id)>(id(), Sel<"setVoice:">(), Text(value).Get());
}
double NSSpeechSynthesizer::Volume() { return Send<float>(id(), Sel<"volume">()); }
void NSSpeechSynthesizer::Volume(double value) {
    // Written so that NaN fails too: it compares false with both bounds.
    if (!(value >= 0.0 && value <= 1.0)) throw hostbindException("NSSpeechSynthesizer volume must be in range 0.0 to 1.0");
    // Both bounds are exact in single precision, so rounding cannot carry an accepted value past
    // them.
    Send<void(float)>(id(), Sel<"setVolume:">(), static_cast<float>(value));
}

Ref<NSArray> NSSpeechSynthesizer::AvailableVoices() {
    // Asks through SpeechClass, so the list can be read before any synthesizer has been made.
    return SendRetained<NSArray, ::id>(SpeechClass(), Sel<"availableVoices">());
}
String NSSpeechSynthesizer::DefaultVoice() { return SendString<::id>(SpeechClass(), Sel<"defaultVoice">()); }
Ref<NSDictionary> NSSpeechSynthesizer::AttributesForVoice(const String& voice) {
    return SendRetained<NSDictionary, ::id(::id)>(SpeechClass(), Sel<"attributesForVoice:">(), Text(voice).Get());
}
bool NSSpeechSynthesizer::IsAnyApplicationSpeaking() {
    return Send<BOOL>(SpeechClass(), Sel<"isAnyApplicationSpeaking">()) != NO;
}

void NSSpeechSynthesizer::HandleDidFinishSpeaking(bool finished) {
    if (events.FinishedSpeaking) events.FinishedSpeaking(finished);
}
void NSSpeechSynthesizer::HandleSpeechError(int64_t index, const String& text, const String& message) {
    // The event takes its arguments in another order than the delegate message, with the message
    // first. An error at the platform's index 0 is reported as 1.
    if (events.SpeechError) events.SpeechError(message, index + 1, text);
}
void NSSpeechSynthesizer::HandleSyncMessage(const String& message) {
    if (events.SyncMessage) events.SyncMessage(message);
}
void NSSpeechSynthesizer::HandleWillSpeakPhoneme(int16_t opcode) {
    if (events.WillSpeakPhoneme) events.WillSpeakPhoneme(opcode);
}
void NSSpeechSynthesizer::HandleWillSpeakWord(const NSRange& range, const String& text) {
    if (events.WillSpeakWord) events.WillSpeakWord(range, text);
}

namespace {
// The constant exists for its initialiser, which registers the wrapper under the platform's class
// name during static initialisation.
const bool kNSSpeechSynthesizerRegistered = RegisterWrapper<NSSpeechSynthesizer>("NSSpeechSynthesizer");
}  // namespace

}  // namespace Cocoa
