// The window wrapper beside raw GNUstep sends (the runtime's look-up with a
// cached selector, then the call) on the same windows. Needs a display:
//   xvfb-run -a build/bench/windows_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "RawSend.h"
#include "cocoa/windows/NSWindow.h"
#include "framework/gui/EventLoop.h"
#include "framework/gui/Window.h"
#include "framework/gui/WindowServices.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"

namespace {

using Cocoa::NSRect;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using platform::objc::StrongId;

using benchsupport::Raw;

constexpr int kOpenWindows = 50;
// Laid out as 100 columns by 100 rows in the crowded window.
constexpr int kSubviews = 10000;

// One plain window, 50 framework windows (the last opened is the one looked
// for, the scan's worst case) and a window holding 10,000 subviews.
struct WindowsFixture {
    WindowsFixture() {
        // Drained when the constructor ends, so whatever the fixture needs later must be held by a
        // Ref or StrongId member.
        platform::objc::AutoreleasePool pool;
        framework::eventloop::Install();
        window = New<Cocoa::NSWindow>(NSRect{{100, 100}, {300, 200}}, 0x0FU, 2U, false);
        // Keeps a close from releasing the window by itself, which leaves its lifetime to the
        // references held here.
        window->SetIsReleasedWhenClosed(false);
        for (int i = 0; i < kOpenWindows; ++i) {
            framework::WindowSettings settings;
            settings.Visible = false;
            auto made = New<framework::Window>(settings);
            made->Show();
            // Holds each window for as long as the fixture lives, so the number of windows to
            // search stays the same between runs.
            open.push_back(made);
        }
        // WindowAt(0) is the most recent: look for the first one opened.
        target = New<Cocoa::NSWindow>(open.front());
        crowded = New<Cocoa::NSWindow>(NSRect{{0, 0}, {800, 600}}, 0x0FU, 2U, false);
        crowded->SetIsReleasedWhenClosed(false);
        const id content = crowded->ContentView()->id();
        for (int i = 0; i < kSubviews; ++i) {
            // Cells of 8 x 6 hold views of 6 x 4, so none overlap. View 250 gets x = 50 * 8 = 400
            // and y = 2 * 6 = 12, with the row taken by integer division. The last view ends at
            // 798 x 598, just inside the 800 x 600 content.
            const double x = (i % 100) * 8.0, y = (i / 100) * 6.0;
            // Adopt takes the reference from alloc and drops it at the end of each turn; by then
            // the content view holds its own.
            const StrongId view = StrongId::Adopt(Raw<id, NSRect>(
                Raw<id>(platform::objc::AsId(CachedClass<"NSView">()), Sel<"alloc">()),
                Sel<"initWithFrame:">(), NSRect{{x, y}, {6, 4}}));
            Raw<void, id>(content, Sel<"addSubview:">(), view.Get());
        }
        crowded->OrderFront();
        // The returned array is not owned by the caller, so it is retained to outlast the pool at
        // the top of this constructor.
        subviews = StrongId::Retain(Raw<id>(content, Sel<"subviews">()));
        // The first display makes GNUstep's caches: neither side pays it.
        crowded->Display();
    }
    Ref<Cocoa::NSWindow> window;
    std::vector<Ref<framework::Window>> open;
    Ref<Cocoa::NSWindow> target;
    Ref<Cocoa::NSWindow> crowded;
    StrongId subviews;
};

// The first call builds the whole fixture, even when a filter picks a single benchmark. The
// benchmarks first call it ahead of their loops, so that cost stays out of the timings. The
// windows are shared, so changes made by one run are seen by the next.
WindowsFixture& Fixture() {
    static WindowsFixture fixture;
    return fixture;
}

void FrameWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& w = Fixture().window;
    for (auto _ : state) benchmark::DoNotOptimize(w->Frame());
}
void FrameRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id w = Fixture().window->id();
    // Fetched once before the loop, which leaves just the send to be timed.
    const SEL frame = Sel<"frame">();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<NSRect>(w, frame));
}

void SetFrameWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& w = Fixture().window;
    const NSRect frame{{100, 100}, {300, 200}};
    // This overload of Frame sets, and false matches the display:NO of the raw side. The rectangle
    // is the same each time, so after the first pass both sides measure a request that changes
    // nothing.
    for (auto _ : state) w->Frame(false, frame);
}
void SetFrameRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id w = Fixture().window->id();
    const SEL setFrame = Sel<"setFrame:display:">();
    const NSRect frame{{100, 100}, {300, 200}};
    for (auto _ : state) Raw<void, NSRect, BOOL>(w, setFrame, frame, NO);
}

void StyleMaskWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& w = Fixture().window;
    // A plain integer comes back here, where Frame returns a structure of four doubles.
    for (auto _ : state) benchmark::DoNotOptimize(w->StyleMask());
}
void StyleMaskRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id w = Fixture().window->id();
    const SEL styleMask = Sel<"styleMask">();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<NSUInteger>(w, styleMask));
}

void IsVisibleWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& w = Fixture().window;
    for (auto _ : state) benchmark::DoNotOptimize(w->IsVisible());
}
void IsVisibleRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id w = Fixture().window->id();
    const SEL isVisible = Sel<"isVisible">();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<BOOL>(w, isVisible));
}

// A collection flag written: the read and the write of the mask.
void CollectionFlagWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& w = Fixture().window;
    bool on = false;
    // The assignment flips the flag and passes the new value on: true on the first pass, false on
    // the second. Setting and clearing are therefore timed in equal parts.
    for (auto _ : state) w->SetTransient(on = !on);
}
void CollectionFlagRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id w = Fixture().window->id();
    const SEL get = Sel<"collectionBehavior">(), set = Sel<"setCollectionBehavior:">();
    bool on = false;
    for (auto _ : state) {
        const NSUInteger mask = Raw<NSUInteger>(w, get);
        on = !on;
        // Changes the bit of value 8 and keeps the others: a mask of 5 becomes 13, then 5 again.
        // The NSUInteger cast makes the complement as wide as the mask, so no high bits are lost.
        Raw<void, NSUInteger>(w, set, on ? (mask | 8) : (mask & ~NSUInteger{8}));
    }
}

// The framework window of a wrapper among 50 open ones.
void ToFrameworkWindowWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& target = Fixture().target;
    for (auto _ : state) benchmark::DoNotOptimize(target->Operator_ConvertWindow());
}
void ToFrameworkWindowRawScan(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id wanted = Fixture().target->id();
    for (auto _ : state) {
        // Starts empty on each pass, so a result cannot carry over from the pass before, and stays
        // empty if no handle matches.
        Ref<framework::Window> found;
        for (int64_t i = 0; i < framework::WindowCount(); ++i) {
            const Ref<framework::Window> candidate = framework::WindowAt(i);
            // Windows are matched by their native handle, since target is a separate wrapper
            // around the same window.
            if (candidate->Handle() == wanted) {
                found = candidate;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

void DisplayWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& w = Fixture().crowded;
    // Display draws whether or not anything is marked, so the passes need no preparation, unlike
    // the DisplayIfNeeded pair.
    for (auto _ : state) w->Display();
}
void DisplayRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id w = Fixture().crowded->id();
    const SEL display = Sel<"display">();
    for (auto _ : state) Raw<void>(w, display);
}

// Every subview marked, then drawn when needed.
void MarkAll(id subviews) {
    // Works on the array retained by the fixture. An empty array gives a count of 0 and no sends.
    const SEL setNeeds = Sel<"setNeedsDisplay:">();
    const NSUInteger count = Raw<NSUInteger>(subviews, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        Raw<void, BOOL>(Raw<id, NSUInteger>(subviews, Sel<"objectAtIndex:">(), i), setNeeds, YES);
    }
}
void DisplayIfNeededWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& w = Fixture().crowded;
    for (auto _ : state) {
        // Drawing clears the marks, so they are set again before each pass with the clock stopped.
        // Without this, later passes would find nothing to draw.
        state.PauseTiming();
        MarkAll(Fixture().subviews.Get());
        state.ResumeTiming();
        w->DisplayIfNeeded();
    }
}
void DisplayIfNeededRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id w = Fixture().crowded->id();
    const SEL displayIfNeeded = Sel<"displayIfNeeded">();
    for (auto _ : state) {
        state.PauseTiming();
        MarkAll(Fixture().subviews.Get());
        state.ResumeTiming();
        Raw<void>(w, displayIfNeeded);
    }
}

BENCHMARK(FrameWrapper);
BENCHMARK(FrameRaw);
BENCHMARK(SetFrameWrapper);
BENCHMARK(SetFrameRaw);
BENCHMARK(StyleMaskWrapper);
BENCHMARK(StyleMaskRaw);
BENCHMARK(IsVisibleWrapper);
BENCHMARK(IsVisibleRaw);
BENCHMARK(CollectionFlagWrapper);
BENCHMARK(CollectionFlagRaw);
BENCHMARK(ToFrameworkWindowWrapper);
BENCHMARK(ToFrameworkWindowRawScan);
BENCHMARK(DisplayWrapper)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(DisplayRaw)->Unit(benchmark::kMillisecond)->Iterations(20);
// The pass count is fixed because the marking is untimed: a count chosen from the measured time
// would not allow for the 10,000 sends before each draw.
BENCHMARK(DisplayIfNeededWrapper)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(DisplayIfNeededRaw)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
