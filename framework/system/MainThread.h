// Work handed to the main thread. Any thread queues work; the main thread runs
// it when it drains the queue. A waker tells the main thread that work is
// waiting: the run-loop integration (RunLoop.h) installs one that has the
// platform's main run loop drain the queue, in the default mode and in the
// modes of modal loops and event tracking, so work also runs while a modal
// window (a message box) is up. A program without a running loop (a test, a
// tool) drains the queue itself with Drain or WaitAndDrain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace framework::MainThread {

// True on the process's main thread.
bool IsCurrent() noexcept;

// Queues the work and returns at once. An exception that leaves the work goes
// to the unhandled-exception path.
void Post(std::function<void()> work);

// Runs the work on the main thread and waits for it: at once on the main
// thread, else through the queue. An exception that leaves the work is raised
// again in the caller. On a framework thread the wait honours Kill (the work
// may still run afterwards).
void Invoke(const std::function<void()>& work);

// Runs the work queued so far, in order (work queued meanwhile waits for the
// next drain); the number of items run. Only on the main thread
// (UnsupportedOperationException elsewhere). Work that runs a nested loop
// (a modal window) leaves the rest of the queue to that loop.
size_t Drain();

// On the main thread: waits up to the given time (negative, or beyond what
// the steady clock counts: no limit) for queued work, then drains; the number
// of items run.
size_t WaitAndDrain(int64_t timeoutMilliseconds);

// The number of items waiting.
size_t Pending();

// Calls the waker (when none is outstanding) even without queued work, so
// that a loop waiting for input on the main thread looks again at what it
// waits for: a stop request or an event that was posted meanwhile.
void Wake();

// Called, on the thread that queues, whenever work arrives while no wake is
// outstanding; the next Drain ends the outstanding wake. Installing a waker
// while work waits calls it at once. An empty function removes it.
void SetWaker(std::function<void()> waker);
bool HasWaker();

}  // namespace framework::MainThread
