// Property lists of 200,000 entries (about 20 MB of XML: strings, integers,
// reals, booleans, dates, data and small nested dictionaries) read and
// written as XML and binary: the CFPropertyList functions, libplist 2.2 and
// GNUstep's NSPropertyListSerialization in the same run. GNUstep's binary
// writer is quadratic in containers, so it writes a 10,000-entry slice;
// ours is timed at 20,000 and 200,000 entries to show it grows linearly.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

using namespace platform::objc;

namespace {

constexpr int kEntries = 200000;

// The list in libplist's form; the other forms are made from its XML.
plist_t MakeTree(int entries) {
    plist_t root = plist_new_dict();
    char key[32];
    for (int i = 0; i < entries; ++i) {
        std::snprintf(key, sizeof key, "entry-%06d", i);
        plist_t value = nullptr;
        switch (i % 7) {
            case 0:
                value = plist_new_string("a string value of moderate length");
                break;
            case 1:
                value = plist_new_uint(static_cast<uint64_t>(i) * 7919);
                break;
            case 2:
                value = plist_new_real(i * 0.25);
                break;
            case 3:
                value = plist_new_bool(i % 2);
                break;
            case 4:
                value = plist_new_date(i, 0);
                break;
            case 5:
                value = plist_new_data("0123456789abcdef", 16);
                break;
            default: {
                value = plist_new_dict();
                plist_dict_set_item(value, "name", plist_new_string("nested"));
                plist_dict_set_item(value, "count", plist_new_uint(static_cast<uint64_t>(i)));
                plist_dict_set_item(value, "ratio", plist_new_real(1.5));
                break;
            }
        }
        plist_dict_set_item(root, key, value);
    }
    return root;
}

struct Fixture {
    std::string xml;
    std::string binary;
    CFPropertyListRef ours = nullptr;
    plist_t theirs = nullptr;
};

std::string XMLOf(plist_t tree) {
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_xml(tree, &out, &length);
    std::string text(out, length);
    free(out);
    return text;
}

CFDataRef DataOf(const std::string& bytes) {
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()));
}

std::string BytesOf(CFDataRef data) {
    std::string bytes(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), static_cast<size_t>(CFDataGetLength(data)));
    CFRelease(data);
    return bytes;
}

const Fixture& Tree(int entries) {
    static Fixture fixtures[2];
    Fixture& f = fixtures[entries == kEntries ? 0 : 1];
    if (f.ours == nullptr) {
        f.theirs = MakeTree(entries);
        f.xml = XMLOf(f.theirs);
        CFDataRef data = DataOf(f.xml);
        f.ours = CFPropertyListCreateWithData(nullptr, data, 0, nullptr, nullptr);
        CFRelease(data);
        f.binary = BytesOf(CFPropertyListCreateData(nullptr, f.ours, kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    }
    return f;
}

void Ours_ReadXML(benchmark::State& state) {
    const Fixture& f = Tree(kEntries);
    CFDataRef data = DataOf(f.xml);
    for (auto _ : state) CFRelease(CFPropertyListCreateWithData(nullptr, data, 0, nullptr, nullptr));
    CFRelease(data);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.xml.size()));
}
void Ours_ReadBinary(benchmark::State& state) {
    const Fixture& f = Tree(kEntries);
    CFDataRef data = DataOf(f.binary);
    for (auto _ : state) CFRelease(CFPropertyListCreateWithData(nullptr, data, 0, nullptr, nullptr));
    CFRelease(data);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.binary.size()));
}
void Ours_WriteXML(benchmark::State& state) {
    const Fixture& f = Tree(kEntries);
    for (auto _ : state) CFRelease(CFPropertyListCreateData(nullptr, f.ours, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
}
void Ours_WriteBinary(benchmark::State& state) {
    const Fixture& f = Tree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CFRelease(CFPropertyListCreateData(nullptr, f.ours, kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    }
}

void Libplist_ReadXML(benchmark::State& state) {
    const Fixture& f = Tree(kEntries);
    for (auto _ : state) {
        plist_t tree = nullptr;
        plist_from_xml(f.xml.data(), static_cast<uint32_t>(f.xml.size()), &tree);
        plist_free(tree);
    }
}
void Libplist_ReadBinary(benchmark::State& state) {
    const Fixture& f = Tree(kEntries);
    for (auto _ : state) {
        plist_t tree = nullptr;
        plist_from_bin(f.binary.data(), static_cast<uint32_t>(f.binary.size()), &tree);
        plist_free(tree);
    }
}
void Libplist_WriteXML(benchmark::State& state) {
    const Fixture& f = Tree(kEntries);
    for (auto _ : state) benchmark::DoNotOptimize(XMLOf(f.theirs));
}
void Libplist_WriteBinary(benchmark::State& state) {
    const Fixture& f = Tree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(f.theirs, &out, &length);
        free(out);
    }
}

id Serialization() { return AsId(CachedClass<"NSPropertyListSerialization">()); }

void GNUstep_Read(benchmark::State& state, const std::string& bytes) {
    AutoreleasePool outer;
    CFDataRef data = DataOf(bytes);
    for (auto _ : state) {
        AutoreleasePool pool;
        id error = nullptr;
        NSUInteger format = 0;
        benchmark::DoNotOptimize(Send<id(id, NSUInteger, NSUInteger*, id*)>(
            Serialization(), Sel<"propertyListWithData:options:format:error:">(),
            reinterpret_cast<id>(const_cast<__CFData*>(data)), 0, &format, &error));
    }
    CFRelease(data);
}
void GNUstep_ReadXML(benchmark::State& state) { GNUstep_Read(state, Tree(kEntries).xml); }
void GNUstep_ReadBinary(benchmark::State& state) { GNUstep_Read(state, Tree(kEntries).binary); }
void GNUstep_Write(benchmark::State& state, CFPropertyListRef list, NSUInteger format) {
    for (auto _ : state) {
        AutoreleasePool pool;
        id error = nullptr;
        benchmark::DoNotOptimize(Send<id(id, NSUInteger, NSUInteger, id*)>(
            Serialization(), Sel<"dataWithPropertyList:format:options:error:">(),
            reinterpret_cast<id>(const_cast<void*>(list)), format, 0, &error));
    }
}
void GNUstep_WriteXML(benchmark::State& state) { GNUstep_Write(state, Tree(kEntries).ours, 100); }
void GNUstep_WriteBinary(benchmark::State& state) {
    // A 10,000-entry slice of the same values.
    static const CFPropertyListRef slice = [] {
        plist_t tree = MakeTree(10000);
        CFDataRef data = DataOf(XMLOf(tree));
        plist_free(tree);
        CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, 0, nullptr, nullptr);
        CFRelease(data);
        return list;
    }();
    GNUstep_Write(state, slice, 200);
}

}  // namespace

BENCHMARK(Ours_ReadXML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Libplist_ReadXML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GNUstep_ReadXML)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Ours_ReadBinary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Libplist_ReadBinary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GNUstep_ReadBinary)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Ours_WriteXML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Libplist_WriteXML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GNUstep_WriteXML)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Ours_WriteBinary)->Arg(20000)->Arg(kEntries)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Libplist_WriteBinary)->Arg(20000)->Arg(kEntries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(GNUstep_WriteBinary)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
