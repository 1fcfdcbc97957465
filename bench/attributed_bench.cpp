// Attributed strings on a 1 MB text (fixed seed): building its runs with
// AddAttribute, RTF written and read back, HTML written and read; each
// beside the same work in raw sends (HTML reading beside libxml2's bare
// parse of the same bytes). And RTF whose font table names 50,000 fonts
// (escaped names, as an office suite writes them past ASCII), every one
// used, and 250,000 fonts used that no table defines. One run each.
#include <benchmark/benchmark.h>

#include <libxml/HTMLparser.h>

#include <random>
#include <string>

#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSMutableAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using Cocoa::NSAttributedString;
using Cocoa::NSMutableAttributedString;
using Cocoa::NSRange;
using framework::New;
using framework::Ref;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

namespace {

// 1,048,576 characters, all of them ASCII, so the byte count of Text() is also the length of the
// string object and a range of kLength covers it exactly.
constexpr size_t kLength = 1 << 20;
constexpr int kBoldRuns = 10000;
constexpr int kColourRuns = 3000;

const std::string& Text() {
    static const std::string text = [] {
        // Every benchmark starts here: fonts need the back end.
        platform::gnustep::gui::EnsureFontBackend();
        // The seed fixes the generator's numbers, but how the distribution maps them to 0..26 is
        // left to the standard library, so the text can differ between libraries.
        std::mt19937 random(20261213);
        std::uniform_int_distribution<int> letter(0, 26);
        std::string t(kLength, ' ');
        for (char& c : t) {
            const int n = letter(random);
            c = n == 26 ? ' ' : static_cast<char>('a' + n);
        }
        for (size_t i = 4000; i < t.size(); i += 4000) t[i] = '\n';
        return t;
    }();
    return text;
}

::id Key(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }
::id Font() { return Send<::id(double)>(CachedClass<"NSFont">(), "userFontOfSize:", 12.0); }
::id Red() { return Send<::id>(CachedClass<"NSColor">(), "redColor"); }

// Run i takes the first half of step i; the second half stays as it was, so neighbouring runs
// never touch or merge. For 10,000 runs the step is 104 and the length 52: run 1 covers 104 to
// 155, and the last ends before 1,039,948, inside the text. A count above half of kLength would
// give empty runs, and 0 would divide by zero.
NSRange RunAt(int i, int count) {
    const auto step = static_cast<int64_t>(kLength / count);
    return NSRange{i * step, step / 2};
}

Ref<NSMutableAttributedString> BuiltByWrapper() {
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(framework::String(Text()));
    const Ref<Cocoa::NSObject> font = New<Cocoa::NSObject>(Font(), false);
    const Ref<Cocoa::NSObject> red = New<Cocoa::NSObject>(Red(), false);
    s->AddAttribute("NSFontAttributeName", Variant(font), NSRange{0, 0});
    for (int i = 0; i < kBoldRuns; ++i) s->AddAttribute("hostbind_Bold", Variant(), RunAt(i, kBoldRuns));
    for (int i = 0; i < kColourRuns; ++i) {
        s->AddAttribute("NSForegroundColorAttributeName", Variant(red), RunAt(i, kColourRuns));
    }
    return s;
}

::id BuiltByRawSends() {
    const ::id text = platform::objc::MakeString(Text()).Detach();
    const ::id s = Send<::id(::id)>(Send<::id>(CachedClass<"NSMutableAttributedString">(), "alloc"), "initWithString:",
                                    text);
    Send<void>(text, "release");
    const ::id fontKey = Key(&NSAttributedString::NSFontAttributeName);
    const ::id manager = Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager");
    // The font goes on first and over the whole text: the bold loop reads it back at each run's
    // start and would find none there otherwise.
    Send<void(::id, ::id, NSRange)>(s, "addAttribute:value:range:", fontKey, Font(), NSRange{0, int64_t{kLength}});
    for (int i = 0; i < kBoldRuns; ++i) {
        const NSRange r = RunAt(i, kBoldRuns);
        // The font at the first character speaks for the whole run, because the runs do not
        // overlap and the base font is one throughout.
        const ::id font = Send<::id(::id, NSUInteger, NSRange*)>(s, "attribute:atIndex:effectiveRange:", fontKey,
                                                                 r.location, nullptr);
        const ::id bold = Send<::id(::id, unsigned)>(manager, "convertFont:toHaveTrait:", font, 2u);
        Send<void(::id, ::id, NSRange)>(s, "addAttribute:value:range:", fontKey, bold, r);
    }
    const ::id colourKey = Key(&NSAttributedString::NSForegroundColorAttributeName);
    // Colour runs start 349 apart and are 174 long, so they cut across the bold runs, and the
    // string ends up with more stretches of distinct attributes than either loop sets alone.
    for (int i = 0; i < kColourRuns; ++i) {
        Send<void(::id, ::id, NSRange)>(s, "addAttribute:value:range:", colourKey, Red(), RunAt(i, kColourRuns));
    }
    // Made by alloc and init, so the caller owns it and must release it, as WarmUp and Build_Raw
    // do.
    return s;
}

// The first build of the process costs three times the next (the heap
// grows, the bold face loads), whichever road comes first: one untimed
// build before either is measured.
void WarmUp() {
    static const bool warm = [] {
        const platform::objc::AutoreleasePool pool;
        Send<void>(BuiltByRawSends(), "release");
        return true;
    }();
    (void)warm;
}

void Build_Wrapper(benchmark::State& state) {
    WarmUp();
    for (auto _ : state) {
        // The pool sits inside the loop, so freeing the temporaries counts as part of the build,
        // as it does in Build_Raw.
        const platform::objc::AutoreleasePool pool;
        benchmark::DoNotOptimize(BuiltByWrapper());
    }
}

void Build_Raw(benchmark::State& state) {
    WarmUp();
    for (auto _ : state) {
        const platform::objc::AutoreleasePool pool;
        Send<void>(BuiltByRawSends(), "release");
    }
}

Ref<Cocoa::NSDictionary> Type(void* (*type)()) {
    return New<Cocoa::NSDictionary>(Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:",
                                                           Key(type),
                                                           Key(&NSAttributedString::NSDocumentTypeDocumentAttribute)),
                                     false);
}

