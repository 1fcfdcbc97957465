#include "framework/system/Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "framework/system/Deadline.h"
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

// Why the program runs under a keeper process. A host that ignores SIGCHLD
// (or sets SA_NOCLDWAIT) has the kernel discard its children's statuses, and
// a host that reaps any child from a signal handler takes them: a program
// started directly could then end with an unknown status. So the program is
// the child of a small process of our own (a copy of this one that never
// runs anything but the code below), which sets the default SIGCHLD
// handling, waits for the program and writes its status into a pipe. The
// keeper itself is made without an exit signal: the kernel never reaps such
// a child by itself and a plain waitpid(-1) does not see it, so only this
// code collects it. posix_spawn cannot make either process.

// What the keeper reports through its pipe.
enum class Report : int { Started = 1, NotStarted = 2, Ended = 3 };
struct Message {
    Report kind;
    int value;  // the program's process id, the error number, or the wait status
};

// Everything the keeper and the program's process need, prepared before they
// are made: a copy of a process with threads may only make calls that are
// safe in a signal handler, so nothing there allocates.
struct Launch {
    std::vector<std::string> candidates;  // the paths to try, in order
    char* const* argv = nullptr;
    int outFd = -1;
    int errFd = -1;
    int reportFd = -1;
    int openMax = 1024;
    int startError = 0;  // set by the program's process when it cannot start
};

// The paths that execvp would try for the program.
std::vector<std::string> Candidates(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program};
    const char* path = std::getenv("PATH");
    const std::string folders = path && *path ? path : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    size_t start = 0;
    for (;;) {
        const size_t colon = folders.find(':', start);
        const std::string folder = folders.substr(start, colon == std::string::npos ? colon : colon - start);
        candidates.push_back((folder.empty() ? std::string(".") : folder) + "/" + program);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return candidates;
}

void Send(int fd, Report kind, int value) noexcept {
    const Message message{kind, value};
    while (::write(fd, &message, sizeof message) < 0 && errno == EINTR) {
    }
}

// The program's process, sharing the keeper's memory until it runs the
// program: its own group, default signal handling, no blocked signals,
// standard input empty, output into the pipes.
int ProgramMain(void* context) {
    auto& launch = *static_cast<Launch*>(context);
    // Pipe ends among 0 to 2 (a host that closed its standard streams) are
    // moved out of the way first.
    const int out = launch.outFd < 3 ? ::fcntl(launch.outFd, F_DUPFD_CLOEXEC, 3) : launch.outFd;
    const int err = launch.errFd < 3 ? ::fcntl(launch.errFd, F_DUPFD_CLOEXEC, 3) : launch.errFd;
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (::setpgid(0, 0) != 0 || out < 0 || err < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0) {
        launch.startError = errno;
        ::_exit(127);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // execvp's search: a folder where the program is missing is passed over,
    // one where it may not run is remembered.
    int error = ENOENT;
    bool denied = false;
    for (const std::string& candidate : launch.candidates) {
        ::execve(candidate.c_str(), launch.argv, environ);
        error = errno;
        if (error == EACCES) {
            denied = true;
        } else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV && error != ETIMEDOUT) {
            break;
        }
    }
    launch.startError = denied && (error == ENOENT || error == ENOTDIR) ? EACCES : error;
    ::_exit(127);
}

[[noreturn]] void KeeperMain(Launch& launch) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &standard, nullptr);
    // The program's process runs on a stack of its own until it runs the
    // program; this process waits meanwhile, as with vfork.
    constexpr size_t kStackSize = 256 * 1024;
    void* stack = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        Send(launch.reportFd, Report::NotStarted, errno);
        ::_exit(0);
    }
    const pid_t program = ::clone(&ProgramMain, static_cast<char*>(stack) + kStackSize,
                                  CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
    if (program < 0 || launch.startError != 0) {
        const int error = program < 0 ? errno : launch.startError;
        int status = 0;
        if (program > 0) ::waitpid(program, &status, 0);
        Send(launch.reportFd, Report::NotStarted, error);
        ::_exit(0);
    }
    Send(launch.reportFd, Report::Started, program);
    // Only the report pipe stays open here: copies of the output pipes (and
    // of the host's other descriptors) would hold their readers up.
    const int report = launch.reportFd;
    if ((report > 0 && ::close_range(0, static_cast<unsigned>(report - 1), 0) != 0) ||
        ::close_range(static_cast<unsigned>(report + 1), ~0U, 0) != 0) {
        for (int fd = 0; fd < launch.openMax; ++fd) {
            if (fd != report) ::close(fd);
        }
    }
    int status = 0;
    while (::waitpid(program, &status, 0) < 0) {
        if (errno != EINTR) ::_exit(0);
    }
    Send(report, Report::Ended, status);
    ::_exit(0);
}

