// Strings, numbers, booleans, the null object, dates and data.
#include "CFTestSupport.h"

#include <cmath>
#include <random>

#include "corefoundation/CFArray.h"
#include "corefoundation/CFDate.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "corefoundation/Conversions.h"
#include "platform/cf/CoreFoundation.h"
#include "support/ZoneEdges.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using namespace CoreFoundation;
using CoreFoundation::CFRange;
using CoreFoundation::CFStringRef;
using CoreFoundation::CFTypeRef;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
namespace Encodings = framework::Encodings;

using CFValuesTest = cftest::CFTest;

// --- strings ---

TEST_F(CFValuesTest, TextOfEveryEncodingSurvivesWithAllItsBytes) {
    const struct {
        String text;
        // Null stands for the three bytes a, NUL, b. A C string literal would end at the NUL, so
        // the loop builds that expectation with an explicit length instead.
        const char* utf8;
    } cases[] = {
        {String("Grüße 日本 😀"), "Grüße 日本 😀"},
        {String("Grüße 😀").ConvertEncoding(Encodings::UTF16), "Grüße 😀"},
        {String("Grüße 😀").ConvertEncoding(Encodings::UTF16BE), "Grüße 😀"},
        {String("Grüße 😀").ConvertEncoding(Encodings::UTF32), "Grüße 😀"},
        {String("Café").ConvertEncoding(Encodings::MacRoman), "Café"},
        {String("Café €").ConvertEncoding(Encodings::WindowsLatin1), "Café €"},
        {String(std::string("a\0b", 3), Encodings::UTF8), nullptr},
        {String(std::string("a\0b", 3)).ConvertEncoding(Encodings::UTF16), nullptr},
        {String::FromBytes("\xE9"), "é"},
        {String(""), ""},
    };
    for (const auto& c : cases) {
        CFString s(c.text);
        const String expected = c.utf8 ? String(c.utf8) : String(std::string("a\0b", 3));
        EXPECT_TRUE(s.StringValue().EqualsB(expected)) << c.text.ToUTF8();
        // Whatever encoding went in, the text comes back as UTF-8, so the expected strings can all
        // be written in UTF-8.
        EXPECT_EQ(s.StringValue().Encoding(), Encodings::UTF8);
        EXPECT_EQ(s.VariantValue(), Variant(expected));
    }
    // The length counts the embedded NUL; a wrapper that stopped at it would give 1.
    EXPECT_EQ(CFString(String(std::string("a\0b", 3))).Length(), 3);
}

TEST_F(CFValuesTest, InvalidTextGivesAnEmptyWrapper) {
    // The byte 0xFF occurs nowhere in valid UTF-8. The valid "a" before it is not kept either: the
    // conversion fails as a whole.
    const CFString s(String("a\xFF", Encodings::UTF8));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.StringValue(), "");
    EXPECT_EQ(s.Length(), 0);
    // An empty wrapper compares like empty text: equal to "" and to a Nil reference, and below
    // "a".
    EXPECT_EQ(s.Operator_Compare(String("")), 0);
    EXPECT_EQ(s.Operator_Compare(String("a")), -1);
    EXPECT_EQ(s.Operator_Compare(Ref<CFString>()), 0);
    const CFMutableString m(String("\xFF", Encodings::UTF8));
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_TRUE(CFStringRef(String("\xFF", Encodings::UTF8)).Get() == nullptr);
}

