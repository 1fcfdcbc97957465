// CTest runs the tests as processes side by side on one display, and the
// pointer is the display's: the tests that move it take turns, holding this
// lock (a file that the processes share) while they move and read it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/TestOutput.h"

namespace testsupport {

class PointerLock {
public:
    PointerLock() : fd_(::open(LockFile("gui-tests-pointer.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~PointerLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    PointerLock(const PointerLock&) = delete;
    PointerLock& operator=(const PointerLock&) = delete;

private:
    int fd_;
};

}  // namespace testsupport
