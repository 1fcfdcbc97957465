// The workspace's file operations, types and file information on real
// files: results, the disk afterwards and the tags; the trash read back by
// trash-cli, types checked against gio (and file(1) where sniffed).
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cocoa/collections/NSArray.h"
#include "cocoa/system/NSError.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/system/Notifications.h"
#include "cocoa/text/NSString.h"
#include "cocoa/workspace/NSRunningApplication.h"
#include "cocoa/workspace/NSWorkspace.h"
#include "framework/core/Exceptions.h"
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

// The path is taken as absolute, so callers pass whole paths such as temp / "src"; the item need
// not exist, as the tests also pass missing ones.
Ref<FolderItem> Item(const std::string& path) { return framework::GetFolderItem(path, framework::PathKind::Absolute); }

// lstat looks at the link itself and not at what it points to. The links made by MakeItem dangle,
// so stat would call them missing although they are there.
bool Present(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A test's own trash: XDG_DATA_HOME points into its folder while it lives.
class OwnDataHome {
public:
    // The old value is copied into a string before setenv runs, because the pointer that getenv
    // returns may no longer hold once the variable is changed.
    explicit OwnDataHome(const std::string& path) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    // Puts back exactly what the constructor found: the old text, or no variable at all. Setting
    // an empty string in place of unsetting would leave the process with a variable that it did
    // not have before.
    ~OwnDataHome() {
        if (old_) {
            ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    // A copy would restore the variable a second time, and perhaps while another instance still
    // relies on its own value.
    OwnDataHome(const OwnDataHome&) = delete;
    OwnDataHome& operator=(const OwnDataHome&) = delete;

private:
    // Empty when the variable was not set at construction, which differs from being set to "".
    std::optional<std::string> old_;
};

// One item of each kind, named `name`, in `folder`.
enum class Kind { File, Folder, Link };

// Builds the item under temp, making `folder` first because create_symlink does not make missing
// parents. A file's text holds its name, so the items of two names never read alike.
void MakeItem(const testsupport::TempFolder& temp, const std::string& folder, const std::string& name, Kind kind) {
    const std::string path = temp / (folder + "/" + name);
    fs::create_directories(temp / folder);
    switch (kind) {
        case Kind::File:
            // Mode 0640, set just below, differs from the 0644 that a new file gets under the
            // common umask of 022, so a copy that drops the mode is noticed by ExpectSameItem.
            temp.Write(folder + "/" + name, "body of " + name);
            ::chmod(path.c_str(), 0640);
            break;
        case Kind::Folder:
            // The inner file makes the folder non-empty: copying, moving and removing it have to
            // go through its contents.
            temp.Write(folder + "/" + name + "/inner.txt", "inner");
            break;
        case Kind::Link:
            // The target is relative and never made, so an operation that follows the link in
            // place of handling the link itself has nothing to find.
            fs::create_symlink("elsewhere/target", path);
            break;
    }
}

// What "same" means depends on the kind: the link's text, the inner file's bytes, or for a plain
// file the bytes, the mode and the modification time. The modes and times of folders and links are
// not compared.
void ExpectSameItem(const std::string& a, const std::string& b, Kind kind) {
    if (kind == Kind::Link) {
        // Compares the stored target texts, which works for dangling links; opening either path
        // would fail.
        EXPECT_EQ(fs::read_symlink(a), fs::read_symlink(b));
        return;
    }
    if (kind == Kind::Folder) {
        EXPECT_EQ(testsupport::TempFolder::Read(a + "/inner.txt"), testsupport::TempFolder::Read(b + "/inner.txt"));
        return;
    }
    EXPECT_EQ(testsupport::TempFolder::Read(a), testsupport::TempFolder::Read(b));
    struct stat first {}, second {};
    // An ASSERT leaves only this helper, not the test that called it. It keeps the comparisons
    // below from reading a stat buffer that was never filled.
    ASSERT_EQ(::stat(a.c_str(), &first), 0);
    ASSERT_EQ(::stat(b.c_str(), &second), 0);
    EXPECT_EQ(first.st_mode, second.st_mode);
    EXPECT_EQ(first.st_mtim.tv_sec, second.st_mtim.tv_sec);
    // Compared to the nanosecond, so a copy that carries over whole seconds only does not pass.
    EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
}

// Each name strains something else: blanks, a line break, a percent sign (itself the escape
// character in a trash info file) and letters outside ASCII. "line\nbreak" is also the one name
// without an extension, which matters for duplicates.
const std::vector<std::string> kNames = {"plain.txt", "with blanks.txt", "line\nbreak", "100%.txt", "été ünï.txt"};
const std::vector<std::pair<Kind, const char*>> kKinds = {{Kind::File, "file"}, {Kind::Folder, "folder"},
                                                          {Kind::Link, "link"}};

// Three kinds times five names give fifteen rounds, each with a new folder and trash. Within a
// round the steps build on one another: the copy's target must be cleared before the link, the
// link removed before the move, and the moved item is the one recycled.
TEST(NSWorkspaceFiles, EachOperationOnEachKindOfItemAndName) {
    platform::objc::AutoreleasePool pool;
    for (const auto& [kind, kindName] : kKinds) {
        for (const std::string& name : kNames) {
            SCOPED_TRACE(std::string(kindName) + " \"" + name + "\"");
            testsupport::TempFolder temp;
            // Declared after `temp`, so it is destroyed first and the variable stops pointing into
            // the folder before the folder object goes. It also keeps the recycle step out of the
            // user's own trash.
            const OwnDataHome data(temp / "data");
            MakeItem(temp, "src", name, kind);
            fs::create_directories(temp / "dst");
            const std::string source = temp / ("src/" + name);
            const std::string target = temp / ("dst/" + name);
            // Starts at a value that is neither 0 nor a negated errno, so the check for 0 after
            // the copy proves that the call wrote the tag.
            int64_t tag = 99;

            // Copy: both stay, the same.
            ASSERT_TRUE(NSWorkspace::PerformFileOperation("copy", Item(temp / "src"), Item(temp / "dst"),
                                                          std::vector<String>{name}, tag));
            EXPECT_EQ(tag, 0);
            ExpectSameItem(source, target, kind);
            // A second copy onto the first is refused and leaves it alone.
            EXPECT_FALSE(NSWorkspace::PerformFileOperation("copy", Item(temp / "src"), Item(temp / "dst"),
                                                           std::vector<String>{name}, tag));
            // A failed operation reports its errno negated in the tag; here the target already
            // exists.
            EXPECT_EQ(tag, -EEXIST);
            // Without this the link step would meet the copy and be refused with EEXIST as well.
            fs::remove_all(target);

            // Duplicate, twice: "x copy.ext", then "x copy 2.ext".
            ASSERT_TRUE(NSWorkspace::PerformFileOperation("duplicate", Item(temp / "src"), nullptr,
                                                          std::vector<String>{name}, tag));
            ASSERT_TRUE(NSWorkspace::PerformFileOperation("duplicate", Item(temp / "src"), nullptr,
                                                          std::vector<String>{name}, tag));
            const fs::path named(name);
            // Only files and links have their names split. A file "plain.txt" gives "plain
            // copy.txt" and "plain copy 2.txt", while a folder of that name gives "plain.txt
            // copy"; "line\nbreak" has no extension, so the words go at its end for every kind.
            const bool extension = kind != Kind::Folder && named.has_extension();
            const std::string stem = extension ? named.stem().string() : name;
            const std::string ext = extension ? named.extension().string() : "";
            EXPECT_TRUE(Present(temp / ("src/" + stem + " copy" + ext)));
            EXPECT_TRUE(Present(temp / ("src/" + stem + " copy 2" + ext)));

            // Link: a symbolic link to the source.
            ASSERT_TRUE(NSWorkspace::PerformFileOperation("link", Item(temp / "src"), Item(temp / "dst"),
                                                          std::vector<String>{name}, tag));
            // The new link holds the full path of the source, even when the source is itself a
            // link: its text is not the "elsewhere/target" that the source holds.
            EXPECT_EQ(fs::read_symlink(target), fs::path(source));
            // Removes the link and not the source behind it, which the move below still needs.
            fs::remove(target);

            // Move: the source goes, the target comes.
            ASSERT_TRUE(NSWorkspace::PerformFileOperation("move", Item(temp / "src"), Item(temp / "dst"),
                                                          std::vector<String>{name}, tag));
            // The two duplicates stay in src after the move; the destroy step at the end uses the
            // first of them.
            EXPECT_FALSE(Present(source));
            EXPECT_TRUE(Present(target));

            // Recycle: into the trash, with its info file.
            ASSERT_TRUE(NSWorkspace::PerformFileOperation("recycle", Item(temp / "dst"), nullptr,
                                                          std::vector<String>{name}, tag));
            EXPECT_FALSE(Present(target));
            // The trashed file keeps its name as it is, line break and percent sign included; only
            // the info file next to it needs an escaped form of the path.
            EXPECT_TRUE(Present(temp / ("data/Trash/files/" + name)));
            EXPECT_TRUE(Present(temp / ("data/Trash/info/" + name + ".trashinfo")));

            // Destroy: gone.
            ASSERT_TRUE(NSWorkspace::PerformFileOperation("destroy", Item(temp / "src"), nullptr,
                                                          std::vector<String>{stem + " copy" + ext}, tag));
            // Destroy works on the first duplicate, since the original has by now been moved and
            // recycled. It differs from recycle in that it takes no trash into account here: the
            // name is simply gone from src.
            EXPECT_FALSE(Present(temp / ("src/" + stem + " copy" + ext)));
            EXPECT_EQ(tag, 0);
        }
    }
}

// Checks the spellings an operation may come in, the guards for missing arguments, and the
// operations that are refused. a.txt and b.txt in src have to outlast the whole test, because the
// later refusals are judged by a.txt still being there.
TEST(NSWorkspaceFiles, OperationsTakeTheValueOrTheConstantsName) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    temp.Write("src/a.txt", "a");
    temp.Write("src/b.txt", "b");
    fs::create_directories(temp / "dst");
    // Any value but 0 would do: the check after the copy then shows that the tag was written.
    int64_t tag = 5;
    // The constants' own text names the operation as well as GNUstep's value.
    EXPECT_EQ(NSWorkspace::NSWorkspaceCopyOperation()->StringValue(), String("NSWorkspaceCopyOperation"));
    // Passes the constant's own name as the operation, where the first test passes the short word
    // "copy".
    ASSERT_TRUE(NSWorkspace::PerformFileOperation(NSWorkspace::NSWorkspaceCopyOperation()->StringValue(),
                                                  Item(temp / "src"), Item(temp / "dst"),
                                                  std::vector<String>{"a.txt"}, tag));
    EXPECT_EQ(tag, 0);
    EXPECT_TRUE(Present(temp / "dst/a.txt"));
    // The named members use the platform's exported values.
    ASSERT_TRUE(NSWorkspace::PerformCopy(Item(temp / "src"), Item(temp / "dst"), std::vector<String>{"b.txt"}));
    // One call removes both names from dst: a.txt, copied by name above, and b.txt, copied by
    // PerformCopy. The originals in src are left.
    EXPECT_TRUE(NSWorkspace::PerformDestroy(Item(temp / "dst"), std::vector<String>{"a.txt", "b.txt"}));
    EXPECT_FALSE(Present(temp / "dst/a.txt"));
    EXPECT_FALSE(Present(temp / "dst/b.txt"));
    // The guards of the named members and the Nil list.
    EXPECT_FALSE(NSWorkspace::PerformCopy(Item(temp / "src"), nullptr, std::vector<String>{"a.txt"}));
    // The named members answer false for a list of std::nullopt, while PerformFileOperation, just
    // below, throws NilObjectException for the same list.
    EXPECT_FALSE(NSWorkspace::PerformMove(Item(temp / "src"), Item(temp / "dst"), std::nullopt));
    EXPECT_FALSE(NSWorkspace::PerformDestroy(Item(temp / "src"), std::nullopt));
    EXPECT_THROW(NSWorkspace::PerformFileOperation("copy", Item(temp / "src"), Item(temp / "dst"), std::nullopt, tag),
                 framework::NilObjectException);
    // Operations that are not carried out answer NO and touch nothing.
    for (const char* operation : {"compress", "decompress", "NSWorkspaceEncryptOperation", "decrypt", "fold"}) {
        SCOPED_TRACE(operation);
        // Reset in each round, so a negative tag has to come from this operation and not from the
        // one before.
        tag = 0;
        EXPECT_FALSE(NSWorkspace::PerformFileOperation(operation, Item(temp / "src"), Item(temp / "dst"),
                                                       std::vector<String>{"a.txt"}, tag));
        // Only the sign is checked, not which error it is: any negative tag counts as a refusal
        // here.
        EXPECT_LT(tag, 0);
        EXPECT_TRUE(Present(temp / "src/a.txt"));
    }
    // The name constant exists even though the operation it names is among those refused above.
    EXPECT_EQ(NSWorkspace::NSWorkspaceDecompressOperation(), String("NSWorkspaceDecompressOperation"));
}

// Each refusal is checked twice, by its result and by what is on disk afterwards. The texts "new
// a" and "old a" differ so that a target overwritten by a refused copy can be told from one left
// alone.
TEST(NSWorkspaceFiles, FailuresStopAndLeaveTheDiskAsItWas) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    const OwnDataHome data(temp / "data");
    temp.Write("src/a.txt", "new a");
    temp.Write("src/c.txt", "c");
    temp.Write("dst/a.txt", "old a");
    int64_t tag = 0;
    // The existing target stops the list: c.txt, after it, is not copied.
    EXPECT_FALSE(NSWorkspace::PerformFileOperation("copy", Item(temp / "src"), Item(temp / "dst"),
                                                   std::vector<String>{"a.txt", "c.txt"}, tag));
    // The tag is that of the item that stopped the list, a.txt, not that of the last name in it.
    EXPECT_EQ(tag, -EEXIST);
    EXPECT_EQ(testsupport::TempFolder::Read(temp / "dst/a.txt"), "old a");
    EXPECT_FALSE(Present(temp / "dst/c.txt"));
    EXPECT_FALSE(NSWorkspace::PerformFileOperation("move", Item(temp / "src"), Item(temp / "dst"),
                                                   std::vector<String>{"a.txt"}, tag));
    // A refused move must not remove its source, or the only copy of "new a" would be lost.
    EXPECT_EQ(testsupport::TempFolder::Read(temp / "src/a.txt"), "new a");
    // A missing source, and names that leave their folder.
    for (const char* name : {"missing.txt", "../src/a.txt", "", ".."}) {
        SCOPED_TRACE(name);
        // "../src/a.txt" leads back to a file that does exist, "" would stand for src itself and
        // ".." for the folder above it. If such a name were joined to the folder unchecked,
        // destroy would delete real data rather than fail.
        EXPECT_FALSE(NSWorkspace::PerformFileOperation("destroy", Item(temp / "src"), nullptr,
                                                       std::vector<String>{String(name)}, tag));
        EXPECT_LT(tag, 0);
    }
    // Still there after all four rounds, the one with "../src/a.txt" included.
    EXPECT_TRUE(Present(temp / "src/a.txt"));
    // A read-only folder refuses copies into it (root ignores the mode).
    if (::geteuid() != 0) {
        // Mode 0555, set just below, leaves the folder readable and searchable but lets no entry
        // be made in it.
        fs::create_directories(temp / "locked");
        ::chmod((temp / "locked").c_str(), 0555);
        EXPECT_FALSE(NSWorkspace::PerformFileOperation("copy", Item(temp / "src"), Item(temp / "locked"),
                                                       std::vector<String>{"c.txt"}, tag));
        // The exact errno is expected here: the refusal comes from the folder's mode, not from a
        // name that is already taken or missing.
        EXPECT_EQ(tag, -EACCES);
        ::chmod((temp / "locked").c_str(), 0755);
        EXPECT_FALSE(Present(temp / "locked/c.txt"));
    } else {
        // Only a printed line, because GTEST_SKIP would report the whole test as skipped although
        // the checks above have run.
        std::cout << "[ skipped ] read-only folder rows: running as root, which ignores the mode\n";
    }
}

// Another device: a tmpfs of /dev/shm, when it is one here.
TEST(NSWorkspaceFiles, AcrossDevicesMovesCopyThenRemoveAndTrashOnTheDevice) {
    // A rename cannot cross file systems, so a move between two of them has to copy the tree and
    // then remove the source. The same folder then serves for the trash, which has to be on the
    // item's own device.
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    const OwnDataHome data(temp / "data");
    struct stat here {}, shm {};
    // The test means something only when st_dev differs between the two places; on one device a
    // plain rename would do and the copying path would never run.
    if (::stat(temp.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no writable /dev/shm on another device";
    }
    // A writable array and not a pointer to a literal, because mkdtemp writes the chosen letters
    // over the six X's in place.
    char pattern[] = "/dev/shm/hostbind-ws-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string other = pattern;
    // The trash at the top of a mounted file system is named after the user's number: for uid 1000
    // it is /dev/shm/.Trash-1000.
    const std::string ownTrash = "/dev/shm/.Trash-" + std::to_string(::getuid());
    // Noted before anything is recycled. Afterwards the folder exists either way, and the cleanup
    // could not tell a trash that was there before from one made by this test.
    const bool trashExisted = Present(ownTrash);
    temp.Write("src/tree/a.txt", "a");
    // A file one level further down, so that the copy has to descend; it is the one read back
    // after the move.
    temp.Write("src/tree/sub/b.txt", "b");
    int64_t tag = 0;
    ASSERT_TRUE(NSWorkspace::PerformFileOperation("move", Item(temp / "src"), Item(other),
                                                  std::vector<String>{"tree"}, tag));
    EXPECT_FALSE(Present(temp / "src/tree"));
    EXPECT_EQ(testsupport::TempFolder::Read(other + "/tree/sub/b.txt"), "b");
    // The home trash lies on another device: the tmpfs's own trash takes it,
    // with a path relative to its top.
    ASSERT_TRUE(NSWorkspace::PerformFileOperation("recycle", Item(other), nullptr, std::vector<String>{"tree"}, tag));
    EXPECT_FALSE(Present(other + "/tree"));
    const std::string info = testsupport::TempFolder::Read(ownTrash + "/info/tree.trashinfo");
    // If mkdtemp chose /dev/shm/hostbind-ws-Ab12Cd, the line sought is
    // "Path=hostbind-ws-Ab12Cd/tree". Those characters need no escaping, so the plain text can be
    // looked for.
    EXPECT_NE(info.find("Path=" + other.substr(std::string("/dev/shm/").size()) + "/tree\n"), std::string::npos)
        << info;
    // The overloads that take an error code do not throw, so the rest of the cleanup still runs
    // when one removal fails.
    std::error_code ignored;
    // A trash that was there before loses just this test's entry; one that the test brought about
    // is removed whole.
    if (trashExisted) {
        fs::remove_all(ownTrash + "/files/tree", ignored);
        fs::remove(ownTrash + "/info/tree.trashinfo", ignored);
    } else {
        fs::remove_all(ownTrash, ignored);
    }
    fs::remove_all(other, ignored);
}

TEST(NSWorkspaceFiles, TrashListReadsOurTrash) {
    platform::objc::AutoreleasePool pool;
    if (::access("/usr/bin/trash-list", X_OK) != 0) GTEST_SKIP() << "trash-cli is not installed";
    testsupport::TempFolder temp;
    const OwnDataHome data(temp / "data");
    // Blank, percent sign and a letter outside ASCII all have to be escaped in the info file's
    // path. trash-list prints the decoded path, so finding the plain name in its output shows that
    // the escapes can be read back.
    const std::vector<std::string> names = {"one.txt", "two words.txt", "50%.txt", "ÿ.txt"};
    std::vector<String> list;
    for (const std::string& name : names) {
        temp.Write("src/" + name, name);
        list.emplace_back(name);
    }
    // The same name twice: the second gets its own entry.
    ASSERT_TRUE(NSWorkspace::PerformMoveToTrash(Item(temp / "src"), list));
    // The first one.txt is in the trash by now, so the name is free again in src but taken in the
    // trash.
    temp.Write("src/one.txt", "again");
    ASSERT_TRUE(NSWorkspace::PerformMoveToTrash(Item(temp / "src"), std::vector<String>{"one.txt"}));
    // trash-list finds the home trash through XDG_DATA_HOME, which it inherits.
    const auto listed = testsupport::RunProgram({"/usr/bin/trash-list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const std::string& name : names) {
        // The line break after the name ties the match to the end of a line, so a longer path that
        // merely begins with this one does not count.
        EXPECT_NE(listed.out.find(temp / ("src/" + name) + "\n"), std::string::npos) << name << "\n" << listed.out;
    }
    size_t ones = 0;
    // Counts the lines that end in src/one.txt. Each search starts one character past the last
    // hit, which moves it on and still finds every entry.
    for (size_t at = listed.out.find("src/one.txt\n"); at != std::string::npos;
         at = listed.out.find("src/one.txt\n", at + 1)) {
        ++ones;
    }
    // Both entries show the same original path, although their names inside the trash have to
    // differ.
    EXPECT_EQ(ones, 2U);
    // An item left in the trash without its info keeps its name and bytes.
    const std::string trash = temp / "data/Trash";
    // Puts a file into files/ with nothing in info/. A free name has to be free in both folders;
    // looking in info/ alone would overwrite this file.
    temp.Write("data/Trash/files/stray.txt", "left over");
    temp.Write("src/stray.txt", "trashed");
    ASSERT_TRUE(NSWorkspace::PerformMoveToTrash(Item(temp / "src"), std::vector<String>{"stray.txt"}));
    EXPECT_EQ(testsupport::TempFolder::Read(trash + "/files/stray.txt"), "left over");
    EXPECT_FALSE(Present(trash + "/info/stray.txt.trashinfo"));
    // The number goes after the whole name, extension included: stray.txt becomes stray.txt.2, and
    // its info file stray.txt.2.trashinfo. The two names must match, as that is how a trash reader
    // pairs them.
    EXPECT_EQ(testsupport::TempFolder::Read(trash + "/files/stray.txt.2"), "trashed");
    EXPECT_TRUE(Present(trash + "/info/stray.txt.2.trashinfo"));
    // The trash removed between two calls is made again.
    fs::remove_all(trash);
    temp.Write("src/later.txt", "later");
    ASSERT_TRUE(NSWorkspace::PerformMoveToTrash(Item(temp / "src"), std::vector<String>{"later.txt"}));
    // files/ and info/ were deleted along with the trash, so the call cannot rely on folders that
    // an earlier call made.
    EXPECT_EQ(testsupport::TempFolder::Read(trash + "/files/later.txt"), "later");
    // The URL form trashes too.
    temp.Write("src/url.txt", "u");
    // The call's result is not looked at here; whether the file went is read from the disk below.
    NSWorkspace::RecycleURLs(std::vector<Ref<Cocoa::NSURL>>{framework::New<Cocoa::NSURL>(
        platform::objc::Send<::id(::id)>(platform::objc::CachedClass<"NSURL">(), "fileURLWithPath:",
                                         platform::objc::MakeString(temp / "src/url.txt").Get()),
        false)});
    EXPECT_FALSE(Present(temp / "src/url.txt"));
    EXPECT_THROW(NSWorkspace::RecycleURLs(std::nullopt), framework::NilObjectException);
}

// --- types ---

std::string GioType(const std::string& path) {
    // Runs the gio program as an independent judge of the type, in a process of its own.
    const auto answer = testsupport::RunProgram({"/usr/bin/gio", "info", "-a", "standard::content-type", path});
    const std::string key = "standard::content-type: ";
    const size_t at = answer.out.find(key);
    // No such line, for instance after a failed run, gives an empty string, which then fails the
    // comparison with a real type.
    if (at == std::string::npos) return {};
    const size_t end = answer.out.find('\n', at);
    // For "  standard::content-type: text/plain" the key is found at 2 and is 24 characters long,
    // and the line ends at 36, so 36 - 2 - 24 = 10 characters are taken: "text/plain".
    return answer.out.substr(at + key.size(), end - at - key.size());
}

// Compares UTIOfFile with gio's answer for each path, then covers what the loop leaves out: a
// folder, a missing file and a null item.
TEST(NSWorkspaceFiles, TypesAreGiosContentTypes) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    // The length is given because the bytes contain zeros, at which a plain literal would be cut
    // short: 4 + 4 bytes of signature, 4 of length and 4 of chunk name make 16.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // In several rows the name and the bytes do not point the same way: "picture" and "script"
    // have no extension, empty.png has no bytes, and noted.png holds plain words. What is right
    // for them is whatever gio answers.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"notes.txt", "hello"},           {"page.html", "<html></html>"},   {"doc.pdf", "%PDF-1.4\n"},
        {"picture", png},                 {"script", "#!/bin/sh\necho\n"}, {"empty", ""},
        {"source.c", "int main(){}\n"}, {"blank name.txt", "x"},      {"empty.png", ""},
        {"noted.png", "plain words\n"},
    };
    fs::create_symlink("picture", temp / "link to picture");
    // A pipe without a writer would block whoever opens it to read, so its type has to be found
    // without sniffing its contents.
    ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) paths.push_back(temp.Write(name, bytes));
    // The link is passed by its own path, and gio is asked about the same path, so both must treat
    // a link alike.
    paths.push_back(temp / "link to picture");
    paths.push_back(temp / "pipe");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // A new, nil error for every path, so that one left by an earlier round cannot be taken
        // for this one's.
        Ref<Cocoa::NSError> error;
        const String type = NSWorkspace::UTIOfFile(Item(path), error);
        EXPECT_EQ(type.ToUTF8(), GioType(path));
        EXPECT_TRUE(error.IsNil());
    }
    // Sniffed by content, as file(1) sees it too.
    const auto sniffed = testsupport::RunProgram({"/usr/bin/file", "--brief", "--mime-type", temp / "picture"});
    Ref<Cocoa::NSError> error;
    // The file program ends its answer with a line break, which is added to the type here rather
    // than cut from the output.
    EXPECT_EQ(NSWorkspace::UTIOfFile(Item(temp / "picture"), error).ToUTF8() + "\n", sniffed.out);
    fs::create_directories(temp / "folder");
    EXPECT_EQ(NSWorkspace::UTIOfFile(Item(temp / "folder"), error), String("inode/directory"));
    // A missing file: "" and a POSIX error.
    EXPECT_EQ(NSWorkspace::UTIOfFile(Item(temp / "missing"), error), String(""));
    ASSERT_FALSE(error.IsNil());
    // The error that is set carries the plain positive errno, unlike the negated tags of the file
    // operations.
    EXPECT_EQ(error->Code(), ENOENT);
    // Nil: "", the error variable untouched.
    const Ref<Cocoa::NSError> before = error;
    EXPECT_EQ(NSWorkspace::UTIOfFile(nullptr, error), String(""));
    EXPECT_EQ(error.Get(), before.Get());
}

