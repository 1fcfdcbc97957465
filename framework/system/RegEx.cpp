#include "framework/system/RegEx.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

namespace framework {

namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};

std::string ErrorMessage(int code) {
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    return n < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer));
}

uint32_t CompileFlags(const RegExOptions& options) {
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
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

}  // namespace

struct RegEx::Compiled {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData;
    String pattern;
    RegExOptions options;
};

RegEx::RegEx() = default;
RegEx::~RegEx() = default;

const RegEx::Compiled& RegEx::Compile() {
    if (compiled_ && compiled_->pattern.EqualsB(searchPattern_) &&
        compiled_->pattern.Encoding() == searchPattern_.Encoding() && compiled_->options == options_) {
        return *compiled_;
    }
    const std::string pattern = searchPattern_.ToUTF8();
    std::unique_ptr<pcre2_compile_context, void (*)(pcre2_compile_context*)> context(pcre2_compile_context_create(nullptr),
                                                                                   pcre2_compile_context_free);
    if (!context) throw RegExException("No memory for the regular expression");
    pcre2_set_newline(context.get(), NewlineOf(options_.LineEndType));
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                                                pattern.size(), CompileFlags(options_), &error,
                                                                &errorOffset, context.get()));
    if (!code) {
        throw RegExSearchPatternException("The pattern \"" + pattern + "\" does not compile: " + ErrorMessage(error) +
                                              " at offset " + std::to_string(errorOffset),
                                          error);
    }
    // Where the JIT is not available, the interpreter runs the same pattern.
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    auto compiled = std::make_shared<Compiled>();
    compiled->matchData.reset(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!compiled->matchData) throw RegExException("No memory for the regular expression");
    compiled->code = std::move(code);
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
    const Compiled& compiled = Compile();
    if (!subject_) subject_ = std::make_shared<const std::string>();
    const std::string& subject = *subject_;
    if (searchStart_ < 0 || static_cast<uint64_t>(searchStart_) > subject.size()) return Ref<RegExMatch>();
    uint32_t flags = 0;
    if (!options_.MatchEmpty) flags |= PCRE2_NOTEMPTY;
    if (!options_.StringBeginIsLineBegin) flags |= PCRE2_NOTBOL;
    if (!options_.StringEndIsLineEnd) flags |= PCRE2_NOTEOL;
    // After an empty match the next search must not find the same one again.
    if (lastMatchWasEmpty_) flags |= PCRE2_NOTEMPTY_ATSTART;
    const int rc = pcre2_match(compiled.code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                               static_cast<PCRE2_SIZE>(searchStart_), flags, compiled.matchData.get(), nullptr);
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
    try {
        while (auto match = Search()) {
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
