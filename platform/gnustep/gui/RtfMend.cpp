#include "platform/gnustep/gui/RtfMend.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Hand-written: no Debian library lexes RTF short of a whole converter, and
// the pass changes only the few tokens GNUstep's reader mishandles, copying
// everything else byte for byte.
namespace platform::gnustep::gui {

namespace {

constexpr std::array<std::string_view, 8> kFamilyWords = {"fnil",    "froman", "fswiss", "fmodern",
                                                          "fscript", "fdecor", "ftech",  "fbidi"};

bool IsFamilyWord(std::string_view word) {
    for (const std::string_view family : kFamilyWords) {
        if (word == family) return true;
    }
    return false;
}

// The BMP code points the document names by "\uN" (a stand-in must be none).
std::set<uint32_t> UsedUnits(std::string_view rtf) {
    std::set<uint32_t> used;
    for (size_t i = 0; i + 2 < rtf.size(); ++i) {
        if (rtf[i] != '\\' || rtf[i + 1] != 'u') continue;
        size_t j = i + 2;
        const bool negative = j < rtf.size() && rtf[j] == '-';
        if (negative) ++j;
        long value = 0;
        size_t digits = 0;
        for (; j < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[j])) && digits < 7; ++j, ++digits) {
            value = value * 10 + (rtf[j] - '0');
        }
        if (digits == 0) continue;
        if (negative) value = 65536 - value;
        used.insert(static_cast<uint32_t>(value) & 0xFFFF);
    }
    return used;
}

class Mender {
public:
    Mender(std::string_view rtf, const FamilyResolver& resolve) : in_(rtf), resolve_(resolve), used_(UsedUnits(rtf)) {
        out_.rtf.reserve(rtf.size() + 16);
    }

    MendedRtf Run() {
        while (pos_ < in_.size()) Step();
        FlushName();
        return std::move(out_);
    }

private:
    void Step() {
        if (!rebuilt_.empty() && pos_ >= rebuilt_.back().resultClose) {
            CloseRebuiltField();
            return;
        }
        const char c = in_[pos_];
        if (c == '{') {
            if (IsFieldGroup(pos_)) {
                OpenRebuiltField();
                return;
            }
            // A field's parts outside a field: GNUstep's reader drops the
            // rest of the document after many of them. An instruction, or
            // an ignorable field or result, shows nothing; a result shows as
            // a plain group.
            const std::string_view word = GroupWord(pos_);
            if (word == "field" || word == "fldinst" || word == "fldrslt") {
                if (word != "fldrslt" || in_.substr(pos_ + 1, 2) == "\\*") {
                    pos_ = GroupEnd(pos_);
                    EndSkip();
                    Dropped();
                    return;
                }
                pos_ = ContentStart(pos_);
                EndSkip();
                ucStack_.push_back(uc_);
                Emit("{");
                return;
            }
            ++pos_;
            EndSkip();
            ucStack_.push_back(uc_);
            Emit("{");
            return;
        }
        if (c == '}') {
            ++pos_;
            EndSkip();
            FlushName();
            if (!ucStack_.empty()) {
                uc_ = ucStack_.back();
                ucStack_.pop_back();
            }
            if (fontTableDepth_ > 0 && Depth() < fontTableDepth_) fontTableDepth_ = 0;
            Emit("}");
            return;
        }
        if (c == '\\') {
            ControlToken();
            return;
        }
        ++pos_;
        if (c == '\r' || c == '\n') {
            Emit(std::string_view(&c, 1));
            return;
        }
        if (skip_ > 0) {
            --skip_;
            return;
        }
        Text(c);
    }

