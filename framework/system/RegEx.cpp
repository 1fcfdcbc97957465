#include "framework/system/RegEx.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>
#include <chrono>
#include <string>
#include <string_view>

namespace framework {

namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const noexcept { pcre2_match_context_free(context); }
};
using MatchContext = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;

// The limits of one search (see RegEx.h). Steps are PCRE2's match-limit
// units; the JIT does roughly one per nanosecond and a half here.
constexpr uint32_t kWindowStepsPerStart = 10'000;
constexpr uint32_t kCountedStepsPerStart = 10'000'000;
constexpr uint32_t kDepthLimit = 1'000'000;
constexpr uint32_t kHeapLimitKiB = 256 * 1024;
// Start positions tried per plain call: at most this many times
// kWindowStepsPerStart steps pass between two looks at the clock.
constexpr size_t kWindowBytes = 16 * 1024;
// The callout number of the counting callout put before the pattern.
constexpr uint32_t kBudgetCallout = 255;

std::string ErrorMessage(int code) {
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    return n < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer));
}

uint32_t CompileFlags(const RegExOptions& options) {
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_USE_OFFSET_LIMIT;
    if (!options.CaseSensitive) flags |= PCRE2_CASELESS;
    if (!options.Greedy) flags |= PCRE2_UNGREEDY;
    if (options.DotMatchAll) flags |= PCRE2_DOTALL;
    if (!options.TreatTargetAsOneLine) flags |= PCRE2_MULTILINE;
    return flags;
}

uint32_t NewlineOf(int lineEndType) {
    switch (lineEndType) {
        case 1:
        case 4:
            return PCRE2_NEWLINE_LF;
        case 2:
            return PCRE2_NEWLINE_CR;
        case 3:
            return PCRE2_NEWLINE_CRLF;
        default:
            return PCRE2_NEWLINE_ANY;
    }
}

// The label of texts cut from a target: none for a target of plain bytes.
TextEncoding ResultEncoding(const String& target) {
    return target.Encoding().IsNone() ? Encodings::None : Encodings::UTF8;
}

MatchContext NewMatchContext(uint32_t stepsPerStart) {
    MatchContext context(pcre2_match_context_create(nullptr));
    if (!context) throw RegExException("No memory for the regular expression");
    pcre2_set_match_limit(context.get(), stepsPerStart);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
    return context;
}

// Whether searching window after window (a new start offset for each) finds
// what one search from the first offset finds: not so for \G (true at the
// start offset) and for (*COMMIT) and (*SKIP), which act across start
// positions. A backslash before them in the text is enough to say no.
bool WindowsAgreeWithOneSearch(std::string_view pattern) {
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            if (pattern[i + 1] == 'G') return false;
            ++i;
        }
    }
    return pattern.find("(*COMMIT") == std::string_view::npos && pattern.find("(*SKIP") == std::string_view::npos;
}

// The pattern with the counting callout before its first item: after the
// option settings such as (*UTF) or (*LIMIT_MATCH=n), which must come first.
// A callout matches nothing, so the pattern matches what it matched before;
// it is the first thing tried at each start position, also when the pattern
// has alternatives.
std::string WithBudgetCallout(const std::string& pattern) {
    size_t at = 0;
    while (pattern.compare(at, 2, "(*") == 0) {
        size_t end = at + 2;
        while (end < pattern.size() && (std::isupper(static_cast<unsigned char>(pattern[end])) ||
                                        std::isdigit(static_cast<unsigned char>(pattern[end])) || pattern[end] == '_')) {
            ++end;
        }
        if (end < pattern.size() && pattern[end] == '=') {
            ++end;
            while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end]))) ++end;
        }
        if (end >= pattern.size() || pattern[end] != ')') break;
        at = end + 1;
    }
    return pattern.substr(0, at) + "(?C" + std::to_string(kBudgetCallout) + ")" + pattern.substr(at);
}

// The last start offset of the window that begins at `from`, placed so that
// the next window begins on the first byte of a UTF-8 character.
size_t WindowEnd(const std::string& subject, size_t from) {
    if (subject.size() - from <= kWindowBytes) return subject.size();
    size_t end = from + kWindowBytes;
    while (end + 1 < subject.size() && (static_cast<unsigned char>(subject[end + 1]) & 0xC0) == 0x80) ++end;
    return end;
}

}  // namespace

