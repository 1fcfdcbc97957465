// Files, texts and the listing, checked against plistlib and plistutil.
#include <filesystem>
#include <random>

#include "PListTreeSupport.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace plisttreetest {
namespace HOSTBIND_TEST_UNIT {
namespace {

using testsupport::TempFolder;
using VT = Node::ValueType;

Ref<framework::FolderItem> Item(const std::string& path) { return New<framework::FolderItem>(path); }

const char* const kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// Wraps a body in a complete XML list. The body goes in unescaped, so a test can pass broken
// markup on purpose, as the mis-nested case does.
std::string PList(const std::string& body) { return std::string(kHeader) + "<plist version=\"1.0\">" + body + "</plist>"; }

// The Python oracle writes its value table to a file and returns the canonical text it expects.
// The tree read from that file must print the same text, which compares both readers without
// listing the values here.
TEST_F(TreeTest, ListsThatPlistlibWritesBecomeTreesOfEveryKind) {
    TempFolder folder;
    for (const char* format : {"xml", "binary"}) {
        SCOPED_TRACE(format);
        const std::string path = folder / (std::string("table.") + format);
        const std::string expected = PythonWriteTable(format, path);
        const NodeRef tree = Node::CreateFromPListFile(Item(path), true);
        ASSERT_TRUE(tree);
        EXPECT_EQ(Canonical(*tree), expected);
        // The canonical text shows a signed integer as its digits alone, so a 32-bit and a 64-bit
        // value look alike there. The stored type has to be checked on the node itself.
        EXPECT_EQ(tree->Child("integers")->Child(9)->VariantValue().Type(), framework::VariantTypes::Int64);
        EXPECT_EQ(tree->Child("reals")->Child(2)->VariantValue().Type(), framework::VariantTypes::Double);
        // Case-blind, "Key" and "key" are one entry.
        const NodeRef blind = Node::CreateFromPListFile(Item(path), false);
        ASSERT_TRUE(blind);
        // The table's two keys that differ only in case fall together in the blind tree, which is
        // why it has exactly one entry fewer than the case-sensitive one.
        EXPECT_EQ(blind->Count(), tree->Count() - 1);
        // Through the text factory too.
        const NodeRef fromText = Node::CreateFromPListString(TempFolder::Read(path), true);
        ASSERT_TRUE(fromText);
        EXPECT_EQ(Canonical(*fromText), expected);
    }
}

// Sends one tree out in both formats and reads each file back with two independent readers.
// Agreement with plistlib and plistutil shows more than a round trip through this library, where a
// writer and a reader could share the same mistake.
TEST_F(TreeTest, WhatSaveToFileWritesReadsBackInPlistlibAndPlistutil) {
    TempFolder folder;
    const std::string table = folder / "table.xml";
    PythonWriteTable("xml", table);
    const NodeRef tree = Node::CreateFromPListFile(Item(table), true);
    ASSERT_TRUE(tree);
    // Built node by node as well.
    tree->Child("added", Variant(Dict({{"\xC3\xA9t\xC3\xA9", Arr({Variant(int64_t{1} << 40)})}})));
    // Taken after the entry was added, so the comparisons below also cover a node that never came
    // from a file: a non-ASCII key over an array with an integer too large for 32 bits.
    const std::string canonical = Canonical(*tree);
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        const std::string path = folder / (binary ? "out.bin" : "out.xml");
        ASSERT_TRUE(tree->SaveToFile(Item(path), binary));
        const std::string bytes = TempFolder::Read(path);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: 0 when the bytes begin with the marker, npos otherwise.
        EXPECT_EQ(bytes.rfind(binary ? "bplist00" : "<?xml", 0), 0u);
        EXPECT_EQ(PythonCanonical(path), canonical);
        // libplist may drop the sign of -0.0: both sides without it.
        const auto unsigned0 = [](std::string text) {
            const std::string negativeZero = "r8000000000000000";
            // The pattern is the letter r and 16 hex digits, 17 characters in all. The replacement
            // does not contain the pattern, so each pass removes one occurrence and the loop ends.
            for (size_t at; (at = text.find(negativeZero)) != std::string::npos;) text.replace(at, 17, "r0000000000000000");
            return text;
        };
        // This call creates converted.xml, which the next line reads, so it must come first and
        // must have succeeded.
        ASSERT_FALSE(PlistutilToXML(path, folder / "converted.xml").empty());
        EXPECT_EQ(unsigned0(PythonCanonical(folder / "converted.xml")), unsigned0(canonical));
    }
    const NodeRef fromXML = Node::CreateFromPListString(tree->XMLValue(), true);
    ASSERT_TRUE(fromXML);
    EXPECT_EQ(Canonical(*fromXML), canonical);
    EXPECT_FALSE(tree->SaveToFile(nullptr, true));
}

// The factory has to find the first list in a longer text and stop at its end. Each case holds the
// same first list, so one expected text serves them all: 66 69 72 73 74 are the UTF-8 bytes of
// "first".
TEST_F(TreeTest, TextAroundTheListIsLeftOut) {
    const std::string first = PList("<array><string>first</string></array>");
    const std::string second = PList("<array><string>second</string></array>");
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"alone", first},
        {"a line before", "tool output\n" + first},
        {"a second list after a line feed", first + "\n" + second},
        {"a second list right after", first + second},
        {"text after", first + "trailing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeRef tree = Node::CreateFromPListString(c.text, false);
        ASSERT_TRUE(tree);
        EXPECT_EQ(Canonical(*tree), "[s6669727374]");
    }
    EXPECT_FALSE(Node::CreateFromPListString("no list here", false));
    EXPECT_FALSE(Node::CreateFromPListString("", false));
}

