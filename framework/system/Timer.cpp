#include "framework/system/Timer.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "framework/core/Exceptions.h"
#include "framework/system/MainThread.h"
#include "framework/system/RunLoop.h"
#include "framework/system/RunLoopSupport.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace framework {

namespace objc = platform::objc;

namespace {

// The platform timers carry a serial number (their user info); the table
// finds the framework timer for it, so that the run-time target class needs
// no storage of its own and a dropped timer is simply not found.
class Table {
public:
    static Table& Instance() {
        static Table table;
        return table;
    }
    uint64_t Add(const WeakRef<Timer>& timer) {
        std::lock_guard lock(mutex_);
        const uint64_t serial = ++last_;
        timers_.emplace(serial, timer);
        return serial;
    }
    void Remove(uint64_t serial) {
        std::lock_guard lock(mutex_);
        timers_.erase(serial);
    }
    Ref<Timer> Find(uint64_t serial) {
        std::lock_guard lock(mutex_);
        const auto it = timers_.find(serial);
        return it == timers_.end() ? Ref<Timer>() : it->second.Value();
    }

private:
    std::mutex mutex_;
    uint64_t last_ = 0;
    std::unordered_map<uint64_t, WeakRef<Timer>> timers_;
};

void TimerFired(id, SEL, id platformTimer) {
    id info = objc::Send<id>(platformTimer, "userInfo");
    const auto serial = objc::Send<unsigned long long>(info, "unsignedLongLongValue");
    if (auto timer = Table::Instance().Find(serial)) timer->Fire(platformTimer);
    // A run loop that waits for input does not look again at a stop request
    // or a posted event after a timer fired: make it look.
    MainThread::Wake();
}

id Target() {
    static const objc::StrongId target = [] {
        objc::AutoreleasePool pool;
        Class cls = runloop_detail::MakeClass("HostbindTimerTarget", objc::Sel<"hostbindTimerFired:">(),
                                              objc::Implementation<&TimerFired>(),
                                              objc::MethodTypes<decltype(&TimerFired)>());
        return runloop_detail::NewInstance(cls);
    }();
    return target.Get();
}

}  // namespace

Timer::Timer() = default;

Timer::~Timer() {
    if (serial_ != 0) Table::Instance().Remove(serial_);
    Unschedule();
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

void Timer::Event_Action() {
    if (handler_) handler_(*this);
}

void Timer::Schedule() {
    if (serial_ == 0) {
        auto self = std::static_pointer_cast<Timer>(weak_from_this().lock());
        if (!self) throw UnsupportedOperationException("A timer must be made with New<> to run");
        serial_ = Table::Instance().Add(WeakRef<Timer>(Ref<Timer>(self)));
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
    Unschedule();
    if (mode_ == ModeOff) return;
    objc::AutoreleasePool pool;
    id info = objc::Send<id(unsigned long long)>(objc::CachedClass<"NSNumber">(), "numberWithUnsignedLongLong:",
                                                 static_cast<unsigned long long>(serial_));
    id timer = objc::Send<id(double, id, SEL, id, BOOL)>(
        objc::CachedClass<"NSTimer">(), "timerWithTimeInterval:target:selector:userInfo:repeats:",
        static_cast<double>(period_) / 1000.0, Target(), objc::Sel<"hostbindTimerFired:">(), info,
        static_cast<BOOL>(mode_ == ModeMultiple ? 1 : 0));
    platformTimer_ = objc::StrongId::Retain(timer);
    id loop = objc::Send<id>(objc::CachedClass<"NSRunLoop">(), "mainRunLoop");
    id modes = runloop_detail::ActiveModes().Get();
    const auto count = objc::Send<objc::NSUInteger>(modes, "count");
    for (objc::NSUInteger i = 0; i < count; ++i) {
        objc::Send<void(id, id)>(loop, "addTimer:forMode:", timer,
                                 objc::Send<id(objc::NSUInteger)>(modes, "objectAtIndex:", i));
    }
}

void Timer::Unschedule() noexcept {
    if (!platformTimer_) return;
    if (MainThread::IsCurrent()) {
        try {
            objc::AutoreleasePool pool;
            objc::Send<void>(platformTimer_.Get(), "invalidate");
        } catch (...) {
            // An invalidation the platform refused leaves nothing to undo.
        }
        platformTimer_.Reset();
        return;
    }
    // Run loops are touched on the main thread only.
    try {
        MainThread::Post([timer = std::move(platformTimer_)] {
            objc::AutoreleasePool pool;
            objc::Send<void>(timer.Get(), "invalidate");
        });
    } catch (...) {
        // No memory to queue it: the timer fires into a table without it.
    }
    platformTimer_ = objc::StrongId();
}

void Timer::Fire(id platformTimer) {
    // A platform timer that was replaced meanwhile has no say.
    if (platformTimer != platformTimer_.Get()) return;
    if (mode_ == ModeSingle) {
        mode_ = ModeOff;
        platformTimer_.Reset();
    }
    auto keep = shared_from_this();  // the action may drop the last reference
    Event_Action();
}

}  // namespace framework
