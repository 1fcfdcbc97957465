#include "platform/gnustep/gui/RtfMend.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <memory>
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

// RTF's words and symbols for characters, which GNUstep reads as ASCII
// ("\rquote" as "'", "\emdash" as "-") or as nothing ("\line", the spaces
// and marks).
struct NamedCharacter {
    std::string_view word;
    uint32_t unit;
};
constexpr NamedCharacter kNamedCharacters[] = {
    {"lquote", 0x2018},  {"rquote", 0x2019},   {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emdash", 0x2014},
    {"endash", 0x2013},  {"bullet", 0x2022},   {"enspace", 0x2002},   {"emspace", 0x2003},   {"qmspace", 0x2005},
    {"line", 0x2028},    {"zwj", 0x200D},      {"zwnj", 0x200C},      {"zwbo", 0x200B},      {"zwnbo", 0x2060},
    {"ltrmark", 0x200E}, {"rtlmark", 0x200F},  {"~", 0x00A0},         {"_", 0x2011},         {"-", 0x00AD},
};

uint32_t NamedUnit(std::string_view word) {
    for (const NamedCharacter& named : kNamedCharacters) {
        if (named.word == word) return named.unit;
    }
    return 0;
}

// Where the token starting at `at` ends: a control word with its number
// and one space, a control symbol ("\'hh" with the hex digits it has), or
// one character.
size_t TokenEnd(std::string_view rtf, size_t at) {
    if (rtf[at] != '\\' || at + 1 >= rtf.size()) return at + 1;
    size_t end = at + 1;
    if (rtf[end] == '\'') {
        ++end;
        while (end < rtf.size() && end < at + 4 && std::isxdigit(static_cast<unsigned char>(rtf[end]))) ++end;
        return end;
    }
    if (!std::isalpha(static_cast<unsigned char>(rtf[end]))) return end + 1;
    while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
    const size_t number = end;
    if (end < rtf.size() && rtf[end] == '-') ++end;
    while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[end])) && end - number < 10) ++end;
    if (end < rtf.size() && rtf[end] == ' ') ++end;
    return end;
}

// A control word token split: its letters, and its number when it has one.
struct Word {
    std::string_view letters;
    bool hasNumber = false;
    long number = 0;
};

Word SplitWord(std::string_view token) {
    Word word;
    size_t at = 1;
    while (at < token.size() && std::isalpha(static_cast<unsigned char>(token[at]))) ++at;
    word.letters = token.substr(1, at - 1);
    size_t end = at;
    if (end < token.size() && token[end] == '-') ++end;
    const size_t digits = end;
    while (end < token.size() && std::isdigit(static_cast<unsigned char>(token[end]))) ++end;
    if (end > digits) {
        word.hasNumber = true;
        word.number = std::stol(std::string(token.substr(at, end - at)));
    }
    return word;
}

bool IsControlWord(std::string_view rtf, size_t at) {
    return rtf[at] == '\\' && at + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[at + 1]));
}

void AppendUtf8(std::string& text, uint32_t point) {
    if (point >= 0xD800 && point <= 0xDFFF) point = 0xFFFD;
    if (point < 0x80) {
        text.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (point >> 6)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (point >> 12)));
        text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (point >> 18)));
        text.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// The code point of the UTF-8 sequence at `at` and its length; a length of
// 0 when the bytes there are no well-formed sequence.
std::pair<uint32_t, size_t> DecodeUtf8(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t point = 0;
    if (lead < 0x80) return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return {0, 0};
    }
    if (at + length > text.size()) return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if ((byte & 0xC0) != 0x80) return {0, 0};
        point = (point << 6) | (byte & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return {0, 0};
    return {point, length};
}

