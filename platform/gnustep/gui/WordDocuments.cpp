// WordprocessingML, in its two containers: Office Open XML (a ZIP package
// whose relationships name its main part, word/document.xml as a rule) and
// Word 2003 XML (one XML file).
// Both share the vocabulary of paragraphs (w:p, w:pPr), runs (w:r, w:rPr,
// w:t, w:tab, w:br) and styles (w:style, w:basedOn); links are a
// relationship (w:hyperlink) in the package and an attribute (w:hlink) in
// the single file.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "platform/gnustep/gui/OfficeModel.h"
#include "platform/gnustep/gui/WordFields.h"

namespace platform::gnustep::gui::office {

namespace {

// Turns WordprocessingML into the document model and back. A reader entry point finds the
// vocabulary, feeds the styles to WordReader and then walks the body, so that each paragraph
// reaches the DocumentSink as soon as its element closes; metadata goes into the sink's meta. The
// styles must be in place before the first paragraph, because resolved styles are cached. Writing
// shares WriteBody between both containers, which differ in the callbacks that open links and
// place pictures and in a flag for hyphenated names. WriteDocx collects links and pictures while
// the body is written and lists them in the relationships afterwards.
constexpr const char* kWordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kWordStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr const char* kWord2003 = "http://schemas.microsoft.com/office/word/2003/wordml";
constexpr const char* kOffice2003 = "urn:schemas-microsoft-com:office:office";
constexpr const char* kRelationshipsAttr = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kCoreProps = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr const char* kAppProps = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char* kDcTerms = "http://purl.org/dc/terms/";
// The common start of relationship types. WriteDocx adds the last word (hyperlink, image);
// ReadRelationships keeps that last word alone, so types with another prefix but the same ending
// are found too.
constexpr const char* kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kWordDrawing = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kDrawing = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kDrawingPicture = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr const char* kVml = "urn:schemas-microsoft-com:vml";
constexpr const char* kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";


// Reads the number at the start of the text: "24" and "24pt" both give 24. Absent or empty text,
// text that starts with no number, and infinities or NaN give nothing, so callers need no check of
// their own before they compute or clamp.
std::optional<double> WordNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Twentieths of a point, within the plausible.
std::optional<double> Twips(const std::optional<std::string>& text) {
    // 720 gives 36 points. A value out of range is clamped and not refused, while text that is no
    // number gives nothing, which lets the caller keep the inherited value.
    const auto value = WordNumber(text);
    if (!value) return std::nullopt;
    return std::clamp(*value / 20, -kMaxPoints, kMaxPoints);
}

// A property element with no w:val is on: its presence is enough, and WriteRunProperties relies on
// that by writing empty elements. The word "none" counts as off for the sake of w:u, whose values
// are line styles; any other style, such as "single" or "double", reads as underlined.
bool WordToggle(const xmlNode* node, const char* ns) {
    const auto value = Attribute(node, ns, "val");
    return !value || !(*value == "0" || *value == "false" || *value == "off" || *value == "none");
}

// Cuts at commas and semicolons, trims spaces and drops what is then empty: "a, b;;c" gives a, b
// and c. The loop runs while `at` is no greater than the size, so a text without separators still
// gives its one keyword; the last step sets `at` past the size and ends it.
std::vector<std::string> SplitKeywords(const std::string& text) {
    std::vector<std::string> keywords;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find_first_of(",;", at);
        if (end == std::string::npos) end = text.size();
        std::string keyword = text.substr(at, end - at);
        const size_t first = keyword.find_first_not_of(' ');
        const size_t last = keyword.find_last_not_of(' ');
        if (first != std::string::npos) keywords.push_back(keyword.substr(first, last - first + 1));
        at = end + 1;
    }
    return keywords;
}

// Writes the separator that SplitKeywords cuts at, with a space that it trims, so a list such as
// a, b survives being written and read.
std::string JoinKeywords(const std::vector<std::string>& keywords) {
    std::string text;
    for (const std::string& keyword : keywords) text += (text.empty() ? "" : ", ") + keyword;
    return text;
}

// The body of a WordprocessingML document read as the walk goes (XmlEvents
// from the body element down): paragraphs wherever they stand (tables,
// sections, content controls), their runs inside links, fields, insertions,
// smart tags and content controls; no element but a run's or paragraph's
// properties and the styles is ever held whole, so a paragraph of a million
// runs costs what its runs' text does.
class WordReader final : public XmlEvents {
public:
    // `ns` is kept as a pointer and not copied, so it must outlive the reader; the callers pass
    // the constants above. `links` maps relationship ids to targets and is empty for Word 2003
    // XML, whose links carry their address themselves.
    WordReader(const char* ns, std::map<std::string, std::string> links, DocumentSink& sink)
        : ns_(ns), links_(std::move(links)), sink_(sink) {}

    // One entry of the styles element: docDefaults (the package) or a
    // w:style, kept (styles name the styles they are based on).
    void StyleEntry(const xmlNode* entry) {
        // Has to be called for every style before the body's first paragraph: ResolveParagraph and
        // Take cache what they make of the styles, and a style added later would not change an
        // entry already cached.
        if (IsElement(entry, ns_, "style")) {
            sink_.CountStyle();
            // The walk's own element is not stored: styles_ and defaultParagraphStyle_ hold the
            // node that Keep returned, since a style is looked up long after the walk has moved
            // on.
            const xmlNode* style = kept_.Keep(entry);
            const auto id = Attribute(style, ns_, "styleId");
            // emplace leaves an existing entry alone, so of two styles with one id the first is
            // found by name. For the default paragraph style below it is the last one marked that
            // counts.
            if (id) styles_.emplace(*id, style);
            const auto type = Attribute(style, ns_, "type");
            const auto isDefault = Attribute(style, ns_, "default");
            if (type == "paragraph" && isDefault && (*isDefault == "1" || *isDefault == "on" || *isDefault == "true")) {
                defaultParagraphStyle_ = style;
            }
        } else if (IsElement(entry, ns_, "docDefaults")) {
            // The defaults are read straight into the two base styles, so nothing of docDefaults
            // needs keeping. They are where each style chain starts in ResolveParagraph.
            RunProperties(ChildElement(ChildElement(entry, ns_, "rPrDefault"), ns_, "rPr"), defaultRun_);
            ParagraphProperties(ChildElement(ChildElement(entry, ns_, "pPrDefault"), ns_, "pPr"), defaultParagraph_);
        }
    }

    // What a walk of the styles element does with its children.
    XmlStep StylesStep(const xmlNode* entry) const {
        // Shared by both containers, so that StyleEntry is handed only the two elements it knows.
        // Other children of the styles element, such as latent styles, are skipped unread.
        return IsElement(entry, ns_, "style") || IsElement(entry, ns_, "docDefaults") ? XmlStep::kTake : XmlStep::kSkip;
    }

    // The events of the body's descendants (the body element itself is
    // the walk's business).
    XmlStep Start(const xmlNode* element, int) override {
        // frames_ holds one entry for each element entered below the body, so what an element
        // means is decided by its parent's frame alone. An empty stack is the body itself, which
        // holds the same things as a block. Each kEnter must come with exactly one push, because
        // End pops one frame for each element it is told of.
        if (frames_.empty() || frames_.back().kind == Frame::kBlock) return BlockStart(element);
        Frame& parent = frames_.back();
        switch (parent.kind) {
            case Frame::kParagraph:
            case Frame::kInline: return InlineStart(element, parent);
            case Frame::kRun: return RunStart(element, parent);
            case Frame::kRuby:
                // Only the base text is entered, as an inline frame, so its runs take the style
                // and link of the run around the ruby. The reading is skipped whole.
                if (!IsElement(element, ns_, "rubyBase")) return XmlStep::kSkip;
                frames_.push_back(Frame{Frame::kInline, parent.style, parent.link, {}});
                return XmlStep::kEnter;
            default: return XmlStep::kSkip;  // text and field codes hold text alone
        }
    }

