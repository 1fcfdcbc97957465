// NSNetService's TXT record conversions after start-up: RFC 6763 records,
// nil (never an exception) for what they cannot convert.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using platform::objc::NSUInteger;
using platform::objc::Send;

// Objects that the helpers autorelease live until this fixture's own pool_ is drained after the
// test, so no test releases them.
class TXTRecords : public ::testing::Test {
protected:
    // Runs once before the first fixture is built, so start-up is done when pool_ is made and
    // classes are looked up.
    static void SetUpTestSuite() { platform::gnustep::EnsureStarted(); }

    static Class Service() { return platform::objc::ClassNamed("NSNetService"); }
    // The length is passed separately, so zero bytes inside a record survive. The platform copies
    // the bytes, which lets callers pass a temporary string.
    static id Data(const std::string& bytes) {
        return Send<id(const void*, NSUInteger)>(platform::objc::ClassNamed("NSData"), "dataWithBytes:length:",
                                                 bytes.data(), bytes.size());
    }
    // Empty data may have a null bytes pointer, so the length is checked first.
    static std::string Bytes(id data) {
        const auto length = Send<NSUInteger>(data, "length");
        return length == 0 ? std::string() : std::string(static_cast<const char*>(Send<const void*>(data, "bytes")), length);
    }
    // Detach gives up the wrapper's reference and autorelease hands it to the current pool, so the
    // string outlives the wrapper.
    static id String(const std::string& text) {
        return Send<id>(platform::objc::MakeString(text).Detach(), "autorelease");
    }
    // The record's entries as key -> bytes; nullopt-like "nil" marker for nil.
    static std::map<std::string, std::string> Decode(const std::string& record, bool* isNil) {
        const id dictionary = Send<id(id)>(Service(), "dictionaryFromTXTRecordData:", Data(record));
        *isNil = dictionary == nullptr;
        std::map<std::string, std::string> entries;
        // An empty record and a refused one both give an empty map; only isNil tells them apart.
        if (dictionary == nullptr) return entries;
        const id keys = Send<id>(dictionary, "allKeys");
        for (NSUInteger i = 0; i < Send<NSUInteger>(keys, "count"); ++i) {
            const id key = Send<id(NSUInteger)>(keys, "objectAtIndex:", i);
            // The sorted map makes comparisons independent of the order in which allKeys lists the
            // keys.
            entries[platform::objc::StringToUTF8(key)] = Bytes(Send<id(id)>(dictionary, "objectForKey:", key));
        }
        return entries;
    }
    static id Dictionary(id value, const std::string& key) {
        return Send<id(id, id)>(platform::objc::ClassNamed("NSDictionary"), "dictionaryWithObject:forKey:", value,
                                String(key));
    }
    static id Encode(id dictionary) { return Send<id(id)>(Service(), "dataFromTXTRecordDictionary:", dictionary); }

    platform::objc::AutoreleasePool pool_;
};

TEST_F(TXTRecords, DecodesRecordsAndRefusesMalformedOnes) {
    bool isNil = false;
    // GNUstep's own record of {k: "xyz", a: "b"}.
    EXPECT_EQ(Decode(std::string("\x05k=xyz\x03" "a=b", 10), &isNil),
              (std::map<std::string, std::string>{{"a", "b"}, {"k", "xyz"}}));
    EXPECT_FALSE(isNil);
    // Explicit lengths keep the zero bytes that some records hold. An entry is a length byte and
    // that many bytes: in the skipped-entries case 0 adds nothing, 3 takes k=1, and the last 0
    // adds nothing. The flag literal is split after its escape because f is a hex digit and would
    // join it. The record that claims 9 bytes has 3 left, so the whole record is refused.
    const struct {
        const char* what;
        std::string record;
        std::map<std::string, std::string> entries;
        bool nil;
    } cases[] = {
        {"a bare key is empty data", std::string("\x04" "flag", 5), {{"flag", ""}}, false},
        {"an empty value", std::string("\x02" "k=", 3), {{"k", ""}}, false},
        {"the first of two equal keys wins", std::string("\x03k=1\x03K=2", 8), {{"k", "1"}}, false},
        {"empty entries are skipped", std::string("\x00\x03k=1\x00", 6), {{"k", "1"}}, false},
        {"a value may hold \"=\" and any byte", std::string("\x05k=a=\xff", 6), {{"k", "a=\xff"}}, false},
        {"no entries", "", {}, false},
        {"an entry past the end", std::string("\x09k=1", 4), {}, true},
        {"an empty key", std::string("\x02=1", 3), {}, true},
        {"a key that is not printable ASCII", std::string("\x03\x01=1", 4), {}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.record, &isNil), c.entries) << c.what;
        EXPECT_EQ(isNil, c.nil) << c.what;
    }
    // Decode wraps its bytes in a data object, so nil has to be sent directly.
    EXPECT_EQ(Send<id(id)>(Service(), "dictionaryFromTXTRecordData:", nullptr), nullptr);
}

TEST_F(TXTRecords, EncodesDictionariesAndRefusesWhatTheyCannotHold) {
    const id number = Send<id(long long)>(platform::objc::ClassNamed("NSNumber"), "numberWithLongLong:", 42);
    EXPECT_EQ(Bytes(Encode(Dictionary(String("xyz"), "k"))), std::string("\x05k=xyz", 6));
    // Data goes in byte for byte: d, the equals sign, 0 and 1 make an entry length of 4.
    EXPECT_EQ(Bytes(Encode(Dictionary(Data(std::string("\x00\x01", 2)), "d"))), std::string("\x04" "d=\x00\x01", 5));
    EXPECT_EQ(Bytes(Encode(Dictionary(number, "n"))), std::string("\x04n=42", 5));
    // A round trip of an entry of the largest size.
    const std::string large(253, 'v');
    // One key byte, the equals sign and 253 value bytes make 255, the most that one length byte
    // can state.
    const id encoded = Encode(Dictionary(String(large), "k"));
    ASSERT_NE(encoded, nullptr);
    bool isNil = true;
    EXPECT_EQ(Decode(Bytes(encoded), &isNil), (std::map<std::string, std::string>{{"k", large}}));

    // The first case has one value byte more than the round trip above, 256 in all. The date is
    // none of the string, data and number kinds accepted above.
    const struct {
        const char* what;
        id dictionary;
    } refused[] = {
        {"an entry over 255 bytes", Dictionary(String(std::string(254, 'v')), "k")},
        {"an empty key", Dictionary(String("1"), "")},
        {"a key with \"=\"", Dictionary(String("1"), "a=b")},
        {"a key that is not printable ASCII", Dictionary(String("1"), "caf\xc3\xa9")},
        {"a value of another kind", Dictionary(Send<id>(platform::objc::ClassNamed("NSDate"), "date"), "k")},
        {"no dictionary", nullptr},
    };
    for (const auto& c : refused) EXPECT_EQ(Encode(c.dictionary), nullptr) << c.what;
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
