// Colour spaces over ICC profiles, read with lcms2: GNUstep keeps the bytes
// of a profile but answers an unknown model, no components and the name
// "unknown" for it, and it lacks sRGB, Adobe RGB (1998), gamma 2.2 grey and
// the list of spaces by model. Bitmaps get their colour space, retagging
// (same bytes, another space of the same model) and conversion (lcms2);
// colours made in or converted to such a space stay in it, and leave it
// through its profile.
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/CoreGraphicsTypes.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/ColorProfiles.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/SideTable.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui {

namespace {

using objc::AsId;
using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

struct ProfileDeleter {
    void operator()(void* profile) const noexcept { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileDeleter>;

struct SpaceFacts {
    int32_t model = -1;
    int32_t components = 0;
    std::string name;
};

SideTable<SpaceFacts>& Facts() {
    static framework::Immortal<SideTable<SpaceFacts>> facts;  // lives as long as the spaces
    return facts.Get();
}

constexpr int32_t kGrayModel = 0;
constexpr int32_t kRGBModel = 1;

int32_t ModelOf(cmsColorSpaceSignature signature) {
    switch (signature) {
        case cmsSigGrayData: return kGrayModel;
        case cmsSigRgbData: return kRGBModel;
        case cmsSigCmykData: return 2;
        case cmsSigLabData: return 3;
        default: return 4;  // NSDeviceNColorSpaceModel
    }
}

bool ReadFacts(const void* bytes, size_t length, SpaceFacts& facts) {
    if (bytes == nullptr || length == 0 || length > UINT32_MAX) return false;
    const Profile profile(cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(length)));
    if (!profile) return false;
    const cmsColorSpaceSignature signature = cmsGetColorSpace(profile.get());
    facts.model = ModelOf(signature);
    facts.components = static_cast<int32_t>(cmsChannelsOf(signature));
    char name[256] = {};
    cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", name, sizeof name);
    facts.name = name;
    return true;
}

// A profile's bytes, saved once.
std::vector<uint8_t> Save(cmsHPROFILE profile) {
    std::vector<uint8_t> bytes;
    cmsUInt32Number length = 0;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &length) && length > 0) {
        bytes.resize(length);
        cmsSaveProfileToMem(profile, bytes.data(), &length);
    }
    if (profile != nullptr) cmsCloseProfile(profile);
    return bytes;
}

void Describe(cmsHPROFILE profile, const char* description) {
    if (profile == nullptr) return;
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

cmsHPROFILE AdobeRGBProfile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};  // D65
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    Describe(profile, "Adobe RGB (1998)");
    return profile;
}

cmsHPROFILE Gamma22GrayProfile() {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    Describe(profile, "Generic Gray Gamma 2.2 Profile");
    return profile;
}

cmsHPROFILE SRGBProfile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    Describe(profile, "sRGB IEC61966-2.1");
    return profile;
}

// A colour space over the bytes, made once and kept for the process.
id SpaceOf(const std::vector<uint8_t>& bytes) {
    const id data = Msg<id, const void*, NSUInteger>(AsId(CachedClass<"NSData">()), Sel<"dataWithBytes:length:">(),
                                                     bytes.data(), bytes.size());
    const id space = Msg<id>(AsId(CachedClass<"NSColorSpace">()), Sel<"alloc">());
    return Msg<id, id>(space, Sel<"initWithICCProfileData:">(), data);
}

IMP initWithICC = nullptr;
IMP spaceModel = nullptr;
IMP spaceComponents = nullptr;
IMP spaceName = nullptr;
IMP spaceDealloc = nullptr;

id InitWithICCProfileData(id self, SEL cmd, id data) {
    SpaceFacts facts;
    const bool known = data != nullptr && ReadFacts(Msg<const void*>(data, Sel<"bytes">()),
                                                     Msg<NSUInteger>(data, Sel<"length">()), facts);
    const id space = CallImp<id, id>(initWithICC, self, cmd, data);
    if (space != nullptr && known) Facts().With(space, [&](SpaceFacts& entry) { entry = facts; });
    return space;
}

bool FactsOf(id space, SpaceFacts& facts) {
    const auto found = Facts().Find(space);
    if (!found) return false;
    facts = *found;
    return true;
}

