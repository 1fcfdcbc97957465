// Property lists of 200,000 entries (about 20 MB of XML: strings, integers,
// reals, booleans, dates, data and small nested dictionaries) read and
// written as XML and binary: the CFPropertyList functions, libplist 2.2 and
// GNUstep's NSPropertyListSerialization in the same run. GNUstep's binary
// writer is quadratic in containers, so it writes a 10,000-entry slice;
// ours is timed at 20,000, 200,000 and 2,000,000 entries (the first fits
// the caches, the other two do not: compare those for growth).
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

// Besides being the usual size, this is the value that Tree compares against to choose a fixture
// slot.
constexpr int kEntries = 200000;

// The list's XML text; the other forms are made from it.
std::string XMLText(int entries) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    // The longest piece is the nested dictionary: 140 characters plus the index, so 147 with a
    // seven-digit index, and the terminator. A longer piece would be cut off by snprintf and leave
    // broken XML.
    char line[160];
    for (int i = 0; i < entries; ++i) {
        // Zero padding gives every key the same length and keeps keys distinct, as in
        // entry-0000042.
        std::snprintf(line, sizeof line, "\t<key>entry-%07d</key>\n", i);
        xml += line;
        switch (i % 7) {
            case 0:
                xml += "\t<string>a string value of moderate length</string>\n";
                break;
            case 1:
                // Widened before multiplying: near 2,000,000 entries the product reaches about
                // 15.8 billion, too large for a 32-bit int.
                std::snprintf(line, sizeof line, "\t<integer>%lld</integer>\n", static_cast<long long>(i) * 7919);
                xml += line;
                break;
            case 2:
                std::snprintf(line, sizeof line, "\t<real>%.2f</real>\n", i * 0.25);
                xml += line;
                break;
            case 3:
                // Indexes in this case are 7 apart, so their parity alternates: 3 gives true, 10
                // gives false, 17 gives true.
                xml += i % 2 != 0 ? "\t<true/>\n" : "\t<false/>\n";
                break;
            case 4:
                // The index is read as seconds after the start of 2001: 90003 gives
                // 2001-01-02T01:00:03Z. The remainder by 28 keeps the day valid in any month.
                std::snprintf(line, sizeof line, "\t<date>2001-01-%02dT%02d:%02d:%02dZ</date>\n", 1 + i / 86400 % 28,
                              i / 3600 % 24, i / 60 % 60, i % 60);
                xml += line;
                break;
            case 5:
                xml += "\t<data>MDEyMzQ1Njc4OWFiY2RlZg==</data>\n";
                break;
            default:
                std::snprintf(line, sizeof line,
                              "\t<dict>\n\t\t<key>name</key>\n\t\t<string>nested</string>\n\t\t<key>count</key>\n"
                              "\t\t<integer>%d</integer>\n\t\t<key>ratio</key>\n\t\t<real>1.5</real>\n\t</dict>\n",
                              i);
                xml += line;
                break;
        }
    }
    return xml + "</dict>\n</plist>\n";
}

// One list in several forms: the XML text, the binary made from it, and a parsed tree for each
// library. The trees are never released, since fixtures live until exit.
struct Fixture {
    std::string xml;
    std::string binary;
    CFPropertyListRef ours = nullptr;
    // libplist's tree, made when its benchmarks first need it (libplist
    // 2.2 inserts into dictionaries in linear time: 2,000,000 entries would
    // take hours).
    mutable plist_t theirs = nullptr;
    // Parses the XML on the first call and returns the same tree afterwards. The tree stays owned
    // by the fixture, so callers must not free it.
    plist_t Theirs() const {
        if (theirs == nullptr) plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &theirs);
        return theirs;
    }
};

// plist_to_xml allocates the buffer, so it is copied into a string and freed here. The copy is
// part of what Libplist_WriteXML times.
std::string XMLOf(plist_t tree) {
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_xml(tree, &out, &length);
    std::string text(out, length);
    free(out);
    return text;
}

// CFDataCreate copies the bytes, so the string may be a temporary. The caller owns the result and
// must release it.
CFDataRef DataOf(const std::string& bytes) {
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()));
}

