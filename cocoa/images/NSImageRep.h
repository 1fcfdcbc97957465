// Wrappers of AppKit's image representations and bitmap representations.
//
// The class-level families (which class reads given data, the factories
// from files, URLs, pasteboards and data, the type lists, the registry) are
// declared on both classes: the bitmap class's members send to
// NSBitmapImageRep and wrap their results in NSBitmapImageRep. Results are
// wrapped in the declared class whatever their platform class. Factories
// answer Nil (single) or an empty list for nil; an absent file answers so
// without a message.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/system/FolderItem.h"

namespace CoreGraphics {
class CGImage;
}

namespace Cocoa {

class NSColor;
class NSColorspace;
class NSData;
class NSDictionary;
class NSArray;
class NSGraphicsContext;
class NSPasteboard;
class NSURL;

// The class-level families, for the wrapper W of the platform class that
// ClassOf() gives.
template <class W>
class ImageRepFamily {
public:
    static bool CanInitWithData(const framework::Ref<NSData>& data);
    static bool CanInitWithPasteboard(const framework::Ref<NSPasteboard>& pasteboard);
    // Raw class pointers, not wrapped; nil when no class fits.
    static Class ClassForData(const framework::Ref<NSData>& data);
    static Class ClassForFileType(const framework::String& type);
    static Class ClassForPasteboardType(const framework::String& type);
    static Class ClassForType(const framework::String& type);
    static framework::Ref<W> CreateWithFile(const framework::Ref<framework::FolderItem>& file);
    static framework::Ref<W> CreateWithPasteboard(const framework::Ref<NSPasteboard>& pasteboard);
    static framework::Ref<W> CreateWithURL(const framework::Ref<NSURL>& url);
    static std::vector<framework::Ref<W>> CreatesWithFile(const framework::Ref<framework::FolderItem>& file);
    static std::vector<framework::Ref<W>> CreatesWithPasteboard(const framework::Ref<NSPasteboard>& pasteboard);
    static std::vector<framework::Ref<W>> CreatesWithURL(const framework::Ref<NSURL>& url);
    static std::vector<framework::String> ImageFileTypes();
    static std::vector<framework::String> ImagePasteboardTypes();
    static std::vector<framework::String> ImageTypes();
    static std::vector<framework::String> ImageUnfilteredFileTypes();
    static std::vector<framework::String> ImageUnfilteredPasteboardTypes();
    static std::vector<framework::String> ImageUnfilteredTypes();
    static std::vector<Class> RegisteredImageRepClasses();
    static void RegisterImageRepClass(Class cls);
    static void UnregisterImageRepClass(Class cls);
};

class NSImageRep : public NSObject, public ImageRepFamily<NSImageRep> {
public:
    using NSObject::NSObject;

    // The platform's answer (drawn or not) is dropped.
    virtual void Draw();
    virtual void Draw(const NSPoint& point);
    virtual void Draw(const NSRect& rect);
    // Source first, destination second (the reverse of the message).
    virtual void Draw(const NSRect& source, const NSRect& destination, int64_t operation, double fraction,
                      bool respectFlipped, const framework::Ref<NSDictionary>& hints);
    // The platform may adjust the rectangle; the answer is retained (Nil
    // for nil).
    virtual framework::Ref<CoreGraphics::CGImage> CGImageForProposedRect(
        NSRect& rect, const framework::Ref<NSGraphicsContext>& context, const framework::Ref<NSDictionary>& hints);

    int64_t BitsPerSample();
    void SetBitsPerSample(int64_t bits);
    framework::String ColorSpaceName();
    void SetColorSpaceName(const framework::String& name);
    bool HasAlpha();
    void SetHasAlpha(bool hasAlpha);
    bool IsOpaque();
    void SetIsOpaque(bool opaque);
    int64_t PixelsHigh();
    void SetPixelsHigh(int64_t pixels);
    int64_t PixelsWide();
    void SetPixelsWide(int64_t pixels);
    NSSize Size();
    void SetSize(const NSSize& size);

