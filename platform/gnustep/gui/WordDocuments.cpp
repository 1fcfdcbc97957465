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

#include "platform/gnustep/gui/OfficeModel.h"
#include "platform/gnustep/gui/WordFields.h"

namespace platform::gnustep::gui::office {

namespace {

constexpr const char* kWordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kWordStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr const char* kWord2003 = "http://schemas.microsoft.com/office/word/2003/wordml";
constexpr const char* kOffice2003 = "urn:schemas-microsoft-com:office:office";
constexpr const char* kRelationshipsAttr = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kCoreProps = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr const char* kAppProps = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char* kDcTerms = "http://purl.org/dc/terms/";
constexpr const char* kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kWordDrawing = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kDrawing = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kDrawingPicture = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr const char* kVml = "urn:schemas-microsoft-com:vml";
constexpr const char* kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";


std::optional<double> WordNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Twentieths of a point, within the plausible.
std::optional<double> Twips(const std::optional<std::string>& text) {
    const auto value = WordNumber(text);
    if (!value) return std::nullopt;
    return std::clamp(*value / 20, -kMaxPoints, kMaxPoints);
}

bool WordToggle(const xmlNode* node, const char* ns) {
    const auto value = Attribute(node, ns, "val");
    return !value || !(*value == "0" || *value == "false" || *value == "off" || *value == "none");
}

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

std::string JoinKeywords(const std::vector<std::string>& keywords) {
    std::string text;
    for (const std::string& keyword : keywords) text += (text.empty() ? "" : ", ") + keyword;
    return text;
}

class WordReader {
public:
    WordReader(const char* ns, std::map<std::string, std::string> links) : ns_(ns), links_(std::move(links)) {}

    // The styles element: docDefaults (the package) and w:style entries.
    void Styles(const xmlNode* styles) {
        if (styles == nullptr) return;
        for (xmlNode* child = styles->children; child != nullptr; child = child->next) {
            if (IsElement(child, ns_, "style")) {
                const auto id = Attribute(child, ns_, "styleId");
                if (id) styles_.emplace(*id, child);
                const auto type = Attribute(child, ns_, "type");
                const auto isDefault = Attribute(child, ns_, "default");
                if (type == "paragraph" && isDefault && (*isDefault == "1" || *isDefault == "on" || *isDefault == "true")) {
                    defaultParagraphStyle_ = child;
                }
            } else if (IsElement(child, ns_, "docDefaults")) {
                RunProperties(ChildElement(ChildElement(child, ns_, "rPrDefault"), ns_, "rPr"), defaultRun_);
                ParagraphProperties(ChildElement(ChildElement(child, ns_, "pPrDefault"), ns_, "pPr"), defaultParagraph_);
            }
        }
    }

    // Paragraphs wherever they stand below `node` (tables, sections,
    // content controls): the tree is at most libxml2's depth limit deep.
    void Blocks(const xmlNode* node, Document& document) {
        for (xmlNode* child = node != nullptr ? node->children : nullptr; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            if (IsElement(child, ns_, "p")) {
                ReadParagraph(child, document);
            } else if (!IsElement(child, ns_, "sectPr") && !IsElement(child, ns_, "del")) {
                Blocks(child, document);
            }
        }
    }

private:
    void ReadParagraph(const xmlNode* p, Document& document) {
        Paragraph& paragraph = document.paragraphs.emplace_back();
        paragraph.style = defaultParagraph_;
        RunStyle base = defaultRun_;
        const xmlNode* properties = ChildElement(p, ns_, "pPr");
        const auto styleId = Attribute(ChildElement(properties, ns_, "pStyle"), ns_, "val");
        const xmlNode* style = styleId ? Find(*styleId) : defaultParagraphStyle_;
        ApplyStyle(style, &paragraph.style, &base, 0);
        ParagraphProperties(properties, paragraph.style);
        Inline(p, base, "", paragraph);
    }

    const xmlNode* Find(const std::string& id) const {
        const auto found = styles_.find(id);
        return found != styles_.end() ? found->second : nullptr;
    }

    void ApplyStyle(const xmlNode* style, ParagraphStyle* paragraph, RunStyle* run, int depth) {
        if (style == nullptr || depth > kMaxStyleChain) return;
        const auto basedOn = Attribute(ChildElement(style, ns_, "basedOn"), ns_, "val");
        if (basedOn) ApplyStyle(Find(*basedOn), paragraph, run, depth + 1);
        if (paragraph != nullptr) ParagraphProperties(ChildElement(style, ns_, "pPr"), *paragraph);
        if (run != nullptr) RunProperties(ChildElement(style, ns_, "rPr"), *run);
    }

