// NSString's search, replacement and comparison members, each three ways in
// one run: through the wrapper, through the raw GNUstep send on ready-made
// platform strings, and through ICU directly. The wrapper may add only the
// String conversion; the ICU-backed completions (localizedStandardCompare:,
// the diacritic-insensitive search) compete with ICU's own call.
#include <benchmark/benchmark.h>

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/unorm2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "cocoa/text/NSString.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

using Cocoa::NSRange;
using Cocoa::NSString;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;

namespace {

// --- The 1 MB text: ASCII and accented words, a needle at the very end ---

struct BigText {
    // The same text in UTF-16, which the ICU variants search directly; wrapper holds it for the
    // other two roads.
    std::u16string units;
    Ref<NSString> wrapper;
    // These four strings are made once along with the text, so the raw sends pass ready platform
    // strings and pay for no conversion inside their loops.
    platform::objc::StrongId needle;       // "Zürich-needle"
    platform::objc::StrongId needleUpper;  // "ZÜRICH-NEEDLE"
    platform::objc::StrongId target;       // "café"
    platform::objc::StrongId replacement;  // "tea"
};

// The function-local static builds the text on the first call and hands the same object to later
// callers, so the three roads of a benchmark work on identical content.
const BigText& Big() {
    static const BigText big = [] {
        // The last word is split into two literals because a hex escape takes in as many hex
        // digits as follow: written in one piece, the e after \x9F would become part of the
        // escape.
        const char* words[] = {"hello ", "caf\xC3\xA9 ", "na\xC3\xAFve ", "world ", "r\xC3\xA9sum\xC3\xA9 ", "data ",
                               "\xC3\xA9t\xC3\xA9 ", ("Stra\xC3\x9F" "e ")};
        std::string utf8;
        // Whole words are added until the size reaches 1,048,576 bytes. The eight words take 53
        // bytes, so 19,784 rounds give 1,048,552 bytes and four more words end the loop at
        // 1,048,577. "café" therefore occurs 19,785 times.
        for (size_t i = 0; utf8.size() < (1 << 20); ++i) utf8 += words[i % 8];
        // The needle occurs once, behind everything else, so a forward search has to pass over the
        // whole text before it matches.
        utf8 += "Z\xC3\xBCrich-needle";
        BigText b;
        b.wrapper = New<NSString>(String(utf8));
        // The assignment copies up to the terminating NUL before the temporary UnicodeString goes
        // away. This works because the text contains no NUL of its own. The result has 910,100
        // UTF-16 units, fewer than the UTF-8 bytes because each accented letter shrinks from two
        // bytes to one unit.
        b.units = icu::UnicodeString::fromUTF8(utf8).getTerminatedBuffer();
        auto make = [](const char* text) { return platform::objc::MakeString(text); };
        b.needle = make("Z\xC3\xBCrich-needle");
        b.needleUpper = make("Z\xC3\x9CRICH-NEEDLE");
        b.target = make("caf\xC3\xA9");
        b.replacement = make("tea");
        return b;
    }();
    return big;
}

// The wrapper benchmarks take their arguments as String and the ICU ones as UTF-16. Both sets are
// built before main, so making them from literals stays outside the timings.
const String kNeedle("Z\xC3\xBCrich-needle");
const String kNeedleUpper("Z\xC3\x9CRICH-NEEDLE");
const String kTarget("caf\xC3\xA9");
const String kReplacement("tea");
const std::u16string kNeedle16 = u"Z\u00FCrich-needle";
const std::u16string kNeedleUpper16 = u"Z\u00DCRICH-NEEDLE";

// ICU can be configured with a UChar type other than char16_t, and the cast lets the same code
// compile there too.
const UChar* U(const std::u16string& s) { return reinterpret_cast<const UChar*>(s.data()); }
// ICU's C functions take int32_t lengths. The largest buffer here, three times the text, has about
// 2.7 million units and fits easily.
int32_t L(const std::u16string& s) { return static_cast<int32_t>(s.size()); }

// Every benchmark runs with the caller holding a pool, as the framework's
// threads and event loop do.
#define POOL platform::objc::AutoreleasePool pool

void BM_Instr_Wrapper(benchmark::State& state) {
    POOL;
    for (auto _ : state) benchmark::DoNotOptimize(Big().wrapper->Instr(kNeedle));
}
void BM_Instr_Raw(benchmark::State& state) {
    POOL;
    // The result is a range returned by value, so the loop itself leaves no result object behind
    // in the pool.
    for (auto _ : state)
        benchmark::DoNotOptimize(Send<NSRange(id)>(Big().wrapper->id(), platform::objc::Sel<"rangeOfString:">(), Big().needle.Get()));
}
void BM_Instr_ICU(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(u_strFindFirst(U(Big().units), L(Big().units), U(kNeedle16), L(kNeedle16)));
}

void BM_InstrCaseInsensitive_Wrapper(benchmark::State& state) {
    POOL;
    // The option value 1 is Foundation's NSCaseInsensitiveSearch; the upper-case needle matches
    // the mixed-case one at the end of the text.
    for (auto _ : state) benchmark::DoNotOptimize(Big().wrapper->Instr(kNeedleUpper, 1));
}
void BM_InstrCaseInsensitive_Raw(benchmark::State& state) {
    POOL;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Send<NSRange(id, NSUInteger)>(Big().wrapper->id(), platform::objc::Sel<"rangeOfString:options:">(), Big().needleUpper.Get(), 1));
}
void BM_InstrCaseInsensitive_ICU(benchmark::State& state) {
    // Folding can lengthen a string: the ß in "Straße" becomes "ss", turning 7 units into 8. Twice
    // the source length leaves ample room for this text, and allocating before the loop keeps the
    // buffers out of the timing.
    std::u16string folded(Big().units.size() * 2, u'\0');
    std::u16string needle(kNeedleUpper16.size() * 2, u'\0');
    for (auto _ : state) {
        // ICU functions return at once when the error code passed in already holds a failure, so
        // each iteration starts with a fresh one.
        UErrorCode e = U_ZERO_ERROR;
        // u_strFindFirst compares units exactly, so a case-blind search has to fold both sides
        // with the same option first. Folding the whole text is part of the measured cost.
        const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), L(folded), U(Big().units),
                                        L(Big().units), U_FOLD_CASE_DEFAULT, &e);
        const int32_t m = u_strFoldCase(reinterpret_cast<UChar*>(needle.data()), L(needle), U(kNeedleUpper16),
                                        L(kNeedleUpper16), U_FOLD_CASE_DEFAULT, &e);
        // The lengths returned by the folding limit the search to what was written; the buffers
        // themselves are longer and end in zero units.
        benchmark::DoNotOptimize(u_strFindFirst(U(folded), n, U(needle), m));
    }
}

