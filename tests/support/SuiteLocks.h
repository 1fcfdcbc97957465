// CTest runs the tests as processes side by side on one display. What is
// the display's (its one pointer; its X selections, which the suite's
// clipboard bridge joins to the general pasteboard) is used in turns: a
// test holds the lock (a file that the processes share) meanwhile.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/ProcFiles.h"
#include "support/TestOutput.h"

namespace testsupport {

class SuiteLock {
public:
    explicit SuiteLock(const std::string& name)
        : fd_(::open(LockFile(name).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
        if (fd_ < 0) return;
        // A test that waits long for a turn says who holds it: a lock kept
        // past its test shows as the waiter's time, far from its cause.
        const auto began = std::chrono::steady_clock::now();
        bool told = false;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (!told && std::chrono::steady_clock::now() - began > std::chrono::seconds(60)) {
                std::fprintf(stderr, "suite lock %s: still held after 60 s by %s\n", name.c_str(), Holders().c_str());
                told = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~SuiteLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    SuiteLock(const SuiteLock&) = delete;
    SuiteLock& operator=(const SuiteLock&) = delete;

private:
    // The processes that /proc/locks names for this file, with their command lines.
    std::string Holders() const {
        struct stat file {};
        if (::fstat(fd_, &file) != 0) return "?";
        std::ostringstream inode;
        inode << ":" << file.st_ino << " ";
        std::ifstream locks("/proc/locks");
        std::string line, found;
        while (std::getline(locks, line)) {
            if (line.find(inode.str()) == std::string::npos || line.find("->") != std::string::npos) continue;
            std::istringstream fields(line);
            std::string field, pid;
            for (int i = 0; i < 5 && fields >> field; ++i) pid = field;
            std::string text = ProcFileText("/proc/" + pid + "/cmdline");
            for (char& c : text) c = c == '\0' ? ' ' : c;
            found += "[" + pid + " " + text + "]";
        }
        return found.empty() ? "no process /proc/locks names" : found;
    }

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

// Held while a test drags with XDND: a drag's data travels through the
// display's one XdndSelection, which a drag of another test would take.
class XdndLock : public SuiteLock {
public:
    XdndLock() : SuiteLock("x-dnd.lock") {}
};

}  // namespace testsupport
