// Bitmap representations: encoding read back by PIL and ImageMagick,
// decoding of files PIL writes, samples, compressions, colour spaces, and
// bad input.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/workspace/NSPasteboard.h"
#include "coregraphics/CGColorSpace.h"
#include "coregraphics/CGDataProvider.h"
#include "coregraphics/CGImage.h"
#include "corefoundation/CFDate.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "tests/cocoa/WrapperChecks.h"
#include "tests/cocoa/images/ImagesTestSupport.h"
#include "tests/support/PasteboardServer.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSBitmapImageRep;
using framework::MemoryBlock;
using framework::Ref;
using imagetests::Decoded;

constexpr auto kTIFF = NSBitmapImageRep::NSTIFFFileType, kBMP = NSBitmapImageRep::NSBMPFileType,
               kGIF = NSBitmapImageRep::NSGIFFileType, kJPEG = NSBitmapImageRep::NSJPEGFileType,
               kPNG = NSBitmapImageRep::NSPNGFileType;

// A bitmap of the colours (RGBA, not premultiplied) or greys.
struct Source {
    int width;
    int height;
    int colors;  // 1 or 3
    bool alpha;
    // Samples run row by row from the top without padding, colours first and then alpha, so the
    // vector holds width × height × (colors + alpha) bytes. An RGBA picture of 33 × 17 has 33 × 17
    // × 4 = 2,244 of them. MakeBitmap and Expected both index by this layout, so a generator that
    // adds bytes in another order breaks them together.
    std::vector<uint8_t> samples;
};

Ref<NSBitmapImageRep> MakeBitmap(const Source& source, uint32_t format = 2 /* non-premultiplied */) {
    const int channels = source.colors + (source.alpha ? 1 : 0);
    // Forty bytes are five pointers of eight bytes, one for each plane the platform's initializer
    // accepts.
    auto planes = framework::New<MemoryBlock>(int64_t{40});  // nil planes: the bitmap owns its memory
    // Bytes per row are given as exactly width × channels, with no padding at the row end. That is
    // what lets the copy below treat the bitmap as one flat run: for RGBA 33 pixels wide, a row is
    // 132 bytes and a pixel 32 bits. With another row length, sample i of the source would no
    // longer be byte i of the bitmap.
    auto bitmap = framework::New<NSBitmapImageRep>(
        planes, source.width, source.height, 8, channels, source.alpha, false,
        framework::String(source.colors == 1 ? "NSCalibratedWhiteColorSpace" : "NSCalibratedRGBColorSpace"),
        format, int64_t{source.width} * channels, int64_t{8} * channels);
    auto data = bitmap->BitmapData();
    // The loop is bounded by the source and not by the bitmap, so a source must never hold more
    // samples than its width, height and channels call for.
    for (size_t i = 0; i < source.samples.size(); ++i) data->Data()[i] = source.samples[i];
    return bitmap;
}

// Red rises from 0 to 255 with x, green does the same with y, and blue follows a sine between 28
// and 228, so neighbours differ little and swapped axes or channels show up. Alpha, when asked
// for, is 0 on every third diagonal and 255 elsewhere. The divisor is at least 1, so a picture one
// pixel wide or high does not divide by zero.
Source Smooth(int width, int height, bool alpha) {
    Source s{width, height, 3, alpha, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            s.samples.push_back(static_cast<uint8_t>(255 * x / std::max(1, width - 1)));
            s.samples.push_back(static_cast<uint8_t>(255 * y / std::max(1, height - 1)));
            s.samples.push_back(static_cast<uint8_t>(128 + 100 * std::sin(x * 0.1 + y * 0.05)));
            if (alpha) s.samples.push_back(static_cast<uint8_t>((x + y) % 3 == 0 ? 0 : 255));
        }
    }
    return s;
}

// A few colours, grey or RGB.
Source Palette(int width, int height, int colors, bool alpha, int distinct) {
    Source s{width, height, colors, alpha, {}};
    for (int i = 0; i < width * height; ++i) {
        // Stepping by 7 visits all values of k before repeating as long as distinct is not a
        // multiple of 7. With 80 colours, the first 80 pixels hold 80 different values of k, and a
        // picture with fewer pixels than distinct shows only some of them.
        const int k = (i * 7) % distinct;
        // Because 37 is odd, different k below 256 give different first samples, so distinct
        // really is the number of colours up to 256. For k = 1 the RGB colour is 37, 128, 219.
        for (int c = 0; c < colors; ++c) s.samples.push_back(static_cast<uint8_t>((k * 37 + c * 91) % 256));
        // Only k = 0 is transparent and everything else opaque. One colour therefore carries all
        // the transparency, which is as much as a GIF palette can express.
        if (alpha) s.samples.push_back(k == 0 ? 0 : 255);
    }
    return s;
}

// Widens pixel i, counted row by row, to RGBA so that grey and colour sources compare with what
// PIL reports. A grey sample fills all three colours and a missing alpha counts as opaque: grey 37
// becomes 37, 37, 37, 255. Nothing is premultiplied here.
std::array<uint8_t, 4> Expected(const Source& s, int i) {
    const int channels = s.colors + (s.alpha ? 1 : 0);
    const uint8_t* p = s.samples.data() + i * channels;
    std::array<uint8_t, 4> rgba{p[0], p[s.colors == 1 ? 0 : 1], p[s.colors == 1 ? 0 : 2], s.alpha ? p[s.colors] : uint8_t{255}};
    return rgba;
}

// Exact, except that a fully transparent pixel's colour does not count.
void ExpectSamePixels(const Source& s, const Decoded& d, const std::string& what) {
    // The sizes are asserted before the loop because the loop indexes the decoded pixels by the
    // source's size. A failed assertion leaves only this helper; the calling test goes on to its
    // next case.
    ASSERT_EQ(d.width, s.width) << what;
    ASSERT_EQ(d.height, s.height) << what;
    ASSERT_EQ(d.pixels.size(), static_cast<size_t>(s.width * s.height)) << what;
    int wrong = 0;
    for (int i = 0; i < s.width * s.height; ++i) {
        auto want = Expected(s, i);
        auto got = d.pixels[static_cast<size_t>(i)];
        // Both alphas must be 0 for the colour to be ignored. If only one side is transparent the
        // alphas differ, and the pixel is counted as wrong below.
        if (want[3] == 0 && got[3] == 0) continue;
        // The counter rises only on a mismatch, and the first three are reported. One report is
        // enough to fail the test; the limit keeps a wholly wrong picture from filling the log.
        if (want != got && ++wrong < 4) {
            ADD_FAILURE() << what << " pixel " << i << ": " << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
                          << "," << int(got[3]) << " instead of " << int(want[0]) << "," << int(want[1]) << ","
                          << int(want[2]) << "," << int(want[3]);
        }
    }
}

