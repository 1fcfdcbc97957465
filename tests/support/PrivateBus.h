// A D-Bus daemon of the test's own, listening in a folder of the test's, for
// tests that stand in for the session or the system bus. Ended by pid.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class PrivateBus {
public:
    // The address is empty when the daemon could not be started.
    explicit PrivateBus(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 3);
        // The folder's name may hold characters that part an address.
        const std::unique_ptr<gchar, decltype(&g_free)> escaped(g_dbus_address_escape_value(folder.c_str()), &g_free);
        const std::string address = "--address=unix:dir=" + std::string(escaped.get());
        std::vector<std::string> arguments = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=3",
                                              address};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char buffer[512];
        ssize_t got = 0;
        while (pid_ > 0 && address_.find('\n') == std::string::npos &&
               (got = ::read(out[0], buffer, sizeof buffer)) > 0) {
            address_.append(buffer, static_cast<size_t>(got));
        }
        ::close(out[0]);
        if (const size_t end = address_.find('\n'); end != std::string::npos) {
            address_.resize(end);
        } else {
            address_.clear();
        }
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace testsupport
