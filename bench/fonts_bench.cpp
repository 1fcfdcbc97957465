// Font look-ups by name through the wrappers against fontconfig's own
// matching of the same names in the same run: 10,000 names (fixed seed) of
// the test fonts' folder, full and PostScript names, family-and-style
// strings, misspellings and unknown names, through NSFont.FontWithName,
// NSFontManager.GetFont and ATSFont.FindFromName; fontconfig as fc-match
// does it (FcNameParse, FcConfigSubstitute, FcDefaultSubstitute,
// FcFontMatch), and fc-match itself on a sample of 20 names. Goals:
// FindFromName at least 10x faster than fontconfig's match, FontWithName and
// GetFont within 1.5x of it, misses included. Then the advances of a
// paragraph's glyphs through the wrapper (FreeType's, as the text system
// lays text out with them) beside GNUstep's back end's own answer and
// FreeType's alone.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <random>
#include <string>
#include <vector>

#include "cocoa/fonts/NSFont.h"
#include "corefoundation/ATSFont.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "support/RunProgram.h"
#include "support/TestFonts.h"

namespace {

constexpr size_t kNames = 10000;

// fontconfig reads its configuration once: the test fonts' folder before
// anything asks it.
const bool kTestFontsInPlace = (testsupport::TestFonts::Use(), true);

std::vector<std::string> MakeNames() {
    const std::vector<std::string> known = {
        "DejaVu Sans",       "DejaVu Sans Bold",      "DejaVu Sans Oblique",  "DejaVu Sans Mono",
        "Liberation Serif",  "Liberation Serif Bold", "Liberation Mono",      "Liberation Mono Italic",
        "DejaVuSans",        "DejaVuSans-Bold",       "DejaVuSansMono-Bold",  "LiberationSerif-Italic",
        "LiberationMono",    "DejaVuSans-ExtraLight", "Liberation Serif:bold", "DejaVu Sans:italic"};
    const std::vector<std::string> unknown = {"Helvetica", "Times New Roman", "Courier", "No Such Font",
                                              "Arial Black", "Comic Sans MS"};
    std::mt19937 random(43);
    std::vector<std::string> names;
    names.reserve(kNames);
    for (size_t i = 0; i < kNames; ++i) {
        const unsigned kind = random() % 10;
        if (kind < 6) {
            names.push_back(known[random() % known.size()]);
        } else if (kind < 8) {
            // A misspelling: one letter dropped.
            std::string name = known[random() % known.size()];
            name.erase(random() % name.size(), 1);
            names.push_back(name);
        } else {
            names.push_back(unknown[random() % unknown.size()]);
        }
    }
    return names;
}

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = MakeNames();
    return names;
}

// The framework strings made once: the measure is the look-up, not the
// conversion of the caller's text.
const std::vector<framework::String>& FrameworkNames() {
    static const std::vector<framework::String> names = [] {
        std::vector<framework::String> made;
        for (const std::string& name : Names()) made.emplace_back(name);
        return made;
    }();
    return names;
}

void BM_NSFontFontWithName(benchmark::State& state) {
    const auto& names = FrameworkNames();
    for (auto _ : state) {
        for (const framework::String& name : names) benchmark::DoNotOptimize(Cocoa::NSFont::FontWithName(name, 12));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

void BM_NSFontManagerGetFont(benchmark::State& state) {
    const auto& names = FrameworkNames();
    const auto manager = framework::New<Cocoa::NSFontManager>();
    for (auto _ : state) {
        for (const framework::String& name : names) benchmark::DoNotOptimize(manager->GetFont(name, 12, false, false));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

void BM_ATSFontFindFromName(benchmark::State& state) {
    const auto& names = FrameworkNames();
    for (auto _ : state) {
        for (const framework::String& name : names) benchmark::DoNotOptimize(ATSForFonts::ATSFont::FindFromName(name));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

// fontconfig's match of one name, as fc-match makes it.
bool FontconfigMatch(const std::string& name) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (pattern == nullptr) return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    const bool found = match != nullptr;
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

void BM_FontconfigMatch(benchmark::State& state) {
    const auto& names = Names();
    FcInit();
    for (auto _ : state) {
        for (const std::string& name : names) benchmark::DoNotOptimize(FontconfigMatch(name));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

// fc-match as a program, 20 names a round (a process each).
void BM_FcMatchProgram(benchmark::State& state) {
    const auto& names = Names();
    constexpr size_t kSample = 20;
    for (auto _ : state) {
        for (size_t i = 0; i < kSample; ++i) {
            benchmark::DoNotOptimize(testsupport::RunProgram({"/usr/bin/fc-match", names[i * 97 % names.size()]}));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSample));
}

// --- Glyph advances ---

// The glyphs of a paragraph as GNUstep's text system numbers them (the
// characters shown), 12-point DejaVu Sans.
const std::u16string& ParagraphGlyphs() {
    static const std::u16string text =
        u"Meshdrop writes a 3DMF text file beside every DirectX mesh dropped on its window; "
        u"\u00C5ngstr\u00F6m, na\u00EFve, \uFB01ligree, \u263A and plain ASCII words of every length.";
    return text;
}

Cocoa::NSFont& BenchFont() {
    static const framework::Ref<Cocoa::NSFont> font = Cocoa::NSFont::FontWithName("DejaVuSans", 12);
    return *font;
}

// Through the wrapper: FreeType's advance of the character's face glyph.
// Inside a pool, as in the event loop (on a bare thread each send would
// open one of its own).
void BM_NSFontAdvancementForGlyph(benchmark::State& state) {
    Cocoa::NSFont& font = BenchFont();
    const platform::objc::AutoreleasePool pool;
    for (auto _ : state) {
        for (const char16_t glyph : ParagraphGlyphs()) benchmark::DoNotOptimize(font.AdvancementForGlyph(glyph));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ParagraphGlyphs().size()));
}

// GNUstep's own answer: its back end's font information, asked directly.
void BM_BackEndAdvancementForGlyph(benchmark::State& state) {
    const ::id info = platform::objc::Send<::id>(BenchFont().id(), "fontInfo");
    for (auto _ : state) {
        for (const char16_t glyph : ParagraphGlyphs()) {
            benchmark::DoNotOptimize(
                platform::objc::Send<Cocoa::NSSize(unsigned)>(info, "advancementForGlyph:", unsigned{glyph}));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ParagraphGlyphs().size()));
}

// FreeType alone on the same file: the character's glyph and its advance.
void BM_FreeTypeAdvance(benchmark::State& state) {
    const testsupport::FreeTypeFace ft(
        testsupport::TestFonts::Use().FileOf(testsupport::TestFontFiles().front()));
    for (auto _ : state) {
        for (const char16_t glyph : ParagraphGlyphs()) {
            FT_Fixed advance = 0;
            FT_Get_Advance(ft.face, FT_Get_Char_Index(ft.face, glyph), FT_LOAD_NO_SCALE, &advance);
            benchmark::DoNotOptimize(advance);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ParagraphGlyphs().size()));
}

BENCHMARK(BM_FontconfigMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ATSFontFindFromName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NSFontFontWithName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NSFontManagerGetFont)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FcMatchProgram)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FreeTypeAdvance);
BENCHMARK(BM_BackEndAdvancementForGlyph);
BENCHMARK(BM_NSFontAdvancementForGlyph);

}  // namespace

BENCHMARK_MAIN();