// Random bytes in each encoding: text that is valid comes back unchanged,
// anything else makes an empty wrapper; nothing crashes.
TEST_F(CFValuesTest, RandomBytesInEveryEncoding) {
    // A fixed seed repeats the same bytes on each run, so the encoding code and round number in a
    // failure message are enough to find the failing text.
    std::mt19937 random(20261212);
    const framework::TextEncoding encodings[] = {Encodings::UTF8,    Encodings::UTF16,   Encodings::UTF16BE,
                                                 Encodings::UTF32LE, Encodings::ISOLatin1, Encodings::MacRoman,
                                                 Encodings::ASCII,   Encodings::WindowsLatin1};
    for (const auto encoding : encodings) {
        int valid = 0;
        for (int i = 0; i < 1500; ++i) {
            // Lengths run from 0 to 23, so the UTF-16 and UTF-32 rounds also get texts that end in
            // the middle of a code unit.
            std::string bytes(random() % 24, '\0');
            // About a quarter of the bytes are drawn from 0 to 127 and the rest from the full
            // range, so roughly five in eight are ASCII. That gives UTF-8 and ASCII a better
            // chance of valid text.
            for (auto& b : bytes) b = static_cast<char>(random() % 4 == 0 ? random() % 128 : random() % 256);
            const String text(bytes, encoding);
            const CFString s(text);
            // Valid text whose wrapper is empty is neither counted nor reported here. Only the
            // opposite case, invalid text with a filled wrapper, is a failure.
            if (text.IsValidEncoding() && !s.IsEmpty()) {
                ++valid;
                EXPECT_TRUE(s.StringValue().EqualsB(text.ConvertEncoding(Encodings::UTF8)))
                    << std::hex << encoding.Code() << " " << i;
            }
            if (!text.IsValidEncoding()) {
                EXPECT_TRUE(s.IsEmpty()) << std::hex << encoding.Code() << " " << i;
            }
        }
        // Without this the test could pass with nothing compared, for example if each wrapper came
        // out empty.
        EXPECT_GT(valid, 0) << std::hex << encoding.Code();
    }
}

TEST_F(CFValuesTest, ComparisonIgnoresCase) {
    const auto abc = New<CFString>(String("abc"));
    const auto upper = New<CFString>(String("ABC"));
    EXPECT_EQ(abc->Operator_Compare(upper), 0);
    EXPECT_EQ(abc->Operator_Compare(String("ABC")), 0);
    EXPECT_EQ(abc->Operator_Compare(String("abd")), -1);
    // Only inequality with Nil is required here; the sign of the result is left open.
    EXPECT_NE(abc->Operator_Compare(Ref<CFString>()), 0);
    // With options 0 the comparison respects case, and "a" (0x61) sorts after "A" (0x41), hence 1.
    // Option 1 ignores case, as the operator does.
    EXPECT_EQ(abc->StringCompareWithOptions(CFStringRef("ABC"), 0), 1);
    EXPECT_EQ(abc->StringCompareWithOptions(CFStringRef("ABC"), 1), 0);
}

TEST_F(CFValuesTest, SearchInWholeAndPartsOfTheString) {
    const CFString hello(String("hello"));
    // The range {0, 0} means the whole string, not an empty stretch: "lo" is still found at 3.
    const CFRange found = hello.StringFindWithOptions(CFStringRef("lo"), 0, CFRange{0, 0});
    EXPECT_EQ(found.location, 3);
    EXPECT_EQ(found.length, 2);
    const CFRange none = hello.StringFindWithOptions(CFStringRef("xyz"), 0, CFRange{0, 0});
    // A miss is also {0, 0}, so callers must look at the length, because location 0 alone could be
    // a match at the start.
    EXPECT_EQ(none.location, 0);
    EXPECT_EQ(none.length, 0);
    // The range must lie inside the five characters: 3 + 5 = 8 runs past the end, and a negative
    // location is refused as well.
    EXPECT_THROW(hello.StringFindWithOptions(CFStringRef("l"), 0, CFRange{3, 5}), framework::OutOfBoundsException);
    EXPECT_THROW(hello.StringFindWithOptions(CFStringRef("l"), 0, CFRange{-1, 2}), framework::OutOfBoundsException);
    // No match gives Nil rather than an empty array, so a caller has to test for Nil before asking
    // for the count.
    EXPECT_TRUE(hello.CreateArrayWithFindResults(CFStringRef("xyz"), 0, CFRange{0, 0}).IsNil());
    EXPECT_EQ(hello.CreateArrayWithFindResults(CFStringRef("l"), 0, CFRange{0, 0})->Count(), 2);
}