// The time one search may take (see RegEx.h), shared by the calls of PCRE2
// that make it up and by all the searches of one Replace.
class RegEx::SearchBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit SearchBudget(size_t subjectBytes) noexcept
        : subjectBytes_(subjectBytes),
          limit_(std::chrono::duration_cast<Clock::duration>(RegEx::kSearchTimeLimit +
                                                             RegEx::kSearchTimeLimitPerByte * subjectBytes)) {}

    // Asked between windows and at start positions of a counted search. The
    // clock starts at the first question: reading it costs more than many an
    // ordinary search, which never asks.
    bool Exceeded() noexcept {
        if (exceeded_) return true;
        const auto now = Clock::now();
        if (!started_) {
            started_ = true;
            deadline_ = now + limit_;
        }
        exceeded_ = now > deadline_;
        return exceeded_;
    }
    // At a start position of a counted search: the clock is read at every
    // kCalloutsPerLook-th one.
    bool ExceededAtStart() noexcept { return (++callouts_ % kCalloutsPerLook == 1) && Exceeded(); }
    bool WasExceeded() const noexcept { return exceeded_; }

    [[noreturn]] void Raise() const {
        throw RegExException("The search was given up: it ran longer than the " +
                             std::to_string(std::chrono::duration<double>(limit_).count()) +
                             " s that a search of " + std::to_string(subjectBytes_) + " bytes may take");
    }

private:
    static constexpr uint64_t kCalloutsPerLook = 4;

    size_t subjectBytes_;
    Clock::duration limit_;
    Clock::time_point deadline_{};
    uint64_t callouts_ = 0;
    bool started_ = false;
    bool exceeded_ = false;
};

namespace {

int OnCallout(pcre2_callout_block*, void* data) {
    return static_cast<RegEx::SearchBudget*>(data)->ExceededAtStart() ? PCRE2_ERROR_CALLOUT : 0;
}

}  // namespace

struct RegEx::Compiled {
    // The pattern as given, for plain searches window by window.
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    // The pattern behind the counting callout, made when first needed.
    std::unique_ptr<pcre2_code, CodeDeleter> counted;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData;
    MatchContext windowContext;
    MatchContext countedContext;
    std::string utf8Pattern;
    bool windows = false;
    String pattern;
    RegExOptions options;

    int Match(const std::string& subject, size_t start, uint32_t flags, SearchBudget& budget);
    // With the counting callout, trying start positions up to lastStart
    // (PCRE2_UNSET: all).
    int CountedMatch(const std::string& subject, size_t start, size_t lastStart, uint32_t flags, SearchBudget& budget);
};

namespace {

std::unique_ptr<pcre2_code, CodeDeleter> CompilePattern(const std::string& pattern, const RegExOptions& options) {
    std::unique_ptr<pcre2_compile_context, void (*)(pcre2_compile_context*)> context(pcre2_compile_context_create(nullptr),
                                                                                   pcre2_compile_context_free);
    if (!context) throw RegExException("No memory for the regular expression");
    pcre2_set_newline(context.get(), NewlineOf(options.LineEndType));
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                                                pattern.size(), CompileFlags(options), &error,
                                                                &errorOffset, context.get()));
    if (!code) {
        throw RegExSearchPatternException("The pattern \"" + pattern + "\" does not compile: " + ErrorMessage(error) +
                                              " at offset " + std::to_string(errorOffset),
                                          error);
    }
    // Where the JIT is not available, the interpreter runs the same pattern.
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    return code;
}

bool IsJitCompiled(const pcre2_code* code) {
    size_t size = 0;
    return pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &size) == 0 && size > 0;
}

}  // namespace

