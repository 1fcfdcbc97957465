// Calls of the system that a signal may interrupt. A handler installed
// without SA_RESTART (by the program, a library or a debugger) makes a slow
// call answer EINTR, and a file system on the network or in user space can
// answer it from any call: it says that nothing was done, so the call is
// made again. A write or read that moved part of its bytes before the signal
// answers the part; the loops below go on from there.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace framework {

// Makes call() again while it answers -1 with EINTR; its last answer (errno
// as it left it).
template <class Call>
auto Uninterrupted(Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// Writes every byte at offset (or, with offset -1, at the file's position),
// going on after a short count; 0 or the error number. A write that moves no
// byte at all is EIO, never a loop.
inline int WriteFully(int fd, const void* data, size_t size, off_t offset = -1) noexcept {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = Uninterrupted(
            [&] { return offset < 0 ? ::write(fd, bytes, size) : ::pwrite(fd, bytes, size, offset); });
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes += n;
        size -= static_cast<size_t>(n);
        if (offset >= 0) offset += n;
    }
    return 0;
}

}  // namespace framework
