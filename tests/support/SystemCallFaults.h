// Faults of the system's calls, made on purpose: the Nth call of a function
// answers an error (EINTR among them) without doing anything, or a write or
// read moves part of its bytes. The functions are defined in the test
// program (SystemCallFaults.cpp, linked into it with its symbols exported),
// so every call from the program's libraries reaches them first; unarmed,
// they pass straight to the system's own.
#pragma once

#include <string>
#include <vector>

namespace testsupport::faults {

enum class Kind {
    Error,  // the call answers `error` and does nothing
    Short,  // a write or read of more than one byte moves half of them
};

struct Fault {
    // open (with openat), read, pread, write, pwrite, fsync, ftruncate,
    // fallocate, rename, close, unlink (with unlinkat), opendir, readdir,
    // connect, pthread_create, posix_spawn (with posix_spawnp), fork.
    std::string call;
    int nth = 1;  // which matching call, from 1
    Kind kind = Kind::Error;
    int error = 0;
    // Calls of every thread count; otherwise those of the arming thread only.
    bool anyThread = false;
    // Only calls whose path (open, rename's source, unlink, opendir) holds
    // this text count; "" for all.
    std::string pathHolds;
    // Every matching call from the nth on fails (a process that may make no
    // more threads or processes), not the nth alone.
    bool fromThenOn = false;
    // Only opens with all of these flags count (O_TMPFILE: a file of no
    // name); 0 for all.
    int flagsHold = 0;
};

struct Outcome {
    bool fired = false;
    int seen = 0;  // matching calls while armed
};

// Arms the faults (the ones armed before are dropped) until Disarm. Each
// fires once, at its call (or from it on). A fault that can never fire
// (nth past the calls made) counts the calls.
void Arm(std::vector<Fault> faults);
// Disarms; for each fault armed, what came of it.
std::vector<Outcome> Disarm();

// Arms on construction, disarms on destruction.
class Armed {
public:
    explicit Armed(std::vector<Fault> faults) { Arm(std::move(faults)); }
    ~Armed() { Disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
    std::vector<Outcome> Outcomes() { return Disarm(); }
};

}  // namespace testsupport::faults
