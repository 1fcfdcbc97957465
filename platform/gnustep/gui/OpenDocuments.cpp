// OpenDocument text (.odt, and its templates, .ott): a ZIP package whose
// content.xml holds the paragraphs (text:p, text:h) and spans (text:span,
// text:a) and whose styles (automatic ones in content.xml, common ones in
// styles.xml) carry the text and paragraph properties; meta.xml holds the
// document properties. A flat file (.fodt) holds all of them below one
// root.
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/gnustep/gui/OfficeModel.h"

namespace platform::gnustep::gui::office {

namespace {

// The reader matches elements by these namespace URIs, whatever prefix a file binds to them, and
// the writer binds its own prefixes to the same constants. A change to one string therefore alters
// both what is recognised and what is written.
constexpr const char* kOdfOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr const char* kOdfStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr const char* kOdfText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr const char* kOdfFo = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
constexpr const char* kOdfSvg = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";
constexpr const char* kOdfMeta = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
constexpr const char* kOdfManifest = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
constexpr const char* kOdfXlink = "http://www.w3.org/1999/xlink";
constexpr const char* kOdfDraw = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
// Written as the package's first entry and as the type of "/" in the manifest. The template type
// below is accepted when reading, but the writer does not produce it.
constexpr const char* kOdfMimeType = "application/vnd.oasis.opendocument.text";
constexpr const char* kOdfTemplateMimeType = "application/vnd.oasis.opendocument.text-template";

// A template holds text as a document does.
bool IsTextType(const std::optional<std::string>& type) { return type == kOdfMimeType || type == kOdfTemplateMimeType; }

// Reduces a CSS-like family list to its first name without quotes: "'Liberation Serif', serif" is
// cut at the comma and then stripped to "Liberation Serif".
std::string Unquoted(std::string text) {
    const size_t comma = text.find(',');
    if (comma != std::string::npos) text.resize(comma);
    const size_t first = text.find_first_not_of(" '\"");
    // Text of nothing but blanks and quotes has no first character to keep; without this return
    // the substr below would start at npos and throw.
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" '\"");
    return text.substr(first, last - first + 1);
}

// A length in points ("1in", "2.54cm", "12pt").
std::optional<double> Length(const std::optional<std::string>& text) {
    // Nothing usable gives nullopt rather than 0, so callers can keep the inherited value where an
    // attribute is missing or malformed.
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    // An `end` that has not moved means there was no number at all. The finite test refuses "inf"
    // and "nan", and also numbers too big for a double, before they reach the layout sums.
    if (end == text->c_str() || !std::isfinite(value)) return std::nullopt;
    // All that follows the number must be the unit exactly. A bare "12" or a percentage such as
    // "50%" matches no entry and gives nullopt, so percentages have to be handled by the caller.
    const std::string unit = end;
    static const std::pair<const char*, double> kUnits[] = {{"pt", 1},         {"in", 72},  {"cm", 72 / 2.54},
                                                            {"mm", 72 / 25.4}, {"pc", 12},  {"px", 0.75}};
    for (const auto& [name, points] : kUnits) {
        // For example, 2.54cm is 2.54 * (72 / 2.54) = 72 points. The clamp works in both
        // directions because hanging indents are negative, and it keeps sums of a few lengths
        // bounded.
        if (unit == name) return std::clamp(value * points, -kMaxPoints, kMaxPoints);
    }
    return std::nullopt;
}

std::string Points(double value) { return Decimal(value) + "pt"; }

// Works in two phases that share one instance: StyleEntry gathers styles and fonts, then Start,
// Text and End turn the events of office:text into paragraphs for the sink. A paragraph's style is
// resolved as the paragraph opens, so the styles it names must have been gathered by then.
class OdfReader final : public XmlEvents {
public:
    explicit OdfReader(DocumentSink& sink) : sink_(sink) {}

    // Whether an element is a group of styles (the font faces, common,
    // automatic and master styles) in a part's root.
    static bool IsStyleGroup(const xmlNode* group) {
        // Decided by exclusion: a child of the root in the office namespace counts as a style
        // group unless it is one of the four named here. The namespace pointer is tested first
        // because an element may have none.
        return group->ns != nullptr && std::strcmp(reinterpret_cast<const char*>(group->ns->href), kOdfOffice) == 0 &&
               !IsElement(group, kOdfOffice, "body") && !IsElement(group, kOdfOffice, "meta") &&
               !IsElement(group, kOdfOffice, "settings") && !IsElement(group, kOdfOffice, "scripts");
    }

    // One entry of a group of styles (content.xml's or styles.xml's, or a
    // flat file's): a style, the default paragraph style or a font face;
    // kept, since styles name their parents.
    void StyleEntry(const xmlNode* entry) {
        if (IsElement(entry, kOdfStyle, "style")) {
            // Counted before the duplicate check, so repeated and nameless styles also use up the
            // sink's allowance.
            sink_.CountStyle();
            const auto name = Attribute(entry, kOdfStyle, "name");
            // The family is part of the key because names are unique only within one:
            // "paragraph/Standard" and "text/Standard" are different styles.
            const auto family = Attribute(entry, kOdfStyle, "family");
            // The first of a name holds (styles.xml's are read first).
            if (name && family && styles_.count(*family + '/' + *name) == 0) {
                styles_.emplace(*family + '/' + *name, kept_.Keep(entry));
            }
        } else if (IsElement(entry, kOdfStyle, "default-style") && Attribute(entry, kOdfStyle, "family") == "paragraph") {
            // Unlike named styles, a later default replaces an earlier one, so one in content.xml
            // would win over that of styles.xml.
            defaultStyle_ = kept_.Keep(entry);
        } else if (IsElement(entry, kOdfStyle, "font-face")) {
            sink_.CountStyle();
            const auto name = Attribute(entry, kOdfStyle, "name");
            const auto family = Attribute(entry, kOdfSvg, "font-family");
            // The last face of a name wins. Text styles refer to the face name, and TextProperties
            // looks up the real family here.
            if (name && family) fonts_[*name] = Unquoted(*family);
        }
    }

    // Picks the entries of a style group that are handed over whole; the rest are skipped. The
    // kinds listed must match those StyleEntry handles, or an entry is either built for nothing or
    // never seen.
    static XmlStep StyleStep(const xmlNode* entry) {
        return IsElement(entry, kOdfStyle, "style") || IsElement(entry, kOdfStyle, "default-style") ||
                       IsElement(entry, kOdfStyle, "font-face")
                   ? XmlStep::kTake
                   : XmlStep::kSkip;
    }

