// Runs a program synchronously and captures what it writes. The program is
// started directly with an argument vector: no shell reads the command, so
// blanks, quotes and other shell characters in arguments reach the program
// as they are. Standard input is empty (/dev/null).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {

class Shell : public Object {
public:
    // The program and its arguments, split at runs of blanks and tabs (no
    // quoting, no escapes, no variables). An empty command line raises
    // InvalidArgumentException.
    void Execute(const String& commandLine);
    // The program, then the words of the parameters, split as above.
    void Execute(const String& program, const String& parameters);
    // The program (found through PATH when it holds no "/") and its arguments.
    void Execute(const std::vector<String>& arguments);

    // What the program wrote to its standard output, and to its standard
    // error, in UTF-8 (as bytes without an encoding when not valid UTF-8).
    const String& Result() const noexcept { return result_; }
    const String& ErrorOutput() const noexcept { return errorOutput_; }
    // The exit status; 128 + the signal's number when a signal ended the
    // program; 127 when the program could not be started (ErrorOutput then
    // says why); kStatusUnknown when its end could not be learnt. The status
    // is collected whatever the host does with SIGCHLD (ignoring it, or
    // reaping every child in a handler): then the program runs under a small
    // keeper process of the framework's, which is never reaped by anyone else.
    static constexpr int kStatusUnknown = -1;
    int ExitCode() const noexcept { return exitCode_; }
    // True when the last run was ended because it passed the time limit.
    bool TimedOut() const noexcept { return timedOut_; }

    // The time limit in milliseconds; 0 or less, or more than the steady
    // clock counts from now (about 292 years), for none (the default). When
    // it passes, the program and every process it started in its group are
    // killed, and the output so far is kept. The limit, like a Kill of the
    // calling framework thread, holds until the program has ended, whatever
    // it does with its output (closing it, say).
    int64_t TimeOut() const noexcept { return timeOut_; }
    void SetTimeOut(int64_t milliseconds) noexcept { timeOut_ = milliseconds; }

private:
    String result_;
    String errorOutput_;
    int exitCode_ = 0;
    bool timedOut_ = false;
    int64_t timeOut_ = 0;
};

}  // namespace framework
