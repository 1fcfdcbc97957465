// What gnustep-gui's bitmap representations lack or answer unsafely: the
// colour space, retagging and conversion, the Core Image initialiser, the
// type lists, the encoders and the frame count of GIFs. GNUstep writes no
// BMP (nor reads one into a
// bitmap), quantises every GIF and refuses grey ones, corrupts the heap
// writing a JPEG of 16 × 16 pixels or less, and says yes to TIFF
// compressions whose writing raises, dies on an array of null planes, and
// waits for ever reading a cut JPEG, and its TIFF and GIF readers crash or
// allocate gigabytes on damaged files: BMP, GIF and JPEG are written here,
// BMP, JPEG, TIFF and GIF read here, and only compressions that can be
// written offered.
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/BitmapPixels.h"
#include "platform/gnustep/gui/ColorProfiles.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/SideTable.h"
#include "platform/gnustep/gui/ImageCodecs.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::AsId;
using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

constexpr int32_t kGrayModel = 0;
constexpr int32_t kRGBModel = 1;

// --- Colour spaces of bitmaps ---

SideTable<id>& TaggedSpaces() {  // bitmap → retained colour space
    static framework::Immortal<SideTable<id>> spaces;  // lives as long as the bitmaps
    return spaces.Get();
}

id TaggedSpaceOf(id bitmap) {
    const auto space = TaggedSpaces().Find(bitmap);
    return space ? *space : nullptr;
}

void Tag(id bitmap, id space) {
    Msg<id>(space, Sel<"retain">());
    const id old = TaggedSpaces().With(bitmap, [&](id& entry) { return std::exchange(entry, space); });
    if (old != nullptr) Msg<void>(old, Sel<"release">());
}

IMP bitmapDealloc = nullptr;

void BitmapDealloc(id self, SEL cmd) {
    const auto space = TaggedSpaces().Take(self);
    if (space && *space != nullptr) Msg<void>(*space, Sel<"release">());
    CallImp<void>(bitmapDealloc, self, cmd);
}

id SpaceFactory(const char* factory) {
    return Msg<id>(AsId(CachedClass<"NSColorSpace">()), objc::Selector(factory));
}

// The space a bitmap was tagged with, else the one its colour-space name
// stands for.
id BitmapColorSpace(id self, SEL) {
    if (const id tagged = TaggedSpaceOf(self)) return tagged;
    const std::string name = objc::StringToUTF8(Msg<id>(self, Sel<"colorSpaceName">()));
    if (name == "NSCalibratedRGBColorSpace") return SpaceFactory("genericRGBColorSpace");
    if (name == "NSDeviceRGBColorSpace") return SpaceFactory("deviceRGBColorSpace");
    if (name == "NSCalibratedWhiteColorSpace") return SpaceFactory("genericGrayColorSpace");
    if (name == "NSDeviceWhiteColorSpace") return SpaceFactory("deviceGrayColorSpace");
    if (name == "NSDeviceCMYKColorSpace") return SpaceFactory("deviceCMYKColorSpace");
    return nullptr;
}

int32_t ModelOfBitmap(id bitmap) {
    const id space = Msg<id>(bitmap, Sel<"colorSpace">());
    return space == nullptr ? -1 : Msg<int32_t>(space, Sel<"colorSpaceModel">());
}

// The same bytes in another space of the same model and component count;
// nil otherwise.
id RetagWithColorSpace(id self, SEL, id space) {
    if (space == nullptr) return nullptr;
    const int32_t model = Msg<int32_t>(space, Sel<"colorSpaceModel">());
    const int32_t components = Msg<int32_t>(space, Sel<"numberOfColorComponents">());
    const NSInteger colors =
        Msg<NSInteger>(self, Sel<"samplesPerPixel">()) - (Msg<bool>(self, Sel<"hasAlpha">()) ? 1 : 0);
    if (model < 0 || model != ModelOfBitmap(self) || components != colors) return nullptr;
    const id copy = Msg<id>(self, Sel<"copy">());
    if (copy == nullptr) return nullptr;
    Tag(copy, space);
    return Msg<id>(copy, Sel<"autorelease">());
}

cmsUInt32Number IntentOf(NSInteger intent) {
    switch (intent) {
        case 1: return INTENT_ABSOLUTE_COLORIMETRIC;
        case 2: return INTENT_RELATIVE_COLORIMETRIC;
        case 4: return INTENT_SATURATION;
        default: return INTENT_PERCEPTUAL;
    }
}

