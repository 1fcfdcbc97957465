// Bitmaps on a generated 6000 × 4000 picture (gradients, edges, seeded
// noise): PNG and JPEG decoded to the bitmap's pixels and encoded back
// through NSBitmapImageRep, beside libpng's and libjpeg-turbo's own APIs with
// the same settings (libpng's default zlib level and filters; JPEG at
// quality 90, 4:2:0). One run each.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/images/NSImageRep.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using Cocoa::NSBitmapImageRep;
using framework::Ref;

namespace {

// Times PNG and JPEG, each decoded and encoded, once through the Cocoa bitmap wrapper and once
// through the C library directly. All of it starts from one generated picture: Picture makes the
// pixels, Png and Jpeg encode them with the C libraries as input for both decoders, and Bitmap
// holds a copy for the wrapper to encode. These are built on first use and kept, and each
// benchmark asks for its input before the timed loop. The encoders also report the size of their
// output, so that speed can be judged beside compression.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kQuality = 90;
constexpr uint32_t kJPEG = 3, kPNG = 4;

// RGB, 8 bits a sample.
const std::vector<uint8_t>& Picture() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 3);
        // The fixed seed gives the same noise on each run. The standard leaves the algorithm of
        // uniform_int_distribution open, so another standard library may produce a different
        // picture and different file sizes.
        std::mt19937 random(20261213);
        std::uniform_int_distribution<int> noise(-8, 8);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Smooth gradients, hard-edged blocks and noise over both.
                const bool block = ((x / 157) + (y / 113)) % 3 == 0;
                // Red grows to the right and green downwards; at x = 3000 red is 3000 * 255 / 6000
                // = 127. Blue is a flat 230 in every third cell of 157 × 113 pixels along a row or
                // column, and a diagonal gradient elsewhere.
                const int base[3] = {x * 255 / kWidth, y * 255 / kHeight, block ? 230 : (x + y) * 255 / (kWidth + kHeight)};
                uint8_t* out = &p[(static_cast<size_t>(y) * kWidth + x) * 3];
                // The clamp has to come before the cast. At the right edge red is 254, and noise
                // of 8 makes 262, which would wrap to 6 as a byte instead of stopping at 255.
                for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
            }
        }
        return p;
    }();
    return pixels;
}

// Writes the picture twice: first without a buffer, to learn the number of bytes, then into a
// vector of that size. Both passes belong to the time of EncodePng_Libpng.
std::vector<uint8_t> LibpngEncode(const std::vector<uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error("libpng cannot size the PNG");
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error("libpng cannot write the PNG");
    }
    // The second call sets size to the bytes really written, so the vector is cut to that.
    out.resize(size);
    return out;
}

std::vector<uint8_t> LibpngDecode(const std::vector<uint8_t>& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) throw std::runtime_error("libpng cannot read");
    // The format is set after the header has been read, because reading fills it with the file's
    // own. It also has to come before PNG_IMAGE_SIZE, which works out the buffer from it: 6000 ×
    // 4000 × 3 = 72000000 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) throw std::runtime_error("libpng cannot decode");
    return pixels;
}