// The keeper as the caller sees it. If the caller leaves early (an
// exception, a killed thread), the program's group is killed and the keeper
// collected.
class Keeper {
public:
    // Makes the keeper, which starts the program (WaitForStart tells whether
    // it did).
    Keeper(Launch& launch, detail::FileDescriptor report) : report_(std::move(report)) {
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        // Signals wait until the copy has settled: no handler of the host
        // may run in it.
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        // A copy of this process (like fork) without an exit signal.
        const long pid = ::syscall(SYS_clone, 0L, nullptr, nullptr, nullptr, 0L);
        if (pid == 0) KeeperMain(launch);
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (pid < 0) {
            startError_ = error;
            ended_ = true;
            return;
        }
        pid_ = static_cast<pid_t>(pid);
    }
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;
    ~Keeper() {
        if (!ended_) {
            KillGroup();
            while (!ended_) ReadReport();
        }
        siginfo_t info{};
        while (pid_ > 0 && ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | __WALL) < 0 && errno == EINTR) {
        }
    }

    // Waits for the start's report: 0 once the program runs, else the error
    // number of why it could not start.
    int WaitForStart() {
        if (startError_ != 0) return startError_;
        Message message{};
        const ssize_t n = Read(message);
        if (n == sizeof message && message.kind == Report::Started) {
            program_ = static_cast<pid_t>(message.value);
            return 0;
        }
        ended_ = true;
        // The keeper gone before its report (the program, as it started,
        // killed its parent): the program may have run, and its status is
        // unknown; it is no program that could not start.
        if (n == 0) return 0;
        return n == sizeof message && message.kind == Report::NotStarted ? message.value : ECHILD;
    }

    int ReportFd() const noexcept { return report_.Get(); }
    bool Ended() const noexcept { return ended_; }
    // The program's wait status once it ended; none when it cannot be known
    // (the keeper was killed).
    std::optional<int> Status() const noexcept { return status_; }

    // Reads a report (blocking until one comes); the program has ended when
    // it says so, or when the keeper is gone.
    void ReadReport() {
        Message message{};
        const ssize_t n = Read(message);
        if (n == sizeof message && message.kind == Report::Ended) status_ = message.value;
        ended_ = true;
    }

    void KillGroup() noexcept {
        if (program_ <= 0 || ended_) return;
        ::kill(-program_, SIGKILL);
        // A program that left its group ends all the same.
        ::kill(program_, SIGKILL);
    }

private:
    ssize_t Read(Message& message) noexcept {
        for (;;) {
            const ssize_t n = ::read(report_.Get(), &message, sizeof message);
            if (n >= 0 || errno != EINTR) return n;
        }
    }

    detail::FileDescriptor report_;
    pid_t pid_ = 0;
    pid_t program_ = 0;
    int startError_ = 0;
    bool ended_ = false;
    std::optional<int> status_;
};

// Whether the kernel keeps this process's children's statuses and no handler
// of the host can take them first: SIGCHLD at its default, without
// SA_NOCLDWAIT. Then the program can be this process's own child, started
// with posix_spawn; that road costs a tenth of the keeper's, whose copy of
// the process grows with the memory in use.
bool StatusesAreKept() noexcept {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0) return false;
    return current.sa_handler == SIG_DFL && (current.sa_flags & SA_NOCLDWAIT) == 0;
}

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// The program as this process's own child, with the keeper's interface: its
// end is told by a process file descriptor (readable once it ended). Should
// the host change its SIGCHLD handling meanwhile and the status be lost, the
// status is unknown, never 0.
class DirectChild {
public:
    DirectChild(const std::string& program, const Launch& launch) {
        SpawnSetup setup;
        // Its own group, standard input empty, output into the pipes, default
        // signal handling and no blocked signals, as under the keeper.
        ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&setup.actions, launch.outFd, 1);
        ::posix_spawn_file_actions_adddup2(&setup.actions, launch.errFd, 2);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setpgroup(&setup.attributes, 0);
        ::posix_spawnattr_setsigmask(&setup.attributes, &none);
        ::posix_spawnattr_setsigdefault(&setup.attributes, &all);
        ::posix_spawnattr_setflags(&setup.attributes,
                                   POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        startError_ = ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, launch.argv, environ);
        if (startError_ != 0) {
            ended_ = true;
            return;
        }
        pid_ = pid;
        const long fd = ::syscall(SYS_pidfd_open, pid_, 0);
        if (fd >= 0) processFd_ = detail::FileDescriptor(static_cast<int>(fd));
    }
    DirectChild(const DirectChild&) = delete;
    DirectChild& operator=(const DirectChild&) = delete;
    ~DirectChild() {
        if (ended_) return;
        KillGroup();
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

    int WaitForStart() const noexcept { return startError_; }
    // -1 without a process file descriptor: ReadReport is then asked at
    // every turn of the caller's loop.
    int ReportFd() const noexcept { return processFd_.Get(); }
    bool Ended() const noexcept { return ended_; }
    std::optional<int> Status() const noexcept { return status_; }

    // Never blocks: collects the status if the program has ended.
    void ReadReport() {
        int status = 0;
        const pid_t rc = ::waitpid(pid_, &status, WNOHANG);
        if (rc == pid_) {
            status_ = status;
            ended_ = true;
        } else if (rc < 0 && errno != EINTR) {
            ended_ = true;  // someone else took it: unknown
        }
    }

    void KillGroup() noexcept {
        if (pid_ <= 0 || ended_) return;
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }

private:
    pid_t pid_ = 0;
    detail::FileDescriptor processFd_;
    int startError_ = 0;
    bool ended_ = false;
    std::optional<int> status_;
};

