// File wrappers read from and written to real folders, compared with the
// file system byte for byte and link for link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "../../support/OtherUser.h"
#include "../../support/TempFolder.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/system/NSFileWrapper.h"
#include "cocoa/system/NSURL.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSData;
using Cocoa::NSError;
using Cocoa::NSFileWrapper;
using Cocoa::NSURL;
using framework::New;
using framework::Ref;
namespace fs = std::filesystem;
namespace objc = platform::objc;

namespace {

Ref<NSURL> FileURL(const std::string& path) {
    // The URL is autoreleased into this pool, which drains on return. The wrapper is made before
    // that and has to hold its own reference for the URL to outlive the call.
    objc::AutoreleasePool pool;
    ::id url = objc::Send<::id(::id)>(objc::CachedClass<"NSURL">(), objc::Sel<"fileURLWithPath:">(),
                                      objc::MakeString(path).Get());
    return New<NSURL>(url, false);
}

// Every item under `root`: its kind and its bytes or link target.
std::map<std::string, std::string> Listing(const fs::path& root) {
    // The map is sorted by path, so two listings compare equal whatever order the file system
    // gives the entries in.
    std::map<std::string, std::string> items;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // Paths are kept relative to the root, so a copy in another folder can equal its source.
        const fs::path relative = it->path().lexically_relative(root);
        // Links are asked for first, because is_directory and reading both follow them: a link
        // would otherwise be listed as the item it names.
        if (it->is_symlink()) {
            items[relative.string()] = "link:" + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            items[relative.string()] = "folder";
        } else {
            items[relative.string()] = "file:" + testsupport::TempFolder::Read(it->path().string());
        }
    }
    return items;
}

class FileWrapper : public ::testing::Test {
protected:
    // The tree holds the cases a copy can easily lose: an empty file, NUL bytes, blanks in names,
    // an empty folder and both kinds of link.
    void SetUp() override {
        source_ = folder_ / "source";
        folder_.Write("source/empty", "");
        // The length is given because a plain C string would end at the first NUL; the four bytes
        // are a, NUL, b, NUL.
        folder_.Write("source/nul.bin", std::string("a\0b\0", 4));
        folder_.Write("source/with blank.txt", "blank");
        folder_.Write("source/nested/deeper/file.txt", "deep");
        // No file lies in this folder, so it has to be made by itself.
        fs::create_directories(folder_ / "source/nested/empty folder");
        fs::create_symlink("nested/deeper/file.txt", source_ + "/relative link");
        // The link names the source by its full path, so in a copy it still points back into the
        // source, and the listing compares that text unchanged.
        fs::create_symlink(source_ + "/nul.bin", source_ + "/absolute link");
    }

    objc::AutoreleasePool pool_;
    testsupport::TempFolder folder_;
    std::string source_;
};

TEST_F(FileWrapper, ATreeReadIsWrittenElsewhereAsItWas) {
    Ref<NSError> error;
    // With options and an error the constructor reads the item from the disk. The error stays nil
    // on success.
    const auto wrapper = New<NSFileWrapper>(FileURL(source_), 0u, error);
    ASSERT_NE(wrapper->id(), nullptr);
    EXPECT_TRUE(error.IsNil());
    EXPECT_TRUE(wrapper->isDirectory());
    EXPECT_EQ(wrapper->Filename().ToUTF8(), "source");
    EXPECT_TRUE(wrapper->MatchesContents(FileURL(source_)));

    // 0 writes in place and 1 atomically. Each goes to a folder of its own, so the second does not
    // find the first one's copy.
    for (const uint32_t options : {0u, 1u}) {
        SCOPED_TRACE(options);
        const std::string target = folder_ / ("copy" + std::to_string(options));
        EXPECT_TRUE(wrapper->Write(FileURL(target), options, Ref<NSURL>(), error));
        EXPECT_TRUE(error.IsNil());
        EXPECT_EQ(Listing(target), Listing(source_));
    }
    // A written atomic copy replaces a folder that is there.
    EXPECT_TRUE(wrapper->Write(FileURL(folder_ / "copy0"), 1u, Ref<NSURL>(), error));
    EXPECT_EQ(Listing(folder_ / "copy0"), Listing(source_));

    // A changed file no longer matches.
    folder_.Write("source/nested/deeper/file.txt", "deeper");
    EXPECT_FALSE(wrapper->MatchesContents(FileURL(source_)));
    // A path that does not exist counts as not matching and does not throw.
    EXPECT_FALSE(wrapper->MatchesContents(FileURL(folder_ / "missing")));
}