void Prepare();

const Ref<NSMutableAttributedString>& Document() {
    // Built once and shared by the benchmarks below, so nothing may change it: Rtf() and Html()
    // keep what was written from it.
    static const Ref<NSMutableAttributedString> document = BuiltByWrapper();
    return document;
}

void RtfWrite_Wrapper(benchmark::State& state) {
    Prepare();
    // Opened after Prepare() and outside the loop, so results autoreleased while timing are freed
    // only after the clock has stopped.
    const platform::objc::AutoreleasePool pool;
    for (auto _ : state) benchmark::DoNotOptimize(Document()->RTF(NSRange{0, int64_t{kLength}}, nullptr));
}

void RtfWrite_Raw(benchmark::State& state) {
    Prepare();
    const platform::objc::AutoreleasePool pool;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Send<::id(NSRange, ::id)>(Document()->id(), "RTFFromRange:documentAttributes:",
                                                           NSRange{0, int64_t{kLength}}, nullptr));
    }
}

const Ref<Cocoa::NSData>& Rtf() {
    static const Ref<Cocoa::NSData> rtf = Document()->RTF(NSRange{0, int64_t{kLength}}, nullptr);
    return rtf;
}

void RtfRead_Wrapper(benchmark::State& state) {
    Prepare();
    const platform::objc::AutoreleasePool pool;
    for (auto _ : state) benchmark::DoNotOptimize(NSAttributedString::CreateFromRTF(Rtf()));
}

void RtfRead_Raw(benchmark::State& state) {
    Prepare();
    const platform::objc::AutoreleasePool pool;
    for (auto _ : state) {
        const ::id read = Send<::id(::id, ::id*)>(Send<::id>(CachedClass<"NSAttributedString">(), "alloc"),
                                                  "initWithRTF:documentAttributes:", Rtf()->id(), nullptr);
        // Balances the alloc; the freeing is timed, as is the dropping of the wrapper's temporary
        // in RtfRead_Wrapper.
        Send<void>(read, "release");
    }
}

