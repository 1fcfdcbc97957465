#include "platform/gnustep/gui/RtfMend.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>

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
        const char c = in_[pos_];
        if (c == '{') {
            if (const size_t end = IncompleteFieldEnd(pos_); end != 0) {
                // Dropped whole: GNUstep's reader dereferences null on a
                // field without its instruction and result.
                pos_ = end;
                EndSkip();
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
            // A control symbol; "\'hh" takes its two hex digits.
            const bool hex = in_[pos_] == '\'';
            ++pos_;
            if (hex) pos_ = std::min(in_.size(), pos_ + 2);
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
        if (word == "uc" && hasNumber) {
            uc_ = std::max(0L, std::stol(std::string(number)));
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
        Emit(token);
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

    // The field group opening at `open`: where it ends (past its closing
    // brace, or the data's end when it is not closed), and whether it holds
    // its instruction ("{\*\fldinst ...}") followed by its result
    // ("{\fldrslt ...}") as direct subgroups.
    struct FieldGroup {
        size_t end = 0;
        bool closed = false, complete = false;
    };

    FieldGroup ScanField(size_t open) const {
        FieldGroup field{in_.size(), false, false};
        bool instruction = false;
        size_t depth = 0;
        for (size_t at = open; at < in_.size(); ++at) {
            const char c = in_[at];
            if (c == '\\') {
                ++at;  // an escaped brace or backslash is text
            } else if (c == '{') {
                if (depth == 1) {
                    const std::string_view word = GroupWord(at);
                    if (word == "fldinst" && !field.complete) instruction = PlainInstruction(at);
                    if (word == "fldrslt" && instruction) field.complete = true;
                }
                ++depth;
            } else if (c == '}' && --depth == 0) {
                field.end = at + 1;
                field.closed = true;
                break;
            }
        }
        return field;
    }

    // Whether the instruction group opening at `open` holds plain text
    // alone after its word: GNUstep's reader takes one text there, and
    // dereferences null on a control word, a symbol after text or an empty
    // instruction.
    bool PlainInstruction(size_t open) const {
        size_t at = in_.find("fldinst", open) + 7;
        if (at < in_.size() && in_[at] == ' ') ++at;
        bool text = false;
        for (; at < in_.size() && in_[at] != '}'; ++at) {
            if (in_[at] == '\\' || in_[at] == '{') return false;
            if (in_[at] != ' ' && in_[at] != '\r' && in_[at] != '\n') text = true;
        }
        return text;
    }

    // When the group opening at `open` is a field ("{\field") that is not
    // closed or is not complete (a plain-text instruction, then a result):
    // the index past it. Otherwise 0.
    size_t IncompleteFieldEnd(size_t open) const {
        if (in_.substr(open + 1, 2) == "\\*" || GroupWord(open) != "field") return 0;
        const FieldGroup field = ScanField(open);
        return field.closed && field.complete ? 0 : field.end;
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

    void Emit(std::string_view bytes) { out_.rtf.append(bytes); }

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