    // The events of office:text's descendants: paragraphs and headings
    // wherever they stand (lists, sections, tables), their spans, links,
    // fields and ruby bases, read as the walk goes (no paragraph is ever
    // held as a tree); tracked changes, annotations and notes are passed
    // over.
    XmlStep Start(const xmlNode* element, int) override {
        // Outside a paragraph, only blocks and paragraphs matter. Each kEnter returned by this
        // method goes with exactly one pushed frame, and kSkip with none, because End pops one
        // frame for each element that was entered.
        if (frames_.empty() || !frames_.back().inParagraph) {
            if (IsElement(element, kOdfText, "tracked-changes") || IsElement(element, kOdfOffice, "annotation")) {
                return XmlStep::kSkip;
            }
            if (!IsElement(element, kOdfText, "p") && !IsElement(element, kOdfText, "h")) {
                // Unknown elements are entered, not skipped, since a list, section or table cell
                // may hold paragraphs at any depth. The false flag makes Text ignore the white
                // space between them.
                frames_.push_back(Frame{false, {}});
                return XmlStep::kEnter;
            }
            paragraph_ = Paragraph{};
            const auto name = Attribute(element, kOdfText, "style-name");
            // Paragraph and run properties are resolved together, since a paragraph style carries
            // both: the first goes to the paragraph, the second becomes the base its spans build
            // on. The result depends on the style name alone, which is why the name can serve as
            // the key.
            auto [style, base] = paragraphStyles_.Get(name ? "=" + *name : "", [&] {
                std::pair<ParagraphStyle, RunStyle> resolved;
                // The default goes first so that the named chain overwrites it. Starting at
                // kMaxStyleChain still applies this one style, but its parent would be one deeper
                // and is refused, so the default never pulls in a chain.
                ApplyStyle("paragraph", defaultStyle_, &resolved.first, &resolved.second, kMaxStyleChain);
                // Without a name, or with one that is not known, Find gives null and ApplyStyle
                // returns at once, leaving the paragraph with the defaults.
                ApplyStyle("paragraph", Find("paragraph", name), &resolved.first, &resolved.second, 0);
                return resolved;
            });
            paragraph_.style = std::move(style);
            lastWasSpace_ = true;  // leading white space is not text
            // The paragraph's own frame carries the run style that text directly inside it gets.
            frames_.push_back(Frame{true, std::move(base)});
            return XmlStep::kEnter;
        }
        // This refers into frames_, which a push may reallocate. The pushes below put a copy into
        // the new Frame first and do not use `style` afterwards; keep it so.
        const RunStyle& style = frames_.back().style;
        if (IsElement(element, kOdfText, "span") || IsElement(element, kOdfText, "a")) {
            // Copied from the enclosing frame, so a span inside a link keeps the link and a nested
            // span keeps its parent's formatting.
            RunStyle inner = style;
            // A link without an address keeps the one around it, if there is one.
            if (IsElement(element, kOdfText, "a")) inner.link = Attribute(element, kOdfXlink, "href").value_or(style.link);
            const auto name = Attribute(element, kOdfText, "style-name");
            if (name) {
                // The key holds the inherited style as well as the name, because the outcome
                // depends on both: a style with font size 50% gives 6 points over 12 but 10 over
                // 20.
                inner = textStyles_.Get(NamedOverRun{inner, *name}, [&] {
                    RunStyle resolved = inner;
                    // There is no paragraph to change here, hence the null. An unknown style name
                    // leaves the inherited style as it is.
                    ApplyStyle("text", Find("text", name), nullptr, &resolved, 0);
                    return resolved;
                });
            }
            frames_.push_back(Frame{true, std::move(inner)});
            return XmlStep::kEnter;
        }
        // text:s stands for spaces that would otherwise collapse. A missing count means one, and
        // zero, negative or non-numeric counts are raised to one by the max below.
        if (IsElement(element, kOdfText, "s")) {
            // strtol answers LONG_MAX past it, which the cap refuses too.
            const long count = std::strtol(Attribute(element, kOdfText, "c").value_or("1").c_str(), nullptr, 10);
            // Checked before any string is built, so a few bytes of XML cannot ask for an enormous
            // allocation.
            if (count > kMaxRepeat) {
                throw TooLarge("The document repeats a space more than " + std::to_string(kMaxRepeat) + " times.");
            }
            // Counted before they are made.
            sink_.CountCharacters(static_cast<size_t>(std::max(count, 1L)));
            // The flag tells the sink that these characters were counted on the line above;
            // without it they would be charged twice.
            Add(style, std::string(static_cast<size_t>(std::max(count, 1L)), ' '), true);
            // Literal white space right after a text:s is dropped by Text. WriteOdfText relies on
            // the same rule when it decides which spaces to spell out.
            lastWasSpace_ = true;
        } else if (IsElement(element, kOdfText, "tab")) {
            Add(style, "\t");
            lastWasSpace_ = true;
        } else if (IsElement(element, kOdfText, "line-break")) {
            // These bytes are U+2028, the line separator, in UTF-8. A break inside a paragraph
            // thus stays within it, and WriteOdfText turns the same bytes back into
            // text:line-break.
            Add(style, "\xE2\x80\xA8");
            lastWasSpace_ = true;
        } else if (element->ns != nullptr && std::strcmp(reinterpret_cast<const char*>(element->ns->href), kOdfText) == 0 &&
                   !IsElement(element, kOdfText, "note") && !IsElement(element, kOdfText, "tracked-changes") &&
                   !IsElement(element, kOdfText, "ruby-text")) {
            // Fields, meta, ruby: their text; of ruby, the base alone (the
            // reading above it has no place in an attributed string, and the
            // office suite's text shows none).
            frames_.push_back(Frame{true, style});
            return XmlStep::kEnter;
        }
        // Whatever is left inside a paragraph is passed over with its whole content: notes, ruby
        // readings, and elements of other namespaces such as annotations and drawing frames.
        return XmlStep::kSkip;
    }

