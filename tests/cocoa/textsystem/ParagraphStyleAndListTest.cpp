// Paragraph styles, text lists and attachments against GNUstep: values set
// and read back raw and wrapped, list markers and item numbers, and the
// references the wrappers hold.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "bridge/ObjectFactory.h"
#include "cocoa/system/NSFileWrapper.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/textsystem/NSParagraphStyle.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "tests/cocoa/WrapperChecks.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSAttributedString;
using Cocoa::NSFileWrapper;
using Cocoa::NSMutableParagraphStyle;
using Cocoa::NSParagraphStyle;
using Cocoa::NSRange;
using Cocoa::NSTextAttachment;
using Cocoa::NSTextList;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;

// Builds paragraph styles, lists, attributed strings and attachments partly through wrappers and
// partly through raw messages, then checks that both views agree. The fixture sets up the font
// backend before each test. Each test opens an autorelease pool first, since the raw styles and
// many platform results are autoreleased and have to live until the checks are done. Styles carry
// the lists, attributed strings carry the styles by character range, and item numbers are read
// back from that arrangement.
class ParagraphStyleAndListTest : public ::testing::Test {
protected:
    void SetUp() override { platform::gnustep::gui::EnsureFontBackend(); }
};

::id StyleListNewStyle(std::initializer_list<::id> lists) {
    // The new style starts with one owned reference, which the final autorelease hands to the
    // current pool. A caller therefore needs a pool in place and must not release the result. An
    // empty argument list still sets an array, one with no lists in it.
    const ::id style = Send<::id>(Send<::id>(CachedClass<"NSMutableParagraphStyle">(), "alloc"), "init");
    const ::id array = Send<::id>(CachedClass<"NSMutableArray">(), "array");
    for (::id list : lists) Send<void(::id)>(array, "addObject:", list);
    Send<void(::id)>(style, "setTextLists:", array);
    return Send<::id>(style, "autorelease");
}

TEST_F(ParagraphStyleAndListTest, DefaultStyleAndLineBreakMode) {
    // Declared first so that it is destroyed last, after the wrappers below have let go of their
    // objects.
    const platform::objc::AutoreleasePool pool;
    const Ref<NSParagraphStyle> first = NSParagraphStyle::Default();
    const Ref<NSParagraphStyle> second = NSParagraphStyle::Default();
    ASSERT_FALSE(first.IsNil());
    // Each call makes a wrapper of its own around the one shared platform style, so the Refs
    // differ while the ids are the same.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(first->id(), Send<::id>(CachedClass<"NSParagraphStyle">(), "defaultParagraphStyle"));
    EXPECT_EQ(first->LineBreakMode(), static_cast<int64_t>(Send<NSUInteger>(first->id(), "lineBreakMode")));

    // The factory makes the mutable wrapper for a mutable style.
    const ::id raw = StyleListNewStyle({});
    const auto made = Cocoa::NSObjectFromNSPtr(raw, false, false).ObjectValue<NSMutableParagraphStyle>();
    ASSERT_FALSE(made.IsNil());
    for (int64_t mode : {0, 2, 5}) {
        // With an argument the method sets, without one it reads. The raw read below makes sure
        // the value reached the platform object and was not merely remembered by the wrapper.
        made->LineBreakMode(mode);
        EXPECT_EQ(made->LineBreakMode(), mode);
        EXPECT_EQ(Send<NSUInteger>(raw, "lineBreakMode"), static_cast<NSUInteger>(mode));
    }
    EXPECT_FALSE(made->NoLongerMutable);
    wrapperchecks::ExpectNilObject([] { Ref<NSParagraphStyle>()->LineBreakMode(); }, "");
}

TEST_F(ParagraphStyleAndListTest, ListPropertiesReadBack) {
    const platform::objc::AutoreleasePool pool;
    for (uint32_t options : {0u, 1u}) {
        const Ref<NSTextList> list = New<NSTextList>(String("{decimal}."), options);
        EXPECT_EQ(list->ListOptions(), options);
        EXPECT_EQ(list->MarkerFormat(), "{decimal}.");
    }
    const Ref<NSTextList> list = New<NSTextList>(String("{disc}"), 0);
    list->StartingItemNumber(5);
    EXPECT_EQ(list->StartingItemNumber(), 5);
    EXPECT_EQ(Send<NSInteger>(list->id(), "startingItemNumber"), 5);
    wrapperchecks::ExpectSoleReference(New<NSTextList>(String("{box}"), 0), "new list");
}

