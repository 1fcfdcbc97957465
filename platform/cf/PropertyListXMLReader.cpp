// The XML form, read with expat: a well-kept, non-recursive parser that
// checks well-formedness and UTF-8/UTF-16, and lets us refuse every DTD
// feature (internal subsets, entity declarations, undefined entities) so
// that no entity expands and no external resource is fetched. The plist
// grammar on top of it is strict: plist elements only, one value per key,
// exact integers, reals, dates and base64.
#include <expat.h>

#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <array>
#include <string>
#include <vector>

#include "framework/core/TextCodec.h"
#include "platform/cf/PropertyListObjects.h"
#include "platform/cf/PropertyListText.h"

namespace platform::cf::plist {

namespace {

// ---------------------------------------------------------------- encodings

enum class Encoding { UTF8, UTF16BE, UTF16LE, UTF32BE, UTF32LE };

// UTF-16 and UTF-32 to UTF-8. Written here rather than through iconv or ICU
// so that a failure names the byte where the text goes wrong.
bool ConvertToUTF8(std::span<const uint8_t> in, Encoding encoding, std::string& out, Failure& failure) {
    const bool is32 = encoding == Encoding::UTF32BE || encoding == Encoding::UTF32LE;
    const bool big = encoding == Encoding::UTF16BE || encoding == Encoding::UTF32BE;
    const size_t unit = is32 ? 4 : 2;
    auto fail = [&](size_t at) {
        failure = {kReadCorruptError, std::string("property list: invalid ") + (is32 ? "UTF-32" : "UTF-16") +
                                          " text at byte " + std::to_string(at)};
        return false;
    };
    // A length that is no multiple of the unit is refused up front, so read can index a full unit
    // without a bounds check. With 7 bytes of UTF-16 the reported offset is 7 - 1 = 6, where the
    // cut unit starts.
    if (in.size() % unit != 0) return fail(in.size() - in.size() % unit);
    auto read = [&](size_t at) -> uint32_t {
        uint32_t v = 0;
        // Big-endian puts the first byte in the highest position: the UTF-16BE bytes 00 3C are
        // shifted by 8 and 0, giving 0x3C. Little-endian shifts by 0, 8, 16, 24 in byte order.
        for (size_t i = 0; i < unit; ++i) v |= uint32_t{in[at + i]} << (8 * (big ? unit - 1 - i : i));
        return v;
    };
    out.clear();
    out.reserve(in.size());
    for (size_t at = 0; at < in.size(); at += unit) {
        uint32_t cp = read(at);
        // A high surrogate must be followed by a low one. D83D DE00 becomes 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600. A pair cut off by the end of the text fails at the high half.
        if (!is32 && cp >= 0xD800 && cp <= 0xDBFF) {
            if (at + unit >= in.size()) return fail(at);
            const uint32_t low = read(at + unit);
            if (low < 0xDC00 || low > 0xDFFF) return fail(at);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the low half; the loop's own increment then moves past the high one.
            at += unit;
        } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            // Reached by a low surrogate with no high one before it, by a surrogate value in
            // UTF-32, and by values above 0x10FFFF.
            return fail(at);
        }
        framework::textcodec::AppendUTF8(out, cp);
    }
    return true;
}

bool IsXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsXMLSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsXMLSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Decides between the two text grammars by the first characters alone, without checking that the
// XML is well-formed. A leading UTF-8 byte order mark is stepped over first.
bool StartsXML(std::string_view utf8) {
    size_t i = 0;
    if (utf8.starts_with("\xEF\xBB\xBF")) i = 3;
    // Vertical tab and form feed too: GNUstep's parser, which gets what is
    // not XML, skips white space before it looks for XML.
    while (i < utf8.size() && (IsXMLSpace(utf8[i]) || utf8[i] == '\v' || utf8[i] == '\f')) ++i;
    const std::string_view rest = utf8.substr(i);
    // GNUstep reads anything that starts with "<?" as XML, with its own lax
    // reader: all of it is this engine's.
    return rest.starts_with("<?") || rest.starts_with("<!") || rest.starts_with("<plist");
}

// ---------------------------------------------------------------- values

bool ParseInteger(std::string_view text, ValueMaker& maker, ValueMaker::Value& made) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The size test leaves a bare "0x" in base 10, where parsing stops at the x and the end check
    // below refuses it. The prefix is removed because from_chars does not take one itself.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text[0] == '+' || text[0] == '-') return false;
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (negative) {
        // The magnitude may be one larger than INT64_MAX here, since -9223372036854775808 is a
        // valid int64_t. The unsigned subtraction then wraps: for -5, 0 - 5 is 2^64 - 5, which
        // converts to -5 without negating a signed value that could overflow.
        if (magnitude > uint64_t{1} << 63) return false;
        made = maker.Integer(static_cast<int64_t>(0 - magnitude));
    } else {
        // Values from 2^63 to 2^64 - 1 don't fit a signed integer and go through the maker's
        // unsigned form. Anything larger was already refused by from_chars as out of range.
        made = magnitude > static_cast<uint64_t>(INT64_MAX) ? maker.Unsigned(magnitude)
                                                             : maker.Integer(static_cast<int64_t>(magnitude));
    }
    return true;
}

