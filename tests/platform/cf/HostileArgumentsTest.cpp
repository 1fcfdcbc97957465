// The CoreFoundation C functions with hostile arguments: dates the
// calendar cannot break down, numbers that are not numbers as dictionary
// keys, collections that hold themselves or nest past any sense, lengths
// beyond memory. Each row: the call, its arguments, the answer. Rows that
// once hung or overflowed the stack run in a child process under a
// watchdog (an alarm), so a regression fails its row instead of the suite.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/cf/CoreFoundation.h"
#include "Owned.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using cftest::Owned;

// Generous for a call that takes milliseconds: only a hang reaches it.
constexpr unsigned kWatchdogSeconds = 60;

std::string Description(CFTypeRef object) {
    const Owned<CFStringRef> text(CFCopyDescription(object));
    return text == nullptr ? "(NULL)" : cftest::Utf8(text.get());
}

Owned<CFNumberRef> Dbl(double v) { return Owned<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberFloat64Type, &v)); }

Owned<CFDateRef> DateAt(double t) { return Owned<CFDateRef>(CFDateCreate(nullptr, t)); }

// The date a property list holds, as CFPropertyListCreateWithData reads it.
Owned<CFPropertyListRef> ListOf(const std::string& xml) {
    const Owned<CFDataRef> data(
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(xml.data()), static_cast<CFIndex>(xml.size())));
    return Owned<CFPropertyListRef>(
        CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, nullptr));
}

