// The file formats that the bitmap completions write (JPEG with
// libjpeg-turbo, GIF with giflib, BMP) and read (BMP, JPEG, TIFF with
// libtiff, GIF with giflib), over plain pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/gnustep/gui/BitmapPixels.h"

// giflib's file (gif_lib.h), opened over bytes by OpenGIF.
struct GifFileType;

namespace platform::gnustep::gui {

// JPEG at a quality of 0 to 1 (4:2:0 for colour); alpha is dropped.
std::optional<std::vector<uint8_t>> EncodeJPEG(const PixelRows& pixels, double quality, bool progressive);
// GIF: exact with 256 colours or fewer (fully transparent pixels share one
// transparent entry), quantised above that.
std::optional<std::vector<uint8_t>> EncodeGIF(const Pixels& pixels);
// BMP: 8-bit grey palette, 24-bit colour, or 32-bit with alpha.
std::optional<std::vector<uint8_t>> EncodeBMP(const Pixels& pixels);

// Whether the bytes begin as a JPEG file does.
bool LooksLikeJPEG(std::span<const uint8_t> bytes);
// Whether the bytes begin with PNG's signature.
bool LooksLikePNG(std::span<const uint8_t> bytes);
// Decodes a JPEG (grey or colour; CMYK is not read) into rows that
// `destination` hands out once the size is known (width, height, colours 1
// or 3; it sets the row stride; null stops the read): a large picture lands
// where it is kept, without a copy. False for a broken file or one of more
// than kMaxPixels pixels. A cut file gives what it holds, the rest grey, as
// libjpeg decodes it.
using JpegDestination = std::function<uint8_t*(int64_t width, int64_t height, int colors, size_t& rowBytes)>;
bool DecodeJPEGInto(std::span<const uint8_t> bytes, const JpegDestination& destination);

// The number of frames of a GIF; 0 for bytes that are no GIF, or broken.
int GIFFrameCount(std::span<const uint8_t> bytes);

// Whether the bytes begin as a BMP file does.
bool LooksLikeBMP(std::span<const uint8_t> bytes);
// The pixels of an uncompressed or bit-field BMP of 1, 4, 8, 16, 24 or 32
// bits; nothing for anything else, a cut or inconsistent file, or one of
// more than kMaxPixels pixels.
std::optional<Pixels> DecodeBMP(std::span<const uint8_t> bytes);
inline constexpr int64_t kMaxPixels = int64_t{1} << 28;

// Whether the bytes begin as a TIFF (or BigTIFF) file does.
bool LooksLikeTIFF(std::span<const uint8_t> bytes);
// The pictures of a TIFF's first `maxPictures` directories, read by
// libtiff; nothing for a damaged file, a picture of more than kMaxPixels
// pixels (all of them together too), or one whose header claims more
// pixels than its stored data can hold.
std::optional<std::vector<Pixels>> DecodeTIFF(std::span<const uint8_t> bytes, size_t maxPictures);
// Whether the bytes begin as a GIF file does.
bool LooksLikeGIF(std::span<const uint8_t> bytes);
// The first picture of a GIF on its logical screen (transparent where it
// draws nothing), read by giflib; nothing for a damaged or cut file, or one
// of more than kMaxPixels pixels.
std::optional<Pixels> DecodeGIF(std::span<const uint8_t> bytes);

// GIF bytes that giflib reads through OpenGIF; they outlive the file, and
// `at` is how far giflib has read.
struct GifSource {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

// giflib's DGifOpen over `source` (nullptr and giflib's error when the
// header is no GIF's); the caller closes the file with DGifCloseFile.
GifFileType* OpenGIF(GifSource& source, int* error);

}  // namespace platform::gnustep::gui
