// The calls of SystemCallFaults.h, defined in the test program: the dynamic
// linker binds the libraries' calls to the program's own definitions first,
// and each passes on to the next definition (the sanitizer's, else the C
// library's) found with dlsym(RTLD_NEXT). Written here rather than as a
// preloaded library so that the sanitizer build needs no preload order.
#include "support/SystemCallFaults.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace testsupport::faults {
namespace {

struct Slot {
    Fault fault;
    pthread_t thread{};
    std::atomic<int> seen{0};
    std::atomic<bool> fired{false};
};

struct Plan {
    std::deque<Slot> slots;
};

// Every plan lives to the program's end: a call on another thread may still
// read the one that was current when it began.
std::mutex gPlansMutex;
std::deque<Plan>& Plans() {
    static auto* plans = new std::deque<Plan>;  // never destroyed, see above
    return *plans;
}
std::atomic<Plan*> gCurrent{nullptr};

// The fault that this call of `call` meets, or none. Every fault of the
// call counts it, fired or not.
const Slot* Meet(const char* call, const char* path, size_t count = 2, int flags = 0) {
    Plan* plan = gCurrent.load(std::memory_order_acquire);
    if (plan == nullptr) return nullptr;
    const Slot* met = nullptr;
    for (Slot& slot : plan->slots) {
        const Fault& fault = slot.fault;
        if (fault.call != call) continue;
        if (!fault.anyThread && !pthread_equal(slot.thread, pthread_self())) continue;
        if (!fault.pathHolds.empty() && (path == nullptr || std::strstr(path, fault.pathHolds.c_str()) == nullptr)) {
            continue;
        }
        if ((flags & fault.flagsHold) != fault.flagsHold) continue;
        // A short count needs more than one byte to fall short of.
        if (fault.kind == Kind::Short && count < 2) continue;
        const int number = slot.seen.fetch_add(1) + 1;
        if (met != nullptr || (fault.fromThenOn ? number < fault.nth : number != fault.nth)) continue;
        slot.fired.store(true);
        met = &slot;
    }
    return met;
}

template <class F>
F Next(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        std::fprintf(stderr, "SystemCallFaults: no next definition of %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(found);
}

#define NEXT(name) \
    static const auto next = Next<decltype(&::name)>(#name)

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

void Arm(std::vector<Fault> faults) {
    const std::lock_guard lock(gPlansMutex);
    gCurrent.store(nullptr, std::memory_order_release);
    Plan& plan = Plans().emplace_back();
    for (Fault& fault : faults) {
        Slot& slot = plan.slots.emplace_back();
        slot.fault = std::move(fault);
        slot.thread = pthread_self();
    }
    gCurrent.store(&plan, std::memory_order_release);
}

std::vector<Outcome> Disarm() {
    const std::lock_guard lock(gPlansMutex);
    Plan* plan = gCurrent.exchange(nullptr, std::memory_order_acq_rel);
    std::vector<Outcome> outcomes;
    if (plan != nullptr) {
        for (const Slot& slot : plan->slots) outcomes.push_back({slot.fired.load(), slot.seen.load()});
    }
    return outcomes;
}

}  // namespace testsupport::faults

using testsupport::faults::Kind;
using testsupport::faults::Meet;
using testsupport::faults::Next;
using testsupport::faults::Slot;

namespace {

// -1 with errno for an error; 0 to go on (count possibly shortened).
int Apply(const Slot* slot, size_t* count = nullptr) {
    if (slot == nullptr) return 0;
    if (slot->fault.kind == Kind::Short) {
        if (count != nullptr) *count /= 2;
        return 0;
    }
    errno = slot->fault.error;
    return -1;
}

}  // namespace

extern "C" {

// The four opens: the fault, else the next definition with the mode that
// was passed (read only where the flags say there is one).
#define OPEN_THROUGH(name, ...)                                              \
    NEXT(name);                                                              \
    va_list args;                                                            \
    va_start(args, flags);                                                   \
    const mode_t mode = testsupport::faults::ModeOf(flags, args);            \
    va_end(args);                                                            \
    if (Apply(Meet("open", path, 2, flags)) != 0) return -1;                 \
    return next(__VA_ARGS__ path, flags, mode)

int open(const char* path, int flags, ...) { OPEN_THROUGH(open, ); }
int open64(const char* path, int flags, ...) { OPEN_THROUGH(open64, ); }
int openat(int dir, const char* path, int flags, ...) { OPEN_THROUGH(openat, dir, ); }
int openat64(int dir, const char* path, int flags, ...) { OPEN_THROUGH(openat64, dir, ); }

ssize_t read(int fd, void* data, size_t size) {
    NEXT(read);
    if (Apply(Meet("read", nullptr, size), &size) != 0) return -1;
    return next(fd, data, size);
}

ssize_t pread(int fd, void* data, size_t size, off_t offset) {
    NEXT(pread);
    if (Apply(Meet("pread", nullptr, size), &size) != 0) return -1;
    return next(fd, data, size, offset);
}

ssize_t pread64(int fd, void* data, size_t size, off64_t offset) {
    NEXT(pread64);
    if (Apply(Meet("pread", nullptr, size), &size) != 0) return -1;
    return next(fd, data, size, offset);
}

ssize_t write(int fd, const void* data, size_t size) {
    NEXT(write);
    if (Apply(Meet("write", nullptr, size), &size) != 0) return -1;
    return next(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    NEXT(pwrite);
    if (Apply(Meet("pwrite", nullptr, size), &size) != 0) return -1;
    return next(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    NEXT(pwrite64);
    if (Apply(Meet("pwrite", nullptr, size), &size) != 0) return -1;
    return next(fd, data, size, offset);
}

int fsync(int fd) {
    NEXT(fsync);
    if (Apply(Meet("fsync", nullptr)) != 0) return -1;
    return next(fd);
}

int ftruncate(int fd, off_t size) {
    NEXT(ftruncate);
    if (Apply(Meet("ftruncate", nullptr)) != 0) return -1;
    return next(fd, size);
}

int ftruncate64(int fd, off64_t size) {
    NEXT(ftruncate64);
    if (Apply(Meet("ftruncate", nullptr)) != 0) return -1;
    return next(fd, size);
}

int fallocate(int fd, int mode, off_t offset, off_t size) {
    NEXT(fallocate);
    if (Apply(Meet("fallocate", nullptr)) != 0) return -1;
    return next(fd, mode, offset, size);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t size) {
    NEXT(fallocate64);
    if (Apply(Meet("fallocate", nullptr)) != 0) return -1;
    return next(fd, mode, offset, size);
}

int rename(const char* from, const char* to) {
    NEXT(rename);
    if (Apply(Meet("rename", from)) != 0) return -1;
    return next(from, to);
}

int close(int fd) {
    NEXT(close);
    if (const Slot* slot = Meet("close", nullptr)) {
        // Linux releases the descriptor whatever close answers.
        next(fd);
        errno = slot->fault.error;
        return -1;
    }
    return next(fd);
}

int unlink(const char* path) {
    NEXT(unlink);
    if (Apply(Meet("unlink", path)) != 0) return -1;
    return next(path);
}

int unlinkat(int dir, const char* path, int flags) {
    NEXT(unlinkat);
    if (Apply(Meet("unlink", path)) != 0) return -1;
    return next(dir, path, flags);
}

DIR* opendir(const char* path) {
    NEXT(opendir);
    if (Apply(Meet("opendir", path)) != 0) return nullptr;
    return next(path);
}

// An interrupted connect of a TCP socket goes on by itself, as the kernel's
// does: the connection is made, and EINTR answered. Another error makes
// none.
int connect(int fd, const struct sockaddr* address, socklen_t length) {
    NEXT(connect);
    if (const Slot* slot = Meet("connect", nullptr)) {
        if (slot->fault.error == EINTR) next(fd, address, length);
        errno = slot->fault.error;
        return -1;
    }
    return next(fd, address, length);
}

// A failed read of a folder: the end of its names, with errno set.
struct dirent* readdir(DIR* folder) {
    NEXT(readdir);
    if (Apply(Meet("readdir", nullptr)) != 0) return nullptr;
    return next(folder);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
    NEXT(pthread_create);
    if (const Slot* slot = Meet("pthread_create", nullptr)) return slot->fault.error;
    return next(thread, attributes, start, argument);
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    NEXT(posix_spawn);
    if (const Slot* slot = Meet("posix_spawn", path)) return slot->fault.error;
    return next(pid, path, actions, attributes, argv, envp);
}

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    NEXT(posix_spawnp);
    if (const Slot* slot = Meet("posix_spawn", file)) return slot->fault.error;
    return next(pid, file, actions, attributes, argv, envp);
}

pid_t fork() {
    NEXT(fork);
    if (Apply(Meet("fork", nullptr)) != 0) return -1;
    return next();
}

}  // extern "C"