// Peak signal-to-noise ratio in decibels over the three colour channels; alpha is left out. An
// error of 1 in every sample gives a mean square of 1 and about 48 dB, and each tenfold rise in
// the mean square takes off 10 dB. The decoded picture must have at least as many pixels as the
// source, since it is indexed by the source's size.
double PSNR(const Source& s, const Decoded& d) {
    double error = 0;
    for (int i = 0; i < s.width * s.height; ++i) {
        const auto want = Expected(s, i);
        for (int c = 0; c < 3; ++c) error += std::pow(double(want[c]) - d.pixels[size_t(i)][c], 2);
    }
    error /= 3.0 * s.width * s.height;
    // Equal pictures have a mean square of 0, and the quotient would be a division by zero, so a
    // fixed high value stands for them and passes any threshold used here.
    return error == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / error);
}

std::string ImageMagickDifference(const std::string& a, const std::string& b) {
    // The AE metric counts the pixels that differ, and compare prints it on its error stream,
    // which is why err is returned. The output name null: throws away the difference picture.
    // Callers compare the text with "0", so an error message counts as a difference as well.
    const auto result = testsupport::RunProgram({"/usr/bin/compare", "-metric", "AE", a, b, "null:"});
    return result.err;
}

TEST(BitmapsTest, EncodingsReadBackExact) {
    // Declared first and so destroyed last, after the wrappers made further down. The other tests
    // keep the same order.
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder folder;
    struct Case {
        const char* name;
        uint32_t type;
        Source source;
    };
    // The sizes are chosen for the formats' edge cases. BMP rows end on a multiple of four bytes,
    // so 31 RGB pixels take 93 bytes and need 3 of padding. The GIF with 256 colours fills the
    // largest palette that format allows.
    const Case cases[] = {
        {"png rgba", kPNG, Smooth(33, 17, true)},
        {"png grey", kPNG, Palette(9, 5, 1, false, 200)},
        {"bmp rgb", kBMP, Smooth(31, 7, false)},
        {"bmp rgba", kBMP, Smooth(5, 4, true)},
        {"bmp grey", kBMP, Palette(13, 3, 1, false, 256)},
        {"gif 80 colours", kGIF, Palette(40, 20, 3, false, 80)},
        {"gif 256 colours", kGIF, Palette(32, 32, 3, false, 256)},
        {"gif grey", kGIF, Palette(11, 6, 1, false, 50)},
        {"gif transparent", kGIF, Palette(10, 10, 3, true, 20)},
        {"tiff", kTIFF, Smooth(12, 9, true)},
    };
    std::vector<std::string> paths;
    // The script grows by one line per case and runs once after the loop, so one Python process
    // converts all the files for the ImageMagick comparison.
    std::string toPNG = "from PIL import Image\n";
    for (const Case& c : cases) {
        const auto data = MakeBitmap(c.source)->Representation(c.type, nullptr);
        ASSERT_FALSE(data.IsNil()) << c.name;
        // Case k, paths[k] and decoded[k] belong together throughout, so each case has to add
        // exactly one path. That is why nil data ends the test here instead of skipping the case.
        paths.push_back(folder.Write(std::string(c.name) + ".img", imagetests::BytesOf(data)));
        toPNG += "Image.open('" + paths.back() + "').convert('RGB').save('" + paths.back() + ".png')\n";
    }
    const std::vector<Decoded> decoded = imagetests::ReadWithPIL(paths);
    ASSERT_EQ(testsupport::RunProgram({"/usr/bin/python3", "-c", toPNG}).status, 0);
    for (size_t k = 0; k < std::size(cases); ++k) {
        ExpectSamePixels(cases[k].source, decoded[k], cases[k].name);
        // ImageMagick reads it as the same picture as PIL does.
        if (!cases[k].source.alpha) {
            // Cases with alpha are left out because convert('RGB') simply drops the alpha channel,
            // and the copy would then differ from the original at transparent pixels.
            EXPECT_EQ(ImageMagickDifference(paths[k], paths[k] + ".png"), "0") << cases[k].name;
        }
    }
}

TEST(BitmapsTest, LossyAndTIFFCompressions) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder folder;
    // JPEG at 0.9 of a smooth image, small ones included (GNUstep's own
    // encoder corrupted the heap at 16 × 16 or less).
    const std::vector<std::pair<int, int>> sizes = {{160, 120}, {16, 16}, {1, 1}, {3, 2}};
    std::vector<std::string> jpegs;
    for (const auto& [w, h] : sizes) {
        // The properties dictionary is keyed by the platform's own name for the compression
        // factor, and its value has to be an object, so 0.9 is boxed in an NSNumber. The signature
        // given to Send has to match that of numberWithDouble:, which takes a double.
        const auto key = platform::objc::MakeString(NSBitmapImageRep::NSImageCompressionFactor().Bytes());
        const auto properties = Cocoa::NSDictionary::CreateFromObject(
            key.Get(), platform::objc::Send<::id(double)>(platform::objc::CachedClass<"NSNumber">(), "numberWithDouble:", 0.9));
        const auto data = MakeBitmap(Smooth(w, h, false))->Representation(kJPEG, properties);
        ASSERT_FALSE(data.IsNil());
        jpegs.push_back(folder.Write("smooth" + std::to_string(w) + ".jpg", imagetests::BytesOf(data)));
    }
    const std::vector<Decoded> decodedJpegs = imagetests::ReadWithPIL(jpegs);
    for (size_t k = 0; k < sizes.size(); ++k) {
        ASSERT_EQ(decodedJpegs[k].format, "JPEG");
        ASSERT_EQ(decodedJpegs[k].width, sizes[k].first);
        // The two tiny pictures only have to decode as JPEG with the right width. Their samples
        // jump too far for a quality bound: in the one of 3 × 2, red goes 0, 127, 255 in
        // neighbouring pixels. From 16 pixels up, 38 dB allows a typical error of about 3 levels
        // out of 255.
        if (sizes[k].first >= 16) {
            EXPECT_GE(PSNR(Smooth(sizes[k].first, sizes[k].second, false), decodedJpegs[k]), 38.0);
        }
    }
    // Every TIFF compression offered can be written and reads back.
    const Source source = Smooth(20, 10, false);
    const auto bitmap = MakeBitmap(source);
    const auto kinds = NSBitmapImageRep::TIFFCompressionTypes();
    ASSERT_FALSE(kinds.empty());
    std::vector<std::string> tiffs;
    std::vector<uint64_t> written;
    for (const auto kind : kinds) {
        EXPECT_NE(kind, 0u);
        // A kind may be offered in general and still not suit this bitmap. Such kinds are skipped,
        // so positions in the list of kinds no longer match the files; the vector written records
        // which kind each file has.
        if (!bitmap->CanBeCompressed(kind)) continue;
        const auto data = bitmap->TIFFRepresentation(kind, 0.9);
        ASSERT_FALSE(data.IsNil()) << kind;
        tiffs.push_back(folder.Write("c" + std::to_string(kind) + ".tiff", imagetests::BytesOf(data)));
        written.push_back(kind);
    }
    const std::vector<Decoded> decodedTiffs = imagetests::ReadWithPIL(tiffs);
    for (size_t k = 0; k < written.size(); ++k) {
        // Kind 6 is held to a quality bound and not to equal pixels, where 30 dB allows a typical
        // error of about 8 levels. Every other kind written must give back the exact source.
        if (written[k] == 6) {
            EXPECT_GE(PSNR(source, decodedTiffs[k]), 30.0);
        } else {
            ExpectSamePixels(source, decodedTiffs[k], "tiff " + std::to_string(written[k]));
        }
    }
    EXPECT_FALSE(bitmap->CanBeCompressed(32766));  // NeXT: read, never written
    EXPECT_FALSE(bitmap->CanBeCompressed(32865));  // old JPEG
    // The factor crosses as a float and comes back.
    bitmap->SetCompression(5, 0.5);
    // Both variables start with values the call must not return, so an output that was never
    // filled in fails the checks below.
    uint64_t kind = 12345;
    double factor = -1;
    bitmap->GetCompression(kind, factor);
    EXPECT_EQ(kind, 5u);
    // Exact equality works because 0.5 has an exact float form. A factor such as 0.9 would come
    // back as the nearest float and differ from the double.
    EXPECT_EQ(factor, 0.5);
}