TEST_F(ParagraphStyleAndListTest, MarkersOfEachFormat) {
    const platform::objc::AutoreleasePool pool;
    // The items are picked for their edges: 4 needs a subtractive roman numeral, 26 and 27
    // straddle the step from one letter to two, 1994 exercises several digits, and 0 has neither a
    // roman nor an alphabetic form and falls back to a decimal "0".
    static constexpr int64_t kItems[] = {1, 4, 26, 27, 1994, 0};
    // Letters count without a zero digit: 1994 = 2 * 676 + 24 * 26 + 18, which reads b, x, r. In
    // octal it is 3 * 512 + 7 * 64 + 1 * 8 + 2, so 3712, and in hexadecimal 7 * 256 + 12 * 16 +
    // 10, so 7ca. Text around the braces is kept, bullets ignore the number, and an unknown name
    // or a format without braces comes back unchanged.
    const struct {
        const char* format;
        const char* markers[6];
    } cases[] = {
        {"{decimal}.", {"1.", "4.", "26.", "27.", "1994.", "0."}},
        {"({lower-roman})", {"(i)", "(iv)", "(xxvi)", "(xxvii)", "(mcmxciv)", "(0)"}},
        {"{upper-roman}", {"I", "IV", "XXVI", "XXVII", "MCMXCIV", "0"}},
        {"{lower-alpha})", {"a)", "d)", "z)", "aa)", "bxr)", "0)"}},
        {"{upper-latin}", {"A", "D", "Z", "AA", "BXR", "0"}},
        {"{octal}", {"1", "4", "32", "33", "3712", "0"}},
        {"{lower-hexadecimal}", {"1", "4", "1a", "1b", "7ca", "0"}},
        {"{upper-hexadecimal}:", {"1:", "4:", "1A:", "1B:", "7CA:", "0:"}},
        {"[{disc}]", {"[\u2022]", "[\u2022]", "[\u2022]", "[\u2022]", "[\u2022]", "[\u2022]"}},
        {"{hyphen}", {"\u2043", "\u2043", "\u2043", "\u2043", "\u2043", "\u2043"}},
        {"{unknown}", {"{unknown}", "{unknown}", "{unknown}", "{unknown}", "{unknown}", "{unknown}"}},
        {"plain", {"plain", "plain", "plain", "plain", "plain", "plain"}},
    };
    for (const auto& c : cases) {
        const Ref<NSTextList> list = New<NSTextList>(String(c.format), 0);
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(c.format) + " item " + std::to_string(kItems[i]));
            EXPECT_EQ(list->Marker(kItems[i]), c.markers[i]);
        }
    }
    // Past 3999 roman numerals give way to decimals.
    EXPECT_EQ(New<NSTextList>(String("{upper-roman}"), 0)->Marker(4000), "4000");
}

TEST_F(ParagraphStyleAndListTest, ItemNumbersCountEarlierItemsOfTheRun) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSTextList> outer = New<NSTextList>(String("{decimal}"), 0);
    const Ref<NSTextList> inner = New<NSTextList>(String("{lower-alpha}"), 0);
    // The outer list counts from 3, while the inner one keeps its default and starts at 1. The
    // different starts show which list a result was counted in.
    outer->StartingItemNumber(3);
    // Paragraphs: a, b of the outer list; c, d nested; e of the outer list;
    // f outside any list.
    const ::id text = Send<::id(::id)>(Send<::id>(CachedClass<"NSMutableAttributedString">(), "alloc"),
                                       "initWithString:", wrapperchecks::PlatformString("a\nb\nc\nd\ne\nf"));
    const ::id key = wrapperchecks::PlatformString("NSParagraphStyle");
    const ::id outerStyle = StyleListNewStyle({outer->id()});
    // A nested paragraph names both lists, the outer one first, so it still belongs to the outer
    // list.
    const ::id nestedStyle = StyleListNewStyle({outer->id(), inner->id()});
    // Each letter and its newline take two units: a and b fill 0 to 3, c and d fill 4 to 7, e
    // fills 8 and 9, and f at 10 gets no style.
    Send<void(::id, ::id, NSRange)>(text, "addAttribute:value:range:", key, outerStyle, NSRange{0, 4});
    Send<void(::id, ::id, NSRange)>(text, "addAttribute:value:range:", key, nestedStyle, NSRange{4, 4});
    Send<void(::id, ::id, NSRange)>(text, "addAttribute:value:range:", key, outerStyle, NSRange{8, 2});
    // Passing true gives the wrapper the reference that alloc returned, so this test does not
    // release the text itself.
    const Ref<NSAttributedString> s = New<NSAttributedString>(text, true);
    // Items a and b are 3 and 4. The nested c and d stay within outer item 4 while they count 1
    // and 2 in the inner list, and e then continues with 5, so nested paragraphs do not advance
    // the outer count. A -1 marks a paragraph outside the list in question.
    const struct {
        uint32_t index;
        int64_t outerItem;
        int64_t innerItem;
    } cases[] = {{0, 3, -1}, {2, 4, -1}, {4, 4, 1}, {6, 4, 2}, {8, 5, -1}, {10, -1, -1}};
    // The largest signed 64-bit value is what the lookup returns when the paragraph is not in the
    // list.
    constexpr int64_t kNotFound = 0x7fffffffffffffffLL;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(s->ListIndex(outer, c.index), c.outerItem < 0 ? kNotFound : c.outerItem);
        EXPECT_EQ(s->ListIndex(inner, c.index), c.innerItem < 0 ? kNotFound : c.innerItem);
    }
}

