// The Foundation value wrappers against the sends they make: one member
// call beside the typed send with a cached selector and beside the
// runtime's bare look-up and call; and bulk crossings (Strings, Dates, a
// large block to platform objects and back) beside raw GNUstep sends doing
// the same work. The bulk crossings run with the caller holding a pool, as
// the framework's threads and event loop do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Convert.h"
#include "cocoa/collections/NSIndexSet.h"
#include "cocoa/collections/Values.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/text/NSString.h"
#include "framework/core/Date.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

using framework::New;
using framework::Ref;
using namespace platform::objc;

namespace {

// Times calls on Foundation objects at several depths, from a bare function pointer through the
// typed Send to the wrapper's member, then a million strings, a million dates and one large block
// taken across and back. The shared test objects sit in function-local statics, made on first use
// and kept until the program ends, so raw ids taken from them stay valid. The functions that time
// one member fetch their object before the timed loop, which keeps its creation out of the figure.
// BENCHMARK registers each benchmark before main starts, and main then runs those chosen on the
// command line.
template <class F>
F AsImp(IMP imp) {
    // The cast goes by way of void (*)() because compilers treat that type as a generic function
    // pointer and do not warn about a mismatched signature. Nothing checks F, so it has to be the
    // method's true signature with receiver and selector first; a wrong type would read the wrong
    // registers.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(imp));
}

// --- One member ---

const Ref<Cocoa::NSNumber>& Number() {
    // The 1 is widened before the shift because a 32-bit int cannot be shifted by 40 places. The
    // number is 1099511627776, which needs a 64-bit integer.
    static const Ref<Cocoa::NSNumber> number = Cocoa::NSNumber::CreateWithInt64(int64_t{1} << 40);
    return number;
}

// Looks the implementation up again on each pass, so the figure holds the runtime's dispatch but
// neither an exception guard nor a wrapper. The selector is fetched once, before the loop. The
// other _Bare functions work the same way.
void Int64Value_Bare(benchmark::State& state) {
    const id object = Number()->id();
    const SEL selector = Sel<"longLongValue">();
    for (auto _ : state) {
        benchmark::DoNotOptimize(AsImp<long long (*)(id, SEL)>(objc_msg_lookup(object, selector))(object, selector));
    }
}
BENCHMARK(Int64Value_Bare);

// The exception guard alone: the call into the guarded section and back,
// around a body that does nothing.
void ExceptionGuard_EmptyBody(benchmark::State& state) {
    // The counter gives the body an effect that the compiler has to keep; with nothing in it, the
    // guarded call might be optimised away.
    int calls = 0;
    auto body = [&] { benchmark::DoNotOptimize(++calls); };
    for (auto _ : state) platform::objc::detail::RunGuarded(body);
}
BENCHMARK(ExceptionGuard_EmptyBody);

// What a guard written as an inline C++ try block would cost while nothing
// is raised (zero-cost unwinding tables, no call). It cannot replace the
// guard as it is: libstdc++ ends the program when a platform exception meets
// a catch (...) while the thread is already inside a C++ handler.
void Int64Value_InlineTry(benchmark::State& state) {
    const id object = Number()->id();
    const SEL selector = Sel<"longLongValue">();
    for (auto _ : state) {
        // The try stands inside the loop so that each pass enters and leaves it, as a guard around
        // a single call would.
        try {
            benchmark::DoNotOptimize(
                AsImp<long long (*)(id, SEL)>(objc_msg_lookup(object, selector))(object, selector));
        } catch (...) {
            // SkipWithError marks the run as failed and stops the measuring, so a raised exception
            // is not reported as a timing.
            state.SkipWithError("raised");
        }
    }
}
BENCHMARK(Int64Value_InlineTry);

void Int64Value_Send(benchmark::State& state) {
    const id object = Number()->id();
    // Sel is evaluated on each pass here, so the figure includes reading the cached selector,
    // which the _Bare twin does once outside its loop.
    for (auto _ : state) benchmark::DoNotOptimize(Send<long long>(object, Sel<"longLongValue">()));
}
BENCHMARK(Int64Value_Send);

void Int64Value_Wrapper(benchmark::State& state) {
    // Binding the reference before the loop keeps the static's initialisation check in Number out
    // of the timing. The static Ref holds the object for as long as the reference is used.
    Cocoa::NSNumber& number = *Number();
    for (auto _ : state) benchmark::DoNotOptimize(number.Int64Value());
}
BENCHMARK(Int64Value_Wrapper);

const Ref<Cocoa::NSValue>& Rect() {
    static const Ref<Cocoa::NSValue> value = Cocoa::NSValue::CreateWithRect({{1, 2}, {3, 4}});
    return value;
}

void NSRectValue_Bare(benchmark::State& state) {
    const id object = Rect()->id();
    const SEL selector = Sel<"rectValue">();
    for (auto _ : state) {
        // The method returns a struct by value. How a struct comes back depends on its size and
        // fields, so the cast must name the real return type or caller and method would disagree
        // about where the result lies.
        benchmark::DoNotOptimize(
            AsImp<Cocoa::NSRect (*)(id, SEL)>(objc_msg_lookup(object, selector))(object, selector));
    }
}
BENCHMARK(NSRectValue_Bare);

void NSRectValue_Send(benchmark::State& state) {
    const id object = Rect()->id();
    for (auto _ : state) benchmark::DoNotOptimize(Send<Cocoa::NSRect>(object, Sel<"rectValue">()));
}
BENCHMARK(NSRectValue_Send);

void NSRectValue_Wrapper(benchmark::State& state) {
    Cocoa::NSValue& value = *Rect();
    for (auto _ : state) benchmark::DoNotOptimize(value.NSRectValue());
}
BENCHMARK(NSRectValue_Wrapper);

const Ref<Cocoa::NSString>& Text() {
    static const Ref<Cocoa::NSString> text = New<Cocoa::NSString>(framework::String("some text"));
    return text;
}

void Length_Bare(benchmark::State& state) {
    const id object = Text()->id();
    const SEL selector = Sel<"length">();
    for (auto _ : state) {
        benchmark::DoNotOptimize(AsImp<NSUInteger (*)(id, SEL)>(objc_msg_lookup(object, selector))(object, selector));
    }
}
BENCHMARK(Length_Bare);

void Length_Send(benchmark::State& state) {
    const id object = Text()->id();
    for (auto _ : state) benchmark::DoNotOptimize(Send<NSUInteger>(object, Sel<"length">()));
}
BENCHMARK(Length_Send);

void Length_Wrapper(benchmark::State& state) {
    const Cocoa::NSString& text = *Text();
    for (auto _ : state) benchmark::DoNotOptimize(text.Length());
}
BENCHMARK(Length_Wrapper);

const Ref<Cocoa::NSDate>& Moment() {
    static const Ref<Cocoa::NSDate> date = Cocoa::NSDate::DateSince1970(1.5e9);
    return date;
}

void TimeIntervalSince1970_Bare(benchmark::State& state) {
    const id object = Moment()->id();
    const SEL selector = Sel<"timeIntervalSince1970">();
    for (auto _ : state) {
        // On the usual 64-bit platforms a double comes back in a floating-point register, so the
        // pointer type has to say double; an integer type would read a different register.
        benchmark::DoNotOptimize(AsImp<double (*)(id, SEL)>(objc_msg_lookup(object, selector))(object, selector));
    }
}
BENCHMARK(TimeIntervalSince1970_Bare);

void TimeIntervalSince1970_Send(benchmark::State& state) {
    const id object = Moment()->id();
    for (auto _ : state) benchmark::DoNotOptimize(Send<double>(object, Sel<"timeIntervalSince1970">()));
}
BENCHMARK(TimeIntervalSince1970_Send);

void TimeIntervalSince1970_Wrapper(benchmark::State& state) {
    Cocoa::NSDate& date = *Moment();
    for (auto _ : state) benchmark::DoNotOptimize(date.TimeIntervalSince1970());
}
BENCHMARK(TimeIntervalSince1970_Wrapper);

const Ref<Cocoa::NSIndexSet>& Indexes() {
    // Read as location and length, the range covers 10 to 109. The 50 that the three Contains
    // benchmarks ask for lies inside it, so they time a hit.
    static const Ref<Cocoa::NSIndexSet> set = Cocoa::NSIndexSet::CreateWithRange({10, 100});
    return set;
}

void Contains_Bare(benchmark::State& state) {
    const id object = Indexes()->id();
    const SEL selector = Sel<"containsIndex:">();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            AsImp<BOOL (*)(id, SEL, NSUInteger)>(objc_msg_lookup(object, selector))(object, selector, 50));
    }
}
BENCHMARK(Contains_Bare);

