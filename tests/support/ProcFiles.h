// Reading the files of other processes under /proc while they come and go.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace testsupport {

// The whole text of a /proc file; "" when it cannot be read. A process that
// ends between the open and the read leaves a file whose read fails (ESRCH),
// and std::ifstream read through istreambuf_iterator throws there: a scan of
// /proc beside a suite of processes meets that now and then.
inline std::string ProcFileText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            if (n < 0) text.clear();
            break;
        }
    }
    ::close(fd);
    return text;
}

}  // namespace testsupport
