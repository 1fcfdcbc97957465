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

// NSProcessInfo: systemUptime answers a fraction of seconds since boot; the
// automatic-termination pair and its support flag are kept as state.
void ProcessInfoState();

// NSHost: +hostWithName: adds the addresses getaddrinfo knows (IPv6 too);
// isEqualToHost: nil answers NO.
void HostLookup();

// NSFileWrapper: the URL initialiser, reading, writing and matching walk the
// whole tree and report errors; a taken name gives a child a key of its own;
// a wrapper that is no link has no link destination URL (nil, no exception).
void FileWrapperURLs();

// NSBundle: the platform's Contents layout, its locations, dlopen loading
// with the platform's errors, the main bundle of a program in X.app.
void BundleLayout();

}  // namespace platform::gnustep::completions
