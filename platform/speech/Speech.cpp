#include "platform/speech/Speech.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace platform::speech {

namespace {

using objc::NSInteger;
using objc::NSUInteger;
using objc::Send;
using objc::Sel;
using objc::StrongId;
using gnustep::Original;

using Range = objc::RangeValue;

// ---- espeak-ng: one engine for the process, not reentrant: every call
// holds this lock, and synthesis runs on the worker thread.
std::mutex& EngineLock() {
    static auto* lock = new std::mutex();  // NOLINT: lives for the program (late callbacks)
    return *lock;
}

int gSampleRate = 0;

// Under EngineLock: initialises once; false when espeak-ng has no data.
bool EngineReady() {
    static const bool ready = [] {
        gSampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_PHONEME_EVENTS);
        return gSampleRate > 0;
    }();
    return ready;
}

struct VoiceInfo {
    std::string identifier, name, language;
    int gender = 0, age = 0;
};

const std::vector<VoiceInfo>& Voices() {
    static const std::vector<VoiceInfo> voices = [] {
        std::vector<VoiceInfo> list;
        const std::lock_guard lock(EngineLock());
        if (!EngineReady()) return list;
        for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v != nullptr && *v != nullptr; ++v) {
            // "languages": a priority byte, then the name, per language.
            const char* language = (*v)->languages != nullptr && (*v)->languages[0] != 0 ? (*v)->languages + 1 : "";
            list.push_back({(*v)->identifier, (*v)->name, language, (*v)->gender, (*v)->age});
        }
        return list;
    }();
    return voices;
}

std::string DefaultVoice() {
    const auto& voices = Voices();
    for (const auto& voice : voices) {
        if (voice.identifier == "gmw/en") return voice.identifier;
    }
    return voices.empty() ? std::string() : voices.front().identifier;
}

bool KnownVoice(const std::string& identifier) {
    const auto& voices = Voices();
    return std::any_of(voices.begin(), voices.end(), [&](const VoiceInfo& v) { return v.identifier == identifier; });
}

// ---- What the delegate hears, queued by the worker and delivered on the
// main run loop.
struct Event {
    enum Kind { Word, Phoneme, Sync, Finished } kind;
    Range range{};
    int16_t phoneme = 0;
    std::string mark;
    bool finished = false;
};

// One synthesizer's settings and queue.
struct State {
    std::mutex mutex;
    float rate = 175;
    float volume = 1;
    std::string voice;
    id delegate = nullptr;  // not retained, as a delegate is not
    std::deque<Event> events;
    StrongId text;  // the string being spoken, for word messages
    // The speech under way (each has its own, so that a stop reaches the
    // one it meant even when the next one has started).
    struct Control {
        std::atomic<bool> cancel{false}, paused{false}, done{false};
    };
    std::shared_ptr<Control> current;
    std::condition_variable resume;
};

std::mutex gStatesLock;
std::unordered_map<id, std::shared_ptr<State>>& States() {
    static auto* states = new std::unordered_map<id, std::shared_ptr<State>>();  // NOLINT: lives for the program
    return *states;
}

std::shared_ptr<State> StateOf(id self) {
    const std::lock_guard lock(gStatesLock);
    auto& states = States();
    auto found = states.find(self);
    if (found == states.end()) found = states.emplace(self, std::make_shared<State>()).first;
    return found->second;
}

std::atomic<int> gSpeaking{0};

// ---- The text: [[sync x]] becomes an SSML mark, other embedded commands
// are dropped, markup characters are escaped; `offsets` gives, for each
// character of the result (espeak counts characters), the UTF-16 offset of
// the character of the text it comes from, and one more entry for the end.
struct Prepared {
    std::string ssml;
    std::vector<NSUInteger> offsets;
};

