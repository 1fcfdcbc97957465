// The exported CFPropertyList functions of libhostbind_platform_cf.so.
#include "PlistTestSupport.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace plisttest {
namespace HOSTBIND_TEST_UNIT {
namespace {

using platform::objc::Sel;
using platform::objc::Send;

// Owns one CF reference.
struct CF {
    CFTypeRef ref = nullptr;
    // Takes over a reference the caller already owns, as the Create and Copy functions hand out;
    // nothing is retained here. A borrowed reference, such as the result of a Get function, must
    // not be wrapped, or it would be released once too often.
    explicit CF(CFTypeRef r = nullptr) : ref(r) {}
    ~CF() {
        // CFRelease must not be called with null, and a refused Create leaves null here, so the
        // tests can wrap a result before they check it.
        if (ref != nullptr) CFRelease(ref);
    }
    // Two copies would release the same reference twice. DataOf can still return a CF by value,
    // because the temporary is built directly in the caller's variable.
    CF(const CF&) = delete;
    CF& operator=(const CF&) = delete;
    // The object is borrowed: it is valid while this CF lives. The cast relies on toll-free
    // bridging between the CF type and its Objective-C class.
    id Get() const { return reinterpret_cast<id>(const_cast<void*>(ref)); }
};

// The length is passed on, so bytes after a NUL and bytes that are no UTF-8 reach the reader
// unchanged.
CF DataOf(const std::string& bytes) {
    return CF(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size())));
}
// Copies by length, since a binary list holds NUL bytes that would end a C string.
std::string BytesOf(CFDataRef data) {
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), static_cast<size_t>(CFDataGetLength(data)));
}
// The description is a copy the caller owns, so it is wrapped and released once the text has been
// converted.
std::string DescriptionOf(CFErrorRef error) {
    const CF text(CFErrorCopyDescription(error));
    return platform::objc::StringToUTF8(text.Get());
}
// CFErrorGetDomain lends its string, so unlike the description it gets no CF wrapper.
std::string DomainOf(CFErrorRef error) { return platform::objc::StringToUTF8(reinterpret_cast<id>(const_cast<__CFString*>(reinterpret_cast<const __CFString*>(CFErrorGetDomain(error))))); }

TEST_F(PlistTest, CreateWithDataReadsAndTellsTheFormat) {
    const StrongId table = Dict({{"a", Array({Int(1), Str("two")})}});
    for (const CFPropertyListFormat format : {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0}) {
        const CF data(CFPropertyListCreateData(nullptr, table.Get(), format, 0, nullptr));
        ASSERT_NE(data.ref, nullptr);
        CFPropertyListFormat read = 0;
        // Starts as a non-null junk pointer, so the check below shows that a successful read sets
        // the error to null instead of leaving it alone. It must not be released.
        CFErrorRef error = reinterpret_cast<CFErrorRef>(1);
        const CF list(CFPropertyListCreateWithData(nullptr, static_cast<CFDataRef>(data.ref),
                                                   kCFPropertyListMutableContainers, &read, &error));
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(read, format);
        // Compared as canonical text, so the containers having become mutable makes no difference.
        EXPECT_EQ(Canonical(list.Get()), Canonical(table.Get()));
    }
    // The OpenStep form has no numbers, so the 1 comes back as a string. The expected text writes
    // strings as s plus hex bytes: 61 is a, 31 is 1, 74776f is two.
    const CF text = DataOf("{ a = (1, two); }");
    CFPropertyListFormat read = 0;
    const CF list(CFPropertyListCreateWithData(nullptr, static_cast<CFDataRef>(text.ref), 0, &read, nullptr));
    EXPECT_EQ(read, kCFPropertyListOpenStepFormat);
    EXPECT_EQ(Canonical(list.Get()), "{s61:[s31,s74776f]}");
}

