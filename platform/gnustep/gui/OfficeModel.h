// What the word-processor formats share: a plain model of a document
// (paragraphs of styled runs and the metadata) that each format's reader
// fills and writer walks, its conversion to and from an attributed string,
// ZIP packages over libzip with their entries' sizes checked before reading,
// and libxml2 parsing with DTDs and entities refused.
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gnustep/gui/HtmlDocuments.h"
#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui::office {

struct Rgb {
    double red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

struct RunStyle {
    std::string family;  // empty: the default face
    double size = 0;     // points; 0: the default size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    std::optional<Rgb> color;
    int script = 0;  // 1 superscript, -1 subscript
    std::string link;
    bool operator==(const RunStyle&) const = default;
};

// A picture in the text: its file's bytes, its type ("png" or "jpeg", the
// MIME subtype and the file extension both) and the size it shows at.
struct Picture {
    std::string bytes;
    std::string type;
    double width = 0, height = 0;  // points
};

// UTF-8 text; a tab is '\t', a line break inside the paragraph U+2028, a
// page break '\f'. A run that holds a picture has no text.
struct Run {
    std::string text;
    RunStyle style;
    std::optional<Picture> picture = std::nullopt;
};

struct TabStop {
    double location = 0;  // points from the leading margin
    unsigned type = 0;    // NSTextTabType: left, right, centre, decimal
    bool operator==(const TabStop&) const = default;
};

// Lengths in points. Indents from the margins: `firstLine` and `head` from
// the leading one (the first line and the others), `tail` from the trailing
// one.
struct ParagraphStyle {
    int alignment = -1;  // NSTextAlignment; -1 for none given
    double firstLine = 0, head = 0, tail = 0;
    double before = 0, after = 0;
    double lineHeightMultiple = 0;  // 0 for single
    std::vector<TabStop> tabs;
    // A page break before the paragraph: how OpenDocument writes a form
    // feed (it has no page break inside a paragraph); read as a form feed
    // at the paragraph's start.
    bool breakBefore = false;
    bool operator==(const ParagraphStyle&) const = default;
};

struct Paragraph {
    ParagraphStyle style;
    std::vector<Run> runs;
};

struct Metadata {
    std::string title, author, subject, comment, editor, company, copyright;
    std::vector<std::string> keywords;
    std::optional<double> created, modified;  // seconds since 1970, UTC
};

struct Document {
    std::vector<Paragraph> paragraphs;
    Metadata meta;
};

// The text appended to the paragraph's last run when it has the same
// style, as a new run otherwise; whether it started a new run.
bool AppendRun(Paragraph& paragraph, const RunStyle& style, std::string text);

// What a document may expand to: the spaces one repeat count stands for,
// the characters of the whole text (the text of a part alone never passes
// it: a part holds no more bytes, kMaxPartBytes), its paragraphs, its runs
// (of distinct formatting, one after another), the styles it defines, and
// the distinct formats it uses (run formats, paragraph formats, the two
// combined, fonts: each one an object of the platform's, a font several
// kilobytes and a millisecond to make). Reading past any of them fails
// with TooLarge, whose message says which. A book of a thousand pages has
// some 30,000 paragraphs and a few hundred thousand runs, a few hundred
// styles, formats and fonts.
constexpr long kMaxRepeat = 1L << 20;
constexpr size_t kMaxCharacters = size_t{32} << 20;
constexpr size_t kMaxParagraphs = size_t{1} << 20;
constexpr size_t kMaxRuns = size_t{1} << 20;
constexpr size_t kMaxStyles = size_t{1} << 16;
constexpr size_t kMaxRunFormats = size_t{1} << 16;
constexpr size_t kMaxParagraphFormats = size_t{1} << 16;
constexpr size_t kMaxCombinedFormats = size_t{1} << 18;
constexpr size_t kMaxFonts = size_t{1} << 12;
class TooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Counts what a read expands to against the caps above; TooLarge past one.
class ExpansionCount {
public:
    void Characters(size_t count);
    void Paragraph();
    void Run();
    void Style();

private:
    size_t characters_ = 0, paragraphs_ = 0, runs_ = 0, styles_ = 0;
};

// Where a reader puts the document as it reads it: each paragraph once
// whole, in order, so that no reader holds all of a document's paragraphs
// (a small package may hold millions). Text goes into the paragraph being
// read through Append, which counts it and hands a paragraph of many runs
// on in pieces (its style must be set before its text comes). Metadata goes
// to `meta`.
class DocumentSink {
public:
    virtual ~DocumentSink() = default;
    // The text appended to the paragraph (AppendRun), counted, unless
    // CountCharacters counted it already.
    void Append(Paragraph& paragraph, const RunStyle& style, std::string text, bool counted = false);
    // The paragraph, whole (what Append handed on before left out), counted.
    void Add(Paragraph&& paragraph);
    // A style the document defines, counted.
    void CountStyle() { count_.Style(); }
    // Characters a reader counts before it makes them (repeat counts).
    void CountCharacters(size_t count) { count_.Characters(count); }