// Diacritic-insensitive: the completion against ICU doing the same folding.
void BM_InstrDiacritics_Wrapper(benchmark::State& state) {
    POOL;
    // The value 128 is Foundation's NSDiacriticInsensitiveSearch, under which the unaccented
    // needle matches "Zürich-needle".
    for (auto _ : state) benchmark::DoNotOptimize(Big().wrapper->Instr("Zurich-needle", 128));
}
void BM_InstrDiacritics_Raw(benchmark::State& state) {
    POOL;
    // Converted ahead of the loop, so that the raw road measures the search alone.
    const auto plain = platform::objc::MakeString("Zurich-needle");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Send<NSRange(id, NSUInteger)>(Big().wrapper->id(), platform::objc::Sel<"rangeOfString:options:">(), plain.Get(), 128));
}
void BM_InstrDiacritics_ICU(benchmark::State& state) {
    UErrorCode e = U_ZERO_ERROR;
    // This is ICU's shared NFD instance; it belongs to the library and must not be closed here.
    const UNormalizer2* nfd = unorm2_getNFDInstance(&e);
    // Decomposition turns one accented letter into a base letter and a combining mark, so this
    // text needs less than double its length. Three times is allocated once, outside the loop.
    std::u16string decomposed(Big().units.size() * 3, u'\0');
    const std::u16string needle = u"Zurich-needle";
    for (auto _ : state) {
        e = U_ZERO_ERROR;
        const int32_t n = unorm2_normalize(nfd, U(Big().units), L(Big().units),
                                           reinterpret_cast<UChar*>(decomposed.data()), L(decomposed), &e);
        std::u16string stripped;
        // Stripping can only shorten the text, so reserving the decomposed length avoids regrowth
        // while units are appended.
        stripped.reserve(static_cast<size_t>(n));
        // Going unit by unit is enough because the text has no surrogate pairs. For example, ü
        // decomposes to u and U+0308; the mark is dropped, and what remains is "Zurich-needle".
        // The ß has no decomposition and stays.
        for (int32_t i = 0; i < n; ++i) {
            if (u_charType(decomposed[static_cast<size_t>(i)]) != U_NON_SPACING_MARK) {
                stripped.push_back(decomposed[static_cast<size_t>(i)]);
            }
        }
        benchmark::DoNotOptimize(u_strFindFirst(U(stripped), L(stripped), U(needle), L(needle)));
    }
}

