// Hosted native controls' members beside raw GNUstep sends (the runtime's
// look-up with a cached selector, then the call) on the same objects, and the
// action dispatch beside the same send to a raw target whose method counts.
// Needs a display:
//   xvfb-run -a build/bench/controls_bench
#include <benchmark/benchmark.h>

#include "RawSend.h"
#include "bridge/Members.h"
#include "cocoa/windows/NSControl.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/EventLoop.h"
#include "framework/gui/Window.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"

namespace {

using Cocoa::NSRect;
using framework::New;
using framework::Ref;
using platform::objc::NSInteger;
using platform::objc::Sel;

class Counting : public Cocoa::NSControl {
public:
    // The class name that NSClassName() answers. It is read at the time of the call, so it must be
    // set before the native object is first asked for.
    std::string native;
    // Grows over the whole run and is never reset, so a reader compares it with a value taken
    // earlier.
    long actions = 0;

protected:
    framework::String NSClassName() override { return framework::String(native); }
    void Action() override { ++actions; }
};

// One window with a slider and a text field, for the whole run.
struct Controls {
    // The event loop is installed before the window is made. The window starts hidden and is shown
    // only when both controls have their native class names and bounds.
    Controls() {
        platform::objc::AutoreleasePool pool;
        framework::eventloop::Install();
        framework::WindowSettings settings;
        settings.Visible = false;
        window = New<framework::Window>(settings);
        slider = window->AddControl<Counting>("Slider");
        slider->native = "NSSlider";
        slider->SetBounds(10, 10, 200, 24);
        text = window->AddControl<Counting>("Text");
        text->native = "NSTextField";
        text->SetBounds(10, 50, 200, 24);
        window->Show();
    }
    // The references are cleared by hand because members are destroyed after the destructor's
    // body, when the local pool is already gone. Clearing them here keeps the releases inside the
    // pool, after the window has closed.
    ~Controls() {
        platform::objc::AutoreleasePool pool;
        window->Close();
        slider = nullptr;
        text = nullptr;
        window = nullptr;
    }
    Ref<framework::Window> window;
    Ref<Counting> slider;
    Ref<Counting> text;
};

// The window is made on the first call and then shared by all the benchmarks. What one of them
// sets on the slider or the text field is still there for the next.
Controls& Shared() {
    static Controls controls;
    return controls;
}

using benchsupport::Raw;

void DoubleValueGetWrapper(benchmark::State& state) {
    const auto& slider = Shared().slider;
    for (auto _ : state) benchmark::DoNotOptimize(slider->DoubleValue());
}
void DoubleValueGetRaw(benchmark::State& state) {
    // The id is fetched once before the loop, so the raw side times the send alone and nothing of
    // the wrapper.
    const id slider = Shared().slider->id();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<double>(slider, Sel<"doubleValue">()));
}
void DoubleValueSetWrapper(benchmark::State& state) {
    const auto& slider = Shared().slider;
    // One pool around the loop rather than one for each turn, on the wrapper's side and the raw
    // side alike, so that opening and draining a pool is not counted with each set.
    platform::objc::AutoreleasePool pool;
    for (auto _ : state) slider->SetDoubleValue(0.25);
}
void DoubleValueSetRaw(benchmark::State& state) {
    const id slider = Shared().slider->id();
    platform::objc::AutoreleasePool pool;
    for (auto _ : state) Raw<void>(slider, Sel<"setDoubleValue:">(), 0.25);
}
void IntegerValueGetWrapper(benchmark::State& state) {
    const auto& slider = Shared().slider;
    for (auto _ : state) benchmark::DoNotOptimize(slider->IntegerValue());
}
void IntegerValueGetRaw(benchmark::State& state) {
    const id slider = Shared().slider->id();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<NSInteger>(slider, Sel<"integerValue">()));
}
void IntegerValueSetWrapper(benchmark::State& state) {
    const auto& slider = Shared().slider;
    platform::objc::AutoreleasePool pool;
    for (auto _ : state) slider->SetIntegerValue(1);
}
void IntegerValueSetRaw(benchmark::State& state) {
    const id slider = Shared().slider->id();
    platform::objc::AutoreleasePool pool;
    // NSInteger{1} gives the argument the width that the method expects; a plain 1 would be an
    // int.
    for (auto _ : state) Raw<void>(slider, Sel<"setIntegerValue:">(), NSInteger{1});
}
void FrameGetWrapper(benchmark::State& state) {
    const auto& slider = Shared().slider;
    for (auto _ : state) benchmark::DoNotOptimize(slider->Frame());
}
void FrameGetRaw(benchmark::State& state) {
    const id slider = Shared().slider->id();
    for (auto _ : state) benchmark::DoNotOptimize(Raw<NSRect>(slider, Sel<"frame">()));
}
// The same frame is set on every turn, so after the first one the slider is asked to take the
// frame it already has. Both set benchmarks measure mostly this repeated case.
const NSRect kFrame{{0, 0}, {200, 24}};
void FrameSetWrapper(benchmark::State& state) {
    const auto& slider = Shared().slider;
    for (auto _ : state) slider->SetFrame(kFrame);
}
void FrameSetRaw(benchmark::State& state) {
    const id slider = Shared().slider->id();
    for (auto _ : state) Raw<void>(slider, Sel<"setFrame:">(), kFrame);
}
// Strings: an inner pool on both sides takes the autoreleased answers.
void StringValueGetWrapper(benchmark::State& state) {
    const auto& text = Shared().text;
    // The last two bytes are the UTF-8 form of one accented letter, so the text is not pure ASCII
    // and its conversion has to deal with a character of more than one byte. Setting it here makes
    // the result independent of which benchmark ran before.
    text->SetStringValue("A text of some length, \xC3\xA9");
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        benchmark::DoNotOptimize(text->StringValue());
    }
}
void StringValueGetRaw(benchmark::State& state) {
    const id text = Shared().text->id();
    Shared().text->SetStringValue("A text of some length, \xC3\xA9");
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        // The raw answer also goes through StringResult, so the conversion from the native string
        // is timed together with the send, not the send alone.
        benchmark::DoNotOptimize(Cocoa::StringResult(Raw<id>(text, Sel<"stringValue">())));
    }
}
void StringValueSetWrapper(benchmark::State& state) {
    const auto& text = Shared().text;
    const framework::String value("A text of some length, \xC3\xA9");
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        text->SetStringValue(value);
    }
}
void StringValueSetRaw(benchmark::State& state) {
    const id text = Shared().text->id();
    const framework::String value("A text of some length, \xC3\xA9");
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        // The native string is made anew on each turn, as part of the measure. The temporary lives
        // until the end of the full expression, so the pointer from Get() stays valid during the
        // send.
        Raw<void>(text, Sel<"setStringValue:">(), Cocoa::Text(value).Get());
    }
}

