#include "platform/gnustep/gui/RtfMend.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/core/TextCodec.h"
#include "framework/core/TextEncoding.h"
#include "platform/gnustep/gui/AttributedText.h"
#include "platform/gnustep/gui/CodePages.h"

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
// and marks, "\page", whose character in a text is the form feed).
struct NamedCharacter {
    std::string_view word;
    uint32_t unit;
};
constexpr NamedCharacter kNamedCharacters[] = {
    {"lquote", 0x2018},  {"rquote", 0x2019},   {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emdash", 0x2014},
    {"endash", 0x2013},  {"bullet", 0x2022},   {"enspace", 0x2002},   {"emspace", 0x2003},   {"qmspace", 0x2005},
    {"line", 0x2028},    {"zwj", 0x200D},      {"zwnj", 0x200C},      {"zwbo", 0x200B},      {"zwnbo", 0x2060},
    {"ltrmark", 0x200E}, {"rtlmark", 0x200F},  {"~", 0x00A0},         {"_", 0x2011},         {"-", 0x00AD},
    {"page", 0x000C},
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

// Whether a control word of those GNUstep's writer uses sets formatting,
// of a run or a paragraph, rather than writing text or structure.
bool ShapesText(std::string_view letters) {
    static constexpr std::string_view kNot[] = {"par",    "sect",   "page",  "line",    "tab",     "cell",
                                                "row",    "u",      "field", "fldinst", "fldrslt", "lquote",
                                                "rquote", "ldblquote", "rdblquote", "bullet", "emdash", "endash"};
    return std::find(std::begin(kNot), std::end(kNot), letters) == std::end(kNot);
}

bool IsControlWord(std::string_view rtf, size_t at) {
    return rtf[at] == '\\' && at + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[at + 1]));
}

// A code point as UTF-8; a lone surrogate as U+FFFD.
void AppendUtf8(std::string& text, uint32_t point) {
    framework::textcodec::AppendUTF8(text, point >= 0xD800 && point <= 0xDFFF ? 0xFFFD : point);
}

// The code page of a font's "\fcharsetN"; `fallback` for the default set
// (1), the symbol set (2) and sets no code page stands for.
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

// The group opening at `open` in the RTF: past its closing brace, or the
// data's end when it is not closed.
size_t GroupEnd(std::string_view rtf, size_t open) {
    size_t depth = 0;
    for (size_t at = open; at < rtf.size(); at = TokenEnd(rtf, at)) {
        if (rtf[at] == '{') ++depth;
        if (rtf[at] == '}' && --depth == 0) return at + 1;
    }
    return rtf.size();
}

// Whether the group at `open` is a font table ("{\fonttbl ...").
bool IsFontTable(std::string_view rtf, size_t open) {
    constexpr std::string_view kOpen = "{\\fonttbl";
    return rtf.substr(open, kOpen.size()) == kOpen &&
           (open + kOpen.size() >= rtf.size() || !std::isalpha(static_cast<unsigned char>(rtf[open + kOpen.size()])));
}

// An entry of a font table as GNUstep's reader takes it.
struct FontEntry {
    long number = 0;
    std::string_view family = "fnil";
    long charset = -1;  // none
    std::string name;   // UTF-8
    // The code page of the text in the font ("\cpgN", else "\fcharsetN"); 0
    // when it names none, and the text is in the document's.
    int codePage = 0;
};

