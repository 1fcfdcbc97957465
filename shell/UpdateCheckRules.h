// What the update check asks for and how it reads the answer.
#pragma once

#include <cstdint>

#include "framework/core/String.h"

namespace shell {

// "/" + the name without blanks, in lower case, + "/version.txt".
framework::String VersionFilePath(const framework::String& applicationName);

// A newer version is announced when the body names the application and does
// not hold the running version "major.minor" (both case-blind substring tests).
bool IsNewVersionAnnounced(const framework::String& body, const framework::String& applicationName, int64_t major,
                           int64_t minor);

}  // namespace shell