// The code page of a font's "\fcharsetN"; `fallback` (the document's) for
// the default set and for sets no code page stands for.
int CodePageOfCharset(long charset, int fallback) {
    struct Pair {
        long charset;
        int codePage;
    };
    static constexpr Pair kPages[] = {{0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {130, 1361},
                                      {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
                                      {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},
                                      {238, 1250}, {254, 437},  {255, 850}};
    for (const Pair& pair : kPages) {
        if (pair.charset == charset) return pair.codePage;
    }
    return fallback;
}

// Bytes of a Windows (or Mac, 10000) code page as UTF-8, through glibc's
// iconv, which knows the double-byte pages of East Asia; bytes it cannot
// convert are left out. An unknown page reads as 1252.
std::string DecodeCodePage(std::string_view bytes, int codePage) {
    if (bytes.empty()) return {};
    const std::string name = codePage == 10000 ? "MACINTOSH" : "CP" + std::to_string(codePage);
    iconv_t handle = iconv_open("UTF-8", name.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) handle = iconv_open("UTF-8", "CP1252");
    if (handle == reinterpret_cast<iconv_t>(-1)) return {};
    const std::unique_ptr<void, int (*)(iconv_t)> closer(handle, &iconv_close);
    std::string input(bytes);
    std::string text;
    char* in = input.data();
    size_t inLeft = input.size();
    std::array<char, 256> buffer{};
    while (inLeft > 0) {
        char* out = buffer.data();
        size_t outLeft = buffer.size();
        const size_t done = iconv(handle, &in, &inLeft, &out, &outLeft);
        text.append(buffer.data(), out);
        if (done != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno == EINVAL) break;  // a sequence cut by the end
        ++in;                         // a byte of no character: left out
        --inLeft;
    }
    return text;
}

// A font name as GNUstep's reader takes it: UTF-8 text without RTF's
// signs, the entry's end or control characters, trimmed.
std::string PlainName(std::string_view name) {
    std::string plain;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '{' || c == '}' || c == ';') continue;
        plain.push_back(c);
    }
    const size_t first = plain.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return plain.substr(first, plain.find_last_not_of(' ') - first + 1);
}

// What the reader is handed is prepared before the pass: which groups lose
// their braces, and the fonts that the text uses and the table does not
// define.
struct Survey {
    std::vector<bool> elided;  // by the position of a group's "{"
    std::set<long> undefinedFonts;
};

// A group that holds text alone, in itself and in the groups it holds (no
// control word, no control symbol but the escaped characters), changes no
// state: its braces can go (GNUstep drops the rest of a document nested
// too deep). Braces around any control word stay, for GNUstep's grammar
// gives some groups a shape ("{{\NeXTGraphic ...}\'ac}"); and so do the
// font table's.
Survey SurveyRtf(std::string_view rtf) {
    Survey survey;
    survey.elided.assign(rtf.size(), false);
    struct Open {
        size_t at;
        bool plain;
        // In the font table: 1 its group, 2 an entry's, 3 a group inside an
        // entry (which the pass leaves out); 0 elsewhere.
        int table;
    };
    std::vector<Open> open;
    std::set<long> defined, used;  // used: before any definition
    auto close = [&](const Open& group) {
        if (group.plain && group.table == 0) survey.elided[group.at] = true;
    };
    for (size_t at = 0; at < rtf.size(); at = TokenEnd(rtf, at)) {
        const char c = rtf[at];
        if (c == '{') {
            open.push_back({at, true, open.empty() || open.back().table == 0 ? 0 : std::min(open.back().table + 1, 3)});
        } else if (c == '}') {
            if (open.empty()) continue;
            close(open.back());
            const bool plain = open.back().plain;
            open.pop_back();
            if (!plain && !open.empty()) open.back().plain = false;
        } else if (c == '\\' && !open.empty()) {
            const size_t end = TokenEnd(rtf, at);
            if (IsControlWord(rtf, at)) {
                open.back().plain = false;
                const Word word = SplitWord(rtf.substr(at, end - at));
                if (word.letters == "fonttbl" && open.back().table == 0) open.back().table = 1;
                // A font used before the table defines it counts as
                // undefined: GNUstep's reader meets the use first.
                if (word.letters == "f" && word.hasNumber && open.back().table < 3) {
                    if (open.back().table > 0) {
                        defined.insert(word.number);
                    } else if (defined.count(word.number) == 0) {
                        used.insert(word.number);
                    }
                }
            } else if (end != at + 4 && (end != at + 2 || std::string_view("\\{}").find(rtf[at + 1]) == std::string_view::npos)) {
                open.back().plain = false;
            }
        }
    }
    while (!open.empty()) {
        close(open.back());
        const bool plain = open.back().plain;
        open.pop_back();
        if (!plain && !open.empty()) open.back().plain = false;
    }
    survey.undefinedFonts = std::move(used);
    return survey;
}

