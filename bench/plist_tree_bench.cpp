// The property-list tree on a generated list of about 200,000 nodes (every
// kind: strings, integers beyond 32 bits, reals, booleans, dates, data,
// dictionaries and arrays): text -> tree -> text in XML and binary, beside
// libplist 2.2 (plist_from_xml/plist_to_xml and the _bin pair) and Python's
// plistlib (timed inside Python), with the CoreFoundation layer's share
// (parsing and writing alone) timed apart, the XML read alone beside
// plist_from_xml, and the peak memory of one XML read beside libplist's (each
// in a fresh process). Then the finds on a tree of about 1,000,000 nodes, and
// a thousand keyed removals from a dictionary of a million entries.
#include <benchmark/benchmark.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "corefoundation/CFPropertyList.h"
#include "framework/core/Dictionary.h"
#include "platform/cf/CoreFoundation.h"
#include "PythonTiming.h"
#include "platform/objc/AutoreleasePool.h"
#include "plist/MacPListBrowser.h"

using framework::Ref;
using framework::String;
using framework::Variant;

namespace {

// Each item: a dictionary of seven leaves of every kind and an array of two
// strings, eleven nodes in all.
std::string XMLText(int items) {
    // The text opens one outer array, so the root is a single array with the items as its children
    // and the closing tags at the end must match it.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
    // An item takes about 445 bytes with the five-digit numbers the largest list reaches. snprintf
    // cuts silently at the buffer's end, and a cut item would leave unclosed tags, so a longer
    // template needs a larger buffer.
    char buf[512];
    for (int i = 0; i < items; ++i) {
        // All values follow from i, so each run makes the same text. For i = 31 the item holds big
        // 1099511627807, ratio 3.875, flag true and the date 2020-01-04T07:31:31Z. The day is 1 +
        // i % 28, which stays within January for every i.
        std::snprintf(buf, sizeof buf,
                      "\t<dict>\n\t\t<key>name</key>\n\t\t<string>item number %d</string>\n"
                      "\t\t<key>count</key>\n\t\t<integer>%d</integer>\n"
                      "\t\t<key>big</key>\n\t\t<integer>%lld</integer>\n"
                      "\t\t<key>ratio</key>\n\t\t<real>%.3f</real>\n"
                      "\t\t<key>flag</key>\n\t\t<%s/>\n"
                      "\t\t<key>when</key>\n\t\t<date>2020-01-%02dT%02d:%02d:%02dZ</date>\n"
                      "\t\t<key>blob</key>\n\t\t<data>MDEyMzQ1Njc4OWFiY2RlZg==</data>\n"
                      "\t\t<key>tags</key>\n\t\t<array>\n\t\t\t<string>alpha</string>\n\t\t\t<string>beta</string>\n"
                      "\t\t</array>\n\t</dict>\n",
                      i, i, (1LL << 40) + i, i * 0.125, i % 2 != 0 ? "true" : "false", 1 + i % 28, i % 24, i % 60,
                      i % 60);
        xml += buf;
    }
    return xml + "</array>\n</plist>\n";
}

// Integer division gives 18,181 items, which is 199,991 nodes and the root array.
constexpr int kItems = 200000 / 11;
// 90,909 items, so 999,999 nodes and the root array.
constexpr int kFindItems = 1000000 / 11;

// Declared ahead because the initializer in Texts calls it.
std::string WriteList(const Ref<MacPListBrowser>& tree, CFPropertyListFormat format);

// The order of the two members matters: they are initialized as declared, and binary is made from
// xml.
struct Texts {
    std::string xml = XMLText(kItems);
    // The binary form comes from the tree's own writer, so the tree, libplist and plistlib are all
    // given the same bytes to read.
    std::string binary = WriteList(MacPListBrowser::CreateFromPListString(String(xml), false),
                                   kCFPropertyListBinaryFormat_v1_0);
};
// Made on the first call and kept until exit. The benchmarks call this before their timed loops,
// so making the lists is not counted.
const Texts& Lists() {
    static const Texts texts;
    return texts;
}

// Turns the tree into a CoreFoundation list, lets the platform write that in the given format, and
// returns a copy of the bytes.
std::string WriteList(const Ref<MacPListBrowser>& tree, CFPropertyListFormat format) {
    const Ref<CoreFoundation::CFType> list = tree->CFPropertyListValue();
    const CFDataRef data = CFPropertyListCreateData(nullptr, list->Handle().p, format, 0, nullptr);
    // The length is passed along because the binary form can hold zero bytes. The copy has to be
    // made before CFRelease, since the pointer belongs to data, which the Create call handed over
    // to us.
    std::string out(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), static_cast<size_t>(CFDataGetLength(data)));
    CFRelease(data);
    return out;
}

