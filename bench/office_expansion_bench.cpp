// Word-processor documents that expand far past their size, read to the
// too-large error or whole, beside an ordinary document of a megabyte of
// words: OpenDocument text whose repeated spaces (text:s) stand for 100
// million and 1.3 billion spaces in 6 and 71 KB; a docx of 5 million
// empty paragraphs in 45 KB (past the paragraphs' cap) and one of a
// million (short of it); 700,000 runs of two formats in turn in one docx
// paragraph; an odt of 400,000 spans of 2,000 styles; docx of 60,000
// distinct colours and of 60,000 distinct indents (GNUstep kept attribute
// dictionaries of those unique by a hash that left them out: minutes); a
// docx of 100,000 nested fields and 100,000 runs inside them (each run
// looked over every open field: a minute); 500,000 runs naming a style
// of 40 parents (each run resolved the chain: 15 s). And HTML of a million
// paragraphs and of 700,000 runs: HTML has no packing and no repeat count,
// so what it reads to grows with its bytes alone (about 100 times them).
// Each reports its time and the process's peak memory after it (ru_maxrss,
// growing run by run, so the smallest runs first). One run each; the
// packages are made by Python's zipfile before any timing.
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
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
def odt(content, styles=''):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.text')
        z.writestr('content.xml', '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                   'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
                   'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
                   'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:automatic-styles>%s'
                   '</office:automatic-styles><office:body><office:text>%s</office:text></office:body>'
                   '</office:document-content>' % (styles, content))
def docx(body, styles=None):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr('word/document.xml', '<w:document xmlns:w="%s"><w:body>%s</w:body></w:document>' % (W, body))
        if styles is not None:
            z.writestr('word/_rels/document.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/'
                       '2006/relationships"><Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/'
                       'officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>')
            z.writestr('word/styles.xml', '<w:styles xmlns:w="%s">%s</w:styles>' % (W, styles))
if kind == 'ordinary':
    odt(''.join('<text:p>Paragraph %d holds some words,<text:s text:c="3"/>a few spaces and more words.</text:p>' % i
                for i in range(16000)))
elif kind in ('100M', '1.3G'):
    odt('<text:p>%s</text:p>' % ('<text:s text:c="1000"/>' * {'100M': 100000, '1.3G': 1300000}[kind]))
elif kind in ('5M paragraphs', '1M paragraphs'):
    docx('<w:p/>' * {'5M paragraphs': 5000000, '1M paragraphs': 999999}[kind])
elif kind == '700k runs':
    docx('<w:p>%s</w:p>' % ('<w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r>' * 350000))
elif kind == '400k spans':
    styles = ''.join('<style:style style:name="T%d" style:family="text"><style:text-properties fo:font-weight="bold" '
                     'fo:font-size="%dpt"/></style:style>' % (i, 8 + i % 20) for i in range(2000))
    odt(''.join('<text:p>%s</text:p>' % ''.join('<text:span text:style-name="T%d">s</text:span>' % i for i in range(2000))
                for _ in range(200)), styles)
elif kind == '60k colours':
    docx('<w:p>%s</w:p>' % ''.join('<w:r><w:rPr><w:color w:val="%06X"/></w:rPr><w:t>x</w:t></w:r>' % i for i in range(60000)))
elif kind == '100k fields':
    docx('<w:p>%s%s</w:p>' % ('<w:r><w:fldChar w:fldCharType="begin"/><w:fldChar w:fldCharType="separate"/></w:r>' * 100000,
                              '<w:r><w:t>x</w:t></w:r>' * 100000))
elif kind == 'style chain':
    docx('<w:p>%s</w:p>' % ('<w:r><w:rPr><w:rStyle w:val="s39"/></w:rPr><w:t>a</w:t></w:r>' * 500000),
         ''.join('<w:style w:type="character" w:styleId="s%d">%s<w:rPr><w:b/><w:sz w:val="%d"/></w:rPr></w:style>' %
                 (i, '<w:basedOn w:val="s%d"/>' % (i - 1) if i else '', 20 + i) for i in range(40)))
