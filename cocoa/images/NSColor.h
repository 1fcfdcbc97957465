// Wrappers of AppKit's colours and colour spaces.
//
// Every member raises NilObjectException on Nil. Object results are new
// wrappers that retain their object (Nil for nil) unless a member says
// otherwise; Nil arguments and wrappers of nil are sent as nil.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Color.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSColorspace;
class NSDictionary;
class NSData;
class NSImage;
class NSPasteboard;

class NSColor : public NSObject {
public:
    // The platform's control tints, passed unchanged.
    enum class NSControlTint : int64_t { Default = 0, Blue = 1, Graphite = 6, Clear = 7 };
    // A platform class in, the colour that it answers out (neither wrapped
    // nor retained).
    using ClassMethodDelegate = ::id (*)(Class);

    using NSObject::NSObject;
    // A calibrated RGB colour of the Color's bytes; the framework's alpha
    // byte counts transparency (0 opaque), so the platform's alpha is
    // (255 - alpha) / 255. The second argument is not used. A nil answer
    // leaves a wrapper of nil.
    NSColor(framework::Color color, double unused);
    // The same with 1.0: the conversion from a Color.
    explicit NSColor(framework::Color color) : NSColor(color, 1.0) {}

    ::id Operator_Convert() const override { return NSObject::Operator_Convert(); }
    // ColorValue as a Color variant.
    framework::Variant VariantValue() override;
    // The colour as a framework Color, computed once per wrapper from the
    // calibrated RGB form (else the colour's own components): each component
    // times 255, truncated; a wrapper of nil gives transparent black.
    framework::Color ColorValue();
    framework::Color Operator_ConvertColor() { return ColorValue(); }
    framework::String ColorSpaceName();

    virtual double AlphaComponent();
    virtual double BlackComponent();
    virtual double BlueComponent();
    virtual double BrightnessComponent();
    virtual double CyanComponent();
    virtual double GreenComponent();
    virtual double HueComponent();
    virtual double MagentaComponent();
    virtual double RedComponent();
    virtual double SaturationComponent();
    virtual double WhiteComponent();
    virtual double YellowComponent();
    virtual int64_t NumberOfComponents();
    virtual std::vector<double> Components();
    // The platform writes the variables; one it leaves keeps its value.
    virtual void GetRGBA(double& red, double& green, double& blue, double& alpha);
    virtual void GetHSBA(double& hue, double& saturation, double& brightness, double& alpha);
    virtual void GetCMYKA(double& cyan, double& magenta, double& yellow, double& black, double& alpha);
    virtual void GetWA(double& white, double& alpha);
    virtual framework::String CatalogNameComponent();
    virtual framework::String ColorNameComponent();
    virtual framework::String LocalizedCatalogNameComponent();
    virtual framework::String LocalizedColorNameComponent();

    virtual framework::Ref<NSColor> BlendedColor(double fraction, const framework::Ref<NSColor>& other);
    virtual framework::Ref<NSColor> ColorWithAlpha(double alpha);
    virtual framework::Ref<NSColor> Highlight(double level);
    virtual framework::Ref<NSColor> Shadow(double level);
    // When the platform answers this very colour, the result is this wrapper.
    virtual framework::Ref<NSColor> ConvertColorspace(const framework::Ref<NSColorspace>& space);
    virtual framework::Ref<NSColor> ConvertColorspace(const framework::String& spaceName);
    virtual framework::Ref<NSColor> ConvertColorspace(const framework::String& spaceName,
                                                      const framework::Ref<NSDictionary>& device);
    virtual framework::Ref<NSColorspace> ColorSpace();
    virtual framework::Ref<NSImage> PatternImage();

    virtual void SetColor();
    virtual void SetFillColor();
    virtual void SetStrokeColor();
    virtual void DrawSwatchInRect(const NSRect& rect);
    virtual void WriteToPasteboard(const framework::Ref<NSPasteboard>& pasteboard);

    static bool IgnoresAlpha();
    static void SetIgnoresAlpha(bool ignores);

    static framework::Ref<NSColor> ColorWithRGB(double red, double green, double blue, double alpha);
    static framework::Ref<NSColor> ColorWithRGBACalibrated(double red, double green, double blue, double alpha);
    static framework::Ref<NSColor> ColorWithSRGB(double red, double green, double blue, double alpha);
    static framework::Ref<NSColor> colorWithHSB(double hue, double saturation, double brightness, double alpha);
    static framework::Ref<NSColor> ColorWithHSBACalibrated(double hue, double saturation, double brightness,
                                                           double alpha);
    static framework::Ref<NSColor> colorWithCMYK(double cyan, double magenta, double yellow, double black,
                                                 double alpha);
    static framework::Ref<NSColor> ColorWithWA(double white, double alpha);
    static framework::Ref<NSColor> ColorWithWACalibrated(double white, double alpha);
    static framework::Ref<NSColor> GenericGamma22Color(double white, double alpha);
    // Nil (nothing sent) for an absent space; the components go as a list of
    // doubles with their count.
    static framework::Ref<NSColor> ColorspaceColor(const framework::Ref<NSColorspace>& space,
                                                   const std::vector<double>& components);
    static framework::Ref<NSColor> CatalogColor(const framework::String& listName, const framework::String& colorName);
    static framework::Ref<NSColor> PatternImageColor(const framework::Ref<NSImage>& image);
    static framework::Ref<NSColor> ColorFromPasteboard(const framework::Ref<NSPasteboard>& pasteboard);

