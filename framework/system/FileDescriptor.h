// Owned POSIX file descriptors and the replacement write that the framework's
// streams use: a file that replaces another is written beside it under a
// temporary name and moved over it only once it is complete, so that a failed
// write never leaves a truncated file in place of the old one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace framework::detail {

class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int Get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int Release() noexcept;
    // Closes the descriptor; the system's error number, or 0.
    int Close() noexcept;

private:
    int fd_ = -1;
};

// Writes every byte (retrying short writes and interruptions); 0 or errno.
int WriteAll(int fd, const char* data, size_t size) noexcept;
int WriteAllAt(int fd, const char* data, size_t size, off_t offset) noexcept;
// Reads up to size bytes (retrying interruptions); the count, 0 at the end,
// -1 with errno set on failure.
ssize_t ReadSome(int fd, char* data, size_t size) noexcept;
ssize_t ReadSomeAt(int fd, char* data, size_t size, off_t offset) noexcept;

// The system's text for an error number.
std::string ErrorText(int error);

// A file that is written under a temporary name in the target's folder and
// moved over the target by Commit. The target's permissions (and owner, where
// the process may set it) carry over to the new file. A symbolic link as the
// target is followed: the file it names is replaced, the link stays.
class ReplacementFile {
public:
    ReplacementFile() noexcept = default;
    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&& other) noexcept;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Discards the temporary file unless it was committed.
    ~ReplacementFile();

    // Opens a new temporary file for the target, read-write. 0 on success,
    // else the error number: the target is a folder (EISDIR), its folder is
    // missing (ENOENT) or may not be written (EACCES), the target may not be
    // written (EACCES).
    int Open(std::string_view targetPath);

    int Fd() const noexcept { return fd_.Get(); }
    bool IsOpen() const noexcept { return static_cast<bool>(fd_); }
    const std::string& TargetPath() const noexcept { return target_; }

    // Makes the written data durable and moves it over the target. Raises
    // IOException when that fails; the temporary file is then removed and
    // the target is left as it was.
    void Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Discard() noexcept;

private:
    FileDescriptor fd_;
    std::string temp_;
    std::string target_;
};

}  // namespace framework::detail
