#include "framework/system/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/core/Immortal.h"
#include "framework/core/ThreadId.h"
#include "framework/system/Deadline.h"
#include "framework/system/MainThread.h"
#include "framework/system/UnhandledException.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"

namespace framework {

using Clock = std::chrono::steady_clock;

struct Thread::Control {
    mutable std::mutex mutex;
    std::condition_variable changed;
    // Set while a kill, suspend or sleep request waits for the thread; the
    // yield point reads only this.
    std::atomic<bool> attention{false};
    bool killRequested = false;
    bool suspendRequested = false;
    bool sleepRequested = false;
    detail::Deadline sleepUntil;
    bool wakeRequested = false;
    bool running = false;
    ThreadState state = ThreadState::NotRunning;
    uint64_t id = 0;

    void UpdateAttention() {
        attention.store(killRequested || suspendRequested || sleepRequested, std::memory_order_release);
    }

    // Sleeps on the thread itself until the deadline (none: until woken), a
    // kill or a resume.
    void SleepUntil(std::unique_lock<std::mutex>& lock, const detail::Deadline& deadline) {
        state = ThreadState::Sleeping;
        wakeRequested = false;
        detail::WaitUntil(changed, lock, deadline, [&] { return killRequested || wakeRequested; });
        wakeRequested = false;
        state = ThreadState::Running;
    }

    // Honours what other threads asked for; called on the thread itself.
    void Service() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (killRequested) {
                killRequested = false;
                UpdateAttention();
                throw ThreadEndException("The thread was killed");
            }
            if (sleepRequested) {
                const detail::Deadline deadline = sleepUntil;
                sleepRequested = false;
                UpdateAttention();
                SleepUntil(lock, deadline);
                continue;
            }
            if (suspendRequested) {
                state = ThreadState::Suspended;
                changed.wait(lock, [&] { return killRequested || !suspendRequested; });
                state = ThreadState::Running;
                continue;
            }
            UpdateAttention();
            return;
        }
    }

    void RequestKill() {
        std::lock_guard lock(mutex);
        killRequested = true;
        UpdateAttention();
        changed.notify_all();
    }
};

namespace {

thread_local Thread* currentThread = nullptr;
thread_local Thread::Control* currentControl = nullptr;

// How long the process's end waits for the framework threads to reach a
// yield point and end.
constexpr int64_t kExitGraceMilliseconds = 1000;

void StopThreadsForExit() noexcept;

// A thread-end exception that a callback edge caught on a framework thread:
// the thread is killed again, so that its next yield point, once the platform
// code has returned, ends it.
void RearmKill() noexcept {
    if (Thread::Control* control = currentControl) control->RequestKill();
}

// Owns the operating-system threads of the framework's threads, so that they
// can be joined: a finished thread is joined at the next start, the running
// ones are asked to end when the process ends.
class Registry {
public:
    static Registry& Instance() {
        // Never destroyed: a thread that does not end in time at the process's
        // end still reports to it afterwards.
        static Immortal<Registry> registry;
        return registry.Get();
    }

    Registry() {
        platform::objc::SetThreadEndRearm(&RearmKill);
        // For an exit from any thread; statics built after this point are
        // gone by then, which is why what threads reach of the framework is
        // never destroyed.
        std::atexit(&StopThreadsForExit);
    }

    void Start(const std::shared_ptr<Thread::Control>& control, std::function<void()> body) {
        if (MainThread::IsCurrent()) WatchMainThreadEnd();
        ReapFinished();
        std::lock_guard lock(mutex_);
        auto entry = entries_.emplace(entries_.end());
        entry->control = control;
        // The body cannot end before its entry is complete: it takes the lock
        // to report its end.
        try {
            entry->thread = std::thread([this, entry, body = std::move(body)]() mutable {
                {
                    // What the body autoreleases is drained when it ends, and
                    // the wrappers' sends find a pool and need none of their own.
                    const platform::objc::AutoreleasePool pool;
                    body();
                    body = nullptr;
                }
                Finished(entry);
            });
        } catch (...) {
            // No thread (the process may make no more): no entry that a wait
            // for the running threads would wait for.
            entries_.erase(entry);
            throw;
        }
    }

