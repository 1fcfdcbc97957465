// The application's name: its bundle folder's name without ".app".
#pragma once

#include "framework/core/String.h"

namespace app {

// The name of the folder three levels above the executable
// (Name.app/Contents/MacOS/Name), with the first ".app" removed wherever it
// stands, letter case aside. An executable with fewer than three folders
// above it raises NilObjectException.
framework::String ApplicationNameFromExecutable(const framework::String& executablePath);

}  // namespace app
