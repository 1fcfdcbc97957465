/*
 * Makes AppKit image objects and turns each wrapper call into an Objective-C message to them. A
 * constructor checks its argument, runs "alloc" and an initialiser, and adopts the result; the
 * other methods unwrap their arguments, send one or more selectors and wrap what comes back. The
 * template argument of a send is the C signature of the platform's method, which the compiler
 * can't check against the selector, so types, widths and order must match by hand. The wrapper
 * adds no fields of its own: size, name and the rest are read from the platform object each time.
 * Named images all go through LoadByName.
 */
#include "cocoa/images/NSImage.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/images/SharedApplication.h"
#include "cocoa/images/ImageArrays.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/workspace/NSPasteboard.h"
#include "corefoundation/FrameworkLoading.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

::id NewImage(SEL init, ::id argument) {
    // The class is looked up by name here because ClassRef is private to NSImage and this is a
    // free function.
    return NewObject<::id(::id)>(NSClassFromString("NSImage"), init, argument);
}

// The argument's object; NilObjectException with the constructor's message
// for an absent one, before anything is made.
template <class W>
::id Argument(const Ref<W>& wrapper, const char* kind) {
    return Present(wrapper, std::string("NSImage.Constructor: ") + kind + " argument cannot be nil.");
}

}  // namespace

Class NSImage::ClassRef() { return NSClassFromString("NSImage"); }

// The closing true makes the wrapper adopt the reference that "alloc" gave; without it that
// reference would never be balanced. The constructors below do the same.
NSImage::NSImage(const NSSize& size)
    : NSObject(NewObject<::id(NSSize)>(ClassRef(), Sel<"initWithSize:">(), size), true) {}

// The throw sits inside the conditional so that PathOf never sees a Nil file. The temporary that
// PathOf returns lives until the base class is initialised, so the pointer from Get() stays valid
// throughout the initialiser's message.
NSImage::NSImage(const Ref<framework::FolderItem>& file)
    : NSObject(NewImage(Sel<"initWithContentsOfFile:">(),
                        PathOf(file.IsNil() ? throw framework::NilObjectException(
                                                  "NSImage.Constructor: Folderitem argument cannot be nil.")
                                            : file)
                            .Get()),
               true) {}

NSImage::NSImage(const Ref<NSData>& data) : NSObject(NewImage(Sel<"initWithData:">(), Argument(data, "NSData")), true) {}

NSImage::NSImage(const Ref<NSPasteboard>& pasteboard)
    : NSObject(NewImage(Sel<"initWithPasteboard:">(), Argument(pasteboard, "NSPasteboard")), true) {}

NSImage::NSImage(const Ref<NSURL>& url)
    : NSObject(NewImage(Sel<"initWithContentsOfURL:">(), Argument(url, "NSURL")), true) {}

// The number goes to the platform as a pointer without any test, 0 included.
NSImage::NSImage(uintptr_t iconRef)
    : NSObject(NewObject<::id(void*)>(ClassRef(), Sel<"initWithIconRef:">(), reinterpret_cast<void*>(iconRef)), true) {
}

// The null argument asks for the default zone. The pool, if one was needed, closes before the
// wrapper is made; the copy survives that because it is owned, not autoreleased.
Ref<NSImage> NSImage::Copy() {
    // "copyWithZone:" hands the caller its reference: the wrapper adopts it.
    return framework::New<NSImage>(
        platform::objc::WithPoolIfNone([&] { return Send<::id(void*)>(id(), Sel<"copyWithZone:">(), nullptr); }),
        true);
}

// An image not drawn yet is drawn for its TIFF, through the display server.
Ref<NSData> NSImage::TIFFRepresentation() {
    // The object is read before the application is required, so a Nil image raises without that
    // step. LockFocus and LockFocusFlipped keep the same order.
    const ::id self = id();
    RequireSharedApplication();
    return SendRetained<NSData, ::id>(self, Sel<"TIFFRepresentation">());
}

// The compression keeps its low 32 bits, so 4294967297 would be sent as 1.
Ref<NSData> NSImage::TIFFRepresentation(uint64_t compression, double factor) {
    const ::id self = id();
    RequireSharedApplication();
    // NSTIFFCompression is a 4-byte enumeration, the factor a float.
    return SendRetained<NSData, ::id(uint32_t, float)>(self, Sel<"TIFFRepresentationUsingCompression:factor:">(),
                                                       static_cast<uint32_t>(compression),
                                                       static_cast<float>(factor));
}

