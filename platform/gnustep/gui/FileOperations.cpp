// The workspace's file operations. GIO copies single files only (no folder
// trees, and no way to refuse an existing target atomically inside a
// tree), and its trash names its own entries; so the trees are walked here
// with the POSIX calls, each item created with O_EXCL (or the call's own
// refusal of an existing name), which is what keeps an existing target
// safe against a race as well.
#include "platform/gnustep/gui/FileOperations.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/SystemCalls.h"

namespace platform::gnustep::gui::files {

namespace {

// A descriptor closed when it goes.
class FileOpsFd {
public:
    explicit FileOpsFd(int fd) noexcept : fd_(fd) {}
    ~FileOpsFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileOpsFd(const FileOpsFd&) = delete;
    FileOpsFd& operator=(const FileOpsFd&) = delete;
    int Get() const noexcept { return fd_; }
    // Closes now, answering close's errno (a late write error shows here).
    int Close() noexcept {
        const int fd = fd_;
        fd_ = -1;
        // Linux releases the descriptor whatever close answers; an
        // interrupted one had the bytes handed over.
        return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int fd_;
};

int FileOpsErrno() { return errno != 0 ? errno : EIO; }

bool FileOpsExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Extended attributes, best effort: a file system without them is no error.
void FileOpsCopyAttributes(int from, int to) {
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names(static_cast<size_t>(size));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got <= 0) return;
    for (size_t at = 0; at < static_cast<size_t>(got);) {
        const char* name = names.data() + at;
        const std::string key(name);
        at += key.size() + 1;
        const ssize_t length = ::fgetxattr(from, key.c_str(), nullptr, 0);
        if (length < 0) continue;
        std::vector<char> value(static_cast<size_t>(length));
        if (::fgetxattr(from, key.c_str(), value.data(), value.size()) == length) {
            (void)::fsetxattr(to, key.c_str(), value.data(), value.size(), 0);
        }
    }
}

int FileOpsCopyBytes(int from, int to, off_t size) {
    off_t left = size;
    while (left > 0) {
        const ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(left), 0);
        if (moved > 0) {
            left -= moved;
            continue;
        }
        if (moved == 0) break;  // the file shrank meanwhile
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
        break;  // no kernel copy here: plain reads and writes below
    }
    if (left <= 0) return 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += put;
        }
    }
}

int FileOpsCopyFile(const std::string& source, const std::string& target, const struct stat& info) {
    const FileOpsFd from(framework::OpenFileToRead(source.c_str(), O_NOFOLLOW));
    if (from.Get() < 0) return errno;
    FileOpsFd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (to.Get() < 0) return errno;
    int failure = FileOpsCopyBytes(from.Get(), to.Get(), info.st_size);
    if (failure == 0) {
        FileOpsCopyAttributes(from.Get(), to.Get());
        (void)::fchown(to.Get(), info.st_uid, info.st_gid);  // kept only where the user may
        if (::fchmod(to.Get(), info.st_mode & 07777) != 0) failure = errno;
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (failure == 0 && ::futimens(to.Get(), times) != 0) failure = errno;
    }
    const int closed = to.Close();
    return failure != 0 ? failure : closed;
}

int FileOpsCopyTree(const std::string& source, const std::string& target);

int FileOpsCopyFolder(const std::string& source, const std::string& target, const struct stat& info) {
    if (::mkdir(target.c_str(), 0700) != 0) return errno;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(source.c_str()), &::closedir);
    if (!folder) return errno;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (entry == nullptr) {
            if (errno != 0) return errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (const int failure = FileOpsCopyTree(source + "/" + name, target + "/" + name); failure != 0) return failure;
    }
    (void)::lchown(target.c_str(), info.st_uid, info.st_gid);
    if (::chmod(target.c_str(), info.st_mode & 07777) != 0) return errno;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return 0;
}

int FileOpsCopyLink(const std::string& source, const std::string& target, const struct stat& info) {
    std::vector<char> destination(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t length = ::readlink(source.c_str(), destination.data(), destination.size() - 1);
    if (length < 0) return errno;
    destination[static_cast<size_t>(length)] = '\0';
    if (::symlink(destination.data(), target.c_str()) != 0) return errno;
    (void)::lchown(target.c_str(), info.st_uid, info.st_gid);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    (void)::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

int FileOpsCopyTree(const std::string& source, const std::string& target) {
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) return errno;
    if (S_ISREG(info.st_mode)) return FileOpsCopyFile(source, target, info);
    if (S_ISDIR(info.st_mode)) return FileOpsCopyFolder(source, target, info);
    if (S_ISLNK(info.st_mode)) return FileOpsCopyLink(source, target, info);
    if (S_ISFIFO(info.st_mode)) return ::mkfifo(target.c_str(), info.st_mode & 07777) == 0 ? 0 : errno;
    return ENOTSUP;  // devices and sockets are not copied
}

int FileOpsRemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path) == 0 ? 0 : errno;
}

