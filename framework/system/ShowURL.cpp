/*
 * Turns an address into a full URL and passes it either to an installed hook or to a newly spawned
 * opener process. ShowURL first runs CompleteURL, so a bad address throws before a hook or process
 * sees it. It then copies the hook under the mutex; an empty copy leads to Open, which spawns the
 * opener and leaves its exit status to a detached thread. The hook is the only state shared
 * between calls.
 */
#include "framework/system/ShowURL.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "framework/core/Exceptions.h"
#include "framework/core/Immortal.h"

extern char** environ;

namespace framework {

namespace {

constexpr const char* kOpener = "xdg-open";

std::mutex hookMutex;
// Returns a reference to the one shared hook, so callers hold hookMutex while they read or replace
// it.
ShowURLHook& Hook() {
    static Immortal<ShowURLHook> hook;
    return hook.Get();
}

bool IsSchemeStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsSchemeChar(char c) {
    return IsSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when the address begins with a scheme: "http://", "mailto:",
// "about:". A host with a port ("localhost:8080", "example.com:81/x") is no
// scheme, and neither is a dotted name before a colon unless "//" follows.
bool HasScheme(const std::string& address) {
    if (address.empty() || !IsSchemeStart(address[0])) return false;
    size_t i = 1;
    while (i < address.size() && IsSchemeChar(address[i])) ++i;
    if (i >= address.size() || address[i] != ':') return false;
    const std::string_view rest = std::string_view(address).substr(i + 1);
    if (rest.substr(0, 2) == "//") return true;
    // Without a dot, find gives npos, which is never below i. "example.com:81/x" has its dot at 7
    // and its colon at 11, so it is refused here; "localhost:8080" gets past and fails on the
    // digit below.
    if (address.find('.') < i) return false;
    return rest.empty() || !IsDigit(rest[0]);
}

// Retries when a signal interrupts the wait; any other failure, such as no child left to collect,
// ends the loop.
void Reap(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void Open(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) throw std::bad_alloc();
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        throw std::bad_alloc();
    }
    // The browser outlives us in a session of its own and reads no input of ours.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // argv takes pointers to mutable chars, hence the local copies, which must live until the
    // spawn call returns.
    std::string program(kOpener);
    std::string argument(url);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // The error number is the return value, not errno.
    const int error = posix_spawnp(&child, kOpener, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw IOException(std::string("Cannot start ") + kOpener + " to open " + url + ": " + std::strerror(error),
                          error);
    }
    // The opener is not waited for here, but it must not stay a zombie.
    std::thread(Reap, child).detach();
}

}  // namespace

String CompleteURL(const String& address) {
    std::string url = address.ToUTF8();
    const auto first = url.find_first_not_of(" \t");
    const auto last = url.find_last_not_of(" \t");
    // Only blanks gives npos, which substr would reject by throwing. For " a.b " first is 1 and
    // last is 3, so 3 characters are kept.
    url = first == std::string::npos ? std::string() : url.substr(first, last - first + 1);
    if (url.empty()) throw InvalidArgumentException("ShowURL needs an address");
    for (const char c : url) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            throw InvalidArgumentException("The address holds a control character: " + url);
        }
    }
    if (!HasScheme(url)) url = "http://" + url;
    return String(url);
}

void ShowURL(const String& address) {
    const String url = CompleteURL(address);
    ShowURLHook hook;
    {
        std::lock_guard lock(hookMutex);
        // The copy lets the hook run after the lock is released, so it may call SetShowURLHook
        // itself without deadlock.
        hook = Hook();
    }
    if (hook) {
        hook(url);
        return;
    }
    Open(url.ToUTF8());
}

ShowURLHook SetShowURLHook(ShowURLHook hook) {
    std::lock_guard lock(hookMutex);
    return std::exchange(Hook(), std::move(hook));
}

}  // namespace framework
