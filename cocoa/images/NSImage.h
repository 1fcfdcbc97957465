// Wrapper of AppKit's images, with the named system images.
//
// Every instance member raises NilObjectException on Nil. Object results are
// new wrappers that retain their object (Nil for nil) unless a member says
// otherwise; Nil arguments and wrappers of nil are sent as nil.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/system/FolderItem.h"

namespace framework {
class Picture;
}
namespace CoreGraphics {
class CGImage;
}

namespace Cocoa {

class NSColor;
class NSData;
class NSDictionary;
class NSGraphicsContext;
class NSImageRep;
class NSPasteboard;
class NSURL;

class NSImage : public NSObject {
public:
    // The platform's compositing operations and cache modes, unchanged.
    using NSComposite = int64_t;
    using NSCacheMode = int64_t;
#include "cocoa/images/CompositingOperations.inc"
    static constexpr NSCacheMode NSImageCacheDefault = 0, NSImageCacheAlways = 1, NSImageCacheBySize = 2,
                                 NSImageCacheNever = 3;

    using NSObject::NSObject;
    // "alloc" and an initialiser, adopted; a source that holds no image
    // leaves a wrapper of nil. An absent argument raises NilObjectException
    // "NSImage.Constructor: <kind> argument cannot be nil." before anything
    // is made.
    explicit NSImage(const NSSize& size);
    explicit NSImage(const framework::Ref<framework::FolderItem>& file);
    explicit NSImage(const framework::Ref<NSData>& data);
    explicit NSImage(const framework::Ref<NSPasteboard>& pasteboard);
    explicit NSImage(const framework::Ref<NSURL>& url);
    // There are no icon references here: the platform answers nil.
    explicit NSImage(uintptr_t iconRef);
    // "initWithCGImage:size:"; a size of (0, 0) takes the image's pixel size.
    NSImage(const framework::Ref<CoreGraphics::CGImage>& image, const NSSize& size);
    // The picture's pixels at their size. A Nil picture raises
    // NilObjectException "NSImage.Constructor: Picture argument cannot be
    // nil.".
    explicit NSImage(const framework::Ref<framework::Picture>& picture);
    static framework::Ref<NSImage> CreateWithPicture(const framework::Ref<framework::Picture>& picture);
    // Nil (no exception) when the picture gives no image.
    static framework::Ref<NSImage> CreateFromPicture(const framework::Ref<framework::Picture>& picture);
    // The platform may adjust the rectangle; the answer is retained (Nil
    // for nil).
    virtual framework::Ref<CoreGraphics::CGImage> CGImageForProposedRect(
        NSRect& rect, const framework::Ref<NSGraphicsContext>& context, const framework::Ref<NSDictionary>& hints);
    // The image at its size, an edge above 0 replacing the image's own.
    virtual framework::Ref<CoreGraphics::CGImage> MakeCGImage(double width, double height);
    // A picture of the image at its own size; Nil when AppKit gives no image.
    virtual framework::Ref<framework::Picture> MakePicture();
    // The conversion to a picture: MakePicture.
    framework::Ref<framework::Picture> Operator_ConvertPicture() { return MakePicture(); }
    // That picture as a variant (an empty variant when there is none). The
    // conversion from a picture is the constructor from a Picture.
    framework::Variant VariantValue() override;

    // An owned copy: a wrapper (of nil for a nil answer), never Nil.
    virtual framework::Ref<NSImage> Copy();

    virtual framework::Ref<NSData> TIFFRepresentation();
    // The factor crosses as a single-precision number.
    virtual framework::Ref<NSData> TIFFRepresentation(uint64_t compression, double factor);