    // Text in a paragraph, its white space collapsed to one space.
    void Text(std::string_view raw) override {
        // Text between blocks is only the file's indentation, so it is dropped without touching
        // the white-space state.
        if (frames_.empty() || !frames_.back().inParagraph) return;
        std::string text;
        for (const char c : raw) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                // The state lives in a member, not a local, because a run of white space may cross
                // element borders: "a " followed by a span holding " b" gives "a b". Within one
                // call, "a \n b" likewise becomes "a b".
                if (!lastWasSpace_) text += ' ';
                lastWasSpace_ = true;
            } else {
                text += c;
                lastWasSpace_ = false;
            }
        }
        Add(frames_.back().style, std::move(text));
    }

    void End(const xmlNode* element) override {
        if (frames_.empty()) return;
        // Pops the frame its Start pushed, so the frame now on top is that of the enclosing
        // element.
        frames_.pop_back();
        // A paragraph is complete only when the element around it is not itself inside one. A
        // text:p nested in a paragraph was entered like a field, so its text joins the outer
        // paragraph and its end does not hand anything over.
        if ((frames_.empty() || !frames_.back().inParagraph) &&
            (IsElement(element, kOdfText, "p") || IsElement(element, kOdfText, "h"))) {
            sink_.Add(std::move(paragraph_));
            // The old value has been moved from; the reset leaves a known empty paragraph rather
            // than an unspecified one.
            paragraph_ = Paragraph{};
        }
    }

private:
    // What an element open around the walk is: inside a paragraph (the
    // paragraph itself, a span, a link, a field), with the style of its
    // text, or a block around paragraphs.
    struct Frame {
        bool inParagraph;
        RunStyle style;
    };

    // Answers null both for no name and for an unknown one, and ApplyStyle accepts null, so
    // callers need no check of their own.
    const xmlNode* Find(const std::string& family, const std::optional<std::string>& name) const {
        if (!name) return nullptr;
        const auto found = styles_.find(family + '/' + *name);
        return found != styles_.end() ? found->second : nullptr;
    }

    void ApplyStyle(const std::string& family, const xmlNode* style, ParagraphStyle* paragraph, RunStyle* run,
                    int depth) const {
        // The depth limit ends chains that loop, such as a style that names itself as parent.
        // Starting from 0, at most kMaxStyleChain + 1 styles are applied.
        if (style == nullptr || depth > kMaxStyleChain) return;
        // The parent is applied before the style's own properties, so the nearest style wins: for
        // Heading_1 over Heading over Standard, the order is Standard, Heading, Heading_1. Parents
        // are sought in the same family.
        ApplyStyle(family, Find(family, Attribute(style, kOdfStyle, "parent-style-name")), paragraph, run, depth + 1);
        // Either target may be null, in which case those properties are not read; spans use this,
        // since a text style has no say in the paragraph's layout.
        if (paragraph != nullptr) ParagraphProperties(ChildElement(style, kOdfStyle, "paragraph-properties"), *paragraph);
        if (run != nullptr) TextProperties(ChildElement(style, kOdfStyle, "text-properties"), *run);
    }

    // Text into the paragraph, counted against the caps on what a document
    // may expand to (unless `counted` says they were counted already).
    void Add(const RunStyle& style, std::string text, bool counted = false) {
        sink_.Append(paragraph_, style, std::move(text), counted);
    }

    void TextProperties(const xmlNode* properties, RunStyle& style) const {
        // Only attributes that are present change the style; the others keep what the parents or
        // the enclosing text set. That is why each branch assigns false as well as true: "normal"
        // has to undo an inherited bold.
        if (properties == nullptr) return;
        if (const auto weight = Attribute(properties, kOdfFo, "font-weight")) {
            // Numeric weights count from 600 up, so "700" is bold and "500" is not. Words such as
            // "normal" read as 0 and are not bold either.
            style.bold = *weight == "bold" || std::atoi(weight->c_str()) >= 600;
        }
        if (const auto posture = Attribute(properties, kOdfFo, "font-style")) {
            style.italic = *posture == "italic" || *posture == "oblique";
        }
        if (const auto underline = Attribute(properties, kOdfStyle, "text-underline-style")) {
            style.underline = *underline != "none";
        }
        if (const auto strike = Attribute(properties, kOdfStyle, "text-line-through-style")) {
            style.strike = *strike != "none";
        }
        if (const auto color = Attribute(properties, kOdfFo, "color")) style.color = ParseHexColor(*color);
        if (const auto size = Attribute(properties, kOdfFo, "font-size")) {
            if (!size->empty() && size->back() == '%') {
                // A percentage is taken of the size inherited so far, or of 12 points when none is
                // set: 150% over nothing gives 12 * 150 / 100 = 18. This works because ApplyStyle
                // has already applied the parent. Values outside the range leave the size alone.
                const double percent = std::atof(size->c_str());
                if (percent > 0 && percent <= 1000) style.size = (style.size > 0 ? style.size : 12) * percent / 100;
            } else if (const auto points = Length(size); points && *points > 0 && *points <= 1638) {
                style.size = *points;
            }
        }
        if (const auto face = Attribute(properties, kOdfStyle, "font-name")) {
            const auto found = fonts_.find(*face);
            // A face that was not declared is taken to be a family name itself.
            style.family = found != fonts_.end() ? found->second : *face;
        }
        // Read after font-name, so when one style gives both, the family stated directly wins.
        if (const auto family = Attribute(properties, kOdfFo, "font-family")) style.family = Unquoted(*family);
        if (const auto position = Attribute(properties, kOdfStyle, "text-position")) {
            const double value = std::atof(position->c_str());
            // The position is either a word or a signed percentage. "super 58%" gives 1 and "sub
            // 58%" gives -1 by prefix; "-33% 58%" is read up to the first percent sign as -33 and
            // gives -1; "0% 100%" gives 0, which clears an inherited script.
            style.script = position->rfind("super", 0) == 0 ? 1 : position->rfind("sub", 0) == 0 ? -1 : value > 0 ? 1 : value < 0 ? -1 : 0;
        }
    }

    void ParagraphProperties(const xmlNode* properties, ParagraphStyle& style) const {
        if (properties == nullptr) return;
        // Any value other than "page", such as "auto", cancels a break inherited from a parent
        // style.
        if (const auto breakBefore = Attribute(properties, kOdfFo, "break-before")) style.breakBefore = *breakBefore == "page";
        // The numbers are those that kAlignments is indexed with when writing, so the two must
        // stay in step. An unknown value keeps the inherited alignment.
        if (const auto align = Attribute(properties, kOdfFo, "text-align")) {
            if (*align == "start" || *align == "left") style.alignment = 0;
            else if (*align == "end" || *align == "right") style.alignment = 1;
            else if (*align == "center") style.alignment = 2;
            else if (*align == "justify") style.alignment = 3;
        }
        const double offset = style.firstLine - style.head;
        if (const auto left = Length(Attribute(properties, kOdfFo, "margin-left"))) style.head = *left;
        if (const auto right = Length(Attribute(properties, kOdfFo, "margin-right"))) style.tail = *right;
        style.firstLine = style.head + Length(Attribute(properties, kOdfFo, "text-indent")).value_or(offset);
        // Spacing is kept at zero or more, though Length itself lets negative values through.
        if (const auto top = Length(Attribute(properties, kOdfFo, "margin-top"))) style.before = std::max(0.0, *top);
        if (const auto bottom = Length(Attribute(properties, kOdfFo, "margin-bottom"))) style.after = std::max(0.0, *bottom);
        if (const auto height = Attribute(properties, kOdfFo, "line-height")) {
            // For a height that does not start with a number this is 0, which the range test below
            // refuses. A fixed height such as "14pt" fits neither branch and leaves the inherited
            // multiple.
            const double percent = std::atof(height->c_str());
            if (*height == "normal") style.lineHeightMultiple = 0;
            else if (!height->empty() && height->back() == '%' && percent > 0 && percent <= 10000) {
                // Zero means the font's natural line height, so 100% is stored as 0 just as
                // "normal" is, while 150% becomes 1.5.
                style.lineHeightMultiple = percent == 100 ? 0 : percent / 100;
            }
        }
        if (const xmlNode* tabs = ChildElement(properties, kOdfStyle, "tab-stops")) {
            // A tab-stops element replaces the inherited list instead of adding to it, so an empty
            // one removes all stops.
            style.tabs.clear();
            for (xmlNode* tab = tabs->children; tab != nullptr; tab = tab->next) {
                if (!IsElement(tab, kOdfStyle, "tab-stop")) continue;
                const auto position = Length(Attribute(tab, kOdfStyle, "position"));
                // A stop without a readable position is dropped, as there is no place to put it.
                if (!position) continue;
                const auto type = Attribute(tab, kOdfStyle, "type").value_or("left");
                // The order is that of kTypes in WriteParagraphProperties; an unknown type counts
                // as left.
                const unsigned kind = type == "right" ? 1 : type == "center" ? 2 : type == "char" ? 3 : 0;
                // Stops count from the paragraph's indent.
                style.tabs.push_back(TabStop{std::max(0.0, style.head + *position), kind});
            }
        }
    }

    // Only referred to, so the sink must outlive the reader.
    DocumentSink& sink_;
    // One frame for each open element below office:text that was entered, innermost last.
    std::vector<Frame> frames_;
    Paragraph paragraph_;  // the one being read
    // Holds the style entries that styles_ and defaultStyle_ point to after the walk has moved on.
    XmlKeeper kept_;
    // Keyed by family and name, "family/name".
    std::map<std::string, const xmlNode*> styles_;
    ResolvedStyles<NamedOverRun, RunStyle, NamedOverRunHash> textStyles_;
    ResolvedStyles<std::string, std::pair<ParagraphStyle, RunStyle>> paragraphStyles_;
    std::map<std::string, std::string> fonts_;
    // Stays null when no default paragraph style is given, which ApplyStyle treats as nothing to
    // apply.
    const xmlNode* defaultStyle_ = nullptr;
    // Whether white space arriving now would collapse; true at a paragraph's start and after a
    // space, a tab or a break, across spans.
    bool lastWasSpace_ = true;
};