TEST_F(CFValuesTest, MutableStringsEditInPlace) {
    CFMutableString s(String("straße"));
    // Uppercasing turns ß into SS, so the text grows from six characters to seven, and lowercasing
    // afterwards gives "ss", not ß.
    s.ToUppercase();
    EXPECT_EQ(s.StringValue().ToUTF8(), "STRASSE");
    s.ToLowercase();
    EXPECT_EQ(s.StringValue().ToUTF8(), "strasse");
    // The last Σ stands at the end of a word and must become ς rather than σ, so lowercasing has
    // to look at the neighbouring letters.
    s.Append(String(" ΟΔΟΣ"));
    s.ToLowercase();
    EXPECT_EQ(s.StringValue().ToUTF8(), "strasse οδος");
    s.InsertString(CFStringRef(">"), 0);
    // A position past the end throws and leaves the text as it was, which the next check confirms.
    EXPECT_THROW(s.InsertString(CFStringRef(">"), 100), framework::OutOfBoundsException);
    EXPECT_EQ(s.StringValue().ToUTF8(), ">strasse οδος");

    CFMutableString e(String("é"));
    // An unknown form name is ignored without an error. Known names are accepted in either case,
    // as "nfd" shows below.
    e.NormalizeUnicode("NFX");
    EXPECT_EQ(e.Length(), 1);
    e.NormalizeUnicode("nfd");
    // The decomposed form is two code points, e and the combining accent U+0301; NFC joins them
    // into one again.
    EXPECT_EQ(e.StringValue().ToUTF8(), "e\u0301");
    e.NormalizeUnicode("NFC");
    EXPECT_EQ(e.Length(), 1);

    CFMutableString t(String("abcxxxabcabc"));
    // Trimming repeats at both ends: one "abc" goes from the front and two from the back.
    t.TrimString(CFStringRef("abc"));
    EXPECT_EQ(t.StringValue(), "xxx");
    CFMutableString w(String("  x y \n"));
    w.TrimWhitespace();
    EXPECT_EQ(w.StringValue(), "x y");

    const CFMutableString fresh(0);
    EXPECT_EQ(fresh.Length(), 0);
    CFAttributedString attributed(String("text"), nullptr);
    EXPECT_EQ(attributed.GetString(), "text");
    EXPECT_EQ(attributed.Length(), 4);
    EXPECT_EQ(attributed.VariantValue(), Variant());
}

// --- numbers, booleans, null ---

TEST_F(CFValuesTest, NumbersFromVariants) {
    const struct {
        Variant value;
        // The type code the wrapper reports: in these rows 3 goes with a 32-bit integer, 4 with a
        // 64-bit integer and 6 with a Double.
        int64_t type;
        bool isFloat;
        Variant back;
    } rows[] = {
        {Variant(int32_t{-5}), 3, false, Variant(int32_t{-5})},
        {Variant(3.5), 6, true, Variant(3.5)},
        {Variant(int64_t{1} << 40), 4, false, Variant(int64_t{1} << 40)},
        // GNUstep narrows a small 64-bit value to 32 bits.
        {Variant(int64_t{7}), 3, false, Variant(int32_t{7})},
    };
    for (const auto& row : rows) {
        const CFNumber n(row.value);
        EXPECT_EQ(n.Type(), row.type) << row.value.StringValue().ToUTF8();
        EXPECT_EQ(n.IsFloat(), row.isFloat);
        const Variant back = n.Value();
        EXPECT_EQ(back, row.back);
        // The type is checked besides the value because the 64-bit 7 has to come back as a 32-bit
        // 7.
        EXPECT_EQ(back.Type(), row.back.Type()) << row.value.StringValue().ToUTF8();
    }
    const CFNumber minus5{Variant(int32_t{-5})};
    EXPECT_EQ(minus5.IntegerValue(), -5);
    EXPECT_EQ(minus5.Int64Value(), -5);
    EXPECT_EQ(minus5.DoubleValue(), -5.0);
    // Numeric input alone is not enough: the 32-bit float 1.5f is refused along with the Boolean,
    // the text and the empty Variant.
    for (const Variant& refused : {Variant(true), Variant("1"), Variant(), Variant(1.5f)}) {
        EXPECT_THROW(CFNumber{refused}, framework::TypeMismatchException) << refused.Type();
    }
    const auto one = New<CFNumber>(Variant(int64_t{1}));
    // Numbers compare by value across types, so the integer 1 equals the Double 1.0.
    EXPECT_EQ(one->Operator_Compare(New<CFNumber>(Variant(1.0))), 0);
    EXPECT_EQ(one->Operator_Compare(New<CFNumber>(Variant(2))), -1);
    EXPECT_GT(one->Operator_Compare(Ref<CFNumber>()), 0);
    // A wrapper around no object answers with neutral values instead of throwing, and it compares
    // equal to a Nil reference.
    const auto empty = New<CFNumber>(CFTypeRef{}, false);
    EXPECT_EQ(empty->Operator_Compare(Ref<CFNumber>()), 0);
    EXPECT_EQ(empty->Value(), Variant());
    EXPECT_EQ(empty->Type(), 0);
    EXPECT_EQ(empty->DoubleValue(), 0);
    EXPECT_FALSE(empty->IsFloat());
}

