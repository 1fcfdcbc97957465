// Word 97 (.doc) documents, read with libwv (wvWare) into the word-processor
// model: the main text (not the notes', headers' and other stories that
// follow it), runs with their font family, size, bold, italic, underline,
// strike-through, colour, super- or subscript and link, paragraphs with
// their alignment; fields show their result, a HYPERLINK field's result
// carries its link.
//
// libwv trusts the offsets and counts in the file: truncated files and
// flipped bytes of a valid one crash it or send it into an endless loop
// (measured on our own fixtures). So the parse runs in a forked child with
// its output streams closed, under a CPU limit and an address-space limit,
// given up on when stuck without working; the child sends the model back
// over a pipe, and the parent takes it only when it arrives whole, checking
// every length it decodes.
// A child that crashes, hangs or sends anything else is an unreadable
// document. Writing Word 97 needs an office suite: there is no writer.
//
// Compiled on its own (not in a unity unit): libwv's header defines many
// short names.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gsf/gsf-input-memory.h>
#include <wv.h>

#include "platform/gnustep/gui/ChildOutput.h"
#include "platform/gnustep/gui/OfficeModel.h"
#include "platform/gnustep/gui/WordFields.h"

namespace platform::gnustep::gui::office {

namespace {

// The largest .doc taken in: text, formatting and pictures together.
constexpr size_t kMaxWord97Bytes = 128u << 20;
// The most the child may send back (its UTF-8 text and run records).
constexpr size_t kMaxWord97Model = 512u << 20;
// The child's processor time: a second and a second a MiB (libwv reads a
// few MiB of document a second at worst, measured under the sanitizers), so
// that a small damaged file that sends libwv looping fails within a second
// or two. Processor time, not the clock: a loaded machine slows a sound
// read, never past its limit; the clock ends only a child that neither
// works nor exits.
constexpr size_t kWord97BytesPerSecond = 1u << 20;
// The child's memory past what it shares with its parent at the fork: a
// base and 64 bytes a byte of document (libwv holds a few MiB for 6 MiB of
// text, measured; the model of a document whose formatting changes at
// every word takes some 40 bytes a byte, its runs' records and their
// encoding), so that a small damaged file that asks libwv for gigabytes
// fails within a few hundred MiB. Without a reading of the address space
// in use, a fixed 4 GiB.
constexpr rlim_t kWord97MemoryBase = rlim_t{256} << 20;
constexpr rlim_t kWord97MemoryPerByte = 64;
constexpr rlim_t kWord97AddressSpace = rlim_t{4} << 30;
// Fields nest (a page number in a link's text); deeper ones are read as
// codes, shown not at all.
constexpr size_t kMaxFieldDepth = 64;
// The most of one field's code kept: a link's address, its switches.
constexpr size_t kMaxFieldCode = 64u << 10;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Under AddressSanitizer a child inherits its parent's quarantine of freed
// memory (up to 256 MiB), and its first frees recycle part of it,
// page-faulting through memory shared with the parent: after a test that
// read large documents, a child reading 13 KB spent 1.07 s (0.42 s user,
// 0.66 s system) and was killed before it had sent a byte, where the next
// read in the same process took 0.15 s. Such builds give the child three
// times the time.
constexpr int kWord97ProcessorScale = kAddressSanitizer ? 3 : 1;

std::chrono::seconds Word97ProcessorTime(size_t bytes) {
    return std::chrono::seconds(kWord97ProcessorScale * (1 + bytes / kWord97BytesPerSecond));
}

// Word's 16 character colours (ico); 0 is automatic.
constexpr Rgb kWord97Colors[] = {{0, 0, 0},       {0, 0, 1},       {0, 1, 1},         {0, 1, 0},
                                 {1, 0, 1},       {1, 0, 0},       {1, 1, 0},         {1, 1, 1},
                                 {0, 0, 0.5},     {0, 0.5, 0.5},   {0, 0.5, 0},       {0.5, 0, 0.5},
                                 {0.5, 0, 0},     {0.5, 0.5, 0},   {0.5, 0.5, 0.5},   {0.75, 0.75, 0.75}};

// The code point appended as UTF-8 (GLib's encoder: libwv brings GLib).
void AppendUtf8(std::string& out, char32_t c) {
    char bytes[8];
    out.append(bytes, static_cast<size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), bytes)));
}

// Windows-1252's characters at 0x80-0x9F (compressed text pieces); 0 for
// its five holes. The rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// --- In the child: libwv's callbacks fill the model ---

class Word97Collector {
public:
    Document document;