    void Take(const xmlNode* element) override {
        // Start answers kTake in two cases only: a paragraph's w:pPr and a run's w:rPr. The frame
        // on top is therefore the owner of the properties, as a taken element gets no frame of its
        // own.
        Frame& parent = frames_.back();
        if (parent.kind == Frame::kParagraph) {
            // The paragraph's properties (a paragraph holds one, first).
            ResolveParagraph(element);
        } else if (parent.kind == Frame::kRun) {
            // The run's properties, first in the run.
            const auto styleId = Attribute(ChildElement(element, ns_, "rStyle"), ns_, "val");
            // The named character style goes over the run's base style first and the run's direct
            // properties go over both below, so direct formatting wins. The result is cached by
            // base style and id together, because the same character style gives different results
            // in a heading and in plain text.
            if (styleId) {
                parent.style = runStyles_.Get(NamedOverRun{parent.style, *styleId}, [&] {
                    RunStyle style = parent.style;
                    ApplyStyle(Find(*styleId), nullptr, &style, 0);
                    return style;
                });
            }
            RunProperties(element, parent.style);
            // Set last, so that the run's link does not depend on what the style lookup or the
            // properties left in the style.
            parent.style.link = parent.link;
        }
    }

    void Text(std::string_view text) override {
        if (frames_.empty()) return;
        Frame& frame = frames_.back();
        // A text frame is pushed only from RunStart, so the frame beneath it is the run that
        // collects the text. Text under any other frame, such as the white space between elements,
        // is dropped.
        if (frame.kind == Frame::kText) frames_[frames_.size() - 2].text += text;
        else if (frame.kind == Frame::kCode && !fields_.empty()) fields_.back().code += text;
    }

    void End(const xmlNode*) override {
        // Flush comes before the pop, since it reads the text and style held in the frame. A
        // paragraph is handed to the sink even when it holds no run, so empty lines survive, and
        // paragraph_ is then reset because it has been moved from.
        if (frames_.empty()) return;
        const Frame::Kind kind = frames_.back().kind;
        if (kind == Frame::kRun) Flush(frames_.back());
        // A paragraph with neither properties nor runs takes its style here.
        if (kind == Frame::kParagraph) ResolveParagraph(nullptr);
        frames_.pop_back();
        if (kind == Frame::kParagraph) {
            sink_.Add(std::move(paragraph_));
            paragraph_ = Paragraph{};
        }
    }

private:
    // What an element open around the walk is to the reader.
    struct Frame {
        // The kind decides which children are entered and where text goes. Only a run frame
        // gathers text; the block, paragraph, inline and ruby frames pass on context.
        enum Kind {
            kBlock,      // a table, a row, a cell, a section, a content control around paragraphs
            kParagraph,  // w:p
            kInline,     // a link, field, insertion, smart tag or control around runs
            kRun,        // w:r
            kRuby,       // w:ruby
            kText,       // w:t, whose text goes to its run
            kCode,       // w:instrText, whose text goes to its field's code
        } kind;
        RunStyle style;    // the base of the runs inside; a run's own
        std::string link;  // the link of the runs inside
        std::string text;  // a run's text not yet handed on
    };

    // Any element that is neither skipped here nor a paragraph is entered as a block, so
    // paragraphs are found at any depth of tables and controls without a list of their wrappers.
    // Deleted content and section properties are left out.
    XmlStep BlockStart(const xmlNode* element) {
        if (IsElement(element, ns_, "sectPr") || IsElement(element, ns_, "del")) return XmlStep::kSkip;
        if (!IsElement(element, ns_, "p")) {
            frames_.push_back(Frame{Frame::kBlock, {}, {}, {}});
            return XmlStep::kEnter;
        }
        // One paragraph_ is enough: this is reached only from the body or a block frame, so no
        // paragraph can start while another is open. The defaults put in here and in the frame
        // hold until ResolveParagraph replaces them.
        paragraph_ = Paragraph{};
        paragraph_.style = defaultParagraph_;
        resolved_ = false;
        frames_.push_back(Frame{Frame::kParagraph, defaultRun_, {}, {}});
        return XmlStep::kEnter;
    }

    // The paragraph's style from its properties (null: it has none), once,
    // before its first run.
    void ResolveParagraph(const xmlNode* properties) {
        // Called from three places: with the properties when they are taken, with null when
        // another child comes first, and with null when the paragraph ends. The first call wins
        // and the later ones return here.
        if (resolved_ || frames_.empty() || frames_.back().kind != Frame::kParagraph) return;
        resolved_ = true;
        Frame& frame = frames_.back();
        // The "=" keeps the cache keys apart: no pStyle has the key "", while a pStyle with an
        // empty id has "=". They must differ, since the first uses the default paragraph style and
        // the second looks up a name. An id that no style has leaves the document defaults alone.
        const auto styleId = Attribute(ChildElement(properties, ns_, "pStyle"), ns_, "val");
        // From the defaults, which the styles set before the body comes.
        std::tie(paragraph_.style, frame.style) = paragraphStyles_.Get(styleId ? "=" + *styleId : "", [&] {
            std::pair<ParagraphStyle, RunStyle> resolved{defaultParagraph_, defaultRun_};
            ApplyStyle(styleId ? Find(*styleId) : defaultParagraphStyle_, &resolved.first, &resolved.second, 0);
            return resolved;
        });
        // The direct properties come after the cached style and change only this paragraph's copy,
        // so they never get into the cache.
        ParagraphProperties(properties, paragraph_.style);
    }

    XmlStep InlineStart(const xmlNode* element, const Frame& parent) {
        // Properties count only directly in a paragraph and only before its style is resolved.
        // After that, runs may already have been appended with the style as it was, so a late
        // w:pPr is skipped.
        if (IsElement(element, ns_, "pPr")) return parent.kind == Frame::kParagraph && !resolved_ ? XmlStep::kTake : XmlStep::kSkip;
        if (IsElement(element, ns_, "del") || IsElement(element, ns_, "moveFrom")) return XmlStep::kSkip;
        // Has to come before the style is copied below: the run frame takes parent.style, which
        // ResolveParagraph fills in through the same frame. It pushes nothing, so the reference
        // `parent` stays valid.
        if (parent.kind == Frame::kParagraph) ResolveParagraph(nullptr);
        std::string link = parent.link;
        if (IsElement(element, ns_, "r")) {
            RunStyle style = parent.style;
            style.link = link;
            frames_.push_back(Frame{Frame::kRun, std::move(style), std::move(link), {}});
            return XmlStep::kEnter;
        }
        if (IsElement(element, ns_, "hyperlink")) {
            // A relationship target "page.html" with the anchor "top" gives "page.html#top", and
            // an anchor alone gives "#top". An id that is not among the relationships falls back
            // to the anchor; with neither, the link of the element around it stays.
            const auto id = Attribute(element, kRelationshipsAttr, "id");
            const auto anchor = Attribute(element, ns_, "anchor");
            // Both: the anchor is a place in the target.
            if (id && links_.count(*id) != 0) link = links_.at(*id) + (anchor ? "#" + *anchor : "");
            else if (anchor) link = "#" + *anchor;
        } else if (IsElement(element, ns_, "hlink")) {
            // The counterpart of openLink in WriteWordXml: the address and the bookmark are joined
            // again with "#", and a bookmark alone gives "#name". An element with neither
            // attribute keeps the link around it.
            std::string target = Attribute(element, ns_, "dest").value_or("");
            const auto bookmark = Attribute(element, ns_, "bookmark");
            if (bookmark) target += "#" + *bookmark;
            if (!target.empty()) link = target;
        } else if (IsElement(element, ns_, "fldSimple")) {
            // The field's whole code stands in the attribute, so its link is known before its runs
            // are read. A field of another kind, a page number for instance, passes on the link it
            // stands in.
            link = HyperlinkTarget(Attribute(element, ns_, "instr").value_or("")).value_or(link);
        }
        // Insertions, smart tags, content controls: their runs.
        frames_.push_back(Frame{Frame::kInline, parent.style, std::move(link), {}});
        return XmlStep::kEnter;
    }