int32_t ColorSpaceModel(id self, SEL cmd) {
    SpaceFacts facts;
    return FactsOf(self, facts) ? facts.model : CallImp<int32_t>(spaceModel, self, cmd);
}

int32_t NumberOfColorComponents(id self, SEL cmd) {
    SpaceFacts facts;
    return FactsOf(self, facts) ? facts.components : CallImp<int32_t>(spaceComponents, self, cmd);
}

id LocalizedName(id self, SEL cmd) {
    SpaceFacts facts;
    if (!FactsOf(self, facts) || facts.name.empty()) return CallImp<id>(spaceName, self, cmd);
    return Msg<id>(objc::MakeString(facts.name).Detach(), Sel<"autorelease">());
}

void SpaceDealloc(id self, SEL cmd) {
    Facts().Take(self);
    CallImp<void>(spaceDealloc, self, cmd);
}

id SRGBColorSpace(id, SEL) {
    static const id space = SpaceOf(SRGBProfileBytes());
    return space;
}

id AdobeRGB1998ColorSpace(id, SEL) {
    static const id space = SpaceOf(Save(AdobeRGBProfile()));
    return space;
}

id GenericGamma22GrayColorSpace(id, SEL) {
    static const id space = SpaceOf(Gamma22GrayProfileBytes());
    return space;
}

// Every space the platform has, then those made here, of that model.
id AvailableColorSpacesWithModel(id self, SEL, NSInteger model) {
    const id result = Msg<id>(AsId(CachedClass<"NSMutableArray">()), Sel<"array">());
    static const char* const kFactories[] = {"genericRGBColorSpace", "deviceRGBColorSpace", "sRGBColorSpace",
                                             "adobeRGB1998ColorSpace", "genericGrayColorSpace",
                                             "deviceGrayColorSpace", "genericGamma22GrayColorSpace",
                                             "genericCMYKColorSpace", "deviceCMYKColorSpace"};
    for (const char* factory : kFactories) {
        const id space = Msg<id>(self, objc::Selector(factory));
        if (space != nullptr && Msg<int32_t>(space, Sel<"colorSpaceModel">()) == model) {
            Msg<void, id>(result, Sel<"addObject:">(), space);
        }
    }
    return result;
}

IMP colorWithSpace = nullptr;

// The space each colour made in a profile's space was made in (retained).
SideTable<id>& ColorSpaces() {
    static framework::Immortal<SideTable<id>> spaces;  // lives as long as the colours
    return spaces.Get();
}

id ProfiledColorSpace(id self, SEL) {
    const auto space = ColorSpaces().Find(self);
    return space ? *space : nullptr;
}

void ProfiledColorDealloc(id self, SEL cmd) {
    if (const auto space = ColorSpaces().Take(self)) Msg<void>(*space, Sel<"release">());
    CallImp<void>(objc::SuperImplementation(object_getClass(self), cmd), self, cmd);
}

IMP rgbIsEqual = nullptr;
IMP whiteIsEqual = nullptr;

// GNUstep's RGB and grey colours compare their colour-space names and
// components: a colour of a profile's space is equal only to another of the
// same space.
template <IMP* Original>
bool IsEqualInSpace(id self, SEL cmd, id other) {
    if (other == self) return true;
    const auto mine = ColorSpaces().Find(self);
    const auto theirs = other != nullptr ? ColorSpaces().Find(other) : std::nullopt;
    if (mine.has_value() != theirs.has_value()) return false;
    if (mine && !Msg<bool, id>(*mine, Sel<"isEqual:">(), *theirs)) return false;
    return CallImp<bool, id>(*Original, self, cmd, other);
}

id CalibratedEquivalent(id color);
id InSpace(id color, id space);

// Where a colour of a profile's space leaves that space, GNUstep would take
// its components for calibrated ones: converted by a space's name (also
// GNUstep's road into a space without a profile, and that of the
// framework's colour value), set for drawing, or archived (the
// pasteboard). There it is the calibrated colour of its model that its
// profile makes of it, which GNUstep then takes on: to the named space of
// another model, to the device, to the pen.
id ProfiledColorUsingName(id self, SEL cmd, id name) {
    if (const id calibrated = CalibratedEquivalent(self)) return Msg<id, id>(calibrated, cmd, name);
    return CallImp<id, id>(objc::SuperImplementation(object_getClass(self), cmd), self, cmd, name);
}

