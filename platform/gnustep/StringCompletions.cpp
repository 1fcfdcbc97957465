// Comparisons and searches of platform strings: GNUstep ignores the width
// option always and the diacritic option without a locale, and has no
// localizedStandardCompare:. The methods below take both options over
// (folding the texts with ICU, then letting GNUstep answer for the folded
// texts without them) and add the standard comparison on an ICU collator.
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <limits>
#include <optional>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/StringFolding.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"
#include "platform/objc/TypeEncoding.h"

namespace platform::gnustep::completions {

namespace {

using objc::AsId;
using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

using Range = objc::RangeValue;

// The location that GNUstep's searches give for no match, the largest signed value held in an
// unsigned type. SearchFolded and ReplaceFolded test for it before they use a location as an
// index.
constexpr NSUInteger kNotFound = static_cast<NSUInteger>(std::numeric_limits<NSInteger>::max());
// The two options taken over here. Each hook tests this mask first, so a call with neither bit set
// goes straight to GNUstep's implementation.
constexpr NSUInteger kFoldBits = kDiacriticInsensitive | kWidthInsensitive;

NSUInteger LengthOf(id string) { return Msg<NSUInteger>(string, Sel<"length">()); }

// Fills a buffer the caller owns, so a search can reuse its capacity. The range must lie inside
// the string, since getCharacters:range: raises otherwise; an empty range sends no message and
// leaves the buffer empty.
void UnitsInto(id string, Range range, std::u16string& units) {
    units.resize(range.length);
    if (range.length > 0) Msg<void, char16_t*, Range>(string, Sel<"getCharacters:range:">(), units.data(), range);
}

std::u16string UnitsOf(id string, Range range) {
    std::u16string units;
    UnitsInto(string, range, units);
    return units;
}

// A platform string made here and released when it goes.
class OwnedString {
public:
    // alloc and init give this object one reference, which the destructor gives back. The folded
    // units must arrive unshortened: SearchFolded uses positions in this string as indices into
    // its from and to tables. That is why a leading U+FEFF has to survive, which the hooks of
    // StringCharacters see to; kCompletions runs them earlier.
    explicit OwnedString(const std::u16string& units)
        : string_(Msg<id, const char16_t*, NSUInteger>(Msg<id>(AsId(CachedClass<"NSString">()), Sel<"alloc">()),
                                                       Sel<"initWithCharacters:length:">(),
                                                       units.empty() ? u"" : units.data(), units.size())) {}
    ~OwnedString() {
        if (string_ != nullptr) Msg<void>(string_, Sel<"release">());
    }
    // A copy would hold the same reference and release it a second time.
    OwnedString(const OwnedString&) = delete;
    OwnedString& operator=(const OwnedString&) = delete;
    id Get() const { return string_; }

private:
    id string_;
};

// Tells whether the range can be read from the string. The length is compared with what is left
// after the location, because location + length could wrap. For a text of 5 units, {3, 2} passes
// (2 <= 2) and {3, 3} fails; {6, 0} fails at the first test, before the subtraction could go below
// zero.
bool InsideText(id string, Range range) {
    const NSUInteger length = LengthOf(string);
    return range.location <= length && range.length <= length - range.location;
}

// --- Comparison ---

// The receiver's range and the other string folded, then compared by the
// platform without the folding options; the original answers when nothing
// is to fold.
template <bool WithLocale>
NSInteger CompareFolded(IMP original, id self, SEL cmd, id other, NSUInteger options, Range range, id locale) {
    // Captures by reference, so a call made after the folding bits are cleared below passes the
    // reduced options.
    auto plain = [&] {
        if constexpr (WithLocale) {
            return CallImp<NSInteger, id, NSUInteger, Range, id>(original, self, cmd, other, options, range, locale);
        } else {
            return CallImp<NSInteger, id, NSUInteger, Range>(original, self, cmd, other, options, range);
        }
    };
    // A nil argument or a range outside the text also goes to GNUstep unchanged, so it decides how
    // to answer or raise.
    if ((options & kFoldBits) == 0 || other == nullptr || !InsideText(self, range)) return plain();
    const bool diacritics = (options & kDiacriticInsensitive) != 0;
    const bool width = (options & kWidthInsensitive) != 0;
    FoldedText left;
    FoldedText right;
    bool changed = false;
    try {
        const std::u16string mine = UnitsOf(self, range);
        // The range applies to the receiver only; the other string is taken whole.
        const std::u16string theirs = UnitsOf(other, Range{0, LengthOf(other)});
        const bool leftChanged = FoldText(mine.data(), mine.size(), diacritics, width, left);
        const bool rightChanged = FoldText(theirs.data(), theirs.size(), diacritics, width, right);
        changed = leftChanged || rightChanged;
        // A side that folding left alone is compared with its own units, so both sides are
        // complete once either has changed.
        if (!leftChanged) left.units = mine;
        if (!rightChanged) right.units = theirs;
    } catch (const std::exception&) {
        changed = false;  // out of memory: GNUstep answers as it can
    }
    // Cleared before both ways out: plain() sees the change through its capture, and the messages
    // below reach these hooks again, where the missing bits send them straight to GNUstep instead
    // of folding without end.
    options &= ~kFoldBits;
    if (!changed) return plain();
    const OwnedString a(left.units);
    const OwnedString b(right.units);
    // The receiver's part was cut out before folding, so the comparison starts at 0 and covers the
    // folded length, which may differ from range.length.
    const Range all{0, left.units.size()};
    if constexpr (WithLocale) {
        return Msg<NSInteger, id, NSUInteger, Range, id>(a.Get(), Sel<"compare:options:range:locale:">(), b.Get(),
                                                          options, all, locale);
    } else {
        return Msg<NSInteger, id, NSUInteger, Range>(a.Get(), Sel<"compare:options:range:">(), b.Get(), options,
                                                      all);
    }
}

// The null locale only fills the parameter; without WithLocale it is not read.
NSInteger Compare3(IMP original, id self, SEL cmd, id other, NSUInteger options, Range range) {
    return CompareFolded<false>(original, self, cmd, other, options, range, nullptr);
}
NSInteger Compare4(IMP original, id self, SEL cmd, id other, NSUInteger options, Range range, id locale) {
    return CompareFolded<true>(original, self, cmd, other, options, range, locale);
}

// --- Search ---

template <bool WithLocale>
Range SearchFolded(IMP original, id self, SEL cmd, id needle, NSUInteger options, Range range, id locale) {
    // Takes the options as an argument, since it is called both with the caller's options and with
    // the folding bits removed.
    auto plain = [&](NSUInteger opts) {
        if constexpr (WithLocale) {
            return CallImp<Range, id, NSUInteger, Range, id>(original, self, cmd, needle, opts, range, locale);
        } else {
            return CallImp<Range, id, NSUInteger, Range>(original, self, cmd, needle, opts, range);
        }
    };
    if ((options & kFoldBits) == 0 || needle == nullptr || !InsideText(self, range)) return plain(options);
    const bool diacritics = (options & kDiacriticInsensitive) != 0;
    const bool width = (options & kWidthInsensitive) != 0;
    // Kept per thread: a long text would otherwise take fresh pages at each
    // search. (The searches below re-enter without folding options, which
    // never touch these.)
    thread_local FoldedText text;
    thread_local FoldedText pattern;
    thread_local std::u16string mine;
    bool textChanged = false;
    bool patternChanged = false;
    try {
        // Only the searched part is read, so positions in the folded text count from
        // range.location and not from the start of the receiver.
        UnitsInto(self, range, mine);
        const std::u16string theirs = UnitsOf(needle, Range{0, LengthOf(needle)});
        textChanged = FoldText(mine.data(), mine.size(), diacritics, width, text);
        patternChanged = FoldText(theirs.data(), theirs.size(), diacritics, width, pattern);
        // Only the pattern changed, so the text stands for itself and needs an identity map: unit
        // i comes from i up to i + 1. With it the mapping at the end works the same whether or not
        // the text was folded.
        if (!textChanged && patternChanged) {
            text.units = mine;
            for (uint32_t i = 0; i < mine.size(); ++i) {
                text.from.push_back(i);
                text.to.push_back(i + 1);
            }
        }
        if (textChanged && !patternChanged) pattern.units = theirs;
    } catch (const std::exception&) {
        textChanged = patternChanged = false;
    }
    options &= ~kFoldBits;
    if (!textChanged && !patternChanged) return plain(options);
    // A pattern with no units left after folding matches nothing; it is answered here and not
    // passed on to GNUstep.
    if (pattern.units.empty()) return Range{kNotFound, 0};
    const OwnedString a(text.units);
    const OwnedString b(pattern.units);
    const Range all{0, text.units.size()};
    Range found;
    if constexpr (WithLocale) {
        found = Msg<Range, id, NSUInteger, Range, id>(a.Get(), Sel<"rangeOfString:options:range:locale:">(), b.Get(),
                                                      options, all, locale);
    } else {
        found = Msg<Range, id, NSUInteger, Range>(a.Get(), Sel<"rangeOfString:options:range:">(), b.Get(), options,
                                                  all);
    }
    // Checked before the tables are read: a length of 0 would make the index of the last unit
    // wrap, and a range past the folded text would read beyond the tables.
    if (found.location == kNotFound || found.length == 0 || found.location + found.length > text.units.size()) {
        return Range{kNotFound, 0};
    }
    // Maps the match back to the receiver through the source start of its first folded unit and
    // the source end of its last. If folded unit 2 came from source units 2 and 3, from[2] is 2
    // and to[2] is 4, so a match {2, 1} in a range starting at 10 is answered as {12, 2}.
    const NSUInteger start = text.from[found.location];
    const NSUInteger end = text.to[found.location + found.length - 1];
    return Range{range.location + start, end - start};
}

Range Search3(IMP original, id self, SEL cmd, id needle, NSUInteger options, Range range) {
    return SearchFolded<false>(original, self, cmd, needle, options, range, nullptr);
}
Range Search4(IMP original, id self, SEL cmd, id needle, NSUInteger options, Range range, id locale) {
    return SearchFolded<true>(original, self, cmd, needle, options, range, locale);
}

// --- Replacement ---

constexpr NSUInteger kBackwards = 4;
constexpr NSUInteger kAnchored = 8;

// Each occurrence that the folded search finds, replaced in place, from the
// front (or, backwards, from the end); anchored, only the one at the edge.
NSUInteger ReplaceFolded(IMP original, id self, SEL cmd, id target, id replacement, NSUInteger options, Range range) {
    // Without a folding option GNUstep's own replacement runs; nil arguments and ranges outside
    // the text are left to it too.
    if ((options & kFoldBits) == 0 || target == nullptr || replacement == nullptr || !InsideText(self, range)) {
        return CallImp<NSUInteger, id, id, NSUInteger, Range>(original, self, cmd, target, replacement, options, range);
    }
    const NSUInteger added = LengthOf(replacement);
    NSUInteger start = range.location;
    NSUInteger end = range.location + range.length;
    NSUInteger count = 0;
    // The window from start to end is what remains to be searched, in the receiver's current
    // units. It leaves out text already put in, so a replacement that contains the target is not
    // replaced again.
    while (start <= end) {
        // The options keep their folding bits, so this message reaches Search3, whose answer is
        // already in the receiver's own units and can be replaced directly.
        const Range found = Msg<Range, id, NSUInteger, Range>(self, Sel<"rangeOfString:options:range:">(), target,
                                                              options, Range{start, end - start});
        if (found.location == kNotFound || found.length == 0) break;
        Msg<void, Range, id>(self, Sel<"replaceCharactersInRange:withString:">(), found, replacement);
        ++count;
        if ((options & kAnchored) != 0) break;
        if ((options & kBackwards) != 0) {
            // Going backwards, what lies before the match has not moved, so only the end is drawn
            // in.
            end = found.location;
        } else {
            // Skips the inserted text and shifts the end by the change in length. With a window of
            // 0 to 10, a match {2, 3} and a replacement of 5 units, the window becomes 7 to 12.
            start = found.location + added;
            end = end - found.length + added;
        }
    }
    return count;
}

id ReplacingFolded(IMP original, id self, SEL cmd, id target, id replacement, NSUInteger options, Range range) {
    if ((options & kFoldBits) == 0 || target == nullptr || replacement == nullptr || !InsideText(self, range)) {
        return CallImp<id, id, id, NSUInteger, Range>(original, self, cmd, target, replacement, options, range);
    }
    // The receiver stays as it is: the copy is edited by ReplaceFolded, reached through the
    // message below, and the count it returns is dropped. The autorelease balances the reference
    // that mutableCopy gives.
    const id copy = Msg<id>(self, Sel<"mutableCopy">());
    Msg<NSUInteger, id, id, NSUInteger, Range>(copy, Sel<"replaceOccurrencesOfString:withString:options:range:">(),
                                               target, replacement, options, range);
    return Msg<id>(copy, Sel<"autorelease">());
}

// --- localizedStandardCompare: ---

// The collator of the current locale with numbers ordered by value; case
// and width count only after everything else, and only identical texts
// compare equal. ICU's collators may be shared for comparing.
const UCollator* StandardCollator() {
    // Opened on the first comparison and kept for the life of the process, so the default locale
    // is read once. The static's initialisation lets one thread build it while others wait.
    static const UCollator* const collator = [] {
        UErrorCode error = U_ZERO_ERROR;
        UCollator* c = ucol_open(uloc_getDefault(), &error);
        if (U_FAILURE(error)) {
            // ICU functions return at once when handed a failing code, so it is reset before the
            // second attempt.
            error = U_ZERO_ERROR;
            c = ucol_open("", &error);
        }
        // LocalizedStandardCompare answers a null collator with a plain comparison of units.
        if (c == nullptr) return static_cast<UCollator*>(nullptr);
        error = U_ZERO_ERROR;
        // Digits are compared as numbers, so "file2" sorts before "file10".
        ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &error);
        ucol_setAttribute(c, UCOL_STRENGTH, UCOL_IDENTICAL, &error);
        return c;
    }();
    return collator;
}

[[noreturn]] void RaiseInvalidArgument(const char* reason) { RaisePlatform("NSInvalidArgumentException", reason); }

// The characters of a string, on the stack when short.
class Units {
public:
    // The buffer is sized before Data() is used: up to 128 units go into the inline array, 129 or
    // more into the heap string.
    explicit Units(id string) : length_(LengthOf(string)) {
        if (length_ > kInline) heap_.resize(length_);
        if (length_ > 0) Msg<void, char16_t*, Range>(string, Sel<"getCharacters:range:">(), Data(), Range{0, length_});
    }
    char16_t* Data() { return length_ > kInline ? heap_.data() : inline_; }
    int32_t Length() const { return static_cast<int32_t>(length_); }

private:
    static constexpr NSUInteger kInline = 128;
    // Declared first because the constructor and Data() choose the buffer by it.
    NSUInteger length_;
    char16_t inline_[kInline];
    std::u16string heap_;
};

NSInteger LocalizedStandardCompare(id self, SEL, id other) {
    if (other == nullptr) RaiseInvalidArgument("compare with nil");
    const UCollator* collator = StandardCollator();
    // Optionals let the texts be built inside the try block and still be alive for the comparison
    // after it.
    std::optional<Units> left;
    std::optional<Units> right;
    try {
        left.emplace(self);
        right.emplace(other);
    } catch (const std::exception&) {
        // This method is installed without the callback guard, so a C++ exception from allocating
        // the buffers is turned into a platform exception here.
        RaiseInvalidArgument("The texts are too long to compare.");
    }
    Units& a = *left;
    Units& b = *right;
    // The last argument asks for code unit order, not code point order.
    if (collator == nullptr) return u_strCompare(reinterpret_cast<const UChar*>(a.Data()), a.Length(),
                                                  reinterpret_cast<const UChar*>(b.Data()), b.Length(), false);
    switch (ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.Data()), a.Length(),
                         reinterpret_cast<const UChar*>(b.Data()), b.Length())) {
        case UCOL_LESS:
            return -1;
        case UCOL_GREATER:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

void StringComparisons() {
    Class string = CachedClass<"NSString">();
    MethodHooks<&Compare3>::Install(string, Sel<"compare:options:range:">(), false);
    MethodHooks<&Compare4>::Install(string, Sel<"compare:options:range:locale:">(), false);
    // ReplaceFolded depends on this hook as well: it sends this selector with the folding bits
    // set.
    MethodHooks<&Search3>::Install(string, Sel<"rangeOfString:options:range:">(), false);
    MethodHooks<&Search4>::Install(string, Sel<"rangeOfString:options:range:locale:">(), false);
    // GNUstep's replacements search without sending the search message.
    MethodHooks<&ReplaceFolded>::Install(string, Sel<"replaceOccurrencesOfString:withString:options:range:">(), false);
    // Works through the hook above, since the mutable copy it makes is sent that selector.
    MethodHooks<&ReplacingFolded>::Install(
        string, Sel<"stringByReplacingOccurrencesOfString:withString:options:range:">(), false);
    // Added, not replaced: should GNUstep answer it one day, its answer
    // stands. Not behind the callback guard: a nil argument raises the
    // platform's exception, as the other comparisons do.
    class_addMethod(string, Sel<"localizedStandardCompare:">(), objc::Imp<&LocalizedStandardCompare>(),
                    objc::MethodTypes<decltype(&LocalizedStandardCompare)>().c_str());
}

}  // namespace platform::gnustep::completions
