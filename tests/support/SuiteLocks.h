// CTest runs the tests as processes side by side on one display. What is
// the display's (its one pointer; its X selections, which the suite's
// clipboard bridge joins to the general pasteboard) is used in turns: a
// test holds the lock (a file that the processes share) meanwhile.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "support/TestOutput.h"

namespace testsupport {

class SuiteLock {
public:
    explicit SuiteLock(const std::string& name)
        : fd_(::open(LockFile(name).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~SuiteLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    SuiteLock(const SuiteLock&) = delete;
    SuiteLock& operator=(const SuiteLock&) = delete;

private:
    int fd_;
};

// Held while a test moves, presses or reads the pointer.
class PointerLock : public SuiteLock {
public:
    PointerLock() : SuiteLock("gui-tests-pointer.lock") {}
};

// Held while a test writes or reads the general pasteboard or the X
// selections (a copy, a cut, a paste included).
class ClipboardLock : public SuiteLock {
public:
    ClipboardLock() : SuiteLock("x-clipboard.lock") {}
};

}  // namespace testsupport
