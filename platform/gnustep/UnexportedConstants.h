// String constants that the platform's Cocoa framework exports and GNUstep
// does not export at all, or exports with another text; FindSymbol answers
// them for "Cocoa.framework", ahead of GNUstep's exports.
#pragma once

#include <string_view>

namespace platform::gnustep {

// The address of the object pointer that holds the constant's string (made
// at the first call and kept for the process), or nullptr for a name
// outside the table: NSHelpAnchorErrorKey ("NSHelpAnchor"),
// NSMachErrorDomain, NSFontFeatureSettingsAttribute and
// NSURLErrorFailingURLPeerTrustErrorKey (their own names), NSISO8601Calendar ("iso8601").
void* UnexportedConstant(std::string_view symbol);

// True for a name of the table. (Each library that holds a copy of this one
// has its own table, so entries are known by name, not by address.)
bool IsUnexportedConstantName(std::string_view symbol);

}  // namespace platform::gnustep
