// Text lists and paragraph styles as the text system's callers expect
// them. GNUstep's markerForItemNumber: knows only a few formats, and those
// wrongly ("b" for item 1 of lower-alpha); itemNumberInTextList:atIndex:
// answers the list's place among the paragraph's lists instead of the item
// number; and paragraph styles that differ only in their lists, blocks or
// writing direction compare equal, so an attributed string, which shares
// equal attribute dictionaries, silently keeps the earlier style.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gnustep/DictionaryHash.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/TextSystemSupport.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

using platform::gnustep::Msg;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using text::Range;

std::string Roman(int64_t n, bool upper) {
    static constexpr struct {
        int value;
        const char* lower;
        const char* upper;
    } kNumerals[] = {{1000, "m", "M"}, {900, "cm", "CM"}, {500, "d", "D"}, {400, "cd", "CD"}, {100, "c", "C"},
                     {90, "xc", "XC"},  {50, "l", "L"},    {40, "xl", "XL"}, {10, "x", "X"},   {9, "ix", "IX"},
                     {5, "v", "V"},     {4, "iv", "IV"},   {1, "i", "I"}};
    std::string out;
    for (const auto& numeral : kNumerals) {
        for (; n >= numeral.value; n -= numeral.value) out += upper ? numeral.upper : numeral.lower;
    }
    return out;
}

// a..z, then aa, ab...: a numbering without a zero digit.
std::string Alphabetic(int64_t n, bool upper) {
    std::string out;
    for (; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>((upper ? 'A' : 'a') + (n - 1) % 26));
    return out;
}

std::string InBase(int64_t n, int base, bool upper) {
    if (n == 0) return "0";
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const bool negative = n < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string out;
    for (; magnitude > 0; magnitude /= static_cast<uint64_t>(base)) {
        out.insert(out.begin(), digits[magnitude % static_cast<uint64_t>(base)]);
    }
    return negative ? "-" + out : out;
}

}  // namespace

namespace text {

std::string ListMarker(std::string_view format, int64_t item) {
    const size_t open = format.find('{');
    const size_t close = open == std::string_view::npos ? open : format.find('}', open);
    if (close == std::string_view::npos) return std::string(format);
    const std::string_view keyword = format.substr(open + 1, close - open - 1);
    static constexpr struct {
        std::string_view keyword;
        const char* bullet;
    } kBullets[] = {{"box", "\u25AB"},    {"check", "\u2713"}, {"circle", "\u25E6"}, {"diamond", "\u25C6"},
                    {"disc", "\u2022"},   {"hyphen", "\u2043"}, {"square", "\u25AA"}};
    std::string marker;
    bool known = true;
    const bool roman = keyword == "lower-roman" || keyword == "upper-roman";
    const bool alpha = keyword == "lower-alpha" || keyword == "upper-alpha" || keyword == "lower-latin" ||
                       keyword == "upper-latin";
    const bool upper = keyword.starts_with("upper");
    if (keyword == "decimal") {
        marker = InBase(item, 10, false);
    } else if (keyword == "octal") {
        marker = InBase(item, 8, false);
    } else if (keyword == "lower-hexadecimal" || keyword == "upper-hexadecimal") {
        marker = InBase(item, 16, upper);
    } else if (roman) {
        // Roman numerals stop at 3999 and have no zero: decimal beyond.
        marker = item >= 1 && item <= 3999 ? Roman(item, upper) : InBase(item, 10, false);
    } else if (alpha) {
        marker = item >= 1 ? Alphabetic(item, upper) : InBase(item, 10, false);
    } else {
        known = false;
        for (const auto& bullet : kBullets) {
            if (keyword == bullet.keyword) {
                marker = bullet.bullet;
                known = true;
            }
        }
    }
    if (!known) return std::string(format);
    return std::string(format.substr(0, open)) + marker + std::string(format.substr(close + 1));
}

}  // namespace text

