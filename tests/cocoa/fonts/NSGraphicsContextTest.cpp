// Graphics contexts: drawing into bitmaps of each format and into a
// picture's CoreGraphics context, compared with cairo drawing the same
// geometry; the current context, graphics states and the settings.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cocoa/fonts/NSAffineTransform.h"
#include "cocoa/fonts/NSBezierPath.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/windows/NSWindow.h"
#include "framework/core/MemoryBlock.h"
#include "framework/gui/Graphics.h"
#include "framework/gui/Picture.h"
#include "framework/gui/Window.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "tests/cocoa/WrapperChecks.h"
#include "tests/support/RunLoopUntil.h"
#include "tests/support/RunProgram.h"

namespace HOSTBIND_TEST_UNIT {

// The Xlib calls that read a window's pixels, and GNUstep's display server,
// declared here rather than through Xlib.h, whose macros (None, True, Bool,
// Status...) would reach the other test files of a unity build.
extern "C" {
// Both types stay incomplete here, since the code only hands pointers from one Xlib call to the
// next. The signatures are kept in step with Xlib's by hand, because no header checks them.
struct _XDisplay;
struct _XImage;
_XDisplay* XOpenDisplay(const char* name);
_XImage* XGetImage(_XDisplay* display, unsigned long drawable, int x, int y, unsigned int width, unsigned int height,
                   unsigned long planeMask, int format);
unsigned long XGetPixel(_XImage* image, int x, int y);
int XDestroyImage(_XImage* image);
int XCloseDisplay(_XDisplay* display);
::id GSCurrentServer(void);
}

namespace {

using Cocoa::NSBezierPath;
using Cocoa::NSBitmapImageRep;
using Cocoa::NSGraphicsContext;
using framework::Ref;

// The scenes' coordinates are written for this size: the even-odd scene reaches (36, 26), and the
// aligned rectangles fill column 39 and row 29. A smaller bitmap would cut the geometry off on
// both sides and compare less of it.
constexpr int kContextWidth = 40, kContextHeight = 30;

// Describes a bitmap twice over: ContextBitmap builds the platform's bitmap from it, and
// ContextExpected packs cairo's pixels to match. The sample count includes alpha, so RGB with
// alpha is 4.
struct ContextFormat {
    const char* name;
    int samples;
    bool alpha;
    const char* space;
    uint32_t bitmapFormat;  // 2: not premultiplied
};

// The order matters: PictureGraphicsDrawLikeCairo takes entry 2 as the premultiplied RGBA format.
const std::vector<ContextFormat>& ContextFormats() {
    static const std::vector<ContextFormat> formats = {
        {"grey", 1, false, "NSDeviceWhiteColorSpace", 0},
        {"RGB", 3, false, "NSDeviceRGBColorSpace", 0},
        {"RGBA", 4, true, "NSDeviceRGBColorSpace", 0},
        {"RGBA not premultiplied", 4, true, "NSCalibratedRGBColorSpace", 2},
    };
    return formats;
}

Ref<NSBitmapImageRep> ContextBitmap(int samples, bool alpha, const char* space, uint32_t format, int bits = 8) {
    // No plane pointers: the platform allocates the pixels.
    auto planes = framework::New<framework::MemoryBlock>(int64_t{40});
    // The two closing zeros leave the row length and pixel size to the platform, which is why
    // readers ask ContextRowBytes for the stride instead of working it out from the width.
    return framework::New<NSBitmapImageRep>(planes, kContextWidth, kContextHeight, bits, samples, alpha, false,
                                            framework::String(space), format, 0, 0);
}

// The pointer leads into the bitmap's own storage, so the rep has to outlive every use of it.
uint8_t* ContextPixels(const Ref<NSBitmapImageRep>& rep) {
    return platform::objc::Send<uint8_t*>(rep->id(), "bitmapData");
}

// Rows may be padded beyond width times samples, so pixel addresses are always built from this
// stride.
int64_t ContextRowBytes(const Ref<NSBitmapImageRep>& rep) {
    return platform::objc::Send<platform::objc::NSInteger>(rep->id(), "bytesPerRow");
}

// What both sides draw: through the wrappers in the current context, and
// with cairo on a y-up surface. GNUstep's cairo back end hands cairo half
// the path's flatness as its tolerance, so the cairo side flattens curves
// (and round caps and joins) with that tolerance too.
struct ContextScene {
    const char* name;
    // Has to equal the flatness of the path that the platform closure draws, because
    // ContextExpected derives cairo's tolerance from it.
    float flatness;
    // Draws into whatever context is current, so the caller makes one current first.
    std::function<void()> platform;
    std::function<void(cairo_t*)> cairo;
};

// Green is half of red and blue is fixed, so 0.8 gives (0.8, 0.4, 0.25) and a bitmap with swapped
// channels would not match cairo's.
void ContextSetColor(double grey, double alpha) { Cocoa::NSColor::ColorWithRGB(grey, grey * 0.5, 0.25, alpha)->SetColor(); }
// Uses the same component formula as ContextSetColor; the two have to change together, or every
// coloured scene differs.
void ContextCairoColor(cairo_t* cr, double grey, double alpha) { cairo_set_source_rgba(cr, grey, grey * 0.5, 0.25, alpha); }

// Builds pairs of closures that draw the same geometry, once through the wrappers and once with
// cairo. The closures run after this function has returned, so they capture by value, including
// the two colour helpers. A new scene needs equal colours, coordinates and line settings on both
// sides.
std::vector<ContextScene> ContextScenes(bool grey) {
    // Grey bitmaps get grey colours, so that no conversion is judged.
    auto set = [grey](double v, double a) {
        if (grey) {
            Cocoa::NSColor::ColorWithWACalibrated(v, a)->SetColor();
        } else {
            ContextSetColor(v, a);
        }
    };
    auto cairoSet = [grey](cairo_t* cr, double v, double a) {
        if (grey) {
            cairo_set_source_rgba(cr, v, v, v, a);
        } else {
            ContextCairoColor(cr, v, a);
        }
    };
    std::vector<ContextScene> scenes;
    // Scenes that set no flatness of their own draw with this default, so the same value goes into
    // their entry for the cairo side.
    const float flatness = NSBezierPath::defaultFlatness();
    // The cap and join numbers mean the same to NSBezierPath and cairo: 0 is butt or miter, 1 is
    // round, 2 is square or bevel. That is what lets the cairo closure simply cast them.
    struct Stroke {
        float width;
        int64_t cap, join;
        std::vector<float> dash;
        float phase;
    };
    // The dash {5, 3, 1} has an odd count, so it repeats with drawn and skipped swapped: 5 on, 3
    // off, 1 on, 5 off, 3 on, 1 off. Its phase of 1 leaves 4 units of the first dash, and the
    // phase of 3.5 in the last case leaves 2.5 of its 6.
    for (const Stroke& s : std::vector<Stroke>{{3.5f, 1, 1, {}, 0},
                                               {6, 2, 2, {}, 0},
                                               {2, 0, 0, {}, 0},
                                               {1, 0, 0, {}, 0},
                                               {4, 0, 0, {5, 3, 1}, 1},
                                               {2, 0, 0, {5, 3}, 0},
                                               {2.5f, 1, 1, {6, 2}, 3.5f}}) {
        // Capturing the reference s by value copies the Stroke itself, dashes included. The
        // temporary vector is gone after the loop, so a capture by reference would dangle when the
        // scene runs.
        scenes.push_back(
            {s.dash.empty() ? "stroke" : "dashed stroke", flatness,
             [=] {
                 set(0.8, 1);
                 auto path = NSBezierPath::bezierPath();
                 path->moveToPoint({5, 5});
                 path->linetoPoint({30, 12});
                 path->linetoPoint({12, 25});
                 path->LineWidth(s.width);
                 path->LineCapStyle(s.cap);
                 path->LineJoinStyle(s.join);
                 if (!s.dash.empty()) path->setLineDash(s.dash, static_cast<int64_t>(s.dash.size()), s.phase);
                 path->stroke();
             },
             [=](cairo_t* cr) {
                 cairoSet(cr, 0.8, 1);
                 cairo_move_to(cr, 5, 5);
                 cairo_line_to(cr, 30, 12);
                 cairo_line_to(cr, 12, 25);
                 cairo_set_line_width(cr, s.width);
                 cairo_set_line_cap(cr, static_cast<cairo_line_cap_t>(s.cap));
                 cairo_set_line_join(cr, static_cast<cairo_line_join_t>(s.join));
                 // Cairo takes its dashes as doubles, and a float converts to double exactly, so
                 // both sides use the same lengths.
                 const std::vector<double> dashes(s.dash.begin(), s.dash.end());
                 if (!dashes.empty()) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), s.phase);
                 cairo_stroke(cr);
             }});
    }
    // The 0.1 here and the path's Flatness call below belong together; changing one alone would
    // flatten the curve differently on the two sides.
    scenes.push_back({"stroked curve", 0.1f,
                      [=] {
                          set(0.3, 0.75);
                          auto path = NSBezierPath::bezierPath();
                          path->moveToPoint({3, 4});
                          // The wrapper takes the end point first and then the two control points,
                          // while cairo_curve_to takes the control points first and the end point
                          // last.
                          path->curveToPoint({36, 6}, {10, 40}, {30, -10});
                          path->LineWidth(2.5f);
                          path->Flatness(0.1f);
                          path->stroke();
                      },
                      [=](cairo_t* cr) {
                          cairoSet(cr, 0.3, 0.75);
                          cairo_move_to(cr, 3, 4);
                          cairo_curve_to(cr, 10, 40, 30, -10, 36, 6);
                          cairo_set_line_width(cr, 2.5);
                          cairo_stroke(cr);
                      }});
    scenes.push_back({"fill, half alpha", flatness,
                      [=] {
                          set(0.4, 0.5);
                          auto path = NSBezierPath::bezierPath();
                          // On an empty path the first point of the list starts the subpath, which
                          // matches cairo_move_to followed by two cairo_line_to calls.
                          path->appendBezierPathWithPoints({{2, 3}, {35, 8}, {20, 28}}, 3);
                          path->closePath();
                          path->fill();
                      },
                      [=](cairo_t* cr) {
                          cairoSet(cr, 0.4, 0.5);
                          cairo_move_to(cr, 2, 3);
                          cairo_line_to(cr, 35, 8);
                          cairo_line_to(cr, 20, 28);
                          cairo_close_path(cr);
                          cairo_fill(cr);
                      }});
    // The triangle lies wholly inside the rectangle, so under the even-odd rule it is left as a
    // hole.
    scenes.push_back({"even-odd fill", flatness,
                      [=] {
                          set(0.9, 1);
                          auto path = NSBezierPath::bezierPath();
                          path->appendBezierPathWithPoints({{4, 4}, {36, 4}, {36, 26}, {4, 26}}, 4);
                          path->closePath();
                          // A point list after a closed subpath goes on from its start.
                          path->moveToPoint({10.5, 8.25});
                          path->appendBezierPathWithPoints({{30, 8}, {20, 22.5}}, 2);
                          path->closePath();
                          // Rule 1 is even-odd, the counterpart of CAIRO_FILL_RULE_EVEN_ODD on the
                          // cairo side.
                          path->WindingRule(1);
                          path->fill();
                      },
                      [=](cairo_t* cr) {
                          cairoSet(cr, 0.9, 1);
                          // Width 32 and height 22 from (4, 4) reach (36, 26), the far corner of
                          // the point list above.
                          cairo_rectangle(cr, 4, 4, 32, 22);
                          cairo_move_to(cr, 10.5, 8.25);
                          cairo_line_to(cr, 30, 8);
                          cairo_line_to(cr, 20, 22.5);
                          cairo_close_path(cr);
                          cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                          cairo_fill(cr);
                      }});
    scenes.push_back({"oval", 0.05f,
                      [=] {
                          set(0.5, 1);
                          // The rectangle from (4, 3), 30 wide and 22 high, has its centre at (19,
                          // 14) and radii 15 and 11, the numbers in cairo's translate and scale.
                          auto oval = NSBezierPath::bezierPathWithOvalInRect({{4, 3}, {30, 22}});
                          oval->Flatness(0.05f);
                          oval->fill();
                      },
                      [=](cairo_t* cr) {
                          cairoSet(cr, 0.5, 1);
                          cairo_save(cr);
                          cairo_translate(cr, 19, 14);
                          cairo_scale(cr, 15, 11);
                          cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979);
                          // The path is not part of the state that cairo_save keeps, so the
                          // ellipse built under the scaled matrix survives the restore and is
                          // filled afterwards.
                          cairo_restore(cr);
                          cairo_fill(cr);
                      }});
    scenes.push_back({"clip, then a rectangle", flatness,
                      [=] {
                          set(0.6, 1);
                          // The saved state bounds the clip, which could otherwise only shrink and
                          // would cut off later drawing in the same context.
                          NSGraphicsContext::SaveCurrentState();
                          NSBezierPath::clipRect({{0, 0}, {20, 30}});
                          // The rectangle spans x 3 to 33, but the clip ends at x 20, so only
                          // columns 3 to 19 may be painted.
                          NSBezierPath::fillRect({{3, 4}, {30, 10}});
                          NSGraphicsContext::RestoreCurrentState();
                      },
                      [=](cairo_t* cr) {
                          cairoSet(cr, 0.6, 1);
                          cairo_save(cr);
                          cairo_rectangle(cr, 0, 0, 20, 30);
                          cairo_clip(cr);
                          cairo_rectangle(cr, 3, 4, 30, 10);
                          cairo_fill(cr);
                          cairo_restore(cr);
                      }});
    scenes.push_back({"line and rectangle helpers", flatness,
                      [=] {
                          set(0.7, 1);
                          // The default line width is shared by the whole class and not held by a
                          // path. It is read first and put back at the end, so that paths made
                          // later do not come out 3 wide.
                          const float width = NSBezierPath::defaultLineWidth();
                          NSBezierPath::defaultLineWidth(3);
                          NSBezierPath::strokeLine({2, 27}, {37, 20});
                          NSBezierPath::strokeRect({{6.5, 4.5}, {20, 9}});
                          NSBezierPath::defaultLineWidth(width);
                      },
                      [=](cairo_t* cr) {
                          cairoSet(cr, 0.7, 1);
                          cairo_set_line_width(cr, 3);
                          cairo_move_to(cr, 2, 27);
                          cairo_line_to(cr, 37, 20);
                          cairo_stroke(cr);
                          cairo_rectangle(cr, 6.5, 4.5, 20, 9);
                          cairo_stroke(cr);
                      }});
    return scenes;
}