TEST_F(FileWrapper, ReadingReplacesTheContentsAndKeepsAnEarlierError) {
    const auto wrapper = New<NSFileWrapper>(New<NSData>(framework::String("x")));
    ASSERT_TRUE(wrapper->isRegularFile());
    Ref<NSError> error = New<NSError>("earlier", 1, Ref<Cocoa::NSDictionary>());
    // The raw pointer stays valid because the error reference still holds the object. Comparing it
    // after the read shows that success leaves the caller's error alone.
    const NSError* earlier = error.Get();
    EXPECT_TRUE(wrapper->Read(FileURL(source_ + "/nested"), 0u, error));
    EXPECT_EQ(error.Get(), earlier);
    // The wrapper was a regular file before, so the read changes its kind as well as its contents.
    EXPECT_TRUE(wrapper->isDirectory());
    EXPECT_TRUE(wrapper->MatchesContents(FileURL(source_ + "/nested")));
}

TEST_F(FileWrapper, MissingItemsFailWithTheCocoaError) {
    Ref<NSError> error;
    const auto missing = New<NSFileWrapper>(FileURL(folder_ / "missing"), 0u, error);
    // A constructor cannot return nil, so a failed read shows as a wrapper whose platform object
    // is null, together with the error.
    EXPECT_EQ(missing->id(), nullptr);
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 260);
    EXPECT_EQ(error->Domain().ToUTF8(), "NSCocoaErrorDomain");

    // Cleared so that the error checked below can only come from Read.
    error = nullptr;
    const auto file = New<NSFileWrapper>(New<NSData>(framework::String("x")));
    EXPECT_FALSE(file->Read(FileURL(folder_ / "missing"), 0u, error));
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 260);
    // A failed read leaves the wrapper with what it held before.
    EXPECT_TRUE(file->isRegularFile());
}

TEST_F(FileWrapper, WritingNeedsTheFolderAndKeepsTheOldItemOnFailure) {
    Ref<NSError> error;
    const auto file = New<NSFileWrapper>(New<NSData>(framework::String("new")));
    EXPECT_FALSE(file->Write(FileURL(folder_ / "no folder/file"), 0u, Ref<NSURL>(), error));
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 4);
    // The write does not create a missing parent folder.
    EXPECT_FALSE(fs::exists(folder_ / "no folder"));

    // A child whose name the file system refuses fails the atomic write
    // after part of the tree was made: the old item stays as it was.
    const std::string target = folder_.Write("target", "old");
    const auto tree = New<NSFileWrapper>(FileURL(source_), 0u, error);
    // 300 bytes are more than the 255 that common file systems allow for one name. Adding the
    // child succeeds, and only the write meets the limit.
    tree->AddRegularFile(New<NSData>(framework::String("x")), std::string(300, 'n'));
    error = nullptr;
    EXPECT_FALSE(tree->Write(FileURL(target), 1u, Ref<NSURL>(), error));
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 512);
    EXPECT_EQ(testsupport::TempFolder::Read(target), "old");
    // Makes sure the folder has entries, since the loop below would pass without checking anything
    // if it were empty.
    EXPECT_EQ(fs::directory_iterator(folder_.Path()) == fs::directory_iterator(), false);
    for (const auto& entry : fs::directory_iterator(folder_.Path())) {
        // Searching backwards from position 0 can match only at the start, so this asks whether a
        // name begins with ".target.", as an unfinished copy's would.
        EXPECT_EQ(entry.path().filename().string().rfind(".target.", 0), std::string::npos) << "left behind";
    }
}

TEST_F(FileWrapper, ATakenNameGivesTheChildAKeyOfItsOwn) {
    Ref<NSError> error;
    const auto folder = New<NSFileWrapper>(FileURL(source_ + "/nested"), 0u, error);
    // The key returned is the name the child gets on disk, which is why the written files are
    // looked up by it. The test asks only that the two keys differ, not which of them stays
    // "same.txt".
    const std::string first = folder->AddRegularFile(New<NSData>(framework::String("1")), "same.txt").ToUTF8();
    const std::string second = folder->AddRegularFile(New<NSData>(framework::String("2")), "same.txt").ToUTF8();
    EXPECT_NE(first, second);
    const std::string target = folder_ / "written";
    ASSERT_TRUE(folder->Write(FileURL(target), 0u, Ref<NSURL>(), error));
    EXPECT_EQ(testsupport::TempFolder::Read(target + "/" + first), "1");
    EXPECT_EQ(testsupport::TempFolder::Read(target + "/" + second), "2");
}

