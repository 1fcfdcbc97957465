// Completes gnustep-gui (AppKit) with what the library expects of the
// platform and GNUstep lacks or answers differently. The completions run once
// per process, before the first AppKit send: `EnsureStarted` runs them (the
// framework's GUI calls it before it makes the shared application), and
// linking this library also hands them to the headless start-up
// (platform::gnustep::EnsureStarted), so a Foundation member that sends an
// AppKit selector by name finds them installed too.
#pragma once

namespace platform::gnustep::gui {

// Runs the Foundation completions, then the AppKit ones; thread-safe and
// cheap after the first call.
void EnsureStarted();

}  // namespace platform::gnustep::gui