    // The main text is the first `characters` of the document's text; the
    // stories that follow it (notes, headers and footers, comments, text
    // boxes) are not read.
    explicit Word97Collector(uint32_t characters) : bodyEnd_(characters) {}

    // The character at `position` (libwv's count from the text's start),
    // a special character (field marks, anchors) or not.
    void Take(uint32_t position, char32_t c, bool special) {
        if (ended_ || position >= bodyEnd_) {
            ended_ = true;
            return;
        }
        if (special) Special(c);
        else Character(c);
        // The main text's last paragraph mark: what follows (the next
        // story's paragraph and run properties) is no part of it.
        if (position + 1 >= bodyEnd_) ended_ = true;
    }
    bool Ended() const { return ended_; }

    void Character(char32_t c) {
        if (c >= 0xD800 && c < 0xDC00) {
            Flush();
            high_ = static_cast<char16_t>(c);
            return;
        }
        if (c >= 0xDC00 && c < 0xE000) {
            c = high_ == 0 ? 0xFFFD : 0x10000 + ((char32_t{high_} - 0xD800) << 10) + (c - 0xDC00);
            high_ = 0;
        } else {
            Flush();
        }
        if (Field(c)) return;
        switch (c) {
            case 0x0D:  // paragraph mark
            case 0x07:  // end of a table cell
            case 0x0C:  // page or section break
                EndParagraph();
                return;
            case 0x0B: return Text(0x2028);  // line break
            case 0x09: return Text('\t');
            case 0x1E: return Text(0x2011);  // non-breaking hyphen
            default: break;
        }
        // Anchors of pictures, notes, comments and drawn objects, optional
        // hyphens: nothing in the text.
        if (c < 0x20 || c == 0x7F) return;
        Text(c);
    }

    // Special characters (pictures, note references, automatic numbers,
    // field marks): only the field marks count.
    void Special(char32_t c) {
        Flush();
        if (c == 0x13 || c == 0x14 || c == 0x15) Field(c);
    }

    void Paragraph(const PAP& pap) {
        Flush();
        pending_ = ParagraphStyle{};
        switch (pap.jc) {
            case 0: pending_.alignment = 0; break;  // NSTextAlignment: left,
            case 1: pending_.alignment = 2; break;  // centre,
            case 2: pending_.alignment = 1; break;  // right,
            case 3:
            case 4: pending_.alignment = 3; break;  // justified
            default: break;
        }
        paragraphStyle_ = pap.istd;
        // A table row's end mark is a paragraph of its own with no text.
        rowEnd_ = pap.fTtp != 0;
        if (open_) document.paragraphs.back().style = pending_;
    }

    void Characters(wvParseStruct* ps, const CHP& given) {
        Flush();
        const CHP chp = OverParagraphStyle(ps, given);
        style_ = RunStyle{};
        style_.bold = chp.fBold != 0;
        style_.italic = chp.fItalic != 0;
        style_.underline = chp.kul != 0;
        style_.strike = chp.fStrike != 0 || chp.fDStrike != 0;
        style_.script = chp.iss == 1 ? 1 : chp.iss == 2 ? -1 : 0;
        if (chp.hps > 0) style_.size = chp.hps / 2.0;
        if (chp.ico > 0 && chp.ico <= 16) style_.color = kWord97Colors[chp.ico - 1];
        style_.family = FontName(ps, chp.ftcAscii);
    }

    void Finish() {
        Flush();
        // Text after the last paragraph mark (a document cut short) is a
        // paragraph too; an empty document is one empty paragraph.
        if (document.paragraphs.empty()) document.paragraphs.emplace_back();
    }

private:
    struct OpenField {
        bool inCode = true;  // before its separator: the code, not shown
        std::string code;
        std::string link;  // a HYPERLINK field's target, once its code ended
    };

