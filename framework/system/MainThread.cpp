/*
 * Carries work from other threads to the main thread through one locked queue. Post and Invoke add
 * to it; Drain, on the main thread, takes items off and runs them. An optional waker callback
 * announces waiting work, with a flag that holds back repeated calls, and a condition variable
 * serves a main thread that blocks in WaitAndDrain. Work and wakers run with the queue's mutex
 * released, so they may call back into these functions.
 */
#include "framework/system/MainThread.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#include "framework/core/Exceptions.h"
#include "framework/core/Immortal.h"
#include "framework/system/Deadline.h"
#include "framework/system/Thread.h"
#include "framework/system/UnhandledException.h"

namespace framework::MainThread {

namespace {

class Queue {
public:
    static Queue& Instance() {
        // Never destroyed: threads still running at the process's end may
        // hand work over.
        static Immortal<Queue> queue;
        return queue.Get();
    }

    void Push(std::function<void()> work) {
        std::function<void()> waker;
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(work));
            // One wake covers a burst: of three pushes before a drain, only the first calls the
            // waker. It is copied here and called after the lock is released.
            if (!wakePending_ && waker_) {
                wakePending_ = true;
                waker = waker_;
            }
        }
        arrived_.notify_all();
        if (waker) Wake(waker);
    }

    void Wake() {
        std::function<void()> waker;
        {
            std::lock_guard lock(mutex_);
            if (wakePending_ || !waker_) return;
            wakePending_ = true;
            waker = waker_;
        }
        Wake(waker);
    }

    size_t Drain() {
        if (!IsCurrent()) throw UnsupportedOperationException("The main thread's queue is drained on the main thread only");
        size_t count;
        {
            std::lock_guard lock(mutex_);
            // Cleared under the same lock that takes the count, so a push after this point can ask
            // for a new wake.
            wakePending_ = false;
            count = items_.size();
        }
        size_t ran = 0;
        for (; ran < count; ++ran) {
            std::function<void()> work;
            std::function<void()> waker;
            {
                std::lock_guard lock(mutex_);
                // With A, B and C queued, count is 3; if A runs a nested drain that takes B and C,
                // the outer one stops here and returns 1.
                if (items_.empty()) break;
                work = std::move(items_.front());
                items_.pop_front();
                // Should this work run a nested loop, that loop drains the rest.
                if (!items_.empty() && !wakePending_ && waker_) {
                    // The flag was cleared above, so without this wake a nested loop would not
                    // hear of items queued before it began.
                    wakePending_ = true;
                    waker = waker_;
                }
            }
            if (waker) Wake(waker);
            try {
                work();
            } catch (...) {
                HandUnhandledException(std::current_exception());
            }
        }
        return ran;
    }

    bool WaitForWork(int64_t timeoutMilliseconds) {
        std::unique_lock lock(mutex_);
        const detail::Deadline deadline =
            timeoutMilliseconds < 0 ? detail::Deadline() : detail::DeadlineAfter(timeoutMilliseconds);
        return detail::WaitUntil(arrived_, lock, deadline, [&] { return !items_.empty(); });
    }

    size_t Pending() {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

    void SetWaker(std::function<void()> waker) {
        std::function<void()> now;
        {
            std::lock_guard lock(mutex_);
            waker_ = std::move(waker);
            // An outstanding wake went to the old waker, so the new one starts afresh and is
            // called below if work is waiting.
            wakePending_ = false;
            if (waker_ && !items_.empty()) {
                wakePending_ = true;
                now = waker_;
            }
        }
        if (now) Wake(now);
    }

    bool HasWaker() {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(waker_);
    }

private:
    static void Wake(const std::function<void()>& waker) noexcept {
        try {
            waker();
        } catch (...) {
            HandUnhandledException(std::current_exception());
        }
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> items_;
    std::function<void()> waker_;
    bool wakePending_ = false;
};

// What Invoke waits on: the work's end and its exception.
struct Completion {
    // Shared by the waiting thread and the queued item, so it outlives a waiter that leaves early
    // by an exception.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr failure;
};

}  // namespace

bool IsCurrent() noexcept {
    // On Linux the main thread's kernel id is the process id; asked once per thread.
    thread_local const bool isMain = ::gettid() == ::getpid();
    return isMain;
}

void Post(std::function<void()> work) {
    if (!work) return;
    Queue::Instance().Push(std::move(work));
}

void Invoke(const std::function<void()>& work) {
    if (!work) return;
    // Queueing here would block the main thread on work that only it can run.
    if (IsCurrent()) {
        work();
        return;
    }
    auto completion = std::make_shared<Completion>();
    // Both captures are copies, since the caller may be gone by the time the work runs.
    Queue::Instance().Push([completion, work] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(completion->mutex);
        completion->failure = failure;
        completion->finished = true;
        completion->done.notify_all();
    });
    std::unique_lock lock(completion->mutex);
    // Short waits, so that a framework thread notices Kill.
    while (!completion->done.wait_for(lock, std::chrono::milliseconds(20), [&] { return completion->finished; })) {
        // Unlocked while yielding, so the main thread can record the result, and a thread
        // suspended there does not hold it up.
        lock.unlock();
        YieldToNextThread();
        lock.lock();
    }
    if (completion->failure) std::rethrow_exception(completion->failure);
}

size_t Drain() { return Queue::Instance().Drain(); }

size_t WaitAndDrain(int64_t timeoutMilliseconds) {
    // Tested before the wait, so a wrong thread fails at once and not after the time-out.
    if (!IsCurrent()) throw UnsupportedOperationException("The main thread's queue is drained on the main thread only");
    Queue::Instance().WaitForWork(timeoutMilliseconds);
    return Queue::Instance().Drain();
}

size_t Pending() { return Queue::Instance().Pending(); }

void Wake() { Queue::Instance().Wake(); }

bool HasWaker() { return Queue::Instance().HasWaker(); }

void SetWaker(std::function<void()> waker) { Queue::Instance().SetWaker(std::move(waker)); }

}  // namespace framework::MainThread
