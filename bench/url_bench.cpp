// 1,000,000 generated URLs (a fixed seed; a third of them relative to a
// base) parsed, six components read and the relative ones resolved, three
// ways in one run: through Cocoa::NSURL, through raw sends to GNUstep's
// NSURL (which answers from the same engine since the CoreFoundation library
// completed it), and through libcurl's URL parser. Each road converts one
// string in (the URL) and the components out to UTF-8, and the caller holds
// an autorelease pool drained every 1,000 URLs, as the framework's threads
// do.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <random>
#include <string>
#include <vector>

#include "cocoa/system/NSURL.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using framework::Ref;
using namespace platform::objc;

namespace {

constexpr size_t kCount = 1'000'000;
// The relative samples are resolved against this base. It has a deep path and a query of its own,
// so dot segments and replaced queries both have something to work on.
constexpr const char* kBase = "http://www.example.com/a/b/c/d.html?q=1";

struct Sample {
    std::string text;
    // Tells the three loops whether to parse the text against the base and also to read back the
    // absolute form.
    bool relative = false;
};

// The samples are generated once, on the first call. The benchmarks fetch them ahead of their
// timed loops, so generation is not measured.
const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = [] {
        std::mt19937 random(20261212);
        const char* schemes[] = {"http", "https", "ftp"};
        const char* relatives[] = {"../g/h%20i.txt?x=", "./j;p=1#f", "/k/l/m?y=", "n/o/../p#frag", "?only="};
        std::vector<Sample> made;
        made.reserve(kCount);
        for (size_t i = 0; i < kCount; ++i) {
            // One 32-bit draw decides everything about a sample, so its parts are linked. A draw
            // of 3 is divisible by 3 and gives the relative "n/o/../p#frag3".
            const unsigned r = random();
            if (r % 3 == 0) {
                made.push_back({std::string(relatives[r % 5]) + std::to_string(r % 1000), true});
            } else {
                // A draw of 4 gives https, user4, host4, port 1024 + 4 = 1028, dir4,
                // "file%204.html", key=4 and section4. The port is at most 1024 + 59,999 = 61,023,
                // so it stays in the valid range.
                made.push_back({std::string(schemes[r % 3]) + "://user" + std::to_string(r % 97) + ":pw@host" +
                                    std::to_string(r % 1009) + ".example.org:" + std::to_string(1024 + r % 60000) +
                                    "/dir" + std::to_string(r % 31) + "/file%20" + std::to_string(r % 7) +
                                    ".html?key=" + std::to_string(r) + "&v=2#section" + std::to_string(r % 13),
                                false});
            }
        }
        return made;
    }();
    return samples;
}