TEST_F(ParagraphStyleAndListTest, StylesDifferingInListsStayApart) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSTextList> list = New<NSTextList>(String("{disc}"), 0);
    const ::id plain = StyleListNewStyle({});
    const ::id listed = StyleListNewStyle({list->id()});
    EXPECT_FALSE(Send<BOOL(::id)>(plain, "isEqual:", listed));
    // The two styles are separate objects around the same list, so equality has to look at the
    // contents and not at the style's address.
    EXPECT_TRUE(Send<BOOL(::id)>(listed, "isEqual:", StyleListNewStyle({list->id()})));
    const ::id rtl = StyleListNewStyle({});
    Send<void(NSInteger)>(rtl, "setBaseWritingDirection:", 2);
    EXPECT_FALSE(Send<BOOL(::id)>(plain, "isEqual:", rtl));

    // Two paragraphs, the second a list item, keep their own styles.
    const ::id text = Send<::id(::id)>(Send<::id>(CachedClass<"NSMutableAttributedString">(), "alloc"),
                                       "initWithString:", wrapperchecks::PlatformString("a\nb"));
    const ::id key = wrapperchecks::PlatformString("NSParagraphStyle");
    Send<void(::id, ::id, NSRange)>(text, "addAttribute:value:range:", key, plain, NSRange{0, 2});
    Send<void(::id, ::id, NSRange)>(text, "addAttribute:value:range:", key, listed, NSRange{2, 1});
    // Index 2 is the "b" after "a" and its newline. The effective range is an optional output, so
    // a null pointer is allowed.
    const ::id second = Send<::id(::id, NSUInteger, NSRange*)>(text, "attribute:atIndex:effectiveRange:", key, 2, nullptr);
    // Had the two styles been taken for one, the second paragraph would report the plain style's
    // count of 0.
    EXPECT_EQ(Send<NSUInteger>(Send<::id>(second, "textLists"), "count"), 1u);
    // No wrapper took over this text, so the reference from alloc is given back by hand.
    Send<void>(text, "release");
}

