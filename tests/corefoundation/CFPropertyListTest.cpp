// Property lists through the wrappers: parsing texts and files, the
// per-class factories, XML text and writing files.
#include "CFTestSupport.h"

#include <filesystem>

#include "bridge/LibraryExceptions.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/CFDate.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFPropertyList.h"
#include "corefoundation/CFString.h"
#include "corefoundation/FileManager.h"
#include "platform/cf/CoreFoundation.h"
#include "support/FileSizeLimit.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using namespace CoreFoundation;
using framework::New;
using framework::Ref;
using framework::String;

using CFPropertyListTest = cftest::CFTest;

// This text carries the XML declaration and a version, while the array text below has neither; the
// parser has to take both.
const char* const kDictionaryXML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>a</key><integer>1</integer>"
    "</dict></plist>";
const char* const kArrayXML = "<plist><array><string>x</string><integer>2</integer></array></plist>";

// An array holding the platform's null object, which no property list holds.
Ref<CFType> ArrayWithNull() {
    ::CFMutableArrayRef array = ::CFArrayCreateMutable(nullptr, 0, &::kCFTypeArrayCallBacks);
    ::CFArrayAppendValue(array, ::kCFNull);
    // The reference from creating the array passes to the wrapper, which is why no release
    // follows.
    return CFType::NewObject(CoreFoundation::CFTypeRef{array}, true, 1);
}

// The path need not exist: the tests also build items for missing files and for folders that are
// not there.
Ref<framework::FolderItem> Item(const std::string& path) { return FileManager::GetFolderItemFromPOSIXPath(String(path)); }

TEST_F(CFPropertyListTest, ParsingGivesTheWrapperOfTheMutability) {
    // Starting from a text that is not empty shows that a successful parse clears it, instead of
    // leaving it untouched.
    String errorText("not cleared");
    const Ref<CFPropertyList> immutable = NewCFPropertyList(String(kDictionaryXML), 0, errorText);
    EXPECT_EQ(errorText, String(""));
    ASSERT_FALSE(immutable.IsNil());
    EXPECT_FALSE(immutable.As<CFDictionary>().IsNil());
    // As answers Nil when the object is of another class, so these checks tell the mutable wrapper
    // from the immutable one.
    EXPECT_TRUE(immutable.As<CFMutableDictionary>().IsNil());
    // Mutability 1 makes the containers mutable and 2 the leaves as well. For a dictionary at the
    // top both give the mutable class; for the string below only 2 does.
    for (int64_t mutability : {1, 2}) {
        EXPECT_FALSE(NewCFPropertyList(String(kDictionaryXML), mutability, errorText).As<CFMutableDictionary>().IsNil());
    }
    const String stringList("<plist><string>top</string></plist>");
    EXPECT_FALSE(NewCFPropertyList(stringList, 2, errorText).As<CFMutableString>().IsNil());
    for (int64_t mutability : {0, 1}) {
        const Ref<CFPropertyList> list = NewCFPropertyList(stringList, mutability, errorText);
        EXPECT_FALSE(list.As<CFString>().IsNil());
        EXPECT_TRUE(list.As<CFMutableString>().IsNil());
    }
    EXPECT_TRUE(NewCFPropertyList(String(""), 0, errorText).IsNil());
    EXPECT_NE(errorText, String(""));
    // One malformed element fails the whole list, and the error text tells where it stands.
    EXPECT_TRUE(NewCFPropertyList(String("<plist><integer>12abc</integer></plist>"), 0, errorText).IsNil());
    EXPECT_NE(errorText.Bytes().find("line 1"), std::string::npos) << errorText.Bytes();
    // A Nil input raises; the error text is for data that cannot be parsed.
    EXPECT_THROW(NewCFPropertyList(Ref<CFData>(), 0, errorText), framework::NilObjectException);
}