// Damaged input must give Nil from both the text and the file factory, not an exception or a
// half-built tree. The damaged cases start from a list that is known to load, or break one
// particular thing.
TEST_F(TreeTest, BadListsGiveNil) {
    TempFolder folder;
    const std::string good = PList("<dict><key>a</key><array><integer>1</integer><true/></array></dict>");
    // A binary list, then its trailer's object count and offset-table
    // offset pointing outside the data.
    const std::string binaryPath = folder / "good.bin";
    ASSERT_TRUE(Node::CreateFromPListString(good, false)->SaveToFile(Item(binaryPath), true));
    const std::string binary = TempFolder::Read(binaryPath);
    std::string badOffsets = binary;
    // The last eight bytes of the trailer hold the offset of the offset table, highest byte first.
    // Setting the second lowest to 0x7F makes the offset at least 0x7F00, or 32512, far past the
    // end of this small file.
    badOffsets[badOffsets.size() - 2] = '\x7F';
    std::string badCount = binary;
    // The object count fills the eight bytes that begin 24 before the end. The byte at 20 before
    // the end counts in units of 2 to the 24th, so the count becomes more than two thousand
    // million.
    badCount[badCount.size() - 20] = '\x7F';
    std::string deep;
    // Opening and closing tags are equal in number, so the text is well formed and its depth is
    // the one thing wrong with it. A reader that recurses once per level could run out of stack
    // here.
    for (int i = 0; i < 100000; ++i) deep += "<array>";
    for (int i = 0; i < 100000; ++i) deep += "</array>";
    std::string random(4096, '\0');
    // The fixed seed yields the same 4096 bytes on each run, so a failure can be repeated.
    std::mt19937 rng(22);
    for (char& ch : random) ch = static_cast<char>(rng());
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated XML", good.substr(0, good.size() / 2)},
        {"mis-nested XML", PList("<array><dict></array></dict>")},
        {"binary offsets outside the data", badOffsets},
        {"binary count past the data", badCount},
        {"binary truncated", binary.substr(0, binary.size() - 4)},
        {"random bytes", random},
        {"empty", ""},
        {"nested 100,000 deep", PList(deep)},
    };
    // The control: the undamaged list loads, so a Nil below comes from the damage and not from the
    // header or the wrapper.
    ASSERT_TRUE(Node::CreateFromPListString(good, false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Node::CreateFromPListString(c.bytes, false));
        EXPECT_FALSE(Node::CreateFromPListFile(Item(folder.Write("bad", c.bytes)), false));
    }
    EXPECT_FALSE(Node::CreateFromPListFile(Item(folder / "missing.plist"), false));
    EXPECT_FALSE(Node::CreateFromPListFile(nullptr, false));
}

// A save that fails must return false and leave the file already at that path as it was. Three
// causes are tried: a value XML cannot hold, a folder that does not exist, and a write cut short
// by a size limit.
TEST_F(TreeTest, AFailedSaveKeepsTheOldFile) {
    TempFolder folder;
    const std::string path = folder.Write("kept.plist", "old contents");
    // XML cannot carry U+0000.
    const NodeRef tree = New<Node>(Arr({Variant(std::string("a\0b", 3))}), false);
    EXPECT_FALSE(tree->SaveToFile(Item(path), false));
    EXPECT_EQ(TempFolder::Read(path), "old contents");
    // Asking for the XML text of the same tree gives an empty string for the failure rather than
    // an exception.
    EXPECT_EQ(tree->XMLValue(), String(""));
    EXPECT_FALSE(New<Node>(Arr({1}), false)->SaveToFile(Item(folder / "no-such-folder/x.plist"), false));

    // A save that a file-size limit stops part way, in a program that ignores
    // SIGXFSZ: reported, the old file whole, no temporary file beside it.
    const NodeRef large = New<Node>(Arr({Variant(std::string(1 << 20, 'x'))}), false);
    for (const bool binary : {false, true}) {
        // The text alone is 1,048,576 bytes against a limit of 65,536, so neither format can be
        // written in full. The lambda returns true when the save reports failure, which is the
        // result expected here.
        EXPECT_TRUE(testsupport::InChildUnderFileSizeLimit(64 * 1024, [&] { return !large->SaveToFile(Item(path), binary); }));
        EXPECT_EQ(TempFolder::Read(path), "old contents");
    }
    // Counts what is in the folder after both failed saves. Only kept.plist may be there, so the
    // count also catches a leftover under a name the test cannot know.
    size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++names;
    EXPECT_EQ(names, 1u) << "a temporary file was left";
}