    // Asks every running framework thread but the caller to end and waits for
    // them until the deadline. The caller, when it is a framework thread,
    // honours Kill meanwhile, unless the process is ending.
    bool KillAllAndWait(const detail::Deadline& deadline, bool forExit) {
        const std::thread::id self = std::this_thread::get_id();
        std::vector<std::shared_ptr<Thread::Control>> controls;
        {
            std::lock_guard lock(mutex_);
            for (auto& entry : entries_) {
                if (!entry.done && entry.thread.get_id() != self) controls.push_back(entry.control);
            }
        }
        for (const auto& control : controls) control->RequestKill();
        const auto othersDone = [&] {
            for (const auto& entry : entries_) {
                if (!entry.done && entry.thread.get_id() != self) return false;
            }
            return true;
        };
        const bool yield = currentControl != nullptr && !forExit;
        {
            std::unique_lock lock(mutex_);
            if (!yield) {
                if (!detail::WaitUntil(anyFinished_, lock, deadline, othersDone)) return false;
            } else {
                // Short waits, so that a kill of the caller (by another
                // KillAll, say) is honoured.
                while (!othersDone()) {
                    if (detail::HasPassed(deadline)) return false;
                    anyFinished_.wait_for(lock, std::chrono::milliseconds(20), othersDone);
                    lock.unlock();
                    YieldToNextThread();
                    lock.lock();
                }
            }
        }
        ReapFinished();
        return true;
    }

    // Once, at the process's end: the threads get a bounded time to end; one
    // blocked outside a yield point (in a read of a pipe that nobody writes,
    // say) is left to end with the process.
    void StopForExit() {
        if (exiting_.exchange(true)) return;
        KillAllAndWait(detail::DeadlineAfter(kExitGraceMilliseconds), true);
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<Thread::Control> control;
        bool done = false;
    };

    // When the main thread ends the process (returning from main or calling
    // exit), its thread-local objects go before any static one: the threads
    // are stopped then, before anything they might use is destroyed.
    static void WatchMainThreadEnd() {
        struct Watch {
            ~Watch() { StopThreadsForExit(); }
        };
        thread_local Watch watch;
        static_cast<void>(watch);
    }

    void Finished(std::list<Entry>::iterator entry) {
        std::lock_guard lock(mutex_);
        entry->done = true;
        anyFinished_.notify_all();
    }