// Cairo's drawing on the bitmap's first content, in the bitmap's format.
std::vector<uint8_t> ContextExpected(const ContextFormat& format, const ContextScene& scene) {
    // A new image surface starts fully transparent, which is also the first content of the bitmaps
    // that have alpha.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kContextWidth, kContextHeight);
    cairo_t* cr = cairo_create(surface);
    // Bitmaps without alpha are filled with 255 by the test before drawing, so cairo has to start
    // from white as well.
    if (!format.alpha) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    // The translation has to come before the flip, so that y becomes 30 - y and the scene point
    // (5, 5) lands at (5, 25) from the top. In the other order the drawing would leave the
    // surface.
    cairo_translate(cr, 0, kContextHeight);
    cairo_scale(cr, 1, -1);
    cairo_set_tolerance(cr, scene.flatness / 2);
    scene.cairo(cr);
    cairo_destroy(cr);
    // Cairo may still hold pending drawing, so the surface is flushed before its memory is read
    // directly.
    cairo_surface_flush(surface);
    std::vector<uint8_t> bytes;
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kContextHeight; ++y) {
        for (int x = 0; x < kContextWidth; ++x) {
            // ARGB32 pixels are whole 32-bit words in native byte order with alpha in the top
            // byte. Shifting the word gives the channels whatever the byte order, which indexing
            // single bytes would not.
            const uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
            const unsigned a = v >> 24, rgb[3] = {(v >> 16) & 255, (v >> 8) & 255, v & 255};
            // The grey scenes set red, green and blue alike over white, so one channel is the grey
            // value and there is no alpha to add.
            if (format.samples == 1) {
                bytes.push_back(static_cast<uint8_t>(rgb[0]));
                continue;
            }
            for (unsigned c : rgb) {
                // Undoes cairo's premultiplication with rounding: colour 51 at alpha 128 gives (51
                // * 255 + 64) / 128 = 102. Alpha 0 is skipped to avoid dividing by zero, and the
                // cap keeps the result within a byte.
                if (format.bitmapFormat == 2 && a != 0) c = std::min(255u, (c * 255 + a / 2) / a);
                bytes.push_back(static_cast<uint8_t>(c));
            }
            if (format.alpha) bytes.push_back(static_cast<uint8_t>(a));
        }
    }
    // The pixel data belongs to the surface, so it can only be released once everything has been
    // copied into bytes.
    cairo_surface_destroy(surface);
    return bytes;
}