    // A character style applies over its paragraph's style. libwv starts a
    // run with a character style from that style's own properties over the
    // defaults, losing the paragraph style's (a run in a heading reads 10
    // pt Times): here the paragraph style's properties with the character
    // style's over them take the place of each property the run does not
    // set itself. A property the run sets to what the character style over
    // the defaults already has cannot be told apart from one it leaves; it
    // reads as the character style over the paragraph's.
    CHP OverParagraphStyle(wvParseStruct* ps, const CHP& run) const {
        const STSH& sheet = ps->stsh;
        const auto valid = [&](unsigned istd) { return sheet.std != nullptr && istd < sheet.Stshi.cstd; };
        if (!valid(run.istd) || sheet.std[run.istd].sgc != sgcChp || sheet.std[run.istd].grupe == nullptr ||
            !valid(paragraphStyle_) || sheet.std[paragraphStyle_].sgc != sgcPara) {
            return run;
        }
        CHP alone{};  // what libwv started the run from
        wvInitCHPFromIstd(&alone, run.istd, &ps->stsh);
        CHP styled{};  // what it should have started from
        wvInitCHPFromIstd(&styled, paragraphStyle_, &ps->stsh);
        wvApplyCHPXFromBucket(&styled, &ps->stsh.std[run.istd].grupe[0].chpx, &ps->stsh);
        CHP out = run;
        if (run.fBold == alone.fBold) out.fBold = styled.fBold;
        if (run.fItalic == alone.fItalic) out.fItalic = styled.fItalic;
        if (run.kul == alone.kul) out.kul = styled.kul;
        if (run.fStrike == alone.fStrike) out.fStrike = styled.fStrike;
        if (run.fDStrike == alone.fDStrike) out.fDStrike = styled.fDStrike;
        if (run.iss == alone.iss) out.iss = styled.iss;
        if (run.hps == alone.hps) out.hps = styled.hps;
        if (run.ico == alone.ico) out.ico = styled.ico;
        if (run.ftcAscii == alone.ftcAscii) out.ftcAscii = styled.ftcAscii;
        return out;
    }

    // Field marks and the characters of fields' codes: true when `c` is
    // one of them (nothing to show). A field is its begin mark (0x13), its
    // code, a separator (0x14) and the result shown, then its end mark
    // (0x15); a field with no result has no separator.
    bool Field(char32_t c) {
        switch (c) {
            case 0x13:
                if (fields_.size() < kMaxFieldDepth && deeper_ == 0) fields_.emplace_back();
                else ++deeper_;
                return true;
            case 0x14:
                if (deeper_ == 0 && !fields_.empty() && fields_.back().inCode) {
                    OpenField& field = fields_.back();
                    field.inCode = false;
                    field.link = HyperlinkTarget(field.code).value_or("");
                    field.code = std::string();
                }
                return true;
            case 0x15:
                if (deeper_ > 0) --deeper_;
                else if (!fields_.empty()) fields_.pop_back();
                return true;
            default: break;
        }
        if (deeper_ > 0) return true;
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (!fields_[i].inCode) continue;
            // The innermost field's code is read; one inside another's
            // code is part of that code and shows nothing either.
            if (i + 1 == fields_.size() && fields_[i].code.size() < kMaxFieldCode) AppendUtf8(fields_[i].code, c);
            return true;
        }
        return false;
    }

    static std::string FontName(wvParseStruct* ps, unsigned index) {
        std::string name;
        if (ps->fonts.ffn == nullptr || index >= ps->fonts.nostrings) return name;
        const FFN& font = ps->fonts.ffn[index];
        for (size_t i = 0; i < sizeof font.xszFfn / sizeof font.xszFfn[0] && font.xszFfn[i] != 0; ++i) {
            const char32_t c = font.xszFfn[i];
            AppendUtf8(name, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
        }
        return name;
    }

    void Flush() {
        if (high_ == 0) return;
        high_ = 0;
        if (!Field(0xFFFD)) Text(0xFFFD);
    }

    void Text(char32_t c) {
        if (rowEnd_) return;
        if (!open_) {
            document.paragraphs.push_back(office::Paragraph{pending_, {}});
            open_ = true;
        }
        std::string utf8;
        AppendUtf8(utf8, c);
        // The innermost link: a field inside a link's result keeps it.
        const auto linked = std::find_if(fields_.rbegin(), fields_.rend(),
                                         [](const OpenField& field) { return !field.link.empty(); });
        RunStyle style = style_;
        if (linked != fields_.rend()) style.link = linked->link;
        AppendRun(document.paragraphs.back(), style, std::move(utf8));
    }

    void EndParagraph() {
        if (rowEnd_) return;
        if (!open_) document.paragraphs.push_back(office::Paragraph{pending_, {}});
        open_ = false;
    }

    const uint32_t bodyEnd_;
    RunStyle style_;
    ParagraphStyle pending_;
    unsigned paragraphStyle_ = 0;
    std::vector<OpenField> fields_;
    size_t deeper_ = 0;         // fields past kMaxFieldDepth still open
    char16_t high_ = 0;         // a high surrogate awaiting its low half
    bool open_ = false;
    bool rowEnd_ = false;
    bool ended_ = false;
};

Word97Collector& CollectorOf(wvParseStruct* ps) { return *static_cast<Word97Collector*>(ps->userData); }

