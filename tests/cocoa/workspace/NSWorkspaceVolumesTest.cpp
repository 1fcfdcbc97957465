// File systems and volumes: what holds a path (findmnt as the oracle of its
// type), and, as root, a loop-mounted volume under /media unmounted through
// the workspace (refused while busy or when not given its root).
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cocoa/system/NSError.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/workspace/NSWorkspace.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace fs = std::filesystem;
using Cocoa::NSWorkspace;
using framework::FolderItem;
using framework::Ref;
using framework::String;

namespace {

Ref<FolderItem> VolumeItem(const std::string& path) {
    return framework::GetFolderItem(path, framework::PathKind::Absolute);
}

Ref<Cocoa::NSURL> VolumeURL(const std::string& path) {
    return framework::New<Cocoa::NSURL>(
        platform::objc::Send<::id(::id)>(platform::objc::CachedClass<"NSURL">(), "fileURLWithPath:",
                                         platform::objc::MakeString(path).Get()),
        false);
}

std::string FindmntType(const std::string& path) {
    // `-T` looks up the file system that holds the path, so the path need not be a mount point
    // itself.
    const testsupport::ProgramResult found = testsupport::RunProgram({"/usr/bin/findmnt", "-n", "-o", "FSTYPE", "-T", path});
    // Mounts stacked on one point are listed bottom up: the last one shows.
    std::string type = found.out;
    while (!type.empty() && (type.back() == '\n' || type.back() == ' ')) type.pop_back();
    // With a single line the search finds nothing, and the largest index plus one wraps to 0,
    // which keeps the whole text. With stacked mounts, "overlay\next2" gives "ext2".
    return type.substr(type.find_last_of('\n') + 1);
}

bool MountedAt(const std::string& path) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    // Reads the device and the mount point, then the rest of the line so that the next round
    // starts on a new one. The comparison is literal, and the kernel writes blanks as escapes, so
    // the path must not contain any.
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        if (point == path) return true;
    }
    return false;
}

// The starting values are chosen to be noticed: a system mount should answer false for `removable`
// and `unmountable`, so a flag that was never written stands out, as does the text "unset".
struct FileSystemAnswer {
    bool answered = false;
    bool removable = true, writable = false, unmountable = true;
    String description = "unset", type = "unset";
};

FileSystemAnswer AskFileSystem(const Ref<FolderItem>& file) {
    FileSystemAnswer a;
    a.answered = NSWorkspace::FileSystemInfo(file, a.removable, a.writable, a.unmountable, a.description, a.type);
    return a;
}

TEST(NSWorkspaceVolumes, FileSystemInformation) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    const std::string file = temp.Write("a.txt", "a");
    for (const std::string& path : {std::string("/"), file, std::string("/dev/shm")}) {
        // Not every system has /dev/shm, so a path that is missing is passed over.
        if (!fs::exists(path)) continue;
        SCOPED_TRACE(path);
        const FileSystemAnswer a = AskFileSystem(VolumeItem(path));
        ASSERT_TRUE(a.answered);
        EXPECT_EQ(a.type.ToUTF8(), FindmntType(path));
        // access() takes both permissions and a read-only mount into account, so it serves as the
        // oracle here.
        EXPECT_EQ(a.writable, ::access(path.c_str(), W_OK) == 0);
        // System mounts are no volumes.
        EXPECT_FALSE(a.unmountable);
        EXPECT_FALSE(a.removable);
        EXPECT_EQ(a.description, String("local"));
    }
    // Nothing there: NO, and the flags stay (the texts read as the
    // platform left them: none); a Nil file touches nothing.
    const FileSystemAnswer missing = AskFileSystem(VolumeItem(temp / "missing"));
    EXPECT_FALSE(missing.answered);
    EXPECT_TRUE(missing.removable);
    // These are the starting values of the struct, which a failed query has to leave alone.
    EXPECT_FALSE(missing.writable);
    EXPECT_EQ(missing.type, String(""));
    const FileSystemAnswer nil = AskFileSystem(nullptr);
    EXPECT_FALSE(nil.answered);
    // Here even the texts keep their starting value, unlike those for the missing file above.
    EXPECT_EQ(nil.type, String("unset"));
    // What is no volume is not unmounted.
    Ref<Cocoa::NSError> error;
    EXPECT_FALSE(NSWorkspace::UnmountAndEjectDevice(VolumeURL("/"), error));
    ASSERT_FALSE(error.IsNil());
    // The root file system is refused by rule with EINVAL, not by a failed attempt to unmount it.
    EXPECT_EQ(error->Code(), EINVAL);
    EXPECT_FALSE(NSWorkspace::UnmountAndEjectDevice(VolumeItem(temp / "missing")));
    EXPECT_FALSE(NSWorkspace::UnmountAndEjectDevice(Ref<FolderItem>()));
    EXPECT_TRUE(fs::exists(file));
}

