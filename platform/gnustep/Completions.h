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

// NSString: the width (256) and diacritic (128) options in the comparison
// and search forms, and localizedStandardCompare:.
void StringComparisons();

// NSCharacterSet: bitmapRepresentation holds plane 0 whole;
// characterSetWithContentsOfFile: answers nil for a bitmap file it cannot read.
void CharacterSetBitmaps();

}  // namespace platform::gnustep::completions
