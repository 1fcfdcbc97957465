#include "platform/gnustep/gui/HtmlDocuments.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/gui/AttributedText.h"
#include "platform/gnustep/gui/CodePages.h"
#include "platform/gnustep/gui/FontFamilies.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

extern "C" {
extern id NSFontAttributeName;
extern id NSForegroundColorAttributeName;
extern id NSUnderlineStyleAttributeName;
extern id NSStrikethroughStyleAttributeName;
extern id NSLinkAttributeName;
extern id NSParagraphStyleAttributeName;
extern id NSTitleDocumentAttribute;
extern id NSTextEncodingNameDocumentAttribute;
extern id NSDocumentTypeDocumentAttribute;
extern id NSHTMLTextDocumentType;
extern id NSCalibratedRGBColorSpace;
}

namespace platform::gnustep::gui {

namespace {

using objc::AsId;
using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

using Range = TextRange;

struct DocFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
struct XmlFree {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;

constexpr unsigned kItalic = 1;
constexpr unsigned kBold = 2;
// Deeper nesting than any real page. libxml2's tree builder halts the
// whole parse past 256 levels (everything is lost, text before the deep part
// included), so elements below this depth are left out of the tree and
// their text joins the deepest element kept: it reads, flat.
constexpr int kMaxDepth = 250;

struct Style {
    std::string family;
    double size = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hasColor = false;
    double red = 0, green = 0, blue = 0;
    std::string link;
    int alignment = -1;
    bool preserveSpace = false;
    // A block that breaks the page before it (not inherited): a form feed
    // at its start.
    bool breakBefore = false;
};

// Autoreleased, every character kept.
id String(const std::string& utf8) { return Msg<id>(objc::MakeString(utf8).Detach(), Sel<"autorelease">()); }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n\"'");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r\n\"'");
    return text.substr(first, last - first + 1);
}

