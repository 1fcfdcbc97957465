#include "framework/system/Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "framework/system/FileDescriptor.h"
#include "framework/system/Thread.h"

extern char** environ;

namespace framework {

namespace {

using Clock = std::chrono::steady_clock;

// How long output is still collected after the program ended, when a process
// that it left behind keeps the pipes open.
constexpr auto kDrainAfterExit = std::chrono::milliseconds(200);
constexpr int kPollSlice = 50;

std::vector<String> Words(const String& text) {
    std::vector<String> words;
    const std::string bytes = text.ToUTF8();
    size_t i = 0;
    while (i < bytes.size()) {
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
        const size_t start = i;
        while (i < bytes.size() && bytes[i] != ' ' && bytes[i] != '\t') ++i;
        if (i > start) words.emplace_back(bytes.substr(start, i - start));
    }
    return words;
}

String TextOf(std::string bytes) {
    String text(std::move(bytes), Encodings::UTF8);
    if (text.IsValidEncoding()) return text;
    return text.DefineEncoding(Encodings::None);
}

// The started program: killed with its group and reaped if the caller leaves
// early (an exception, a killed thread).
class Child {
public:
    explicit Child(pid_t pid) noexcept : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (reaped_) return;
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

    // True once the program has ended; its status is then kept.
    bool Poll() {
        if (reaped_) return true;
        int status = 0;
        const pid_t rc = ::waitpid(pid_, &status, WNOHANG);
        if (rc == pid_) {
            reaped_ = true;
            status_ = status;
        }
        return reaped_;
    }

    int Wait() {
        while (!reaped_) {
            int status = 0;
            const pid_t rc = ::waitpid(pid_, &status, 0);
            if (rc == pid_) {
                reaped_ = true;
                status_ = status;
            } else if (rc < 0 && errno != EINTR) {
                reaped_ = true;
                status_ = 0;
            }
        }
        return status_;
    }

    void KillGroup() noexcept { ::kill(-pid_, SIGKILL); }

private:
    pid_t pid_;
    bool reaped_ = false;
    int status_ = 0;
};

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

bool ReadInto(int fd, std::string& out) {
    char buffer[65536];
    const ssize_t n = detail::ReadSome(fd, buffer, sizeof buffer);
    if (n > 0) {
        out.append(buffer, static_cast<size_t>(n));
        return true;
    }
    return n < 0 && errno == EAGAIN;
}

}  // namespace

void Shell::Execute(const String& commandLine) { Execute(Words(commandLine)); }

void Shell::Execute(const String& program, const String& parameters) {
    std::vector<String> arguments{program};
    for (auto& word : Words(parameters)) arguments.push_back(std::move(word));
    Execute(arguments);
}

void Shell::Execute(const std::vector<String>& arguments) {
    if (arguments.empty() || arguments.front().IsEmpty()) throw InvalidArgumentException("The command is empty");
    std::vector<std::string> words;
    words.reserve(arguments.size());
    for (const auto& argument : arguments) {
        words.push_back(argument.ToUTF8());
        if (words.back().find('\0') != std::string::npos) {
            throw InvalidArgumentException("A command argument holds a zero byte");
        }
    }
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    result_ = String();
    errorOutput_ = String();
    exitCode_ = 0;
    timedOut_ = false;

    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw IOException("No pipe for the command: " + detail::ErrorText(errno), errno);
    detail::FileDescriptor outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) throw IOException("No pipe for the command: " + detail::ErrorText(errno), errno);
    detail::FileDescriptor errRead(errPipe[0]), errWrite(errPipe[1]);

    SpawnSetup setup;
    ::posix_spawn_file_actions_addopen(&setup.actions_, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&setup.actions_, outWrite.Get(), 1);
    ::posix_spawn_file_actions_adddup2(&setup.actions_, errWrite.Get(), 2);
    // Its own process group, so that a time-out ends whatever it started too;
    // default signal handling and no blocked signals, whatever this process set.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setpgroup(&setup.attributes_, 0);
    ::posix_spawnattr_setsigmask(&setup.attributes_, &none);
    ::posix_spawnattr_setsigdefault(&setup.attributes_, &all);
    ::posix_spawnattr_setflags(&setup.attributes_,
                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const bool searchPath = words.front().find('/') == std::string::npos;
    const int spawned = searchPath
                            ? ::posix_spawnp(&pid, argv[0], &setup.actions_, &setup.attributes_, argv.data(), environ)
                            : ::posix_spawn(&pid, argv[0], &setup.actions_, &setup.attributes_, argv.data(), environ);
    if (spawned != 0) {
        exitCode_ = 127;
        errorOutput_ = TextOf(words.front() + ": " + detail::ErrorText(spawned) + "\n");
        return;
    }
    Child child(pid);
    outWrite.Close();
    errWrite.Close();
    ::fcntl(outRead.Get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errRead.Get(), F_SETFL, O_NONBLOCK);

    std::string out;
    std::string err;
    const auto start = Clock::now();
    std::optional<Clock::time_point> drainUntil;
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        YieldToNextThread();
        const auto now = Clock::now();
        if (!timedOut_ && timeOut_ > 0 && now - start >= std::chrono::milliseconds(timeOut_)) {
            timedOut_ = true;
            child.KillGroup();
            drainUntil = now + kDrainAfterExit;
        }
        if (!drainUntil && child.Poll()) drainUntil = now + kDrainAfterExit;
        if (drainUntil && now >= *drainUntil) break;

        pollfd fds[2] = {{outOpen ? outRead.Get() : -1, POLLIN, 0}, {errOpen ? errRead.Get() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, kPollSlice);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (fds[0].revents != 0) outOpen = ReadInto(outRead.Get(), out);
        if (fds[1].revents != 0) errOpen = ReadInto(errRead.Get(), err);
    }
    const int status = child.Wait();
    if (WIFEXITED(status)) {
        exitCode_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exitCode_ = 128 + WTERMSIG(status);
    }
    result_ = TextOf(std::move(out));
    errorOutput_ = TextOf(std::move(err));
}

}  // namespace framework