id ProfiledColorUsingNameForDevice(id self, SEL cmd, id name, id device) {
    if (const id calibrated = CalibratedEquivalent(self)) return Msg<id, id, id>(calibrated, cmd, name, device);
    return CallImp<id, id, id>(objc::SuperImplementation(object_getClass(self), cmd), self, cmd, name, device);
}

void ProfiledColorSet(id self, SEL cmd) {
    if (const id calibrated = CalibratedEquivalent(self)) return Msg<void>(calibrated, cmd);
    CallImp<void>(objc::SuperImplementation(object_getClass(self), cmd), self, cmd);
}

id ProfiledColorForCoder(id self, SEL cmd, id coder) {
    if (const id calibrated = CalibratedEquivalent(self)) return calibrated;
    return CallImp<id, id>(objc::SuperImplementation(object_getClass(self), cmd), self, cmd, coder);
}

// GNUstep answers a copy with the other alpha (clamped; the colour itself
// when the alpha is its own), which knows no space: it gets the colour's.
id ProfiledColorWithAlpha(id self, SEL cmd, double alpha) {
    const id color = CallImp<id, double>(objc::SuperImplementation(object_getClass(self), cmd), self, cmd, alpha);
    if (color == nullptr || color == self) return color;
    const auto space = ColorSpaces().Find(self);
    return space ? InSpace(color, *space) : color;
}

// GNUstep's colour classes answer their own device or calibrated space: a
// colour made in a space of a profile (sRGB, Adobe RGB) is one of GNUstep's
// calibrated colours moved to a subclass, made once per such class, that
// answers the space it was made in. `base` itself when it is such a
// subclass; Nil when the subclass cannot be made.
Class ProfiledColorClass(Class base) {
    static std::mutex lock;
    static framework::Immortal<std::map<Class, Class>> madeHeld;
    std::map<Class, Class>& made = madeHeld.Get();
    const std::lock_guard guard(lock);
    if (const auto found = made.find(base); found != made.end()) return found->second;
    if (std::ranges::any_of(made, [&](const auto& entry) { return entry.second == base; })) return base;
    objc::ClassBuilder builder(base, std::string("HostbindProfiled") + class_getName(base));
    builder.AddMethod<&ProfiledColorSpace>(Sel<"colorSpace">());
    builder.AddMethod<&ProfiledColorDealloc>(Sel<"dealloc">());
    builder.AddMethod<&ProfiledColorUsingName>(Sel<"colorUsingColorSpaceName:">());
    builder.AddMethod<&ProfiledColorUsingNameForDevice>(Sel<"colorUsingColorSpaceName:device:">());
    builder.AddMethod<&ProfiledColorSet>(Sel<"set">());
    builder.AddMethod<&ProfiledColorSet>(Sel<"setFill">());
    builder.AddMethod<&ProfiledColorSet>(Sel<"setStroke">());
    builder.AddMethod<&ProfiledColorForCoder>(Sel<"replacementObjectForCoder:">());
    builder.AddMethod<&ProfiledColorWithAlpha>(Sel<"colorWithAlphaComponent:">());
    const Class profiled = builder.Register();
    made[base] = profiled;
    return profiled;
}

// The colour answers `space` from now on. Only a colour that nothing else
// holds yet (just made, in the caller's pool) is moved, and one that
// answers a space already keeps it.
id InSpace(id color, id space) {
    if (color == nullptr || Msg<NSUInteger>(color, Sel<"retainCount">()) != 1) return color;
    const Class profiled = ProfiledColorClass(object_getClass(color));
    if (profiled == nullptr) return color;
    object_setClass(color, profiled);
    ColorSpaces().With(color, [&](id& entry) {
        if (entry == nullptr) entry = Msg<id>(space, Sel<"retain">());
    });
    return color;
}

// GNUstep makes no colour in a space of its own profile: such a space of
// the grey or RGB model gives the calibrated colour of its components (kept
// exactly, as doubles), which answers that space.
id ColorWithColorSpace(id self, SEL cmd, id space, const double* components, NSInteger count) {
    if (const id color = CallImp<id, id, const double*, NSInteger>(colorWithSpace, self, cmd, space, components, count)) {
        return color;
    }
    SpaceFacts facts;
    if (space == nullptr || components == nullptr || !FactsOf(space, facts)) return nullptr;
    const double alpha = count > facts.components ? components[facts.components] : 1.0;
    if (facts.model == kRGBModel && count >= 3) {
        return InSpace(Msg<id, double, double, double, double>(self, Sel<"colorWithCalibratedRed:green:blue:alpha:">(),
                                                               components[0], components[1], components[2], alpha),
                       space);
    }
    if (facts.model == kGrayModel && count >= 1) {
        return InSpace(Msg<id, double, double>(self, Sel<"colorWithCalibratedWhite:alpha:">(), components[0], alpha),
                       space);
    }
    return nullptr;
}