void Contains_Send(benchmark::State& state) {
    const id object = Indexes()->id();
    // With arguments, Send takes a whole function type instead of a bare return type. The literal
    // 50 is thereby passed as an NSUInteger, the width that the method reads, and not as an int.
    for (auto _ : state) benchmark::DoNotOptimize(Send<BOOL(NSUInteger)>(object, Sel<"containsIndex:">(), 50));
}
BENCHMARK(Contains_Send);

void Contains_Wrapper(benchmark::State& state) {
    Cocoa::NSIndexSet& set = *Indexes();
    for (auto _ : state) benchmark::DoNotOptimize(set.Contains(uint32_t{50}));
}
BENCHMARK(Contains_Wrapper);

// A factory answering an autoreleased object, with and without a caller's pool.
// The caller's pool is drained every 1000 calls, as an event loop drains its
// pool after each event.
void NumberFactory_CallersPool(benchmark::State& state) {
    // The optional lets one variable hold a series of pools: reset drains the old pool before
    // emplace opens the next, so the two do not overlap.
    std::optional<AutoreleasePool> pool;
    int64_t i = 1 << 20;
    for (auto _ : state) {
        // The counter starts at 1048576, so the first multiple of 1000 is 1049000, reached after
        // 424 calls. From then on a pool is replaced after each 1000 numbers.
        if (i % 1000 == 0) {
            pool.reset();
            pool.emplace();
        }
        benchmark::DoNotOptimize(Cocoa::NSNumber::CreateWithInt64(++i));
    }
}
BENCHMARK(NumberFactory_CallersPool);

