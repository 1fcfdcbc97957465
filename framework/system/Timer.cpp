#include "framework/system/Timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/core/Immortal.h"
#include "framework/system/MainThread.h"
#include "framework/system/RunLoop.h"
#include "framework/system/RunLoopSupport.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace framework {

namespace objc = platform::objc;

namespace {

using Clock = std::chrono::steady_clock;

// The smallest wait the platform timer is set to.
constexpr auto kLeastWait = std::chrono::milliseconds(1);

// The platform timers' target: one method, which runs what is due.
void TimerFired(id, SEL, id);

id Target() {
    static const Immortal<objc::StrongId> target([] {
        objc::AutoreleasePool pool;
        Class cls = runloop_detail::MakeClass("HostbindTimerTarget", objc::Sel<"hostbindTimerFired:">(),
                                              objc::Implementation<&TimerFired>(),
                                              objc::MethodTypes<decltype(&TimerFired)>());
        return runloop_detail::NewInstance(cls);
    }());
    return target->Get();
}

// All framework timers share one platform timer: a repeating NSTimer in the
// run loop's three modes that is never invalidated, whose fire date is the
// earliest time a framework timer is due (the distant future when none is).
// GNUstep takes an invalidated NSTimer out of a run-loop mode only when that
// mode next runs, so a platform timer per schedule piled up, held by the
// modal-panel and event-tracking modes until a modal loop ran; with one
// platform timer for the process nothing piles up.
//
// The platform timer's fire date is never set while the platform timer fires
// (from a timer's action, or at the end of a firing): after a firing GNUstep
// compares the timer's date object with the one it fired at, by address, and
// finding "the same" moves the date one (endless) interval on; a date freed
// and made again during the firing can take the same address. Those changes
// are handed to the main thread's queue, which runs them right after the
// firing.
//
// The table maps serial numbers to weak references, so that a dropped timer
// is simply not found; its due time lives here. Adding and removing entries
// may happen on any thread; arming, disarming and firing on the main thread,
// which alone touches the platform timer.
class TimerQueue {
public:
    // Never destroyed: a timer set on a worker thread may reach the queue
    // while the process's statics are being destroyed.
    static TimerQueue& Instance() {
        static Immortal<TimerQueue> queue;
        return queue.Get();
    }

    uint64_t Add(const WeakRef<Timer>& timer) {
        std::lock_guard lock(mutex_);
        const uint64_t serial = ++last_;
        entries_.emplace(serial, Entry{timer, std::nullopt});
        return serial;
    }
    void Remove(uint64_t serial) {
        std::lock_guard lock(mutex_);
        entries_.erase(serial);
    }

    void Arm(uint64_t serial, Clock::time_point due) {
        {
            std::lock_guard lock(mutex_);
            const auto it = entries_.find(serial);
            if (it == entries_.end()) return;
            it->second.due = due;
        }
        UpdatePlatformTimer();
    }
    void Disarm(uint64_t serial) {
        {
            std::lock_guard lock(mutex_);
            const auto it = entries_.find(serial);
            if (it == entries_.end() || !it->second.due) return;
            it->second.due.reset();
        }
        UpdatePlatformTimer();
    }

    // Runs the actions of the timers that are due, earliest first; each
    // timer's next due time is set before its action runs, so that the
    // action may change it.
    void FireDue() {
        // Also when an action raises: the platform timer gets its next date.
        struct Firing {
            TimerQueue& queue;
            explicit Firing(TimerQueue& q) : queue(q) { ++queue.firing_; }
            ~Firing() {
                --queue.firing_;
                queue.RequestPlatformUpdate();
            }
        } firing(*this);
        const auto now = Clock::now();
        std::vector<std::pair<Clock::time_point, uint64_t>> due;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [serial, entry] : entries_) {
                if (entry.due && *entry.due <= now) due.emplace_back(*entry.due, serial);
            }
        }
        std::sort(due.begin(), due.end());
        for (const auto& [when, serial] : due) {
            Ref<Timer> timer;
            {
                std::lock_guard lock(mutex_);
                const auto it = entries_.find(serial);
                // An earlier action may have changed or dropped it.
                if (it == entries_.end() || !it->second.due || *it->second.due != when) continue;
                timer = it->second.timer.Value();
                if (!timer) {
                    entries_.erase(it);
                    continue;
                }
                if (timer->Mode() == Timer::ModeOff) {
                    // Turned off on another thread; the main thread has not
                    // heard of it yet.
                    it->second.due.reset();
                    continue;
                }
                if (timer->Mode() == Timer::ModeMultiple) {
                    // The next beat of its rhythm that lies ahead.
                    const auto period = std::chrono::milliseconds(timer->Period());
                    auto next = when + period;
                    if (next <= now) next += period * ((now - next) / period + 1);
                    it->second.due = next;
                } else {
                    it->second.due.reset();
                }
            }
            timer->Fire();
        }
    }

