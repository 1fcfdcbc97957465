// The shared application, events and screens beside raw GNUstep sends (the
// runtime's look-up with a cached selector, then the call) on the same
// objects. Needs a display:
//   xvfb-run -a build/bench/application_bench
#include <benchmark/benchmark.h>

#include <string>

#include "RawSend.h"
#include "bridge/Members.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/text/NSString.h"
#include "cocoa/windows/NSApplication.h"
#include "cocoa/windows/NSEvent.h"
#include "cocoa/windows/NSScreen.h"
#include "framework/gui/EventLoop.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace {

using Cocoa::NSPoint;
using Cocoa::NSRect;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using platform::objc::StrongId;

using benchsupport::Raw;

constexpr NSUInteger kKeyDown = 10;
constexpr NSUInteger kApplicationDefined = 15;

// The application, a key event and the main screen, made once.
struct Fixture {
    // The pool drains when the constructor returns, so whatever has to outlive it is held by a
    // member.
    Fixture() {
        platform::objc::AutoreleasePool pool;
        framework::eventloop::Install();
        app = Cocoa::NSApplication::App();
        const auto text = platform::objc::MakeString("a");
        // The argument types are written out because Raw calls through a function pointer of
        // exactly these types: left to deduction, nullptr would travel as nullptr_t, not as id.
        // The event comes back autoreleased, and without Retain it would go with the constructor's
        // pool.
        key = StrongId::Retain(
            Raw<id, NSUInteger, NSPoint, NSUInteger, double, NSInteger, id, id, id, BOOL, unsigned short>(
                platform::objc::AsId(CachedClass<"NSEvent">()),
                Sel<"keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:"
                    "charactersIgnoringModifiers:isARepeat:keyCode:">(),
                kKeyDown, NSPoint{12, 34}, NSUInteger{0}, 0.0, NSInteger{0}, nullptr, text.Get(), text.Get(), NO,
                static_cast<unsigned short>(38)));
        keyEvent = New<Cocoa::NSEvent>(key.Get(), false);
        screen = Cocoa::NSScreen::MainScreen();
        // A deadline already gone by makes the fetch of the next event return at once when the
        // queue is empty, which is how the drain loops end instead of waiting.
        past = New<Cocoa::NSDate>(Raw<id>(platform::objc::AsId(CachedClass<"NSDate">()), Sel<"distantPast">()), false);
        mode = New<Cocoa::NSString>(framework::String("NSDefaultRunLoopMode"));
    }
    Ref<Cocoa::NSApplication> app;
    StrongId key;
    Ref<Cocoa::NSEvent> keyEvent;
    Ref<Cocoa::NSScreen> screen;
    Ref<Cocoa::NSDate> past;
    Ref<Cocoa::NSString> mode;
};

// Built on the first call, not while the program loads. The callers fetch it before their timed
// loops, so its cost stays out of the results.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void AppIsActiveWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;  // as the framework's loop holds one
    // Called only for its effect: the application exists before the first timed App().
    Shared();
    for (auto _ : state) benchmark::DoNotOptimize(Cocoa::NSApplication::App()->IsActive());
}
void AppIsActiveRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;  // as the framework's loop holds one
    const id cls = platform::objc::AsId(CachedClass<"NSApplication">());
    for (auto _ : state) {
        // The shared application is asked for in each pass, because the wrapper side calls App()
        // in each pass too.
        const id app = Raw<id>(cls, Sel<"sharedApplication">());
        benchmark::DoNotOptimize(Raw<BOOL>(app, Sel<"isActive">()));
    }
}

void EventTypeWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;  // as the framework's loop holds one
    const auto& event = Shared().keyEvent;
    for (auto _ : state) benchmark::DoNotOptimize(event->Type());
}
void EventTypeRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;  // as the framework's loop holds one
    const id event = Shared().key.Get();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<NSUInteger>(event, Sel<"type">()));
}
void EventLocationWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;  // as the framework's loop holds one
    const auto& event = Shared().keyEvent;
    for (auto _ : state) benchmark::DoNotOptimize(event->LocationInWindow());
}
void EventLocationRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;  // as the framework's loop holds one
    const id event = Shared().key.Get();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<NSPoint>(event, Sel<"locationInWindow">()));
}
// The text: the wrapper asks the type first, then converts; the raw side
// does the same conversion of the answer.
void EventCharactersWrapper(benchmark::State& state) {
    const auto& event = Shared().keyEvent;
    // One pool spans the loop, so strings autoreleased by the passes pile up until the function
    // ends, and their release is not timed.
    platform::objc::AutoreleasePool pool;
    for (auto _ : state) benchmark::DoNotOptimize(event->Characters());
}
void EventCharactersRaw(benchmark::State& state) {
    const id event = Shared().key.Get();
    platform::objc::AutoreleasePool pool;
    for (auto _ : state) {
        // The fixture's event is a key-down, type 10, so the test holds in each pass and the
        // conversion is measured each time; the test is there to match the wrapper's.
        if (Raw<NSUInteger>(event, Sel<"type">()) == kKeyDown) {
            benchmark::DoNotOptimize(Cocoa::StringResult(Raw<id>(event, Sel<"characters">())));
        }
    }
}