// Each pair: the first conforms to the second and not the other way; each
// type conforms to itself. Then pairs related neither way, and unknown types.
TEST(NSWorkspaceFiles, TypeConformanceDescriptionsAndExtensions) {
    platform::objc::AutoreleasePool pool;
    struct Pair {
        const char* type;
        const char* parent;
    };
    // Each row must be a strict relation, since the loop also requires the reverse to fail. Two
    // names of one and the same type, such as text/plain and public.plain-text, therefore cannot
    // stand here as a pair.
    const std::vector<Pair> conforming = {
        // The declared tree, parent and child, and across generations.
        {"public.plain-text", "public.text"},
        {"public.data", "public.item"},
        {"public.folder", "public.directory"},
        {"public.utf8-plain-text", "public.plain-text"},
        {"public.utf8-plain-text", "public.data"},
        {"public.folder", "public.item"},
        {"public.directory", "public.item"},
        {"public.volume", "public.folder"},
        {"public.file-url", "public.url"},
        {"public.url", "public.data"},
        {"public.mpeg-4", "public.movie"},
        {"public.mpeg-4-audio", "public.audio"},
        {"public.audio", "public.audiovisual-content"},
        {"public.movie", "public.content"},
        {"public.zip-archive", "public.archive"},
        {"public.archive", "public.data"},
        {"public.text", "public.content"},
        {"public.image", "public.data"},
        {"public.png", "public.image"},
        {"public.jpeg", "public.item"},
        {"public.mp3", "public.audio"},
        {"com.apple.application-bundle", "com.apple.package"},
        {"com.apple.application-bundle", "com.apple.application"},
        {"com.apple.package", "public.directory"},
        {"public.unix-executable", "public.executable"},
        {"public.shell-script", "public.plain-text"},
        {"public.c-source", "public.text"},
        {"com.adobe.pdf", "public.content"},
        // Shared-mime-info types: as the identifier that names them, or
        // along their sub-class-of relations.
        {"text/plain", "public.text"},
        {"text/x-csrc", "text/plain"},
        {"text/x-csrc", "public.plain-text"},
        {"text/html", "public.text"},
        {"image/png", "public.image"},
        {"image/svg+xml", "public.image"},
        {"video/mp4", "public.movie"},
        {"audio/mpeg", "public.audio"},
        {"application/zip", "public.archive"},
        {"application/x-zip-compressed", "public.archive"},
        {"application/x-desktop", "text/plain"},
        {"application/x-desktop", "public.plain-text"},
        {"text/markdown", "public.text"},
        {"inode/directory", "public.item"},
        {"inode/mount-point", "public.folder"},
        {"application/pdf", "public.data"},
        {"public.plain-text", "application/octet-stream"},
        {"public.png", "image/*"},
    };
    for (const Pair& row : conforming) {
        SCOPED_TRACE(std::string(row.type) + " / " + row.parent);
        EXPECT_TRUE(NSWorkspace::UTIConformsTo(row.type, row.parent));
        // A check that called everything related would pass the line above; this one catches it.
        EXPECT_FALSE(NSWorkspace::UTIConformsTo(row.parent, row.type));
        EXPECT_TRUE(NSWorkspace::UTIConformsTo(row.type, row.type));
        EXPECT_TRUE(NSWorkspace::UTIConformsTo(row.parent, row.parent));
    }
    // Tested in both directions, so a pair here shares at most a common ancestor: public.audio and
    // public.movie, say, are siblings and neither is a kind of the other.
    const std::vector<Pair> unrelated = {
        {"image/png", "text/plain"},          {"public.folder", "public.plain-text"},
        {"public.audio", "public.movie"},     {"public.image", "public.text"},
        {"public.item", "public.content"},    {"public.directory", "public.data"},
        {"inode/directory", "application/octet-stream"}, {"public.zip-archive", "org.gnu.gnu-zip-archive"},
        {"public.symlink", "public.folder"},  {"public.html", "text/x-csrc"},
        // Unknown types conform to themselves only.
        {"com.example.unknown", "public.item"}, {"com.example.unknown", "public.data"},
        {"no/such-type", "application/octet-stream"}, {"no/such-type", "public.item"},
        {"com.example.unknown", "no/such-type"},
    };
    for (const Pair& row : unrelated) {
        SCOPED_TRACE(std::string(row.type) + " / " + row.parent);
        EXPECT_FALSE(NSWorkspace::UTIConformsTo(row.type, row.parent));
        EXPECT_FALSE(NSWorkspace::UTIConformsTo(row.parent, row.type));
    }
    EXPECT_TRUE(NSWorkspace::UTIConformsTo("com.example.unknown", "com.example.unknown"));
    EXPECT_TRUE(NSWorkspace::UTIConformsTo("no/such-type", "no/such-type"));
    EXPECT_FALSE(NSWorkspace::UTIConformsTo("", "text/plain"));
    EXPECT_FALSE(NSWorkspace::UTIConformsTo("text/plain", ""));
    // The empty string is the exception to the rule that a type conforms to itself, unknown ones
    // included.
    EXPECT_FALSE(NSWorkspace::UTIConformsTo("", ""));
    struct Extension {
        const char* type;
        const char* preferred;
    };
    // A type without an extension, whether known like inode/directory or unknown, gives "" and no
    // error.
    for (const Extension& row : std::vector<Extension>{{"public.png", "png"}, {"text/plain", "txt"},
                                                       {"com.adobe.pdf", "pdf"}, {"inode/directory", ""},
                                                       {"no/such-type", ""}}) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(NSWorkspace::UTIPreferredFilenameExtension(row.type), String(row.preferred));
    }
    EXPECT_TRUE(NSWorkspace::IsValidExtension("txt", "public.plain-text"));
    EXPECT_TRUE(NSWorkspace::IsValidExtension("TXT", "text/plain"));
    // "c" is no extension of plain text itself. It is valid because the C source type that claims
    // it is a kind of plain text.
    EXPECT_TRUE(NSWorkspace::IsValidExtension("c", "public.plain-text"));
    EXPECT_FALSE(NSWorkspace::IsValidExtension("png", "public.plain-text"));
    EXPECT_FALSE(NSWorkspace::IsValidExtension("", "public.plain-text"));
    EXPECT_FALSE(NSWorkspace::UTILocalizedDescription("com.adobe.pdf").IsEmpty());
    // An identifier and the MIME type it stands for share one description.
    EXPECT_EQ(NSWorkspace::UTILocalizedDescription("public.png"), NSWorkspace::UTILocalizedDescription("image/png"));
    // A parent type that stands for no one shared-mime-info type has words of its own.
    EXPECT_EQ(NSWorkspace::UTILocalizedDescription("public.item"), String("item"));
    EXPECT_EQ(NSWorkspace::UTILocalizedDescription("public.image"), String("image"));
    // public.text has no extensions of its own; txt suits it through plain text.
    EXPECT_TRUE(NSWorkspace::IsValidExtension("txt", "public.text"));
}

