// Dictionary hashes: equal dictionaries, however made, hash alike (the
// platform's equality is the oracle); dictionaries that differ in a string,
// URL or number value hash apart; and attributed strings, which unique their
// attribute dictionaries by that hash, keep every distinct link and still
// share equal attributes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace HOSTBIND_TEST_UNIT {

using namespace platform::objc;

namespace {

// Handed by value to the setAttributes:range: sends where the platform expects an NSRange, so the
// two fields must keep this order and these types.
struct TextRange {
    NSUInteger location;
    NSUInteger length;
};

// Members are destroyed in reverse order: kept_ drops its references first, then pool_ drains. The
// ids the helpers return are borrowed from kept_, so they stay usable until the test object goes.
class DictionaryHashTest : public ::testing::Test {
protected:
    // Runs after the members are built, so a pool is already in place when the platform starts.
    void SetUp() override { platform::gnustep::EnsureStarted(); }

    // Platform objects kept for the test.
    id Keep(id owned) {
        // Adopt takes over the caller's reference without retaining. Pass an owned object, from
        // alloc and init or from Detach; an autoreleased one would be released once too often.
        kept_.push_back(StrongId::Adopt(owned));
        return owned;
    }
    // Detach gives up the temporary's reference, which Keep then adopts, so the string is neither
    // leaked nor released twice.
    id Text(const std::string& utf8) { return Keep(MakeString(utf8).Detach()); }
    // Builds the string straight from UTF-16 units where Text goes through UTF-8; the "equal
    // strings of other classes" case needs two routes to one text.
    id Units(const std::u16string& units) {
        return Keep(Send<id(const char16_t*, NSUInteger)>(Send<id>(CachedClass<"NSString">(), "alloc"),
                                                           "initWithCharacters:length:", units.data(), units.size()));
    }
    id Url(const std::string& text, id base = nullptr) {
        return Keep(Send<id(id, id)>(Send<id>(CachedClass<"NSURL">(), "alloc"), "initWithString:relativeToURL:",
                                     Text(text), base));
    }
    id Number(double value) {
        return Keep(Send<id(double)>(Send<id>(CachedClass<"NSNumber">(), "alloc"), "initWithDouble:", value));
    }
    // A mutable dictionary of the pairs, set in their order.
    id Mutable(const std::vector<std::pair<id, id>>& pairs) {
        const id made = Keep(Send<id>(Send<id>(CachedClass<"NSMutableDictionary">(), "alloc"), "init"));
        // The selector takes the value before the key, hence the swap against the pair's order.
        for (const auto& [key, value] : pairs) Send<void(id, id)>(made, "setObject:forKey:", value, key);
        return made;
    }
    id Immutable(const std::vector<std::pair<id, id>>& pairs) {
        // The entries are first gathered in a mutable dictionary, then copied by
        // initWithDictionary:, so both kinds are filled by the same code.
        return Keep(Send<id(id)>(Send<id>(CachedClass<"NSDictionary">(), "alloc"), "initWithDictionary:", Mutable(pairs)));
    }
    static NSUInteger Hash(id object) { return Send<NSUInteger>(object, "hash"); }

