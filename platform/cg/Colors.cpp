// Colour spaces and colours. A colour space is a model with its number of
// components (device RGB, grey and CMYK; the generic and sRGB names give the
// matching device space, since nothing here manages colour); a colour holds
// its space and its components followed by alpha.
#include <cstring>
#include <string>
#include <vector>

#include "platform/cg/Colors.h"
#include "platform/objc/Strings.h"

namespace platform::cg {

namespace {

// A name that CGColorSpaceCreateWithName accepts and the model it stands for. The name is also
// stored in the space made, so two entries with the same model still give spaces that compare
// unequal.
struct NamedSpace {
    const char* name;
    CGColorSpaceModel model;
};

// The names are their own texts: a caller may pass the constant or the text.
constexpr NamedSpace kNamedSpaces[] = {
    {"kCGColorSpaceGenericGray", kCGColorSpaceModelMonochrome},
    {"kCGColorSpaceGenericRGB", kCGColorSpaceModelRGB},
    {"kCGColorSpaceGenericCMYK", kCGColorSpaceModelCMYK},
    {"kCGColorSpaceSRGB", kCGColorSpaceModelRGB},
    {"kCGColorSpaceGenericRGBLinear", kCGColorSpaceModelRGB},
};

// The caller owns the reference returned, or gets null on failure.
void* NewSpace(CGColorSpaceModel model, std::string name) {
    return Guarded<void*>(nullptr, [&] { return Make<ColorSpaceState>(model, std::move(name)); });
}

}  // namespace

// Counts without alpha, so a colour in this space has one value more.
size_t ColorSpaceState::Components() const noexcept {
    switch (model) {
        case kCGColorSpaceModelMonochrome: return 1;
        case kCGColorSpaceModelRGB: return 3;
        case kCGColorSpaceModelCMYK: return 4;
        case kCGColorSpaceModelPattern: {
            // An uncoloured pattern counts the components of its base, a coloured one has none.
            // The recursion goes one step deep, since CGColorSpaceCreatePattern refuses a pattern
            // space as base.
            const auto* b = As<ColorSpaceState>(base.Get());
            return b != nullptr ? b->Components() : 0;
        }
        default: return 0;
    }
}

// The cast is unchecked: the caller must have made sure that other is a colour space. Names count,
// so kCGColorSpaceSRGB and device RGB differ although both are RGB.
bool ColorSpaceState::Equals(const State& other) const {
    const auto& o = static_cast<const ColorSpaceState&>(other);
    const void* mine = base.Get();
    const void* theirs = o.base.Get();
    // Comparing pointers first settles two null bases and keeps null away from CFEqual.
    return model == o.model && name == o.name &&
           (mine == theirs || (mine != nullptr && theirs != nullptr && CFEqual(mine, theirs)));
}

// Indexing values without checks relies on NewColor, which lets a colour exist only with as many
// values as its space has components, plus alpha.
RGBA ColorState::AsRGBA() const noexcept {
    const auto* space = As<ColorSpaceState>(this->space.Get());
    const double a = values.empty() ? 0 : values.back();
    // A pattern colour's components are those of its base space.
    if (space != nullptr && space->model == kCGColorSpaceModelPattern) space = As<ColorSpaceState>(space->base.Get());
    // A coloured pattern ends here, having no base space: black with the colour's alpha.
    if (space == nullptr) return {0, 0, 0, a};
    switch (space->model) {
        case kCGColorSpaceModelMonochrome: return {values[0], values[0], values[0], a};
        case kCGColorSpaceModelRGB: return {values[0], values[1], values[2], a};
        case kCGColorSpaceModelCMYK: {
            // Black scales down what each ink leaves over: cyan 1, magenta 0, yellow 0 and black
            // 0.5 give red 0, green 0.5 and blue 0.5.
            const double k = values[3];
            return {(1 - values[0]) * (1 - k), (1 - values[1]) * (1 - k), (1 - values[2]) * (1 - k), a};
        }
        default: return {0, 0, 0, a};
    }
}

// Patterns must be the same object, but spaces go through CFEqual, because every device space call
// makes a new object and two equal colours seldom share one.
bool ColorState::Equals(const State& other) const {
    const auto& o = static_cast<const ColorState&>(other);
    return values == o.values && pattern.Get() == o.pattern.Get() && CFEqual(space.Get(), o.space.Get());
}

// The public creators and copiers come through here, so these checks hold for their colours. The
// number of values must fit the space: 2 for grey, 4 for RGB, 5 for CMYK, 1 for a coloured
// pattern.
void* NewColor(const void* space, std::vector<double> values, const void* pattern) {
    const auto* s = As<ColorSpaceState>(space);
    if (s == nullptr || values.size() != s->Components() + 1) return nullptr;
    // A pattern space holds pattern colours only, and only it does.
    const bool isPattern = StateOf(pattern, Kind::Pattern) != nullptr;
    // The last part catches a non-null pattern argument that is some other kind of object, which
    // the first part would let through with an ordinary space.
    if (isPattern != (s->model == kCGColorSpaceModelPattern) || (pattern != nullptr && !isPattern)) return nullptr;
    for (double v : values) {
        // Infinities and NaN are refused, but finite values outside 0 to 1 are kept as they are,
        // not clamped.
        if (!Finite(v)) return nullptr;
    }
    // Held(space) and Held(pattern) take references of their own, unlike Held::Adopt, so the
    // caller's references are left untouched.
    return Guarded<void*>(nullptr, [&] { return Make<ColorState>(Held(space), std::move(values), Held(pattern)); });
}

// Returns a new space that the caller has to release, or null for a model without a device space.
// These names are not in kNamedSpaces, so they cannot be asked for by name.
void* DeviceSpace(CGColorSpaceModel model) {
    switch (model) {
        case kCGColorSpaceModelMonochrome: return NewSpace(model, "DeviceGray");
        case kCGColorSpaceModelRGB: return NewSpace(model, "DeviceRGB");
        case kCGColorSpaceModelCMYK: return NewSpace(model, "DeviceCMYK");
        default: return nullptr;
    }
}

}  // namespace platform::cg