// shared-mime-info's own tree, read from its database files: the
// sub-class-of lines, the aliases, and the parents that the freedesktop.org standard
// implies (text/plain of every text type, application/octet-stream of every
// type that is no inode).
class MimeTree {
public:
    // Both files hold two words a line, so reading with >> is enough. A type with several parents
    // has several lines, which is why its parents are appended, while an alias has a single type.
    // A file that cannot be opened leaves its map empty.
    MimeTree() {
        std::ifstream subclasses("/usr/share/mime/subclasses"), aliases("/usr/share/mime/aliases");
        for (std::string type, parent; subclasses >> type >> parent;) parents_[type].push_back(parent);
        for (std::string alias, type; aliases >> alias >> type;) aliases_[alias] = type;
    }
    // Follows one step of alias; a name that is no alias comes back unchanged, known or not.
    std::string Canonical(const std::string& type) const {
        const auto found = aliases_.find(type);
        return found == aliases_.end() ? type : found->second;
    }
    // Walks upwards from `type` over every parent until the ancestor turns up or nothing is
    // pending. Both ends are made canonical first, so an alias matches the type it stands for, and
    // a type counts as being itself.
    bool IsA(const std::string& type, const std::string& ancestor) const {
        const std::string wanted = Canonical(ancestor);
        std::vector<std::string> pending{Canonical(type)};
        std::set<std::string> seen;
        while (!pending.empty()) {
            const std::string next = pending.back();
            pending.pop_back();
            if (next == wanted) return true;
            // A type can be reached along several paths, and the implied parents below push
            // text/plain and application/octet-stream even for themselves. Without this check the
            // walk would never end.
            if (!seen.insert(next).second) continue;
            if (const auto found = parents_.find(next); found != parents_.end()) {
                for (const std::string& parent : found->second) pending.push_back(Canonical(parent));
            }
            // The implied parents are added at every step and not only for the starting type: a
            // type that reaches a text type through its parents also becomes a kind of text/plain.
            if (next.rfind("text/", 0) == 0) pending.emplace_back("text/plain");
            if (next.rfind("inode/", 0) != 0) pending.emplace_back("application/octet-stream");
        }
        return false;
    }
    // Every type of the tree below `root`, and every ancestor of those.
    std::vector<std::string> Family(const std::string& root) const {
        std::set<std::string> family;
        for (const auto& [type, parents] : parents_) {
            // Only types with a line of their own in subclasses are looked at; one without parents
            // enters the family solely as somebody's ancestor.
            if (!IsA(type, root)) continue;
            family.insert(type);
            for (const auto& [other, ignored] : parents_) {
                if (IsA(type, other)) family.insert(other);
                for (const std::string& parent : ignored) {
                    // A parent at the top of the tree has no line of its own and so is no key of
                    // the map. It can be found only in the lists of its children.
                    if (IsA(type, parent)) family.insert(parent);
                }
            }
        }
        // These two are ancestors by rule rather than by a line in the file, so the loops above
        // may miss them.
        family.insert({"text/plain", "application/octet-stream"});
        // Coming from a set, the result is sorted and holds each type once.
        return {family.begin(), family.end()};
    }

private:
    // Keyed by the child, with its declared parents only; the implied ones are added in IsA.
    std::map<std::string, std::vector<std::string>> parents_;
    std::map<std::string, std::string> aliases_;
};