std::string Attribute(xmlNode* node, const char* name) {
    const XmlText value(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
    return value ? reinterpret_cast<const char*>(value.get()) : "";
}

bool ParseColor(std::string text, Style& style) {
    static const struct {
        const char* name;
        const char* hex;
    } kNames[] = {{"black", "#000000"}, {"white", "#ffffff"}, {"red", "#ff0000"},    {"green", "#008000"},
                  {"blue", "#0000ff"},  {"yellow", "#ffff00"}, {"gray", "#808080"},  {"grey", "#808080"},
                  {"purple", "#800080"}, {"orange", "#ffa500"}, {"navy", "#000080"}, {"maroon", "#800000"}};
    text = Lower(Trim(text));
    for (const auto& named : kNames) {
        if (text == named.name) text = named.hex;
    }
    unsigned r = 0, g = 0, b = 0;
    if (text.size() == 7 && text[0] == '#' && std::sscanf(text.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3) {
    } else if (text.size() == 4 && text[0] == '#' && std::sscanf(text.c_str() + 1, "%1x%1x%1x", &r, &g, &b) == 3) {
        r *= 17, g *= 17, b *= 17;
    } else if (std::sscanf(text.c_str(), "rgb(%u,%u,%u)", &r, &g, &b) != 3) {
        return false;
    }
    style.hasColor = true;
    style.red = std::min(r, 255u) / 255.0;
    style.green = std::min(g, 255u) / 255.0;
    style.blue = std::min(b, 255u) / 255.0;
    return true;
}

int ParseAlignment(const std::string& text) {
    const std::string value = Lower(Trim(text));
    if (value == "left") return 0;
    if (value == "right") return 1;
    if (value == "center") return 2;
    if (value == "justify") return 3;
    return -1;
}

void ParseSize(const std::string& text, Style& style) {
    const std::string value = Lower(Trim(text));
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || !(number > 0) || number > 1000) return;
    const std::string unit = Trim(end);
    if (unit == "pt" || unit.empty()) style.size = number;
    else if (unit == "px") style.size = number * 0.75;
    else if (unit == "em") style.size *= number;
}

// The declarations of a `style` attribute that the subset knows.
void ApplyStyleAttribute(const std::string& css, Style& style) {
    size_t at = 0;
    while (at < css.size()) {
        size_t end = css.find(';', at);
        if (end == std::string::npos) end = css.size();
        const std::string declaration = css.substr(at, end - at);
        at = end + 1;
        const size_t colon = declaration.find(':');
        if (colon == std::string::npos) continue;
        const std::string property = Lower(Trim(declaration.substr(0, colon)));
        const std::string value = Trim(declaration.substr(colon + 1));
        const std::string lower = Lower(value);
        if (property == "color") ParseColor(value, style);
        else if (property == "font-family") style.family = Trim(value.substr(0, value.find(',')));
        else if (property == "font-size") ParseSize(value, style);
        else if (property == "font-weight") style.bold = lower == "bold" || lower == "bolder" || std::atoi(lower.c_str()) >= 600;
        else if (property == "font-style") style.italic = lower == "italic" || lower == "oblique";
        else if (property == "text-decoration") {
            style.underline = lower.find("underline") != std::string::npos;
            style.strike = lower.find("line-through") != std::string::npos;
        } else if (property == "text-align") style.alignment = ParseAlignment(value);
        else if (property == "white-space") style.preserveSpace = lower.rfind("pre", 0) == 0;
        else if (property == "page-break-before") style.breakBefore = lower == "always" || lower == "page";
        else if (property == "break-before") style.breakBefore = lower == "page";
    }
}

bool IsBlockTag(const std::string& tag) {
    // A table's cells too: each is a line of its own, as in the office
    // formats' tables (and an office suite's text of an HTML table).
    static const char* const kBlocks[] = {"p",      "div",    "h1",      "h2",      "h3",     "h4",     "h5",
                                          "h6",     "li",     "ul",      "ol",      "dl",     "dt",     "dd",
                                          "pre",    "tr",     "td",      "th",      "caption", "table",  "blockquote",
                                          "address", "center", "section", "article", "header", "footer", "body"};
    for (const char* block : kBlocks) {
        if (tag == block) return true;
    }
    return false;
}

class Reader {
public:
    Reader(id base) : base_(base) {
        const id font = Msg<id, double>(AsId(CachedClass<"NSFont">()), Sel<"userFontOfSize:">(), 12.0);
        if (font != nullptr) defaultFamily_ = objc::StringToUTF8(Msg<id>(font, Sel<"familyName">()));
    }

    // Recursive: the tree is at most kMaxDepth deep.
    void Walk(xmlNode* node, const Style& inherited) {
        for (xmlNode* child = node; child != nullptr; child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                Append(reinterpret_cast<const char*>(child->content), inherited);
                continue;
            }
            if (child->type != XML_ELEMENT_NODE) continue;
            const std::string tag = Lower(reinterpret_cast<const char*>(child->name));
            if (tag == "script" || tag == "style" || tag == "noscript" || tag == "img" || tag == "object") continue;
            if (tag == "head") {
                ReadHead(child->children);
                continue;
            }
            if (tag == "title") continue;
            if (tag == "br") {
                Append("\n", Style{inherited}, true);
                continue;
            }
            Style style = inherited;
            style.breakBefore = false;
            Apply(child, tag, style);
            const bool block = IsBlockTag(tag);
            NSUInteger start = Length();
            if (block) EndLine(inherited);
            if (block && style.breakBefore) {
                // A page break, as word processors write a form feed: the
                // block's own text starts after it.
                Append("\f", style, true);
                start = Length();
            }
            Walk(child->children, style);
            if (block) {
                // An empty paragraph or cell is an empty line.
                if (Length() == start && (tag == "p" || tag == "td" || tag == "th")) Append("\n", style, true);
                else EndLine(style);
            }
        }
    }

    id Finish(id* documentAttributes) {
        text_.DropLast('\n');
        const id text = text_.Make();
        if (documentAttributes != nullptr) {
            const id attributes = Msg<id>(AsId(CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
            Msg<void, id, id>(attributes, Sel<"setObject:forKey:">(), NSHTMLTextDocumentType,
                              NSDocumentTypeDocumentAttribute);
            if (!title_.empty()) {
                Msg<void, id, id>(attributes, Sel<"setObject:forKey:">(), String(title_), NSTitleDocumentAttribute);
            }
            if (!charset_.empty()) {
                Msg<void, id, id>(attributes, Sel<"setObject:forKey:">(), String(charset_),
                                  NSTextEncodingNameDocumentAttribute);
            }
            *documentAttributes = attributes;
        }
        return text;
    }

    void SetCharset(std::string charset) { charset_ = std::move(charset); }

private:
    void ReadHead(xmlNode* node) {
        for (; node != nullptr; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            const std::string tag = Lower(reinterpret_cast<const char*>(node->name));
            if (tag == "title") {
                const XmlText content(xmlNodeGetContent(node));
                // HTML's white space around it is no part of it (quotes
                // are: Trim took them off a quoted title).
                const std::string title = content ? reinterpret_cast<const char*>(content.get()) : "";
                const size_t first = title.find_first_not_of(" \t\n\f\r");
                if (first != std::string::npos) title_ = title.substr(first, title.find_last_not_of(" \t\n\f\r") - first + 1);
            }
        }
    }

    void Apply(xmlNode* node, const std::string& tag, Style& style) {
        if (tag == "b" || tag == "strong" || tag == "th" || (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6')) {
            style.bold = true;
        }
        if (tag == "i" || tag == "em" || tag == "cite" || tag == "var") style.italic = true;
        if (tag == "u" || tag == "ins") style.underline = true;
        if (tag == "s" || tag == "strike" || tag == "del") style.strike = true;
        if (tag == "pre") style.preserveSpace = true;
        if (tag == "center") style.alignment = 2;
        if (tag == "a") {
            const std::string href = Attribute(node, "href");
            if (!href.empty()) style.link = Resolve(href);
        }
        if (tag == "font") {
            const std::string face = Attribute(node, "face");
            if (!face.empty()) style.family = Trim(face.substr(0, face.find(',')));
            const std::string color = Attribute(node, "color");
            if (!color.empty()) ParseColor(color, style);
            static const double kSizes[] = {7.5, 10, 12, 13.5, 18, 24, 36};
            const int size = std::atoi(Attribute(node, "size").c_str());
            if (size >= 1 && size <= 7) style.size = kSizes[size - 1];
        }
        const std::string align = Attribute(node, "align");
        if (!align.empty()) style.alignment = ParseAlignment(align);
        const std::string css = Attribute(node, "style");
        if (!css.empty()) ApplyStyleAttribute(css, style);
    }

    std::string Resolve(const std::string& href) {
        if (base_ == nullptr) return href;
        const std::string base = objc::StringToUTF8(Msg<id>(base_, Sel<"absoluteString">()));
        const XmlText resolved(
            xmlBuildURI(reinterpret_cast<const xmlChar*>(href.c_str()), reinterpret_cast<const xmlChar*>(base.c_str())));
        return resolved ? reinterpret_cast<const char*>(resolved.get()) : href;
    }

    NSUInteger Length() const { return text_.Length(); }

    // The last character when it is ASCII (the white-space rule asks for no
    // other); 0 for none.
    char LastUnit() const { return text_.LastByte(); }

    void EndLine(const Style& style) {
        if (Length() > 0 && LastUnit() != '\n') Append("\n", style, true);
    }

    // The text with the subset's white-space rule: runs of blanks are one
    // space, none at a line's start.
    void Append(const char* raw, const Style& style, bool verbatim = false) {
        std::string text;
        if (verbatim || style.preserveSpace) {
            text = raw;
        } else {
            bool atLineStart = Length() == 0 || LastUnit() == '\n';
            bool lastWasSpace = atLineStart || (Length() > 0 && LastUnit() == ' ');
            for (const char* p = raw; *p != '\0'; ++p) {
                const bool space = *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f';
                if (space) {
                    if (!lastWasSpace) text.push_back(' ');
                    lastWasSpace = true;
                } else {
                    text.push_back(*p);
                    lastWasSpace = false;
                }
            }
        }
        if (!text.empty()) text_.Append(text, AttributesOf(style));
    }

    // The attributes of a style, made once per document: a page repeats a
    // few styles over thousands of text runs, and each making looks a font up.
    id AttributesOf(const Style& style) {
        char numbers[160];
        std::snprintf(numbers, sizeof numbers, "%g|%d%d%d%d|%d%.17g,%.17g,%.17g|%d", style.size, style.bold,
                      style.italic, style.underline, style.strike, style.hasColor, style.red, style.green, style.blue,
                      style.alignment);
        std::string key = style.family + '\x1f' + style.link + '\x1f' + numbers;
        const auto found = attributes_.find(key);
        if (found != attributes_.end()) return found->second.Get();
        const id made = Msg<id>(Attributes(style), Sel<"copy">());
        return attributes_.emplace(std::move(key), objc::StrongId::Adopt(made)).first->second.Get();
    }

    id Attributes(const Style& style) {
        const id attributes = Msg<id>(AsId(CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
        const id manager = Msg<id>(AsId(CachedClass<"NSFontManager">()), Sel<"sharedFontManager">());
        const unsigned traits = (style.bold ? kBold : 0u) | (style.italic ? kItalic : 0u);
        const std::string family = style.family.empty() ? defaultFamily_ : style.family;
        id font = Msg<id, id, unsigned, int, float>(manager, Sel<"fontWithFamily:traits:weight:size:">(),
                                                    String(family), traits, 5, static_cast<float>(style.size));
        if (font == nullptr && !style.family.empty()) {
            font = Msg<id, id, unsigned, int, float>(manager, Sel<"fontWithFamily:traits:weight:size:">(),
                                                     String(MatchFontFamily(style.family)), traits, 5,
                                                     static_cast<float>(style.size));
        }
        if (font != nullptr) Msg<void, id, id>(attributes, Sel<"setObject:forKey:">(), font, NSFontAttributeName);
        if (style.hasColor) {
            const id color = Msg<id, double, double, double, double>(AsId(CachedClass<"NSColor">()),
                                                                     Sel<"colorWithCalibratedRed:green:blue:alpha:">(),
                                                                     style.red, style.green, style.blue, 1.0);
            Msg<void, id, id>(attributes, Sel<"setObject:forKey:">(), color, NSForegroundColorAttributeName);
        }
        const id one = Msg<id, NSInteger>(AsId(CachedClass<"NSNumber">()), Sel<"numberWithInteger:">(), 1);
        if (style.underline) Msg<void, id, id>(attributes, Sel<"setObject:forKey:">(), one, NSUnderlineStyleAttributeName);
        if (style.strike) Msg<void, id, id>(attributes, Sel<"setObject:forKey:">(), one, NSStrikethroughStyleAttributeName);
        if (!style.link.empty()) {
            Msg<void, id, id>(attributes, Sel<"setObject:forKey:">(), LinkValue(style.link), NSLinkAttributeName);
        }
        if (style.alignment >= 0) {
            const id paragraph = Msg<id>(Msg<id>(AsId(CachedClass<"NSMutableParagraphStyle">()), Sel<"alloc">()),
                                         Sel<"init">());
            Msg<void, NSInteger>(paragraph, Sel<"setAlignment:">(), style.alignment);
            Msg<void, id, id>(attributes, Sel<"setObject:forKey:">(), paragraph, NSParagraphStyleAttributeName);
            Msg<void>(paragraph, Sel<"release">());
        }
        return attributes;
    }

    id base_;
    AttributedText text_;  // its attributes held by attributes_
    std::string defaultFamily_ = "DejaVu Sans";
    std::string title_;
    std::string charset_;
    std::map<std::string, objc::StrongId> attributes_;
};

// --- Writing ---

xmlNode* Child(xmlNode* parent, const char* tag) {
    return xmlNewChild(parent, nullptr, reinterpret_cast<const xmlChar*>(tag), nullptr);
}

void Set(xmlNode* node, const char* name, const std::string& value) {
    xmlSetProp(node, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(value.c_str()));
}

std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string RunStyle(id attributes) {
    std::string css;
    const id font = Msg<id, id>(attributes, Sel<"objectForKey:">(), NSFontAttributeName);
    if (font != nullptr) {
        css += "font-family: '" + objc::StringToUTF8(Msg<id>(font, Sel<"familyName">())) + "'; ";
        css += "font-size: " + Number(Msg<double>(font, Sel<"pointSize">())) + "pt; ";
        const id manager = Msg<id>(AsId(CachedClass<"NSFontManager">()), Sel<"sharedFontManager">());
        const auto traits = Msg<unsigned, id>(manager, Sel<"traitsOfFont:">(), font);
        if ((traits & kBold) != 0) css += "font-weight: bold; ";
        if ((traits & kItalic) != 0) css += "font-style: italic; ";
    }
    const id color = Msg<id, id>(attributes, Sel<"objectForKey:">(), NSForegroundColorAttributeName);
    const id rgb = color != nullptr ? Msg<id, id>(color, Sel<"colorUsingColorSpaceName:">(), NSCalibratedRGBColorSpace)
                                    : nullptr;
    if (rgb != nullptr) {
        double r = 0, g = 0, b = 0, a = 0;
        Msg<void, double*, double*, double*, double*>(rgb, Sel<"getRed:green:blue:alpha:">(), &r, &g, &b, &a);
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<unsigned>(std::lround(r * 255)),
                      static_cast<unsigned>(std::lround(g * 255)), static_cast<unsigned>(std::lround(b * 255)));
        css += std::string("color: ") + hex + "; ";
    }
    std::string decoration;
    const id underline = Msg<id, id>(attributes, Sel<"objectForKey:">(), NSUnderlineStyleAttributeName);
    if (underline != nullptr && Msg<NSInteger>(underline, Sel<"integerValue">()) != 0) decoration += " underline";
    const id strike = Msg<id, id>(attributes, Sel<"objectForKey:">(), NSStrikethroughStyleAttributeName);
    if (strike != nullptr && Msg<NSInteger>(strike, Sel<"integerValue">()) != 0) decoration += " line-through";
    if (!decoration.empty()) css += "text-decoration:" + decoration + "; ";
    if (!css.empty()) css.pop_back();
    return css;
}

std::string LinkOf(id attributes) {
    return LinkTargetOf(Msg<id, id>(attributes, Sel<"objectForKey:">(), NSLinkAttributeName));
}

const char* AlignmentOf(id attributes) {
    const id paragraph = Msg<id, id>(attributes, Sel<"objectForKey:">(), NSParagraphStyleAttributeName);
    if (paragraph == nullptr) return nullptr;
    switch (Msg<NSInteger>(paragraph, Sel<"alignment">())) {
        case 0: return "left";
        case 1: return "right";
        case 2: return "center";
        case 3: return "justify";
        default: return nullptr;
    }
}

// The element events of the HTML parser, with the elements past kMaxDepth
// left out of the tree (the parser pairs every start with an end).
struct ParseDepth {
    int depth = 0;
};

void StartElement(void* context, const xmlChar* name, const xmlChar** attributes) {
    auto* depth = static_cast<ParseDepth*>(static_cast<htmlParserCtxtPtr>(context)->_private);
    if (depth->depth++ < kMaxDepth) xmlSAX2StartElement(context, name, attributes);
}

void EndElement(void* context, const xmlChar* name) {
    auto* depth = static_cast<ParseDepth*>(static_cast<htmlParserCtxtPtr>(context)->_private);
    if (depth->depth > 0 && --depth->depth < kMaxDepth) xmlSAX2EndElement(context, name);
}

struct ParserFree {
    void operator()(htmlParserCtxtPtr context) const noexcept { htmlFreeParserCtxt(context); }
};

// The character set a page names before its text, as browsers look for it
// (the first 1,024 bytes, comments left out): an XML declaration's
// encoding, a meta's `charset`, or the `charset=` in the `content` of a
// meta whose `http-equiv` is Content-Type; empty for none.
std::string DeclaredCharset(std::string_view bytes) {
    const std::string head = Lower(std::string(bytes.substr(0, 1024)));
    const auto valueAt = [&](size_t at) {
        // An attribute's value at `at`: quoted, or up to a blank or the tag's end.
        at = head.find_first_not_of(" \t\r\n\f", at);
        if (at == std::string::npos) return std::string();
        if (head[at] == '"' || head[at] == '\'') {
            const size_t end = head.find(head[at], at + 1);
            return head.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        }
        return head.substr(at, head.find_first_of(" \t\r\n\f>", at) - at);
    };
    const auto charsetIn = [](const std::string& content) {
        const size_t at = content.find("charset=");
        if (at == std::string::npos) return std::string();
        return Trim(content.substr(at + 8, content.find_first_of(";, ", at + 8) - at - 8));
    };
    if (head.rfind("<?xml", 0) == 0) {
        const size_t end = head.find("?>");
        const size_t at = head.find("encoding", 0);
        if (at != std::string::npos && at < end) {
            const size_t equals = head.find('=', at);
            if (equals != std::string::npos && equals < end) return Trim(valueAt(equals + 1));
        }
    }
    for (size_t at = 0; at < head.size();) {
        if (head.compare(at, 4, "<!--") == 0) {
            const size_t end = head.find("-->", at + 4);
            if (end == std::string::npos) break;
            at = end + 3;
            continue;
        }
        if (head.compare(at, 5, "<meta") != 0 || at + 5 >= head.size() ||
            std::string_view(" \t\r\n\f/").find(head[at + 5]) == std::string_view::npos) {
            ++at;
            continue;
        }
        // The meta's attributes, up to its end.
        const size_t end = std::min(head.find('>', at), head.size());
        std::string charset, httpEquiv, content;
        for (size_t name = at + 5; name < end;) {
            name = head.find_first_not_of(" \t\r\n\f/", name);
            if (name == std::string::npos || name >= end) break;
            const size_t nameEnd = std::min(head.find_first_of(" \t\r\n\f/=>", name), end);
            const std::string attribute = head.substr(name, nameEnd - name);
            size_t next = head.find_first_not_of(" \t\r\n\f", nameEnd);
            std::string value;
            if (next != std::string::npos && next < end && head[next] == '=') {
                value = valueAt(next + 1);
                const size_t valueStart = head.find_first_not_of(" \t\r\n\f", next + 1);
                next = valueStart == std::string::npos ? end
                       : (head[valueStart] == '"' || head[valueStart] == '\'') ? head.find(head[valueStart], valueStart + 1)
                                                                                : head.find_first_of(" \t\r\n\f>", valueStart);
                if (next == std::string::npos) next = end;
                else if (head[next] == '"' || head[next] == '\'') ++next;
            }
            if (attribute == "charset" && charset.empty()) charset = Trim(value);
            if (attribute == "http-equiv") httpEquiv = Trim(value);
            if (attribute == "content") content = value;
            name = std::max(next, nameEnd + 1);
        }
        if (!charset.empty()) return charset;
        if (httpEquiv == "content-type" && !charsetIn(content).empty()) return charsetIn(content);
        at = end;
    }
    return {};
}

// The names of UTF-16 that pages declare over bytes that are not: a page
// names its character set in ASCII, so its bytes cannot be UTF-16 (browsers
// read such a page as UTF-8).
bool NamesUtf16(const std::string& charset) {
    static const char* const kNames[] = {"utf-16", "utf-16le", "utf-16be", "unicode", "unicodefffe", "unicodefeff",
                                         "ucs-2", "iso-10646-ucs-2", "csunicode", "utf16", "ucs2"};
    for (const char* name : kNames) {
        if (charset == name) return true;
    }
    return false;
}

// Whether a page without a byte-order mark is UTF-16 all the same, as XML
// tells it (and libxml2 took it): its first two characters ASCII, each with
// a NUL byte, after it (-1, little-endian) or before it (1); else 0.
int Utf16WithoutMark(std::string_view bytes) {
    if (bytes.size() < 4) return 0;
    const auto ascii = [&](size_t at) { return bytes[at] > 0 && static_cast<unsigned char>(bytes[at]) < 0x80; };
    if (ascii(0) && bytes[1] == '\0' && ascii(2) && bytes[3] == '\0') return -1;
    if (bytes[0] == '\0' && ascii(1) && bytes[2] == '\0' && ascii(3)) return 1;
    return 0;
}

// Whether a character set of that name reads ASCII's bytes as ASCII: a name
// found among ASCII bytes names no other (EBCDIC's, UTF-32's, UTF-7's),
// and one no converter has names none.
bool ReadsAscii(const std::string& charset) {
    std::optional<ByteDecoder> decoder = ByteDecoder::ForName(charset);
    if (!decoder) return false;
    std::string ascii;
    for (char c = ' '; c < 0x7F; ++c) ascii += c;
    std::u16string read;
    decoder->Feed(ascii, read);
    decoder->Finish(read);
    return read == std::u16string(ascii.begin(), ascii.end());
}

// The page as UTF-8, for libxml2, which reads neither as browsers do: it
// ends the read at a NUL byte (the rest of the page, or all of it, lost),
// and reads a meta that names UTF-16 as UTF-16 whatever the bytes. By a
// byte-order mark (or UTF-16's NUL bytes), else by the character set the
// page names (UTF-16's names as UTF-8), else UTF-8 when the bytes are UTF-8
// and Windows-1252 when not;
// NUL characters left out (browsers leave them out of text). `charset`
// receives the name it was read by, empty when the page names none.
std::string PageAsUtf8(std::string_view bytes, std::string& charset) {
    std::optional<ByteDecoder> decoder;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        charset = "UTF-8";
    } else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        charset = bytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
        bytes.remove_prefix(2);
    } else if (const int order = Utf16WithoutMark(bytes)) {
        charset = order < 0 ? "UTF-16LE" : "UTF-16BE";
    } else {
        charset = DeclaredCharset(bytes);
        if (NamesUtf16(charset)) charset = "UTF-8";
        if (!charset.empty() && !ReadsAscii(charset)) charset.clear();
    }
    decoder = ByteDecoder::ForName(!charset.empty() ? charset : IsUtf8(bytes) ? "UTF-8" : "windows-1252");
    std::u16string text;
    decoder->Feed(bytes, text);
    decoder->Finish(text);
    text.erase(std::remove(text.begin(), text.end(), u'\0'), text.end());
    return Utf8(text);
}

std::unique_ptr<xmlDoc, DocFree> ParseHtml(std::string_view page) {
    const std::unique_ptr<htmlParserCtxt, ParserFree> context(
        htmlCreateMemoryParserCtxt(page.data(), static_cast<int>(std::min<size_t>(page.size(), INT32_MAX))));
    if (!context || context->sax == nullptr) return nullptr;
    ParseDepth depth;
    context->_private = &depth;
    context->sax->startElement = &StartElement;
    context->sax->endElement = &EndElement;
    // The page is UTF-8 by now, whatever it declares (libxml2 took text
    // past ASCII for Latin-1 unless told).
    xmlSwitchEncoding(context.get(), XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(context.get(), HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                          HTML_PARSE_RECOVER | HTML_PARSE_IGNORE_ENC);
    htmlParseDocument(context.get());
    std::unique_ptr<xmlDoc, DocFree> doc(context->myDoc);
    context->myDoc = nullptr;
    return doc;
}

}  // namespace

bool LooksLikeHtml(std::string_view bytes) {
    // The head as ASCII: UTF-16 (by its mark) one byte of each unit, UTF-8
    // past its mark.
    std::string head;
    const bool utf16 = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
    if (utf16) {
        const size_t low = bytes[0] == '\xFF' ? 0 : 1;
        for (size_t i = 2; i + 1 < bytes.size() && head.size() < 1024; i += 2) head += bytes[i + low];
    } else {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        head = std::string(bytes.substr(0, 1024));
    }
    head = Lower(std::move(head));
    // Past white space, an XML declaration and comments, the first tag.
    size_t at = 0;
    while (true) {
        at = head.find_first_not_of(" \t\r\n\f", at);
        if (at == std::string::npos) return false;
        const char* end = head.compare(at, 5, "<?xml") == 0 ? "?>" : head.compare(at, 4, "<!--") == 0 ? "-->" : nullptr;
        if (end == nullptr) break;
        at = head.find(end, at);
        if (at == std::string::npos) return false;
        at += std::strlen(end);
    }
    for (const char* start : {"<!doctype html", "<html", "<head", "<body"}) {
        const size_t length = std::strlen(start);
        if (head.compare(at, length, start) != 0) continue;
        const char next = at + length < head.size() ? head[at + length] : '\0';
        if (next == '>' || next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '/') return true;
    }
    return false;
}

id ReadHtml(std::string_view bytes, id baseURL, id* documentAttributes) {
    std::string charset;
    const std::string page = PageAsUtf8(bytes, charset);
    const std::unique_ptr<xmlDoc, DocFree> doc = ParseHtml(page);
    Reader reader(baseURL);
    reader.SetCharset(charset);
    if (doc) reader.Walk(xmlDocGetRootElement(doc.get()), Style{});
    return reader.Finish(documentAttributes);
}

id WriteHtml(id attributedString, NSUInteger location, NSUInteger length) {
    const std::unique_ptr<xmlDoc, DocFree> doc(htmlNewDoc(nullptr, nullptr));
    xmlNode* html = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("html"));
    xmlDocSetRootElement(doc.get(), html);
    xmlNode* meta = Child(Child(html, "head"), "meta");
    Set(meta, "charset", "UTF-8");
    xmlNode* body = Child(html, "body");
    std::u16string units(length, u'\0');
    if (length > 0) {
        Msg<void, char16_t*, Range>(Msg<id>(attributedString, Sel<"string">()), Sel<"getCharacters:range:">(),
                                    units.data(), Range{location, length});
    }
    // A paragraph of NSString's a `p` (each of its separators ends one), and
    // a form feed a page break before a `p`, as word processors write it
    // (HTML has no other): at a paragraph's start it is that paragraph's, and
    // inside one it ends a `p` there.
    size_t start = 0;
    bool breakBefore = false;
    while (true) {
        size_t end = start;
        while (end < units.size() && ParagraphSeparatorLength(units, end) == 0) {
            if (units[end] == u'\f') {
                // A paragraph's first page break (what stands before it is
                // left out) is the paragraph's; another ends it.
                if (breakBefore || !std::all_of(units.begin() + static_cast<std::ptrdiff_t>(start),
                                                units.begin() + static_cast<std::ptrdiff_t>(end), &XmlLeavesOut)) {
                    break;
                }
                breakBefore = true;
                start = end + 1;
            }
            ++end;
        }
        xmlNode* paragraph = Child(body, "p");
        std::string paragraphStyle = "white-space: pre-wrap";
        if (breakBefore) paragraphStyle += "; page-break-before: always";
        // The paragraph's layout is its first character's; an empty one's,
        // its end's, or at the text's end the page break's before it.
        if (!units.empty()) {
            const id first = Msg<id, NSUInteger, Range*>(attributedString, Sel<"attributesAtIndex:effectiveRange:">(),
                                                         location + std::min(start, units.size() - 1), nullptr);
            if (const char* align = AlignmentOf(first)) paragraphStyle += std::string("; text-align: ") + align;
        }
        Set(paragraph, "style", paragraphStyle);
        for (size_t at = start; at < end;) {
            Range run{};
            const id attributes = Msg<id, NSUInteger, Range*, Range>(
                attributedString, Sel<"attributesAtIndex:longestEffectiveRange:inRange:">(), location + at, &run,
                Range{location + at, end - at});
            const size_t runEnd = std::clamp<size_t>(run.location + run.length - location, at + 1, end);
            std::string text;
            AppendXmlText(text, std::u16string_view(units).substr(at, runEnd - at));
            xmlNode* parent = paragraph;
            const std::string link = LinkOf(attributes);
            if (!link.empty()) {
                parent = Child(paragraph, "a");
                Set(parent, "href", link);
            }
            xmlNode* span = Child(parent, "span");
            const std::string css = RunStyle(attributes);
            if (!css.empty()) Set(span, "style", css);
            xmlAddChild(span, xmlNewText(reinterpret_cast<const xmlChar*>(text.c_str())));
            at = runEnd;
        }
        if (end >= units.size()) break;
        breakBefore = units[end] == u'\f';
        start = end + (breakBefore ? 1 : ParagraphSeparatorLength(units, end));
    }
    // The text as UTF-8, whole: libxml2's serializer of a page without a
    // declared encoding writes every other character as a character
    // reference, and HTML reads &#128; to &#159; as the characters of
    // Windows-1252 (U+0085 read as "...").
    xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
    if (out == nullptr) return nullptr;
    htmlDocContentDumpFormatOutput(out, doc.get(), "UTF-8", 0);
    const id data = Msg<id, const void*, NSUInteger>(AsId(CachedClass<"NSData">()), Sel<"dataWithBytes:length:">(),
                                                     xmlOutputBufferGetContent(out),
                                                     static_cast<NSUInteger>(xmlOutputBufferGetSize(out)));
    xmlOutputBufferClose(out);
    return data;
}

}  // namespace platform::gnustep::gui
