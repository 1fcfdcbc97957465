// TIFF and GIF read here, with libtiff and giflib under our control:
// GNUstep's own readers of both crash, over-read or allocate gigabytes on
// damaged files. Every size is checked against the pixel cap before its
// memory is taken, libtiff's errors end the read, and GIF rows are kept as
// the data yields them.
#include <gif_lib.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "platform/gnustep/gui/ImageCodecs.h"

namespace platform::gnustep::gui {

namespace {

// --- TIFF ---

struct TiffMemory {
    std::span<const uint8_t> bytes;
    toff_t at = 0;
};

tmsize_t TiffMemoryRead(thandle_t handle, void* into, tmsize_t size) {
    auto* memory = static_cast<TiffMemory*>(handle);
    if (size <= 0 || memory->at >= memory->bytes.size()) return 0;
    const size_t n = std::min(static_cast<size_t>(size), static_cast<size_t>(memory->bytes.size() - memory->at));
    std::memcpy(into, memory->bytes.data() + memory->at, n);
    memory->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t TiffMemoryWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t TiffMemorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* memory = static_cast<TiffMemory*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = memory->at;
    if (whence == SEEK_END) base = memory->bytes.size();
    // Past the end is allowed (reads there give nothing), wrapping is not.
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    memory->at = base + offset;
    return memory->at;
}

int TiffMemoryClose(thandle_t) { return 0; }
toff_t TiffMemorySize(thandle_t handle) { return static_cast<TiffMemory*>(handle)->bytes.size(); }
int TiffMemoryMap(thandle_t, void**, toff_t*) { return 0; }
void TiffMemoryUnmap(thandle_t, void*, toff_t) {}

// libtiff's errors mark the read failed (and are not printed); its warnings
// are dropped.
int TiffError(TIFF*, void* failed, const char*, const char*, va_list) {
    *static_cast<bool*>(failed) = true;
    return 1;
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The most pixels one stored byte may hold: deflate's bound (1032 to 1)
// for 1-bit samples; the fax codings (a white row in a few bits) go
// further. A header that claims more pixels than its data can hold is
// damaged, and is refused before its raster is made.
constexpr int64_t kTiffPixelsPerStoredByte = 1032 * 8;
constexpr int64_t kFaxPixelsPerStoredByte = int64_t{1} << 16;

// The bytes of the current directory's strips or tiles that lie in the
// data.
int64_t TiffStoredBytes(TIFF* tiff, size_t dataBytes) {
    const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    int64_t stored = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int err = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &err);
        const uint64_t size = TIFFGetStrileByteCountWithErr(tiff, i, &err);
        if (err != 0 || offset >= dataBytes) continue;
        stored += static_cast<int64_t>(std::min<uint64_t>(size, dataBytes - offset));
    }
    return stored;
}

bool TiffDataHolds(TIFF* tiff, uint32_t width, uint32_t height, size_t dataBytes) {
    const int64_t stored = TiffStoredBytes(tiff, dataBytes);
    const int64_t pixels = int64_t{width} * int64_t{height};
    uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (compression == COMPRESSION_NONE && !TIFFIsTiled(tiff)) {
        // Uncompressed rows are all there (a row of each plane when the
        // samples are stored apart).
        const int64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
        return stored >= static_cast<int64_t>(TIFFScanlineSize64(tiff)) * int64_t{height} * planes;
    }
    const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                     compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
    return pixels <= stored * (fax ? kFaxPixelsPerStoredByte : kTiffPixelsPerStoredByte);
}

// The current directory's picture, or nothing.
std::optional<Pixels> ReadTiffPicture(TIFF* tiff, const bool& failed, size_t dataBytes) {
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)) {
        return std::nullopt;
    }
    const int64_t pixels = int64_t{width} * int64_t{height};
    if (width == 0 || height == 0 || pixels > kMaxPixels) return std::nullopt;
    if (!TiffDataHolds(tiff, width, height, dataBytes)) return std::nullopt;
    uint16_t samples = 1, photometric = PHOTOMETRIC_MINISBLACK, extra = 0;
    uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extraKinds);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message)) return std::nullopt;
    std::vector<uint32_t> raster(static_cast<size_t>(pixels));
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) || failed) {
        return std::nullopt;
    }
    Pixels out;
    out.width = width;
    out.height = height;
    out.colors = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                         samples - extra <= 1
                     ? 1
                     : 3;
    out.alpha = extra > 0;
    out.samples.reserve(static_cast<size_t>(pixels) * static_cast<size_t>(out.Channels()));
    // libtiff gives premultiplied R, G, B, A; Pixels are not premultiplied.
    for (const uint32_t p : raster) {
        const unsigned a = TIFFGetA(p);
        const unsigned rgb[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        for (int c = 0; c < out.colors; ++c) out.samples.push_back(out.alpha ? Unpremultiplied(rgb[c], a) : rgb[c]);
        if (out.alpha) out.samples.push_back(static_cast<uint8_t>(a));
    }
    return out;
}

// --- GIF ---

struct GifCloser {
    void operator()(GifFileType* file) const {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};

// Skips the data blocks that follow an extension or image record.
bool SkipGifExtension(GifFileType* file, GifByteType* block) {
    while (block != nullptr) {
        if (DGifGetExtensionNext(file, &block) != GIF_OK) return false;
    }
    return true;
}

// A logical screen much larger than the first picture drawn on it is taken
// as the picture's own size: the screen alone would let a few bytes claim
// gigabytes.
constexpr int64_t kGifScreenSlack = 16;
constexpr int64_t kGifSmallScreen = int64_t{1} << 20;

}  // namespace