// --- the tree: text -> tree -> text ---

void BM_Tree_XML_RoundTrip(benchmark::State& state) {
    // The String is made outside the loop, so copying the text is not part of the time.
    const String text(Lists().xml);
    for (auto _ : state) {
        // A pool for each round keeps autoreleased objects from piling up over the rounds, and
        // puts the cost of releasing them into the round that made them. The tree is declared
        // after it and so is destroyed before the pool drains.
        platform::objc::AutoreleasePool pool;
        const auto tree = MacPListBrowser::CreateFromPListString(text, false);
        benchmark::DoNotOptimize(tree->XMLValue());
    }
}
void BM_Tree_XML_Read(benchmark::State& state) {
    const String text(Lists().xml);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        // The tree is a temporary and dies at the end of the statement, so taking it down is timed
        // together with the reading.
        benchmark::DoNotOptimize(MacPListBrowser::CreateFromPListString(text, false));
    }
}
// The earlier road, kept by the constructor from a CoreFoundation list: the
// layer's platform objects first, then a node for each.
void BM_Tree_XML_Read_ThroughPlatformObjects(benchmark::State& state) {
    const String text(Lists().xml);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        // The parse is the same call with the same 2 as in BM_CF_XML_Parse, so the difference
        // between the two times is the making and freeing of the nodes.
        benchmark::DoNotOptimize(
            framework::New<MacPListBrowser>(Variant(CoreFoundation::CFType::CreateFromPListString(text, 2)), false));
    }
}
void BM_Tree_XML_Write(benchmark::State& state) {
    // Takes what the one read before the loop autoreleases; the inner pool then empties after each
    // write.
    platform::objc::AutoreleasePool outer;
    const auto tree = MacPListBrowser::CreateFromPListString(String(Lists().xml), false);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        benchmark::DoNotOptimize(tree->XMLValue());
    }
}
void BM_Tree_Binary_RoundTrip(benchmark::State& state) {
    const String bytes(Lists().binary);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        const auto tree = MacPListBrowser::CreateFromPListString(bytes, false);
        // Reading goes straight to nodes, while writing passes through CFPropertyListValue and the
        // platform's writer.
        benchmark::DoNotOptimize(WriteList(tree, kCFPropertyListBinaryFormat_v1_0));
    }
}

// --- the CoreFoundation layer's share ---

void BM_CF_XML_Parse(benchmark::State& state) {
    const String text(Lists().xml);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        benchmark::DoNotOptimize(CoreFoundation::CFType::CreateFromPListString(text, 2));
    }
}
void BM_CF_XML_Write(benchmark::State& state) {
    platform::objc::AutoreleasePool outer;
    // Read once, ahead of the loop, with 0 where the parsing benchmarks pass 2; only the writing
    // is timed.
    const auto list = CoreFoundation::CFType::CreateFromPListString(String(Lists().xml), 0);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        benchmark::DoNotOptimize(CoreFoundation::XMLValue(list));
    }
}
void BM_CF_Binary_Parse(benchmark::State& state) {
    const String bytes(Lists().binary);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        benchmark::DoNotOptimize(CoreFoundation::CFType::CreateFromPListString(bytes, 2));
    }
}
// The tree's conversion alone (no platform writer).
void BM_Tree_ToCFList(benchmark::State& state) {
    platform::objc::AutoreleasePool outer;
    const auto tree = MacPListBrowser::CreateFromPListString(String(Lists().xml), false);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        // This is the first step of WriteList, so its time can be taken from the binary round trip
        // to see what the platform's reading and writing cost there.
        benchmark::DoNotOptimize(tree->CFPropertyListValue());
    }
}

