/*
 * Checks that WindowManager::Alpha passes opacities from 0 to 1 on to the platform window, ignores
 * others, and raises for a null window, reading results back through the window's own alphaValue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cocoa/windows/WindowManager.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

class WindowAlphaTest : public ::testing::Test {
protected:
    // Declared before window_, so it is built first and destroyed last, outliving the window.
    platform::objc::AutoreleasePool pool_;
    double PlatformAlpha() const { return platform::objc::Send<double>(window_->Handle(), "alphaValue"); }
    framework::Ref<framework::Window> window_ = framework::New<framework::Window>();
};

}  // namespace

TEST_F(WindowAlphaTest, ValuesInsideTheRangeReachThePlatformWindow) {
    // Each value after the first differs from the one before, so a dropped call would show.
    for (const double value : {0.0, 0.3, 1.0, 0.5}) {
        WindowManager::Alpha(window_, value);
        EXPECT_NEAR(PlatformAlpha(), value, 1e-6) << value;
    }
}

TEST_F(WindowAlphaTest, ValuesOutsideTheRangeAreIgnored) {
    // 0.4 is neither bound, so clamping 1.01 to 1 would fail too.
    WindowManager::Alpha(window_, 0.4);
    for (const double value : {-0.01, 1.01, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        WindowManager::Alpha(window_, value);
        EXPECT_NEAR(PlatformAlpha(), 0.4, 1e-6) << value;
    }
}

TEST(WindowAlpha, ANilWindowRaises) {
    EXPECT_THROW(WindowManager::Alpha(nullptr, 0.5), framework::NilObjectException);
}

}  // namespace HOSTBIND_TEST_UNIT