private:
    struct Entry {
        WeakRef<Timer> timer;
        std::optional<Clock::time_point> due;
    };

    void UpdatePlatformTimer() {
        if (firing_ > 0) {
            RequestPlatformUpdate();
        } else {
            SetPlatformFireDate();
        }
    }

    // Sets the date from the main thread's queue, after the firing.
    void RequestPlatformUpdate() noexcept {
        if (updateRequested_) return;
        updateRequested_ = true;
        try {
            MainThread::Post([this] {
                updateRequested_ = false;
                SetPlatformFireDate();
            });
            return;
        } catch (...) {
        }
        // No memory to queue it: set it now and take the small risk.
        updateRequested_ = false;
        try {
            SetPlatformFireDate();
        } catch (...) {
            // The platform refused; the next change of a timer sets it again.
        }
    }

    void SetPlatformFireDate() {
        std::optional<Clock::time_point> earliest;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [serial, entry] : entries_) {
                if (entry.due && (!earliest || *entry.due < *earliest)) earliest = entry.due;
            }
        }
        objc::AutoreleasePool pool;
        if (!platformTimer_) {
            if (!earliest) return;
            platformTimer_ = MakePlatformTimer();
        }
        id date;
        if (earliest) {
            const auto wait = std::max<Clock::duration>(*earliest - Clock::now(), kLeastWait);
            date = objc::Send<id(double)>(objc::CachedClass<"NSDate">(), "dateWithTimeIntervalSinceNow:",
                                          std::chrono::duration<double>(wait).count());
        } else {
            date = objc::Send<id>(objc::CachedClass<"NSDate">(), "distantFuture");
        }
        objc::Send<void(id)>(platformTimer_.Get(), "setFireDate:", date);
    }

    static objc::StrongId MakePlatformTimer() {
        // Repeating, so that firing never invalidates it; its own interval
        // never comes into play, since every firing sets the next date.
        constexpr double kNeverOnItsOwn = 1e9;
        id timer = objc::Send<id(double, id, SEL, id, BOOL)>(
            objc::CachedClass<"NSTimer">(), "timerWithTimeInterval:target:selector:userInfo:repeats:", kNeverOnItsOwn,
            Target(), objc::Sel<"hostbindTimerFired:">(), nullptr, BOOL{1});
        auto owned = objc::StrongId::Retain(timer);
        id loop = objc::Send<id>(objc::CachedClass<"NSRunLoop">(), "mainRunLoop");
        id modes = runloop_detail::ActiveModes().Get();
        const auto count = objc::Send<objc::NSUInteger>(modes, "count");
        for (objc::NSUInteger i = 0; i < count; ++i) {
            objc::Send<void(id, id)>(loop, "addTimer:forMode:", timer,
                                     objc::Send<id(objc::NSUInteger)>(modes, "objectAtIndex:", i));
        }
        return owned;
    }

    std::mutex mutex_;
    uint64_t last_ = 0;
    std::unordered_map<uint64_t, Entry> entries_;
    // Main thread only; kept for the life of the process.
    objc::StrongId platformTimer_;
    // Main thread only: firings under way (a modal loop in an action may fire
    // again) and whether a date change waits in the queue.
    int firing_ = 0;
    bool updateRequested_ = false;
};

void TimerFired(id, SEL, id) {
    TimerQueue::Instance().FireDue();
    // A run loop that waits for input does not look again at a stop request
    // or a posted event after a timer fired: make it look.
    MainThread::Wake();
}

}  // namespace

Timer::Timer() = default;

Timer::~Timer() {
    if (serial_ != 0) TimerQueue::Instance().Remove(serial_);
}

void Timer::SetMode(int mode) {
    if (mode < ModeOff || mode > ModeMultiple) throw OutOfBoundsException("Timer mode " + std::to_string(mode));
    mode_ = mode;
    Schedule();
}

void Timer::SetPeriod(int64_t milliseconds) {
    period_ = std::max<int64_t>(milliseconds, 1);
    if (mode_ != ModeOff) Schedule();
}

void Timer::Reset() {
    if (mode_ != ModeOff) Schedule();
}

void Timer::Event_Action() { handler_(*this); }

void Timer::Schedule() {
    if (serial_ == 0) {
        auto self = std::static_pointer_cast<Timer>(weak_from_this().lock());
        if (!self) throw UnsupportedOperationException("A timer must be made with New<> to run");
        serial_ = TimerQueue::Instance().Add(WeakRef<Timer>(Ref<Timer>(self)));
    }
    if (MainThread::IsCurrent()) {
        ScheduleOnMain();
        return;
    }
    MainThread::Post([weak = WeakRef<Timer>(Ref<Timer>(std::static_pointer_cast<Timer>(shared_from_this())))] {
        if (auto timer = weak.Value()) timer->ScheduleOnMain();
    });
}

void Timer::ScheduleOnMain() {
    RunLoop::Install();
    if (mode_ == ModeOff) {
        TimerQueue::Instance().Disarm(serial_);
    } else {
        TimerQueue::Instance().Arm(serial_, Clock::now() + std::chrono::milliseconds(period_.load()));
    }
}

void Timer::Fire() {
    if (mode_ == ModeSingle) mode_ = ModeOff;
    auto keep = shared_from_this();  // the action may drop the last reference
    Event_Action();
}

}  // namespace framework
