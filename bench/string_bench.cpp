// String operations over texts of a few megabytes, as the mesh reader runs
// them: ReplaceAll passes, splitting into fields, field access by number.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/core/String.h"

using framework::String;
namespace Encodings = framework::Encodings;

namespace {

// A .x-like mesh text of about `bytes` bytes, without an encoding (as a file
// is read).
String MeshText(size_t bytes) {
    // Each row added below has 35 bytes and holds blanks, a tab, a ";," and a line end, so most of
    // the normalising passes find work on every row.
    std::string text = "xof 0302txt 0064\r\ntemplate Mesh {\r\n}\r\nMesh {\r\n 100000;\r\n";
    while (text.size() < bytes) text += "  1.000000; -1.000000;\t0.500000;,\r\n";
    text += "  1;\r\n 3;0,1,2;;\r\n}\r\n";
    return String(std::move(text), Encodings::None);
}

const String& Text() {
    // 4 MiB, made at first use and then shared; the operations below return new strings and leave
    // it as it is.
    static const String text = MeshText(4 << 20);
    return text;
}

// The bytes counted are those of the input, whatever the size of the result.
void SetBytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ReplaceAllBlank(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Text().ReplaceAll(" ", ""));
    SetBytes(state, Text().LenB());
}
BENCHMARK(BM_ReplaceAllBlank)->Unit(benchmark::kMillisecond);

void BM_ReplaceAllTwoBytes(benchmark::State& state) {
    // The pair occurs once in each row, at its end.
    for (auto _ : state) benchmark::DoNotOptimize(Text().ReplaceAll(";,", ";"));
    SetBytes(state, Text().LenB());
}
BENCHMARK(BM_ReplaceAllTwoBytes)->Unit(benchmark::kMillisecond);

// A needle with letters takes the case-blind byte search.
void BM_ReplaceAllLetters(benchmark::State& state) {
    // The text has "Mesh {" with a blank, so this needle is never found and the time is that of
    // the search alone.
    for (auto _ : state) benchmark::DoNotOptimize(Text().ReplaceAll("MESH{", "Mesh{"));
    SetBytes(state, Text().LenB());
}
BENCHMARK(BM_ReplaceAllLetters)->Unit(benchmark::kMillisecond);

void BM_ReplaceAllB(benchmark::State& state) {
    // The same needle as in BM_ReplaceAllBlank, so the two can be compared directly.
    for (auto _ : state) benchmark::DoNotOptimize(Text().ReplaceAllB(" ", ""));
    SetBytes(state, Text().LenB());
}
BENCHMARK(BM_ReplaceAllB)->Unit(benchmark::kMillisecond);

// The seven normalisation passes of the mesh reader.
void BM_NormaliseMesh(benchmark::State& state) {
    for (auto _ : state) {
        // Blanks go first so that marks they kept apart come together for the next passes. The
        // closing "3;0,1,2;;" becomes "3;0,1,2;".
        String t = Text().ReplaceAll(" ", "").ReplaceAll(";,", ";").ReplaceAll(";;", ";");
        // Character 3 does not occur in this text, so its pass only scans.
        t = t.ReplaceAll(framework::Chr(3), "").ReplaceAll("\t", "").ReplaceAll("\n", "").ReplaceAll("\r", "");
        benchmark::DoNotOptimize(t);
    }
    SetBytes(state, Text().LenB());
}
BENCHMARK(BM_NormaliseMesh)->Unit(benchmark::kMillisecond);

void BM_Split(benchmark::State& state) {
    // Three semicolons a row make some 360,000 fields, all built and freed in each round.
    for (auto _ : state) benchmark::DoNotOptimize(Text().Split(";"));
    SetBytes(state, Text().LenB());
}
BENCHMARK(BM_Split)->Unit(benchmark::kMillisecond);

void BM_CountFields(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Text().CountFields(";"));
    SetBytes(state, Text().LenB());
}
BENCHMARK(BM_CountFields)->Unit(benchmark::kMillisecond);

// One field near the end: a single pass.
void BM_NthFieldLast(benchmark::State& state) {
    // Counted once before the loop, so only the access is timed.
    const size_t n = Text().CountFields(";");
    for (auto _ : state) benchmark::DoNotOptimize(Text().NthField(";", n - 1));
    SetBytes(state, Text().LenB());
}
BENCHMARK(BM_NthFieldLast)->Unit(benchmark::kMillisecond);

// Encoded text and a non-ASCII needle take the character-wise search.
void BM_ReplaceAllUtf8NonAscii(benchmark::State& state) {
    // The encoding is set first because the base text has none. Each row's "0.500000" becomes
    // "ä00000", and the capital needle then matches only by ignoring case.
    static const String text = Text().DefineEncoding(Encodings::UTF8).ReplaceAll("0.5", "ä");
    for (auto _ : state) benchmark::DoNotOptimize(text.ReplaceAll("Ä", "ae"));
    SetBytes(state, text.LenB());
}
BENCHMARK(BM_ReplaceAllUtf8NonAscii)->Unit(benchmark::kMillisecond);

void BM_SplitUtf16(benchmark::State& state) {
    // DefineEncoding says what the bytes are before ConvertEncoding changes them. The text is all
    // ASCII, so it roughly doubles in size, and the bytes per second count the doubled size.
    static const String text = Text().DefineEncoding(Encodings::UTF8).ConvertEncoding(Encodings::UTF16);
    for (auto _ : state) benchmark::DoNotOptimize(text.Split(";"));
    SetBytes(state, text.LenB());
}
BENCHMARK(BM_SplitUtf16)->Unit(benchmark::kMillisecond);

void BM_ConvertUtf8ToUtf16(benchmark::State& state) {
    static const String text = Text().DefineEncoding(Encodings::UTF8).ReplaceAll("0.5", "ä");
    for (auto _ : state) benchmark::DoNotOptimize(text.ConvertEncoding(Encodings::UTF16));
    // Counted in UTF-8 bytes read, not in UTF-16 bytes written.
    SetBytes(state, text.LenB());
}
BENCHMARK(BM_ConvertUtf8ToUtf16)->Unit(benchmark::kMillisecond);

void BM_LenUtf8(benchmark::State& state) {
    static const String text = Text().DefineEncoding(Encodings::UTF8).ReplaceAll("0.5", "ä");
    // The two-byte "ä" in each row makes the length in characters differ from the length in bytes.
    for (auto _ : state) benchmark::DoNotOptimize(text.Len());
    SetBytes(state, text.LenB());
}
BENCHMARK(BM_LenUtf8)->Unit(benchmark::kMillisecond);

// Dictionary keys: short texts compared and hashed case-blind.
void BM_KeyHashAndCompare(benchmark::State& state) {
    // Equal length and different only in case, so the comparison cannot stop early and has to
    // reach the last letter.
    const String a("MainWindowLeft"), b("MAINWINDOWLEFT");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.CaseBlindHash());
        benchmark::DoNotOptimize(a == b);
    }
}
BENCHMARK(BM_KeyHashAndCompare);

}  // namespace

BENCHMARK_MAIN();
