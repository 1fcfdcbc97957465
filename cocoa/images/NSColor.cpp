#include "cocoa/images/NSColor.h"

#include <cmath>

#include "bridge/ObjectFactory.h"
#include "bridge/PlatformStrings.h"
#include "platform/objc/Send.h"

namespace Cocoa {

using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

::id NewColor(framework::Color color) {
    return Send<::id(double, double, double, double)>(
        CachedClass<"NSColor">(), Sel<"colorWithCalibratedRed:green:blue:alpha:">(), color.Red() / 255.0,
        color.Green() / 255.0, color.Blue() / 255.0, (255 - color.Alpha()) / 255.0);
}

uint8_t Byte(double component) {
    if (!(component > 0)) return 0;
    if (component >= 1) return 255;
    return static_cast<uint8_t>(std::lround(component * 255.0));
}

}  // namespace

NSColor::NSColor(framework::Color color, double) : NSObject(NewColor(color), false) {}

framework::Variant NSColor::VariantValue() {
    // A colour outside RGB (a pattern, a named catalogue colour) converts
    // first; one that cannot answers nil, read as black.
    const platform::objc::StrongId space = MakePlatformString("NSCalibratedRGBColorSpace");
    const ::id rgb = Send<::id(::id)>(id(), Sel<"colorUsingColorSpaceName:">(), space.Get());
    const auto component = [rgb](auto selector) { return Send<double>(rgb, selector); };
    return framework::Variant(framework::Color(Byte(component(Sel<"redComponent">())),
                                               Byte(component(Sel<"greenComponent">())),
                                               Byte(component(Sel<"blueComponent">())),
                                               static_cast<uint8_t>(255 - Byte(component(Sel<"alphaComponent">())))));
}

namespace {

const bool kRegistered = RegisterWrapper<NSColor>("NSColor") && RegisterWrapper<NSColorspace>("NSColorSpace");

framework::Ref<NSObject> FromColor(const framework::Variant& v) {
    return framework::New<NSColor>(v.ColorValue(), 1.0);
}

const bool kConversions = (RegisterVariantConversion(VariantKind::Color, &FromColor), true);

}  // namespace

}  // namespace Cocoa