// Conformance is transitive over every parent, declared or of
// shared-mime-info's tree: in the executable family (JavaScript and JSON
// among its kinds), every pair of types conforms exactly as the tree says,
// an identifier as the type it claims, and every chain of two closes.
TEST(NSWorkspaceFiles, TypeConformanceFollowsEveryParent) {
    // Fills a table with the answer for every ordered pair, checks it against MimeTree where the
    // tree has an opinion, and then checks the table against itself for chains that do not close.
    platform::objc::AutoreleasePool pool;
    const MimeTree tree;
    // The identifiers that claim a type of the family, and some that claim none.
    const std::map<std::string, std::string> claimed = {
        {"public.json", "application/json"},
        {"public.plain-text", "text/plain"},
        {"public.unix-executable", "application/x-executable"},
        {"public.shell-script", "application/x-shellscript"},
        {"public.python-script", "text/x-python"},
        {"public.data", "application/octet-stream"},
    };
    std::vector<std::string> family = tree.Family("application/x-executable");
    // Makes sure that the installed database links these two into the family. If it did not, the
    // pairs would be missing from the table and the test would pass without having tried them.
    ASSERT_NE(std::find(family.begin(), family.end(), "application/json"), family.end());
    ASSERT_NE(std::find(family.begin(), family.end(), "application/javascript"), family.end());
    // Marks where the MIME types end: entries below this index come from the tree, those from it
    // on are identifiers.
    const size_t mimeTypes = family.size();
    for (const auto& [identifier, mime] : claimed) family.push_back(identifier);
    for (const char* identifier : {"public.text", "public.executable", "public.source-code", "public.script",
                                   "public.item", "public.content"}) {
        family.emplace_back(identifier);
    }
    // Turns an identifier into the MIME type it claims, so public.json is looked up in the tree as
    // application/json; other names pass through.
    const auto mimeOf = [&](const std::string& type) {
        const auto found = claimed.find(type);
        return found == claimed.end() ? type : found->second;
    };
    // True for entries the tree can judge. public.text or public.executable claim no MIME type, so
    // they are tested by the transitivity check and not against the tree.
    const auto isMime = [&](size_t i) { return i < mimeTypes || claimed.count(family[i]) != 0; };
    std::vector<std::vector<bool>> conforms(family.size(), std::vector<bool>(family.size()));
    for (size_t i = 0; i < family.size(); ++i) {
        for (size_t j = 0; j < family.size(); ++j) {
            // Kept in a table because the triple loop below reads the answers again and again;
            // asking anew for each chain would multiply the calls by the size of the family.
            conforms[i][j] = NSWorkspace::UTIConformsTo(String(family[i]), String(family[j]));
            if (isMime(i) && isMime(j)) {
                EXPECT_EQ(conforms[i][j], tree.IsA(mimeOf(family[i]), mimeOf(family[j])))
                    << family[i] << " / " << family[j];
            }
        }
    }
    int breaks = 0;
    for (size_t i = 0; i < family.size(); ++i) {
        for (size_t j = 0; j < family.size(); ++j) {
            // The condition on i and j stands in the loop's head, so the innermost loop does not
            // run at all for a pair that is unrelated to begin with.
            for (size_t k = 0; k < family.size() && conforms[i][j]; ++k) {
                // The counter is raised only once the chain is known to be broken, so it counts
                // real breaks. The first 20 are reported one by one; later ones are still counted
                // and show in the total below.
                if (conforms[j][k] && !conforms[i][k] && ++breaks <= 20) {
                    ADD_FAILURE() << family[i] << " / " << family[j] << " / " << family[k] << " is not transitive";
                }
            }
        }
    }
    EXPECT_EQ(breaks, 0);
    // A chain that joins the two trees: json is no declared child of public.executable, but a kind
    // of it by way of its MIME parents.
    EXPECT_TRUE(NSWorkspace::UTIConformsTo("public.json", "public.executable"));
    EXPECT_TRUE(NSWorkspace::UTIConformsTo("public.shell-script", "public.unix-executable"));
}