// The entries of the font table at `open`, either way an entry may stand:
// "{\fN\froman\fcharset0 Name;}" or, without its group, "\fN ... Name;".
// A name is decoded ("\'hh" by the entry's "\cpgN" or "\fcharsetN", else by
// `codePage`, the document's; "\uN" with its fallbacks skipped by the "\ucN"
// in force, `uc` at the table; raw bytes as UTF-8 when they are well-formed
// UTF-8, else by the code page). Groups inside an entry ("{\*\panose ...}",
// "{\*\falt ...}", anything else) and text outside one are left out; an
// entry without a number is no entry, and a number's first entry counts.
std::vector<FontEntry> ReadFontTable(std::string_view rtf, size_t open, long uc, int codePage) {
    const size_t end = GroupEnd(rtf, open);
    std::vector<FontEntry> entries;
    std::set<long> numbers;
    // Not a std::optional: GCC 12 took its string for uninitialized when
    // it was moved out.
    FontEntry entry;
    bool inEntry = false;
    bool numbered = false;
    bool named = false;  // the entry's ";" was read
    int entryCodePage = codePage;
    std::string bytes;  // name bytes not decoded yet
    bool escaped = false;
    uint32_t high = 0;  // a high surrogate waiting for its pair
    long skip = 0;
    std::vector<long> ucs{uc};
    auto decode = [&] {
        if (bytes.empty() || !inEntry) return;
        entry.name += !escaped && IsUtf8(bytes) ? bytes : DecodeCodePage(bytes, entryCodePage);
        bytes.clear();
    };
    auto addByte = [&](char byte, bool isEscaped) {
        if (!inEntry || named) return;
        if (!bytes.empty() && escaped != isEscaped) decode();
        escaped = isEscaped;
        bytes.push_back(byte);
    };
    auto addUnit = [&](uint32_t unit) {
        if (!inEntry || named) return;
        decode();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = unit;
            return;
        }
        const bool paired = unit >= 0xDC00 && unit <= 0xDFFF && high != 0;
        AppendUtf8(entry.name, paired ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : unit);
        high = 0;
    };
    auto finish = [&] {
        if (!inEntry) return;
        decode();
        if (numbered && numbers.insert(entry.number).second) entries.push_back(std::move(entry));
        inEntry = false;
    };
    auto start = [&] {
        finish();
        entry = FontEntry{};
        inEntry = true;
        numbered = named = false;
        entryCodePage = codePage;
        high = 0;
    };
    size_t depth = 0;  // 1 in the table's group, 2 in an entry's
    for (size_t at = open; at < end;) {
        const size_t next = TokenEnd(rtf, at);
        const char c = rtf[at];
        if (c == '{' && depth >= 2) {
            skip = 0;
            at = GroupEnd(rtf, at);
            continue;
        }
        if (c == '{') {
            skip = 0;
            if (++depth == 2) start();
            ucs.push_back(ucs.back());
        } else if (c == '}') {
            skip = 0;
            if (depth == 2) finish();
            if (ucs.size() > 1) ucs.pop_back();
            --depth;
        } else if (skip > 0 && c != '\r' && c != '\n') {
            --skip;  // a fallback character of "\uN"
        } else if (IsControlWord(rtf, at)) {
            const Word word = SplitWord(rtf.substr(at, next - at));
            if (word.letters == "f" && word.hasNumber) {
                if (depth == 1 || !inEntry) start();
                entry.number = word.number;
                numbered = true;
            } else if (word.letters == "uc" && word.hasNumber) {
                ucs.back() = std::max(0L, word.number);
            } else if (word.letters == "u" && word.hasNumber) {
                addUnit(static_cast<uint32_t>(word.number < 0 ? word.number + 65536 : word.number) & 0xFFFF);
                skip = ucs.back();
            } else if (const uint32_t unit = NamedUnit(word.letters)) {
                addUnit(unit);
            } else if (inEntry && IsFamilyWord(word.letters)) {
                entry.family = word.letters;
            } else if (inEntry && word.letters == "fcharset" && word.hasNumber) {
                entry.charset = word.number;
                entry.codePage = CodePageOfCharset(word.number, 0);
                entryCodePage = entry.codePage != 0 ? entry.codePage : codePage;
            } else if (inEntry && word.letters == "cpg" && word.hasNumber && word.number > 0 && word.number < 100000) {
                entry.codePage = entryCodePage = static_cast<int>(word.number);
            }
        } else if (c == '\\') {
            if (next == at + 4 && rtf[at + 1] == '\'') {
                addByte(static_cast<char>(std::stoi(std::string(rtf.substr(at + 2, 2)), nullptr, 16)), true);
            } else if (const uint32_t unit = NamedUnit(rtf.substr(at + 1, next - at - 1))) {
                addUnit(unit);
            }
        } else if (c == ';') {
            decode();
            named = true;
            if (depth == 1) finish();
        } else if (c != '\r' && c != '\n') {
            addByte(c, false);
        }
        at = next;
    }
    finish();
    return entries;
}

