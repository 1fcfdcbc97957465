// The AppKit completions that EnsureStarted runs, one function each (in their
// own files). To add one: write the function, declare it here and list it in
// Startup.cpp.
#pragma once

#include <cstddef>

namespace platform::gnustep::gui::completions {

// NSControl's allowsExpansionToolTips and its setter, kept per control until
// the control is deallocated.
void ExpansionToolTips();
// How many live controls have the flag set (for tests).
size_t ControlsWithExpansionToolTips();

// -[NSWindowController window] answers nil for a controller with neither a
// window nor a nib.
void WindowControllerWindow();
// Attributed-string documents dispatched by type, RTF mended, links as
// URLs (DocumentCompletions.cpp).
void AttributedStringDocuments();

}  // namespace platform::gnustep::gui::completions