// Identifiers and MIME types compare without case; an unknown type, a
// media type that shared-mime-info has no type of included, conforms only
// to itself.
TEST(NSWorkspaceFiles, TypeConformanceIgnoresCaseAndKnowsOnlyKnownTypes) {
    platform::objc::AutoreleasePool pool;
    struct Pair {
        const char* type;
        const char* parent;
        bool conforms;
    };
    const Pair pairs[] = {
        {"PUBLIC.PLAIN-TEXT", "public.plain-text", true}, {"public.plain-text", "Public.Plain-Text", true},
        {"TEXT/PLAIN", "text/plain", true},                {"Text/X-CSrc", "PUBLIC.TEXT", true},
        {"APPLICATION/JSON", "public.json", true},         {"public.PNG", "IMAGE/*", true},
        {"COM.EXAMPLE.UNKNOWN", "com.example.unknown", true},
        {"foo/*", "public.data", false},                   {"foo/*", "public.item", false},
        {"foo/*", "application/octet-stream", false},      {"foo/*", "foo/*", true},
        {"FOO/*", "foo/*", true},                          {"foo/*", "foo/bar", false},
        {"font/*", "public.data", true},                   {"no/such-type", "NO/SUCH-TYPE", true},
        {"public.plain-text", "PUBLIC.TEXT", true},        {"PUBLIC.TEXT", "public.plain-text", false},
    };
    for (const Pair& row : pairs) {
        EXPECT_EQ(NSWorkspace::UTIConformsTo(row.type, row.parent), row.conforms) << row.type << " / " << row.parent;
    }
}

