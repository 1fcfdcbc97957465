#include "framework/system/FileDescriptor.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/core/Links.h"
#include "framework/core/SystemCalls.h"
#include "framework/system/FolderItem.h"

namespace framework::detail {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() { Close(); }

int FileDescriptor::Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int FileDescriptor::Close() noexcept {
    if (fd_ < 0) return 0;
    // Linux releases the descriptor even when close reports an error, so it
    // is never retried. An interrupted close has released it too, and what
    // was written had reached the system: no failure.
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || errno == EINTR ? 0 : errno;
}

namespace {

// Holds SIGPIPE back from the calling thread while it writes, so that a pipe
// or FIFO whose reader went away gives EPIPE instead of ending the process;
// the signal that the failed write raised is taken back.
class SigpipeHeld {
public:
    SigpipeHeld() noexcept {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
        sigset_t pending;
        ::sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHeld() {
        if (raised_ && !pendingBefore_) {
            const timespec none{};
            ::sigtimedwait(&pipe_, nullptr, &none);
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;
    void Raised() noexcept { raised_ = true; }

private:
    sigset_t pipe_{};
    sigset_t old_{};
    bool pendingBefore_ = false;
    bool raised_ = false;
};

}  // namespace

int OpenWithoutWaiting(const std::string& path, int flags, FileKinds kinds, FileDescriptor& out, struct stat& st,
                       mode_t mode) noexcept {
    std::string target;
    try {
        target = path;
        if ((flags & (O_WRONLY | O_RDWR)) != 0 && (flags & O_NOFOLLOW) == 0) {
            // The kernel would follow another user's link in a shared folder
            // where its own protection is off.
            if (const int error = FollowLinks(target); error != 0) return error;
            flags |= O_NOFOLLOW;
        }
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    // A node is refused by its name first: opening one can have effects of
    // its own (a FIFO's writer is let through, a tape rewinds).
    if (kinds == FileKinds::RegularFiles && ::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    FileDescriptor fd(OpenAtOnce(target.c_str(), flags, mode, st, kinds == FileKinds::RegularFiles));
    if (!fd) return errno;
    out = std::move(fd);
    return 0;
}

int WriteAll(int fd, const char* data, size_t size) noexcept {
    SigpipeHeld held;
    const int error = WriteFully(fd, data, size);
    if (error == EPIPE) held.Raised();
    return error;
}

int WriteAllAt(int fd, const char* data, size_t size, off_t offset) noexcept {
    return WriteFully(fd, data, size, offset);
}

ssize_t ReadSome(int fd, char* data, size_t size) noexcept {
    return Uninterrupted([&] { return ::read(fd, data, size); });
}

ssize_t ReadSomeAt(int fd, char* data, size_t size, off_t offset) noexcept {
    return Uninterrupted([&] { return ::pread(fd, data, size, offset); });
}

int ResolvePath(const std::string& path, std::string& resolved) {
    // The components still to walk, the next one last; `real` has no link
    // on it ("" is the root).
    std::vector<std::string> pending;
    const auto push = [&pending](const std::string& text) {
        std::vector<std::string> parts;
        for (size_t at = 0; at <= text.size();) {
            size_t slash = text.find('/', at);
            if (slash == std::string::npos) slash = text.size();
            if (slash > at) parts.push_back(text.substr(at, slash - at));
            at = slash + 1;
        }
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    std::string real;
    if (path.empty() || path.front() != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) == nullptr) return errno;
        real = here == std::string("/") ? "" : here;
    }
    push(path);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            real = real.substr(0, real.empty() ? 0 : real.rfind('/'));
            continue;
        }
        const std::string next = real + "/" + name;
        struct stat st{};
        if (::lstat(next.c_str(), &st) != 0) return errno;
        if (!S_ISLNK(st.st_mode)) {
            if (!pending.empty() && !S_ISDIR(st.st_mode)) return ENOTDIR;
            real = next;
            continue;
        }
        if (++links > kMostLinks) return ELOOP;
        if (!MayFollowLink(st, real.empty() ? "/" : real)) return EACCES;
        std::string target;
        if (const int error = ReadLinkText(next, target); error != 0) return error;
        if (!target.empty() && target.front() == '/') real.clear();
        push(target);
    }
    resolved = real.empty() ? "/" : real;
    return 0;
}

std::string ErrorText(int error) {
    char buffer[256];
    // The GNU form returns the text, which need not be in the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

namespace {

std::string RandomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string suffix(8, 'x');
    for (char& c : suffix) c = kChars[generator() % (sizeof kChars - 1)];
    return suffix;
}

// ".name.XXXXXXXX<suffix>" in folder, the name cut to keep within the file
// system's limit.
std::string HiddenPath(const std::string& folder, const std::string& name, const char* suffix) {
    return folder + "/." + name.substr(0, 200) + "." + RandomSuffix() + suffix;
}

// Makes a new file, for reading and writing, at the path that pathFor()
// answers, a new one for each try (it holds a random part): never over an
// existing file. 0 with the descriptor and the path, or the error number.
template <class PathFor>
int MakeNewFile(PathFor pathFor, mode_t mode, FileDescriptor& out, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = pathFor();
        FileDescriptor fd(
            Uninterrupted([&] { return ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode); }));
        if (fd) {
            out = std::move(fd);
            path = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

bool HasCapability(int capability) noexcept {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// The append-only and immutable marks (chattr +a, +i) of a file or folder.
bool ForbidsRenames(const std::string& path) noexcept {
    struct statx sx{};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &sx) != 0) return false;
    return (sx.stx_attributes & sx.stx_attributes_mask & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
}

// Whether this process may rename a file over the existing target: the
// kernel's rules for removing a name from a folder.
bool MayReplace(const std::string& target, const struct stat& file, const std::string& folder) {
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    struct stat dir{};
    if (::stat(folder.c_str(), &dir) != 0) return false;
    const uid_t me = ::geteuid();
    // In a sticky folder only the file's owner, the folder's owner or a
    // process with CAP_FOWNER may remove the name.
    if ((dir.st_mode & S_ISVTX) != 0 && me != file.st_uid && me != dir.st_uid && !HasCapability(CAP_FOWNER)) {
        return false;
    }
    return !ForbidsRenames(target) && !ForbidsRenames(folder);
}

// Copies the extended attributes of the file at path to fd, where the system
// allows; the file's capabilities, which a write through the file would
// clear, are not carried over.
void CopyExtendedAttributes(const std::string& path, int fd) {
    const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return;
    std::string names(static_cast<size_t>(size), '\0');
    const ssize_t n = ::listxattr(path.c_str(), names.data(), names.size());
    if (n <= 0) return;
    names.resize(static_cast<size_t>(n));
    std::string value;
    for (size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name.empty() || name == "security.capability") continue;
        const ssize_t length = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (length < 0) continue;
        value.resize(static_cast<size_t>(length));
        const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0) continue;
        // An attribute the system refuses here (a security label, say) is
        // left to the system's default, as for any new file.
        ::fsetxattr(fd, name.c_str(), value.data(), static_cast<size_t>(got), 0);
    }
}

}  // namespace

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : fd_(std::move(other.fd_)), targetFd_(std::move(other.targetFd_)), temp_(std::move(other.temp_)),
      target_(std::move(other.target_)), kept_(std::move(other.kept_)), keepIn_(std::move(other.keepIn_)),
      road_(other.road_) {
    other.temp_.clear();
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
    if (this != &other) {
        Discard();
        fd_ = std::move(other.fd_);
        targetFd_ = std::move(other.targetFd_);
        temp_ = std::move(other.temp_);
        target_ = std::move(other.target_);
        kept_ = std::move(other.kept_);
        keepIn_ = std::move(other.keepIn_);
        road_ = other.road_;
        other.temp_.clear();
    }
    return *this;
}

ReplacementFile::~ReplacementFile() { Discard(); }

int ReplacementFile::OpenTemporary(const std::string& folder, mode_t mode) {
    const std::string name = target_.substr(target_.rfind('/') + 1);
    return MakeNewFile([&] { return HiddenPath(folder, name, ".tmp"); }, mode, fd_, temp_);
}

int ReplacementFile::Open(std::string_view targetPath, FileKinds kinds) {
    Discard();
    kept_.clear();
    keepIn_.clear();
    std::string target(targetPath);
    if (const int rc = FollowLinks(target); rc != 0) return rc;
    target_ = target;

    struct stat old{};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists && S_ISDIR(old.st_mode)) return EISDIR;