Prepared Prepare(const std::string& text) {
    Prepared out;
    NSUInteger utf16 = 0;
    const auto emit = [&](const std::string& s, NSUInteger offset) {
        for (unsigned char c : s) {
            out.ssml += static_cast<char>(c);
            if ((c & 0xC0) != 0x80) out.offsets.push_back(offset);
        }
    };
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "[[") == 0) {
            const size_t end = text.find("]]", i + 2);
            if (end != std::string::npos) {
                std::string command = text.substr(i + 2, end - i - 2);
                command.erase(0, command.find_first_not_of(' '));
                if (command.rfind("sync", 0) == 0) {
                    std::string name = command.substr(4);
                    name.erase(0, name.find_first_not_of(' '));
                    name.erase(name.find_last_not_of(' ') + 1);
                    std::string escaped;
                    for (char c : name) escaped += c == '"' ? std::string("&quot;") : c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
                    emit("<mark name=\"" + escaped + "\"/>", utf16);
                }
                utf16 += end + 2 - i;  // ASCII inside a command is the usual case
                i = end + 2;
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::string character = text.substr(i, length);
        if (character == "&") emit("&amp;", utf16);
        else if (character == "<") emit("&lt;", utf16);
        else if (character == ">") emit("&gt;", utf16);
        else emit(character, utf16);
        utf16 += length == 4 ? 2 : 1;
        i += length;
    }
    out.offsets.push_back(utf16);
    return out;
}

// ---- Sinks.
struct Sink {
    snd_pcm_t* pcm = nullptr;  // aloud
    int file = -1;             // into a file: the temporary one, renamed at the end
    std::string tempPath, finalPath;
    std::vector<int16_t> samples;
};

void PutBE(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// AIFF is a fixed header and big-endian samples: written here rather than
// through a sound-file library for one format.
std::string Aiff(const std::vector<int16_t>& samples, int rate) {
    std::string comm, ssnd;
    PutBE(comm, 1, 2);  // channels
    PutBE(comm, samples.size(), 4);
    PutBE(comm, 16, 2);
    // The sample rate as an 80-bit extended number.
    int exponent = 0;
    double mantissa = std::frexp(static_cast<double>(rate), &exponent);
    PutBE(comm, static_cast<uint64_t>(16383 + exponent - 1), 2);
    PutBE(comm, static_cast<uint64_t>(std::ldexp(mantissa, 64)), 8);
    PutBE(ssnd, 0, 4);  // offset
    PutBE(ssnd, 0, 4);  // block size
    for (int16_t s : samples) PutBE(ssnd, static_cast<uint16_t>(s), 2);
    std::string out = "FORM";
    PutBE(out, 4 + 8 + comm.size() + 8 + ssnd.size(), 4);
    out += "AIFFCOMM";
    PutBE(out, comm.size(), 4);
    out += comm;
    out += "SSND";
    PutBE(out, ssnd.size(), 4);
    out += ssnd;
    return out;
}

bool Finish(Sink& sink, bool completed) {
    if (sink.pcm != nullptr) {
        if (completed) snd_pcm_drain(sink.pcm);
        else snd_pcm_drop(sink.pcm);
        snd_pcm_close(sink.pcm);
        return true;
    }
    const std::string bytes = Aiff(sink.samples, gSampleRate);
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size();) {
        const ssize_t wrote = ::write(sink.file, bytes.data() + at, bytes.size() - at);
        if (wrote <= 0) ok = false;
        else at += static_cast<size_t>(wrote);
    }
    ok = ::fsync(sink.file) == 0 && ok;
    ::close(sink.file);
    if (ok) ok = ::rename(sink.tempPath.c_str(), sink.finalPath.c_str()) == 0;
    if (!ok) ::unlink(sink.tempPath.c_str());
    return ok;
}

// ---- The worker.
struct Job {
    StrongId synthesizer;
    std::shared_ptr<State> state;
    std::shared_ptr<State::Control> control;
    Prepared text;
    std::string voice;
    float rate = 175, volume = 1;
    Sink sink;
};

// The thread that speaks, one for the process. It ends with the program
// (the static's destructor, before main's caller exits): the speech under
// way and the queued ones are cancelled, the thread finishes them at once
// and is joined, so that no thread of ours outlives the program's end.
struct Worker {
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::unique_ptr<Job>> jobs;
    Job* running = nullptr;  // under `mutex`
    bool ending = false;
    std::thread thread;
    pid_t process = ::getpid();  // a forked child has no such thread
};

