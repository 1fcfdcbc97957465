#include "platform/gnustep/gui/ChildOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::gnustep::gui {

namespace {

struct Progress {
    bool running = false;
    unsigned long long ticks = 0;  // user and system time, in clock ticks
};

// From /proc/<pid>/stat: the state after the command's closing parenthesis
// (the command itself may hold spaces and parentheses), utime and stime
// eleven and twelve fields after it.
std::optional<Progress> ReadProgress(pid_t child) {
    const std::string path = "/proc/" + std::to_string(child) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[1024] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return std::nullopt;
    const char* at = std::strrchr(text, ')');
    if (at == nullptr || at[1] != ' ') return std::nullopt;
    at += 2;
    Progress progress;
    progress.running = *at == 'R';
    for (int field = 0; field < 11; ++field) {
        at = std::strchr(at, ' ');
        if (at == nullptr) return std::nullopt;
        ++at;
    }
    char* end = nullptr;
    const unsigned long long user = std::strtoull(at, &end, 10);
    if (end == at || *end != ' ') return std::nullopt;
    const unsigned long long system = std::strtoull(end + 1, nullptr, 10);
    progress.ticks = user + system;
    return progress;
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
        const int ready = left.count() > 0 ? poll(&wait, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return std::nullopt;
        if (ready == 0) {
            const std::optional<Progress> now = ReadProgress(child);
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
        if (out.size() + static_cast<size_t>(got) > cap) return std::nullopt;
        out.append(chunk, static_cast<size_t>(got));
        waitUntil = std::chrono::steady_clock::now() + window;
    }
}

}  // namespace platform::gnustep::gui
