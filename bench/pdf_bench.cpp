// Every page of a 20-page PDF (text and vector art, made here with cairo's
// PDF surface) drawn through CGContext.DrawPDFPage into a 150 dpi bitmap
// context, in the same run as poppler's own tools on the same file:
// pdftoppm -r 150 (Splash, PPM files) and pdftocairo -png -r 150 (cairo,
// PNG files). Each iteration handles all 20 pages, so the ratio of the
// times is the ratio per page. The goal: within 1.2× of pdftoppm.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <random>
#include <string>

#include "corefoundation/CFURL.h"
#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGPDFDocument.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

namespace cg = CoreGraphics;
using framework::New;

constexpr int kPages = 20;
constexpr double kWidth = 612, kHeight = 792;  // US Letter, in points
// PDF user space has 72 points to the inch, so a page becomes 612 * 150 / 72 = 1275 by 792 * 150 /
// 72 = 1650 pixels. The "-r 150" given to both tools has to change together with this.
constexpr double kDpi = 150;
constexpr int64_t kARGB = 2 | (2 << 12);

// The constructor writes the PDF with a fixed seed, so repeated runs of one build draw the same
// shapes. folder must stay declared before path, whose initializer uses it.
struct Fixture {
    testsupport::TempFolder folder;
    std::string path = folder / "pages.pdf";
    Fixture() {
        cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kWidth, kHeight);
        cairo_t* cr = cairo_create(surface);
        std::mt19937 random(46);
        std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), unit(0, 1);
        for (int page = 0; page < kPages; ++page) {
            for (int shape = 0; shape < 150; ++shape) {
                // Alpha falls between 0.5 and 1, so overlapping shapes have to be blended rather
                // than simply overwritten.
                cairo_set_source_rgba(cr, unit(random), unit(random), unit(random), 0.5 + unit(random) / 2);
                cairo_move_to(cr, x(random), y(random));
                for (int point = 0; point < 4; ++point) {
                    cairo_curve_to(cr, x(random), y(random), x(random), y(random), x(random), y(random));
                }
                // Even shapes are filled and odd ones stroked, 75 of each per page. Both calls
                // also clear the current path, so the next shape starts afresh.
                if (shape % 2 == 0) {
                    cairo_fill(cr);
                } else {
                    cairo_set_line_width(cr, 0.5 + unit(random) * 3);
                    cairo_stroke(cr);
                }
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 10);
            // Baselines run from 40 to 40 + 59 * 12 = 748, which keeps all 60 lines on the
            // 792-point page.
            for (int line = 0; line < 60; ++line) {
                cairo_move_to(cr, 36, 40 + line * 12);
                cairo_show_text(cr, "The quick brown fox jumps over the lazy dog, page after page, 0123456789.");
            }
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        // Finishing the surface writes out the rest of the PDF, so the file is complete before a
        // benchmark opens it.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
};

const Fixture& TheFixture() {
    // Built on the first call and kept until exit, so all three benchmarks read one file.
    static const Fixture fixture;
    return fixture;
}

void BM_DrawPDFPage(benchmark::State& state) {
    const auto url = CoreFoundation::CFURL::CreateFromPOSIXPath(TheFixture().path, false);
    const int64_t width = std::lround(kWidth * kDpi / 72), height = std::lround(kHeight * kDpi / 72);
    for (auto _ : state) {
        // Opening the document belongs to the timed work, as each tool run also opens the file
        // anew.
        const auto document = cg::CGPDFDocument::Create(url);
        for (int64_t n = 1; n <= document->PageCount(); ++n) {
            const auto context = New<cg::CGBitmapContext>(width, height, cg::CGColorSpace::DeviceRGB(), 0, 8, kARGB);
            context->ScaleCTM(kDpi / 72, kDpi / 72);
            context->DrawPDFPage(document->Page(n));
            benchmark::DoNotOptimize(context->Data()->UInt8Value(0));
        }
    }
}
// Wall time is needed for a fair comparison: the tools work in child processes, whose CPU time is
// not counted as this process's own.
BENCHMARK(BM_DrawPDFPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Takes the arguments by value because it appends the input file and then the output prefix, the
// order both tools expect.
void RunTool(benchmark::State& state, std::vector<std::string> arguments) {
    testsupport::TempFolder out;
    arguments.push_back(TheFixture().path);
    arguments.push_back(out / "page");
    for (auto _ : state) {
        const auto result = testsupport::RunProgram(arguments);
        if (result.status != 0) state.SkipWithError(result.err.c_str());
    }
}

void BM_Pdftoppm(benchmark::State& state) { RunTool(state, {"/usr/bin/pdftoppm", "-r", "150"}); }
BENCHMARK(BM_Pdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdftocairo(benchmark::State& state) { RunTool(state, {"/usr/bin/pdftocairo", "-png", "-r", "150"}); }
BENCHMARK(BM_Pdftocairo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
