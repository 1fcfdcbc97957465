/*
 * Checks that geometry, range and time structures keep their values when they are turned into byte
 * strings, read back, byte-swapped in place or sent through Objective-C messages. The expected
 * bytes come from two helpers that read a structure's memory directly, so they do not depend on
 * the conversions being tested. The last test hides a framework in the registry, a state that
 * outlives the failed call, and has to show it again before its second call can succeed.
 */
#include <gmock/gmock.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "BridgeTestSupport.h"
#include "bridge/ValueStructures.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using namespace Cocoa;
using platform::objc::CachedClass;
using platform::objc::Send;

namespace {

// The bytes of `value` with each field reversed (widths in order).
template <class T>
std::string FieldsReversed(const T& value, std::initializer_list<size_t> widths) {
    // The widths must add up to no more than the size of `value`, because the reversal below does
    // not check bounds. {8, 4, 4, 8} covers the 24 bytes of a CMTime.
    std::string bytes(reinterpret_cast<const char*>(&value), sizeof value);
    size_t at = 0;
    for (const size_t w : widths) {
        std::reverse(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + w));
        at += w;
    }
    return bytes;
}

template <class T>
std::string Raw(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

TEST(ValueStructuresTest, StringValueGivesTheBytesInTheAskedOrder) {
    // The four fields differ, so an exchange of two of them would show in the bytes.
    const NSRect rect{{1.5, -2}, {300, 4e10}};
    EXPECT_EQ(rect.StringValue(true).Bytes(), Raw(rect));
    EXPECT_EQ(rect.StringValue(false).Bytes(), FieldsReversed(rect, {8, 8, 8, 8}));
    EXPECT_TRUE(rect.StringValue(true).Encoding().IsNone());

    const NSRange range = NSMakeRange(0x0102030405060708, -1);
    // Only the first eight bytes are compared: the length of -1 is all 0xFF bytes and reads the
    // same in both orders.
    EXPECT_EQ(range.StringValue(false).Bytes().substr(0, 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));

    // CMTime swaps its two 32-bit fields at their own width.
    const CMTime time{600, 30, 1, 0};
    EXPECT_EQ(time.StringValue(false).Bytes(), FieldsReversed(time, {8, 4, 4, 8}));
    // The timescale 30 is 0x1E. Reversing both 32-bit fields as one 8-byte unit would put the
    // flags here instead, as 00 00 00 01.
    EXPECT_EQ(time.StringValue(false).Bytes().substr(8, 4), std::string("\0\0\0\x1E", 4));
}

TEST(ValueStructuresTest, SetStringValueRoundTripsAndRefusesWrongSizes) {
    NSPoint point{3.25, -7};
    NSPoint back;
    // Writer and reader must be given the same order flag; the two reversals then cancel out.
    back.SetStringValue(false, point.StringValue(false));
    EXPECT_EQ(back.x, 3.25);
    EXPECT_EQ(back.y, -7);

    NSSize size;
    size.SetStringValue(true, NSSize{10, 20}.StringValue(true));
    EXPECT_EQ(size.height, 20);

    NSRect rect{{1, 2}, {3, 4}};
    NSRect other;
    other.SetStringValue(false, rect.StringValue(false));
    EXPECT_EQ(std::memcmp(&other, &rect, sizeof rect), 0);

    NSRange range{5, 6};
    // A range takes 16 bytes, so 15 and 17 are the nearest lengths that must be refused.
    for (const std::string& wrong : {std::string(), std::string(15, 'x'), std::string(17, 'x')}) {
        EXPECT_THROW(range.SetStringValue(true, framework::String::FromBytes(wrong)),
                     framework::InvalidArgumentException);
    }
    // The size is checked before a field is written, so a refused string leaves the old values.
    EXPECT_EQ(range.location, 5);
    EXPECT_EQ(range.length, 6);
}

TEST(ValueStructuresTest, EndianSwapReversesEachFieldInPlace) {
    NSRange range{0x0102030405060708, 0x1112131415161718};
    const NSRange before = range;
    range.EndianSwap();
    EXPECT_EQ(range.location, 0x0807060504030201);
    EXPECT_EQ(range.length, 0x1817161514131211);
    // The swap is its own inverse: a second call restores the value.
    range.EndianSwap();
    EXPECT_EQ(range.location, before.location);

    CMTime time{1, 0x01020304, 0x0A0B0C0D, 2};
    time.EndianSwap();
    EXPECT_EQ(time.timescale, 0x04030201);
    EXPECT_EQ(time.flags, 0x0D0C0B0Au);

    NSRect rect{{1, 2}, {3, 4}};
    const std::string expected = FieldsReversed(rect, {8, 8, 8, 8});
    rect.EndianSwap();
    EXPECT_EQ(Raw(rect), expected);
    NSPoint point{1, 2};
    point.EndianSwap();
    NSSize size{1, 2};
    size.EndianSwap();
    // A point and a size are both two doubles, so equal values give equal swapped bytes. Comparing
    // bytes avoids reading a reversed double as a number.
    EXPECT_EQ(Raw(point), Raw(size));
}

TEST(ValueStructuresTest, MakeRangeKeepsBothValues) {
    // Negative and extreme values show that the function neither clamps nor validates its
    // arguments.
    const std::pair<int64_t, int64_t> cases[] = {
        {0, 0}, {-1, -2}, {7, 11}, {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}};
    for (const auto& [location, length] : cases) {
        const NSRange r = NSMakeRange(location, length);
        EXPECT_EQ(r.location, location);
        EXPECT_EQ(r.length, length);
    }
}

TEST(ValueStructuresTest, StructuresCrossThePlatformUnchanged) {
    // The value objects created below are autoreleased, so the pool must exist before the first
    // message and outlive the last.
    platform::objc::AutoreleasePool pool;
    id valueClass = platform::objc::AsId(CachedClass<"NSValue">());
    const NSRect rect{{-1, 2.5}, {640, 480}};
    // The structure goes in as an argument and comes back by value, so both directions of the call
    // are covered. The types given to Send must match the method's own.
    const NSRect gotRect = Send<NSRect>(Send<id(NSRect)>(valueClass, "valueWithRect:", rect), "rectValue");
    EXPECT_EQ(Raw(gotRect), Raw(rect));
    const NSRange range = NSMakeRange(3, 9);
    const NSRange gotRange = Send<NSRange>(Send<id(NSRange)>(valueClass, "valueWithRange:", range), "rangeValue");
    EXPECT_EQ(Raw(gotRange), Raw(range));
    const NSSize size{1, 2};
    EXPECT_EQ(Raw(Send<NSSize>(Send<id(NSSize)>(valueClass, "valueWithSize:", size), "sizeValue")), Raw(size));
}

TEST(ValueStructuresTest, CMTimeGetSecondsNeedsTheMediaFramework) {
    // Without the media stand-in the function is missing, and the error
    // names both.
    platform::gnustep::testing::HideFramework("CoreMedia.framework", true);
    try {
        CMTimeGetSeconds(CMTime{600, 30, 1, 0});
        // Without this line a call that returned normally would pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const framework::FunctionNotFoundException& e) {
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("CMTimeGetSeconds"));
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("CoreMedia.framework"));
    }
    platform::gnustep::testing::HideFramework("CoreMedia.framework", false);
    // The stand-in lies beside hostbind's shared libraries, where the
    // registry finds it.
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(CMTime{600, 30, 1, 0}), 20.0);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
