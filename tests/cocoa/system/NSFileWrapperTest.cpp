// File wrappers read from and written to real folders, compared with the
// file system byte for byte and link for link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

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
    objc::AutoreleasePool pool;
    ::id url = objc::Send<::id(::id)>(objc::CachedClass<"NSURL">(), objc::Sel<"fileURLWithPath:">(),
                                      objc::MakeString(path).Get());
    return New<NSURL>(url, false);
}

// Every item under `root`: its kind and its bytes or link target.
std::map<std::string, std::string> Listing(const fs::path& root) {
    std::map<std::string, std::string> items;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = it->path().lexically_relative(root);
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
    void SetUp() override {
        source_ = folder_ / "source";
        folder_.Write("source/empty", "");
        folder_.Write("source/nul.bin", std::string("a\0b\0", 4));
        folder_.Write("source/with blank.txt", "blank");
        folder_.Write("source/nested/deeper/file.txt", "deep");
        fs::create_directories(folder_ / "source/nested/empty folder");
        fs::create_symlink("nested/deeper/file.txt", source_ + "/relative link");
        fs::create_symlink(source_ + "/nul.bin", source_ + "/absolute link");
    }

    objc::AutoreleasePool pool_;
    testsupport::TempFolder folder_;
    std::string source_;
};

TEST_F(FileWrapper, ATreeReadIsWrittenElsewhereAsItWas) {
    Ref<NSError> error;
    const auto wrapper = New<NSFileWrapper>(FileURL(source_), 0u, error);
    ASSERT_NE(wrapper->id(), nullptr);
    EXPECT_TRUE(error.IsNil());
    EXPECT_TRUE(wrapper->isDirectory());
    EXPECT_EQ(wrapper->Filename().ToUTF8(), "source");
    EXPECT_TRUE(wrapper->MatchesContents(FileURL(source_)));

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
    EXPECT_FALSE(wrapper->MatchesContents(FileURL(folder_ / "missing")));
}

TEST_F(FileWrapper, ReadingReplacesTheContentsAndKeepsAnEarlierError) {
    const auto wrapper = New<NSFileWrapper>(New<NSData>(framework::String("x")));
    ASSERT_TRUE(wrapper->isRegularFile());
    Ref<NSError> error = New<NSError>("earlier", 1, Ref<Cocoa::NSDictionary>());
    const NSError* earlier = error.Get();
    EXPECT_TRUE(wrapper->Read(FileURL(source_ + "/nested"), 0u, error));
    EXPECT_EQ(error.Get(), earlier);
    EXPECT_TRUE(wrapper->isDirectory());
    EXPECT_TRUE(wrapper->MatchesContents(FileURL(source_ + "/nested")));
}

TEST_F(FileWrapper, MissingItemsFailWithTheCocoaError) {
    Ref<NSError> error;
    const auto missing = New<NSFileWrapper>(FileURL(folder_ / "missing"), 0u, error);
    EXPECT_EQ(missing->id(), nullptr);
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 260);
    EXPECT_EQ(error->Domain().ToUTF8(), "NSCocoaErrorDomain");

    error = nullptr;
    const auto file = New<NSFileWrapper>(New<NSData>(framework::String("x")));
    EXPECT_FALSE(file->Read(FileURL(folder_ / "missing"), 0u, error));
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 260);
    EXPECT_TRUE(file->isRegularFile());
}

TEST_F(FileWrapper, WritingNeedsTheFolderAndKeepsTheOldItemOnFailure) {
    Ref<NSError> error;
    const auto file = New<NSFileWrapper>(New<NSData>(framework::String("new")));
    EXPECT_FALSE(file->Write(FileURL(folder_ / "no folder/file"), 0u, Ref<NSURL>(), error));
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 4);
    EXPECT_FALSE(fs::exists(folder_ / "no folder"));

    // A child whose name the file system refuses fails the atomic write
    // after part of the tree was made: the old item stays as it was.
    const std::string target = folder_.Write("target", "old");
    const auto tree = New<NSFileWrapper>(FileURL(source_), 0u, error);
    tree->AddRegularFile(New<NSData>(framework::String("x")), std::string(300, 'n'));
    error = nullptr;
    EXPECT_FALSE(tree->Write(FileURL(target), 1u, Ref<NSURL>(), error));
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 512);
    EXPECT_EQ(testsupport::TempFolder::Read(target), "old");
    EXPECT_EQ(fs::directory_iterator(folder_.Path()) == fs::directory_iterator(), false);
    for (const auto& entry : fs::directory_iterator(folder_.Path())) {
        EXPECT_EQ(entry.path().filename().string().rfind(".target.", 0), std::string::npos) << "left behind";
    }
}

TEST_F(FileWrapper, ATakenNameGivesTheChildAKeyOfItsOwn) {
    Ref<NSError> error;
    const auto folder = New<NSFileWrapper>(FileURL(source_ + "/nested"), 0u, error);
    const std::string first = folder->AddRegularFile(New<NSData>(framework::String("1")), "same.txt").ToUTF8();
    const std::string second = folder->AddRegularFile(New<NSData>(framework::String("2")), "same.txt").ToUTF8();
    EXPECT_NE(first, second);
    const std::string target = folder_ / "written";
    ASSERT_TRUE(folder->Write(FileURL(target), 0u, Ref<NSURL>(), error));
    EXPECT_EQ(testsupport::TempFolder::Read(target + "/" + first), "1");
    EXPECT_EQ(testsupport::TempFolder::Read(target + "/" + second), "2");
}

TEST_F(FileWrapper, SymbolicLinkURLFollowsTheVersionGate) {
    const auto file = New<NSFileWrapper>(Ref<NSData>());
    EXPECT_TRUE(file->SymbolicLinkURL().IsNil());
    const auto link = New<NSFileWrapper>(FileURL("/some/where"));
    ASSERT_TRUE(link->isSymbolicLink());
    EXPECT_FALSE(link->SymbolicLinkURL().IsNil());
    // Before 10.6 nothing is sent.
    Carbon::testing::SetSystemVersion({}, {10, 5, 8});
    EXPECT_TRUE(link->SymbolicLinkURL().IsNil());
    Carbon::testing::ClearSystemVersion();
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