    XmlStep RunStart(const xmlNode* element, Frame& run) {
        // `run` refers into frames_, so a push may invalidate it. Each branch that pushes copies
        // what it needs into the new frame first and returns without touching `run` again.
        if (IsElement(element, ns_, "rPr")) return XmlStep::kTake;
        if (IsElement(element, ns_, "t")) {
            frames_.push_back(Frame{Frame::kText, {}, {}, {}});
            return XmlStep::kEnter;
        }
        // Tabs and breaks become characters in the run's text: a tab, a form feed for a page
        // break, U+2028 for any other break. WriteRun turns the same three back into elements, so
        // a change here needs one there.
        if (IsElement(element, ns_, "tab")) run.text += '\t';
        else if (IsElement(element, ns_, "br") && Attribute(element, ns_, "type") == "page") run.text += '\f';
        else if (IsElement(element, ns_, "br") || IsElement(element, ns_, "cr")) run.text += "\xE2\x80\xA8";
        else if (IsElement(element, ns_, "noBreakHyphen")) run.text += "\xE2\x80\x91";
        else if (IsElement(element, ns_, "softHyphen")) run.text += "\xC2\xAD";
        else if (IsElement(element, ns_, "instrText")) {
            // Code counts only between a field's begin mark and its separator. Elsewhere there is
            // no field to take it, or the field's link has already been worked out from its code.
            if (fields_.empty() || fields_.back().showing) return XmlStep::kSkip;
            frames_.push_back(Frame{Frame::kCode, {}, {}, {}});
            return XmlStep::kEnter;
        } else if (IsElement(element, ns_, "fldChar")) {
            // The text before the mark has to go out under the field state it was written in. In a
            // run holding "a" and then a begin mark, flushing afterwards would find a hidden field
            // and drop the "a".
            Flush(run);
            FieldMark(Attribute(element, ns_, "fldCharType").value_or(""));
        } else if (IsElement(element, ns_, "r")) {
            // Word 2003 XML writes a link's runs inside a run.
            Flush(run);
            // The outer run's text was flushed first, so the paragraph keeps document order. The
            // inner run starts from the outer one's style and link, and the outer run goes on
            // collecting text once the inner one is popped.
            frames_.push_back(Frame{Frame::kRun, run.style, run.link, {}});
            return XmlStep::kEnter;
        } else if (IsElement(element, ns_, "ruby")) {
            // The base text shows; the reading above it (w:rt) has no place
            // in an attributed string, as the office suite's text shows none.
            Flush(run);
            frames_.push_back(Frame{Frame::kRuby, run.style, run.link, {}});
            return XmlStep::kEnter;
        }
        return XmlStep::kSkip;
    }

    const xmlNode* Find(const std::string& id) const {
        const auto found = styles_.find(id);
        return found != styles_.end() ? found->second : nullptr;
    }

    void ApplyStyle(const xmlNode* style, ParagraphStyle* paragraph, RunStyle* run, int depth) {
        // The depth limit ends a chain of styles that are based on each other in a circle. The
        // base is applied before the style's own properties, so the derived style overrides what
        // it inherits. Either target may be null: a character style, applied by Take, sets no
        // paragraph properties.
        if (style == nullptr || depth > kMaxStyleChain) return;
        const auto basedOn = Attribute(ChildElement(style, ns_, "basedOn"), ns_, "val");
        if (basedOn) ApplyStyle(Find(*basedOn), paragraph, run, depth + 1);
        if (paragraph != nullptr) ParagraphProperties(ChildElement(style, ns_, "pPr"), *paragraph);
        if (run != nullptr) RunProperties(ChildElement(style, ns_, "rPr"), *run);
    }

    // A field of runs: w:fldChar begin, its code in w:instrText, separate,
    // its result, end. The code is hidden and the result shown; a HYPERLINK
    // field's result carries its link. Fields nest, in codes and results,
    // and may run over paragraphs.
    struct Field {
        // The code is gathered piece by piece, as Word may split it over several runs. It is
        // evaluated once, at the separator.
        std::string code;
        bool showing = false;  // past its separator
        std::optional<std::string> link;
    };

    // The fields open are counted as they open and close, not looked over
    // at each run: a document of 100,000 nested fields (34 KB) took a
    // minute so.
    void FieldMark(const std::string& type) {
        // Keeps two tallies in step with fields_: hiddenFields_ counts the fields still in their
        // code, linkedFields_ holds the places of those with a link, in rising order. With a field
        // inside another's code the count goes 1, 2, then 1 at the inner separator, so the inner
        // result stays hidden until the outer separator brings it to 0. Marks that match no open
        // field change nothing.
        if (type == "begin") {
            fields_.emplace_back();
            ++hiddenFields_;
        } else if (!fields_.empty() && type == "separate" && !fields_.back().showing) {
            Field& field = fields_.back();
            field.showing = true;
            --hiddenFields_;
            field.link = HyperlinkTarget(field.code);
            if (field.link) linkedFields_.push_back(fields_.size() - 1);
        } else if (!fields_.empty() && type == "end") {
            // A field may end without a separator and is then still counted as hidden. Without
            // this step the count would never return to 0 and all text after the field would
            // vanish.
            if (!fields_.back().showing) --hiddenFields_;
            // The place is compared before the pop, while the ending field is still the last.
            // Since places rise, only the last entry can belong to it.
            if (!linkedFields_.empty() && linkedFields_.back() == fields_.size() - 1) linkedFields_.pop_back();
            fields_.pop_back();
        }
    }

    // The run's text so far into the paragraph, unless a field's code
    // holds it, with the link of the innermost field that has one.
    void Flush(Frame& run) {
        // Text inside a field's code is dropped and not held back. A link from an open field takes
        // precedence over the run's own. The text is cleared in either case, so a run flushed
        // midway, at a field mark or a nested run, never gives the same text twice.
        if (hiddenFields_ == 0 && !run.text.empty()) {
            RunStyle shown = run.style;
            if (!linkedFields_.empty()) shown.link = *fields_[linkedFields_.back()].link;
            sink_.Append(paragraph_, shown, std::move(run.text));
        }
        run.text.clear();
    }

    void RunProperties(const xmlNode* properties, RunStyle& style) const {
        if (properties == nullptr) return;
        // Applies only the properties present and leaves the rest of `style` as inherited; this is
        // what lets ApplyStyle and Take layer one set over another. Where an element is repeated,
        // or both strike elements occur, the last one counts.
        for (xmlNode* p = properties->children; p != nullptr; p = p->next) {
            if (p->type != XML_ELEMENT_NODE || p->ns == nullptr) continue;
            if (IsElement(p, ns_, "rFonts")) {
                // Word 2003 XML names two of them h-ansi and fareast.
                for (const char* which : {"ascii", "hAnsi", "h-ansi", "cs", "eastAsia", "fareast"}) {
                    // The model has one family for a run, so the first name that is not empty
                    // wins, Latin before complex scripts and East Asian. A rFonts element without
                    // such a name, one with only theme fonts for instance, keeps the inherited
                    // family.
                    const auto family = Attribute(p, ns_, which);
                    if (family && !family->empty()) {
                        style.family = *family;
                        break;
                    }
                }
            } else if (IsElement(p, ns_, "b")) {
                style.bold = WordToggle(p, ns_);
            } else if (IsElement(p, ns_, "i")) {
                style.italic = WordToggle(p, ns_);
            } else if (IsElement(p, ns_, "strike") || IsElement(p, ns_, "dstrike")) {
                style.strike = WordToggle(p, ns_);
            } else if (IsElement(p, ns_, "u")) {
                style.underline = WordToggle(p, ns_);
            } else if (IsElement(p, ns_, "sz")) {
                const auto halfPoints = WordNumber(Attribute(p, ns_, "val"));
                // The size is in half-points: 24 gives 12 points and 21 gives 10.5. Values outside
                // 1 to 3276 are ignored and the inherited size stays. WriteRunProperties clamps to
                // the same range.
                if (halfPoints && *halfPoints >= 1 && *halfPoints <= 3276) style.size = *halfPoints / 2;
            } else if (IsElement(p, ns_, "color")) {
                const auto value = Attribute(p, ns_, "val");
                // "auto" is a setting of its own: it removes a colour inherited from a style,
                // whereas an element without a value changes nothing.
                if (value == "auto") style.color.reset();
                else if (value) style.color = ParseHexColor(*value);
            } else if (IsElement(p, ns_, "vertAlign")) {
                const auto value = Attribute(p, ns_, "val").value_or("");
                // Any other value, "baseline" among them, sets 0, which is how a run undoes the
                // raised or lowered text of its style.
                style.script = value == "superscript" ? 1 : value == "subscript" ? -1 : 0;
            }
        }
    }