// Python writing a PNG of 16 bits per sample (23 x 11, 1 or 3 channels)
// whose samples use both bytes.
const std::string kBitmapsSixteenBitPng =
    "import zlib, struct\n"
    "def Png16(path, channels):\n"
    "  w, h = 23, 11\n"
    "  rows = b''.join(b'\\0' + b''.join(struct.pack('>H', (x * 2851 + y * 7919 + c * 12345) % 65536)\n"
    "      for x in range(w) for c in range(channels)) for y in range(h))\n"
    "  def chunk(kind, data):\n"
    "    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))\n"
    "  header = struct.pack('>IIBBBBB', w, h, 16, 2 if channels == 3 else 0, 0, 0, 0)\n"
    "  open(path, 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows))\n"
    "      + chunk(b'IEND', b''))\n";

// PIL writes each file and reads it back as the oracle. The bitmap class decodes the same bytes,
// its result is written as PNG, and PIL reads that too. Comparing the two PIL readings tests the
// decoder without a second way to inspect pixels, but it relies on PNG encoding being exact, which
// EncodingsReadBackExact checks.
TEST(BitmapsTest, DecodesWhatPILWrites) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder folder;
    struct Case {
        const char* file;
        std::string make;
        int tolerance;  // JPEG decoders may differ by a little; 16 bits become 8 by cutting or rounding
        int frames;
    };
    // Ends with a newline because each case's own lines are appended to it. For 23 × 11 pixels no
    // channel reaches 256: the largest values are 242, 230 and 220, so the remainders never wrap
    // and the channels stay smooth.
    const std::string gradient = "im=Image.new('RGB',(23,11))\nim.putdata([(x*11%256,y*23%256,(x*y)%256) for y in range(11) for x in range(23)])\n";
    // Most cases allow no difference at all. With alpha.png that means colours must not pass
    // through a premultiplied form: at alpha 200, 256 levels would be squeezed into 201 and could
    // not all come back.
    const Case cases[] = {
        {"a.png", "im.save(path)", 0, 1},
        {"a16.png", "im=im.convert('L').convert('I')\nim.save(path)", 0, 1},
        // Samples over the whole 16-bit range (PIL writes 16-bit grey only
        // from values below 256): written by hand, RGB and grey.
        {"rgb16.png", kBitmapsSixteenBitPng + "Png16(path, 3)", 1, 1},
        {"grey16.png", kBitmapsSixteenBitPng + "Png16(path, 1)", 1, 1},
        {"grey.png", "im=im.convert('L')\nim.save(path)", 0, 1},
        {"palette.png", "im=im.convert('P')\nim.save(path)", 0, 1},
        {"alpha.png", "im=im.convert('RGBA')\nim.putalpha(200)\nim.save(path)", 0, 1},
        {"interlaced.png", "im.save(path, interlace=1)", 0, 1},
        {"base.jpg", "im.save(path, quality=95)", 8, 1},
        {"progressive.jpg", "im.save(path, quality=95, progressive=True)", 8, 1},
        {"grey.jpg", "im=im.convert('L')\nim.save(path, quality=95)", 8, 1},
        {"lzw.tiff", "im.save(path, compression='tiff_lzw')", 0, 1},
        {"deflate.tiff", "im.save(path, compression='tiff_adobe_deflate')", 0, 1},
        {"packbits.tiff", "im.save(path, compression='packbits')", 0, 1},
        {"pages.tiff", "im.save(path, save_all=True, append_images=[im.rotate(180)])", 0, 2},
        {"anim.gif", "im=im.convert('P')\nim.save(path, save_all=True, append_images=[im.rotate(180), im])", 0, 3},
        {"a.bmp", "im.save(path)", 0, 1},
        {"grey.bmp", "im=im.convert('L')\nim.save(path)", 0, 1},
    };
    std::vector<std::pair<std::string, std::string>> writes;
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back(folder / c.file);
        // The gradient goes before every case, including those that call Png16, where the picture
        // it makes goes unused and only path matters.
        writes.emplace_back(paths.back(), gradient + c.make);
    }
    ASSERT_TRUE(imagetests::WriteWithPIL(writes));
    const std::vector<Decoded> oracles = imagetests::ReadWithPIL(paths);
    std::vector<std::string> ourPaths;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        // Asks for all representations, since a file of several pages gives one for each. Only the
        // first is written out and compared; the others count towards the number of frames.
        const auto reps = NSBitmapImageRep::CreatesWithData(imagetests::DataOf(testsupport::TempFolder::Read(paths[k])));
        ASSERT_FALSE(reps.empty()) << c.file;
        if (c.frames > 1) {
            // TIFF pages are representations; GIF frames a property.
            const auto count = reps[0]->GetProperty(NSBitmapImageRep::NSImageFrameCount());
            // With several representations, their number is the frame count, as for the two pages
            // of pages.tiff. With a single one the count comes from its frame property, as for the
            // three frames of anim.gif. A missing property counts as 0, which fails the check.
            const int64_t frames = reps.size() > 1 ? static_cast<int64_t>(reps.size())
                                   : count.IsNil() ? 0
                                                   : platform::objc::Send<long>(count->id(), "integerValue");
            EXPECT_EQ(frames, c.frames) << c.file;
        }
        // Back through our PNG, read by PIL again.
        const auto png = reps[0]->Representation(kPNG, nullptr);
        ASSERT_FALSE(png.IsNil()) << c.file;
        ourPaths.push_back(folder.Write(std::string(c.file) + ".png", imagetests::BytesOf(png)));
    }
    const std::vector<Decoded> ours = imagetests::ReadWithPIL(ourPaths);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const Decoded& oracle = oracles[k];
        ASSERT_EQ(ours[k].width, oracle.width) << c.file;
        ASSERT_EQ(ours[k].height, oracle.height) << c.file;
        int worst = 0;
        for (size_t i = 0; i < oracle.pixels.size() && i < ours[k].pixels.size(); ++i) {
            // Keeps the largest difference in any channel, alpha included, so one bad sample in
            // the picture is enough to exceed the tolerance.
            for (int n = 0; n < 4; ++n) worst = std::max(worst, std::abs(int(ours[k].pixels[i][n]) - int(oracle.pixels[i][n])));
        }
        EXPECT_LE(worst, c.tolerance) << c.file;
    }
}