using namespace platform::cg;
namespace objc = platform::objc;

extern "C" {

// These are null until SetColorSpaceNames has run at load time; CGColorSpaceCreateWithName answers
// null with null.
CFStringRef kCGColorSpaceGenericGray = nullptr;
CFStringRef kCGColorSpaceGenericRGB = nullptr;
CFStringRef kCGColorSpaceGenericCMYK = nullptr;
CFStringRef kCGColorSpaceSRGB = nullptr;
CFStringRef kCGColorSpaceGenericRGBLinear = nullptr;

CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void) {
    return static_cast<CGColorSpaceRef>(DeviceSpace(kCGColorSpaceModelRGB));
}
CGColorSpaceRef CGColorSpaceCreateDeviceGray(void) {
    return static_cast<CGColorSpaceRef>(DeviceSpace(kCGColorSpaceModelMonochrome));
}
CGColorSpaceRef CGColorSpaceCreateDeviceCMYK(void) {
    return static_cast<CGColorSpaceRef>(DeviceSpace(kCGColorSpaceModelCMYK));
}

// Coloured patterns have no base space; uncoloured ones paint in theirs,
// which may not be a pattern space itself.
CGColorSpaceRef CGColorSpaceCreatePattern(CGColorSpaceRef baseSpace) {
    const auto* base = As<ColorSpaceState>(baseSpace);
    // A null base is valid and means coloured patterns; a non-null one must really be a colour
    // space.
    if (baseSpace != nullptr && (base == nullptr || base->model == kCGColorSpaceModelPattern)) return nullptr;
    return Guarded<CGColorSpaceRef>(nullptr, [&] {
        return static_cast<CGColorSpaceRef>(Make<ColorSpaceState>(kCGColorSpaceModelPattern, "Pattern", Held(baseSpace)));
    });
}

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name) {
    if (name == nullptr) return nullptr;
    return Guarded<CGColorSpaceRef>(nullptr, [&]() -> CGColorSpaceRef {
        // Checked before the text is read, since any object may arrive under the CFStringRef type.
        if (!objc::IsKindOfClassNamed(Obj(name), "NSString")) return nullptr;
        const std::string text = objc::StringToUTF8(Obj(name));
        for (const auto& named : kNamedSpaces) {
            // Texts are compared, not pointers, so an equal string from anywhere will do. An
            // unknown name gives null.
            if (text == named.name) return static_cast<CGColorSpaceRef>(NewSpace(named.model, named.name));
        }
        return nullptr;
    });
}

// Null and objects of other kinds give null, and the release below ignores them.
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) {
    return As<ColorSpaceState>(space) ? static_cast<CGColorSpaceRef>(RetainObject(space)) : nullptr;
}
void CGColorSpaceRelease(CGColorSpaceRef space) {
    if (As<ColorSpaceState>(space)) ReleaseObject(space);
}
// Alpha is left out: 3 for RGB, where CGColorGetNumberOfComponents gives 4 for a colour in that
// space.
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space) {
    const auto* s = As<ColorSpaceState>(space);
    return s ? s->Components() : 0;
}
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space) {
    const auto* s = As<ColorSpaceState>(space);
    return s ? s->model : kCGColorSpaceModelUnknown;
}

// The array carries no length, so the caller must supply one value per component and then alpha, 4
// for RGB. A pattern space gives null, as NewColor gets no pattern to go with it.
CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat* components) {
    const auto* s = As<ColorSpaceState>(space);
    if (s == nullptr || components == nullptr) return nullptr;
    return static_cast<CGColorRef>(
        NewColor(space, std::vector<double>(components, components + s->Components() + 1)));
}