// A group that holds text alone, in itself and in the groups it holds (no
// control word, no control symbol but the escaped characters), changes no
// state: its braces can go (GNUstep drops the rest of a document nested
// too deep). Braces around any control word stay, for GNUstep's grammar
// gives some groups a shape ("{{\NeXTGraphic ...}\'ac}"). The answer is
// by the position of each group's "{".
std::vector<bool> GroupsOfText(std::string_view rtf) {
    std::vector<bool> elided(rtf.size(), false);
    struct Open {
        size_t at;
        bool plain;
    };
    std::vector<Open> open;
    auto close = [&] {
        if (open.back().plain) elided[open.back().at] = true;
        const bool plain = open.back().plain;
        open.pop_back();
        if (!plain && !open.empty()) open.back().plain = false;
    };
    for (size_t at = 0; at < rtf.size(); at = TokenEnd(rtf, at)) {
        const char c = rtf[at];
        if (c == '{') {
            open.push_back({at, true});
        } else if (c == '}') {
            if (!open.empty()) close();
        } else if (c == '\\' && !open.empty()) {
            const size_t end = TokenEnd(rtf, at);
            if (IsControlWord(rtf, at) ||
                (end != at + 4 && (end != at + 2 || std::string_view("\\{}").find(rtf[at + 1]) == std::string_view::npos))) {
                open.back().plain = false;
            }
        }
    }
    while (!open.empty()) close();
    return elided;
}

// The fonts the RTF uses outside its tables ("\fN", and "\deffN"), and
// those of them ("\fN") used before any table defines them: GNUstep's
// reader drops the rest of the document at such a font.
struct FontUse {
    std::set<long> used;
    std::set<long> undefined;
};

FontUse FontsUsed(std::string_view rtf) {
    FontUse use;
    std::set<long> defined;
    for (size_t at = 0; at < rtf.size();) {
        if (IsFontTable(rtf, at)) {
            for (const FontEntry& entry : ReadFontTable(rtf, at, 1, 1252)) defined.insert(entry.number);
            at = GroupEnd(rtf, at);
            continue;
        }
        const size_t end = TokenEnd(rtf, at);
        if (IsControlWord(rtf, at)) {
            const Word word = SplitWord(rtf.substr(at, end - at));
            if (word.letters == "deff" && word.hasNumber) use.used.insert(word.number);
            // "\f" without its number is font 0, to GNUstep's reader too.
            if (word.letters == "f") {
                const long number = word.hasNumber ? word.number : 0;
                use.used.insert(number);
                if (defined.count(number) == 0) use.undefined.insert(number);
            }
        }
        at = end;
    }
    return use;
}

// Where the header's words end: past "{\rtfN" and the control words after
// it, up to the first group, text or font ("\fN"); npos for data that does
// not start as RTF.
size_t HeaderEnd(std::string_view rtf) {
    size_t at = rtf.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos || rtf.substr(at, 5) != "{\\rtf") return std::string_view::npos;
    for (at = TokenEnd(rtf, at + 1); at < rtf.size(); at = TokenEnd(rtf, at)) {
        if (rtf[at] == '\r' || rtf[at] == '\n') continue;
        if (!IsControlWord(rtf, at) || SplitWord(rtf.substr(at, TokenEnd(rtf, at) - at)).letters == "f") break;
    }
    return at;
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
    // `alsoUsed`: private-use characters the text holds as bytes of its
    // code pages (found by an earlier run), which no stand-in may be.
    Mender(std::string_view rtf, const FamilyResolver& resolve, const std::set<uint32_t>& alsoUsed = {})
        : in_(rtf),
          resolve_(resolve),
          used_(UsedUnits(rtf)),
          groupsOfText_(GroupsOfText(rtf)),
          fontsUsed_(FontsUsed(rtf).used) {
        used_.insert(alsoUsed.begin(), alsoUsed.end());
        out_.rtf.reserve(rtf.size() + 16);
    }

    MendedRtf Run() {
        while (pos_ < in_.size()) Step();
        FlushText();
        DefineFonts();
        if (DepthOf(out_.rtf) > kMaxRtfDepth) {
            out_.refusal = "The RTF document nests groups more than " + std::to_string(kMaxRtfDepth) + " deep.";
        }
        return std::move(out_);
    }

    // The private-use characters that the text's bytes decoded to, and
    // whether one of them was handed out as a stand-in or a link's marker
    // before it was met (then the document is mended again, knowing them).
    const std::set<uint32_t>& DecodedPrivateUse() const { return decodedPrivateUse_; }
    bool StandInTaken() const { return standInTaken_; }