void BM_ReplaceAll_Wrapper(benchmark::State& state) {
    POOL;
    for (auto _ : state) benchmark::DoNotOptimize(Big().wrapper->ReplaceAll(kTarget, kReplacement));
}
void BM_ReplaceAll_Raw(benchmark::State& state) {
    POOL;
    for (auto _ : state) {
        // The replaced string is autoreleased and nearly as long as the source. An inner pool
        // frees it within the iteration; with the outer pool alone, the results would pile up
        // until the benchmark ends.
        platform::objc::AutoreleasePool inner;
        benchmark::DoNotOptimize(Send<id(id, id)>(Big().wrapper->id(),
                                                  "stringByReplacingOccurrencesOfString:withString:",
                                                  Big().target.Get(), Big().replacement.Get()));
    }
}
void BM_ReplaceAll_ICU(benchmark::State& state) {
    const icu::UnicodeString text(U(Big().units), L(Big().units));
    const icu::UnicodeString target(u"caf\u00E9");
    const icu::UnicodeString replacement(u"tea");
    for (auto _ : state) {
        // findAndReplace changes the string in place, so each iteration needs its own copy.
        // Without one, the second iteration would find no "café" left to replace.
        icu::UnicodeString copy(text);
        benchmark::DoNotOptimize(copy.findAndReplace(target, replacement));
    }
}

void BM_ReplaceAllCaseInsensitive_Wrapper(benchmark::State& state) {
    POOL;
    // The range spans the whole text. Reading the length here keeps it out of the loop, and the
    // call also makes sure the text is built before timing starts.
    const NSRange all{0, Big().wrapper->Length()};
    for (auto _ : state) benchmark::DoNotOptimize(Big().wrapper->ReplaceAll("CAF\xC3\x89", kReplacement, 1, all));
}
void BM_ReplaceAllCaseInsensitive_Raw(benchmark::State& state) {
    POOL;
    const auto upper = platform::objc::MakeString("CAF\xC3\x89");
    const NSRange all{0, Big().wrapper->Length()};
    for (auto _ : state) {
        // As in the case-sensitive variant, the large autoreleased result must go at the end of
        // each iteration.
        platform::objc::AutoreleasePool inner;
        benchmark::DoNotOptimize(Send<id(id, id, NSUInteger, NSRange)>(
            Big().wrapper->id(), platform::objc::Sel<"stringByReplacingOccurrencesOfString:withString:options:range:">(), upper.Get(),
            Big().replacement.Get(), 1, all));
    }
}
// ICU has no case-blind replacement: the folded text, then findAndReplace.
void BM_ReplaceAllCaseInsensitive_ICU(benchmark::State& state) {
    const icu::UnicodeString text(U(Big().units), L(Big().units));
    // The target is folded once, from "CAFÉ" to "café", since it has to match text that was folded
    // the same way.
    const icu::UnicodeString target = icu::UnicodeString(u"CAF\u00C9").foldCase();
    const icu::UnicodeString replacement(u"tea");
    for (auto _ : state) {
        icu::UnicodeString copy(text);
        // foldCase works in place and returns the string itself, so the replacement runs on the
        // folded copy. The rest of the text comes out folded too: "Straße" ends up as "strasse".
        benchmark::DoNotOptimize(copy.foldCase().findAndReplace(target, replacement));
    }
}