std::string FileOpsParent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileOpsName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileOpsTrimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// --- the freedesktop trash ---

struct FileOpsTrash {
    std::string root;    // holding files/ and info/
    std::string topdir;  // "" for the home trash, whose Path is absolute
};

bool FileOpsMakeFolders(const std::string& path) {
    // Each missing level is made private to the user, as the trash wants.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string level = path.substr(0, at);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileOpsTrashUsable(const FileOpsTrash& trash, dev_t device) {
    const std::string files = trash.root + "/files";
    const std::string info = trash.root + "/info";
    struct stat filesInfo {}, infoInfo {};
    // Made only when missing: most calls find both folders in place.
    if (::stat(files.c_str(), &filesInfo) != 0) {
        if (!FileOpsMakeFolders(files) || ::stat(files.c_str(), &filesInfo) != 0) return false;
    }
    if (::stat(info.c_str(), &infoInfo) != 0) {
        if (!FileOpsMakeFolders(info) || ::stat(info.c_str(), &infoInfo) != 0) return false;
    }
    if (!S_ISDIR(filesInfo.st_mode) || !S_ISDIR(infoInfo.st_mode) || filesInfo.st_dev != device) return false;
    return ::access(files.c_str(), W_OK) == 0 && ::access(info.c_str(), W_OK) == 0;
}

std::string FileOpsHomeTrash() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') return std::string(dataHome) + "/Trash";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/.local/share/Trash";
}

// The top of the mount that holds `path`: the last ancestor on its device.
std::string FileOpsTopdir(const std::string& path, dev_t device) {
    std::string top = path;
    for (;;) {
        const std::string parent = FileOpsParent(top);
        struct stat info {};
        if (parent == top || ::lstat(parent.c_str(), &info) != 0 || info.st_dev != device) return top;
        top = parent;
    }
}

// The home trash, when it lies on the device.
std::vector<FileOpsTrash> FileOpsHomeTrashOn(dev_t device) {
    const std::string home = FileOpsHomeTrash();
    if (home.empty()) return {};
    struct stat info {};
    // The home trash's device is that of its nearest existing folder.
    std::string probe = home;
    while (::stat(probe.c_str(), &info) != 0 && probe != "/") probe = FileOpsParent(probe);
    if (info.st_dev != device) return {};
    return {{home, ""}};
}

// The device's own trashes, in the order freedesktop.org's trash rules try them.
std::vector<FileOpsTrash> FileOpsDeviceTrashes(const std::string& path, dev_t device) {
    std::vector<FileOpsTrash> found;
    const std::string top = FileOpsTopdir(FileOpsParent(path), device);
    const std::string uid = std::to_string(::getuid());
    struct stat shared {};
    // "$topdir/.Trash" counts only as a real, sticky folder (no link).
    if (::lstat((top + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
        found.push_back({(top == "/" ? "" : top) + "/.Trash/" + uid, top});
    }
    const std::string own = (top == "/" ? "" : top) + "/.Trash-" + uid;
    struct stat ownInfo {};
    if (::lstat(own.c_str(), &ownInfo) != 0 || (S_ISDIR(ownInfo.st_mode) && ownInfo.st_uid == ::getuid())) {
        found.push_back({own, top});
    }
    return found;
}

std::string FileOpsEscaped(const std::string& path) {
    const std::unique_ptr<char, void (*)(void*)> escaped(g_uri_escape_string(path.c_str(), "/", FALSE), &g_free);
    return escaped ? std::string(escaped.get()) : path;
}

int FileOpsTrashInto(const FileOpsTrash& trash, const std::string& path, std::string* trashedPath) {
    std::string recorded = path;
    if (!trash.topdir.empty()) {
        const std::string prefix = trash.topdir == "/" ? "/" : trash.topdir + "/";
        recorded = path.substr(prefix.size());
    }
    char date[32];
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string content = "[Trash Info]\nPath=" + FileOpsEscaped(recorded) + "\nDeletionDate=" + date + "\n";
    const std::string name = FileOpsName(path);
    for (int attempt = 1; attempt < 100000; ++attempt) {
        const std::string entry = attempt == 1 ? name : name + "." + std::to_string(attempt);
        const std::string info = trash.root + "/info/" + entry + ".trashinfo";
        // The info file claims the name first, so two trashers never share it.
        FileOpsFd fd(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.Get() < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        const std::string stored = trash.root + "/files/" + entry;
        int failure = framework::WriteFully(fd.Get(), content.data(), content.size());
        if (failure == 0) failure = fd.Close();
        // An item left in files/ without its info keeps its name: the next
        // name is tried.
        if (failure == 0 && ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, stored.c_str(), RENAME_NOREPLACE) != 0) {
            failure = errno;
            if (failure == EINVAL || failure == ENOSYS) {
                // A file system without the no-replace flag: test, then rename.
                failure = FileOpsExists(stored) ? EEXIST : (::rename(path.c_str(), stored.c_str()) == 0 ? 0 : errno);
            }
        }
        if (failure == EEXIST) {
            ::unlink(info.c_str());
            continue;
        }
        if (failure != 0) {
            ::unlink(info.c_str());
            return failure;
        }
        if (trashedPath != nullptr) *trashedPath = stored;
        return 0;
    }
    return EEXIST;
}

// The trash that took this thread's last item, and its device: a run of
// items from one folder checks the trash's folders once. A failure in it
// checks them all again.
struct FileOpsLastTrash {
    bool valid = false;
    dev_t device{};
    std::string home;  // the home trash it was chosen beside
    FileOpsTrash trash;
};
thread_local FileOpsLastTrash fileOpsLastTrash;

bool FileOpsInsideTrash(const FileOpsTrash& trash, const std::string& path) {
    return path == trash.root || path.rfind(trash.root + "/", 0) == 0;
}

}  // namespace

int CopyItem(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) return EINVAL;
    if (FileOpsExists(target)) return EEXIST;
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) return errno;
    const int failure = FileOpsCopyTree(source, target);
    // What the failed copy made goes; the target did not exist before.
    if (failure != 0 && failure != EEXIST) (void)DestroyItem(target);
    return failure;
}

