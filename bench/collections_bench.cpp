// The Foundation collection wrappers beside raw GNUstep sends doing the same
// work with the same framework values in and out: framework arrays and
// dictionaries to platform collections and back, reading elements one by
// one, and file handles and pipes beside plain read(2)/write(2). Each pair
// runs in one process, the caller holding a pool as the framework's threads
// and event loop do. Ratios: wrapper time / raw time of the same row.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bridge/Convert.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/collections/NSFileHandle.h"
#include "framework/core/Dictionary.h"
#include "framework/core/Variant.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using namespace platform::objc;

namespace {

// Every list below has this many elements, and the dictionary rows index several of them with one
// counter, so the lengths must stay equal.
constexpr size_t kCount = 1000000;

// The values run from -3,000,000 to 7,915,992,081 (999,999 × 7919 - 3,000,000), so the row covers
// negative numbers as well as ones too large for 32 bits.
const std::vector<int64_t>& Int64s() {
    static const std::vector<int64_t> values = [] {
        std::vector<int64_t> v(kCount);
        for (size_t i = 0; i < kCount; ++i) v[i] = static_cast<int64_t>(i) * 7919 - 3000000;
        return v;
    }();
    return values;
}

// Multiples of a quarter are exact in binary: 0, 0.25, 0.5 and so on up to 249,999.75.
const std::vector<double>& Doubles() {
    static const std::vector<double> values = [] {
        std::vector<double> v(kCount);
        for (size_t i = 0; i < kCount; ++i) v[i] = static_cast<double>(i) * 0.25;
        return v;
    }();
    return values;
}

// Indexes 0, 3, 6 and so on are true, 333,334 of the million. A std::vector<bool> packs its
// elements as bits, so there is no bool in memory to point at.
const std::vector<bool>& Booleans() {
    static const std::vector<bool> values = [] {
        std::vector<bool> v(kCount);
        for (size_t i = 0; i < kCount; ++i) v[i] = i % 3 == 0;
        return v;
    }();
    return values;
}

// "s0" to "s999999", all different, which lets the dictionary rows use them as keys without one
// entry replacing another.
const std::vector<String>& Strings() {
    static const std::vector<String> values = [] {
        std::vector<String> v;
        v.reserve(kCount);
        for (size_t i = 0; i < kCount; ++i) v.emplace_back("s" + std::to_string(i));
        return v;
    }();
    return values;
}

// --- Raw: the same crossings with typed sends and no wrapper ---

id RawArray(const std::vector<id>& objects) {
    // The result is owned by the caller, who must release it. The array retains each object
    // itself, so the caller's own references to the objects are still the caller's to drop.
    return Send<id(const id*, NSUInteger)>(Send<id>(CachedClass<"NSArray">(), Sel<"alloc">()),
                                           Sel<"initWithObjects:count:">(), objects.data(), objects.size());
}

// `make` must return an object the caller owns, since each one is released here after the array
// has taken its own reference. An autoreleased object would be released once too often.
template <class T, class Make>
id RawArrayOf(const std::vector<T>& values, Make make) {
    std::vector<id> objects;
    objects.reserve(values.size());
    for (const T& v : values) objects.push_back(make(v));
    const id array = RawArray(objects);
    // From here the array alone keeps the objects alive, so releasing the array later frees them
    // too.
    for (const id object : objects) Send<void>(object, Sel<"release">());
    return array;
}

// alloc and init give an owned number that never enters the autorelease pool. The same holds for
// the double and Boolean makers below.
id RawInt64(int64_t v) {
    return Send<id(long long)>(Send<id>(CachedClass<"NSNumber">(), Sel<"alloc">()), Sel<"initWithLongLong:">(), v);
}
id RawDouble(double v) {
    return Send<id(double)>(Send<id>(CachedClass<"NSNumber">(), Sel<"alloc">()), Sel<"initWithDouble:">(), v);
}
id RawBoolean(bool v) {
    return Send<id(BOOL)>(Send<id>(CachedClass<"NSNumber">(), Sel<"alloc">()), Sel<"initWithBool:">(), v ? YES : NO);
}
// Detach hands the reference over to the caller; the temporary would otherwise drop it at the end
// of the statement. That matches the other makers, whose results are released by hand.
id RawString(const String& s) { return MakeString(s.Bytes()).Detach(); }

// A Boolean comes back as the platform's boolean number reads: its type code
// is that of an unsigned char, so an Int32 of 0 or 1.
Variant RawBooleanBack(id n) { return Variant(static_cast<int32_t>(Send<unsigned char>(n, Sel<"unsignedCharValue">()))); }

// Fetches all the pointers in one send instead of one send per index. getObjects:range: does not
// retain what it copies out, so the array must outlive the use of the returned vector.
std::vector<id> RawObjects(id array) {
    const auto count = Send<NSUInteger>(array, Sel<"count">());
    // The vector is sized, not just reserved, because the send writes straight through data().
    std::vector<id> objects(count);
    Send<void(id*, Cocoa::NSRange)>(array, Sel<"getObjects:range:">(), objects.data(),
                                    Cocoa::NSRange{0, static_cast<int64_t>(count)});
    return objects;
}

// The way back for the raw rows: `read` turns one platform object into a Variant, and the finished
// list is moved into the result so that a million Variants are not copied again.
template <class Read>
Variant RawBack(id array, Read read) {
    std::vector<Variant> values;
    const std::vector<id> objects = RawObjects(array);
    values.reserve(objects.size());
    for (const id object : objects) values.push_back(read(object));
    return Variant(std::move(values));
}

// --- Arrays ---

// One run of a million objects is its own first run: the process's heap
// grows under whichever side runs first (page faults, fresh chunks), which
// made the first row of the table look slower than its twin. The median of
// three runs leaves that cold run out.
void Medians(benchmark::internal::Benchmark* b) {
    // Each row runs three times, and only the aggregates (median among them) are printed, not the
    // single runs.
    b->Repetitions(3)->ReportAggregatesOnly(true);
}

// The list is wrapped in a Variant before the loop, so the time covers only building the platform
// array and reading it back.
template <class T>
void ToArrayAndBack_Wrapper(benchmark::State& state, const std::vector<T>& values) {
    const Variant framework(values);
    const AutoreleasePool pool;
    for (auto _ : state) {
        // The reference goes out of scope at the end of each pass, so letting go of the array is
        // timed here, as the explicit release is in the raw rows.
        const Ref<Cocoa::NSArray> array = Cocoa::NSArray::CreateFromObjectsArray(framework);
        benchmark::DoNotOptimize(array->VariantValue());
    }
}

void Int64Array_Wrapper(benchmark::State& state) { ToArrayAndBack_Wrapper(state, Int64s()); }
void DoubleArray_Wrapper(benchmark::State& state) { ToArrayAndBack_Wrapper(state, Doubles()); }
void BooleanArray_Wrapper(benchmark::State& state) { ToArrayAndBack_Wrapper(state, Booleans()); }
void StringArray_Wrapper(benchmark::State& state) { ToArrayAndBack_Wrapper(state, Strings()); }

// For each element the raw row sends alloc, init, release and one getter. The array itself is
// created, read in bulk and released once per pass.
void Int64Array_Raw(benchmark::State& state) {
    const AutoreleasePool pool;
    for (auto _ : state) {
        const id array = RawArrayOf(Int64s(), RawInt64);
        // The cast matters where int64_t is long: long long is then a different C++ type, and the
        // Variant is to be built from an int64_t.
        benchmark::DoNotOptimize(
            RawBack(array, [](id n) { return Variant(static_cast<int64_t>(Send<long long>(n, Sel<"longLongValue">()))); }));
        Send<void>(array, Sel<"release">());
    }
}

void DoubleArray_Raw(benchmark::State& state) {
    const AutoreleasePool pool;
    for (auto _ : state) {
        const id array = RawArrayOf(Doubles(), RawDouble);
        benchmark::DoNotOptimize(RawBack(array, [](id n) { return Variant(Send<double>(n, Sel<"doubleValue">())); }));
        Send<void>(array, Sel<"release">());
    }
}

void BooleanArray_Raw(benchmark::State& state) {
    const AutoreleasePool pool;
    for (auto _ : state) {
        // The steps of RawArrayOf written out, with each packed bit copied into a plain bool
        // before it is boxed.
        std::vector<id> objects;
        objects.reserve(kCount);
        for (const bool v : Booleans()) objects.push_back(RawBoolean(v));
        const id array = RawArray(objects);
        for (const id object : objects) Send<void>(object, Sel<"release">());
        benchmark::DoNotOptimize(RawBack(array, RawBooleanBack));
        Send<void>(array, Sel<"release">());
    }
}

void StringArray_Raw(benchmark::State& state) {
    for (auto _ : state) {
        // The pool is inside the loop here, unlike in the number rows: anything autoreleased while
        // a million strings are read is freed at the end of each pass, and the time for that is
        // counted.
        const AutoreleasePool pool;
        const id array = RawArrayOf(Strings(), RawString);
        benchmark::DoNotOptimize(RawBack(array, [](id s) { return Variant(String(StringToUTF8(s))); }));
        Send<void>(array, Sel<"release">());
    }
}

// Wrapper and raw twin are registered one after the other, so their lines stand together in the
// table and the ratio can be read off.
BENCHMARK(Int64Array_Wrapper)->Unit(benchmark::kMillisecond)->Apply(Medians);
BENCHMARK(Int64Array_Raw)->Unit(benchmark::kMillisecond)->Apply(Medians);
BENCHMARK(DoubleArray_Wrapper)->Unit(benchmark::kMillisecond)->Apply(Medians);
BENCHMARK(DoubleArray_Raw)->Unit(benchmark::kMillisecond)->Apply(Medians);
BENCHMARK(BooleanArray_Wrapper)->Unit(benchmark::kMillisecond)->Apply(Medians);
BENCHMARK(BooleanArray_Raw)->Unit(benchmark::kMillisecond)->Apply(Medians);
BENCHMARK(StringArray_Wrapper)->Unit(benchmark::kMillisecond)->Apply(Medians);
BENCHMARK(StringArray_Raw)->Unit(benchmark::kMillisecond)->Apply(Medians);

// --- Dictionaries ---

// The values of the dictionary rows: strings, or numbers of one kind.
enum class ValueKind { String, Int64, Double, Boolean };

// String values are taken from the far end, so key "s0" gets "s999999" and key "s1" gets
// "s999998". With an even count no key is ever paired with itself.
Variant ValueAt(ValueKind kind, size_t i) {
    switch (kind) {
        case ValueKind::String: return Variant(Strings()[kCount - 1 - i]);
        case ValueKind::Int64: return Variant(Int64s()[i]);
        case ValueKind::Double: return Variant(Doubles()[i]);
        case ValueKind::Boolean: return Variant(static_cast<bool>(Booleans()[i]));
    }
    return Variant();
}

// Both the wrapper and the raw row build this dictionary before their loops start, so filling it
// is not timed.
Ref<framework::Dictionary> Dictionary(ValueKind kind) {
    auto d = New<framework::Dictionary>();
    for (size_t i = 0; i < kCount; ++i) d->Value(Strings()[i], ValueAt(kind, i));
    return d;
}

// `kind` must match what the Variant holds, as the result of Get is dereferenced without a check.
// The object returned is owned by the caller, as with the makers it calls.
id RawValueObject(ValueKind kind, const Variant& value) {
    switch (kind) {
        case ValueKind::String: return RawString(*value.Get<String>());
        case ValueKind::Int64: return RawInt64(value.Int64Value());
        case ValueKind::Double: return RawDouble(*value.Get<double>());
        case ValueKind::Boolean: return RawBoolean(*value.Get<bool>());
    }
    return nullptr;
}

// The inverse of RawValueObject, except that a Boolean does not come back as one: true returns as
// the Int32 1 and false as 0.
Variant RawValueBack(ValueKind kind, id object) {
    switch (kind) {
        case ValueKind::String: return Variant(String(StringToUTF8(object)));
        case ValueKind::Int64: return Variant(static_cast<int64_t>(Send<long long>(object, Sel<"longLongValue">())));
        case ValueKind::Double: return Variant(Send<double>(object, Sel<"doubleValue">()));
        case ValueKind::Boolean: return RawBooleanBack(object);
    }
    return Variant();
}

// One pass converts all the entries to the platform and back; the platform dictionary is let go at
// the end of the pass.
void DictionaryAndBack_Wrapper(benchmark::State& state, ValueKind kind) {
    const Ref<framework::Dictionary> d = Dictionary(kind);
    const AutoreleasePool pool;
    for (auto _ : state) {
        const Ref<Cocoa::NSDictionary> platform = Cocoa::NSDictionary::CreateFromDictionary(d);
        benchmark::DoNotOptimize(platform->ToDictionary());
    }
}

void DictionaryAndBack_Raw(benchmark::State& state, ValueKind kind) {
    const Ref<framework::Dictionary> d = Dictionary(kind);
    const AutoreleasePool pool;
    for (auto _ : state) {
        // Keys and values are matched by index from here on, so key i and value i must belong to
        // the same entry.
        const std::vector<Variant> keys = d->Keys();
        const std::vector<Variant> values = d->Values();
        std::vector<id> platformKeys, platformValues;
        platformKeys.reserve(keys.size());
        platformValues.reserve(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            // Keys are read as strings without a check, which holds because Dictionary() puts in
            // nothing else.
            platformKeys.push_back(RawString(*keys[i].Get<String>()));
            platformValues.push_back(RawValueObject(kind, values[i]));
        }
        // The selector takes the objects first and the keys second. The two pointers have the same
        // type, so swapping them would compile and silently turn the dictionary round.
        const id dictionary = Send<id(const id*, const id*, NSUInteger)>(
            Send<id>(CachedClass<"NSDictionary">(), Sel<"alloc">()), Sel<"initWithObjects:forKeys:count:">(),
            platformValues.data(), platformKeys.data(), platformKeys.size());
        // The new dictionary holds its own keys and values, so the references made above are
        // dropped here.
        for (size_t i = 0; i < keys.size(); ++i) {
            Send<void>(platformKeys[i], Sel<"release">());
            Send<void>(platformValues[i], Sel<"release">());
        }
        auto back = New<NativeSubclass::DictionaryCaseSensitive>();
        // allKeys and allValues are two separate sends, joined again by index below. This rests on
        // both walking the unchanged dictionary in the same order.
        const std::vector<id> backKeys = RawObjects(Send<id>(dictionary, Sel<"allKeys">()));
        const std::vector<id> backValues = RawObjects(Send<id>(dictionary, Sel<"allValues">()));
        for (size_t i = 0; i < backKeys.size(); ++i) {
            back->Value(String(StringToUTF8(backKeys[i])), RawValueBack(kind, backValues[i]));
        }
        benchmark::DoNotOptimize(back);
        // Released last: the vectors above hold bare pointers that are not retained, so the
        // platform dictionary stays until every entry has been read back.
        Send<void>(dictionary, Sel<"release">());
    }
}

void Int64Dictionary_Wrapper(benchmark::State& state) { DictionaryAndBack_Wrapper(state, ValueKind::Int64); }
void Int64Dictionary_Raw(benchmark::State& state) { DictionaryAndBack_Raw(state, ValueKind::Int64); }
void DoubleDictionary_Wrapper(benchmark::State& state) { DictionaryAndBack_Wrapper(state, ValueKind::Double); }
void DoubleDictionary_Raw(benchmark::State& state) { DictionaryAndBack_Raw(state, ValueKind::Double); }
void BooleanDictionary_Wrapper(benchmark::State& state) { DictionaryAndBack_Wrapper(state, ValueKind::Boolean); }
void BooleanDictionary_Raw(benchmark::State& state) { DictionaryAndBack_Raw(state, ValueKind::Boolean); }
void StringDictionary_Wrapper(benchmark::State& state) { DictionaryAndBack_Wrapper(state, ValueKind::String); }
void StringDictionary_Raw(benchmark::State& state) { DictionaryAndBack_Raw(state, ValueKind::String); }
// The count is fixed at two passes, so the library does not call the function again and again to
// find one; each call first rebuilds a dictionary of a million entries. With Medians, a row makes
// three runs of two passes.
BENCHMARK(Int64Dictionary_Wrapper)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(Medians);
BENCHMARK(Int64Dictionary_Raw)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(Medians);
BENCHMARK(DoubleDictionary_Wrapper)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(Medians);
BENCHMARK(DoubleDictionary_Raw)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(Medians);
BENCHMARK(BooleanDictionary_Wrapper)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(Medians);
BENCHMARK(BooleanDictionary_Raw)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(Medians);
BENCHMARK(StringDictionary_Wrapper)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(Medians);
BENCHMARK(StringDictionary_Raw)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(Medians);

// --- Reading element by element ---

const Ref<Cocoa::NSArray>& BigArray() {
    // Made on first use and then shared by the four reading rows, so wrapper and raw read the very
    // same platform object.
    static const Ref<Cocoa::NSArray> array = Cocoa::NSArray::CreateFromObjectsArray(Variant(Int64s()));
    return array;
}

void NextObject_Wrapper(benchmark::State& state) {
    const AutoreleasePool pool;
    for (auto _ : state) {
        // An enumerator is spent after one walk, so each pass needs a new one.
        const Ref<Cocoa::NSEnumerator> e = BigArray()->Enumerator();
        size_t n = 0;
        while (e->NextObject() != nullptr) ++n;
        // Using the count keeps the compiler from dropping the loop.
        benchmark::DoNotOptimize(n);
    }
}

void NextObject_Raw(benchmark::State& state) {
    const AutoreleasePool pool;
    for (auto _ : state) {
        // objectEnumerator returns an autoreleased object, so it is not released here; the pool
        // above takes care of it.
        const id e = Send<id>(BigArray()->id(), Sel<"objectEnumerator">());
        size_t n = 0;
        while (Send<id>(e, Sel<"nextObject">()) != nullptr) ++n;
        benchmark::DoNotOptimize(n);
    }
}

void ValueAt_Wrapper(benchmark::State& state) {
    const Ref<Cocoa::NSArray>& array = BigArray();
    for (auto _ : state) {
        // The index goes through the wrapper's accessor a million times per pass, and each result
        // is kept from being optimized away.
        for (int64_t i = 0; i < static_cast<int64_t>(kCount); ++i) benchmark::DoNotOptimize(array->Value(i));
    }
}

void ValueAt_Raw(benchmark::State& state) {
    const id array = BigArray()->id();
    for (auto _ : state) {
        for (NSUInteger i = 0; i < kCount; ++i) {
            // The bounds check is part of the raw row's work: with it, each element costs two
            // sends, count and objectAtIndex:, or two million per pass.
            if (i >= Send<NSUInteger>(array, Sel<"count">())) std::abort();
            benchmark::DoNotOptimize(Send<id(NSUInteger)>(array, Sel<"objectAtIndex:">(), i));
        }
    }
}

BENCHMARK(NextObject_Wrapper)->Unit(benchmark::kMillisecond);
BENCHMARK(NextObject_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(ValueAt_Wrapper)->Unit(benchmark::kMillisecond);
BENCHMARK(ValueAt_Raw)->Unit(benchmark::kMillisecond);

// --- File handles and pipes: 256 MiB ---

constexpr size_t kFileBytes = size_t{256} << 20;

// Writes the 256 MiB file once per process, as 256 chunks of 1 MiB, and returns its path. An older
// file of that name is truncated first, and the file is left in place at the end.
const std::string& BigFile() {
    static const std::string path = [] {
        // TMPDIR wins over /tmp when it is set. The parentheses are needed, as + binds tighter
        // than the conditional operator.
        std::string p = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/collections_bench.bin");
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string chunk(1 << 20, 'x');
        for (size_t i = 0; i < kFileBytes / chunk.size(); ++i) {
            // The reading rows count on the exact size, so a short write ends the process. A
            // failed open ends here as well, because writing to descriptor -1 fails.
            if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
        }
        ::close(fd);
        return p;
    }();
    return path;
}

void FileRead_Wrapper(benchmark::State& state) {
    // The piece size in bytes; 0 stands for reading the whole file in one call.
    const int64_t piece = state.range(0);
    BigFile();  // made before the clock runs
    for (auto _ : state) {
        const AutoreleasePool pool;
        const auto handle = Cocoa::NSFileHandle::NewReadHandle(String(BigFile()));
        size_t total = 0;
        while (true) {
            // Drained after every piece. At 64 KiB a pass makes 4,096 pieces, and without this
            // pool any that are autoreleased would pile up until the outer pool ended. `data` is
            // declared after the pool and so lets go before it drains.
            const AutoreleasePool inner;
            const Ref<Cocoa::NSData> data = piece == 0 ? handle->ReadAll() : handle->Read(piece);
            const auto block = data->Data();
            // An empty block marks the end of the file, so reading in pieces takes one more call
            // than there are pieces.
            if (block->Size() == 0) break;
            total += static_cast<size_t>(block->Size());
            // ReadAll has already returned everything, so a second call would only add an empty
            // read to the time.
            if (piece == 0) break;
        }
        // Guards the figure: a pass that missed bytes would look faster than it is, so the row is
        // reported as an error instead.
        if (total != kFileBytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void FileRead_RawSends(benchmark::State& state) {
    const int64_t piece = state.range(0);
    BigFile();
    for (auto _ : state) {
        const AutoreleasePool pool;
        // The handle is autoreleased and is freed with the pass's pool, so there is no release for
        // it below.
        const id handle = Send<id(id)>(CachedClass<"NSFileHandle">(), Sel<"fileHandleForReadingAtPath:">(),
                                       MakeString(BigFile()).Get());
        size_t total = 0;
        while (true) {
            const AutoreleasePool inner;
            // A typed send must name the method's real C types: the length is an unsigned int
            // here, which the largest piece, 1 MiB, fits easily.
            const id data = piece == 0 ? Send<id>(handle, Sel<"readDataToEndOfFile">())
                                       : Send<id(unsigned)>(handle, Sel<"readDataOfLength:">(), static_cast<unsigned>(piece));
            // The same conversion to a framework block is made on the raw side, so this row also
            // ends with framework values rather than bare NSData.
            const auto block = Cocoa::convert::BlockOf(data);
            if (block->Size() == 0) break;
            total += static_cast<size_t>(block->Size());
            if (piece == 0) break;
        }
        if (total != kFileBytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void FileRead_Plain(benchmark::State& state) {
    // For 0 the buffer holds the whole file, so as little as one read fetches it and one more
    // returns 0 for the end.
    const size_t piece = state.range(0) == 0 ? kFileBytes : static_cast<size_t>(state.range(0));
    // Allocated and zeroed before the loop and reused for every pass, so this row shows reading
    // alone, without a new data object per piece.
    std::vector<char> buffer(piece);
    BigFile();
    for (auto _ : state) {
        const int fd = ::open(BigFile().c_str(), O_RDONLY);
        size_t total = 0;
        // read returns 0 at the end and -1 on failure, and both stop the loop. The check of the
        // total tells them apart, since a failure leaves it short.
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<size_t>(n);
        ::close(fd);
        if (total != kFileBytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// The three arguments are 64 KiB, 1 MiB and the whole file at once.
BENCHMARK(FileRead_Wrapper)->Arg(64 << 10)->Arg(1 << 20)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(FileRead_RawSends)->Arg(64 << 10)->Arg(1 << 20)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(FileRead_Plain)->Arg(64 << 10)->Arg(1 << 20)->Arg(0)->Unit(benchmark::kMillisecond);

void FileWrite_Wrapper(benchmark::State& state) {
    // Written beside the big file under its own name, so the file the reading rows depend on is
    // not touched.
    const std::string path = BigFile() + ".out";
    const AutoreleasePool pool;
    // One data object is made before the loop and written again and again, so making it is not
    // timed.
    const auto piece = Cocoa::NSData::CreateWithString(String::FromBytes(std::string(state.range(0), 'y')));
    for (auto _ : state) {
        ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        // A Foundation write handle opened by path does not create a missing file or empty an
        // existing one; the open and close just before do both, so each pass starts from an empty
        // file.
        const auto handle = Cocoa::NSFileHandle::NewWriteHandle(String(path));
        // Both piece sizes divide 256 MiB evenly (4,096 or 256 writes). A size that did not would
        // write past kFileBytes, and the reported rate would be wrong.
        for (size_t done = 0; done < kFileBytes; done += static_cast<size_t>(state.range(0))) handle->Write(piece);
        handle->Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void FileWrite_Plain(benchmark::State& state) {
    const std::string path = BigFile() + ".out";
    const std::string piece(state.range(0), 'y');
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (size_t done = 0; done < kFileBytes; done += piece.size()) {
            if (::write(fd, piece.data(), piece.size()) < 0) std::abort();
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(FileWrite_Wrapper)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(FileWrite_Plain)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void Pipe_Wrapper(benchmark::State& state) {
    const AutoreleasePool pool;
    const auto piece = Cocoa::NSData::CreateWithString(String::FromBytes(std::string(state.range(0), 'z')));
    for (auto _ : state) {
        const auto pipe = Cocoa::NSPipe::NewPipe();
        const auto writer = pipe->WriteHandle();
        // The writer needs its own thread: a pipe buffers only a small amount, so writing 256 MiB
        // with nobody reading would block for good.
        std::thread feeder([&] {
            // Autorelease pools belong to one thread, so the pool of the benchmark's thread does
            // not cover this one.
            const AutoreleasePool threadPool;
            for (size_t done = 0; done < kFileBytes; done += static_cast<size_t>(state.range(0))) writer->Write(piece);
            // The reader sees the end only once the write end is closed; without this its loop
            // would wait forever.
            writer->Close();
        });
        const auto reader = pipe->ReadHandle();
        size_t total = 0;
        while (true) {
            const AutoreleasePool inner;
            const int64_t got = reader->Read(state.range(0))->Length();
            if (got == 0) break;
            total += static_cast<size_t>(got);
        }
        // The thread uses `writer` and `piece` by reference, so it must be finished before the
        // pass ends and `writer` goes away.
        feeder.join();
        if (total != kFileBytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void Pipe_Plain(benchmark::State& state) {
    const std::string piece(state.range(0), 'z');
    std::vector<char> buffer(piece.size());
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        std::thread feeder([&] {
            for (size_t done = 0; done < kFileBytes; done += piece.size()) {
                size_t off = 0;
                // write(2) may take only part of a piece, so the rest is sent from `off` until the
                // piece is complete.
                while (off < piece.size()) {
                    const ssize_t n = ::write(fds[1], piece.data() + off, piece.size() - off);
                    if (n <= 0) std::abort();
                    off += static_cast<size_t>(n);
                }
            }
            ::close(fds[1]);
        });
        // A read from a pipe returns what is there, perhaps less than the buffer holds, so the
        // total is counted in bytes and not in pieces. It reaches 0 once the feeder has closed its
        // end and the pipe is empty.
        size_t total = 0;
        ssize_t n;
        while ((n = ::read(fds[0], buffer.data(), buffer.size())) > 0) total += static_cast<size_t>(n);
        feeder.join();
        ::close(fds[0]);
        if (total != kFileBytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// Wall-clock time is used because the work is split over two threads: the CPU time of the
// benchmark's own thread would leave out the feeder and the waiting, and make the rate look too
// high.
BENCHMARK(Pipe_Wrapper)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pipe_Plain)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