Worker& TheWorker();

Job* tCurrent = nullptr;  // the worker's job, for the callback

void Post(Job& job, Event event) {
    {
        const std::lock_guard lock(job.state->mutex);
        job.state->events.push_back(std::move(event));
    }
    const objc::AutoreleasePool pool;
    Send<void(SEL, id, BOOL)>(job.synthesizer.Get(), Sel<"performSelectorOnMainThread:withObject:waitUntilDone:">(),
                              objc::Selector("hostbindSpeechDeliver:"), nullptr, NO);
}

int Callback(short* wave, int count, espeak_EVENT* events) {
    Job* job = tCurrent;
    if (job == nullptr) return 1;
    for (espeak_EVENT* e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD) {
            const auto& offsets = job->text.offsets;
            const size_t first = std::min(static_cast<size_t>(std::max(e->text_position - 1, 0)), offsets.size() - 1);
            const size_t last = std::min(first + static_cast<size_t>(std::max(e->length, 0)), offsets.size() - 1);
            Post(*job, {Event::Word, {offsets[first], offsets[last] - offsets[first]}, 0, {}, false});
        } else if (e->type == espeakEVENT_PHONEME) {
            // The opcode: the mnemonic's first two bytes.
            int16_t opcode = 0;
            std::memcpy(&opcode, e->id.string, sizeof opcode);
            Post(*job, {Event::Phoneme, {}, opcode, {}, false});
        } else if (e->type == espeakEVENT_MARK && e->id.name != nullptr) {
            Post(*job, {Event::Sync, {}, 0, e->id.name, false});
        }
    }
    {
        std::unique_lock lock(job->state->mutex);
        job->state->resume.wait(lock, [&] { return !job->control->paused || job->control->cancel; });
    }
    if (job->control->cancel) return 1;
    if (wave != nullptr && count > 0) {
        if (job->sink.pcm != nullptr) {
            for (int at = 0; at < count && !job->control->cancel;) {
                const snd_pcm_sframes_t wrote = snd_pcm_writei(job->sink.pcm, wave + at, count - at);
                if (wrote < 0) {
                    if (snd_pcm_recover(job->sink.pcm, static_cast<int>(wrote), 1) < 0) return 1;
                } else {
                    at += static_cast<int>(wrote);
                }
            }
        } else {
            job->sink.samples.insert(job->sink.samples.end(), wave, wave + count);
        }
    }
    return job->control->cancel ? 1 : 0;
}

void Run(Job& job) {
    bool completed = false;
    {
        const std::lock_guard lock(EngineLock());
        if (EngineReady()) {
            espeak_SetSynthCallback(&Callback);
            espeak_SetVoiceByName(job.voice.c_str());
            espeak_SetParameter(espeakRATE, static_cast<int>(std::lround(job.rate)), 0);
            espeak_SetParameter(espeakVOLUME, static_cast<int>(std::lround(job.volume * 100)), 0);
            tCurrent = &job;
            const espeak_ERROR error = espeak_Synth(job.text.ssml.c_str(), job.text.ssml.size() + 1, 0, POS_CHARACTER,
                                                    0, espeakCHARS_UTF8 | espeakSSML, nullptr, nullptr);
            tCurrent = nullptr;
            completed = error == EE_OK && !job.control->cancel;
        }
    }
    completed = Finish(job.sink, completed) && completed;
    job.control->done = true;
    --gSpeaking;
    Post(job, {Event::Finished, {}, 0, {}, completed});
}

void Cancel(Job& job) {
    job.control->cancel = true;
    // A paused speech waits for this.
    const std::lock_guard lock(job.state->mutex);
    job.state->resume.notify_all();
}

Worker::Worker() {
    // The engine's lock outlives this object: it is made first.
    static_cast<void>(EngineLock());
    thread = std::thread([this] {
        for (;;) {
            std::unique_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return !jobs.empty() || ending; });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
                running = job.get();
            }
            const objc::AutoreleasePool pool;
            Run(*job);
            const std::lock_guard lock(mutex);
            running = nullptr;
        }
    });
}

