// The application's event loop over NSApplication. Used by Application and
// the GUI classes; programs use Application.
//
// GNUstep's event fetch does not notice an event posted by a timer or a
// perform that its run loop ran itself: it goes back to wait on its X11
// connection until the next X11 event. The run-loop integration (RunLoop.h)
// watches a descriptor that wakes that wait; stopping the loop posts an event
// and wakes it so. Signals (SIGTERM, SIGINT) get a descriptor of their own,
// watched in the same modes, since a signal handler may only write to one.
#pragma once

#include <functional>

namespace framework::eventloop {

// Makes the shared application and connects the main-thread queue and the
// signal descriptor to the main run loop (once). Main thread only.
void Install();

// Wakes the main loop's wait for input. From any thread.
void Wake() noexcept;

// Runs the application's events until Stop; answers Stop's code. Main thread
// only; the loop does not nest (UnsupportedOperationException).
int Run();
// Handles the application's events (and the run loop's sources) until
// `done` answers True, asked after every event, or the time runs out;
// answers `done`'s last answer. For tools and tests that do not run the
// loop. Main thread only; not while Run runs.
bool RunUntil(const std::function<bool()>& done, double seconds);

// Ends Run after the event that is being handled, ending the menu tracking
// and the modal loops under way first (EndModalLoops): the loop cannot
// return while one runs inside it. Main thread only.
void Stop(int exitCode);
bool IsRunning() noexcept;

// Ends the modal loops under way (message boxes, sheets, the platform's
// panels), and each one that begins until Run has returned or
// KeepModalLoops is called: their windows get the close request that a
// window manager sends (a message box answers as its cancel or only button,
// a panel cancels, a window of the program's own closes as Close does and
// may refuse). For a quit that nobody is there to answer (SIGTERM), and for
// the loop's own end. Main thread only.
void EndModalLoops();
void KeepModalLoops();
bool EndingModalLoops();

// While an object lives, SIGTERM and SIGINT do not end the process: each
// arrives as a call of the handler on the main thread, from the loop. The
// previous dispositions come back when it goes. One at a time.
// A signal that is not answered within five seconds (the handler has not run
// on the main thread, or what it handed to the main thread has not, since
// the main thread waits on a file system or is busy) ends the process as the
// signal's default action would.
class SignalWatch {
public:
    explicit SignalWatch(std::function<void(int signalNumber)> handler);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
};

}  // namespace framework::eventloop