bool ParseReal(std::string_view text, double& value) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    } else if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // from_chars accepts a minus sign for a double, so without this test "--1" would be read as 1
    // and "+-1" as -1.
    if (text.empty() || text[0] == '+' || text[0] == '-') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "1.5abc"; the error check refuses values out of
    // a double's range, such as "1e999".
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (negative) value = -value;
    return true;
}

// ---------------------------------------------------------------- the parser

class XMLReader {
public:
    using Value = ValueMaker::Value;
    XMLReader(ValueMaker& maker, Failure& failure)
        : maker_(maker), failure_(failure), values_(maker), keys_(maker), result_(maker) {}

    // The root's handle (owned by the caller), or null.
    Value Read(const TextForm& text) {
        struct ParserDeleter {
            void operator()(XML_ParserStruct* p) const noexcept { XML_ParserFree(p); }
        };
        const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(text.forcedEncoding));
        if (!parser) {
            failure_ = {kReadCorruptError, "XML property list: out of memory"};
            return nullptr;
        }
        // Fail needs the parser for the position and for stopping it. The pointer is valid only
        // while this call runs, since the unique_ptr frees the parser on return.
        parser_ = parser.get();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &XMLReader::OnStart, &XMLReader::OnEnd);
        XML_SetCharacterDataHandler(parser_, &XMLReader::OnText);
        XML_SetStartDoctypeDeclHandler(parser_, &XMLReader::OnDoctype);
        XML_SetEntityDeclHandler(parser_, &XMLReader::OnEntityDeclaration);
        XML_SetSkippedEntityHandler(parser_, &XMLReader::OnSkippedEntity);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

        std::string_view rest = text.bytes;
        // Expat copies what it is given into a buffer of its own: fed in
        // pieces, that buffer stays a piece long instead of a second copy of
        // the whole text (expat carries a token cut between pieces over).
        constexpr size_t kChunk = size_t{256} << 10;
        // The body runs at least once, so empty input still reaches expat as a final piece and is
        // reported as an error. A 600 KiB text goes in as 256, 256 and 88 KiB, with last set on
        // the third.
        do {
            const size_t size = std::min(rest.size(), kChunk);
            const bool last = size == rest.size();
            if (XML_Parse(parser_, rest.data(), static_cast<int>(size), last) != XML_STATUS_OK) {
                // When a callback has failed and stopped the parser, XML_Parse reports an abort
                // too. The callback's message is the useful one, so expat's own text is used only
                // if there is none.
                if (failure_.code == 0) Fail(XML_ErrorString(XML_GetErrorCode(parser_)));
                return nullptr;
            }
            rest.remove_prefix(size);
        } while (!rest.empty());
        // Catches a bare root array or dictionary that the maker refused: End pushes nothing to
        // result_ in that case and leaves the error to this check.
        if (result_.Size() != 1 || !frames_.empty()) {
            Fail("no property list");
            return nullptr;
        }
        return result_.TakeLast();
    }