// One of the document properties (a child of office:meta, below the root
// of meta.xml or of a flat file); `creator` is the last one to change it.
void ReadOdfProperty(const xmlNode* p, Metadata& meta, std::string& creator) {
    // The properties may come in any order. Keywords add up, while a repeated single-valued
    // property overwrites the one before.
    if (IsElement(p, kDublinCore, "title")) meta.title = TextContent(p);
    else if (IsElement(p, kDublinCore, "subject")) meta.subject = TextContent(p);
    else if (IsElement(p, kDublinCore, "description")) meta.comment = TextContent(p);
    else if (IsElement(p, kOdfMeta, "keyword")) {
        const std::string keyword = TextContent(p);
        if (!keyword.empty()) meta.keywords.push_back(keyword);
    } else if (IsElement(p, kOdfMeta, "initial-creator")) meta.author = TextContent(p);
    else if (IsElement(p, kDublinCore, "creator")) creator = TextContent(p);
    else if (IsElement(p, kOdfMeta, "creation-date")) meta.created = ParseW3cDate(TextContent(p));
    else if (IsElement(p, kDublinCore, "date")) meta.modified = ParseW3cDate(TextContent(p));
    else if (IsElement(p, kOdfMeta, "user-defined")) {
        const auto name = Attribute(p, kOdfMeta, "name");
        // A missing name equals neither word, so such an entry is ignored, as are user-defined
        // fields with other names.
        if (name == "Company") meta.company = TextContent(p);
        else if (name == "Copyright") meta.copyright = TextContent(p);
    }
}

// The editor is the last one to change the document; the author too when
// no first one is named.
void SetOdfCreator(Metadata& meta, const std::string& creator) {
    // Must run after the walk, since initial-creator may follow creator. Without any creator it
    // leaves the editor empty.
    meta.editor = creator;
    if (meta.author.empty()) meta.author = creator;
}

// Where a walk over an OpenDocument part is.
enum class OdfSection { kOther, kStyles, kMeta, kBody, kText };