TEST_F(CFValuesTest, SpecialNumbersAreSharedWrappers) {
    // The pointers are compared, so repeated calls must hand out the same wrapper object. The
    // value needs isnan, since NaN never equals itself.
    EXPECT_EQ(CFNumber::NaN().Get(), CFNumber::NaN().Get());
    EXPECT_TRUE(std::isnan(CFNumber::NaN()->DoubleValue()));
    EXPECT_EQ(CFNumber::PositiveInfinity()->DoubleValue(), HUGE_VAL);
    EXPECT_EQ(CFNumber::NegativeInfinity()->DoubleValue(), -HUGE_VAL);
    // NaN does not convert to an integer exactly: its value is Double.
    EXPECT_EQ(CFNumber::NaN()->Value().Type(), framework::VariantTypes::Double);
}

TEST_F(CFValuesTest, BooleansAreTwoSharedWrappers) {
    const auto yes = CFBoolean::GetTrue();
    EXPECT_EQ(CFBoolean::Get(true).Get(), yes.Get());
    EXPECT_EQ(CFBoolean::Get(CFTypeRef{const_cast<__CFBoolean*>(kCFBooleanTrue)}).Get(), yes.Get());
    EXPECT_TRUE(yes->BooleanValue());
    EXPECT_FALSE(CFBoolean::GetFalse()->BooleanValue());
    EXPECT_EQ(yes->VariantValue(), Variant(true));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const auto made = New<CFBoolean>(true);
#pragma GCC diagnostic pop
    // Constructing directly makes a second wrapper, but both hold the same platform object. Code
    // that compares wrapper pointers must therefore get them from Get, GetTrue or GetFalse.
    EXPECT_NE(made.Get(), yes.Get());
    EXPECT_EQ(made->Handle().p, yes->Handle().p);
    EXPECT_EQ(made->Operator_Compare(yes), 0);
    EXPECT_EQ(CFBoolean::GetFalse()->Operator_Compare(true), -1);
    EXPECT_EQ(yes->Operator_Compare(false), 1);
    EXPECT_EQ(yes->Operator_Compare(Ref<CFBoolean>()), 1);
    // Nil sorts below both Booleans, so even false compares greater than it.
    EXPECT_EQ(CFBoolean::GetFalse()->Operator_Compare(Ref<CFBoolean>()), 1);
}

TEST_F(CFValuesTest, TheNullObject) {
    CFNull made;
    // The wrapper counts as empty although its reference is the non-null kCFNull, so IsEmpty is no
    // test for a null pointer here.
    EXPECT_TRUE(made.IsEmpty());
    EXPECT_EQ(made.Reference(), static_cast<const void*>(kCFNull));
    EXPECT_EQ(CFNull().Reference(), made.Reference());
    EXPECT_EQ(made.VariantValue(), Variant());
    const Ref<CFType> wrapped = CFType::NewObject(CFTypeRef{const_cast<__CFNull*>(kCFNull)}, false, 0);
    EXPECT_EQ(wrapped->Handle().p, static_cast<const void*>(kCFNull));
}