TEST_F(PlistTest, ReadFailuresGiveTheCocoaErrorWithThePlace) {
    const CF bad = DataOf("<?xml version=\"1.0\"?>\n<plist>\n  <integer>12abc</integer></plist>");
    CFErrorRef error = nullptr;
    EXPECT_EQ(CFPropertyListCreateWithData(nullptr, static_cast<CFDataRef>(bad.ref), 0, nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    // The error is handed over with ownership; wrapping it after the assertion releases it on each
    // later way out of the test.
    const CF owned(error);
    EXPECT_EQ(CFErrorGetCode(error), 3840);
    EXPECT_EQ(DomainOf(error), "NSCocoaErrorDomain");
    EXPECT_NE(DescriptionOf(error).find("line 3"), std::string::npos) << DescriptionOf(error);

    // This older function reports a string instead of a CFError. That string is the caller's to
    // release as well.
    CFStringRef errorString = nullptr;
    EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, static_cast<CFDataRef>(bad.ref), 0, &errorString), nullptr);
    ASSERT_NE(errorString, nullptr);
    const CF ownedString(errorString);
    EXPECT_NE(platform::objc::StringToUTF8(ownedString.Get()).find("not an integer"), std::string::npos);

    // Failures that quote bytes of the input which are no UTF-8 still give
    // their error, the bytes written as escapes: an unknown version, a value
    // cut inside a character.
    const struct {
        std::string bytes;
        // The text the description must contain, with the bad byte spelled as backslash, x and two
        // hex digits. In the second case 39 digits put the first byte of a two-byte character at
        // position 40; the closing quote right after \xC3 shows that the quotation ends between
        // its two bytes.
        const char* quoted;
    } quoting[] = {
        {"bplist<\xBFxml", "\"<\\xBF\""},
        {"<plist><integer>" + std::string(39, '1') + "\xC3\xA9</integer></plist>", "1\\xC3\""},
    };
    for (const auto& q : quoting) {
        const CF quoted = DataOf(q.bytes);
        // Cleared before each call: the pointer still holds the previous error, and a call that
        // failed without setting one would otherwise pass the assertion below.
        error = nullptr;
        EXPECT_EQ(CFPropertyListCreateWithData(nullptr, static_cast<CFDataRef>(quoted.ref), 0, nullptr, &error),
                  nullptr);
        ASSERT_NE(error, nullptr) << q.quoted;
        const CF ownedQuoting(error);
        EXPECT_NE(DescriptionOf(error).find(q.quoted), std::string::npos) << DescriptionOf(error);
    }

    // No data at all, or something else than data.
    error = nullptr;
    EXPECT_EQ(CFPropertyListCreateWithData(nullptr, nullptr, 0, nullptr, &error), nullptr);
    const CF noData(error);
    EXPECT_EQ(CFErrorGetCode(error), 3840);
    // A string passed where data is expected has to be recognised by its real type at run time.
    // The null error pointer shows that a caller may decline the details.
    const StrongId notData = Str("x");
    EXPECT_EQ(CFPropertyListCreateWithData(nullptr, reinterpret_cast<CFDataRef>(notData.Get()), 0, nullptr, nullptr),
              nullptr);
}