// A walk over content.xml, styles.xml, meta.xml or a flat file (whose root,
// office:document, holds the styles, the metadata and the body): the style
// entries and the events of the first office:text to `reader`, the
// properties to `meta`. False when the root is not `root` (or `acceptRoot`
// refuses it) or the XML is refused; `sawText` tells whether the body held
// office:text.
bool WalkOdfPart(const XmlInput& input, const char* root, OdfReader& reader, Metadata& meta, bool& sawText,
                 const std::function<bool(const xmlNode*)>& acceptRoot) {
    // Routes events by where the walk stands: the root is accepted or refused, its children choose
    // the section, and everything deeper goes where that section says. It holds references to the
    // caller's objects and so must not outlive this call.
    class Events final : public XmlEvents {
    public:
        Events(const char* root, OdfReader& reader, Metadata& meta, bool& sawText,
               const std::function<bool(const xmlNode*)>& acceptRoot)
            : root_(root), reader_(reader), meta_(meta), sawText_(sawText), acceptRoot_(acceptRoot) {}

        XmlStep Start(const xmlNode* element, int depth) override {
            if (depth == 0) {
                // Recorded separately because the walk's own result does not say whether the root
                // was the wanted one. acceptRoot is asked only about a root that already has the
                // right name.
                rootSeen = IsElement(element, kOdfOffice, root_) && acceptRoot_(element);
                return rootSeen ? XmlStep::kEnter : XmlStep::kStop;
            }
            if (depth == 1) {
                section_ = IsElement(element, kOdfOffice, "body")   ? OdfSection::kBody
                           : IsElement(element, kOdfOffice, "meta") ? OdfSection::kMeta
                           : OdfReader::IsStyleGroup(element)      ? OdfSection::kStyles
                                                                   : OdfSection::kOther;
                // Settings, scripts and elements of other namespaces are skipped with all they
                // hold.
                return section_ == OdfSection::kOther ? XmlStep::kSkip : XmlStep::kEnter;
            }
            switch (section_) {
                // Entries of a style group are taken whole or skipped, never entered, so their
                // insides do not arrive here as events of their own.
                case OdfSection::kStyles: return OdfReader::StyleStep(element);
                case OdfSection::kMeta: return XmlStep::kTake;
                case OdfSection::kBody:
                    // The first office:text alone.
                    if (depth != 2 || !IsElement(element, kOdfOffice, "text") || sawText_) return XmlStep::kSkip;
                    sawText_ = true;
                    section_ = OdfSection::kText;
                    // Remembered so that End can tell the close of office:text itself from that of
                    // the elements inside it, which belong to the reader.
                    text_ = element;
                    return XmlStep::kEnter;
                // office:text itself is not passed to the reader, whose frames therefore begin
                // empty with its children.
                case OdfSection::kText: return reader_.Start(element, depth);
                case OdfSection::kOther: break;
            }
            return XmlStep::kSkip;
        }

        void Take(const xmlNode* element) override {
            // Only the styles and metadata sections answer kTake, so a taken element belongs to
            // one of the two.
            if (section_ == OdfSection::kStyles) reader_.StyleEntry(element);
            else if (section_ == OdfSection::kMeta) ReadOdfProperty(element, meta_, creator);
        }

        void End(const xmlNode* element) override {
            // Tested before the section, because office:text closes while the section is still
            // kText; the reader was never told of its start and must not see its end. Going back
            // to kBody makes what follows in the body be skipped.
            if (element == text_) {
                section_ = OdfSection::kBody;
                text_ = nullptr;
            } else if (section_ == OdfSection::kText) {
                reader_.End(element);
            }
        }

        void Text(std::string_view text) override {
            // Character data outside office:text is not part of the document's text; that of taken
            // entries is read from the element itself.
            if (section_ == OdfSection::kText) reader_.Text(text);
        }

        bool rootSeen = false;
        std::string creator;

    private:
        const char* root_;
        OdfReader& reader_;
        Metadata& meta_;
        bool& sawText_;
        const std::function<bool(const xmlNode*)>& acceptRoot_;
        OdfSection section_ = OdfSection::kOther;
        const xmlNode* text_ = nullptr;
    } events(root, reader, meta, sawText, acceptRoot);
    // On failure the creator is not applied, but styles, paragraphs and properties read before the
    // fault have already reached the reader and `meta`. Callers must not take false to mean that
    // nothing changed.
    if (!WalkXml(input, events) || !events.rootSeen) return false;
    SetOdfCreator(meta, events.creator);
    return true;
}

// A flat file (.fodt): the parts' contents below one root, office:document.
bool ReadFlatOdt(std::string_view bytes, DocumentSink& sink) {
    // One walk is enough here, provided the style groups stand ahead of the body, as they do in
    // the format's order.
    OdfReader reader(sink);
    bool sawText = false;
    const auto textType = [](const xmlNode* root) {
        const auto type = Attribute(root, kOdfOffice, "mimetype");
        // A root that names no type is accepted and left to the office:text check below; one that
        // names another type is refused.
        return !type || IsTextType(type);
    };
    return WalkOdfPart(bytes, "document", reader, sink.meta, sawText, textType) && sawText;
}

struct TextReaderFree {
    // Lets unique_ptr free the libxml2 reader on each of the early returns in LooksLikeFlatOdt.
    void operator()(xmlTextReaderPtr reader) const noexcept { xmlFreeTextReader(reader); }
};

// --- Writing ---

void OdfNamespaces(XmlWriter& xml) {
    // Elements and attributes are written with their prefixes spelled out, so each prefix used in
    // content.xml or styles.xml has to be declared here. OdfMeta and OdfManifest declare their
    // own.
    xml.Attribute("xmlns:office", kOdfOffice);
    xml.Attribute("xmlns:style", kOdfStyle);
    xml.Attribute("xmlns:text", kOdfText);
    xml.Attribute("xmlns:fo", kOdfFo);
    xml.Attribute("xmlns:svg", kOdfSvg);
    xml.Attribute("xmlns:xlink", kOdfXlink);
    xml.Attribute("xmlns:draw", kOdfDraw);
    xml.Attribute("office:version", "1.2");
}

// Family, size, weight and posture go to every script's property beside
// the Latin one: East Asian and complex (Arabic, Hebrew) text take theirs,
// and would open plain.
void WriteTextProperties(XmlWriter& xml, const RunStyle& style) {
    xml.Start("style:text-properties");
    // Writes one value three times. For the size these are fo:font-size, style:font-size-asian and
    // style:font-size-complex; the Latin name is passed separately because its prefix may differ
    // from the others'.
    const auto everyScript = [&](const char* latin, const char* other, const std::string& value) {
        xml.Attribute(latin, value);
        for (const char* script : {"-asian", "-complex"}) xml.Attribute((std::string(other) + script).c_str(), value);
    };
    if (!style.family.empty()) everyScript("style:font-name", "style:font-name", style.family);
    // Properties at their defaults are left out. The styles WriteOdt makes name no parent, so
    // there is no inherited value that would have to be switched off.
    if (style.size > 0) everyScript("fo:font-size", "style:font-size", Points(style.size));
    if (style.bold) everyScript("fo:font-weight", "style:font-weight", "bold");
    if (style.italic) everyScript("fo:font-style", "style:font-style", "italic");
    if (style.underline) {
        xml.Attribute("style:text-underline-style", "solid");
        xml.Attribute("style:text-underline-width", "auto");
        xml.Attribute("style:text-underline-color", "font-color");
    }
    if (style.strike) xml.Attribute("style:text-line-through-style", "solid");
    if (style.color) xml.Attribute("fo:color", "#" + HexColor(*style.color));
    // On the way back the reader looks at the words "super" and "sub" only, not at the percentage.
    if (style.script != 0) xml.Attribute("style:text-position", style.script > 0 ? "super 58%" : "sub 58%");
    xml.End();
}