// The installed database's own files, as a test reads them: the lines of
// subclasses and aliases, globs2's literal extensions ("*.txt") with the
// types that claim each, and the first literal extension each type lists
// in the package files.
struct MimeFiles {
    // One extension claimed by one type. An extension that several types claim has one entry for
    // each of them, and so has a type with several extensions.
    struct Glob {
        std::string extension, type;
        bool caseSensitive;
    };
    std::vector<std::pair<std::string, std::string>> subclasses, aliases;
    std::vector<Glob> globs;
    std::map<std::string, std::string> firstListed;  // type → extension
    // Reads the database anew for each object. It takes the list of packages as given:
    // directory_iterator throws when that folder is missing, while a missing text file only leaves
    // its list empty.
    MimeFiles() {
        std::ifstream subclassFile("/usr/share/mime/subclasses"), aliasFile("/usr/share/mime/aliases");
        for (std::string type, parent; subclassFile >> type >> parent;) subclasses.emplace_back(type, parent);
        for (std::string alias, type; aliasFile >> alias >> type;) aliases.emplace_back(alias, type);
        std::ifstream globsFile("/usr/share/mime/globs2");
        for (std::string line; std::getline(globsFile, line);) {
            // A line reads weight:type:pattern, with flags as a possible fourth field:
            // "50:text/plain:*.txt" splits into three fields, of which the second is the type and
            // the third the pattern.
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, ':');) fields.push_back(field);
            // The search for wildcards starts at 2, past the leading "*.", so "*.tar.gz" is kept
            // as "tar.gz" and a pattern such as "*.[ab]" is dropped because it is no literal
            // extension.
            if (line.starts_with("#") || fields.size() < 3 || !fields[2].starts_with("*.") ||
                fields[2].find_first_of("*?[", 2) != std::string::npos) {
                continue;
            }
            // The first two characters, "*.", are cut off. The flag "cs" marks a pattern that has
            // to be matched with its case.
            globs.push_back({fields[2].substr(2), fields[1], fields.size() > 3 && fields[3].find("cs") != std::string::npos});
        }
        // The package files (by name) put one element on a line: a type's
        // first glob line after its own, when that glob is an extension.
        std::set<fs::path> packages;
        for (const auto& entry : fs::directory_iterator("/usr/share/mime/packages")) packages.insert(entry.path());
        const auto value = [](const std::string& line, const std::string& attribute) {
            const size_t at = line.find(attribute + "=\"");
            if (at == std::string::npos) return std::string();
            // Skips the attribute's name, the equals sign and the opening quote. In
            // pattern="*.txt" the name has 7 letters, so the value begins 9 characters on and runs
            // to the next quote.
            const size_t from = at + attribute.size() + 2;
            return line.substr(from, line.find('"', from) - from);
        };
        for (const fs::path& path : packages) {
            std::ifstream package(path);
            std::string type;
            for (std::string line; std::getline(package, line);) {
                if (line.find("<mime-type ") != std::string::npos) {
                    type = value(line, "type");
                } else if (line.find("<glob ") != std::string::npos && !type.empty()) {
                    const std::string pattern = value(line, "pattern");
                    if (pattern.starts_with("*.") && pattern.find_first_of("*?[", 2) == std::string::npos) {
                        // emplace does not replace an entry, so when two packages describe a type
                        // the one read first keeps its extension.
                        firstListed.emplace(type, pattern.substr(2));
                    }
                    // Forgets the type after its first glob, whether or not that was an extension.
                    // The type's later globs then fail the test for an empty type and are passed
                    // over.
                    type.clear();
                }
            }
        }
    }
    // The types whose globs take an extension, as GIO matches a name:
    // spelled alike first, else alike but for case where a glob allows it.
    std::set<std::string> Claimers(const std::string& extension) const {
        std::set<std::string> types;
        // The exact spelling goes first: "C" finds the types listed for "C" and not those listed
        // for "c" alone.
        for (const Glob& glob : globs) {
            if (glob.extension == extension) types.insert(glob.type);
        }
        for (const Glob& glob : globs) {
            if (types.empty() && !glob.caseSensitive && Lowered(glob.extension) == Lowered(extension)) types.insert(glob.type);
        }
        return types;
    }
    // Laxer than Claimers, as it ignores case whatever the glob's flag says. It only answers
    // whether globs2 still lists the extension for the type.
    bool Claims(const std::string& type, const std::string& extension) const {
        return std::any_of(globs.begin(), globs.end(), [&](const Glob& glob) {
            return glob.type == type && Lowered(glob.extension) == Lowered(extension);
        });
    }
    static std::string Lowered(std::string text) {
        // The cast matters: tolower is undefined for a negative value, which a byte outside ASCII
        // has where char is signed.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
};

// GIO's own answer, asked within this process, as the yardstick for the conformance checks below.
bool GioIsA(const std::string& type, const std::string& parent) {
    return g_content_type_is_a(type.c_str(), parent.c_str()) != FALSE;
}