// The deepest nesting of groups in the RTF.
size_t DepthOf(std::string_view rtf) {
    size_t depth = 0, deepest = 0;
    for (size_t at = 0; at < rtf.size(); at = TokenEnd(rtf, at)) {
        if (rtf[at] == '{') deepest = std::max(deepest, ++depth);
        if (rtf[at] == '}' && depth > 0) --depth;
    }
    return deepest;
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
    Mender(std::string_view rtf, const FamilyResolver& resolve)
        : in_(rtf), resolve_(resolve), used_(UsedUnits(rtf)), survey_(SurveyRtf(rtf)) {
        out_.rtf.reserve(rtf.size() + 16);
        // A font the text uses and the table leaves out: GNUstep's reader
        // drops the rest of the document at it. An entry without a name
        // gives it the default font.
        if (!survey_.undefinedFonts.empty()) {
            fontsToDefine_ = "{\\fonttbl";
            for (const long number : survey_.undefinedFonts) fontsToDefine_ += "{\\f" + std::to_string(number) + "\\fnil;}";
            fontsToDefine_ += "}";
        }
    }

    MendedRtf Run() {
        while (pos_ < in_.size()) Step();
        FlushName();
        if (DepthOf(out_.rtf) > kMaxRtfDepth) {
            out_.refusal = "The RTF document nests groups more than " + std::to_string(kMaxRtfDepth) + " deep.";
        }
        return std::move(out_);
    }

private:
    void Step() {
        if (!rebuilt_.empty() && pos_ >= rebuilt_.back().resultClose) {
            CloseRebuiltField();
            return;
        }
        DefineFonts();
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
                groups_.push_back({uc_, false});
                Emit("{");
                return;
            }
            // A group inside a font-table entry ("{\*\panose ...}",
            // "{\*\falt ...}"): nothing GNUstep reads, and it would split
            // the name around it.
            if (fontTableDepth_ > 0 && Depth() > fontTableDepth_) {
                pos_ = GroupEnd(pos_);
                EndSkip();
                Dropped();
                return;
            }
            const bool elided = survey_.elided[pos_];
            ++pos_;
            EndSkip();
            groups_.push_back({uc_, elided});
            if (elided) {
                Dropped();
            } else {
                Emit("{");
            }
            return;
        }
        if (c == '}') {
            ++pos_;
            EndSkip();
            FlushName();
            bool elided = false;
            if (!groups_.empty()) {
                uc_ = groups_.back().uc;
                elided = groups_.back().elided;
                groups_.pop_back();
            }
            if (fontTableDepth_ > 0 && Depth() < fontTableDepth_) fontTableDepth_ = 0;
            if (elided) {
                Dropped();
            } else {
                Emit("}");
            }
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
            if (const uint32_t unit = NamedUnit(in_.substr(start + 1, 1))) {
                Unit(unit);
                return;
            }
            if (InFontName()) {
                // A name's bytes in its code page; RTF's signs and other
                // symbols have no place in a name GNUstep reads.
                if (hex) AddNameByte(static_cast<char>(std::stoi(std::string(in_.substr(start + 2, 2)), nullptr, 16)), true);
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
        if (const uint32_t unit = NamedUnit(word)) {
            Unit(unit);
            return;
        }
        if (word == "fonttbl") fontTableDepth_ = Depth();
        if (word == "rtf" && Depth() == 1) pastRtfWord_ = true;
        // The code pages that font names are written in: the document's,
        // and an entry's own by its character set or "\cpgN".
        const long value = hasNumber ? std::stol(std::string(number)) : 0;
        if (word == "ansicpg" && value > 0) documentCodePage_ = static_cast<int>(value);
        if (word == "mac" || word == "pc" || word == "pca") documentCodePage_ = word == "mac" ? 10000 : word == "pc" ? 437 : 850;
        if (fontTableDepth_ > 0 && Depth() >= fontTableDepth_) {
            if (word == "f" && hasNumber) {
                FlushName();
                entryCodePage_ = documentCodePage_;
            }
            if (word == "fcharset" && hasNumber) entryCodePage_ = CodePageOfCharset(value, documentCodePage_);
            if (word == "cpg" && value > 0) entryCodePage_ = static_cast<int>(value);
        }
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

    size_t TokenEnd(size_t at) const { return gui::TokenEnd(in_, at); }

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
        groups_.push_back({uc_, false});
        groups_.push_back({uc_, false});
        rebuilt_.push_back(RebuiltField{field.resultClose, field.end, link.empty() ? 1u : 2u});
        pos_ = ContentStart(field.resultOpen);
        EndSkip();
    }

    void CloseRebuiltField() {
        const RebuiltField field = rebuilt_.back();
        rebuilt_.pop_back();
        FlushName();
        for (unsigned i = 0; i < field.groups; ++i) Emit("}");
        for (int i = 0; i < 2 && !groups_.empty(); ++i) {
            uc_ = groups_.back().uc;
            groups_.pop_back();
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
        if (InFontName()) {
            if (c == ';') {
                FlushName();
                Emit(";");
                return;
            }
            AddNameByte(c, false);
            return;
        }
        Emit(std::string_view(&c, 1));
    }

    void Unit(uint32_t unit) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            pendingHigh_ = unit;
            return;
        }
        char32_t point = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            point = pendingHigh_ != 0 ? 0x10000 + ((pendingHigh_ - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD;
        } else if (pendingHigh_ != 0) {
            Character(0xFFFD);
        }
        pendingHigh_ = 0;
        Character(point);
    }

    // A character named by "\uN" or a word: into the font name being read,
    // or to GNUstep as a group of its own without fallback characters.
    void Character(char32_t point) {
        if (InFontName()) {
            DecodeName();
            AppendUtf8(name_, point);
            return;
        }
        const uint32_t unit = point > 0xFFFF ? StandIn(point) : point;
        const long value = unit > 32767 ? static_cast<long>(unit) - 65536 : static_cast<long>(unit);
        Emit("{\\u" + std::to_string(value) + "}");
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

    // The table's missing entries, at the first token past the header's
    // words (GNUstep takes a font table anywhere before the font's use).
    void DefineFonts() {
        if (fontsToDefine_.empty() || !pastRtfWord_) return;
        const char c = in_[pos_];
        if (c == '\r' || c == '\n') return;
        if (IsControlWord(in_, pos_) && SplitWord(in_.substr(pos_, TokenEnd(pos_) - pos_)).letters != "f") return;
        Emit(fontsToDefine_);
        fontsToDefine_.clear();
    }

    void EndSkip() { skip_ = 0; }

    bool InFontName() const {
        return fontTableDepth_ > 0 && Depth() >= fontTableDepth_ && Depth() <= fontTableDepth_ + 1;
    }

    // A byte of a font name: written as "\'hh" (in the entry's code page)
    // or as it is (UTF-8 when it is well-formed UTF-8, as GNUstep's reader
    // takes it, else the code page's).
    void AddNameByte(char byte, bool escaped) {
        if (!nameBytes_.empty() && nameEscaped_ != escaped) DecodeName();
        nameEscaped_ = escaped;
        nameBytes_.push_back(byte);
    }

    void DecodeName() {
        if (nameBytes_.empty()) return;
        bool utf8 = !nameEscaped_;
        for (size_t at = 0; utf8 && at < nameBytes_.size();) {
            const size_t length = DecodeUtf8(nameBytes_, at).second;
            utf8 = length > 0;
            at += length;
        }
        name_ += utf8 ? nameBytes_ : DecodeCodePage(nameBytes_, entryCodePage_);
        nameBytes_.clear();
    }

    // The font name read so far, as plain UTF-8 (resolved to an installed
    // family when a resolver is given).
    void FlushName() {
        DecodeName();
        if (name_.empty()) return;
        std::string name = PlainName(name_);
        name_.clear();
        if (!name.empty() && resolve_) name = PlainName(resolve_(name));
        if (name.empty()) return;
        Dropped();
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

    size_t Depth() const { return groups_.size(); }

    std::string_view in_;
    const FamilyResolver& resolve_;
    std::set<uint32_t> used_;
    MendedRtf out_;
    size_t pos_ = 0;
    Survey survey_;
    long uc_ = 1;
    long skip_ = 0;
    // The open groups: the skip count in force outside each, and whether
    // its braces were left out.
    struct Group {
        long uc;
        bool elided;
    };
    std::vector<Group> groups_;
    uint32_t pendingHigh_ = 0;
    uint32_t next_ = 0xF8FF;
    size_t fontTableDepth_ = 0;
    // The name of the font-table entry being read: decoded, and bytes not
    // yet decoded.
    std::string name_;
    std::string nameBytes_;
    bool nameEscaped_ = false;
    int documentCodePage_ = 1252;
    int entryCodePage_ = 1252;
    std::string fontsToDefine_;
    bool pastRtfWord_ = false;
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
    if (at != std::string::npos) {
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
    }
    std::string out;
    out.reserve(rtf.size() + 16);
    // The skip count in force outside any group, then in each open one, and
    // whether a group's text was put in a group of its own.
    struct Group {
        long uc;
        bool wrapped;
    };
    std::vector<Group> groups{{1, false}};
    auto uc = [&] { return groups.back().uc; };
    // A character as "\uN" with the fallback characters that the skip
    // count in force asks for ("?"), or in a group of its own without any.
    auto escape = [&](uint32_t point) {
        const long many = uc();
        if (many > 1) out += "{\\uc0";
        auto unit = [&](uint32_t value) {
            out += "\\u" + std::to_string(value > 32767 ? static_cast<long>(value) - 65536 : static_cast<long>(value));
            out += many == 1 ? "?" : " ";
        };
        if (point > 0xFFFF) {
            unit(0xD800 + ((point - 0x10000) >> 10));
            unit(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            unit(point);
        }
        if (many > 1) out += "}";
    };
    for (size_t at = 0; at < rtf.size();) {
        const size_t end = TokenEnd(rtf, at);
        const std::string_view token = std::string_view(rtf).substr(at, end - at);
        const auto byte = static_cast<unsigned char>(rtf[at]);
        if (byte == '{') {
            groups.push_back({uc(), false});
            out += '{';
        } else if (byte == '}') {
            if (groups.size() > 1) {
                if (groups.back().wrapped) out += '}';
                groups.pop_back();
            }
            out += '}';
        } else if (IsControlWord(rtf, at)) {
            const Word word = SplitWord(token);
            if (word.letters == "uc" && word.hasNumber) groups.back().uc = std::max(0L, word.number);
            // GNUstep writes "'" and "`" as these, and reads them back as
            // such; every other reader shows the curly quotes.
            if (word.letters == "rquote" && !word.hasNumber) {
                out += '\'';
            } else if (word.letters == "lquote" && !word.hasNumber) {
                out += '`';
            } else if (word.letters == "fldinst" && groups.size() > 1 && !groups.back().wrapped) {
                // A link's instruction in a group of its own, as word
                // processors write it: pandoc drops the text of a link whose
                // instruction is plain text.
                out += token;
                if (token.back() != ' ') out += ' ';
                out += '{';
                groups.back().wrapped = true;
            } else {
                out += token;
            }
        } else if (byte == '\\' && token.size() == 4 && token[1] == '\'') {
            // "\'hh" is the character U+00hh; from 80 to 9F the declared
            // code page (1252) reads other characters there.
            const int value = std::stoi(std::string(token.substr(2)), nullptr, 16);
            if (value >= 0x80 && value <= 0x9F) {
                escape(static_cast<uint32_t>(value));
            } else {
                out += token;
            }
        } else if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            escape(byte);
        } else if (byte >= 0x80) {
            const auto [point, length] = DecodeUtf8(rtf, at);
            if (length > 0) {
                escape(point);
                at += length;
                continue;
            }
            out += token;
        } else {
            out += token;
        }
        at = end;
    }
    // A text that ends inside a link leaves its field and the document open.
    for (; groups.size() > 1; groups.pop_back()) out += groups.back().wrapped ? "}}" : "}";
    return out;
}

}  // namespace platform::gnustep::gui
