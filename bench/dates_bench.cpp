// Formatting and reading dates: the formatter wrapper's StringValue and
// DateValue, the raw sends "stringFromDate:" and "dateFromString:" to the
// platform formatter (which the completions answer through ICU), and ICU's
// udat_format and udat_parse called directly, over the same inputs, made
// beforehand. Two settings: a fixed pattern (en_US_POSIX, UTC) and full
// date and time styles (de_DE, Europe/Berlin). A pool is drained every
// thousand dates, as the framework's loops do.
#include <benchmark/benchmark.h>
#include <unicode/udat.h>

#include <memory>
#include <string>
#include <vector>

#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSDateFormatter.h"
#include "cocoa/system/NSLocale.h"
#include "cocoa/system/NSTimeZone.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

using framework::New;
using framework::Ref;
using namespace platform::objc;

namespace {

constexpr int kInputs = 1000;
// The dates handled in one iteration: 1,000 passes over the 1,000 inputs. It should stay a
// multiple of kInputs, since Run() only does whole passes.
constexpr int64_t kDates = 1000000;

struct Setting {
    const char* pattern;  // nullptr: full styles
    const char* locale;
    const char* zone;
};
constexpr Setting kSettings[] = {{"yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC"}, {nullptr, "de_DE", "Europe/Berlin"}};

// The vectors run in parallel: index i stands for the same moment in each of them, as a wrapper,
// as seconds, or as text in the form that one of the readers takes.
struct Inputs {
    Ref<Cocoa::NSDateFormatter> formatter;
    std::vector<Ref<Cocoa::NSDate>> dates;
    std::vector<double> seconds;
    std::vector<framework::String> texts;
    std::vector<StrongId> platformTexts;
    std::vector<std::u16string> icuTexts;
    // The deleter is a function pointer, so it has to be given here along with the null formatter.
    std::unique_ptr<UDateFormat, decltype(&udat_close)> icu{nullptr, &udat_close};
};

// Fills the inputs of one setting on first use and returns them unchanged afterwards. The
// benchmarks call it before Run(), so the preparation is not timed. which is 0 or 1, an index into
// kSettings.
Inputs& InputsFor(int which) {
    static Inputs inputs[2];
    Inputs& in = inputs[which];
    // A formatter that is already there marks the setting as prepared; without this test a second
    // benchmark would append another thousand entries to each vector.
    if (in.formatter) return in;
    const Setting& s = kSettings[which];
    AutoreleasePool pool;
    in.formatter = New<Cocoa::NSDateFormatter>();
    in.formatter->Locale(New<Cocoa::NSLocale>(framework::String(s.locale)));
    in.formatter->TimeZone(Cocoa::NSTimeZone::CreateFromName(framework::String(s.zone)));
    if (s.pattern != nullptr) {
        in.formatter->DateFormat(s.pattern);
    } else {
        // Style 4 is the full style, the counterpart of UDAT_FULL below.
        in.formatter->DateStyle(4);
        in.formatter->TimeStyle(4);
    }
    const std::string zone(s.zone);
    // Widening byte by byte is enough because the zone names and the pattern in kSettings are
    // plain ASCII.
    const std::u16string zone16(zone.begin(), zone.end());
    UErrorCode status = U_ZERO_ERROR;
    if (s.pattern != nullptr) {
        const std::string pattern(s.pattern);
        const std::u16string pattern16(pattern.begin(), pattern.end());
        // UDAT_PATTERN in place of both styles tells ICU to use the pattern given. The lengths of
        // -1 mean that the strings end with a null character.
        in.icu.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, s.locale, reinterpret_cast<const UChar*>(zone16.c_str()), -1,
                               reinterpret_cast<const UChar*>(pattern16.c_str()), -1, &status));
    } else {
        in.icu.reset(udat_open(UDAT_FULL, UDAT_FULL, s.locale, reinterpret_cast<const UChar*>(zone16.c_str()), -1,
                               nullptr, 0, &status));
    }
    // Strict parsing: ICU refuses a field that is out of range instead of carrying it over into
    // the next one.
    udat_setLenient(in.icu.get(), false);
    for (int i = 0; i < kInputs; ++i) {
        // Each step adds 37 days, 1 hour and 7 seconds. Index 0 is 2000-01-01 00:00:00 UTC, index
        // 1 is 949885207, or 2000-02-07 01:00:07, and the last index falls in 2101.
        const double seconds = 946684800.0 + 86400.0 * 37 * i + 3607 * i;  // from 2000 on, every hour of the day
        in.seconds.push_back(seconds);
        in.dates.push_back(Cocoa::NSDate::DateSince1970(seconds));
        // The texts to be parsed later are the formatter's own output, so each is in the form its
        // pattern or styles ask for.
        in.texts.push_back(in.formatter->StringValue(in.dates.back()));
        in.platformTexts.push_back(MakeString(in.texts.back().ToUTF8()));
        UChar buffer[256];
        // ICU counts in milliseconds since 1970, hence the factor of 1000. Its text is kept
        // separately, so that ParseICU reads what ICU itself wrote.
        const int32_t length = udat_format(in.icu.get(), seconds * 1000, buffer, 256, nullptr, &status);
        in.icuTexts.emplace_back(reinterpret_cast<char16_t*>(buffer), length);
    }
    return in;
}

