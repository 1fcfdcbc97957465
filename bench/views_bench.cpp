// The view wrapper beside raw GNUstep sends (the runtime's look-up with a
// cached selector, then the call) on the same views: building a view of
// many subviews, laying them out by their autoresizing masks, and single
// geometry members. The building and layout runs take several sizes, so
// that growth faster than linear shows. Needs a display:
//   xvfb-run -a build/bench/views_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "RawSend.h"
#include "bridge/Members.h"
#include "cocoa/windows/NSApplication.h"
#include "cocoa/windows/NSView.h"
#include "framework/gui/EventLoop.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/StrongId.h"

namespace {

using Cocoa::NSRect;
using Cocoa::NSSize;
using Cocoa::NSView;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using platform::objc::StrongId;

using benchsupport::Raw;

// Separate bits, so a horizontal rule and the vertical one can be joined with | into one mask.
constexpr NSUInteger kWidthSizable = 2, kMinXMargin = 1, kHeightSizable = 16;

// The static local runs the set-up on the first call and makes later calls free, so each benchmark
// may call it. The event loop is installed before the application object is first asked for, and
// the pool takes whatever the set-up autoreleases.
void Start() {
    static const bool started = [] {
        platform::objc::AutoreleasePool pool;
        framework::eventloop::Install();
        return !Cocoa::NSApplication::App().IsNil();
    }();
    (void)started;
}

// Lays children out in rows of 100, with cells 4 wide and 1 high. Child 250 gets x = 50 * 4 = 200
// and y = 250 / 100 = 2; the division is done on integers before the cast. The last column ends at
// 396 + 3 = 399, inside the parent's width of 400.
NSRect ChildFrame(int64_t i) { return NSRect{{static_cast<double>(i % 100) * 4, static_cast<double>(i / 100)}, {3, 1}}; }

// The caller owns the reference that alloc gives, and must either adopt it into a StrongId or send
// release.
id RawNewView(const NSRect& frame) {
    const id view = Raw<id>(platform::objc::AsId(CachedClass<"NSView">()), Sel<"alloc">());
    return Raw<id, NSRect>(view, Sel<"initWithFrame:">(), frame);
}

// --- Building: n subviews made and added to one view ---

void BuildWrapper(benchmark::State& state) {
    Start();
    // This pool lives until the function returns, so objects autoreleased during the passes pile
    // up in it across all of them.
    platform::objc::AutoreleasePool pool;
    for (auto _ : state) {
        // The parent is made and let go within the pass, so the timing covers taking the tree down
        // as well as building it. BuildRaw has the same shape.
        const auto parent = New<NSView>(NSRect{{0, 0}, {400, 200}});
        for (int64_t i = 0; i < state.range(0); ++i) parent->AddSubview(New<NSView>(ChildFrame(i)));
        benchmark::DoNotOptimize(parent->id());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BuildRaw(benchmark::State& state) {
    Start();
    platform::objc::AutoreleasePool pool;
    for (auto _ : state) {
        // Adopt takes over the reference from alloc without adding another, so the view is let go
        // when the pass ends.
        const StrongId parent = StrongId::Adopt(RawNewView(NSRect{{0, 0}, {400, 200}}));
        for (int64_t i = 0; i < state.range(0); ++i) {
            const id child = RawNewView(ChildFrame(i));
            Raw<void, id>(parent.Get(), Sel<"addSubview:">(), child);
            // Gives up the reference from alloc once the parent holds its own. Sent before
            // addSubview:, it would destroy the child.
            Raw<void>(child, Sel<"release">());
        }
        benchmark::DoNotOptimize(parent.Get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// --- Layout: the parent grows and shrinks, its subviews follow ---

// A parent of n subviews with masks that move and stretch them, resized
// without autoresizing (the explicit call lays it out).
StrongId LayoutParent(int64_t n) {
    const StrongId parent = StrongId::Adopt(RawNewView(NSRect{{0, 0}, {400, 200}}));
    for (int64_t i = 0; i < n; ++i) {
        const id child = RawNewView(ChildFrame(i));
        // Even children get 2 | 16 = 18 and stretch in width; odd ones get 1 | 16 = 17 and move
        // sideways. Both kinds stretch in height.
        Raw<void, NSUInteger>(child, Sel<"setAutoresizingMask:">(),
                              (i % 2 == 0 ? kWidthSizable : kMinXMargin) | kHeightSizable);
        Raw<void, id>(parent.Get(), Sel<"addSubview:">(), child);
        Raw<void>(child, Sel<"release">());
    }
    Raw<void, BOOL>(parent.Get(), Sel<"setAutoresizesSubviews:">(), NO);
    return parent;
}

void LayoutWrapper(benchmark::State& state) {
    Start();
    platform::objc::AutoreleasePool pool;
    // Declared before the wrapper, so it is destroyed after it and the view outlives its wrapper.
    const StrongId raw = LayoutParent(state.range(0));
    const auto parent = New<NSView>(raw.Get(), false);
    const NSSize sizes[2] = {{400, 200}, {500, 260}};
    int turn = 0;
    for (auto _ : state) {
        // The old size has to be read before turn flips. The first pass goes from 400 x 200 to 500
        // x 260, the second goes back, so the layout does not drift in one direction over a long
        // run.
        const NSSize old = sizes[turn];
        turn ^= 1;
        // With autoresizing off, the size change does not lay out the subviews itself. The
        // explicit call below then does it once a pass, given the size before the change.
        parent->SetAutoresizesSubviews(false);
        parent->FrameSize(sizes[turn]);
        parent->SetAutoresizesSubviews(true);
        parent->ResizeSubviewsWithOldSize(old);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void LayoutRaw(benchmark::State& state) {
    Start();
    platform::objc::AutoreleasePool pool;
    const StrongId parent = LayoutParent(state.range(0));
    const NSSize sizes[2] = {{400, 200}, {500, 260}};
    int turn = 0;
    for (auto _ : state) {
        const NSSize old = sizes[turn];
        turn ^= 1;
        // The same four steps in the same order as LayoutWrapper. A change to one loop has to be
        // made in the other, or the two times no longer compare.
        Raw<void, BOOL>(parent.Get(), Sel<"setAutoresizesSubviews:">(), NO);
        Raw<void, NSSize>(parent.Get(), Sel<"setFrameSize:">(), sizes[turn]);
        Raw<void, BOOL>(parent.Get(), Sel<"setAutoresizesSubviews:">(), YES);
        Raw<void, NSSize>(parent.Get(), Sel<"resizeSubviewsWithOldSize:">(), old);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// --- One member at a time ---

struct Pair {
    Pair() {
        // The application must be up before the views are made. The single-member benchmarks do
        // not call Start themselves and depend on this call.
        Start();
        parent = New<NSView>(NSRect{{0, 0}, {400, 200}});
        child = New<NSView>(NSRect{{10, 20}, {30, 40}});
        parent->AddSubview(child);
    }
    Ref<NSView> parent, child;
};

// Built on the first call and kept until the process exits. The benchmarks call it ahead of their
// loops, so the set-up is not timed. They share one child, so the position left by the SetFrame
// runs is what later runs see; its size stays 30 x 40.
Pair& Shared() {
    static Pair pair;
    return pair;
}

void FrameWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& view = Shared().child;
    for (auto _ : state) benchmark::DoNotOptimize(view->Frame());
}
void FrameRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id view = Shared().child->id();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<NSRect>(view, Sel<"frame">()));
}
void SetFrameWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& view = Shared().child;
    double x = 0;
    // x grows by 1 a pass (1, 2, 3 and so on), so each call brings a frame different from the last
    // and cannot be passed over as no change.
    for (auto _ : state) view->SetFrame(NSRect{{x += 1, 20}, {30, 40}});
}
void SetFrameRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id view = Shared().child->id();
    double x = 0;
    for (auto _ : state) Raw<void, NSRect>(view, Sel<"setFrame:">(), NSRect{{x += 1, 20}, {30, 40}});
}
void BoundsWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& view = Shared().child;
    for (auto _ : state) benchmark::DoNotOptimize(view->Bounds());
}
void BoundsRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id view = Shared().child->id();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<NSRect>(view, Sel<"bounds">()));
}
void IsDescendantOfWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const auto& pair = Shared();
    // The child sits directly under the parent, so the answer is true after a single step up.
    for (auto _ : state) benchmark::DoNotOptimize(pair.child->IsDescendantOf(pair.parent));
}
void IsDescendantOfRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    const id child = Shared().child->id();
    const id parent = Shared().parent->id();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<BOOL, id>(child, Sel<"isDescendantOf:">(), parent));
}

// Each size doubles the one before: linear growth doubles the time, quadratic growth makes it four
// times as long. The passes are fixed at 10 for both sides.
BENCHMARK(BuildWrapper)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BuildRaw)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);
// The sizes are 4 times apart, so linear growth shows as 4 times the time and quadratic growth as
// 16 times.
BENCHMARK(LayoutWrapper)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LayoutRaw)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameWrapper);
BENCHMARK(FrameRaw);
BENCHMARK(SetFrameWrapper);
BENCHMARK(SetFrameRaw);
BENCHMARK(BoundsWrapper);
BENCHMARK(BoundsRaw);
BENCHMARK(IsDescendantOfWrapper);
BENCHMARK(IsDescendantOfRaw);

}  // namespace

BENCHMARK_MAIN();
