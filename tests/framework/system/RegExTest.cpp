#include "framework/system/RegEx.h"

#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <chrono>
#include <stdexcept>
#include <utility>
#include <vector>

namespace HOSTBIND_TEST_UNIT {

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

namespace {

// Every match of the pattern in the target as (start, end) pairs, found by
// PCRE2 itself in one call per match, with the rules RegEx follows: go on
// from the end of the last match, and not again empty at the same place.
std::vector<std::pair<int64_t, int64_t>> MatchesByPCRE2(const std::string& pattern, const std::string& target) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error,
                                     &errorOffset, nullptr);
    if (code == nullptr) throw std::runtime_error("pattern " + pattern);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    std::vector<std::pair<int64_t, int64_t>> matches;
    size_t start = 0;
    uint32_t flags = 0;
    while (start <= target.size()) {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(target.data()), target.size(), start, flags,
                                   data, nullptr);
        if (rc < 0) break;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        matches.emplace_back(static_cast<int64_t>(ovector[0]), static_cast<int64_t>(ovector[1]));
        start = ovector[1];
        flags = ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART : 0;
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return matches;
}

std::vector<std::pair<int64_t, int64_t>> MatchesByRegEx(const std::string& pattern, const std::string& target) {
    RegEx re;
    re.SetSearchPattern(String(pattern));
    std::vector<std::pair<int64_t, int64_t>> matches;
    for (auto m = re.Search(String(target)); m; m = re.Search()) {
        matches.emplace_back(m->SubExpressionStartB(0), re.SearchStartPosition());
    }
    return matches;
}

}  // namespace

TEST(RegEx, SearchesOverLongTargetsFindWhatPCRE2Finds) {
    // Long enough for many windows of start positions; the matches lie on
    // both sides of window edges, and some starts are costly enough to make
    // the search count its time (the runs of a before "!").
    std::string target;
    for (int i = 0; i < 3000; ++i) {
        target += "line " + std::to_string(i) + (i % 7 == 0 ? " x\xC3\xA9y" : " plain") + "\n";
        if (i % 1000 == 500) target += std::string(18, 'a') + "!\n";
    }
    target += "aaa\nend";
    const char* patterns[] = {
        "x\xC3\xA9y",
        "^line \\d+ x",
        "(?<=\\n)line 2\\d\\d\\d plain$",
        "(a+)+$",                       // costly starts, then a match at the end
        "\\Gline \\d+ \\w+\\n",         // \G: only where the last match ended
        "line \\d+(*COMMIT) x",         // gives up at the first line without x
        "aa(*SKIP)(*FAIL)|a",           // skips pairs of a, matches single ones
        "\\d*",                         // empty matches everywhere
        "(*LIMIT_MATCH=100000)line 1\\d\\d x",
        "|end",
    };
    for (const char* pattern : patterns) {
        EXPECT_EQ(MatchesByRegEx(pattern, target), MatchesByPCRE2(pattern, target)) << pattern;
    }
}

TEST(RegEx, OneSearchHasOneBudget) {
    // Each start position of these costs PCRE2 fewer steps than its limit, so
    // PCRE2 alone would try them all for many seconds; the search's time runs
    // out first. The patterns with \G, (*COMMIT) and (*SKIP) are searched
    // with the counting callout from the start, the last one also behind an
    // option setting that must stay first.
    const auto runs = [](size_t length, int count) {
        std::string target;
        for (int i = 0; i < count; ++i) target += std::string(length, 'a') + "!";
        return target;
    };
    struct Case {
        const char* pattern;
        std::string target;
    };
    const Case cases[] = {
        {"(a+)+$", runs(22, 200)},
        {"(a|aa)+$", runs(32, 100)},
        {"\\G(?:b|c)|(a+)+$", runs(22, 200)},
        {"(?:zz(*COMMIT)|(a+)+$)", runs(22, 200)},
        {"(?:zz(*SKIP)|(a+)+$)", runs(22, 200)},
        {"(*LIMIT_DEPTH=100000)(a+)+$", runs(22, 200)},
    };
    for (const auto& c : cases) {
        RegEx re;
        re.SetSearchPattern(String(c.pattern));
        EXPECT_THROW(re.Search(String(c.target)), RegExException) << c.pattern;
    }
    // A replacement is one search too.
    RegEx re;
    re.SetSearchPattern(String(cases[0].pattern));
    re.Options().ReplaceAllMatches = true;
    EXPECT_THROW(re.Replace(cases[0].target), RegExException);
}

}  // namespace HOSTBIND_TEST_UNIT