// Takes over the caller's reference: data is released here and must not be used afterwards.
std::string BytesOf(CFDataRef data) {
    std::string bytes(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), static_cast<size_t>(CFDataGetLength(data)));
    CFRelease(data);
    return bytes;
}

const Fixture& Tree(int entries) {
    static Fixture fixtures[3];
    // 200,000 entries use slot 0, 20,000 slot 1 and 2,000,000 slot 2. Every size below kEntries
    // shares slot 1, and every size above it slot 2, so a second size on the same side would get
    // the list built first.
    Fixture& f = fixtures[entries == kEntries ? 0 : entries < kEntries ? 1 : 2];
    // A null tree marks a slot not yet filled. The order matters: the text is parsed into the
    // tree, and the binary is then written from that tree.
    if (f.ours == nullptr) {
        f.xml = XMLText(entries);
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
    // Releasing the parsed tree is timed along with reading it, as plist_free is in the libplist
    // benchmarks.
    for (auto _ : state) CFRelease(CFPropertyListCreateWithData(nullptr, data, 0, nullptr, nullptr));
    CFRelease(data);
    // Bytes of input over all iterations, from which the library reports a throughput beside the
    // time.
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
    // Fetched before the loop, so generating and parsing a list of this size stays out of the
    // timing.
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
    for (auto _ : state) benchmark::DoNotOptimize(XMLOf(f.Theirs()));
}
void Libplist_WriteBinary(benchmark::State& state) {
    const Fixture& f = Tree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(f.Theirs(), &out, &length);
        free(out);
    }
}

// The class object itself is the receiver, because both messages sent to it are class methods.
id Serialization() { return AsId(CachedClass<"NSPropertyListSerialization">()); }

// The pool inside the loop frees each iteration's autoreleased list, so memory does not pile up
// and the freeing is timed, as it is for the other libraries. The outer pool catches whatever is
// autoreleased outside the loop.
void GNUstep_Read(benchmark::State& state, const std::string& bytes) {
    AutoreleasePool outer;
    CFDataRef data = DataOf(bytes);
    for (auto _ : state) {
        AutoreleasePool pool;
        id error = nullptr;
        NSUInteger format = 0;
        // The CFData is passed as an NSData by a plain pointer cast, which relies on the two being
        // toll-free bridged.
        benchmark::DoNotOptimize(Send<id(id, NSUInteger, NSUInteger*, id*)>(
            Serialization(), Sel<"propertyListWithData:options:format:error:">(),
            reinterpret_cast<id>(const_cast<__CFData*>(data)), 0, &format, &error));
    }
    CFRelease(data);
}
void GNUstep_ReadXML(benchmark::State& state) { GNUstep_Read(state, Tree(kEntries).xml); }
void GNUstep_ReadBinary(benchmark::State& state) { GNUstep_Read(state, Tree(kEntries).binary); }
// The list is only borrowed. The format is 100 for XML and 200 for binary, as the two callers
// below pass it.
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
        // Runs once, on the first call, and the list is then kept until exit. Only data is
        // released, since the parsed list has its own reference.
        CFDataRef data = DataOf(XMLText(10000));
        CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, 0, nullptr, nullptr);
        CFRelease(data);
        return list;
    }();
    GNUstep_Write(state, slice, 200);
}

}  // namespace

// Iteration counts are fixed because a single pass is already long; the GNUstep runs make just
// one.
BENCHMARK(Ours_ReadXML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Libplist_ReadXML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GNUstep_ReadXML)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Ours_ReadBinary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Libplist_ReadBinary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GNUstep_ReadBinary)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Ours_WriteXML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Libplist_WriteXML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GNUstep_WriteXML)->Unit(benchmark::kMillisecond)->Iterations(1);
// The three sizes match the three slots in Tree, so another size here needs a slot of its own
// there.
BENCHMARK(Ours_WriteBinary)->Arg(20000)->Arg(kEntries)->Arg(10 * kEntries)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Libplist_WriteBinary)->Arg(20000)->Arg(kEntries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(GNUstep_WriteBinary)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