TEST_F(TreeTest, FolderItemsAreWrittenAsTheirAliasBytes) {
    TempFolder folder;
    const std::string target = folder.Write("target.txt", "x");
    const NodeRef tree = New<Node>(Variant(Dict({{"file", Variant(Item(target))}})), false);
    EXPECT_FALSE(tree->XMLValue().IsEmpty());
    EXPECT_TRUE(tree->CFPropertyListValue());
    const std::string path = folder / "with-item.plist";
    for (const bool binary : {false, true}) {
        ASSERT_TRUE(tree->SaveToFile(Item(path), binary));
        const NodeRef back = Node::CreateFromPListFile(Item(path), false);
        ASSERT_TRUE(back);
        // A folder item read back has the kind Data, yet its value is a folder item again and not
        // a block of bytes. Code that handles Data nodes must therefore ask IsFolderItem before it
        // takes the value as a memory block.
        EXPECT_EQ(back->Child("file")->Type(), VT::Data);
        EXPECT_TRUE(back->Child("file")->IsFolderItem());
        EXPECT_EQ(back->Child("file")->VariantValue().ObjectValue<framework::FolderItem>()->NativePath(),
                  String(target));
        // Saving must not turn the item in the tree being saved into bytes; it still names the
        // target after each pass.
        EXPECT_EQ(tree->Child("file")->VariantValue().ObjectValue<framework::FolderItem>()->NativePath(),
                  String(target));
    }
    // Gone, the item is the one at the recorded path.
    ASSERT_EQ(std::remove(target.c_str()), 0);
    // The path holds what the last pass of the loop wrote, the binary form. With the target
    // deleted, loading must still succeed and give an item whose path is known and whose Exists is
    // false.
    const NodeRef afterDelete = Node::CreateFromPListFile(Item(path), false);
    ASSERT_TRUE(afterDelete);
    const auto item = afterDelete->Child("file")->VariantValue().ObjectValue<framework::FolderItem>();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->NativePath(), String(target));
    EXPECT_FALSE(item->Exists());
}

// Pins the exact layout. A container opens with its kind and closes with a dash at its own depth,
// and each level below adds a bar and a space. Dictionary entries put the key and a colon first,
// except that an empty key adds nothing.
TEST_F(TreeTest, PrettyTextListsTheTree) {
    TempFolder folder;
    const std::string target = folder.Write("t", "x");
    struct Case {
        const char* name;
        Variant value;
        std::string text;
    } cases[] = {
        {"a root leaf", Variant("abc"), "<str>abc"},
        {"an empty dictionary", Variant(Dict({})), "<Dictionary>\n-"},
        {"the empty key", Variant(Dict({{"", "v"}})), "<Dictionary>\n| <str>v\n-"},
        {"nested", Variant(Dict({{"list", Arr({"x", "y"})}})),
         "<Dictionary>\n| list: <Array>\n| | <str>x\n| | <str>y\n| -\n-"},
        {"kinds", Arr({Variant(true), Variant(3), Variant(New<framework::Date>(2020, 1, 2, 3, 4, 5)), Variant(Bytes("ab")),
                       Variant(Item(target))}),
         "<Array>\n| <bool>True\n| <num>3\n| <date>2020-01-02 03:04:05\n| <data>ab\n| <folderitem>" + target + "\n-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(New<Node>(c.value, false)->PrettyText(), String(c.text));
    }
}

// Two keys that differ only in case make one entry when the tree is built with false, and the node
// reports that setting.
TEST_F(TreeTest, ProfilerStyleTextsMakeCaseBlindTrees) {
    const NodeRef tree =
        Node::CreateFromPListString(PList("<dict><key>Name</key><integer>1</integer><key>name</key><integer>2</integer></dict>"), false);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->Count(), 1);
    EXPECT_FALSE(tree->CaseSensitive());
}

}  // namespace
}  // namespace HOSTBIND_TEST_UNIT
}  // namespace plisttreetest
