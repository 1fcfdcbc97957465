// Running applications as the X display shows them, and the workspace's
// event sources that feed the workspace's notification centre. No X or GLib
// types cross this header.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui::apps {

// One workspace event found off the main thread (a volume, logind, a
// process that ended), posted on the main thread.
struct WorkspaceEvent {
    std::string name;  // the notification's name
    pid_t pid = 0;     // application events: the process and its start time
    uint64_t start = 0;
    std::string volumePath;  // volume events
    std::string volumeName;
};

// Starts the event sources once (later calls do nothing): the display's
// windows, active window, desktops and screen saver, GIO's volumes and
// logind, and leaves GNUstep's own application posts out. Call on the main
// thread: its run loop delivers the events. Returns once the sources listen.
void StartWorkspaceEvents();

// The platform object of a live process, windows or not (what a launch
// answers before the application shows a window); nil once it is gone.
// Autoreleased.
id ApplicationOfProcess(pid_t pid);

// --- between the two halves (RunningApplicationCompletions.cpp and
// WorkspaceEventSources.cpp) ---

// The display connection's descriptor for the main run loop, with the
// display's events selected; -1 without a display.
int OpenDisplayEvents();
// Reads the display's pending events and posts what they mean.
void HandleDisplayEvents();
// Posts one event found elsewhere (main thread).
void PostWorkspaceEvent(const WorkspaceEvent& event);
// Hands an event to the main thread (any thread).
void QueueWorkspaceEvent(WorkspaceEvent event);
// Wakes the main thread's watcher (any thread): the display's events that
// a request read into Xlib's queue are handled then.
void WakeWorkspaceEvents();
// Watches the process for its end, which queues its terminate event.
void WatchProcessEnd(pid_t pid, uint64_t start);

}  // namespace platform::gnustep::gui::apps
