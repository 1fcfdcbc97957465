// Resource properties and bookmarks of file URLs through the C functions.
// Oracle: coreutils' stat, with times set by touch -d.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"
#include "Owned.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using platform::objc::Send;
using platform::objc::Sel;

using Owned = cftest::Owned<CFTypeRef>;

// Core Foundation references and Objective-C objects share one pointer here, so only the type
// changes. Nothing is retained: the result lasts as long as the caller's reference.
id AsId(const void* ref) { return reinterpret_cast<id>(const_cast<void*>(ref)); }

// The length is passed explicitly, so the text needs no terminator and may hold NUL bytes. The
// Create call returns a reference that the result releases.
Owned Str(const std::string& text) {
    return Owned(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                         static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

// `folder` only says how the URL is marked; the tests also read folders through URLs made with
// false. Bases for relative bookmarks are made with true.
Owned FileURL(const std::string& path, bool folder = false) {
    const Owned text = Str(path);
    return Owned(CFURLCreateWithFileSystemPath(nullptr, static_cast<CFStringRef>(text.get()), kCFURLPOSIXPathStyle,
                                               folder));
}

std::string Text(const void* string) { return platform::objc::StringToUTF8(AsId(string)); }

// The Copy call hands over a reference, so `path` has to hold it until Text has made a std::string
// from it. A folder's path is expected without a trailing slash, as the comparisons with "/proc"
// and `dir.Path()` show.
std::string PathOf(const void* url) {
    const Owned path(CFURLCopyFileSystemPath(static_cast<CFURLRef>(url), kCFURLPOSIXPathStyle));
    return Text(path.get());
}

// One answer of Property. `ok` is kept apart from `value` because a read can succeed and still
// have no value, as for a label number, the size of a folder or the parent of "/". Both references
// are released with the struct, which can be moved but not copied.
struct Read {
    bool ok = false;
    Owned value;
    Owned error;
};

// Makes a new URL for each read, so a test that changes an item and reads again does not get an
// answer held by an earlier URL object.
Read Property(const std::string& path, CFStringRef key) {
    const Owned url = FileURL(path);
    // Both slots start as null, so one that the call leaves alone becomes an empty Owned.
    CFTypeRef value = nullptr;
    CFErrorRef error = nullptr;
    Read read;
    read.ok = CFURLCopyResourcePropertyForKey(static_cast<CFURLRef>(url.get()), key, &value, &error) != 0;
    // The call's name says Copy, so the caller owns the value, and an error too; `reset` takes
    // over each reference without another retain.
    read.value.reset(value);
    read.error.reset(error);
    return read;
}

long long Integer(const void* number) {
    long long v = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt64Type, &v);
    return v;
}

// A failed read is recorded as a test failure but does not stop the test. A read without a value
// counts as false, and the check for it keeps a null out of CFBooleanGetValue.
bool Flag(const std::string& path, CFStringRef key) {
    const Read read = Property(path, key);
    EXPECT_TRUE(read.ok) << path;
    return read.value && CFBooleanGetValue(static_cast<CFBooleanRef>(read.value.get()));
}

// CFAbsoluteTime counts from 2001-01-01 00:00:00 UTC and stat counts from 1970, 978307200 seconds
// earlier. An absolute time of 2865906.25 thus becomes 981173106.25.
double Seconds1970(const void* date) { return CFDateGetAbsoluteTime(static_cast<CFDateRef>(date)) + kCFAbsoluteTimeIntervalSince1970; }

// stat's fields for one item: size, links, blocks, mtime, atime, ctime, type.
std::vector<std::string> StatFields(const std::string& path) {
    // The bars keep a type such as "regular file" in one field, since spaces do not split. `%.9Y`
    // and its like print the times with nine decimals, so the fraction of a second is there to
    // compare.
    const auto result = testsupport::RunProgram({"/usr/bin/stat", "-c", "%s|%h|%b|%.9Y|%.9X|%.9Z|%F", path});
    std::vector<std::string> fields;
    std::string field;
    // A field is stored only when its separator arrives. The newline that stat writes at the end
    // closes the seventh field; output without any separator gives an empty list, which the
    // caller's check of the count catches.
    for (char c : result.out) {
        if (c == '|' || c == '\n') {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    return fields;
}

// Each test gets its own fixture, hence an empty folder and a new pool. Members are destroyed in
// reverse order, so the folder goes before the pool drains the autoreleased objects.
class URLResources : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder dir;
};

TEST_F(URLResources, ValuesAgreeWithStat) {
    const std::string file = dir.Write("notes.txt", "hello, world");
    // touch sets the access and modification times together. The quarter second is exact in
    // binary, so it also shows that fractions are not cut off.
    ASSERT_EQ(testsupport::RunProgram({"/usr/bin/touch", "-d", "2001-02-03 04:05:06.25 UTC", file}).status, 0);
    const auto fields = StatFields(file);
    // The lines below index up to `fields[5]`, so a failed stat has to end the test here.
    ASSERT_EQ(fields.size(), 7u);
    EXPECT_EQ(Integer(Property(file, kCFURLFileSizeKey).value.get()), std::stoll(fields[0]));
    EXPECT_EQ(Integer(Property(file, kCFURLLinkCountKey).value.get()), std::stoll(fields[1]));
    // stat counts blocks of 512 bytes: 8 blocks make 4096 bytes allocated, even for a text of 12
    // bytes.
    EXPECT_EQ(Integer(Property(file, kCFURLFileAllocatedSizeKey).value.get()), std::stoll(fields[2]) * 512);
    // Doubles near 1.7e9 lie about 2.4e-7 apart, so nanoseconds cannot survive the conversion;
    // 1e-6 allows for that rounding and still checks the fraction.
    EXPECT_NEAR(Seconds1970(Property(file, kCFURLContentModificationDateKey).value.get()), std::stod(fields[3]), 1e-6);
    // The same date against a fixed number, the touch date in seconds from 1970, so the check does
    // not rest on stat alone.
    EXPECT_NEAR(Seconds1970(Property(file, kCFURLContentModificationDateKey).value.get()), 981173106.25, 1e-6);
    // This holds only while the access time is the one StatFields saw; a read of the contents in
    // between could move it.
    EXPECT_NEAR(Seconds1970(Property(file, kCFURLContentAccessDateKey).value.get()), std::stod(fields[4]), 1e-6);
    // touch cannot choose the change time, which the kernel sets to the current time, so stat's
    // answer is the only one to compare with.
    EXPECT_NEAR(Seconds1970(Property(file, kCFURLAttributeModificationDateKey).value.get()), std::stod(fields[5]), 1e-6);
    EXPECT_EQ(Text(Property(file, kCFURLNameKey).value.get()), "notes.txt");
    EXPECT_EQ(Text(Property(file, kCFURLTypeIdentifierKey).value.get()), "text/plain");
    EXPECT_EQ(PathOf(Property(file, kCFURLParentDirectoryURLKey).value.get()), dir.Path().string());
    EXPECT_TRUE(Flag(file, kCFURLIsRegularFileKey));
    EXPECT_FALSE(Flag(file, kCFURLIsDirectoryKey));
    EXPECT_FALSE(Flag(file, kCFURLIsHiddenKey));
    EXPECT_FALSE(Flag(file, kCFURLIsAliasFileKey));
    EXPECT_TRUE(Flag(file, kCFURLIsReadableKey));
    // Linux has no labels: success without a value.
    const Read label = Property(file, kCFURLLabelNumberKey);
    // `ok` and `value` are checked separately: a key without a meaning here is not an error.
    EXPECT_TRUE(label.ok);
    EXPECT_FALSE(label.value);
}

// One item of each kind, each differing from the others in the flags it should set. The link
// points to a regular, hidden file, yet must be reported as neither: properties describe the link
// itself.
TEST_F(URLResources, KindsOfItems) {
    const std::string file = dir.Write(".hidden", "x");
    const std::string folder = dir / "Thing.app";
    // The folder stays empty, so only its name can make it a package.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const std::string fifo = dir / "fifo";
    // A fifo's type has to come from its kind: a plain open for reading would block, as nothing
    // here writes to it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool regular, directory, link, hidden, package;
        const char* type;
    } cases[] = {
        {file, true, false, false, true, false, "text/plain"},
        {folder, false, true, false, false, true, "inode/directory"},
        {link, false, false, true, false, false, "inode/symlink"},
        {fifo, false, false, false, false, false, "inode/fifo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Flag(c.path, kCFURLIsRegularFileKey), c.regular);
        EXPECT_EQ(Flag(c.path, kCFURLIsDirectoryKey), c.directory);
        EXPECT_EQ(Flag(c.path, kCFURLIsSymbolicLinkKey), c.link);
        // Alias files and symbolic links are the same thing here, so both keys share one expected
        // column.
        EXPECT_EQ(Flag(c.path, kCFURLIsAliasFileKey), c.link);
        EXPECT_EQ(Flag(c.path, kCFURLIsHiddenKey), c.hidden);
        EXPECT_EQ(Flag(c.path, kCFURLIsPackageKey), c.package);
        EXPECT_EQ(Text(Property(c.path, kCFURLTypeIdentifierKey).value.get()), c.type);
    }
    // A folder has no size; a link's size is its own.
    EXPECT_FALSE(Property(folder, kCFURLFileSizeKey).value);
    // A symbolic link's size is the length of the path it stores, and this link stores the full
    // path in `file`.
    EXPECT_EQ(Integer(Property(link, kCFURLFileSizeKey).value.get()), static_cast<long long>(file.size()));
}

// The field `key` of `gio info`'s answer for `path` ("" when it has none).
std::string GioField(const std::vector<std::string>& command, const std::string& key) {
    // The exit status is not looked at: a run that prints no such field gives "", which the caller
    // has to check.
    const auto answer = testsupport::RunProgram(command);
    const std::string label = key + ": ";
    const size_t at = answer.out.find(label);
    if (at == std::string::npos) return {};
    // For "  standard::content-type: image/png" the label starts at 2 and is 24 long, so the value
    // starts at 26; with the newline at 35 the length is 35 - 2 - 24 = 9.
    const size_t end = answer.out.find('\n', at);
    return answer.out.substr(at + label.size(), end - at - label.size());
}

// shared-mime-info's own comment for a type, the untranslated one.
std::string MimeComment(const std::string& type) {
    const std::string xml = testsupport::TempFolder::Read("/usr/share/mime/" + type + ".xml");
    // Translated comments carry a language attribute inside the tag, so the bare tag matches only
    // the untranslated one. Its length is the 9 used below.
    const size_t at = xml.find("<comment>");
    if (at == std::string::npos) return {};
    const size_t end = xml.find("</comment>", at);
    return xml.substr(at + 9, end - at - 9);
}

// Types by name, then by content, as GIO gives them; a link's own type.
TEST_F(URLResources, TypesAndDescriptionsAreGios) {
    // The explicit length is needed because the bytes contain NULs: 8 of signature, 4 of chunk
    // length and 4 of chunk name make 16. Without it the string would end after the signature.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // Names with a suffix test the choice by name; "picture", "script", "empty" and "blob" have
    // none, so their contents have to decide.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"song.mp3", "ID3\x03"},       {"pic.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"notes.txt", "hello"},         {"page.html", "<html></html>"},
        {"doc.pdf", "%PDF-1.4\n"},      {"picture", png},
        {"script", "#!/bin/sh\necho\n"}, {"empty", ""},
        {"source.c", "int main(){}\n"}, {"data.json", "{}"},
        {"archive.zip", "PK\x03\x04"},  {"mesh.x", "xof 0302txt 0064\n"},
        {"blob", std::string("\x01\x02\x03\xff\xfe", 5)},
    };
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) paths.push_back(dir.Write(name, bytes));
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    paths.push_back(dir / "folder");
    // The target is relative to the link's own folder, so it reaches the PNG file. `-n` below
    // keeps gio from following it, and the property must likewise give the link's type.
    ASSERT_EQ(::symlink("picture", (dir / "link").c_str()), 0);
    paths.push_back(dir / "link");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string type =
            GioField({"/usr/bin/gio", "info", "-n", "-a", "standard::content-type", path}, "standard::content-type");
        // Without this check a missing gio answer would be compared as an empty type.
        ASSERT_FALSE(type.empty());
        EXPECT_EQ(Text(Property(path, kCFURLTypeIdentifierKey).value.get()), type);
        EXPECT_EQ(Text(Property(path, kCFURLLocalizedTypeDescriptionKey).value.get()), MimeComment(type));
    }
}