void WriteParagraphProperties(XmlWriter& xml, const ParagraphStyle& style) {
    xml.Start("style:paragraph-properties");
    static const char* const kAlignments[] = {"start", "end", "center", "justify"};
    // Indexed by the same numbers ParagraphProperties assigns. The range check guards the array,
    // and a value outside it writes no alignment.
    if (style.alignment >= 0 && style.alignment <= 3) xml.Attribute("fo:text-align", kAlignments[style.alignment]);
    if (style.breakBefore) xml.Attribute("fo:break-before", "page");
    xml.Attribute("fo:margin-left", Points(style.head));
    xml.Attribute("fo:margin-right", Points(style.tail));
    xml.Attribute("fo:text-indent", Points(style.firstLine - style.head));
    xml.Attribute("fo:margin-top", Points(style.before));
    xml.Attribute("fo:margin-bottom", Points(style.after));
    // A multiple of 0 means natural height and is left out; 1.5 is written as 150%.
    if (style.lineHeightMultiple > 0) xml.Attribute("fo:line-height", Decimal(style.lineHeightMultiple * 100) + "%");
    if (!style.tabs.empty()) {
        xml.Start("style:tab-stops");
        for (const TabStop& tab : style.tabs) {
            static const char* const kTypes[] = {"left", "right", "center", "char"};
            xml.Start("style:tab-stop");
            // Stops are written relative to the indent, as the reader expects them: a location of
            // 108 with head 36 becomes 72pt.
            xml.Attribute("style:position", Points(tab.location - style.head));
            // The cap keeps the index inside the array; types above 3 are written as "char".
            xml.Attribute("style:type", kTypes[std::min(tab.type, 3u)]);
            if (tab.type == 3) xml.Attribute("style:char", ".");
            xml.End();
        }
        xml.End();
    }
    xml.End();
}

// Text with ODF's white-space rule undone: a space that would collapse (at
// the paragraph's start, after another space, a tab or a break) is text:s.
void WriteOdfText(XmlWriter& xml, const std::string& text, bool& lastWasSpace) {
    // Plain characters collect here and are written in one piece. They must be flushed before any
    // element starts, or the text would come out after a space or tab that it precedes.
    std::string pending;
    const auto flush = [&] {
        if (!pending.empty()) xml.Text(pending);
        pending.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            size_t count = 1;
            while (i + count < text.size() && text[i + count] == ' ') ++count;
            // The first of a run of spaces may stand as itself unless white space came just
            // before. "a  b" becomes "a ", one text:s and "b", whereas two spaces at a paragraph's
            // start become a text:s with a count of 2.
            const size_t literal = lastWasSpace ? 0 : 1;
            if (literal != 0) pending += ' ';
            if (count > literal) {
                flush();
                // One text:s stands for no more spaces than a reader takes.
                for (size_t left = count - literal; left > 0;) {
                    // Longer runs are split over several elements, since OdfReader throws on a
                    // count above kMaxRepeat.
                    const size_t here = std::min(left, static_cast<size_t>(kMaxRepeat));
                    xml.Start("text:s");
                    if (here > 1) xml.Attribute("text:c", std::to_string(here));
                    xml.End();
                    left -= here;
                }
            }
            // The loop's own increment steps over the last space.
            i += count - 1;
            lastWasSpace = true;
        } else if (text[i] == '\t' || text.compare(i, 3, "\xE2\x80\xA8") == 0) {
            // U+2028 is compared as its three UTF-8 bytes; a first byte shared with other
            // characters is not enough to match.
            flush();
            xml.Start(text[i] == '\t' ? "text:tab" : "text:line-break");
            xml.End();
            // Together with the loop's increment this passes all three bytes of the separator.
            if (text[i] != '\t') i += 2;
            lastWasSpace = true;
        } else {
            // Copied byte by byte, which leaves multibyte characters whole, as all of their bytes
            // land in order.
            pending += text[i];
            lastWasSpace = false;
        }
    }
    flush();
}

std::string OdfMeta(const Metadata& meta) {
    XmlWriter xml;
    xml.Start("office:document-meta");
    xml.Attribute("xmlns:office", kOdfOffice);
    xml.Attribute("xmlns:meta", kOdfMeta);
    xml.Attribute("xmlns:dc", kDublinCore);
    xml.Attribute("office:version", "1.2");
    xml.Start("office:meta");
    xml.Element("meta:generator", "hostbind");
    // Empty properties are left out instead of being written as empty elements.
    const auto text = [&](const char* name, const std::string& value) {
        if (!value.empty()) xml.Element(name, value);
    };
    text("dc:title", meta.title);
    text("dc:subject", meta.subject);
    text("dc:description", meta.comment);
    for (const std::string& keyword : meta.keywords) text("meta:keyword", keyword);
    text("meta:initial-creator", meta.author);
    // A document that names no editor gives its author as the last one to change it.
    text("dc:creator", meta.editor.empty() ? meta.author : meta.editor);
    if (meta.created) text("meta:creation-date", W3cDate(*meta.created));
    if (meta.modified) text("dc:date", W3cDate(*meta.modified));
    // The two names are the ones ReadOdfProperty looks for, so they must be changed in both
    // places. The pairs point into `meta` and copy no strings.
    for (const auto& [name, value] : {std::pair{"Company", &meta.company}, std::pair{"Copyright", &meta.copyright}}) {
        if (value->empty()) continue;
        xml.Start("meta:user-defined");
        xml.Attribute("meta:name", name);
        xml.Text(*value);
        xml.End();
    }
    xml.End();
    xml.End();
    return xml.Finish();
}

std::string OdfManifest(const std::vector<std::pair<std::string, std::string>>& pictures) {
    XmlWriter xml;
    xml.Start("manifest:manifest");
    xml.Attribute("xmlns:manifest", kOdfManifest);
    xml.Attribute("manifest:version", "1.2");
    // The list has to match what WriteOdt puts into the package: a part added there needs an entry
    // here, with its path spelled the same. "/" stands for the package as a whole and carries the
    // document's type.
    std::vector<std::pair<std::string, std::string>> entries = {
        {"/", kOdfMimeType}, {"content.xml", "text/xml"}, {"styles.xml", "text/xml"}, {"meta.xml", "text/xml"}};
    entries.insert(entries.end(), pictures.begin(), pictures.end());
    for (const auto& [path, type] : entries) {
        xml.Start("manifest:file-entry");
        xml.Attribute("manifest:full-path", path);
        if (path == "/") xml.Attribute("manifest:version", "1.2");
        xml.Attribute("manifest:media-type", type);
        xml.End();
    }
    return xml.Finish();
}