int MoveItem(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) return EINVAL;
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) return errno;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int failure = errno;
    if (failure == EINVAL || failure == ENOSYS) {
        // A file system without the no-replace flag: test, then rename.
        if (FileOpsExists(target)) return EEXIST;
        if (::rename(source.c_str(), target.c_str()) == 0) return 0;
        failure = errno;
    }
    if (failure != EXDEV) return failure;
    if (const int copied = CopyItem(source, target); copied != 0) return copied;
    return DestroyItem(source);
}

int LinkItem(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) return EINVAL;
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) return errno;
    return ::symlink(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

int DestroyItem(const std::string& path) {
    if (path.empty()) return EINVAL;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ::unlink(path.c_str()) == 0 ? 0 : errno;
    const int failure = ::nftw(path.c_str(), &FileOpsRemoveEntry, 32, FTW_DEPTH | FTW_PHYS);
    return failure == 0 ? 0 : (failure > 0 ? failure : FileOpsErrno());
}

int DuplicateItem(const std::string& given, std::string* copyPath) {
    const std::string path = FileOpsTrimmed(given);
    struct stat info {};
    if (path.empty()) return EINVAL;
    if (::lstat(path.c_str(), &info) != 0) return errno;
    const std::string folder = FileOpsParent(path);
    const std::string name = FileOpsName(path);
    // The extension stays at the end; a leading dot names no extension.
    const size_t dot = S_ISDIR(info.st_mode) ? std::string::npos : name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    for (int number = 1; number < 100000; ++number) {
        const std::string suffix = number == 1 ? " copy" : " copy " + std::to_string(number);
        const std::string target = (folder == "/" ? "" : folder) + "/" + stem + suffix + extension;
        const int failure = CopyItem(path, target);
        if (failure == EEXIST) continue;
        if (failure == 0 && copyPath != nullptr) *copyPath = target;
        return failure;
    }
    return EEXIST;
}

int RecycleItem(const std::string& given, std::string* trashedPath) {
    const std::string path = FileOpsTrimmed(given);
    if (path.empty() || path[0] != '/') return EINVAL;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno;
    const std::string home = FileOpsHomeTrash();
    FileOpsLastTrash& last = fileOpsLastTrash;
    if (last.valid && last.device == info.st_dev && last.home == home && !FileOpsInsideTrash(last.trash, path)) {
        if (FileOpsTrashInto(last.trash, path, trashedPath) == 0) return 0;
    }
    last.valid = false;
    int failure = ENOENT;
    // Answers whether one of the trashes settled the matter.
    auto tryTrashes = [&](const std::vector<FileOpsTrash>& trashes) {
        for (const FileOpsTrash& trash : trashes) {
            // Never the trash itself, nor anything inside it.
            if (FileOpsInsideTrash(trash, path)) {
                failure = EINVAL;
                return true;
            }
            if (!FileOpsTrashUsable(trash, info.st_dev)) {
                failure = EXDEV;
                continue;
            }
            failure = FileOpsTrashInto(trash, path, trashedPath);
            if (failure == 0) last = {true, info.st_dev, home, trash};
            if (failure == 0 || failure == ENOENT) return true;
        }
        return false;
    };
    // The device's own trashes are looked for only when the home trash fails.
    if (tryTrashes(FileOpsHomeTrashOn(info.st_dev)) || tryTrashes(FileOpsDeviceTrashes(path, info.st_dev))) {
        return failure;
    }
    return failure == ENOENT ? EXDEV : failure;
}

}  // namespace platform::gnustep::gui::files