    static Class ClassOf();
};

// A Core Image image; there is no Core Image here, so nothing makes one.
class CIImage : public NSObject {
public:
    using NSObject::NSObject;
};

class NSBitmapImageRep : public NSImageRep, public ImageRepFamily<NSBitmapImageRep> {
public:
    using NSTIFFCompression = uint64_t;
    using NSBitmapImageFileType = uint32_t;
    using NSImageRepLoadStatus = int64_t;
    using NSColorRenderingIntent = int64_t;
    static constexpr NSBitmapImageFileType NSTIFFFileType = 0, NSBMPFileType = 1, NSGIFFileType = 2, NSJPEGFileType = 3,
                                           NSPNGFileType = 4, NSJPEG2000FileType = 5;
    static constexpr NSTIFFCompression NSTIFFCompressionNone = 1, NSTIFFCompressionCCITTFAX3 = 3,
                                       NSTIFFCompressionCCITTFAX4 = 4, NSTIFFCompressionLZW = 5,
                                       NSTIFFCompressionJPEG = 6, NSTIFFCompressionNEXT = 32766,
                                       NSTIFFCompressionPackBits = 32773, NSTIFFCompressionOldJPEG = 32865;
    static constexpr NSImageRepLoadStatus NSImageRepLoadStatusUnknownType = -1,
                                          NSImageRepLoadStatusReadingHeader = -2,
                                          NSImageRepLoadStatusWillNeedAllData = -3,
                                          NSImageRepLoadStatusInvalidData = -4,
                                          NSImageRepLoadStatusUnexpectedEOF = -5,
                                          NSImageRepLoadStatusCompleted = -6;

    // The family of the bitmap class hides the base's.
    using ImageRepFamily<NSBitmapImageRep>::CanInitWithData;
    using ImageRepFamily<NSBitmapImageRep>::CanInitWithPasteboard;
    using ImageRepFamily<NSBitmapImageRep>::ClassForData;
    using ImageRepFamily<NSBitmapImageRep>::ClassForFileType;
    using ImageRepFamily<NSBitmapImageRep>::ClassForPasteboardType;
    using ImageRepFamily<NSBitmapImageRep>::ClassForType;
    using ImageRepFamily<NSBitmapImageRep>::CreateWithFile;
    using ImageRepFamily<NSBitmapImageRep>::CreateWithPasteboard;
    using ImageRepFamily<NSBitmapImageRep>::CreateWithURL;
    using ImageRepFamily<NSBitmapImageRep>::CreatesWithFile;
    using ImageRepFamily<NSBitmapImageRep>::CreatesWithPasteboard;
    using ImageRepFamily<NSBitmapImageRep>::CreatesWithURL;
    using ImageRepFamily<NSBitmapImageRep>::ImageFileTypes;
    using ImageRepFamily<NSBitmapImageRep>::ImagePasteboardTypes;
    using ImageRepFamily<NSBitmapImageRep>::ImageTypes;
    using ImageRepFamily<NSBitmapImageRep>::ImageUnfilteredFileTypes;
    using ImageRepFamily<NSBitmapImageRep>::ImageUnfilteredPasteboardTypes;
    using ImageRepFamily<NSBitmapImageRep>::ImageUnfilteredTypes;
    using ImageRepFamily<NSBitmapImageRep>::RegisteredImageRepClasses;
    using ImageRepFamily<NSBitmapImageRep>::RegisterImageRepClass;
    using ImageRepFamily<NSBitmapImageRep>::UnregisterImageRepClass;

    NSBitmapImageRep(::id object, bool hasOwnership) : NSImageRep(object, hasOwnership) {}
    // "alloc" and an initialiser, adopted; nil leaves a wrapper of nil.
    // For incremental loading.
    NSBitmapImageRep();
    // `planes` holds the plane pointers (at most five); an absent block
    // raises NilObjectException. No pixel memory is copied.
    NSBitmapImageRep(const framework::Ref<framework::MemoryBlock>& planes, int64_t pixelsWide, int64_t pixelsHigh,
                     int64_t bitsPerSample, int64_t samplesPerPixel, bool hasAlpha, bool isPlanar,
                     const framework::String& colorSpaceName, int64_t bytesPerRow, int64_t bitsPerPixel);
    NSBitmapImageRep(const framework::Ref<framework::MemoryBlock>& planes, int64_t pixelsWide, int64_t pixelsHigh,
                     int64_t bitsPerSample, int64_t samplesPerPixel, bool hasAlpha, bool isPlanar,
                     const framework::String& colorSpaceName, uint32_t bitmapFormat, int64_t bytesPerRow,
                     int64_t bitsPerPixel);
    // Gated on 10.5. The image's pixels: 8-bit grey samples stay grey, any
    // other image gives premultiplied RGBA; an absent image (Nil or holding
    // nil) is sent as nil, which leaves a wrapper of nil.
    explicit NSBitmapImageRep(const framework::Ref<CoreGraphics::CGImage>& image);
    // Gated on 10.5; without Core Image the platform answers nil.
    explicit NSBitmapImageRep(const framework::Ref<CIImage>& image);
    explicit NSBitmapImageRep(const NSRect& focusedViewRect);
    explicit NSBitmapImageRep(const framework::Ref<NSData>& data);