private:
    enum class Element { Plist, Array, Dict, Key, String, Integer, Real, Date, Data, True, False };
    // An open <plist>, <array> or <dict>. The two starts are the heights of values_ and keys_ when
    // it was opened, so its children are what lies above them. haveKey means that a key was read
    // and its value is still to come.
    struct Frame {
        Element element;
        size_t valuesStart;
        size_t keysStart;
        bool haveKey;
    };

    // Matches names exactly, including case. For an unknown name the returned Plist is only a
    // filler, so known must be tested first.
    static Element ElementNamed(std::string_view name, bool& known) {
        static constexpr std::pair<std::string_view, Element> kNames[] = {
            {"plist", Element::Plist}, {"array", Element::Array},     {"dict", Element::Dict},
            {"key", Element::Key},     {"string", Element::String},   {"integer", Element::Integer},
            {"real", Element::Real},   {"date", Element::Date},       {"data", Element::Data},
            {"true", Element::True},   {"false", Element::False},
        };
        for (const auto& [n, e] : kNames) {
            if (n == name) {
                known = true;
                return e;
            }
        }
        known = false;
        return Element::Plist;
    }

    void Fail(const std::string& what) {
        // The first failure wins; later ones are mostly consequences of it.
        if (failure_.code != 0) return;
        failure_ = {kReadCorruptError, "XML property list: " + what + " (line " +
                                           std::to_string(XML_GetCurrentLineNumber(parser_)) + ", column " +
                                           std::to_string(XML_GetCurrentColumnNumber(parser_) + 1) + ")"};
        // XML_FALSE makes the stop final rather than a pause that could be resumed.
        XML_StopParser(parser_, XML_FALSE);
    }

    // Expat is C: nothing may unwind through it.
    template <class F>
    static void Guard(void* user, F&& body) noexcept {
        auto* self = static_cast<XMLReader*>(user);
        // Expat may still deliver some events after a stop, such as the end of an empty element.
        // They must not touch stacks that the failed step left half updated.
        if (self->failure_.code != 0) return;
        try {
            body(*self);
        } catch (const std::exception& e) {
            self->Fail(e.what());
        } catch (...) {
            self->Fail("the platform refused a value");
        }
    }

    static void XMLCALL OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int internalSubset) {
        Guard(user, [&](XMLReader& r) {
            // The usual plist DOCTYPE names an external DTD and has no internal subset, so it
            // passes.
            if (internalSubset != 0) r.Fail("a document type with declarations is not allowed");
        });
    }
    static void XMLCALL OnEntityDeclaration(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                            const XML_Char*, const XML_Char*, const XML_Char*) {
        Guard(user, [](XMLReader& r) { r.Fail("entity declarations are not allowed"); });
    }
    static void XMLCALL OnSkippedEntity(void* user, const XML_Char* name, int) {
        // With an external DTD named but not read, expat doesn't treat an undefined entity as an
        // error; it skips it and calls this. Without the handler the reference would silently
        // vanish from the string.
        Guard(user, [&](XMLReader& r) { r.Fail(std::string("undefined entity &") + name + ";"); });
    }
    static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char**) {
        Guard(user, [&](XMLReader& r) { r.Start(name); });
    }
    static void XMLCALL OnEnd(void* user, const XML_Char*) {
        Guard(user, [](XMLReader& r) { r.End(); });
    }
    static void XMLCALL OnText(void* user, const XML_Char* s, int length) {
        Guard(user, [&](XMLReader& r) { r.Text(std::string_view(s, static_cast<size_t>(length))); });
    }

    // Checks that the element is allowed at this place before anything changes. Containers then
    // get a frame; the other elements only set the leaf state, and their value is made in EndLeaf.
    void Start(const char* name) {
        bool known = false;
        const Element element = ElementNamed(name, known);
        if (!known) return Fail(std::string("unknown element <") + name + ">");
        if (inLeaf_) return Fail(std::string("element <") + name + "> inside a value");
        if (element == Element::Plist) {
            // started_ is set by any root, so <plist> is accepted only as the first element of the
            // document.
            if (started_) return Fail("<plist> inside the document");
            started_ = true;
            frames_.push_back({Element::Plist, values_.Size(), keys_.Size(), false});
            return;
        }
        // A key belongs in a dictionary, before its value: nowhere else (not
        // as the document's root either).
        const bool inDict = !frames_.empty() && frames_.back().element == Element::Dict;
        // haveKey being set here means two keys in a row.
        if (element == Element::Key && (!inDict || frames_.back().haveKey)) return Fail("<key> where a value belongs");
        if (frames_.empty()) {
            if (started_) return Fail("a second top-level element");
            started_ = true;
        } else {
            Frame& parent = frames_.back();
            if (inDict && !parent.haveKey && element != Element::Key) return Fail("a dictionary value without a key");
            // The first value of <plist> is on values_ once its element has closed, so a stack
            // above valuesStart means that this is a second one.
            if (parent.element == Element::Plist && values_.Size() > parent.valuesStart) {
                return Fail("more than one value in <plist>");
            }
        }
        if (element == Element::Array || element == Element::Dict) {
            // Counts arrays and dictionaries only; <plist> has a frame but adds no depth. End
            // takes the level off again.
            if (++depth_ > kMaxDepth) return Fail("nested deeper than " + std::to_string(kMaxDepth));
            frames_.push_back({element, values_.Size(), keys_.Size(), false});
            return;
        }
        inLeaf_ = true;
        leaf_ = element;
        text_.clear();
    }

    void Text(std::string_view s) {
        if (inLeaf_) {
            // Expat may hand over one run of text in several calls, for example around a character
            // reference or where a piece ends, so the text is collected until the element closes.
            text_.append(s);
        } else if (!Trim(s).empty()) {
            Fail("text outside a value");
        }
    }

    // Adds a finished value to the innermost open container. In a dictionary this also uses up the
    // pending key, so Start will require a new <key> next.
    void Push(Value made) {
        if (made == nullptr) return Fail("the platform refused a value");
        values_.Push(made);
        if (!frames_.empty() && frames_.back().element == Element::Dict) frames_.back().haveKey = false;
    }

    void End() {
        if (inLeaf_) {
            inLeaf_ = false;
            return EndLeaf();
        }
        // Expat has already matched the tags, so the last frame is the element being closed. It is
        // copied because the pop destroys it.
        const Frame frame = frames_.back();
        frames_.pop_back();
        if (frame.element == Element::Plist) {
            // Start refuses a second value, so this catches the empty <plist>.
            if (values_.Size() != frame.valuesStart + 1) return Fail("<plist> holds no value");
            result_.Push(values_.TakeLast());
            return;
        }
        --depth_;
        // For a dictionary this is the number of keys as well, because Start demands a key before
        // each value and a key left over is refused below.
        const size_t count = values_.Size() - frame.valuesStart;
        Value made = nullptr;
        if (frame.element == Element::Array) {
            // The container is built while its children are still on the stack, and they are
            // dropped afterwards. For three integers in an array under <plist>, values_ grows from
            // 0 to 3, falls back to 0, then holds the array alone, which is the single value that
            // <plist> expects.
            made = maker_.Array(values_.Data() + frame.valuesStart, count);
        } else {
            if (frame.haveKey) return Fail("a key without a value");
            bool duplicateKey = false;
            made = maker_.Dictionary(keys_.Data() + frame.keysStart, values_.Data() + frame.valuesStart, count,
                                     duplicateKey);
            keys_.DropFrom(frame.keysStart);
            values_.DropFrom(frame.valuesStart);
            if (duplicateKey) return Fail("a dictionary holds a key twice");
        }
        values_.DropFrom(frame.valuesStart);
        // A root container without <plist> around it has no parent frame, so it goes straight to
        // the result.
        if (frames_.empty()) {
            if (made != nullptr) result_.Push(made);
            return;
        }
        Push(made);
    }

    // Turns the collected text into a value. Strings and keys keep their white space; numbers and
    // dates are trimmed. An empty <string/> or <data/> is valid, while an empty <integer/>,
    // <real/> or <date/> fails.
    void EndLeaf() {
        Value made = nullptr;
        switch (leaf_) {
            case Element::Key: {
                const Value key = maker_.String(text_, true);
                if (key == nullptr) return Fail("the platform refused a key");
                keys_.Push(key);
                // There is a frame to mark, since Start admits <key> only directly inside a
                // dictionary.
                frames_.back().haveKey = true;
                return;
            }
            case Element::String:
                made = maker_.String(text_, false);
                break;
            case Element::Integer:
                // The quoted text is cut to 40 bytes so that a huge element can't bloat the
                // message.
                if (!ParseInteger(text_, maker_, made)) return Fail("not an integer in range: \"" + text_.substr(0, 40) + "\"");
                break;
            case Element::Real: {
                double value = 0;
                if (!ParseReal(text_, value)) return Fail("not a real: \"" + text_.substr(0, 40) + "\"");
                made = maker_.Real(value);
                break;
            }
            case Element::Date: {
                double seconds = 0;
                if (!ParseISODate(Trim(text_), seconds)) return Fail("not a date: \"" + text_.substr(0, 40) + "\"");
                made = maker_.Date(seconds);
                break;
            }
            case Element::Data: {
                std::string bytes;
                if (!DecodeBase64(text_, bytes)) return Fail("not base64 data");
                made = maker_.Data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                break;
            }
            case Element::True:
            case Element::False:
                if (!Trim(text_).empty()) return Fail("text inside a boolean");
                made = maker_.Boolean(leaf_ == Element::True);
                break;
            default:
                return Fail("unexpected element");
        }
        // A bare leaf as the document's root: it bypasses values_, which is meant for children of
        // open elements.
        if (frames_.empty()) {
            if (made == nullptr) return Fail("the platform refused a value");
            result_.Push(made);
            return;
        }
        Push(made);
    }

    ValueMaker& maker_;
    Failure& failure_;
    XML_Parser parser_ = nullptr;
    // Open elements, outermost first. Together with the flat values_ and keys_ stacks it takes the
    // place of recursion.
    std::vector<Frame> frames_;
    OwnedValues values_;
    OwnedValues keys_;
    OwnedValues result_;
    std::string text_;
    Element leaf_ = Element::String;
    bool inLeaf_ = false;
    bool started_ = false;
    int depth_ = 0;
};

}  // namespace