// The error text of a failed parse names the cause and the place the
// layer below found: a line and column in text, a byte or object in binary.
TEST_F(CFPropertyListTest, FailedParsesTellWhyAndWhere) {
    // This list is also the source of the binary cases: it is parsed here and written out in
    // binary form, so the cut and altered inputs start from valid bytes.
    const std::string good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                             "\t<key>a</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n";
    String errorText;
    const Ref<CFPropertyList> list = NewCFPropertyList(String(good), 0, errorText);
    ASSERT_FALSE(list.IsNil());
    const CFDataRef data = CFPropertyListCreateData(nullptr, list->Handle().p, kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
    ASSERT_NE(data, nullptr);
    // The length is passed because binary data holds zero bytes. The copy has to be made before
    // the release, which ends the life of the bytes.
    const std::string binary(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), static_cast<size_t>(CFDataGetLength(data)));
    CFRelease(data);
    std::string badOffset = binary;
    // A binary list ends in a 32-byte trailer whose bytes 16 to 23 hold the number of the top
    // object, highest byte first; this sets the lowest one. The list has three objects, the
    // dictionary, its key and the integer, numbered 0 to 2, so 9 names none.
    badOffset[badOffset.size() - 32 + 23] = 9;  // the top object past the object count
    // Places in the words can be traced by hand. The quote that opens the unfinished string is the
    // seventh character, hence column 7. The version follows the six letters "bplist", hence byte
    // 6. The UTF-16 input has 9 bytes: a two-byte mark, three characters of two bytes and the
    // literal's closing zero as half a character.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<const char*> words;  // in the error text, in order
    } cases[] = {
        {"nothing", "", {"property list"}},
        {"a malformed integer", "<plist>\n<integer>12abc</integer></plist>",
         {"not an integer in range", "\"12abc\"", "line 2", "column"}},
        {"malformed base64", "<plist><data>AB=C</data></plist>", {"not base64", "line 1"}},
        {"a date out of form", "<plist><date>2020-13-01T00:00:00Z</date></plist>", {"not a date", "line 1"}},
        {"XML cut short", good.substr(0, good.size() / 2), {"XML property list", "line", "column"}},
        {"XML mis-nested", "<plist><array><dict></array></dict></plist>", {"mismatched tag", "line 1", "column"}},
        {"a key outside a dictionary", "<plist><array><key>k</key></array></plist>", {"<key>", "line 1"}},
        {"binary cut short", binary.substr(0, binary.size() - 4), {"binary property list", "byte"}},
        {"binary cut to its header", binary.substr(0, 10), {"too short", "byte"}},
        {"binary with a wrong top object", badOffset, {"top object", "byte"}},
        {"binary of an unknown version", "bplist01" + binary.substr(8), {"unknown version", "byte 6"}},
        {"OpenStep text cut inside a string", "{ a = \"open", {"unterminated string", "line 1", "column 7"}},
        {"UTF-16 cut inside a character", std::string("\xFF\xFE<\0p\0l\0", 9), {"UTF-16", "byte"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in every round, so that a text left by the case before cannot pass for this
        // one's.
        errorText = String("not cleared");
        // The string is marked as UTF-8 even for the binary and UTF-16 inputs; the parser goes by
        // the bytes, as the expected words show.
        EXPECT_TRUE(NewCFPropertyList(String(std::string(c.bytes), framework::Encodings::UTF8), 0, errorText).IsNil());
        const std::string text(errorText.Bytes());
        size_t at = 0;
        // Each search starts where the last word was found, which enforces the order. A missing
        // word leaves the position alone, so the words after it are still checked.
        for (const char* word : c.words) {
            const size_t found = text.find(word, at);
            EXPECT_NE(found, std::string::npos) << "\"" << word << "\" in: " << text;
            if (found != std::string::npos) at = found;
        }
        // The factory without an error text answers Nil for the same input and does not raise.
        EXPECT_TRUE(CFType::CreateFromPListString(String(std::string(c.bytes), framework::Encodings::UTF8), 0).IsNil());
    }
}

TEST_F(CFPropertyListTest, PerClassFactories) {
    // Each factory is given a list whose top element is of its own kind; the mismatches follow
    // further down.
    EXPECT_FALSE(CFDictionary::CreateFromPListString(String(kDictionaryXML)).IsNil());
    EXPECT_FALSE(CFMutableDictionary::CreateFromPListString(String(kDictionaryXML)).IsNil());
    EXPECT_FALSE(CFArray::CreateFromPListString(String(kArrayXML)).IsNil());
    EXPECT_FALSE(CFString::CreateFromPListString(String("<plist><string>s</string></plist>")).IsNil());
    EXPECT_FALSE(CFMutableString::CreateFromPListString(String("<plist><string>s</string></plist>")).IsNil());
    EXPECT_FALSE(CFNumber::CreateFromPListString(String("<plist><real>1.5</real></plist>")).IsNil());
    EXPECT_TRUE(CFBoolean::CreateFromPListString(String("<plist><true/></plist>"))->BooleanValue());
    EXPECT_FALSE(CFDate::CreateFromPListString(String("<plist><date>2001-01-01T00:00:00Z</date></plist>")).IsNil());
    EXPECT_FALSE(CFData::CreateFromPListString(String("<plist><data>QQ==</data></plist>")).IsNil());
    EXPECT_FALSE(CFMutableData::CreateFromPListString(String("<plist><data>QQ==</data></plist>")).IsNil());

    // Another kind: the array's factory answers Nil, the others raise.
    EXPECT_TRUE(CFArray::CreateFromPListString(String(kDictionaryXML)).IsNil());
    // A list of the wrong kind raises a cast error here, while a text that does not parse gives
    // Nil in the next check.
    EXPECT_THROW(CFDictionary::CreateFromPListString(String(kArrayXML)), framework::IllegalCastException);
    // No list: Nil, except the mutable array's factory.
    EXPECT_TRUE(CFDictionary::CreateFromPListString(String("<plist>")).IsNil());
    EXPECT_THROW(CFMutableArray::CreateFromPListString(String("<plist>")), framework::NilObjectException);
    // The mutable array's factory raises the same exception for a good list of another kind as for
    // a broken text, so a caller cannot tell the two apart by its type.
    EXPECT_THROW(CFMutableArray::CreateFromPListString(String(kDictionaryXML)), framework::NilObjectException);
}

TEST_F(CFPropertyListTest, FilesWriteAndReadBackInBothForms) {
    testsupport::TempFolder folder;
    const Ref<CFPropertyList> list = CFType::CreateFromPListString(String(kArrayXML), 0);
    // The flag picks the form, not the file's extension.
    for (const bool asXML : {true, false}) {
        const std::string path = folder / (asXML ? "list.xml" : "list.bin");
        ASSERT_TRUE(list->WriteToFile(Item(path), asXML));
        const std::string bytes = testsupport::TempFolder::Read(path);
        EXPECT_TRUE(bytes.starts_with(asXML ? "<?xml" : "bplist00")) << bytes.substr(0, 8);
        // No format is passed for reading: it is recognised from the contents, whose first bytes
        // were checked above.
        const Ref<CFType> back = CFType::CreateFromPListFile(Item(path), 0);
        // The comparison is by value, so the list read back equals the source whichever form it
        // went through.
        EXPECT_TRUE(back->Equals(list));
        EXPECT_FALSE(back.As<CFArray>().IsNil());
        // The mutable array's factory makes a new array of the same values.
        const Ref<CFMutableArray> copy = CFMutableArray::CreateFromPListFile(Item(path));
        EXPECT_TRUE(copy->Equals(list));
    }
    // A missing file raises instead of answering Nil as a text that does not parse does.
    EXPECT_THROW(CFType::CreateFromPListFile(Item(folder / "missing"), 0), framework::IOException);
    EXPECT_THROW(CFType::CreateFromPListFile(Ref<framework::FolderItem>(), 0), framework::NilObjectException);
}

TEST_F(CFPropertyListTest, AFailedWriteLeavesTheOldFile) {
    testsupport::TempFolder folder;
    const std::string path = folder.Write("old.plist", "the old list");
    const Ref<CFType> unwritable = ArrayWithNull();
    // The array is a property-list kind but its element is not, so the write answers false. The
    // null object itself, tried below, raises instead.
    EXPECT_FALSE(unwritable->WriteToFile(Item(path), true));
    EXPECT_EQ(testsupport::TempFolder::Read(path), "the old list");
    // A folder that does not exist: nothing is written.
    const Ref<CFPropertyList> list = CFType::CreateFromPListString(String(kArrayXML), 0);
    EXPECT_FALSE(list->WriteToFile(Item(folder / "no/such/list.plist"), true));
    // Missing parent folders are not created on the way.
    EXPECT_FALSE(std::filesystem::exists(folder / "no"));
    // Not a property-list kind.
    EXPECT_THROW(New<CFNull>()->WriteToFile(Item(path), true), framework::IllegalCastException);

    // A write that the file-size limit stops part way, in a child process.
    std::string big(1 << 20, 'x');
    // The string alone is 1048576 bytes, sixteen times the limit of 65536 used below, so the write
    // cannot finish in either form.
    const Ref<CFPropertyList> large = CFType::CreateFromPListString(
        String("<plist><array><string>" + big + "</string></array></plist>"), 0);
    ASSERT_FALSE(large.IsNil());
    // The limit applies to a whole process, so the write runs in a child and the test's own
    // process stays unlimited. The lambda negates the answer: true means that the write reported
    // its failure.
    EXPECT_TRUE(testsupport::InChildUnderFileSizeLimit(64 * 1024, [&] { return !large->WriteToFile(Item(path), true); }));
    // The parent reads the same file after the child is done, so a partly written list would show
    // here.
    EXPECT_EQ(testsupport::TempFolder::Read(path), "the old list");
    // The folder held one file before the failed writes, so one entry means that none of them left
    // anything beside it.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "a temporary file was left";
}

// Another user's link at the name in a sticky folder that everyone may write
// is not followed: the write answers false and what the link names stays.
TEST_F(CFPropertyListTest, AnotherUsersLinkInASharedFolderIsNotWrittenThrough) {
    // Playing a second user needs the rights of root, so other runs skip the test and do not fail
    // it.
    if (!testsupport::CanPlayOtherUser()) GTEST_SKIP() << "another user is needed: a run as root";
    testsupport::TempFolder folder;
    const testsupport::SharedFolderScene scene(folder.Path().string());
    const std::string link = scene.shared + "/list.plist";
    // Without the link in place the checks below would prove nothing, so the test stops here if
    // planting it fails.
    ASSERT_EQ(testsupport::PlantLink(scene.secret, link), "");
    const Ref<CFPropertyList> list = CFType::CreateFromPListString(String(kArrayXML), 0);
    EXPECT_FALSE(list->WriteToFile(Item(link), true));
    EXPECT_EQ(testsupport::TempFolder::Read(scene.secret), "SECRET\n");
    // The link also has to remain a link: the write may not replace it with a file of its own.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(CFPropertyListTest, WriteGoesToAnOpenStream) {
    const Ref<CFPropertyList> list = CFType::CreateFromPListString(String(kArrayXML), 0);
    // The stream writes straight into this block, so the test can look at the output there; 4096
    // bytes are ample for the short list.
    const auto block = New<framework::MemoryBlock>(int64_t{4096});
    const auto stream = New<CFWriteStream>(block);
    String errorText("not cleared");
    // Not open: nothing written, and the reason.
    EXPECT_FALSE(Write(list, stream, 200, errorText));
    EXPECT_NE(errorText, String(""));
    ASSERT_TRUE(stream->Open());
    // 200 asks for the binary form, which the first bytes confirm below, and 100 for XML. Success
    // has to clear the reason left by the refused write before it.
    EXPECT_TRUE(Write(list, stream, 200, errorText));
    EXPECT_EQ(errorText, String(""));
    // Eight bytes are taken by length, since what follows the header is binary and not a
    // terminated string.
    const std::string written(reinterpret_cast<const char*>(block->Data()), 8);
    EXPECT_EQ(written, "bplist00");

    struct Case {
        const char* name;
        Ref<CFType> list;
        int64_t format;
    };
    // The rows cover a list that cannot be written in a valid format, and a good list in two
    // formats that Write does not take.
    const Case refused[] = {
        {"a list holding null", ArrayWithNull(), 100},
        {"the OpenStep format", list, 1},
        {"an unknown format", list, 7},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh block, which starts out as zeros, so a first byte other than 0
        // would show that output had begun before the refusal.
        const auto other = New<framework::MemoryBlock>(int64_t{64});
        const auto target = New<CFWriteStream>(other);
        ASSERT_TRUE(target->Open());
        EXPECT_FALSE(Write(c.list, target, c.format, errorText));
        EXPECT_NE(errorText, String(""));
        EXPECT_EQ(other->Data()[0], 0);  // nothing written
    }
    // A stream too small for the list takes part of it: an error.
    const auto small = New<CFWriteStream>(New<framework::MemoryBlock>(int64_t{10}));
    ASSERT_TRUE(small->Open());
    EXPECT_FALSE(Write(list, small, 100, errorText));
    // A Nil list or stream raises, where the failures above answer false and fill in the error
    // text.
    EXPECT_THROW(Write(nullptr, stream, 100, errorText), framework::NilObjectException);
    EXPECT_THROW(Write(list, nullptr, 100, errorText), framework::NilObjectException);
}

TEST_F(CFPropertyListTest, XMLValue) {
    const Ref<CFPropertyList> empty = New<CFMutableDictionary>();
    const String text = XMLValue(empty);
    EXPECT_EQ(text.Encoding(), framework::Encodings::UTF8);
    // The text is searched and not compared whole, which leaves the header before the plist
    // element open. A dictionary without entries is written as a single closed tag.
    EXPECT_NE(text.Bytes().find("<plist version=\"1.0\">\n<dict/>\n</plist>"), std::string::npos) << text.Bytes();
    EXPECT_THROW(XMLValue(Ref<CFPropertyList>()), framework::NilObjectException);
    try {
        XMLValue(ArrayWithNull());
        // XMLValue has no error text to fill in, so a list that cannot be written has to raise the
        // platform's error.
        ADD_FAILURE() << "no exception";
    } catch (const MacOSError& e) {
        EXPECT_EQ(e.ErrorNumber(), 3851);
        // The message names the offending element by its Cocoa class, NSNull, although it was
        // added as the Core Foundation null.
        EXPECT_NE(std::string(e.what()).find("NSNull"), std::string::npos) << e.what();
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
