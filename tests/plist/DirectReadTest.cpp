// Trees read straight from text against trees built from the platform's
// objects of the same list: node for node, in XML, binary and OpenStep text,
// and the XML text each writes.
#include <cmath>
#include <cstring>

#include "PListTreeSupport.h"
#include "corefoundation/CFDate.h"
#include "corefoundation/CFPropertyList.h"
#include "platform/cf/CoreFoundation.h"
#include "support/TempFolder.h"

namespace plisttreetest {
namespace HOSTBIND_TEST_UNIT {
namespace {

using testsupport::TempFolder;
using VT = Node::ValueType;

// The tree of the platform's objects for the same bytes (mutability 2, as
// the factories read).
NodeRef FromPlatformObjects(const std::string& bytes, bool caseSensitive) {
    const Ref<CoreFoundation::CFType> list = CoreFoundation::CFType::CreateFromPListString(String(bytes), 2);
    // Bytes that cannot be parsed and a tree that cannot be built both come back as null, which
    // ExpectSameTrees reports through its ASSERT_TRUE.
    if (!list) return nullptr;
    try {
        return New<Node>(Variant(list), caseSensitive);
    } catch (const framework::RuntimeException&) {
        return nullptr;
    }
}

// Rewrites a list as a binary one through the platform. Any failure gives an empty string, so a
// caller that needs a real binary list has to check for its "bplist00" start.
std::string BinaryOf(const std::string& text) {
    const Ref<CoreFoundation::CFType> list = CoreFoundation::CFType::CreateFromPListString(String(text), 0);
    if (!list) return "";
    const CFDataRef data = CFPropertyListCreateData(nullptr, list->Handle().p, kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
    if (data == nullptr) return "";
    // The byte pointer belongs to the data object, so the bytes are copied before the release. The
    // length is passed along because binary lists contain zero bytes.
    std::string out(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), static_cast<size_t>(CFDataGetLength(data)));
    // The Create call handed over ownership, so the data is released here.
    CFRelease(data);
    return out;
}

// Every node alike: kind, case setting, the place it knows, the stored
// value's type and value; dictionaries by key (the platform's keep no order).
void ExpectSameNodes(Node& direct, Node& platform, const std::string& path) {
    SCOPED_TRACE(path);
    // A failed ASSERT leaves only this call; the callers up the recursion go on with the next
    // child. A different kind ends the comparison here, as the branches below rely on both nodes
    // being alike.
    ASSERT_EQ(direct.Type(), platform.Type());
    EXPECT_EQ(direct.CaseSensitive(), platform.CaseSensitive());
    if (direct.IsDictionary()) {
        // Equal counts, together with each direct key being found on the other side, mean that
        // both dictionaries have the same set of keys.
        ASSERT_EQ(direct.Count(), platform.Count());
        for (const String& key : direct.ChildrenKeys()) {
            const NodeRef a = direct.Child(key);
            const NodeRef b = platform.Child(key);
            ASSERT_TRUE(b) << key.ToUTF8();
            // Compares identity, not content: the child must point back to this very node.
            EXPECT_EQ(a->Parent().Get(), &direct);
            EXPECT_EQ(a->Key().Bytes(), b->Key().Bytes());
            // The path grows with the depth, so a failure names its place, such as root["d"][0].
            ExpectSameNodes(*a, *b, path + "[\"" + key.ToUTF8() + "\"]");
        }
        return;
    }
    if (direct.IsArray()) {
        ASSERT_EQ(direct.Count(), platform.Count());
        for (int64_t i = 0; i < direct.Count(); ++i) {
            const NodeRef a = direct.Child(i);
            EXPECT_EQ(a->Parent().Get(), &direct);
            // Array order is part of the list, so children are paired by position and each must
            // know its own.
            EXPECT_EQ(a->Index(), i);
            ExpectSameNodes(*a, *platform.Child(i), path + "[" + std::to_string(i) + "]");
        }
        return;
    }
    // Only leaves get here. Type and stored kind are compared before the value, so an integer held
    // as a double fails even when the numbers are equal.
    const Variant a = direct.VariantValue();
    const Variant b = platform.VariantValue();
    ASSERT_EQ(a.Type(), b.Type()) << direct.StringValue().ToUTF8();
    EXPECT_EQ(a.StoredKind(), b.StoredKind());
    switch (direct.Type()) {
        case VT::Date:
            EXPECT_EQ(CoreFoundation::CFDate::AbsoluteTimeOf(a.DateValue()),
                      CoreFoundation::CFDate::AbsoluteTimeOf(b.DateValue()));
            // Equal times but separate objects: the two trees must not share a date, or a change
            // through one would show in the other.
            EXPECT_NE(a.DateValue().Get(), b.DateValue().Get());
            break;
        case VT::Data: {
            const auto x = a.ObjectValue().As<framework::MemoryBlock>();
            const auto y = b.ObjectValue().As<framework::MemoryBlock>();
            ASSERT_TRUE(x && y);
            ASSERT_EQ(x->Size(), y->Size());
            // Empty data may have no pointer to give, and memcmp must not get a null one even for
            // zero bytes.
            if (x->Size() > 0) {
                EXPECT_EQ(std::memcmp(x->Data(), y->Data(), static_cast<size_t>(x->Size())), 0);
            }
            break;
        }
        case VT::Number:
            if (a.Type() == framework::VariantTypes::Double) {
                const double x = a.DoubleValue();
                const double y = b.DoubleValue();
                // NaN is unequal to itself, so two NaNs are accepted explicitly.
                EXPECT_TRUE(x == y || (std::isnan(x) && std::isnan(y))) << x << " " << y;
                // -0.0 == 0.0 holds, so only the sign bit tells the "-0.0" case from plain zero.
                EXPECT_EQ(std::signbit(x), std::signbit(y));
            } else {
                EXPECT_EQ(a.Int64Value(), b.Int64Value());
            }
            break;
        // The remaining kinds are compared through their text, byte for byte and with its
        // encoding.
        default:
            EXPECT_EQ(direct.StringValue().Bytes(), platform.StringValue().Bytes());
            EXPECT_EQ(direct.StringValue().Encoding(), platform.StringValue().Encoding());
            break;
    }
}

// Both roads, for both case settings, and the XML each tree writes read
// back the same way. (Keys that differ only in case make one entry of a
// case-blind tree, whose value the platform's road takes in hash order:
// such lists are compared case-sensitive only.)
void ExpectSameTrees(const std::string& bytes, bool keysDifferInCaseOnly = false) {
    for (const bool caseSensitive : {true, false}) {
        if (keysDifferInCaseOnly && !caseSensitive) continue;
        SCOPED_TRACE(caseSensitive ? "case-sensitive" : "case-blind");
        const NodeRef direct = Node::CreateFromPListString(String(bytes), caseSensitive);
        const NodeRef platform = FromPlatformObjects(bytes, caseSensitive);
        // A failed ASSERT here ends the whole function, so the other case setting is then not
        // tried.
        ASSERT_TRUE(direct);
        ASSERT_TRUE(platform);
        ExpectSameNodes(*direct, *platform, "root");
        const String written = direct->XMLValue();
        ASSERT_FALSE(written.Bytes().empty());
        // The platform's tree is written by the platform, the direct one by its own writer. The
        // two texts are not compared with each other, since dictionary order may differ; each is
        // read back by its own road and the resulting trees are compared.
        const String viaPlatform = CoreFoundation::XMLValue(platform->CFPropertyListValue());
        const NodeRef reread = Node::CreateFromPListString(written, caseSensitive);
        const NodeRef rereadPlatform = FromPlatformObjects(std::string(viaPlatform.Bytes()), caseSensitive);
        ASSERT_TRUE(reread);
        ASSERT_TRUE(rereadPlatform);
        ExpectSameNodes(*reread, *rereadPlatform, "written");
    }
}

// The body goes in as it is, so cases write their own entities, such as &amp;.
std::string PList(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

TEST_F(TreeTest, ListsReadStraightFromTextEqualTheTreesOfPlatformObjects) {
    // Builds a list exactly as deep as allowed: the arrays take all levels but one and the
    // dictionary inside takes the last. With a limit of 4 that would be three arrays around one
    // dictionary.
    std::string deepest;
    for (int i = 0; i < Node::kMaxContainerLevels - 1; ++i) deepest += "<array>";
    deepest += "<dict><key>floor</key><string>512</string></dict>";
    for (int i = 0; i < Node::kMaxContainerLevels - 1; ++i) deepest += "</array>";
    // The integers in "every kind" sit on both sides of the 32-bit range and at both ends of the
    // 64-bit one, and the reals include -0.0, NaN and infinity, where a plain comparison of values
    // would miss a difference or fail.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty dictionary", PList("<dict/>")},
        {"empty array", PList("<array></array>")},
        {"empty containers inside", PList("<dict><key>a</key><array/><key>d</key><dict/></dict>")},
        {"nesting at the limit", PList(deepest)},
        {"every kind",
         PList("<array><string>text &amp; more</string><string></string><integer>7</integer>"
               "<integer>-2147483648</integer><integer>2147483648</integer><integer>-9223372036854775808</integer>"
               "<integer>9223372036854775807</integer><integer>-0x10</integer><real>2.5</real><real>-0.0</real>"
               "<real>nan</real><real>-infinity</real><true/><false/><date>2001-01-01T00:00:00Z</date>"
               "<date>1969-07-20T20:17:40Z</date><data></data><data>AAEC/w==</data></array>")},
        {"non-ASCII keys and strings",
         PList("<dict><key>\xC3\xA9t\xC3\xA9</key><string>\xE6\x97\xA5\xE6\x9C\xAC</string>"
               "<key>\xF0\x9F\x98\x80</key><integer>1</integer><key></key><string>empty key</string></dict>")},
        {"keys in both cases", PList("<dict><key>Key</key><integer>1</integer><key>other</key><true/></dict>")},
        {"a leaf alone", PList("<string>alone</string>")},
        {"many keys (the hashed index)",
         PList("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer><key>c</key><integer>3</integer>"
               "<key>d</key><integer>4</integer><key>e</key><integer>5</integer><key>f</key><integer>6</integer>"
               "<key>g</key><integer>7</integer><key>h</key><integer>8</integer><key>i</key><integer>9</integer>"
               "<key>j</key><integer>10</integer><key>k</key><integer>11</integer><key>l</key><integer>12</integer>"
               "<key>m</key><integer>13</integer><key>n</key><integer>14</integer><key>o</key><integer>15</integer>"
               "<key>p</key><integer>16</integer><key>q</key><integer>17</integer></dict>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("XML");
            ExpectSameTrees(c.text);
        }
        {
            SCOPED_TRACE("binary");
            const std::string binary = BinaryOf(c.text);
            // Stops when the conversion failed, since BinaryOf then gives an empty string, which
            // does not start this way.
            ASSERT_EQ(binary.rfind("bplist00", 0), 0u);
            ExpectSameTrees(binary);
        }
    }
    SCOPED_TRACE("OpenStep text");
    // The doubled backslash leaves \U00e9 in the text itself, so the reader has to resolve the
    // escape, in the key as well as in the value. Unquoted words and bytes in angle brackets are
    // covered too.
    ExpectSameTrees("{ name = \"\\U00e9t\\U00e9\"; list = (a, b, <0001ff>); empty = {}; }");
}

TEST_F(TreeTest, ListsThatPlistlibWritesReadStraightEqualTheTreesOfPlatformObjects) {
    TempFolder folder;
    for (const char* format : {"xml", "binary"}) {
        SCOPED_TRACE(format);
        const std::string path = folder / (std::string("table.") + format);
        PythonWriteTable(format, path);
        // True skips the case-blind round, because this table has keys that differ only in case.
        ExpectSameTrees(TempFolder::Read(path), true);
    }
}

// Read straight from text, a case-blind dictionary takes its keys in the
// list's order: a later key that differs only in case replaces the value and
// keeps the first key's text, which its node records too.
TEST_F(TreeTest, ACaseBlindTreeTakesKeysInTheListsOrder) {
    const std::string text = PList("<dict><key>Key</key><integer>1</integer><key>other</key><true/>"
                                   "<key>KEY</key><integer>2</integer></dict>");
    {
        const NodeRef tree = Node::CreateFromPListString(String(text), false);
        ASSERT_TRUE(tree);
        // Three entries make two children, as "KEY" falls together with "Key".
        ASSERT_EQ(tree->Count(), 2);
        const std::vector<String> keys = tree->ChildrenKeys();
        EXPECT_EQ(keys[0].Bytes(), "Key");
        EXPECT_EQ(keys[1].Bytes(), "other");
        // Asked in a spelling that the list does not contain, so the lookup itself has to ignore
        // case. It finds the later value, 2, under the first spelling.
        const NodeRef child = tree->Child(String("key"));
        ASSERT_TRUE(child);
        EXPECT_EQ(child->VariantValue().Int64Value(), 2);
        EXPECT_EQ(child->Key().Bytes(), "Key");
        EXPECT_EQ(child->Parent().Get(), tree.Get());
    }
}

// Integers at and beyond the ends of the signed 64-bit range are integer
// leaves with their exact values, on both roads, in both formats, and the
// tree writes them back as integers that plistlib reads as the same numbers.
TEST_F(TreeTest, IntegersAtAndBeyondTheSigned64BitEnds) {
    TempFolder folder;
    // The largest signed value, one above it, the largest unsigned value and the smallest signed
    // one.
    for (const char* integer :
         {"9223372036854775807", "9223372036854775808", "18446744073709551615", "-9223372036854775808"}) {
        SCOPED_TRACE(integer);
        const std::string text = PList(std::string("<array><integer>") + integer + "</integer></array>");
        for (const std::string& bytes : {text, BinaryOf(text)}) {
            SCOPED_TRACE(bytes.rfind("bplist", 0) == 0 ? "read from binary" : "read from XML");
            ExpectSameTrees(bytes);
            const NodeRef tree = Node::CreateFromPListString(String(bytes), false);
            ASSERT_TRUE(tree);
            const Variant leaf = tree->Child(0)->VariantValue();
            EXPECT_EQ(tree->Child(0)->Type(), VT::Number);
            // A double has 53 bits of precision and would turn 9223372036854775807 into
            // 9223372036854775808.
            EXPECT_NE(leaf.Type(), framework::VariantTypes::Double);
            // Negative numbers are read as signed and the others as unsigned, since
            // 18446744073709551615 has no signed 64-bit form.
            EXPECT_EQ(integer[0] == '-' ? std::to_string(leaf.Int64Value()) : std::to_string(leaf.UInt64Value()),
                      integer);
            // The canonical form of a one-element array of an integer: brackets around "i" and the
            // digits.
            EXPECT_EQ(Canonical(*tree), std::string("[i") + integer + "]");
            for (const bool binary : {false, true}) {
                SCOPED_TRACE(binary ? "written as binary" : "written as XML");
                // The same two file names serve both source formats, so each file is read back
                // before a later pass writes it again.
                const std::string path = folder / (binary ? "out.bin" : "out.xml");
                ASSERT_TRUE(tree->SaveToFile(New<framework::FolderItem>(path), binary));
                EXPECT_EQ(PythonCanonical(path), std::string("[i") + integer + "]");
                // Only the XML file holds the digits as text that can be searched for.
                if (!binary) {
                    EXPECT_NE(TempFolder::Read(path).find(std::string("<integer>") + integer + "</integer>"),
                              std::string::npos);
                }
            }
        }
    }
}

// Leaves a binary list uses twice become leaves of their own, each with its
// own date or bytes to change.
TEST_F(TreeTest, LeavesUsedTwiceInABinaryListAreNodesOfTheirOwn) {
    // Three pairs of equal neighbours: dates, strings and integers, at positions 0 and 1, 2 and 3,
    // 4 and 5.
    const std::string text = PList("<array><date>2020-01-02T03:04:05Z</date><date>2020-01-02T03:04:05Z</date>"
                                   "<string>same</string><string>same</string><integer>5</integer><integer>5</integer></array>");
    const std::string binary = BinaryOf(text);
    ExpectSameTrees(binary);
    const NodeRef tree = Node::CreateFromPListString(String(binary), false);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->Count(), 6);
    // Steps by two, so i and i + 1 are the two halves of a pair. They must be different nodes, and
    // the second must know its own position, not that of its twin.
    for (int64_t i = 0; i < 6; i += 2) {
        EXPECT_NE(tree->Child(i).Get(), tree->Child(i + 1).Get());
        EXPECT_EQ(tree->Child(i)->Parent().Get(), tree.Get());
        EXPECT_EQ(tree->Child(i + 1)->Index(), i + 1);
    }
    // Separate nodes are not enough: had both held one date object, changing the first date would
    // change the second.
    EXPECT_NE(tree->Child(0)->VariantValue().DateValue().Get(), tree->Child(1)->VariantValue().DateValue().Get());
}

}  // namespace
}  // namespace HOSTBIND_TEST_UNIT
}  // namespace plisttreetest
