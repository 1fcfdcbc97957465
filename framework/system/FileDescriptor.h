// Owned POSIX file descriptors, opening without waiting, and the replacement
// write that the framework's streams use: a file that replaces another is
// written beside it under a temporary name and moved over it only once it is
// complete, so that a failed write never leaves a truncated file in place of
// the old one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace framework {

// Which files a stream takes at a name. Any: whatever is there (a link is
// followed), a FIFO or a device included, which is then read or written as
// the system reads and writes it. RegularFiles: a regular file, or a link to
// one; anything else (a FIFO, a device, a socket) is refused with EINVAL
// before it is opened, so that nothing waits and no byte moves.
enum class FileKinds { Any, RegularFiles };

}  // namespace framework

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

// Opens path with flags (O_RDONLY, O_WRONLY or O_RDWR, and O_CREAT, O_APPEND
// as wanted; mode for a file made) without ever waiting in open()
// (framework/core/SystemCalls.h's OpenAtOnce, after the checks below): a FIFO
// without a peer opens at once for reading, and gives ENXIO at once for
// writing; a terminal or a modem line waits for no carrier and does not
// become the process's controlling terminal. The descriptor is made blocking
// again for the reads and writes that follow. st receives the opened file's
// status. 0, or the error number: a folder is EISDIR, and what kinds refuses
// is EINVAL (looked at before the open, and again on the opened file, should
// the name have been replaced in between). An open for writing follows the
// links at the end of path by the rule of framework/core/Links.h (EACCES for
// one that may not be followed), whatever the system's fs.protected_symlinks.
int OpenWithoutWaiting(const std::string& path, int flags, FileKinds kinds, FileDescriptor& out, struct stat& st,
                       mode_t mode = 0666) noexcept;

// Writes every byte (retrying short writes and interruptions); 0 or errno.
// A reader that went away is EPIPE, never a SIGPIPE that ends the process.
int WriteAll(int fd, const char* data, size_t size) noexcept;
int WriteAllAt(int fd, const char* data, size_t size, off_t offset) noexcept;
// Reads up to size bytes (retrying interruptions); the count, 0 at the end,
// -1 with errno set on failure.
ssize_t ReadSome(int fd, char* data, size_t size) noexcept;
ssize_t ReadSomeAt(int fd, char* data, size_t size, off_t offset) noexcept;

// The system's text for an error number.
std::string ErrorText(int error);

// Opens a new file of no name in folder, for reading and writing by this
// process's user alone (O_TMPFILE, or where the file system has none, a
// file made and unlinked at once): it goes with its last descriptor, so that
// nothing of it can be left behind. 0 or the error number.
int OpenUnnamed(const std::string& folder, FileDescriptor& out);

// The path with every link on it resolved, as realpath does (each component
// must exist): 0, EACCES for a link on the way that may not be followed
// (framework/core/Links.h), or
// the error that stopped the walk.
int ResolvePath(const std::string& path, std::string& resolved);

// The replacement write: new content for a file that takes the place of the
// old content only once it is complete. Open decides the road, once:
//
// - Rename: a regular file (or a missing one) in a folder where this process
//   may replace it. The content goes to a temporary file beside the target
//   (".name.XXXXXXXX.tmp") with the target's permissions (and owner, where the
//   process may give it away); Commit copies the target's extended
//   attributes to it, makes it durable and renames it over the target.
// - InPlace: a regular file that this process may write but not replace,
//   since its folder is read-only to it, is sticky and neither the file nor
//   the folder is the writer's, or forbids renames (append-only or
//   immutable). The content goes to a private file of no name in the
//   temporary folder; Commit reserves the room the new content needs in the
//   target, then overwrites and cuts the target, keeping its inode, owner,
//   permissions and extended attributes. The target is touched only once the
//   content is complete.
// - Node: a FIFO or a device, when the caller takes any kind of file. It is
//   written through, in place: there is no old content to keep, and renaming
//   over a node would destroy it. A FIFO without a reader, or a socket, cannot
//   be opened (ENXIO); a write to a FIFO whose reader does not read waits as
//   the system's write does. With FileKinds::RegularFiles a node is refused
//   (EINVAL) and left untouched.
//
// A symbolic link as the target is followed (FollowLinks): what it names is
// replaced, the link stays; a link that may not be followed is EACCES, and
// nothing is written. Should a rename that was allowed at Open fail at Commit after
// all, the content is copied in place instead when a file is there (with no
// file there the name stays free). In place, the old content is first copied
// into a private file of no name beside the new one; should a call fail
// once the target was touched, the old content is put back. Only when that
// fails too is the target left as it is, and both contents are given names
// (".name.XXXXXXXX.tmp" and ".old", readable by the writer alone) that the
// exception gives (KeptContent: the new one): written text is never lost.
// Every other failure removes what the write made, and a file of no name
// cannot stay behind. An interrupted call (EINTR) is made again and a short
// count goes on: neither is a failure.
class ReplacementFile {
public:
    enum class Road { Rename, InPlace, Node };

    ReplacementFile() noexcept = default;
    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&& other) noexcept;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Discards the temporary file unless it was committed.
    ~ReplacementFile();

    // Decides the road and opens the descriptor the content goes to (for
    // Rename and InPlace a temporary file, read-write). 0 on success, else the
    // error number: the target is a folder (EISDIR), its folder is missing
    // (ENOENT), it may not be written or made, or it is reached through a
    // link that may not be followed (EACCES, EPERM, EROFS), a FIFO
    // has no reader or the target is a socket (ENXIO), it is a node that
    // kinds refuses (EINVAL).
    int Open(std::string_view targetPath, FileKinds kinds = FileKinds::Any);

    int Fd() const noexcept { return fd_.Get(); }
    bool IsOpen() const noexcept { return static_cast<bool>(fd_); }
    Road RoadTaken() const noexcept { return road_; }
    const std::string& TargetPath() const noexcept { return target_; }

    // Puts the written content in the target's place (see above). Raises
    // IOException when that fails; the target is then left as it was, or
    // the exception names the file that holds the new content. A node that
    // took the target's name after Open is not replaced (EINVAL).
    void Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Discard() noexcept;
    // After a Commit that failed once the target was touched and could not
    // be put back: the file that keeps the new content; "" otherwise.
    const std::string& KeptContent() const noexcept { return kept_; }

private:
    int OpenTemporary(const std::string& folder, mode_t mode);
    void CommitRename();
    void CommitInPlace();
    // Copies the target's content (target, open for writing) to a file of
    // no name in KeepFolder; 0 with backup open, 0 with none when the target
    // may not be read, or the error number.
    int TakeBackup(int target, FileDescriptor& backup);
    // Where the contents of a failed write in place get their names.
    std::string KeepFolder() const;
    // Copies the new content over target's (see above); returns once it is in
    // place, else raises IOException. renameError: the refused rename that
    // led here, or 0.
    void ReplaceInPlace(int target, int renameError);
    // Names the new content and the copy of the old one (oldCopy, or -1)
    // and raises IOException with their names.
    [[noreturn]] void FailKeepingContent(int error, int oldCopy);

    FileDescriptor fd_;
    // InPlace: the target, opened for writing at Open.
    FileDescriptor targetFd_;
    // The temporary file's name: Rename; InPlace has a file of no name in
    // keepIn_.
    std::string temp_;
    std::string target_;
    std::string kept_;
    std::string keepIn_;
    Road road_ = Road::Rename;
};

}  // namespace framework::detail
