#include "platform/speech/Speech.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <utility>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "framework/core/Immortal.h"
#include "framework/core/SystemCalls.h"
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
    static framework::Immortal<std::mutex> lock;  // lives for the program (late callbacks)
    return lock.Get();
}

int gSampleRate = 0;
bool gEngineEnded = false;  // under EngineLock

// espeak-ng starts threads of its own (its command queue), synchronous
// output too: they end with the program, after the speaking thread (which
// is made later, so its static goes first). A forked child has none.
struct EngineEnd {
    EngineEnd() = default;
    EngineEnd(const EngineEnd&) = delete;
    EngineEnd& operator=(const EngineEnd&) = delete;
    ~EngineEnd() {
        if (::getpid() != process) return;
        const std::lock_guard lock(EngineLock());
        gEngineEnded = true;
        espeak_Terminate();
    }
    pid_t process = ::getpid();
};

// Under EngineLock: initialises once; false when espeak-ng has no data (or
// has ended with the program).
bool EngineReady() {
    static const bool ready = [] {
        gSampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_PHONEME_EVENTS);
        if (gSampleRate <= 0) return false;
        static EngineEnd end;
        return true;
    }();
    return ready && !gEngineEnded;
}

struct VoiceInfo {
    std::string identifier, name, language;
    int gender = 0, age = 0;
};

const std::vector<VoiceInfo>& Voices() {
    static const framework::Immortal<std::vector<VoiceInfo>> voices([] {
        std::vector<VoiceInfo> list;
        const std::lock_guard lock(EngineLock());
        if (!EngineReady()) return list;
        for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v != nullptr && *v != nullptr; ++v) {
            // "languages": a priority byte, then the name, per language.
            const char* language = (*v)->languages != nullptr && (*v)->languages[0] != 0 ? (*v)->languages + 1 : "";
            list.push_back({(*v)->identifier, (*v)->name, language, (*v)->gender, (*v)->age});
        }
        return list;
    }());
    return voices.Get();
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

// ---- Pitch. AppKit gives the pitch base on the scale of MIDI note numbers
// (hertz = 440 * 2^((base - 69) / 12)) and the pitch modulation in
// semitones above and below it; espeak-ng takes a pitch and a range of 0 to
// 100. Its pitch is not documented in hertz: this table is the measured
// fundamental of the default voices, held monotone (range 0), at pitch 0,
// 20, ... 100. The range measured as about a tenth of a semitone a step.
constexpr double kPitchHertz[] = {54, 65, 80, 100, 126, 158};
constexpr double kSemitonesPerRangeStep = 0.1;

double NoteOfHertz(double hertz) { return 69 + 12 * std::log2(hertz / 440); }

double PitchBaseOfEspeak(int pitch) {
    const double at = std::clamp(pitch, 0, 100) / 20.0;
    const int low = std::min(static_cast<int>(at), 4);
    const double fraction = at - low;
    return NoteOfHertz(kPitchHertz[low]) * (1 - fraction) + NoteOfHertz(kPitchHertz[low + 1]) * fraction;
}

int EspeakOfPitchBase(double note) {
    if (!(note > PitchBaseOfEspeak(0))) return 0;
    for (int step = 0; step < 5; ++step) {
        const double low = NoteOfHertz(kPitchHertz[step]), high = NoteOfHertz(kPitchHertz[step + 1]);
        if (note <= high) return static_cast<int>(std::lround(20 * (step + (note - low) / (high - low))));
    }
    return 100;
}

int EspeakOfPitchMod(double semitones) {
    return std::clamp(static_cast<int>(std::lround(semitones / kSemitonesPerRangeStep)), 0, 100);
}

// ---- What the delegate hears, queued by the worker and delivered on the
// main run loop.
struct Event {
    enum Kind { Word, Phoneme, Sync, Error, Finished } kind;
    Range range{};
    int16_t phoneme = 0;
    std::string mark;
    bool finished = false;
};

// What the named properties set, as a reset restores it.
struct Settings {
    float rate = 175;
    float volume = 1;
    double pitchBase = PitchBaseOfEspeak(50);
    double pitchMod = 50 * kSemitonesPerRangeStep;
    bool phonemeInput = false;     // the text is espeak-ng's phoneme mnemonics
    bool literalCharacters = false;  // every character spelled out
    bool literalNumbers = false;     // numbers read digit by digit
    std::string prefix = "[[", suffix = "]]";  // embedded commands
};