// A picture as a frame that stands in the line like a character.
void WriteOdfPicture(XmlWriter& xml, const Picture& picture, const std::string& path, size_t number) {
    xml.Start("draw:frame");
    xml.Attribute("draw:name", "Picture " + std::to_string(number));
    xml.Attribute("text:anchor-type", "as-char");
    xml.Attribute("svg:width", Points(picture.width));
    xml.Attribute("svg:height", Points(picture.height));
    xml.Start("draw:image");
    // The path is relative to the package root and must equal the name under which WriteOdt stores
    // the bytes.
    xml.Attribute("xlink:href", path);
    xml.Attribute("xlink:type", "simple");
    xml.Attribute("xlink:show", "embed");
    xml.Attribute("xlink:actuate", "onLoad");
    xml.End();
    xml.End();
}

// Holds an empty group of common styles, because WriteOdt puts all formatting into the automatic
// styles of content.xml.
std::string OdfStyles() {
    XmlWriter xml;
    xml.Start("office:document-styles");
    OdfNamespaces(xml);
    xml.Start("office:styles");
    xml.End();
    xml.End();
    return xml.Finish();
}

}  // namespace

// The type must match to the byte, so a missing entry or one with extra text does not count as a
// text document.
bool LooksLikeOdt(const ZipReader& zip) { return IsTextType(zip.Read("mimetype", 256)); }

bool LooksLikeFlatOdt(std::string_view bytes) {
    // Read as far as the root element, no further: its start tag is within
    // the head, however long its list of namespaces.
    const std::string_view head = bytes.substr(0, size_t{1} << 20);
    // The pull reader parses only as far as it is asked to, so a document cut off by the limit
    // does no harm once the root's start tag has been reached. The limit also keeps the size
    // within an int.
    const std::unique_ptr<xmlTextReader, TextReaderFree> reader(
        xmlReaderForMemory(head.data(), static_cast<int>(head.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader) return false;
    // Ends on malformed input as well as at the end of the data; with no element found by then,
    // the answer is false.
    while (xmlTextReaderRead(reader.get()) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        if (type == XML_READER_TYPE_DOCUMENT_TYPE) return false;  // ParseXml refuses a DOCTYPE
        // Comments and processing instructions may precede the root; the first element decides.
        if (type != XML_READER_TYPE_ELEMENT) continue;
        // These two strings belong to the reader and must not be freed, unlike the attribute
        // fetched below, which is a copy for the caller to free.
        const auto* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get()));
        const auto* ns = reinterpret_cast<const char*>(xmlTextReaderConstNamespaceUri(reader.get()));
        if (name == nullptr || ns == nullptr || std::strcmp(name, "document") != 0 || std::strcmp(ns, kOdfOffice) != 0) {
            return false;
        }
        xmlChar* mimetype = xmlTextReaderGetAttributeNs(reader.get(), reinterpret_cast<const xmlChar*>("mimetype"),
                                                        reinterpret_cast<const xmlChar*>(kOdfOffice));
        // Evaluated before the attribute is freed. A root without a mimetype is refused here,
        // though ReadFlatOdt would read it.
        const bool text = mimetype != nullptr && IsTextType(std::string(reinterpret_cast<const char*>(mimetype)));
        xmlFree(mimetype);
        return text;
    }
    return false;
}

bool ReadOdt(std::string_view bytes, DocumentSink& sink) {
    const std::optional<ZipReader> zip = ZipReader::Open(bytes);
    // Anything that does not open as a ZIP is tried as a flat file, whose XML root then decides.
    if (!zip) return ReadFlatOdt(bytes, sink);
    if (zip->Has("mimetype") && !LooksLikeOdt(*zip)) return false;  // another OpenDocument kind, or damaged
    // One reader serves all three parts, so the styles gathered from the first are there when the
    // text of the second is read.
    OdfReader reader(sink);
    const auto any = [](const xmlNode*) { return true; };
    // Takes the metadata of styles.xml and content.xml, including the creator that WalkOdfPart
    // sets after each walk, so that only meta.xml writes to the sink's.
    Metadata unused;
    bool none = false;
    // The common styles first: the automatic ones in content.xml name them.
    WalkOdfPart(XmlInput(*zip, "styles.xml"), "document-styles", reader, unused, none, any);
    bool sawText = false;
    // The one part that is required; it must both parse and hold an office:text.
    if (!WalkOdfPart(XmlInput(*zip, "content.xml"), "document-content", reader, unused, sawText, any) || !sawText) {
        return false;
    }
    // Missing or unreadable properties do not fail the document either, since its text has already
    // been read.
    WalkOdfPart(XmlInput(*zip, "meta.xml"), "document-meta", reader, sink.meta, none, any);
    return true;
}

// OpenDocument breaks pages between paragraphs only (fo:break-before), as
// its office suite writes a page break: a form feed at a paragraph's start
// is that paragraph's break, and any other ends the paragraph there, the
// rest a paragraph of the same layout that breaks the page. The paragraphs
// of a document without form feeds are the document's own.
const std::vector<Paragraph>& SplitAtPageBreaks(const std::vector<Paragraph>& paragraphs, std::vector<Paragraph>& split) {
    // Looks for a form feed first, so that the usual document is returned as it is, without
    // copying its paragraphs.
    const bool any = std::any_of(paragraphs.begin(), paragraphs.end(), [](const Paragraph& paragraph) {
        return std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                           [](const Run& run) { return run.text.find('\f') != std::string::npos; });
    });
    // The result refers either to the input or to `split`, so the caller has to keep both alive
    // while using it, and pass `split` in empty.
    if (!any) return paragraphs;
    for (const Paragraph& paragraph : paragraphs) {
        split.push_back(Paragraph{paragraph.style, {}});
        for (const Run& run : paragraph.runs) {
            size_t at = 0;
            // Cuts the run at each form feed: "a\fb" gives a paragraph with "a" and a second one,
            // breaking the page, with "b". `at` moves past the form feed, which is itself never
            // copied.
            for (size_t page; (page = run.text.find('\f', at)) != std::string::npos; at = page + 1) {
                if (page > at) split.back().runs.push_back(Run{run.text.substr(at, page - at), run.style, std::nullopt});
                // A form feed with nothing before it only marks the current paragraph. If that one
                // breaks already, as with the second of "\f\f", a new paragraph is made, so each
                // form feed still yields its own page.
                if (split.back().runs.empty() && !split.back().style.breakBefore) {
                    split.back().style.breakBefore = true;
                } else {
                    split.push_back(Paragraph{paragraph.style, {}});
                    split.back().style.breakBefore = true;
                }
            }
            // The picture goes with the run's last piece only, so it is not repeated, and the
            // piece is kept for its picture even when no text is left.
            if (at < run.text.size() || run.picture) {
                split.back().runs.push_back(Run{run.text.substr(at), run.style, run.picture});
            }
        }
    }
    return split;
}

