// The completions that EnsureStarted runs, one function each (in their own
// files). To add one: write the function, declare it here and list it in
// Startup.cpp.
#pragma once

namespace platform::gnustep::completions {

// NSProcessInfo: operatingSystemVersion and isOperatingSystemAtLeastVersion:
// answer the emulated macOS version.
void ProcessInfoVersion();

// NSError: helpAnchor answers the user info's "NSHelpAnchor" entry.
void ErrorHelpAnchor();

// NSRunLoop: getCFRunLoop answers the run loop itself, which is the
// CoreFoundation run loop of its thread.
void RunLoopCFRunLoop();

}  // namespace platform::gnustep::completions