// --- dates and data ---

TEST_F(CFValuesTest, DatesCountFrom2001InGMT) {
    const auto gmt = New<framework::Date>(2001, 1, 1, 0, 0, 0, 0.0);
    EXPECT_EQ(CFDate(gmt).AbsoluteTime(), 0.0);
    // The last argument is the offset from GMT in hours. Midnight at +2 is 22:00 GMT on the day
    // before, so the result is -2 * 3600 = -7200.
    const auto plus2 = New<framework::Date>(2001, 1, 1, 0, 0, 0, 2.0);
    EXPECT_EQ(CFDate(plus2).AbsoluteTime(), -7200.0);
    EXPECT_EQ(plus2->GMTOffset(), 2.0);
    const auto back = CFDate(12345.5).DateValue();
    EXPECT_EQ(CFDate(back).AbsoluteTime(), 12345.5);
    EXPECT_EQ(back->GMTOffset(), framework::Date().GMTOffset());
    // A Nil date stands for the current moment; the tolerance of 5 seconds covers the time between
    // the two clock readings.
    EXPECT_NEAR(CFDate(Ref<framework::Date>()).AbsoluteTime(), CFDate::CurrentAbsoluteTime(), 5);
    const auto a = New<CFDate>(10.0);
    const auto b = New<CFDate>(11.0);
    EXPECT_EQ(a->Operator_Compare(b), -1);
    EXPECT_EQ(b->Operator_Compare(a), 1);
    EXPECT_EQ(a->Operator_Subtract(b), -1.0);
    EXPECT_EQ(b->Operator_Subtract(a), 1.0);
    const auto empty = New<CFDate>(CFTypeRef{}, false);
    // Nil is what tells an empty wrapper from a real date: its absolute time of 0 is also that of
    // 1 January 2001.
    EXPECT_TRUE(empty->DateValue().IsNil());
    EXPECT_EQ(empty->VariantValue(), Variant());
    EXPECT_EQ(empty->AbsoluteTime(), 0);
    EXPECT_EQ(CFTypeFromVariant(Variant(gmt))->VariantValue().DateValue()->TotalSeconds(),
              CFDate(gmt).DateValue()->TotalSeconds());
}

// A moment that the local zone shows past the years keeps its instant both
// ways; so does a Date whose wall clock is inside them and its moment not.
TEST_F(CFValuesTest, DatesAtTheEndsOfTheYearsKeepTheirInstantInEveryZone) {
    constexpr double k1970 = 978307200.0;  // 1970 to 2001
    for (const testsupport::ZoneEdge& edge : testsupport::ZoneEdges()) {
        SCOPED_TRACE(edge.zone);
        // The zone has to be set before the conversion below, which builds its Date in local time.
        const testsupport::ScopedZone zone(edge.zone);
        const double absolute = edge.secondsSince1970 - k1970;
        const Ref<framework::Date> date = CFDate(absolute).DateValue();
        ASSERT_FALSE(date.IsNil());
        // UTCSeconds counts from 1904, and 1904 to 1970 is 24107 days, or 2082844800 seconds.
        EXPECT_EQ(date->UTCSeconds() - 2082844800.0, edge.secondsSince1970);
        EXPECT_EQ(CFDate(date).AbsoluteTime(), absolute);
        EXPECT_EQ(CFTypeFromVariant(Variant(date))->VariantValue().DateValue()->UTCSeconds(), date->UTCSeconds());
    }
    const auto earliest = New<framework::Date>(1, 1, 1, 0, 0, 0, 5.5);
    // The 2000 years from year 1 to 2001 have 730485 days, or 63113904000 seconds. The offset of
    // +5.5 hours moves the instant another 19800 seconds back, before year 1 in GMT.
    EXPECT_EQ(CFDate(earliest).AbsoluteTime(), -63113904000.0 - 5.5 * 3600);
    // 23:00 at -5 is 04:00 GMT on 1 January 10000, so the wall clock is inside the years while the
    // instant is not.
    const auto latest = New<framework::Date>(9999, 12, 31, 23, 0, 0, -5.0);
    EXPECT_EQ(CFDate(latest).DateValue()->UTCSeconds(), latest->UTCSeconds());
}