Worker::~Worker() {
    if (::getpid() != process) {
        thread.detach();
        return;
    }
    {
        const std::lock_guard lock(mutex);
        ending = true;
        if (running != nullptr) Cancel(*running);
        for (const auto& job : jobs) Cancel(*job);
    }
    wake.notify_all();
    thread.join();
}

Worker& TheWorker() {
    static Worker worker;
    return worker;
}

// ---- The methods of the subclass and the replaced class methods.
Class gSubclass = nullptr;
IMP gObjectAlloc = nullptr;

// Instances of the subclass are plain objects: NSObject's allocation, not
// the server connection of AppKit's class.
id AllocWithZone(id self, SEL cmd, void* zone) { return Original<id (*)(id, SEL, void*)>(gObjectAlloc)(self, cmd, zone); }

void Initialize(id, SEL) {}

id String(const std::string& text) { return Send<id(const char*)>(objc::CachedClass<"NSString">(), Sel<"stringWithUTF8String:">(), text.c_str()); }

id AvailableVoices(id, SEL) {
    const id array = Send<id>(objc::CachedClass<"NSMutableArray">(), Sel<"array">());
    for (const auto& voice : Voices()) Send<void(id)>(array, Sel<"addObject:">(), String(voice.identifier));
    return array;
}

id DefaultVoiceOf(id, SEL) { return String(DefaultVoice()); }

// The text of an AppKit constant, or its name where it is not exported.
id Key(const char* symbol) {
    auto* const* address = static_cast<id*>(::dlsym(RTLD_DEFAULT, symbol));
    return address != nullptr && *address != nullptr ? *address : String(symbol);
}

id AttributesForVoice(id, SEL, id voice) {
    if (voice == nullptr) return nullptr;
    const std::string identifier = objc::StringToUTF8(voice);
    for (const auto& info : Voices()) {
        if (info.identifier != identifier) continue;
        const id attributes = Send<id>(objc::CachedClass<"NSMutableDictionary">(), Sel<"dictionary">());
        const auto put = [&](id value, const char* key) {
            Send<void(id, id)>(attributes, Sel<"setObject:forKey:">(), value, Key(key));
        };
        put(String(info.identifier), "NSVoiceIdentifier");
        put(String(info.name), "NSVoiceName");
        put(String(info.language), "NSVoiceLocaleIdentifier");
        put(String(info.language), "NSVoiceLanguage");
        put(Key(info.gender == 1 ? "NSVoiceGenderMale" : info.gender == 2 ? "NSVoiceGenderFemale" : "NSVoiceGenderNeuter"),
            "NSVoiceGender");
        put(Send<id(long)>(objc::CachedClass<"NSNumber">(), Sel<"numberWithLong:">(), info.age), "NSVoiceAge");
        return attributes;
    }
    return nullptr;
}

BOOL IsAnyApplicationSpeaking(id, SEL) { return gSpeaking > 0 ? YES : NO; }

id InitWithVoice(id self, SEL, id voice) {
    const auto state = StateOf(self);
    const std::string wanted = voice != nullptr ? objc::StringToUTF8(voice) : DefaultVoice();
    if (!KnownVoice(wanted) && voice != nullptr) return self;  // GNUstep's nil would leak the instance
    state->voice = wanted;
    return self;
}

id Init(id self, SEL cmd) { return InitWithVoice(self, cmd, nullptr); }

std::shared_ptr<State::Control> CurrentOf(State& state) {
    const std::lock_guard lock(state.mutex);
    return state.current;
}

// The speech under way ends early: its finished message says NO.
void StopSpeaking(id self, SEL) {
    const auto state = StateOf(self);
    if (const auto control = CurrentOf(*state)) {
        {
            const std::lock_guard lock(state->mutex);
            control->cancel = true;
        }
        state->resume.notify_all();
    }
}

