#include "framework/system/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include "framework/core/Exceptions.h"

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
    // is never retried.
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
}

int WriteAll(int fd, const char* data, size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int WriteAllAt(int fd, const char* data, size_t size, off_t offset) noexcept {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return 0;
}

ssize_t ReadSome(int fd, char* data, size_t size) noexcept {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

ssize_t ReadSomeAt(int fd, char* data, size_t size, off_t offset) noexcept {
    for (;;) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n >= 0 || errno != EINTR) return n;
    }
}

std::string ErrorText(int error) {
    char buffer[256];
    // The GNU form returns the text, which need not be in the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file that writing to path reaches: links followed one step at a time
// (a dangling link names the file it points to).
int FollowLinks(std::string& path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        target.resize(static_cast<size_t>(n));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return ELOOP;
}

std::string RandomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string suffix(8, 'x');
    for (char& c : suffix) c = kChars[generator() % (sizeof kChars - 1)];
    return suffix;
}

}  // namespace

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : fd_(std::move(other.fd_)), temp_(std::move(other.temp_)), target_(std::move(other.target_)) {
    other.temp_.clear();
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
    if (this != &other) {
        Discard();
        fd_ = std::move(other.fd_);
        temp_ = std::move(other.temp_);
        target_ = std::move(other.target_);
        other.temp_.clear();
    }
    return *this;
}

ReplacementFile::~ReplacementFile() { Discard(); }

int ReplacementFile::Open(std::string_view targetPath) {
    Discard();
    std::string target(targetPath);
    if (const int rc = FollowLinks(target); rc != 0) return rc;

    struct stat old{};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode)) return EISDIR;
        if (::access(target.c_str(), W_OK) != 0) return errno;
    } else if (errno != ENOENT) {
        return errno;
    }

    const std::string folder = FolderOf(target);
    std::string name = target.substr(target.rfind('/') + 1);
    // Keep the temporary name within the file system's limit.
    if (name.size() > 200) name.resize(200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = folder + "/." + name + "." + RandomSuffix() + ".tmp";
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        fd_ = FileDescriptor(fd);
        temp_ = std::move(temp);
        target_ = std::move(target);
        if (exists) {
            // The new file takes the place of the old one, with its permissions.
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
                // Only a privileged process may give a file away; the new file
                // then belongs to the writer, as any new file would.
            }
            if (::fchmod(fd, old.st_mode & 07777) != 0) {
                const int error = errno;
                Discard();
                return error;
            }
        }
        return 0;
    }
    return EEXIST;
}

void ReplacementFile::Commit() {
    if (!fd_) throw IOException("The file \"" + target_ + "\" is not open for writing");
    int error = ::fsync(fd_.Get()) == 0 ? 0 : errno;
    if (const int closeError = fd_.Close(); error == 0) error = closeError;
    if (error == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) {
        const std::string target = target_;
        Discard();
        throw IOException("The file \"" + target + "\" could not be written: " + ErrorText(error), error);
    }
    temp_.clear();
    // Make the new name durable too; a folder that cannot be synchronised
    // still holds the complete file.
    FileDescriptor folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.Get());
}

void ReplacementFile::Discard() noexcept {
    fd_.Close();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace framework::detail