// shared-mime-info spells some types and an alias with capitals
// ("application/vnd.ms-word.document.macroEnabled.12", "image/x-MS-bmp");
// their relations hold as GIO has them, in any spelling, and their words
// and extensions are the type's.
TEST(NSWorkspaceFiles, TypesSpelledWithCapitalsKeepTheirRelations) {
    // Takes from the database each pair in which either name has a capital, and asks about it in
    // both spellings and both directions. The expected value is always GIO's answer for the
    // spelling in the database.
    platform::objc::AutoreleasePool pool;
    const MimeFiles files;
    // A text has capitals if lowering it changes it.
    const auto capitals = [](const std::string& text) { return text != MimeFiles::Lowered(text); };
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& pair : files.subclasses) {
        if (capitals(pair.first) || capitals(pair.second)) pairs.push_back(pair);
    }
    for (const auto& pair : files.aliases) {
        if (capitals(pair.first) || capitals(pair.second)) pairs.push_back(pair);
    }
    // A lower bound, so that the loop below cannot pass merely because the files were not read or
    // hold no such names.
    ASSERT_GE(pairs.size(), 18U);
    size_t related = 0;
    for (const auto& [type, parent] : pairs) {
        SCOPED_TRACE(type + " / " + parent);
        // The name as the database has it and the same name in small letters have to behave alike
        // in every check of this loop.
        for (const std::string& spelled : {type, MimeFiles::Lowered(type)}) {
            EXPECT_EQ(NSWorkspace::UTIConformsTo(String(spelled), String(parent)), GioIsA(type, parent)) << spelled;
            EXPECT_EQ(NSWorkspace::UTIConformsTo(String(spelled), String(MimeFiles::Lowered(parent))),
                      GioIsA(type, parent)) << spelled;
            // The reverse direction is not simply expected to fail: an alias and its type are
            // kinds of each other, so here too GIO decides.
            EXPECT_EQ(NSWorkspace::UTIConformsTo(String(parent), String(spelled)), GioIsA(parent, type)) << spelled;
            // Through the parent to the root of its kind.
            EXPECT_TRUE(NSWorkspace::UTIConformsTo(String(spelled), "public.data")) << spelled;
            EXPECT_EQ(NSWorkspace::UTILocalizedDescription(String(spelled)), NSWorkspace::UTILocalizedDescription(String(type)));
            EXPECT_EQ(NSWorkspace::UTIPreferredFilenameExtension(String(spelled)),
                      NSWorkspace::UTIPreferredFilenameExtension(String(type)));
        }
        EXPECT_FALSE(NSWorkspace::UTILocalizedDescription(String(type)).IsEmpty());
        related += GioIsA(type, parent) ? 1 : 0;
    }
    // Shows that GIO relates every one of the pairs, so the comparisons above were made against
    // true and not against a row of matching refusals.
    EXPECT_EQ(related, pairs.size());
    EXPECT_TRUE(NSWorkspace::UTIConformsTo("image/x-MS-bmp", "public.image"));
    EXPECT_TRUE(NSWorkspace::UTIConformsTo("image/x-ms-bmp", "com.microsoft.bmp"));
    EXPECT_TRUE(NSWorkspace::UTIConformsTo("application/vnd.ms-word.document.macroenabled.12", "public.zip-archive"));
    // All in capitals, a spelling that the database does not have either, and still the type's own
    // extension comes back.
    EXPECT_EQ(NSWorkspace::UTIPreferredFilenameExtension("APPLICATION/VND.MS-WORD.DOCUMENT.MACROENABLED.12"), String("docm"));
    // A file's type is spelled as the database spells it.
    testsupport::TempFolder temp;
    Ref<Cocoa::NSError> error;
    // Case is ignored when types are compared, but a type handed out keeps its capitals, so a
    // caller may compare it with the database's text as it stands.
    EXPECT_EQ(NSWorkspace::UTIOfFile(Item(temp.Write("macros.docm", "PK")), error).ToUTF8(),
              "application/vnd.ms-word.document.macroEnabled.12");
}

// An extension that several types claim ("html": text/html and
// application/xhtml+xml) suits every type that one of them conforms to, as
// GIO has their parents, and no other.
TEST(NSWorkspaceFiles, AnExtensionOfSeveralTypesSuitsTheParentsOfEach) {
    // Goes through the extensions that at least two types claim and sorts the registered types
    // into those that suit, being a claimer or an ancestor of one, and the others. GIO supplies
    // both the list of types and their relations.
    platform::objc::AutoreleasePool pool;
    const MimeFiles files;
    std::vector<std::string> registered;
    GList* list = g_content_types_get_registered();
    // The names are copied into strings here, since the list and its texts are the caller's to
    // free and go on the next line.
    for (GList* item = list; item != nullptr; item = item->next) registered.emplace_back(static_cast<const char*>(item->data));
    g_list_free_full(list, g_free);
    std::set<std::string> extensions;
    for (const MimeFiles::Glob& glob : files.globs) extensions.insert(glob.extension);
    size_t shared = 0, parents = 0;
    for (const std::string& extension : extensions) {
        const std::set<std::string> claimers = files.Claimers(extension);
        // With one claimer there is nothing to combine; only shared extensions are of interest
        // here.
        if (claimers.size() < 2) continue;
        ++shared;
        // GIO, too, finds several and is unsure which.
        gboolean unsure = FALSE;
        // GIO is given just a made-up name such as "x.html" and no bytes, so the extension alone
        // can decide. The answer is a new string, freed below once it has been checked.
        char* guessed = g_content_type_guess(("x." + extension).c_str(), nullptr, 0, &unsure);
        EXPECT_TRUE(unsure) << extension;
        EXPECT_EQ(claimers.count(guessed), 1U) << extension << " " << guessed;
        g_free(guessed);
        // Every type a claimer is a kind of suits; of the others, those
        // that the next shared extension's claimers are kinds of do not.
        std::set<std::string> suited, others;
        for (const std::string& type : registered) {
            // One claimer that is a kind of the type is enough; the claimers need not agree.
            const bool kind = std::any_of(claimers.begin(), claimers.end(), [&](const std::string& claimer) { return GioIsA(claimer, type); });
            (kind ? suited : others).insert(type);
        }
        for (const std::string& type : suited) {
            EXPECT_TRUE(NSWorkspace::IsValidExtension(String(extension), String(type))) << extension << " / " << type;
        }
        parents += suited.size();
        size_t tried = 0;
        for (const std::string& type : others) {
            // Takes the others at 0, 16, 32 and so on: of 100 it asks about 7, the last being
            // number 96. The suited types above are all asked.
            if (tried++ % 16 != 0) continue;  // a spread of the others
            EXPECT_FALSE(NSWorkspace::IsValidExtension(String(extension), String(type))) << extension << " / " << type;
        }
    }
    // These bounds keep the test from passing on an empty database, where the loop would have
    // nothing to check.
    EXPECT_GT(shared, 40U);
    EXPECT_GT(parents, 200U);
    struct Row {
        const char* extension;
        const char* type;
        bool valid;
    };
    // ".HTML" shows that a leading dot and capitals are accepted. "C" and "c" show the limit of
    // that: the C++ source type claims only the capital, so the small letter does not suit it.
    const Row rows[] = {
        {"html", "public.text", true},   {"html", "public.html", true},  {"html", "application/xhtml+xml", true},
        {"py", "text/plain", true},      {"py", "public.python-script", true}, {"json", "public.data", true},
        {"json", "public.text", true},   {"c", "public.text", true},     {".HTML", "public.text", true},
        {"html", "public.image", false}, {"py", "public.image", false},  {"json", "image/png", false},
        {"C", "text/x-c++src", true},    {"c", "text/x-c++src", false},  {"1", "application/x-troff-man", true},
        {"html", "no/such-type", false}, {"", "public.text", false},     {"html", "", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NSWorkspace::IsValidExtension(row.extension, row.type), row.valid) << row.extension << " / " << row.type;
    }
}

// A type's preferred extension is the first its package file lists (not
// the first of globs2's order); an alias answers its type's.
TEST(NSWorkspaceFiles, PreferredExtensionsAreTheFirstListedAndAliasesShareThem) {
    // Three rounds: chosen rows, then every type against the package files, then every alias
    // against its type.
    platform::objc::AutoreleasePool pool;
    const MimeFiles files;
    struct Row {
        const char* type;
        const char* extension;
    };
    // Some rows are asked by an alias or an identifier and not by the type's own name, such as
    // application/x-pdf and com.microsoft.bmp. public.text gives "" because it stands for a group
    // of types.
    const Row rows[] = {
        {"application/javascript", "js"},    {"application/vnd.ms-excel", "xls"},
        {"image/bmp", "bmp"},                {"application/vnd.debian.binary-package", "deb"},
        {"application/x-desktop", "desktop"}, {"application/x-pdf", "pdf"},
        {"image/x-MS-bmp", "bmp"},           {"com.microsoft.bmp", "bmp"},
        {"text/x-c++src", "cpp"},            {"public.text", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NSWorkspace::UTIPreferredFilenameExtension(row.type), String(row.extension)) << row.type;
    }
    size_t listed = 0;
    for (const auto& [type, extension] : files.firstListed) {
        // Where globs2 still holds it.
        if (!files.Claims(type, extension)) continue;
        // Counted after the filter, so the bound below is on the types really compared.
        ++listed;
        EXPECT_EQ(NSWorkspace::UTIPreferredFilenameExtension(String(type)).ToUTF8(), extension) << type;
    }
    EXPECT_GT(listed, 500U);
    size_t aliased = 0;
    for (const auto& [alias, type] : files.aliases) {
        // The expected value is what the type itself answers, which the loop above has compared
        // with the package files; here only the agreement of alias and type is at stake.
        const String extension = NSWorkspace::UTIPreferredFilenameExtension(String(type));
        EXPECT_EQ(NSWorkspace::UTIPreferredFilenameExtension(String(alias)), extension) << alias << " / " << type;
        // Counts the aliases that have an extension. Two empty answers are equal as well, so
        // without this count the loop could pass on nothing but blanks.
        aliased += extension.IsEmpty() ? 0 : 1;
    }
    EXPECT_GT(aliased, 290U);
}