template <class F>
void Run(benchmark::State& state, F&& body) {
    for (auto _ : state) {
        for (int64_t done = 0; done < kDates; done += kInputs) {
            // Drained after each thousand calls, which bounds the autoreleased objects alive at
            // one time. The cost of the pool is spread over those calls and is the same for all
            // six benchmarks.
            AutoreleasePool pool;
            for (int i = 0; i < kInputs; ++i) body(i);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDates);
}

void FormatWrapper(benchmark::State& state) {
    Inputs& in = InputsFor(static_cast<int>(state.range(0)));
    Run(state, [&](int i) { benchmark::DoNotOptimize(in.formatter->StringValue(in.dates[i])); });
}

void FormatRawSend(benchmark::State& state) {
    Inputs& in = InputsFor(static_cast<int>(state.range(0)));
    const id formatter = in.formatter->id();
    Run(state,
        [&](int i) { benchmark::DoNotOptimize(Send<id(id)>(formatter, Sel<"stringFromDate:">(), in.dates[i]->id())); });
}

void FormatICU(benchmark::State& state) {
    Inputs& in = InputsFor(static_cast<int>(state.range(0)));
    Run(state, [&](int i) {
        UChar buffer[256];
        // Fresh for each call, because ICU functions return without working when the status they
        // are handed already holds an error.
        UErrorCode status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(udat_format(in.icu.get(), in.seconds[i] * 1000, buffer, 256, nullptr, &status));
    });
}

void ParseWrapper(benchmark::State& state) {
    Inputs& in = InputsFor(static_cast<int>(state.range(0)));
    Run(state, [&](int i) { benchmark::DoNotOptimize(in.formatter->DateValue(in.texts[i])); });
}

void ParseRawSend(benchmark::State& state) {
    Inputs& in = InputsFor(static_cast<int>(state.range(0)));
    const id formatter = in.formatter->id();
    Run(state, [&](int i) {
        benchmark::DoNotOptimize(Send<id(id)>(formatter, Sel<"dateFromString:">(), in.platformTexts[i].Get()));
    });
}

void ParseICU(benchmark::State& state) {
    Inputs& in = InputsFor(static_cast<int>(state.range(0)));
    Run(state, [&](int i) {
        UErrorCode status = U_ZERO_ERROR;
        // udat_parse starts reading at this offset and leaves in it the place where it stopped, so
        // it must be zero again for each text.
        int32_t position = 0;
        const std::u16string& text = in.icuTexts[i];
        benchmark::DoNotOptimize(udat_parse(in.icu.get(), reinterpret_cast<const UChar*>(text.data()),
                                            static_cast<int32_t>(text.size()), &position, &status));
    });
}

// 0: the pattern setting, 1: full styles.
BENCHMARK(FormatWrapper)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
// One iteration is already a million dates, so a single one is enough; the time shown in
// milliseconds is for the whole million.
BENCHMARK(FormatRawSend)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatICU)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseWrapper)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseRawSend)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseICU)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