// Draws each scene in each format into a new bitmap, so nothing carries over from one comparison
// to the next. The bitmap's starting content and ContextExpected's have to agree, since partly
// covered edges blend with it.
TEST(NSGraphicsContextTest, BitmapContextsDrawLikeCairo) {
    for (const auto& format : ContextFormats()) {
        for (const auto& scene : ContextScenes(format.samples == 1)) {
            SCOPED_TRACE(std::string(format.name) + ", " + scene.name);
            auto rep = ContextBitmap(format.samples, format.alpha, format.space, format.bitmapFormat);
            uint8_t* pixels = ContextPixels(rep);
            const int64_t rowBytes = ContextRowBytes(rep);
            ASSERT_NE(pixels, nullptr);
            // Fills the padding too, since the length is counted in row bytes. Zero means
            // transparent; 255 means white in the formats without alpha.
            std::fill(pixels, pixels + rowBytes * kContextHeight, format.alpha ? 0 : 255);
            auto context = NSGraphicsContext::CreateWithBitmapImageRep(rep);
            ASSERT_FALSE(context.IsNil());
            NSGraphicsContext::CurrentContext(context);
            scene.platform();
            // No longer current: the drawing is in the bitmap.
            NSGraphicsContext::CurrentContext(Ref<NSGraphicsContext>());
            const std::vector<uint8_t> expected = ContextExpected(format, scene);
            size_t near = 0, worst = 0;
            // The expected bytes are packed without padding, so they are indexed by this row
            // length and the bitmap by rowBytes.
            const size_t perRow = expected.size() / kContextHeight;
            for (int y = 0; y < kContextHeight; ++y) {
                for (size_t i = 0; i < perRow; ++i) {
                    int actualValue = pixels[y * rowBytes + static_cast<int64_t>(i)];
                    int expectedValue = expected[y * perRow + i];
                    // Picks the colour bytes, leaving alpha itself alone. At alpha 2,
                    // premultiplied colours 1 and 2 become 128 and 255, so one step of rounding
                    // would show as 127. For byte 5 the alpha is at 5 - 1 + 3 = 7.
                    if (format.bitmapFormat == 2 && i % 4 != 3) {
                        // Unpremultiplying magnifies rounding where alpha is small.
                        const size_t alphaAt = i - i % 4 + 3;
                        actualValue = actualValue * pixels[y * rowBytes + static_cast<int64_t>(alphaAt)] / 255;
                        expectedValue = expectedValue * expected[y * perRow + alphaAt] / 255;
                    }
                    const int d = std::abs(actualValue - expectedValue);
                    worst = std::max<size_t>(worst, static_cast<size_t>(d));
                    // Two levels of difference are allowed for rounding and edge coverage.
                    if (d <= 2) ++near;
                }
            }
            // Every byte has to be near. Counting them gives one failure per scene, with the size
            // of the miss, instead of one for each pixel.
            EXPECT_EQ(near, expected.size()) << "worst difference " << worst;
        }
    }
}

