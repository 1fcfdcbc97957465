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

// NSURL: resource values, bookmarks and security scope, answered by the
// CoreFoundation library's functions for file URLs (found by name).
void URLResources();

}  // namespace platform::gnustep::completions
