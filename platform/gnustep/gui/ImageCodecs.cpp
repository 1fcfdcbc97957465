/*
 * Encodes pixels to JPEG, GIF and BMP, decodes JPEG and BMP, and counts a GIF's frames, all
 * between byte buffers in memory. Samples are interleaved, colours first and then alpha, and a
 * single grey value is spread over red, green and blue where a format wants colour. libjpeg
 * reports errors by a long jump back into the calling function, giflib by return codes, and both
 * work through pointers that must stay valid while the codec is open. Failures reach the caller as
 * an empty optional, false or zero.
 */
#include "platform/gnustep/gui/ImageCodecs.h"

// jpeglib.h needs size_t and FILE first.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <gif_lib.h>
#include <jpeglib.h>

#include <csetjmp>

namespace platform::gnustep::gui {

namespace {

// --- JPEG ---

struct JpegError {
    // Must stay the first member: libjpeg knows only the address of `manager`, and JpegFail casts
    // that address back to the whole struct to reach `jump`.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default one ends the process. The jump
// lands in the setjmp of EncodeJPEG or DecodeJPEGInto, whichever set up this error struct, so that
// function must still be running.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

struct JpegOutput {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ~JpegOutput() { std::free(buffer); }
};

}  // namespace

std::optional<std::vector<uint8_t>> EncodeJPEG(const PixelRows& pixels, double quality, bool progressive) {
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.width > JPEG_MAX_DIMENSION ||
        pixels.height > JPEG_MAX_DIMENSION) {
        return std::nullopt;
    }
    // Rows without alpha, as the compressor takes them.
    const size_t rowBytes = static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.colors);
    std::vector<uint8_t> row(rowBytes);
    jpeg_compress_struct info{};
    JpegError error{};
    JpegOutput output;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &JpegFail;
    // setjmp returns 0 on the first pass and 1 when JpegFail jumps back. `row` is declared above
    // so that no vector is created between here and a jump, which would skip its destructor.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &output.buffer, &output.size);
    info.image_width = static_cast<JDIMENSION>(pixels.width);
    info.image_height = static_cast<JDIMENSION>(pixels.height);
    info.input_components = pixels.colors;
    // jpeg_set_defaults derives the component set-up from the input colour space, so this comes
    // first; quality and progression come after it because it would reset them.
    info.in_color_space = pixels.colors == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // 0.75 gives 75, values outside 0 to 1 are clamped, and 0 becomes 1, the lowest quality
    // libjpeg uses. TRUE keeps the quantisation values within baseline JPEG's 8 bits.
    const int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    jpeg_set_quality(&info, std::max(q, 1), TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const int channels = pixels.Channels();
    while (info.next_scanline < info.image_height) {
        const uint8_t* in = pixels.Row(info.next_scanline);
        const uint8_t* source = in;
        // With 3 colours in 4 channels, pixel 2 moves from byte 8 to byte 6, closing the gaps that
        // alpha left. Without alpha the caller's row is passed on directly, with no copy.
        if (pixels.alpha) {
            for (int64_t x = 0; x < pixels.width; ++x) {
                std::memcpy(row.data() + x * pixels.colors, in + x * channels, static_cast<size_t>(pixels.colors));
            }
            source = row.data();
        }
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(source)};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::vector<uint8_t>(output.buffer, output.buffer + output.size);
}

bool LooksLikeJPEG(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

bool LooksLikePNG(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

// Control goes through the header, the size and colour checks and the start, then to
// `destination`, then one scan line at a time straight into its rows. A decoding error after that
// point returns false with some rows perhaps already written, so on false the memory handed out
// may hold part of a picture.
bool DecodeJPEGInto(std::span<const uint8_t> bytes, const JpegDestination& destination) {
    if (!LooksLikeJPEG(bytes) || bytes.size() > ULONG_MAX) return false;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &JpegFail;
    error.manager.output_message = [](j_common_ptr) {};  // warnings of a cut file are not printed
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // The memory source ends a cut file with an end marker of its own, so a
    // short file never waits for more bytes.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // The product is taken in 64 bits, as both sides come from the file, and the limit applies
    // before `destination` is asked for memory. CMYK and YCCK are refused because libjpeg does not
    // convert them to RGB.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        int64_t{info.image_width} * info.image_height > kMaxPixels ||
        (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    size_t rowBytes = 0;
    // The output size is settled once decompression has started. `destination` returns the first
    // row and sets `rowBytes` to the distance between rows, which may be larger than the samples
    // need.
    uint8_t* const first = destination(info.output_width, info.output_height, grey ? 1 : 3, rowBytes);
    if (first == nullptr) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = first + static_cast<size_t>(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// --- GIF ---

namespace {

int WriteToVector(GifFileType* file, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(file->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// Closes the file on the early returns only; EncodeGIF releases the pointer before its own close,
// so that it can see whether writing the trailer worked.
struct GifCloser {
    void operator()(GifFileType* file) const noexcept {
        int error = 0;
        EGifCloseFile(file, &error);
    }
};

}  // namespace

std::optional<std::vector<uint8_t>> EncodeGIF(const Pixels& pixels) {
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.width > 65535 || pixels.height > 65535) return std::nullopt;
    const size_t count = static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height);
    const int channels = pixels.Channels();
    std::vector<GifByteType> indexes(count);
    std::vector<GifColorType> palette;
    int transparent = -1;
    // Exact palette while the colours fit.
    std::map<uint32_t, int> seen;
    bool fits = true;
    // Each new colour takes the next palette index: red, red, transparent, blue gives 0, 0, 1, 2.
    // Opaque black does not share the transparent entry, because that one is never put in `seen`.
    // The pass stops at the 257th entry, which a grey picture with all 256 levels and one
    // transparent pixel already reaches.
    for (size_t i = 0; i < count && fits; ++i) {
        const uint8_t* p = pixels.samples.data() + i * static_cast<size_t>(channels);
        if (pixels.alpha && p[pixels.colors] == 0) {
            if (transparent < 0) {
                transparent = static_cast<int>(palette.size());
                palette.push_back(GifColorType{0, 0, 0});
                if (palette.size() > 256) fits = false;
            }
            indexes[i] = static_cast<GifByteType>(transparent);
            continue;
        }
        const uint8_t r = p[0];
        const uint8_t g = pixels.colors == 1 ? p[0] : p[1];
        const uint8_t b = pixels.colors == 1 ? p[0] : p[2];
        const uint32_t key = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
        auto [where, added] = seen.emplace(key, static_cast<int>(palette.size()));
        if (added) {
            palette.push_back(GifColorType{r, g, b});
            if (palette.size() > 256) {
                fits = false;
                break;
            }
        }
        indexes[i] = static_cast<GifByteType>(where->second);
    }
    if (!fits) {
        // More than 256 colours: giflib's median-cut quantiser.
        std::vector<GifByteType> red(count), green(count), blue(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = pixels.samples.data() + i * static_cast<size_t>(channels);
            red[i] = p[0];
            green[i] = pixels.colors == 1 ? p[0] : p[1];
            blue[i] = pixels.colors == 1 ? p[0] : p[2];
        }
        int size = 256;
        palette.assign(256, GifColorType{});
        if (GifQuantizeBuffer(static_cast<unsigned>(pixels.width), static_cast<unsigned>(pixels.height), &size,
                              red.data(), green.data(), blue.data(), indexes.data(), palette.data()) != GIF_OK) {
            return std::nullopt;
        }
        palette.resize(static_cast<size_t>(size));
        // The indexes now name quantised colours, so no entry stands for transparency: alpha is
        // dropped, and a fully transparent pixel is drawn from the colour in its samples.
        transparent = -1;
    }
    // A GIF colour table holds a power of two entries: 3 colours give 2 bits and are padded with
    // black to 4. Even a single colour takes 1 bit, a table of 2.
    int bits = 1;
    while ((1 << bits) < static_cast<int>(palette.size())) ++bits;
    palette.resize(size_t{1} << bits, GifColorType{0, 0, 0});

    std::vector<uint8_t> out;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> file(EGifOpen(&out, &WriteToVector, &error));
    if (!file) return std::nullopt;
    ColorMapObject* map = GifMakeMapObject(1 << bits, palette.data());
    if (map == nullptr) return std::nullopt;
    // The lambda gives its early failures one exit, so that `map` is freed on each path; giflib
    // keeps its own copy of it from EGifPutScreenDesc.
    const bool ok = [&] {
        // The version goes into the header, which EGifPutScreenDesc writes, so it is set first.
        // Transparency needs the GIF89a form.
        EGifSetGifVersion(file.get(), transparent >= 0);
        if (EGifPutScreenDesc(file.get(), static_cast<int>(pixels.width), static_cast<int>(pixels.height), bits, 0,
                              map) != GIF_OK) {
            return false;
        }
        // The graphics control extension applies to the image that follows it, so it has to come
        // before the image descriptor.
        if (transparent >= 0) {
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSAL_UNSPECIFIED;
            control.TransparentColor = transparent;
            GifByteType extension[4];
            const size_t length = EGifGCBToExtension(&control, extension);
            if (EGifPutExtension(file.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK) {
                return false;
            }
        }
        if (EGifPutImageDesc(file.get(), 0, 0, static_cast<int>(pixels.width), static_cast<int>(pixels.height), false,
                             nullptr) != GIF_OK) {
            return false;
        }
        for (int64_t y = 0; y < pixels.height; ++y) {
            if (EGifPutLine(file.get(), indexes.data() + y * pixels.width, static_cast<int>(pixels.width)) !=
                GIF_OK) {
                return false;
            }
        }
        return true;
    }();
    GifFreeMapObject(map);
    if (!ok) return std::nullopt;
    // Closing writes the trailer.
    GifFileType* raw = file.release();
    if (EGifCloseFile(raw, &error) != GIF_OK) return std::nullopt;
    return out;
}

namespace {

// Copies what is left when giflib asks for more, and the short count tells giflib that the data
// has ended. `at` grows by no more than what is left, so once it starts inside the bytes the
// subtraction cannot wrap.
int ReadFromSpan(GifFileType* file, GifByteType* into, int length) {
    auto* source = static_cast<GifSource*>(file->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), source->bytes.size() - source->at);
    std::memcpy(into, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

}  // namespace

GifFileType* OpenGIF(GifSource& source, int* error) { return DGifOpen(&source, &ReadFromSpan, error); }

int GIFFrameCount(std::span<const uint8_t> bytes) {
    if (bytes.size() < 6 || std::memcmp(bytes.data(), "GIF8", 4) != 0) return 0;
    GifSource source{bytes, 0};
    int error = 0;
    GifFileType* file = OpenGIF(source, &error);
    if (file == nullptr) return 0;
    // Counts the image descriptors, skipping their data, without decoding.
    int frames = 0;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    while (record != TERMINATE_RECORD_TYPE && DGifGetRecordType(file, &record) == GIF_OK) {
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(file) != GIF_OK) break;
            ++frames;
            int code = 0;
            GifByteType* block = nullptr;
            // The compressed data is a chain of blocks ending in an empty one, which giflib
            // reports as null. It has to be read to the end, because DGifGetRecordType expects the
            // next record right after it; the extensions below need the same.
            if (DGifGetCode(file, &code, &block) != GIF_OK) break;
            while (block != nullptr) {
                if (DGifGetCodeNext(file, &block) != GIF_OK) break;
            }
        } else if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file, &code, &block) != GIF_OK) break;
            while (block != nullptr) {
                if (DGifGetExtensionNext(file, &block) != GIF_OK) break;
            }
        }
    }
    DGifCloseFile(file, &error);
    return frames;
}

// --- BMP ---
// Written by hand: no library on this system reads and writes BMP, and the
// format is a header and rows.

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// The caller makes sure that `at` + 1 lies inside the bytes, or `at` + 3 for Get32.
uint32_t Get16(std::span<const uint8_t> b, size_t at) { return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8; }
uint32_t Get32(std::span<const uint8_t> b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

}  // namespace

std::optional<std::vector<uint8_t>> EncodeBMP(const Pixels& pixels) {
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.width * pixels.height > kMaxPixels) return std::nullopt;
    // Grey without alpha is the one case with a palette; grey with alpha is widened to 32 bits, as
    // the 8-bit form has no place for alpha.
    const int bitsPerPixel = pixels.colors == 1 && !pixels.alpha ? 8 : (pixels.alpha ? 32 : 24);
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16.
    const uint64_t rowBytes = (static_cast<uint64_t>(pixels.width) * static_cast<uint64_t>(bitsPerPixel) / 8 + 3) & ~3ull;
    const uint32_t headerBytes = bitsPerPixel == 32 ? 108 : 40;  // BITMAPV4HEADER carries the alpha mask
    const uint32_t paletteBytes = bitsPerPixel == 8 ? 1024 : 0;
    const uint32_t offset = 14 + headerBytes + paletteBytes;
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(pixels.height);
    if (offset + imageBytes > UINT32_MAX) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(offset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<uint32_t>(offset + imageBytes));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, headerBytes);
    Put32(out, static_cast<uint32_t>(pixels.width));
    Put32(out, static_cast<uint32_t>(pixels.height));  // rows from the bottom
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bitsPerPixel));
    Put32(out, bitsPerPixel == 32 ? 3 : 0);  // BI_BITFIELDS, BI_RGB
    Put32(out, static_cast<uint32_t>(imageBytes));
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, bitsPerPixel == 8 ? 256 : 0);
    Put32(out, 0);
    if (bitsPerPixel == 32) {
        Put32(out, 0x00ff0000);
        Put32(out, 0x0000ff00);
        Put32(out, 0x000000ff);
        Put32(out, 0xff000000);
        Put32(out, 0x73524742);  // 'sRGB'
        out.insert(out.end(), 48, 0);  // end points and gamma, unused for sRGB
    }
    // Entry i is the grey i, so a sample doubles as its own palette index and is written unchanged
    // below.
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
        const auto v = static_cast<uint8_t>(i);
        out.insert(out.end(), {v, v, v, 0});
    }
    const int channels = pixels.Channels();
    for (int64_t y = pixels.height - 1; y >= 0; --y) {
        const uint8_t* in = pixels.samples.data() + static_cast<size_t>(y) * pixels.RowBytes();
        const size_t start = out.size();
        for (int64_t x = 0; x < pixels.width; ++x, in += channels) {
            if (bitsPerPixel == 8) {
                out.push_back(in[0]);
                continue;
            }
            const uint8_t r = in[0];
            const uint8_t g = pixels.colors == 1 ? in[0] : in[1];
            const uint8_t b = pixels.colors == 1 ? in[0] : in[2];
            out.insert(out.end(), {b, g, r});
            if (bitsPerPixel == 32) out.push_back(in[pixels.colors]);
        }
        out.resize(start + rowBytes, 0);
    }
    return out;
}