// The rows of a PNG as they lie in its file: Python's zlib inflates the
// image data and the row filters are undone; one line per row, its bit
// depth, colour type and bytes in hex.
const std::string kBitmapsRawPngRows =
    "import sys, zlib, struct\n"
    "data = open(sys.argv[1], 'rb').read()\n"
    "pos, idat = 8, b''\n"
    "while pos < len(data):\n"
    "  n, kind = struct.unpack('>I4s', data[pos:pos + 8])\n"
    "  body = data[pos + 8:pos + 8 + n]\n"
    "  pos += 12 + n\n"
    "  if kind == b'IHDR': w, h, depth, ctype = struct.unpack('>IIBB', body[:10])\n"
    "  if kind == b'IDAT': idat += body\n"
    "raw = zlib.decompress(idat)\n"
    "channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]\n"
    "stride, bpp = (w * depth * channels + 7) // 8, max(1, depth * channels // 8)\n"
    "prev = bytearray(stride)\n"
    "for y in range(h):\n"
    "  f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])\n"
    "  for i in range(stride):\n"
    "    a, b, c = line[i - bpp] if i >= bpp else 0, prev[i], prev[i - bpp] if i >= bpp else 0\n"
    "    p = a + b - c\n"
    "    paeth = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c\n"
    "    line[i] = (line[i] + [0, a, b, (a + b) // 2, paeth][f]) & 255\n"
    "  prev = line\n"
    "  print(depth, ctype, line.hex())\n";

// A 4-bit grey PNG 5 pixels wide: the last byte of each row holds one
// pixel and 4 bits of padding. libpng fills the row bit by bit and keeps
// what the bitmap's fresh memory held in those 4 bits. The rows are enough
// (1,200 bytes) for glibc to give memory it perturbs when asked
// (AddressSanitizer fills it anyway), so that it is not zero.
TEST(BitmapsTest, PackedGreyRowsAreReadAndWrittenWithZeroPadding) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder folder;
    constexpr int kWidth = 5, kHeight = 400;
    // Levels run from 0 to 15, the range of four bits, and change along both axes, so shifted
    // pixels or rows are noticed. The same function builds the file and checks what is written at
    // the end.
    const auto level = [](int x, int y) { return (3 * x + 5 * y + 1) % 16; };
    std::string hexRows;
    // Each row is a filter byte and three data bytes, with two pixels to a byte and the left one
    // in the high half. Row 0 has levels 1, 4, 7, 10, 13 and becomes 00 14 7a d0, where the last 0
    // is the padding.
    for (int y = 0; y < kHeight; ++y) {
        hexRows += "00";  // no filter
        for (int x = 0; x < kWidth; x += 2) {
            hexRows += "0123456789abcdef"[level(x, y)];
            hexRows += x + 1 < kWidth ? "0123456789abcdef"[level(x + 1, y)] : '0';
        }
    }
    const std::string input = folder / "grey4.png";
    const auto made = testsupport::RunProgram(
        {"/usr/bin/python3", "-c",
         "import zlib, struct, sys\n"
         "def chunk(kind, data):\n"
         "  return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))\n"
         "header = struct.pack('>IIBBBBB', " + std::to_string(kWidth) + ", " + std::to_string(kHeight) + ", 4, 0, 0, 0, 0)\n"
         "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', header)"
         " + chunk(b'IDAT', zlib.compress(bytes.fromhex('" + hexRows + "'))) + chunk(b'IEND', b''))\n",
         input});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(imagetests::ReadWithPIL(input).height, kHeight);

    // glibc now fills memory from malloc with the complement of this byte, 0xA5, and memory given
    // back with 0x5A itself. The low four bits are non-zero in both, so padding the decoder leaves
    // alone becomes visible. It has to be set before the bitmaps are allocated, and it is switched
    // off right after both have been decoded.
    mallopt(M_PERTURB, 0x5A);
    const auto data = imagetests::DataOf(testsupport::TempFolder::Read(input));
    // Decodes the same data through both entry points, since each is a separate way into the
    // platform and has to clear the padding itself.
    const std::vector<Ref<NSBitmapImageRep>> read = {NSBitmapImageRep::CreateWithData(data),
                                                     NSBitmapImageRep::CreatesWithData(data).at(0)};
    mallopt(M_PERTURB, 0);
    for (size_t k = 0; k < read.size(); ++k) {
        SCOPED_TRACE(k == 0 ? "initWithData:" : "imageRepsWithData:");
        const Ref<NSBitmapImageRep>& bitmap = read[k];
        ASSERT_FALSE(bitmap.IsNil());
        // The bitmap must keep four bits per sample. Were it widened to eight, the third byte of a
        // row would be a whole pixel and the padding check below would mean nothing.
        ASSERT_EQ(bitmap->BitsPerSample(), 4);
        const auto* samples = platform::objc::Send<const uint8_t*>(bitmap->id(), "bitmapData");
        // The row length is asked for and not assumed, because the platform may make rows longer
        // than the three bytes needed. Row y starts at y × rowBytes.
        const auto rowBytes = platform::objc::Send<platform::objc::NSInteger>(bitmap->id(), "bytesPerRow");
        ASSERT_GE(rowBytes, 3);
        int padded = 0;
        // In the third byte the high half is the fifth pixel and the low half the padding. Each
        // comparison adds 0 or 1, so the sum is the number of bad rows.
        for (int y = 0; y < kHeight; ++y) padded += (samples[y * rowBytes + 2] & 0x0F) != 0;
        EXPECT_EQ(padded, 0) << "rows whose padding is not zero in the bitmap";

        const std::string written = folder.Write("written" + std::to_string(k) + ".png",
                                                 imagetests::BytesOf(bitmap->Representation(kPNG, nullptr)));
        // The file is taken apart by hand because a decoded picture no longer shows its padding
        // bits.
        const auto raw = testsupport::RunProgram({"/usr/bin/python3", "-c", kBitmapsRawPngRows, written});
        ASSERT_EQ(raw.status, 0) << raw.err;
        std::istringstream lines(raw.out);
        int y = 0, wrong = 0;
        padded = 0;
        for (std::string depth, type, hex; lines >> depth >> type >> hex; ++y) {
            // Expects a depth of 4, colour type 0 (grey) and six hex digits, which are three
            // bytes. It has to come before the lines below, which index those six digits.
            ASSERT_EQ(depth + " " + type + " " + std::to_string(hex.size()), "4 0 6");
            // At four bits per pixel one hex digit is one pixel, so digit x is pixel x and the
            // sixth digit, at index 5, is the padding.
            for (int x = 0; x < kWidth; ++x) wrong += std::stoi(hex.substr(size_t(x), 1), nullptr, 16) != level(x, y);
            padded += hex[5] != '0';
        }
        // Reading stops at the first line that does not parse, so the number of rows is checked as
        // well; otherwise empty output would pass with nothing wrong.
        EXPECT_EQ(y, kHeight);
        EXPECT_EQ(wrong, 0) << "pixels written wrong";
        EXPECT_EQ(padded, 0) << "rows written with padding that is not zero";
    }
}

