/*
 * Keeps a picture's pixels in a premultiplied ARGB32 cairo surface and moves them between PNG or
 * JPEG bytes, single-pixel access, files and AppKit. Loading goes from Open or
 * FromApplicationResources through ReadFile to FromData, where the signature picks the decoder and
 * the decoded surface passes to a new Picture, whose destructor releases it. Writing a pixel
 * raises a generation number, which PlatformImage compares with the one its cached NSImage was
 * made from. Code that draws into the surface by another route has to call Changed itself, or
 * PlatformImage goes on returning the old image.
 */
#include "framework/gui/Picture.h"

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Bundle.h"
#include "framework/core/Exceptions.h"
#include "framework/system/FileDescriptor.h"
#include "framework/system/FolderItem.h"
#include "framework/system/TextStreams.h"
#include "framework/gui/Graphics.h"
#include "framework/gui/JpegDecoder.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace framework {

namespace objc = platform::objc;

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The constructor calls this before narrowing a side to int, so a huge 64-bit value is refused
// instead of being truncated: 32767 passes, 0 and 32768 throw.
void CheckSide(int64_t side, const char* what) {
    if (side < 1 || side > Picture::kMaxSide) {
        throw InvalidArgumentException(std::string("Picture ") + what + " " + std::to_string(side) +
                                       " is outside 1 to " + std::to_string(Picture::kMaxSide));
    }
}

// The part of the input cairo has not read yet. It is only a view, so the bytes it points into
// must outlive the decoding call.
struct ReadState {
    std::string_view bytes;
};

// Gives cairo exactly the number of bytes it asks for or fails: a request beyond the end copies
// nothing and leaves the view as it was. Each success shortens the view from the front, so the
// next call carries on there.
cairo_status_t ReadFromBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* state = static_cast<ReadState*>(closure);
    if (state->bytes.size() < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, state->bytes.data(), length);
    state->bytes.remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
}

// A new ARGB32 surface with the pixels of any image surface.
cairo_surface_t* ToArgb(cairo_surface_t* source) {
    const int width = cairo_image_surface_get_width(source);
    const int height = cairo_image_surface_get_height(source);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(target);
    // SOURCE replaces the target pixels, alpha included, instead of blending over them, so
    // translucent pixels arrive unchanged.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return target;
}