void ScreenFrameWrapper(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;  // as the framework's loop holds one
    const auto& screen = Shared().screen;
    for (auto _ : state) benchmark::DoNotOptimize(screen->Frame());
}
void ScreenFrameRaw(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;  // as the framework's loop holds one
    const id screen = Shared().screen->id();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<NSRect>(screen, Sel<"frame">()));
}

// Posted application-defined events, taken back and dispatched one by one.
id MakeDefinedEvent(NSInteger mark) {
    // mark travels as data1, so the events of one batch carry 0, 1, 2 and so on. The event is
    // autoreleased: the caller needs a pool in place.
    return Raw<id, NSUInteger, NSPoint, NSUInteger, double, NSInteger, id, short, NSInteger, NSInteger>(
        platform::objc::AsId(CachedClass<"NSEvent">()),
        Sel<"otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:">(),
        kApplicationDefined, NSPoint{0, 0}, NSUInteger{0}, 0.0, NSInteger{0}, nullptr, short{0}, mark, NSInteger{0});
}
void PostAll(id app, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        Raw<void, id, BOOL>(app, Sel<"postEvent:atStart:">(), MakeDefinedEvent(i), NO);
    }
}
void DrainEventsWrapper(benchmark::State& state) {
    auto& f = Shared();
    for (auto _ : state) {
        // Takes the autoreleased events that PostAll makes in this pass. It drains at the end of
        // the body with the clock running, on the raw side as well.
        platform::objc::AutoreleasePool pool;
        state.PauseTiming();
        PostAll(f.app->id(), state.range(0));
        state.ResumeTiming();
        int64_t taken = 0;
        for (;;) {
            // A pool for each event frees its temporaries before the next is fetched; otherwise
            // those of 100,000 events would pile up in the outer pool.
            platform::objc::AutoreleasePool inner;
            // A mask of -1 has every bit set and so matches any event type; the last argument
            // takes the event off the queue. An empty queue shows as a wrapper around a null id,
            // not as a null Ref.
            const auto event = f.app->NextEvent(-1, f.past, f.mode, true);
            if (event->id() == nullptr) break;
            f.app->SendEvent(event);
            ++taken;
        }
        // Other events waiting in the queue are drained and counted too, so taken may pass the
        // number posted; only a shortfall is an error. The break is needed because SkipWithError
        // does not leave the loop by itself.
        if (taken < state.range(0)) {
            state.SkipWithError(("events lost: " + std::to_string(taken)).c_str());
            break;
        }
    }
    // Three passes over 100,000 events make 300,000 items, from which the library works out events
    // per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void DrainEventsRaw(benchmark::State& state) {
    auto& f = Shared();
    const id app = f.app->id();
    const id past = f.past->id();
    const id mode = f.mode->id();
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        state.PauseTiming();
        PostAll(app, state.range(0));
        state.ResumeTiming();
        int64_t taken = 0;
        for (;;) {
            platform::objc::AutoreleasePool inner;
            // The same all-ones mask that the wrapper side passes as -1. With the deadline past,
            // nil means that the queue is empty.
            const id event = Raw<id, NSUInteger, id, id, BOOL>(
                app, Sel<"nextEventMatchingMask:untilDate:inMode:dequeue:">(), ~NSUInteger{0}, past, mode, YES);
            if (event == nullptr) break;
            Raw<void, id>(app, Sel<"sendEvent:">(), event);
            ++taken;
        }
        if (taken < state.range(0)) {
            state.SkipWithError(("events lost: " + std::to_string(taken)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(AppIsActiveWrapper);
BENCHMARK(AppIsActiveRaw);
BENCHMARK(EventTypeWrapper);
BENCHMARK(EventTypeRaw);
BENCHMARK(EventLocationWrapper);
BENCHMARK(EventLocationRaw);
BENCHMARK(EventCharactersWrapper);
BENCHMARK(EventCharactersRaw);
BENCHMARK(ScreenFrameWrapper);
BENCHMARK(ScreenFrameRaw);
// The pass count is fixed, so the library does not repeat the costly posting until its minimum
// time is reached.
BENCHMARK(DrainEventsWrapper)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DrainEventsRaw)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
