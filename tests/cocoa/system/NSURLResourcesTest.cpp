// NSURL's resource values, bookmarks and error record, against coreutils'
// stat and the CF functions that make the same data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bridge/LibraryExceptions.h"
#include "bridge/VersionGates.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSURL.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSData;
using Cocoa::NSURL;
using CoreFoundation::CFError;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::Send;
using platform::objc::Sel;

namespace {

class NSURLResources : public ::testing::Test {
protected:
    ~NSURLResources() override { Carbon::testing::ClearSystemVersion(); }
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder dir;
};

Ref<NSURL> FileURL(const std::string& path) {
    const auto text = platform::objc::MakeString(path);
    return New<NSURL>(Send<id(id)>(CachedClass<"NSURL">(), Sel<"fileURLWithPath:">(), text.Get()), false);
}

Ref<NSURL> WebURL() {
    const auto text = platform::objc::MakeString("http://example.com/x");
    return New<NSURL>(Send<id(id)>(CachedClass<"NSURL">(), Sel<"URLWithString:">(), text.Get()), false);
}

Ref<NSData> Bytes(const std::vector<uint8_t>& bytes) {
    return New<NSData>(Send<id(const void*, platform::objc::NSUInteger)>(CachedClass<"NSData">(),
                                                                        Sel<"dataWithBytes:length:">(), bytes.data(),
                                                                        bytes.size()),
                       false);
}

std::vector<uint8_t> BytesOf(const Ref<NSData>& data) {
    const auto* bytes = static_cast<const uint8_t*>(Send<const void*>(data->id(), Sel<"bytes">()));
    return std::vector<uint8_t>(bytes, bytes + Send<platform::objc::NSUInteger>(data->id(), Sel<"length">()));
}

std::string PathOf(const Ref<NSURL>& url) {
    if (url.IsNil() || url->id() == nullptr) return "";
    return platform::objc::StringToUTF8(Send<id>(url->id(), Sel<"path">()));
}

id Value(const Ref<Cocoa::NSDictionary>& values, const char* key) {
    const auto text = platform::objc::MakeString(key);
    return Send<id(id)>(values->id(), Sel<"objectForKey:">(), text.Get());
}

long long LongOf(id number) { return Send<long long>(number, Sel<"longLongValue">()); }
bool BoolOf(id number) { return Send<signed char>(number, Sel<"boolValue">()) != 0; }

TEST_F(NSURLResources, ValuesAgreeWithStat) {
    const std::string file = dir.Write("data.bin", std::string(5000, 'x'));
    ASSERT_EQ(testsupport::RunProgram({"/usr/bin/touch", "-d", "1999-12-31 23:59:58 UTC", file}).status, 0);
    const auto stat = testsupport::RunProgram({"/usr/bin/stat", "-c", "%s %h %Y", file});
    long long size = 0, links = 0, mtime = 0;
    ASSERT_EQ(std::sscanf(stat.out.c_str(), "%lld %lld %lld", &size, &links, &mtime), 3);
    const auto url = FileURL(file);
    const auto values = url->ResourceValues(std::vector<String>{"NSURLFileSizeKey", "NSURLLinkCountKey",
                                                                "NSURLContentModificationDateKey", "NSURLNameKey",
                                                                "NSURLIsRegularFileKey"});
    ASSERT_FALSE(values.IsNil());
    EXPECT_EQ(LongOf(Value(values, "NSURLFileSizeKey")), size);
    EXPECT_EQ(LongOf(Value(values, "NSURLLinkCountKey")), links);
    EXPECT_EQ(Send<double>(Value(values, "NSURLContentModificationDateKey"), Sel<"timeIntervalSince1970">()),
              static_cast<double>(mtime));
    EXPECT_EQ(platform::objc::StringToUTF8(Value(values, "NSURLNameKey")), "data.bin");
    EXPECT_TRUE(BoolOf(Value(values, "NSURLIsRegularFileKey")));
    EXPECT_TRUE(url->LastError().IsNil());
    // The pointer form gives the same object kind, no value as nullptr.
    EXPECT_EQ(LongOf(static_cast<id>(url->ResourceValuePtr("NSURLFileSizeKey"))), size);
    EXPECT_EQ(url->ResourceValuePtr("NSURLLabelNumberKey"), nullptr);
}

TEST_F(NSURLResources, KindsOfItems) {
    const std::string file = dir.Write("f", "x");
    const std::string link = dir / "l";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const std::string fifo = dir / "p";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool directory, link, regular;
    } cases[] = {{file, false, false, true}, {dir.Path().string(), true, false, false}, {link, false, true, false},
                 {fifo, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto url = FileURL(c.path);
        EXPECT_EQ(url->IsDirectory(), c.directory);
        const auto values = url->ResourceValues(
            std::vector<String>{"NSURLIsSymbolicLinkKey", "NSURLIsAliasFileKey", "NSURLIsRegularFileKey"});
        EXPECT_EQ(BoolOf(Value(values, "NSURLIsSymbolicLinkKey")), c.link);
        EXPECT_EQ(BoolOf(Value(values, "NSURLIsAliasFileKey")), c.link);
        EXPECT_EQ(BoolOf(Value(values, "NSURLIsRegularFileKey")), c.regular);
    }
}

TEST_F(NSURLResources, DatesAreSetAndReadBack) {
    const std::string file = dir.Write("f", "x");
    const auto url = FileURL(file);
    const auto date = Cocoa::NSDate::DateSince1970(1234567890.25);
    EXPECT_TRUE(url->ResourceValue("NSURLContentModificationDateKey", date));
    EXPECT_TRUE(url->ResourceValue("NSURLContentAccessDateKey", date));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_atim.tv_sec, 1234567890);
    EXPECT_NEAR(st.st_mtim.tv_nsec, 250000000, 1000);
    // Many at once go through the assignment form; a key that cannot be set
    // is recorded.
    const id dictionary = Send<id>(CachedClass<"NSMutableDictionary">(), Sel<"dictionary">());
    const auto key = platform::objc::MakeString("NSURLNameKey");
    Send<void(id, id)>(dictionary, Sel<"setObject:forKey:">(), key.Get(), key.Get());
    url->ResourceValues(New<Cocoa::NSDictionary>(dictionary, false));
    ASSERT_FALSE(url->LastError().IsNil());
    EXPECT_EQ(url->LastError()->Code(), 512);
    EXPECT_THROW(url->ResourceValue("NSURLContentModificationDateKey", Ref<Cocoa::NSObject>()),
                 framework::NilObjectException);
}

