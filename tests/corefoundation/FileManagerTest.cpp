// File-manager references and aliases: FolderItem ↔ FSRef, FSSpecs up to
// their volume, alias records across renames, deletions, moved bases and
// processes, and mutated alias bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "CFTestSupport.h"
#include "corefoundation/CFURL.h"
#include "corefoundation/FileManager.h"
#include "framework/system/CarbonFileCalls.h"
#include "platform/carbon/Carbon.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using framework::FolderItem;
using framework::MemoryBlock;
using framework::New;
using framework::Ref;

namespace {

class FileManagerTest : public cftest::CFTest {
protected:
    testsupport::TempFolder dir;
};

Ref<FolderItem> Item(const std::string& path) { return New<FolderItem>(path); }

std::string PathOf(const Ref<FolderItem>& item) { return item.IsNil() ? "(nil)" : item->Path(); }

Ref<MemoryBlock> AliasOf(const std::string& path, const Ref<FolderItem>& base = nullptr) {
    return FileManager::FSAliasRecord(Item(path), base).MemoryBlock();
}

Ref<FolderItem> Resolve(const Ref<MemoryBlock>& data, const Ref<FolderItem>& base = nullptr) {
    return FileManager::GetFolderItemFromAliasData(data, base, 1);
}

TEST_F(FileManagerTest, PathsAndEmptyRecords) {
    EXPECT_THROW(FileManager::POSIXPath(nullptr), framework::NilObjectException);
    EXPECT_EQ(FileManager::POSIXPath(Item(dir / "a b")), dir / "a b");
    for (const auto& target : {Ref<FolderItem>(), Item(dir / "missing")}) {
        FileManager::FSAliasRecord record(target, Item(dir.Path().string()));
        EXPECT_TRUE(record.IsNil());
        EXPECT_EQ(record.Size(), 0);
        EXPECT_TRUE(record.MemoryBlock().IsNil());
        EXPECT_TRUE(record.FolderItem(nullptr, 1).IsNil());
    }
    EXPECT_TRUE(Resolve(nullptr).IsNil());
    // Each copy of the bytes is a block of its own.
    FileManager::FSAliasRecord record(Item(dir.Write("f", "x")), nullptr);
    const auto first = record.MemoryBlock();
    const auto second = record.MemoryBlock();
    ASSERT_FALSE(first.IsNil());
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(first->Size(), record.Size());
    EXPECT_EQ(std::string(first->Data(), first->Data() + first->Size()),
              std::string(second->Data(), second->Data() + second->Size()));
}

TEST_F(FileManagerTest, AliasesFindTheirItems) {
    const std::string file = dir.Write("file.txt", "f");
    const std::string folder = dir / "folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    // A link's alias names the link itself.
    for (const auto& path : {file, folder, link}) EXPECT_EQ(PathOf(Resolve(AliasOf(path))), path);

    const auto data = AliasOf(file);
    const std::string renamed = dir / "renamed.txt";
    ASSERT_EQ(::rename(file.c_str(), renamed.c_str()), 0);
    EXPECT_EQ(PathOf(Resolve(data)), renamed);

    // Deleted: the item at the recorded path (which no longer exists).
    ASSERT_EQ(::unlink(renamed.c_str()), 0);
    EXPECT_EQ(PathOf(Resolve(data)), file);
}

TEST_F(FileManagerTest, RelativeAliasFollowsItsMovedBase) {
    const std::string target = dir.Write("base/deep/t", "t");
    const auto data = AliasOf(target, Item(dir / "base"));
    ASSERT_EQ(::rename((dir / "base").c_str(), (dir / "moved").c_str()), 0);
    EXPECT_EQ(PathOf(Resolve(data, Item(dir / "moved"))), dir / "moved/deep/t");
}

TEST_F(FileManagerTest, AliasFromAnotherProcess) {
    const std::string file = dir.Write("shared", "s");
    const auto made = testsupport::RunProgram({HB_ALIAS_TOOL, file});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < made.out.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(made.out.substr(i, 2), nullptr, 16)));
    }
    const std::string renamed = dir / "moved-here";
    ASSERT_EQ(::rename(file.c_str(), renamed.c_str()), 0);
    EXPECT_EQ(PathOf(Resolve(New<MemoryBlock>(std::span<const uint8_t>(bytes)))), renamed);
}

// FolderItem finds these functions by name and calls them through these
// types, which must be their own.
static_assert(std::is_same_v<decltype(FSPathMakeRef), framework::carbon::FSPathMakeRefFunction>);
static_assert(std::is_same_v<decltype(FSRefMakePath), framework::carbon::FSRefMakePathFunction>);