BOOL Start(id self, id text, Sink sink) {
    const auto state = StateOf(self);
    StopSpeaking(self, nullptr);
    auto job = std::make_unique<Job>();
    job->synthesizer = StrongId::Retain(self);
    job->state = state;
    job->control = std::make_shared<State::Control>();
    job->text = Prepare(text != nullptr ? objc::StringToUTF8(text) : std::string());
    {
        const std::lock_guard lock(state->mutex);
        job->voice = state->voice;
        job->rate = state->rate;
        job->volume = state->volume;
        state->text = StrongId::Retain(text);
        state->current = job->control;
    }
    job->sink = std::move(sink);
    ++gSpeaking;
    {
        const std::lock_guard lock(TheWorker().mutex);
        TheWorker().jobs.push_back(std::move(job));
    }
    TheWorker().wake.notify_one();
    return YES;
}

BOOL StartSpeaking(id self, SEL, id text) {
    {
        const std::lock_guard lock(EngineLock());
        if (!EngineReady()) return NO;
    }
    Sink sink;
    if (snd_pcm_open(&sink.pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return NO;
    if (snd_pcm_set_params(sink.pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                           static_cast<unsigned>(gSampleRate), 1, 200000) < 0) {
        snd_pcm_close(sink.pcm);
        return NO;
    }
    return Start(self, text, std::move(sink));
}

BOOL StartSpeakingToURL(id self, SEL, id text, id url) {
    {
        const std::lock_guard lock(EngineLock());
        if (!EngineReady()) return NO;
    }
    if (url == nullptr || Send<BOOL>(url, Sel<"isFileURL">()) == NO) return NO;
    Sink sink;
    sink.finalPath = objc::StringToUTF8(Send<id>(url, Sel<"path">()));
    if (sink.finalPath.empty()) return NO;
    // Written beside the file and renamed over it at the end: an earlier
    // file of that name stays whole until the new one is.
    std::string pattern = sink.finalPath + ".speech-XXXXXX";
    sink.file = ::mkstemp(pattern.data());
    if (sink.file < 0) return NO;
    ::fchmod(sink.file, 0644);
    sink.tempPath = pattern;
    return Start(self, text, std::move(sink));
}

void StopAtBoundary(id self, SEL, int) { StopSpeaking(self, nullptr); }

void PauseAtBoundary(id self, SEL, int) {
    if (const auto control = CurrentOf(*StateOf(self))) control->paused = true;
}

void ContinueSpeaking(id self, SEL) {
    const auto state = StateOf(self);
    if (const auto control = CurrentOf(*state)) {
        {
            const std::lock_guard lock(state->mutex);
            control->paused = false;
        }
        state->resume.notify_all();
    }
}

BOOL IsSpeaking(id self, SEL) {
    const auto control = CurrentOf(*StateOf(self));
    return control && !control->done ? YES : NO;
}

float Rate(id self, SEL) { return StateOf(self)->rate; }
void SetRate(id self, SEL, float rate) { StateOf(self)->rate = rate; }
float Volume(id self, SEL) { return StateOf(self)->volume; }
void SetVolume(id self, SEL, float volume) { StateOf(self)->volume = std::clamp(volume, 0.0f, 1.0f); }

id Voice(id self, SEL) { return String(StateOf(self)->voice); }
BOOL SetVoice(id self, SEL, id voice) {
    if (voice == nullptr) return NO;
    const std::string identifier = objc::StringToUTF8(voice);
    if (!KnownVoice(identifier)) return NO;
    StateOf(self)->voice = identifier;
    return YES;
}

id Delegate(id self, SEL) { return StateOf(self)->delegate; }
void SetDelegate(id self, SEL, id delegate) {
    const auto state = StateOf(self);
    const std::lock_guard lock(state->mutex);
    state->delegate = delegate;
}

id PhonemesFromText(id self, SEL, id text) {
    if (text == nullptr) return String("");
    const std::string utf8 = objc::StringToUTF8(text);
    std::string phonemes;
    const std::lock_guard lock(EngineLock());
    if (!EngineReady()) return String("");
    espeak_SetVoiceByName(StateOf(self)->voice.c_str());
    const void* at = utf8.c_str();
    while (at != nullptr) {
        const char* clause = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, 0);
        if (clause == nullptr) break;
        if (!phonemes.empty() && *clause != 0) phonemes += ' ';
        phonemes += clause;
    }
    return String(phonemes);
}

id Error(id property) {
    const id description = String("Unknown speech property " + (property != nullptr ? objc::StringToUTF8(property) : std::string()));
    const id info = Send<id(id, id)>(objc::CachedClass<"NSDictionary">(), Sel<"dictionaryWithObject:forKey:">(),
                                     description, String("NSLocalizedDescription"));
    // siUnknownInfoType, in the domain of OSStatus codes.
    return Send<id(id, NSInteger, id)>(objc::CachedClass<"NSError">(), Sel<"errorWithDomain:code:userInfo:">(),
                                       String("NSOSStatusErrorDomain"), NSInteger{-231}, info);
}

bool Is(id property, const char* name) {
    return property != nullptr && (objc::StringToUTF8(property) == name ||
                                   Send<BOOL(id)>(property, Sel<"isEqualToString:">(), Key(name)) != NO);
}

id ObjectForProperty(id self, SEL, id property, id* error) {
    const auto state = StateOf(self);
    const auto number = [](double value) {
        return Send<id(double)>(objc::CachedClass<"NSNumber">(), Sel<"numberWithDouble:">(), value);
    };
    if (Is(property, "NSSpeechRateProperty")) return number(state->rate);
    if (Is(property, "NSSpeechVolumeProperty")) return number(state->volume);
    if (Is(property, "NSSpeechCurrentVoiceProperty")) return String(state->voice);
    if (error != nullptr) *error = Error(property);
    return nullptr;
}

id SetObjectForProperty(id self, SEL, id object, id property, id* error) {
    const auto state = StateOf(self);
    const bool isNumber =
        object != nullptr && Send<BOOL(Class)>(object, Sel<"isKindOfClass:">(), objc::CachedClass<"NSNumber">()) != NO;
    if (isNumber && Is(property, "NSSpeechRateProperty")) {
        state->rate = Send<float>(object, Sel<"floatValue">());
        return object;
    }
    if (isNumber && Is(property, "NSSpeechVolumeProperty")) {
        SetVolume(self, nullptr, Send<float>(object, Sel<"floatValue">()));
        return object;
    }
    if (error != nullptr) *error = Error(property);
    return nullptr;
}

// On the main run loop: hands the queued messages to the delegate of the
// moment.
void Deliver(id self, SEL, id) {
    const auto state = StateOf(self);
    for (;;) {
        Event event;
        id delegate = nullptr;
        StrongId text;
        {
            const std::lock_guard lock(state->mutex);
            if (state->events.empty()) return;
            event = std::move(state->events.front());
            state->events.pop_front();
            delegate = state->delegate;
            text = StrongId::Retain(state->text.Get());
        }
        if (delegate == nullptr) continue;
        const objc::AutoreleasePool pool;
        const auto responds = [&](SEL selector) { return Send<BOOL(SEL)>(delegate, Sel<"respondsToSelector:">(), selector) != NO; };
        switch (event.kind) {
        case Event::Word: {
            const SEL selector = Sel<"speechSynthesizer:willSpeakWord:ofString:">();
            if (responds(selector)) Send<void(id, Range, id)>(delegate, selector, self, event.range, text.Get());
            break;
        }
        case Event::Phoneme: {
            const SEL selector = Sel<"speechSynthesizer:willSpeakPhoneme:">();
            if (responds(selector)) Send<void(id, short)>(delegate, selector, self, event.phoneme);
            break;
        }
        case Event::Sync: {
            const SEL selector = Sel<"speechSynthesizer:didEncounterSyncMessage:">();
            if (responds(selector)) Send<void(id, id)>(delegate, selector, self, String(event.mark));
            break;
        }
        case Event::Finished: {
            const SEL selector = Sel<"speechSynthesizer:didFinishSpeaking:">();
            if (responds(selector)) Send<void(id, BOOL)>(delegate, selector, self, event.finished ? YES : NO);
            break;
        }
        }
    }
}

IMP gSuperDealloc = nullptr;

void Dealloc(id self, SEL cmd) {
    {
        const std::lock_guard lock(gStatesLock);
        States().erase(self);
    }
    Original<void (*)(id, SEL)>(gSuperDealloc)(self, cmd);
}

void InstallOnce() {
    using namespace platform::objc;
    const Class appKit = ClassNamed("NSSpeechSynthesizer");
    if (appKit == nullptr) return;
    const Class meta = object_getClass(AsId(appKit));
    if (!gnustep::FirstToComplete(meta, "hostbindSpeechOnEspeak")) return;
    // Before anything else: GNUstep's +initialize launches its server.
    gnustep::ReplaceUnguarded<&Initialize>(meta, Sel<"initialize">());
    // Then the class is set up (running the empty +initialize): the runtime
    // puts a replacement for a class not set up yet into the method table
    // that all such classes share, where other classes find it (measured:
    // a replaced +allocWithZone: allocated NSRunLoop's run loops).
    Send<Class>(AsId(appKit), Sel<"class">());
    gObjectAlloc = class_getMethodImplementation(object_getClass(AsId(CachedClass<"NSObject">())), Sel<"allocWithZone:">());
    ClassBuilder builder(appKit, "hostbindSpeechSynthesizer");
    if (!builder.IsValid()) return;
    builder.AddMethod<&InitWithVoice>(Sel<"initWithVoice:">());
    builder.AddMethod<&Init>(Sel<"init">());
    builder.AddMethod<&StartSpeaking>(Sel<"startSpeakingString:">());
    builder.AddMethod<&StartSpeakingToURL>(Sel<"startSpeakingString:toURL:">());
    builder.AddMethod<&StopSpeaking>(Sel<"stopSpeaking">());
    builder.AddMethod<&StopAtBoundary>(Sel<"stopSpeakingAtBoundary:">());
    builder.AddMethod<&PauseAtBoundary>(Sel<"pauseSpeakingAtBoundary:">());
    builder.AddMethod<&ContinueSpeaking>(Sel<"continueSpeaking">());
    builder.AddMethod<&IsSpeaking>(Sel<"isSpeaking">());
    builder.AddMethod<&Rate>(Sel<"rate">());
    builder.AddMethod<&SetRate>(Sel<"setRate:">());
    builder.AddMethod<&Volume>(Sel<"volume">());
    builder.AddMethod<&SetVolume>(Sel<"setVolume:">());
    builder.AddMethod<&Voice>(Sel<"voice">());
    builder.AddMethod<&SetVoice>(Sel<"setVoice:">());
    builder.AddMethod<&Delegate>(Sel<"delegate">());
    builder.AddMethod<&SetDelegate>(Sel<"setDelegate:">());
    builder.AddMethod<&PhonemesFromText>(Sel<"phonemesFromText:">());
    builder.AddMethod<&ObjectForProperty>(Sel<"objectForProperty:error:">());
    builder.AddMethod<&SetObjectForProperty>(Sel<"setObject:forProperty:error:">());
    builder.AddMethod<&Deliver>(Selector("hostbindSpeechDeliver:"));
    builder.AddMethod<&Dealloc>(Sel<"dealloc">());
    gSubclass = builder.Register();
    gSuperDealloc = class_getMethodImplementation(CachedClass<"NSObject">(), Sel<"dealloc">());
    // Only the subclass allocates differently.
    AddMethod<&AllocWithZone>(object_getClass(AsId(gSubclass)), Sel<"allocWithZone:">());
    gnustep::ReplaceGuarded<&AvailableVoices>(meta, Sel<"availableVoices">());
    gnustep::ReplaceGuarded<&DefaultVoiceOf>(meta, Sel<"defaultVoice">());
    gnustep::ReplaceGuarded<&AttributesForVoice>(meta, Sel<"attributesForVoice:">());
    gnustep::ReplaceGuarded<&IsAnyApplicationSpeaking>(meta, Sel<"isAnyApplicationSpeaking">());
}

const bool kAdded = [] {
    gnustep::AddCompletions(&Install);
    return true;
}();

}  // namespace

void Install() {
    static std::once_flag once;
    std::call_once(once, &InstallOnce);
}

Class SynthesizerClass() {
    Install();
    return gSubclass;
}

}  // namespace platform::speech
