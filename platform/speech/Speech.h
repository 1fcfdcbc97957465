// AppKit's NSSpeechSynthesizer on espeak-ng. GNUstep's class launches a
// speech server from +initialize and its -init answers nil after about five
// seconds where there is no audio (measured); Install replaces +initialize
// and the class messages before the class's first use and makes a subclass
// at run time, SynthesizerClass, whose instances speak:
// synthesis runs on one worker thread, the delegate hears of words,
// phonemes, [[sync …]] marks and the end (finished YES, NO when stopped) on
// the main run loop, word ranges count UTF-16 units, voices are espeak-ng's
// identifiers ("gmw/en") with GNUstep's NSVoice… attribute keys,
// -startSpeakingString: answers NO when no audio device opens (ALSA) and
// -startSpeakingString:toURL: writes 16-bit mono AIFF. The named properties
// are those espeak-ng can carry (pitch base as a note number, modulation in
// semitones, modes, status, errors, phoneme symbols from its phoneme
// tables, delimiters, output file, reset); other names fail with
// siUnknownInfoType (-231), wrong kinds of value with paramErr (-50).
#pragma once

#include "platform/objc/Runtime.h"

namespace platform::speech {

// Replaces the class's methods (once; nothing when AppKit's class is not
// loaded). Also run by the platform's start-up.
void Install();

// The class to allocate synthesizers of (a subclass of AppKit's); nil when
// AppKit's class is not loaded.
Class SynthesizerClass();

}  // namespace platform::speech
