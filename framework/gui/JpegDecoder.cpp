#include "framework/gui/JpegDecoder.h"

#include <cairo.h>

#include <csetjmp>
#include <cstdio>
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

// A picture cut short would come out with its missing part grey: that
// warning is fatal. Other warnings (extra bytes between markers, as some
// encoders write them) leave a sound picture.
void EmitMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) ErrorExit(info);
}

// Decodes into `surface` (made here); answers false with `errors.message`
// set. No object with a destructor lives in this frame.
bool Decode(const unsigned char* data, size_t size, ErrorManager& errors, cairo_surface_t*& surface,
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
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(info.output_width),
                                         static_cast<int>(info.output_height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(stride);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return true;
}

}  // namespace

bool LooksLikeJpeg(std::string_view bytes) noexcept {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

cairo_surface_t* DecodeJpeg(std::string_view bytes) {
    ErrorManager errors{};
    cairo_surface_t* surface = nullptr;
    bool tooLarge = false;
    bool badModel = false;
    const bool decoded = Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), errors, surface,
                                tooLarge, badModel);
    if (decoded) return surface;
    if (surface != nullptr) cairo_surface_destroy(surface);
    if (tooLarge) {
        throw UnsupportedFormatException("The JPEG picture is larger than " + std::to_string(Picture::kMaxSide) +
                                         " pixels a side");
    }
    if (badModel) throw UnsupportedFormatException("The JPEG picture's colour model is not supported");
    if (errors.message[0] == '\0') throw UnsupportedFormatException("The JPEG picture cannot be read");
    throw UnsupportedFormatException(std::string("The JPEG picture is damaged: ") + errors.message);
}

}  // namespace framework::detail
