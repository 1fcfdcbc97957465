// Colour spaces and colours. The colour functions and the device RGB space
// are bound at load; the named spaces and the space's component count are
// looked up by name.
#include <cstring>

#include "coregraphics/CGColor.h"
#include "coregraphics/CGColorSpace.h"
#include "coregraphics/CallRule.h"
#include "corefoundation/CFString.h"
#include "platform/cg/CoreGraphics.h"

namespace CoreGraphics {

using CoreFoundation::CFTypeRef;
using framework::New;
using framework::Ref;

Ref<CGColorSpace> CGColorSpace::CreateWithName(const framework::String& name) {
    const auto text = New<CoreFoundation::CFString>(name);
    void* made = detail::Call<"CGColorSpaceCreateWithName", decltype(::CGColorSpaceCreateWithName)>(text->Reference());
    if (made == nullptr) return nullptr;
    return New<CGColorSpace>(CFTypeRef{made}, true);
}

Ref<CGColorSpace> CGColorSpace::DeviceRGB() { return New<CGColorSpace>(CFTypeRef{::CGColorSpaceCreateDeviceRGB()}, true); }
Ref<CGColorSpace> CGColorSpace::GenericGray() { return CreateWithName("kCGColorSpaceGenericGray"); }
Ref<CGColorSpace> CGColorSpace::GenericRGB() { return CreateWithName("kCGColorSpaceGenericRGB"); }

int64_t CGColorSpace::ComponentCount() const {
    return static_cast<int64_t>(detail::Guarded<"CGColorSpaceGetNumberOfComponents", decltype(::CGColorSpaceGetNumberOfComponents)>(*this, 0));
}

namespace {

::CGColorRef ColorRef(const CoreFoundation::CFType& wrapper) { return static_cast<::CGColorRef>(wrapper.Reference()); }

// A copy of an argument that holds a reference, or nil.
template <class Copy>
CFTypeRef ColorCopy(const Ref<CGColor>& color, Copy&& copy) {
    if (detail::IsNil(color)) return CFTypeRef{};
    return CFTypeRef{copy(ColorRef(*color))};
}

CFTypeRef FromComponents(const Ref<CGColorSpace>& space, const std::vector<double>& components) {
    // Stored as the platform's flat array of doubles; the space is checked
    // after the buffer is filled.
    std::vector<double> buffer(components);
    auto* spaceRef = static_cast<::CGColorSpaceRef>(detail::RefOf(space));
    // A colour needs the space's components and alpha: the platform would
    // read past fewer values, so those leave the colour holding nil.
    if (spaceRef != nullptr &&
        buffer.size() < ::CGColorSpaceGetNumberOfComponents(spaceRef) + 1) {
        return CFTypeRef{};
    }
    return CFTypeRef{::CGColorCreate(spaceRef, buffer.data())};
}

}  // namespace

CGColor::CGColor(const Ref<CGColor>& color)
    : CFType(ColorCopy(color, [](::CGColorRef c) { return ::CGColorCreateCopy(c); }), true, ClassID()) {}

CGColor::CGColor(const Ref<CGColor>& color, double alpha)
    : CFType(ColorCopy(color, [alpha](::CGColorRef c) { return ::CGColorCreateCopyWithAlpha(c, alpha); }), true,
             ClassID()) {}

CGColor::CGColor(const Ref<CGColorSpace>& space, const std::vector<double>& components)
    : CFType(FromComponents(space, components), true, ClassID()) {}

Ref<CGColorSpace> CGColor::ColorSpace() const {
    if (detail::IsNil(this)) return nullptr;
    return New<CGColorSpace>(CFTypeRef{::CGColorGetColorSpace(ColorRef(*this))}, false);
}

std::vector<double> CGColor::Components() const {
    const double* values = ::CGColorGetComponents(ColorRef(*this));
    if (values == nullptr) return {};
    const auto n = static_cast<size_t>(ComponentCount());
    return std::vector<double>(values, values + n);
}

bool CGColor::Equals(const Ref<CGColor>& other) const {
    if (other.IsNil()) return false;
    return ::CGColorEqualToColor(ColorRef(*this), ColorRef(*other));
}

Ref<CGPattern> CGColor::Pattern() const {
    return New<CGPattern>(CFTypeRef{::CGColorGetPattern(ColorRef(*this))}, false);
}

double CGColor::Alpha() const { return detail::IsNil(this) ? 0.0 : ::CGColorGetAlpha(ColorRef(*this)); }

int64_t CGColor::ComponentCount() const {
    return detail::IsNil(this) ? 0 : static_cast<int64_t>(::CGColorGetNumberOfComponents(ColorRef(*this)));
}

}  // namespace CoreGraphics
