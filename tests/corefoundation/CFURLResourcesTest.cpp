// CFURL's resource properties, bookmarks and aliases. Oracle: coreutils'
// stat, with times set by touch -d.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "CFTestSupport.h"
#include "corefoundation/CFDate.h"
#include "corefoundation/CFError.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFURL.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using CoreFoundation::CFURL;
using framework::FolderItem;
using framework::New;
using framework::Ref;

namespace {

class CFURLResources : public cftest::CFTest {
protected:
    testsupport::TempFolder dir;
};

Ref<CFURL> URL(const std::string& path, bool folder = false) { return CFURL::CreateFromPOSIXPath(path, folder); }
Ref<FolderItem> Item(const std::string& path) { return New<FolderItem>(path); }

TEST_F(CFURLResources, PropertiesAgreeWithStat) {
    const std::string file = dir.Write("page.html", "<p>hi</p>");
    ASSERT_EQ(testsupport::RunProgram({"/usr/bin/touch", "-d", "2010-06-15 12:00:00 UTC", file}).status, 0);
    const auto stat = testsupport::RunProgram({"/usr/bin/stat", "-c", "%s %h %Y %X", file});
    long long size = 0, links = 0, mtime = 0, atime = 0;
    ASSERT_EQ(std::sscanf(stat.out.c_str(), "%lld %lld %lld %lld", &size, &links, &mtime, &atime), 4);
    const auto url = URL(file);
    constexpr double k1970 = 978307200.0;  // seconds from 1970 to 2001
    EXPECT_EQ(url->FileSize()->Int64Value(), size);
    EXPECT_EQ(url->HardLinkCount()->Int64Value(), links);
    EXPECT_DOUBLE_EQ(url->ContentModificationDate()->AbsoluteTime() + k1970, static_cast<double>(mtime));
    EXPECT_DOUBLE_EQ(url->ContentAccessDate()->AbsoluteTime() + k1970, static_cast<double>(atime));
    EXPECT_EQ(url->Name()->StringValue(), "page.html");
    EXPECT_EQ(url->LocalizedName()->StringValue(), "page.html");
    EXPECT_EQ(url->TypeIdentifier()->StringValue(), "text/html");
    EXPECT_EQ(url->LocalizedTypeDescription()->StringValue(), "HTML document");
    EXPECT_EQ(url->ParentDirectoryURL()->Path(), dir.Path().string());
    EXPECT_TRUE(url->IsRegularFile()->BooleanValue());
    EXPECT_FALSE(url->IsDirectory()->BooleanValue());
    EXPECT_FALSE(url->HasHiddenExtension()->BooleanValue());
    EXPECT_TRUE(url->IsWritable()->BooleanValue());
    EXPECT_TRUE(url->LabelNumber().IsNil());
    EXPECT_TRUE(url->Exists());
}

TEST_F(CFURLResources, FoldersLinksAndMissingItems) {
    const std::string folder = dir / "sub";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
    // A folder exists although it is no regular file.
    EXPECT_TRUE(URL(folder, true)->Exists());
    EXPECT_FALSE(URL(folder, true)->IsRegularFile()->BooleanValue());
    EXPECT_TRUE(URL(folder, true)->IsDirectory()->BooleanValue());
    EXPECT_TRUE(URL(link)->IsSymbolicLink()->BooleanValue());
    EXPECT_TRUE(URL(link)->IsAlias()->BooleanValue());
    // Missing: Nil, no exception.
    const auto missing = URL(dir / "missing");
    EXPECT_TRUE(missing->Name().IsNil());
    EXPECT_TRUE(missing->IsRegularFile().IsNil());
    EXPECT_FALSE(missing->Exists());
    EXPECT_FALSE(New<CFURL>()->Exists());
    EXPECT_TRUE(New<CFURL>()->Name().IsNil());
}

TEST_F(CFURLResources, OtherFailuresRaise) {
    const std::string loop = dir / "loop";
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    const struct {
        std::string path;
        int64_t code;
    } cases[] = {{dir / std::string(256, 'n'), 258}, {loop + "/inside", 256}};
    for (const auto& c : cases) {
        try {
            URL(c.path)->Name();
            ADD_FAILURE() << c.path;
        } catch (const MacOSError& e) {
            EXPECT_EQ(e.ErrorNumber(), c.code);
            EXPECT_EQ(e.Message().find("NSCocoaErrorDomain: "), 0u) << e.Message();
        }
    }
}

TEST_F(CFURLResources, Volumes) {
    EXPECT_TRUE(URL("/", true)->IsVolume()->BooleanValue());
    EXPECT_TRUE(URL("/proc", true)->IsVolume()->BooleanValue());
    EXPECT_EQ(URL("/proc/self", true)->VolumeURL()->Path(), "/proc");
    EXPECT_FALSE(URL(dir.Path().string(), true)->IsVolume()->BooleanValue());
}

TEST_F(CFURLResources, Bookmarks) {
    const std::string file = dir.Write("a", "a");
    const auto data = CFURL::CreateBookmarkData(Item(file), 0, {}, nullptr);
    ASSERT_FALSE(data.IsNil());
    bool stale = true;
    EXPECT_EQ(CFURL::CreateByResolvingBookmarkData(data, stale, 0, {}, nullptr)->Path(), file);
    EXPECT_FALSE(stale);

    const std::string renamed = dir / "b";
    ASSERT_EQ(::rename(file.c_str(), renamed.c_str()), 0);
    EXPECT_EQ(CFURL::CreateByResolvingBookmarkData(data, stale, 0, {}, nullptr)->Path(), renamed);
    EXPECT_TRUE(stale);

    dir.Write("a", "replacement");
    ASSERT_EQ(::unlink(renamed.c_str()), 0);
    stale = false;
    EXPECT_EQ(CFURL::CreateByResolvingBookmarkData(data, stale, 0, {"kCFURLFileSizeKey"}, nullptr)->Path(), file);
    EXPECT_TRUE(stale);

    ASSERT_EQ(::unlink(file.c_str()), 0);
    try {
        CFURL::CreateByResolvingBookmarkData(data, 0, {}, nullptr);
        ADD_FAILURE() << "resolved a deleted item";
    } catch (const MacOSError& e) {
        EXPECT_EQ(e.ErrorNumber(), 4);
    }

    const std::string inner = dir.Write("base/x/y", "y");
    const auto relative = CFURL::CreateBookmarkData(Item(inner), 0, {}, Item(dir / "base"));
    ASSERT_EQ(::rename((dir / "base").c_str(), (dir / "moved").c_str()), 0);
    EXPECT_EQ(CFURL::CreateByResolvingBookmarkData(relative, 0, {}, Item(dir / "moved"))->Path(), dir / "moved/x/y");

    EXPECT_TRUE(CFURL::CreateBookmarkData(nullptr, 0, {}, nullptr).IsNil());
    EXPECT_TRUE(CFURL::CreateBookmarkDataFromFile(nullptr).IsNil());
    EXPECT_THROW(CFURL::CreateByResolvingBookmarkData(nullptr, 0, {}, nullptr), framework::NilObjectException);
}

TEST_F(CFURLResources, ResolveAlias) {
    const std::string target = dir.Write("target", "t");
    const std::string alias = dir / "alias";
    ASSERT_EQ(::symlink(target.c_str(), alias.c_str()), 0);
    const auto plain = URL(target);
    EXPECT_EQ(plain->ResolveAlias(0).Get(), plain.Get());
    const auto resolved = URL(alias)->ResolveAlias(0);
    ASSERT_FALSE(resolved.IsNil());
    EXPECT_EQ(resolved->Path(), target);
    EXPECT_EQ(CFURL::CreateBookmarkDataFromFile(Item(alias)).IsNil(), false);
    EXPECT_THROW(URL(dir / "missing")->ResolveAlias(0), framework::NilObjectException);
    EXPECT_THROW(CFURL::CreateBookmarkDataFromFile(Item(target)), MacOSError);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
