// Arrays and dictionaries as property-list files, read back and written by
// Python's plistlib.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/TempFolder.h"
#include "../WrapperChecks.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSString.h"
#include "framework/core/Dictionary.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSArray;
using Cocoa::NSDictionary;
using Cocoa::NSMutableArray;
using Cocoa::NSMutableDictionary;
using Cocoa::NSObject;
using framework::FolderItem;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::Send;

namespace {

// What python3 prints for the script, with `path` as sys.argv[1].
std::string Python(const std::string& script, const std::string& path) {
    // The script and the path each stand between single quotes for the shell, so neither may
    // contain one; the scripts below use double quotes for that reason. Error output is merged in,
    // so a Python traceback appears in the failed comparison.
    const std::string command = "python3 -c '" + script + "' '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string out;
    std::array<char, 4096> buffer{};
    while (const size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    // The exit status is not looked at. Callers compare the whole output, and a script that fails
    // does not print the text they expect.
    pclose(pipe);
    return out;
}

// Returns at most n bytes. The result is cut to what was really read, so a shorter file gives its
// full content and one that cannot be opened gives an empty string.
std::string Head(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string text(n, '\0');
    in.read(text.data(), static_cast<std::streamsize>(n));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// True for whatever stat can reach, a folder as well as a file.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

Ref<Cocoa::NSURL> FileURL(const std::string& path) {
    return New<Cocoa::NSURL>(
        Send<id(id)>(CachedClass<"NSURL">(), "fileURLWithPath:", wrapperchecks::PlatformString(path.c_str())), false);
}

class PropertyListFilesTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the folder object goes before the pool releases
    // the Foundation objects of the test.
    platform::objc::AutoreleasePool pool_;
    testsupport::TempFolder folder_;
};

TEST_F(PropertyListFilesTest, WrittenAsXMLThatPlistlibReads) {
    // The nested dictionary adds a Boolean and a date to the string, integer, real and data of the
    // outer array, so one file covers the usual property-list kinds.
    auto inner = New<framework::Dictionary>();
    inner->Value("flag", true);
    inner->Value("when", New<framework::Date>(2020, 5, 17, 10, 30, 0, 0.0));
    auto bytes = New<framework::MemoryBlock>(2);
    // 0xFE cannot occur in UTF-8, so these bytes survive only if they are written as data and not
    // as text.
    bytes->SetByte(0, 0xFE);
    bytes->SetByte(1, 0x01);
    const Ref<NSArray> array = NSArray::CreateFromObjectsArray(
        Variant(std::vector<Variant>{Variant("K\xC3\xA4se"), Variant(int64_t{-42}), Variant(2.5), Variant(inner),
                                     Variant(bytes)}));
    const std::string path = folder_ / "array.plist";
    // The second argument is tried with both values for both kinds of target: the array uses true
    // for the file and false for the URL, the dictionary the reverse.
    ASSERT_TRUE(array->Write(New<FolderItem>(path), true));
    EXPECT_EQ(Head(path, 5), "<?xml");
    // Comparing the printed form checks kinds as well as values: True would differ from 1, and 2.5
    // from the text '2.5'. The date was made with offset 0.0, so its hour is printed unchanged.
    EXPECT_EQ(Python("import plistlib,sys; print(repr(plistlib.load(open(sys.argv[1],\"rb\"))))", path),
              "['Käse', -42, 2.5, {'flag': True, 'when': datetime.datetime(2020, 5, 17, 10, 30)}, b'\\xfe\\x01']\n");
    const std::string urlPath = folder_ / "url.plist";
    ASSERT_TRUE(array->Write(FileURL(urlPath), false));
    EXPECT_EQ(Head(urlPath, 5), "<?xml");

    auto source = New<framework::Dictionary>();
    source->Value("name", "value");
    source->Value("list", Variant(std::vector<int64_t>{1, 2}));
    const Ref<NSDictionary> dictionary = NSDictionary::CreateFromDictionary(source);
    const std::string dictionaryPath = folder_ / "dictionary.plist";
    ASSERT_TRUE(dictionary->WriteToFile(New<FolderItem>(dictionaryPath), false));
    // The items are sorted because the order of keys in the file is not part of what is checked.
    EXPECT_EQ(Python("import plistlib,sys; print(sorted(plistlib.load(open(sys.argv[1],\"rb\")).items()))",
                     dictionaryPath),
              "[('list', [1, 2]), ('name', 'value')]\n");
    ASSERT_TRUE(dictionary->WriteToURL(FileURL(folder_ / "d2.plist"), true));
    EXPECT_EQ(Head(folder_ / "d2.plist", 5), "<?xml");
}

TEST_F(PropertyListFilesTest, WhatIsNoPropertyListIsNotWritten) {
    const id null = Send<id>(CachedClass<"NSNull">(), "null");
    const id url = FileURL("/tmp")->id();
    // Both objects can be stored in a collection, but neither is a property-list kind. Each round
    // makes four refused writes to the same path, so the one check at its end covers them all.
    for (const id odd : {null, url}) {
        const std::string path = folder_ / "odd.plist";
        // The odd object comes after a good string, so looking at the first element alone would
        // not be enough to refuse the array.
        const auto array = NSArray::CreateWithObjects({wrapperchecks::PlatformStringObject("a"), New<NSObject>(odd, false)});
        EXPECT_FALSE(array->Write(New<FolderItem>(path), true));
        EXPECT_FALSE(array->Write(FileURL(path), true));
        const auto dictionary = NSDictionary::CreateFromObject(wrapperchecks::PlatformString("k"), odd);
        EXPECT_FALSE(dictionary->WriteToFile(New<FolderItem>(path), true));
        EXPECT_FALSE(dictionary->WriteToURL(FileURL(path), false));
        EXPECT_FALSE(Exists(path));
    }
    // A key that is not a string.
    const auto numberKey = NSDictionary::CreateFromObject(Send<id(int)>(CachedClass<"NSNumber">(), "numberWithInt:", 1),
                                                          wrapperchecks::PlatformString("v"));
    EXPECT_FALSE(numberKey->WriteToFile(New<FolderItem>(folder_ / "key.plist"), true));
    EXPECT_FALSE(Exists(folder_ / "key.plist"));
    // An older good file stays when a write is refused.
    const std::string kept = folder_ / "kept.plist";
    ASSERT_TRUE(NSArray::CreateFromArrayOfStrings({"old"})->Write(New<FolderItem>(kept), true));
    const auto bad = NSArray::CreateWithObjects({New<NSObject>(null, false)});
    EXPECT_FALSE(bad->Write(New<FolderItem>(kept), true));
    // The content is read back because existence alone would prove little: a file emptied by the
    // refused write would still exist.
    EXPECT_EQ(NSArray::CreateWithFile(New<FolderItem>(kept))->StringValues(), std::vector<String>{"old"});
}

TEST_F(PropertyListFilesTest, PlistlibFilesAreRead) {
    // The same values are written as XML and as binary. None of the reading calls below is told
    // the format, so each has to cope with both.
    const std::string writer =
        "import plistlib,sys,datetime; d=sys.argv[1];"
        "a=[\"x\", 7, 1.5, True, b\"\\x00\\x01\", {\"k\": [1]}];"
        "plistlib.dump(a, open(d+\"/a.xml\",\"wb\"), fmt=plistlib.FMT_XML);"
        "plistlib.dump(a, open(d+\"/a.bin\",\"wb\"), fmt=plistlib.FMT_BINARY);"
        "plistlib.dump({\"k\": \"v\", \"n\": 3}, open(d+\"/d.xml\",\"wb\"), fmt=plistlib.FMT_XML);"
        "plistlib.dump({\"k\": \"v\", \"n\": 3}, open(d+\"/d.bin\",\"wb\"), fmt=plistlib.FMT_BINARY);"
        "print(\"ok\")";
    // "ok" is printed last, so getting exactly that text means all four files were written without
    // an error.
    ASSERT_EQ(Python(writer, folder_.Path().string()), "ok\n");
    for (const char* name : {"a.xml", "a.bin"}) {
        SCOPED_TRACE(name);
        const Ref<FolderItem> file = New<FolderItem>(folder_ / name);
        // Creation functions and constructors, file and URL, immutable and mutable: every variant
        // must give the same content from the same file.
        const std::vector<Ref<NSArray>> arrays = {NSArray::CreateWithFile(file), New<NSArray>(file),
                                                  NSMutableArray::CreateWithFile(file), New<NSMutableArray>(file),
                                                  NSArray::CreateWithURL(FileURL(folder_ / name)),
                                                  New<NSArray>(FileURL(folder_ / name))};
        for (const Ref<NSArray>& array : arrays) {
            // The two ways of making a wrapper report failure differently. A creation function
            // returns a nil reference, while a constructor returns a wrapper whose id is null, so
            // both are checked before the array is used.
            ASSERT_FALSE(array.IsNil());
            ASSERT_NE(array->id(), nullptr);
            const Variant v = array->VariantValue();
            // Asserted before the elements are indexed. The sixth element, a nested dictionary, is
            // only counted.
            ASSERT_EQ(v.Array().Count(), 6u);
            EXPECT_EQ(v.Array().Element(0), Variant("x"));
            EXPECT_EQ(v.Array().Element(1), Variant(7));
            EXPECT_EQ(v.Array().Element(2), Variant(1.5));
            EXPECT_TRUE(v.Array().Element(3).BooleanValue());
            // The data is 00 01, so a size of 2 shows that the leading zero byte did not end it.
            EXPECT_EQ(v.Array().Element(4).ObjectValue<framework::MemoryBlock>()->Size(), 2);
        }
        // A mutable array read from a file takes changes.
        const auto m = New<NSMutableArray>(file);
        m->Append(wrapperchecks::PlatformStringObject("more"));
        // Six elements from the file and one appended.
        EXPECT_EQ(m->Count(), 7u);
        // A root of the other kind.
        EXPECT_TRUE(NSDictionary::CreateFromFile(file).IsNil());
        // The file itself is readable, but its root is an array, so the dictionary class must
        // treat it as a failure.
        EXPECT_EQ(New<NSMutableDictionary>(file)->id(), nullptr);
    }
    for (const char* name : {"d.xml", "d.bin"}) {
        SCOPED_TRACE(name);
        const Ref<FolderItem> file = New<FolderItem>(folder_ / name);
        // A braced list in a range-based for needs a single element type, which is why the mutable
        // wrappers are converted to Ref<NSDictionary> explicitly. The fourth entry passes the path
        // as a string object instead of a file or URL.
        for (const Ref<NSDictionary>& d :
             {NSDictionary::CreateFromFile(file), Ref<NSDictionary>(NSMutableDictionary::CreateWithFile(file)),
              Ref<NSDictionary>(New<NSMutableDictionary>(file)),
              New<NSDictionary>(New<Cocoa::NSString>(String(folder_ / name))),
              NSDictionary::CreateFromURL(FileURL(folder_ / name)), New<NSDictionary>(FileURL(folder_ / name))}) {
            ASSERT_FALSE(d.IsNil());
            ASSERT_NE(d->id(), nullptr);
            EXPECT_EQ(d->ToDictionary()->Value("n"), Variant(3));
        }
        EXPECT_TRUE(NSArray::CreateWithFile(file).IsNil());
        EXPECT_EQ(New<NSArray>(file)->id(), nullptr);
    }
}

TEST_F(PropertyListFilesTest, GNUstepsOwnTextFormsStillRead) {
    // OpenStep text, and GNUstep's extended form of typed values (as its
    // defaults files hold them).
    std::ofstream(folder_ / "openstep.plist") << "{ name = \"a b\"; list = (1, two); }";
    // In the extended form <*I5> is the integer 5 and <*BY> the Boolean yes. The stream is a
    // temporary, destroyed at the end of the statement, so the file is flushed and closed before
    // it is read.
    std::ofstream(folder_ / "extended.plist") << "{ n = <*I5>; yes = <*BY>; }";
    const auto openStep = NSDictionary::CreateFromFile(New<FolderItem>(folder_ / "openstep.plist"));
    ASSERT_FALSE(openStep.IsNil());
    EXPECT_EQ(openStep->ToDictionary()->Value("name"), Variant("a b"));
    const auto extended = NSDictionary::CreateFromFile(New<FolderItem>(folder_ / "extended.plist"));
    ASSERT_FALSE(extended.IsNil());
    // The result must be a number: plain OpenStep text has no number type and would give the
    // string "5".
    EXPECT_EQ(extended->ToDictionary()->Value("n"), Variant(5));
}

TEST_F(PropertyListFilesTest, DamagedOrMissingFilesGiveNothing) {
    // The string alone has 320 characters, so half of the file ends inside it. A binary property
    // list keeps its trailer at the end, and the cut removes that while the opening signature
    // stays.
    ASSERT_EQ(Python("import plistlib,sys; plistlib.dump([\"abcdefgh\"*40, 1], open(sys.argv[1],\"wb\"), "
                     "fmt=plistlib.FMT_BINARY); print(\"ok\")",
                     folder_ / "full.bin"),
              "ok\n");
    // The limit is far above the file's size, so this reads all of it and the string has the
    // file's real length.
    const std::string full = Head(folder_ / "full.bin", 100000);
    std::ofstream(folder_ / "truncated.bin", std::ios::binary) << full.substr(0, full.size() / 2);
    std::ofstream(folder_ / "text.txt") << "just some text, not a list";
    ASSERT_EQ(mkdir((folder_ / "folder").c_str(), 0700), 0);
    // A cut binary file, text of no known form, a folder where a file is expected, and nothing at
    // all. None may raise an exception either, since that would fail the test.
    for (const char* name : {"truncated.bin", "text.txt", "folder", "missing"}) {
        SCOPED_TRACE(name);
        const Ref<FolderItem> file = New<FolderItem>(folder_ / name);
        EXPECT_TRUE(NSArray::CreateWithFile(file).IsNil());
        EXPECT_EQ(New<NSArray>(file)->id(), nullptr);
        EXPECT_EQ(New<NSMutableArray>(file)->id(), nullptr);
        EXPECT_TRUE(NSArray::CreateWithURL(FileURL(folder_ / name)).IsNil());
        EXPECT_TRUE(NSDictionary::CreateFromFile(file).IsNil());
        EXPECT_EQ(New<NSMutableDictionary>(file)->id(), nullptr);
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