// An all-zero source rectangle tells AppKit to draw the whole image. The call goes through the
// virtual overload, so a subclass that overrides the longer form also receives these draws.
void NSImage::Draw(const NSPoint& point, NSComposite operation, double fraction) {
    Draw(point, NSRect{}, operation, fraction);
}

void NSImage::Draw(const NSPoint& point, const NSRect& source, NSComposite operation, double fraction) {
    SendInPool<void(NSPoint, NSRect, NSUInteger, double)>(id(), Sel<"drawAtPoint:fromRect:operation:fraction:">(),
                                                          point, source, static_cast<NSUInteger>(operation), fraction);
}

// The two rectangles change places on the way: the caller gives the source first, but the selector
// takes the destination first ("drawInRect:", then "fromRect:"). Both have the same type, so the
// compiler would not notice if they were put back in the caller's order.
void NSImage::Draw(const NSRect& source, const NSRect& destination, NSComposite operation, double fraction,
                   bool respectFlipped, const Ref<NSDictionary>& hints) {
    const ::id hintsObject = Optional(hints);
    SendInPool<void(NSRect, NSRect, NSUInteger, double, bool, ::id)>(
        id(), Sel<"drawInRect:fromRect:operation:fraction:respectFlipped:hints:">(), destination, source,
        static_cast<NSUInteger>(operation), fraction, respectFlipped, hintsObject);
}

void NSImage::Draw(const NSRect& source, const NSRect& destination, NSComposite operation, double fraction) {
    SendInPool<void(NSRect, NSRect, NSUInteger, double)>(id(), Sel<"drawInRect:fromRect:operation:fraction:">(),
                                                         destination, source, static_cast<NSUInteger>(operation),
                                                         fraction);
}

bool NSImage::HitTest(const NSRect& test, const NSRect& destination, const Ref<NSGraphicsContext>& context,
                      const Ref<NSDictionary>& hints, bool flipped) {
    const ::id contextObject = Optional(context);
    const ::id hintsObject = Optional(hints);
    return platform::objc::WithPoolIfNone([&] {
        return Send<bool(NSRect, NSRect, ::id, ::id, bool)>(
            id(), Sel<"hitTestRect:withImageDestinationRect:context:hints:flipped:">(), test, destination,
            contextObject, hintsObject, flipped);
    });
}

// Each lock must be paired with an UnlockFocus on the same image; no count of open locks is kept
// here.
void NSImage::LockFocus() {
    const ::id self = id();
    RequireSharedApplication();
    SendInPool<void>(self, Sel<"lockFocus">());
}

void NSImage::LockFocusFlipped(bool flipped) {
    const ::id self = id();
    // On earlier systems the call ends here with no lock taken and no error raised.
    if (!Carbon::IsSnowLeopard()) return;
    RequireSharedApplication();
    SendInPool<void(bool)>(self, Sel<"lockFocusFlipped:">(), flipped);
}

void NSImage::UnlockFocus() { SendInPool<void>(id(), Sel<"unlockFocus">()); }
void NSImage::Recache() { SendInPool<void>(id(), Sel<"recache">()); }
void NSImage::CancelIncrementalLoad() { SendInPool<void>(id(), Sel<"cancelIncrementalLoad">()); }

void NSImage::AddRepresentation(const Ref<NSImageRep>& rep) {
    const ::id object = Optional(rep);
    SendInPool<void(::id)>(id(), Sel<"addRepresentation:">(), object);
}

void NSImage::AddRepresentations(const std::vector<Ref<NSImageRep>>& reps) {
    // The array takes plain NSObject references, so the list is first copied into a vector of that
    // type. The local wrapper then keeps the array alive while the message is sent.
    const Ref<NSArray> array = NSArray::CreateWithObjects(std::vector<Ref<NSObject>>(reps.begin(), reps.end()));
    if (array.IsNil()) throw framework::NilObjectException("AddRepresentations: the representations make no array");
    SendInPool<void(::id)>(id(), Sel<"addRepresentations:">(), array->id());
}

void NSImage::RemoveRepresentation(const Ref<NSImageRep>& rep) {
    const ::id object = Optional(rep);
    SendInPool<void(::id)>(id(), Sel<"removeRepresentation:">(), object);
}

std::vector<Ref<NSImageRep>> NSImage::Representations() {
    return images::SendWrapAll<NSImageRep>(id(), Sel<"representations">());
}

Ref<NSImageRep> NSImage::BestRepresentation(const NSRect& rect, const Ref<NSGraphicsContext>& context,
                                            const Ref<NSDictionary>& hints) {
    const ::id contextObject = Optional(context);
    const ::id hintsObject = Optional(hints);
    return SendRetained<NSImageRep, ::id(NSRect, ::id, ::id)>(id(), Sel<"bestRepresentationForRect:context:hints:">(),
                                                              rect, contextObject, hintsObject);
}

