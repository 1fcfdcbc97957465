// Regular expressions over PCRE2 (Perl-compatible syntax). Pattern and
// target are matched as UTF-8 (other encodings are converted first; invalid
// bytes in a target never match a character but do no harm). Positions are
// 0-based byte offsets into the UTF-8 target.
//
// The cost of one search is bounded. PCRE2's own limits hold for each start
// position (10,000,000 steps, a backtracking depth of 1,000,000, 256 MiB of
// backtracking memory), and the whole search may run for kSearchTimeLimit
// plus kSearchTimeLimitPerByte for each byte of the target (about one second
// for a target of some kilobytes); past any of them it ends with
// RegExException. A Replace is one search: its matches share that time.
//
// How: ordinary searches run as plain PCRE2, a window of 16 KiB of start
// positions at a time with at most 10,000 steps per start (about 15 µs with
// the JIT), and the clock is read between windows. A window with a costlier
// start is searched again behind a callout that reads the clock at every
// fourth start position, with the full step limit. Patterns whose meaning
// depends on where a search begins (\G, (*COMMIT), (*SKIP)), and all patterns
// where the JIT is not available, are searched that way from the start. So
// the clock starts at the end of the first window or the first counted start,
// and a search ends at most four start positions' steps (a few hundredths of
// a second with the JIT) after its time ran out.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {

// A pattern that does not compile; the message names the error and its offset.
FRAMEWORK_EXCEPTION(RegExSearchPatternException, RuntimeException);
// A search that the engine gave up: one that passed a limit of PCRE2 or ran
// out of its time.
FRAMEWORK_EXCEPTION(RegExException, RuntimeException);

struct RegExOptions {
    // Letters match only in the same case.
    bool CaseSensitive = false;
    // Quantifiers take as much text as they can; False: as little.
    bool Greedy = true;
    // A match of no characters counts.
    bool MatchEmpty = true;
    // "." also matches line ends.
    bool DotMatchAll = false;
    // "^" and "$" match at the target's ends only, not at every line.
    bool TreatTargetAsOneLine = false;
    // Replace changes every match, not only the first.
    bool ReplaceAllMatches = false;
    // The target's start counts as the start of a line for "^".
    bool StringBeginIsLineBegin = true;
    // The target's end counts as the end of a line for "$".
    bool StringEndIsLineEnd = true;
    // What counts as a line end: 0 any (CR, LF, CR LF and the Unicode line
    // ends), 1 the platform's (LF), 2 CR, 3 CR LF, 4 LF.
    int LineEndType = 0;

    friend bool operator==(const RegExOptions&, const RegExOptions&) = default;
};

class RegExMatch;

class RegEx : public Object {
public:
    // The time one search may take: this, plus kSearchTimeLimitPerByte for
    // each byte of the UTF-8 target.
    static constexpr std::chrono::seconds kSearchTimeLimit{1};
    static constexpr std::chrono::microseconds kSearchTimeLimitPerByte{1};

    RegEx();
    ~RegEx() override;

    const String& SearchPattern() const noexcept { return searchPattern_; }
    void SetSearchPattern(const String& pattern) { searchPattern_ = pattern; }
    // The text a match is replaced with: "\1" to "\99" or "$1" to "$99" stand
    // for a group's text, "\0", "$0" and "$&" for the whole match, and a
    // backslash takes the next character literally.
    const String& ReplacementPattern() const noexcept { return replacementPattern_; }
    void SetReplacementPattern(const String& pattern) { replacementPattern_ = pattern; }
    // Changes take effect at the next search.
    RegExOptions& Options() noexcept { return options_; }
    const RegExOptions& Options() const noexcept { return options_; }

    // Where the next search begins; each search moves it to the end of its match.
    int64_t SearchStartPosition() const noexcept { return searchStart_; }
    void SetSearchStartPosition(int64_t byteOffset) noexcept {
        searchStart_ = byteOffset;
        lastMatchWasEmpty_ = false;
    }

    // The first match at or after SearchStartPosition; Nil when there is none.
    // Raises RegExSearchPatternException for a pattern that does not compile.
    Ref<RegExMatch> Search(const String& target);
    // Goes on in the last target.
    Ref<RegExMatch> Search();

    // The target with the first match at or after SearchStartPosition (every
    // match, with ReplaceAllMatches) replaced by ReplacementPattern.
    String Replace(const String& target);
    // The same in the last target.
    String Replace();

    struct Compiled;
    class SearchBudget;

private:
    Compiled& Compile();
    Ref<RegExMatch> Search(SearchBudget& budget);

    String searchPattern_;
    String replacementPattern_;
    RegExOptions options_;
    int64_t searchStart_ = 0;
    bool lastMatchWasEmpty_ = false;
    // The last target in UTF-8, shared with its matches.
    std::shared_ptr<const std::string> subject_;
    TextEncoding subjectEncoding_ = Encodings::UTF8;
    std::shared_ptr<Compiled> compiled_;
};

class RegExMatch : public Object {
public:
    // The group texts and offsets of one match (offset -1 for a group that
    // took no part), group 0 being the whole match.
    RegExMatch(std::shared_ptr<const std::string> target, std::vector<int64_t> offsets, TextEncoding encoding);

    // The number of groups including the whole match (at least 1).
    int SubExpressionCount() const noexcept { return static_cast<int>(offsets_.size() / 2); }
    // The text of a group ("" for one that took no part); an index outside
    // 0..SubExpressionCount()-1 raises OutOfBoundsException.
    String SubExpressionString(int index) const;
    // The 0-based byte offset of a group in the UTF-8 target; -1 for one that
    // took no part.
    int64_t SubExpressionStartB(int index) const;
    // The replacement pattern filled with this match's groups.
    String Replace(const String& replacementPattern) const;

private:
    void CheckIndex(int index) const;

    std::shared_ptr<const std::string> target_;
    std::vector<int64_t> offsets_;
    TextEncoding encoding_;
};

}  // namespace framework