// GNUstep's sRGB and gamma 2.2 grey colours are calibrated ones: made in
// their spaces.
id ColorWithSRGB(id self, SEL, double red, double green, double blue, double alpha) {
    const double components[] = {red, green, blue, alpha};
    return Msg<id, id, const double*, NSInteger>(self, Sel<"colorWithColorSpace:components:count:">(),
                                                 SRGBColorSpace(nullptr, nullptr), components, 4);
}

id ColorWithGamma22White(id self, SEL, double white, double alpha) {
    const double components[] = {white, alpha};
    return Msg<id, id, const double*, NSInteger>(self, Sel<"colorWithColorSpace:components:count:">(),
                                                 GenericGamma22GrayColorSpace(nullptr, nullptr), components, 2);
}

// A grey or RGB colour's components (alpha last) with the space whose
// profile they are in: the profile's space it was made in, else GNUstep's
// calibrated space of `model` (nil: no profile, taken as sRGB or gamma 2.2
// grey, as bitmaps are).
struct Components {
    id space = nullptr;
    int32_t model = -1;
    std::vector<double> values;
};

bool ComponentsOf(id color, int32_t model, Components& components) {
    SpaceFacts facts;
    if (const auto space = ColorSpaces().Find(color);
        space && FactsOf(*space, facts) && (facts.model == kGrayModel || facts.model == kRGBModel)) {
        components = {*space, facts.model, std::vector<double>(static_cast<size_t>(facts.components) + 1)};
        Msg<void, double*>(color, Sel<"getComponents:">(), components.values.data());
        return true;
    }
    const id name = objc::MakeString(model == kGrayModel ? "NSCalibratedWhiteColorSpace" : "NSCalibratedRGBColorSpace")
                        .Detach();
    const id calibrated = Msg<id, id>(color, Sel<"colorUsingColorSpaceName:">(), name);
    Msg<void>(name, Sel<"release">());
    if (calibrated == nullptr) return false;
    components = {nullptr, model, std::vector<double>(model == kGrayModel ? 2 : 4)};
    Msg<void, double*>(calibrated, Sel<"getComponents:">(), components.values.data());
    return true;
}

// lcms2 takes about half a millisecond to make a transform and a fraction
// of a microsecond to run it on one colour, and a colour of a profile's
// space is carried again each time it is drawn or converted: the
// transforms between the profiles met last are kept, found by the bytes of
// the two profiles (a later space with the same bytes finds them too).
// Made without lcms2's one-pixel cache, a transform is safe to run on
// several threads at once.
class Transforms {
public:
    using Transform = std::shared_ptr<void>;

    Transform Between(std::span<const uint8_t> from, cmsUInt32Number fromFormat, std::span<const uint8_t> to,
                      cmsUInt32Number toFormat, const std::function<Transform()>& make) {
        const std::lock_guard guard(lock_);
        for (const Entry& entry : entries_) {
            if (entry.fromFormat == fromFormat && entry.toFormat == toFormat && std::ranges::equal(entry.from, from) &&
                std::ranges::equal(entry.to, to)) {
                return entry.transform;
            }
        }
        Transform made = make();
        if (!made) return made;
        if (entries_.size() == kKept) entries_.erase(entries_.begin());
        entries_.push_back({{from.begin(), from.end()}, {to.begin(), to.end()}, fromFormat, toFormat, made});
        return made;
    }

private:
    static constexpr size_t kKept = 16;
    struct Entry {
        std::vector<uint8_t> from, to;
        cmsUInt32Number fromFormat, toFormat;
        Transform transform;
    };
    std::mutex lock_;
    std::vector<Entry> entries_;
};

Transforms& KeptTransforms() {
    static framework::Immortal<Transforms> transforms;  // kept for the process
    return transforms.Get();
}