void NSImage::SetSize(double width, double height) {
    // With both edges 0 there is nothing to derive from, so the current size is sent again.
    if (width == 0 && height == 0) {
        SetSize(Size());
        return;
    }
    const NSSize first = Size();
    const NSSize second = Size();
    // For an image of 400 by 200 the ratio is 2: SetSize(100, 0) gives 100 by 50, and SetSize(0,
    // 100) gives 200 by 100. When both edges are given the ratio goes unused, and the image may be
    // distorted.
    const double ratio = first.width / second.height;
    NSSize size{width, height};
    if (width == 0) {
        size.width = ratio * height;
        // An image of 400 by 0 has an infinite ratio, so the derived width is infinite and 400 is
        // kept. An image of 0 by 0 gives NaN, which this test catches too.
        if (!std::isfinite(size.width)) size.width = first.width;
    } else if (height == 0) {
        size.height = width / ratio;
        // An image of width 0 has a ratio of 0, and dividing a non-zero width by it gives
        // infinity; the current height is kept.
        if (!std::isfinite(size.height)) size.height = first.height;
    }
    SetSize(size);
}

void NSImage::SetMaxSize(double maximum) {
    NSSize size = Size();
    // Written as a negated comparison so that NaN, which fails every comparison, also returns
    // here. The size has already been read, so a Nil image raises whatever the maximum is.
    if (!(maximum > 0)) return;
    const double longer = std::max(size.width, size.height);
    if (longer > maximum) {
        // An image of 400 by 200 with a maximum of 100 scales by 0.25 to 100 by 50. One of 80 by
        // 40 skips this block, so images are never enlarged.
        const double scale = maximum / longer;
        size.width *= scale;
        size.height *= scale;
    }
    SetSize(size);
}

String NSImage::AccessibilityDescription() { return SendString<::id>(id(), Sel<"accessibilityDescription">()); }
void NSImage::SetAccessibilityDescription(const String& text) {
    // The converted string is held in a local so that it outlives the message; SetName and
    // LoadByName do the same.
    const auto value = Text(text);
    SendInPool<void(::id)>(id(), Sel<"setAccessibilityDescription:">(), value.Get());
}
NSRect NSImage::AlignmentRect() { return Send<NSRect>(id(), Sel<"alignmentRect">()); }
void NSImage::SetAlignmentRect(const NSRect& rect) { SendInPool<void(NSRect)>(id(), Sel<"setAlignmentRect:">(), rect); }
Ref<NSColor> NSImage::BackgroundColor() { return SendRetained<NSColor, ::id>(id(), Sel<"backgroundColor">()); }
void NSImage::SetBackgroundColor(const Ref<NSColor>& color) {
    // The colour is unwrapped through its virtual conversion, so a class derived from NSColor can
    // supply a different object.
    const ::id object = color.IsNil() ? nullptr : color->Operator_Convert();
    SendInPool<void(::id)>(id(), Sel<"setBackgroundColor:">(), object);
}
// A 4-byte enumeration in GNUstep.
NSImage::NSCacheMode NSImage::CacheMode() { return Send<int32_t>(id(), Sel<"cacheMode">()); }
void NSImage::SetCacheMode(NSCacheMode mode) {
    // The mode is narrowed to the 4 bytes that CacheMode reads back.
    SendInPool<void(int32_t)>(id(), Sel<"setCacheMode:">(), static_cast<int32_t>(mode));
}
bool NSImage::MatchesOnMultipleResolution() { return Send<bool>(id(), Sel<"matchesOnMultipleResolution">()); }
void NSImage::SetMatchesOnMultipleResolution(bool matches) {
    SendInPool<void(bool)>(id(), Sel<"setMatchesOnMultipleResolution:">(), matches);
}
String NSImage::Name() { return SendString<::id>(id(), Sel<"name">()); }
void NSImage::SetName(const String& name) {
    const auto value = Text(name);
    // The platform answers whether it accepted the name, and refuses one that another image holds.
    // That answer is dropped, so a caller who needs to know must read Name back.
    SendInPool<bool(::id)>(id(), Sel<"setName:">(), value.Get());
}
bool NSImage::PrefersColorMatch() { return Send<bool>(id(), Sel<"prefersColorMatch">()); }
void NSImage::SetPrefersColorMatch(bool prefers) {
    SendInPool<void(bool)>(id(), Sel<"setPrefersColorMatch:">(), prefers);
}
NSSize NSImage::Size() { return Send<NSSize>(id(), Sel<"size">()); }
// Sends the edges exactly as given: a 0 here means a zero edge, whereas SetSize(width, height)
// would derive it from the aspect ratio. That overload and SetMaxSize both end here.
void NSImage::SetSize(const NSSize& size) { SendInPool<void(NSSize)>(id(), Sel<"setSize:">(), size); }
bool NSImage::Template() { return Send<bool>(id(), Sel<"isTemplate">()); }
void NSImage::SetTemplate(bool isTemplate) { SendInPool<void(bool)>(id(), Sel<"setTemplate:">(), isTemplate); }
bool NSImage::UsesEPSOnResolutionMismatch() { return Send<bool>(id(), Sel<"usesEPSOnResolutionMismatch">()); }
void NSImage::SetUsesEPSOnResolutionMismatch(bool uses) {
    SendInPool<void(bool)>(id(), Sel<"setUsesEPSOnResolutionMismatch:">(), uses);
}
bool NSImage::Valid() { return Send<bool>(id(), Sel<"isValid">()); }

