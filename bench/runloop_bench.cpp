// The run-loop wrapper against raw GNUstep sends doing the same work:
// requests queued through PerformSelector and dispatched by one run of the
// mode, timers added and fired, and an idle pass. Items per second are
// reported; the wrapper's extra is its selector and modes conversion.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSRunLoop.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using framework::New;
using framework::Ref;
using namespace platform::objc;

namespace {

// A mode of its own, so that draining it runs only what these benchmarks put in.
constexpr const char* kMode = "BenchMode";
constexpr int kRequests = 100000;
constexpr int kTimers = 10000;

// Shared by all the benchmarks here: each round sets it to zero, drains the mode and compares it
// with the number queued. A plain long is enough because the methods run on the thread that runs
// the loop.
long fired = 0;
// Has the shape of an Objective-C method with one object argument: receiver, selector, then the
// request's argument or the timer that fired.
void Count(id, SEL, id) { ++fired; }

Class CounterClass() {
    // The static makes registration happen once; the runtime does not accept a second class of the
    // same name.
    static const Class cls = [] {
        ClassBuilder builder(CachedClass<"NSObject">(), "HBBenchCounter");
        builder.AddMethod<&Count>(Sel<"count:">());
        return builder.Register();
    }();
    return cls;
}

const Ref<Cocoa::NSObject>& Counter() {
    // alloc and init return a reference we own, wrapped with true; the autoreleased timers further
    // down are wrapped with false.
    static const Ref<Cocoa::NSObject> counter =
        New<Cocoa::NSObject>(Send<id>(Send<id>(CounterClass(), Sel<"alloc">()), Sel<"init">()), true);
    return counter;
}

id RawMode() {
    static const StrongId mode = MakeString(kMode);
    return mode.Get();
}

// Runs the mode until nothing is left in it.
void DrainRaw(id loop) {
    // With a limit already past, a run handles what is due and does not wait for more.
    id limit = Send<id>(CachedClass<"NSDate">(), Sel<"distantPast">());
    // The answer NO means the mode has nothing left, which is what ends the loop.
    while (Send<BOOL(id, id)>(loop, Sel<"runMode:beforeDate:">(), RawMode(), limit) != NO) {
    }
}

void Requests_Wrapper(benchmark::State& state) {
    AutoreleasePool pool;
    const Ref<Cocoa::NSRunLoop> loop = Cocoa::NSRunLoop::Current();
    const std::vector<framework::String> modes{kMode};
    const Ref<Cocoa::NSDate> past = Cocoa::NSDate::DistantPast();
    for (auto _ : state) {
        fired = 0;
        // The selector name and the list of modes are handed over as text on every call, so their
        // conversion is paid 100,000 times a round; the raw version makes both once, before its
        // loop.
        for (int i = 0; i < kRequests; ++i) loop->PerformSelector("count:", Counter(), nullptr, 0, modes);
        while (loop->Run(kMode, past)) {
        }
        // A time is worth comparing only if all the work was done, so a short count marks the run
        // as failed.
        if (fired != kRequests) state.SkipWithError("not every request ran");
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(Requests_Wrapper)->Unit(benchmark::kMillisecond);

void Requests_Raw(benchmark::State& state) {
    AutoreleasePool pool;
    id loop = Send<id>(CachedClass<"NSRunLoop">(), Sel<"currentRunLoop">());
    id modes = Send<id(id)>(CachedClass<"NSArray">(), Sel<"arrayWithObject:">(), RawMode());
    const SEL count = Sel<"count:">();
    for (auto _ : state) {
        fired = 0;
        for (int i = 0; i < kRequests; ++i) {
            Send<void(SEL, id, id, NSUInteger, id)>(loop, Sel<"performSelector:target:argument:order:modes:">(), count,
                                                    Counter()->id(), nullptr, NSUInteger{0}, modes);
        }
        DrainRaw(loop);
        if (fired != kRequests) state.SkipWithError("not every request ran");
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(Requests_Raw)->Unit(benchmark::kMillisecond);

// Timers already due, so one drain fires them all.
id NewTimer() {
    // A timer that does not repeat leaves the mode once it has fired. A repeating one would keep
    // the mode occupied and the draining loops would not end.
    return Send<id(double, id, SEL, id, BOOL)>(CachedClass<"NSTimer">(),
                                               Sel<"timerWithTimeInterval:target:selector:userInfo:repeats:">(), 0.0,
                                               Counter()->id(), Sel<"count:">(), nullptr, NO);
}

void Timers_Wrapper(benchmark::State& state) {
    AutoreleasePool pool;
    const Ref<Cocoa::NSRunLoop> loop = Cocoa::NSRunLoop::Current();
    const Ref<Cocoa::NSDate> past = Cocoa::NSDate::DistantPast();
    for (auto _ : state) {
        // Each round makes 10,000 autoreleased timers; without this pool they would stay until the
        // benchmark ends.
        AutoreleasePool round;
        fired = 0;
        for (int i = 0; i < kTimers; ++i) loop->AddTimer(New<Cocoa::NSTimer>(NewTimer(), false), kMode);
        while (loop->Run(kMode, past)) {
        }
        if (fired != kTimers) state.SkipWithError("not every timer fired");
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(Timers_Wrapper)->Unit(benchmark::kMillisecond);

void Timers_Raw(benchmark::State& state) {
    AutoreleasePool pool;
    id loop = Send<id>(CachedClass<"NSRunLoop">(), Sel<"currentRunLoop">());
    for (auto _ : state) {
        AutoreleasePool round;
        fired = 0;
        for (int i = 0; i < kTimers; ++i) Send<void(id, id)>(loop, Sel<"addTimer:forMode:">(), NewTimer(), RawMode());
        DrainRaw(loop);
        if (fired != kTimers) state.SkipWithError("not every timer fired");
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(Timers_Raw)->Unit(benchmark::kMillisecond);

// A pass over a mode with nothing in it answers at once.
void IdlePass_Wrapper(benchmark::State& state) {
    AutoreleasePool pool;
    const Ref<Cocoa::NSRunLoop> loop = Cocoa::NSRunLoop::Current();
    const Ref<Cocoa::NSDate> soon = Cocoa::NSDate::DateSinceNow(1);
    // Nothing here adds a timer or request to BenchIdleMode, so the time is that of the call and
    // its conversions alone.
    for (auto _ : state) benchmark::DoNotOptimize(loop->Run("BenchIdleMode", soon));
}
BENCHMARK(IdlePass_Wrapper);

void IdlePass_Raw(benchmark::State& state) {
    AutoreleasePool pool;
    id loop = Send<id>(CachedClass<"NSRunLoop">(), Sel<"currentRunLoop">());
    // Detach gives up the owned reference and autorelease passes it to the pool, so the string
    // lives through the loop.
    id mode = Send<id>(MakeString("BenchIdleMode").Detach(), Sel<"autorelease">());
    id soon = Send<id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSinceNow:">(), 1.0);
    for (auto _ : state) benchmark::DoNotOptimize(Send<BOOL(id, id)>(loop, Sel<"runMode:beforeDate:">(), mode, soon));
}
BENCHMARK(IdlePass_Raw);

}  // namespace

BENCHMARK_MAIN();