// The components of `source` (alpha apart) carried by lcms2 from its
// profile into that of `space` of `model` (nil: GNUstep's calibrated space
// of the model), `count` of them; the same profile's bytes keep them
// exactly. Empty when lcms2 fails.
std::vector<double> Carried(const Components& source, id space, int32_t model, size_t count) {
    std::vector<double> values(count);
    const std::span<const uint8_t> from = ProfileBytesOf(source.space, source.model);
    const std::span<const uint8_t> to = ProfileBytesOf(space, model);
    if (source.model == model && std::ranges::equal(from, to)) {
        std::copy_n(source.values.begin(), values.size(), values.begin());
        return values;
    }
    const auto format = [](int32_t of) -> cmsUInt32Number { return of == kGrayModel ? TYPE_GRAY_DBL : TYPE_RGB_DBL; };
    const Transforms::Transform transform =
        KeptTransforms().Between(from, format(source.model), to, format(model), [&]() -> Transforms::Transform {
            const Profile in(OpenProfileOf(source.space, source.model));
            const Profile out(OpenProfileOf(space, model));
            cmsHTRANSFORM made = in && out ? cmsCreateTransform(in.get(), format(source.model), out.get(),
                                                                format(model), INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE)
                                           : nullptr;
            if (made == nullptr) return nullptr;
            return {made, [](void* transform) { cmsDeleteTransform(transform); }};
        });
    if (!transform) return {};
    cmsDoTransform(transform.get(), source.values.data(), values.data(), 1);
    return values;
}

// The calibrated colour of its model (GNUstep's, taken as sRGB or gamma 2.2
// grey) that a colour of a profile's space is, alpha kept; nil for a
// colour of no such space and when lcms2 fails.
id CalibratedEquivalent(id color) {
    SpaceFacts facts;
    const auto space = ColorSpaces().Find(color);
    if (!space || !FactsOf(*space, facts) || (facts.model != kGrayModel && facts.model != kRGBModel)) return nullptr;
    Components source;
    if (!ComponentsOf(color, facts.model, source)) return nullptr;
    const std::vector<double> values = Carried(source, nullptr, facts.model, source.values.size() - 1);
    if (values.empty()) return nullptr;
    const id cls = AsId(CachedClass<"NSColor">());
    if (facts.model == kGrayModel) {
        return Msg<id, double, double>(cls, Sel<"colorWithCalibratedWhite:alpha:">(), values[0], source.values.back());
    }
    return Msg<id, double, double, double, double>(cls, Sel<"colorWithCalibratedRed:green:blue:alpha:">(), values[0],
                                                   values[1], values[2], source.values.back());
}

IMP colorUsingSpace = nullptr;

// GNUstep converts into a space of a profile by its model alone, to a
// device colour: a grey or RGB colour goes into such a space, its
// components carried from its own profile by lcms2 (unchanged between the
// same profile's bytes).
id ColorUsingColorSpace(id self, SEL cmd, id space) {
    SpaceFacts target;
    if (space == nullptr || !FactsOf(space, target) || (target.model != kGrayModel && target.model != kRGBModel)) {
        return CallImp<id, id>(colorUsingSpace, self, cmd, space);
    }
    const id own = Msg<id>(self, Sel<"colorSpace">());
    if (own != nullptr && Msg<bool, id>(own, Sel<"isEqual:">(), space)) return self;
    Components source;
    if (!ComponentsOf(self, target.model, source)) return nullptr;
    std::vector<double> values = Carried(source, space, target.model, static_cast<size_t>(target.components));
    if (values.empty()) return nullptr;
    values.push_back(source.values.back());
    return Msg<id, id, const double*, NSInteger>(AsId(CachedClass<"NSColor">()),
                                                 Sel<"colorWithColorSpace:components:count:">(), space, values.data(),
                                                 static_cast<NSInteger>(values.size()));
}

// The CoreGraphics device space of the model (grey, RGB, CMYK), made once
// through the stand-in found by name and kept for the process: the caller
// does not own what this answers. nil for other models.
void* CGColorSpace(id self, SEL) {
    static constexpr const char* kMakers[] = {"CGColorSpaceCreateDeviceGray", "CGColorSpaceCreateDeviceRGB",
                                              "CGColorSpaceCreateDeviceCMYK"};
    static CGColorSpaceRef spaces[3] = {};
    static std::once_flag made[3];
    const int32_t model = Msg<int32_t>(self, Sel<"colorSpaceModel">());
    if (model < 0 || model > 2) return nullptr;
    std::call_once(made[model], [model] {
        if (auto* create = FunctionIfExported<CGColorSpaceRef()>(kMakers[model], "CoreGraphics.framework")) {
            spaces[model] = create();
        }
    });
    return spaces[model];
}

}  // namespace