    if (exists && !S_ISREG(old.st_mode)) {
        if (kinds == FileKinds::RegularFiles) return EINVAL;
        // Not waiting for a FIFO's reader: without one, ENXIO at once.
        struct stat node{};
        if (const int rc = OpenWithoutWaiting(target, O_WRONLY | O_NOFOLLOW, FileKinds::Any, fd_, node); rc != 0) {
            return rc;
        }
        road_ = Road::Node;
        return 0;
    }

    const std::string folder = FolderOf(target);
    if (exists) {
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
        int rc = MayReplace(target, old, folder) ? OpenTemporary(folder, 0600) : EACCES;
        if (rc == 0) {
            road_ = Road::Rename;
            // The new file takes the place of the old one, with its permissions.
            if (::fchown(fd_.Get(), old.st_uid, old.st_gid) != 0) {
                // Only a privileged process may give a file away; the new file
                // then belongs to the writer, as any new file would.
            }
            if (::fchmod(fd_.Get(), old.st_mode & 07777) != 0) {
                const int error = errno;
                Discard();
                return error;
            }
            return 0;
        }
        if (rc != EACCES && rc != EPERM && rc != EROFS) return rc;
        // Written in place, from a complete copy kept elsewhere. (Should a
        // node have taken the name since it was looked at, it is refused.)
        FileDescriptor file;
        struct stat opened{};
        // The links were followed above: one that took the name since is not.
        const int error = OpenWithoutWaiting(target, O_WRONLY | O_NOFOLLOW, FileKinds::RegularFiles, file, opened);
        if (error != 0) return error;
        road_ = Road::InPlace;
        // The new content goes to a file of no name in the temporary folder
        // (a TMPDIR this process may not use: the system's own), which gets
        // one only should it have to be kept.
        keepIn_ = SpecialFolder::Temporary()->Path();
        rc = OpenUnnamed(keepIn_, fd_);
        if (rc != 0 && keepIn_ != "/tmp") {
            keepIn_ = "/tmp";
            rc = OpenUnnamed(keepIn_, fd_);
        }
        if (rc != 0) return rc;
        targetFd_ = std::move(file);
        return 0;
    }
    road_ = Road::Rename;
    return OpenTemporary(folder, 0666);
}

namespace {

// Copies the whole content of `from` over the content of `to` and cuts `to`
// there, durably; 0 or the error number, and whether `to` was touched.
int CopyContent(int from, int to, bool& touched) noexcept {
    struct stat st{};
    if (::fstat(from, &st) != 0) return errno;
    const auto size = static_cast<off_t>(st.st_size);
    // Room first, without changing the file: a full disk then fails before
    // any of the old content is overwritten.
    if (size > 0 && Uninterrupted([&] { return ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size); }) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return errno;
    }
    std::string buffer;
    try {
        buffer.resize(static_cast<size_t>(std::min<off_t>(size, 1 << 20)));
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    touched = true;
    for (off_t at = 0; at < size;) {
        const ssize_t n = ReadSomeAt(from, buffer.data(), buffer.size(), at);
        if (n < 0) return errno;
        if (n == 0) return EIO;  // the source shrank
        if (const int error = WriteFully(to, buffer.data(), static_cast<size_t>(n), at); error != 0) return error;
        at += n;
    }
    if (Uninterrupted([&] { return ::ftruncate(to, size); }) != 0) return errno;
    if (Uninterrupted([&] { return ::fsync(to); }) != 0) return errno;
    return 0;
}

// Copies the content of `from` to the file `to` at its position; 0 or the
// error number.
int CopyStream(int from, int to) noexcept {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ReadSome(from, buffer, sizeof buffer);
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (const int error = WriteFully(to, buffer, static_cast<size_t>(n)); error != 0) return error;
    }
}

bool SameFile(int a, int b) noexcept {
    struct stat first{};
    struct stat second{};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Gives the file of no name `fd` the name ".name.XXXXXXXX<suffix>" in
// folder, for this process's user alone; 0 with its path, or the error
// number. A file made with O_TMPFILE is linked as it is; another (a file
// system without O_TMPFILE) is copied into a new file.
int GiveName(int fd, const std::string& folder, const std::string& name, const char* suffix, std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const auto pathFor = [&] { return HiddenPath(folder, name, suffix); };
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = pathFor();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != EEXIST) break;
    }
    FileDescriptor made;
    if (const int error = MakeNewFile(pathFor, 0600, made, path); error != 0) return error;
    bool touched = false;
    if (const int error = CopyContent(fd, made.Get(), touched); error != 0) {
        Uninterrupted([&] { return ::unlink(path.c_str()); });
        return error;
    }
    return 0;
}

}  // namespace