// The three ways of reporting an error, one table of members.
TEST_F(NSURLResources, ErrorReportStyles) {
    const auto missing = FileURL(dir / "missing");
    struct Case {
        const char* member;
        std::function<int64_t()> run;  // the code the member reports
        int64_t code;
    } cases[] = {
        {"ResourceValues (recorded)",
         [&] {
             EXPECT_TRUE(missing->ResourceValues(std::vector<String>{"NSURLNameKey"}).IsNil());
             return missing->LastError()->Code();
         },
         260},
        {"BookmarkData (recorded)",
         [&] {
             EXPECT_TRUE(missing->BookmarkData(0, {}, nullptr).IsNil());
             return missing->LastError()->Code();
         },
         260},
        {"BookmarkData of a file (handed back)",
         [&] {
             Ref<CFError> error;
             EXPECT_TRUE(NSURL::BookmarkData(missing, error).IsNil());
             return error->Code();
         },
         260},
        {"ResourceValuePtr (raised)",
         [&]() -> int64_t {
             try {
                 missing->ResourceValuePtr("NSURLNameKey");
             } catch (const Cocoa::NSException& e) {
                 EXPECT_EQ(e.Domain, "NSCocoaErrorDomain");
                 return e.ErrorNumber();
             }
             return 0;
         },
         260},
        {"ResourceValue of a web URL (raised)",
         [&]() -> int64_t {
             try {
                 WebURL()->ResourceValue("NSURLContentModificationDateKey", Cocoa::NSDate::DateSince1970(0));
             } catch (const Cocoa::NSException& e) {
                 return e.ErrorNumber();
             }
             return 0;
         },
         262},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(c.run(), c.code);
    }
    // IsDirectory asks for no error and records none.
    const auto fresh = FileURL(dir / "missing");
    EXPECT_FALSE(fresh->IsDirectory());
    EXPECT_TRUE(fresh->LastError().IsNil());
    // GNUstep's own reachability check now answers the platform's error.
    id error = nullptr;
    EXPECT_EQ(Send<signed char(id*)>(fresh->id(), Sel<"checkResourceIsReachableAndReturnError:">(), &error), 0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(Send<long>(error, Sel<"code">()), 260);
}

TEST_F(NSURLResources, LastErrorKeepsTheLatestFailure) {
    const std::string file = dir.Write("f", "x");
    const auto url = FileURL(file);
    EXPECT_TRUE(url->LastError().IsNil());
    ASSERT_EQ(::unlink(file.c_str()), 0);
    EXPECT_TRUE(url->BookmarkData(0, {}, nullptr).IsNil());
    const auto first = url->LastError();
    ASSERT_FALSE(first.IsNil());
    dir.Write("f", "again");
    EXPECT_FALSE(url->BookmarkData(0, {"NSURLFileSizeKey"}, nullptr).IsNil());
    EXPECT_EQ(url->LastError().Get(), first.Get());
}

TEST_F(NSURLResources, GatedBefore10_6) {
    const auto url = FileURL(dir.Path().string());
    Carbon::testing::SetSystemVersion({}, {10, 5, 8});
    const std::string message = "The application has called a 'hostbind' method which is not compatible with your OS version.";
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { url->IsDirectory(); }, [&] { url->ResourceValuePtr("NSURLNameKey"); },
             [&] { url->ResourceValue("NSURLNameKey", Ref<Cocoa::NSObject>()); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const BadSystemException& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // Ungated members still answer.
    EXPECT_FALSE(url->ResourceValues(std::vector<String>{"NSURLNameKey"}).IsNil());
}

TEST_F(NSURLResources, Bookmarks) {
    const std::string file = dir.Write("a", "a");
    const auto data = FileURL(file)->BookmarkData(0, {}, nullptr);
    ASSERT_FALSE(data.IsNil());
    EXPECT_EQ(PathOf(New<NSURL>(data, 0, nullptr, false)), file);

    const std::string renamed = dir / "b";
    ASSERT_EQ(::rename(file.c_str(), renamed.c_str()), 0);
    Ref<CFError> error;
    EXPECT_EQ(PathOf(NSURL::CreateWithBookmark(data, 0, nullptr, true, error)), renamed);
    EXPECT_TRUE(error.IsNil());

    // Relative to a base.
    const std::string inner = dir.Write("base/in/t", "t");
    const auto base = FileURL(dir / "base");
    const auto relative = FileURL(inner)->BookmarkData(0, {}, base);
    ASSERT_EQ(::rename((dir / "base").c_str(), (dir / "moved").c_str()), 0);
    EXPECT_EQ(PathOf(NSURL::CreateWithBookmark(relative, 0, FileURL(dir / "moved"), false, error)), dir / "moved/in/t");

    // Deleted: the constructor gives a wrapper of nil and records error 4.
    ASSERT_EQ(::unlink(renamed.c_str()), 0);
    const auto gone = New<NSURL>(data, 0, nullptr, false);
    EXPECT_EQ(gone->id(), nullptr);
    ASSERT_FALSE(gone->LastError().IsNil());
    EXPECT_EQ(gone->LastError()->Code(), 4);
}

TEST_F(NSURLResources, AliasFilesAndCFData) {
    const std::string target = dir.Write("t", "t");
    // Data made by the CF function resolves through NSURL.
    const auto cfURL = FileURL(target);
    const CFDataRef made = CFURLCreateBookmarkData(nullptr, reinterpret_cast<CFURLRef>(cfURL->id()), 0, nullptr,
                                                   nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    const auto data = New<NSData>(reinterpret_cast<id>(const_cast<__CFData*>(made)), true);
    Ref<CFError> error;
    EXPECT_TRUE(NSURL::WriteBookmark(data, FileURL(dir / "alias"), 0, error));
    EXPECT_TRUE(error.IsNil());
    EXPECT_FALSE(NSURL::WriteBookmark(data, FileURL(target), 0, error));
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 516);
    const auto fromAlias = NSURL::BookmarkData(FileURL(dir / "alias"), error);
    ASSERT_FALSE(fromAlias.IsNil());
    EXPECT_EQ(PathOf(New<NSURL>(fromAlias, 0, nullptr, false)), target);
    // Values from bookmark data: the path at least.
    const id keys = Send<id(id)>(CachedClass<"NSArray">(), Sel<"arrayWithObject:">(),
                                 platform::objc::MakeString("NSURLPathKey").Get());
    const auto values = NSURL::ResourceValues(New<Cocoa::NSArray>(keys, false), fromAlias);
    ASSERT_FALSE(values.IsNil());
    EXPECT_EQ(platform::objc::StringToUTF8(Value(values, "NSURLPathKey")), target);
    EXPECT_TRUE(FileURL(target)->StartAccessingSecurityScopedResource());
    EXPECT_TRUE(FileURL(target)->StopAccessingSecurityScopedResource());
}

TEST_F(NSURLResources, BadBookmarkDataGives259) {
    const std::string target = dir.Write("t", "t");
    const auto good = BytesOf(FileURL(target)->BookmarkData(0, {}, nullptr));
    std::vector<std::vector<uint8_t>> inputs{{}};
    for (size_t cut = 1; cut < good.size(); ++cut) inputs.emplace_back(good.begin(), good.begin() + cut);
    auto later = good;
    later[4] = 9;
    inputs.push_back(later);
    std::mt19937 random(7);
    for (int i = 0; i < 100; ++i) {
        std::vector<uint8_t> noise(random() % 100);
        for (auto& b : noise) b = static_cast<uint8_t>(random());
        inputs.push_back(noise);
    }
    for (const auto& input : inputs) {
        Ref<CFError> error;
        EXPECT_TRUE(NSURL::CreateWithBookmark(Bytes(input), 0, nullptr, false, error).IsNil());
        ASSERT_FALSE(error.IsNil()) << input.size();
        EXPECT_EQ(error->Code(), 259);
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