// The errors met since the last look at them, with the oldest and the
// newest.
struct Errors {
    long count = 0;
    long oldestCode = 0, oldestOffset = 0, newestCode = 0, newestOffset = 0;
};

// OSStatus codes as AppKit reports them.
constexpr long kParamErr = -50;   // a value of the wrong kind for the property
constexpr long kIoErr = -36;      // the output could not be written
constexpr long kSynthErr = -240;  // the synthesizer failed on the text

// One synthesizer's settings and queue.
struct State : Settings {
    std::mutex mutex;
    std::string voice;
    StrongId outputURL;  // speech goes to this file rather than aloud
    std::string recentSync;
    Errors errors;
    id delegate = nullptr;  // not retained, as a delegate is not
    std::deque<Event> events;
    StrongId text;  // the string being spoken, for word messages
    // The speech under way (each has its own, so that a stop reaches the
    // one it meant even when the next one has started).
    struct Control {
        std::atomic<bool> cancel{false}, paused{false}, done{false};
        // How far it has come: UTF-16 units not yet spoken, and the
        // phoneme being spoken (its opcode, 0 between phonemes).
        std::atomic<NSUInteger> charactersLeft{0};
        std::atomic<int16_t> phoneme{0};
    };
    std::shared_ptr<Control> current;
    std::condition_variable resume;
};

