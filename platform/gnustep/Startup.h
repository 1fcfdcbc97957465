// Completes GNUstep with what the library expects of the platform and
// GNUstep lacks or answers differently (selectors added to its classes, the
// emulated macOS version). Runs once per process, before the first wrapper
// call; thread-safe and cheap after the first call.
#pragma once

namespace platform::gnustep {

void EnsureStarted();

}  // namespace platform::gnustep