// A new bitmap of the pixels converted into the space (grey or RGB), alpha
// kept; nil for spaces or bitmaps of other models.
id ConvertToColorSpace(id self, SEL, id space, NSInteger intent) {
    if (space == nullptr) return nullptr;
    const int32_t target = Msg<int32_t>(space, Sel<"colorSpaceModel">());
    const id sourceSpace = Msg<id>(self, Sel<"colorSpace">());
    const int32_t source = sourceSpace == nullptr ? -1 : Msg<int32_t>(sourceSpace, Sel<"colorSpaceModel">());
    if ((target != kGrayModel && target != kRGBModel) || (source != kGrayModel && source != kRGBModel)) return nullptr;
    const std::optional<Pixels> pixels = ReadPixels(self);
    if (!pixels) return nullptr;
    cmsHPROFILE in = OpenProfileOf(sourceSpace, source);
    cmsHPROFILE out = OpenProfileOf(space, target);
    const auto format = [](int colors, bool alpha) -> cmsUInt32Number {
        if (colors == 1) return alpha ? TYPE_GRAYA_8 : TYPE_GRAY_8;
        return alpha ? TYPE_RGBA_8 : TYPE_RGB_8;
    };
    Pixels converted;
    converted.width = pixels->width;
    converted.height = pixels->height;
    converted.colors = target == kGrayModel ? 1 : 3;
    converted.alpha = pixels->alpha;
    converted.samples.resize(converted.RowBytes() * static_cast<size_t>(converted.height));
    cmsHTRANSFORM transform =
        in != nullptr && out != nullptr
            ? cmsCreateTransform(in, format(pixels->colors, pixels->alpha), out,
                                 format(converted.colors, converted.alpha), IntentOf(intent),
                                 converted.alpha ? cmsFLAGS_COPY_ALPHA : 0)
            : nullptr;
    if (in != nullptr) cmsCloseProfile(in);
    if (out != nullptr) cmsCloseProfile(out);
    if (transform == nullptr) return nullptr;
    cmsDoTransformLineStride(transform, pixels->samples.data(), converted.samples.data(),
                             static_cast<cmsUInt32Number>(pixels->width),
                             static_cast<cmsUInt32Number>(pixels->height),
                             static_cast<cmsUInt32Number>(pixels->RowBytes()),
                             static_cast<cmsUInt32Number>(converted.RowBytes()), 0, 0);
    cmsDeleteTransform(transform);
    const id bitmap = MakeBitmap(converted, converted.colors == 1 ? "NSCalibratedWhiteColorSpace"
                                                                  : "NSCalibratedRGBColorSpace");
    if (bitmap == nullptr) return nullptr;
    Tag(bitmap, space);
    return Msg<id>(bitmap, Sel<"autorelease">());
}

// --- Planes ---

IMP initWithPlanes = nullptr;
IMP initWithPlanesFormat = nullptr;

// An array of null plane pointers asks for memory the bitmap owns, as a
// null array does; GNUstep's initialiser with a format dereferences them.
unsigned char** PlanesOrNull(unsigned char** planes, NSInteger samples, bool isPlanar) {
    if (planes == nullptr) return nullptr;
    const NSInteger count = isPlanar ? std::min<NSInteger>(std::max<NSInteger>(samples, 1), 5) : 1;
    for (NSInteger i = 0; i < count; ++i) {
        if (planes[i] != nullptr) return planes;
    }
    return nullptr;
}

id InitWithPlanes(id self, SEL cmd, unsigned char** planes, NSInteger width, NSInteger height, NSInteger bps,
                  NSInteger spp, bool alpha, bool isPlanar, id name, NSInteger rowBytes, NSInteger pixelBits) {
    return CallImp<id, unsigned char**, NSInteger, NSInteger, NSInteger, NSInteger, bool, bool, id, NSInteger,
                   NSInteger>(initWithPlanes, self, cmd, PlanesOrNull(planes, spp, isPlanar), width, height, bps, spp,
                              alpha, isPlanar, name, rowBytes, pixelBits);
}

