// Wrapper of AppKit's NSSpeechSynthesizer (on espeak-ng, platform/speech):
// speaks text aloud or into a sound file, pauses, continues and stops, reads
// and sets rate, voice, volume and named properties, converts text to
// phonemes; the delegate's messages become events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/LibraryExceptions.h"
#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "cocoa/services/DelegateDispatch.h"
#include "framework/core/HandlerSlot.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"

namespace Cocoa {

class NSArray;
class NSDictionary;
class NSURL;

class NSSpeechSynthesizer : public NSObject {
public:
    // A synthesizer with the default voice and a delegate of this wrapper's
    // (the first one in the program makes the delegate class, whose failure
    // passes out).
    NSSpeechSynthesizer();
    // Around an existing synthesizer: no delegate, no events.
    NSSpeechSynthesizer(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // Detaches the delegate from the synthesizer: no late event.
    ~NSSpeechSynthesizer() override;

    virtual bool StartSpeakingText(const framework::String& text);
    // Nil url: NilObjectException, nothing sent.
    virtual bool StartSpeakingStringToURL(const framework::String& text, const framework::Ref<NSURL>& url);
    // Boundaries 0 (immediate), 1 (word), 2 (sentence); others raise
    // OutOfBoundsException before anything is sent.
    virtual void PauseSpeakingAtBoundary(int64_t boundary);
    virtual void StopSpeakingAtBoundary(int64_t boundary);
    virtual void ContinueSpeaking();
    virtual void StopSpeaking();
    virtual bool IsSpeaking();
    virtual framework::String PhonemesFromText(const framework::String& text);
    virtual ::id GetDelegate();

    // The property's value wrapped (by the object factory); where the
    // platform answers none, its error as the value, an NSExceptionValue
    // (not raised; error number 0 and empty texts without an error object).
    virtual framework::Variant ObjectForProperty(const framework::String& name);
    // False with the platform's error in `error`; true empties it.
    virtual bool ObjectForProperty(const framework::String& name, const framework::Variant& value,
                                   std::unique_ptr<NSException>& error);

    // Single precision at the platform, which keeps its rate when given NaN
    // or an infinity.
    double Rate();
    void Rate(double value);
    framework::String Voice();
    void Voice(const framework::String& value);
    double Volume();
    // 0.0 to 1.0, else (NaN too) hostbindException before anything is sent.
    void Volume(double value);

    static framework::Ref<NSArray> AvailableVoices();
    static framework::String DefaultVoice();
    static framework::Ref<NSDictionary> AttributesForVoice(const framework::String& voice);
    static bool IsAnyApplicationSpeaking();

    // The key sent for a property name: a known name's constant text (the
    // name itself where that is ""), any other name as it is.
    static framework::String PropertyKey(const framework::String& name);

    struct Events {
        framework::HandlerSlot<void(bool finished)> FinishedSpeaking;
        // The message, the index counted from 1, the text.
        framework::HandlerSlot<void(const framework::String& message, int64_t index, const framework::String& text)>
            SpeechError;
        framework::HandlerSlot<void(const framework::String& message)> SyncMessage;
        framework::HandlerSlot<void(int16_t opcode)> WillSpeakPhoneme;
        framework::HandlerSlot<void(const NSRange& range, const framework::String& text)> WillSpeakWord;
    };
    Events events;

    static constexpr const char* kDelegateClassName = "hostbindNSSpeechsynthesizerDelegate";
    static std::vector<delegates::Method> DelegateMethods();

private:
    void SetDelegate();
    void HandleDidFinishSpeaking(bool finished);
    void HandleSpeechError(int64_t index, const framework::String& text, const framework::String& message);
    void HandleSyncMessage(const framework::String& message);
    void HandleWillSpeakPhoneme(int16_t opcode);
    void HandleWillSpeakWord(const NSRange& range, const framework::String& text);

    struct Dispatch;
    friend struct Dispatch;
};

}  // namespace Cocoa