// 50,000 fonts in the table, each used once; 250,000 used and undefined.
void RtfRead_ThousandsOfFonts(benchmark::State& state) {
    // This benchmark uses neither Text() nor Prepare(), so it has to bring up the fonts itself.
    platform::gnustep::gui::EnsureFontBackend();
    std::string table = "{\\rtf1\\ansi{\\fonttbl", used = "{\\rtf1\\ansi ";
    for (int i = 0; i < 50000; ++i) {
        // For 7 this adds {\f7\fnil Caf\'e9 7;} to the table, and the next line adds \f7 x to the
        // body, where the blank only ends the control word and x is the text set in that font.
        table += "{\\f" + std::to_string(i) + "\\fnil Caf\\'e9 " + std::to_string(i) + ";}";
        used += "\\f" + std::to_string(i) + " x";
    }
    // The first brace ends the font table. substr(12) drops the body's own opening, {\rtf1\ansi
    // and a blank, 12 characters, since the table's document already has one. This must come
    // before the next loop, or the document would use fonts that its table lacks.
    table += "}" + used.substr(12) + "}";
    // used already holds fonts 0 to 49,999; these bring it to 250,000, with no table at all.
    for (int i = 50000; i < 250000; ++i) used += "\\f" + std::to_string(i) + " x";
    used += "}";
    const Ref<Cocoa::NSData> defined = New<Cocoa::NSData>(framework::String::FromBytes(table));
    const Ref<Cocoa::NSData> undefined = New<Cocoa::NSData>(framework::String::FromBytes(used));
    const platform::objc::AutoreleasePool pool;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NSAttributedString::CreateFromRTF(defined));
        benchmark::DoNotOptimize(NSAttributedString::CreateFromRTF(undefined));
    }
}

const Ref<Cocoa::NSData>& Html() {
    static const Ref<Cocoa::NSData> html = [] {
        Ref<Cocoa::NSError> error;
        return Document()->Data(NSRange{0, int64_t{kLength}}, Type(&NSAttributedString::NSHTMLTextDocumentType), error);
    }();
    return html;
}

// The document and its RTF and HTML made before any timing.
void Prepare() {
    const platform::objc::AutoreleasePool pool;
    // Each is a function static, so only the first Prepare() does the work. The other two are
    // written from Document(), and the pool frees what the writing leaves behind.
    Document();
    Rtf();
    Html();
}

void HtmlWrite_Wrapper(benchmark::State& state) {
    Prepare();
    const platform::objc::AutoreleasePool pool;
    const auto type = Type(&NSAttributedString::NSHTMLTextDocumentType);
    for (auto _ : state) {
        Ref<Cocoa::NSError> error;
        benchmark::DoNotOptimize(Document()->Data(NSRange{0, int64_t{kLength}}, type, error));
    }
}

void HtmlRead_Wrapper(benchmark::State& state) {
    Prepare();
    const platform::objc::AutoreleasePool pool;
    for (auto _ : state) {
        Ref<Cocoa::NSDictionary> attributes;
        benchmark::DoNotOptimize(NSAttributedString::CreateFromHTML(Html(), attributes));
    }
}

void HtmlRead_BareLibxml2(benchmark::State& state) {
    Prepare();
    const auto length = Send<NSUInteger>(Html()->id(), "length");
    const auto* bytes = static_cast<const char*>(Send<const void*>(Html()->id(), "bytes"));
    for (auto _ : state) {
        // No network access, and no error or warning output, whose printing would be timed. The
        // size parameter is an int, hence the cast.
        xmlDoc* doc = htmlReadMemory(bytes, static_cast<int>(length), nullptr, nullptr,
                                     HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
        benchmark::DoNotOptimize(doc);
        // The tree has to be freed by hand; doing it here counts the teardown in the time. A null
        // from a failed parse is accepted.
        xmlFreeDoc(doc);
    }
}

}  // namespace

BENCHMARK(Build_Wrapper)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Build_Raw)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RtfWrite_Wrapper)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RtfWrite_Raw)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RtfRead_Wrapper)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RtfRead_Raw)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RtfRead_ThousandsOfFonts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlWrite_Wrapper)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlRead_Wrapper)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlRead_BareLibxml2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
