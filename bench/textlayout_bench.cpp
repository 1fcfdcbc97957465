// Laying out 1 MB of text in a text view, plain and with 10,000 bold runs:
// through the wrappers (storage, manager and container reached from the
// view), by raw sends, and by raw sends with GNUstep's own layout sanity
// checks turned back on (stock GNUstep, quadratic in attribute runs).
// Needs a display:
//   xvfb-run -a build/bench/textlayout_bench
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bridge/Members.h"
#include "cocoa/textsystem/NSTextLayout.h"
#include "cocoa/textsystem/NSTextView.h"
#include "framework/gui/EventLoop.h"
#include "framework/gui/TextArea.h"
#include "framework/gui/Window.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace {

using Cocoa::NSRange;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

// The text is pure ASCII, so this is also its length in characters, and the attribute ranges below
// can be worked out from it.
constexpr size_t kBytes = 1 << 20;
constexpr int kBoldRuns = 10000;

// 1 MB of words and line breaks from a fixed seed.
std::string LayoutBenchText() {
    // The fixed seed makes the generator repeat its sequence, so runs with the same standard
    // library lay out the same text.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> letters(3, 9), letter(0, 25), breaks(0, 11);
    std::string text;
    while (text.size() < kBytes) {
        const int n = letters(random);
        for (int i = 0; i < n; ++i) text += static_cast<char>('a' + letter(random));
        // One of twelve values gives a line break, so a line holds twelve words on average.
        text += breaks(random) == 0 ? '\n' : ' ';
    }
    // The last word may run past the limit; cutting inside it is harmless, as each character is
    // one byte.
    text.resize(kBytes);
    return text;
}

struct LayoutBenchSetup {
    LayoutBenchSetup() {
        // This pool drains when the constructor ends. The strings and the font go with it unless
        // something retains them, while plain and rich come from alloc and mutableCopy, so they
        // are owned and outlive it.
        platform::objc::AutoreleasePool pool;
        framework::eventloop::Install();
        framework::WindowSettings settings;
        settings.Visible = false;
        window = New<framework::Window>(settings);
        area = window->AddControl<framework::TextArea>("Text");
        area->SetBounds(10, 10, 400, 300);
        window->Show();
        const std::string text = LayoutBenchText();
        const ::id string = Send<::id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", text.c_str());
        plain = Send<::id(::id)>(Send<::id>(CachedClass<"NSMutableAttributedString">(), "alloc"), "initWithString:",
                                 string);
        // The bold runs go on a separate mutable copy, so plain keeps its single run of
        // attributes.
        rich = Send<::id>(plain, "mutableCopy");
        const ::id font = Send<::id(double)>(CachedClass<"NSFont">(), "boldSystemFontOfSize:", 12.0);
        const ::id key = Send<::id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", "NSFont");
        // The step is 1,048,576 / 10,000 = 104 characters, of which the first 52 turn bold, so
        // bold and plain stretches alternate. The last run starts at 9,999 * 104 = 1,039,896 and
        // ends at 1,039,948, inside the text.
        const int64_t step = static_cast<int64_t>(kBytes) / kBoldRuns;
        for (int i = 0; i < kBoldRuns; ++i) {
            Send<void(::id, ::id, NSRange)>(rich, "addAttribute:value:range:", key, font,
                                            NSRange{i * step, step / 2});
        }
        // One layout first, so that no variant pays for loading the fonts.
        const ::id view = area->TextView();
        const ::id container = Send<::id>(view, "textContainer");
        Send<void(::id)>(Send<::id>(view, "textStorage"), "setAttributedString:", rich);
        // Layout is done lazily; asking for the container's glyph range forces it here.
        Send<NSRange(::id)>(Send<::id>(container, "layoutManager"), "glyphRangeForTextContainer:", container);
        const ::id empty = Send<::id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", "");
        // The view is left empty, the same state LayoutBenchClear restores after each measured
        // iteration.
        Send<void(::id)>(Send<::id>(Send<::id>(view, "textStorage"), "mutableString"), "setString:", empty);
    }
    Ref<framework::Window> window;
    Ref<framework::TextArea> area;
    ::id plain = nullptr;
    ::id rich = nullptr;
};

// The window, the view and both texts are built on the first call and shared by the benchmarks, so
// each of them must leave the view empty for the next.
LayoutBenchSetup& Setup() {
    static LayoutBenchSetup setup;
    return setup;
}

::id Content(bool bold) { return bold ? Setup().rich : Setup().plain; }

// Empties the view's text between runs, outside the timing.
void LayoutBenchClear(benchmark::State& state) {
    // Pausing keeps the removal of the old text out of the figure, so an iteration covers setting
    // the text and laying it out.
    state.PauseTiming();
    const ::id storage = Send<::id>(Setup().area->TextView(), "textStorage");
    const ::id empty = Send<::id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", "");
    Send<void(::id)>(Send<::id>(storage, "mutableString"), "setString:", empty);
    state.ResumeTiming();
}

void BM_Wrappers(benchmark::State& state) {
    // The benchmark argument picks the content: 0 for the plain text, 1 for the one with bold
    // runs.
    const bool bold = state.range(0) != 0;
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        // The wrappers are made anew in each iteration, so creating them and walking from the view
        // to the manager counts towards this road.
        const Ref<Cocoa::NSTextView> view = New<Cocoa::NSTextView>(Setup().area);
        const Ref<Cocoa::NSTextStorage> storage = view->TextStorage();
        const Ref<Cocoa::NSTextContainer> container = view->TextContainer();
        const Ref<Cocoa::NSLayoutManager> manager = container->LayoutManager();
        storage->SetAttributedString(New<Cocoa::NSAttributedString>(Content(bold), false));
        // Without this request the loop would time little more than filling the storage, because
        // layout waits until somebody needs its result.
        benchmark::DoNotOptimize(
            Cocoa::Send<NSRange(::id)>(manager->id(), Cocoa::Sel<"glyphRangeForTextContainer:">(), container->id()));
        LayoutBenchClear(state);
    }
}

void Raw(benchmark::State& state, bool sanityChecks) {
    const bool bold = state.range(0) != 0;
    // The setting is made before the loop and stays in force for all its iterations, so switching
    // it is not timed.
    platform::gnustep::gui::completions::SetLayoutSanityChecks(sanityChecks);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        const ::id view = Setup().area->TextView();
        const ::id storage = Send<::id>(view, "textStorage");
        const ::id container = Send<::id>(view, "textContainer");
        const ::id manager = Send<::id>(container, "layoutManager");
        // The same content and the same forcing call as in BM_Wrappers, so the difference between
        // the two is the cost of the wrappers.
        Send<void(::id)>(storage, "setAttributedString:", Content(bold));
        benchmark::DoNotOptimize(Send<NSRange(::id)>(manager, "glyphRangeForTextContainer:", container));
        LayoutBenchClear(state);
    }
    // Switched off again so that a benchmark running later in the same process is not slowed by
    // the checks.
    platform::gnustep::gui::completions::SetLayoutSanityChecks(false);
}

void BM_Raw(benchmark::State& state) { Raw(state, false); }
void BM_RawStock(benchmark::State& state) { Raw(state, true); }

}  // namespace

// Each variant runs for both arguments. The iteration counts are fixed because a pass is long, and
// the stock variant gets a single one.
BENCHMARK(BM_Raw)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wrappers)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawStock)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
