// Timers on the main run loop. A timer's action (Event_Action, or a handler)
// runs on the main thread, also while a modal window is up. Mode: 0 off,
// 1 single (it fires once after Period and turns itself off before its action
// runs), 2 multiple (it fires every Period). Setting Mode or Period (re)starts
// the wait from that moment; a change made on another thread takes effect when
// the main thread next drains its queue. A timer that is no longer referenced
// stops.
//
// All timers share one platform timer (an NSTimer on the main run loop, in
// the default, modal-panel and event-tracking modes) whose fire date is the
// earliest due time: setting, resetting, firing or dropping a timer makes no
// new platform timer and leaves none behind in any mode.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "framework/core/HandlerSlot.h"
#include "framework/core/Object.h"

namespace framework {

class Timer : public Object {
public:
    enum Modes : int { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };

    Timer();
    ~Timer() override;

    int Mode() const noexcept { return mode_.load(); }
    // A mode outside 0..2 raises OutOfBoundsException.
    void SetMode(int mode);
    // Milliseconds, at least 1 (smaller values count as 1). 1000 unless set.
    int64_t Period() const noexcept { return period_.load(); }
    void SetPeriod(int64_t milliseconds);
    // Starts the wait again from now (a running timer only).
    void Reset();

    // The action: calls the handler, if one is set. The handler may set
    // another one or clear itself; the next action reaches the new one.
    virtual void Event_Action();
    void SetActionHandler(std::function<void(Timer&)> handler) { handler_ = std::move(handler); }

    // Called on the main thread when the timer is due: a single timer turns
    // itself off, then the action runs.
    void Fire();

private:
    void Schedule();
    void ScheduleOnMain();

    std::atomic<int> mode_{ModeOff};
    std::atomic<int64_t> period_{1000};
    uint64_t serial_ = 0;
    HandlerSlot<void(Timer&)> handler_;
};

}  // namespace framework
