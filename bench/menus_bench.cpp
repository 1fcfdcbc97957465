// Menus beside raw GNUstep sends doing the same work: a menu built from a
// framework item of 10,000 children, its Items, and 100,000 will-highlight
// callbacks through the library's delegate beside a C implementation added
// to a class of the bench's own. Needs a display:
//   xvfb-run -a build/bench/menus_bench
#include <benchmark/benchmark.h>

#include <string>

#include "RawSend.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/windows/NSApplication.h"
#include "framework/gui/MenuItem.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace {

using Cocoa::NSMenu;
using Cocoa::NSMenuItem;
using framework::New;
using framework::Ref;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Sel;

constexpr int kChildren = 10000;
// Sends per iteration, so the reported time is divided by this for one callback: 1 ms means 10 ns
// each.
constexpr int kCallbacks = 100000;

using benchsupport::Raw;

// The string is autoreleased, so a caller needs a pool around it. Raw takes the result type first,
// then the types of the arguments after the selector.
id RawString(const char* utf8) {
    return Raw<id, const char*>(platform::objc::AsId(platform::objc::CachedClass<"NSString">()),
                                Sel<"stringWithUTF8String:">(), utf8);
}

// Built once and shared by both build benchmarks, which fetch it before their loops; making the
// framework items is in neither time.
const Ref<framework::MenuItem>& Tree() {
    static const Ref<framework::MenuItem> tree = [] {
        Ref<framework::MenuItem> top = New<framework::MenuItem>("Top");
        for (int i = 0; i < kChildren; ++i) top->Append(New<framework::MenuItem>("Item " + std::to_string(i)));
        return top;
    }();
    return tree;
}

void BuildWrapper(benchmark::State& state) {
    Cocoa::NSApplication::App();
    const Ref<framework::MenuItem>& tree = Tree();
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        benchmark::DoNotOptimize(NSMenu::Create(tree));
    }
}
void BuildRaw(benchmark::State& state) {
    Cocoa::NSApplication::App();
    const Ref<framework::MenuItem>& tree = Tree();
    const id cls = platform::objc::AsId(platform::objc::CachedClass<"NSMenu">());
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        // alloc and init hand over a reference that the release after the loop gives back. The
        // title is autoreleased and goes with the pool.
        const id menu = Raw<id, id>(Raw<id>(cls, Sel<"alloc">()), Sel<"initWithTitle:">(), RawString("Top"));
        // With automatic enabling left on, the menu would work out each item's state itself and
        // could override the setEnabled: below.
        Raw<void, BOOL>(menu, Sel<"setAutoenablesItems:">(), NO);
        const id empty = RawString("");
        for (int64_t i = 0; i < tree->Count(); ++i) {
            // The send returns the item it has added, which the menu owns, so nothing is released
            // here. Turning each title into UTF-8 and then into an NSString is part of the
            // measured work.
            const id item = Raw<id, id, SEL, id>(menu, Sel<"addItemWithTitle:action:keyEquivalent:">(),
                                                 RawString(tree->Item(i)->Text().ToUTF8().c_str()), nullptr, empty);
            Raw<void, BOOL>(item, Sel<"setEnabled:">(), YES);
        }
        Raw<void>(menu, Sel<"release">());
    }
}

// The pool inside the initialiser frees the temporaries of the building, while the returned Ref
// keeps the menu for both Items benchmarks.
const Ref<NSMenu>& Filled() {
    static const Ref<NSMenu> menu = [] {
        platform::objc::AutoreleasePool pool;
        return NSMenu::Create(Tree());
    }();
    return menu;
}

void ItemsWrapper(benchmark::State& state) {
    const Ref<NSMenu>& menu = Filled();
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        benchmark::DoNotOptimize(menu->Items());
    }
}
void ItemsRaw(benchmark::State& state) {
    const id menu = Filled()->id();
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        const id array = Raw<id>(menu, Sel<"itemArray">());
        const NSUInteger n = Raw<NSUInteger>(array, Sel<"count">());
        std::vector<id> held(n);
        // Every item is retained into a vector and released again below, so the loop pays for a
        // list that holds its items and not just for reading the array.
        for (NSUInteger i = 0; i < n; ++i) held[i] = Raw<id>(Raw<id, NSUInteger>(array, Sel<"objectAtIndex:">(), i), Sel<"retain">());
        for (const id item : held) Raw<void>(item, Sel<"release">());
    }
}

// A global because a plain C implementation has no captured state to count in. It is not reset
// between runs; it only gives the callback an effect to keep.
long rawHighlights = 0;
void RawWillHighlight(id, SEL, id, id) { ++rawHighlights; }

void DispatchWrapper(benchmark::State& state) {
    Cocoa::NSApplication::App();
    const Ref<NSMenu> menu = NSMenu::Create("Dispatch");
    const Ref<NSMenuItem> item = menu->Append("Item", "", "");
    long highlights = 0;
    // The handler counts in a local by reference, so it may run only while this function is
    // active.
    menu->events.WillHighlightItem = [&](const Ref<NSMenu>&, const Ref<NSMenuItem>&) { ++highlights; };
    // Fetched once before the loop, which then times the sends and the delegate's work, not the
    // look-up of the delegate.
    const id delegate = menu->MenuDelegate();
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        for (int i = 0; i < kCallbacks; ++i) {
            Raw<void, id, id>(delegate, Sel<"menu:willHighlightItem:">(), menu->id(), item->id());
        }
    }
    benchmark::DoNotOptimize(highlights);
}
void DispatchRaw(benchmark::State& state) {
    Cocoa::NSApplication::App();
    // Static because the library may call this function several times while it looks for an
    // iteration count, and a class name can be registered only once in a process. The instance is
    // kept until the process ends.
    static const id delegate = [] {
        platform::objc::ClassBuilder builder(platform::objc::CachedClass<"NSObject">(), "MenusBenchDelegate");
        // The type string must match RawWillHighlight: a void result, then self, the selector and
        // two objects.
        builder.AddMethod(Sel<"menu:willHighlightItem:">(), platform::objc::Imp<&RawWillHighlight>(), "v@:@@");
        return Raw<id>(Raw<id>(platform::objc::AsId(builder.Register()), Sel<"alloc">()), Sel<"init">());
    }();
    const Ref<NSMenu> menu = NSMenu::Create("Dispatch");
    const Ref<NSMenuItem> item = menu->Append("Item", "", "");
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        for (int i = 0; i < kCallbacks; ++i) {
            Raw<void, id, id>(delegate, Sel<"menu:willHighlightItem:">(), menu->id(), item->id());
        }
    }
    benchmark::DoNotOptimize(rawHighlights);
}

// No iteration count is fixed here, so the set-up before each loop can run more than once; the
// expensive parts sit in function statics for that reason.
BENCHMARK(BuildRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildWrapper)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemsRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemsWrapper)->Unit(benchmark::kMillisecond);
BENCHMARK(DispatchRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(DispatchWrapper)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