id InitWithPlanesFormat(id self, SEL cmd, unsigned char** planes, NSInteger width, NSInteger height, NSInteger bps,
                        NSInteger spp, bool alpha, bool isPlanar, id name, uint32_t format, NSInteger rowBytes,
                        NSInteger pixelBits) {
    return CallImp<id, unsigned char**, NSInteger, NSInteger, NSInteger, NSInteger, bool, bool, id, uint32_t,
                   NSInteger, NSInteger>(initWithPlanesFormat, self, cmd, PlanesOrNull(planes, spp, isPlanar), width,
                                         height, bps, spp, alpha, isPlanar, name, format, rowBytes, pixelBits);
}

// There is no Core Image here.
id InitWithCIImage(id self, SEL, id) {
    Msg<void>(self, Sel<"release">());
    return nullptr;
}

// The platform's lists name types the way the file-type lists do.
id RepClassForType(id self, SEL, id type) { return Msg<id, id>(self, Sel<"imageRepClassForFileType:">(), type); }
id RepImageTypes(id self, SEL) { return Msg<id>(self, Sel<"imageFileTypes">()); }
id RepUnfilteredTypes(id self, SEL) { return Msg<id>(self, Sel<"imageUnfilteredFileTypes">()); }

// --- Compressions and encoders ---

IMP canBeCompressed = nullptr;

bool CanBeCompressedUsing(id self, SEL cmd, uint32_t compression) {
    // NeXT and old-style JPEG compressions are read but not written.
    if (compression == 32766 || compression == 32865) return false;
    return CallImp<bool, uint32_t>(canBeCompressed, self, cmd, compression);
}

id DataOf(const std::vector<uint8_t>& bytes) {
    return Msg<id, const void*, NSUInteger>(AsId(CachedClass<"NSData">()), Sel<"dataWithBytes:length:">(),
                                            bytes.data(), bytes.size());
}

id PropertyOf(id properties, id bitmap, const char* key) {
    const id name = objc::MakeString(key).Detach();
    id value = properties == nullptr ? nullptr : Msg<id, id>(properties, Sel<"objectForKey:">(), name);
    if (value == nullptr) value = Msg<id, id>(bitmap, Sel<"valueForProperty:">(), name);
    Msg<void>(name, Sel<"release">());
    return value;
}

IMP representationUsingType = nullptr;

constexpr uint32_t kBMPFileType = 1;
constexpr uint32_t kGIFFileType = 2;
constexpr uint32_t kJPEGFileType = 3;

id RepresentationUsingType(id self, SEL cmd, uint32_t type, id properties) {
    if (type != kBMPFileType && type != kGIFFileType && type != kJPEGFileType) {
        return CallImp<id, uint32_t, id>(representationUsingType, self, cmd, type, properties);
    }
    // JPEG reads the bitmap's memory in place when it can.
    const std::optional<PixelRows> direct = type == kJPEGFileType ? DirectRows(self) : std::nullopt;
    const std::optional<Pixels> pixels = direct ? std::nullopt : ReadPixels(self);
    if (!direct && !pixels) return nullptr;
    std::optional<std::vector<uint8_t>> bytes;
    if (type == kBMPFileType) {
        bytes = EncodeBMP(*pixels);
    } else if (type == kGIFFileType) {
        bytes = EncodeGIF(*pixels);
    } else {
        const id factor = PropertyOf(properties, self, "NSImageCompressionFactor");
        const id progressive = PropertyOf(properties, self, "NSImageProgressive");
        bytes = EncodeJPEG(direct ? *direct : RowsOf(*pixels),
                           factor == nullptr ? 0.9 : Msg<double>(factor, Sel<"doubleValue">()),
                           progressive != nullptr && Msg<bool>(progressive, Sel<"boolValue">()));
    }
    return bytes ? DataOf(*bytes) : nullptr;
}

// --- BMP read into bitmaps ---

std::span<const uint8_t> BytesOf(id data) {
    if (data == nullptr) return {};
    return {Msg<const uint8_t*>(data, Sel<"bytes">()), Msg<NSUInteger>(data, Sel<"length">())};
}

IMP initWithData = nullptr;
IMP repsWithData = nullptr;
IMP canInitWithData = nullptr;