// Reads a PNG integer, highest byte first, whatever the machine's byte order: 00 00 01 2C gives
// 300. The caller must have made sure that four bytes follow the position.
uint32_t BigEndian32(std::string_view bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Walks the chunks before decoding: libpng's complaints reach us from cairo
// only as "out of memory", so a damaged or oversized file is named here.
void CheckPngStructure(std::string_view bytes) {
    if (bytes.substr(0, kPngSignature.size()) != kPngSignature) {
        throw UnsupportedFormatException("The data is not a PNG picture");
    }
    // The signature test has proved that at least 8 bytes exist, so the subtraction below cannot
    // wrap around. The length test in the loop keeps the position within the data after each
    // chunk.
    size_t at = kPngSignature.size();
    bool first = true;
    uint64_t width = 0, height = 0, bitsPerPixel = 0, compressed = 0;
    for (;;) {
        // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each. Running out
        // of data before IEND ends here too, so the loop cannot finish without an end chunk.
        if (bytes.size() - at < 12) throw UnsupportedFormatException("The PNG picture is cut short");
        const uint32_t length = BigEndian32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (length > bytes.size() - at - 12) {
            throw UnsupportedFormatException("The PNG picture is cut short in its " + std::string(type) + " chunk");
        }
        const auto* typeAndData = reinterpret_cast<const Bytef*>(bytes.data() + at + 4);
        // The checksum covers the type and the data but not the length field, hence the start at
        // offset 4 and the 4 extra bytes. The stored value follows the data, at offset 8 + length.
        if (crc32(0, typeAndData, length + 4) != BigEndian32(bytes, at + 8 + length)) {
            throw UnsupportedFormatException("The PNG picture is damaged (checksum of its " + std::string(type) +
                                             " chunk)");
        }
        if (first) {
            // The header has to be the first chunk, and its 13 bytes must be there before the
            // fixed offsets below are read.
            if (type != "IHDR" || length < 13) throw UnsupportedFormatException("The PNG picture has no header");
            width = BigEndian32(bytes, at + 8);
            height = BigEndian32(bytes, at + 12);
            if (width == 0 || height == 0 || width > Picture::kMaxSide || height > Picture::kMaxSide) {
                throw UnsupportedFormatException("The PNG picture's size " + std::to_string(width) + " x " +
                                                 std::to_string(height) + " is outside 1 to " +
                                                 std::to_string(Picture::kMaxSide));
            }
            // Bits per pixel: the depth times the samples of the colour type.
            const unsigned depth = static_cast<unsigned char>(bytes[at + 16]);
            const unsigned colourType = static_cast<unsigned char>(bytes[at + 17]);
            // Colour type 2 is RGB, 4 grey with alpha and 6 RGBA; grey and palette pictures have
            // one sample. A 16-bit RGBA picture thus comes to 16 * 4 = 64 bits per pixel.
            const unsigned samples = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
            bitsPerPixel = uint64_t{depth} * samples;
            first = false;
        }
        // The compressed data may be split over several IDAT chunks, so their lengths are summed
        // and judged only at IEND.
        if (type == "IDAT") compressed += length;
        at += 12 + length;
        if (type == "IEND") {
            // The surface is made before the data is read: the compressed
            // rows must be able to hold the picture the header claims
            // (deflate expands at most 1032 to 1; each row has a filter byte).
            const uint64_t raw = height * (1 + (width * bitsPerPixel + 7) / 8);
            // A 100 x 100 picture at 24 bits needs 100 * (1 + 300) = 30100 raw bytes. 30
            // compressed bytes could expand to 30960 and pass; 29 reach only 29928 and are
            // refused.
            if (raw > compressed * 1032) {
                throw UnsupportedFormatException("The PNG picture is damaged (its data is too short for its size)");
            }
            return;
        }
    }
}

// Returns a surface the caller owns. The structure check comes first, so cairo allocates nothing
// for a header whose size is out of range or not backed by enough data.
cairo_surface_t* DecodePng(std::string_view bytes) {
    CheckPngStructure(bytes);
    ReadState state{bytes};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&ReadFromBytes, &state);
    // cairo reports failure through the status of the surface it returns, not through a null
    // pointer, so the status has to be asked before the surface is used.
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        // Sound chunks with data that does not decode (or no memory for a
        // picture of the size the header gives).
        throw UnsupportedFormatException(std::string("The PNG picture cannot be read: ") +
                                         cairo_status_to_string(status));
    }
    // An opaque PNG comes back in a format without alpha, such as RGB24, whose top byte is
    // undefined. Pixel and CopyToRgba read that byte as alpha, so other formats are converted and
    // the decoded surface is released.
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) return surface;
    cairo_surface_t* argb = ToArgb(surface);
    cairo_surface_destroy(surface);
    return argb;
}

// The picture file's bytes, through the framework's text reader: opening
// never waits (a FIFO in the resources), only a regular file is read (a device
// would never end), and only as long as it was when it was opened.
std::string ReadFile(const Ref<FolderItem>& file) {
    const auto stream = TextInputStream::Open(file, FileKinds::RegularFiles);
    if (!stream) {
        const int error = file->LastErrorCode();
        // These two codes are reported as a wrong kind of file rather than as a failed opening;
        // the code itself goes into the exception in both cases.
        if (error == EISDIR || error == EINVAL) {
            throw IOException("The picture file " + file->Path() + " is not a file", error);
        }
        throw IOException("Cannot open the picture file " + file->Path() + ": " + std::strerror(error), error);
    }
    return std::move(stream->ReadAll(Encodings::None)).Bytes();
}

// Premultiplied ARGB in native order (cairo) to the premultiplied RGBA
// bytes of an AppKit bitmap.
void CopyToRgba(cairo_surface_t* surface, unsigned char* target, long targetRowBytes) {
    // Pending drawing has to reach the memory before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* source = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    for (int y = 0; y < height; ++y) {
        // The two row lengths are in bytes and may differ, so each row's start is worked out from
        // its own stride instead of running on from the row before.
        const auto* in = reinterpret_cast<const uint32_t*>(source + static_cast<ptrdiff_t>(y) * stride);
        unsigned char* out = target + static_cast<ptrdiff_t>(y) * targetRowBytes;
        for (int x = 0; x < width; ++x) {
            // Shifting the whole word makes the result independent of the machine's byte order:
            // 0x80402010 is written as 40 20 10 80, the alpha last.
            const uint32_t p = in[x];
            out[0] = static_cast<unsigned char>(p >> 16);
            out[1] = static_cast<unsigned char>(p >> 8);
            out[2] = static_cast<unsigned char>(p);
            out[3] = static_cast<unsigned char>(p >> 24);
            out += 4;
        }
    }
}

// Declared ahead of its body because the initial value of the variable below needs its address.
Ref<FolderItem> DefaultResourceLookup(const String& name);
std::atomic<ResourceLookup> resourceLookup{&DefaultResourceLookup};

