// The framework's threads: real operating-system threads. A subclass puts its
// work in Event_Run (or a handler), Run starts it. Kill, Suspend and a Sleep
// asked by another thread take effect at the thread's next yield point
// (YieldToNextThread, Sleep, and the waits of the framework's blocking calls:
// HTTP requests and shell commands); Kill then raises ThreadEndException in
// the thread, which ends it quietly. Any other exception that leaves the body
// goes to the unhandled-exception path (UnhandledException.h). A Kill raised
// inside a platform callback that the callback's edge catches is raised again
// at the thread's next yield point after the platform code returned.
//
// Time limits in milliseconds: a limit longer than the steady clock can count
// from now (about 292 years) is no limit.
//
// The process's end (main returning, or exit from any thread) asks every
// framework thread but the one ending the process to end, and waits up to one
// second for them, before any static object is destroyed when the main thread
// ends it. A thread blocked outside a yield point (a read of a pipe that
// nobody writes, say) is left to end with the process; what it can reach of
// the framework is never destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/core/Exceptions.h"
#include "framework/core/HandlerSlot.h"
#include "framework/core/Object.h"

namespace framework {

class Thread : public Object {
public:
    enum class ThreadState { Running = 0, Waiting = 1, Suspended = 2, Sleeping = 3, NotRunning = 4 };

    Thread();
    ~Thread() override;

    // Starts the thread's body on a new thread. The running thread keeps the
    // object alive until its body ends, so the caller need not. Raises
    // UnsupportedOperationException when it is running already.
    void Run();
    // The body: calls the run handler, if one is set (the body may set
    // another one, or none, for the next run).
    virtual void Event_Run();
    void SetRunHandler(std::function<void(Thread&)> handler) { runHandler_ = std::move(handler); }

    // Ends the thread at its next yield point; from the thread itself, at once.
    void Kill();
    // Holds the thread at its next yield point until Resume.
    void Suspend();
    // Lets a suspended or sleeping thread go on.
    void Resume();
    // Sleeps for the given milliseconds (0 or less: not at all; beyond the
    // clock: until Kill or Resume). From the thread itself it sleeps now;
    // asked by another thread, the thread sleeps at its next yield point. A
    // sleep ends early on Kill or Resume.
    void Sleep(int64_t milliseconds);

    ThreadState State() const;
    // The id that framework::CurrentThreadId() gives inside the thread; 0
    // before the thread first ran.
    uint64_t ThreadID() const;
    // Kept for callers that set it; the system schedules every thread alike.
    int Priority() const noexcept { return priority_; }
    void SetPriority(int priority) noexcept { priority_ = priority; }

    // Waits until the thread's body has ended; False when the time (negative
    // or beyond the clock: no limit) ran out first. Not to be called from the
    // thread itself.
    bool WaitUntilDone(int64_t timeoutMilliseconds = -1) const;

    // The framework thread that runs the caller; Nil on the main thread and
    // on threads that the framework did not start.
    static Ref<Thread> Current();
    static bool IsMainThread() noexcept;

    // Asks every running framework thread other than the caller to end and
    // waits for them (negative or beyond the clock: no limit); True when all
    // ended. The caller is never waited for; a framework thread that calls it
    // honours its own Kill while it waits.
    static bool KillAll(int64_t timeoutMilliseconds = -1);

    struct Control;

private:
    void Body();

    std::shared_ptr<Control> control_;
    HandlerSlot<void(Thread&)> runHandler_;
    int priority_ = 5;
};

// The yield point: gives a framework thread the chance to honour Kill,
// Suspend and Sleep requests. Costs one atomic load when none is pending;
// does nothing on other threads.
void YieldToNextThread();

// Sleeps the calling thread (the milliseconds as Thread::Sleep takes them); on
// a framework thread the sleep ends early (with ThreadEndException) when the
// thread is killed.
void SleepCurrentThread(int64_t milliseconds);

}  // namespace framework
