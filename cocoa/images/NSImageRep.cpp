/*
 * Turns calls on the image representation wrappers into Objective-C messages to AppKit's classes
 * and objects, and turns the answers into wrappers, strings and vectors. A call unwraps its
 * arguments into bare ids held by locals, sends the message with a C signature spelled out as a
 * template argument, and wraps an object answer while it is still alive. The class-level calls are
 * templates over the wrapper W and take their receiver from W::ClassOf(), so one definition serves
 * both wrapper classes. Constructors adopt a freshly initialised object, while factories and
 * getters retain what they are given. Calls that depend on the system version check it before
 * sending and otherwise answer Nil or leave a wrapper of nil.
 */
#include "cocoa/images/NSImageRep.h"

#include <algorithm>
#include <array>
#include <string>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/images/ImageArrays.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/workspace/NSPasteboard.h"
#include "coregraphics/CGImage.h"
#include "corefoundation/FrameworkLoading.h"
#include "framework/core/Immortal.h"

namespace Cocoa {

using framework::MemoryBlock;
using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

// --- The class-level families ---

template <class W>
bool ImageRepFamily<W>::CanInitWithData(const Ref<NSData>& data) {
    // The id is taken out before the pool block starts; the caller's Ref keeps the wrapper alive
    // until the answer is back. The answer is a plain bool, so nothing has to be kept past the
    // pool.
    const ::id object = Optional(data);
    return platform::objc::WithPoolIfNone(
        [&] { return Send<bool(::id)>(W::ClassOf(), Sel<"canInitWithData:">(), object); });
}

template <class W>
bool ImageRepFamily<W>::CanInitWithPasteboard(const Ref<NSPasteboard>& pasteboard) {
    const ::id object = Optional(pasteboard);
    return platform::objc::WithPoolIfNone(
        [&] { return Send<bool(::id)>(W::ClassOf(), Sel<"canInitWithPasteboard:">(), object); });
}

template <class W>
Class ImageRepFamily<W>::ClassForData(const Ref<NSData>& data) {
    const ::id object = Optional(data);
    // The answer is a class pointer. Classes are not reference counted the way instances are, so
    // it can leave the pool block without a retain.
    return platform::objc::WithPoolIfNone(
        [&] { return Send<Class(::id)>(W::ClassOf(), Sel<"imageRepClassForData:">(), object); });
}

namespace {

// Shared body of the three lookups by type text. The selector is the template parameter S, fixed
// at compile time, so the callers differ in one string literal.
template <platform::objc::Name S>
Class ClassForText(Class cls, const String& type) {
    // Held in a named local because Get() lends out the string object, which has to exist until
    // the message has returned.
    const auto text = Text(type);
    return platform::objc::WithPoolIfNone([&] { return Send<Class(::id)>(cls, Sel<S>(), text.Get()); });
}

}  // namespace

template <class W>
Class ImageRepFamily<W>::ClassForFileType(const String& type) {
    return ClassForText<"imageRepClassForFileType:">(W::ClassOf(), type);
}

template <class W>
Class ImageRepFamily<W>::ClassForPasteboardType(const String& type) {
    return ClassForText<"imageRepClassForPasteboardType:">(W::ClassOf(), type);
}

template <class W>
Class ImageRepFamily<W>::ClassForType(const String& type) {
    return ClassForText<"imageRepClassForType:">(W::ClassOf(), type);
}

template <class W>
Ref<W> ImageRepFamily<W>::CreateWithFile(const Ref<framework::FolderItem>& file) {
    // Checked before PathOf, which is therefore reached with a file in hand; the list version
    // below does the same and returns an empty vector.
    if (file.IsNil()) return Ref<W>();
    const auto path = PathOf(file);
    return SendRetained<W, ::id(::id)>(W::ClassOf(), Sel<"imageRepWithContentsOfFile:">(), path.Get());
}

template <class W>
Ref<W> ImageRepFamily<W>::CreateWithPasteboard(const Ref<NSPasteboard>& pasteboard) {
    const ::id object = Optional(pasteboard);
    return SendRetained<W, ::id(::id)>(W::ClassOf(), Sel<"imageRepWithPasteboard:">(), object);
}

template <class W>
Ref<W> ImageRepFamily<W>::CreateWithURL(const Ref<NSURL>& url) {
    const ::id object = Optional(url);
    return SendRetained<W, ::id(::id)>(W::ClassOf(), Sel<"imageRepWithContentsOfURL:">(), object);
}

namespace {

// Sends the class message S, which answers an array, and wraps the elements as W. Both steps share
// one pool block: the array is not owned here, so with a pool made for this call it could be gone
// once the block ends. Wrapping outside the block would then read freed objects.
template <class W, platform::objc::Name S>
std::vector<Ref<W>> WrapAnswer(::id argument) {
    return platform::objc::WithPoolIfNone(
        [&] { return images::WrapAll<W>(Send<::id(::id)>(W::ClassOf(), Sel<S>(), argument)); });
}

}  // namespace

template <class W>
std::vector<Ref<W>> ImageRepFamily<W>::CreatesWithFile(const Ref<framework::FolderItem>& file) {
    if (file.IsNil()) return {};
    // The path object must outlive the WrapAnswer call, which receives a bare id and retains
    // nothing for its caller.
    const auto path = PathOf(file);
    return WrapAnswer<W, "imageRepsWithContentsOfFile:">(path.Get());
}

template <class W>
std::vector<Ref<W>> ImageRepFamily<W>::CreatesWithPasteboard(const Ref<NSPasteboard>& pasteboard) {
    return WrapAnswer<W, "imageRepsWithPasteboard:">(Optional(pasteboard));
}

template <class W>
std::vector<Ref<W>> ImageRepFamily<W>::CreatesWithURL(const Ref<NSURL>& url) {
    return WrapAnswer<W, "imageRepsWithContentsOfURL:">(Optional(url));
}

template <class W>
std::vector<String> ImageRepFamily<W>::ImageFileTypes() {
    // This and the five lists below differ in the selector alone; the receiver W::ClassOf()
    // decides whether the general class or the bitmap class is asked.
    return images::StringList(W::ClassOf(), Sel<"imageFileTypes">());
}
template <class W>
std::vector<String> ImageRepFamily<W>::ImagePasteboardTypes() {
    return images::StringList(W::ClassOf(), Sel<"imagePasteboardTypes">());
}
template <class W>
std::vector<String> ImageRepFamily<W>::ImageTypes() {
    return images::StringList(W::ClassOf(), Sel<"imageTypes">());
}
template <class W>
std::vector<String> ImageRepFamily<W>::ImageUnfilteredFileTypes() {
    return images::StringList(W::ClassOf(), Sel<"imageUnfilteredFileTypes">());
}
template <class W>
std::vector<String> ImageRepFamily<W>::ImageUnfilteredPasteboardTypes() {
    return images::StringList(W::ClassOf(), Sel<"imageUnfilteredPasteboardTypes">());
}
template <class W>
std::vector<String> ImageRepFamily<W>::ImageUnfilteredTypes() {
    return images::StringList(W::ClassOf(), Sel<"imageUnfilteredTypes">());
}

template <class W>
std::vector<Class> ImageRepFamily<W>::RegisteredImageRepClasses() {
    return platform::objc::WithPoolIfNone([&] {
        std::vector<Class> classes;
        // The elements are classes stored in an array as plain objects, so AsClass turns them back
        // into Class pointers. The vector is filled and returned inside the pool block because the
        // array itself is borrowed.
        for (::id element :
             elements::AllObjectsOf(Send<::id>(W::ClassOf(), Sel<"registeredImageRepClasses">()))) {
            classes.push_back(platform::objc::AsClass(element));
            framework::YieldToNextThread();
        }
        return classes;
    });
}

template <class W>
void ImageRepFamily<W>::RegisterImageRepClass(Class cls) {
    // Takes the raw class pointer, in the same form that RegisteredImageRepClasses and the
    // ClassFor lookups give out, so their results can be passed straight in.
    SendInPool<void(Class)>(W::ClassOf(), Sel<"registerImageRepClass:">(), cls);
}

template <class W>
void ImageRepFamily<W>::UnregisterImageRepClass(Class cls) {
    SendInPool<void(Class)>(W::ClassOf(), Sel<"unregisterImageRepClass:">(), cls);
}

// The member definitions live in this source file, so other files can link against these two
// instantiations and no others; a further wrapper class needs its own line. They must stay below
// the definitions, because an explicit instantiation covers the members defined up to that point.
template class ImageRepFamily<NSImageRep>;
template class ImageRepFamily<NSBitmapImageRep>;

// --- NSImageRep ---

Class NSImageRep::ClassOf() {
    // Looked up on the first call and kept for the life of the process, a nil answer included.
    // Initialisation of a local static is thread-safe in C++.
    static const Class cls = NSClassFromString("NSImageRep");
    return cls;
}

// The template argument is the signature of the message: a bare result type means no arguments,
// and the two overloads below add the structure they pass by value.
void NSImageRep::Draw() { SendInPool<bool>(id(), Sel<"draw">()); }
void NSImageRep::Draw(const NSPoint& point) { SendInPool<bool(NSPoint)>(id(), Sel<"drawAtPoint:">(), point); }
void NSImageRep::Draw(const NSRect& rect) { SendInPool<bool(NSRect)>(id(), Sel<"drawInRect:">(), rect); }

void NSImageRep::Draw(const NSRect& source, const NSRect& destination, int64_t operation, double fraction,
                      bool respectFlipped, const Ref<NSDictionary>& hints) {
    // The two rectangles swap places on the way out: destination fills drawInRect: and source
    // fills fromRect:. Both are NSRect, so the compiler would not notice a mix-up. A negative
    // operation would wrap to a huge unsigned number in the cast.
    const ::id hintsObject = Optional(hints);
    SendInPool<bool(NSRect, NSRect, NSUInteger, double, bool, ::id)>(
        id(), Sel<"drawInRect:fromRect:operation:fraction:respectFlipped:hints:">(), destination, source,
        static_cast<NSUInteger>(operation), fraction, respectFlipped, hintsObject);
}

// The getters with number, flag or structure answers use a plain Send, as there is no object to
// keep; the setters go through SendInPool.
int64_t NSImageRep::BitsPerSample() { return Send<NSInteger>(id(), Sel<"bitsPerSample">()); }
void NSImageRep::SetBitsPerSample(int64_t bits) {
    SendInPool<void(NSInteger)>(id(), Sel<"setBitsPerSample:">(), bits);
}
String NSImageRep::ColorSpaceName() { return SendString<::id>(id(), Sel<"colorSpaceName">()); }
void NSImageRep::SetColorSpaceName(const String& name) {
    const auto text = Text(name);
    SendInPool<void(::id)>(id(), Sel<"setColorSpaceName:">(), text.Get());
}
bool NSImageRep::HasAlpha() { return Send<bool>(id(), Sel<"hasAlpha">()); }
// The platform names this setter setAlpha:, without the "has" of its getter, so the selector can't
// be derived from the method's name.
void NSImageRep::SetHasAlpha(bool hasAlpha) { SendInPool<void(bool)>(id(), Sel<"setAlpha:">(), hasAlpha); }
bool NSImageRep::IsOpaque() { return Send<bool>(id(), Sel<"isOpaque">()); }
void NSImageRep::SetIsOpaque(bool opaque) { SendInPool<void(bool)>(id(), Sel<"setOpaque:">(), opaque); }
int64_t NSImageRep::PixelsHigh() { return Send<NSInteger>(id(), Sel<"pixelsHigh">()); }
void NSImageRep::SetPixelsHigh(int64_t pixels) { SendInPool<void(NSInteger)>(id(), Sel<"setPixelsHigh:">(), pixels); }
int64_t NSImageRep::PixelsWide() { return Send<NSInteger>(id(), Sel<"pixelsWide">()); }
void NSImageRep::SetPixelsWide(int64_t pixels) { SendInPool<void(NSInteger)>(id(), Sel<"setPixelsWide:">(), pixels); }
// The size is in drawing units and independent of PixelsWide and PixelsHigh: a bitmap 200 pixels
// wide may have a width of 100.
NSSize NSImageRep::Size() { return Send<NSSize>(id(), Sel<"size">()); }
void NSImageRep::SetSize(const NSSize& size) { SendInPool<void(NSSize)>(id(), Sel<"setSize:">(), size); }

// --- NSBitmapImageRep ---

Class NSBitmapImageRep::ClassOf() {
    // Hides the base class's ClassOf. The family templates instantiated for the bitmap wrapper
    // find this one through W::ClassOf(), which is what directs their messages to the bitmap
    // class.
    static const Class cls = NSClassFromString("NSBitmapImageRep");
    return cls;
}

namespace {

Class BitmapClass() { return NSBitmapImageRep::ClassOf(); }

using PlanesInit = ::id(unsigned char**, NSInteger, NSInteger, NSInteger, NSInteger, bool, bool, ::id, NSInteger,
                        NSInteger);
// NSBitmapFormat is an enumeration: four bytes.
using PlanesFormatInit = ::id(unsigned char**, NSInteger, NSInteger, NSInteger, NSInteger, bool, bool, ::id,
                              uint32_t, NSInteger, NSInteger);

// Reads the block's bytes as an array of plane pointers, so the block holds addresses, not pixels.
// It runs as an argument of NewObject, which means a Nil block throws before NewObject is entered
// and no half-made object is left behind.
unsigned char** PlanesOf(const Ref<MemoryBlock>& planes) {
    if (planes.IsNil()) throw framework::NilObjectException("NSBitmapImageRep: the planes block is Nil");
    return reinterpret_cast<unsigned char**>(planes->Data());
}

}  // namespace

// The final true, here and in the constructors below, hands over the reference that alloc and init
// produced. Passing false would add a retain that nothing balances, and the object would leak.
NSBitmapImageRep::NSBitmapImageRep()
    : NSImageRep(NewObject<::id>(BitmapClass(), Sel<"initForIncrementalLoad">()), true) {}

// The arguments must follow the selector's parts one for one, as the call goes through the
// PlanesInit signature. The temporary made by Text lasts until the whole initialiser is done, so
// the name is valid during the message. The pixel memory behind the planes stays the caller's and
// must outlive the bitmap's use of it.
NSBitmapImageRep::NSBitmapImageRep(const Ref<MemoryBlock>& planes, int64_t pixelsWide, int64_t pixelsHigh,
                                   int64_t bitsPerSample, int64_t samplesPerPixel, bool hasAlpha, bool isPlanar,
                                   const String& colorSpaceName, int64_t bytesPerRow, int64_t bitsPerPixel)
    : NSImageRep(NewObject<PlanesInit>(
                     BitmapClass(),
                     Sel<"initWithBitmapDataPlanes:pixelsWide:pixelsHigh:bitsPerSample:samplesPerPixel:hasAlpha:"
                         "isPlanar:colorSpaceName:bytesPerRow:bitsPerPixel:">(),
                     PlanesOf(planes), pixelsWide, pixelsHigh, bitsPerSample, samplesPerPixel, hasAlpha, isPlanar,
                     Text(colorSpaceName).Get(), bytesPerRow, bitsPerPixel),
                 true) {}

// Differs from the constructor above by bitmapFormat, which sits between the colour space name and
// the row size. It needs its own signature, since one argument of the wrong width or place would
// shift how the platform reads the rest.
NSBitmapImageRep::NSBitmapImageRep(const Ref<MemoryBlock>& planes, int64_t pixelsWide, int64_t pixelsHigh,
                                   int64_t bitsPerSample, int64_t samplesPerPixel, bool hasAlpha, bool isPlanar,
                                   const String& colorSpaceName, uint32_t bitmapFormat, int64_t bytesPerRow,
                                   int64_t bitsPerPixel)
    : NSImageRep(NewObject<PlanesFormatInit>(
                     BitmapClass(),
                     Sel<"initWithBitmapDataPlanes:pixelsWide:pixelsHigh:bitsPerSample:samplesPerPixel:hasAlpha:"
                         "isPlanar:colorSpaceName:bitmapFormat:bytesPerRow:bitsPerPixel:">(),
                     PlanesOf(planes), pixelsWide, pixelsHigh, bitsPerSample, samplesPerPixel, hasAlpha, isPlanar,
                     Text(colorSpaceName).Get(), bitmapFormat, bytesPerRow, bitsPerPixel),
                 true) {}

// Below the version gate no object is allocated and the base receives nil. Above it, the IsNil
// test keeps a Nil Ref from being dereferenced; a wrapper that holds null passes that null on
// through Reference().
NSBitmapImageRep::NSBitmapImageRep(const Ref<CoreGraphics::CGImage>& image)
    : NSImageRep(Carbon::IsLeopard() ? NewObject<::id(void*)>(BitmapClass(), Sel<"initWithCGImage:">(),
                                                              image.IsNil() ? nullptr : image->Reference())
                                     : nullptr,
                 true) {}

NSBitmapImageRep::NSBitmapImageRep(const Ref<CIImage>& image)
    : NSImageRep(Carbon::IsLeopard()
                     ? NewObject<::id(::id)>(BitmapClass(), Sel<"initWithCIImage:">(), Optional(image))
                     : nullptr,
                 true) {}

// Copies pixels from the view that currently has the drawing focus, in that view's coordinates, so
// a view must be focused before this is called.
NSBitmapImageRep::NSBitmapImageRep(const NSRect& focusedViewRect)
    : NSImageRep(NewObject<::id(NSRect)>(BitmapClass(), Sel<"initWithFocusedViewRect:">(), focusedViewRect), true) {}

NSBitmapImageRep::NSBitmapImageRep(const Ref<NSData>& data)
    : NSImageRep(NewObject<::id(::id)>(BitmapClass(), Sel<"initWithData:">(), Optional(data)), true) {}

Ref<NSBitmapImageRep> NSBitmapImageRep::CreateWithData(const Ref<NSData>& data) {
    // Unlike the constructor from data, which leaves a wrapper of nil when the platform refuses
    // the bytes, this factory answers a Nil Ref. Callers test the Ref here and the wrapped id
    // there.
    const ::id object = Optional(data);
    return SendRetained<NSBitmapImageRep, ::id(::id)>(BitmapClass(), Sel<"imageRepWithData:">(), object);
}

std::vector<Ref<NSBitmapImageRep>> NSBitmapImageRep::CreatesWithData(const Ref<NSData>& data) {
    return WrapAnswer<NSBitmapImageRep, "imageRepsWithData:">(Optional(data));
}

namespace {

// Separates "no memory" from a view: a null address becomes Nil instead of a block at address
// zero. The view doesn't own the memory, so it must not be used after the bitmap has let go of its
// pixels.
Ref<MemoryBlock> View(void* address) {
    return address == nullptr ? Ref<MemoryBlock>() : MemoryBlock::FromPtr(address);
}

}  // namespace

Ref<MemoryBlock> NSBitmapImageRep::BitmapData() { return View(Send<unsigned char*>(id(), Sel<"bitmapData">())); }

Ref<MemoryBlock> NSBitmapImageRep::BitmapDataPlanes() {
    // The platform writes five pointers whatever the number of planes, so a shorter array would be
    // overrun. Slots start as null, which makes View answer Nil if nothing is filled in. The
    // result is a view of the first plane's memory, not of the pointer list.
    std::array<unsigned char*, 5> planes{};
    Send<void(unsigned char**)>(id(), Sel<"getBitmapDataPlanes:">(), planes.data());
    return View(planes[0]);
}

bool NSBitmapImageRep::CanBeCompressed(NSTIFFCompression compression) {
    // The wrapper's compression type has eight bytes and the platform's four, hence the cast; the
    // constants in the class, up to 32865, fit.
    return Send<bool(uint32_t)>(id(), Sel<"canBeCompressedUsing:">(), static_cast<uint32_t>(compression));
}

Ref<CoreGraphics::CGImage> NSBitmapImageRep::CGImageValue() {
    if (!Carbon::IsLeopard()) return nullptr;
    // The return type is written out because the lambda returns both nullptr and a Ref, which
    // deduction would reject. The image is borrowed from the bitmap, so the wrapper is made with
    // false, which retains it, and this happens before the pool block ends.
    return platform::objc::WithPoolIfNone([&]() -> Ref<CoreGraphics::CGImage> {
        void* const image = Send<void*>(id(), Sel<"CGImage">());
        if (image == nullptr) return nullptr;
        return framework::New<CoreGraphics::CGImage>(CoreFoundation::CFTypeRef{image}, false);
    });
}

void NSBitmapImageRep::ColorizeByMappingGray(double midPoint, const Ref<NSColor>& midPointColor,
                                             const Ref<NSColor>& shadowColor, const Ref<NSColor>& lightColor) {
    const ::id mid = Optional(midPointColor);
    const ::id shadow = Optional(shadowColor);
    const ::id light = Optional(lightColor);
    // Shadow goes to blackMapping and light to whiteMapping. With a midPoint of 0.5, grey 0
    // becomes the shadow colour, 0.5 the middle colour and 1 the light colour.
    SendInPool<void(double, ::id, ::id, ::id)>(id(), Sel<"colorizeByMappingGray:toColor:blackMapping:whiteMapping:">(),
                                               midPoint, mid, shadow, light);
}

Ref<NSBitmapImageRep> NSBitmapImageRep::ConvertToColorSpace(const Ref<NSColorspace>& space,
                                                            NSColorRenderingIntent intent) {
    // Converting computes new sample values so that the colours keep their look in the new space,
    // whereas RetagToColorSpace keeps the samples and changes the space they are read in.
    const ::id object = Optional(space);
    return SendRetained<NSBitmapImageRep, ::id(::id, NSInteger)>(
        id(), Sel<"bitmapImageRepByConvertingToColorSpace:renderingIntent:">(), object, intent);
}

Ref<NSColor> NSBitmapImageRep::GetColor(int64_t x, int64_t y) {
    return SendRetained<NSColor, ::id(NSInteger, NSInteger)>(id(), Sel<"colorAtX:y:">(), x, y);
}

void NSBitmapImageRep::GetCompression(NSTIFFCompression& compression, double& factor) {
    // GNUstep writes a 4-byte compression and a float.
    uint32_t kind = 0;
    // Locals of the platform's widths receive the values, which are then widened into the caller's
    // 8-byte variables; writing to those directly would set just half of their bytes. Starting
    // from zero gives defined results even if nothing is written.
    float value = 0;
    Send<void(uint32_t*, float*)>(id(), Sel<"getCompression:factor:">(), &kind, &value);
    compression = kind;
    factor = value;
}

Ref<MemoryBlock> NSBitmapImageRep::GetPixel(int64_t x, int64_t y) {
    // With three samples the block has 8 × 5 = 40 bytes, of which the first 24 carry the pixel;
    // with six it would have 48. Readers should count samples with SamplesPerPixel, not by the
    // block's size.
    const int64_t samples = SamplesPerPixel();
    // At least five samples: the most a pixel of the platform has.
    auto block = framework::New<MemoryBlock>(8 * std::max<int64_t>(samples, 5));
    Send<void(NSUInteger*, NSInteger, NSInteger)>(id(), Sel<"getPixel:atX:y:">(),
                                                 reinterpret_cast<NSUInteger*>(block->Data()), x, y);
    return block;
}

Ref<NSObject> NSBitmapImageRep::GetProperty(const String& key) {
    const auto text = Text(key);
    return SendRetained<NSObject, ::id(::id)>(id(), Sel<"valueForProperty:">(), text.Get());
}

NSBitmapImageRep::NSImageRepLoadStatus NSBitmapImageRep::IncrementalLoad(const Ref<NSData>& data, bool complete) {
    // Meant for an object made by the constructor without arguments. The negative answers are the
    // load status constants of the class; `complete` tells the platform that no more data will
    // follow.
    const ::id object = Optional(data);
    return platform::objc::WithPoolIfNone([&] {
        return Send<NSInteger(::id, bool)>(id(), Sel<"incrementalLoadFromData:complete:">(), object, complete);
    });
}

Ref<NSData> NSBitmapImageRep::Representation(NSBitmapImageFileType type, const Ref<NSDictionary>& properties) {
    // The overload with an array of representations asks the class instead of this object. Both
    // take the dictionary keyed by the NSImage property names defined at the end.
    const ::id object = Optional(properties);
    return SendRetained<NSData, ::id(uint32_t, ::id)>(id(), Sel<"representationUsingType:properties:">(), type,
                                                      object);
}

Ref<NSBitmapImageRep> NSBitmapImageRep::RetagToColorSpace(const Ref<NSColorspace>& space) {
    const ::id object = Optional(space);
    // Without the required system version the method answers Nil and the selector, which would be
    // unknown there, is not sent.
    if (!Carbon::IsSnowLeopard()) return Ref<NSBitmapImageRep>();
    return SendRetained<NSBitmapImageRep, ::id(::id)>(id(), Sel<"bitmapImageRepByRetaggingWithColorSpace:">(),
                                                      object);
}

void NSBitmapImageRep::SetColor(const Ref<NSColor>& color, int64_t x, int64_t y) {
    const ::id object = Optional(color);
    SendInPool<void(::id, NSInteger, NSInteger)>(id(), Sel<"setColor:atX:y:">(), object, x, y);
}

void NSBitmapImageRep::SetCompression(NSTIFFCompression compression, double factor) {
    // The factor must go out as a float: a double passed where the platform reads a float would
    // arrive as a different number.
    Send<void(uint32_t, float)>(id(), Sel<"setCompression:factor:">(), static_cast<uint32_t>(compression),
                                static_cast<float>(factor));
}

void NSBitmapImageRep::SetPixel(const Ref<MemoryBlock>& samples, int64_t x, int64_t y) {
    if (samples.IsNil()) return;
    // A view made from a bare address has no size to compare, so for such a block it is up to the
    // caller to provide enough samples.
    if (samples->HasSize()) {
        // Four samples need 32 bytes: a block of 24 throws and one of 32 passes. A block from
        // GetPixel on the same bitmap holds at least five samples' worth and at least what is
        // needed here, so reading a pixel and writing it back passes.
        const int64_t needed = 8 * SamplesPerPixel();
        if (samples->Size() < needed) {
            throw framework::OutOfBoundsException("SetPixel needs " + std::to_string(needed) + " bytes of samples, the block holds " +
                                                  std::to_string(samples->Size()) + ".");
        }
    }
    Send<void(NSUInteger*, NSInteger, NSInteger)>(id(), Sel<"setPixel:atX:y:">(),
                                                 reinterpret_cast<NSUInteger*>(samples->Data()), x, y);
}

void NSBitmapImageRep::SetProperty(const String& key, const Ref<NSObject>& value) {
    // Key and value are both unwrapped before the send, and the local `text` keeps the key's
    // string object in place until it is over.
    const auto text = Text(key);
    const ::id object = Optional(value);
    SendInPool<void(::id, ::id)>(id(), Sel<"setProperty:withValue:">(), text.Get(), object);
}

Ref<NSData> NSBitmapImageRep::TIFFRepresentation() {
    // Uses the compression stored in the bitmap, as set by SetCompression; the overload below
    // names one for this call alone.
    return SendRetained<NSData, ::id>(id(), Sel<"TIFFRepresentation">());
}

Ref<NSData> NSBitmapImageRep::TIFFRepresentation(NSTIFFCompression compression, double factor) {
    return SendRetained<NSData, ::id(uint32_t, float)>(id(), Sel<"TIFFRepresentationUsingCompression:factor:">(),
                                                       static_cast<uint32_t>(compression),
                                                       static_cast<float>(factor));
}

// GNUstep answers a 4-byte enumeration.
uint32_t NSBitmapImageRep::BitmapFormat() { return Send<uint32_t>(id(), Sel<"bitmapFormat">()); }
int64_t NSBitmapImageRep::BitsPerPixel() { return Send<NSInteger>(id(), Sel<"bitsPerPixel">()); }
int64_t NSBitmapImageRep::BytesPerPlane() { return Send<NSInteger>(id(), Sel<"bytesPerPlane">()); }
// BitmapData's view carries no size, so its limits come from these numbers. Rows start BytesPerRow
// apart, which can exceed what the pixels need because of padding; stepping by PixelsWide would
// drift.
int64_t NSBitmapImageRep::BytesPerRow() { return Send<NSInteger>(id(), Sel<"bytesPerRow">()); }
Ref<NSColorspace> NSBitmapImageRep::ColorSpace() {
    // Same gate as RetagToColorSpace, so on older systems both answer Nil.
    if (!Carbon::IsSnowLeopard()) return Ref<NSColorspace>();
    return SendRetained<NSColorspace, ::id>(id(), Sel<"colorSpace">());
}
bool NSBitmapImageRep::IsPlanar() { return Send<bool>(id(), Sel<"isPlanar">()); }
int64_t NSBitmapImageRep::NumberOfPlanes() { return Send<NSInteger>(id(), Sel<"numberOfPlanes">()); }
// GetPixel and SetPixel size and check their sample blocks with this count.
int64_t NSBitmapImageRep::SamplesPerPixel() { return Send<NSInteger>(id(), Sel<"samplesPerPixel">()); }

Ref<NSData> NSBitmapImageRep::Representation(const Ref<NSArray>& reps, NSBitmapImageFileType type,
                                             const Ref<NSDictionary>& properties) {
    // Sent to the class, since the result is built from the representations in the array and no
    // single bitmap is the receiver.
    const ::id array = Optional(reps);
    const ::id object = Optional(properties);
    return SendRetained<NSData, ::id(::id, uint32_t, ::id)>(
        BitmapClass(), Sel<"representationOfImageRepsInArray:usingType:properties:">(), array, type, object);
}

String NSBitmapImageRep::TIFFCompressionTypeLocalizedName(NSTIFFCompression compression) {
    return SendString<::id(uint32_t)>(BitmapClass(), Sel<"localizedNameForTIFFCompressionType:">(),
                                      static_cast<uint32_t>(compression));
}

std::vector<NSBitmapImageRep::NSTIFFCompression> NSBitmapImageRep::TIFFCompressionTypes() {
    // The platform points `list` at memory of its own, which is copied from and not freed here.
    // Starting with null and 0 means that an answer that fills in neither gives an empty vector.
    const uint32_t* list = nullptr;
    NSInteger count = 0;
    Send<void(const uint32_t**, NSInteger*)>(BitmapClass(), Sel<"getTIFFCompressionTypes:count:">(), &list, &count);
    std::vector<NSTIFFCompression> kinds;
    // The list holds 4-byte enumerations (GNUstep's NSTIFFCompression).
    for (NSInteger i = 0; list != nullptr && i < count; ++i) {
        // Widens a 4-byte entry to the wrapper's 8-byte type, which is why the entries are copied
        // one at a time rather than as a block of memory.
        kinds.push_back(list[i]);
        framework::YieldToNextThread();
    }
    return kinds;
}

Ref<NSData> NSBitmapImageRep::TIFFRepresentation(const Ref<NSArray>& reps) {
    const ::id array = Optional(reps);
    return SendRetained<NSData, ::id(::id)>(BitmapClass(), Sel<"TIFFRepresentationOfImageRepsInArray:">(), array);
}

Ref<NSData> NSBitmapImageRep::TIFFRepresentation(const Ref<NSArray>& reps, NSTIFFCompression compression,
                                                 double factor) {
    // The compression and factor are narrowed to the platform's widths, as in the instance
    // methods.
    const ::id array = Optional(reps);
    return SendRetained<NSData, ::id(::id, uint32_t, float)>(
        BitmapClass(), Sel<"TIFFRepresentationOfImageRepsInArray:usingCompression:factor:">(), array,
        static_cast<uint32_t>(compression), static_cast<float>(factor));
}

// Defines one key getter. N serves twice: as the method's name and, through #N, as the text by
// which the constant is looked up. The static belongs to the single getter, so a key is looked up
// on its first use and reused afterwards.
#define HOSTBIND_PROPERTY_KEY(N)                                 \
    String NSBitmapImageRep::N() {                               \
        static const framework::Immortal<String> key(StringConstant(#N)); \
        return key.Get();                                        \
    }
// A name must be spelled exactly like the platform's constant and be declared in the class as
// well. A misspelling made in both places would still compile and show up only when the key is
// first asked for.
HOSTBIND_PROPERTY_KEY(NSImageColorSyncProfileData)
HOSTBIND_PROPERTY_KEY(NSImageCompressionFactor)
HOSTBIND_PROPERTY_KEY(NSImageCompressionMethod)
HOSTBIND_PROPERTY_KEY(NSImageCurrentFrame)
HOSTBIND_PROPERTY_KEY(NSImageCurrentFrameDuration)
HOSTBIND_PROPERTY_KEY(NSImageDitherTransparency)
HOSTBIND_PROPERTY_KEY(NSImageEXIFData)
HOSTBIND_PROPERTY_KEY(NSImageFallbackBackgroundColor)
HOSTBIND_PROPERTY_KEY(NSImageFrameCount)
HOSTBIND_PROPERTY_KEY(NSImageGamma)
HOSTBIND_PROPERTY_KEY(NSImageInterlaced)
HOSTBIND_PROPERTY_KEY(NSImageLoopCount)
HOSTBIND_PROPERTY_KEY(NSImageProgressive)
HOSTBIND_PROPERTY_KEY(NSImageRGBColorTable)
#undef HOSTBIND_PROPERTY_KEY

}  // namespace Cocoa