Owned<CFMutableArrayRef> NewArray() {
    return Owned<CFMutableArrayRef>(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
}

// An array that holds itself (its last element is itself).
Owned<CFMutableArrayRef> SelfHoldingArray() {
    Owned<CFMutableArrayRef> a = NewArray();
    CFArrayAppendValue(a.get(), a.get());
    return a;
}

Owned<CFMutableDictionaryRef> SelfHoldingDictionary() {
    Owned<CFMutableDictionaryRef> d(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    const Owned<CFNumberRef> key = Dbl(1);
    CFDictionarySetValue(d.get(), key.get(), d.get());
    return d;
}

// Arrays nested `levels` deep: [[[...]]].
Owned<CFMutableArrayRef> Nest(int levels) {
    Owned<CFMutableArrayRef> outer = NewArray();
    for (int i = 1; i < levels; ++i) {
        Owned<CFMutableArrayRef> next = NewArray();
        CFArrayAppendValue(next.get(), outer.get());
        outer = std::move(next);
    }
    return outer;
}

// `levels` arrays, each holding the next twice: 2^levels leaves when
// written out, from levels + 1 objects.
Owned<CFArrayRef> Doubling(int levels) {
    const double one = 1;
    Owned<CFTypeRef> inner(CFNumberCreate(nullptr, kCFNumberFloat64Type, &one));
    for (int i = 0; i < levels; ++i) {
        const void* twice[] = {inner.get(), inner.get()};
        inner.reset(CFArrayCreate(nullptr, twice, 2, &kCFTypeArrayCallBacks));
    }
    return Owned<CFArrayRef>(static_cast<CFArrayRef>(inner.release()));
}

// A collection that holds itself is never freed; the rows that make one
// run in a child process, which ends without a leak check.
struct Row {
    const char* call;
    std::function<bool()> answersAsExpected;
};

void RunInChildren(const std::vector<Row>& rows) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EXIT(
            {
                ::alarm(kWatchdogSeconds);
                const bool ok = row.answersAsExpected();
                std::_Exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

bool DescribedAsAbsoluteTime(double t, const std::string& text) {
    const std::string got = Description(DateAt(t).get());
    if (got != text) std::fprintf(stderr, "described as \"%s\"\n", got.c_str());
    return got == text;
}

// A date the calendar breaks down keeps GNUstep's own description (its
// zone is the suite's, so only the date's start is fixed here).
bool DescribedByTheCalendar(double t, const std::string& start) {
    const std::string got = Description(DateAt(t).get());
    if (got.rfind(start, 0) != 0) std::fprintf(stderr, "described as \"%s\"\n", got.c_str());
    return got.rfind(start, 0) == 0;
}

// Before year 1 GNUstep's calendar looped without end (a property list can
// hold such a date), and past about 6.8e16 s its 32-bit year wrapped.
TEST(CFHostileArgumentsDeathTest, DatesTheCalendarCannotBreakDownAreDescribedByTheirAbsoluteTime) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    RunInChildren({
        {"CFCopyDescription(date -63145526400: 0000-01-01)",
         [] { return DescribedAsAbsoluteTime(-63145526400.0, "-63145526400 seconds from 2001-01-01 00:00:00 +0000"); }},
        {"CFCopyDescription(date -1e15)",
         [] { return DescribedAsAbsoluteTime(-1e15, "-1e+15 seconds from 2001-01-01 00:00:00 +0000"); }},
        {"CFCopyDescription(date 6.8e16)",
         [] { return DescribedAsAbsoluteTime(6.8e16, "6.8e+16 seconds from 2001-01-01 00:00:00 +0000"); }},
        {"CFCopyDescription(date 1e300)",
         [] { return DescribedAsAbsoluteTime(1e300, "1e+300 seconds from 2001-01-01 00:00:00 +0000"); }},
        {"CFCopyDescription(date inf)",
         [kInf] { return DescribedAsAbsoluteTime(kInf, "inf seconds from 2001-01-01 00:00:00 +0000"); }},
        {"CFCopyDescription(date -inf)",
         [kInf] { return DescribedAsAbsoluteTime(-kInf, "-inf seconds from 2001-01-01 00:00:00 +0000"); }},
        {"CFCopyDescription(date 0)", [] { return DescribedByTheCalendar(0, "2001-01-01"); }},
        {"CFCopyDescription(date -63113731200: 0001-01-03)",
         [] { return DescribedByTheCalendar(-63113731200.0, "0001-01-0"); }},
        {"CFCopyDescription(date 1e15)", [] { return DescribedByTheCalendar(1e15, "31690739-07-0"); }},
        {"CFCopyDescription(<date>0000-01-01T00:00:00Z</date> read from a list)",
         [] {
             const auto list = ListOf("<plist><date>0000-01-01T00:00:00Z</date></plist>");
             return list != nullptr && CFGetTypeID(list.get()) == CFDateGetTypeID() &&
                    Description(list.get()) == "-63145526400 seconds from 2001-01-01 00:00:00 +0000";
         }},
        {"CFCopyDescription(an array of that date)",
         [] {
             const auto list = ListOf("<plist><array><date>0000-01-01T00:00:00Z</date></array></plist>");
             return list != nullptr &&
                    Description(list.get()).find("-63145526400 seconds from 2001-01-01 00:00:00 +0000") !=
                        std::string::npos;
         }},
        {"CFShow(date 0000-01-01)",
         [] {
             CFShow(DateAt(-63145526400.0).get());
             return true;
         }},
    });
}

// GNUstep recursed once a level into its description and its comparison:
// a collection holding itself overflowed the stack. Descriptions of such
// collections (and of nests past 4096 levels, and of shared collections
// repeated over more than 2^20 elements) answer NULL; comparisons answer
// false past 4096 levels; identity is still equality.
TEST(CFHostileArgumentsDeathTest, CollectionsThatHoldThemselvesOrNestTooDeepAnswerInBoundedTime) {
    RunInChildren({
        {"CFCopyDescription(array holding itself)", [] { return Description(SelfHoldingArray().get()) == "(NULL)"; }},
        {"CFCopyDescription(dictionary holding itself)",
         [] { return Description(SelfHoldingDictionary().get()) == "(NULL)"; }},
        {"CFShow(array holding itself)",
         [] {
             CFShow(SelfHoldingArray().get());
             return true;
         }},
        {"CFEqual(array holding itself, another)",
         [] { return !CFEqual(SelfHoldingArray().get(), SelfHoldingArray().get()); }},
        {"CFEqual(dictionary holding itself, another)",
         [] { return !CFEqual(SelfHoldingDictionary().get(), SelfHoldingDictionary().get()); }},
        {"CFEqual(array holding itself, itself)",
         [] {
             const auto a = SelfHoldingArray();
             return CFEqual(a.get(), a.get());
         }},
        {"CFHash(array holding itself)",
         [] {
             CFHash(SelfHoldingArray().get());
             return true;
         }},
        {"CFArrayContainsValue(array holding itself, another)",
         [] {
             const auto a = SelfHoldingArray();
             const auto b = SelfHoldingArray();
             return !CFArrayContainsValue(a.get(), CFRangeMake(0, 1), b.get());
         }},
        {"CFCopyDescription(10,000 nested arrays)", [] { return Description(Nest(10000).get()) == "(NULL)"; }},
        {"CFCopyDescription(4,096 nested arrays)",
         [] { return Description(Nest(4096).get()) == std::string(4096, '(') + std::string(4096, ')'); }},
        {"CFEqual(4,096 nested arrays, another)", [] { return CFEqual(Nest(4096).get(), Nest(4096).get()); }},
        {"CFEqual(4,097 nested arrays, another)", [] { return !CFEqual(Nest(4097).get(), Nest(4097).get()); }},
        {"CFEqual(10,000 nested arrays, another)", [] { return !CFEqual(Nest(10000).get(), Nest(10000).get()); }},
        // Shared collections: a description repeats them, and was
        // exponential in the levels; a comparison compares a pair once.
        {"CFCopyDescription(19 doubling levels: 2^19 leaves)",
         [] { return Description(Doubling(19).get()).size() == 5 * (1u << 19) - 4; }},
        {"CFCopyDescription(20 doubling levels)", [] { return Description(Doubling(20).get()) == "(NULL)"; }},
        {"CFCopyDescription(60 doubling levels)", [] { return Description(Doubling(60).get()) == "(NULL)"; }},
        {"CFEqual(60 doubling levels, another)", [] { return CFEqual(Doubling(60).get(), Doubling(60).get()); }},
        // XML writes a shared collection out each time; past 2^28 values it
        // is refused, now before a byte is written (it stopped there after
        // gigabytes and minutes).
        {"CFPropertyListCreateData(30 doubling levels, XML)",
         [] {
             CFErrorRef error = nullptr;
             const Owned<CFDataRef> data(
                 CFPropertyListCreateData(nullptr, Doubling(30).get(), kCFPropertyListXMLFormat_v1_0, 0, &error));
             const Owned<CFErrorRef> owned(error);
             return data == nullptr && error != nullptr;
         }},
        {"CFPropertyListCreateData(30 doubling levels, binary)",
         [] {
             const Owned<CFDataRef> data(CFPropertyListCreateData(nullptr, Doubling(30).get(),
                                                                  kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
             return data != nullptr && CFDataGetLength(data.get()) < 1000;
         }},
    });
}

// A NaN made two entries when set twice under one object; the same object
// then found neither, and a copy of the dictionary dropped them.
TEST(CFHostileArguments, NaNIsOneDictionaryKey) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto a = Dbl(nan);
    const auto b = Dbl(-nan);
    const auto one = Dbl(1);
    const auto two = Dbl(2);
    EXPECT_TRUE(CFEqual(a.get(), a.get()));
    EXPECT_TRUE(CFEqual(a.get(), b.get()));
    EXPECT_TRUE(CFEqual(a.get(), kCFNumberNaN));
    EXPECT_EQ(CFHash(a.get()), CFHash(b.get()));
    EXPECT_EQ(CFNumberCompare(a.get(), b.get(), nullptr), kCFCompareEqualTo);
    EXPECT_FALSE(CFEqual(a.get(), one.get()));

    Owned<CFMutableDictionaryRef> m(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(m.get(), a.get(), one.get());
    CFDictionarySetValue(m.get(), a.get(), one.get());
    CFDictionarySetValue(m.get(), b.get(), two.get());
    CFDictionarySetValue(m.get(), one.get(), one.get());
    EXPECT_EQ(CFDictionaryGetCount(m.get()), 2);
    EXPECT_EQ(CFDictionaryGetValue(m.get(), a.get()), two.get());
    EXPECT_EQ(CFDictionaryGetValue(m.get(), kCFNumberNaN), two.get());
    EXPECT_TRUE(CFDictionaryContainsKey(m.get(), b.get()));
    const Owned<CFDictionaryRef> copy(CFDictionaryCreateCopy(nullptr, m.get()));
    EXPECT_EQ(CFDictionaryGetCount(copy.get()), 2);
    EXPECT_EQ(CFDictionaryGetValue(copy.get(), a.get()), two.get());
    const Owned<CFMutableDictionaryRef> mutableCopy(CFDictionaryCreateMutableCopy(nullptr, 0, m.get()));
    EXPECT_EQ(CFDictionaryGetCount(mutableCopy.get()), 2);
    EXPECT_TRUE(CFEqual(copy.get(), m.get()));
    CFDictionaryRemoveValue(m.get(), b.get());
    EXPECT_EQ(CFDictionaryGetCount(m.get()), 1);

    const void* keys[] = {a.get(), b.get()};
    const void* values[] = {one.get(), two.get()};
    const Owned<CFDictionaryRef> made(
        CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    EXPECT_EQ(CFDictionaryGetCount(made.get()), 1);
    EXPECT_EQ(CFDictionaryGetValue(made.get(), a.get()), two.get());

    Owned<CFMutableArrayRef> array = NewArray();
    CFArrayAppendValue(array.get(), a.get());
    EXPECT_TRUE(CFArrayContainsValue(array.get(), CFRangeMake(0, 1), b.get()));
}

TEST(CFHostileArguments, ValuesOutsideWhatCanBeHeldAreRefusedBeforeAnythingIsMade) {
    struct Case {
        const char* call;
        std::function<bool()> answersAsExpected;
    };
    const std::vector<Case> cases = {
        {"CFDateCreate(NaN)", [] { return DateAt(std::nan("")) == nullptr; }},
        {"CFDateGetAbsoluteTime(CFDateCreate(inf))",
         [] { return std::isinf(CFDateGetAbsoluteTime(DateAt(std::numeric_limits<double>::infinity()).get())); }},
        {"CFDataSetLength(2^63 - 1)",
         [] {
             const Owned<CFMutableDataRef> data(CFDataCreateMutable(nullptr, 0));
             CFDataSetLength(data.get(), std::numeric_limits<CFIndex>::max());
             return CFDataGetLength(data.get()) == 0;
         }},
        {"CFDataSetLength(2^50)",
         [] {
             const Owned<CFMutableDataRef> data(CFDataCreateMutable(nullptr, 0));
             CFDataSetLength(data.get(), CFIndex{1} << 50);
             return CFDataGetLength(data.get()) == 0;
         }},
        {"CFDataSetLength(-1)",
         [] {
             const Owned<CFMutableDataRef> data(CFDataCreateMutable(nullptr, 0));
             CFDataSetLength(data.get(), 4);
             CFDataSetLength(data.get(), -1);
             return CFDataGetLength(data.get()) == 4;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_TRUE(c.answersAsExpected());
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