bool LooksLikeTIFF(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4) return false;
    return std::memcmp(bytes.data(), "II*\0", 4) == 0 || std::memcmp(bytes.data(), "MM\0*", 4) == 0 ||
           std::memcmp(bytes.data(), "II+\0", 4) == 0 || std::memcmp(bytes.data(), "MM\0+", 4) == 0;
}

std::optional<std::vector<Pixels>> DecodeTIFF(std::span<const uint8_t> bytes, size_t maxPictures) {
    if (!LooksLikeTIFF(bytes)) return std::nullopt;
    bool failed = false;
    const std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
    if (options == nullptr) return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TiffError, &failed);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TiffWarning, nullptr);
    // No single allocation of libtiff's own beyond the cap's worth of bytes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxPixels * 4));
    TiffMemory memory{bytes, 0};
    // "m": no memory mapping (the bytes are ours); "h": headers only first.
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt(
        "memory", "rm", &memory, &TiffMemoryRead, &TiffMemoryWrite, &TiffMemorySeek, &TiffMemoryClose,
        &TiffMemorySize, &TiffMemoryMap, &TiffMemoryUnmap, options.get()));
    if (tiff == nullptr || failed) return std::nullopt;
    std::vector<Pixels> pictures;
    int64_t total = 0;
    do {
        std::optional<Pixels> picture = ReadTiffPicture(tiff.get(), failed, bytes.size());
        if (!picture) return std::nullopt;
        total += picture->width * picture->height;
        if (total > kMaxPixels) return std::nullopt;
        pictures.push_back(std::move(*picture));
    } while (pictures.size() < maxPictures && TIFFReadDirectory(tiff.get()) && !failed);
    if (failed) return std::nullopt;
    return pictures;
}

bool LooksLikeGIF(std::span<const uint8_t> bytes) {
    // What giflib (and GNUstep's reader over it) takes for a GIF: its
    // first three bytes, whatever the version after them.
    return bytes.size() >= 3 && std::memcmp(bytes.data(), "GIF", 3) == 0;
}

std::optional<Pixels> DecodeGIF(std::span<const uint8_t> bytes) {
    if (!LooksLikeGIF(bytes)) return std::nullopt;
    GifSource source{bytes, 0};
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> file(OpenGIF(source, &error));
    if (file == nullptr) return std::nullopt;
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file.get(), &record) != GIF_OK) return std::nullopt;
        if (record == TERMINATE_RECORD_TYPE) return std::nullopt;  // no picture
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file.get(), &code, &block) != GIF_OK) return std::nullopt;
            GraphicsControlBlock control{};
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                transparent = control.TransparentColor;
            }
            if (!SkipGifExtension(file.get(), block)) return std::nullopt;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(file.get()) != GIF_OK) return std::nullopt;
        break;
    }
    const GifImageDesc& desc = file->Image;
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : file->SColorMap;
    const int64_t frameWidth = desc.Width, frameHeight = desc.Height;
    if (map == nullptr || map->Colors == nullptr || frameWidth <= 0 || frameHeight <= 0 ||
        frameWidth * frameHeight > kMaxPixels) {
        return std::nullopt;
    }
    // The rows in the order the data gives them, kept as it yields them.
    std::vector<GifByteType> indices;
    std::vector<GifByteType> line(static_cast<size_t>(frameWidth));
    for (int64_t y = 0; y < frameHeight; ++y) {
        if (DGifGetLine(file.get(), line.data(), static_cast<int>(frameWidth)) != GIF_OK) return std::nullopt;
        indices.insert(indices.end(), line.begin(), line.end());
    }
    // Row i of the data is row `rows[i]` of the picture.
    std::vector<int64_t> rows;
    rows.reserve(static_cast<size_t>(frameHeight));
    if (desc.Interlace) {
        constexpr int64_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int64_t y = kStart[pass]; y < frameHeight; y += kStep[pass]) rows.push_back(y);
        }
    } else {
        for (int64_t y = 0; y < frameHeight; ++y) rows.push_back(y);
    }
    int64_t width = file->SWidth, height = file->SHeight, left = desc.Left, top = desc.Top;
    const int64_t screen = width * height;
    if (width <= 0 || height <= 0 || screen > kMaxPixels ||
        screen > std::max(kGifSmallScreen, kGifScreenSlack * frameWidth * frameHeight)) {
        width = frameWidth;
        height = frameHeight;
        left = top = 0;
    }
    Pixels out;
    out.width = width;
    out.height = height;
    out.colors = 3;
    const bool covers = left == 0 && top == 0 && frameWidth >= width && frameHeight >= height;
    out.alpha = transparent != NO_TRANSPARENT_COLOR || !covers;
    const int channels = out.Channels();
    out.samples.assign(static_cast<size_t>(width * height * channels), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int64_t y = top + rows[i];
        if (y < 0 || y >= height) continue;
        for (int64_t x = 0; x < frameWidth; ++x) {
            const int64_t at = left + x;
            if (at < 0 || at >= width) continue;
            const int index = indices[i * static_cast<size_t>(frameWidth) + static_cast<size_t>(x)];
            if (index == transparent) continue;
            uint8_t* pixel = &out.samples[static_cast<size_t>((y * width + at) * channels)];
            if (index < map->ColorCount) {
                pixel[0] = map->Colors[index].Red;
                pixel[1] = map->Colors[index].Green;
                pixel[2] = map->Colors[index].Blue;
            }
            if (out.alpha) pixel[3] = 255;
        }
    }
    return out;
}

}  // namespace platform::gnustep::gui