// Makes the same run of numbers as the function above but opens no pool, and main opens none
// either, so the difference between the two figures comes from the pool.
void NumberFactory_NoPool(benchmark::State& state) {
    int64_t i = 1 << 20;
    for (auto _ : state) benchmark::DoNotOptimize(Cocoa::NSNumber::CreateWithInt64(++i));
}
BENCHMARK(NumberFactory_NoPool);

// --- Bulk crossings ---

constexpr size_t kCount = 1000000;

const std::vector<framework::String>& Strings() {
    static const std::vector<framework::String> strings = [] {
        std::vector<framework::String> made;
        // Reserving room for the full count keeps the vector from moving strings already made
        // while it grows.
        made.reserve(kCount);
        // The texts all differ, from "item number 0" with 13 bytes to "item number 999999" with
        // 18.
        for (size_t i = 0; i < kCount; ++i) made.emplace_back("item number " + std::to_string(i));
        return made;
    }();
    return strings;
}

void Strings_Converters(benchmark::State& state) {
    // The pool is opened before the loop and closed when the function returns, so whatever the
    // converters autorelease stays alive until then and is drained outside the timed loop.
    const AutoreleasePool pool;
    for (auto _ : state) {
        for (const framework::String& s : Strings()) {
            const StrongId object = Cocoa::convert::StringObject(s);
            benchmark::DoNotOptimize(Cocoa::convert::StringOf(object.Get()));
        }
    }
    // The product is the total over all iterations, which the library turns into strings per
    // second. One iteration gives 1000000 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
// One iteration is already a million round trips. Without the fixed count the library would pick
// the number of iterations itself.
BENCHMARK(Strings_Converters)->Unit(benchmark::kMillisecond)->Iterations(1);

void Strings_RawGNUstep(benchmark::State& state) {
    const AutoreleasePool pool;
    const Class stringClass = CachedClass<"NSString">();
    for (auto _ : state) {
        for (const framework::String& s : Strings()) {
            const std::string& bytes = s.Bytes();
            // The object to keep is the one that init returns: NSString is a class cluster, and
            // its init may answer another object than alloc did. All three sends pass the same
            // encoding number, so the length asked for next fits the bytes copied back.
            const id object = Send<id(const void*, NSUInteger, unsigned)>(
                Send<id>(stringClass, Sel<"alloc">()), Sel<"initWithBytes:length:encoding:">(), bytes.data(),
                bytes.size(), 4u);
            const NSUInteger length = Send<NSUInteger(unsigned)>(object, Sel<"lengthOfBytesUsingEncoding:">(), 4u);
            std::string back(length, '\0');
            // The maximum counts the closing zero byte, hence length + 1: a text of 13 bytes needs
            // 14. The string has room for it, since its buffer holds a terminator after the last
            // character.
            Send<BOOL(void*, NSUInteger, unsigned)>(object, Sel<"getCString:maxLength:encoding:">(), back.data(),
                                                    length + 1, 4u);
            benchmark::DoNotOptimize(back);
            // An object from alloc and init belongs to the caller, and the pool does not release
            // it. Without this send a million strings would stay in memory.
            Send<void>(object, Sel<"release">());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(Strings_RawGNUstep)->Unit(benchmark::kMillisecond)->Iterations(1);

void Dates_Converters(benchmark::State& state) {
    const AutoreleasePool pool;
    const Ref<framework::Date> date = New<framework::Date>(2020, 6, 1, 12, 0, 0);
    const double base = date->TotalSeconds();
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            // One Date is moved on by a second at a time, so the timing has no creation of source
            // Dates in it and each conversion gets a different moment.
            date->SetTotalSeconds(base + static_cast<double>(i));
            const StrongId object = Cocoa::convert::DateObject(date);
            benchmark::DoNotOptimize(Cocoa::convert::DateOf(object.Get()));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(Dates_Converters)->Unit(benchmark::kMillisecond)->Iterations(1);

void Dates_RawGNUstep(benchmark::State& state) {
    const AutoreleasePool pool;
    const Class dateClass = CachedClass<"NSDate">();
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            // The seconds run from 1590000000 to 1590999999. Whole numbers of this size are exact
            // in a double, so each step gives a distinct date.
            const id object = Send<id(double)>(Send<id>(dateClass, Sel<"alloc">()),
                                               Sel<"initWithTimeIntervalSince1970:">(), 1.59e9 + static_cast<double>(i));
            benchmark::DoNotOptimize(Send<double>(object, Sel<"timeIntervalSince1970">()));
            Send<void>(object, Sel<"release">());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(Dates_RawGNUstep)->Unit(benchmark::kMillisecond)->Iterations(1);

// This is 268435456 bytes. The type is 64-bit so that the products with the iteration count
// further down do not overflow.
constexpr int64_t kBlockSize = int64_t{256} << 20;

const Ref<framework::MemoryBlock>& LargeBlock() {
    static const Ref<framework::MemoryBlock> block = [] {
        auto made = New<framework::MemoryBlock>(kBlockSize);
        // Writing to the whole block makes the system back its pages with memory here, before the
        // timed loops read them.
        std::memset(made->Data(), 0x5A, static_cast<size_t>(kBlockSize));
        return made;
    }();
    return block;
}

void Block_Converters(benchmark::State& state) {
    const AutoreleasePool pool;
    const Ref<framework::MemoryBlock>& block = LargeBlock();
    for (auto _ : state) {
        const StrongId data = Cocoa::convert::DataObject(block, 0);
        benchmark::DoNotOptimize(Cocoa::convert::BlockOf(data.Get()));
    }
    // The block is counted once for each round trip, although it goes there and back. Three
    // iterations give 805306368 bytes.
    state.SetBytesProcessed(state.iterations() * kBlockSize);
}
BENCHMARK(Block_Converters)->Unit(benchmark::kMillisecond)->Iterations(3);

void Block_RawGNUstep(benchmark::State& state) {
    const AutoreleasePool pool;
    const Ref<framework::MemoryBlock>& block = LargeBlock();
    for (auto _ : state) {
        const id data = Send<id(const void*, NSUInteger)>(Send<id>(CachedClass<"NSData">(), Sel<"alloc">()),
                                                          Sel<"initWithBytes:length:">(), block->Data(),
                                                          static_cast<NSUInteger>(kBlockSize));
        // The vector is made inside the loop, so its allocation belongs to the measured round
        // trip, as does making the block that BlockOf answers.
        std::vector<uint8_t> back(static_cast<size_t>(kBlockSize));
        Send<void(void*, NSUInteger)>(data, Sel<"getBytes:length:">(), back.data(), back.size());
        benchmark::DoNotOptimize(back.data());
        // Without the release each pass would leave its 256 MiB behind, 768 MiB after the three
        // iterations.
        Send<void>(data, Sel<"release">());
    }
    state.SetBytesProcessed(state.iterations() * kBlockSize);
}
BENCHMARK(Block_RawGNUstep)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Initialize takes the library's own flags out of argv; other arguments are ignored. No pool is
// opened here, so a benchmark that needs one has to open it itself.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