// Asks the class itself, so no image is made to find out.
bool NSImage::CanInitWithPasteboard(const Ref<NSPasteboard>& pasteboard) {
    const ::id board = Optional(pasteboard);
    return platform::objc::WithPoolIfNone(
        [&] { return Send<bool(::id)>(ClassRef(), Sel<"canInitWithPasteboard:">(), board); });
}

std::vector<String> NSImage::ImageFileTypes() { return images::StringList(ClassRef(), Sel<"imageFileTypes">()); }
std::vector<String> NSImage::ImageTypes() { return images::StringList(ClassRef(), Sel<"imageTypes">()); }
std::vector<String> NSImage::ImageUnfilteredFileTypes() {
    return images::StringList(ClassRef(), Sel<"imageUnfilteredFileTypes">());
}
std::vector<String> NSImage::ImageUnfilteredPasteboardTypes() {
    return images::StringList(ClassRef(), Sel<"imageUnfilteredPasteboardTypes">());
}
std::vector<String> NSImage::ImageUnfilteredTypes() {
    return images::StringList(ClassRef(), Sel<"imageUnfilteredTypes">());
}
std::vector<String> NSImage::PasteboardTypes() {
    // The selector has an "image" prefix that the method's own name lacks.
    return images::StringList(ClassRef(), Sel<"imagePasteboardTypes">());
}

Ref<NSImage> NSImage::LoadByName(const String& name) {
    const auto text = Text(name);
    const Class cls = ClassRef();
    // A hit returns at once and the second lookup is not sent. The platform shares one image per
    // name, so a change such as SetSize shows through every wrapper of it; change a Copy instead.
    if (auto image = SendRetained<NSImage, ::id(::id)>(cls, Sel<"imageNamed:">(), text.Get())) return image;
    // The platform's system images that GNUstep does not ship come from the
    // icon theme (a name of the application's own still wins above).
    return SendRetained<NSImage, ::id(::id)>(cls, Sel<"hostbindSystemImageNamed:">(), text.Get());
}

Ref<NSImage> NSImage::LoadByNameWithSymbolResolution(const String& symbolName) {
    // The symbol's name is not itself the image's name: the text stored in the constant is what
    // gets looked up.
    return LoadByName(StringConstant(symbolName));
}

// Each entry of the included list becomes two functions. An entry Folder would give
// NSImageNameFolder(), which reads the constant of that name, and Folder(), which loads the image.
// The class declaration expands the same list, so a name added there is declared and defined
// together.
#define HOSTBIND_NAMED_IMAGE(N)                                                       \
    String NSImage::NSImageName##N() { return StringConstant("NSImageName" #N); }     \
    Ref<NSImage> NSImage::N() { return LoadByName(NSImageName##N()); }
#include "cocoa/images/NamedImages.inc"
#undef HOSTBIND_NAMED_IMAGE

// These two are keys for the hints dictionary that Draw, HitTest and BestRepresentation accept.
String NSImage::NSImageHintCTM() { return StringConstant("NSImageHintCTM"); }
String NSImage::NSImageHintInterpolation() { return StringConstant("NSImageHintInterpolation"); }

namespace {

// Initialising this constant is what runs the registration, during static initialisation. Nothing
// here reads the value, but removing it would drop the registration.
const bool kNSImageRegistered = RegisterWrapper<NSImage>("NSImage");

}  // namespace

}  // namespace Cocoa