// --- 100,000 short pairs ---

struct Pairs {
    // Index i names the same pair in all four vectors: left[i] and left16[i] hold the same
    // characters, as do right[i] and right16[i].
    std::vector<Ref<NSString>> left, right;
    std::vector<std::u16string> left16, right16;
};

const Pairs& ShortPairs() {
    static const Pairs pairs = [] {
        Pairs p;
        const char* stems[] = {"file", "File", "caf\xC3\xA9", "Cafe", "r\xC3\xA9sum\xC3\xA9", "report"};
        for (int i = 0; i < 100000; ++i) {
            // The right side takes the next stem and a number growing seven times as fast. Pair 0
            // is "file0" and "File0", pair 1 is "File1" and "café7", pair 2 is "café2" and
            // "Cafe14". Pairs equal but for case come up at multiples of 1,500, such as "file500"
            // and "File500".
            const std::string a = std::string(stems[i % 6]) + std::to_string(i % 1000);
            const std::string b = std::string(stems[(i + 1) % 6]) + std::to_string((i * 7) % 1000);
            p.left.push_back(New<NSString>(String(a)));
            p.right.push_back(New<NSString>(String(b)));
            p.left16.emplace_back(icu::UnicodeString::fromUTF8(a).getTerminatedBuffer());
            p.right16.emplace_back(icu::UnicodeString::fromUTF8(b).getTerminatedBuffer());
        }
        return p;
    }();
    return pairs;
}

// Runs compare(pairs, index) over the whole set, so one benchmark iteration is 100,000
// comparisons. The pairs are fetched before the loop, which keeps building them out of the timing.
template <class F>
void OverPairs(benchmark::State& state, F&& compare) {
    POOL;
    const Pairs& p = ShortPairs();
    for (auto _ : state) {
        // The sum only gives the results a use, so that the comparisons cannot be optimised away.
        NSInteger sum = 0;
        for (size_t i = 0; i < p.left.size(); ++i) sum += compare(p, i);
        benchmark::DoNotOptimize(sum);
    }
    // Counting pairs as items adds a rate per comparison to the report, next to the time for a
    // whole pass.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * p.left.size()));
}

// Opens a collator for ICU's default locale. The caller owns it and must pass it to ucol_close.
UCollator* Collator(bool standard) {
    UErrorCode e = U_ZERO_ERROR;
    UCollator* c = ucol_open(uloc_getDefault(), &e);
    if (standard) {
        // Numeric collation orders digit runs by value, so "file2" sorts before "file10".
        // Identical strength then separates strings that are equal at the weaker levels by their
        // code points.
        ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &e);
        ucol_setAttribute(c, UCOL_STRENGTH, UCOL_IDENTICAL, &e);
    }
    return c;
}