// Paragraph styles hash as they compare (the platform's equality is the
// oracle), and attribute dictionaries hash their paragraph styles, colours
// and fonts: attributed strings unique their attribute dictionaries by
// their hashes, and a document of thousands of indents or colours, all of
// one hash, took minutes.
TEST_F(ParagraphStyleAndListTest, ParagraphStylesColoursAndFontsTakePartInHashes) {
    const platform::objc::AutoreleasePool pool;
    const auto style = [](double indent, NSInteger alignment) {
        const ::id made = StyleListNewStyle({});
        Send<void(double)>(made, "setHeadIndent:", indent);
        Send<void(NSInteger)>(made, "setAlignment:", alignment);
        return made;
    };
    const auto color = [](double red) {
        return Send<::id(double, double, double, double)>(CachedClass<"NSColor">(),
                                                          "colorWithCalibratedRed:green:blue:alpha:", red, 0.5, 0.25, 1.0);
    };
    const ::id manager = Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager");
    const auto font = [&](float size) {
        return Send<::id(::id, unsigned, int, float)>(manager, "fontWithFamily:traits:weight:size:",
                                                      wrapperchecks::PlatformString("DejaVu Sans"), 0u, 5, size);
    };
    const auto hash = [](::id object) { return Send<NSUInteger>(object, "hash"); };
    // The lambda takes the key first, but the message wants the object first, so the two are
    // swapped in the call.
    const auto dictionary = [](::id key, ::id value) {
        return Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:", value, key);
    };
    const ::id key = wrapperchecks::PlatformString("attribute");
    struct Kind {
        const char* what;
        std::function<::id(int)> make;  // equal for equal arguments
    };
    // Every i from 0 to 199 must give a different value: indents of 0 to 199, red from 0 to 0.199,
    // and sizes from 8 to 32.875. The sizes move in eighths, which a float holds exactly, so
    // neighbours cannot round together.
    const Kind kinds[] = {
        {"paragraph style", [&](int i) { return style(i, i % 3); }},
        {"colour", [&](int i) { return color(i / 1000.0); }},
        {"font", [&](int i) { return font(8.0f + static_cast<float>(i) / 8); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::set<NSUInteger> values, dictionaries;
        for (int i = 0; i < 200; ++i) {
            const ::id one = kind.make(i), other = kind.make(i);
            // Equal hashes are required only of equal objects, so equality is settled first and a
            // failure here ends the test.
            ASSERT_TRUE(Send<BOOL(::id)>(one, "isEqual:", other));
            EXPECT_EQ(hash(one), hash(other));
            EXPECT_EQ(hash(dictionary(key, one)), hash(dictionary(key, other)));
            values.insert(hash(one));
            dictionaries.insert(hash(dictionary(key, one)));
        }
        // This asks for more than hashing normally promises: not one collision among 200 values,
        // neither for the objects nor for the dictionaries holding them.
        EXPECT_EQ(values.size(), 200u);
        EXPECT_EQ(dictionaries.size(), 200u);
    }
    // Zero and minus zero compare equal, and hash alike.
    EXPECT_EQ(hash(style(0.0, 0)), hash(style(-0.0, 0)));
}

TEST_F(ParagraphStyleAndListTest, AttachmentFileWrapperAndCell) {
    const platform::objc::AutoreleasePool pool;
    const ::id data = Send<::id(const void*, NSUInteger)>(CachedClass<"NSData">(), "dataWithBytes:length:", "x", 1);
    const ::id rawWrapper =
        Send<::id(::id)>(Send<::id>(CachedClass<"NSFileWrapper">(), "alloc"), "initRegularFileWithContents:", data);
    // The wrapper takes over the reference from alloc, which is why the cell is released at the
    // end and the file wrapper is not.
    const Ref<NSFileWrapper> wrapper = New<NSFileWrapper>(rawWrapper, true);
    const Ref<NSTextAttachment> attachment = New<NSTextAttachment>(wrapper);
    ASSERT_FALSE(attachment.IsNil());
    EXPECT_EQ(attachment->FileWrapper()->id(), rawWrapper);
    wrapperchecks::ExpectSoleReference(New<NSTextAttachment>(wrapper), "new attachment");

    // The cell passes as a bare pointer: no reference taken or given.
    const ::id cell = Send<::id>(Send<::id>(CachedClass<"NSTextAttachmentCell">(), "alloc"), "init");
    const NSUInteger before = wrapperchecks::RetainCount(cell);
    attachment->AttachmentCell(cell);
    EXPECT_EQ(attachment->AttachmentCell(), static_cast<void*>(cell));
    // The count is taken again after the cell was set and read once. The attachment itself may or
    // may not retain its cell, so the test accepts a count equal to or above the earlier one, and
    // asks only that a further read leaves it alone.
    const NSUInteger held = wrapperchecks::RetainCount(cell);
    EXPECT_EQ(Send<::id>(attachment->id(), "attachmentCell"), cell);
    EXPECT_EQ(wrapperchecks::RetainCount(cell), held);
    EXPECT_GE(held, before);

    // The setter accepts an absent file wrapper and clears the property, whereas the constructor
    // checked below refuses one.
    attachment->FileWrapper(Ref<NSFileWrapper>());
    EXPECT_TRUE(attachment->FileWrapper().IsNil());
    wrapperchecks::ExpectNilObject([] { New<NSTextAttachment>(Ref<NSFileWrapper>()); }, "");
    // Gives back the test's own reference from alloc, since passing the cell as a bare pointer did
    // not hand that over.
    Send<void>(cell, "release");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
