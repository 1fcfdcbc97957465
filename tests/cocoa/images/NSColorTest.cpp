/*
 * Checks that colours survive the trip between the framework and the platform, and that the object
 * factory picks the right wrapper class. Framework colours go in as variants, are read on the
 * platform side as fractions, and come back as variants. In the other direction, raw platform
 * objects go to the factory and the resulting wrapper's dynamic type is examined.
 */
#include "cocoa/images/NSColor.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "bridge/ObjectFactory.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using framework::Color;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::Send;

namespace {

class NSColorTest : public ::testing::Test {
protected:
    // A member of the fixture, so it outlives the wrappers local to each test body.
    platform::objc::AutoreleasePool pool_;
};

TEST_F(NSColorTest, ColorsConvertBothWays) {
    // The framework's alpha byte is transparency: 0 is opaque.
    const Color colors[] = {Color(0, 0, 0), Color(255, 128, 1), Color(10, 20, 30, 255), Color(1, 2, 3, 64)};
    for (const Color color : colors) {
        const auto wrapper = Cocoa::NSObjectFromVariant(Variant(color)).ObjectValue<Cocoa::NSColor>();
        ASSERT_FALSE(wrapper.IsNil());
        EXPECT_NEAR(Send<double>(wrapper->id(), "redComponent"), color.Red() / 255.0, 1e-9);
        // Transparency has to be turned round: 64 becomes (255 - 64) / 255, about 0.749.
        EXPECT_NEAR(Send<double>(wrapper->id(), "alphaComponent"), (255 - color.Alpha()) / 255.0, 1e-9);
        EXPECT_EQ(wrapper->VariantValue().ColorValue().Value(), color.Value());
        EXPECT_EQ(wrapper->Operator_Convert(), wrapper->id());
    }
}

TEST_F(NSColorTest, FactoryRows) {
    const id color = Send<id>(CachedClass<"NSColor">(), "redColor");
    const auto wrapper = Cocoa::NSObjectFromNSPtr(color, false, false).ObjectValue<Cocoa::NSObject>();
    // The variant is read as the base class, so only the cast reveals which wrapper was made.
    EXPECT_NE(dynamic_cast<Cocoa::NSColor*>(wrapper.Get()), nullptr) << object_getClassName(color);
    const id space = Send<id>(CachedClass<"NSColorSpace">(), "genericRGBColorSpace");
    ASSERT_NE(space, nullptr);
    const auto spaceWrapper = Cocoa::NSObjectFromNSPtr(space, false, false).ObjectValue<Cocoa::NSObject>();
    EXPECT_NE(dynamic_cast<Cocoa::NSColorspace*>(spaceWrapper.Get()), nullptr);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