// Runs the same scenes through a picture's graphics. The picture is not filled first, so its
// untouched pixels have to read as transparent, as cairo's do.
TEST(NSGraphicsContextTest, PictureGraphicsDrawLikeCairo) {
    const ContextFormat& premultiplied = ContextFormats()[2];
    for (const auto& scene : ContextScenes(false)) {
        SCOPED_TRACE(scene.name);
        auto picture = framework::New<framework::Picture>(int64_t{kContextWidth}, int64_t{kContextHeight});
        // Saving before the context is replaced lets RestoreCurrentState bring back whichever
        // context was current before the scene.
        NSGraphicsContext::SaveCurrentState();
        NSGraphicsContext::CurrentContext(framework::New<NSGraphicsContext>(picture->Graphics()));
        scene.platform();
        NSGraphicsContext::RestoreCurrentState();
        const std::vector<uint8_t> expected = ContextExpected(premultiplied, scene);
        int worst = 0;
        for (int y = 0; y < kContextHeight; ++y) {
            for (int x = 0; x < kContextWidth; ++x) {
                // The picture's colours are not premultiplied, its alpha
                // byte counts transparency.
                const framework::Color c = picture->Pixel(x, y);
                const int alpha = 255 - c.Alpha();
                // Multiplies the colours by alpha to match the reference. The integer division
                // rounds down, which may cost one level and stays within the tolerance below.
                const int ours[4] = {c.Red() * alpha / 255, c.Green() * alpha / 255, c.Blue() * alpha / 255, alpha};
                for (int i = 0; i < 4; ++i) {
                    worst = std::max(worst, std::abs(ours[i] - expected[static_cast<size_t>((y * kContextWidth + x) * 4 + i)]));
                }
            }
        }
        EXPECT_LE(worst, 2);
    }
}

