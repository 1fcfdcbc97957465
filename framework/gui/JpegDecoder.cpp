#include "framework/gui/JpegDecoder.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "framework/core/Exceptions.h"
#include "framework/gui/Picture.h"

namespace framework::detail {

namespace {

// libjpeg reports a fatal error through error_exit, which must not return:
// it jumps back to the decoder, whose frame holds only plain values, with
// the library's message.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->back, 1);
}

// A picture cut short or damaged in its scan would come out with its
// missing part grey (libjpeg only warns, and goes on to fill the whole
// picture from no data): those warnings are fatal. Other warnings (extra
// bytes between markers, as some encoders write them) leave a sound
// picture.
void EmitMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_TOO_MUCH_DATA:
        case JWRN_BOGUS_PROGRESSION:
            ErrorExit(info);
            break;
        default:
            break;
    }
}

// libjpeg's own memory (a progressive picture's coefficients, all of them)
// is taken before the scans are read: it may grow with the data, not with
// the header alone. Past this much per byte of data (or the floor), its
// allocation fails instead (libjpeg-turbo has no backing store).
constexpr long kJpegMemoryPerByte = 4096;
constexpr long kJpegMemoryFloor = 64L << 20;

// The decoded rows, grown as the scan yields them (plain memory: this
// frame holds no object with a destructor).
struct JpegRows {
    unsigned char* bytes = nullptr;
    size_t capacity = 0;
};

bool ReserveJpegRows(JpegRows& rows, size_t needed) {
    if (needed <= rows.capacity) return true;
    const size_t grown = std::max(needed, rows.capacity * 2);
    auto* bigger = static_cast<unsigned char*>(std::realloc(rows.bytes, grown));
    if (bigger == nullptr) return false;
    rows.bytes = bigger;
    rows.capacity = grown;
    return true;
}

// Decodes into `rows` (BGRA, `width` × `height`); answers false with
// `errors.message` set. No object with a destructor lives in this frame.
bool Decode(const unsigned char* data, size_t size, ErrorManager& errors, JpegRows& rows, int& width, int& height,
            bool& tooLarge, bool& badModel) {
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = &ErrorExit;
    errors.base.emit_message = &EmitMessage;
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use =
        std::max(kJpegMemoryFloor, static_cast<long>(std::min<size_t>(size, LONG_MAX / kJpegMemoryPerByte)) *
                                       kJpegMemoryPerByte);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.image_width > Picture::kMaxSide || info.image_height > Picture::kMaxSide) {
        tooLarge = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_RGB &&
        info.jpeg_color_space != JCS_YCbCr) {
        badModel = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    // cairo's ARGB32 in memory on a little-endian machine: B, G, R, A.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    while (info.output_scanline < info.output_height) {
        if (!ReserveJpegRows(rows, (static_cast<size_t>(info.output_scanline) + 1) * rowBytes)) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        JSAMPROW row = rows.bytes + static_cast<size_t>(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool LooksLikeJpeg(std::string_view bytes) noexcept {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

cairo_surface_t* DecodeJpeg(std::string_view bytes) {
    ErrorManager errors{};
    JpegRows rows;
    int width = 0, height = 0;
    bool tooLarge = false;
    bool badModel = false;
    const bool decoded = Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), errors, rows,
                                width, height, tooLarge, badModel);
    const std::unique_ptr<unsigned char, decltype(&std::free)> held(rows.bytes, &std::free);
    if (decoded) {
        // The surface is made once the data has given every row.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            throw std::bad_alloc();
        }
        cairo_surface_flush(surface);
        unsigned char* pixels = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        for (int y = 0; y < height; ++y) {
            std::memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(stride),
                        held.get() + static_cast<size_t>(y) * rowBytes, rowBytes);
        }
        cairo_surface_mark_dirty(surface);
        return surface;
    }
    if (tooLarge) {
        throw UnsupportedFormatException("The JPEG picture is larger than " + std::to_string(Picture::kMaxSide) +
                                         " pixels a side");
    }
    if (badModel) throw UnsupportedFormatException("The JPEG picture's colour model is not supported");
    if (errors.message[0] == '\0') throw UnsupportedFormatException("The JPEG picture cannot be read");
    throw UnsupportedFormatException(std::string("The JPEG picture is damaged: ") + errors.message);
}

}  // namespace framework::detail