// --- libplist ---

void BM_libplist_XML_RoundTrip(benchmark::State& state) {
    const std::string& xml = Lists().xml;
    for (auto _ : state) {
        plist_t p = nullptr;
        // libplist takes a 32-bit length; the text is about 8 MB, far below that limit.
        plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &p);
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_xml(p, &out, &length);
        benchmark::DoNotOptimize(out);
        // The written text and the parsed tree both belong to the caller. Freeing them inside the
        // loop keeps a round from leaking a whole list, and matches the tree benchmarks, whose
        // teardown is timed too.
        free(out);
        plist_free(p);
    }
}
void BM_libplist_Binary_RoundTrip(benchmark::State& state) {
    const std::string& bin = Lists().binary;
    for (auto _ : state) {
        plist_t p = nullptr;
        plist_from_bin(bin.data(), static_cast<uint32_t>(bin.size()), &p);
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(p, &out, &length);
        benchmark::DoNotOptimize(out);
        free(out);
        plist_free(p);
    }
}

void BM_libplist_XML_Read(benchmark::State& state) {
    const std::string& xml = Lists().xml;
    for (auto _ : state) {
        plist_t p = nullptr;
        plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &p);
        benchmark::DoNotOptimize(p);
        // Timed on purpose, as the tree in BM_Tree_XML_Read is also destroyed within its round.
        plist_free(p);
    }
}

// --- peak memory of one XML read, each in a fresh process ---

// A field of /proc/self/status, in KiB.
long StatusKiB(const char* field) {
    // Opened anew for each call, because the kernel writes the figures when the file is read.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field must stand at the start of the line and include its colon. For "VmRSS:" and a
        // line ending in "10240 kB", strtol skips the blanks, stops before the unit and gives
        // 10240.
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    // No such field, or the file could not be opened.
    return -1;
}

// In the child: how far the resident set's high-water mark rises over the
// resident size just before one read of the list (the text made and both
// readers used once on a small list first). Prints KiB.
int MeasurePeakRead(const std::string& reader) {
    // Both forms of the text are made whichever reader is asked for, so all readers start from a
    // similar resident size and the text is not counted in the rise.
    const std::string xml = XMLText(kItems);
    const String text(xml);
    const std::string small = XMLText(2);
    platform::objc::AutoreleasePool pool;
    {
        // What the readers set up on first use is allocated here, before the starting size is
        // taken, and so stays out of the result.
        plist_t p = nullptr;
        plist_from_xml(small.data(), static_cast<uint32_t>(small.size()), &p);
        plist_free(p);
        benchmark::DoNotOptimize(MacPListBrowser::CreateFromPListString(String(small), false));
    }
    // Writing 5 resets the high-water mark to the present resident size; otherwise the peak from
    // making the text could hide that of the read. The temporary stream closes at the end of this
    // statement, so the reset has happened before VmRSS is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKiB("VmRSS:");
    if (reader == "tree") {
        const auto tree = MacPListBrowser::CreateFromPListString(text, false);
        if (!tree) return 1;
        // The high-water mark also covers memory that the read took and gave back before
        // returning, which VmRSS would miss.
        std::printf("%ld\n", StatusKiB("VmHWM:") - before);
    } else if (reader == "platform") {
        const auto tree = framework::New<MacPListBrowser>(
            Variant(CoreFoundation::CFType::CreateFromPListString(text, 2)), false);
        std::printf("%ld\n", StatusKiB("VmHWM:") - before);
    } else {
        // Any other word measures libplist. A failed read prints nothing and returns 1, which the
        // parent notices by finding no number.
        plist_t p = nullptr;
        plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &p);
        if (p == nullptr) return 1;
        std::printf("%ld\n", StatusKiB("VmHWM:") - before);
        plist_free(p);
    }
    return 0;
}