// BMP, which GNUstep does not read into bitmaps, is read here; so are TIFF
// and GIF, whose readers in GNUstep crash, over-read or allocate gigabytes
// on damaged files. `own` says whether the bytes are one of these (then
// nothing means damaged).
std::optional<std::vector<Pixels>> DecodeOwn(std::span<const uint8_t> bytes, bool& own, size_t maxPictures) {
    own = true;
    if (LooksLikeTIFF(bytes)) return DecodeTIFF(bytes, maxPictures);
    std::optional<Pixels> single;
    if (LooksLikeBMP(bytes)) {
        single = DecodeBMP(bytes);
    } else if (LooksLikeGIF(bytes)) {
        single = DecodeGIF(bytes);
    } else {
        own = false;
    }
    if (!single) return std::nullopt;
    std::vector<Pixels> pictures;
    pictures.push_back(std::move(*single));
    return pictures;
}

// TIFF pages are representations of their own.
constexpr size_t kMaxTiffPages = 256;

const char* SpaceNameOf(int colors) {
    return colors == 1 ? "NSDeviceWhiteColorSpace" : "NSDeviceRGBColorSpace";
}

// GNUstep's JPEG reader, which every road to a JPEG bitmap takes, waits for
// ever on a cut file: libjpeg-turbo's memory source reads it instead.
id InitBitmapFromJPEG(id self, SEL, id data, id* errorMessage) {
    if (errorMessage != nullptr) *errorMessage = nullptr;
    Msg<void>(self, Sel<"release">());
    // Decoded straight into the bitmap's memory.
    id bitmap = nullptr;
    const bool read = DecodeJPEGInto(BytesOf(data), [&](int64_t width, int64_t height, int colors, size_t& rowBytes) {
        bitmap = NewBitmap(width, height, colors, false, SpaceNameOf(colors));
        if (bitmap == nullptr) return static_cast<uint8_t*>(nullptr);
        rowBytes = static_cast<size_t>(Msg<NSInteger>(bitmap, Sel<"bytesPerRow">()));
        return Msg<uint8_t*>(bitmap, Sel<"bitmapData">());
    });
    if (!read && bitmap != nullptr) {
        Msg<void>(bitmap, Sel<"release">());
        return nullptr;
    }
    return bitmap;
}

IMP initFromPNG = nullptr;

// GNUstep's PNG reader gives a bitmap of 1, 2 or 4 bits a sample whose rows
// end inside a byte with the rest of that byte as its fresh memory held
// (libpng keeps those bits): the PNG written from it carried them out.
id InitBitmapFromPNG(id self, SEL cmd, id data) {
    const id bitmap = CallImp<id, id>(initFromPNG, self, cmd, data);
    ZeroRowPadding(bitmap);
    return bitmap;
}

// A GIF's bitmap carries its number of frames.
void AddFrameCount(id bitmap, std::span<const uint8_t> bytes) {
    const int frames = bitmap == nullptr ? 0 : GIFFrameCount(bytes);
    if (frames <= 0) return;
    const id key = objc::MakeString("NSImageFrameCount").Detach();
    const id count = Msg<id, NSInteger>(AsId(CachedClass<"NSNumber">()), Sel<"numberWithInteger:">(), frames);
    Msg<void, id, id>(bitmap, Sel<"setProperty:withValue:">(), key, count);
    Msg<void>(key, Sel<"release">());
}

// GNUstep's test for JPEG reads the header with that same reader.
bool BitmapIsJPEG(id, SEL, id data) { return LooksLikeJPEG(BytesOf(data)); }

id InitWithData(id self, SEL cmd, id data) {
    bool own = false;
    const std::optional<std::vector<Pixels>> pictures = DecodeOwn(BytesOf(data), own, 1);
    if (!own) return CallImp<id, id>(initWithData, self, cmd, data);
    Msg<void>(self, Sel<"release">());
    if (!pictures || pictures->empty()) return nullptr;
    const id bitmap = MakeBitmap(pictures->front(), SpaceNameOf(pictures->front().colors));
    AddFrameCount(bitmap, BytesOf(data));
    return bitmap;
}

id RepsWithData(id self, SEL cmd, id data) {
    bool own = false;
    const std::optional<std::vector<Pixels>> pictures = DecodeOwn(BytesOf(data), own, kMaxTiffPages);
    if (!own) return CallImp<id, id>(repsWithData, self, cmd, data);
    const id reps = Msg<id>(AsId(CachedClass<"NSMutableArray">()), Sel<"array">());
    for (const Pixels& pixels : pictures ? *pictures : std::vector<Pixels>()) {
        if (const id bitmap = MakeBitmap(pixels, SpaceNameOf(pixels.colors))) {
            AddFrameCount(bitmap, BytesOf(data));
            Msg<void, id>(reps, Sel<"addObject:">(), bitmap);
            Msg<void>(bitmap, Sel<"release">());
        }
    }
    return reps;
}