TEST_F(CFValuesTest, DataCopiesBytesBothWays) {
    auto block = New<framework::MemoryBlock>(4);
    block->SetUInt32Value(0, 0x04030201);
    CFData data(block);
    EXPECT_EQ(data.Length(), 4);
    const auto copy = data.Data();
    EXPECT_EQ(copy->UInt32Value(0), 0x04030201u);
    copy->SetByte(0, 9);
    // Byte 0 is the low byte of 0x04030201. It is still 1 after the write of 9, so Data hands out
    // a copy and not a view.
    EXPECT_EQ(data.Data()->Byte(0), 1);
    EXPECT_EQ(data.VariantValue().ObjectValue<framework::MemoryBlock>()->Size(), 4);
    EXPECT_TRUE(CFData(Ref<framework::MemoryBlock>()).IsEmpty());
    // An empty wrapper still gives a block, of size 0, so callers need no Nil check on Data.
    EXPECT_EQ(CFData(Ref<framework::MemoryBlock>()).Data()->Size(), 0);
    EXPECT_EQ(CFData(New<framework::MemoryBlock>(0)).Data()->Size(), 0);
    uint8_t raw[2] = {1, 2};
    // A block made from a bare pointer is refused, even though the two bytes behind it can be
    // read.
    EXPECT_THROW(CFData(framework::MemoryBlock::FromPtr(raw)), framework::TypeMismatchException);
}

TEST_F(CFValuesTest, MutableDataEdits) {
    CFMutableData m(Ref<CFData>{});
    EXPECT_EQ(m.Length(), 0);
    m.Append(String(""));
    // A null pointer appends nothing, whatever count comes with it.
    m.Append(nullptr, 10);
    EXPECT_EQ(m.Length(), 0);
    m.Append(String("ab"));
    EXPECT_EQ(m.Length(), 2);
    m.Append("cdefg", 5);
    // A null replacement only deletes, and its count of 5 is ignored: "abcdefg" loses "cde" and
    // becomes "abfg".
    m.Replace(2, 3, nullptr, 5);
    EXPECT_EQ(m.Data()->ToString(), "abfg");
    m.Replace(0, 1, "XY", 2);
    EXPECT_EQ(m.Data()->ToString(), "XYbfg");
    m.Delete(4, 1);
    EXPECT_EQ(m.Data()->ToString(), "XYbf");
    // The data holds 4 bytes here. 2 + 3 passes the end, and 5 lies beyond it even with length 0.
    // The location 2^32 would turn into a valid 0 if it were cut to 32 bits.
    for (const auto& bad : {std::pair<int64_t, int64_t>{-1, 1}, {2, 3}, {5, 0}, {0, -1}, {int64_t{1} << 32, 1}}) {
        EXPECT_THROW(m.Delete(bad.first, bad.second), framework::OutOfBoundsException);
        EXPECT_THROW(m.Replace(bad.first, bad.second, "z", 1), framework::OutOfBoundsException);
    }
    EXPECT_THROW(m.Append("z", -1), framework::OutOfBoundsException);
    // None of the refused edits has changed the bytes.
    EXPECT_EQ(m.Data()->ToString(), "XYbf");
    const CFMutableData copy(New<CFData>(New<framework::MemoryBlock>(3)));
    EXPECT_EQ(copy.Length(), 3);
    // Unlike data made from a Nil CFData, a wrapper around no object ignores edits: Append adds
    // nothing, and the out-of-range Delete does not throw.
    const auto empty = New<CFMutableData>(CFTypeRef{}, false);
    empty->Append(String("ab"));
    empty->Delete(0, 5);
    EXPECT_EQ(empty->Length(), 0);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
