// Completes GNUstep with what the library expects of the platform and
// GNUstep lacks or answers differently (selectors added to its classes, the
// emulated macOS version). Runs once per process, before the first wrapper
// call; thread-safe and cheap after the first call.
#pragma once

namespace platform::gnustep {

void EnsureStarted();

// Adds the completions of a library above this one (AppKit's, which a
// headless library may not name): the next EnsureStarted runs them once,
// after the Foundation ones. Safe from static initialisers.
void AddCompletions(void (*complete)()) noexcept;

}  // namespace platform::gnustep