TEST_F(URLResources, Volumes) {
    EXPECT_TRUE(Flag("/", kCFURLIsVolumeKey));
    EXPECT_TRUE(Flag("/proc", kCFURLIsVolumeKey));
    EXPECT_EQ(Text(Property("/proc", kCFURLTypeIdentifierKey).value.get()), "inode/directory");
    // An item inside a mount answers with the root of that mount, not with "/".
    EXPECT_EQ(PathOf(Property("/proc/self", kCFURLVolumeURLKey).value.get()), "/proc");
    EXPECT_FALSE(Flag(dir.Path().string(), kCFURLIsVolumeKey));
    // The root has no folder above it, so the read gives no value.
    EXPECT_FALSE(Property("/", kCFURLParentDirectoryURLKey).value);
}

TEST_F(URLResources, Errors) {
    // A link to itself never resolves, so any path that goes through it fails with ELOOP. The row
    // below adds "/x" because the link itself can be read without being followed.
    const std::string loop = dir / "loop";
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    const std::string file = dir.Write("file", "x");
    // Each row pairs the Cocoa code with the errno expected in the underlying error. Two errnos
    // may share a code: ENOENT and ENOTDIR both give 260. A name of 256 bytes is one more than
    // Linux file systems commonly allow.
    struct Case {
        std::string path;
        CFIndex code;
        int underlying;
    } cases[] = {
        {dir / "missing", 260, ENOENT},
        {file + "/below", 260, ENOTDIR},
        {dir / std::string(256, 'n'), 258, ENAMETOOLONG},
        {loop + "/x", 256, ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Read read = Property(c.path, kCFURLNameKey);
        EXPECT_FALSE(read.ok);
        EXPECT_FALSE(read.value);
        ASSERT_TRUE(read.error);
        auto* error = static_cast<CFErrorRef>(const_cast<void*>(read.error.get()));
        EXPECT_EQ(CFErrorGetCode(error), c.code);
        EXPECT_TRUE(CFEqual(CFErrorGetDomain(error), kCFErrorDomainCocoa));
        // The underlying error is borrowed from this dictionary, so `info` has to live until the
        // last check of it.
        const Owned info(CFErrorCopyUserInfo(error));
        auto* underlying = static_cast<CFErrorRef>(
            const_cast<void*>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(info.get()), kCFErrorUnderlyingErrorKey)));
        ASSERT_NE(underlying, nullptr);
        EXPECT_EQ(CFErrorGetCode(underlying), c.underlying);
    }
    // Not a file URL: 262. A NULL error slot is allowed.
    const id web = Send<id(id)>(platform::objc::CachedClass<"NSURL">(), Sel<"URLWithString:">(),
                                platform::objc::MakeString("http://example.com/a").Get());
    // `web` comes autoreleased and belongs to the fixture's pool, so it is not released here; only
    // the error of the first call is.
    CFTypeRef value = nullptr;
    CFErrorRef error = nullptr;
    EXPECT_FALSE(CFURLCopyResourcePropertyForKey(reinterpret_cast<CFURLRef>(web), kCFURLNameKey, &value, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(CFErrorGetCode(error), 262);
    CFRelease(error);
    EXPECT_FALSE(CFURLCopyResourcePropertyForKey(reinterpret_cast<CFURLRef>(web), kCFURLNameKey, &value, nullptr));
    // The temporary URL lives to the end of the full expression, hence through the call that
    // borrows its pointer.
    EXPECT_FALSE(CFURLResourceIsReachable(static_cast<CFURLRef>(FileURL(dir / "missing").get()), nullptr));
    EXPECT_TRUE(CFURLResourceIsReachable(static_cast<CFURLRef>(FileURL(file).get()), nullptr));
}

TEST_F(URLResources, SettingDates) {
    const std::string file = dir.Write("file", "x");
    const Owned url = FileURL(file);
    // Seconds from 2001, that is 2004-11-29 21:33:09.5 UTC. The value is read back on the same
    // scale, so no change of epoch is involved.
    const Owned date(CFDateCreate(nullptr, 123456789.5));
    CFErrorRef error = nullptr;
    EXPECT_TRUE(CFURLSetResourcePropertyForKey(static_cast<CFURLRef>(url.get()), kCFURLContentModificationDateKey,
                                               date.get(), &error));
    EXPECT_NEAR(CFDateGetAbsoluteTime(static_cast<CFDateRef>(Property(file, kCFURLContentModificationDateKey).value.get())),
                123456789.5, 1e-6);
    // Another key: 512, nothing changed.
    const Owned name = Str("other");
    EXPECT_FALSE(CFURLSetResourcePropertyForKey(static_cast<CFURLRef>(url.get()), kCFURLNameKey, name.get(), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(CFErrorGetCode(error), 512);
    CFRelease(error);
    // Reading through the old path shows that the refused rename did not happen.
    EXPECT_EQ(Text(Property(file, kCFURLNameKey).value.get()), "file");
}

// --- bookmarks ---

Owned Bookmark(const std::string& path, const std::string& base = {}) {
    // An empty `base` passes a null base URL, which asks for a bookmark that is not relative. No
    // error is collected; a failure shows only as an empty result.
    const Owned url = FileURL(path);
    const Owned baseURL = base.empty() ? Owned() : FileURL(base, true);
    return Owned(CFURLCreateBookmarkData(nullptr, static_cast<CFURLRef>(url.get()), 0, nullptr,
                                         static_cast<CFURLRef>(baseURL.get()), nullptr));
}

// What resolving gave, as plain values: an empty `path` means no URL, and a `code` of 0 means no
// error.
struct Resolved {
    std::string path;
    bool stale = false;
    CFIndex code = 0;
};

// Starts again from the bytes at each call, so one bookmark can be resolved after every change to
// the disk. A relative bookmark needs its base passed again, possibly at a new place.
Resolved Resolve(const void* data, const std::string& base = {}) {
    const Owned baseURL = base.empty() ? Owned() : FileURL(base, true);
    Boolean stale = false;
    CFErrorRef error = nullptr;
    const Owned url(CFURLCreateByResolvingBookmarkData(nullptr, static_cast<CFDataRef>(data), 0,
                                                       static_cast<CFURLRef>(baseURL.get()), nullptr, &stale, &error));
    Resolved r;
    if (url) r.path = PathOf(url.get());
    r.stale = stale != 0;
    // The error is owned by the caller, so it is released once its code has been taken.
    if (error != nullptr) {
        r.code = CFErrorGetCode(error);
        CFRelease(error);
    }
    return r;
}

// Follows one bookmark through four states: the item in place, renamed, replaced at its old path,
// and gone. The steps build on each other, so their order matters.
TEST_F(URLResources, BookmarksFollowTheirItem) {
    const std::string file = dir.Write("a.txt", "a");
    const Owned data = Bookmark(file);
    ASSERT_TRUE(data);
    EXPECT_EQ(Resolve(data.get()).path, file);
    EXPECT_FALSE(Resolve(data.get()).stale);

    const std::string renamed = dir / "b.txt";
    // Nothing is left at the recorded path, so the item must be found by something other than its
    // path. The stale flag then tells the caller to make a new bookmark.
    ASSERT_EQ(::rename(file.c_str(), renamed.c_str()), 0);
    auto r = Resolve(data.get());
    EXPECT_EQ(r.path, renamed);
    EXPECT_TRUE(r.stale);

    // Replaced: another item at the recorded path (made while the old one
    // still holds its inode), the old one gone.
    dir.Write("a.txt", "new");
    ASSERT_EQ(::unlink(renamed.c_str()), 0);
    r = Resolve(data.get());
    EXPECT_EQ(r.path, file);
    EXPECT_TRUE(r.stale);

    // Now both the recorded item and its replacement are gone, so neither way of finding it is
    // left.
    ASSERT_EQ(::unlink(file.c_str()), 0);
    r = Resolve(data.get());
    EXPECT_EQ(r.path, "");
    EXPECT_EQ(r.code, 4);
}

TEST_F(URLResources, RelativeBookmarkFollowsItsMovedBase) {
    const std::string target = dir.Write("base/inner/t.txt", "t");
    const Owned data = Bookmark(target, dir / "base");
    // After the rename the full path of the target no longer exists. Only the part below the base,
    // "inner/t.txt", still holds, and joined to the new base it gives the item. That is the
    // recorded relation unchanged, so the bookmark is not stale.
    const std::string moved = dir / "moved";
    ASSERT_EQ(::rename((dir / "base").c_str(), moved.c_str()), 0);
    const auto r = Resolve(data.get(), moved);
    EXPECT_EQ(r.path, moved + "/inner/t.txt");
    EXPECT_FALSE(r.stale);
}

TEST_F(URLResources, AliasFilesAreLinks) {
    const std::string target = dir.Write("target", "t");
    const Owned data = Bookmark(target);
    const Owned alias = FileURL(dir / "alias");
    CFErrorRef error = nullptr;
    ASSERT_TRUE(CFURLWriteBookmarkDataToFile(static_cast<CFDataRef>(data.get()), static_cast<CFURLRef>(alias.get()), 0,
                                             &error));
    EXPECT_TRUE(Flag(dir / "alias", kCFURLIsAliasFileKey));
    // An item there already: 516, untouched.
    const Owned existing = FileURL(target);
    EXPECT_FALSE(CFURLWriteBookmarkDataToFile(static_cast<CFDataRef>(data.get()),
                                              static_cast<CFURLRef>(existing.get()), 0, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(CFErrorGetCode(error), 516);
    CFRelease(error);
    // Cleared after the release, so the pointer does not dangle and a non-null error at the end
    // must come from a later call.
    error = nullptr;
    EXPECT_EQ(testsupport::TempFolder::Read(target), "t");
    // The alias file's bookmark names the link's target.
    const Owned fromFile(CFURLCreateBookmarkDataFromFile(nullptr, static_cast<CFURLRef>(alias.get()), &error));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(Resolve(fromFile.get()).path, target);
    // Any other item is no alias file.
    EXPECT_FALSE(CFURLCreateBookmarkDataFromFile(nullptr, static_cast<CFURLRef>(existing.get()), &error));
    ASSERT_NE(error, nullptr);
    CFRelease(error);
}

TEST_F(URLResources, BookmarkCarriesIncludedValues) {
    const std::string file = dir.Write("v.txt", "12345");
    const Owned url = FileURL(file);
    const void* keys[] = {kCFURLFileSizeKey, kCFURLParentDirectoryURLKey};
    const Owned list(CFArrayCreate(nullptr, keys, 2, &kCFTypeArrayCallBacks));
    const Owned data(CFURLCreateBookmarkData(nullptr, static_cast<CFURLRef>(url.get()), 0,
                                             static_cast<CFArrayRef>(list.get()), nullptr, nullptr));
    // Four keys are asked for and three come back: the two that were included, and the path, which
    // the bookmark gives without being told to include it. The name was not included and is
    // absent.
    const void* asked[] = {kCFURLFileSizeKey, kCFURLParentDirectoryURLKey, kCFURLPathKey, kCFURLNameKey};
    const Owned askedList(CFArrayCreate(nullptr, asked, 4, &kCFTypeArrayCallBacks));
    const Owned values(CFURLCreateResourcePropertiesForKeysFromBookmarkData(
        nullptr, static_cast<CFArrayRef>(askedList.get()), static_cast<CFDataRef>(data.get())));
    ASSERT_TRUE(values);
    // The values read below are borrowed from the dictionary that `values` owns, so they are not
    // released.
    const auto* dict = static_cast<CFDictionaryRef>(values.get());
    EXPECT_EQ(CFDictionaryGetCount(dict), 3);
    EXPECT_EQ(Integer(CFDictionaryGetValue(dict, kCFURLFileSizeKey)), 5);
    EXPECT_EQ(PathOf(CFDictionaryGetValue(dict, kCFURLParentDirectoryURLKey)), dir.Path().string());
    EXPECT_EQ(Text(CFDictionaryGetValue(dict, kCFURLPathKey)), file);
}

TEST_F(URLResources, BadBookmarkBytesGiveError259) {
    const std::string file = dir.Write("f", "f");
    const Owned good = Bookmark(file);
    // Points into the data that `good` owns, and is used down to the last loop, so `good` has to
    // outlive both loops.
    const auto* bytes = CFDataGetBytePtr(static_cast<CFDataRef>(good.get()));
    const CFIndex length = CFDataGetLength(static_cast<CFDataRef>(good.get()));
    std::vector<std::vector<UInt8>> inputs;
    // Every proper prefix, from no bytes at all to one byte short, so a cut at any place must be
    // noticed.
    for (CFIndex cut = 0; cut < length; ++cut) inputs.emplace_back(bytes, bytes + cut);
    std::vector<UInt8> later(bytes, bytes + length);
    later[4] = 2;  // a later version
    inputs.push_back(later);
    std::vector<UInt8> longer(bytes, bytes + length);
    // One byte too many must be refused as well: the data has to end exactly where its contents
    // do.
    longer.push_back(0);
    inputs.push_back(longer);
    // A fixed seed gives the same inputs on every run, so a failure can be repeated. The second
    // loop goes on with the same generator, so changing the number of draws here changes its flips
    // too.
    std::mt19937 random(20261212);
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 63, so empty input can occur here again.
        std::vector<UInt8> noise(random() % 64);
        for (auto& b : noise) b = static_cast<UInt8>(random());
        inputs.push_back(noise);
    }
    for (const auto& input : inputs) {
        const Owned data(CFDataCreate(nullptr, input.data(), static_cast<CFIndex>(input.size())));
        const auto r = Resolve(data.get());
        EXPECT_EQ(r.path, "");
        EXPECT_EQ(r.code, 259) << input.size();
    }
    // Flipped bytes and lengths past the end: an error or some URL, never a crash.
    for (int i = 0; i < 2000; ++i) {
        std::vector<UInt8> mutated(bytes, bytes + length);
        // Flips one bit of a fresh copy: bit 3, for instance, is an XOR with 8. Flips do not pile
        // up from one round to the next.
        mutated[random() % mutated.size()] ^= static_cast<UInt8>(1u << (random() % 8));
        const Owned data(CFDataCreate(nullptr, mutated.data(), static_cast<CFIndex>(mutated.size())));
        const auto r = Resolve(data.get());
        // A flip may leave a bookmark that still resolves, so either outcome passes; what fails is
        // neither an error nor a path.
        EXPECT_TRUE(r.code != 0 || !r.path.empty());
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