// A representation made by the class: through initWithData: above.
id RepWithData(id self, SEL, id data) {
    const id made = Msg<id, id>(Msg<id>(self, Sel<"alloc">()), Sel<"initWithData:">(), data);
    return made != nullptr ? Msg<id>(made, Sel<"autorelease">()) : nullptr;
}

bool CanInitWithData(id self, SEL cmd, id data) {
    const std::span<const uint8_t> bytes = BytesOf(data);
    bool own = false;
    const std::optional<std::vector<Pixels>> pictures = DecodeOwn(bytes, own, 1);
    if (own) return pictures.has_value();
    return CallImp<bool, id>(canInitWithData, self, cmd, data);
}

}  // namespace

void BitmapMembers() {
    const Class bitmap = CachedClass<"NSBitmapImageRep">();
    if (bitmap == nullptr || !FirstToComplete(bitmap, "hostbindBitmapCompletions")) return;
    const Class meta = object_getClass(AsId(bitmap));
    const Class repMeta = object_getClass(AsId(CachedClass<"NSImageRep">()));
    objc::AddMethod<&BitmapColorSpace>(bitmap, Sel<"colorSpace">());
    objc::AddMethod<&RetagWithColorSpace>(bitmap, Sel<"bitmapImageRepByRetaggingWithColorSpace:">());
    objc::AddMethod<&ConvertToColorSpace>(bitmap, Sel<"bitmapImageRepByConvertingToColorSpace:renderingIntent:">());
    objc::AddMethod<&InitWithCIImage>(bitmap, Sel<"initWithCIImage:">());
    objc::AddMethod<&RepClassForType>(repMeta, Sel<"imageRepClassForType:">());
    objc::AddMethod<&RepImageTypes>(repMeta, Sel<"imageTypes">());
    objc::AddMethod<&RepUnfilteredTypes>(repMeta, Sel<"imageUnfilteredTypes">());
    bitmapDealloc = ReplaceUnguarded<&BitmapDealloc>(bitmap, Sel<"dealloc">());
    canBeCompressed = ReplaceUnguarded<&CanBeCompressedUsing>(bitmap, Sel<"canBeCompressedUsing:">());
    representationUsingType =
        ReplaceUnguarded<&RepresentationUsingType>(bitmap, Sel<"representationUsingType:properties:">());
    initWithPlanes = ReplaceUnguarded<&InitWithPlanes>(
        bitmap, Sel<"initWithBitmapDataPlanes:pixelsWide:pixelsHigh:bitsPerSample:samplesPerPixel:hasAlpha:isPlanar:"
                    "colorSpaceName:bytesPerRow:bitsPerPixel:">());
    initWithPlanesFormat = ReplaceUnguarded<&InitWithPlanesFormat>(
        bitmap, Sel<"initWithBitmapDataPlanes:pixelsWide:pixelsHigh:bitsPerSample:samplesPerPixel:hasAlpha:isPlanar:"
                    "colorSpaceName:bitmapFormat:bytesPerRow:bitsPerPixel:">());
    ReplaceUnguarded<&InitBitmapFromJPEG>(bitmap, Sel<"_initBitmapFromJPEG:errorMessage:">());
    ReplaceUnguarded<&BitmapIsJPEG>(meta, Sel<"_bitmapIsJPEG:">());
    initFromPNG = ReplaceUnguarded<&InitBitmapFromPNG>(bitmap, Sel<"_initBitmapFromPNG:">());
    // GNUstep's ImageMagick representation aborts the process on cut files;
    // BMP, its one format of note that bitmaps did not read, is read above.
    if (const Class magick = objc::ClassNamed("GSImageMagickImageRep")) {
        Msg<void, Class>(AsId(CachedClass<"NSImageRep">()), Sel<"unregisterImageRepClass:">(), magick);
    }
    initWithData = ReplaceUnguarded<&InitWithData>(bitmap, Sel<"initWithData:">());
    repsWithData = ReplaceUnguarded<&RepsWithData>(meta, Sel<"imageRepsWithData:">());
    ReplaceUnguarded<&RepWithData>(meta, Sel<"imageRepWithData:">());
    canInitWithData = ReplaceUnguarded<&CanInitWithData>(meta, Sel<"canInitWithData:">());
}

}  // namespace platform::gnustep::gui::completions
