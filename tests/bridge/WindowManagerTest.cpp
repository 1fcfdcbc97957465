/*
 * Checks that an alpha value from 0 to 1 set through WindowManager reaches the platform window,
 * and that other values leave the window as it was. The values are set through the framework's
 * window and read back from the native object behind it. A further test stores pointers in a
 * memory block and reads them by index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BridgeTestSupport.h"
#include "bridge/PointerSizes.h"
#include "bridge/WindowManager.h"
#include "platform/objc/Send.h"

namespace {

class WindowAlphaTest : public bridgetest::BridgeTest {
protected:
    // Asks the native object, so a value stored only in the framework's window would not pass.
    double PlatformAlpha() const { return platform::objc::Send<double>(window_->Handle(), "alphaValue"); }
    framework::Ref<framework::Window> window_ = framework::New<framework::Window>();
};

}  // namespace

TEST_F(WindowAlphaTest, ValuesInsideTheRangeReachThePlatformWindow) {
    // Both bounds are accepted values, and the closing 0.5 shows that alpha can be lowered again
    // from 1.
    for (const double value : {0.0, 0.3, 1.0, 0.5}) {
        WindowManager::Alpha(window_, value);
        EXPECT_NEAR(PlatformAlpha(), value, 1e-6) << value;
    }
}

TEST_F(WindowAlphaTest, ValuesOutsideTheRangeAreIgnored) {
    // 0.4 is no bound, so clamping a refused value to 0 or 1 would show as well.
    WindowManager::Alpha(window_, 0.4);
    // NaN compares false with every number, so a test for "below 0 or above 1" alone would let it
    // through.
    for (const double value : {-0.01, 1.01, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        WindowManager::Alpha(window_, value);
        EXPECT_NEAR(PlatformAlpha(), 0.4, 1e-6) << value;
    }
}

TEST(WindowAlpha, ANilWindowRaises) {
    EXPECT_THROW(WindowManager::Alpha(nullptr, 0.5), framework::NilObjectException);
}

TEST(PointerSizes, SizesAndPointerReads) {
    namespace s = hostbind_32_64bits_savviness;
    EXPECT_EQ(s::SizeOfPointer(), 8);
    EXPECT_EQ(s::SizeOfInteger(), 8);
    EXPECT_EQ(s::SizeOfDouble(), 8);
    int a = 0, b = 0;
    void* const array[] = {&a, nullptr, nullptr, &b};
    const auto block = framework::New<framework::MemoryBlock>(static_cast<int64_t>(sizeof array));
    for (int64_t i = 0; i < 4; ++i) {
        block->SetUInt64Value(i * 8, reinterpret_cast<uintptr_t>(array[i]));
    }
    EXPECT_EQ(s::bsPtrValueFromCArray(block, 0), &a);
    EXPECT_EQ(s::bsPtrValueFromCArray(block, 3), &b);
    EXPECT_EQ(s::bsPtrValueFromCArray(block, 1), nullptr);
    EXPECT_THROW(s::bsPtrValueFromCArray(block, 4), framework::OutOfBoundsException);
    EXPECT_THROW(s::bsPtrValueFromCArray(nullptr, 0), framework::NilObjectException);
}