    Metadata meta;

protected:
    // The paragraph's runs so far, more to come in the same paragraph.
    virtual void TakePiece(const Paragraph& paragraph) = 0;
    // The paragraph's last runs, and its end.
    virtual void Take(Paragraph&& paragraph) = 0;

private:
    ExpansionCount count_;
};

struct RunStyleHash {
    size_t operator()(const RunStyle& style) const noexcept;
};

// What resolving a style through its chain of parents (up to
// kMaxStyleChain of them) made, kept for the runs and paragraphs that name
// it again: a million runs naming a style 32 parents deep took half a
// minute. A few thousand results are kept; past that the table starts
// again (a document may name as many styles as it has runs, most of them
// missing).
template <class Key, class Value, class Hash = std::hash<Key>>
class ResolvedStyles {
public:
    // The value kept for the key, made by `make` (Value()) the first time.
    template <class Make>
    Value Get(const Key& key, const Make& make) {
        const auto found = table_.find(key);
        if (found != table_.end()) return found->second;
        if (table_.size() >= kKept) table_.clear();
        return table_.emplace(key, make()).first->second;
    }

private:
    static constexpr size_t kKept = 4096;
    std::unordered_map<Key, Value, Hash> table_;
};

// A run style named over a base run style: the key of a run's resolved
// style.
struct NamedOverRun {
    RunStyle base;
    std::string name;
    bool operator==(const NamedOverRun&) const = default;
};
struct NamedOverRunHash {
    size_t operator()(const NamedOverRun& key) const noexcept {
        return RunStyleHash()(key.base) * 31 + std::hash<std::string>()(key.name);
    }
};

// What the readers share: Dublin Core's namespace (both formats' document
// properties), the depth past which styles based on styles are taken as a
// loop, and the length in points (about 35 m) past which a length is
// damage, not layout.
constexpr const char* kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr int kMaxStyleChain = 32;
constexpr double kMaxPoints = 100000;

// An attributed string built as the paragraphs arrive: their text at
// once, their runs as ranges of shared attribute dictionaries (one per
// distinct run and paragraph format, neighbours of the same one merged).
class AttributedStringSink final : public DocumentSink {
public:
    AttributedStringSink();
    ~AttributedStringSink() override;
    // A new NSMutableAttributedString (owned) of what was added; the
    // metadata and `type` go to `documentAttributes` when it is not null.
    id Finish(id type, id* documentAttributes);

private:
    void TakePiece(const Paragraph& paragraph) override;
    void Take(Paragraph&& paragraph) override;
    class Builder;
    std::unique_ptr<Builder> builder_;
};

// A new NSMutableAttributedString (owned) of the document, whose paragraphs
// it takes; the metadata and `type` go to `documentAttributes` when it is
// not null.
id MakeAttributedString(Document&& document, id type, id* documentAttributes);

// The range of an attributed string as a document, with the metadata of
// `documentAttributes` (nil allowed).
Document DocumentOf(id attributedString, TextRange range, id documentAttributes);

// Dates as W3C date-times ("2024-01-02T03:04:05Z"); reading takes a date
// alone, fractions and offsets too.
std::string W3cDate(double secondsSince1970);
std::optional<double> ParseW3cDate(std::string_view text);

// Colours as six hexadecimal digits ("FF0000"; an optional '#' read).
std::string HexColor(const Rgb& color);
std::optional<Rgb> ParseHexColor(std::string_view text);

// A number with at most three decimals, no exponent ("12", "0.5").
std::string Decimal(double value);

// --- Packages ---

// The largest part any reader takes in: no real document's text part comes
// near it, and a parsed tree costs a few times its bytes.
constexpr size_t kMaxPartBytes = 32u << 20;

class ZipReader {
public:
    // Nil (an empty optional) for bytes that are no ZIP archive.
    static std::optional<ZipReader> Open(std::string_view bytes);
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    bool Has(const char* name) const;
    // The entry's bytes; nothing when it is missing, encrypted, larger than
    // `cap` (by its recorded size, checked before reading, or by what it
    // inflates to) or damaged.
    std::optional<std::string> Read(const char* name, size_t cap = kMaxPartBytes) const;
    // The same in pieces as they inflate, handed to `piece`, which answers
    // false when it wants no more (Read then answers true); false for what
    // Read refuses, found late for damage past pieces already handed on.
    bool ReadPieces(const char* name, const std::function<bool(std::string_view)>& piece,
                    size_t cap = kMaxPartBytes) const;

private:
    struct Archive;
    explicit ZipReader(std::unique_ptr<Archive> archive);
    std::unique_ptr<Archive> archive_;
};

class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    // Entries in the order added; `store` leaves one uncompressed.
    void Add(const char* name, std::string bytes, bool store = false);
    // The archive's bytes (empty when libzip fails).
    std::string Finish();

private:
    struct Entry {
        std::string name;
        std::string bytes;
        bool store;
    };
    std::vector<Entry> entries_;
};

// --- XML ---

struct XmlDocFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// What a walk over XML does with an element as it starts: walk into its
// children, pass over them, read it whole and hand it over, or end the walk.
enum class XmlStep { kEnter, kSkip, kTake, kStop };

