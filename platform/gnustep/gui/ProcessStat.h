// What /proc tells of a process: its state and its processor and start
// times, for the running applications' liveness and for the children that
// readers of untrusted files wait for.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace platform::gnustep::gui {

struct ProcessStat {
    char state = 0;  // R running, S sleeping, T stopped, Z zombie, ...
    uint64_t userTicks = 0;
    uint64_t systemTicks = 0;
    uint64_t start = 0;  // clock ticks after boot
};

// The process's line of /proc/<pid>/stat; none when it cannot be read (no
// such process, no /proc).
std::optional<ProcessStat> ReadProcessStat(pid_t pid);

}  // namespace platform::gnustep::gui