    void ReapFinished() {
        std::list<Entry> done;
        {
            std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end();) {
                auto next = std::next(it);
                if (it->done) done.splice(done.end(), entries_, it);
                it = next;
            }
        }
        for (auto& entry : done) {
            // A thread that reaps at its very end (from a thread-local
            // object's destructor) cannot join itself.
            if (entry.thread.get_id() == std::this_thread::get_id()) {
                entry.thread.detach();
            } else {
                entry.thread.join();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable anyFinished_;
    std::list<Entry> entries_;
    std::atomic<bool> exiting_{false};
};

void StopThreadsForExit() noexcept {
    try {
        Registry::Instance().StopForExit();
    } catch (...) {
        // Nothing more can be done for threads that the process's end leaves.
    }
}

}  // namespace

Thread::Thread() : control_(std::make_shared<Control>()) {}

Thread::~Thread() = default;

void Thread::Event_Run() { runHandler_(*this); }

void Thread::Run() {
    {
        std::lock_guard lock(control_->mutex);
        if (control_->running) throw UnsupportedOperationException("The thread is already running");
        control_->running = true;
        control_->killRequested = false;
        control_->suspendRequested = false;
        control_->sleepRequested = false;
        control_->UpdateAttention();
        control_->state = ThreadState::Running;
    }
    auto self = std::static_pointer_cast<Thread>(weak_from_this().lock());
    if (!self) {
        std::lock_guard lock(control_->mutex);
        control_->running = false;
        control_->state = ThreadState::NotRunning;
        throw UnsupportedOperationException("A thread must be made with New<> to run");
    }
    try {
        Registry::Instance().Start(control_, [self] { self->Body(); });
    } catch (const std::system_error& e) {
        std::lock_guard lock(control_->mutex);
        control_->running = false;
        control_->state = ThreadState::NotRunning;
        throw UnsupportedOperationException(std::string("A thread could not be started: ") + e.what());
    }
}

void Thread::Body() {
    currentThread = this;
    currentControl = control_.get();
    {
        std::lock_guard lock(control_->mutex);
        control_->id = CurrentThreadId();
    }
    try {
        Event_Run();
    } catch (const ThreadEndException&) {
        // Kill: the thread ends quietly.
    } catch (...) {
        HandUnhandledException(std::current_exception());
    }
    currentThread = nullptr;
    currentControl = nullptr;
    std::lock_guard lock(control_->mutex);
    control_->running = false;
    control_->killRequested = false;
    control_->suspendRequested = false;
    control_->sleepRequested = false;
    control_->UpdateAttention();
    control_->state = ThreadState::NotRunning;
    control_->changed.notify_all();
}

void Thread::Kill() {
    if (currentControl == control_.get()) throw ThreadEndException("The thread was killed");
    {
        std::lock_guard lock(control_->mutex);
        if (!control_->running) return;
    }
    control_->RequestKill();
}

void Thread::Suspend() {
    std::unique_lock lock(control_->mutex);
    if (!control_->running) return;
    control_->suspendRequested = true;
    control_->UpdateAttention();
    if (currentControl == control_.get()) {
        lock.unlock();
        control_->Service();
    }
}

void Thread::Resume() {
    std::lock_guard lock(control_->mutex);
    control_->suspendRequested = false;
    control_->sleepRequested = false;
    control_->wakeRequested = true;
    control_->UpdateAttention();
    control_->changed.notify_all();
}

void Thread::Sleep(int64_t milliseconds) {
    const detail::Deadline deadline = detail::DeadlineAfter(std::max<int64_t>(milliseconds, 0));
    std::unique_lock lock(control_->mutex);
    if (currentControl == control_.get()) {
        control_->SleepUntil(lock, deadline);
        if (control_->killRequested) {
            lock.unlock();
            control_->Service();
        }
        return;
    }
    if (!control_->running) return;
    control_->sleepRequested = true;
    control_->sleepUntil = deadline;
    control_->UpdateAttention();
}

Thread::ThreadState Thread::State() const {
    std::lock_guard lock(control_->mutex);
    return control_->state;
}

uint64_t Thread::ThreadID() const {
    std::lock_guard lock(control_->mutex);
    return control_->id;
}

bool Thread::WaitUntilDone(int64_t timeoutMilliseconds) const {
    std::unique_lock lock(control_->mutex);
    const detail::Deadline deadline =
        timeoutMilliseconds < 0 ? detail::Deadline() : detail::DeadlineAfter(timeoutMilliseconds);
    return detail::WaitUntil(control_->changed, lock, deadline, [&] { return !control_->running; });
}

Ref<Thread> Thread::Current() {
    if (!currentThread) return Ref<Thread>();
    return Ref<Thread>(std::static_pointer_cast<Thread>(currentThread->shared_from_this()));
}

bool Thread::IsMainThread() noexcept { return MainThread::IsCurrent(); }

bool Thread::KillAll(int64_t timeoutMilliseconds) {
    const detail::Deadline deadline =
        timeoutMilliseconds < 0 ? detail::Deadline() : detail::DeadlineAfter(timeoutMilliseconds);
    return Registry::Instance().KillAllAndWait(deadline, false);
}

void YieldToNextThread() {
    Thread::Control* control = currentControl;
    if (control && control->attention.load(std::memory_order_acquire)) control->Service();
}

void SleepCurrentThread(int64_t milliseconds) {
    if (Thread* thread = currentThread) {
        thread->Sleep(milliseconds);
        return;
    }
    const detail::Deadline deadline = detail::DeadlineAfter(std::max<int64_t>(milliseconds, 0));
    // Slices of a day: no conversion inside the library sees the whole span.
    while (!detail::HasPassed(deadline)) {
        const auto now = Clock::now();
        const auto slice = std::chrono::hours(24);
        std::this_thread::sleep_for(deadline && *deadline - now < slice ? *deadline - now : Clock::duration(slice));
    }
}

}  // namespace framework