int RegEx::Compiled::Match(const std::string& subject, size_t start, uint32_t flags, SearchBudget& budget) {
    if (!windows) return CountedMatch(subject, start, PCRE2_UNSET, flags, budget);
    // Plain PCRE2, a window of start positions at a time, each start allowed
    // few steps: ordinary searches end here at PCRE2's own speed. A window
    // with a costly start is searched again with the counting callout.
    for (;;) {
        const size_t end = WindowEnd(subject, start);
        pcre2_set_offset_limit(windowContext.get(), end);
        int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, flags,
                             matchData.get(), windowContext.get());
        if (rc == PCRE2_ERROR_MATCHLIMIT) rc = CountedMatch(subject, start, end, flags, budget);
        if (rc != PCRE2_ERROR_NOMATCH || end >= subject.size()) return rc;
        if (budget.Exceeded()) budget.Raise();
        start = end + 1;
        flags &= ~PCRE2_NOTEMPTY_ATSTART;
    }
}

int RegEx::Compiled::CountedMatch(const std::string& subject, size_t start, size_t lastStart, uint32_t flags,
                                  SearchBudget& budget) {
    if (!counted) {
        counted = CompilePattern(WithBudgetCallout(utf8Pattern), options);
        countedContext = NewMatchContext(kCountedStepsPerStart);
    }
    pcre2_set_offset_limit(countedContext.get(), lastStart);
    pcre2_set_callout(countedContext.get(), &OnCallout, &budget);
    const int rc = pcre2_match(counted.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, flags,
                               matchData.get(), countedContext.get());
    if (budget.WasExceeded()) budget.Raise();
    return rc;
}

RegEx::RegEx() = default;
RegEx::~RegEx() = default;

RegEx::Compiled& RegEx::Compile() {
    if (compiled_ && compiled_->pattern.EqualsB(searchPattern_) &&
        compiled_->pattern.Encoding() == searchPattern_.Encoding() && compiled_->options == options_) {
        return *compiled_;
    }
    auto compiled = std::make_shared<Compiled>();
    compiled->utf8Pattern = searchPattern_.ToUTF8();
    compiled->code = CompilePattern(compiled->utf8Pattern, options_);
    // The interpreter looks for a start past the window's end, so windows
    // would cost it a pass each: it counts from the first start instead.
    compiled->windows = IsJitCompiled(compiled->code.get()) && WindowsAgreeWithOneSearch(compiled->utf8Pattern);
    compiled->windowContext = NewMatchContext(kWindowStepsPerStart);
    compiled->matchData.reset(pcre2_match_data_create_from_pattern(compiled->code.get(), nullptr));
    if (!compiled->matchData) throw RegExException("No memory for the regular expression");
    compiled->pattern = searchPattern_;
    compiled->options = options_;
    compiled_ = std::move(compiled);
    return *compiled_;
}

Ref<RegExMatch> RegEx::Search(const String& target) {
    subject_ = std::make_shared<const std::string>(target.ToUTF8());
    subjectEncoding_ = ResultEncoding(target);
    return Search();
}

Ref<RegExMatch> RegEx::Search() {
    SearchBudget budget(subject_ ? subject_->size() : 0);
    return Search(budget);
}