// A pipe's read and write ends.
std::pair<detail::FileDescriptor, detail::FileDescriptor> Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw IOException("No pipe for the command: " + detail::ErrorText(errno), errno);
    return {detail::FileDescriptor(ends[0]), detail::FileDescriptor(ends[1])};
}

bool ReadInto(int fd, std::string& out) {
    char buffer[65536];
    const ssize_t n = detail::ReadSome(fd, buffer, sizeof buffer);
    if (n > 0) {
        out.append(buffer, static_cast<size_t>(n));
        return true;
    }
    return n < 0 && errno == EAGAIN;
}

// What a run gives the Shell.
struct Outcome {
    int exitCode = 0;
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Collects the program's output and status, the time limit and Kill holding
// until the program has ended whatever it does with its output.
template <typename Child>
Outcome Collect(Child& child, const std::string& program, int64_t timeOut, detail::FileDescriptor outRead,
                detail::FileDescriptor outWrite, detail::FileDescriptor errRead, detail::FileDescriptor errWrite) {
    Outcome outcome;
    outWrite.Close();
    errWrite.Close();
    if (const int error = child.WaitForStart(); error != 0) {
        outcome.exitCode = 127;
        outcome.err = program + ": " + detail::ErrorText(error) + "\n";
        return outcome;
    }
    ::fcntl(outRead.Get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errRead.Get(), F_SETFL, O_NONBLOCK);

    const detail::Deadline limit = timeOut > 0 ? detail::DeadlineAfter(timeOut) : detail::Deadline();
    std::string& out = outcome.out;
    std::string& err = outcome.err;
    std::optional<Clock::time_point> drainUntil;
    bool outOpen = true;
    bool errOpen = true;
    for (;;) {
        YieldToNextThread();
        const auto now = Clock::now();
        if (!outcome.timedOut && !child.Ended() && detail::HasPassed(limit, now)) {
            outcome.timedOut = true;
            child.KillGroup();
        }
        if (child.Ended()) {
            if (!outOpen && !errOpen) break;
            if (!drainUntil) drainUntil = now + kDrainAfterExit;
            if (now >= *drainUntil) break;
        }
        pollfd fds[3] = {{outOpen ? outRead.Get() : -1, POLLIN, 0},
                         {errOpen ? errRead.Get() : -1, POLLIN, 0},
                         {child.Ended() ? -1 : child.ReportFd(), POLLIN, 0}};
        const int ready = ::poll(fds, 3, kPollSlice);
        if (ready < 0 && errno != EINTR) {
            throw IOException("The command's output could not be read: " + detail::ErrorText(errno), errno);
        }
        if (!child.Ended() && (fds[2].revents != 0 || child.ReportFd() < 0)) child.ReadReport();
        if (ready <= 0) continue;
        if (fds[0].revents != 0) outOpen = ReadInto(outRead.Get(), out);
        if (fds[1].revents != 0) errOpen = ReadInto(errRead.Get(), err);
    }
    if (const std::optional<int> status = child.Status(); !status) {
        outcome.exitCode = Shell::kStatusUnknown;
    } else if (WIFEXITED(*status)) {
        outcome.exitCode = WEXITSTATUS(*status);
    } else if (WIFSIGNALED(*status)) {
        outcome.exitCode = 128 + WTERMSIG(*status);
    } else {
        outcome.exitCode = Shell::kStatusUnknown;
    }
    return outcome;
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

    auto [outRead, outWrite] = Pipe();
    auto [errRead, errWrite] = Pipe();
    auto [reportRead, reportWrite] = Pipe();

    Launch launch;
    launch.candidates = Candidates(words.front());
    launch.argv = argv.data();
    launch.outFd = outWrite.Get();
    launch.errFd = errWrite.Get();
    launch.reportFd = reportWrite.Get();
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    launch.openMax = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

    const auto take = [this](Outcome outcome) {
        exitCode_ = outcome.exitCode;
        timedOut_ = outcome.timedOut;
        result_ = TextOf(std::move(outcome.out));
        errorOutput_ = TextOf(std::move(outcome.err));
    };
    // Pipe ends among 0 to 2 (a host that closed its standard streams) need
    // the keeper's moves before they become the program's streams.
    if (StatusesAreKept() && launch.outFd > 2 && launch.errFd > 2) {
        reportRead.Close();
        reportWrite.Close();
        DirectChild child(words.front(), launch);
        take(Collect(child, words.front(), timeOut_, std::move(outRead), std::move(outWrite), std::move(errRead),
                     std::move(errWrite)));
    } else {
        Keeper keeper(launch, std::move(reportRead));
        reportWrite.Close();
        take(Collect(keeper, words.front(), timeOut_, std::move(outRead), std::move(outWrite), std::move(errRead),
                     std::move(errWrite)));
    }
}


}  // namespace framework
