// Pictures: pixel images the program draws into (Graphics) and shows in
// windows (a canvas, a window backdrop).
//
// A picture is a cairo image surface in 32-bit ARGB (premultiplied, as cairo
// keeps it), not an AppKit image: drawing, loading and reading pixels back
// then work the same with or without a display, pixel for pixel, and the
// pixels are at hand for tests. Where a picture is shown, the GUI makes an
// AppKit bitmap of it once per change (PlatformImage).
//
// Coordinates are in pixels from the top-left corner, y growing downwards.
#pragma once

#include <cstdint>

#include "framework/core/Color.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "platform/objc/StrongId.h"

typedef struct _cairo_surface cairo_surface_t;

namespace framework {

class FolderItem;
class Graphics;
class MemoryBlock;

class Picture : public Object {
public:
    // The largest width and height, cairo's limit for image surfaces.
    static constexpr int64_t kMaxSide = 32767;

    // A fully transparent picture. A side below 1 or above kMaxSide raises
    // InvalidArgumentException.
    Picture(int64_t width, int64_t height);
    // The same at a pixel depth; 32 is the only depth pictures have here,
    // another raises InvalidArgumentException.
    Picture(int64_t width, int64_t height, int64_t depth);
    ~Picture() override;

    // A picture read from a PNG or JPEG file. A missing or unreadable file
    // raises IOException; a file that is no such picture, or a broken one,
    // raises UnsupportedFormatException. Nil raises NilObjectException.
    static Ref<Picture> Open(const Ref<FolderItem>& file);
    // The same from the bytes of a PNG or JPEG file, except that bytes
    // without either signature (no bytes included) give Nil: callers try
    // other readings of such bytes. A damaged picture still raises.
    static Ref<Picture> FromData(const String& bytes);
    static Ref<Picture> FromData(const Ref<MemoryBlock>& bytes);
    // The picture resource of that name (for example "Logo.png") in the
    // application bundle's Resources folder; Nil when there is no such
    // resource or it cannot be read as a picture.
    static Ref<Picture> FromApplicationResources(const String& name);

    int64_t Width() const noexcept { return width_; }
    int64_t Height() const noexcept { return height_; }

    // A new Graphics that draws into this picture (it keeps the picture alive).
    Ref<framework::Graphics> Graphics();

    // The colour of one pixel (its transparency in the alpha byte, 0 opaque);
    // a position outside the picture raises OutOfBoundsException.
    Color Pixel(int64_t x, int64_t y) const;
    void SetPixel(int64_t x, int64_t y, Color color);

    // A copy of the whole picture.
    Ref<Picture> Copy() const;

    // Writes the picture as a PNG file (replaced only once the new one is
    // complete). Failures raise IOException.
    void Save(const Ref<FolderItem>& file) const;

    // Handle kind 0: a new CoreGraphics image (the caller owns it) of a copy
    // of the pixels: 32-bit premultiplied ARGB, alpha first, little-endian,
    // device RGB, 4 × width bytes a row. nullptr for another kind, or when
    // the CoreGraphics stand-in is not there.
    static constexpr int64_t kHandleCGImage = 0;
    void* CopyOSHandle(int64_t kind) const;

    // --- for the GUI and for Graphics ---
    // The cairo surface (owned by the picture).
    cairo_surface_t* Surface() const noexcept { return surface_; }
    // Called after the surface was drawn into: the platform image is made
    // again at its next use.
    void Changed() noexcept { ++generation_; }
    // An NSImage holding an NSBitmapImageRep of the current pixels, made anew
    // after each change. Needs AppKit (the shared application).
    id PlatformImage() const;

private:
    explicit Picture(cairo_surface_t* surface);

    cairo_surface_t* surface_ = nullptr;
    int64_t width_ = 0;
    int64_t height_ = 0;
    uint64_t generation_ = 0;
    mutable uint64_t imageGeneration_ = ~uint64_t{0};
    mutable platform::objc::StrongId image_;
};

// How FromApplicationResources finds a resource's file: by default in the
// main bundle (Bundle::Main()->Resource). Tests install a look-up of their
// own; nullptr restores the default.
using ResourceLookup = Ref<FolderItem> (*)(const String& name);
void SetPictureResourceLookup(ResourceLookup lookup) noexcept;

}  // namespace framework