void BM_PeakMemory_XML_Read(benchmark::State& state, const char* reader) {
    // The path names our own process id rather than /proc/self, because popen starts a shell, and
    // self would there mean the process that opens the path.
    const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe --peak-read=" + reader;
    long kib = -1;
    for (auto _ : state) {
        // The pointer closes the pipe and waits for the child on each way out, including the early
        // return; it calls nothing when popen gave null.
        const std::unique_ptr<FILE, int (*)(FILE*)> child(::popen(command.c_str(), "r"), ::pclose);
        if (!child || std::fscanf(child.get(), "%ld", &kib) != 1) {
            state.SkipWithError("the measuring process failed");
            return;
        }
    }
    // The counter is the result to look at. The time of this benchmark is that of a whole process,
    // with the making of the text in it.
    state.counters["peak_MiB"] = static_cast<double>(kib) / 1024.0;
}

// --- Python's plistlib, timed inside Python: read and write of one form ---

void BM_plistlib_RoundTrip(benchmark::State& state, bool binary) {
    // The process id keeps two runs at the same time from sharing a folder. Both forms use the
    // file name "list" in it, which works because the folder is removed after each benchmark.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("plist-tree-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "list").string();
    std::ofstream(input, std::ios::binary) << (binary ? Lists().binary : Lists().xml);
    // The script stands between double quotes on the shell's command line, so it may use only
    // single quotes itself. Starting Python, the import and reading the file lie outside its
    // clock; it prints the seconds for loads and dumps added together.
    const std::string script =
        "import plistlib,sys,time\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "t=time.perf_counter();v=plistlib.loads(d);r=time.perf_counter()-t\n"
        "t=time.perf_counter();plistlib.dumps(v,fmt=plistlib.FMT_BINARY if sys.argv[2]=='b' else plistlib.FMT_XML)\n"
        "print(r+time.perf_counter()-t)\n";
    const std::string command = "python3 -c \"" + script + "\" " + input + " " + (binary ? "b" : "x");
    // The benchmark is registered with UseManualTime, so the time reported is the one set on the
    // state here.
    for (auto _ : state) benchsupport::SetTimeFromCommand(state, command);
    std::filesystem::remove_all(folder);
}

// --- finds on about 1,000,000 nodes ---

const Ref<MacPListBrowser>& FindTree() {
    // Built once and shared by all the find benchmarks, so none of them may change it. The pool in
    // the lambda drops what the building left behind.
    static const Ref<MacPListBrowser> tree = [] {
        platform::objc::AutoreleasePool pool;
        return MacPListBrowser::CreateFromPListString(String(XMLText(kFindItems)), false);
    }();
    return tree;
}

void BM_FindByKey(benchmark::State& state) {
    // The numbers are cast directly, so the lists in the registration below must follow the
    // numbering of these two enums.
    const auto match = static_cast<MacPListBrowser::MatchType>(state.range(0));
    const auto rule = static_cast<MacPListBrowser::CaseSensitivity>(state.range(1));
    // The expression fits "tags" and none of the other seven keys of an item, so every match type
    // looks for the same key.
    const char* pattern = match == MacPListBrowser::MatchType::RegEx ? "^ta.s$" : "tags";
    size_t hits = 0;
    // Builds the tree before the clock runs.
    FindTree();
    for (auto _ : state) hits = FindTree()->FindByKey(pattern, match, rule, true).size();
    state.counters["hits"] = static_cast<double>(hits);
}
void BM_FindByKeyAndValue(benchmark::State& state) {
    size_t hits = 0;
    for (auto _ : state) {
        // An item's count is its own number, so just one count entry in the list equals 4242.
        hits = FindTree()
                   ->FindByKeyAndValue("count", Variant(int32_t{4242}), MacPListBrowser::MatchType::Exact,
                                       MacPListBrowser::CaseSensitivity::Insensitive, true, true)
                   .size();
    }
    state.counters["hits"] = static_cast<double>(hits);
}
void BM_FindByValue(benchmark::State& state) {
    size_t hits = 0;
    // "beta" is the second string of each tags array, so there are 90,909 to find, and they are
    // array elements rather than keyed entries.
    for (auto _ : state) hits = FindTree()->FindByValue(Variant("beta"), true, true).size();
    state.counters["hits"] = static_cast<double>(hits);
}
void BM_FindByType(benchmark::State& state) {
    size_t hits = 0;
    // Each item holds one date.
    for (auto _ : state) hits = FindTree()->FindByType(MacPListBrowser::ValueType::Date, true).size();
    state.counters["hits"] = static_cast<double>(hits);
}