// Action dispatch: "sendAction:to:from:" to the control's target, and to a
// raw target of a class made here whose method counts.
long rawActions = 0;
void CountAction(id, SEL, id) { ++rawActions; }

void ActionDispatchWrapper(benchmark::State& state) {
    auto& slider = Shared().slider;
    const id app = framework::appkit::SharedApplication();
    // The target is the one the slider itself holds, so the dispatch takes the path of a real
    // action and ends in Counting::Action().
    const id target = Raw<id>(slider->id(), Sel<"target">());
    // The library may call this function several times while it looks for a fitting number of
    // iterations, and the count carries over. With 1000 actions before and 500 iterations, the
    // count must end at 1500.
    const long before = slider->actions;
    platform::objc::AutoreleasePool pool;
    for (auto _ : state) {
        Raw<BOOL>(app, Sel<"sendAction:to:from:">(), Sel<"action:">(), target, slider->id());
    }
    // A dispatch that reached nobody would look very fast, so the run counts only if each
    // iteration raised the counter exactly once.
    if (slider->actions - before != static_cast<long>(state.iterations())) state.SkipWithError("actions lost");
}
void ActionDispatchRaw(benchmark::State& state) {
    // A class name can be registered only once in a process, while this function may be called
    // repeatedly. The static makes the lambda run on the first call only.
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(platform::objc::CachedClass<"NSObject">(), "HBBenchCountingTarget");
        // The type string reads: returns void, takes self, the selector and one object. It must
        // agree with the signature of CountAction.
        builder.AddMethod(Sel<"action:">(), platform::objc::Imp<&CountAction>(), "v@:@");
        return builder.Register();
    }();
    const id app = framework::appkit::SharedApplication();
    // alloc and init give an owned reference, which Adopt takes over; the target lives until the
    // function returns, after the last send.
    const platform::objc::StrongId target =
        platform::objc::StrongId::Adopt(Raw<id>(Raw<id>(platform::objc::AsId(cls), Sel<"alloc">()), Sel<"init">()));
    const id sender = Shared().slider->id();
    const long before = rawActions;
    platform::objc::AutoreleasePool pool;
    for (auto _ : state) Raw<BOOL>(app, Sel<"sendAction:to:from:">(), Sel<"action:">(), target.Get(), sender);
    if (rawActions - before != static_cast<long>(state.iterations())) state.SkipWithError("actions lost");
}

// Benchmarks run in the order of registration, so each wrapper figure is printed directly above
// its raw counterpart.
BENCHMARK(DoubleValueGetWrapper);
BENCHMARK(DoubleValueGetRaw);
BENCHMARK(DoubleValueSetWrapper);
BENCHMARK(DoubleValueSetRaw);
BENCHMARK(IntegerValueGetWrapper);
BENCHMARK(IntegerValueGetRaw);
BENCHMARK(IntegerValueSetWrapper);
BENCHMARK(IntegerValueSetRaw);
BENCHMARK(FrameGetWrapper);
BENCHMARK(FrameGetRaw);
BENCHMARK(FrameSetWrapper);
BENCHMARK(FrameSetRaw);
BENCHMARK(StringValueGetWrapper);
BENCHMARK(StringValueGetRaw);
BENCHMARK(StringValueSetWrapper);
BENCHMARK(StringValueSetRaw);
BENCHMARK(ActionDispatchWrapper);
BENCHMARK(ActionDispatchRaw);

}  // namespace

BENCHMARK_MAIN();
