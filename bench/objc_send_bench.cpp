// Cost of one message send: the runtime's own look-up and call, our typed send
// with the selector registered at each call, and with a cached selector.
#include <benchmark/benchmark.h>

#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

using namespace platform::objc;

namespace {

id Object() {
    static const id object = Send<id>(CachedClass<"NSObject">(), "new");
    return object;
}

void RawLookupAndCall(benchmark::State& state) {
    const id object = Object();
    const SEL selector = sel_registerName("hash");
    for (auto _ : state) {
        const IMP imp = objc_msg_lookup(object, selector);
        benchmark::DoNotOptimize(
            reinterpret_cast<NSUInteger (*)(id, SEL)>(reinterpret_cast<void (*)()>(imp))(object, selector));
    }
}
BENCHMARK(RawLookupAndCall);

void SendRegisteringTheSelector(benchmark::State& state) {
    const id object = Object();
    for (auto _ : state) benchmark::DoNotOptimize(Send<NSUInteger>(object, "hash"));
}
BENCHMARK(SendRegisteringTheSelector);

void SendWithCachedSelector(benchmark::State& state) {
    const id object = Object();
    for (auto _ : state) benchmark::DoNotOptimize(Send<NSUInteger>(object, Sel<"hash">()));
}
BENCHMARK(SendWithCachedSelector);

void SendToNil(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Send<NSUInteger>(nullptr, Sel<"hash">()));
}
BENCHMARK(SendToNil);

}  // namespace

BENCHMARK_MAIN();