TEST(BitmapsTest, SamplesAndColourSpaces) {
    platform::objc::AutoreleasePool pool;
    const auto bitmap = MakeBitmap(Smooth(4, 3, true));
    EXPECT_EQ(bitmap->SamplesPerPixel(), 4);
    EXPECT_EQ(bitmap->BitmapFormat(), 2u);
    const auto pixel = bitmap->GetPixel(3, 0);
    // Red at x = 3 of a width of 4 is 255 × 3 / 3 = 255. The alpha there is 0, so this also shows
    // that the colour of a transparent pixel is kept in this format and not multiplied away.
    EXPECT_EQ(pixel->UInt64Value(0), 255u);
    // A block too small for the samples raises; nothing is written.
    EXPECT_THROW(bitmap->SetPixel(framework::New<MemoryBlock>(int64_t{31}), 0, 0), framework::OutOfBoundsException);
    // A pixel passes as one 64-bit number per sample, so four samples need 32 bytes and the 31
    // above are one too few. Sample n lies at byte 8 × n, which is why offset 8 below reads green.
    auto samples = framework::New<MemoryBlock>(int64_t{32});
    for (int i = 0; i < 4; ++i) samples->SetUInt64Value(8 * i, 7);
    bitmap->SetPixel(samples, 1, 1);
    EXPECT_EQ(bitmap->GetPixel(1, 1)->UInt64Value(8), 7u);
    bitmap->SetPixel(nullptr, 1, 1);  // nothing sent
    // Outside the bitmap: nothing touched, no crash.
    bitmap->SetPixel(samples, -1, 0);
    // Columns run from 0 to 3, so 4 is the first one past the right edge.
    bitmap->SetPixel(samples, 4, 0);
    (void)bitmap->GetPixel(-1, 3);

    using Cocoa::NSColorspace;
    const auto space = bitmap->ColorSpace();
    ASSERT_FALSE(space.IsNil());
    EXPECT_EQ(space->ColorSpaceModel(), NSColorspace::NSColorSpaceModel::RGB);
    // Retagging keeps the bytes; another model gives nil.
    const auto retagged = bitmap->RetagToColorSpace(NSColorspace::AdobeRGB1998ColorSpace());
    ASSERT_FALSE(retagged.IsNil());
    EXPECT_TRUE(Cocoa::Equals(retagged->ColorSpace(), NSColorspace::AdobeRGB1998ColorSpace()));
    // 48 bytes are the whole bitmap, 4 × 3 pixels of four bytes without row padding. The
    // comparison therefore includes the pixel that was set to 7 above.
    EXPECT_EQ(std::memcmp(retagged->BitmapData()->Data(), bitmap->BitmapData()->Data(), 4 * 4 * 3), 0);
    EXPECT_TRUE(bitmap->RetagToColorSpace(NSColorspace::GenericGamma22GrayColorSpace()).IsNil());
    EXPECT_TRUE(bitmap->RetagToColorSpace(nullptr).IsNil());
    // Converting to grey gives one colour sample and keeps alpha.
    const auto grey = bitmap->ConvertToColorSpace(NSColorspace::GenericGamma22GrayColorSpace(), 0);
    ASSERT_FALSE(grey.IsNil());
    // Two samples are one grey and the alpha that the source had.
    EXPECT_EQ(grey->SamplesPerPixel(), 2);
    EXPECT_TRUE(bitmap->ConvertToColorSpace(NSColorspace::DeviceCMYKColorSpace(), 0).IsNil());
    // No Core Image.
    EXPECT_TRUE(Cocoa::Equals(framework::New<NSBitmapImageRep>(framework::Ref<Cocoa::CIImage>()), nullptr));
}

TEST(BitmapsTest, SRGBToAdobeRGBAsImageMagick) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder folder;
    const Source source = Smooth(16, 8, false);
    // Retagging declares the source bytes to be sRGB without changing them, so the conversion
    // below starts from the same numbers that ImageMagick is given through in.png.
    const auto srgb = MakeBitmap(source)->RetagToColorSpace(Cocoa::NSColorspace::sRGBColorSpace());
    ASSERT_FALSE(srgb.IsNil());
    // The intent must agree with the command further down, where 2 is matched by Relative. A
    // different intent on one side could shift colours by more than the tolerance.
    const auto adobe = srgb->ConvertToColorSpace(Cocoa::NSColorspace::AdobeRGB1998ColorSpace(), 2);
    ASSERT_FALSE(adobe.IsNil());
    const std::string ours = folder.Write("ours.png", imagetests::BytesOf(adobe->Representation(kPNG, nullptr)));
    const std::string in = folder.Write("in.png", imagetests::BytesOf(MakeBitmap(source)->Representation(kPNG, nullptr)));
    // Both profiles are written out from the colour spaces themselves, so the two programs convert
    // with the same data and only their arithmetic can differ.
    const std::string srgbIcc = folder.Write("srgb.icc", imagetests::BytesOf(Cocoa::NSColorspace::sRGBColorSpace()->ICCProfileData()));
    const std::string adobeIcc = folder.Write("adobe.icc", imagetests::BytesOf(Cocoa::NSColorspace::AdobeRGB1998ColorSpace()->ICCProfileData()));
    const std::string theirs = folder / "theirs.png";
    // The order of arguments matters: the intent is a setting and has to come before the profiles
    // it governs. On a picture without a profile, the first one only says what the colours are and
    // the second converts to it.
    ASSERT_EQ(testsupport::RunProgram({"/usr/bin/convert", in, "-intent", "Relative", "-profile", srgbIcc, "-profile", adobeIcc, theirs}).status, 0);
    const std::vector<Decoded> both = imagetests::ReadWithPIL({ours, theirs});
    const Decoded& a = both[0];
    const Decoded& b = both[1];
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(a.pixels[i][k]) - int(b.pixels[i][k])));
    }
    // A difference of one level is allowed, as two converters may round the same value
    // differently.
    EXPECT_LE(worst, 1);
}

// The bytes a view of the platform's memory holds.
std::vector<uint8_t> BytesAt(const Ref<MemoryBlock>& block, size_t length) {
    const auto* data = reinterpret_cast<const uint8_t*>(block->Data());
    // Returns a copy, so later changes to the bitmap do not alter it. The caller answers for the
    // length, which is not compared with the size of the block.
    return std::vector<uint8_t>(data, data + length);
}

