/*
 * Gathers what a child writes to a pipe until end of file, within a size cap. Each read moves the
 * deadline on; when it passes in silence, a fresh ReadProgress sample is compared with the last
 * one to decide between waiting another window and giving up.
 */
#include "platform/gnustep/gui/ChildOutput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/gnustep/gui/ProcessStat.h"

namespace platform::gnustep::gui {

namespace {

struct Progress {
    bool running = false;
    uint64_t ticks = 0;  // user and system time, in clock ticks
};

std::optional<Progress> ReadProgress(pid_t child) {
    const std::optional<ProcessStat> stat = ReadProcessStat(child);
    if (!stat) return std::nullopt;
    return Progress{stat->state == 'R', stat->userTicks + stat->systemTicks};
}

}  // namespace

std::optional<std::string> ReadChildOutput(int fd, pid_t child, std::chrono::milliseconds window, size_t cap) {
    std::string out;
    char chunk[1 << 16];
    std::optional<Progress> last = ReadProgress(child);
    // Without /proc there is no telling slow from stuck: a second window
    // is all a silent child gets.
    int silentWindows = 0;
    auto waitUntil = std::chrono::steady_clock::now() + window;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(waitUntil - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLIN, 0};
        // A deadline already passed counts as a timeout without polling, since a negative timeout
        // would make poll wait without limit.
        const int ready = left.count() > 0 ? poll(&wait, 1, static_cast<int>(left.count())) : 0;
        // The deadline stays as it was, so signals cannot stretch the window.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return std::nullopt;
        if (ready == 0) {
            const std::optional<Progress> now = ReadProgress(child);
            // A sleeping child with 40 ticks in both samples is stuck; 40 and then 41 earns
            // another window.
            const bool progressed = now && (now->running || !last || now->ticks != last->ticks);
            if (!progressed && (now || ++silentWindows >= 2)) return std::nullopt;
            last = now;
            waitUntil = std::chrono::steady_clock::now() + window;
            continue;
        }
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return out;
        // Exactly `cap` bytes are accepted; one more discards everything.
        if (out.size() + static_cast<size_t>(got) > cap) return std::nullopt;
        out.append(chunk, static_cast<size_t>(got));
        waitUntil = std::chrono::steady_clock::now() + window;
    }
}

}  // namespace platform::gnustep::gui
