// The AppKit completions that EnsureStarted runs, one function each (in their
// own files). To add one: write the function, declare it here and list it in
// Startup.cpp.
#pragma once

namespace platform::gnustep::gui::completions {

// Attributed-string documents dispatched by type, RTF mended, links as
// URLs (DocumentCompletions.cpp).
void AttributedStringDocuments();

}  // namespace platform::gnustep::gui::completions