    void Inline(const xmlNode* node, const RunStyle& base, const std::string& link, Paragraph& paragraph) {
        for (xmlNode* child = node->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            if (IsElement(child, ns_, "r")) {
                ReadRun(child, base, link, paragraph);
            } else if (IsElement(child, ns_, "hyperlink")) {
                std::string target = link;
                const auto id = Attribute(child, kRelationshipsAttr, "id");
                const auto anchor = Attribute(child, ns_, "anchor");
                if (id && links_.count(*id) != 0) target = links_.at(*id);
                else if (anchor) target = "#" + *anchor;
                Inline(child, base, target, paragraph);
            } else if (IsElement(child, ns_, "hlink")) {
                std::string target = Attribute(child, ns_, "dest").value_or("");
                const auto bookmark = Attribute(child, ns_, "bookmark");
                if (bookmark) target += "#" + *bookmark;
                Inline(child, base, target.empty() ? link : target, paragraph);
            } else if (IsElement(child, ns_, "fldSimple")) {
                Inline(child, base, HyperlinkTarget(Attribute(child, ns_, "instr").value_or("")).value_or(link), paragraph);
            } else if (!IsElement(child, ns_, "pPr") && !IsElement(child, ns_, "del") &&
                       !IsElement(child, ns_, "moveFrom")) {
                Inline(child, base, link, paragraph);  // insertions, smart tags, content controls
            }
        }
    }

    // A field of runs: w:fldChar begin, its code in w:instrText, separate,
    // its result, end. The code is hidden and the result shown; a HYPERLINK
    // field's result carries its link. Fields nest, in codes and results,
    // and may run over paragraphs.
    struct Field {
        std::string code;
        bool showing = false;  // past its separator
        std::optional<std::string> link;
    };

    void FieldMark(const std::string& type) {
        if (type == "begin") {
            fields_.emplace_back();
        } else if (!fields_.empty() && type == "separate") {
            fields_.back().showing = true;
            fields_.back().link = HyperlinkTarget(fields_.back().code);
        } else if (!fields_.empty() && type == "end") {
            fields_.pop_back();
        }
    }

    void ReadRun(const xmlNode* r, const RunStyle& base, const std::string& link, Paragraph& paragraph) {
        RunStyle style = base;
        const xmlNode* properties = ChildElement(r, ns_, "rPr");
        const auto styleId = Attribute(ChildElement(properties, ns_, "rStyle"), ns_, "val");
        if (styleId) ApplyStyle(Find(*styleId), nullptr, &style, 0);
        RunProperties(properties, style);
        style.link = link;
        std::string text;
        // The text so far, unless a field's code holds it, with the link of
        // the innermost field that has one.
        const auto flush = [&] {
            const bool hidden = std::any_of(fields_.begin(), fields_.end(), [](const Field& f) { return !f.showing; });
            if (!hidden && !text.empty()) {
                RunStyle shown = style;
                for (auto field = fields_.rbegin(); field != fields_.rend(); ++field) {
                    if (field->link) {
                        shown.link = *field->link;
                        break;
                    }
                }
                AppendRun(paragraph, shown, std::move(text));
            }
            text.clear();
        };
        for (xmlNode* child = r->children; child != nullptr; child = child->next) {
            if (IsElement(child, ns_, "t")) text += TextContent(child);
            else if (IsElement(child, ns_, "tab")) text += '\t';
            else if (IsElement(child, ns_, "br") || IsElement(child, ns_, "cr")) text += "\xE2\x80\xA8";
            else if (IsElement(child, ns_, "noBreakHyphen")) text += "\xE2\x80\x91";
            else if (IsElement(child, ns_, "softHyphen")) text += "\xC2\xAD";
            else if (IsElement(child, ns_, "instrText")) {
                if (!fields_.empty() && !fields_.back().showing) fields_.back().code += TextContent(child);
            } else if (IsElement(child, ns_, "fldChar")) {
                flush();
                FieldMark(Attribute(child, ns_, "fldCharType").value_or(""));
            } else if (IsElement(child, ns_, "r")) {
                // Word 2003 XML writes a link's runs inside a run.
                flush();
                ReadRun(child, style, link, paragraph);
            }
        }
        flush();
    }