// One context serves the whole test, so the steps build on each other: the exact rectangle is
// checked before anything else is drawn, and antialiasing stays off once it has been switched off.
TEST(NSGraphicsContextTest, BitmapFormatsFlushAndState) {
    // Formats that are not drawn, and no bitmap at all.
    EXPECT_TRUE(NSGraphicsContext::CreateWithBitmapImageRep(ContextBitmap(2, true, "NSDeviceWhiteColorSpace", 0)).IsNil());
    // This has four samples like RGBA, so the refusal cannot rest on the sample count alone.
    EXPECT_TRUE(NSGraphicsContext::CreateWithBitmapImageRep(ContextBitmap(4, false, "NSDeviceCMYKColorSpace", 0)).IsNil());
    // Differs from the bitmap accepted below only in having 16 bits a sample.
    EXPECT_TRUE(NSGraphicsContext::CreateWithBitmapImageRep(ContextBitmap(4, true, "NSDeviceRGBColorSpace", 0, 16)).IsNil());
    EXPECT_TRUE(NSGraphicsContext::CreateWithBitmapImageRep(Ref<NSBitmapImageRep>()).IsNil());

    // A pixel-aligned rectangle is exact, there after a flush while the
    // context is still current.
    auto rep = ContextBitmap(4, true, "NSDeviceRGBColorSpace", 0);
    auto context = NSGraphicsContext::CreateWithBitmapImageRep(rep);
    ASSERT_FALSE(context.IsNil());
    EXPECT_FALSE(context->DrawingToScreen());
    NSGraphicsContext::SaveCurrentState();
    NSGraphicsContext::CurrentContext(context);
    // The getter may hand back another wrapper, so the platform objects are compared and not the
    // references.
    EXPECT_EQ(NSGraphicsContext::CurrentContext()->id(), context->id());
    Cocoa::NSColor::ColorWithRGB(1, 0, 0, 1)->SetColor();
    NSBezierPath::fillRect({{2, 3}, {10, 5}});
    context->Flush();
    const uint8_t* pixels = ContextPixels(rep);
    const int64_t rowBytes = ContextRowBytes(rep);
    // Packs the bytes as red, green, blue, alpha from the top, so opaque red reads 0xff0000ff. It
    // reads the bitmap's memory at each call and therefore sees the later drawing as well.
    auto pixel = [&](int x, int y) {  // y from the top row
        const uint8_t* p = pixels + y * rowBytes + 4 * x;
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };
    for (int y = 0; y < kContextHeight; ++y) {
        for (int x = 0; x < kContextWidth; ++x) {
            // The rectangle covers y 3 to 7 from the bottom, which is rows 22 to 26 from the top.
            // All other pixels have to be zero still, so the new bitmap is taken to start clear.
            const bool inside = x >= 2 && x < 12 && y >= kContextHeight - 8 && y < kContextHeight - 3;
            ASSERT_EQ(pixel(x, y), inside ? 0xff0000ffu : 0u) << x << "," << y;
        }
    }

    // A clip inside a saved state goes with it.
    context->SaveState();
    // A clip of one corner pixel would hide the rectangle at (20, 20) completely if it outlived
    // RestoreState, so the check of that pixel further down shows that it was dropped.
    NSBezierPath::clipRect({{0, 0}, {1, 1}});
    context->RestoreState();
    NSBezierPath::fillRect({{20, 20}, {2, 2}});
    // Without antialiasing an edge is covered or empty.
    context->Antialias(false);
    EXPECT_FALSE(context->Antialias());
    // The fractional bounds put edges inside pixels, where antialiasing would leave partial alpha
    // values.
    NSBezierPath::bezierPathWithOvalInRect({{25.3, 2.7}, {11.1, 9.4}})->fill();
    context->Flush();
    // Scene row 20 counted from the bottom is row 30 - 21 = 9 from the top.
    EXPECT_EQ(pixel(20, kContextHeight - 21), 0xff0000ffu);
    for (int y = 0; y < kContextHeight; ++y) {
        // The oval starts at x 25.3, so columns from 24 on hold all of it and neither of the
        // rectangles.
        for (int x = 24; x < kContextWidth; ++x) {
            const uint32_t p = pixel(x, y);
            ASSERT_TRUE(p == 0 || p == 0xff0000ffu) << x << "," << y << ": " << std::hex << p;
        }
    }
    NSGraphicsContext::RestoreCurrentState();

    // The settings.
    EXPECT_EQ(context->ColorRenderingIntent(), NSGraphicsContext::NSColorRenderingIntentDefault);
    context->ColorRenderingIntent(NSGraphicsContext::NSColorRenderingIntentPerceptual);
    EXPECT_EQ(context->ColorRenderingIntent(), 3);
    context->PatternPhase({0.1, -2.75});
    // Compared exactly on purpose: 0.1 passed through a float would come back as a different
    // double.
    EXPECT_EQ(context->PatternPhase().x, 0.1);
    EXPECT_EQ(context->PatternPhase().y, -2.75);
    // GNUstep's NSCompositeSourceIn and NSImageInterpolationLow.
    context->CompositingOperation(NSGraphicsContext::NSCompositeSourceIn);
    EXPECT_EQ(context->CompositingOperation(), 3);
    context->ImageInterpolation(NSGraphicsContext::NSImageInterpolationLow);
    EXPECT_EQ(context->ImageInterpolation(), 2);
    EXPECT_TRUE(context->CoreIMageContext().IsNil());
    // A second context on the same bitmap starts with the default intent, so the setting belongs
    // to the context and not to the bitmap.
    EXPECT_EQ(NSGraphicsContext::CreateWithBitmapImageRep(rep)->ColorRenderingIntent(), 0);
}

