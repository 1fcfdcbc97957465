// NSData, GNUstep as the oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../../support/FileSizeLimit.h"
#include "../../support/TempFolder.h"
#include "../WrapperChecks.h"
#include "bridge/Convert.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSURL.h"
#include "framework/core/MemoryBlock.h"
#include "framework/system/FolderItem.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSData;
using Cocoa::NSRange;
using framework::FolderItem;
using framework::MemoryBlock;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;
using wrapperchecks::ExpectSoleReference;

namespace {

// Copies the bytes into a new block of exactly that size. Empty input skips the copy, because
// memcpy needs valid pointers even for a count of zero.
Ref<MemoryBlock> Bytes(const std::string& bytes) {
    auto block = New<MemoryBlock>(static_cast<int64_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(block->Data(), bytes.data(), bytes.size());
    return block;
}

// Builds the string from the pointer and the block's Size rather than up to a terminator, so zero
// bytes inside the data survive. The block must know its size: a negative Size would turn into a
// huge size_t here.
std::string Text(const Ref<MemoryBlock>& block) {
    return std::string(reinterpret_cast<const char*>(block->Data()), static_cast<size_t>(block->Size()));
}

// A length of 0 means the whole 64-bit Size; a length past a sized block is
// refused; a view takes any non-zero length. Checked without making a 4 GiB
// block: the rule is one function that the members share.
TEST(NSDataTest, TheLengthRule) {
    // 4294967301, whose low 32 bits are 5. A length or size cut to 32 bits on the way would come
    // out as 5 instead of the full value, so the large rows catch any such narrowing.
    constexpr int64_t kBig = (int64_t{1} << 32) + 5;
    struct Case {
        // False stands for a view on bare memory. Its rows carry -1 as the size, so a rule that
        // consulted the size there would give a wrong count.
        bool hasSize;
        int64_t size;
        int64_t length;
        std::optional<int64_t> count;  // none: OutOfBoundsException
    };
    // With size 3, length 0 resolves to 3, length 2 stays 2, and 4 and -1 are refused. A view has
    // no size to fall back on, so 7 is taken as given while 0 is refused.
    const std::vector<Case> cases = {
        {true, 0, 0, 0},        {true, 3, 0, 3},        {true, 3, 2, 2},          {true, 3, 3, 3},
        {true, 3, 4, {}},       {true, kBig, 0, kBig},  {true, kBig, kBig, kBig}, {true, kBig, kBig + 1, {}},
        {true, kBig, 5, 5},     {false, -1, 7, 7},      {false, -1, kBig, kBig},  {false, -1, 0, {}},
        {true, 3, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " / " + std::to_string(c.length));
        if (c.count) {
            EXPECT_EQ(Cocoa::convert::ResolveLength(c.hasSize, c.size, c.length), *c.count);
        } else {
            EXPECT_THROW(Cocoa::convert::ResolveLength(c.hasSize, c.size, c.length), framework::OutOfBoundsException);
        }
    }
    // The members follow it.
    const Ref<MemoryBlock> three = Bytes("abc");
    EXPECT_EQ(New<NSData>(three, 0)->Length(), 3);
    EXPECT_EQ(New<NSData>(three, 2)->StringValue().Bytes(), "ab");
    EXPECT_THROW(New<NSData>(three, 4), framework::OutOfBoundsException);
    EXPECT_EQ(NSData::CreateWithMemoryBlock(three, 0)->Length(), 3);
    EXPECT_THROW(NSData::CreateWithMemoryBlock(three, 4), framework::OutOfBoundsException);
    // The view shares the memory of the block above, which stays in scope for the whole test. It
    // carries no size of its own, so the length 2 has to be given.
    EXPECT_EQ(New<NSData>(MemoryBlock::FromPtr(three->Data()), 2)->StringValue().Bytes(), "ab");
    EXPECT_EQ(New<NSData>(New<MemoryBlock>(0), 0)->Length(), 0);
}

// Takes the same bytes in through four routes, two from blocks and two from strings, and reads
// them back through the block, string and variant accessors.
TEST(NSDataTest, AllByteValuesAndNoBytesRoundTrip) {
    std::string all;
    // Zero comes first, so code that treated the bytes as a C string would lose everything after
    // it.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    for (const std::string& bytes : {all, std::string()}) {
        SCOPED_TRACE(bytes.size());
        const Ref<NSData> made = New<NSData>(Bytes(bytes), 0);
        const Ref<NSData> created = NSData::CreateWithMemoryBlock(Bytes(bytes), 0);
        const Ref<NSData> fromString = New<NSData>(String::FromBytes(bytes));
        const Ref<NSData> createdFromString = NSData::CreateWithString(String::FromBytes(bytes));
        for (const Ref<NSData>& d : {made, created, fromString, createdFromString}) {
            EXPECT_EQ(d->Length(), static_cast<int64_t>(bytes.size()));
            EXPECT_EQ(Text(d->Data()), bytes);
            EXPECT_EQ(d->StringValue().Bytes(), bytes);
            // The data object keeps bytes only. The string it gives back therefore claims no
            // encoding, even when the data was made from a string.
            EXPECT_TRUE(d->StringValue().Encoding().IsNone());
            const Ref<MemoryBlock> variant = d->VariantValue().ObjectValue<MemoryBlock>();
            EXPECT_EQ(Text(variant), bytes);
        }
        // The two objects were filled from separate blocks, so equality here has to come from the
        // contents and not from shared storage.
        EXPECT_TRUE(made->IsEqual(created));
    }
    // A String's bytes go as stored, in its own encoding.
    const String latin1 = String("Ä").ConvertEncoding(framework::Encodings::ISOLatin1);
    // The letter is the single byte C4 in Latin-1 but the two bytes C3 84 in UTF-8, so one byte
    // coming back shows that nothing was re-encoded.
    EXPECT_EQ(New<NSData>(latin1)->StringValue().Bytes(), "\xC4");
}

TEST(NSDataTest, EveryConstructorAndFactoryHoldsOneReference) {
    const testsupport::TempFolder folder;
    const std::string path = folder / "data.bin";
    // An assertion rather than an expectation, since the file cases below read this file and would
    // mean nothing without it.
    ASSERT_TRUE(New<NSData>(Bytes("file bytes"), 0)->WriteToFile(New<FolderItem>(path), true));
    const Ref<FolderItem> file = New<FolderItem>(path);
    const Ref<NSData> source = New<NSData>(Bytes("source"), 0);
    struct Case {
        const char* what;
        // Creation is deferred to the check itself, so the fresh object goes straight from the
        // maker to the reference count check with no other variable in this test holding it.
        std::function<Ref<NSData>()> make;
    };
    const std::vector<Case> cases = {
        {"block", [] { return New<NSData>(Bytes("xyz"), 0); }},
        {"file", [&] { return New<NSData>(file); }},
        {"data", [&] { return New<NSData>(source); }},
        {"string", [] { return New<NSData>(String("text")); }},
        {"CreateWithFile", [&] { return NSData::CreateWithFile(file); }},
        {"CreateWithMemoryBlock", [] { return NSData::CreateWithMemoryBlock(Bytes("pqr"), 0); }},
        {"CreateWithString", [] { return NSData::CreateWithString(String("more text")); }},
        {"Subdata", [&] { return source->Subdata({1, 3}); }},
    };
    for (const Case& c : cases) ExpectSoleReference(c.make(), c.what);
    // A correct reference count says nothing about the contents, so both ways of reading the file
    // are also checked for its bytes.
    EXPECT_EQ(NSData::CreateWithFile(file)->StringValue().Bytes(), "file bytes");
    EXPECT_EQ(New<NSData>(file)->StringValue().Bytes(), "file bytes");
}

// An absent argument is reported in three ways: constructors throw, factories return nil, and the
// writes return false.
TEST(NSDataTest, AbsentArguments) {
    EXPECT_THROW(New<NSData>(Ref<MemoryBlock>(), 0), framework::NilObjectException);
    EXPECT_THROW(New<NSData>(Ref<FolderItem>()), framework::NilObjectException);
    EXPECT_THROW(New<NSData>(Ref<NSData>()), framework::NilObjectException);
    EXPECT_THROW(New<NSData>(Ref<Cocoa::NSURL>()), framework::NilObjectException);
    EXPECT_TRUE(NSData::CreateWithMemoryBlock(Ref<MemoryBlock>(), 0).IsNil());
    EXPECT_TRUE(NSData::CreateWithFile(Ref<FolderItem>()).IsNil());
    EXPECT_TRUE(NSData::CreateWithData(Ref<NSData>()).IsNil());
    // A wrapper that exists but holds a null object counts as absent too, just like a nil
    // reference.
    EXPECT_TRUE(NSData::CreateWithData(New<NSData>(nullptr, false)).IsNil());
    EXPECT_TRUE(NSData::CreateWithURL(Ref<Cocoa::NSURL>()).IsNil());
    const Ref<NSData> data = New<NSData>(Bytes("abc"), 0);
    EXPECT_FALSE(data->WriteToFile(Ref<FolderItem>(), true));
    EXPECT_FALSE(data->WriteToURL(Ref<Cocoa::NSURL>(), true));
    EXPECT_FALSE(data->IsEqual(Ref<NSData>()));
    // Searching for absent data throws, whereas comparing with it, just above, simply answers
    // false.
    EXPECT_THROW(data->RangeOfData(Ref<NSData>(), 0, {0, 3}), framework::NilObjectException);
}

TEST(NSDataTest, MissingFilesGiveNothing) {
    const testsupport::TempFolder folder;
    const Ref<FolderItem> missing = New<FolderItem>(folder / "missing");
    // Unlike a nil FolderItem, an item whose file is missing does not make the constructor throw.
    // The result is a wrapper around a null object, which must still answer Length with 0 and Data
    // with an empty block. The factory returns nil for the same item.
    const Ref<NSData> made = New<NSData>(missing);
    EXPECT_EQ(made->id(), nullptr);
    EXPECT_EQ(made->Length(), 0);
    EXPECT_EQ(made->Data()->Size(), 0);
    EXPECT_TRUE(NSData::CreateWithFile(missing).IsNil());
    // A write into a folder that does not exist fails and says so.
    EXPECT_FALSE(New<NSData>(Bytes("x"), 0)->WriteToFile(New<FolderItem>(folder / "no/such/file"), true));
}

// A write that a file-size limit stops part way, in a program that ignores
// SIGXFSZ, fails and says so; written atomically, the older file stays whole
// and nothing is left beside it.
TEST(NSDataTest, AWritePastTheFileSizeLimitFails) {
    const testsupport::TempFolder folder;
    const std::string path = folder.Write("kept", "the older file");
    // 65536 bytes against the limit of 4096 used below, so the write cannot complete.
    const Ref<NSData> large = New<NSData>(String(std::string(1 << 16, 'd')));
    for (const bool atomically : {true, false}) {
        EXPECT_TRUE(testsupport::InChildUnderFileSizeLimit(4096, [&] {
            // The lambda answers true when the write reports failure. The atomic pass targets the
            // existing file, and the direct pass targets a new name, so the older file is touched
            // only by the atomic one.
            return !large->WriteToFile(New<FolderItem>(atomically ? path : folder / "new"), atomically);
        })) << atomically;
    }
    EXPECT_EQ(testsupport::TempFolder::Read(path), "the older file");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // Directory order is unspecified, hence the sort. The direct write leaves its cut-off file
    // behind, so "new" is expected; a temporary file left by the atomic write would show up as a
    // third name.
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "new"}));
}