std::vector<uint8_t> LibjpegEncode(const std::vector<uint8_t>& pixels) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error manager goes in before the create call, which may already report through it. The
    // standard manager ends the process on a fatal error, which is why the calls below check no
    // results.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, the library allocates one with malloc and enlarges it as needed. It
    // then belongs to the caller, who frees it below.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);  // YCbCr at 2 × 2 for luma: 4:2:0
    // The quality has to follow jpeg_set_defaults, which would put it back to the library's
    // default. The defaults in turn need the input colour space set before them.
    jpeg_set_quality(&info, kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines moves next_scanline on, so the loop has no counter of its own. Row n
    // starts at byte n * 18000.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[static_cast<size_t>(info.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing writes out what is still buffered and sets the final buffer and size, so the copy
    // below has to wait for it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> LibjpegDecode(const std::vector<uint8_t>& jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header sets a default output colour space, so the choice of RGB comes after it,
    // and before jpeg_start_decompress, which fixes the output size used for the vector.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<uint8_t> pixels(static_cast<size_t>(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &pixels[static_cast<size_t>(info.output_scanline) * info.output_width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

const std::vector<uint8_t>& Png() {
    static const std::vector<uint8_t> png = LibpngEncode(Picture());
    return png;
}

const std::vector<uint8_t>& Jpeg() {
    static const std::vector<uint8_t> jpeg = LibjpegEncode(Picture());
    return jpeg;
}

// dataWithBytes:length: copies the bytes, so the platform object does not depend on the vector
// afterwards.
Ref<Cocoa::NSData> DataOf(const std::vector<uint8_t>& bytes) {
    return framework::New<Cocoa::NSData>(
        platform::objc::Send<::id(const void*, platform::objc::NSUInteger)>(
            platform::objc::CachedClass<"NSData">(), "dataWithBytes:length:", bytes.data(), bytes.size()),
        false);
}

// The bitmap of the picture, as the encoders start from.
const Ref<NSBitmapImageRep>& Bitmap() {
    static const Ref<NSBitmapImageRep> bitmap = [] {
        auto planes = framework::New<framework::MemoryBlock>(int64_t{40});  // nil planes: the bitmap owns its memory
        auto made = framework::New<NSBitmapImageRep>(planes, kWidth, kHeight, 8, 3, false, false,
                                                     framework::String("NSCalibratedRGBColorSpace"), uint32_t{0},
                                                     int64_t{kWidth} * 3, int64_t{24});
        const std::vector<uint8_t>& pixels = Picture();
        // One straight copy is enough because the bitmap was made with 18000 bytes a row and 24
        // bits a pixel, just as Picture packs them. With padding at the row ends, the rows would
        // have to be copied one by one.
        std::copy(pixels.begin(), pixels.end(), made->BitmapData()->Data());
        return made;
    }();
    return bitmap;
}

void DecodeByWrapper(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    const Ref<Cocoa::NSData> data = DataOf(bytes);
    for (auto _ : state) {
        // The pool is declared before the bitmap, so the bitmap's Ref goes first and the pool
        // drains last, within the same timed pass.
        const platform::objc::AutoreleasePool pool;
        const Ref<NSBitmapImageRep> bitmap = NSBitmapImageRep::CreateWithData(data);
        if (bitmap.IsNil()) state.SkipWithError("the wrapper read nothing");
        else benchmark::DoNotOptimize(bitmap->BitmapData()->Data()[0]);
    }
}

void EncodeByWrapper(benchmark::State& state, uint32_t type, const Ref<Cocoa::NSDictionary>& properties) {
    // Builds the bitmap, and the picture behind it, before timing starts. Inside the loop the call
    // only fetches the finished one.
    Bitmap();
    for (auto _ : state) {
        const platform::objc::AutoreleasePool pool;
        const Ref<Cocoa::NSData> written = Bitmap()->Representation(type, properties);
        if (written.IsNil()) state.SkipWithError("the wrapper wrote nothing");
        else state.counters["bytes"] = static_cast<double>(written->Length());
    }
}

void DecodePng_Wrapper(benchmark::State& state) { DecodeByWrapper(state, Png()); }

void DecodePng_Libpng(benchmark::State& state) {
    // The result is dropped on purpose: the call makes the encoded file now, so that the loop
    // times decoding alone.
    Png();
    for (auto _ : state) benchmark::DoNotOptimize(LibpngDecode(Png()).data());
}

void DecodeJpeg_Wrapper(benchmark::State& state) { DecodeByWrapper(state, Jpeg()); }

void DecodeJpeg_Libjpeg(benchmark::State& state) {
    Jpeg();
    for (auto _ : state) benchmark::DoNotOptimize(LibjpegDecode(Jpeg()).data());
}

void EncodePng_Wrapper(benchmark::State& state) { EncodeByWrapper(state, kPNG, nullptr); }

void EncodePng_Libpng(benchmark::State& state) {
    Picture();
    for (auto _ : state) state.counters["bytes"] = static_cast<double>(LibpngEncode(Picture()).size());
}

void EncodeJpeg_Wrapper(benchmark::State& state) {
    const platform::objc::StrongId key = platform::objc::MakeString(NSBitmapImageRep::NSImageCompressionFactor().Bytes());
    // The quality is divided by 100.0 to give 0.9; an integer division would give 0. The
    // dictionary is a temporary that lives until EncodeByWrapper returns.
    EncodeByWrapper(state, kJPEG,
                    Cocoa::NSDictionary::CreateFromObject(
                        key.Get(), platform::objc::Send<::id(double)>(platform::objc::CachedClass<"NSNumber">(),
                                                                      "numberWithDouble:", kQuality / 100.0)));
}

void EncodeJpeg_Libjpeg(benchmark::State& state) {
    Picture();
    for (auto _ : state) state.counters["bytes"] = static_cast<double>(LibjpegEncode(Picture()).size());
}

BENCHMARK(DecodePng_Wrapper)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePng_Libpng)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeJpeg_Wrapper)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeJpeg_Libjpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodePng_Wrapper)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodePng_Libpng)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeJpeg_Wrapper)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeJpeg_Libjpeg)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