// An ext2 image loop-mounted under /media while it lives.
class LoopVolume {
public:
    // Stops at the first step that fails and leaves `ready_` false, so the test can skip. The text
    // of the error is filled only by the mount step and stays empty when making the file system
    // failed.
    explicit LoopVolume(const testsupport::TempFolder& temp) : point_("/media/hostbind-volume-" + std::to_string(::getpid())) {
        const std::string image = temp / "volume.img";
        // Writing one byte at offset 4194303 makes a sparse file of 4 MiB. The temporary stream is
        // closed at the end of the statement, so the next program sees the full size.
        std::ofstream(image, std::ios::binary).seekp((4 << 20) - 1).put('\0');
        // `-F` makes it accept a plain file in place of a block device.
        const auto made = testsupport::RunProgram({"/usr/sbin/mke2fs", "-q", "-F", "-t", "ext2", "-L", "HBVOL", image});
        if (made.status != 0) return;
        fs::create_directories(point_);
        const auto mounted = testsupport::RunProgram({"/usr/bin/mount", "-o", "loop", image, point_});
        error_ = mounted.err;
        ready_ = mounted.status == 0;
    }
    // Still mounted only when the test did not unmount it. The lazy unmount works even while
    // something is in use, and it has to come first, because a mount point cannot be removed.
    ~LoopVolume() {
        if (MountedAt(point_)) ::umount2(point_.c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::remove(point_, ignored);
    }
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;
    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }
    const std::string& Point() const { return point_; }

private:
    std::string point_;
    std::string error_;
    bool ready_ = false;
};

TEST(NSWorkspaceVolumes, LoopVolumeUnderMediaIsUnmountedOnlyWhenFree) {
    // Mounting goes by the effective user, so that is the one asked for.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop volume needs root";
    if (!fs::is_directory("/media")) GTEST_SKIP() << "no /media folder";
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    // Declared after the temporary folder and so destroyed before it: the volume is unmounted
    // before its image file is deleted.
    const LoopVolume volume(temp);
    if (!volume.Ready()) GTEST_SKIP() << "no loop mount here: " << volume.Error();
    const std::string point = volume.Point();
    // Created after mounting, so this folder lies on the volume itself.
    fs::create_directories(point + "/inner");

    // Asked about a folder inside, the answer has to describe the volume that holds it.
    const FileSystemAnswer a = AskFileSystem(VolumeItem(point + "/inner"));
    ASSERT_TRUE(a.answered);
    EXPECT_EQ(a.type, String("ext2"));
    EXPECT_TRUE(a.writable);
    EXPECT_TRUE(a.unmountable);

    // Not its root, or busy: refused, and still mounted.
    Ref<Cocoa::NSError> error;
    EXPECT_FALSE(NSWorkspace::UnmountAndEjectDevice(VolumeURL(point + "/inner"), error));
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), EINVAL);
    {
        // An open descriptor on the volume is what keeps it busy. It is closed before the checks
        // that may leave the test early.
        const int held = ::open((point + "/inner").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        Ref<Cocoa::NSError> busy;
        EXPECT_FALSE(NSWorkspace::UnmountAndEjectDevice(VolumeURL(point), busy));
        ::close(held);
        ASSERT_FALSE(busy.IsNil());
        // The exact code is left open; what counts is that the refusal gives a reason.
        EXPECT_NE(busy->Code(), 0);
        EXPECT_TRUE(MountedAt(point));
    }
    // Free: unmounted; a success leaves the error variable as it was.
    Ref<Cocoa::NSError> kept = error;
    EXPECT_TRUE(NSWorkspace::UnmountAndEjectDevice(VolumeURL(point), kept));
    EXPECT_EQ(kept->id(), error->id());
    EXPECT_FALSE(MountedAt(point));
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