int OpenUnnamed(const std::string& folder, FileDescriptor& out) {
    FileDescriptor fd(
        Uninterrupted([&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); }));
    if (!fd) {
        // No O_TMPFILE here: a file made and unlinked at once.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
        std::string path;
        if (const int error = MakeNewFile([&] { return folder + "/." + RandomSuffix() + ".tmp"; }, 0600, fd, path);
            error != 0) {
            return error;
        }
        if (Uninterrupted([&] { return ::unlink(path.c_str()); }) != 0) return errno;
    }
    out = std::move(fd);
    return 0;
}

int ReplacementFile::TakeBackup(int target, FileDescriptor& backup) {
    // The old content, read through a descriptor of its own: the target's is
    // for writing only. A file this process may write but not read cannot
    // be kept; it is written without a copy, as before.
    FileDescriptor old(
        Uninterrupted([&] { return ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (!old) return errno == EACCES || errno == EPERM ? 0 : errno;
    if (!SameFile(old.Get(), target)) return EINVAL;  // another file took the name
    FileDescriptor made;
    if (const int error = OpenUnnamed(KeepFolder(), made); error != 0) return error;
    if (const int error = CopyStream(old.Get(), made.Get()); error != 0) return error;
    backup = std::move(made);
    return 0;
}

std::string ReplacementFile::KeepFolder() const { return keepIn_.empty() ? FolderOf(temp_) : keepIn_; }

void ReplacementFile::ReplaceInPlace(int target, int renameError) {
    // The old content is copied aside first, into a file of no name: should
    // a call fail once the target was touched, it is put back, and only when
    // that fails too is the target left torn, with both contents kept and
    // named. Nothing of the copy can be left behind otherwise.
    FileDescriptor backup;
    if (const int error = TakeBackup(target, backup); error != 0) {
        Discard();
        throw IOException("The file \"" + target_ + "\" could not be written: " + ErrorText(error), error);
    }
    bool touched = false;
    const int error = CopyContent(fd_.Get(), target, touched);
    if (error == 0) {
        Discard();
        return;
    }
    bool restored = !touched;
    if (touched && backup) {
        bool touchedAgain = false;
        restored = CopyContent(backup.Get(), target, touchedAgain) == 0;
    }
    if (restored) {
        Discard();
        const int reported = renameError != 0 && !touched ? renameError : error;
        throw IOException("The file \"" + target_ + "\" could not be " + (renameError != 0 ? "replaced" : "written") +
                              ": " + ErrorText(reported),
                          reported);
    }
    FailKeepingContent(error, backup.Get());
}

void ReplacementFile::FailKeepingContent(int error, int oldCopy) {
    const std::string name = target_.substr(target_.rfind('/') + 1);
    int keepError = 0;
    if (!temp_.empty()) {
        kept_ = std::move(temp_);  // named already: kept, not discarded
        temp_.clear();
    } else {
        keepError = GiveName(fd_.Get(), keepIn_, name, ".tmp", kept_);
        if (keepError != 0) kept_.clear();
    }
    std::string old;
    if (oldCopy >= 0 && GiveName(oldCopy, KeepFolder(), name, ".old", old) != 0) old.clear();
    fd_.Close();
    targetFd_.Close();
    std::string message = "The file \"" + target_ + "\" could not be written in place: " + ErrorText(error);
    if (!kept_.empty()) {
        message += "; its new content is kept in \"" + kept_ + "\"";
    } else {
        message += "; its new content could not be kept either: " + ErrorText(keepError);
    }
    if (!old.empty()) message += ", and its old content in \"" + old + "\"";
    throw IOException(message, error);
}

void ReplacementFile::Commit() {
    if (!fd_) throw IOException("The file \"" + target_ + "\" is not open for writing");
    switch (road_) {
        case Road::Node: {
            if (const int error = fd_.Close(); error != 0) {
                throw IOException("The file \"" + target_ + "\" could not be written: " + ErrorText(error), error);
            }
            return;
        }
        case Road::InPlace:
            CommitInPlace();
            return;
        case Road::Rename:
            CommitRename();
            return;
    }
}

namespace {

// Renames, once more after an interruption; a rename that was done although
// it answered EINTR (a file system on the network) is found done.
int RenameOver(const std::string& from, const std::string& to) noexcept {
    for (bool retried = false;; retried = true) {
        if (::rename(from.c_str(), to.c_str()) == 0) return 0;
        const int error = errno;
        if (error == EINTR) continue;
        struct stat st{};
        if (retried && error == ENOENT && ::lstat(from.c_str(), &st) != 0 && errno == ENOENT &&
            ::lstat(to.c_str(), &st) == 0) {
            return 0;
        }
        return error;
    }
}

}  // namespace

void ReplacementFile::CommitRename() {
    int error = Uninterrupted([&] { return ::fsync(fd_.Get()); }) == 0 ? 0 : errno;
    if (error == 0) CopyExtendedAttributes(target_, fd_.Get());
    if (const int closeError = fd_.Close(); error == 0) error = closeError;
    // A FIFO or a device that took the name meanwhile is never renamed over.
    struct stat now{};
    const bool exists = ::stat(target_.c_str(), &now) == 0;
    if (error == 0 && exists && !S_ISREG(now.st_mode) && !S_ISDIR(now.st_mode)) error = EINVAL;
    if (error != 0) {
        // The content may be incomplete: the old file stays.
        const std::string target = target_;
        Discard();
        throw IOException("The file \"" + target + "\" could not be written: " + ErrorText(error), error);
    }
    const int renameError = RenameOver(temp_, target_);
    if (renameError == 0) {
        temp_.clear();
        // Make the new name durable too; a folder that cannot be synchronised
        // still holds the complete file.
        FileDescriptor folder(Uninterrupted(
            [&] { return ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (folder) Uninterrupted([&] { return ::fsync(folder.Get()); });
        return;
    }
    // Allowed when the stream was made, refused now (the folder or the file
    // changed meanwhile, or the file system failed): the complete content
    // goes over an existing file in place instead. With no file there, the
    // name stays free and the temporary file goes.
    if (exists && S_ISREG(now.st_mode)) {
        fd_ = FileDescriptor(Uninterrupted([&] { return ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC); }));
        FileDescriptor file;
        struct stat opened{};
        if (fd_ && OpenWithoutWaiting(target_, O_WRONLY | O_NOFOLLOW, FileKinds::RegularFiles, file, opened) == 0) {
            ReplaceInPlace(file.Get(), renameError);
            return;
        }
    }
    const std::string target = target_;
    Discard();
    throw IOException("The file \"" + target + "\" could not be written: " + ErrorText(renameError), renameError);
}

void ReplacementFile::CommitInPlace() {
    // Written and made durable by then: an error of the close says nothing
    // more.
    const FileDescriptor target = std::move(targetFd_);
    ReplaceInPlace(target.Get(), 0);
}

void ReplacementFile::Discard() noexcept {
    fd_.Close();
    targetFd_.Close();
    if (!temp_.empty()) {
        Uninterrupted([&] { return ::unlink(temp_.c_str()); });
        temp_.clear();
    }
}

}  // namespace framework::detail
