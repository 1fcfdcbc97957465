// What the workspace's launching tells the rest of the completions.
#pragma once

#include <sys/types.h>

namespace platform::gnustep::gui::launching {

// Whether this process launched `pid` through the workspace (the running
// applications' look-up may take such a process for an application before
// it shows a window).
bool LaunchedHere(pid_t pid);

}  // namespace platform::gnustep::gui::launching
