// The CoreFoundation wrappers' roads from framework values to platform
// objects and back, against the same work done with raw GNUstep sends:
// - a 100,000-entry Dictionary (String keys; String, Int64, Double, Boolean
//   and Date values) through CFTypeFromVariant and VariantValue;
// - 1,000,000 Strings through a CFArray and StringValues;
// - one String through CFString and StringValue;
// - a string made from units, plain and beginning with U+FEFF (which goes
//   to GNUstep's UTF-16 reader: its initialiser from units drops it).
// The first passes over the large sets pay the page faults of fresh memory;
// the roads are compared after two seconds of warm runs each.
#include <benchmark/benchmark.h>

#include <vector>

#include "bridge/DictionaryCaseSensitive.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/CFString.h"
#include "corefoundation/Conversions.h"
#include "framework/core/Date.h"
#include "framework/core/Dictionary.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace {

using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;
using platform::objc::Sel;

constexpr int kEntries = 100'000;
constexpr int kStrings = 1'000'000;
// Seconds from the start of 1904 to the start of 2001, Foundation's reference date: 97 years with
// 25 leap days are 35,430 days, times 86,400. It converts between TotalSeconds and NSDate
// intervals.
constexpr double kSince1904 = 3061152000.0;

Ref<framework::Dictionary> MakeDictionary() {
    auto d = New<framework::Dictionary>();
    for (int i = 0; i < kEntries; ++i) {
        const String key = "key" + framework::Str(i);
        // The remainder picks the kind of value, which gives 20,000 entries of each. For example,
        // i = 7 falls in case 2 and stores 3.5 under "key7".
        switch (i % 5) {
            case 0: d->Value(key, String("value ") + framework::Str(i)); break;
            // Widened before the shift, because the largest value, 99,996 << 20, is
            // 104,853,405,696 and does not fit in 32 bits.
            case 1: d->Value(key, int64_t{i} << 20); break;
            case 2: d->Value(key, i * 0.5); break;
            case 3: d->Value(key, i % 2 == 0); break;
            default: {
                auto date = New<framework::Date>();
                date->SetTotalSeconds(kSince1904 + i);
                d->Value(key, date);
            }
        }
    }
    return d;
}

const Ref<framework::Dictionary>& Entries() {
    // Both dictionary benchmarks call this before their loops, so they share one source and
    // building it is not timed.
    static const Ref<framework::Dictionary> d = MakeDictionary();
    return d;
}

const std::vector<String>& Strings() {
    static const std::vector<String> strings = [] {
        std::vector<String> s;
        // Reserving up front avoids moving the strings each time the vector would have grown.
        s.reserve(kStrings);
        for (int i = 0; i < kStrings; ++i) s.push_back("string number " + framework::Str(i));
        return s;
    }();
    return strings;
}

