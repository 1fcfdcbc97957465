// Runs a program without a shell (posix_spawn) and collects its output and
// exit status. With a time limit, a program still running when it passes is
// asked to end (SIGTERM, so that it writes out what it holds), then killed
// two seconds later; what it wrote until then is kept.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct ProgramResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
    bool timedOut = false;  // the time limit passed before the program ended
};

inline ProgramResult RunProgram(const std::vector<std::string>& arguments,
                                std::chrono::milliseconds limit = std::chrono::milliseconds::zero()) {
    std::array<int, 2> outPipe{}, errPipe{};
    if (::pipe2(outPipe.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(errPipe.data(), O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    ProgramResult result;
    if (spawned == 0) {
        std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
        std::array<std::string*, 2> sinks{&result.out, &result.err};
        int open = 2;
        using Clock = std::chrono::steady_clock;
        const bool limited = limit > std::chrono::milliseconds::zero();
        auto deadline = Clock::now() + limit;
        // Past the deadline: asked first, killed two seconds on. Answers
        // whether this was the kill.
        const auto escalate = [&] {
            const bool kill = result.timedOut;
            ::kill(pid, kill ? SIGKILL : SIGTERM);
            result.timedOut = true;
            deadline = Clock::now() + std::chrono::seconds(2);
            return kill;
        };
        while (open > 0) {
            int wait = -1;
            if (limited) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                // Once killed, a child of its own may still hold the output.
                if (left <= std::chrono::milliseconds::zero()) {
                    if (escalate()) break;
                    continue;
                }
                wait = static_cast<int>(left.count()) + 1;
            }
            if (::poll(fds.data(), fds.size(), wait) <= 0) continue;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[65536];
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(got));
                } else if (got < 0 && errno == EINTR) {
                    continue;
                } else {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        // A limited program that closed its output may still run on.
        for (;;) {
            const pid_t ended = ::waitpid(pid, &status, limited ? WNOHANG : 0);
            if (ended == pid || (ended < 0 && errno != EINTR)) break;
            if (ended == 0) {
                if (Clock::now() >= deadline) escalate();
                ::poll(nullptr, 0, 20);
            }
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (spawned != 0) throw std::runtime_error("cannot start " + arguments.front());
    return result;
}

// The path of the running program, for running it again as a child ("" when
// it cannot be read).
inline std::string ThisProgram() {
    char buffer[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace testsupport