const std::vector<uint8_t>& SRGBProfileBytes() {
    static const framework::Immortal<std::vector<uint8_t>> bytes(Save(SRGBProfile()));
    return bytes.Get();
}

const std::vector<uint8_t>& Gamma22GrayProfileBytes() {
    static const framework::Immortal<std::vector<uint8_t>> bytes(Save(Gamma22GrayProfile()));
    return bytes.Get();
}

std::span<const uint8_t> ProfileBytesOf(id space, int32_t model) {
    if (const id data = space != nullptr ? Msg<id>(space, Sel<"ICCProfileData">()) : nullptr) {
        return {Msg<const uint8_t*>(data, Sel<"bytes">()), Msg<NSUInteger>(data, Sel<"length">())};
    }
    return model == kGrayModel ? Gamma22GrayProfileBytes() : SRGBProfileBytes();
}

cmsHPROFILE OpenProfileOf(id space, int32_t model) {
    const auto open = [](std::span<const uint8_t> bytes) {
        return bytes.empty() || bytes.size() > UINT32_MAX
                   ? nullptr
                   : cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    };
    if (cmsHPROFILE profile = open(ProfileBytesOf(space, model))) return profile;
    return open(ProfileBytesOf(nullptr, model));
}

namespace completions {

void ColorSpaceMembers() {
    const Class space = CachedClass<"NSColorSpace">();
    if (space == nullptr || !FirstToComplete(space, "hostbindColorSpaceCompletions")) return;
    const Class meta = object_getClass(AsId(space));
    initWithICC = ReplaceUnguarded<&InitWithICCProfileData>(space, Sel<"initWithICCProfileData:">());
    spaceModel = ReplaceUnguarded<&ColorSpaceModel>(space, Sel<"colorSpaceModel">());
    spaceComponents = ReplaceUnguarded<&NumberOfColorComponents>(space, Sel<"numberOfColorComponents">());
    spaceName = ReplaceUnguarded<&LocalizedName>(space, Sel<"localizedName">());
    spaceDealloc = ReplaceUnguarded<&SpaceDealloc>(space, Sel<"dealloc">());
    objc::AddMethod<&SRGBColorSpace>(meta, Sel<"sRGBColorSpace">());
    objc::AddMethod<&AdobeRGB1998ColorSpace>(meta, Sel<"adobeRGB1998ColorSpace">());
    objc::AddMethod<&GenericGamma22GrayColorSpace>(meta, Sel<"genericGamma22GrayColorSpace">());
    objc::AddMethod<&AvailableColorSpacesWithModel>(meta, Sel<"availableColorSpacesWithModel:">());
    objc::AddMethod<&CGColorSpace>(space, Sel<"CGColorSpace">());
    const Class colorMeta = object_getClass(AsId(CachedClass<"NSColor">()));
    colorWithSpace = ReplaceUnguarded<&ColorWithColorSpace>(colorMeta, Sel<"colorWithColorSpace:components:count:">());
    ReplaceUnguarded<&ColorWithSRGB>(colorMeta, Sel<"colorWithSRGBRed:green:blue:alpha:">());
    ReplaceUnguarded<&ColorWithGamma22White>(colorMeta, Sel<"colorWithGenericGamma22White:alpha:">());
    colorUsingSpace = ReplaceUnguarded<&ColorUsingColorSpace>(CachedClass<"NSColor">(), Sel<"colorUsingColorSpace:">());
    if (const Class rgb = objc::ClassNamed("GSRGBColor")) {
        rgbIsEqual = ReplaceUnguarded<&IsEqualInSpace<&rgbIsEqual>>(rgb, Sel<"isEqual:">());
    }
    if (const Class white = objc::ClassNamed("GSWhiteColor")) {
        whiteIsEqual = ReplaceUnguarded<&IsEqualInSpace<&whiteIsEqual>>(white, Sel<"isEqual:">());
    }
}

}  // namespace completions

}  // namespace platform::gnustep::gui