TEST(BitmapsTest, CoreGraphicsImagesRoundTripTheirPixelsExactly) {
    platform::objc::AutoreleasePool pool;
    // Every grey level; premultiplied RGBA of several coverages (colour
    // samples never above alpha); RGBA and RGB not premultiplied.
    Source grey{16, 16, 1, false, {}};
    for (int v = 0; v < 256; ++v) grey.samples.push_back(static_cast<uint8_t>(v));
    Source premultiplied{16, 6, 3, true, {}};
    // Six coverages make the six rows of 16 pixels. Taking the remainder by a + 1 keeps each
    // colour sample at or below its alpha, as premultiplied data requires: for a = 17, x = 2 and c
    // = 1, 74 % 18 is 2, and for a = 0 all are 0.
    for (const int a : {0, 1, 17, 128, 254, 255}) {
        for (int x = 0; x < 16; ++x) {
            for (int c = 0; c < 3; ++c) premultiplied.samples.push_back(static_cast<uint8_t>((x * 17 + c * 40) % (a + 1)));
            premultiplied.samples.push_back(static_cast<uint8_t>(a));
        }
    }
    struct Case {
        const char* kind;
        Source source;
        uint32_t format;
    };
    const Case cases[] = {
        {"grey", grey, 2},
        {"premultiplied RGBA", premultiplied, 0},
        {"RGBA", Smooth(9, 5, true), 2},
        {"RGB", Smooth(9, 5, false), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Source& s = c.source;
        const size_t count = static_cast<size_t>(s.width * s.height);
        // The format tells the bitmap how to read its samples: premultiplied for the case with 0,
        // not premultiplied for those with 2. The expected values below branch on the same number.
        const auto bitmap = MakeBitmap(s, c.format);
        const auto image = bitmap->CGImageValue();
        ASSERT_FALSE(image.IsNil());
        EXPECT_EQ(image->Width(), s.width);
        EXPECT_EQ(image->Height(), s.height);
        EXPECT_EQ(image->BitsPerComponent(), 8);
        const auto data = image->DataProvider()->CopyData();
        // What the bitmap holds back from the image: the same grey samples,
        // or the pixels premultiplied (GNUstep's layout), alpha last.
        std::vector<uint8_t> expected;
        if (s.colors == 1) {
            EXPECT_EQ(image->ColorSpace()->ComponentCount(), 1);
            EXPECT_EQ(image->BitsPerPixel(), 8);
            EXPECT_EQ(image->GetAlphaInfo(), 0);
            ASSERT_EQ(data->Length(), static_cast<int64_t>(count));
            EXPECT_EQ(BytesAt(data->Data(), count), s.samples);
            expected = s.samples;
        } else {
            EXPECT_EQ(image->ColorSpace()->ComponentCount(), 3);
            // RGB without alpha also becomes 32 bits per pixel, so its expected alpha is filled in
            // as 255, and the bitmap made back from it has four samples instead of three.
            EXPECT_EQ(image->BitsPerPixel(), 32);
            ASSERT_EQ(data->Length(), static_cast<int64_t>(4 * count));
            const std::vector<uint8_t> argb = BytesAt(data->Data(), 4 * count);
            const int channels = s.alpha ? 4 : 3;
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* in = s.samples.data() + i * static_cast<size_t>(channels);
                const unsigned a = s.alpha ? in[3] : 255;
                uint8_t rgba[4];
                for (int k = 0; k < 3; ++k) {
                    // Samples that are already premultiplied pass unchanged; the others are
                    // multiplied by alpha and rounded to the nearest level. Smooth makes only the
                    // alphas 0 and 255, for which the formula gives 0 and the sample itself, (255v
                    // + 127) / 255 = v.
                    rgba[k] = c.format == 0 ? in[k] : static_cast<uint8_t>((in[k] * a + 127) / 255);
                }
                rgba[3] = static_cast<uint8_t>(a);
                // Native (little-endian) ARGB: blue, green, red, alpha.
                const uint8_t want[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
                ASSERT_EQ(std::memcmp(argb.data() + 4 * i, want, 4), 0) << "pixel " << i;
                // The same pixel is kept in RGBA order as well, because the image's bytes and
                // those of the bitmap made from it are ordered differently.
                expected.insert(expected.end(), rgba, rgba + 4);
            }
        }
        const auto back = framework::New<NSBitmapImageRep>(image);
        // New gives back a wrapper even when the platform made no object, so the check compares
        // what it holds with nil. The two cases after the loop rely on the same distinction.
        ASSERT_FALSE(Cocoa::Equals(back, nullptr));
        EXPECT_EQ(back->PixelsWide(), s.width);
        EXPECT_EQ(back->PixelsHigh(), s.height);
        EXPECT_EQ(back->SamplesPerPixel(), s.colors == 1 ? 1 : 4);
        EXPECT_EQ(back->BitmapDataPlanes()->Data(), back->BitmapData()->Data());
        EXPECT_EQ(BytesAt(back->BitmapData(), expected.size()), expected);
        // And once more: the image of the bitmap made from the image.
        const auto again = back->CGImageValue()->DataProvider()->CopyData();
        // A second pass must not change anything more. If alpha were applied again on the way,
        // partly covered pixels would grow darker here: 100 at alpha 128 would become 50.
        EXPECT_EQ(BytesAt(again->Data(), static_cast<size_t>(again->Length())),
                  BytesAt(data->Data(), static_cast<size_t>(data->Length())));
    }
    // No image, or an image wrapper holding nil: the platform gets nil and
    // makes no bitmap.
    EXPECT_TRUE(Cocoa::Equals(framework::New<NSBitmapImageRep>(Ref<CoreGraphics::CGImage>()), nullptr));
    EXPECT_TRUE(Cocoa::Equals(framework::New<NSBitmapImageRep>(framework::New<CoreGraphics::CGImage>()), nullptr));
}

TEST(BitmapsTest, ColorizeMapsGreyLevelsThroughThreeColours) {
    platform::objc::AutoreleasePool pool;
    using Cocoa::NSColor;
    // The expected level of one component, computed: below the mid point
    // between shadow and mid colour, above it between mid and light colour.
    auto mapped = [](int level, double midPoint, double shadow, double mid, double light) {
        // With mid point 0.25 and red going from 0.2 to 0, level 51 is v = 0.2 and gives 0.2 - 0.2
        // × 0.2 / 0.25 = 0.04, or 10 out of 255. A level exactly at the mid point takes the mid
        // colour. Neither division can be by zero, since no v lies below a mid point of 0 or above
        // one of 1.
        const double v = level / 255.0;
        double m = mid;
        if (v < midPoint) m = shadow + (mid - shadow) * v / midPoint;
        if (v > midPoint) m = mid + (light - mid) * (v - midPoint) / (1 - midPoint);
        return static_cast<int>(std::lround(std::clamp(m, 0.0, 1.0) * 255));
    };
    struct Colours {
        double shadow[3], mid[3], light[3];
    };
    const Colours rgb{{0.2, 0, 0}, {0, 0, 1}, {1, 1, 0.5}};
    // The light grey is darker than the mid grey, so levels rise from 0.1 to 0.8 and fall again to
    // 0.3. A mapping that ignored the mid colour or mixed up the arguments would not give this
    // curve.
    const Colours greys{{0.1, 0.1, 0.1}, {0.8, 0.8, 0.8}, {0.3, 0.3, 0.3}};
    struct Case {
        const char* kind;
        int colors;
        bool alpha;
        double midPoint;
        const Colours* colours;
    };
    const Case cases[] = {
        {"RGB of grey pixels", 3, false, 0.5, &rgb},
        {"RGBA of grey pixels", 3, true, 0.25, &rgb},
        {"grey", 1, false, 0.5, &greys},
        {"grey, mid point 0.75", 1, false, 0.75, &greys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Every grey level once, alpha (when there is one) 255 or 0 by turns.
        Source s{16, 16, c.colors, c.alpha, {}};
        for (int v = 0; v < 256; ++v) {
            // All colour samples of a pixel are equal, so its grey level is v however the platform
            // weighs red, green and blue.
            for (int k = 0; k < c.colors; ++k) s.samples.push_back(static_cast<uint8_t>(v));
            if (c.alpha) s.samples.push_back(v % 2 == 0 ? 255 : 0);
        }
        const auto bitmap = MakeBitmap(s);
        // Builds the colour in the bitmap's own kind of space, white for one sample and RGB for
        // three. For grey only the first component is used.
        auto colour = [&](const double* components) {
            return c.colors == 1 ? NSColor::ColorWithWACalibrated(components[0], 1)
                                 : NSColor::ColorWithRGBACalibrated(components[0], components[1], components[2], 1);
        };
        // The call takes the mid colour first, then shadow and light, while the struct lists
        // shadow, mid, light. It changes the bitmap in place.
        bitmap->ColorizeByMappingGray(c.midPoint, colour(c.colours->mid), colour(c.colours->shadow),
                                      colour(c.colours->light));
        const int channels = c.colors + (c.alpha ? 1 : 0);
        const auto got = BytesAt(bitmap->BitmapData(), 256 * static_cast<size_t>(channels));
        for (int v = 0; v < 256; ++v) {
            for (int k = 0; k < c.colors; ++k) {
                const int want = mapped(v, c.midPoint, c.colours->shadow[k], c.colours->mid[k], c.colours->light[k]);
                // Transparent pixels are checked too: their colour is mapped like the rest, and
                // only the alpha has to stay as it was.
                ASSERT_NEAR(got[static_cast<size_t>(v * channels + k)], want, 1) << "level " << v << " sample " << k;
            }
            if (c.alpha) {
                EXPECT_EQ(got[static_cast<size_t>(v * channels + c.colors)], v % 2 == 0 ? 255 : 0);
            }
        }
    }
    // A mid grey mapped to blue becomes blue; a Nil colour changes nothing.
    const auto half = MakeBitmap(Source{1, 1, 3, false, {128, 128, 128}});
    // The mid point is exactly the pixel's own level, so the result is the pure mid colour with
    // nothing mixed in from black or white.
    half->ColorizeByMappingGray(128 / 255.0, NSColor::ColorWithRGBACalibrated(0, 0, 1, 1),
                                NSColor::ColorWithRGBACalibrated(0, 0, 0, 1), NSColor::ColorWithRGBACalibrated(1, 1, 1, 1));
    EXPECT_EQ(BytesAt(half->BitmapData(), 3), (std::vector<uint8_t>{0, 0, 255}));
    half->ColorizeByMappingGray(0.5, nullptr, NSColor::ColorWithRGBACalibrated(0, 0, 0, 1),
                                NSColor::ColorWithRGBACalibrated(1, 1, 1, 1));
    EXPECT_EQ(BytesAt(half->BitmapData(), 3), (std::vector<uint8_t>{0, 0, 255}));
}

TEST(BitmapsTest, BadInputGivesNothing) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder folder;
    const std::string gradient = "im=Image.new('RGB',(6,5),(10,20,30))\n";
    std::vector<std::pair<std::string, std::string>> writes;
    for (const char* format : {"PNG", "JPEG", "GIF", "TIFF", "BMP"}) {
        // The format's name serves as the file name as well, with no extension, so it is passed to
        // save to tell PIL what to write.
        writes.emplace_back(folder / format, gradient + "im.save(path, '" + format + "')");
    }
    ASSERT_TRUE(imagetests::WriteWithPIL(writes));
    std::vector<std::string> files;
    for (const auto& write : writes) files.push_back(testsupport::TempFolder::Read(write.first));
    // The fixed seed makes the noise the same in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(300, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::vector<std::string> inputs = {noise, "just some text\n", "", "BM", "BM\x10\0\0\0"};
    // A PNG that claims 100,000 × 100,000 pixels.
    std::string huge = files[0];
    const char size[8] = {0, 1, static_cast<char>(0x86), static_cast<char>(0xa0), 0, 1, static_cast<char>(0x86), static_cast<char>(0xa0)};
    // In a PNG, eight bytes of signature and eight of chunk length and name come before the width
    // and height, so they lie at 16 and 20 as big-endian numbers. 00 01 86 a0 is 100,000. This
    // needs files[0] to be the PNG, which the order of the formats above ensures.
    huge.replace(16, 8, size, 8);
    inputs.push_back(huge);
    for (const std::string& file : files) {
        // Each file is cut at about 40 places from 0 bytes up and is never given whole. A file of
        // 400 bytes gives the lengths 0, 10, 20 and so on to 390; the step is at least 1, so very
        // short files do not loop forever.
        for (size_t cut = 0; cut < file.size(); cut += std::max<size_t>(1, file.size() / 40)) inputs.push_back(file.substr(0, cut));
    }
    for (const std::string& input : inputs) {
        const auto data = imagetests::DataOf(input);
        try {
            for (const auto& rep : NSBitmapImageRep::CreatesWithData(data)) {
                // A cut file may still yield a picture, and that is accepted. Only an absurd size
                // is not: the bound is 268,435,456 pixels, while 100,000 × 100,000 would be ten
                // thousand million.
                EXPECT_LT(rep->PixelsWide() * rep->PixelsHigh(), int64_t{1} << 28);
            }
            const auto image = framework::New<Cocoa::NSImage>(data);
            (void)image;
        } catch (const framework::RuntimeException&) {
            // A clear error is as good as nothing.
        }
    }
}

template <class T>
bool Lists(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A representation class of the test's own that reads ".hbtest" files.
::id OwnRepFileTypes(::id, SEL) {
    // The array keeps its own reference to the string, so the temporary may go away. The array
    // itself is autoreleased, so a caller needs a pool in place.
    return platform::objc::Send<::id(::id)>(platform::objc::CachedClass<"NSArray">(), "arrayWithObject:",
                                            platform::objc::MakeString("hbtest").Get());
}

Class OwnRepClass() {
    // A class name can be registered with the Objective-C runtime only once per process, so the
    // class is made on the first call and reused, also when the tests are repeated.
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(platform::objc::CachedClass<"NSImageRep">(), "HBTestImageRep");
        const Class made = builder.Register();
        // The method goes on the metaclass, which is what object_getClass gives for a class,
        // because imageUnfilteredFileTypes is sent to the class itself. Added to the class, it
        // would answer only for instances.
        platform::objc::AddMethod<&OwnRepFileTypes>(object_getClass(platform::objc::AsId(made)),
                                                    platform::objc::Sel<"imageUnfilteredFileTypes">());
        return made;
    }();
    return cls;
}

TEST(BitmapsTest, RegistryFactoriesAndTypeLists) {
    platform::objc::AutoreleasePool pool;
    using Cocoa::NSImageRep;
    const Class bitmapClass = NSBitmapImageRep::ClassOf();

    // The registry: a class registered is listed and read files of its
    // type; unregistered, neither.
    const Class own = OwnRepClass();
    NSImageRep::RegisterImageRepClass(own);
    EXPECT_TRUE(Lists(NSImageRep::RegisteredImageRepClasses(), own));
    EXPECT_EQ(NSImageRep::ClassForFileType("hbtest"), own);
    // Besides being tested, this restores the registry, which is shared by the whole process, for
    // the tests that follow.
    NSImageRep::UnregisterImageRepClass(own);
    EXPECT_FALSE(Lists(NSImageRep::RegisteredImageRepClasses(), own));
    EXPECT_EQ(NSImageRep::ClassForFileType("hbtest"), nullptr);
    EXPECT_TRUE(Lists(NSBitmapImageRep::RegisteredImageRepClasses(), bitmapClass));

    // A PNG file, read through the file, URL and data factories of both
    // classes: one bitmap of its size each.
    testsupport::TempFolder folder;
    // Width and height differ, so a factory that swapped them would not report 7.
    const Source source = Smooth(7, 5, true);
    const auto png = MakeBitmap(source)->Representation(kPNG, nullptr);
    ASSERT_FALSE(png.IsNil());
    const std::string path = folder.Write("picture.png", imagetests::BytesOf(png));
    const auto file = framework::New<framework::FolderItem>(framework::String(path), framework::PathKind::Native);
    const auto url = Cocoa::NSURL::CreateWithFile(file);
    EXPECT_EQ(NSImageRep::ClassForData(png), bitmapClass);
    EXPECT_EQ(NSBitmapImageRep::ClassForFileType("png"), bitmapClass);
    EXPECT_TRUE(NSBitmapImageRep::CanInitWithData(png));
    EXPECT_FALSE(NSImageRep::CanInitWithData(png)) << "the abstract class reads nothing itself";
    struct Factory {
        const char* name;
        // Giving widths as a list lets factories that return one representation and those that
        // return several be checked in the same way. Nil or an empty list gives no widths and so
        // never equals the single 7 expected.
        std::function<std::vector<int64_t>()> widths;  // of the representations made
    };
    auto widthOf = [](const auto& rep) { return rep.IsNil() ? std::vector<int64_t>{} : std::vector<int64_t>{rep->PixelsWide()}; };
    auto widthsOf = [](const auto& reps) {
        std::vector<int64_t> widths;
        for (const auto& rep : reps) widths.push_back(rep->PixelsWide());
        return widths;
    };
    // The entries capture file, url and the two helpers by reference and do nothing until the loop
    // below calls them, so those locals have to outlive the table.
    const Factory factories[] = {
        {"NSImageRep file", [&] { return widthOf(NSImageRep::CreateWithFile(file)); }},
        {"NSImageRep URL", [&] { return widthOf(NSImageRep::CreateWithURL(url)); }},
        {"NSImageRep files", [&] { return widthsOf(NSImageRep::CreatesWithFile(file)); }},
        {"NSImageRep URLs", [&] { return widthsOf(NSImageRep::CreatesWithURL(url)); }},
        {"bitmap file", [&] { return widthOf(NSBitmapImageRep::CreateWithFile(file)); }},
        {"bitmap URL", [&] { return widthOf(NSBitmapImageRep::CreateWithURL(url)); }},
        {"bitmap files", [&] { return widthsOf(NSBitmapImageRep::CreatesWithFile(file)); }},
        {"bitmap URLs", [&] { return widthsOf(NSBitmapImageRep::CreatesWithURL(url)); }},
        {"NSImage file", [&] { return std::vector<int64_t>{int64_t(framework::New<Cocoa::NSImage>(file)->Size().width)}; }},
        {"NSImage URL", [&] { return std::vector<int64_t>{int64_t(framework::New<Cocoa::NSImage>(url)->Size().width)}; }},
    };
    for (const Factory& f : factories) EXPECT_EQ(f.widths(), std::vector<int64_t>{7}) << f.name;
    // A file that is not there: nothing, without an exception.
    const auto missing = framework::New<framework::FolderItem>(framework::String(folder / "missing.png"),
                                                               framework::PathKind::Native);
    EXPECT_TRUE(NSBitmapImageRep::CreateWithFile(missing).IsNil());
    EXPECT_TRUE(NSImageRep::CreatesWithFile(missing).empty());

    // A board holding TIFF: the pasteboard factories read it, and the type
    // lists name its type.
    testsupport::EnsurePasteboardServer();
    const auto board = Cocoa::NSPasteboard::GetPasteboard();
    // Clearing makes the test the owner of the board's contents, which has to happen before data
    // can be put on it.
    board->ClearContents();
    const framework::String tiff = Cocoa::NSPasteboard::NSPasteboardTypeTIFF();
    ASSERT_TRUE(board->SetData(imagetests::BytesOf(MakeBitmap(source)->TIFFRepresentation()), tiff));
    EXPECT_TRUE(NSBitmapImageRep::CanInitWithPasteboard(board));
    EXPECT_TRUE(Cocoa::NSImage::CanInitWithPasteboard(board));
    EXPECT_EQ(NSImageRep::ClassForPasteboardType(tiff), bitmapClass);
    EXPECT_EQ(widthOf(NSBitmapImageRep::CreateWithPasteboard(board)), std::vector<int64_t>{7});
    EXPECT_EQ(widthsOf(NSImageRep::CreatesWithPasteboard(board)), std::vector<int64_t>{7});
    EXPECT_EQ(framework::New<Cocoa::NSImage>(board)->Size().width, 7);
    for (const auto& types : {NSBitmapImageRep::ImagePasteboardTypes(), NSBitmapImageRep::ImageUnfilteredPasteboardTypes(),
                              Cocoa::NSImage::PasteboardTypes(),
                              Cocoa::NSImage::ImageUnfilteredPasteboardTypes()}) {
        EXPECT_TRUE(Lists(types, tiff));
    }
    // Lets go of the board on the server's side too, so it comes after the last read.
    board->ReleaseGlobally();
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