std::mutex gStatesLock;
std::unordered_map<id, std::shared_ptr<State>>& States() {
    static framework::Immortal<std::unordered_map<id, std::shared_ptr<State>>> states;  // lives for the program
    return states.Get();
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

// The modes change the markup around the text: phoneme input goes inside
// espeak-ng's [[ ]] (read with espeakPHONEMES), spelled-out characters and
// digit-by-digit numbers inside SSML's say-as.
Prepared Prepare(const std::string& text, const Settings& settings) {
    Prepared out;
    NSUInteger utf16 = 0;
    const auto emit = [&](const std::string& s, NSUInteger offset) {
        for (unsigned char c : s) {
            out.ssml += static_cast<char>(c);
            if ((c & 0xC0) != 0x80) out.offsets.push_back(offset);
        }
    };
    const std::string& prefix = settings.prefix;
    const std::string& suffix = settings.suffix;
    // A run of plain text is opened and closed around each stretch between
    // commands; a digit run inside it, when numbers are literal.
    bool inRun = false, inDigits = false;
    const auto closeDigits = [&] {
        if (inDigits) emit("</say-as>", utf16);
        inDigits = false;
    };
    const auto closeRun = [&] {
        closeDigits();
        if (inRun) emit(settings.phonemeInput ? "]]" : settings.literalCharacters ? "</say-as>" : "", utf16);
        inRun = false;
    };
    for (size_t i = 0; i < text.size();) {
        if (!prefix.empty() && text.compare(i, prefix.size(), prefix) == 0) {
            const size_t end = text.find(suffix, i + prefix.size());
            if (end != std::string::npos) {
                closeRun();
                std::string command = text.substr(i + prefix.size(), end - i - prefix.size());
                command.erase(0, command.find_first_not_of(' '));
                if (command.rfind("sync", 0) == 0) {
                    std::string name = command.substr(4);
                    name.erase(0, name.find_first_not_of(' '));
                    name.erase(name.find_last_not_of(' ') + 1);
                    std::string escaped;
                    for (char c : name) escaped += c == '"' ? std::string("&quot;") : c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
                    emit("<mark name=\"" + escaped + "\"/>", utf16);
                }
                utf16 += end + suffix.size() - i;  // ASCII inside a command is the usual case
                i = end + suffix.size();
                continue;
            }
        }
        if (!inRun) {
            emit(settings.phonemeInput ? "[[" : settings.literalCharacters ? "<say-as interpret-as=\"characters\">" : "", utf16);
            inRun = true;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::string character = text.substr(i, length);
        const bool digit = c >= '0' && c <= '9';
        if (settings.literalNumbers && !settings.phonemeInput && !settings.literalCharacters && digit != inDigits) {
            if (digit) emit("<say-as interpret-as=\"tts:digits\">", utf16);
            else closeDigits();
            inDigits = digit;
        }
        if (character == "&") emit("&amp;", utf16);
        else if (character == "<") emit("&lt;", utf16);
        else if (character == ">") emit("&gt;", utf16);
        else emit(character, utf16);
        utf16 += length == 4 ? 2 : 1;
        i += length;
    }
    closeRun();
    out.offsets.push_back(utf16);
    return out;
}

// ---- Sinks.
// Owns what it opened until Finish hands it on: a sink that is dropped (a
// start that failed, a job that never ran) closes its device, and removes
// its temporary file.
struct Sink {
    Sink() = default;
    Sink(Sink&& other) noexcept { *this = std::move(other); }
    Sink& operator=(Sink&& other) noexcept {
        if (this != &other) {
            Release();
            pcm = std::exchange(other.pcm, nullptr);
            file = std::exchange(other.file, -1);
            tempPath = std::exchange(other.tempPath, {});
            finalPath = std::move(other.finalPath);
            samples = std::move(other.samples);
        }
        return *this;
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink() { Release(); }

    void Release() noexcept {
        if (pcm != nullptr) {
            snd_pcm_drop(pcm);
            snd_pcm_close(pcm);
            pcm = nullptr;
        }
        if (file >= 0) {
            ::close(file);
            file = -1;
        }
        if (!tempPath.empty()) {
            framework::Uninterrupted([&] { return ::unlink(tempPath.c_str()); });
            tempPath.clear();
        }
    }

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

// The sound file is written beside the file it becomes and renamed over it
// at the end: an earlier file of that name stays whole until the new one is.
// A new file has what the umask allows; one that replaces a file has that
// file's mode (and owner, where the process may give a file away), as the
// framework's writers give it. Whatever else holds the name (a link, say)
// is replaced, never followed.
bool OpenBeside(Sink& sink) {
    struct stat old {};
    const bool replaces = ::lstat(sink.finalPath.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 pick{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = sink.finalPath + ".speech-";
        for (int i = 0; i < 6; ++i) temp += kLetters[pick() % (sizeof kLetters - 1)];
        // The umask shapes a new file's mode at its making, and only there.
        const int fd = framework::Uninterrupted(
            [&] { return ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666); });
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (replaces) {
            // Only a privileged process may give a file away; the file is
            // then the writer's, as any new file.
            [[maybe_unused]] const int given = ::fchown(fd, old.st_uid, old.st_gid);
            if (::fchmod(fd, old.st_mode & 07777) != 0) {
                ::close(fd);
                ::unlink(temp.c_str());
                return false;
            }
        }
        sink.file = fd;
        sink.tempPath = std::move(temp);
        return true;
    }
    return false;
}

bool Finish(Sink& sink, bool completed) {
    if (sink.pcm != nullptr) {
        if (completed) snd_pcm_drain(sink.pcm);
        else snd_pcm_drop(sink.pcm);
        snd_pcm_close(sink.pcm);
        sink.pcm = nullptr;
        return true;
    }
    const std::string bytes = Aiff(sink.samples, gSampleRate);
    bool ok = framework::WriteFully(sink.file, bytes.data(), bytes.size()) == 0;
    ok = framework::Uninterrupted([&] { return ::fsync(sink.file); }) == 0 && ok;
    // Linux releases the descriptor whatever close answers; the content was
    // made durable above.
    ::close(sink.file);
    sink.file = -1;
    if (ok) ok = framework::Uninterrupted([&] { return ::rename(sink.tempPath.c_str(), sink.finalPath.c_str()); }) == 0;
    if (ok) sink.tempPath.clear();
    // A file that was not renamed goes with the sink.
    sink.Release();
    return ok;
}

// ---- The worker.
struct Job {
    StrongId synthesizer;
    std::shared_ptr<State> state;
    std::shared_ptr<State::Control> control;
    Prepared text;
    std::string voice;
    Settings settings;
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

void Post(Job& job, Event event);

// Counted for the errors property and told to the delegate.
void Fail(Job& job, long code, NSUInteger offset, const std::string& message) {
    {
        const std::lock_guard lock(job.state->mutex);
        Errors& errors = job.state->errors;
        if (errors.count++ == 0) {
            errors.oldestCode = code;
            errors.oldestOffset = static_cast<long>(offset);
        }
        errors.newestCode = code;
        errors.newestOffset = static_cast<long>(offset);
    }
    Post(job, {Event::Error, {offset, 0}, 0, message, false});
}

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
            job->control->charactersLeft = offsets.back() - offsets[first];
            Post(*job, {Event::Word, {offsets[first], offsets[last] - offsets[first]}, 0, {}, false});
        } else if (e->type == espeakEVENT_PHONEME) {
            // The opcode: the mnemonic's first two bytes.
            int16_t opcode = 0;
            std::memcpy(&opcode, e->id.string, sizeof opcode);
            job->control->phoneme = opcode;
            Post(*job, {Event::Phoneme, {}, opcode, {}, false});
        } else if (e->type == espeakEVENT_MARK && e->id.name != nullptr) {
            {
                const std::lock_guard lock(job->state->mutex);
                job->state->recentSync = e->id.name;
            }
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
                    if (snd_pcm_recover(job->sink.pcm, static_cast<int>(wrote), 1) < 0) {
                        Fail(*job, kIoErr, job->text.offsets.back() - job->control->charactersLeft,
                             "The audio device stopped taking sound");
                        return 1;
                    }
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
            const Settings& settings = job.settings;
            espeak_SetParameter(espeakRATE, static_cast<int>(std::lround(settings.rate)), 0);
            espeak_SetParameter(espeakVOLUME, static_cast<int>(std::lround(settings.volume * 100)), 0);
            espeak_SetParameter(espeakPITCH, EspeakOfPitchBase(settings.pitchBase), 0);
            espeak_SetParameter(espeakRANGE, EspeakOfPitchMod(settings.pitchMod), 0);
            tCurrent = &job;
            const unsigned flags = espeakCHARS_UTF8 | espeakSSML | (settings.phonemeInput ? espeakPHONEMES : 0);
            const espeak_ERROR error =
                espeak_Synth(job.text.ssml.c_str(), job.text.ssml.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
            tCurrent = nullptr;
            completed = error == EE_OK && !job.control->cancel;
            if (error != EE_OK) Fail(job, kSynthErr, 0, "The synthesizer failed on the text");
        }
    }
    if (!Finish(job.sink, completed)) {
        Fail(job, kIoErr, job.text.offsets.back(), "The sound file could not be written");
        completed = false;
    }
    if (completed) job.control->charactersLeft = 0;
    job.control->phoneme = 0;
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
    // The engine (and its lock) outlive this object: they are made first.
    {
        const std::lock_guard lock(EngineLock());
        static_cast<void>(EngineReady());
    }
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
    // The worker first: a process that may make no more threads (its limit
    // of processes, a control group's) refuses the speech before anything
    // says that it runs, and the sink's device or file goes with it.
    Worker* worker = nullptr;
    try {
        worker = &TheWorker();
    } catch (const std::system_error&) {
        return NO;
    }
    const auto state = StateOf(self);
    StopSpeaking(self, nullptr);
    auto job = std::make_unique<Job>();
    job->synthesizer = StrongId::Retain(self);
    job->state = state;
    job->control = std::make_shared<State::Control>();
    {
        const std::lock_guard lock(state->mutex);
        job->voice = state->voice;
        job->settings = *state;
    }
    job->text = Prepare(text != nullptr ? objc::StringToUTF8(text) : std::string(), job->settings);
    job->control->charactersLeft = job->text.offsets.back();
    job->sink = std::move(sink);
    {
        const std::lock_guard lock(state->mutex);
        state->text = StrongId::Retain(text);
        state->current = job->control;
    }
    ++gSpeaking;
    {
        const std::lock_guard lock(worker->mutex);
        worker->jobs.push_back(std::move(job));
    }
    worker->wake.notify_one();
    return YES;
}

BOOL StartSpeakingToURL(id self, SEL, id text, id url);

BOOL StartSpeaking(id self, SEL, id text) {
    {
        const std::lock_guard lock(EngineLock());
        if (!EngineReady()) return NO;
    }
    {
        const auto state = StateOf(self);
        StrongId url;
        {
            const std::lock_guard lock(state->mutex);
            url = state->outputURL;
        }
        if (url) return StartSpeakingToURL(self, nullptr, text, url.Get());
    }
    Sink sink;
    if (snd_pcm_open(&sink.pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return NO;
    if (snd_pcm_set_params(sink.pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                           static_cast<unsigned>(gSampleRate), 1, 200000) < 0) {
        return NO;  // the sink closes the device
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
    if (!OpenBeside(sink)) return NO;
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

// Under the state's lock, as a start copies the settings from another
// thread's call; the volume is kept within 0 to 1.
template <float Settings::*Field>
float GetSetting(id self, SEL) {
    const auto state = StateOf(self);
    const std::lock_guard lock(state->mutex);
    return (*state).*Field;
}
// The bounds are a type's members: clang before 18 takes no floating-point
// template arguments.
struct AnyRate {
    static constexpr float kLow = -std::numeric_limits<float>::infinity();
    static constexpr float kHigh = std::numeric_limits<float>::infinity();
};
struct UnitVolume {
    static constexpr float kLow = 0.0f;
    static constexpr float kHigh = 1.0f;
};
// NaN and the infinities leave the setting as it was: espeak-ng would be
// handed what lround makes of them.
template <float Settings::*Field, class Bounds>
void SetSetting(id self, SEL, float value) {
    if (!std::isfinite(value)) return;
    const auto state = StateOf(self);
    const std::lock_guard lock(state->mutex);
    (*state).*Field = std::clamp(value, Bounds::kLow, Bounds::kHigh);
}

std::string VoiceOf(State& state) {
    const std::lock_guard lock(state.mutex);
    return state.voice;
}
id Voice(id self, SEL) { return String(VoiceOf(*StateOf(self))); }
BOOL SetVoice(id self, SEL, id voice) {
    if (voice == nullptr) return NO;
    const std::string identifier = objc::StringToUTF8(voice);
    if (!KnownVoice(identifier)) return NO;
    const auto state = StateOf(self);
    const std::lock_guard lock(state->mutex);
    state->voice = identifier;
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
    espeak_SetVoiceByName(VoiceOf(*StateOf(self)).c_str());
    const void* at = utf8.c_str();
    while (at != nullptr) {
        const char* clause = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, 0);
        if (clause == nullptr) break;
        if (!phonemes.empty() && *clause != 0) phonemes += ' ';
        phonemes += clause;
    }
    return String(phonemes);
}

id ErrorWith(long code, const std::string& description) {
    const id info = Send<id(id, id)>(objc::CachedClass<"NSDictionary">(), Sel<"dictionaryWithObject:forKey:">(),
                                     String(description), String("NSLocalizedDescription"));
    return Send<id(id, NSInteger, id)>(objc::CachedClass<"NSError">(), Sel<"errorWithDomain:code:userInfo:">(),
                                       String("NSOSStatusErrorDomain"), NSInteger{code}, info);
}

// siUnknownInfoType: a name with nothing behind it here (property values,
// dictionary keys, names of no property), or one that only goes one way.
id Error(id property) {
    return ErrorWith(-231, "Unknown speech property " +
                               (property != nullptr ? objc::StringToUTF8(property) : std::string()));
}

bool Is(id property, const char* name) {
    return property != nullptr && (objc::StringToUTF8(property) == name ||
                                   Send<BOOL(id)>(property, Sel<"isEqualToString:">(), Key(name)) != NO);
}

bool IsKind(id object, Class cls) {
    return object != nullptr && Send<BOOL(Class)>(object, Sel<"isKindOfClass:">(), cls) != NO;
}

id Number(double value) { return Send<id(double)>(objc::CachedClass<"NSNumber">(), Sel<"numberWithDouble:">(), value); }
id Integer(long value) { return Send<id(long)>(objc::CachedClass<"NSNumber">(), Sel<"numberWithLong:">(), value); }
id Flag(bool value) { return Send<id(BOOL)>(objc::CachedClass<"NSNumber">(), Sel<"numberWithBool:">(), value ? YES : NO); }

// A dictionary of constant keys.
id Dictionary(std::initializer_list<std::pair<const char*, id>> entries) {
    const id dictionary = Send<id>(objc::CachedClass<"NSMutableDictionary">(), Sel<"dictionary">());
    for (const auto& [key, value] : entries) Send<void(id, id)>(dictionary, Sel<"setObject:forKey:">(), value, Key(key));
    return dictionary;
}

// A sync command's argument as AppKit gives it, a number: written in C
// (0x2A, 42) or as four characters ('abcd', a type code); 0 otherwise.
long SyncNumber(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (end != nullptr && *end == 0) return static_cast<long>(value);
    std::string code = text;
    if (code.size() == 6 && (code.front() == '\'' || code.front() == '"') && code.back() == code.front())
        code = code.substr(1, 4);
    if (code.size() != 4) return 0;
    long value4 = 0;
    for (unsigned char c : code) value4 = (value4 << 8) | c;
    return value4;
}

// ---- The voice's phoneme symbols, from espeak-ng's compiled phoneme
// tables ("phontab" in its data folder; its library has no call for them).
// The file: the number of tables (32-bit), then per table its phoneme
// count, the index + 1 of the table it extends, two spare bytes, a 32-byte
// name and 16 bytes per phoneme: the mnemonic (up to 4 characters, the
// first in the low byte), flags (32-bit), program (16-bit), the phoneme's
// code and its type. A voice's table is its parent's, then its own by code.
struct PhonemeSymbol {
    std::string mnemonic;
    int type = 0;
};

std::string DataPath() {
    const char* path = nullptr;
    espeak_Info(&path);
    return path != nullptr ? path : "";
}

// The name of the table that `voice` speaks with: its "phonemes" line, else
// the first of its languages that has a table.
std::vector<std::string> TableNamesOf(const std::string& folder, const std::string& voice) {
    std::vector<std::string> names;
    std::ifstream file(folder + "/lang/" + voice);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword, value;
        words >> keyword >> value;
        if (keyword == "phonemes" && !value.empty()) names.insert(names.begin(), value);
        if (keyword == "language" && !value.empty()) names.push_back(value);
    }
    return names;
}

std::map<int, PhonemeSymbol> PhonemeTable(const std::string& voice) {
    const std::string folder = DataPath();
    std::ifstream file(folder + "/phontab", std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    struct Table {
        std::string name;
        int parent = -1;
        size_t at = 0, count = 0;
    };
    std::vector<Table> tables;
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(data[at]); };
    if (data.size() >= 4) {
        const uint32_t count = byte(0) | byte(1) << 8 | byte(2) << 16 | static_cast<uint32_t>(byte(3)) << 24;
        size_t at = 4;
        for (uint32_t i = 0; i < count && at + 36 <= data.size(); ++i) {
            Table table;
            table.count = byte(at);
            table.parent = static_cast<int>(byte(at + 1)) - 1;
            const std::string name = data.substr(at + 4, 32);
            table.name = name.substr(0, name.find('\0'));
            table.at = at + 36;
            at = table.at + 16 * table.count;
            if (at > data.size()) break;  // a cut file: its tables so far
            tables.push_back(table);
        }
    }
    int chosen = -1;
    for (const std::string& name : TableNamesOf(folder, voice)) {
        for (size_t i = 0; chosen < 0 && i < tables.size(); ++i)
            if (tables[i].name == name) chosen = static_cast<int>(i);
        if (chosen >= 0) break;
    }
    std::map<int, PhonemeSymbol> symbols;
    std::vector<int> chain;
    for (int i = chosen; i >= 0 && i < static_cast<int>(tables.size()) && chain.size() < tables.size();
         i = tables[static_cast<size_t>(i)].parent) {
        if (std::find(chain.begin(), chain.end(), i) != chain.end()) break;
        chain.push_back(i);
    }
    for (auto table = chain.rbegin(); table != chain.rend(); ++table) {
        const Table& t = tables[static_cast<size_t>(*table)];
        for (size_t k = 0; k < t.count; ++k) {
            const size_t at = t.at + 16 * k;
            std::string mnemonic = data.substr(at, 4);
            mnemonic = mnemonic.substr(0, mnemonic.find('\0'));
            const int code = byte(at + 10);
            if (code == 0 || mnemonic.empty()) continue;
            symbols[code] = {mnemonic, byte(at + 11)};
        }
    }
    return symbols;
}

// The speakable phonemes (espeak-ng's types 2, vowels, to 8, nasals: not
// pauses, stresses or its virtual phonemes), each with the opcode that
// -speechSynthesizer:willSpeakPhoneme: gives for it. espeak-ng has no
// example words for its phonemes: the examples are empty.
id PhonemeSymbols(const std::string& voice) {
    std::map<int, PhonemeSymbol> table;
    {
        const std::lock_guard lock(EngineLock());
        if (EngineReady()) table = PhonemeTable(voice);
    }
    const id array = Send<id>(objc::CachedClass<"NSMutableArray">(), Sel<"array">());
    for (const auto& [code, symbol] : table) {
        if (symbol.type < 2 || symbol.type > 8) continue;
        int16_t opcode = 0;
        std::memcpy(&opcode, symbol.mnemonic.c_str(), std::min(sizeof opcode, symbol.mnemonic.size() + 1));
        Send<void(id)>(array, Sel<"addObject:">(),
                       Dictionary({{"NSSpeechPhonemeInfoOpcode", Integer(opcode)},
                                   {"NSSpeechPhonemeInfoSymbol", String(symbol.mnemonic)},
                                   {"NSSpeechPhonemeInfoExample", String("")},
                                   {"NSSpeechPhonemeInfoHiliteStart", Integer(0)},
                                   {"NSSpeechPhonemeInfoHiliteEnd", Integer(0)}}));
    }
    return array;
}

id ObjectForProperty(id self, SEL, id property, id* error) {
    const auto state = StateOf(self);
    const auto control = CurrentOf(*state);
    // Before the state's lock: synthesis takes the engine's lock, then the
    // state's.
    if (Is(property, "NSSpeechPhonemeSymbolsProperty")) {
        return PhonemeSymbols(VoiceOf(*state));
    }
    const std::lock_guard lock(state->mutex);
    const auto mode = [](bool literal) { return Key(literal ? "NSSpeechModeLiteral" : "NSSpeechModeNormal"); };
    if (Is(property, "NSSpeechRateProperty")) return Number(state->rate);
    if (Is(property, "NSSpeechVolumeProperty")) return Number(state->volume);
    if (Is(property, "NSSpeechPitchBaseProperty")) return Number(state->pitchBase);
    if (Is(property, "NSSpeechPitchModProperty")) return Number(state->pitchMod);
    if (Is(property, "NSSpeechCurrentVoiceProperty")) return String(state->voice);
    if (Is(property, "NSSpeechInputModeProperty"))
        return Key(state->phonemeInput ? "NSSpeechModePhoneme" : "NSSpeechModeText");
    if (Is(property, "NSSpeechCharacterModeProperty")) return mode(state->literalCharacters);
    if (Is(property, "NSSpeechNumberModeProperty")) return mode(state->literalNumbers);
    if (Is(property, "NSSpeechCommandDelimiterProperty"))
        return Dictionary({{"NSSpeechCommandPrefix", String(state->prefix)}, {"NSSpeechCommandSuffix", String(state->suffix)}});
    if (Is(property, "NSSpeechRecentSyncProperty")) return Integer(SyncNumber(state->recentSync));
    if (Is(property, "NSSpeechOutputToFileURLProperty"))
        return state->outputURL ? state->outputURL.Get() : Send<id>(objc::CachedClass<"NSNull">(), Sel<"null">());
    if (Is(property, "NSSpeechStatusProperty")) {
        const bool busy = control && !control->done;
        return Dictionary({{"NSSpeechStatusOutputBusy", Flag(busy)},
                           {"NSSpeechStatusOutputPaused", Flag(busy && control->paused)},
                           {"NSSpeechStatusNumberOfCharactersLeft", Integer(busy ? static_cast<long>(control->charactersLeft) : 0)},
                           {"NSSpeechStatusPhonemeCode", Integer(busy ? control->phoneme.load() : 0)}});
    }
    if (Is(property, "NSSpeechErrorsProperty")) {
        // Counted since the last look.
        const Errors errors = std::exchange(state->errors, Errors{});
        return Dictionary({{"NSSpeechErrorCount", Integer(errors.count)},
                           {"NSSpeechErrorOldestCode", Integer(errors.oldestCode)},
                           {"NSSpeechErrorOldestCharacterOffset", Integer(errors.oldestOffset)},
                           {"NSSpeechErrorNewestCode", Integer(errors.newestCode)},
                           {"NSSpeechErrorNewestCharacterOffset", Integer(errors.newestOffset)}});
    }
    if (Is(property, "NSSpeechSynthesizerInfoProperty")) {
        const char* version = espeak_Info(nullptr);
        return Dictionary({{"NSSpeechSynthesizerInfoIdentifier", String("espeak-ng")},
                           {"NSSpeechSynthesizerInfoVersion", String(version != nullptr ? version : "")}});
    }
    if (error != nullptr) *error = Error(property);
    return nullptr;
}

id SetObjectForProperty(id self, SEL, id object, id property, id* error) {
    const auto state = StateOf(self);
    const bool isNumber = IsKind(object, objc::CachedClass<"NSNumber">());
    const bool isString = IsKind(object, objc::CachedClass<"NSString">());
    const auto fail = [&](long code, const std::string& description) -> id {
        if (error != nullptr) *error = code == -231 ? Error(property) : ErrorWith(code, description);
        return nullptr;
    };
    const auto wrongValue = [&] { return fail(kParamErr, "Wrong kind of value for " + objc::StringToUTF8(property)); };
    const auto equals = [&](const char* name) {
        return isString && Send<BOOL(id)>(object, Sel<"isEqualToString:">(), Key(name)) != NO;
    };
    const auto number = [&] { return Send<double>(object, Sel<"doubleValue">()); };
    // A number setting takes finite numbers only: NaN and the infinities are
    // wrong values like any other.
    const auto finite = [&](auto accepts) { return isNumber && std::isfinite(number()) && accepts(number()); };
    const auto modeOf = [&](const char* on, const char* off, bool& flag) -> id {
        if (equals(on)) flag = true;
        else if (equals(off)) flag = false;
        else return wrongValue();
        return object;
    };
    // Before the state's lock, as the voices are read under the engine's.
    const bool knownVoice = isString && KnownVoice(objc::StringToUTF8(object));
    const std::lock_guard lock(state->mutex);
    if (Is(property, "NSSpeechRateProperty")) {
        if (!finite([](double v) { return v > 0; })) return wrongValue();
        state->rate = static_cast<float>(number());
        return object;
    }
    if (Is(property, "NSSpeechVolumeProperty")) {
        if (!finite([](double) { return true; })) return wrongValue();
        state->volume = std::clamp(static_cast<float>(number()), 0.0f, 1.0f);
        return object;
    }
    if (Is(property, "NSSpeechPitchBaseProperty")) {
        if (!finite([](double v) { return v > 0; })) return wrongValue();
        state->pitchBase = number();
        return object;
    }
    if (Is(property, "NSSpeechPitchModProperty")) {
        if (!finite([](double v) { return v >= 0; })) return wrongValue();
        state->pitchMod = number();
        return object;
    }
    if (Is(property, "NSSpeechInputModeProperty")) return modeOf("NSSpeechModePhoneme", "NSSpeechModeText", state->phonemeInput);
    if (Is(property, "NSSpeechCharacterModeProperty"))
        return modeOf("NSSpeechModeLiteral", "NSSpeechModeNormal", state->literalCharacters);
    if (Is(property, "NSSpeechNumberModeProperty"))
        return modeOf("NSSpeechModeLiteral", "NSSpeechModeNormal", state->literalNumbers);
    if (Is(property, "NSSpeechCurrentVoiceProperty")) {
        if (!knownVoice) return wrongValue();
        state->voice = objc::StringToUTF8(object);
        return object;
    }
    if (Is(property, "NSSpeechCommandDelimiterProperty")) {
        if (!IsKind(object, objc::CachedClass<"NSDictionary">())) return wrongValue();
        const auto text = [&](const char* key) {
            const id value = Send<id(id)>(object, Sel<"objectForKey:">(), Key(key));
            return IsKind(value, objc::CachedClass<"NSString">()) ? objc::StringToUTF8(value) : std::string();
        };
        const std::string prefix = text("NSSpeechCommandPrefix"), suffix = text("NSSpeechCommandSuffix");
        if (prefix.empty() || suffix.empty()) return wrongValue();
        state->prefix = prefix;
        state->suffix = suffix;
        return object;
    }
    if (Is(property, "NSSpeechOutputToFileURLProperty")) {
        // A file URL sends later speech into that file; NSNull, aloud again.
        if (IsKind(object, objc::CachedClass<"NSNull">())) state->outputURL = StrongId();
        else if (IsKind(object, objc::CachedClass<"NSURL">()) && Send<BOOL>(object, Sel<"isFileURL">()) != NO)
            state->outputURL = StrongId::Retain(object);
        else return wrongValue();
        return object;
    }
    if (Is(property, "NSSpeechResetProperty")) {
        // Every setting back to its default; the voice stays.
        static_cast<Settings&>(*state) = Settings{};
        state->outputURL = StrongId();
        state->errors = Errors{};
        state->recentSync.clear();
        return object;
    }
    return fail(-231, "");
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
        case Event::Error: {
            const SEL selector = Sel<"speechSynthesizer:didEncounterErrorAtIndex:ofString:message:">();
            if (responds(selector))
                Send<void(id, NSUInteger, id, id)>(delegate, selector, self, event.range.location, text.Get(), String(event.mark));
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
    builder.AddMethod<&GetSetting<&Settings::rate>>(Sel<"rate">());
    builder.AddMethod<&SetSetting<&Settings::rate, AnyRate>>(Sel<"setRate:">());
    builder.AddMethod<&GetSetting<&Settings::volume>>(Sel<"volume">());
    builder.AddMethod<&SetSetting<&Settings::volume, UnitVolume>>(Sel<"setVolume:">());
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