Ref<FolderItem> DefaultResourceLookup(const String& name) {
    // A name, not a path: no way out of the resource folder.
    const std::string text = name.ToUTF8();
    if (text.empty() || text.find('/') != std::string::npos || text == "." || text == "..") return nullptr;
    const Ref<Bundle> bundle = Bundle::Main();
    return bundle ? bundle->Resource(name) : nullptr;
}

}  // namespace

void SetPictureResourceLookup(ResourceLookup lookup) noexcept {
    // A null function is replaced here, so the stored pointer is never null and
    // FromApplicationResources can call it without a test.
    resourceLookup = lookup ? lookup : &DefaultResourceLookup;
}

Picture::Picture(int64_t width, int64_t height) {
    CheckSide(width, "width");
    CheckSide(height, "height");
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        // The destructor does not run for an object whose constructor throws, so the failed
        // surface is released here.
        cairo_surface_destroy(surface_);
        throw std::bad_alloc();
    }
    width_ = width;
    height_ = height;
}

// Takes over the caller's reference to the surface, which must be a working image surface; the
// caller must not destroy it afterwards.
Picture::Picture(cairo_surface_t* surface)
    : surface_(surface),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)) {}

Picture::~Picture() {
    cairo_surface_destroy(surface_);
}

namespace {

// The picture in the bytes, by their signature; nullptr when they have
// neither a PNG nor a JPEG signature.
cairo_surface_t* DecodeKnown(std::string_view bytes) {
    if (bytes.substr(0, kPngSignature.size()) == kPngSignature) return DecodePng(bytes);
    if (detail::LooksLikeJpeg(bytes)) return detail::DecodeJpeg(bytes);
    return nullptr;
}

}  // namespace

Ref<Picture> Picture::FromData(const String& bytes) {
    cairo_surface_t* surface = DecodeKnown(bytes.Bytes());
    // Only an unknown signature leads to Nil. Data that has a signature but does not decode leaves
    // DecodePng as an exception.
    if (surface == nullptr) return nullptr;
    return Ref<Picture>(std::shared_ptr<Picture>(new Picture(surface)));
}

Ref<Picture> Picture::FromData(const Ref<MemoryBlock>& bytes) {
    const auto span = bytes->Bytes();
    return FromData(String::FromBytes(std::string_view(reinterpret_cast<const char*>(span.data()), span.size())));
}

Ref<Picture> Picture::Open(const Ref<FolderItem>& file) {
    const std::string path = file->NativePath().ToUTF8();
    const Ref<Picture> picture = FromData(String::FromBytes(ReadFile(file)));
    // FromData's Nil becomes an exception here, since a caller that names a file expects a picture
    // in it.
    if (!picture) throw UnsupportedFormatException("The file " + path + " is not a PNG or JPEG picture");
    return picture;
}

Ref<Picture> Picture::FromApplicationResources(const String& name) {
    const Ref<FolderItem> file = resourceLookup.load()(name);
    if (!file || !file->Exists() || file->Directory()) return nullptr;
    try {
        // The file can still vanish or prove unreadable after the tests above, so these two kinds
        // of failure give Nil as well. Others, such as std::bad_alloc, go on to the caller.
        return Open(file);
    } catch (const IOException&) {
        return nullptr;
    } catch (const UnsupportedFormatException&) {
        return nullptr;
    }
}

Ref<framework::Graphics> Picture::Graphics() {
    return New<framework::Graphics>(Ref<Picture>(SelfAs<Picture>()));
}

Color Picture::Pixel(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        throw OutOfBoundsException("Pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the picture");
    }
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    const uint32_t a = p >> 24;
    // Colour is lost at zero alpha, and the division below would be by zero, so such a pixel reads
    // as fully transparent black.
    if (a == 0) return Color(0, 0, 0, 255);
    // Undoes the premultiplication, rounding to nearest: a stored 64 at alpha 128 gives (64 * 255
    // + 64) / 128 = 128.
    auto unmultiply = [a](uint32_t c) { return static_cast<uint8_t>((c * 255 + a / 2) / a); };
    return Color(unmultiply((p >> 16) & 0xff), unmultiply((p >> 8) & 0xff), unmultiply(p & 0xff),
                 static_cast<uint8_t>(255 - a));
}