void Finish(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
    // The two flags together yield the elapsed time divided by the number of URLs, in seconds. A
    // pass of 0.5 s gives 0.0000005, which the console prints as 500n.
    state.counters["ns_per_url"] = benchmark::Counter(static_cast<double>(kCount),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void Wrapper(benchmark::State& state) {
    const auto& samples = Samples();
    const auto base = Cocoa::NSURL::CreateWithString(kBase);
    for (auto _ : state) {
        size_t total = 0;
        for (size_t start = 0; start < samples.size(); start += 1000) {
            // A pool for each 1,000 URLs limits the number of temporary objects alive at once; a
            // single pool would hold those of a million URLs.
            AutoreleasePool pool;
            for (size_t i = start; i < start + 1000 && i < samples.size(); ++i) {
                const auto& sample = samples[i];
                const Ref<Cocoa::NSURL> url = sample.relative ? Cocoa::NSURL::Create(sample.text, base)
                                                              : Cocoa::NSURL::CreateWithString(sample.text);
                // The sum only makes sure the components are really produced. It mixes byte
                // lengths with the port's numeric value, so it is no measure for comparing the
                // roads.
                total += url->Scheme().LenB() + url->Host().LenB() + static_cast<size_t>(url->Port()) +
                         url->Path().LenB() + url->Query().LenB() + url->Fragment().LenB();
                // Asking for the absolute string adds the work of writing out the resolved URL,
                // for the relative samples only.
                if (sample.relative) total += url->absoluteString().LenB();
            }
        }
        benchmark::DoNotOptimize(total);
    }
    Finish(state);
}
// One iteration is already a million URLs. Three repetitions show the spread, and each is reported
// along with the aggregates.
BENCHMARK(Wrapper)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(false);

void RawGNUstep(benchmark::State& state) {
    const auto& samples = Samples();
    const Class cls = CachedClass<"NSURL">();
    const StrongId baseText = MakeString(kBase);
    // This base comes from alloc and init, so it belongs to this function and does not depend on a
    // pool. It must stay alive through all passes and is released after the loop.
    const id base = Send<id(id)>(Send<id>(cls, Sel<"alloc">()), Sel<"initWithString:">(), baseText.Get());
    for (auto _ : state) {
        size_t total = 0;
        for (size_t start = 0; start < samples.size(); start += 1000) {
            AutoreleasePool pool;
            for (size_t i = start; i < start + 1000 && i < samples.size(); ++i) {
                const auto& sample = samples[i];
                // The source string is held until the end of this round, so it outlives the reads
                // from the URL made from it.
                const StrongId text = MakeString(sample.text);
                // Both class methods return autoreleased URLs, which are freed when the batch's
                // pool drains.
                const id url = sample.relative
                                   ? Send<id(id, id)>(cls, Sel<"URLWithString:relativeToURL:">(), text.Get(), base)
                                   : Send<id(id)>(cls, Sel<"URLWithString:">(), text.Get());
                total += StringToUTF8(Send<id>(url, Sel<"scheme">())).size() +
                         StringToUTF8(Send<id>(url, Sel<"host">())).size() +
                         static_cast<size_t>(Send<NSInteger>(Send<id>(url, Sel<"port">()), Sel<"integerValue">())) +
                         StringToUTF8(Send<id>(url, Sel<"path">())).size() +
                         StringToUTF8(Send<id>(url, Sel<"query">())).size() +
                         StringToUTF8(Send<id>(url, Sel<"fragment">())).size();
                if (sample.relative) total += StringToUTF8(Send<id>(url, Sel<"absoluteString">())).size();
            }
        }
        benchmark::DoNotOptimize(total);
    }
    Send<void>(base, Sel<"release">());
    Finish(state);
}
BENCHMARK(RawGNUstep)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(false);

// Returns the length of one component, or 0 when the URL lacks it. curl_url_get hands over a newly
// allocated string, which has to go back through curl_free.
size_t CurlPartSize(CURLU* handle, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(handle, part, &value, 0) != CURLUE_OK) return 0;
    const size_t size = std::char_traits<char>::length(value);
    curl_free(value);
    return size;
}

void Libcurl(benchmark::State& state) {
    const auto& samples = Samples();
    for (auto _ : state) {
        size_t total = 0;
        for (const auto& sample : samples) {
            CURLU* handle = curl_url();
            // Order matters: with the base already in the handle, setting a relative URL resolves
            // it against that base. The components read afterwards are those of the resolved URL.
            if (sample.relative) curl_url_set(handle, CURLUPART_URL, kBase, 0);
            // A text that libcurl rejects adds nothing to the total, and its handle is still freed
            // below.
            if (curl_url_set(handle, CURLUPART_URL, sample.text.c_str(), 0) == CURLUE_OK) {
                // The port counts here by its number of digits, since libcurl returns components
                // as text.
                for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT, CURLUPART_PATH,
                                             CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
                    total += CurlPartSize(handle, part);
                }
                // Reading the whole URL back matches the absoluteString call of the other two
                // roads.
                if (sample.relative) total += CurlPartSize(handle, CURLUPART_URL);
            }
            curl_url_cleanup(handle);
        }
        benchmark::DoNotOptimize(total);
    }
    Finish(state);
}
BENCHMARK(Libcurl)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(false);

}  // namespace

BENCHMARK_MAIN();