// For a coloured pattern components holds alpha alone; for an uncoloured one, the base space's
// components and then alpha. NewColor refuses a space that is not a pattern space.
CGColorRef CGColorCreateWithPattern(CGColorSpaceRef space, CGPatternRef pattern, const CGFloat* components) {
    const auto* s = As<ColorSpaceState>(space);
    if (s == nullptr || pattern == nullptr || components == nullptr) return nullptr;
    return static_cast<CGColorRef>(
        NewColor(space, std::vector<double>(components, components + s->Components() + 1), pattern));
}

CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    // Adopt takes over the new space's reference and drops it on return, leaving the colour
    // holding its own. If the space could not be made, NewColor gets null and returns null.
    const Held space = Held::Adopt(DeviceSpace(kCGColorSpaceModelRGB));
    return static_cast<CGColorRef>(NewColor(space.Get(), {red, green, blue, alpha}));
}
CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat alpha) {
    const Held space = Held::Adopt(DeviceSpace(kCGColorSpaceModelMonochrome));
    return static_cast<CGColorRef>(NewColor(space.Get(), {gray, alpha}));
}

// Makes a separate object that shares the space and the pattern with the original.
CGColorRef CGColorCreateCopy(CGColorRef color) {
    const auto* c = As<ColorState>(color);
    return c ? static_cast<CGColorRef>(NewColor(c->space.Get(), c->values, c->pattern.Get())) : nullptr;
}

CGColorRef CGColorCreateCopyWithAlpha(CGColorRef color, CGFloat alpha) {
    const auto* c = As<ColorState>(color);
    if (c == nullptr) return nullptr;
    std::vector<double> values = c->values;
    // Alpha is last in every model, and NewColor guarantees at least that one value. An alpha that
    // is not finite makes the copy fail with null.
    values.back() = alpha;
    return static_cast<CGColorRef>(NewColor(c->space.Get(), std::move(values), c->pattern.Get()));
}

CGColorRef CGColorRetain(CGColorRef color) {
    return As<ColorState>(color) ? static_cast<CGColorRef>(RetainObject(color)) : nullptr;
}
void CGColorRelease(CGColorRef color) {
    if (As<ColorState>(color)) ReleaseObject(color);
}
// Two nulls are not equal here; both arguments must be colours.
bool CGColorEqualToColor(CGColorRef color1, CGColorRef color2) {
    const auto* a = As<ColorState>(color1);
    const auto* b = As<ColorState>(color2);
    if (a == nullptr || b == nullptr) return false;
    return a == b || a->Equals(*b);
}
CGFloat CGColorGetAlpha(CGColorRef color) {
    const auto* c = As<ColorState>(color);
    return c ? c->values.back() : 0;
}
// Borrowed: the colour keeps the reference, so a caller who needs the space for longer must retain
// it.
CGColorSpaceRef CGColorGetColorSpace(CGColorRef color) {
    const auto* c = As<ColorState>(color);
    return c ? static_cast<CGColorSpaceRef>(c->space.Get()) : nullptr;
}
// Points into the colour's own storage, alpha last, and is valid only while the colour lives.
const CGFloat* CGColorGetComponents(CGColorRef color) {
    const auto* c = As<ColorState>(color);
    return c ? c->values.data() : nullptr;
}
size_t CGColorGetNumberOfComponents(CGColorRef color) {
    const auto* c = As<ColorState>(color);
    return c ? c->values.size() : 0;
}
// Borrowed as well; null for a colour without a pattern.
CGPatternRef CGColorGetPattern(CGColorRef color) {
    const auto* c = As<ColorState>(color);
    return c ? static_cast<CGPatternRef>(c->pattern.Get()) : nullptr;
}

}  // extern "C"

// The name constants are set when the library is loaded (the CF library,
// which this one links, is loaded and started before).
__attribute__((constructor)) static void SetColorSpaceNames() {
    // Pairs each exported constant with its text. The texts have to match those in kNamedSpaces,
    // or passing the constant to CGColorSpaceCreateWithName would find nothing.
    const struct {
        CFStringRef* symbol;
        const char* text;
    } names[] = {
        {&kCGColorSpaceGenericGray, "kCGColorSpaceGenericGray"},
        {&kCGColorSpaceGenericRGB, "kCGColorSpaceGenericRGB"},
        {&kCGColorSpaceGenericCMYK, "kCGColorSpaceGenericCMYK"},
        {&kCGColorSpaceSRGB, "kCGColorSpaceSRGB"},
        {&kCGColorSpaceGenericRGBLinear, "kCGColorSpaceGenericRGBLinear"},
    };
    // The strings are not released here: the constants hold them for as long as the library is
    // loaded.
    for (const auto& n : names) *n.symbol = CFStringCreateWithCString(nullptr, n.text, kCFStringEncodingUTF8);
}