void WrapperDictionary(benchmark::State& state) {
    const Variant source(Entries());
    for (auto _ : state) {
        // Declared first in the pass and so destroyed last: autoreleased objects are freed within
        // the pass that made them, and that work is timed.
        platform::objc::AutoreleasePool pool;
        // Both directions in one expression. The wrapper is a temporary that is gone by the end of
        // the line, leaving only the framework value.
        const Variant back = CoreFoundation::CFTypeFromVariant(source)->VariantValue();
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(WrapperDictionary)->Unit(benchmark::kMillisecond)->MinTime(2);

// Raw: each value to its Foundation object, into an NSMutableDictionary,
// then each entry back into a case-sensitive framework dictionary.
id RawObject(const Variant& v) {
    // Each branch returns a reference the caller owns, from Detach or from alloc/init, and
    // RawDictionary releases it after the insert. The default branch treats whatever is left as a
    // date, so only the listed kinds and dates may be passed.
    switch (v.Type()) {
        case framework::VariantTypes::String:
            return platform::objc::MakeString(v.StringValue().ToUTF8()).Detach();
        case framework::VariantTypes::Int64:
        case framework::VariantTypes::Integer:
            // Both integer kinds are widened to long long, so one initialiser serves them.
            return Send<id(long long)>(Send<id>(CachedClass<"NSNumber">(), Sel<"alloc">()), Sel<"initWithLongLong:">(),
                                       v.Int64Value());
        case framework::VariantTypes::Double:
            return Send<id(double)>(Send<id>(CachedClass<"NSNumber">(), Sel<"alloc">()), Sel<"initWithDouble:">(),
                                    v.DoubleValue());
        case framework::VariantTypes::Boolean:
            return Send<id(signed char)>(Send<id>(CachedClass<"NSNumber">(), Sel<"alloc">()), Sel<"initWithBool:">(),
                                         v.BooleanValue() ? 1 : 0);
        default: {
            // The source dates are shared by every pass, so the offset is changed on a copy. At
            // offset 0 TotalSeconds is read as GMT, the scale an NSDate interval needs.
            auto copy = framework::Date(*v.DateValue());
            copy.SetGMTOffset(0);
            return Send<id(double)>(Send<id>(CachedClass<"NSDate">(), Sel<"alloc">()),
                                    Sel<"initWithTimeIntervalSinceReferenceDate:">(), copy.TotalSeconds() - kSince1904);
        }
    }
}

Variant RawValue(id object) {
    // Strings and dates are sorted out first, because objCType further down is a message for
    // NSValue and its subclass NSNumber.
    if (Send<signed char(Class)>(object, Sel<"isKindOfClass:">(), CachedClass<"NSString">())) {
        return String(platform::objc::StringToUTF8(object));
    }
    if (Send<signed char(Class)>(object, Sel<"isKindOfClass:">(), CachedClass<"NSDate">())) {
        auto date = New<framework::Date>();
        // The offset goes to 0 while the seconds are set, so they are taken as GMT, and is then
        // put back. This is the reverse of the date branch in RawObject.
        const double offset = date->GMTOffset();
        date->SetGMTOffset(0);
        date->SetTotalSeconds(Send<double>(object, Sel<"timeIntervalSinceReferenceDate">()) + kSince1904);
        date->SetGMTOffset(offset);
        return date;
    }
    const char* type = Send<const char*>(object, Sel<"objCType">());
    // Booleans are told by their exact class before the type letters are tried. None of the
    // letters below marks a boolean, so without this line it would come back as an integer.
    if (object_getClass(object) == CachedClass<"NSBoolNumber">()) return Send<signed char>(object, Sel<"boolValue">()) != 0;
    if (type[0] == 'd' || type[0] == 'f') return Send<double>(object, Sel<"doubleValue">());
    if (type[0] == 'q') return static_cast<int64_t>(Send<long long>(object, Sel<"longLongValue">()));
    // Numbers under other type letters are read as int, so this suits only values that fit one.
    return Send<int>(object, Sel<"intValue">());
}

void RawDictionary(benchmark::State& state) {
    const Ref<framework::Dictionary>& source = Entries();
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        id dict = Send<id(NSUInteger)>(Send<id>(CachedClass<"NSMutableDictionary">(), Sel<"alloc">()),
                                       Sel<"initWithCapacity:">(), NSUInteger{0});
        // Keys and values come as two lists paired by index, which relies on both listing the
        // entries in the same order.
        const auto keys = source->Keys();
        const auto values = source->Values();
        for (size_t i = 0; i < keys.size(); ++i) {
            id key = RawObject(keys[i]);
            id value = RawObject(values[i]);
            Send<void(id, id)>(dict, Sel<"setObject:forKey:">(), value, key);
            // The dictionary has copied the key and retained the value, so the references from
            // RawObject are given up. Without these two releases each pass would leak its keys and
            // values.
            Send<void>(key, Sel<"release">());
            Send<void>(value, Sel<"release">());
        }
        auto back = New<NativeSubclass::DictionaryCaseSensitive>();
        id allKeys = Send<id>(dict, Sel<"allKeys">());
        const NSUInteger n = Send<NSUInteger>(allKeys, Sel<"count">());
        for (NSUInteger i = 0; i < n; ++i) {
            // The key is borrowed from allKeys, which the pool keeps alive until the end of the
            // pass.
            id key = Send<id(NSUInteger)>(allKeys, Sel<"objectAtIndex:">(), i);
            back->Value(RawValue(key), RawValue(Send<id(id)>(dict, Sel<"objectForKey:">(), key)));
        }
        // The dictionary came from alloc, so the pool will not free it. The release must follow
        // the last lookup.
        Send<void>(dict, Sel<"release">());
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(RawDictionary)->Unit(benchmark::kMillisecond)->MinTime(2);

void WrapperStringArray(benchmark::State& state) {
    const auto& strings = Strings();
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        const CoreFoundation::CFArray array(strings);
        benchmark::DoNotOptimize(array.StringValues());
    }
}
BENCHMARK(WrapperStringArray)->Unit(benchmark::kMillisecond)->MinTime(2);

void RawStringArray(benchmark::State& state) {
    const auto& strings = Strings();
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        std::vector<id> objects;
        objects.reserve(strings.size());
        // Detach leaves the vector holding owned references. The array retains each object as
        // well, so the releases after its creation make it the owner.
        for (const auto& s : strings) objects.push_back(platform::objc::MakeString(s.ToUTF8()).Detach());
        id array = Send<id(const id*, NSUInteger)>(Send<id>(CachedClass<"NSArray">(), Sel<"alloc">()),
                                                  Sel<"initWithObjects:count:">(), objects.data(), objects.size());
        for (id o : objects) Send<void>(o, Sel<"release">());
        // Sized, not merely reserved, because getObjects writes straight into this storage. The
        // pointers it writes are borrowed and hold only until the array is released.
        std::vector<id> read(objects.size());
        // The message takes an NSRange, passed here as its two words, location and length. That
        // relies on a calling convention that passes such a struct in two integer registers.
        Send<void(id*, NSUInteger, NSUInteger)>(array, Sel<"getObjects:range:">(), read.data(), NSUInteger{0},
                                                NSUInteger{read.size()});
        std::vector<String> out;
        out.reserve(read.size());
        for (id o : read) out.push_back(String(platform::objc::StringToUTF8(o)));
        Send<void>(array, Sel<"release">());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(RawStringArray)->Unit(benchmark::kMillisecond)->MinTime(2);

void WrapperString(benchmark::State& state) {
    // The text has 30 characters but 32 bytes in UTF-8, since ü and ß take two each, so the
    // conversion is not pure ASCII.
    const String text("a string of some length, Grüße");
    for (auto _ : state) {
        const CoreFoundation::CFString s(text);
        benchmark::DoNotOptimize(s.StringValue());
    }
}
// A fixed count turns off the library's own search for one, so both string benchmarks do exactly a
// million round trips.
BENCHMARK(WrapperString)->Iterations(kStrings);

void RawString(benchmark::State& state) {
    const String text("a string of some length, Grüße");
    for (auto _ : state) {
        const platform::objc::StrongId s = platform::objc::MakeString(text.ToUTF8());
        benchmark::DoNotOptimize(String(platform::objc::StringToUTF8(s.Get())));
    }
}
BENCHMARK(RawString)->Iterations(kStrings);

void UnitsString(benchmark::State& state, const std::u16string& text) {
    for (auto _ : state) {
        // The length is in UTF-16 units, not bytes. The cast works because char16_t and UniChar
        // are both 16 bits wide. The null allocator means the default one.
        const CFStringRef s = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                                           static_cast<CFIndex>(text.size()));
        benchmark::DoNotOptimize(s);
        // Create hands over a reference, so each pass must release its string.
        CFRelease(s);
    }
}
BENCHMARK_CAPTURE(UnitsString, plain, std::u16string(u"a string of some length, Gr\u00FC\u00DFe"))->Iterations(kStrings);
// The leading mark is one unit of its own, which makes 31 units here against 30 in the plain text.
BENCHMARK_CAPTURE(UnitsString, marked, std::u16string(u"\uFEFFa string of some length, Gr\u00FC\u00DFe"))
    ->Iterations(kStrings);

}  // namespace

BENCHMARK_MAIN();