    static framework::Ref<NSBitmapImageRep> CreateWithData(const framework::Ref<NSData>& data);
    static std::vector<framework::Ref<NSBitmapImageRep>> CreatesWithData(const framework::Ref<NSData>& data);

    // Views of the platform's pixel memory, without a size; Nil for none.
    virtual framework::Ref<framework::MemoryBlock> BitmapData();
    virtual framework::Ref<framework::MemoryBlock> BitmapDataPlanes();
    virtual bool CanBeCompressed(NSTIFFCompression compression);
    // Gated on 10.5. A CoreGraphics image of the pixels (a grey bitmap
    // gives a grey image), retained; Nil for none.
    virtual framework::Ref<CoreGraphics::CGImage> CGImageValue();
    virtual void ColorizeByMappingGray(double midPoint, const framework::Ref<NSColor>& midPointColor,
                                       const framework::Ref<NSColor>& shadowColor,
                                       const framework::Ref<NSColor>& lightColor);
    virtual framework::Ref<NSBitmapImageRep> ConvertToColorSpace(const framework::Ref<NSColorspace>& space,
                                                                 NSColorRenderingIntent intent);
    virtual framework::Ref<NSColor> GetColor(int64_t x, int64_t y);
    virtual void GetCompression(NSTIFFCompression& compression, double& factor);
    // A new block of SamplesPerPixel 8-byte samples.
    virtual framework::Ref<framework::MemoryBlock> GetPixel(int64_t x, int64_t y);
    // A plain NSObject wrapper whatever the value's class.
    virtual framework::Ref<NSObject> GetProperty(const framework::String& key);
    virtual NSImageRepLoadStatus IncrementalLoad(const framework::Ref<NSData>& data, bool complete);
    virtual framework::Ref<NSData> Representation(NSBitmapImageFileType type,
                                                  const framework::Ref<NSDictionary>& properties);
    // Gated on 10.6.
    virtual framework::Ref<NSBitmapImageRep> RetagToColorSpace(const framework::Ref<NSColorspace>& space);
    virtual void SetColor(const framework::Ref<NSColor>& color, int64_t x, int64_t y);
    virtual void SetCompression(NSTIFFCompression compression, double factor);
    // An absent block sends nothing; a block with a size below
    // SamplesPerPixel × 8 bytes raises OutOfBoundsException (nothing sent);
    // a view without a size passes.
    virtual void SetPixel(const framework::Ref<framework::MemoryBlock>& samples, int64_t x, int64_t y);
    virtual void SetProperty(const framework::String& key, const framework::Ref<NSObject>& value);
    virtual framework::Ref<NSData> TIFFRepresentation();
    virtual framework::Ref<NSData> TIFFRepresentation(NSTIFFCompression compression, double factor);

    uint32_t BitmapFormat();
    int64_t BitsPerPixel();
    int64_t BytesPerPlane();
    int64_t BytesPerRow();
    // Gated on 10.6.
    framework::Ref<NSColorspace> ColorSpace();
    bool IsPlanar();
    int64_t NumberOfPlanes();
    int64_t SamplesPerPixel();

    static framework::Ref<NSData> Representation(const framework::Ref<NSArray>& reps, NSBitmapImageFileType type,
                                                 const framework::Ref<NSDictionary>& properties);
    static framework::String TIFFCompressionTypeLocalizedName(NSTIFFCompression compression);
    static std::vector<NSTIFFCompression> TIFFCompressionTypes();
    static framework::Ref<NSData> TIFFRepresentation(const framework::Ref<NSArray>& reps);
    static framework::Ref<NSData> TIFFRepresentation(const framework::Ref<NSArray>& reps,
                                                     NSTIFFCompression compression, double factor);

    // Property keys, read once each.
    static framework::String NSImageColorSyncProfileData();
    static framework::String NSImageCompressionFactor();
    static framework::String NSImageCompressionMethod();
    static framework::String NSImageCurrentFrame();
    static framework::String NSImageCurrentFrameDuration();
    static framework::String NSImageDitherTransparency();
    static framework::String NSImageEXIFData();
    static framework::String NSImageFallbackBackgroundColor();
    static framework::String NSImageFrameCount();
    static framework::String NSImageGamma();
    static framework::String NSImageInterlaced();
    static framework::String NSImageLoopCount();
    static framework::String NSImageProgressive();
    static framework::String NSImageRGBColorTable();

    static Class ClassOf();
};

}  // namespace Cocoa