// --- keyed removals from a dictionary of 1,000,000 entries ---

// Each removal is followed by a keyed test, which used to make the key
// index again over all the entries left (the removal had dropped it).
void BM_RemoveChildByKey(benchmark::State& state) {
    constexpr int kEntries = 1000000;
    const auto removals = static_cast<int>(state.range(0));
    // Declared outside the loop so that the tree can be let go while the clock is stopped.
    Ref<MacPListBrowser> root;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The inner block gives up our reference to the dictionary before timing starts.
            const auto entries = framework::New<framework::Dictionary>();
            for (int k = 0; k < kEntries; ++k) {
                entries->Value(Variant(String("key") + framework::Str(k)), Variant(int64_t{k}));
            }
            root = framework::New<MacPListBrowser>(Variant(entries), false);
        }
        benchmark::DoNotOptimize(root->HasKey(String("key0")));  // the index made before the clock runs
        state.ResumeTiming();
        for (int k = 0; k < removals; ++k) {
            // Removal runs down from key999999; a thousand removals end at key999000. The tested
            // key3 is thus always present.
            root->RemoveChild(String("key") + framework::Str(kEntries - 1 - k));
            benchmark::DoNotOptimize(root->HasKey(String("key3")));
        }
        state.PauseTiming();
        // Freeing close to a million nodes must not count as removal time.
        root = nullptr;
        state.ResumeTiming();
    }
    // The rate is removals per second, and kInvert turns it into seconds per removal: 3 rounds of
    // 1000 removals in 0.3 s give 0.0001 s, with the keyed test included.
    state.counters["per_removal"] = benchmark::Counter(
        static_cast<double>(removals) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}

}  // namespace

// Two counts show whether the cost of one removal depends on how many are made. The rounds are
// fixed because each builds a million entries off the clock, and the library would otherwise add
// rounds to fill its minimum time.
BENCHMARK(BM_RemoveChildByKey)->Arg(10)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree_XML_RoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libplist_XML_RoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_plistlib_RoundTrip, xml, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree_Binary_RoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libplist_Binary_RoundTrip)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_plistlib_RoundTrip, binary, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree_XML_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libplist_XML_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree_XML_Read_ThroughPlatformObjects)->Unit(benchmark::kMillisecond);
// One round starts one child, and the counter holds that child's single reading.
BENCHMARK_CAPTURE(BM_PeakMemory_XML_Read, tree, "tree")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory_XML_Read, platform, "platform")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory_XML_Read, libplist, "libplist")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree_XML_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CF_XML_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CF_XML_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CF_Binary_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree_ToCFList)->Unit(benchmark::kMillisecond);
// Ten runs: each of the five match numbers with both case numbers, read back as range(0) and
// range(1).
BENCHMARK(BM_FindByKey)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})
    ->ArgNames({"match", "case"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindByKeyAndValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindByValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindByType)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The measuring child of BM_PeakMemory_XML_Read.
    constexpr std::string_view kPeak = "--peak-read=";
    // Tested before the library sees the arguments, so that the child prints its number alone and
    // runs no benchmarks. "--peak-read=tree" passes "tree" on.
    if (argc == 2 && std::string_view(argv[1]).starts_with(kPeak)) {
        return MeasurePeakRead(std::string(std::string_view(argv[1]).substr(kPeak.size())));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