TEST(NSDataTest, URLs) {
    const testsupport::TempFolder folder;
    const std::string path = folder / "url.bin";
    // Builds the URL by messaging the class directly and wrapping the returned object. Under
    // Cocoa's memory rules the caller does not own what fileURLWithPath: returns.
    const Ref<Cocoa::NSURL> url = New<Cocoa::NSURL>(
        Send<id(id)>(CachedClass<"NSURL">(), "fileURLWithPath:", Cocoa::convert::StringObject(String(path)).Get()),
        false);
    EXPECT_TRUE(New<NSData>(Bytes("by url"), 0)->WriteToURL(url, true));
    EXPECT_EQ(NSData::CreateWithURL(url)->StringValue().Bytes(), "by url");
    EXPECT_EQ(New<NSData>(url)->StringValue().Bytes(), "by url");
    // The path is absolute, so the text has three slashes after "file:". The plain concatenation
    // matches only while the path holds no characters that a URL would percent-escape.
    EXPECT_EQ(url->VariantValue().StringValue(), String("file://" + path));
}

// Ranges and counts past the data are refused with GNUstep's range
// exception, in its words, before a block of their length is made: a count
// past the end answered zeros, a range of 2^32 on two bytes took 12 s and
// 4.2 GB before the refusal, and one of 2^63 - 1 let std::bad_alloc out.
TEST(NSDataTest, RangesAndCountsPastTheDataAreRefusedFirst) {
    const Ref<NSData> data = New<NSData>(String("ab"));
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* call;
        std::function<Ref<MemoryBlock>()> run;
        const char* reason;  // nullptr: the bytes below
        // Has a default so that the rows expecting a refusal can leave it out.
        std::string bytes = "";
    };
    // The typed arguments pick the overload: uint64_t for a count, NSRange for a range. A range
    // may start at the end if it is empty, so {2, 0} passes and {3, 0} does not. Negative fields
    // appear in the message as unsigned values, -1 as 18446744073709551615. For {2^63 - 1, 2},
    // adding location and length as signed numbers would overflow, so the bounds check cannot rely
    // on that sum.
    const std::vector<Case> cases = {
        {"Data(count 2)", [&] { return data->Data(uint64_t{2}); }, nullptr, "ab"},
        {"Data(count 0)", [&] { return data->Data(uint64_t{0}); }, nullptr, ""},
        {"Data(range {2, 0})", [&] { return data->Data(NSRange{2, 0}); }, nullptr, ""},
        {"Data(range {1, 1})", [&] { return data->Data(NSRange{1, 1}); }, nullptr, "b"},
        {"Data(count 3)", [&] { return data->Data(uint64_t{3}); }, "in getBytes:length:, length 3 extends beyond size (2)"},
        {"Data(count 2^64 - 1)", [&] { return data->Data(~uint64_t{0}); },
         "in getBytes:length:, length 18446744073709551615 extends beyond size (2)"},
        {"Data(range {0, 2^32})", [&] { return data->Data(NSRange{0, int64_t{1} << 32}); },
         "in getBytes:range:, range { 0, 4294967296 } extends beyond size (2)"},
        {"Data(range {0, 2^63 - 1})", [&] { return data->Data(NSRange{0, kMax}); },
         "in getBytes:range:, range { 0, 9223372036854775807 } extends beyond size (2)"},
        {"Data(range {2^63 - 1, 2})", [&] { return data->Data(NSRange{kMax, 2}); },
         "in getBytes:range:, range { 9223372036854775807, 2 } extends beyond size (2)"},
        {"Data(range {1, -1})", [&] { return data->Data(NSRange{1, -1}); },
         "in getBytes:range:, range { 1, 18446744073709551615 } extends beyond size (2)"},
        {"Data(range {-1, 1})", [&] { return data->Data(NSRange{-1, 1}); },
         "in getBytes:range:, range { 18446744073709551615, 1 } extends beyond size (2)"},
        {"Data(range {3, 0})", [&] { return data->Data(NSRange{3, 0}); },
         "in getBytes:range:, range { 3, 0 } extends beyond size (2)"},
        {"nil: Data(count 1)", [&] { return New<NSData>(nullptr, false)->Data(uint64_t{1}); },
         "in getBytes:length:, length 1 extends beyond size (0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        try {
            const Ref<MemoryBlock> block = c.run();
            // Reached only when nothing was thrown, so a row that expects a refusal fails here.
            EXPECT_EQ(c.reason, nullptr) << "no exception";
            EXPECT_EQ(Text(block), c.bytes);
        } catch (const platform::objc::PlatformException& e) {
            // Has to stop the test on an unexpected exception, because the comparison of reasons
            // below would otherwise read a null pointer as a string.
            ASSERT_NE(c.reason, nullptr) << e.what();
            EXPECT_EQ(e.Name(), "NSRangeException");
            EXPECT_EQ(e.Reason(), c.reason);
        }
    }
    // The same words as GNUstep's own refusal of a range past the data.
    try {
        // Goes to the underlying object without the wrapper's own code. The null buffer is never
        // written to as long as the range is refused before copying: 0 + 3 is past the 2 bytes.
        Send<void(void*, NSRange)>(data->id(), "getBytes:range:", nullptr, NSRange{0, 3});
        ADD_FAILURE() << "GNUstep took the range";
    } catch (const platform::objc::PlatformException& e) {
        EXPECT_EQ(e.Reason(), "in getBytes:range:, range { 0, 3 } extends beyond size (2)");
    }
}