    void ControlToken() {
        const size_t start = pos_;
        ++pos_;
        if (pos_ >= in_.size()) {
            Emit(in_.substr(start));
            return;
        }
        if (!std::isalpha(static_cast<unsigned char>(in_[pos_]))) {
            // A control symbol; "\'hh" takes its two hex digits, and one
            // without them is dropped (readers differ on what it takes).
            const bool hex = in_[pos_] == '\'';
            const bool ignorable = in_[pos_] == '*';
            pos_ = TokenEnd(start);
            // "\*" means something only as a group's first word.
            if ((hex && pos_ != start + 4) || (ignorable && (start == 0 || in_[start - 1] != '{'))) {
                Dropped();
                return;
            }
            if (skip_ > 0) {
                --skip_;
                return;
            }
            if (InFontName()) {
                name_.append(in_.substr(start, pos_ - start));
                nameIsPlain_ = false;
                return;
            }
            Emit(in_.substr(start, pos_ - start));
            return;
        }
        const size_t wordStart = pos_;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) ++pos_;
        const std::string_view word = in_.substr(wordStart, pos_ - wordStart);
        const size_t numberStart = pos_;
        if (pos_ < in_.size() && in_[pos_] == '-') ++pos_;
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_])) && pos_ - numberStart < 10) {
            ++pos_;
        }
        const std::string_view number = in_.substr(numberStart, pos_ - numberStart);
        const bool hasNumber = !number.empty() && number != "-";
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        const std::string_view token = in_.substr(start, pos_ - start);

        // A control word cut by the end of the data is no word: "\u83" of a
        // cut "\u8364" would read as "S".
        if (pos_ >= in_.size()) return;
        if (skip_ > 0) {
            --skip_;
            return;
        }
        // GNUstep's reader loses the rest of the document after a word of
        // 32 letters or more, which no RTF word is.
        if (word.size() >= 32) {
            Dropped();
            return;
        }
        if (word == "uc" && hasNumber) {
            uc_ = std::max(0L, std::stol(std::string(number)));
            Dropped();
            return;
        }
        if (word == "u" && hasNumber) {
            long value = std::stol(std::string(number));
            if (value < 0) value += 65536;
            Unit(static_cast<uint32_t>(value) & 0xFFFF);
            skip_ = uc_;
            return;
        }
        if (word == "fonttbl") fontTableDepth_ = Depth();
        // A field's words mean something only as a group's first word, and
        // those groups are rebuilt or dropped before they get here.
        if (word == "field" || word == "fldinst" || word == "fldrslt") {
            Dropped();
            return;
        }
        Emit(token);
        undelimitedWord_ = token.back() != ' ';
        // GNUstep's reader wants the family word of an entry before its other
        // words; an entry without one loses all the text.
        if (fontTableDepth_ > 0 && Depth() >= fontTableDepth_ && word == "f" && hasNumber && !FamilyFollows()) {
            Emit("\\fnil ");
        }
    }

    // The first control word of the group opening at `open`, past "\*"
    // (so "{\*\fldinst" names "fldinst"); empty when the group starts
    // otherwise.
    std::string_view GroupWord(size_t open) const {
        size_t at = open + 1;
        if (in_.substr(at, 2) == "\\*") at += 2;
        while (at < in_.size() && (in_[at] == ' ' || in_[at] == '\r' || in_[at] == '\n')) ++at;
        if (at >= in_.size() || in_[at] != '\\') return {};
        size_t end = at + 1;
        while (end < in_.size() && std::isalpha(static_cast<unsigned char>(in_[end]))) ++end;
        return in_.substr(at + 1, end - at - 1);
    }

    // Where the token starting at `at` ends: a control word with its number
    // and one space, a control symbol ("\'hh" with the hex digits it has),
    // or one character.
    size_t TokenEnd(size_t at) const {
        if (in_[at] != '\\' || at + 1 >= in_.size()) return at + 1;
        size_t end = at + 1;
        if (in_[end] == '\'') {
            ++end;
            while (end < in_.size() && end < at + 4 && std::isxdigit(static_cast<unsigned char>(in_[end]))) ++end;
            return end;
        }
        if (!std::isalpha(static_cast<unsigned char>(in_[end]))) return end + 1;
        while (end < in_.size() && std::isalpha(static_cast<unsigned char>(in_[end]))) ++end;
        const size_t number = end;
        if (end < in_.size() && in_[end] == '-') ++end;
        while (end < in_.size() && std::isdigit(static_cast<unsigned char>(in_[end])) && end - number < 10) ++end;
        if (end < in_.size() && in_[end] == ' ') ++end;
        return end;
    }

    // The group opening at `open`: past its closing brace, or the data's end
    // when it is not closed.
    size_t GroupEnd(size_t open) const {
        size_t depth = 0;
        for (size_t at = open; at < in_.size(); at = TokenEnd(at)) {
            if (in_[at] == '{') ++depth;
            if (in_[at] == '}' && --depth == 0) return at + 1;
        }
        return in_.size();
    }

    bool IsFieldGroup(size_t open) const { return in_.substr(open + 1, 2) != "\\*" && GroupWord(open) == "field"; }

    // A field group: where it ends and its first instruction and result
    // groups ("{\*\fldinst ...}", "{\fldrslt ...}", "\*" or not) among its
    // direct subgroups, each from its opening brace to its closing one.
    struct FieldGroup {
        size_t end = 0;
        bool closed = false;
        size_t instructionOpen = std::string_view::npos, instructionClose = 0;
        size_t resultOpen = std::string_view::npos, resultClose = 0;
    };

    FieldGroup ScanField(size_t open) const {
        FieldGroup field{in_.size()};
        size_t depth = 0;
        for (size_t at = open; at < in_.size();) {
            if (in_[at] == '{' && depth == 1) {
                const size_t end = GroupEnd(at);
                if (end >= in_.size()) break;  // the field is not closed either
                const std::string_view word = GroupWord(at);
                if (word == "fldinst" && field.instructionOpen == std::string_view::npos) {
                    field.instructionOpen = at;
                    field.instructionClose = end - 1;
                } else if (word == "fldrslt" && field.resultOpen == std::string_view::npos) {
                    field.resultOpen = at;
                    field.resultClose = end - 1;
                }
                at = end;
                continue;
            }
            if (in_[at] == '{') ++depth;
            if (in_[at] == '}' && --depth == 0) {
                field.end = at + 1;
                field.closed = true;
                break;
            }
            at = TokenEnd(at);
        }
        return field;
    }

    // Past the opening of the group at `open`: its "\*", its first word with
    // its number and space.
    size_t ContentStart(size_t open) const {
        size_t at = open + 1;
        if (in_.substr(at, 2) == "\\*") at += 2;
        while (at < in_.size() && (in_[at] == ' ' || in_[at] == '\r' || in_[at] == '\n')) ++at;
        return at < in_.size() && in_[at] == '\\' ? TokenEnd(at) : at;
    }

    // The text of an instruction group: control words and destinations
    // dropped, escapes and "\'hh" as their characters, "\uN" as UTF-8.
    std::string InstructionText(size_t open, size_t close) const {
        std::string text;
        long fallback = 1;
        long skip = 0;
        for (size_t at = ContentStart(open); at < close;) {
            const size_t end = TokenEnd(at);
            const char c = in_[at];
            if (c == '{') {
                if (in_.substr(at + 1, 2) == "\\*" || IsFieldGroup(at)) {
                    at = std::min(close, GroupEnd(at));
                    continue;
                }
            } else if (c == '\\' && end > at + 1 && std::isalpha(static_cast<unsigned char>(in_[at + 1]))) {
                const std::string_view token = in_.substr(at + 1, end - at - 1);
                size_t letters = 0;
                while (letters < token.size() && std::isalpha(static_cast<unsigned char>(token[letters]))) ++letters;
                const std::string_view word = token.substr(0, letters);
                const std::string number(token.substr(letters, token.find(' ') - letters));
                const bool hasNumber = !number.empty() && number != "-";
                if (word == "uc" && hasNumber) fallback = std::max(0L, std::stol(number));
                if (word == "u" && hasNumber) {
                    long value = std::stol(number);
                    if (value < 0) value += 65536;
                    AppendUtf8(text, static_cast<uint32_t>(value) & 0xFFFF);
                    skip = fallback;
                }
            } else if (skip > 0 && c != '}') {
                --skip;
            } else if (c == '\\' && end == at + 4) {
                text.push_back(static_cast<char>(std::stoi(std::string(in_.substr(at + 2, 2)), nullptr, 16)));
            } else if (c == '\\' && end == at + 2 && (in_[at + 1] == '\\' || in_[at + 1] == '{' || in_[at + 1] == '}')) {
                text.push_back(in_[at + 1]);
            } else if (c == '\\' && end == at + 2 && in_[at + 1] == '~') {
                text.push_back(' ');
            } else if (c != '\\' && c != '}' && c != '\r' && c != '\n') {
                text.push_back(c);
            }
            at = end;
        }
        return text;
    }

    static void AppendUtf8(std::string& text, uint32_t unit) {
        if (unit < 0x80) {
            text.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            text.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }

    // The target of a "HYPERLINK" instruction ("#bookmark" for "\l"),
    // percent-encoded to plain ASCII without quotes, backslashes or braces;
    // empty for any other field.
    static std::string LinkOf(std::string_view instruction) {
        std::vector<std::string> words;
        std::vector<bool> quoted;
        for (size_t at = 0; at < instruction.size();) {
            if (instruction[at] == ' ' || instruction[at] == '\t') {
                ++at;
            } else if (instruction[at] == '"') {
                // A quoted text; "\\" and "\"" in it stand for "\" and """.
                std::string word;
                for (++at; at < instruction.size() && instruction[at] != '"'; ++at) {
                    if (instruction[at] == '\\' && at + 1 < instruction.size() &&
                        (instruction[at + 1] == '\\' || instruction[at + 1] == '"')) {
                        ++at;
                    }
                    word.push_back(instruction[at]);
                }
                words.push_back(std::move(word));
                quoted.push_back(true);
                ++at;
            } else {
                size_t end = at;
                while (end < instruction.size() && instruction[end] != ' ' && instruction[end] != '\t' &&
                       instruction[end] != '"') {
                    ++end;
                }
                words.emplace_back(instruction.substr(at, end - at));
                quoted.push_back(false);
                at = end;
            }
        }
        if (words.empty() || quoted[0] || !EqualsIgnoringCase(words[0], "HYPERLINK")) return {};
        std::string target, bookmark;
        for (size_t i = 1; i < words.size(); ++i) {
            if (!quoted[i] && words[i].size() >= 2 && words[i][0] == '\\') {
                // Switches: \l names a bookmark; \o (tip) and \t (frame) take
                // a text; the others none.
                const char which = static_cast<char>(std::tolower(static_cast<unsigned char>(words[i][1])));
                if (which == 'l' && i + 1 < words.size()) bookmark = words[++i];
                if ((which == 'o' || which == 't') && i + 1 < words.size()) ++i;
            } else if (target.empty()) {
                target = words[i];
            }
        }
        if (!bookmark.empty()) target += "#" + bookmark;
        std::string encoded;
        for (const char c : target) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte > 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '{' && c != '}') {
                encoded.push_back(c);  // "%" too: the target's own escapes stay
            } else {
                static constexpr char kHex[] = "0123456789ABCDEF";
                encoded += {'%', kHex[byte >> 4], kHex[byte & 15]};
            }
        }
        return encoded;
    }

    static bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
                return false;
            }
        }
        return true;
    }

    // GNUstep's reader takes one field shape alone (dereferencing null or
    // dropping the rest of the document on others): an instruction of one
    // plain text, then the result, nothing else. Every field is rebuilt so:
    // a link as "{\field{\*\fldinst HYPERLINK "target"}{\fldrslt ...}}",
    // any other field as a plain group of its result (GNUstep shows only the
    // result of those). The result is mended as it goes; a field without
    // one, or not closed, is dropped whole.
    void OpenRebuiltField() {
        const FieldGroup field = ScanField(pos_);
        if (!field.closed || field.resultOpen == std::string_view::npos) {
            pos_ = field.end;
            EndSkip();
            Dropped();
            return;
        }
        const std::string link = field.instructionOpen == std::string_view::npos
                                     ? std::string()
                                     : LinkOf(InstructionText(field.instructionOpen, field.instructionClose));
        FlushName();
        Emit(link.empty() ? "{" : "{\\field{\\*\\fldinst HYPERLINK \"" + link + "\"}{\\fldrslt ");
        // The field's group and its result's, as the input has them.
        ucStack_.push_back(uc_);
        ucStack_.push_back(uc_);
        rebuilt_.push_back(RebuiltField{field.resultClose, field.end, link.empty() ? 1u : 2u});
        pos_ = ContentStart(field.resultOpen);
        EndSkip();
    }

    void CloseRebuiltField() {
        const RebuiltField field = rebuilt_.back();
        rebuilt_.pop_back();
        FlushName();
        for (unsigned i = 0; i < field.groups; ++i) Emit("}");
        for (int i = 0; i < 2 && !ucStack_.empty(); ++i) {
            uc_ = ucStack_.back();
            ucStack_.pop_back();
        }
        if (fontTableDepth_ > 0 && Depth() < fontTableDepth_) fontTableDepth_ = 0;
        pos_ = field.end;
        EndSkip();
    }

    // Whether the control words after the current one, up to the entry's
    // text, name a family.
    bool FamilyFollows() const {
        size_t at = pos_;
        while (at < in_.size() && in_[at] == '\\') {
            size_t end = at + 1;
            while (end < in_.size() && std::isalpha(static_cast<unsigned char>(in_[end]))) ++end;
            if (end == at + 1) return false;
            if (IsFamilyWord(in_.substr(at + 1, end - at - 1))) return true;
            while (end < in_.size() && (std::isdigit(static_cast<unsigned char>(in_[end])) || in_[end] == '-')) ++end;
            while (end < in_.size() && in_[end] == ' ') ++end;
            at = end;
        }
        return false;
    }

    void Text(char c) {
        if (fontTableDepth_ > 0 && Depth() >= fontTableDepth_ && Depth() <= fontTableDepth_ + 1) {
            if (c == ';') {
                FlushName();
                Emit(";");
                return;
            }
            name_.push_back(c);
            return;
        }
        Emit(std::string_view(&c, 1));
    }

    void Unit(uint32_t unit) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            pendingHigh_ = unit;
            return;
        }
        uint32_t shown = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            shown = pendingHigh_ != 0 ? StandIn(0x10000 + ((pendingHigh_ - 0xD800) << 10) + (unit - 0xDC00)) : 0xFFFD;
        } else if (pendingHigh_ != 0) {
            EmitUnit(0xFFFD);
        }
        pendingHigh_ = 0;
        EmitUnit(shown);
    }

    uint32_t StandIn(char32_t codePoint) {
        for (const auto& [standIn, original] : out_.standIns) {
            if (original == codePoint) return standIn;
        }
        while (next_ >= 0xE000 && used_.count(next_) != 0) --next_;
        if (next_ < 0xE000) return 0xFFFD;
        out_.standIns.emplace_back(static_cast<char16_t>(next_), codePoint);
        return next_--;
    }

    void EmitUnit(uint32_t unit) {
        const long value = unit > 32767 ? static_cast<long>(unit) - 65536 : static_cast<long>(unit);
        const std::string token = "{\\u" + std::to_string(value) + "}";
        if (InFontName()) {
            name_.append(token);
            nameIsPlain_ = false;
            return;
        }
        Emit(token);
    }

    void EndSkip() { skip_ = 0; }

    bool InFontName() const {
        return fontTableDepth_ > 0 && Depth() >= fontTableDepth_ && Depth() <= fontTableDepth_ + 1;
    }

    void FlushName() {
        if (name_.empty()) return;
        std::string name = std::move(name_);
        name_.clear();
        if (nameIsPlain_ && resolve_) {
            const size_t first = name.find_first_not_of(' ');
            const std::string trimmed = first == std::string::npos ? "" : name.substr(first);
            if (!trimmed.empty()) name = resolve_(trimmed);
        }
        nameIsPlain_ = true;
        Emit(name);
    }

    void Emit(std::string_view bytes) {
        out_.rtf.append(bytes);
        undelimitedWord_ = false;
    }

    // After a token or group left out: a control word emitted just before
    // it, which it delimited, gets a space of its own ("\b{\fldinst x}c"
    // must not read as "\bc").
    void Dropped() {
        if (undelimitedWord_) Emit(" ");
    }

    size_t Depth() const { return ucStack_.size(); }

    std::string_view in_;
    const FamilyResolver& resolve_;
    std::set<uint32_t> used_;
    MendedRtf out_;
    size_t pos_ = 0;
    long uc_ = 1;
    long skip_ = 0;
    std::vector<long> ucStack_;
    uint32_t pendingHigh_ = 0;
    uint32_t next_ = 0xF8FF;
    size_t fontTableDepth_ = 0;
    std::string name_;
    bool nameIsPlain_ = true;
    // Fields being rebuilt, innermost last: where the input's result group
    // closes, where the field ends, the groups to close in the output.
    struct RebuiltField {
        size_t resultClose;
        size_t end;
        unsigned groups;
    };
    std::vector<RebuiltField> rebuilt_;
    // The last token emitted is a control word without its delimiting space.
    bool undelimitedWord_ = false;
};

}  // namespace

MendedRtf MendRtf(std::string_view rtf, const FamilyResolver& resolve) { return Mender(rtf, resolve).Run(); }

std::string MendWrittenRtf(std::string rtf) {
    constexpr std::string_view kHeader = "\\cocoartf";
    const size_t at = rtf.find(kHeader);
    if (at == std::string::npos) return rtf;
    size_t end = at + kHeader.size();
    // GNUstep writes a three-digit version; the text may go on with digits.
    size_t digits = 0;
    while (end < rtf.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(rtf[end]))) {
        ++end;
        ++digits;
    }
    if (end < rtf.size() && rtf[end] != '\\' && rtf[end] != '{' && rtf[end] != '}' && rtf[end] != '\n' &&
        rtf[end] != '\r') {
        rtf.insert(end, 1, ' ');
    }
    return rtf;
}

}  // namespace platform::gnustep::gui