    void ParagraphProperties(const xmlNode* properties, ParagraphStyle& style) const {
        if (properties == nullptr) return;
        if (const xmlNode* jc = ChildElement(properties, ns_, "jc")) {
            const auto value = Attribute(jc, ns_, "val").value_or("");
            if (value == "left" || value == "start") style.alignment = 0;
            else if (value == "right" || value == "end") style.alignment = 1;
            else if (value == "center") style.alignment = 2;
            else if (value == "both" || value == "distribute") style.alignment = 3;
        }
        if (const xmlNode* ind = ChildElement(properties, ns_, "ind")) {
            // The model keeps the first line's indent from the margin, while the file gives it
            // relative to the left indent. The inherited difference is saved so that a new left
            // indent moves both: with a head of 36 and a first line of 18 the offset is -18, and
            // w:left of 1440 gives a head of 72 and a first line of 54.
            const double oldOffset = style.firstLine - style.head;
            // The package's strict vocabulary says start and end where the transitional one says
            // left and right. Whichever is there is used; with neither, the inherited indent
            // stays.
            const auto left = Twips(Attribute(ind, ns_, "left")).value_or(Twips(Attribute(ind, ns_, "start")).value_or(style.head));
            const auto right = Twips(Attribute(ind, ns_, "right")).value_or(Twips(Attribute(ind, ns_, "end")).value_or(style.tail));
            double offset = oldOffset;
            // Word 2003 XML names it first-line.
            if (const auto first = Twips(Attribute(ind, ns_, "firstLine")).value_or(
                    Twips(Attribute(ind, ns_, "first-line")).value_or(NAN));
                !std::isnan(first)) {
                offset = first;
            }
            // A hanging indent is an offset to the left, so 360 gives -18 points. It is read after
            // firstLine and wins where both are given.
            if (const auto hanging = Twips(Attribute(ind, ns_, "hanging"))) offset = -*hanging;
            style.head = left;
            style.tail = right;
            style.firstLine = left + offset;
        }
        if (const xmlNode* spacing = ChildElement(properties, ns_, "spacing")) {
            if (const auto before = Twips(Attribute(spacing, ns_, "before"))) style.before = std::max(0.0, *before);
            if (const auto after = Twips(Attribute(spacing, ns_, "after"))) style.after = std::max(0.0, *after);
            const auto rule = Attribute(spacing, ns_, "lineRule").value_or(Attribute(spacing, ns_, "line-rule").value_or("auto"));
            const auto line = WordNumber(Attribute(spacing, ns_, "line"));
            // With the rule "auto" the line value counts 240ths of a line: 360 gives 1.5, and 240
            // gives 0, which the model uses for plain single spacing. The other rules give heights
            // in twips, for which there is no multiple, so they leave the inherited spacing alone.
            if (line && rule == "auto" && *line > 0 && *line <= 240 * 100) {
                style.lineHeightMultiple = *line == 240 ? 0 : *line / 240;
            }
        }
        if (const xmlNode* tabs = ChildElement(properties, ns_, "tabs")) {
            // A tabs element replaces the inherited list and does not add to it. A stop without a
            // readable position, and the clear and bar kinds, add no entry.
            style.tabs.clear();
            for (xmlNode* tab = tabs->children; tab != nullptr; tab = tab->next) {
                if (!IsElement(tab, ns_, "tab")) continue;
                const auto value = Attribute(tab, ns_, "val").value_or("left");
                const auto position = Twips(Attribute(tab, ns_, "pos"));
                if (!position || value == "clear" || value == "bar") continue;
                // These numbers index kTypes in WriteParagraphProperties, so the two must keep the
                // same order. Kinds not listed here read as left.
                const unsigned type = value == "right" || value == "end" ? 1 : value == "center" ? 2 : value == "decimal" ? 3 : 0;
                style.tabs.push_back(TabStop{std::max(0.0, *position), type});
            }
        }
    }