elif kind == 'html 1M paragraphs':
    with open(path, 'w') as f: f.write('<html><body>' + '<p>x' * 1000000)
elif kind == 'html 700k runs':
    with open(path, 'w') as f: f.write('<html><body><p>' + '<b>a</b>b' * 350000)
elif kind == '60k indents':
    docx(''.join('<w:p><w:pPr><w:ind w:left="%d"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>' % i for i in range(60000)))
)";

std::string Package(const char* kind) {
    const testsupport::TempFolder folder;
    const std::string path = folder / "made";
    if (testsupport::RunProgram({"/usr/bin/python3", "-c", kMaker, kind, path}).status != 0) return "";
    return testsupport::TempFolder::Read(path);
}

double PeakMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Reads the package as the type; `whole` is whether it should read (or be
// refused as too large).
void Read(benchmark::State& state, const char* kind, void* (*type)(), bool whole) {
    platform::gnustep::gui::EnsureFontBackend();
    const std::string bytes = Package(kind);
    if (bytes.empty()) {
        state.SkipWithError("python3 made no package");
        return;
    }
    const platform::objc::AutoreleasePool pool;
    const Ref<Cocoa::NSData> data = New<Cocoa::NSData>(framework::String::FromBytes(bytes));
    const ::id options = platform::objc::Send<::id(::id, ::id)>(
        platform::objc::CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:", *static_cast<::id*>(type()),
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

void* (*const kDocx)() = &NSAttributedString::NSOfficeOpenXMLTextDocumentType;
void* (*const kOdt)() = &NSAttributedString::NSOpenDocumentTextDocumentType;
void* (*const kHtml)() = &NSAttributedString::NSHTMLTextDocumentType;

void DocxRead_FiveMillionEmptyParagraphsRefused(benchmark::State& state) { Read(state, "5M paragraphs", kDocx, false); }
void DocxRead_MillionEmptyParagraphs(benchmark::State& state) { Read(state, "1M paragraphs", kDocx, true); }
void OdtRead_Ordinary(benchmark::State& state) { Read(state, "ordinary", kOdt, true); }
void OdtRead_Expands100Million(benchmark::State& state) { Read(state, "100M", kOdt, false); }
void OdtRead_Expands1300Million(benchmark::State& state) { Read(state, "1.3G", kOdt, false); }
void DocxRead_100000NestedFields(benchmark::State& state) { Read(state, "100k fields", kDocx, true); }
void DocxRead_500000RunsOfADeepStyle(benchmark::State& state) { Read(state, "style chain", kDocx, true); }
void OdtRead_400000SpansOf2000Styles(benchmark::State& state) { Read(state, "400k spans", kOdt, true); }
void DocxRead_700000RunsInOneParagraph(benchmark::State& state) { Read(state, "700k runs", kDocx, true); }
void DocxRead_60000DistinctIndents(benchmark::State& state) { Read(state, "60k indents", kDocx, true); }
void DocxRead_60000DistinctColours(benchmark::State& state) { Read(state, "60k colours", kDocx, true); }
void HtmlRead_MillionParagraphs(benchmark::State& state) { Read(state, "html 1M paragraphs", kHtml, true); }
void HtmlRead_700000RunsInOneParagraph(benchmark::State& state) { Read(state, "html 700k runs", kHtml, true); }

}  // namespace

BENCHMARK(DocxRead_FiveMillionEmptyParagraphsRefused)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DocxRead_MillionEmptyParagraphs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OdtRead_Ordinary)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OdtRead_Expands100Million)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OdtRead_Expands1300Million)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DocxRead_100000NestedFields)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DocxRead_500000RunsOfADeepStyle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OdtRead_400000SpansOf2000Styles)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DocxRead_700000RunsInOneParagraph)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DocxRead_60000DistinctIndents)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DocxRead_60000DistinctColours)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlRead_MillionParagraphs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlRead_700000RunsInOneParagraph)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