TEST(NSWorkspaceFiles, FileInformationAndSearch) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    const std::string path = temp.Write("a.txt", "a");
    // A known text in both variables, to tell "left alone" from "set to empty".
    String app = "kept", type = "kept";
    EXPECT_FALSE(NSWorkspace::FileInfo(nullptr, app, type));
    // A null item fails without writing to the variables, unlike a real file, for which the
    // application may come back as "".
    EXPECT_EQ(app, String("kept"));
    EXPECT_TRUE(NSWorkspace::FileInfo(Item(path), app, type));
    // No desktop entry claims text here unless the system has one: either
    // none, or a desktop entry's file.
    EXPECT_TRUE(app.IsEmpty() || app.ToUTF8().ends_with(".desktop")) << app.ToUTF8();
    // On a thread without a pool (a program's own main thread) the texts
    // handed back live until they are read.
    String bareApp, bareType;
    // The new thread makes no pool, and the one at the top of the test belongs to the test's own
    // thread. Any text that lived only as long as a pool in the call would be gone by the time it
    // is compared.
    std::thread bare([&] { EXPECT_TRUE(NSWorkspace::FileInfo(Item(path), bareApp, bareType)); });
    // Joined before the strings are read, which both ends the writing and makes it visible here.
    bare.join();
    EXPECT_EQ(bareApp, app);
    EXPECT_EQ(bareType, type);
    EXPECT_FALSE(NSWorkspace::ShowSearchResults("anything"));
    for (auto key : {&NSWorkspace::NSWorkspaceApplicationKey, &NSWorkspace::NSWorkspaceVolumeURLKey,
                     &NSWorkspace::NSWorkspaceDesktopImageScalingKey}) {
        const Ref<Cocoa::NSString> first = key();
        const Ref<Cocoa::NSString> second = key();
        // Every call returns a new object, so callers have to compare these keys by their text and
        // not by identity.
        EXPECT_NE(first->id(), second->id());
        EXPECT_TRUE(first->StringValue().ToUTF8().starts_with("NSWorkspace"));
    }
}

// The desktop picture is GSettings' (kept in memory here, so nothing of the
// machine's changes); without the schema: nil, and NO with an error.
TEST(NSWorkspaceFiles, DesktopPictureThroughGSettings) {
    // The memory backend, chosen just below, has to be set before GSettings is first used, as the
    // choice is made once for the process.
    platform::objc::AutoreleasePool pool;
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    // Decides which of the two outcomes to expect. Asking GSettings itself is no option, since
    // GLib aborts the program when a schema is missing.
    const bool schema = ::access("/usr/share/glib-2.0/schemas/org.gnome.desktop.background.gschema.xml", R_OK) == 0;
    const auto url = framework::New<Cocoa::NSURL>(
        platform::objc::Send<::id(::id)>(platform::objc::CachedClass<"NSURL">(), "URLWithString:",
                                         platform::objc::MakeString("file:///usr/share/pixmaps/picture.png").Get()),
        false);
    Ref<Cocoa::NSError> error;
    const bool set = NSWorkspace::SetDesktopImageURL(nullptr, nullptr, error, url);
    if (schema) {
        EXPECT_TRUE(set);
        EXPECT_TRUE(error.IsNil());
        // Read through a separate call, so the address has gone into the settings and come back
        // and is not just the object passed in.
        const auto read = NSWorkspace::DesktopImageURL(nullptr);
        ASSERT_FALSE(read.IsNil());
        EXPECT_EQ(read->absoluteString(), url->absoluteString());
    } else {
        EXPECT_FALSE(set);
        ASSERT_FALSE(error.IsNil());
        // A missing schema is reported as an unsupported operation, with the plain positive errno
        // in the error.
        EXPECT_EQ(error->Code(), ENOTSUP);
        EXPECT_TRUE(NSWorkspace::DesktopImageURL(nullptr).IsNil());
    }
    ::unsetenv("GSETTINGS_BACKEND");
}

// --- events ---

TEST(NSWorkspaceFiles, NotificationsBecomeEventsWithOrWithoutUserInfo) {
    // The handlers add a word to `seen` and keep what they were given. That lets the test check
    // the order of events, that each is raised once, and how missing user info is turned into
    // arguments.
    platform::objc::AutoreleasePool pool;
    NSWorkspace source;
    // This instance wraps no object of its own, and yet its handlers receive what the shared
    // center posts.
    EXPECT_TRUE(source.id() == nullptr);
    std::vector<std::string> seen;
    Ref<Cocoa::NSRunningApplication> app;
    // The starting values "unset" and -1 differ from the "" and 0 that absent keys should give, so
    // a handler that did not run is noticed.
    String volumeName = "unset";
    int64_t operation = -1;
    source.events.NSWorkspaceDidLaunchApplicationNotification = [&](const auto&, const auto& a) {
        seen.emplace_back("launch");
        app = a;
    };
    source.events.NSWorkspaceDidMountNotification = [&](const auto&, const auto&, const String& name) {
        seen.emplace_back("mount");
        volumeName = name;
    };
    source.events.NSWorkspaceDidPerformFileOperationNotification = [&](const auto&, int64_t number) {
        seen.emplace_back("operation");
        operation = number;
    };
    source.events.NSWorkspaceScreensDidSleepNotification = [&](const auto&) { seen.emplace_back("screens"); };
    // Takes the notifications that have no member of their own, such as "SomethingElse" below.
    source.events.NSWorkspaceOtherNotification = [&](const auto&) { seen.emplace_back("other"); };
    const ::id center = NSWorkspace::NotificationCenter()->id();
    // Hands the name and the info straight to the center, so events can be tested without
    // launching an application or mounting a volume.
    auto post = [&](const char* name, ::id info) {
        platform::objc::Send<void(::id, ::id)>(center, "_postLocal:userInfo:", platform::objc::MakeString(name).Get(),
                                               info);
    };
    // No user info reads as every key absent.
    post("NSWorkspaceDidLaunchApplicationNotification", nullptr);
    post("NSWorkspaceDidMountNotification", nullptr);
    post("NSWorkspaceDidPerformFileOperationNotification", nullptr);
    post("NSWorkspaceScreensDidSleepNotification", nullptr);
    post("SomethingElse", nullptr);
    // Compared right after the last post with no run loop in between, so the handlers must have
    // run inside each post, in order and once each.
    ASSERT_EQ(seen, (std::vector<std::string>{"launch", "mount", "operation", "screens", "other"}));
    // The handler is given an object in any case. With no application in the user info it is one
    // that wraps nil, so code may use it without testing the reference first.
    EXPECT_FALSE(app.IsNil());
    EXPECT_TRUE(app->id() == nullptr);
    EXPECT_EQ(volumeName, String(""));
    EXPECT_EQ(operation, 0);
    // A negative operation number arrives negative.
    const ::id number = platform::objc::Send<::id(int)>(platform::objc::CachedClass<"NSNumber">(), "numberWithInt:", -7);
    // The number is stored under NSOperationNumber, the key that the handler's argument is read
    // from.
    const ::id info = platform::objc::Send<::id(::id, ::id)>(platform::objc::CachedClass<"NSDictionary">(),
                                                             "dictionaryWithObject:forKey:", number,
                                                             platform::objc::MakeString("NSOperationNumber").Get());
    post("NSWorkspaceDidPerformFileOperationNotification", info);
    // Guards the sign on the way from NSNumber to the 64-bit argument: read as unsigned 32 bits,
    // -7 would arrive as 4294967289.
    EXPECT_EQ(operation, -7);
    // Our own file operation raises its event before the call returns.
    testsupport::TempFolder temp;
    temp.Write("src/a.txt", "a");
    // Drops the five events from above, so the comparison below sees only what the file operation
    // raises.
    seen.clear();
    int64_t tag = 1;
    ASSERT_TRUE(NSWorkspace::PerformFileOperation("destroy", Item(temp / "src"), nullptr,
                                                  std::vector<String>{"a.txt"}, tag));
    // Exactly one event, and already there when the call is back, without a run loop having
    // turned.
    EXPECT_EQ(seen, std::vector<std::string>{"operation"});
    // The earlier -7 has been replaced by the 0 of a successful operation, which shows that the
    // handler was given this operation's number.
    EXPECT_EQ(operation, 0);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