int Word97Character(wvParseStruct* ps, U16 character, U8 type, U16) {
    char32_t c = character;
    if (type == 1) {  // a byte of a compressed (code page) piece
        c &= 0xFF;
        if (c >= 0x80 && c < 0xA0) c = kCp1252High[c - 0x80] != 0 ? kCp1252High[c - 0x80] : 0xFFFD;
    }
    CollectorOf(ps).Take(ps->currentcp, c, false);
    return 0;
}

// libwv hands characters marked special (fSpec) here, not to the character
// handler: field marks among them.
int Word97Special(wvParseStruct* ps, U16 character, CHP*) {
    CollectorOf(ps).Take(ps->currentcp, character, true);
    return 0;
}

int Word97Element(wvParseStruct* ps, wvTag tag, void* properties, int) {
    if (properties == nullptr || CollectorOf(ps).Ended()) return 0;
    if (tag == PARABEGIN) CollectorOf(ps).Paragraph(*static_cast<const PAP*>(properties));
    if (tag == CHARPROPBEGIN) CollectorOf(ps).Characters(ps, *static_cast<const CHP*>(properties));
    return 0;
}

// The model as the child sends it: per paragraph 'P' and its alignment, per
// run 'R', its flags, script, size, colour, family, link and text; 'E' at
// the end.
class Word97Encoder {
public:
    void Byte(uint8_t value) { out_ += static_cast<char>(value); }
    void Number(double value) { out_.append(reinterpret_cast<const char*>(&value), sizeof value); }
    void Text(const std::string& text) {
        const auto size = static_cast<uint32_t>(text.size());
        out_.append(reinterpret_cast<const char*>(&size), sizeof size);
        out_ += text;
    }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

std::string EncodeWord97(const Document& document) {
    Word97Encoder out;
    for (const Paragraph& paragraph : document.paragraphs) {
        out.Byte('P');
        out.Byte(static_cast<uint8_t>(paragraph.style.alignment + 1));
        for (const Run& run : paragraph.runs) {
            const RunStyle& s = run.style;
            out.Byte('R');
            out.Byte(static_cast<uint8_t>(s.bold | s.italic << 1 | s.underline << 2 | s.strike << 3 |
                                          s.color.has_value() << 4));
            out.Byte(static_cast<uint8_t>(s.script + 1));
            out.Number(s.size);
            const Rgb color = s.color.value_or(Rgb{});
            out.Number(color.red);
            out.Number(color.green);
            out.Number(color.blue);
            out.Text(s.family);
            out.Text(s.link);
            out.Text(run.text);
        }
    }
    out.Byte('E');
    return out.Take();
}

// Parses in the child; the encoded model, or nothing.
std::optional<std::string> ParseWord97(std::string_view bytes) {
    wvInit();
    GsfInput* input =
        gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()), static_cast<gsf_off_t>(bytes.size()), FALSE);
    if (input == nullptr) return std::nullopt;
    wvParseStruct ps{};
    // Not zero: not a compound file, no Word document in it, a version
    // libwv does not read, or damage it noticed.
    if (wvInitParser_gsf(&ps, input) != 0) return std::nullopt;
    if (ps.fib.fEncrypted != 0) return std::nullopt;
    Word97Collector collector(ps.fib.ccpText);
    ps.userData = &collector;
    wvSetCharHandler(&ps, &Word97Character);
    wvSetSpecialCharHandler(&ps, &Word97Special);
    wvSetElementHandler(&ps, &Word97Element);
    if (wvText(&ps) != 0) return std::nullopt;
    collector.Finish();
    return EncodeWord97(collector.document);
}

}  // namespace
}  // namespace platform::gnustep::gui::office

// The sanitizers' hook run before they end a process (a fuzzer's dumps its
// input there); weak: absent from plain builds.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace platform::gnustep::gui::office {
namespace {

// The process's address space in bytes (the first figure of
// /proc/self/statm, in pages), or 0 when it cannot be read.
rlim_t AddressSpaceInUse() {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[64] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return 0;
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<rlim_t>(std::strtoull(text, nullptr, 10)) * static_cast<rlim_t>(page) : 0;
}

[[noreturn]] void RunWord97Child(std::string_view bytes, int output) {
    // A crash in libwv ends the child quietly: no sanitizer report, no
    // handler of the parent's (a fuzzer's would record a finding).
    for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(number, SIG_DFL);
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
    // libwv reports to the standard streams; nothing of it reaches ours.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    const auto seconds = static_cast<rlim_t>(Word97ProcessorTime(bytes.size()).count());
    const rlimit cpu{seconds, seconds};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit noCore{0, 0};  // a crash is an answer, not a core file
    setrlimit(RLIMIT_CORE, &noCore);
    if (!kAddressSanitizer) {  // its shadow memory needs a vast address space
        const rlim_t inUse = AddressSpaceInUse();
        const rlim_t most =
            inUse > 0 ? inUse + kWord97MemoryBase + kWord97MemoryPerByte * bytes.size() : kWord97AddressSpace;
        const rlimit space{most, most};
        setrlimit(RLIMIT_AS, &space);
    }
    const std::optional<std::string> model = ParseWord97(bytes);
    if (!model) _exit(1);
    for (size_t at = 0; at < model->size();) {
        const ssize_t written = write(output, model->data() + at, model->size() - at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) _exit(1);
        at += static_cast<size_t>(written);
    }
    _exit(0);
}

// --- In the parent ---

class Word97Decoder {
public:
    explicit Word97Decoder(std::string_view in) : in_(in) {}

