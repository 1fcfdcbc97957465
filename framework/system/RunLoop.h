// The framework on the platform's main run loop (GNUstep's NSRunLoop).
//
// Install connects the main-thread queue (MainThread.h) to the run loop as an
// input source: the queue's waker makes an event counter (eventfd) readable,
// and the main run loop watches that descriptor in its default mode and in
// the modes of modal windows and of event tracking; when it turns readable the
// run loop drains the queue. Any loop that runs the main run loop in one of
// those modes (NSApplication's own loop, a modal message box, a tool's
// RunUntil) therefore runs the work handed to the main thread. Unlike a
// perform request from the main thread itself, the descriptor also ends a
// wait that has begun already, which is how a timer's action gets its effects
// (a stop request, a posted event) seen at once. Timers (Timer.h) are
// scheduled in the same modes.
#pragma once

#include <functional>

namespace framework::RunLoop {

// Connects the main-thread queue to the main run loop. On the main thread
// only (UnsupportedOperationException elsewhere), before other threads hand
// work over; calling it again does nothing. A waker installed already (the
// application's event loop installs one that works the same way) is kept.
void Install();
bool IsInstalled() noexcept;

// Runs the main run loop in its default mode until `done` answers True
// (asked after every pass) or the time runs out; answers `done`'s last
// answer. Seconds beyond what the steady clock counts (infinity too) are no
// limit; 0, less or not a number look at `done` once. For tools and tests: an
// application runs NSApplication's loop.
// On the main thread only.
bool RunUntil(const std::function<bool()>& done, double seconds);
void RunFor(double seconds);

}  // namespace framework::RunLoop
