/*
 * Wraps platform colours and colour spaces, and converts between them and the framework's packed
 * Color. A Color enters through the constructor and leaves through ColorValue, which converts to
 * calibrated RGB and keeps the result in the wrapper. Space conversions pass through SameOrNew, so
 * they may answer the very wrapper they were called on. Factories come in two kinds: those using
 * SendRetained answer Nil when the platform answers nil, while the basic named colours and
 * standard spaces always answer a wrapper, possibly of nil. Registrations at the end connect both
 * classes and Color variants to the bridge.
 */
#include "cocoa/images/NSColor.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/images/ImageArrays.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/workspace/NSPasteboard.h"

namespace Cocoa {

using framework::Color;
using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {

Class ColorClass() { return CachedClass<"NSColor">(); }

// The selector is a template argument, so each system colour accessor is one instantiation. Unlike
// MakeObjectFromClassMethod, this path does not wrap a nil answer.
template <platform::objc::Name S>
Ref<NSColor> ColorFromClass() {
    return SendRetained<NSColor, ::id>(ColorClass(), Sel<S>());
}

// The counterpart for messages to an existing colour that take one number and answer a derived
// colour; the receiver itself is not changed.
template <platform::objc::Name S>
Ref<NSColor> ColorOf(::id color, double value) {
    return SendRetained<NSColor, ::id(double)>(color, Sel<S>(), value);
}

// Has the plain function shape that MakeObjectFromClassMethod takes, so its address can be passed
// there. The answer is not retained here, so it must be wrapped before the pool around the call
// ends.
template <platform::objc::Name S>
::id Answer(Class cls) {
    return Send<::id>(cls, Sel<S>());
}

}  // namespace

// The second parameter is unnamed and ignored; it only selects this constructor. Red is taken from
// bits 16 to 23, green from 8 to 15 and blue from 0 to 7, while the top byte is transparency, the
// reverse of the platform's alpha. For example, 0x40FF8000 gives red 1.0, green 128/255 (about
// 0.502), blue 0 and alpha (255 - 64)/255, about 0.749. The message's result is already retained,
// hence the ownership flag true.
NSColor::NSColor(Color color, double)
    : NSObject(SendRetainedObject<::id(double, double, double, double)>(
                   NSClassFromString("NSColor"),
                   Sel<"colorWithCalibratedRed:green:blue:alpha:">(), ((color.Value() >> 16) & 255) / 255.0,
                   ((color.Value() >> 8) & 255) / 255.0, (color.Value() & 255) / 255.0,
                   (255 - ((color.Value() >> 24) & 255)) / 255.0),
               true) {}

// Goes through the packed Color, so the variant holds eight bits per channel and no colour space.
framework::Variant NSColor::VariantValue() { return framework::Variant(ColorValue()); }

Color NSColor::ColorValue() {
    // The first successful result is kept for the wrapper's lifetime. A system colour whose
    // appearance changes later still answers the old value here, until a new wrapper is made for
    // it.
    if (vorncolorcomputed) return vorncolor;
    // AppKit raises an exception when RGB components are asked of a colour in another space, such
    // as grey or CMYK, so the colour is converted first. If it is in this space already, the
    // answer may be this same wrapper.
    const Ref<NSColor> rgb = ConvertColorspace(String("NSCalibratedRGBColorSpace"));
    // Where no conversion exists the Ref is Nil, and the colour itself is asked instead.
    const ::id source = Optional(rgb) != nullptr ? rgb->id() : id();
    // Should the message write nothing, these zeros give black with transparency 255, that is
    // fully transparent.
    double red = 0, green = 0, blue = 0, alpha = 0;
    SendInPool<void(double*, double*, double*, double*)>(source, Sel<"getRed:green:blue:alpha:">(), &red, &green,
                                                         &blue, &alpha);
    // Truncated, not rounded: the inverse of the constructor's division.
    const Color value = framework::RGB(static_cast<int64_t>(255 * red), static_cast<int64_t>(255 * green),
                                       static_cast<int64_t>(255 * blue), static_cast<int64_t>(255 - 255 * alpha));
    // The value is stored before the flag, so the flag never vouches for an unset colour. An
    // exception further up leaves the flag clear, and the next call computes again.
    vorncolor = value;
    vorncolorcomputed = true;
    return value;
}

String NSColor::ColorSpaceName() { return SendString<::id>(id(), Sel<"colorSpaceName">()); }

double NSColor::AlphaComponent() { return Send<double>(id(), Sel<"alphaComponent">()); }
// The single component getters do not convert. AppKit raises an exception when the component does
// not belong to the colour's space, for example cyan of an RGB colour, so call ConvertColorspace
// first if the space is unknown.
double NSColor::BlackComponent() { return Send<double>(id(), Sel<"blackComponent">()); }
double NSColor::BlueComponent() { return Send<double>(id(), Sel<"blueComponent">()); }
double NSColor::BrightnessComponent() { return Send<double>(id(), Sel<"brightnessComponent">()); }
double NSColor::CyanComponent() { return Send<double>(id(), Sel<"cyanComponent">()); }
double NSColor::GreenComponent() { return Send<double>(id(), Sel<"greenComponent">()); }
double NSColor::HueComponent() { return Send<double>(id(), Sel<"hueComponent">()); }
double NSColor::MagentaComponent() { return Send<double>(id(), Sel<"magentaComponent">()); }
double NSColor::RedComponent() { return Send<double>(id(), Sel<"redComponent">()); }
double NSColor::SaturationComponent() { return Send<double>(id(), Sel<"saturationComponent">()); }
double NSColor::WhiteComponent() { return Send<double>(id(), Sel<"whiteComponent">()); }
double NSColor::YellowComponent() { return Send<double>(id(), Sel<"yellowComponent">()); }
int64_t NSColor::NumberOfComponents() { return Send<NSInteger>(id(), Sel<"numberOfComponents">()); }

// The platform's count includes alpha, so an RGB colour gives four numbers, with alpha last.
std::vector<double> NSColor::Components() {
    const int64_t count = NumberOfComponents();
    // Sized before the message because getComponents: is not told the buffer's length and writes
    // as many doubles as the colour has. A count of zero or less gives an empty vector, and the
    // message is then not sent.
    std::vector<double> components(static_cast<size_t>(count > 0 ? count : 0));
    if (!components.empty()) Send<void(double*)>(id(), Sel<"getComponents:">(), components.data());
    return components;
}

// This getter and the three after it let the platform write straight into the caller's variables.
// They ask the colour as it is, without the conversion that ColorValue makes, so it must already
// be in a fitting space.
void NSColor::GetRGBA(double& red, double& green, double& blue, double& alpha) {
    SendInPool<void(double*, double*, double*, double*)>(id(), Sel<"getRed:green:blue:alpha:">(), &red, &green, &blue,
                                                         &alpha);
}

void NSColor::GetHSBA(double& hue, double& saturation, double& brightness, double& alpha) {
    SendInPool<void(double*, double*, double*, double*)>(id(), Sel<"getHue:saturation:brightness:alpha:">(), &hue,
                                                         &saturation, &brightness, &alpha);
}

void NSColor::GetCMYKA(double& cyan, double& magenta, double& yellow, double& black, double& alpha) {
    SendInPool<void(double*, double*, double*, double*, double*)>(
        id(), Sel<"getCyan:magenta:yellow:black:alpha:">(), &cyan, &magenta, &yellow, &black, &alpha);
}

void NSColor::GetWA(double& white, double& alpha) {
    SendInPool<void(double*, double*)>(id(), Sel<"getWhite:alpha:">(), &white, &alpha);
}

// The four name getters apply to catalogue colours; AppKit raises an exception for colours of
// other kinds.
String NSColor::CatalogNameComponent() { return SendString<::id>(id(), Sel<"catalogNameComponent">()); }
String NSColor::ColorNameComponent() { return SendString<::id>(id(), Sel<"colorNameComponent">()); }
String NSColor::LocalizedCatalogNameComponent() {
    return SendString<::id>(id(), Sel<"localizedCatalogNameComponent">());
}
String NSColor::LocalizedColorNameComponent() { return SendString<::id>(id(), Sel<"localizedColorNameComponent">()); }

// The fraction is the share of the other colour: 0.25 mixes a quarter of it with three quarters of
// this one. AppKit answers nil when the two cannot be brought into a common space.
Ref<NSColor> NSColor::BlendedColor(double fraction, const Ref<NSColor>& other) {
    const ::id color = Optional(other);
    return SendRetained<NSColor, ::id(double, ::id)>(id(), Sel<"blendedColorWithFraction:ofColor:">(), fraction,
                                                     color);
}

Ref<NSColor> NSColor::ColorWithAlpha(double alpha) { return ColorOf<"colorWithAlphaComponent:">(id(), alpha); }
Ref<NSColor> NSColor::Highlight(double level) { return ColorOf<"highlightWithLevel:">(id(), level); }
Ref<NSColor> NSColor::Shadow(double level) { return ColorOf<"shadowWithLevel:">(id(), level); }

// Keeps one wrapper per colour where the platform answers its own receiver, which also keeps the
// colour already computed in it. Callers must therefore not assume that a conversion gives a
// separate object.
Ref<NSColor> NSColor::SameOrNew(::id answer) {
    if (answer == nullptr) return Ref<NSColor>();
    if (answer == id()) {
        // The lock fails when no shared pointer owns this wrapper; a new wrapper of the same
        // platform colour is then made below.
        if (auto self = std::dynamic_pointer_cast<NSColor>(weak_from_this().lock())) return Ref<NSColor>(self);
    }
    // The answer is not owned, so the flag is false and the wrapper takes its own reference.
    return framework::New<NSColor>(answer, false);
}

Ref<NSColor> NSColor::ConvertColorspace(const Ref<NSColorspace>& space) {
    const ::id target = Optional(space);
    // The message and the wrapping share one pool scope, because an autoreleased answer must still
    // be alive when the wrapper retains it.
    return platform::objc::WithPoolIfNone(
        [&] { return SameOrNew(Send<::id(::id)>(id(), Sel<"colorUsingColorSpace:">(), target)); });
}

Ref<NSColor> NSColor::ConvertColorspace(const String& spaceName) {
    // Held in a local outside the lambda, so that the platform string lives until the message has
    // returned.
    const auto name = Text(spaceName);
    return platform::objc::WithPoolIfNone(
        [&] { return SameOrNew(Send<::id(::id)>(id(), Sel<"colorUsingColorSpaceName:">(), name.Get())); });
}

Ref<NSColor> NSColor::ConvertColorspace(const String& spaceName, const Ref<NSDictionary>& device) {
    const auto name = Text(spaceName);
    const ::id description = Optional(device);
    return platform::objc::WithPoolIfNone([&] {
        return SameOrNew(
            Send<::id(::id, ::id)>(id(), Sel<"colorUsingColorSpaceName:device:">(), name.Get(), description));
    });
}

Ref<NSColorspace> NSColor::ColorSpace() { return SendRetained<NSColorspace, ::id>(id(), Sel<"colorSpace">()); }
Ref<NSImage> NSColor::PatternImage() { return SendRetained<NSImage, ::id>(id(), Sel<"patternImage">()); }

// Acts on the current graphics context, so one must be set before. This message sets both fill and
// stroke colour, the next two only one of them.
void NSColor::SetColor() { SendInPool<void>(id(), Sel<"set">()); }
void NSColor::SetFillColor() { SendInPool<void>(id(), Sel<"setFill">()); }
void NSColor::SetStrokeColor() { SendInPool<void>(id(), Sel<"setStroke">()); }
void NSColor::DrawSwatchInRect(const NSRect& rect) { SendInPool<void(NSRect)>(id(), Sel<"drawSwatchInRect:">(), rect); }
void NSColor::WriteToPasteboard(const Ref<NSPasteboard>& pasteboard) {
    const ::id board = Optional(pasteboard);
    SendInPool<void(::id)>(id(), Sel<"writeToPasteboard:">(), board);
}

// Sent to the class and not to a colour, so this is one setting for the whole application.
bool NSColor::IgnoresAlpha() { return Send<bool>(ColorClass(), Sel<"ignoresAlpha">()); }
void NSColor::SetIgnoresAlpha(bool ignores) { Send<void(bool)>(ColorClass(), Sel<"setIgnoresAlpha:">(), ignores); }

namespace {

using Four = ::id(double, double, double, double);

}  // namespace

// In this and the following factories the components run from 0 to 1, not from 0 to 255. Device
// colours are taken in the output device's own space, while the calibrated and sRGB variants name
// a defined one; ColorValue reads back through the calibrated space.
Ref<NSColor> NSColor::ColorWithRGB(double r, double g, double b, double a) {
    return SendRetained<NSColor, Four>(ColorClass(), Sel<"colorWithDeviceRed:green:blue:alpha:">(), r, g, b, a);
}
Ref<NSColor> NSColor::ColorWithRGBACalibrated(double r, double g, double b, double a) {
    return SendRetained<NSColor, Four>(ColorClass(), Sel<"colorWithCalibratedRed:green:blue:alpha:">(), r, g, b, a);
}
Ref<NSColor> NSColor::ColorWithSRGB(double r, double g, double b, double a) {
    return SendRetained<NSColor, Four>(ColorClass(), Sel<"colorWithSRGBRed:green:blue:alpha:">(), r, g, b, a);
}
// Hue is a fraction of the full circle, not degrees: green at 120 degrees is 1/3.
Ref<NSColor> NSColor::colorWithHSB(double h, double s, double b, double a) {
    return SendRetained<NSColor, Four>(ColorClass(), Sel<"colorWithDeviceHue:saturation:brightness:alpha:">(), h, s, b,
                                       a);
}
Ref<NSColor> NSColor::ColorWithHSBACalibrated(double h, double s, double b, double a) {
    return SendRetained<NSColor, Four>(ColorClass(), Sel<"colorWithCalibratedHue:saturation:brightness:alpha:">(), h,
                                       s, b, a);
}
Ref<NSColor> NSColor::colorWithCMYK(double c, double m, double y, double k, double a) {
    return SendRetained<NSColor, ::id(double, double, double, double, double)>(
        ColorClass(), Sel<"colorWithDeviceCyan:magenta:yellow:black:alpha:">(), c, m, y, k, a);
}
Ref<NSColor> NSColor::ColorWithWA(double white, double alpha) {
    return SendRetained<NSColor, ::id(double, double)>(ColorClass(), Sel<"colorWithDeviceWhite:alpha:">(), white,
                                                       alpha);
}
Ref<NSColor> NSColor::ColorWithWACalibrated(double white, double alpha) {
    return SendRetained<NSColor, ::id(double, double)>(ColorClass(), Sel<"colorWithCalibratedWhite:alpha:">(), white,
                                                       alpha);
}
Ref<NSColor> NSColor::GenericGamma22Color(double white, double alpha) {
    return SendRetained<NSColor, ::id(double, double)>(ColorClass(), Sel<"colorWithGenericGamma22White:alpha:">(),
                                                       white, alpha);
}

// The vector must hold the components in the space's order with alpha last, so an RGB space needs
// four entries. Its size is passed on as the count without being compared with the space.
Ref<NSColor> NSColor::ColorspaceColor(const Ref<NSColorspace>& space, const std::vector<double>& components) {
    const ::id target = Optional(space);
    // A Nil space answers Nil without sending a message.
    if (target == nullptr) return Ref<NSColor>();
    return SendRetained<NSColor, ::id(::id, const double*, NSInteger)>(
        ColorClass(), Sel<"colorWithColorSpace:components:count:">(), target, components.data(),
        static_cast<NSInteger>(components.size()));
}

// AppKit answers nil when the list or the name in it is not found, so the result needs a test for
// Nil.
Ref<NSColor> NSColor::CatalogColor(const String& listName, const String& colorName) {
    const auto list = Text(listName);
    const auto name = Text(colorName);
    return SendRetained<NSColor, ::id(::id, ::id)>(ColorClass(), Sel<"colorWithCatalogName:colorName:">(), list.Get(),
                                                   name.Get());
}

Ref<NSColor> NSColor::PatternImageColor(const Ref<NSImage>& image) {
    const ::id pattern = Optional(image);
    return SendRetained<NSColor, ::id(::id)>(ColorClass(), Sel<"colorWithPatternImage:">(), pattern);
}

// Reads back what WriteToPasteboard puts there; AppKit answers nil when the pasteboard holds no
// colour.
Ref<NSColor> NSColor::ColorFromPasteboard(const Ref<NSPasteboard>& pasteboard) {
    const ::id board = Optional(pasteboard);
    return SendRetained<NSColor, ::id(::id)>(ColorClass(), Sel<"colorFromPasteboard:">(), board);
}

// --- Named and system colours ---

Ref<NSColor> NSColor::MakeObjectFromClassMethod(ClassMethodDelegate method) {
    // Rejected here, since a null function pointer would otherwise be called below.
    if (method == nullptr) throw framework::NilObjectException("MakeObjectFromClassMethod: no class method given");
    const Class cls = NSClassFromString("NSColor");
    // Not tested for nil: a named colour is a wrapper, of nil when the
    // platform answers nil.
    return platform::objc::WithPoolIfNone([&] { return framework::New<NSColor>(method(cls), false); });
}

// The colours from here to AlternateSelectedControlTextColor use the wrapping path. Their Ref is
// not Nil even if the platform answers nil, so a caller who wants to detect that must look at the
// wrapped id.
Ref<NSColor> NSColor::Black() { return MakeObjectFromClassMethod(&Answer<"blackColor">); }
Ref<NSColor> NSColor::Blue() { return MakeObjectFromClassMethod(&Answer<"blueColor">); }
Ref<NSColor> NSColor::Brown() { return MakeObjectFromClassMethod(&Answer<"brownColor">); }
Ref<NSColor> NSColor::Clear() { return MakeObjectFromClassMethod(&Answer<"clearColor">); }
Ref<NSColor> NSColor::Cyan() { return MakeObjectFromClassMethod(&Answer<"cyanColor">); }
Ref<NSColor> NSColor::DarkGray() { return MakeObjectFromClassMethod(&Answer<"darkGrayColor">); }
Ref<NSColor> NSColor::Gray() { return MakeObjectFromClassMethod(&Answer<"grayColor">); }
Ref<NSColor> NSColor::Green() { return MakeObjectFromClassMethod(&Answer<"greenColor">); }
Ref<NSColor> NSColor::LightGray() { return MakeObjectFromClassMethod(&Answer<"lightGrayColor">); }
Ref<NSColor> NSColor::Magenta() { return MakeObjectFromClassMethod(&Answer<"magentaColor">); }
Ref<NSColor> NSColor::Orange() { return MakeObjectFromClassMethod(&Answer<"orangeColor">); }
Ref<NSColor> NSColor::Purple() { return MakeObjectFromClassMethod(&Answer<"purpleColor">); }
Ref<NSColor> NSColor::Red() { return MakeObjectFromClassMethod(&Answer<"redColor">); }
Ref<NSColor> NSColor::White() { return MakeObjectFromClassMethod(&Answer<"whiteColor">); }
Ref<NSColor> NSColor::Yellow() { return MakeObjectFromClassMethod(&Answer<"yellowColor">); }
Ref<NSColor> NSColor::AlternateSelectedControlColor() { return MakeObjectFromClassMethod(&Answer<"alternateSelectedControlColor">); }
Ref<NSColor> NSColor::AlternateSelectedControlTextColor() { return MakeObjectFromClassMethod(&Answer<"alternateSelectedControlTextColor">); }

// From here on the system colours use ColorFromClass, so a nil answer is not wrapped. The platform
// is asked on each call and nothing is kept here, so a fresh call can follow a change of theme.
Ref<NSColor> NSColor::ControlBackgroundColor() { return ColorFromClass<"controlBackgroundColor">(); }
Ref<NSColor> NSColor::ControlColor() { return ColorFromClass<"controlColor">(); }
Ref<NSColor> NSColor::ControlDarkShadowColor() { return ColorFromClass<"controlDarkShadowColor">(); }
Ref<NSColor> NSColor::ControlHighlightColor() { return ColorFromClass<"controlHighlightColor">(); }
Ref<NSColor> NSColor::ControlLightHighlightColor() { return ColorFromClass<"controlLightHighlightColor">(); }
Ref<NSColor> NSColor::ControlShadowColor() { return ColorFromClass<"controlShadowColor">(); }
Ref<NSColor> NSColor::ControlTextColor() { return ColorFromClass<"controlTextColor">(); }
// The selector's word order differs from the method's name; selectors are matched by exact text.
Ref<NSColor> NSColor::ControlTextColorDisabled() { return ColorFromClass<"disabledControlTextColor">(); }
Ref<NSColor> NSColor::GridColor() { return ColorFromClass<"gridColor">(); }
Ref<NSColor> NSColor::HeaderColor() { return ColorFromClass<"headerColor">(); }
Ref<NSColor> NSColor::HeaderTextColor() { return ColorFromClass<"headerTextColor">(); }
Ref<NSColor> NSColor::HighlightColor() { return ColorFromClass<"highlightColor">(); }
Ref<NSColor> NSColor::KeyboardFocusIndicatorColor() { return ColorFromClass<"keyboardFocusIndicatorColor">(); }
Ref<NSColor> NSColor::KnobColor() { return ColorFromClass<"knobColor">(); }
Ref<NSColor> NSColor::LabelColor() {
    // The selector is sent only where the system check holds. A class that does not know it would
    // raise an exception, so older systems get Nil instead, and callers need their own fallback.
    if (!Carbon::IsYosemite()) return Ref<NSColor>();
    return ColorFromClass<"labelColor">();
}
Ref<NSColor> NSColor::ScrollBarColor() { return ColorFromClass<"scrollBarColor">(); }
Ref<NSColor> NSColor::SecondaryLabelColor() {
    if (!Carbon::IsYosemite()) return Ref<NSColor>();
    return ColorFromClass<"secondaryLabelColor">();
}
Ref<NSColor> NSColor::SecondarySelectedControlColor() { return ColorFromClass<"secondarySelectedControlColor">(); }
Ref<NSColor> NSColor::SelectedControlColor() { return ColorFromClass<"selectedControlColor">(); }
Ref<NSColor> NSColor::SelectedControlTextColor() { return ColorFromClass<"selectedControlTextColor">(); }
Ref<NSColor> NSColor::SelectedKnobColor() { return ColorFromClass<"selectedKnobColor">(); }
Ref<NSColor> NSColor::SelectedMenuItemColor() { return ColorFromClass<"selectedMenuItemColor">(); }
Ref<NSColor> NSColor::SelectedMenuItemTextColor() { return ColorFromClass<"selectedMenuItemTextColor">(); }
Ref<NSColor> NSColor::SelectedTextBackgroundColor() { return ColorFromClass<"selectedTextBackgroundColor">(); }
Ref<NSColor> NSColor::SelectedTextColor() { return ColorFromClass<"selectedTextColor">(); }
Ref<NSColor> NSColor::ShadowColor() { return ColorFromClass<"shadowColor">(); }
Ref<NSColor> NSColor::TextBackgroundColor() { return ColorFromClass<"textBackgroundColor">(); }
Ref<NSColor> NSColor::TextColor() { return ColorFromClass<"textColor">(); }
Ref<NSColor> NSColor::underPageBackgroundColor() {
    // Gated like the label colours, but by a different system check.
    if (!Carbon::IsMountainLion()) return Ref<NSColor>();
    return ColorFromClass<"underPageBackgroundColor">();
}
Ref<NSColor> NSColor::WindowBackgroundColor() { return ColorFromClass<"windowBackgroundColor">(); }
Ref<NSColor> NSColor::WindowFrameColor() { return ColorFromClass<"windowFrameColor">(); }
Ref<NSColor> NSColor::WindowFrameTextColor() { return ColorFromClass<"windowFrameTextColor">(); }

// Follows the named colours: the answer is wrapped without a test for nil, inside the pool scope
// of the message.
Ref<NSColor> NSColor::ControlTint(NSControlTint tint) {
    const Class cls = NSClassFromString("NSColor");
    return platform::objc::WithPoolIfNone([&] {
        return framework::New<NSColor>(
            Send<::id(NSUInteger)>(cls, Sel<"colorForControlTint:">(), static_cast<NSUInteger>(tint)), false);
    });
}

NSColor::NSControlTint NSColor::CurrentControlTint() {
    return static_cast<NSControlTint>(Send<NSUInteger>(ColorClass(), Sel<"currentControlTint">()));
}

// Each element gets its own retaining wrapper, in the platform's order; a nil array gives an empty
// vector.
std::vector<Ref<NSColor>> NSColor::ControlAlternatingRowBackgroundColors() {
    return images::SendWrapAll<NSColor>(ColorClass(), Sel<"controlAlternatingRowBackgroundColors">());
}

// --- Colour spaces ---

namespace {

// Wraps the answer even when it is nil, as MakeObjectFromClassMethod does for colours, so the
// accessors below do not answer a Nil Ref.
template <platform::objc::Name S>
Ref<NSColorspace> StandardSpace() {
    const Class cls = NSClassFromString("NSColorSpace");
    return platform::objc::WithPoolIfNone([&] { return framework::New<NSColorspace>(Send<::id>(cls, Sel<S>()), false); });
}

}  // namespace

Ref<NSColorspace> NSColorspace::AdobeRGB1998ColorSpace() { return StandardSpace<"adobeRGB1998ColorSpace">(); }
Ref<NSColorspace> NSColorspace::DeviceCMYKColorSpace() { return StandardSpace<"deviceCMYKColorSpace">(); }
Ref<NSColorspace> NSColorspace::DeviceGrayColorSpace() { return StandardSpace<"deviceGrayColorSpace">(); }
Ref<NSColorspace> NSColorspace::DeviceRGBColorSpace() { return StandardSpace<"deviceRGBColorSpace">(); }
Ref<NSColorspace> NSColorspace::GenericCMYKColorSpace() { return StandardSpace<"genericCMYKColorSpace">(); }
Ref<NSColorspace> NSColorspace::GenericGamma22GrayColorSpace() {
    return StandardSpace<"genericGamma22GrayColorSpace">();
}
Ref<NSColorspace> NSColorspace::GenericGrayColorSpace() { return StandardSpace<"genericGrayColorSpace">(); }
Ref<NSColorspace> NSColorspace::GenericRGBColorSpace() { return StandardSpace<"genericRGBColorSpace">(); }
Ref<NSColorspace> NSColorspace::sRGBColorSpace() { return StandardSpace<"sRGBColorSpace">(); }

std::vector<Ref<NSColorspace>> NSColorspace::AvailableColorSpaces(NSColorSpaceModel model) {
    // SendWrapAll only sends messages without arguments, so this one opens the pool scope itself
    // and calls WrapAll inside it. The array and its elements thus stay alive until they are
    // wrapped.
    return platform::objc::WithPoolIfNone([&] {
        return images::WrapAll<NSColorspace>(Send<::id(NSInteger)>(CachedClass<"NSColorSpace">(),
                                                                   Sel<"availableColorSpacesWithModel:">(),
                                                                   static_cast<NSInteger>(model)));
    });
}

// This pointer and the next are handed out raw, neither retained nor wrapped. Keep the colour
// space alive while using them, or retain them separately.
void* NSColorspace::CGColorSpace() { return Send<void*>(Operator_Convert(), Sel<"CGColorSpace">()); }
void* NSColorspace::ColorSyncProfile() { return Send<void*>(Operator_Convert(), Sel<"colorSyncProfile">()); }
// GNUstep answers a 32-bit enumeration: sign-extended, the unknown model is -1.
NSColorspace::NSColorSpaceModel NSColorspace::ColorSpaceModel() {
    return static_cast<NSColorSpaceModel>(Send<int32_t>(Operator_Convert(), Sel<"colorSpaceModel">()));
}
Ref<NSData> NSColorspace::ICCProfileData() {
    return SendRetained<NSData, ::id>(Operator_Convert(), Sel<"ICCProfileData">());
}
String NSColorspace::LocalizedName() { return SendString<::id>(Operator_Convert(), Sel<"localizedName">()); }
// Alpha is not counted here, unlike in NSColor's NumberOfComponents: an RGB space answers 3 where
// an RGB colour answers 4. The answer is read as 32 bits, like the model above, and then widened.
int64_t NSColorspace::NumberOfColorComponents() {
    return Send<int32_t>(Operator_Convert(), Sel<"numberOfColorComponents">());
}

namespace {

// The && makes the second registration depend on the first: NSColorSpace is registered only if
// registering NSColor answered true.
const bool kNSColorRegistered = RegisterWrapper<NSColor>("NSColor") && RegisterWrapper<NSColorspace>("NSColorSpace");

// The 1.0 is the ignored argument that selects the Color constructor; transparency comes from the
// Color itself.
Ref<NSObject> FromColor(const framework::Variant& v) { return framework::New<NSColor>(v.ColorValue(), 1.0); }

// The comma expression runs the registration and then yields true, so the constant does not report
// whether it succeeded. It lets a variant holding a Color become an NSColor, the opposite
// direction to VariantValue.
const bool kNSColorConversions = (RegisterVariantConversion(VariantKind::Color, &FromColor), true);

}  // namespace

}  // namespace Cocoa
