#include "framework/system/Thread.h"


#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/system/MainThread.h"
#include "framework/core/ThreadId.h"
#include "framework/system/UnhandledException.h"
#include "platform/objc/AutoreleasePool.h"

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
    std::optional<Clock::time_point> sleepRequested;
    bool running = false;
    ThreadState state = ThreadState::NotRunning;
    uint64_t id = 0;

    void UpdateAttention() {
        attention.store(killRequested || suspendRequested || sleepRequested.has_value(), std::memory_order_release);
    }

    // Sleeps on the thread itself until the deadline, a kill or a resume.
    void SleepUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
        state = ThreadState::Sleeping;
        bool resumed = false;
        wakeRequested = false;
        changed.wait_until(lock, deadline, [&] {
            resumed = wakeRequested;
            return killRequested || resumed;
        });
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
                const auto deadline = *sleepRequested;
                sleepRequested.reset();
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

    bool wakeRequested = false;
};

namespace {

thread_local Thread* currentThread = nullptr;
thread_local Thread::Control* currentControl = nullptr;

// Owns the operating-system threads of the framework's threads, so that they
// can be joined: a finished thread is joined at the next start, the running
// ones when the process ends.
class Registry {
public:
    static Registry& Instance() {
        static Registry registry;
        return registry;
    }

    // Statics that the threads use must outlive the registry, which joins
    // them when the process ends: they are made first, so they end after it.
    Registry() { MainThread::Pending(); }

    ~Registry() { KillAllAndWait(-1); }

    void Start(const std::shared_ptr<Thread::Control>& control, std::function<void()> body) {
        ReapFinished();
        std::lock_guard lock(mutex_);
        auto entry = entries_.emplace(entries_.end());
        entry->control = control;
        // The body cannot end before its entry is complete: it takes the lock
        // to report its end.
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
    }

    bool KillAllAndWait(int64_t timeoutMilliseconds) {
        std::vector<std::shared_ptr<Thread::Control>> controls;
        {
            std::lock_guard lock(mutex_);
            for (auto& entry : entries_) {
                if (!entry.done) controls.push_back(entry.control);
            }
        }
        for (const auto& control : controls) {
            std::lock_guard lock(control->mutex);
            control->killRequested = true;
            control->UpdateAttention();
            control->changed.notify_all();
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        std::unique_lock lock(mutex_);
        const auto allDone = [&] {
            for (const auto& entry : entries_) {
                if (!entry.done) return false;
            }
            return true;
        };
        if (timeoutMilliseconds < 0) {
            anyFinished_.wait(lock, allDone);
        } else if (!anyFinished_.wait_until(lock, deadline, allDone)) {
            return false;
        }
        lock.unlock();
        ReapFinished();
        return true;
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<Thread::Control> control;
        bool done = false;
    };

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
        for (auto& entry : done) entry.thread.join();
    }

    std::mutex mutex_;
    std::condition_variable anyFinished_;
    std::list<Entry> entries_;
};

}  // namespace

Thread::Thread() : control_(std::make_shared<Control>()) {}

Thread::~Thread() = default;

void Thread::Event_Run() {
    if (runHandler_) runHandler_(*this);
}

void Thread::Run() {
    {
        std::lock_guard lock(control_->mutex);
        if (control_->running) throw UnsupportedOperationException("The thread is already running");
        control_->running = true;
        control_->killRequested = false;
        control_->suspendRequested = false;
        control_->sleepRequested.reset();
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
    control_->sleepRequested.reset();
    control_->UpdateAttention();
    control_->state = ThreadState::NotRunning;
    control_->changed.notify_all();
}

void Thread::Kill() {
    if (currentControl == control_.get()) throw ThreadEndException("The thread was killed");
    std::lock_guard lock(control_->mutex);
    if (!control_->running) return;
    control_->killRequested = true;
    control_->UpdateAttention();
    control_->changed.notify_all();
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
    control_->sleepRequested.reset();
    control_->wakeRequested = true;
    control_->UpdateAttention();
    control_->changed.notify_all();
}

void Thread::Sleep(int64_t milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max<int64_t>(milliseconds, 0));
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
    control_->sleepRequested = deadline;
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
    const auto ended = [&] { return !control_->running; };
    if (timeoutMilliseconds < 0) {
        control_->changed.wait(lock, ended);
        return true;
    }
    return control_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), ended);
}

Ref<Thread> Thread::Current() {
    if (!currentThread) return Ref<Thread>();
    return Ref<Thread>(std::static_pointer_cast<Thread>(currentThread->shared_from_this()));
}

bool Thread::IsMainThread() noexcept { return MainThread::IsCurrent(); }

bool Thread::KillAll(int64_t timeoutMilliseconds) { return Registry::Instance().KillAllAndWait(timeoutMilliseconds); }

void YieldToNextThread() {
    Thread::Control* control = currentControl;
    if (control && control->attention.load(std::memory_order_acquire)) control->Service();
}

void SleepCurrentThread(int64_t milliseconds) {
    if (Thread* thread = currentThread) {
        thread->Sleep(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(milliseconds, 0)));
}

}  // namespace framework
