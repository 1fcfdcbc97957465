#include "framework/system/RegEx.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace framework;

namespace {

struct Options {
    bool caseSensitive = false;
    bool greedy = true;
    bool matchEmpty = true;
    bool oneLine = false;
    bool dotAll = false;
};

// The whole match, or "<none>".
std::string FirstMatch(const char* pattern, const std::string& target, Options o = {}) {
    RegEx re;
    re.SetSearchPattern(String(pattern));
    re.Options().CaseSensitive = o.caseSensitive;
    re.Options().Greedy = o.greedy;
    re.Options().MatchEmpty = o.matchEmpty;
    re.Options().TreatTargetAsOneLine = o.oneLine;
    re.Options().DotMatchAll = o.dotAll;
    const auto match = re.Search(String(target));
    return match.IsNil() ? "<none>" : match->SubExpressionString(0).ToUTF8();
}

}  // namespace

TEST(RegEx, OptionsChangeWhatMatches) {
    struct Case {
        const char* pattern;
        std::string target;
        Options options;
        const char* expected;
    };
    const Case cases[] = {
        // Letter case: the dictionary's key search relies on these two.
        {"^a", "Abc", {}, "A"},
        {"^a", "Abc", {.caseSensitive = true}, "<none>"},
        {"\xC3\xA4", "\xC3\x84rger", {}, "\xC3\x84"},
        // Greedy and lazy quantifiers.
        {"a.*b", "aXbYb", {}, "aXbYb"},
        {"a.*b", "aXbYb", {.greedy = false}, "aXb"},
        // Empty matches.
        {"x*", "abc", {}, ""},
        {"x*", "abc", {.matchEmpty = false}, "<none>"},
        {"x*", "abxxc", {.matchEmpty = false}, "xx"},
        // Lines.
        {"^b", "a\nb", {}, "b"},
        {"^b", "a\nb", {.oneLine = true}, "<none>"},
        {"a$", "a\r\nb", {}, "a"},
        {"a.b", "a\nb", {}, "<none>"},
        {"a.b", "a\nb", {.dotAll = true}, "a\nb"},
        // Invalid UTF-8 in the target is passed over, not fatal.
        {"abc", "\xFF\xFE" "abc", {}, "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstMatch(c.pattern, c.target, c.options), c.expected) << c.pattern << " in " << c.target;
    }
}

TEST(RegEx, GroupsAndTheirOffsets) {
    RegEx re;
    re.SetSearchPattern(String("(\\w+)@(\\w+)|(none)"));
    const auto match = re.Search(String("\xE2\x82\xAC mail: user@host!"));
    ASSERT_FALSE(match.IsNil());
    EXPECT_EQ(match->SubExpressionCount(), 4);
    EXPECT_EQ(match->SubExpressionString(0).ToUTF8(), "user@host");
    EXPECT_EQ(match->SubExpressionString(1).ToUTF8(), "user");
    EXPECT_EQ(match->SubExpressionString(2).ToUTF8(), "host");
    EXPECT_EQ(match->SubExpressionStartB(0), 10);  // bytes: the euro sign is three
    EXPECT_EQ(match->SubExpressionStartB(2), 15);
    // A group that took no part.
    EXPECT_EQ(match->SubExpressionString(3).ToUTF8(), "");
    EXPECT_EQ(match->SubExpressionStartB(3), -1);
    EXPECT_THROW(match->SubExpressionString(4), OutOfBoundsException);
    EXPECT_THROW(match->SubExpressionStartB(-1), OutOfBoundsException);
    EXPECT_EQ(match->Replace(String("\\2 at \\1 ($&, $0)")).ToUTF8(), "host at user (user@host, user@host)");
}

TEST(RegEx, SearchGoesOnAfterTheLastMatch) {
    RegEx re;
    re.SetSearchPattern(String("\\d+"));
    std::vector<std::string> found;
    for (auto m = re.Search(String("a1b22c333")); m; m = re.Search()) found.push_back(m->SubExpressionString(0).ToUTF8());
    EXPECT_EQ(found, (std::vector<std::string>{"1", "22", "333"}));

    // Empty matches move on by one position each time instead of repeating.
    re.SetSearchPattern(String("x*"));
    re.SetSearchStartPosition(0);
    std::vector<int64_t> starts;
    for (auto m = re.Search(String("ab")); m && starts.size() < 10; m = re.Search()) {
        starts.push_back(m->SubExpressionStartB(0));
    }
    EXPECT_EQ(starts, (std::vector<int64_t>{0, 1, 2}));

    re.SetSearchStartPosition(99);
    EXPECT_TRUE(re.Search(String("ab")).IsNil());
}

TEST(RegEx, OptionsChangedBetweenSearchesApply) {
    RegEx re;
    re.SetSearchPattern(String("KEY"));
    EXPECT_FALSE(re.Search(String("key")).IsNil());
    re.Options().CaseSensitive = true;
    re.SetSearchStartPosition(0);
    EXPECT_TRUE(re.Search(String("key")).IsNil());
}

TEST(RegEx, Replace) {
    struct Case {
        const char* pattern;
        const char* replacement;
        bool all;
        const char* target;
        const char* expected;
    };
    const Case cases[] = {
        {"(\\w+) (\\w+)", "\\2 \\1", false, "one two three four", "two one three four"},
        {"(\\w+) (\\w+)", "$2 $1", true, "one two three four", "two one four three"},
        {"o", "0", false, "foo", "f0o"},
        {"o", "0", true, "foo", "f00"},
        {"x*", "-", true, "ab", "-a-b-"},
        {"\\.", "\\\\$", true, "a.b", "a\\$b"},
        {"z", "y", true, "abc", "abc"},
        {"(a)", "[$10]", true, "a", "[a0]"},  // no group 10: group 1, then "0"
    };
    for (const auto& c : cases) {
        RegEx re;
        re.SetSearchPattern(String(c.pattern));
        re.SetReplacementPattern(String(c.replacement));
        re.Options().ReplaceAllMatches = c.all;
        EXPECT_EQ(re.Replace(String(c.target)).ToUTF8(), c.expected) << c.pattern;
    }
}

TEST(RegEx, TextWithoutEncodingGivesBytes) {
    RegEx re;
    re.SetSearchPattern(String("b+"));
    const auto match = re.Search(String::FromBytes("a\xFF" "bb"));
    ASSERT_FALSE(match.IsNil());
    EXPECT_TRUE(match->SubExpressionString(0).Encoding().IsNone());
    EXPECT_EQ(match->SubExpressionStartB(0), 2);
}

TEST(RegEx, BadPatternsAndRunawaySearches) {
    RegEx re;
    re.SetSearchPattern(String("(unclosed"));
    try {
        re.Search(String("x"));
        FAIL() << "a bad pattern compiled";
    } catch (const RegExSearchPatternException& e) {
        EXPECT_NE(e.Message().find("(unclosed"), std::string::npos);
    }
    // Exponential backtracking ends with an error, not a hang.
    re.SetSearchPattern(String("(a+)+$"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(re.Search(String(std::string(40, 'a') + "b")), RegExException);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