// Picks the encoding, then the grammar. A plain UTF-8 result is a view of the caller's bytes,
// which must outlive it. If conversion fails, failure is set and the form is returned unfinished.
TextForm ClassifyText(std::span<const uint8_t> bytes, Failure& failure) {
    TextForm form;
    // Gives -1 past the end, which equals no byte, so short input simply matches none of the
    // patterns.
    const auto b = [&](size_t i) -> int { return i < bytes.size() ? bytes[i] : -1; };
    Encoding encoding = Encoding::UTF8;
    size_t bom = 0;
    // The four-byte patterns must come before the two-byte ones: the UTF-32LE mark FF FE 00 00
    // begins with the UTF-16LE mark FF FE, and 3C 00 00 00 begins with 3C 00.
    if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0xFE && b(3) == 0xFF) {
        encoding = Encoding::UTF32BE, bom = 4;
    } else if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0x00 && b(3) == 0x00) {
        encoding = Encoding::UTF32LE, bom = 4;
    } else if (b(0) == 0xFE && b(1) == 0xFF) {
        encoding = Encoding::UTF16BE, bom = 2;
    } else if (b(0) == 0xFF && b(1) == 0xFE) {
        encoding = Encoding::UTF16LE, bom = 2;
    } else if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0x00 && b(3) == 0x3C) {
        // Without a mark, the zero bytes around a leading "<" (0x3C) give away the unit size and
        // byte order.
        encoding = Encoding::UTF32BE;
    } else if (b(0) == 0x3C && b(1) == 0x00 && b(2) == 0x00 && b(3) == 0x00) {
        encoding = Encoding::UTF32LE;
    } else if (b(0) == 0x00 && b(1) == 0x3C) {
        encoding = Encoding::UTF16BE;
    } else if (b(0) == 0x3C && b(1) == 0x00) {
        encoding = Encoding::UTF16LE;
    }
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (encoding == Encoding::UTF8) {
        form.bytes = raw;
        form.kind = StartsXML(raw) ? TextForm::XML : TextForm::OpenStep;
        return form;
    }
    if (!ConvertToUTF8(bytes.subspan(bom), encoding, form.converted, failure)) return form;
    form.kind = StartsXML(form.converted) ? TextForm::XML : TextForm::OpenStep;
    const bool is16 = encoding == Encoding::UTF16BE || encoding == Encoding::UTF16LE;
    if (form.kind == TextForm::XML && is16) {
        // Expat reads UTF-16 itself (and checks the declaration against it).
        form.bytes = raw;
        form.converted.clear();
    } else {
        form.bytes = form.converted;
        // An XML declaration inside the converted text may still name the old encoding. Forcing
        // UTF-8 makes expat ignore it.
        form.forcedEncoding = "UTF-8";
    }
    return form;
}