TEST_F(FileManagerTest, FSRefsAndFolderItems) {
    const std::string file = dir.Write("ref", "r");
    const auto ref = FileManager::GetFSRefFromFolderItem(Item(file));
    ASSERT_TRUE(ref->IsValid());
    EXPECT_EQ(PathOf(ref->FolderItem()), file);
    EXPECT_EQ(PathOf(FolderItem::CreateFromMacFSRef(Item(file)->MacFSRef())), file);
    // The URL of the reference.
    const CFURLRef url = CFURLCreateFromFSRef(nullptr, reinterpret_cast<const FSRef*>(ref->Operator_Convert()->Data()));
    ASSERT_NE(url, nullptr);
    const CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    EXPECT_EQ(CoreFoundation::CFStringRef::Adopt(const_cast<__CFString*>(path)).Value(), file);
    CFRelease(url);
    // The same through the URL wrapper; a block too short for a reference
    // is read no further than its end.
    EXPECT_EQ(CoreFoundation::CFURL::CreateFromFSRef(ref->Operator_Convert())->Path(), file);
    EXPECT_TRUE(CoreFoundation::CFURL::CreateFromFSRef(New<framework::MemoryBlock>(10))->IsEmpty());
    // Replaced: the reference names nothing any more. The new file is made
    // while the old one still exists, so it cannot take the old inode number.
    const std::string replacement = dir.Write("ref.new", "new");
    ASSERT_EQ(::rename(replacement.c_str(), file.c_str()), 0);
    EXPECT_TRUE(ref->FolderItem().IsNil());
    // The all-zero reference is valid as a value but names nothing; Nil data is no reference.
    EXPECT_TRUE(New<FileManager::FSRef>()->IsValid());
    EXPECT_TRUE(New<FileManager::FSRef>()->FolderItem().IsNil());
    EXPECT_FALSE(New<FileManager::FSRef>(nullptr)->IsValid());
    EXPECT_THROW(FileManager::GetFolderItemFromFSRef(nullptr), framework::NilObjectException);
    EXPECT_TRUE(FileManager::GetFSRefFromFolderItem(nullptr)->IsValid());
}

TEST_F(FileManagerTest, FSSpecWalksUpToItsVolume) {
    const std::string file = dir.Write("one/two/three.txt", "3");
    const auto ref = Item(file)->MacFSRef();
    ASSERT_FALSE(ref.IsNil());
    FSSpec platformSpec{};
    ASSERT_EQ(FSGetCatalogInfo(reinterpret_cast<const FSRef*>(ref->Data()), kFSCatInfoNone, nullptr, nullptr,
                               &platformSpec, nullptr),
              noErr);
    FileManager::FSSpec spec;
    spec.vRefNum = platformSpec.vRefNum;
    spec.parID = platformSpec.parID;
    spec.name.length = platformSpec.name[0];
    std::memcpy(spec.name.chars, platformSpec.name + 1, 63);
    EXPECT_EQ(spec.vRefNum, Item(file)->MacVRefNum());
    EXPECT_EQ(std::string(spec.name.chars, spec.name.length), "three.txt");
    EXPECT_EQ(PathOf(FileManager::GetFolderItemFromFSSpec(spec)), file);
    // The volume itself, and one that no mounted volume has.
    spec.parID = 1;
    EXPECT_EQ(PathOf(FileManager::GetFolderItemFromFSSpec(spec)), PathOf(FolderItem::Volume(-100 - spec.vRefNum)));
    spec.vRefNum = -30000;
    EXPECT_TRUE(FileManager::GetFolderItemFromFSSpec(spec).IsNil());
    // Unknown directory IDs, and names a spec cannot hold whole.
    FSSpec out{};
    EXPECT_EQ(FSMakeFSSpec(platformSpec.vRefNum, 99999, nullptr, &out), fnfErr);
    const std::string longName = dir.Write(std::string(64, 'n'), "x");
    const auto longRef = Item(longName)->MacFSRef();
    EXPECT_EQ(FSGetCatalogInfo(reinterpret_cast<const FSRef*>(longRef->Data()), kFSCatInfoNone, nullptr, nullptr,
                               &out, nullptr),
              bdNamErr);
}

TEST_F(FileManagerTest, RecordedInformation) {
    const std::string file = dir.Write("info.txt", "i");
    FileManager::HFSUniStr255 name, volume;
    const __CFString* path = nullptr;
    int64_t which = -1;
    FileManager::FSAliasInfo info;
    ASSERT_EQ(FileManager::FSCopyAliasInfo(AliasOf(file), name, volume, path, which, info), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.unicode), name.length), u"info.txt");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(CoreFoundation::CFStringRef::Adopt(const_cast<__CFString*>(path)).Value(), file);
    EXPECT_THROW(FileManager::FSCopyAliasInfo(nullptr, name, volume, path, which, info), framework::NilObjectException);
    // Bytes of another kind: -50, and resolving them gives Nil.
    const auto foreign = New<MemoryBlock>(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("not an alias"), 12));
    path = nullptr;
    EXPECT_EQ(FileManager::FSCopyAliasInfo(foreign, name, volume, path, which, info), paramErr);
    EXPECT_EQ(path, nullptr);
    EXPECT_TRUE(Resolve(foreign).IsNil());
}

// Truncated, bit-flipped and length-damaged records end in an error status
// or some item, never a crash or a hang (the suite runs this under the
// sanitizers too).
TEST_F(FileManagerTest, MutatedAliasRecords) {
    const auto good = AliasOf(dir.Write("seed", "s"));
    ASSERT_FALSE(good.IsNil());
    const std::vector<uint8_t> seed(good->Data(), good->Data() + good->Size());
    std::mt19937 random(4115);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = seed;
        switch (round % 3) {
            case 0:
                bytes.resize(random() % bytes.size());
                break;
            case 1:
                for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
                    bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
                }
                break;
            default: {
                // A length field (or any 32-bit word) pointing past the end.
                const size_t at = (random() % (bytes.size() / 4)) * 4;
                const uint32_t big = 0xFFFFFFF0u + static_cast<uint32_t>(random() % 16);
                for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<uint8_t>(big >> (8 * i));
            }
        }
        const auto data = New<MemoryBlock>(std::span<const uint8_t>(bytes));
        (void)Resolve(data, Item(dir.Path().string()));
        FileManager::HFSUniStr255 name, volume;
        const __CFString* path = nullptr;
        int64_t which = 0;
        FileManager::FSAliasInfo info;
        const int64_t status = FileManager::FSCopyAliasInfo(data, name, volume, path, which, info);
        if (path != nullptr) CFRelease(path);
        EXPECT_TRUE(status == 0 || status == paramErr || status == bdNamErr) << status;
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