std::string WriteOdt(const Document& document) {
    std::vector<Paragraph> split;
    const std::vector<Paragraph>& paragraphs = SplitAtPageBreaks(document.paragraphs, split);
    // Filled in a first pass over the paragraphs because the styles have to be written ahead of
    // the body that names them; the second pass looks the same values up again.
    std::vector<ParagraphStyle> paragraphStyles;
    std::vector<RunStyle> runStyles;
    std::vector<std::string> families;
    // Gives a value's position counted from 1, adding it if it is new. In the second pass every
    // value must already be in its list, otherwise the body would name a style that was never
    // written. The search is linear in the number of distinct styles.
    const auto indexOf = [](auto& list, const auto& value) {
        const auto found = std::find(list.begin(), list.end(), value);
        if (found != list.end()) return static_cast<size_t>(found - list.begin()) + 1;
        list.push_back(value);
        return list.size();
    };
    for (const Paragraph& paragraph : paragraphs) {
        // A paragraph in the default style gets no entry here and no style name below; the two
        // tests must agree.
        if (paragraph.style != ParagraphStyle{}) indexOf(paragraphStyles, paragraph.style);
        for (const Run& run : paragraph.runs) {
            RunStyle style = run.style;
            // Links are written as text:a and not as formatting, so runs that differ only in their
            // link share one style. The second pass clears the link in the same way before its
            // lookup.
            style.link.clear();
            if (style != RunStyle{}) indexOf(runStyles, style);
            if (!style.family.empty()) indexOf(families, style.family);
        }
    }
    XmlWriter xml;
    xml.Start("office:document-content");
    OdfNamespaces(xml);
    xml.Start("office:font-face-decls");
    // style:font-name refers to a declared face, so each family used in a run is declared under
    // its own name. Unquoted takes the quotes off again when reading.
    for (const std::string& family : families) {
        xml.Start("style:font-face");
        xml.Attribute("style:name", family);
        xml.Attribute("svg:font-family", "'" + family + "'");
        xml.End();
    }
    xml.End();
    xml.Start("office:automatic-styles");
    for (size_t i = 0; i < paragraphStyles.size(); ++i) {
        xml.Start("style:style");
        // "P" and "T" with the 1-based position are the names the body builds again from indexOf.
        xml.Attribute("style:name", "P" + std::to_string(i + 1));
        xml.Attribute("style:family", "paragraph");
        WriteParagraphProperties(xml, paragraphStyles[i]);
        xml.End();
    }
    for (size_t i = 0; i < runStyles.size(); ++i) {
        xml.Start("style:style");
        xml.Attribute("style:name", "T" + std::to_string(i + 1));
        xml.Attribute("style:family", "text");
        WriteTextProperties(xml, runStyles[i]);
        xml.End();
    }
    xml.End();
    xml.Start("office:body");
    xml.Start("office:text");
    std::vector<std::pair<std::string, std::string>> pictures;  // path, media type
    // Runs parallel to `pictures`, entry for entry. The pointers lead into the paragraphs, which
    // are not changed until the package is finished.
    std::vector<const std::string*> files;
    for (const Paragraph& paragraph : paragraphs) {
        xml.Start("text:p");
        if (paragraph.style != ParagraphStyle{}) {
            xml.Attribute("text:style-name", "P" + std::to_string(indexOf(paragraphStyles, paragraph.style)));
        }
        // Begins anew for each paragraph but carries on across its runs, since white space
        // collapses over span borders too.
        bool lastWasSpace = true;
        // The loop has no step of its own: the inner one advances `i`, and being a do-while it
        // always consumes at least one run.
        for (size_t i = 0; i < paragraph.runs.size();) {
            const std::string& link = paragraph.runs[i].style.link;
            if (!link.empty()) {
                xml.Start("text:a");
                xml.Attribute("xlink:type", "simple");
                xml.Attribute("xlink:href", link);
            }
            // Neighbouring runs with the same link go into one text:a, each with its own span.
            // Without a link the condition fails at once, so exactly one run is written.
            do {
                RunStyle style = paragraph.runs[i].style;
                style.link.clear();
                const bool styled = style != RunStyle{};
                if (styled) {
                    xml.Start("text:span");
                    xml.Attribute("text:style-name", "T" + std::to_string(indexOf(runStyles, style)));
                }
                if (const auto& picture = paragraph.runs[i].picture) {
                    // The number is taken before the picture is added to the list, so the first is
                    // picture1, and the frame's name gets the same number.
                    const std::string path = "Pictures/picture" + std::to_string(pictures.size() + 1) + "." + picture->type;
                    WriteOdfPicture(xml, *picture, path, pictures.size() + 1);
                    pictures.emplace_back(path, "image/" + picture->type);
                    files.push_back(&picture->bytes);
                    // The picture stands in the line like a character, so one space after it can
                    // be written as it is.
                    lastWasSpace = false;
                }
                WriteOdfText(xml, paragraph.runs[i].text, lastWasSpace);
                if (styled) xml.End();
                ++i;
            } while (!link.empty() && i < paragraph.runs.size() && paragraph.runs[i].style.link == link);
            if (!link.empty()) xml.End();
        }
        xml.End();
    }
    xml.End();
    xml.End();
    xml.End();
    ZipWriter zip;
    // The type first and stored, where readers look for it.
    zip.Add("mimetype", kOdfMimeType, true);
    zip.Add("content.xml", xml.Finish());
    zip.Add("styles.xml", OdfStyles());
    zip.Add("meta.xml", OdfMeta(document.meta));
    // Written after the body has been built, because only then is the list of pictures complete.
    zip.Add("META-INF/manifest.xml", OdfManifest(pictures));
    // Stored: the pictures' formats are compressed already.
    for (size_t i = 0; i < pictures.size(); ++i) zip.Add(pictures[i].first.c_str(), *files[i], true);
    return zip.Finish();
}

}  // namespace platform::gnustep::gui::office