    std::optional<Document> Decode() {
        Document document;
        while (true) {
            const std::optional<uint8_t> tag = Byte();
            if (!tag) return std::nullopt;
            if (*tag == 'E') return at_ == in_.size() ? std::optional<Document>(std::move(document)) : std::nullopt;
            if (*tag == 'P') {
                const std::optional<uint8_t> alignment = Byte();
                if (!alignment || *alignment > 4) return std::nullopt;
                document.paragraphs.emplace_back();
                document.paragraphs.back().style.alignment = *alignment - 1;
                continue;
            }
            if (*tag != 'R' || document.paragraphs.empty()) return std::nullopt;
            const std::optional<uint8_t> flags = Byte(), script = Byte();
            const std::optional<double> size = Number(), red = Number(), green = Number(), blue = Number();
            std::optional<std::string> family = Text(), link = Text(), text = Text();
            if (!flags || !script || *script > 2 || !size || !blue || !family || !link || !text) return std::nullopt;
            RunStyle style;
            style.bold = (*flags & 1) != 0;
            style.italic = (*flags & 2) != 0;
            style.underline = (*flags & 4) != 0;
            style.strike = (*flags & 8) != 0;
            style.script = *script - 1;
            style.size = *size;
            if ((*flags & 16) != 0) style.color = Rgb{*red, *green, *blue};
            style.family = std::move(*family);
            style.link = std::move(*link);
            document.paragraphs.back().runs.push_back(Run{std::move(*text), std::move(style)});
        }
    }

private:
    std::optional<uint8_t> Byte() {
        if (at_ >= in_.size()) return std::nullopt;
        return static_cast<uint8_t>(in_[at_++]);
    }
    std::optional<double> Number() {
        double value = 0;
        if (in_.size() - at_ < sizeof value) return std::nullopt;
        std::memcpy(&value, in_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::optional<std::string> Text() {
        uint32_t size = 0;
        if (in_.size() - at_ < sizeof size) return std::nullopt;
        std::memcpy(&size, in_.data() + at_, sizeof size);
        at_ += sizeof size;
        if (in_.size() - at_ < size) return std::nullopt;
        std::string text(in_.substr(at_, size));
        at_ += size;
        return text;
    }

    std::string_view in_;
    size_t at_ = 0;
};

class Word97Pipe {
public:
    Word97Pipe() {
        if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    }
    ~Word97Pipe() {
        CloseRead();
        CloseWrite();
    }
    Word97Pipe(const Word97Pipe&) = delete;
    Word97Pipe& operator=(const Word97Pipe&) = delete;
    bool Valid() const { return fds_[0] >= 0; }
    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    static void Close(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

}  // namespace

bool LooksLikeWord97(std::string_view bytes) {
    static constexpr char kCompoundFile[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    static constexpr char kStreamName[] = "W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0";
    if (bytes.substr(0, 8) != std::string_view(kCompoundFile, 8)) return false;
    // The main stream's name in a directory entry.
    return bytes.find(std::string_view(kStreamName, sizeof kStreamName - 1)) != std::string_view::npos;
}

std::optional<Document> ReadWord97(std::string_view bytes) {
    if (bytes.size() < 512 || bytes.size() > kMaxWord97Bytes || !LooksLikeWord97(bytes)) return std::nullopt;
    Word97Pipe channel;
    if (!channel.Valid()) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        close(channel.Read());
        RunWord97Child(bytes, channel.Write());
    }
    channel.CloseWrite();
    std::optional<std::string> model = ReadChildOutput(channel.Read(), child, Word97ProcessorTime(bytes.size()), kMaxWord97Model);
    channel.CloseRead();
    // A stuck child or one past its cap is ended. GNUstep's task
    // handling may reap any child: the model counts only when it arrived
    // whole, whatever the exit status says.
    if (!model) kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!model) return std::nullopt;
    return Word97Decoder(*model).Decode();
}

}  // namespace platform::gnustep::gui::office