// A file written without a mode of its own has what the umask allows when it
// is new, and the mode of the file it replaces otherwise, in place or by a
// rename (atomically). The atomic write gave a replaced file the umask's
// mode: a private file came back readable by everyone.
TEST_F(FileWrapper, AWrittenFileHasTheUmasksModeOrTheOldFilesMode) {
    struct Case {
        const char* name;
        unsigned options;  // 1: atomically
        mode_t umask;
        int oldMode;  // -1: nothing there before
        mode_t expected;
    };
    // A new file gets 0666 without the umask's bits: 0600 under 077 and 0644 under 022. The rows
    // over an old file use masks that would give another mode, such as 0664 under 002 where 0600
    // is expected, so a lost mode cannot pass unnoticed.
    const Case cases[] = {
        {"new, in place, umask 077", 0, 077, -1, 0600},
        {"new, atomically, umask 022", 1, 022, -1, 0644},
        {"over a 0640 file, in place, umask 022", 0, 022, 0640, 0640},
        {"over a 0640 file, atomically, umask 022", 1, 022, 0640, 0640},
        {"over a 0600 file, atomically, umask 002", 1, 002, 0600, 0600},
        {"over a 0666 file, atomically, umask 077", 1, 077, 0666, 0666},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own name, so a row marked -1 really finds nothing there.
        const std::string path = folder_ / ("file-" + std::to_string(++number));
        if (c.oldMode >= 0) {
            folder_.Write("file-" + std::to_string(number), "old");
            // The mode is set explicitly because the one Write creates the file with depends on
            // the umask the tests run under.
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.oldMode)), 0);
        }
        Ref<NSError> error;
        // The umask belongs to the whole process, so it is changed only around the write. The
        // result is kept and asserted after the restore, because a failing ASSERT would leave the
        // function at once.
        const mode_t before = ::umask(c.umask);
        const bool written =
            New<NSFileWrapper>(New<NSData>(framework::String("new")))->Write(FileURL(path), c.options, Ref<NSURL>(), error);
        ::umask(before);
        ASSERT_TRUE(written);
        EXPECT_EQ(testsupport::TempFolder::Read(path), "new");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the bits for the kind of file and keeps the permissions with the set-id
        // and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
    // A tree read from the disk keeps the modes it was read with.
    ASSERT_EQ(::chmod((source_ + "/nested/deeper/file.txt").c_str(), 0604), 0);
    Ref<NSError> error;
    const auto tree = New<NSFileWrapper>(FileURL(source_ + "/nested"), 0u, error);
    // Under this umask a new file would get 0600, so the 0604 found below can only be the mode
    // that was read with the tree.
    const mode_t before = ::umask(077);
    ASSERT_TRUE(tree->Write(FileURL(folder_ / "tree"), 1u, Ref<NSURL>(), error));
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat((folder_ / "tree/deeper/file.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// A link that another user left at the name in a sticky folder that everyone
// may write is never written through: in place the write is refused, and
// atomically the link is replaced; what it names stays as it was.
TEST_F(FileWrapper, AnotherUsersLinkAtTheNameIsNotFollowed) {
    if (!testsupport::CanPlayOtherUser()) GTEST_SKIP() << "another user is needed: a run as root";
    const testsupport::SharedFolderScene scene(folder_.Path().string());
    for (const unsigned options : {0u, 1u}) {
        SCOPED_TRACE(options == 0 ? "in place" : "atomically");
        // Each way of writing gets its own link, since the refused write leaves its link in place.
        const std::string link = scene.shared + "/out-" + std::to_string(options);
        ASSERT_EQ(testsupport::PlantLink(scene.secret, link), "");
        Ref<NSError> error;
        const bool written =
            New<NSFileWrapper>(New<NSData>(framework::String("new")))->Write(FileURL(link), options, Ref<NSURL>(), error);
        EXPECT_EQ(written, options != 0);
        // is_symlink looks at the name itself and does not follow it, so it tells a link that was
        // kept from a file that replaced it.
        EXPECT_EQ(fs::is_symlink(link), options == 0);
        EXPECT_EQ(testsupport::TempFolder::Read(scene.secret), "SECRET\n");
    }
}

TEST_F(FileWrapper, SymbolicLinkURLFollowsTheVersionGate) {
    // Nil data still gives a wrapper, one that is not a link and so has no URL to answer with.
    const auto file = New<NSFileWrapper>(Ref<NSData>());
    EXPECT_TRUE(file->SymbolicLinkURL().IsNil());
    // With a URL alone the constructor makes a link to it and reads nothing, so the target need
    // not exist.
    const auto link = New<NSFileWrapper>(FileURL("/some/where"));
    ASSERT_TRUE(link->isSymbolicLink());
    EXPECT_FALSE(link->SymbolicLinkURL().IsNil());
    // Before 10.6 nothing is sent.
    Carbon::testing::SetSystemVersion({}, {10, 5, 8});
    // The same wrapper answered with a URL just above, so nil here comes from the version.
    EXPECT_TRUE(link->SymbolicLinkURL().IsNil());
    // This fixture does not clear the version itself, so the test has to do it before it ends.
    Carbon::testing::ClearSystemVersion();
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
