// The application object: one per program, subclassed by it, registered with
// the framework and driven by its event loop (EventLoop.h) over GNUstep's
// NSApplication.
//
// Events (virtual methods of the subclass, all raised on the main thread):
// Open once the loop runs; Close when the application quits; HandleAppleEvent
// for the events that reach the application (SIGTERM and SIGINT arrive as the
// quit event, class "aevt", ID "quit": unhandled, it quits); and
// UnhandledException for an exception that escaped an event, a handler, a
// platform callback or work handed to the main thread. When that event
// answers True the application keeps running; otherwise the framework
// reports the exception and the loop ends with exit code 1.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "framework/core/Exceptions.h"
#include "framework/system/FolderItem.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {

// The display (the X server) could not be opened, so nothing of the GUI can
// start; the message names the display. Raised by the first use of the GUI.
FRAMEWORK_EXCEPTION(DisplayUnavailableException, UnsupportedOperationException);
// GNUstep's back end (the bundle that the GSBackend user default names) could
// not be found or loaded: no display can be reached either, so it is a kind
// of DisplayUnavailableException; the message names the back end.
FRAMEWORK_EXCEPTION(BackEndUnavailableException, DisplayUnavailableException);

// An event sent to the application (the quit request, ...), named by its
// four-character class and ID.
class AppleEvent : public Object {
public:
    AppleEvent(String eventClass, String eventID) : eventClass_(std::move(eventClass)), eventID_(std::move(eventID)) {}
    const String& EventClass() const noexcept { return eventClass_; }
    const String& EventID() const noexcept { return eventID_; }

private:
    String eventClass_;
    String eventID_;
};

class Application : public Object {
public:
    Application();
    ~Application() override;

    // --- events ---
    virtual void Event_Open() {}
    virtual void Event_Close() {}
    // True when the event was handled.
    virtual bool Event_HandleAppleEvent(const Ref<AppleEvent>& event, const String& eventClass,
                                        const String& eventID);
    // The exception is nullptr for one that is no framework exception of a
    // known kind. True keeps the application running.
    virtual bool Event_UnhandledException(const RuntimeException* error);

    // --- the registered application ---
    // Registers the application object of the program (replacing any).
    static void SetCurrent(const Ref<Application>& application);
    // The registered application object; Nil before one is registered.
    static Ref<Application> Current();

    // Runs the event loop until the application quits and answers the exit
    // code. Registers this object when none is. The Open event is raised
    // once the loop runs. Main thread only.
    int Run();
    // Quits: raises Close, closes every open window (each may cancel with
    // its CancelClose event, which cancels the quit), then ends the loop
    // with the exit code. Runs at the next pass of the loop, so that it is
    // safe from inside any event; a second request while one is pending is
    // ignored. From another thread, it is handed to the main thread.
    void Quit(int exitCode = 0);
    // True from Quit until the loop ended or a window cancelled the quit.
    bool Quitting() const noexcept { return quitting_; }
    // True while Run runs.
    bool Running() const noexcept;

    // Delivers an Apple event as the platform would: HandleAppleEvent, and
    // for an unhandled quit event, Quit. Main thread only.
    void DeliverAppleEvent(const String& eventClass, const String& eventID);

    // --- the program ---
    // From the bundle's version ("1.0" gives 1 and 0); 0 without a bundle.
    int MajorVersion() const;
    int MinorVersion() const;
    int BugVersion() const;
    // The running executable.
    Ref<FolderItem> ExecutableFile() const;

    // Sleeps the calling thread (see framework::SleepCurrentThread).
    static void SleepCurrentThread(int64_t milliseconds);
    // The yield point: lets the framework's threads honour their requests.
    static void YieldToNextThread();

    // Hands the exception to the application's unhandled-exception path:
    // on the main thread now, from another thread through the main thread.
    static void HandleException(std::exception_ptr exception) noexcept;

private:
    void RaiseOpen();
    void RunQuit(int exitCode);
    void Report(std::exception_ptr exception) noexcept;
    int VersionPart(int index) const;

    bool quitting_ = false;
    bool quitPending_ = false;
};

}  // namespace framework
