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

// NSBundle: the platform's Contents layout, its locations, dlopen loading
// with the platform's errors, the main bundle of a program in X.app.
void BundleLayout();

}  // namespace platform::gnustep::completions