    virtual void Draw(const NSPoint& point, NSComposite operation, double fraction);
    virtual void Draw(const NSPoint& point, const NSRect& source, NSComposite operation, double fraction);
    // Source first, destination second.
    virtual void Draw(const NSRect& source, const NSRect& destination, NSComposite operation, double fraction,
                      bool respectFlipped, const framework::Ref<NSDictionary>& hints);
    virtual void Draw(const NSRect& source, const NSRect& destination, NSComposite operation, double fraction);
    virtual bool HitTest(const NSRect& test, const NSRect& destination, const framework::Ref<NSGraphicsContext>& context,
                         const framework::Ref<NSDictionary>& hints, bool flipped);
    virtual void LockFocus();
    // Sent only on 10.6 and later.
    virtual void LockFocusFlipped(bool flipped);
    virtual void UnlockFocus();
    virtual void Recache();
    virtual void CancelIncrementalLoad();

    virtual void AddRepresentation(const framework::Ref<NSImageRep>& rep);
    // An empty list or an absent element raises NilObjectException; nothing
    // is sent.
    virtual void AddRepresentations(const std::vector<framework::Ref<NSImageRep>>& reps);
    virtual void RemoveRepresentation(const framework::Ref<NSImageRep>& rep);
    virtual std::vector<framework::Ref<NSImageRep>> Representations();
    virtual framework::Ref<NSImageRep> BestRepresentation(const NSRect& rect,
                                                          const framework::Ref<NSGraphicsContext>& context,
                                                          const framework::Ref<NSDictionary>& hints);
    // An exact 0 derives that edge from the aspect ratio; a derived edge that
    // is not finite (an image with a zero edge) keeps the current one.
    virtual void SetSize(double width, double height);
    // When the longer edge exceeds a maximum above 0, both edges scale by
    // maximum / longer edge; otherwise the size is sent unchanged. A maximum
    // of 0 or less, or NaN, sends nothing after "size".
    virtual void SetMaxSize(double maximum);

    framework::String AccessibilityDescription();
    void SetAccessibilityDescription(const framework::String& text);
    NSRect AlignmentRect();
    void SetAlignmentRect(const NSRect& rect);
    framework::Ref<NSColor> BackgroundColor();
    void SetBackgroundColor(const framework::Ref<NSColor>& color);
    NSCacheMode CacheMode();
    void SetCacheMode(NSCacheMode mode);
    bool MatchesOnMultipleResolution();
    void SetMatchesOnMultipleResolution(bool matches);
    framework::String Name();
    void SetName(const framework::String& name);
    bool PrefersColorMatch();
    void SetPrefersColorMatch(bool prefers);
    NSSize Size();
    void SetSize(const NSSize& size);
    bool Template();
    void SetTemplate(bool isTemplate);
    bool UsesEPSOnResolutionMismatch();
    void SetUsesEPSOnResolutionMismatch(bool uses);
    bool Valid();

    static bool CanInitWithPasteboard(const framework::Ref<NSPasteboard>& pasteboard);
    // Never Nil: empty for a nil answer.
    static std::vector<framework::String> ImageFileTypes();
    static std::vector<framework::String> ImageTypes();
    static std::vector<framework::String> ImageUnfilteredFileTypes();
    static std::vector<framework::String> ImageUnfilteredPasteboardTypes();
    static std::vector<framework::String> ImageUnfilteredTypes();
    static std::vector<framework::String> PasteboardTypes();

    // Asks the platform each time, then, for the platform's system image
    // names that GNUstep lacks, the icon theme (each such image made once);
    // Nil when neither has an image of that name.
    static framework::Ref<NSImage> LoadByName(const framework::String& name);
    // LoadByName of the text of the exported constant of that symbol name.
    static framework::Ref<NSImage> LoadByNameWithSymbolResolution(const framework::String& symbolName);

    // Named images: each name constant is the text of the exported constant
    // of its own name ("" when none exports it); each image is LoadByName of
    // that text.
#define HOSTBIND_NAMED_IMAGE(N)                    \
    static framework::String NSImageName##N();     \
    static framework::Ref<NSImage> N();
#include "cocoa/images/NamedImages.inc"
#undef HOSTBIND_NAMED_IMAGE
    static framework::String NSImageHintCTM();
    static framework::String NSImageHintInterpolation();

private:
    static Class ClassRef();
};

}  // namespace Cocoa