ValueMaker::Value ReadXML(const TextForm& text, ValueMaker& maker, Failure& failure) {
    return XMLReader(maker, failure).Read(text);
}

// ---------------------------------------------------------------- base64

namespace {
// A character's position is its six-bit value. The decoder's table is derived from this string, so
// both directions agree.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Hand-written: the libraries at hand (OpenSSL's EVP_DecodeBlock) accept
// malformed padding and cannot skip the white space the XML form wraps
// lines with.
bool DecodeBase64(std::string_view text, std::string& out) {
    static const auto table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kBase64[i])] = static_cast<int8_t>(i);
        return t;
    }();
    out.clear();
    out.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int filled = 0;
    int padding = 0;
    for (const char c : text) {
        if (IsXMLSpace(c)) continue;
        if (c == '=') {
            // Padding needs two or three characters before it and may only fill the group up to
            // four. "TQ==" counts to 2 + 2; a third "=" would make 5 and fails.
            if (filled < 2 || ++padding + filled > 4) return false;
            continue;
        }
        const int v = table[static_cast<uint8_t>(c)];
        // Besides foreign characters this refuses any data after padding, so two encoded texts
        // can't be joined into one.
        if (v < 0 || padding != 0) return false;
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++filled == 4) {
            // The casts keep the low eight bits of each shift. "TWFu" has the values 19, 22, 5 and
            // 46, which make the group 0x4D616E and so the bytes 4D 61 6E.
            out += static_cast<char>(group >> 16);
            out += static_cast<char>(group >> 8);
            out += static_cast<char>(group);
            group = 0;
            filled = 0;
        }
    }
    if (filled == 0) return padding == 0;
    if (filled + padding != 4 || filled == 1) return false;
    if (filled == 2) {
        // Two characters carry 12 bits for one byte, and the spare four must be zero. "TQ==" gives
        // 0x4D0 and the byte 4D; "TR==" gives 0x4D1 and is refused, though it would decode to the
        // same byte.
        if ((group & 0xF) != 0) return false;
        out += static_cast<char>(group >> 4);
    } else {
        // Three characters carry 18 bits for two bytes, leaving two spare bits that must be zero.
        if ((group & 0x3) != 0) return false;
        out += static_cast<char>(group >> 10);
        out += static_cast<char>(group >> 2);
    }
    return true;
}

