// The text that the application shows for an exception that nothing caught.
#pragma once

#include "framework/core/Exceptions.h"
#include "framework/core/String.h"

namespace app {

// "Unhandled exception" alone for no exception; otherwise that line, then
// "Type: ", "Number: ", "Message: " (when there is one) and at most four
// stack lines ("Stack: " frame 0, "- " frames 1 to 3), joined by `eol`.
framework::String UnhandledExceptionText(const framework::RuntimeException* error, const framework::String& eol);

}  // namespace app