private:
    void Step() {
        if (!rebuilt_.empty() && pos_ >= rebuilt_.back().resultClose) {
            FlushText();
            CloseRebuiltField();
            return;
        }
        const char c = in_[pos_];
        if (decoder_ != nullptr && decoder_->Pending() && c != '\r' && c != '\n') {
            // The byte after a lead byte of a double-byte page is its trail
            // byte when the page takes it as one: an ASCII letter or sign
            // after an escaped lead ("\'83T"), any byte after a raw one
            // (Shift JIS and Big5 take "\", "{" and "}" as trails).
            const bool sign = c == '\\' || c == '{' || c == '}';
            if (!sign || (rawLead_ && decoder_->Completes(c))) {
                ++pos_;
                TextByte(c, true);
                return;
            }
        }
        if (c != '\\' && c != '\r' && c != '\n' && static_cast<unsigned char>(c) < 0x80) FlushText();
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
                groups_.push_back({state_, false});
                Emit("{");
                return;
            }
            if (IsFontTable(in_, pos_)) {
                FontTable();
                return;
            }
            const bool elided = groupsOfText_[pos_];
            ++pos_;
            EndSkip();
            groups_.push_back({state_, elided});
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
            bool elided = false;
            if (!groups_.empty()) {
                state_ = groups_.back().outer;
                elided = groups_.back().elided;
                groups_.pop_back();
            }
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
        // A raw NUL is no character of RTF's (a reader takes "\'00" or
        // "\u0" for one); GNUstep's reader ended the document there.
        if (c == '\0') {
            Dropped();
            return;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            TextByte(c, true);
            return;
        }
        Text(c);
    }

    void ControlToken() {
        const size_t start = pos_;
        ++pos_;
        if (pos_ >= in_.size() || in_[pos_] != '\'') FlushText();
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
            if (hex) {
                TextByte(static_cast<char>(std::stoi(std::string(in_.substr(start + 2, 2)), nullptr, 16)), false);
                return;
            }
            if (const uint32_t unit = NamedUnit(in_.substr(start + 1, 1))) {
                Unit(unit);
                return;
            }
            // A backslash before a NUL or a byte past ASCII is no symbol of
            // RTF's: left out with its byte, as other readers leave it.
            if (in_[start + 1] == '\0' || static_cast<unsigned char>(in_[start + 1]) >= 0x80) {
                Dropped();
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
        // Binary data (a picture's): its bytes are no text, and GNUstep's
        // reader shows no picture of RTF's.
        if (word == "bin" && hasNumber) {
            const long length = std::stol(std::string(number));
            if (length > 0) pos_ += std::min(static_cast<size_t>(length), in_.size() - pos_);
            Dropped();
            return;
        }
        if (word == "uc" && hasNumber) {
            state_.uc = std::max(0L, std::stol(std::string(number)));
            Dropped();
            return;
        }
        if (word == "u" && hasNumber) {
            long value = std::stol(std::string(number));
            if (value < 0) value += 65536;
            Unit(static_cast<uint32_t>(value) & 0xFFFF);
            skip_ = state_.uc;
            return;
        }
        if (const uint32_t unit = NamedUnit(word)) {
            Unit(unit);
            return;
        }
        // The code page of the text and of font names, by group as RTF's
        // state goes: the document's, else the current font's. Before any
        // "\fN" the text is in the document's page; "\plain" takes the
        // default font.
        const long value = hasNumber ? std::stol(std::string(number)) : 0;
        if (word == "ansi") state_.page = 1252;
        if (word == "ansicpg" || word == "mac" || word == "pc" || word == "pca") {
            if (word != "ansicpg") state_.page = word == "mac" ? 10000 : word == "pc" ? 437 : 850;
            else if (value > 0 && value < 100000) state_.page = static_cast<int>(value);
            // GNUstep is handed no byte of the page (and logged every page it
            // does not know).
            Dropped();
            return;
        }
        if (word == "f") state_.font = value;
        if (word == "deff" && hasNumber) defaultFont_ = value;
        if (word == "plain") state_.font = defaultFont_;
        // A document nested in the document (a fragment some writers embed,
        // with its own header and font table): GNUstep's reader read nothing
        // of the document from that word on. It is a group of the document.
        if (word == "rtf" && Depth() > 1) {
            Dropped();
            return;
        }
        // A font table means something only as a group's first word, and
        // those groups are rebuilt before they get here.
        if (word == "fonttbl") {
            Dropped();
            return;
        }
        // A field's words mean something only as a group's first word, and
        // those groups are rebuilt or dropped before they get here.
        if (word == "field" || word == "fldinst" || word == "fldrslt") {
            Dropped();
            return;
        }
        // A nested table's cell and row end as a table's do: GNUstep's reader
        // knows those words alone, and ran the cells' words together.
        if (word == "nestcell" || word == "nestrow") {
            Emit(std::string(word == "nestcell" ? "\\cell" : "\\row") + (token.back() == ' ' ? " " : ""));
            undelimitedWord_ = token.back() != ' ';
            return;
        }
        Emit(token);
        undelimitedWord_ = token.back() != ' ';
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

    size_t GroupEnd(size_t open) const { return gui::GroupEnd(in_, open); }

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
    // dropped, escapes as their characters, "\'hh" and bytes past ASCII in
    // the code page of the text about the field, "\uN" as UTF-8.
    std::string InstructionText(size_t open, size_t close) const {
        std::string text;
        std::string bytes;  // not decoded yet
        long fallback = 1;
        long skip = 0;
        for (size_t at = ContentStart(open); at < close;) {
            const size_t end = TokenEnd(at);
            const char c = in_[at];
            const bool byte = (c == '\\' && end == at + 4 && in_[at + 1] == '\'') || static_cast<unsigned char>(c) >= 0x80;
            if (!bytes.empty() && (!byte || skip > 0)) {
                text += DecodeCodePage(bytes, TextCodePage());
                bytes.clear();
            }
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
                bytes.push_back(static_cast<char>(std::stoi(std::string(in_.substr(at + 2, 2)), nullptr, 16)));
            } else if (byte) {
                bytes.push_back(c);
            } else if (c == '\\' && end == at + 2 && (in_[at + 1] == '\\' || in_[at + 1] == '{' || in_[at + 1] == '}')) {
                text.push_back(in_[at + 1]);
            } else if (c == '\\' && end == at + 2 && in_[at + 1] == '~') {
                text.push_back(' ');
            } else if (c != '\\' && c != '}' && c != '\r' && c != '\n') {
                text.push_back(c);
            }
            at = end;
        }
        return text + DecodeCodePage(bytes, TextCodePage());
    }

    // The target of a "HYPERLINK" instruction ("#bookmark" for "\l"),
    // percent-encoded to plain ASCII (LinkTarget: no quotes, backslashes or
    // braces); empty for any other field.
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
        return LinkTarget(target);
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
    // dropping the rest of the document on others), and colours and
    // underlines a link's text whatever the document says. Every field is
    // a plain group of its result (GNUstep shows only the result of those),
    // a link's between the markers of a link's text (its target kept for
    // after the parse). The result is mended as it goes; a field without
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
        const bool marked = !link.empty() && LinkMarkers();
        if (marked) {
            out_.links.push_back(link);
            Emit("{");
            Marker(out_.linkStart);
        } else {
            // Without markers (a document that uses every private-use
            // character), GNUstep's own shape of a link.
            Emit(link.empty() ? "{" : "{\\field{\\*\\fldinst HYPERLINK \"" + link + "\"}{\\fldrslt ");
        }
        // The field's group and its result's, as the input has them.
        groups_.push_back({state_, false});
        groups_.push_back({state_, false});
        rebuilt_.push_back(RebuiltField{field.resultClose, field.end, marked, !link.empty() && !marked ? 2u : 1u});
        pos_ = ContentStart(field.resultOpen);
        EndSkip();
    }

    void CloseRebuiltField() {
        const RebuiltField field = rebuilt_.back();
        rebuilt_.pop_back();
        if (field.marked) Marker(out_.linkEnd);
        for (unsigned i = 0; i < field.groups; ++i) Emit("}");
        for (int i = 0; i < 2 && !groups_.empty(); ++i) {
            state_ = groups_.back().outer;
            groups_.pop_back();
        }
        pos_ = field.end;
        EndSkip();
    }

    void Text(char c) { Emit(std::string_view(&c, 1)); }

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

    // A byte of text, raw or escaped ("\'hh"), decoded by the code page in
    // force (the current font's, else the document's) with the bytes about
    // it: GNUstep's reader takes "\'hh" for a Latin-1 character whatever
    // the code page, ends the document at byte 0xFF, at a raw one and at an
    // escaped brace, and reads a double-byte page's characters as two.
    void TextByte(char byte, bool raw) {
        const int page = TextCodePage();
        if (decoder_ != nullptr && decoderPage_ != page) FlushText();
        if (decoder_ == nullptr) {
            auto found = decoders_.find(page);
            if (found == decoders_.end()) found = decoders_.emplace(page, ByteDecoder::ForCodePage(page)).first;
            decoder_ = &found->second;
            decoderPage_ = page;
        }
        decoder_->Feed(std::string_view(&byte, 1), decoded_);
        rawLead_ = raw;
    }

    // The code page of text here: the current font's, else the document's.
    int TextCodePage() const {
        if (state_.font >= 0) {
            const auto font = fontPages_.find(state_.font);
            if (font != fontPages_.end() && font->second > 0) return font->second;
        }
        return state_.page;
    }

    // The text decoded so far, to GNUstep: ASCII as itself (RTF's signs
    // escaped), every other character as "\uN".
    void FlushText() {
        if (decoder_ == nullptr) return;
        decoder_->Finish(decoded_);
        decoder_ = nullptr;
        rawLead_ = false;
        const std::u16string text = std::move(decoded_);
        decoded_.clear();
        for (size_t i = 0; i < text.size(); ++i) {
            const char32_t point = CodePointAt(text, i);
            if (point >= 0xE000 && point <= 0xF8FF) {
                decodedPrivateUse_.insert(point);
                if (used_.insert(point).second && handedOut_.count(point) != 0) standInTaken_ = true;
            }
            if (point >= 0x20 && point < 0x7F) {
                // A letter or digit right after a control word would lengthen it.
                if (undelimitedWord_) Emit(" ");
                if (point == '\\' || point == '{' || point == '}') Emit("\\");
                Text(static_cast<char>(point));
            } else {
                Character(point);
            }
        }
    }

    // A character named by "\uN", by a word or by bytes of a code page, to
    // GNUstep as "\uN" and its delimiting space, without fallback characters
    // (GNUstep's reader takes none after it, whatever "\ucN" says). In a
    // group of its own a character cost GNUstep's reader about seven times
    // as long (600,000 Cyrillic letters: 3 s, now 0.4 s).
    void Character(char32_t point) {
        const uint32_t unit = point > 0xFFFF ? StandIn(point) : point;
        const long value = unit > 32767 ? static_cast<long>(unit) - 65536 : static_cast<long>(unit);
        Emit("\\u" + std::to_string(value) + " ");
    }

    // A stand-in in the text, in a group of its own.
    void Marker(char16_t unit) {
        const long value = unit > 32767 ? static_cast<long>(unit) - 65536 : static_cast<long>(unit);
        Emit("{\\u" + std::to_string(value) + "}");
    }

    // Whether the two private-use characters that mark where a link's text
    // starts and ends are taken (once, from those the document does not
    // use; none when fewer than two are left).
    bool LinkMarkers() {
        if (out_.linkStart == 0 && !noMarkers_) {
            const uint32_t start = FreePrivateUse();
            const uint32_t end = FreePrivateUse();
            noMarkers_ = start == 0xFFFD || end == 0xFFFD;
            if (!noMarkers_) {
                out_.linkStart = static_cast<char16_t>(start);
                out_.linkEnd = static_cast<char16_t>(end);
            }
        }
        return !noMarkers_;
    }

    // A private-use character the document does not use, taken; U+FFFD
    // when none is left.
    uint32_t FreePrivateUse() {
        while (next_ >= 0xE000 && used_.count(next_) != 0) --next_;
        if (next_ < 0xE000) return 0xFFFD;
        handedOut_.insert(next_);
        return next_--;
    }

    uint32_t StandIn(char32_t codePoint) {
        for (const auto& [standIn, original] : out_.standIns) {
            if (original == codePoint) return standIn;
        }
        const uint32_t standIn = FreePrivateUse();
        if (standIn != 0xFFFD) out_.standIns.emplace_back(static_cast<char16_t>(standIn), codePoint);
        return standIn;
    }

    // A font the text uses and no table defines (before its use) gets an
    // entry without a name, which gives it the default font, in a table
    // of its own after the header's words (GNUstep takes a table anywhere
    // before the font's use). Counted in what GNUstep is handed, the fonts
    // of a field's instruction, for one, left out.
    void DefineFonts() {
        const std::set<long> undefined = FontsUsed(out_.rtf).undefined;
        const size_t at = HeaderEnd(out_.rtf);
        if (undefined.empty() || at == std::string::npos) return;
        std::string table = "{\\fonttbl";
        for (const long number : undefined) table += "{\\f" + std::to_string(number) + "\\fnil;}";
        out_.rtf.insert(at, table + "}");
    }

    void EndSkip() { skip_ = 0; }

    // The font table at the position, rebuilt as GNUstep's reader takes it
    // (anything else in it lost all the text, or put the names in the
    // text): an entry a font, each with its family word (GNUstep wants it
    // first) and character set, and its name as plain UTF-8, resolved when
    // the text uses the font, for the first kMaxResolved names (each asks
    // fontconfig, a fraction of a millisecond; a table may name thousands,
    // and a name left as it is reads as GNUstep's default font).
    void FontTable() {
        constexpr size_t kMaxResolved = 1000;
        std::string table = "{\\fonttbl";
        for (const FontEntry& entry : ReadFontTable(in_, pos_, state_.uc, state_.page)) {
            fontPages_[entry.number] = entry.codePage;
            std::string name = PlainName(entry.name);
            if (!name.empty() && resolve_ && fontsUsed_.count(entry.number) != 0 &&
                (resolved_.size() < kMaxResolved || resolved_.count(name) != 0)) {
                auto [known, added] = resolved_.try_emplace(name);
                if (added) known->second = PlainName(resolve_(name));
                name = known->second;
            }
            table += "{\\f" + std::to_string(entry.number) + "\\" + std::string(entry.family);
            if (entry.charset >= 0) table += "\\fcharset" + std::to_string(entry.charset);
            table += " " + name + ";}";
        }
        Emit(table + "}");
        pos_ = GroupEnd(pos_);
        EndSkip();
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
    std::vector<bool> groupsOfText_;
    std::set<long> fontsUsed_;
    std::map<std::string, std::string> resolved_;  // font names, resolved
    // What RTF keeps by group: the skip count of "\uN" (`\ucN`), the current
    // font, the document's code page.
    struct State {
        long uc = 1;
        long font = -1;  // none yet
        int page = 1252;
    };
    State state_;
    long skip_ = 0;
    // The open groups: the state in force outside each, and whether its
    // braces were left out.
    struct Group {
        State outer;
        bool elided;
    };
    std::vector<Group> groups_;
    long defaultFont_ = 0;
    // The code page of each font the tables define (0: the document's).
    std::map<long, int> fontPages_;
    // Text bytes being decoded, by the page they are in; a decoder by page.
    std::map<int, ByteDecoder> decoders_;
    ByteDecoder* decoder_ = nullptr;
    int decoderPage_ = 0;
    bool rawLead_ = false;  // the last byte decoded was raw
    std::u16string decoded_;
    std::set<uint32_t> decodedPrivateUse_;
    std::set<uint32_t> handedOut_;  // stand-ins and markers
    bool standInTaken_ = false;
    uint32_t pendingHigh_ = 0;
    uint32_t next_ = 0xF8FF;
    // Fields being rebuilt, innermost last: where the input's result group
    // closes, where the field ends, whether its text is between link
    // markers, the groups to close in the output.
    struct RebuiltField {
        size_t resultClose;
        size_t end;
        bool marked;
        unsigned groups;
    };
    bool noMarkers_ = false;  // no private-use character left for them
    std::vector<RebuiltField> rebuilt_;
    // The last token emitted is a control word without its delimiting space.
    bool undelimitedWord_ = false;
};

}  // namespace

