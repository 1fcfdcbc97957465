// The cost of a canvas's paint: drawing a picture into the canvas's picture
// (cairo), and making the AppKit bitmap that the canvas or a window backdrop
// hands to the window, once per change. Needs a display for the second:
//   xvfb-run -a build/bench/picture_bench
#include <benchmark/benchmark.h>

#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Graphics.h"
#include "framework/gui/Picture.h"
#include "platform/objc/AutoreleasePool.h"

namespace {

using framework::Color;
using framework::New;
using framework::Picture;

framework::Ref<Picture> Filled(int64_t width, int64_t height) {
    auto picture = New<Picture>(width, height);
    const auto g = picture->Graphics();
    g->SetForeColor(Color(90, 100, 110));
    g->FillRect(0, 0, static_cast<double>(width), static_cast<double>(height));
    g->SetForeColor(Color(200, 30, 30, 128));
    g->FillOval(0, 0, static_cast<double>(width), static_cast<double>(height));
    return picture;
}

// A backdrop drawn into a canvas of its own size, as each paint does.
void DrawPicture(benchmark::State& state) {
    const auto side = state.range(0);
    const auto source = Filled(side, side);
    const auto target = New<Picture>(side, side);
    const auto g = target->Graphics();
    for (auto _ : state) {
        g->ClearRect(0, 0, static_cast<double>(side), static_cast<double>(side));
        g->DrawPicture(source, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(DrawPicture)->Arg(100)->Arg(300)->Arg(1000);

// The AppKit bitmap of a changed picture (premultiplied ARGB to RGBA).
void PlatformImage(benchmark::State& state) {
    framework::appkit::EnsureSharedApplication();
    const auto side = state.range(0);
    const auto picture = Filled(side, side);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        picture->Changed();
        benchmark::DoNotOptimize(picture->PlatformImage());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(PlatformImage)->Arg(100)->Arg(300)->Arg(1000);

// Text as the about window's labels would draw it.
void DrawString(benchmark::State& state) {
    const auto target = New<Picture>(300, 40);
    const auto g = target->Graphics();
    g->SetTextSize(12);
    for (auto _ : state) g->DrawString("Version 1.0, made with care", 10, 20);
}
BENCHMARK(DrawString);

}  // namespace

BENCHMARK_MAIN();