// Appends to out, starting each line with lineIndent, which does not count towards lineLength. A
// lineLength of 0 gives a single line, because column is at least 1 when compared. Empty input
// appends nothing.
void EncodeBase64(std::string_view bytes, std::string& out, size_t lineLength, std::string_view lineIndent) {
    size_t column = 0;
    auto put = [&](char c) {
        // The indent waits for the line's first character, so a text that ends on a full line
        // leaves no stray indent behind.
        if (column == 0) out.append(lineIndent);
        out += c;
        if (++column == lineLength) {
            out += '\n';
            column = 0;
        }
    };
    size_t i = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t g = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
        put(kBase64[g >> 18]);
        put(kBase64[(g >> 12) & 63]);
        put(kBase64[(g >> 6) & 63]);
        put(kBase64[g & 63]);
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        // The missing bytes count as zero, which gives the zero spare bits that DecodeBase64
        // insists on. The single byte 4D makes 0x4D0000, written as "TQ==".
        const uint32_t g = (uint32_t{p[i]} << 16) | (two ? uint32_t{p[i + 1]} << 8 : 0);
        put(kBase64[g >> 18]);
        put(kBase64[(g >> 12) & 63]);
        put(two ? kBase64[(g >> 6) & 63] : '=');
        put('=');
    }
    // A full last line has already had its newline from put.
    if (column != 0) out += '\n';
}