bool LooksLikeBMP(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::optional<Pixels> DecodeBMP(std::span<const uint8_t> b) {
    if (!LooksLikeBMP(b) || b.size() < 26) return std::nullopt;
    const uint32_t offset = Get32(b, 10);
    const uint32_t headerBytes = Get32(b, 14);
    // At least 40 header bytes within the input means 54 bytes in all, which covers the fixed
    // fields read below, the last of them at bytes 46 to 49. The older 12-byte header is refused
    // here.
    if (headerBytes < 40 || 14 + static_cast<uint64_t>(headerBytes) > b.size()) return std::nullopt;
    const auto width = static_cast<int32_t>(Get32(b, 18));
    const auto rawHeight = static_cast<int32_t>(Get32(b, 22));
    const uint32_t planes = Get16(b, 26);
    const uint32_t bits = Get16(b, 28);
    const uint32_t compression = Get32(b, 30);
    uint32_t colorsUsed = Get32(b, 46);
    if (planes != 1 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return std::nullopt;
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -int64_t{rawHeight} : rawHeight;
    if (int64_t{width} * height > kMaxPixels) return std::nullopt;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (compression == 3 || compression == 6) {  // BI_BITFIELDS, BI_ALPHABITFIELDS
        if (bits != 16 && bits != 32) return std::nullopt;
        // Headers of 52 bytes or more hold the colour masks at byte 54; shorter ones are followed
        // by them. The alpha mask is read from 56 header bytes on, or with compression 6.
        const size_t at = headerBytes >= 52 ? 54 : 14 + headerBytes;  // in the header, or after it
        const size_t count = headerBytes >= 56 || compression == 6 ? 4 : 3;
        if (at + 4 * count > b.size()) return std::nullopt;
        for (size_t i = 0; i < count; ++i) masks[i] = Get32(b, at + 4 * i);
    } else if (compression == 0) {
        // Without masks in the file, 16 bits are read as 5-5-5 and 32 bits as 8-8-8. masks[3]
        // stays 0, so the fourth byte is ignored and the picture is opaque.
        if (bits == 16) {
            masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
        } else if (bits == 32) {
            masks[0] = 0xff0000, masks[1] = 0xff00, masks[2] = 0xff;
        }
    } else {
        return std::nullopt;  // run-length and embedded JPEG/PNG are not read
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
    std::vector<uint8_t> palette;
    if (bits <= 8) {
        // Zero means a full palette of 2^bits entries, and a larger count is cut down to that. A
        // smaller one, such as 10 colours at 4 bits, is kept and limits the valid indexes below.
        if (colorsUsed == 0 || colorsUsed > (1u << bits)) colorsUsed = 1u << bits;
        const uint64_t at = 14 + uint64_t{headerBytes};
        if (at + 4ull * colorsUsed > b.size()) return std::nullopt;
        palette.assign(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + 4ull * colorsUsed));
    }
    const uint64_t rowBytes = ((uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32) * 4;
    // Checking `offset` first keeps the subtraction from wrapping. Once this holds, the rows read
    // below lie inside the input, with no test per pixel.
    if (offset > b.size() || rowBytes * static_cast<uint64_t>(height) > b.size() - offset) return std::nullopt;
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.colors = 3;
    pixels.alpha = masks[3] != 0;
    pixels.samples.resize(pixels.RowBytes() * static_cast<size_t>(height));
    // Moves the masked bits down and scales them to 0 to 255: mask 0x7c00 gives a shift of 10 and
    // a top value of 31, so a field of 16 becomes 16 * 255 / 31 = 131. A zero mask returns early,
    // as the search for its lowest set bit would find none.
    auto field = [](uint32_t value, uint32_t mask) -> uint8_t {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        const uint32_t top = mask >> shift;
        return static_cast<uint8_t>(((value & mask) >> shift) * 255u / top);
    };
    const int channels = pixels.Channels();
    for (int64_t y = 0; y < height; ++y) {
        const int64_t fileRow = topDown ? y : height - 1 - y;
        const uint8_t* row = b.data() + offset + static_cast<size_t>(fileRow) * rowBytes;
        uint8_t* out = pixels.samples.data() + static_cast<size_t>(y) * pixels.RowBytes();
        for (int64_t x = 0; x < width; ++x, out += channels) {
            if (bits <= 8) {
                const uint32_t perByte = 8 / bits;
                const uint32_t byte = row[x / perByte];
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 2 is in byte 1 with
                // shift 4, and x = 3 in the same byte with shift 0.
                const uint32_t shift = 8 - bits * (1 + static_cast<uint32_t>(x % perByte));
                const uint32_t index = (byte >> shift) & ((1u << bits) - 1);
                // Possible when the file's palette is shorter than 2^bits; one such index refuses
                // the whole picture instead of reading past the palette.
                if (index >= colorsUsed) return std::nullopt;
                out[0] = palette[4 * index + 2];
                out[1] = palette[4 * index + 1];
                out[2] = palette[4 * index];
            } else if (bits == 24) {
                out[0] = row[3 * x + 2];
                out[1] = row[3 * x + 1];
                out[2] = row[3 * x];
            } else {
                const uint32_t value = bits == 16 ? Get16({row, static_cast<size_t>(rowBytes)}, 2 * static_cast<size_t>(x))
                                                  : Get32({row, static_cast<size_t>(rowBytes)}, 4 * static_cast<size_t>(x));
                for (int c = 0; c < 3; ++c) out[c] = field(value, masks[c]);
                if (pixels.alpha) out[3] = field(value, masks[3]);
            }
        }
    }
    return pixels;
}

}  // namespace platform::gnustep::gui
