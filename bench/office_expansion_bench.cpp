// OpenDocument text whose repeated spaces (text:s) would expand far past
// what a read takes in: a package of about 8 KB that stands for 100 million
// spaces and one of about 76 KB for 1.3 billion, each read to the
// too-large error, beside an ordinary document of a megabyte of words read
// whole. Each reports its time and the process's peak memory after it
// (ru_maxrss, growing run by run, so the smallest runs first). One run
// each; the packages are made by Python's zipfile before any timing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/text/NSAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

using Cocoa::NSAttributedString;
using framework::New;
using framework::Ref;

namespace {

constexpr const char* kMaker = R"(
import sys, zipfile
kind, path = sys.argv[1], sys.argv[2]
if kind == 'ordinary':
    paragraphs = ''.join('<text:p>Paragraph %d holds some words,<text:s text:c="3"/>a few spaces and more words.</text:p>' % i
                         for i in range(16000))
else:
    paragraphs = '<text:p>%s</text:p>' % ('<text:s text:c="1000"/>' * {'100M': 100000, '1.3G': 1300000}[kind])
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.text')
    z.writestr('content.xml', '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>%s'
               '</office:text></office:body></office:document-content>' % paragraphs)
)";

std::string Package(const char* kind) {
    const testsupport::TempFolder folder;
    const std::string path = folder / "made.odt";
    if (testsupport::RunProgram({"/usr/bin/python3", "-c", kMaker, kind, path}).status != 0) return "";
    return testsupport::TempFolder::Read(path);
}

double PeakMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Reads the package as OpenDocument text; `whole` is whether it should read.
void Read(benchmark::State& state, const char* kind, bool whole) {
    platform::gnustep::gui::EnsureFontBackend();
    const std::string bytes = Package(kind);
    if (bytes.empty()) {
        state.SkipWithError("python3 made no package");
        return;
    }
    const platform::objc::AutoreleasePool pool;
    const Ref<Cocoa::NSData> data = New<Cocoa::NSData>(framework::String::FromBytes(bytes));
    const ::id options = platform::objc::Send<::id(::id, ::id)>(
        platform::objc::CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:",
        *static_cast<::id*>(NSAttributedString::NSOpenDocumentTextDocumentType()),
        *static_cast<::id*>(NSAttributedString::NSDocumentTypeDocumentOption()));
    for (auto _ : state) {
        Ref<Cocoa::NSDictionary> attributes;
        Ref<Cocoa::NSError> error;
        const Ref<NSAttributedString> read =
            New<NSAttributedString>(data, New<Cocoa::NSDictionary>(options, false), attributes, error);
        const bool readWhole = read->id() != nullptr;
        if (readWhole != whole || (!whole && (error.IsNil() || error->Code() != 263))) {
            state.SkipWithError("the read did not end as it should");
        }
    }
    state.counters["package_KiB"] = static_cast<double>(bytes.size()) / 1024;
    state.counters["peak_MiB"] = PeakMiB();
}

void OdtRead_Ordinary(benchmark::State& state) { Read(state, "ordinary", true); }
void OdtRead_Expands100Million(benchmark::State& state) { Read(state, "100M", false); }
void OdtRead_Expands1300Million(benchmark::State& state) { Read(state, "1.3G", false); }

}  // namespace

BENCHMARK(OdtRead_Ordinary)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OdtRead_Expands100Million)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OdtRead_Expands1300Million)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