// ---------------------------------------------------------------- dates

namespace {
using std::chrono::days;
using std::chrono::sys_days;
const sys_days kEpoch2001 = sys_days(std::chrono::year{2001} / 1 / 1);

// Reads exactly count digits, with no sign or space allowed. value may hold a partial number when
// this returns false.
bool Digits(std::string_view s, size_t at, size_t count, int& value) {
    if (at + count > s.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}
}  // namespace

bool ParseISODate(std::string_view s, double& seconds) {
    int y, mo, d, h, mi, sec;
    // The size test stands before the first direct index, and 20 is the length of the shortest
    // form, 2001-01-01T00:00:00Z. seconds is left alone on failure.
    if (!Digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
        !Digits(s, 8, 2, d) || s[10] != 'T' || !Digits(s, 11, 2, h) || s[13] != ':' || !Digits(s, 14, 2, mi) ||
        s[16] != ':' || !Digits(s, 17, 2, sec) || s.back() != 'Z') {
        return false;
    }
    double fraction = 0;
    // What lies between the seconds and the Z. For a 23-character date ending in "00.25Z" this is
    // ".25"; a lone "." is refused.
    const std::string_view tail = s.substr(19, s.size() - 20);
    if (!tail.empty()) {
        if (tail[0] != '.' || tail.size() < 2) return false;
        double scale = 0.1;
        for (const char c : tail.substr(1)) {
            if (c < '0' || c > '9') return false;
            fraction += (c - '0') * scale;
            scale /= 10;
        }
    }
    const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(mo)},
                                           std::chrono::day{static_cast<unsigned>(d)}};
    // ok() knows the month lengths and leap years, so 2023-02-29 fails. A leap second written as
    // 60 is refused too.
    if (!date.ok() || h > 23 || mi > 59 || sec > 59) return false;
    const auto dayCount = (sys_days(date) - kEpoch2001).count();
    // Dates before 2001 have a negative day count, while the time of day is still added:
    // 2000-12-31T23:59:59Z is -86400 + 86399 = -1.
    seconds = static_cast<double>(dayCount) * 86400.0 + h * 3600.0 + mi * 60.0 + sec + fraction;
    return true;
}

// Appends the date to out, dropping any fraction by rounding down: -0.5 becomes -1, the last
// second of 2000. Returns false without writing for infinities, NaN and years that don't fit.
bool FormatISODate(double seconds, std::string& out) {
    if (!std::isfinite(seconds)) return false;
    const double whole = std::floor(seconds);
    // Years 1 to 9999 only: the form has four digits for the year.
    if (whole < -63113904000.0 || whole > 252423993599.0) return false;
    const auto total = static_cast<int64_t>(whole);
    int64_t dayCount = total / 86400;
    int64_t rest = total % 86400;
    // Integer division rounds towards zero, so a time before 2001 can leave a negative remainder.
    // For -1 the division gives day 0 and rest -1, corrected to day -1 and rest 86399, which is
    // 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --dayCount;
    }
    const std::chrono::year_month_day date{kEpoch2001 + days{dayCount}};
    // Digits placed by hand: a formatted print per date was a twentieth of
    // writing a list of dates.
    char text[20] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0', 'T', '0', '0', ':', '0', '0', ':', '0', '0', 'Z'};
    const auto put = [&](size_t at, size_t width, unsigned value) {
        // Fills the field from its last digit backwards, so short numbers keep leading zeros: year
        // 33 becomes 0033.
        for (size_t i = at + width; i-- > at; value /= 10) text[i] = static_cast<char>('0' + value % 10);
    };
    put(0, 4, static_cast<unsigned>(static_cast<int>(date.year())));
    put(5, 2, static_cast<unsigned>(date.month()));
    put(8, 2, static_cast<unsigned>(date.day()));
    put(11, 2, static_cast<unsigned>(rest / 3600));
    put(14, 2, static_cast<unsigned>(rest / 60 % 60));
    put(17, 2, static_cast<unsigned>(rest % 60));
    // The array has no terminating zero, so the length has to be given.
    out.append(text, sizeof text);
    return true;
}

}  // namespace platform::cf::plist