    void RunProperties(const xmlNode* properties, RunStyle& style) const {
        if (properties == nullptr) return;
        for (xmlNode* p = properties->children; p != nullptr; p = p->next) {
            if (p->type != XML_ELEMENT_NODE || p->ns == nullptr) continue;
            if (IsElement(p, ns_, "rFonts")) {
                // Word 2003 XML names two of them h-ansi and fareast.
                for (const char* which : {"ascii", "hAnsi", "h-ansi", "cs", "eastAsia", "fareast"}) {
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
                if (halfPoints && *halfPoints >= 1 && *halfPoints <= 3276) style.size = *halfPoints / 2;
            } else if (IsElement(p, ns_, "color")) {
                const auto value = Attribute(p, ns_, "val");
                if (value == "auto") style.color.reset();
                else if (value) style.color = ParseHexColor(*value);
            } else if (IsElement(p, ns_, "vertAlign")) {
                const auto value = Attribute(p, ns_, "val").value_or("");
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
            const double oldOffset = style.firstLine - style.head;
            const auto left = Twips(Attribute(ind, ns_, "left")).value_or(Twips(Attribute(ind, ns_, "start")).value_or(style.head));
            const auto right = Twips(Attribute(ind, ns_, "right")).value_or(Twips(Attribute(ind, ns_, "end")).value_or(style.tail));
            double offset = oldOffset;
            // Word 2003 XML names it first-line.
            if (const auto first = Twips(Attribute(ind, ns_, "firstLine")).value_or(
                    Twips(Attribute(ind, ns_, "first-line")).value_or(NAN));
                !std::isnan(first)) {
                offset = first;
            }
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
            if (line && rule == "auto" && *line > 0 && *line <= 240 * 100) {
                style.lineHeightMultiple = *line == 240 ? 0 : *line / 240;
            }
        }
        if (const xmlNode* tabs = ChildElement(properties, ns_, "tabs")) {
            style.tabs.clear();
            for (xmlNode* tab = tabs->children; tab != nullptr; tab = tab->next) {
                if (!IsElement(tab, ns_, "tab")) continue;
                const auto value = Attribute(tab, ns_, "val").value_or("left");
                const auto position = Twips(Attribute(tab, ns_, "pos"));
                if (!position || value == "clear" || value == "bar") continue;
                const unsigned type = value == "right" || value == "end" ? 1 : value == "center" ? 2 : value == "decimal" ? 3 : 0;
                style.tabs.push_back(TabStop{std::max(0.0, *position), type});
            }
        }
    }

    const char* ns_;
    std::vector<Field> fields_;
    std::map<std::string, std::string> links_;
    std::map<std::string, const xmlNode*> styles_;
    const xmlNode* defaultParagraphStyle_ = nullptr;
    RunStyle defaultRun_;
    ParagraphStyle defaultParagraph_;
};

// A package part's name from a relationship target, relative to the folder
// of the part whose relationships named it.
std::string PartName(const std::string& folder, const std::string& target) {
    if (!target.empty() && target.front() == '/') return target.substr(1);
    return folder + target;
}

// The relationships of a part: id → target, and type (its last word) →
// first target.
struct Relationships {
    std::map<std::string, std::string> byId;
    std::map<std::string, std::string> byType;
};

Relationships ReadRelationships(const ZipReader& zip, const std::string& part) {
    Relationships relationships;
    const size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    const auto bytes = zip.Read((folder + "_rels/" + name + ".rels").c_str());
    const XmlDocument doc = bytes ? ParseXml(*bytes) : nullptr;
    if (!doc) return relationships;
    for (xmlNode* r = xmlDocGetRootElement(doc.get())->children; r != nullptr; r = r->next) {
        if (!IsElement(r, kPackageRels, "Relationship")) continue;
        const auto id = Attribute(r, nullptr, "Id");
        const auto type = Attribute(r, nullptr, "Type");
        const auto target = Attribute(r, nullptr, "Target");
        if (!target) continue;
        const bool external = Attribute(r, nullptr, "TargetMode") == "External";
        if (id) relationships.byId[*id] = *target;
        if (type && !external) {
            const std::string word = type->substr(type->rfind('/') + 1);
            relationships.byType.emplace(word, PartName(folder, *target));
        }
    }
    return relationships;
}

// The package's main part: the target of its officeDocument relationship,
// word/document.xml when it names none.
std::string MainPart(const Relationships& package) {
    const auto main = package.byType.find("officeDocument");
    return main != package.byType.end() ? main->second : "word/document.xml";
}

void ReadCoreProperties(const ZipReader& zip, const std::string& part, Metadata& meta) {
    const auto bytes = zip.Read(part.c_str());
    const XmlDocument doc = bytes ? ParseXml(*bytes) : nullptr;
    if (!doc) return;
    for (xmlNode* p = xmlDocGetRootElement(doc.get())->children; p != nullptr; p = p->next) {
        if (IsElement(p, kDublinCore, "title")) meta.title = TextContent(p);
        else if (IsElement(p, kDublinCore, "creator")) meta.author = TextContent(p);
        else if (IsElement(p, kDublinCore, "subject")) meta.subject = TextContent(p);
        else if (IsElement(p, kDublinCore, "description")) meta.comment = TextContent(p);
        else if (IsElement(p, kCoreProps, "keywords")) meta.keywords = SplitKeywords(TextContent(p));
        else if (IsElement(p, kCoreProps, "lastModifiedBy")) meta.editor = TextContent(p);
        else if (IsElement(p, kDcTerms, "created")) meta.created = ParseW3cDate(TextContent(p));
        else if (IsElement(p, kDcTerms, "modified")) meta.modified = ParseW3cDate(TextContent(p));
    }
}

void ReadAppProperties(const ZipReader& zip, const std::string& part, Metadata& meta) {
    const auto bytes = zip.Read(part.c_str());
    const XmlDocument doc = bytes ? ParseXml(*bytes) : nullptr;
    if (!doc) return;
    const xmlNode* company = ChildElement(xmlDocGetRootElement(doc.get()), kAppProps, "Company");
    if (company != nullptr) meta.company = TextContent(company);
}

// --- Writing ---

constexpr const char* kParagraphBreak = "\xE2\x80\xA8";

std::string TwipsText(double points) { return Decimal(std::round(points * 20)); }

// `wordXml`: Word 2003 XML's hyphenated attribute names.
void WriteParagraphProperties(XmlWriter& xml, const ParagraphStyle& style, bool wordXml) {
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
            xml.Attribute("w:line", Decimal(std::round(style.lineHeightMultiple * 240)));
            xml.Attribute(wordXml ? "w:line-rule" : "w:lineRule", "auto");
        }
        xml.End();
    }
    if (style.head != 0 || style.tail != 0 || style.firstLine != 0) {
        xml.Start("w:ind");
        xml.Attribute("w:left", TwipsText(style.head));
        xml.Attribute("w:right", TwipsText(style.tail));
        const double offset = style.firstLine - style.head;
        if (offset >= 0) xml.Attribute(wordXml ? "w:first-line" : "w:firstLine", TwipsText(offset));
        else xml.Attribute("w:hanging", TwipsText(-offset));
        xml.End();
    }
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
    size_t at = 0;
    while (at < run.text.size()) {
        const size_t tab = run.text.find('\t', at);
        const size_t lineBreak = run.text.find(kParagraphBreak, at);
        const size_t end = std::min(tab, lineBreak);
        if (end > at) {
            xml.Start("w:t");
            xml.Attribute("xml:space", "preserve");
            xml.Text(run.text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            xml.End();
        }
        if (end == std::string::npos) break;
        xml.Start(end == tab ? "w:tab" : "w:br");
        xml.End();
        at = end + (end == tab ? 1 : std::strlen(kParagraphBreak));
    }
    xml.End();
}

// The body's paragraphs; `link` opens a link around a run (and returns the
// element it opened), so that each container writes links its own way.
template <class OpenLink, class WritePicture>
void WriteBody(XmlWriter& xml, const Document& document, bool wordXml, const OpenLink& openLink,
               const WritePicture& writePicture) {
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
    xml.Element("Application", "hostbind");
    if (!meta.company.empty()) xml.Element("Company", meta.company);
    return xml.Finish();
}

}  // namespace

bool LooksLikeDocx(const ZipReader& zip) {
    const std::string main = MainPart(ReadRelationships(zip, ""));
    if (!zip.Has("[Content_Types].xml") || !zip.Has(main.c_str())) return false;
    if (main == "word/document.xml") return true;
    // Elsewhere, its content type tells a word-processing document from a
    // workbook or a presentation, whose relationships name theirs alike.
    const auto types = zip.Read("[Content_Types].xml");
    const XmlDocument doc = types ? ParseXml(*types) : nullptr;
    if (!doc) return false;
    const std::string name = "/" + main;
    for (xmlNode* entry = xmlDocGetRootElement(doc.get())->children; entry != nullptr; entry = entry->next) {
        const auto part = Attribute(entry, nullptr, "PartName");
        // Part names compare without regard to case.
        if (!IsElement(entry, kContentTypes, "Override") || !part || strcasecmp(part->c_str(), name.c_str()) != 0) continue;
        const std::string type = Attribute(entry, nullptr, "ContentType").value_or("");
        return type.find("wordprocessingml") != std::string::npos || type.rfind("application/vnd.ms-word.", 0) == 0;
    }
    return false;
}

std::optional<Document> ReadDocx(std::string_view bytes) {
    const std::optional<ZipReader> zip = ZipReader::Open(bytes);
    if (!zip) return std::nullopt;
    const Relationships package = ReadRelationships(*zip, "");
    const std::string mainPart = MainPart(package);
    const auto mainBytes = zip->Read(mainPart.c_str());
    const XmlDocument doc = mainBytes ? ParseXml(*mainBytes) : nullptr;
    if (!doc) return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    const char* ns = IsElement(root, kWordMain, "document") ? kWordMain : IsElement(root, kWordStrict, "document") ? kWordStrict : nullptr;
    if (ns == nullptr) return std::nullopt;
    const Relationships parts = ReadRelationships(*zip, mainPart);
    WordReader reader(ns, parts.byId);
    const auto styles = parts.byType.find("styles");
    const auto styleBytes = styles != parts.byType.end() ? zip->Read(styles->second.c_str()) : std::nullopt;
    const XmlDocument styleDoc = styleBytes ? ParseXml(*styleBytes) : nullptr;
    if (styleDoc) reader.Styles(xmlDocGetRootElement(styleDoc.get()));
    Document document;
    reader.Blocks(ChildElement(root, ns, "body"), document);
    const auto core = package.byType.find("core-properties");
    ReadCoreProperties(*zip, core != package.byType.end() ? core->second : "docProps/core.xml", document.meta);
    const auto app = package.byType.find("extended-properties");
    ReadAppProperties(*zip, app != package.byType.end() ? app->second : "docProps/app.xml", document.meta);
    return document;
}

std::optional<Document> ReadWordXml(std::string_view bytes) {
    const XmlDocument doc = ParseXml(bytes);
    if (!doc) return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!IsElement(root, kWord2003, "wordDocument")) return std::nullopt;
    WordReader reader(kWord2003, {});
    reader.Styles(ChildElement(root, kWord2003, "styles"));
    Document document;
    reader.Blocks(ChildElement(root, kWord2003, "body"), document);
    Metadata& meta = document.meta;
    const xmlNode* properties = ChildElement(root, kOffice2003, "DocumentProperties");
    for (xmlNode* p = properties != nullptr ? properties->children : nullptr; p != nullptr; p = p->next) {
        if (IsElement(p, kOffice2003, "Title")) meta.title = TextContent(p);
        else if (IsElement(p, kOffice2003, "Subject")) meta.subject = TextContent(p);
        else if (IsElement(p, kOffice2003, "Author")) meta.author = TextContent(p);
        else if (IsElement(p, kOffice2003, "Keywords")) meta.keywords = SplitKeywords(TextContent(p));
        else if (IsElement(p, kOffice2003, "Description")) meta.comment = TextContent(p);
        else if (IsElement(p, kOffice2003, "LastAuthor")) meta.editor = TextContent(p);
        else if (IsElement(p, kOffice2003, "Company")) meta.company = TextContent(p);
        else if (IsElement(p, kOffice2003, "Created")) meta.created = ParseW3cDate(TextContent(p));
        else if (IsElement(p, kOffice2003, "LastSaved")) meta.modified = ParseW3cDate(TextContent(p));
    }
    return document;
}

std::string WriteDocx(const Document& document) {
    std::vector<std::string> links;
    std::vector<const Picture*> pictures;
    XmlWriter body;
    body.Start("w:document");
    body.Attribute("xmlns:w", kWordMain);
    body.Attribute("xmlns:r", kRelationshipsAttr);
    body.Attribute("xmlns:wp", kWordDrawing);
    const auto openLink = [&](const std::string& link) {
        body.Start("w:hyperlink");
        if (link.front() == '#') {
            body.Attribute("w:anchor", link.substr(1));
        } else {
            links.push_back(link);
            body.Attribute("r:id", "rIdLink" + std::to_string(links.size()));
        }
    };
    const auto writePicture = [&](const Picture& picture) {
        pictures.push_back(&picture);
        WriteDrawing(body, picture, pictures.size(), "rIdPicture" + std::to_string(pictures.size()));
    };
    WriteBody(body, document, false, openLink, writePicture);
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
    size_t pictures = 0;
    const auto openLink = [&](const std::string& link) {
        xml.Start("w:hlink");
        const size_t hash = link.find('#');
        if (hash != 0) xml.Attribute("w:dest", link.substr(0, hash));
        if (hash != std::string::npos) xml.Attribute("w:bookmark", link.substr(hash + 1));
    };
    // The picture's bytes in the file, in base64, and a VML shape that
    // shows them at their size.
    const auto writePicture = [&](const Picture& picture) {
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
    xml.End();
    xml.End();
    return xml.Finish();
}

}  // namespace platform::gnustep::gui::office
