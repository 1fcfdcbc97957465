// What a forked child sends back over a pipe, for readers that run a
// library they cannot trust (a crash or a loop in it ends the child, not
// the program).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace platform::gnustep::gui {

// Everything `child` writes to `fd` until it closes its end; nothing when it
// sends more than `cap` bytes or is stuck. Stuck means a whole `window`
// passed without a byte from it while it neither ran nor used processor
// time: a child that works, however slowly a loaded machine lets it, is
// waited for (its own processor-time limit ends one that loops), and one
// that waits on something that will never come is given up on. The caller
// ends and reaps the child.
std::optional<std::string> ReadChildOutput(int fd, pid_t child, std::chrono::milliseconds window, size_t cap);

}  // namespace platform::gnustep::gui
