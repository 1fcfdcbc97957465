// Values through the engine and back, and through the two oracles.
#include <cmath>
#include <limits>

#include "PlistTestSupport.h"
#include "platform/cf/PropertyListObjects.h"
#include "platform/objc/Send.h"

namespace plisttest {
namespace HOSTBIND_TEST_UNIT {
namespace {

using plist::Format;

// The value table: every kind at its edges. libplist 2.2 keeps dates in
// 32 bits and strings as C strings, and its XML writer drops the sign of
// -0.0 and writes CR raw (which XML reads as LF); XML cannot carry U+0000.
StrongId ValueTable(bool withNul, bool forLibplist = false) {
    // One mebibyte of data, to take the length well past the small sizes. As 7 is odd, i * 7 + 3
    // runs through all 256 byte values before it repeats: 3, 10, 17 and so on, with index 37
    // giving 262, which wraps to 6.
    std::string mebibyte(1 << 20, '\0');
    for (size_t i = 0; i < mebibyte.size(); ++i) mebibyte[i] = static_cast<char>(i * 7 + 3);
    // U+FEFF is a character in text wherever it stands (GNUstep's readers
    // of units and UTF-8 dropped it at a string's start).
    std::vector<StrongId> strings = {Str(""), Str("plain"), Str("caf\xC3\xA9"), Str("\xF0\x9F\x98\x80 non-BMP"),
                                     Str("&<>]]> \"'"), Str(forLibplist ? "lf\ntab\t" : "cr\rlf\ntab\t"),
                                     Str("\xEF\xBB\xBF" "ab"), Str("\xEF\xBB\xBF"), Str("a\xEF\xBB\xBF" "b")};
    // Left out for XML, which has no way to write the character.
    if (withNul) strings.push_back(Str(std::string_view("a\0b", 3)));
    // The integers sit on both sides of the 8, 16, 32 and 64-bit limits; INT64_MAX + 1 is added as
    // unsigned, since the signed sum would overflow. Key and key differ in case alone, and the
    // marked keys differ only by a leading U+FEFF, so a reader that folds case or drops the mark
    // would lose an entry. The date -63113904000 is left out for libplist because it lies far
    // below -2147483648, the least 32-bit value.
    return Dict({
        {"empty array", Array({})},
        {"empty dict", Dict({})},
        {"strings", Array(strings)},
        {"integers", Array({Int(0), Int(1), Int(-1), Int(255), Int(256), Int(65535), Int(65536), Int(INT32_MAX),
                            Int(INT32_MIN), Int(int64_t{1} << 32), Int(INT64_MAX), Int(INT64_MIN),
                            UInt(uint64_t{INT64_MAX} + 1), UInt(UINT64_MAX)})},
        {"reals", Array({Real(0.0), Real(forLibplist ? 0.0 : -0.0), Real(1.5), Real(5e-324), Real(1e308),
                         Real(std::numeric_limits<double>::quiet_NaN()), Real(INFINITY), Real(-INFINITY)})},
        {"dates", forLibplist ? Array({Date(0), Date(-978307199), Date(819384801)})
                             : Array({Date(0), Date(-978307199), Date(-63113904000.0), Date(819384801)})},
        {"data", Array({Data(""), Data(std::string_view("\0\xff", 2)), Data(mebibyte)})},
        {"booleans", Array({Bool(true), Bool(false)})},
        {"Key", Int(1)},
        {"key", Int(2)},
        {"marked keys", Dict({{"k", Int(2)}, {"\xEF\xBB\xBF" "k", Int(1)}})},
        {"nested", Dict({{"a", Dict({{"b", Array({Dict({{"c", Array({Int(1), Array({Int(2)})})}})})}})}})},
    });
}

// libplist 2.2 keeps integers as 64-bit patterns: our unsigned values as it
// shows them.
std::string AsLibplistIntegers(std::string text) {
    // 2^63 has just the top bit set, which reads as -2^63 when signed; 2^64 - 1 has all bits set
    // and reads as -1. The leading i ties the match to integers in the canonical text.
    for (const auto& [big, bits] : {std::pair<std::string, std::string>{"i9223372036854775808", "i-9223372036854775808"},
                                    {"i18446744073709551615", "i-1"}}) {
        // Searches from the start after each replacement. This ends because the new text has a
        // minus after the i and so cannot match again.
        for (size_t at; (at = text.find(big)) != std::string::npos;) text.replace(at, big.size(), bits);
    }
    return text;
}

// Each TEST_P below runs once for XML and once for binary; GetParam() gives the format.
class RoundTrip : public PlistTest, public ::testing::WithParamInterface<Format> {};

// The table includes the string with U+0000 for the binary format alone.
TEST_P(RoundTrip, ValueTableReadsBackEqual) {
    const StrongId table = ValueTable(GetParam() == Format::Binary);
    const std::string bytes = WriteOrFail(table.Get(), GetParam());
    // The three mutability options: immutable, mutable containers, and mutable containers and
    // leaves. They may change the classes of the objects read, but not the values.
    for (unsigned mutability : {0u, 1u, 2u}) {
        const StrongId back = ReadOrFail(bytes, mutability);
        EXPECT_TRUE(SameTree(Canonical(table.Get()), Canonical(back.Get()))) << "mutability " << mutability;
    }
}

// Uses the table cut down to what libplist can hold, so a difference points to the bytes and not
// to its known limits.
TEST_P(RoundTrip, LibplistReadsWhatWeWrite) {
    const StrongId table = ValueTable(false, true);
    const std::string bytes = WriteOrFail(table.Get(), GetParam());
    plist_t node = nullptr;
    if (GetParam() == Format::Binary) {
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    } else {
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    }
    ASSERT_NE(node, nullptr);
    // Taken as a string of its own before the node is freed.
    const std::string theirs = Canonical(node);
    plist_free(node);
    // Our side is converted here, since the tree under test is the one libplist read.
    EXPECT_TRUE(SameTree(AsLibplistIntegers(Canonical(table.Get())), theirs));
}

TEST_P(RoundTrip, PythonReadsWhatWeWrite) {
    const StrongId table = ValueTable(GetParam() == Format::Binary);
    EXPECT_TRUE(SameTree(Canonical(table.Get()), PythonCanonical(WriteOrFail(table.Get(), GetParam()))));
}

TEST_P(RoundTrip, WeReadWhatPythonWrites) {
    std::string bytes;
    // The script writes a table of its own, not ours: it fills bytes and returns the canonical
    // text to expect. If bytes stays empty, the returned text is shown as the reason.
    const std::string expected = PythonWriteTable(GetParam() == Format::Binary ? "binary" : "xml", bytes);
    ASSERT_FALSE(bytes.empty()) << expected;
    EXPECT_TRUE(SameTree(expected, Canonical(ReadOrFail(bytes).Get())));
}

TEST_P(RoundTrip, WeReadWhatLibplistWrites) {
    const StrongId table = ValueTable(false, true);
    // Our XML is merely the way to build a libplist tree, in both runs. The parameter picks the
    // format in which libplist then writes it, and that output is what we read.
    const std::string xml = WriteOrFail(table.Get(), Format::XML);
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
    ASSERT_NE(node, nullptr);
    char* out = nullptr;
    uint32_t length = 0;
    if (GetParam() == Format::Binary) {
        plist_to_bin(node, &out, &length);
    } else {
        plist_to_xml(node, &out, &length);
    }
    // Expected is libplist's own view of the tree, so this time the conversion of large integers
    // goes on our reading of its bytes.
    const std::string expected = Canonical(node);
    plist_free(node);
    // Copied by length, because binary output contains NUL bytes, and before the buffer libplist
    // allocated is freed.
    const std::string theirs(out, length);
    free(out);
    EXPECT_TRUE(SameTree(expected, AsLibplistIntegers(Canonical(ReadOrFail(theirs).Get()))));
}

// The lambda gives readable test names, ending in XML or Binary instead of an index.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::Values(Format::XML, Format::Binary),
                         [](const auto& info) { return info.param == Format::XML ? "XML" : "Binary"; });

TEST_F(PlistTest, NestingOf512ReadsAnd513IsRefused) {
    for (const Format format : {Format::XML, Format::Binary}) {
        // The limit is inclusive: a list exactly kMaxDepth deep is written and read back. The
        // message below spells out 512, so a change of the constant has to change that text too.
        const StrongId deepest = Nested(plist::kMaxDepth);
        const std::string bytes = WriteOrFail(deepest.Get(), format);
        EXPECT_EQ(Canonical(ReadOrFail(bytes).Get()), Canonical(deepest.Get()));
        const StrongId tooDeep = Nested(plist::kMaxDepth + 1);
        std::string out;
        plist::Failure failure;
        EXPECT_FALSE(plist::Write(tooDeep.Get(), format, out, failure));
        EXPECT_NE(failure.message.find("deeper than 512"), std::string::npos) << failure.message;
        // The excess lies at the innermost level, after many containers have been entered, yet no
        // partial output may be left behind.
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
}  // namespace HOSTBIND_TEST_UNIT
}  // namespace plisttest