TEST(NSDataTest, RangesAndSearches) {
    // The length 7 is spelled out because the literal starts with a zero byte, and without it the
    // string would be empty.
    const Ref<NSData> data = New<NSData>(Bytes(std::string("\0\1\2\3\4\5\6", 7)), 0);
    EXPECT_EQ(Text(data->Data(NSRange{2, 3})), std::string("\2\3\4"));
    EXPECT_EQ(Text(data->Data(uint64_t{4})), std::string("\0\1\2\3", 4));
    EXPECT_EQ(data->Subdata({2, 3})->StringValue().Bytes(), std::string("\2\3\4"));
    // A range past the end is GNUstep's range error, not a read past the data.
    EXPECT_THROW(data->Data(NSRange{5, 3}), platform::objc::PlatformException);
    // Bytes 5 to 7 are asked for, but the last index is 6.
    EXPECT_THROW(data->Subdata({5, 3}), platform::objc::PlatformException);

    // Eight bytes, with "ab" at 0, 3 and 6 and "bc" at 1 and 4, so searches that differ in
    // direction or starting point have different matches to find.
    const Ref<NSData> haystack = New<NSData>(String("abcabcab"));
    struct Case {
        const char* pattern;
        uint32_t options;
        NSRange range;
    };
    // The range {1, 7} leaves out the match at 0, and {7, 1} is shorter than its pattern. "x"
    // occurs nowhere and the last pattern is empty.
    const std::vector<Case> cases = {
        {"bc", 0, {0, 8}}, {"bc", 1, {0, 8}}, {"bc", 2, {0, 8}}, {"ab", 2, {0, 8}}, {"ab", 3, {0, 8}},
        {"x", 0, {0, 8}},  {"ab", 0, {1, 7}}, {"ab", 0, {7, 1}}, {"", 0, {0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.options));
        const Ref<NSData> pattern = New<NSData>(String(c.pattern));
        const NSRange ours = haystack->RangeOfData(pattern, c.options, c.range);
        // No expected positions are written down. The same search is sent directly to the wrapped
        // object and both answers must agree, including the range given when nothing is found.
        const auto theirs = Send<NSRange(id, NSUInteger, NSRange)>(haystack->id(), "rangeOfData:options:range:",
                                                                     pattern->id(), c.options, c.range);
        EXPECT_EQ(ours.location, theirs.location);
        EXPECT_EQ(ours.length, theirs.length);
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