void BM_CompareCaseInsensitive_Wrapper(benchmark::State& state) {
    OverPairs(state, [](const Pairs& p, size_t i) { return p.left[i]->CompareCaseInsensitive(p.right[i]); });
}
void BM_CompareCaseInsensitive_Raw(benchmark::State& state) {
    OverPairs(state, [](const Pairs& p, size_t i) {
        return Send<NSInteger(id)>(p.left[i]->id(), platform::objc::Sel<"caseInsensitiveCompare:">(), p.right[i]->id());
    });
}
void BM_CompareCaseInsensitive_ICU(benchmark::State& state) {
    OverPairs(state, [](const Pairs& p, size_t i) {
        UErrorCode e = U_ZERO_ERROR;
        // This compares the case-folded strings by code unit, without a collator or locale rules.
        // "file0" and "File0" give 0.
        return static_cast<NSInteger>(u_strCaseCompare(U(p.left16[i]), L(p.left16[i]), U(p.right16[i]),
                                                       L(p.right16[i]), U_FOLD_CASE_DEFAULT, &e));
    });
}

void BM_CompareLocalized_Wrapper(benchmark::State& state) {
    OverPairs(state, [](const Pairs& p, size_t i) { return p.left[i]->CompareLocalized(p.right[i]); });
}
void BM_CompareLocalized_Raw(benchmark::State& state) {
    OverPairs(state, [](const Pairs& p, size_t i) {
        return Send<NSInteger(id)>(p.left[i]->id(), platform::objc::Sel<"localizedCompare:">(), p.right[i]->id());
    });
}
void BM_CompareLocalized_ICU(benchmark::State& state) {
    // Opening a collator is costly next to one comparison, so a single one serves the whole run
    // and is closed after the loop.
    UCollator* c = Collator(false);
    OverPairs(state, [c](const Pairs& p, size_t i) {
        // ucol_strcoll returns -1, 0 or 1, the same values as Foundation's comparison result.
        return static_cast<NSInteger>(ucol_strcoll(c, U(p.left16[i]), L(p.left16[i]), U(p.right16[i]), L(p.right16[i])));
    });
    ucol_close(c);
}

void BM_CompareLocalizedStandard_Wrapper(benchmark::State& state) {
    OverPairs(state, [](const Pairs& p, size_t i) { return p.left[i]->CompareLocalizedStandard(p.right[i]); });
}
void BM_CompareLocalizedStandard_Raw(benchmark::State& state) {
    OverPairs(state, [](const Pairs& p, size_t i) {
        return Send<NSInteger(id)>(p.left[i]->id(), platform::objc::Sel<"localizedStandardCompare:">(), p.right[i]->id());
    });
}
void BM_CompareLocalizedStandard_ICU(benchmark::State& state) {
    // This collator has numeric order and identical strength switched on, as the counterpart of
    // localizedStandardCompare:.
    UCollator* c = Collator(true);
    OverPairs(state, [c](const Pairs& p, size_t i) {
        return static_cast<NSInteger>(ucol_strcoll(c, U(p.left16[i]), L(p.left16[i]), U(p.right16[i]), L(p.right16[i])));
    });
    ucol_close(c);
}

}  // namespace

// Pastes the name into three function names, so a new entry needs its _Wrapper, _Raw and _ICU
// functions defined above. The last line leaves out the semicolon, which the place of use
// supplies.
#define TRIO(name)                                                         \
    BENCHMARK(BM_##name##_Wrapper)->Unit(benchmark::kMicrosecond);         \
    BENCHMARK(BM_##name##_Raw)->Unit(benchmark::kMicrosecond);             \
    BENCHMARK(BM_##name##_ICU)->Unit(benchmark::kMicrosecond)

// By default benchmarks run in the order they are registered, which puts the three roads of one
// operation next to each other in the report.
TRIO(Instr);
TRIO(InstrCaseInsensitive);
TRIO(InstrDiacritics);
TRIO(ReplaceAll);
TRIO(ReplaceAllCaseInsensitive);
TRIO(CompareCaseInsensitive);
TRIO(CompareLocalized);
TRIO(CompareLocalizedStandard);
BENCHMARK_MAIN();