namespace {

id MarkerForItemNumber(id self, SEL, int item) {
    const id format = Msg<id>(self, Sel<"markerFormat">());
    const char* utf8 = format == nullptr ? "" : Msg<const char*>(format, Sel<"UTF8String">());
    const std::string marker = text::ListMarker(utf8 == nullptr ? "" : utf8, item);
    return Msg<id, const char*>(objc::AsId(objc::CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(),
                                marker.c_str());
}

IMP originalItemNumber = nullptr;

// The lists of the paragraph style at a character index (nil for none).
id ListsAt(id string, NSUInteger index) {
    const id style = Msg<id, id, NSUInteger, Range*>(string, Sel<"attribute:atIndex:effectiveRange:">(),
                                                     text::ParagraphStyleKey(), index, nullptr);
    return style == nullptr ? nullptr : Msg<id>(style, Sel<"textLists">());
}

// The list's item number at the index: its starting number plus the earlier
// items of the list in the run of adjacent paragraphs that hold it. A
// paragraph of a nested list answers the outer list's item it sits under.
NSInteger ItemNumberInTextList(id self, SEL cmd, id list, NSUInteger index) {
    const NSUInteger length = Msg<NSUInteger>(self, Sel<"length">());
    if (list == nullptr || index >= length) {
        return CallImp<NSInteger, id, NSUInteger>(originalItemNumber, self, cmd, list, index);
    }
    auto place = [&](NSUInteger at) -> NSUInteger {
        const id lists = ListsAt(self, at);
        return lists == nullptr ? text::kNotFound : Msg<NSUInteger, id>(lists, Sel<"indexOfObject:">(), list);
    };
    auto isItem = [&](NSUInteger at) {
        const id lists = ListsAt(self, at);
        return lists != nullptr && Msg<NSUInteger>(lists, Sel<"count">()) == place(at) + 1;
    };
    if (place(index) == text::kNotFound) return static_cast<NSInteger>(text::kNotFound);
    const id characters = Msg<id>(self, Sel<"string">());
    Range paragraph = text::ParagraphRange(characters, index);
    const bool ownItem = isItem(index);
    NSInteger earlier = 0;
    while (paragraph.location > 0) {
        paragraph = text::ParagraphRange(characters, paragraph.location - 1);
        if (place(paragraph.location) == text::kNotFound) break;
        if (isItem(paragraph.location)) ++earlier;
    }
    const NSInteger start = Msg<NSInteger>(list, Sel<"startingItemNumber">());
    return start + (ownItem || earlier == 0 ? earlier : earlier - 1);
}

bool SameObjects(id a, id b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return Msg<BOOL, id>(a, Sel<"isEqual:">(), b) != NO;
}

BOOL ParagraphStyleIsEqual(IMP original, id self, SEL cmd, id other) {
    if (CallImp<BOOL, id>(original, self, cmd, other) == NO) return NO;
    if (self == other) return YES;
    return SameObjects(Msg<id>(self, Sel<"textLists">()), Msg<id>(other, Sel<"textLists">())) &&
                   SameObjects(Msg<id>(self, Sel<"textBlocks">()), Msg<id>(other, Sel<"textBlocks">())) &&
                   Msg<NSInteger>(self, Sel<"baseWritingDirection">()) ==
                       Msg<NSInteger>(other, Sel<"baseWritingDirection">())
               ? YES
               : NO;
}

// A hash of values that the equality compares (alignment, indents, spacing,
// line height; zero and minus zero alike, as they compare). GNUstep's is a
// constant, and attributed strings, which unique their attribute
// dictionaries by their hashes, compared each new paragraph format with
// every earlier one: a document of 60,000 indents took minutes.
NSUInteger ParagraphStyleHash(id self, SEL) {
    NSUInteger hash = static_cast<NSUInteger>(Msg<NSInteger>(self, Sel<"alignment">()));
    for (const double value : {Msg<double>(self, Sel<"firstLineHeadIndent">()), Msg<double>(self, Sel<"headIndent">()),
                               Msg<double>(self, Sel<"tailIndent">()), Msg<double>(self, Sel<"paragraphSpacing">()),
                               Msg<double>(self, Sel<"paragraphSpacingBefore">()),
                               Msg<double>(self, Sel<"lineHeightMultiple">()), Msg<double>(self, Sel<"lineSpacing">())}) {
        hash = hash * 1000003u + std::hash<double>()(value == 0 ? 0.0 : value);
    }
    return hash;
}

}  // namespace

void TextListsAndParagraphStyles() {
    using namespace platform::objc;
    Class list = CachedClass<"NSTextList">();
    Class style = CachedClass<"NSParagraphStyle">();
    Class attributed = CachedClass<"NSAttributedString">();
    if (list == nullptr || style == nullptr || attributed == nullptr ||
        !FirstToComplete(list, "hostbindTextListsCompleted")) {
        return;
    }
    ReplaceUnguarded<&MarkerForItemNumber>(list, Sel<"markerForItemNumber:">());
    originalItemNumber = ReplaceUnguarded<&ItemNumberInTextList>(attributed, Sel<"itemNumberInTextList:atIndex:">());
    MethodHooks<&ParagraphStyleIsEqual>::Install(style, Sel<"isEqual:">(), false);
    // Every class below NSParagraphStyle, whether it defines hash or
    // inherits it (GCC's runtime keeps an inherited implementation in the
    // dispatch table of a subclass already messaged).
    int count = objc_getClassList(nullptr, 0);
    const auto classes = std::make_unique<Class[]>(static_cast<size_t>(count));
    count = objc_getClassList(classes.get(), count);
    for (int i = 0; i < count; ++i) {
        for (Class c = classes[static_cast<size_t>(i)]; c != nullptr; c = class_getSuperclass(c)) {
            if (c != style) continue;
            ReplaceUnguarded<&ParagraphStyleHash>(classes[static_cast<size_t>(i)], Sel<"hash">());
            break;
        }
    }
    // Attribute values whose hashes follow their equality (measured:
    // GNUstep's colours hash their class and components, fonts their name
    // and matrix) take part in attribute dictionaries' hashes.
    HashDictionaryValuesOf(style);
    HashDictionaryValuesOf(CachedClass<"NSColor">());
    HashDictionaryValuesOf(CachedClass<"NSFont">());
}

}  // namespace platform::gnustep::gui::completions
