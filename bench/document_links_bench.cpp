// Documents with many distinct links (each run's attributes differ in the
// link alone): an attributed string given them run by run, then written and
// read back as Office Open XML, as HTML and as RTF (whose reader puts the
// links back after GNUstep's parse), for 5,000 and 20,000 links. The
// time should grow with the number of links, not with its square. Each run
// also reports the growth of the process's resident memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/text/NSAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using Cocoa::NSAttributedString;
using Cocoa::NSRange;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

namespace {

::id Constant(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

// The process's resident set in kilobytes (VmRSS).
long ResidentKilobytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    // Without the file the answer is 0. If both readings of a benchmark fail, the growth reported
    // is 0 as well.
    if (status == nullptr) return 0;
    char line[256];
    long kilobytes = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // The match succeeds only on the line that begins with VmRSS, and the blank in the format
        // also accepts the tab that follows the colon.
        if (std::sscanf(line, "VmRSS: %ld", &kilobytes) == 1) break;
    }
    std::fclose(status);
    return kilobytes;
}

// "l0 l1 l2 ...", each "lN" linked to https://example.org/N. An owned
// attributed string.
::id LinkedText(int links) {
    std::string text;
    for (int i = 0; i < links; ++i) text += "l" + std::to_string(i) + " ";
    // Detach hands the reference over to this function, which is why it is released by hand once
    // the attributed string has been made from it.
    const ::id characters = platform::objc::MakeString(text).Detach();
    const ::id made = Send<::id(::id)>(Send<::id>(CachedClass<"NSMutableAttributedString">(), "alloc"),
                                       "initWithString:", characters);
    Send<void>(characters, "release");
    const ::id key = Constant(&NSAttributedString::NSLinkAttributeName);
    NSUInteger at = 0;
    // Brackets all the attribute changes as one edit; it must be paired with the endEditing after
    // the loop.
    Send<void>(made, "beginEditing");
    for (int i = 0; i < links; ++i) {
        // The URL, its string and the dictionary of each link go when the turn ends. Otherwise
        // those of all 20,000 links would wait for the caller's pool and blur the memory figures.
        const platform::objc::AutoreleasePool pool;
        const std::string number = std::to_string(i);
        const ::id url = Send<::id(::id)>(CachedClass<"NSURL">(), "URLWithString:",
                                          platform::objc::MakeString("https://example.org/" + number).Get());
        const ::id attributes = Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:",
                                                       url, key);
        // One for the letter plus the digits of the number. Link 0 covers positions 0 and 1, and
        // the next starts at 3, past the blank. Link 10 starts at 30 with length 3, so link 11
        // starts at 34. The blanks get no attributes, so they separate the linked runs.
        const NSUInteger length = 1 + number.size();
        Send<void(::id, NSRange)>(made, "setAttributes:range:", attributes,
                                  NSRange{static_cast<int64_t>(at), static_cast<int64_t>(length)});
        at += length + 1;
    }
    Send<void>(made, "endEditing");
    return made;
}

// Builds the one-entry dictionary that tells the writer which format to produce. The accessor
// gives the address of the variable holding the constant, and Constant() reads the object from it.
// The dictionary is autoreleased, so callers need an open pool.
Ref<Cocoa::NSDictionary> TypeOf(void* (*type)()) {
    const ::id attributes = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
    Send<void(::id, ::id)>(attributes, "setObject:forKey:", Constant(type),
                           Constant(&NSAttributedString::NSDocumentTypeDocumentAttribute));
    return New<Cocoa::NSDictionary>(attributes, false);
}

// Writes the whole text in the given format. The caller keeps its own reference to the text and
// still has to release it, as Write() and Read() do.
Ref<Cocoa::NSData> Written(::id text, void* (*type)()) {
    const Ref<NSAttributedString> wrapper = New<NSAttributedString>(text, false);
    Ref<Cocoa::NSError> error;
    return wrapper->Data(NSRange{0, wrapper->Length()}, TypeOf(type), error);
}