    // Named colours: never Nil (a nil answer gives a wrapper of nil).
    static framework::Ref<NSColor> Black();
    static framework::Ref<NSColor> Blue();
    static framework::Ref<NSColor> Brown();
    static framework::Ref<NSColor> Clear();
    static framework::Ref<NSColor> Cyan();
    static framework::Ref<NSColor> DarkGray();
    static framework::Ref<NSColor> Gray();
    static framework::Ref<NSColor> Green();
    static framework::Ref<NSColor> LightGray();
    static framework::Ref<NSColor> Magenta();
    static framework::Ref<NSColor> Orange();
    static framework::Ref<NSColor> Purple();
    static framework::Ref<NSColor> Red();
    static framework::Ref<NSColor> White();
    static framework::Ref<NSColor> Yellow();
    static framework::Ref<NSColor> AlternateSelectedControlColor();
    static framework::Ref<NSColor> AlternateSelectedControlTextColor();

    // System colours: Nil for a nil answer, and on systems before their gate.
    static framework::Ref<NSColor> ControlBackgroundColor();
    static framework::Ref<NSColor> ControlColor();
    static framework::Ref<NSColor> ControlDarkShadowColor();
    static framework::Ref<NSColor> ControlHighlightColor();
    static framework::Ref<NSColor> ControlLightHighlightColor();
    static framework::Ref<NSColor> ControlShadowColor();
    static framework::Ref<NSColor> ControlTextColor();
    static framework::Ref<NSColor> ControlTextColorDisabled();
    static framework::Ref<NSColor> GridColor();
    static framework::Ref<NSColor> HeaderColor();
    static framework::Ref<NSColor> HeaderTextColor();
    static framework::Ref<NSColor> HighlightColor();
    static framework::Ref<NSColor> KeyboardFocusIndicatorColor();
    static framework::Ref<NSColor> KnobColor();
    static framework::Ref<NSColor> LabelColor();  // 10.10
    static framework::Ref<NSColor> ScrollBarColor();
    static framework::Ref<NSColor> SecondaryLabelColor();  // 10.10
    static framework::Ref<NSColor> SecondarySelectedControlColor();
    static framework::Ref<NSColor> SelectedControlColor();
    static framework::Ref<NSColor> SelectedControlTextColor();
    static framework::Ref<NSColor> SelectedKnobColor();
    static framework::Ref<NSColor> SelectedMenuItemColor();
    static framework::Ref<NSColor> SelectedMenuItemTextColor();
    static framework::Ref<NSColor> SelectedTextBackgroundColor();
    static framework::Ref<NSColor> SelectedTextColor();
    static framework::Ref<NSColor> ShadowColor();
    static framework::Ref<NSColor> TextBackgroundColor();
    static framework::Ref<NSColor> TextColor();
    static framework::Ref<NSColor> underPageBackgroundColor();  // 10.8
    static framework::Ref<NSColor> WindowBackgroundColor();
    static framework::Ref<NSColor> WindowFrameColor();
    static framework::Ref<NSColor> WindowFrameTextColor();

    // Tints: never Nil.
    static framework::Ref<NSColor> ControlTint(NSControlTint tint);
    static framework::Ref<NSColor> ControlTintDefault() { return ControlTint(NSControlTint::Default); }
    static framework::Ref<NSColor> ControlTintBlue() { return ControlTint(NSControlTint::Blue); }
    static framework::Ref<NSColor> ControlTintGraphite() { return ControlTint(NSControlTint::Graphite); }
    static framework::Ref<NSColor> ControlTintClear() { return ControlTint(NSControlTint::Clear); }
    static NSControlTint CurrentControlTint();
    static std::vector<framework::Ref<NSColor>> ControlAlternatingRowBackgroundColors();

private:
    // A new wrapper of what the delegate answers for the class NSColor
    // (looked up by name), without a nil test; Nil delegate:
    // NilObjectException.
    static framework::Ref<NSColor> MakeObjectFromClassMethod(ClassMethodDelegate method);
    framework::Ref<NSColor> SameOrNew(::id answer);

    framework::Color vorncolor;
    bool vorncolorcomputed = false;
};

// The platform class is NSColorSpace; the wrapper's name has a small s.
class NSColorspace : public NSObject {
public:
    // The platform's colour-space model codes, passed unchanged.
    enum class NSColorSpaceModel : int64_t {
        Unknown = -1, Gray = 0, RGB = 1, CMYK = 2, LAB = 3, DeviceN = 4, Indexed = 5, Pattern = 6
    };

    using NSObject::NSObject;
    ::id Operator_Convert() const override { return NSObject::Operator_Convert(); }

    // The standard spaces: a wrapper of nil (not Nil) for a nil answer.
    static framework::Ref<NSColorspace> AdobeRGB1998ColorSpace();
    static framework::Ref<NSColorspace> DeviceCMYKColorSpace();
    static framework::Ref<NSColorspace> DeviceGrayColorSpace();
    static framework::Ref<NSColorspace> DeviceRGBColorSpace();
    static framework::Ref<NSColorspace> GenericCMYKColorSpace();
    static framework::Ref<NSColorspace> GenericGamma22GrayColorSpace();
    static framework::Ref<NSColorspace> GenericGrayColorSpace();
    static framework::Ref<NSColorspace> GenericRGBColorSpace();
    static framework::Ref<NSColorspace> sRGBColorSpace();
    // Never Nil: empty for a nil answer.
    static std::vector<framework::Ref<NSColorspace>> AvailableColorSpaces(NSColorSpaceModel model);

    // Neither wrapped nor retained: they live as long as the colour space.
    void* CGColorSpace();
    void* ColorSyncProfile();
    NSColorSpaceModel ColorSpaceModel();
    framework::Ref<NSData> ICCProfileData();
    framework::String LocalizedName();
    int64_t NumberOfColorComponents();
};

}  // namespace Cocoa