    AutoreleasePool pool_;
    std::vector<StrongId> kept_;
};

TEST_F(DictionaryHashTest, EqualDictionariesHashAlikeHoweverTheyAreMade) {
    const id font = Text("NSFont"), link = Text("NSLink"), size = Text("size");
    const id url = Url("https://example.org/a");
    const id relative = Url("a", Url("https://example.org/"));
    struct Case {
        const char* what;
        id one, other;
    };
    // Each row holds two dictionaries the platform calls equal though their order, class, string
    // storage, URL form or number type differs.
    const Case cases[] = {
        {"entries set in another order", Mutable({{font, Text("Serif")}, {link, url}}),
         Mutable({{link, url}, {font, Text("Serif")}})},
        {"immutable and mutable", Immutable({{font, Text("Serif")}, {link, url}}),
         Mutable({{font, Text("Serif")}, {link, url}})},
        {"equal strings of other classes", Mutable({{link, Text("caf\xC3\xA9")}}), Mutable({{link, Units(u"caf\u00E9")}})},
        {"URLs made twice from one text", Mutable({{link, url}}), Mutable({{link, Url("https://example.org/a")}})},
        {"a relative URL and the absolute one it resolves to", Mutable({{link, url}}), Mutable({{link, relative}})},
        {"equal numbers of other types", Mutable({{size, Number(1)}}),
         Mutable({{size, Keep(Send<id(int)>(Send<id>(CachedClass<"NSNumber">(), "alloc"), "initWithInt:", 1))}})},
        {"empty", Mutable({}), Immutable({})},
    };
    for (const Case& c : cases) {
        // Equal hashes are required only of equal objects, so this precondition stops the test if
        // a row's pair is not equal in the first place.
        ASSERT_NE(Send<BOOL(id)>(c.one, "isEqual:", c.other), NO) << c.what;
        EXPECT_EQ(Hash(c.one), Hash(c.other)) << c.what;
    }
}

TEST_F(DictionaryHashTest, DictionariesThatDifferInAStringUrlOrNumberHashApart) {
    const id font = Text("NSFont"), link = Text("NSLink"), size = Text("size");
    // A set drops repeats, so its final size equals the number of dictionaries only when no two of
    // them hashed alike.
    std::set<NSUInteger> byUrl, byText, byNumber;
    constexpr int kLinks = 5000;
    for (int i = 0; i < kLinks; ++i) {
        // Drains the temporaries of this pass. The dictionaries, strings and URLs made through
        // Keep are held by kept_ and outlive it.
        const AutoreleasePool pool;
        const std::string target = "https://example.org/" + std::to_string(i);
        byUrl.insert(Hash(Mutable({{font, Text("Serif")}, {link, Url(target)}})));
        byText.insert(Hash(Mutable({{font, Text("Serif")}, {link, Text(target)}})));
        // Whole numbers up to 4999 are exact as doubles, so no two passes store the same value.
        byNumber.insert(Hash(Mutable({{font, Text("Serif")}, {size, Number(i)}})));
    }
    EXPECT_EQ(byUrl.size(), size_t{kLinks});
    EXPECT_EQ(byText.size(), size_t{kLinks});
    EXPECT_EQ(byNumber.size(), size_t{kLinks});
}

TEST_F(DictionaryHashTest, AttributedStringsKeepEveryDistinctLinkAndShareEqualAttributes) {
    constexpr NSUInteger kLinks = 5000;
    const id link = Text("NSLink");
    // Three characters for each link, 15000 in all. The last link, i = 4999, covers 14997 and
    // 14998, still inside the text.
    const id made = Keep(Send<id(id)>(Send<id>(CachedClass<"NSMutableAttributedString">(), "alloc"), "initWithString:",
                                      Text(std::string(kLinks * 3, 'x'))));
    for (NSUInteger i = 0; i < kLinks; ++i) {
        const AutoreleasePool pool;
        // Covers two of the three characters: i = 1 takes 3 and 4 and leaves 5 bare, so
        // neighbouring links do not touch.
        Send<void(id, TextRange)>(made, "setAttributes:range:",
                                  Mutable({{link, Url("https://example.org/" + std::to_string(i))}}),
                                  TextRange{i * 3, 2});
    }
    for (NSUInteger i = 0; i < kLinks; ++i) {
        const AutoreleasePool pool;
        const id found = Send<id(id, NSUInteger, TextRange*)>(made, "attribute:atIndex:effectiveRange:", link, i * 3,
                                                              nullptr);
        ASSERT_NE(found, nullptr) << i;
        // If two different dictionaries were taken for one when they were uniqued, a later link
        // would read back as an earlier one's address.
        EXPECT_EQ(StringToUTF8(Send<id>(found, "absoluteString")), "https://example.org/" + std::to_string(i));
    }
    // Two equal dictionaries made apart end as one kept dictionary.
    const id other = Keep(Send<id(id)>(Send<id>(CachedClass<"NSMutableAttributedString">(), "alloc"), "initWithString:",
                                       Text("ab")));
    Send<void(id, TextRange)>(other, "setAttributes:range:", Mutable({{link, Url("https://example.org/same")}}),
                              TextRange{0, 1});
    Send<void(id, TextRange)>(other, "setAttributes:range:", Mutable({{link, Url("https://example.org/same")}}),
                              TextRange{1, 1});
    // Gives the dictionary the string itself holds at the index; the effective range is not
    // wanted, hence the null.
    const auto at = [&](NSUInteger index) {
        return Send<id(NSUInteger, TextRange*)>(other, "attributesAtIndex:effectiveRange:", index, nullptr);
    };
    // Compares pointers on purpose: isEqual: would also hold for two separate equal dictionaries
    // and so would not show sharing.
    EXPECT_EQ(at(0), at(1));
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
