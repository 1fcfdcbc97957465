// Calls of the system that a signal may interrupt. A handler installed
// without SA_RESTART (by the program, a library or a debugger) makes a slow
// call answer EINTR, and a file system on the network or in user space can
// answer it from any call: it says that nothing was done, so the call is
// made again. A write or read that moved part of its bytes before the signal
// answers the part; the loops below go on from there.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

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

// Reads size bytes at offset (or, with offset -1, from the file's position),
// going on after a short count: the count read, less than size only at the
// file's end, or -1 with errno set.
inline ssize_t ReadFully(int fd, void* data, size_t size, off_t offset = -1) noexcept {
    auto* bytes = static_cast<char*>(data);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = Uninterrupted([&] {
            return offset < 0 ? ::read(fd, bytes + got, size - got)
                              : ::pread(fd, bytes + got, size - got, offset + static_cast<off_t>(got));
        });
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Appends what is left of fd, from its position to its end, to bytes (a
// contiguous container of a byte type); 0 or the error number, bytes then
// holding what was read before it. More than limit bytes is EFBIG.
template <class Bytes>
int ReadToEnd(int fd, Bytes& bytes, size_t limit = SIZE_MAX) {
    char buffer[65536];
    size_t read = 0;
    for (;;) {
        const ssize_t n = ReadFully(fd, buffer, sizeof buffer);
        if (n < 0) return errno;
        read += static_cast<size_t>(n);
        if (read > limit) return EFBIG;
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (static_cast<size_t>(n) < sizeof buffer) return 0;
    }
}

// Opens path with flags (and mode, for a file made) without ever waiting in
// open(): a FIFO without a peer, a terminal line or a tape put where a file
// was expected (by another user, or after the caller looked) would hold
// open() for ever, and with it the reader of a document, a movie or a
// program. A FIFO without a writer opens at once for reading, one without a
// reader gives ENXIO at once for writing; a terminal does not become the
// process's controlling terminal. st receives the opened file's status. A
// folder is EISDIR, and with regularOnly anything else that is no regular
// file EINVAL. The descriptor (blocking again, close-on-exec), or -1 with
// errno set.
inline int OpenAtOnce(const char* path, int flags, mode_t mode, struct stat& st, bool regularOnly) noexcept {
    const int fd = Uninterrupted([&] { return ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode); });
    if (fd < 0) return -1;
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (regularOnly && !S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else if (const int status = ::fcntl(fd, F_GETFL);
               status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        error = errno;
    }
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

// Opens a regular file to read, as OpenAtOnce does; extraFlags adds
// O_NOFOLLOW or O_NOATIME.
inline int OpenFileToRead(const char* path, int extraFlags = 0) noexcept {
    struct stat st {};
    return OpenAtOnce(path, O_RDONLY | extraFlags, 0, st, true);
}

// Appends the whole of a regular file, opened as OpenFileToRead opens it,
// to bytes; 0 or the error number (EFBIG for more than limit bytes).
template <class Bytes>
int ReadFileWhole(const char* path, Bytes& bytes, int extraFlags = 0, size_t limit = SIZE_MAX) {
    const int fd = OpenFileToRead(path, extraFlags);
    if (fd < 0) return errno;
    const int error = ReadToEnd(fd, bytes, limit);
    ::close(fd);
    return error;
}

}  // namespace framework