Ref<RegExMatch> RegEx::Search(SearchBudget& budget) {
    Compiled& compiled = Compile();
    if (!subject_) subject_ = std::make_shared<const std::string>();
    const std::string& subject = *subject_;
    if (searchStart_ < 0 || static_cast<uint64_t>(searchStart_) > subject.size()) return Ref<RegExMatch>();
    uint32_t flags = 0;
    if (!options_.MatchEmpty) flags |= PCRE2_NOTEMPTY;
    if (!options_.StringBeginIsLineBegin) flags |= PCRE2_NOTBOL;
    if (!options_.StringEndIsLineEnd) flags |= PCRE2_NOTEOL;
    // After an empty match the next search must not find the same one again.
    if (lastMatchWasEmpty_) flags |= PCRE2_NOTEMPTY_ATSTART;
    const int rc = compiled.Match(subject, static_cast<size_t>(searchStart_), flags, budget);
    if (rc == PCRE2_ERROR_NOMATCH) return Ref<RegExMatch>();
    if (rc < 0) throw RegExException("The search failed: " + ErrorMessage(rc), rc);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(compiled.matchData.get());
    const uint32_t pairs = pcre2_get_ovector_count(compiled.matchData.get());
    uint32_t groups = 0;
    pcre2_pattern_info(compiled.code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
    std::vector<int64_t> offsets;
    offsets.reserve(2 * (groups + 1));
    for (uint32_t i = 0; i <= groups; ++i) {
        const bool set = i < pairs && i < static_cast<uint32_t>(rc) && ovector[2 * i] != PCRE2_UNSET;
        offsets.push_back(set ? static_cast<int64_t>(ovector[2 * i]) : -1);
        offsets.push_back(set ? static_cast<int64_t>(ovector[2 * i + 1]) : -1);
    }
    searchStart_ = offsets[1];
    lastMatchWasEmpty_ = offsets[0] == offsets[1];
    return New<RegExMatch>(subject_, std::move(offsets), subjectEncoding_);
}

String RegEx::Replace(const String& target) {
    subject_ = std::make_shared<const std::string>(target.ToUTF8());
    subjectEncoding_ = ResultEncoding(target);
    return Replace();
}

String RegEx::Replace() {
    if (!subject_) subject_ = std::make_shared<const std::string>();
    const auto keep = subject_;
    const std::string& subject = *keep;
    const int64_t savedStart = searchStart_;
    const bool savedEmpty = lastMatchWasEmpty_;
    std::string out;
    int64_t copiedUpTo = 0;
    lastMatchWasEmpty_ = false;
    // All the searches of one replacement share one budget.
    SearchBudget budget(subject.size());
    try {
        while (auto match = Search(budget)) {
            const int64_t begin = match->SubExpressionStartB(0);
            const int64_t end = searchStart_;
            out.append(subject, static_cast<size_t>(copiedUpTo), static_cast<size_t>(begin - copiedUpTo));
            out += match->Replace(replacementPattern_).ToUTF8();
            copiedUpTo = end;
            if (!options_.ReplaceAllMatches) break;
        }
    } catch (...) {
        searchStart_ = savedStart;
        lastMatchWasEmpty_ = savedEmpty;
        throw;
    }
    out.append(subject, static_cast<size_t>(copiedUpTo), std::string::npos);
    searchStart_ = savedStart;
    lastMatchWasEmpty_ = savedEmpty;
    return String(std::move(out), subjectEncoding_);
}

RegExMatch::RegExMatch(std::shared_ptr<const std::string> target, std::vector<int64_t> offsets, TextEncoding encoding)
    : target_(std::move(target)), offsets_(std::move(offsets)), encoding_(encoding) {}

void RegExMatch::CheckIndex(int index) const {
    if (index < 0 || index >= SubExpressionCount()) {
        throw OutOfBoundsException("Sub-expression " + std::to_string(index) + " of " +
                                   std::to_string(SubExpressionCount()));
    }
}

String RegExMatch::SubExpressionString(int index) const {
    CheckIndex(index);
    const int64_t begin = offsets_[2 * static_cast<size_t>(index)];
    const int64_t end = offsets_[2 * static_cast<size_t>(index) + 1];
    if (begin < 0) return String(std::string(), encoding_);
    return String(target_->substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)), encoding_);
}

int64_t RegExMatch::SubExpressionStartB(int index) const {
    CheckIndex(index);
    return offsets_[2 * static_cast<size_t>(index)];
}

String RegExMatch::Replace(const String& replacementPattern) const {
    const std::string pattern = replacementPattern.ToUTF8();
    const int count = SubExpressionCount();
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if ((c == '\\' || c == '$') && i + 1 < pattern.size()) {
            const char next = pattern[i + 1];
            if (next >= '0' && next <= '9') {
                int group = next - '0';
                size_t used = 2;
                // A second digit belongs to the number when such a group exists.
                if (i + 2 < pattern.size() && pattern[i + 2] >= '0' && pattern[i + 2] <= '9') {
                    const int two = group * 10 + (pattern[i + 2] - '0');
                    if (two < count) {
                        group = two;
                        used = 3;
                    }
                }
                if (group < count) out += SubExpressionString(group).Bytes();
                i += used - 1;
                continue;
            }
            if (c == '$' && next == '&') {
                out += SubExpressionString(0).Bytes();
                ++i;
                continue;
            }
            if (c == '\\') {
                out += next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return String(std::move(out), encoding_);
}

}  // namespace framework