MendedRtf MendRtf(std::string_view rtf, const FamilyResolver& resolve) {
    Mender mender(rtf, resolve);
    MendedRtf mended = mender.Run();
    if (!mender.StandInTaken()) return mended;
    // A private-use character of the text's bytes was met after the same
    // one became a stand-in: again, with those characters known.
    return Mender(rtf, resolve, mender.DecodedPrivateUse()).Run();
}

std::string MendWrittenRtf(std::string rtf, char16_t objectStandIn) {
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
    framework::textcodec::CharReader utf8(rtf, framework::Encodings::UTF8);
    // The skip count in force outside any group, then in each open one,
    // whether a group's text was put in a group of its own, and, for a
    // link's field and its result, the words that set the result's
    // formatting.
    struct Group {
        long uc;
        bool wrapped;
        bool result = false;  // a field's result
        std::string formatting;  // words of a result, handed to its field
    };
    std::vector<Group> groups{{1, false, false, {}}};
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
            groups.push_back({uc(), false, false, {}});
            out += '{';
        } else if (byte == '}') {
            std::string replay;
            if (groups.size() > 1) {
                if (groups.back().wrapped) out += '}';
                // GNUstep writes a link's formatting inside its result and
                // goes on after the field as if it held there too: the
                // result's words again after the field, where RTF's groups
                // have undone them.
                if (groups.back().result) groups[groups.size() - 2].formatting = std::move(groups.back().formatting);
                else replay = std::move(groups.back().formatting);
                groups.pop_back();
            }
            out += '}';
            if (!replay.empty()) {
                out += replay + ' ';
                for (size_t word = 0; word < replay.size(); word = TokenEnd(replay, word)) {
                    const Word replayed = SplitWord(std::string_view(replay).substr(word, TokenEnd(replay, word) - word));
                    if (replayed.letters == "uc" && replayed.hasNumber) groups.back().uc = std::max(0L, replayed.number);
                }
            }
        } else if (IsControlWord(rtf, at)) {
            const Word word = SplitWord(token);
            if (word.letters == "uc" && word.hasNumber) groups.back().uc = std::max(0L, word.number);
            if (objectStandIn != 0 && word.letters == "u" && word.hasNumber &&
                static_cast<char16_t>(word.number) == objectStandIn) {
                out += "\\u-4";
                out += token.back() == ' ' ? " " : "";
                at = end;
                continue;
            }
            if (word.letters == "fldrslt") groups.back().result = true;
            else if (groups.back().result && ShapesText(word.letters)) {
                groups.back().formatting += "\\" + std::string(word.letters) + (word.hasNumber ? std::to_string(word.number) : "");
            }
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
        } else if (byte == 0x0C) {
            // A page break, as word processors write it and read it (an
            // office suite drops "\u12").
            out += "\\page ";
        } else if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            escape(byte);
        } else if (byte >= 0x80) {
            const framework::textcodec::DecodedChar c = utf8.At(at);
            if (c.valid) {
                escape(c.unit);
                at += c.length;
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
