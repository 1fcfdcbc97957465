// What gnustep-gui lacks between AppKit images and CoreGraphics images:
// NSImage's initWithCGImage:size: and CGImageForProposedRect:context:hints:
// (its best bitmap, scaled with cairo to the proposed size; an image or
// representation without a bitmap is drawn through an image's focus), the
// same for representations, bitmaps' CGImage and initWithCGImage:. The
// CoreGraphics stand-in's functions are found by name: this library links
// no CoreGraphics.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "platform/gnustep/CoreGraphicsTypes.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/BitmapPixels.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"

// gnustep-gui's shared application: nil until something makes it.
extern "C" id NSApp;

namespace platform::gnustep::gui::completions {

namespace {

using objc::AsId;
using objc::CachedClass;
using objc::NSUInteger;
using objc::NSInteger;
using objc::Sel;

// The stand-in's function with its own type (nullptr when missing).
template <class F> F *CoreGraphicsFunction(std::string_view name) {
  return FunctionIfExported<F>(name, "CoreGraphics.framework");
}

// The stand-in's references are objects (CFRetain and release work on them).
id AsObject(CGImageRef image) { return reinterpret_cast<id>(image); }

// The image's pixels as premultiplied native ARGB rows of 4 × width bytes;
// nothing for no image.
struct Argb {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint32_t> pixels;
};
std::optional<Argb> ArgbOf(CGImageRef image) {
  auto *width = CoreGraphicsFunction<size_t(CGImageRef)>("CGImageGetWidth");
  auto *height = CoreGraphicsFunction<size_t(CGImageRef)>("CGImageGetHeight");
  auto *copy = CoreGraphicsFunction<bool(CGImageRef, void *, size_t)>(
      "hostbind_cg_image_copy_argb32");
  if (image == nullptr || width == nullptr || height == nullptr ||
      copy == nullptr)
    return std::nullopt;
  Argb argb;
  argb.width = static_cast<int64_t>(width(image));
  argb.height = static_cast<int64_t>(height(image));
  if (argb.width <= 0 || argb.height <= 0)
    return std::nullopt;
  argb.pixels.resize(static_cast<size_t>(argb.width * argb.height));
  if (!copy(image, argb.pixels.data(), static_cast<size_t>(argb.width) * 4))
    return std::nullopt;
  return argb;
}

// The image's pixels, not premultiplied, with alpha; nothing for no image.
std::optional<Pixels> PixelsOf(CGImageRef image) {
  const auto argb = ArgbOf(image);
  if (!argb)
    return std::nullopt;
  Pixels pixels;
  pixels.width = argb->width;
  pixels.height = argb->height;
  pixels.alpha = true;
  pixels.samples.resize(argb->pixels.size() * 4);
  for (size_t i = 0; i < argb->pixels.size(); ++i) {
    const uint32_t p = argb->pixels[i], a = p >> 24;
    uint8_t *out = pixels.samples.data() + 4 * i;
    for (int c = 0; c < 3; ++c)
      out[c] = Unpremultiplied((p >> (16 - 8 * c)) & 255, a);
    out[3] = static_cast<uint8_t>(a);
  }
  return pixels;
}

// True for an image of 8-bit grey samples without alpha (not a mask): its
// bitmap stays grey, one sample a pixel.
bool IsGrey8(CGImageRef image) {
  auto *isMask = CoreGraphicsFunction<bool(CGImageRef)>("CGImageIsMask");
  auto *bits =
      CoreGraphicsFunction<size_t(CGImageRef)>("CGImageGetBitsPerComponent");
  auto *alpha =
      CoreGraphicsFunction<uint32_t(CGImageRef)>("CGImageGetAlphaInfo");
  auto *space =
      CoreGraphicsFunction<CGColorSpaceRef(CGImageRef)>("CGImageGetColorSpace");
  auto *components = CoreGraphicsFunction<size_t(CGColorSpaceRef)>(
      "CGColorSpaceGetNumberOfComponents");
  if (image == nullptr || isMask == nullptr || bits == nullptr ||
      alpha == nullptr || space == nullptr || components == nullptr)
    return false;
  return !isMask(image) && bits(image) == 8 && alpha(image) == 0 &&
         components(space(image)) == 1;
}

// An image of one bitmap of the CG image's pixels; `size` (0, 0) takes the
// pixel size. A missing image gives nil (the receiver released).
id InitWithCGImage(id self, SEL, void *image, Size size) {
  const auto pixels = PixelsOf(static_cast<CGImageRef>(image));
  const id bitmap =
      pixels ? MakeBitmap(*pixels, "NSCalibratedRGBColorSpace") : nullptr;
  if (bitmap == nullptr) {
    Msg<void>(self, Sel<"release">());
    return nullptr;
  }
  if (size.width == 0 && size.height == 0) {
    size = {static_cast<double>(pixels->width),
            static_cast<double>(pixels->height)};
  }
  const id made = Msg<id, Size>(self, Sel<"initWithSize:">(), size);
  if (made != nullptr)
    Msg<void, id>(made, Sel<"addRepresentation:">(), bitmap);
  Msg<void>(bitmap, Sel<"release">());
  return made;
}

// A new CG image (in the caller's pool: AppKit answers images it does not
// hand over) of the bitmap's pixels, scaled with cairo to width × height
// when that differs from the pixel size (0 × 0: the pixel size).
id ImageOfBitmap(id bitmap, int64_t width, int64_t height) {
  auto *create =
      CoreGraphicsFunction<CGImageRef(const void *, size_t, size_t, size_t)>(
          "hostbind_cg_image_create_argb32");
  if (create == nullptr || bitmap == nullptr)
    return nullptr;
  // A grey bitmap without alpha at its own size: a grey image of the same
  // samples.
  if (const auto rows = DirectRows(bitmap);
      rows && rows->colors == 1 && !rows->alpha &&
      (width <= 0 || height <= 0 ||
       (width == rows->width && height == rows->height))) {
    auto *grey =
        CoreGraphicsFunction<CGImageRef(const void *, size_t, size_t, size_t)>(
            "hostbind_cg_image_create_grey8");
    const id image =
        grey == nullptr ? nullptr
                        : AsObject(grey(rows->data, rows->rowBytes,
                                        static_cast<size_t>(rows->width),
                                        static_cast<size_t>(rows->height)));
    return image == nullptr ? nullptr : Msg<id>(image, Sel<"autorelease">());
  }
  int64_t w = 0, h = 0;
  std::vector<uint32_t> argb;
  if (const auto rows = PremultipliedRows(bitmap)) {
    // Premultiplied already, as the image's pixels are: copied exactly.
    w = rows->width, h = rows->height;
    argb.resize(static_cast<size_t>(w * h));
    for (int64_t y = 0; y < h; ++y) {
      const uint8_t *in = rows->Row(y);
      for (int64_t x = 0; x < w; ++x, in += rows->Channels()) {
        const uint32_t a = in[rows->colors];
        uint32_t p = a << 24;
        for (int c = 0; c < 3; ++c)
          p |= uint32_t{in[rows->colors == 1 ? 0 : c]} << (16 - 8 * c);
        argb[static_cast<size_t>(y * w + x)] = p;
      }
    }
  } else {
    const auto pixels = ReadPixels(bitmap);
    if (!pixels)
      return nullptr;
    const int channels = pixels->Channels();
    w = pixels->width, h = pixels->height;
    argb.resize(static_cast<size_t>(w * h));
    for (size_t i = 0; i < argb.size(); ++i) {
      const uint8_t *in =
          pixels->samples.data() + i * static_cast<size_t>(channels);
      const uint32_t a = pixels->alpha ? in[pixels->colors] : 255;
      uint32_t p = a << 24;
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = in[pixels->colors == 1 ? 0 : c];
        p |= ((v * a + 127) / 255) << (16 - 8 * c);
      }
      argb[i] = p;
    }
  }
  if (width <= 0 || height <= 0 || (width == w && height == h) ||
      width > 32767 || height > 32767) {
    width = w, height = h;
  } else {
    cairo_surface_t *from = cairo_image_surface_create_for_data(
        reinterpret_cast<uint8_t *>(argb.data()), CAIRO_FORMAT_ARGB32,
        static_cast<int>(w), static_cast<int>(h), static_cast<int>(w * 4));
    std::vector<uint32_t> scaled(static_cast<size_t>(width * height));
    cairo_surface_t *to = cairo_image_surface_create_for_data(
        reinterpret_cast<uint8_t *>(scaled.data()), CAIRO_FORMAT_ARGB32,
        static_cast<int>(width), static_cast<int>(height),
        static_cast<int>(width * 4));
    cairo_t *cr = cairo_create(to);
    cairo_scale(cr, static_cast<double>(width) / static_cast<double>(w),
                static_cast<double>(height) / static_cast<double>(h));
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_finish(to);
    cairo_surface_destroy(to);
    cairo_surface_destroy(from);
    argb = std::move(scaled);
  }
  const id image =
      AsObject(create(argb.data(), static_cast<size_t>(width) * 4,
                      static_cast<size_t>(width), static_cast<size_t>(height)));
  return image == nullptr ? nullptr : Msg<id>(image, Sel<"autorelease">());
}

id BitmapCGImage(id self, SEL) { return ImageOfBitmap(self, 0, 0); }

// Representations drawn through a focus get at most this many pixels a side:
// the focus is a pixmap of the display server, of 4 bytes a pixel.
constexpr int64_t kDrawnSide = 8192;

// A bitmap (owned) of what `draw` draws into the rectangle (0, 0, width,
// height) of a new transparent image, read through that image's focus. A
// representation that is not a bitmap (cached, vector, custom) has pixels
// only once drawn, and only the display server draws it: without the shared
// application, nil. Exceptions of the drawing pass to the caller with the
// focus given back.
template <class Draw> objc::StrongId DrawnBitmap(Size size, Draw &&draw) {
  if (NSApp == nullptr || !(size.width >= 1) || !(size.height >= 1) ||
      size.width > kDrawnSide || size.height > kDrawnSide)
    return {};
  const objc::StrongId canvas = objc::StrongId::Adopt(Msg<id, Size>(
      Msg<id>(AsId(CachedClass<"NSImage">()), Sel<"alloc">()),
      Sel<"initWithSize:">(), size));
  if (!canvas)
    return {};
  const Rect whole{{0, 0}, size};
  Msg<void>(canvas.Get(), Sel<"lockFocus">());
  struct Unlock {
    id image;
    ~Unlock() { Msg<void>(image, Sel<"unlockFocus">()); }
  } unlock{canvas.Get()};
  draw(whole);
  return objc::StrongId::Adopt(Msg<id, Rect>(
      Msg<id>(AsId(CachedClass<"NSBitmapImageRep">()), Sel<"alloc">()),
      Sel<"initWithFocusedViewRect:">(), whole));
}

// The proposed rectangle's size in pixels, or 0 × 0 for none.
std::pair<int64_t, int64_t> ProposedSize(const Rect *proposed) {
  if (proposed == nullptr || !(proposed->size.width >= 1) ||
      !(proposed->size.height >= 1))
    return {0, 0};
  return {std::llround(std::min(proposed->size.width, 32767.0)),
          std::llround(std::min(proposed->size.height, 32767.0))};
}

// The size drawn for a proposal: its own, else the object's size.
Size DrawnSize(id object, const Rect *proposed) {
  const auto [width, height] = ProposedSize(proposed);
  if (width > 0)
    return {static_cast<double>(width), static_cast<double>(height)};
  const Size own = Msg<Size>(object, Sel<"size">());
  return {std::round(own.width), std::round(own.height)};
}

// The image's bitmap with the most pixels, at the proposed size; without a
// bitmap, the image drawn at that size. An image without representations
// answers nil.
id ImageCGImageForRect(id self, SEL, Rect *proposed, id, id) {
  const auto [width, height] = ProposedSize(proposed);
  if (const id best = BestBitmapOf(self); best != nullptr)
    return ImageOfBitmap(best, width, height);
  const id reps = Msg<id>(self, Sel<"representations">());
  if (reps == nullptr || Msg<NSUInteger>(reps, Sel<"count">()) == 0)
    return nullptr;
  const objc::StrongId drawn =
      DrawnBitmap(DrawnSize(self, proposed), [self](const Rect &whole) {
        // Copy (1): the image's own pixels, alpha included.
        Msg<void, Rect, Rect, NSUInteger, double>(
            self, Sel<"drawInRect:fromRect:operation:fraction:">(), whole,
            Rect{}, 1, 1.0);
      });
  return ImageOfBitmap(drawn.Get(), 0, 0);
}

// A bitmap at the proposed size; another representation drawn at that size.
id RepCGImageForRect(id self, SEL, Rect *proposed, id, id) {
  const auto [width, height] = ProposedSize(proposed);
  if (Msg<bool, id>(self, Sel<"isKindOfClass:">(),
                    AsId(CachedClass<"NSBitmapImageRep">())))
    return ImageOfBitmap(self, width, height);
  const objc::StrongId drawn =
      DrawnBitmap(DrawnSize(self, proposed), [self](const Rect &whole) {
        Msg<bool, Rect>(self, Sel<"drawInRect:">(), whole);
      });
  return ImageOfBitmap(drawn.Get(), 0, 0);
}

// A bitmap of the image's pixels; nil (the receiver released) for none. An
// image of 8-bit grey samples gives a grey bitmap of the same samples; any
// other image a bitmap of its premultiplied pixels as they are (GNUstep's
// bitmaps are premultiplied too), so that the pixels come back exactly.
id BitmapInitWithCGImage(id self, SEL, void *given) {
  Msg<void>(self, Sel<"release">());
  const auto image = static_cast<CGImageRef>(given);
  const auto argb = ArgbOf(image);
  if (!argb)
    return nullptr;
  const bool grey = IsGrey8(image);
  const id bitmap =
      NewBitmap(argb->width, argb->height, grey ? 1 : 3, !grey,
                grey ? "NSCalibratedWhiteColorSpace" : "NSCalibratedRGBColorSpace");
  if (bitmap == nullptr)
    return nullptr;
  auto *data = Msg<uint8_t *>(bitmap, Sel<"bitmapData">());
  const auto bytesPerRow =
      static_cast<size_t>(Msg<NSInteger>(bitmap, Sel<"bytesPerRow">()));
  for (int64_t y = 0; y < argb->height; ++y) {
    uint8_t *out = data + static_cast<size_t>(y) * bytesPerRow;
    for (int64_t x = 0; x < argb->width; ++x) {
      const uint32_t p = argb->pixels[static_cast<size_t>(y * argb->width + x)];
      if (grey) {
        *out++ = static_cast<uint8_t>(p & 255);
        continue;
      }
      for (int c = 0; c < 3; ++c)
        *out++ = static_cast<uint8_t>((p >> (16 - 8 * c)) & 255);
      *out++ = static_cast<uint8_t>(p >> 24);
    }
  }
  return bitmap;
}

} // namespace

void CGImageMembers() {
  const Class image = CachedClass<"NSImage">();
  if (image == nullptr || !FirstToComplete(image, "hostbindCGImageCompletions"))
    return;
  objc::AddMethod<&InitWithCGImage>(image, Sel<"initWithCGImage:size:">());
  objc::AddMethod<&ImageCGImageForRect>(
      image, Sel<"CGImageForProposedRect:context:hints:">());
  const Class bitmap = CachedClass<"NSBitmapImageRep">();
  objc::AddMethod<&BitmapCGImage>(bitmap, Sel<"CGImage">());
  objc::AddMethod<&BitmapInitWithCGImage>(bitmap, Sel<"initWithCGImage:">());
  objc::AddMethod<&RepCGImageForRect>(
      CachedClass<"NSImageRep">(),
      Sel<"CGImageForProposedRect:context:hints:">());
}

} // namespace platform::gnustep::gui::completions