// Where a walk's XML comes from: bytes in memory, or a part of a package,
// inflated piece by piece as the parser goes (never whole: a part of 32
// MiB that the walk ends early costs what was read of it).
class XmlInput {
public:
    // Implicit: bytes are an input as they are.
    XmlInput(std::string_view bytes) : bytes_(bytes) {}
    XmlInput(const ZipReader& zip, std::string part) : zip_(&zip), part_(std::move(part)) {}
    // Hands the bytes to `piece` (ZipReader::ReadPieces' contract).
    bool Read(const std::function<bool(std::string_view)>& piece) const;

private:
    std::string_view bytes_;
    const ZipReader* zip_ = nullptr;
    std::string part_;
};

// The events of a walk (WalkXml). Start sees each element as it starts
// (its name, namespace and attributes, linked to the entered elements
// above it, no children yet) with its depth (0 for the root) and says
// what to do; Take gets the whole subtree of an element taken, freed after
// the call; End sees an entered element end; Text gets the text directly
// inside an entered element, in pieces (text inside skipped elements, and
// comments, are dropped).
class XmlEvents {
public:
    virtual ~XmlEvents() = default;
    virtual XmlStep Start(const xmlNode* element, int depth) = 0;
    virtual void Take(const xmlNode*) {}
    virtual void End(const xmlNode*) {}
    virtual void Text(std::string_view) {}
};

// Walks well-formed XML in document order without holding its tree: only
// the elements entered (the path to where the walk is) and the one being
// taken are ever built, so a part of millions of elements costs what its
// deepest path does. False for malformed XML, a DOCTYPE (no office part
// has one, and entity declarations live there), nesting past libxml2's
// limit, more than kMaxPartBytes; a refusal found late comes after events
// handed on before it. kStop ends the walk there, with true. No network, no
// entity expansion. What an event throws (TooLarge) ends the walk and is
// thrown on.
bool WalkXml(const XmlInput& input, XmlEvents& events);

// The same with a function for Start and one for Take.
bool WalkXml(const XmlInput& input, const std::function<XmlStep(const xmlNode*, int depth)>& step,
             const std::function<void(const xmlNode*)>& take);

// Copies of elements that must outlive a walk (styles that others name).
class XmlKeeper {
public:
    XmlKeeper();
    // A copy of the element and its subtree, kept with the keeper.
    const xmlNode* Keep(const xmlNode* element);

private:
    XmlDocument doc_;
};

// Whether the node is the element `local` in namespace `ns`.
bool IsElement(const xmlNode* node, const char* ns, const char* local);
// The first child element `local` in `ns`, or null.
xmlNode* ChildElement(const xmlNode* node, const char* ns, const char* local);
// The attribute `local` in `ns` (null `ns`: no namespace), or nothing.
std::optional<std::string> Attribute(const xmlNode* node, const char* ns, const char* local);
// The text content of the node and its descendants.
std::string TextContent(const xmlNode* node);

// XML written through libxml2's text writer, UTF-8, into memory.
class XmlWriter {
public:
    XmlWriter();
    ~XmlWriter();
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;
    void ProcessingInstruction(const char* target, const char* content);
    void Start(const char* name);
    void Attribute(const char* name, const std::string& value);
    void Text(const std::string& text);
    void Base64(const std::string& bytes);
    void End();
    // Start, text, end.
    void Element(const char* name, const std::string& text);
    std::string Finish();

private:
    xmlBufferPtr buffer_;
    xmlTextWriterPtr writer_;
};

// --- The formats (WordDocuments.cpp, OpenDocuments.cpp, Word97Documents.cpp) ---

// The document's paragraphs into `sink` as they are read, its metadata
// last; false when the bytes are not a document of the format (found late,
// after paragraphs went to the sink: the sink's work is then dropped);
// TooLarge when the document expands past a cap (kMaxRepeat and the
// others counted by DocumentSink).
bool ReadDocx(std::string_view bytes, DocumentSink& sink);
bool ReadWordXml(std::string_view bytes, DocumentSink& sink);
bool ReadOdt(std::string_view bytes, DocumentSink& sink);
std::string WriteDocx(const Document& document);
std::string WriteWordXml(const Document& document);
std::string WriteOdt(const Document& document);

// Whether a package is a word-processing one: its main part, found through
// the package's relationships, is there and its content type says so.
bool LooksLikeDocx(const ZipReader& zip);
// Whether a package's type is OpenDocument text, a document or a template;
// and whether XML is a flat OpenDocument text file (.fodt), by its root.
bool LooksLikeOdt(const ZipReader& zip);
bool LooksLikeFlatOdt(std::string_view bytes);

// Word 97: read only, with libwv in a child process that is
// ended when it runs past its deadline. Nothing when the bytes are no Word
// document libwv reads whole (damaged, encrypted, too old).
std::optional<Document> ReadWord97(std::string_view bytes);
// A compound file with a WordDocument stream.
bool LooksLikeWord97(std::string_view bytes);

}  // namespace platform::gnustep::gui::office