    const char* ns_;
    std::vector<Field> fields_;
    size_t hiddenFields_ = 0;          // fields of fields_ not past their separator
    // Lets Flush reach the innermost link directly, however many fields are open.
    std::vector<size_t> linkedFields_;  // the places in fields_ of those with a link
    std::vector<Frame> frames_;
    Paragraph paragraph_;  // the one being read
    bool resolved_ = false;  // whether its style is known
    std::map<std::string, std::string> links_;
    DocumentSink& sink_;
    XmlKeeper kept_;
    std::map<std::string, const xmlNode*> styles_;
    // Both caches rest on the styles and defaults being complete before the first lookup; nothing
    // clears them.
    ResolvedStyles<NamedOverRun, RunStyle, NamedOverRunHash> runStyles_;
    ResolvedStyles<std::string, std::pair<ParagraphStyle, RunStyle>> paragraphStyles_;
    const xmlNode* defaultParagraphStyle_ = nullptr;
    RunStyle defaultRun_;
    ParagraphStyle defaultParagraph_;
};

// A package part's name from a relationship target, relative to the folder
// of the part whose relationships named it.
std::string PartName(const std::string& folder, const std::string& target) {
    // A target with a leading slash counts from the package's root, and ZIP entries have no such
    // slash: "/word/styles.xml" becomes "word/styles.xml". With the folder "word/", the target
    // "styles.xml" gives the same name.
    if (!target.empty() && target.front() == '/') return target.substr(1);
    return folder + target;
}

// The relationships of a part: id → target, and type (its last word) →
// first target.
struct Relationships {
    // These targets stand as written, since a link's address must not be changed. Those in byType
    // have been made into part names and leave out external ones, so they can be looked up in the
    // ZIP.
    std::map<std::string, std::string> byId;
    std::map<std::string, std::string> byType;
};

Relationships ReadRelationships(const ZipReader& zip, const std::string& part) {
    Relationships relationships;
    // A part's relationships lie in a _rels folder beside it: "word/document.xml" leads to
    // "word/_rels/document.xml.rels". The empty name stands for the package itself and leads to
    // "_rels/.rels".
    const size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    const auto step = [](const xmlNode*, int depth) { return depth == 0 ? XmlStep::kEnter : XmlStep::kTake; };
    const auto take = [&](const xmlNode* r) {
        if (!IsElement(r, kPackageRels, "Relationship")) return;
        const auto id = Attribute(r, nullptr, "Id");
        const auto type = Attribute(r, nullptr, "Type");
        const auto target = Attribute(r, nullptr, "Target");
        if (!target) return;
        const bool external = Attribute(r, nullptr, "TargetMode") == "External";
        if (id) relationships.byId[*id] = *target;
        if (type && !external) {
            // The last word is the same in the transitional and the strict vocabulary, so one
            // lookup serves both. For a type without a slash rfind gives npos, and adding 1 wraps
            // to 0, which keeps the whole text.
            const std::string word = type->substr(type->rfind('/') + 1);
            relationships.byType.emplace(word, PartName(folder, *target));
        }
    };
    // When the walk fails, the entries read up to then are dropped and the caller sees a part
    // without relationships. MainPart and ReadDocx then fall back to the usual part names.
    if (!WalkXml(XmlInput(zip, folder + "_rels/" + name + ".rels"), step, take)) return Relationships{};
    return relationships;
}

// The package's main part: the target of its officeDocument relationship,
// word/document.xml when it names none.
std::string MainPart(const Relationships& package) {
    // The name returned need not exist in the package; LooksLikeDocx checks for it with Has.
    const auto main = package.byType.find("officeDocument");
    return main != package.byType.end() ? main->second : "word/document.xml";
}

// The children of a part's root, each read whole and handed to `take`.
template <class Take>
void ReadRootChildren(const ZipReader& zip, const std::string& part, const Take& take) {
    WalkXml(
        XmlInput(zip, part), [](const xmlNode*, int depth) { return depth == 0 ? XmlStep::kEnter : XmlStep::kTake; },
        take);
}

void ReadCoreProperties(const ZipReader& zip, const std::string& part, Metadata& meta) {
    // Fills only the fields whose elements are present and leaves the rest of `meta` alone. The
    // walk's result is not passed on, so unreadable properties do not make the document
    // unreadable.
    ReadRootChildren(zip, part, [&](const xmlNode* p) {
        if (IsElement(p, kDublinCore, "title")) meta.title = TextContent(p);
        else if (IsElement(p, kDublinCore, "creator")) meta.author = TextContent(p);
        else if (IsElement(p, kDublinCore, "subject")) meta.subject = TextContent(p);
        else if (IsElement(p, kDublinCore, "description")) meta.comment = TextContent(p);
        else if (IsElement(p, kCoreProps, "keywords")) meta.keywords = SplitKeywords(TextContent(p));
        else if (IsElement(p, kCoreProps, "lastModifiedBy")) meta.editor = TextContent(p);
        else if (IsElement(p, kDcTerms, "created")) meta.created = ParseW3cDate(TextContent(p));
        else if (IsElement(p, kDcTerms, "modified")) meta.modified = ParseW3cDate(TextContent(p));
    });
}

void ReadAppProperties(const ZipReader& zip, const std::string& part, Metadata& meta) {
    ReadRootChildren(zip, part, [&](const xmlNode* p) {
        if (IsElement(p, kAppProps, "Company")) meta.company = TextContent(p);
    });
}

// --- Writing ---

constexpr const char* kParagraphBreak = "\xE2\x80\xA8";

// 36 points give "720". The value is rounded, as the file takes whole twentieths.
std::string TwipsText(double points) { return Decimal(std::round(points * 20)); }

// `wordXml`: Word 2003 XML's hyphenated attribute names.
void WriteParagraphProperties(XmlWriter& xml, const ParagraphStyle& style, bool wordXml) {
    // The elements go out in the order tabs, spacing, ind, jc, because the schema makes w:pPr a
    // sequence; a new property has to be put in its place. A default style writes nothing at all.
    if (style == ParagraphStyle{}) return;
    xml.Start("w:pPr");
    if (!style.tabs.empty()) {
        xml.Start("w:tabs");
        for (const TabStop& tab : style.tabs) {
            static const char* const kTypes[] = {"left", "right", "center", "decimal"};
            xml.Start("w:tab");
            xml.Attribute("w:val", kTypes[std::min(tab.type, 3u)]);
            xml.Attribute("w:pos", TwipsText(tab.location));
            xml.End();
        }
        xml.End();
    }
    if (style.before != 0 || style.after != 0 || style.lineHeightMultiple != 0) {
        xml.Start("w:spacing");
        xml.Attribute("w:before", TwipsText(style.before));
        xml.Attribute("w:after", TwipsText(style.after));
        if (style.lineHeightMultiple != 0) {
            // The inverse of ParagraphProperties: 1.5 gives 360 with the rule "auto". A multiple
            // of 0 means single spacing and writes no line attribute.
            xml.Attribute("w:line", Decimal(std::round(style.lineHeightMultiple * 240)));
            xml.Attribute(wordXml ? "w:line-rule" : "w:lineRule", "auto");
        }
        xml.End();
    }
    if (style.head != 0 || style.tail != 0 || style.firstLine != 0) {
        xml.Start("w:ind");
        xml.Attribute("w:left", TwipsText(style.head));
        xml.Attribute("w:right", TwipsText(style.tail));
        // Back from the model's absolute first line to an offset. A head of 36 and a first line of
        // 18 give w:left 720 and w:hanging 360. A hanging value counts to the left, hence the
        // change of sign.
        const double offset = style.firstLine - style.head;
        if (offset >= 0) xml.Attribute(wordXml ? "w:first-line" : "w:firstLine", TwipsText(offset));
        else xml.Attribute("w:hanging", TwipsText(-offset));
        xml.End();
    }
    // A value outside 0 to 3, such as the -1 of an unset alignment, writes no w:jc, which leaves
    // the choice to the reading program. The check also keeps the index inside kAlignments.
    if (style.alignment >= 0 && style.alignment <= 3) {
        static const char* const kAlignments[] = {"left", "right", "center", "both"};
        xml.Start("w:jc");
        xml.Attribute("w:val", kAlignments[style.alignment]);
        xml.End();
    }
    xml.End();
}

// Bold, italic, size and family go to every script's property beside the
// Latin one: the complex scripts' (Arabic, Hebrew) and East Asian text
// take theirs, and would open plain. `wordXml`: Word 2003 XML's names.
void WriteRunProperties(XmlWriter& xml, const RunStyle& style, bool wordXml) {
    // The link is left out of the comparison, since it is written as an element around the run. A
    // run that is only a link therefore gets no w:rPr. What follows keeps the schema's order, as
    // in WriteParagraphProperties.
    RunStyle plain;
    plain.link = style.link;
    if (style == plain) return;
    xml.Start("w:rPr");
    if (!style.family.empty()) {
        xml.Start("w:rFonts");
        static const char* const kPackageFonts[] = {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"};
        static const char* const kWordXmlFonts[] = {"w:ascii", "w:h-ansi", "w:cs", "w:fareast"};
        for (const char* which : wordXml ? kWordXmlFonts : kPackageFonts) xml.Attribute(which, style.family);
        xml.End();
    }
    // An empty element means on. Nothing is written for off, so a property that is not set is left
    // to the reader's defaults.
    const auto flag = [&](bool on, const char* name) {
        if (!on) return;
        xml.Start(name);
        xml.End();
    };
    flag(style.bold, "w:b");
    flag(style.bold, wordXml ? "w:b-cs" : "w:bCs");
    flag(style.italic, "w:i");
    flag(style.italic, wordXml ? "w:i-cs" : "w:iCs");
    flag(style.strike, "w:strike");
    if (style.color) {
        xml.Start("w:color");
        xml.Attribute("w:val", HexColor(*style.color));
        xml.End();
    }
    if (style.size > 0) {
        // 10.5 points give 21 half-points. The clamp gives 1 to 3276, exactly the range that
        // RunProperties accepts. A size of 0 means none was set and writes nothing.
        const std::string halfPoints = Decimal(std::round(std::clamp(style.size, 0.5, 1638.0) * 2));
        for (const char* name : {"w:sz", wordXml ? "w:sz-cs" : "w:szCs"}) {
            xml.Start(name);
            xml.Attribute("w:val", halfPoints);
            xml.End();
        }
    }
    if (style.underline) {
        xml.Start("w:u");
        xml.Attribute("w:val", "single");
        xml.End();
    }
    if (style.script != 0) {
        xml.Start("w:vertAlign");
        xml.Attribute("w:val", style.script > 0 ? "superscript" : "subscript");
        xml.End();
    }
    xml.End();
}

// A run: its text, or its picture through `writePicture`, which each
// container writes its own way.
template <class WritePicture>
void WriteRun(XmlWriter& xml, const Run& run, bool wordXml, const WritePicture& writePicture) {
    xml.Start("w:r");
    WriteRunProperties(xml, run.style, wordXml);
    if (run.picture) writePicture(*run.picture);
    // Text between the tabs, line breaks and page breaks, each an element.
    size_t at = 0;
    while (at < run.text.size()) {
        // U+2028 is several bytes long, so it needs find; in find_first_of each of its bytes would
        // match alone and could cut another character in two. For "a\tb" the first pass writes a
        // text element with "a" and then a tab, the second writes "b". With no mark left both
        // searches give npos and the rest goes out in one piece.
        const size_t end = std::min(run.text.find_first_of("\t\f", at), run.text.find(kParagraphBreak, at));
        if (end > at) {
            xml.Start("w:t");
            // Without this, leading and trailing spaces would be lost when the file is opened, and
            // words split over two runs would close up.
            xml.Attribute("xml:space", "preserve");
            xml.Text(run.text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            xml.End();
        }
        if (end == std::string::npos) break;
        const char mark = run.text[end];
        xml.Start(mark == '\t' ? "w:tab" : "w:br");
        if (mark == '\f') xml.Attribute("w:type", "page");
        xml.End();
        // Steps over the whole mark: one byte for a tab or form feed, three for U+2028.
        at = end + (mark == '\t' || mark == '\f' ? 1 : std::strlen(kParagraphBreak));
    }
    xml.End();
}

// The body's paragraphs; `link` opens a link around a run (and returns the
// element it opened), so that each container writes links its own way.
template <class OpenLink, class WritePicture>
void WriteBody(XmlWriter& xml, const Document& document, bool wordXml, const OpenLink& openLink,
               const WritePicture& writePicture) {
    // The body element is left open on return, so that a container can add to it; WriteDocx puts
    // its section properties there. The caller has to close it.
    xml.Start("w:body");
    for (const Paragraph& paragraph : document.paragraphs) {
        xml.Start("w:p");
        WriteParagraphProperties(xml, paragraph.style, wordXml);
        for (size_t i = 0; i < paragraph.runs.size();) {
            const std::string& link = paragraph.runs[i].style.link;
            if (link.empty()) {
                WriteRun(xml, paragraph.runs[i++], wordXml, writePicture);
                continue;
            }
            openLink(link);
            // Neighbouring runs with the same link share one element, so a link with a bold word
            // in it stays one link. openLink must leave exactly one element open, which the End
            // after this loop closes.
            while (i < paragraph.runs.size() && paragraph.runs[i].style.link == link) {
                WriteRun(xml, paragraph.runs[i++], wordXml, writePicture);
            }
            xml.End();
        }
        xml.End();
    }
}

// A picture as DrawingML's inline picture, its part named by `relationship`.
void WriteDrawing(XmlWriter& xml, const Picture& picture, size_t number, const std::string& relationship) {
    // English Metric Units: 12,700 a point.
    const std::string width = Decimal(std::round(picture.width * 12700));
    const std::string height = Decimal(std::round(picture.height * 12700));
    const std::string name = "Picture " + std::to_string(number);
    // The wp and r prefixes are declared on the root by WriteDocx, while a and pic are declared
    // here. The size goes in twice, for the space in the text and for the shape; 72 points give
    // 914400 units. `number` has to be unique in the document, as it serves as the drawing's id.
    xml.Start("w:drawing");
    xml.Start("wp:inline");
    xml.Start("wp:extent");
    xml.Attribute("cx", width);
    xml.Attribute("cy", height);
    xml.End();
    xml.Start("wp:docPr");
    xml.Attribute("id", std::to_string(number));
    xml.Attribute("name", name);
    xml.End();
    xml.Start("a:graphic");
    xml.Attribute("xmlns:a", kDrawing);
    xml.Start("a:graphicData");
    xml.Attribute("uri", kDrawingPicture);
    xml.Start("pic:pic");
    xml.Attribute("xmlns:pic", kDrawingPicture);
    xml.Start("pic:nvPicPr");
    xml.Start("pic:cNvPr");
    xml.Attribute("id", std::to_string(number));
    xml.Attribute("name", name);
    xml.End();
    xml.Start("pic:cNvPicPr");
    xml.End();
    xml.End();
    xml.Start("pic:blipFill");
    xml.Start("a:blip");
    xml.Attribute("r:embed", relationship);
    xml.End();
    xml.Start("a:stretch");
    xml.Start("a:fillRect");
    xml.End();
    xml.End();
    xml.End();
    xml.Start("pic:spPr");
    xml.Start("a:xfrm");
    xml.Start("a:off");
    xml.Attribute("x", "0");
    xml.Attribute("y", "0");
    xml.End();
    xml.Start("a:ext");
    xml.Attribute("cx", width);
    xml.Attribute("cy", height);
    xml.End();
    xml.End();
    xml.Start("a:prstGeom");
    xml.Attribute("prst", "rect");
    xml.Start("a:avLst");
    xml.End();
    xml.End();
    xml.End();
    xml.End();  // pic:pic
    xml.End();  // a:graphicData
    xml.End();  // a:graphic
    xml.End();  // wp:inline
    xml.End();  // w:drawing
}

std::string PackageRelationships() {
    XmlWriter xml;
    xml.Start("Relationships");
    xml.Attribute("xmlns", kPackageRels);
    // The targets must match the names under which WriteDocx adds these parts to the ZIP.
    const std::pair<const char*, const char*> parts[] = {
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument", "word/document.xml"},
        {"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties", "docProps/core.xml"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties", "docProps/app.xml"}};
    int id = 1;
    for (const auto& [type, target] : parts) {
        xml.Start("Relationship");
        xml.Attribute("Id", "rId" + std::to_string(id++));
        xml.Attribute("Type", type);
        xml.Attribute("Target", target);
        xml.End();
    }
    return xml.Finish();
}

std::string ContentTypes() {
    XmlWriter xml;
    xml.Start("Types");
    xml.Attribute("xmlns", kContentTypes);
    // A part's type comes from its extension unless an override names it. A picture's `type`
    // becomes its extension in WriteDocx, so a picture format that is not listed here needs a line
    // of its own.
    const std::pair<const char*, const char*> defaults[] = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"xml", "application/xml"},
        {"png", "image/png"},
        {"jpeg", "image/jpeg"}};
    for (const auto& [extension, type] : defaults) {
        xml.Start("Default");
        xml.Attribute("Extension", extension);
        xml.Attribute("ContentType", type);
        xml.End();
    }
    // Part names start with a slash here, unlike the ZIP's entry names; LooksLikeDocx adds one for
    // its comparison for the same reason.
    const std::pair<const char*, const char*> overrides[] = {
        {"/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
        {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"}};
    for (const auto& [part, type] : overrides) {
        xml.Start("Override");
        xml.Attribute("PartName", part);
        xml.Attribute("ContentType", type);
        xml.End();
    }
    return xml.Finish();
}

std::string CoreProperties(const Metadata& meta) {
    XmlWriter xml;
    xml.Start("cp:coreProperties");
    xml.Attribute("xmlns:cp", kCoreProps);
    xml.Attribute("xmlns:dc", kDublinCore);
    xml.Attribute("xmlns:dcterms", kDcTerms);
    xml.Attribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    // Empty values are left out, so a document without a title has no title element instead of an
    // empty one.
    const auto text = [&](const char* name, const std::string& value) {
        if (!value.empty()) xml.Element(name, value);
    };
    text("dc:title", meta.title);
    text("dc:subject", meta.subject);
    text("dc:creator", meta.author);
    text("cp:keywords", JoinKeywords(meta.keywords));
    text("dc:description", meta.comment);
    text("cp:lastModifiedBy", meta.editor);
    for (const auto& [name, date] : {std::pair{"dcterms:created", meta.created}, std::pair{"dcterms:modified", meta.modified}}) {
        if (!date) continue;
        xml.Start(name);
        // The format requires this type on both dates. It uses the dcterms and xsi prefixes, so
        // the declarations above must stay even though no element is named with xsi.
        xml.Attribute("xsi:type", "dcterms:W3CDTF");
        xml.Text(W3cDate(*date));
        xml.End();
    }
    return xml.Finish();
}

std::string AppProperties(const Metadata& meta) {
    XmlWriter xml;
    xml.Start("Properties");
    xml.Attribute("xmlns", kAppProps);
    // The company is the only one of these that ReadAppProperties takes back into the metadata.
    xml.Element("Application", "hostbind");
    if (!meta.company.empty()) xml.Element("Company", meta.company);
    return xml.Finish();
}

}  // namespace

bool LooksLikeDocx(const ZipReader& zip) {
    // The empty part name asks for the package's own relationships. The main part may come from
    // the fallback in MainPart, so that it exists is checked below.
    const std::string main = MainPart(ReadRelationships(zip, ""));
    if (!zip.Has("[Content_Types].xml") || !zip.Has(main.c_str())) return false;
    if (main == "word/document.xml") return true;
    // Elsewhere, its content type tells a word-processing document from a
    // workbook or a presentation, whose relationships name theirs alike.
    const std::string name = "/" + main;
    bool word = false;
    const auto step = [&](const xmlNode* entry, int depth) {
        if (depth == 0) return XmlStep::kEnter;
        const auto part = Attribute(entry, nullptr, "PartName");
        // Part names compare without regard to case.
        if (!IsElement(entry, kContentTypes, "Override") || !part || strcasecmp(part->c_str(), name.c_str()) != 0) {
            return XmlStep::kSkip;
        }
        const std::string type = Attribute(entry, nullptr, "ContentType").value_or("");
        // The first entry for the main part decides and stops the walk. The second test accepts
        // types that start with "application/vnd.ms-word.", as macro-enabled documents have, which
        // do not contain the other word. If no entry matches, `word` stays false.
        word = type.find("wordprocessingml") != std::string::npos || type.rfind("application/vnd.ms-word.", 0) == 0;
        return XmlStep::kStop;
    };
    // `word` may be read only after the walk that sets it, so it has to stay on the right of the
    // &&.
    return WalkXml(XmlInput(zip, "[Content_Types].xml"), step, [](const xmlNode*) {}) && word;
}

namespace {

// The parts of a WordprocessingML file that a reader walks into: the
// body, and in Word 2003 XML the styles and the document properties, which
// stand beside it below the root.
enum class WordSection { kOther, kBody, kStyles, kProperties };

// A walk over a WordprocessingML file whose root is `root` (in the
// namespace `ns`): the first body's events to `reader`, the styles'
// entries too, each property to `property`; `sectionOf` names the root's
// other children. False when the root is another or the XML is refused.
template <class SectionOf, class Property>
bool WalkWordFile(const XmlInput& input, const char* ns, const char* root, WordReader& reader,
                  const SectionOf& sectionOf, const Property& property) {
    // Sorts the walk's events by the section they fall in. The root and its children are dealt
    // with here, and only what lies deeper in the body reaches the reader, whose frame stack thus
    // starts empty.
    class Events final : public XmlEvents {
    public:
        Events(const char* ns, const char* root, WordReader& reader, const SectionOf& sectionOf, const Property& property)
            : ns_(ns), root_(root), reader_(reader), sectionOf_(sectionOf), property_(property) {}

        XmlStep Start(const xmlNode* element, int depth) override {
            if (depth == 0) {
                rootSeen = IsElement(element, ns_, root_);
                return rootSeen ? XmlStep::kEnter : XmlStep::kStop;
            }
            if (depth == 1) {
                // Only the first body is read; a later one is put to sectionOf like any other
                // child. The body is tested first, so sectionOf need not know of it.
                section_ = !bodySeen_ && IsElement(element, ns_, "body") ? WordSection::kBody : sectionOf_(element);
                bodySeen_ = bodySeen_ || section_ == WordSection::kBody;
                sectionElement_ = element;
                return section_ == WordSection::kOther ? XmlStep::kSkip : XmlStep::kEnter;
            }
            switch (section_) {
                case WordSection::kBody: return reader_.Start(element, depth);
                case WordSection::kStyles: return reader_.StylesStep(element);
                // Only the properties section can come here, as the children of other sections are
                // skipped above. Each property is taken whole, since `property` reads its text
                // content.
                default: return XmlStep::kTake;
            }
        }

        void Take(const xmlNode* element) override {
            switch (section_) {
                case WordSection::kBody: reader_.Take(element); break;
                case WordSection::kStyles: reader_.StyleEntry(element); break;
                default: property_(element); break;
            }
        }

        void End(const xmlNode* element) override {
            // The section's own end is not passed on: the reader was never told of its start and
            // has no frame for it. After it, the events up to the next section belong to no one.
            if (element == sectionElement_) {
                section_ = WordSection::kOther;
                sectionElement_ = nullptr;
            } else if (section_ == WordSection::kBody) {
                reader_.End(element);
            }
        }

        void Text(std::string_view text) override {
            if (section_ == WordSection::kBody) reader_.Text(text);
        }

        // Tells a walk stopped at a wrong root from one that ran through, which the walk's result
        // alone need not show.
        bool rootSeen = false;

    private:
        const char* ns_;
        const char* root_;
        WordReader& reader_;
        const SectionOf& sectionOf_;
        const Property& property_;
        bool bodySeen_ = false;
        WordSection section_ = WordSection::kOther;
        const xmlNode* sectionElement_ = nullptr;
    } events(ns, root, reader, sectionOf, property);
    return WalkXml(input, events) && events.rootSeen;
}

// The namespace of a main part's root, w:document in the transitional or
// the strict vocabulary; null for another root or refused XML.
const char* MainNamespace(const XmlInput& input) {
    const char* ns = nullptr;
    // Stops at the root, so finding the namespace does not cost a read of the whole part. The
    // pointer returned is one of the constants and stays valid for the WordReader that keeps it.
    const auto step = [&](const xmlNode* root, int) {
        ns = IsElement(root, kWordMain, "document") ? kWordMain : IsElement(root, kWordStrict, "document") ? kWordStrict : nullptr;
        return XmlStep::kStop;
    };
    return WalkXml(input, step, [](const xmlNode*) {}) ? ns : nullptr;
}

}  // namespace

bool ReadDocx(std::string_view bytes, DocumentSink& sink) {
    const std::optional<ZipReader> zip = ZipReader::Open(bytes);
    if (!zip) return false;
    // The order matters: the namespace and the main part's links are needed to build the reader,
    // and the styles go in before the body. A false from the body's walk may come after paragraphs
    // have reached the sink, so the caller should not use what the sink holds then.
    const Relationships package = ReadRelationships(*zip, "");
    const std::string mainPart = MainPart(package);
    const XmlInput main(*zip, mainPart);
    const char* ns = MainNamespace(main);
    if (ns == nullptr) return false;
    const Relationships parts = ReadRelationships(*zip, mainPart);
    WordReader reader(ns, parts.byId, sink);
    const auto styles = parts.byType.find("styles");
    if (styles != parts.byType.end()) {
        // The result is not checked: without readable styles the text is still read, with whatever
        // entries came before the failure.
        WalkXml(
            XmlInput(*zip, styles->second),
            [&](const xmlNode* entry, int depth) { return depth == 0 ? XmlStep::kEnter : reader.StylesStep(entry); },
            [&](const xmlNode* entry) { reader.StyleEntry(entry); });
    }
    // In a package the styles and the properties are parts of their own, so nothing beside the
    // body is wanted from the main part.
    const auto noSection = [](const xmlNode*) { return WordSection::kOther; };
    if (!WalkWordFile(main, ns, "document", reader, noSection, [](const xmlNode*) {})) return false;
    const auto core = package.byType.find("core-properties");
    ReadCoreProperties(*zip, core != package.byType.end() ? core->second : "docProps/core.xml", sink.meta);
    const auto app = package.byType.find("extended-properties");
    ReadAppProperties(*zip, app != package.byType.end() ? app->second : "docProps/app.xml", sink.meta);
    return true;
}

bool ReadWordXml(std::string_view bytes, DocumentSink& sink) {
    // Here the styles come from the same walk as the body and count for it only where they stand
    // before it in the file. As in ReadDocx, the sink may already hold paragraphs when the result
    // is false.
    WordReader reader(kWord2003, {}, sink);
    bool stylesSeen = false;
    const auto sectionOf = [&](const xmlNode* element) {
        // Only the first styles element is read; a second one is skipped like an unknown child.
        if (!stylesSeen && IsElement(element, kWord2003, "styles")) {
            stylesSeen = true;
            return WordSection::kStyles;
        }
        return IsElement(element, kOffice2003, "DocumentProperties") ? WordSection::kProperties : WordSection::kOther;
    };
    Metadata& meta = sink.meta;
    const auto property = [&](const xmlNode* p) {
        if (IsElement(p, kOffice2003, "Title")) meta.title = TextContent(p);
        else if (IsElement(p, kOffice2003, "Subject")) meta.subject = TextContent(p);
        else if (IsElement(p, kOffice2003, "Author")) meta.author = TextContent(p);
        else if (IsElement(p, kOffice2003, "Keywords")) meta.keywords = SplitKeywords(TextContent(p));
        else if (IsElement(p, kOffice2003, "Description")) meta.comment = TextContent(p);
        else if (IsElement(p, kOffice2003, "LastAuthor")) meta.editor = TextContent(p);
        else if (IsElement(p, kOffice2003, "Company")) meta.company = TextContent(p);
        else if (IsElement(p, kOffice2003, "Created")) meta.created = ParseW3cDate(TextContent(p));
        else if (IsElement(p, kOffice2003, "LastSaved")) meta.modified = ParseW3cDate(TextContent(p));
    };
    return WalkWordFile(bytes, kWord2003, "wordDocument", reader, sectionOf, property);
}

std::string WriteDocx(const Document& document) {
    // Both lists are filled by the callbacks while WriteBody runs, so the relationships can be
    // written only after it. The pictures are pointers into `document`, which outlives them.
    std::vector<std::string> links;
    std::vector<const Picture*> pictures;
    XmlWriter body;
    body.Start("w:document");
    body.Attribute("xmlns:w", kWordMain);
    body.Attribute("xmlns:r", kRelationshipsAttr);
    body.Attribute("xmlns:wp", kWordDrawing);
    const auto openLink = [&](const std::string& link) {
        body.Start("w:hyperlink");
        // WriteBody calls this only for links that are not empty, so front() is valid. "#intro"
        // becomes the anchor "intro" and needs no relationship. Any other link goes whole into a
        // relationship, with a new one each time even if the address occurred before.
        if (link.front() == '#') {
            body.Attribute("w:anchor", link.substr(1));
        } else {
            links.push_back(link);
            // Counted after the push, so the ids start at 1. The loops below must build the same
            // ids from the index plus 1, for links and pictures alike, or the references lead
            // nowhere.
            body.Attribute("r:id", "rIdLink" + std::to_string(links.size()));
        }
    };
    const auto writePicture = [&](const Picture& picture) {
        pictures.push_back(&picture);
        WriteDrawing(body, picture, pictures.size(), "rIdPicture" + std::to_string(pictures.size()));
    };
    WriteBody(body, document, false, openLink, writePicture);
    // The section properties are the body's last child. The three calls after this close them, the
    // body and the document in turn.
    body.Start("w:sectPr");
    body.End();
    body.End();
    body.End();
    XmlWriter relationships;
    relationships.Start("Relationships");
    relationships.Attribute("xmlns", kPackageRels);
    for (size_t i = 0; i < links.size(); ++i) {
        relationships.Start("Relationship");
        relationships.Attribute("Id", "rIdLink" + std::to_string(i + 1));
        relationships.Attribute("Type", std::string(kRelType) + "hyperlink");
        relationships.Attribute("Target", links[i]);
        relationships.Attribute("TargetMode", "External");
        relationships.End();
    }
    // The name is relative to the word folder, as relationship targets are; the ZIP entry below
    // puts "word/" in front of it.
    const auto pictureName = [&](size_t i) { return "media/picture" + std::to_string(i + 1) + "." + pictures[i]->type; };
    for (size_t i = 0; i < pictures.size(); ++i) {
        relationships.Start("Relationship");
        relationships.Attribute("Id", "rIdPicture" + std::to_string(i + 1));
        relationships.Attribute("Type", std::string(kRelType) + "image");
        relationships.Attribute("Target", pictureName(i));
        relationships.End();
    }
    ZipWriter zip;
    zip.Add("[Content_Types].xml", ContentTypes());
    zip.Add("_rels/.rels", PackageRelationships());
    zip.Add("word/document.xml", body.Finish());
    zip.Add("word/_rels/document.xml.rels", relationships.Finish());
    zip.Add("docProps/core.xml", CoreProperties(document.meta));
    zip.Add("docProps/app.xml", AppProperties(document.meta));
    // Stored: the pictures' formats are compressed already.
    for (size_t i = 0; i < pictures.size(); ++i) zip.Add(("word/" + pictureName(i)).c_str(), pictures[i]->bytes, true);
    return zip.Finish();
}

std::string WriteWordXml(const Document& document) {
    XmlWriter xml;
    // This instruction is how Windows tells a Word document from other XML files, which share the
    // extension.
    xml.ProcessingInstruction("mso-application", "progid=\"Word.Document\"");
    xml.Start("w:wordDocument");
    xml.Attribute("xmlns:w", kWord2003);
    xml.Attribute("xmlns:o", kOffice2003);
    xml.Attribute("xmlns:v", kVml);
    const Metadata& meta = document.meta;
    xml.Start("o:DocumentProperties");
    const std::pair<const char*, std::string> texts[] = {
        {"o:Title", meta.title},         {"o:Subject", meta.subject},     {"o:Author", meta.author},
        {"o:Keywords", JoinKeywords(meta.keywords)}, {"o:Description", meta.comment}, {"o:LastAuthor", meta.editor}};
    for (const auto& [name, value] : texts) {
        if (!value.empty()) xml.Element(name, value);
    }
    if (meta.created) xml.Element("o:Created", W3cDate(*meta.created));
    if (meta.modified) xml.Element("o:LastSaved", W3cDate(*meta.modified));
    if (!meta.company.empty()) xml.Element("o:Company", meta.company);
    xml.End();
    // Counts the pictures as they are written; the number makes each one's name and shape id
    // unique.
    size_t pictures = 0;
    const auto openLink = [&](const std::string& link) {
        xml.Start("w:hlink");
        // "page.html#top" gives the address "page.html" and the bookmark "top". "#top" has its
        // hash at 0 and gives only the bookmark. Without a hash, substr up to npos takes the whole
        // link and no bookmark is written.
        const size_t hash = link.find('#');
        if (hash != 0) xml.Attribute("w:dest", link.substr(0, hash));
        if (hash != std::string::npos) xml.Attribute("w:bookmark", link.substr(hash + 1));
    };
    // The picture's bytes in the file, in base64, and a VML shape that
    // shows them at their size.
    const auto writePicture = [&](const Picture& picture) {
        // The data and the shape are tied together by this name alone, so w:name and src must be
        // given the same text.
        const std::string name = "wordml://picture" + std::to_string(++pictures) + "." + picture.type;
        xml.Start("w:pict");
        xml.Start("w:binData");
        xml.Attribute("w:name", name);
        xml.Base64(picture.bytes);
        xml.End();
        xml.Start("v:shape");
        xml.Attribute("id", "picture" + std::to_string(pictures));
        xml.Attribute("style", "width:" + Decimal(picture.width) + "pt;height:" + Decimal(picture.height) + "pt");
        xml.Start("v:imagedata");
        xml.Attribute("src", name);
        xml.End();
        xml.End();
        xml.End();
    };
    WriteBody(xml, document, true, openLink, writePicture);
    // Closes the body that WriteBody left open, and then the root.
    xml.End();
    xml.End();
    return xml.Finish();
}

}  // namespace platform::gnustep::gui::office
