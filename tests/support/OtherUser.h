// Another local user, for what a process does with what that user leaves
// behind or may not touch: `nobody` (65534), played by a child process that
// gives up root. Only a test run as root can play it (CI runs as root).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testsupport {

constexpr uid_t kNobody = 65534;

inline bool CanPlayOtherUser() { return ::geteuid() == 0; }

// Runs work as nobody in a child process when this process is root, or here
// as ourselves otherwise; answers the work's report ("" for success).
inline std::string AsOtherUser(const std::function<std::string()>& work) {
    if (!CanPlayOtherUser()) return work();
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no child process";
    if (child == 0) {
        ::close(report[0]);
        std::string result = "could not become nobody";
        if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
            ::setresuid(kNobody, kNobody, kNobody) == 0) {
            result = work();
        }
        [[maybe_unused]] const ssize_t n = ::write(report[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

// A link at `link` to `target`, made by nobody (by us when not root); ""
// or what went wrong.
inline std::string PlantLink(const std::string& target, const std::string& link) {
    return AsOtherUser([&]() -> std::string {
        return ::symlink(target.c_str(), link.c_str()) == 0 ? "" : "no link at " + link;
    });
}

// The scene of a planted link, in a folder that nobody may pass through:
// `shared`, a sticky folder that everyone may write (as /tmp), and
// `private/secret`, a file only its owner may read or write (0600, in a
// 0700 folder), holding "SECRET\n". The folder must be removed by its
// maker's own clean-up.
struct SharedFolderScene {
    std::string shared;
    std::string secret;

    explicit SharedFolderScene(const std::string& folder)
        : shared(folder + "/shared"), secret(folder + "/private/secret") {
        ::chmod(folder.c_str(), 0755);
        ::mkdir(shared.c_str(), 0777);
        ::chmod(shared.c_str(), 01777);
        const std::string privateFolder = folder + "/private";
        ::mkdir(privateFolder.c_str(), 0700);
        const int fd = ::open(secret.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, "SECRET\n", 7);
            ::close(fd);
        }
    }
};

}  // namespace testsupport