TEST_F(PlistTest, WritersRefuseWhatAListCannotHoldAndNameThePlace) {
    // The null method lends its object, so the test retains it for as long as the table uses it.
    const StrongId null = StrongId::Retain(Send<id>(platform::objc::CachedClass<"NSNull">(), Sel<"null">()));
    const StrongId withNull = Dict({{"a", Array({Int(1), null})}});
    // The explicit length 3 keeps the NUL and the b; built from a plain C string the value would
    // end after a.
    const StrongId withNul = Dict({{"k", Str(std::string_view("a\0b", 3))}});
    const StrongId selfContaining = MutableArray();
    // The array holds a dictionary that holds the array again. That is a retain cycle, which the
    // removeAllObjects at the end of the test breaks.
    Add(selfContaining.Get(), Dict({{"inner", selfContaining}}).Get());
    const struct {
        const char* name;
        // Borrowed: the StrongId variables above keep the lists alive while the loop runs. The
        // expected path ["a"][1] means key a, then index 1, since the integer at index 0 can be
        // written.
        id list;
        CFPropertyListFormat format;
        const char* expected;
    } cases[] = {
        {"null in XML", withNull.Get(), kCFPropertyListXMLFormat_v1_0, "NSNull"},
        {"null in binary", withNull.Get(), kCFPropertyListBinaryFormat_v1_0, "[\"a\"][1]"},
        {"U+0000 in XML", withNul.Get(), kCFPropertyListXMLFormat_v1_0, "U+0000"},
        {"container inside itself", selfContaining.Get(), kCFPropertyListBinaryFormat_v1_0, "inside itself"},
        {"OpenStep", withNul.Get(), kCFPropertyListOpenStepFormat, "cannot be written"},
        {"no list", nullptr, kCFPropertyListXMLFormat_v1_0, "no property list"},
    };
    for (const auto& c : cases) {
        CFErrorRef error = nullptr;
        EXPECT_EQ(CFPropertyListCreateData(nullptr, c.list, c.format, 0, &error), nullptr) << c.name;
        ASSERT_NE(error, nullptr) << c.name;
        const CF owned(error);
        // Each refusal carries the same code, 3851 where the reader gives 3840, so it is the
        // description that tells the cases apart.
        EXPECT_EQ(CFErrorGetCode(error), 3851) << c.name;
        EXPECT_NE(DescriptionOf(error).find(c.expected), std::string::npos) << c.name << ": " << DescriptionOf(error);
    }
    // U+0000 is fine in binary.
    const CF binary(CFPropertyListCreateData(nullptr, withNul.Get(), kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    EXPECT_NE(binary.ref, nullptr);
    // The self-containing array must not keep itself alive.
    Send<void>(selfContaining.Get(), Sel<"removeAllObjects">());
}

TEST_F(PlistTest, WriteGoesToAnOutputStreamWhole) {
    const StrongId stream =
        StrongId::Retain(Send<id>(platform::objc::CachedClass<"NSOutputStream">(), Sel<"outputStreamToMemory">()));
    // A stream takes bytes only once it is open. The cast below relies on NSOutputStream being
    // bridged to CFWriteStreamRef.
    Send<void>(stream.Get(), Sel<"open">());
    const StrongId table = Dict({{"k", Data("bytes")}});
    CFErrorRef error = nullptr;
    const CFIndex count = CFPropertyListWrite(table.Get(), reinterpret_cast<CFWriteStreamRef>(stream.Get()),
                                              kCFPropertyListBinaryFormat_v1_0, 0, &error);
    EXPECT_EQ(error, nullptr);
    // The reference bytes come from a second, separate write, so the comparison also needs the
    // writer to give equal bytes for the same list.
    const CF expected(CFPropertyListCreateData(nullptr, table.Get(), kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    const StrongId key = platform::objc::MakeString("NSStreamDataWrittenToMemoryStreamKey");
    // The property is lent by the stream and therefore not wrapped for release.
    const id written = Send<id(id)>(stream.Get(), Sel<"propertyForKey:">(), key.Get());
    EXPECT_EQ(count, CFDataGetLength(static_cast<CFDataRef>(expected.ref)));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(BytesOf(reinterpret_cast<CFDataRef>(written)), BytesOf(static_cast<CFDataRef>(expected.ref)));

    // A list that cannot be written writes nothing.
    const StrongId fresh =
        StrongId::Retain(Send<id>(platform::objc::CachedClass<"NSOutputStream">(), Sel<"outputStreamToMemory">()));
    Send<void>(fresh.Get(), Sel<"open">());
    const StrongId bad = Array({Str(std::string_view("\0", 1))});
    CFStringRef errorString = nullptr;
    EXPECT_EQ(CFPropertyListWriteToStream(bad.Get(), reinterpret_cast<CFWriteStreamRef>(fresh.Get()),
                                          kCFPropertyListXMLFormat_v1_0, &errorString),
              0);
    const CF ownedString(errorString);
    EXPECT_NE(errorString, nullptr);
    // The stream may answer with null or with empty data; both mean that no byte arrived before
    // the list was refused.
    const id nothing = Send<id(id)>(fresh.Get(), Sel<"propertyForKey:">(), key.Get());
    EXPECT_TRUE(nothing == nullptr || CFDataGetLength(reinterpret_cast<CFDataRef>(nothing)) == 0);

    // Something else than a stream.
    EXPECT_EQ(CFPropertyListWrite(table.Get(), reinterpret_cast<CFWriteStreamRef>(table.Get()),
                                  kCFPropertyListXMLFormat_v1_0, 0, nullptr),
              0);
}

TEST_F(PlistTest, CreateXMLDataOfAnEmptyDictionary) {
    const StrongId empty = Dict({});
    const CF data(CFPropertyListCreateXMLData(nullptr, empty.Get()));
    ASSERT_NE(data.ref, nullptr);
    const std::string text = BytesOf(static_cast<CFDataRef>(data.ref));
    // Beginning and body are checked apart, which leaves open what stands between the XML
    // declaration and the plist element, such as a DOCTYPE. The body check fixes the short form
    // <dict/>.
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << text;
    EXPECT_NE(text.find("<plist version=\"1.0\">\n<dict/>\n</plist>\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace HOSTBIND_TEST_UNIT
}  // namespace plisttest