// The value before must be taken after the set-up and just ahead of the loop, or the set-up is
// counted too. The difference is in kilobytes: 2048 is reported as 2.
void ReportMemory(benchmark::State& state, long before) {
    state.counters["rss_growth_MB"] = static_cast<double>(ResidentKilobytes() - before) / 1024.0;
}

void Build(benchmark::State& state) {
    // Done before the first memory reading, so that what the font back end loads is not put down
    // to the links.
    platform::gnustep::gui::EnsureFontBackend();
    const long before = ResidentKilobytes();
    // Each text is released as soon as it is built, so the growth shows what the process still
    // holds afterwards, not the peak during the build.
    for (auto _ : state) Send<void>(LinkedText(static_cast<int>(state.range(0))), "release");
    ReportMemory(state, before);
}

void Write(benchmark::State& state, void* (*type)()) {
    platform::gnustep::gui::EnsureFontBackend();
    const platform::objc::AutoreleasePool pool;
    const ::id text = LinkedText(static_cast<int>(state.range(0)));
    const long before = ResidentKilobytes();
    for (auto _ : state) {
        // Takes what the writer autoreleases, so it is gone before the memory is read; the outer
        // pool only serves the set-up.
        const platform::objc::AutoreleasePool inner;
        benchmark::DoNotOptimize(Written(text, type));
    }
    ReportMemory(state, before);
    Send<void>(text, "release");
}

void Read(benchmark::State& state, void* (*type)()) {
    platform::gnustep::gui::EnsureFontBackend();
    const platform::objc::AutoreleasePool pool;
    const ::id text = LinkedText(static_cast<int>(state.range(0)));
    // The document is written during the set-up and the source text released, so the loop times
    // the reading alone, from the same bytes on each turn.
    const Ref<Cocoa::NSData> bytes = Written(text, type);
    Send<void>(text, "release");
    // Like TypeOf(), but under the key for reading options, which is a different constant from the
    // one for document attributes used in writing.
    const ::id options = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
    Send<void(::id, ::id)>(options, "setObject:forKey:", Constant(type),
                           Constant(&NSAttributedString::NSDocumentTypeDocumentOption));
    const Ref<Cocoa::NSDictionary> readOptions = New<Cocoa::NSDictionary>(options, false);
    const long before = ResidentKilobytes();
    for (auto _ : state) {
        const platform::objc::AutoreleasePool inner;
        // Both are filled by the constructor below and start out nil on each turn, so nothing is
        // carried over from the previous read.
        Ref<Cocoa::NSDictionary> attributes;
        Ref<Cocoa::NSError> error;
        const Ref<NSAttributedString> read = New<NSAttributedString>(bytes, readOptions, attributes, error);
        // A failed read would otherwise pass for a very quick one. The test covers a missing or an
        // empty result and does not count the links.
        if (read.IsNil() || read->Length() == 0) state.SkipWithError("the document was not read");
    }
    ReportMemory(state, before);
}

void Build_DistinctLinks(benchmark::State& state) { Build(state); }
void DocxWrite_DistinctLinks(benchmark::State& state) {
    Write(state, &NSAttributedString::NSOfficeOpenXMLTextDocumentType);
}
void DocxRead_DistinctLinks(benchmark::State& state) {
    Read(state, &NSAttributedString::NSOfficeOpenXMLTextDocumentType);
}
// For HTML only the reading is timed; the writing happens in the set-up of Read().
void HtmlRead_DistinctLinks(benchmark::State& state) { Read(state, &NSAttributedString::NSHTMLTextDocumentType); }
void RtfWrite_DistinctLinks(benchmark::State& state) { Write(state, &NSAttributedString::NSRTFTextDocumentType); }
void RtfRead_DistinctLinks(benchmark::State& state) { Read(state, &NSAttributedString::NSRTFTextDocumentType); }

}  // namespace

// Four times as many links should take about four times as long; a time nearer sixteen times would
// point to quadratic work. One iteration each, so the memory growth belongs to a single document.
BENCHMARK(Build_DistinctLinks)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DocxWrite_DistinctLinks)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DocxRead_DistinctLinks)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlRead_DistinctLinks)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RtfWrite_DistinctLinks)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RtfRead_DistinctLinks)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