TEST(NSGraphicsContextTest, AlignedRectanglesMatchImageMagick) {
    // Opaque rectangles on whole pixels, drawn in order over a clear bitmap:
    // every pixel exact, the same as ImageMagick's -draw of them.
    struct AlignedRect {
        Cocoa::NSRect rect;  // y up
        int red, green, blue;
    };
    // Some rectangles overlap, which makes the drawing order count: the second and third share
    // columns 8 to 11 in rows 6 and 7 from the bottom, where the later colour has to win.
    const std::vector<AlignedRect> rects = {
        {{{0, 0}, {40, 1}}, 10, 20, 30},    {{{2, 3}, {10, 5}}, 255, 0, 0},
        {{{8, 6}, {20, 12}}, 0, 128, 255},  {{{39, 0}, {1, 30}}, 200, 200, 0},
        {{{15, 20}, {1, 1}}, 255, 255, 255}, {{{30, 25}, {10, 5}}, 1, 2, 3},
    };
    auto rep = ContextBitmap(4, true, "NSDeviceRGBColorSpace", 0);
    auto context = NSGraphicsContext::CreateWithBitmapImageRep(rep);
    ASSERT_FALSE(context.IsNil());
    NSGraphicsContext::SaveCurrentState();
    NSGraphicsContext::CurrentContext(context);
    std::vector<std::string> magick = {"/usr/bin/convert", "-size",
                                       std::to_string(kContextWidth) + "x" + std::to_string(kContextHeight),
                                       "xc:none"};
    for (const AlignedRect& r : rects) {
        // Dividing by 255 gives a component that has to come back as the same byte, since the
        // comparison below allows no difference.
        Cocoa::NSColor::ColorWithRGB(r.red / 255.0, r.green / 255.0, r.blue / 255.0, 1)->SetColor();
        NSBezierPath::fillRect(r.rect);
        // ImageMagick's corners are the first and last pixels, rows from the top.
        const int left = static_cast<int>(r.rect.origin.x), width = static_cast<int>(r.rect.size.width);
        const int bottomUp = static_cast<int>(r.rect.origin.y), height = static_cast<int>(r.rect.size.height);
        // For the rectangle at (2, 3), 10 by 5, this gives 30 - 3 - 5 = 22, so ImageMagick is told
        // to draw from 2,22 to 11,26, both corners included.
        const int top = kContextHeight - bottomUp - height;
        magick.insert(magick.end(), {"-fill", "rgb(" + std::to_string(r.red) + "," + std::to_string(r.green) + "," +
                                                  std::to_string(r.blue) + ")",
                                     "-draw", "rectangle " + std::to_string(left) + "," + std::to_string(top) + " " +
                                                  std::to_string(left + width - 1) + "," +
                                                  std::to_string(top + height - 1)});
    }
    context->Flush();
    NSGraphicsContext::RestoreCurrentState();
    // Asks for raw RGBA bytes on standard output, 8 bits a channel and without a header, so that
    // the output can be indexed like a bitmap.
    magick.insert(magick.end(), {"-depth", "8", "RGBA:-"});
    const testsupport::ProgramResult theirs = testsupport::RunProgram(magick);
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    // The loops below index the output directly, so its length has to be exactly 40 * 30 * 4 =
    // 4800 bytes first.
    ASSERT_EQ(theirs.out.size(), size_t{kContextWidth} * kContextHeight * 4);
    const uint8_t* ours = ContextPixels(rep);
    const int64_t rowBytes = ContextRowBytes(rep);
    for (int y = 0; y < kContextHeight; ++y) {
        for (int x = 0; x < kContextWidth; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Every pixel is either clear or opaque, so premultiplied and plain colours are
                // the same bytes here and no conversion is needed. The cast keeps bytes above 127
                // from comparing as negative chars.
                ASSERT_EQ(ours[y * rowBytes + 4 * x + c],
                          static_cast<uint8_t>(theirs.out[static_cast<size_t>((y * kContextWidth + x) * 4 + c)]))
                    << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST(NSGraphicsContextTest, TransformsConcatAndSetTheContextMatrix) {
    auto rep = ContextBitmap(4, true, "NSDeviceRGBColorSpace", 0);
    auto context = NSGraphicsContext::CreateWithBitmapImageRep(rep);
    ASSERT_FALSE(context.IsNil());
    NSGraphicsContext::SaveCurrentState();
    NSGraphicsContext::CurrentContext(context);
    Cocoa::NSColor::ColorWithRGB(0, 1, 0, 1)->SetColor();
    // Returns a new transform each time, so the calls below combine only in the context's matrix
    // and not in a shared object.
    auto translate = [](double x, double y) {
        auto t = Cocoa::NSAffineTransform::Create();
        t->Translate(x, y);
        return t;
    };
    // Concat adds to the matrix in force; Set replaces it.
    translate(10, 5)->Concat();
    NSBezierPath::fillRect({{0, 0}, {1, 1}});  // at (10, 5)
    translate(20, 10)->Concat();
    NSBezierPath::fillRect({{0, 0}, {1, 1}});  // at (30, 15)
    // Had this been added to the translations in force, the next square would land at (33, 17)
    // instead of (3, 2).
    translate(3, 2)->Set();
    NSBezierPath::fillRect({{0, 0}, {1, 1}});  // at (3, 2)
    auto scale = Cocoa::NSAffineTransform::Create();
    scale->Scale(2, 3);
    // The scale applies to the coordinates before the earlier translation: (1, 1) becomes (2, 3)
    // and then (5, 5). The other order would give (8, 9).
    scale->Concat();
    NSBezierPath::fillRect({{1, 1}, {1, 1}});  // (5, 5) to (7, 8)
    context->Flush();
    NSGraphicsContext::RestoreCurrentState();
    const uint8_t* pixels = ContextPixels(rep);
    const int64_t rowBytes = ContextRowBytes(rep);
    // Turns the scene's row into a row from the top, then tests green and alpha only.
    auto green = [&](int x, int y) {  // y up from the bottom row
        const uint8_t* p = pixels + (kContextHeight - 1 - y) * rowBytes + 4 * x;
        return p[1] == 255 && p[3] == 255;
    };
    for (int y = 0; y < kContextHeight; ++y) {
        for (int x = 0; x < kContextWidth; ++x) {
            const bool expected = (x == 10 && y == 5) || (x == 30 && y == 15) || (x == 3 && y == 2) ||
                                  (x >= 5 && x < 7 && y >= 5 && y < 8);
            ASSERT_EQ(green(x, y), expected) << x << "," << y;
        }
    }
}

// Whether the pixel (x, y down) of the X window is the blue drawn below.
bool ContextWindowPixelIsBlue(unsigned long window, int x, int y) {
    // Each call opens a connection of its own, so it sees only what has reached the X server and
    // not what the program still holds back.
    _XDisplay* display = XOpenDisplay(nullptr);
    // A missing display or image reads as not blue, so a false result means something only beside
    // a true one from the same window.
    if (display == nullptr) return false;
    // Fetches a single pixel with all its planes.
    _XImage* image = XGetImage(display, window, x, y, 1, 1, ~0UL, 2 /* ZPixmap */);
    bool blue = false;
    if (image != nullptr) {
        const unsigned long pixel = XGetPixel(image, 0, 0);
        // Takes blue from the low byte, green from the next and red from the third. The wide
        // limits leave room for colour conversion on the way to the screen.
        blue = (pixel & 0xFF) > 200 && ((pixel >> 8) & 0xFF) < 60 && ((pixel >> 16) & 0xFF) < 60;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return blue;
}

// A window's context draws into the window's backing store, in the window's
// base co-ordinates; flushing it brings the drawing to the screen.
TEST(NSGraphicsContextTest, WindowContextDrawsIntoTheWindow) {
    framework::WindowSettings settings;
    settings.Width = 64;
    settings.Height = 48;
    settings.Visible = false;
    settings.Title = "Context";
    // Declared before the window, so it is destroyed after it, and autoreleased objects last to
    // the end of the test.
    platform::objc::AutoreleasePool pool;
    const auto window = framework::New<framework::Window>(settings);
    window->Show();
    ASSERT_TRUE(testsupport::RunLoopUntil([&] { return window->Visible(); }, 60));
    const ::id handle = window->Handle();
    ::id view = platform::objc::Send<::id>(handle, "contentView");
    // Has the window draw its own content first, so that the test's rectangle goes on top of it.
    platform::objc::Send<void>(handle, "display");
    auto context = NSGraphicsContext::CreateWithWindow(window);
    ASSERT_FALSE(context.IsNil());
    EXPECT_TRUE(context->DrawingToScreen());
    EXPECT_NE(context->id(), NSGraphicsContext::CreateWithWindow(window)->id());  // a context of its own
    NSGraphicsContext::SaveCurrentState();
    NSGraphicsContext::CurrentContext(context);
    Cocoa::NSColor::ColorWithRGB(0, 0, 1, 1)->SetColor();
    NSBezierPath::fillRect({{4, 4}, {20, 10}});
    context->Flush();
    NSGraphicsContext::RestoreCurrentState();

    // The backing store, read through the content view (rows from the top).
    const auto viewBounds = platform::objc::Send<Cocoa::NSRect>(view, "bounds");
    // Where the view lies in the window (the framework's views are flipped).
    const auto inWindow =
        platform::objc::Send<Cocoa::NSRect(Cocoa::NSRect, ::id)>(view, "convertRect:toView:", viewBounds, nullptr);
    // The bitmap is read from the view that has focus, so the rep has to be made between lockFocus
    // and unlockFocus.
    platform::objc::Send<void>(view, "lockFocus");
    const auto rep = framework::New<NSBitmapImageRep>(viewBounds);
    platform::objc::Send<void>(view, "unlockFocus");
    const int width = static_cast<int>(platform::objc::Send<platform::objc::NSInteger>(rep->id(), "pixelsWide"));
    const int height = static_cast<int>(platform::objc::Send<platform::objc::NSInteger>(rep->id(), "pixelsHigh"));
    const auto samples = platform::objc::Send<platform::objc::NSInteger>(rep->id(), "samplesPerPixel");
    // The loop reads p[0] to p[2] and steps by the sample count, so three samples are the least it
    // can work with.
    ASSERT_GE(samples, 3);
    int blue = 0;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = ContextPixels(rep) + row * ContextRowBytes(rep) + samples * x;
            // The pixel's base co-ordinates in the window, y up.
            const double baseX = x + inWindow.origin.x, baseY = inWindow.origin.y + height - 1 - row;
            // With a view 48 high at the window's origin, row 43 has baseY 4 and row 34 has baseY
            // 13, so the blue rows would be 34 to 43.
            const bool inside = baseX >= 4 && baseX < 24 && baseY >= 4 && baseY < 14;
            const bool isBlue = p[2] > 200 && p[0] < 60 && p[1] < 60;
            ASSERT_EQ(isBlue, inside) << x << "," << row;
            blue += isBlue;
        }
    }
    // Keeps the loop from passing without proof, as it would if the view were empty or lay clear
    // of the rectangle.
    EXPECT_GT(blue, 0);

    // On the screen: the X window, rows from the top of the window's frame.
    const unsigned long xWindow = reinterpret_cast<unsigned long>(platform::objc::Send<void*(int)>(
        GSCurrentServer(), "windowDevice:", static_cast<int>(platform::objc::Send<platform::objc::NSInteger>(
                                                 handle, "windowNumber"))));
    ASSERT_NE(xWindow, 0u);
    const int frameHeight = static_cast<int>(platform::objc::Send<Cocoa::NSRect>(handle, "frame").size.height);
    // The rectangle spans x 4 to 24 and y 4 to 14, so (14, 9) is near its middle, away from the
    // edges. The subtraction turns y 9 into a row from the top of the frame.
    const int centreRow = frameHeight - 1 - 9;
    // Drawing reaches the X server some time after the flush, so the pixel is polled while the run
    // loop turns.
    EXPECT_TRUE(testsupport::RunLoopUntil([&] { return ContextWindowPixelIsBlue(xWindow, 14, centreRow); }, 30));
    // Column 40 lies right of the rectangle. It is read after the wait has found blue, so the
    // drawing has already arrived.
    EXPECT_FALSE(ContextWindowPixelIsBlue(xWindow, 40, centreRow));
    EXPECT_TRUE(window->Close());

    // A deferred window has no device, so no pixels to draw into: nil.
    const ::id deferred = platform::objc::Send<::id(Cocoa::NSRect, platform::objc::NSUInteger,
                                                    platform::objc::NSUInteger, bool)>(
        platform::objc::Send<::id>(platform::objc::CachedClass<"NSWindow">(), "alloc"),
        "initWithContentRect:styleMask:backing:defer:", Cocoa::NSRect{{0, 0}, {20, 20}}, 0, 2, true);
    const auto unshown = framework::New<Cocoa::NSWindow>(deferred, true);
    // Makes sure that the window object exists, so that the nil below comes from its missing
    // device and not from a nil window.
    ASSERT_NE(unshown->id(), nullptr);
    EXPECT_TRUE(NSGraphicsContext::CreateWithWindow(unshown).IsNil());
}

// Covers contexts made from a picture's graphics, then two kinds of nil: a nil reference, which
// holds no wrapper, and a wrapper whose platform object is nil.
TEST(NSGraphicsContextTest, PicturePortsAndNilArguments) {
    auto picture = framework::New<framework::Picture>(int64_t{kContextWidth}, int64_t{kContextHeight});
    auto graphics = picture->Graphics();
    NSGraphicsContext context(graphics);
    ASSERT_NE(context.id(), nullptr);
    EXPECT_EQ(context.GraphicsPort(), graphics->Handle(framework::Graphics::kHandleCGContext));
    EXPECT_FALSE(context.Flipped());
    auto flipped = NSGraphicsContext::CreateWithGraphicsPort(graphics, true);
    ASSERT_FALSE(flipped.IsNil());
    EXPECT_TRUE(flipped->Flipped());

    // Drawn in the picture's user space: y up from the bottom row.
    NSGraphicsContext::SaveCurrentState();
    NSGraphicsContext::CurrentContext(framework::New<NSGraphicsContext>(graphics));
    Cocoa::NSColor::ColorWithRGB(0, 0, 1, 1)->SetColor();
    NSBezierPath::fillRect({{1, 2}, {4, 3}});
    NSGraphicsContext::RestoreCurrentState();
    for (int y = 0; y < kContextHeight; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The rectangle spans y 2 to 4 from the bottom, which is rows 25 to 27 from the top.
            const bool inside = x >= 1 && x < 5 && y >= kContextHeight - 5 && y < kContextHeight - 2;
            const framework::Color c = picture->Pixel(x, y);
            // Outside pixels are compared with a corner that nothing was drawn on, so the test
            // does not depend on which colour an untouched picture has.
            ASSERT_EQ(c.Blue(), inside ? 255 : picture->Pixel(39, 0).Blue()) << x << "," << y;
        }
    }

    // A constructor cannot answer nil, so without graphics it leaves a wrapper whose id is null.
    // The Create functions below answer a nil reference instead.
    EXPECT_EQ(NSGraphicsContext(Ref<framework::Graphics>()).id(), nullptr);
    EXPECT_EQ(NSGraphicsContext(Ref<framework::Graphics>(), true).id(), nullptr);
    EXPECT_TRUE(NSGraphicsContext::CreateWithGraphicsPort(Ref<framework::Graphics>(), false).IsNil());
    // The cast picks the overload that takes a raw port; a bare nullptr would not name one.
    EXPECT_TRUE(NSGraphicsContext::CreateWithGraphicsPort(static_cast<void*>(nullptr), false).IsNil());
    EXPECT_TRUE(NSGraphicsContext::CreateWithWindow(Ref<Cocoa::NSWindow>()).IsNil());
    EXPECT_TRUE(NSGraphicsContext::CreateWithWindow(Ref<framework::Window>()).IsNil());
    // GNUstep answers a context for no attributes; the wrapper passes it on.
    (void)NSGraphicsContext::CreateWithAttributes(Ref<Cocoa::NSDictionary>());
    Ref<NSGraphicsContext> nilContext;
    // Calling through a nil reference has to be reported as a nil object, unlike the wrapper of
    // nil below, whose calls go through quietly.
    wrapperchecks::ExpectNilObject([&] { nilContext->Flush(); }, "");
    // A context of nil answers nothing.
    auto ofNil = wrapperchecks::WrapperOfNil<NSGraphicsContext>();
    ofNil->Flush();
    EXPECT_EQ(ofNil->ColorRenderingIntent(), 0);

    // A new thread has no current context.
    bool nilThere = false;
    // The thread is joined in the same statement, so its write to nilThere is complete before the
    // check and the capture by reference stays valid.
    std::thread([&] { nilThere = NSGraphicsContext::CurrentContext().IsNil(); }).join();
    EXPECT_TRUE(nilThere);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