// Stores the colour premultiplied, so a translucent one may not read back exactly. Red 200 with
// transparency 127 has alpha 128 and is stored as (200 * 128 + 127) / 255 = 100, which Pixel
// returns as 199.
void Picture::SetPixel(int64_t x, int64_t y, Color color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        throw OutOfBoundsException("Pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the picture");
    }
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // Color counts transparency, 0 being opaque, while cairo counts opacity, so the value is
    // turned round here and back again in Pixel.
    const uint32_t a = 255u - color.Alpha();
    auto multiply = [a](uint32_t c) { return (c * a + 127) / 255; };
    *reinterpret_cast<uint32_t*>(data + y * stride + x * 4) =
        a << 24 | multiply(color.Red()) << 16 | multiply(color.Green()) << 8 | multiply(color.Blue());
    // cairo has to be told of pixels written behind its back, or it may go on using what it knew
    // before. Changed does the same for the cached NSImage.
    cairo_surface_mark_dirty_rectangle(surface_, static_cast<int>(x), static_cast<int>(y), 1, 1);
    Changed();
}

Ref<Picture> Picture::Copy() const {
    cairo_surface_t* copy = ToArgb(surface_);
    // A failed allocation also comes back as a surface in an error state, so it is tested before a
    // Picture takes it over.
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        throw std::bad_alloc();
    }
    return Ref<Picture>(std::shared_ptr<Picture>(new Picture(copy)));
}

namespace {

struct WriteState {
    std::string bytes;
};

// cairo hands over the encoded PNG in pieces, in order; appending them joins the file together.
cairo_status_t WriteToBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<WriteState*>(closure)->bytes.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// The whole PNG is encoded in memory before the output is opened, so a failed encoding never gets
// as far as the file. Commit is reached only once WriteAll has reported no error.
void Picture::Save(const Ref<FolderItem>& file) const {
    const std::string path = file->NativePath().ToUTF8();
    cairo_surface_flush(surface_);
    WriteState state;
    if (cairo_surface_write_to_png_stream(surface_, &WriteToBytes, &state) != CAIRO_STATUS_SUCCESS) {
        throw IOException("Cannot encode the picture for " + path);
    }
    detail::ReplacementFile out;
    if (const int error = out.Open(path); error != 0) {
        throw IOException("Cannot write the picture file " + path + ": " + detail::ErrorText(error), error);
    }
    if (const int error = detail::WriteAll(out.Fd(), state.bytes.data(), state.bytes.size()); error != 0) {
        throw IOException("Cannot write the picture file " + path + ": " + detail::ErrorText(error), error);
    }
    out.Commit();
}

// Returns the cached image while no change has been counted since it was made. The picture keeps
// ownership, so a caller that needs the image beyond the next rebuild must retain it.
id Picture::PlatformImage() const {
    if (image_ && imageGeneration_ == generation_) return image_.Get();
    objc::AutoreleasePool pool;
    id rep = objc::Send<id>(objc::CachedClass<"NSBitmapImageRep">(), "alloc");
    const objc::StrongId colorSpace = objc::MakeString("NSDeviceRGBColorSpace");
    // With null for the data planes the bitmap allocates its own memory, which is filled below.
    // Its row length is asked for again when copying, not assumed to be four times the width.
    rep = objc::Send<id(unsigned char**, long, long, long, long, BOOL, BOOL, id, long, long)>(
        rep,
        "initWithBitmapDataPlanes:pixelsWide:pixelsHigh:bitsPerSample:samplesPerPixel:hasAlpha:isPlanar:"
        "colorSpaceName:bytesPerRow:bitsPerPixel:",
        nullptr, width_, height_, 8, 4, BOOL{1}, BOOL{0}, colorSpace.Get(), width_ * 4, 32);
    // Balances the alloc: the NSImage retains the representation when it is added, and this
    // reference goes at the end of the method.
    const objc::StrongId ownedRep = objc::StrongId::Adopt(rep);
    auto* data = objc::Send<unsigned char*>(rep, "bitmapData");
    if (data == nullptr) throw std::bad_alloc();
    CopyToRgba(surface_, data, objc::Send<long>(rep, "bytesPerRow"));
    id image = objc::Send<id>(objc::CachedClass<"NSImage">(), "alloc");
    image = objc::Send<id(appkit::Size)>(image, "initWithSize:",
                                         appkit::Size{static_cast<double>(width_), static_cast<double>(height_)});
    objc::StrongId ownedImage = objc::StrongId::Adopt(image);
    objc::Send<void(id)>(image, "addRepresentation:", rep);
    // The cache is replaced only after the new image is complete. An exception further up leaves
    // the old image and its generation in place, so the next call tries again.
    image_ = std::move(ownedImage);
    imageGeneration_ = generation_;
    return image_.Get();
}

}  // namespace framework
