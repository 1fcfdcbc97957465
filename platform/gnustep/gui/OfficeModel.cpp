/*
 * Holds the tools that the document readers and writers share: building attributed strings from
 * paragraphs, taking them apart again, and streaming XML and ZIP packages. On a read, a part is
 * taken in pieces, pushed through libxml2 and offered element by element to a handler, while
 * paragraphs go to a sink that counts them against caps and builds the string. On a write,
 * DocumentOf turns a range into paragraphs of runs, and XmlWriter and ZipWriter make the bytes.
 * Broken input is answered as nullopt, false or an empty string; a document past a cap throws
 * TooLarge, which is carried around libxml2's C frames and thrown on after the parse.
 */
#include "platform/gnustep/gui/OfficeModel.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <map>
#include <span>
#include <tuple>
#include <unordered_map>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/gui/AttributedText.h"
#include "platform/gnustep/gui/FontFamilies.h"
#include "platform/gnustep/gui/ImageCodecs.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

extern "C" {
extern id NSFontAttributeName;
extern id NSForegroundColorAttributeName;
extern id NSUnderlineStyleAttributeName;
extern id NSStrikethroughStyleAttributeName;
extern id NSSuperscriptAttributeName;
extern id NSLinkAttributeName;
extern id NSParagraphStyleAttributeName;
extern id NSAttachmentAttributeName;
extern id NSDocumentTypeDocumentAttribute;
extern id NSTitleDocumentAttribute;
extern id NSAuthorDocumentAttribute;
extern id NSSubjectDocumentAttribute;
extern id NSCommentDocumentAttribute;
extern id NSEditorDocumentAttribute;
extern id NSCompanyDocumentAttribute;
extern id NSCopyrightDocumentAttribute;
extern id NSKeywordsDocumentAttribute;
extern id NSCreationTimeDocumentAttribute;
extern id NSModificationTimeDocumentAttribute;
extern id NSCalibratedRGBColorSpace;
}

namespace platform::gnustep::gui::office {

namespace {

using objc::AsId;
using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

// AppKit's trait bits for italic and bold. They serve both to ask NSFontManager for a font and to
// read the traits of one, so a change here touches reading and writing alike.
constexpr unsigned kOfficeItalic = 1;
constexpr unsigned kOfficeBold = 2;
// In points; taken for a run whose size is zero or below.
constexpr double kOfficeDefaultSize = 12;

// Every character kept: a leading U+FEFF too, which GNUstep's UTF-8
// reader takes for a byte-order mark (a document property that began with
// one lost it).
id OfficeString(const std::string& utf8) { return Msg<id>(objc::MakeString(utf8).Detach(), Sel<"autorelease">()); }

// A nil value is left out, as setObject:forKey: raises on nil. Callers rely on this and pass the
// results of look-ups that may have failed.
void Put(id dictionary, id key, id value) {
    if (value != nullptr) Msg<void, id, id>(dictionary, Sel<"setObject:forKey:">(), value, key);
}

// A nil object is of no kind. Values from a caller's dictionary go through this before they get
// messages of one class, since a dictionary can hold anything.
bool IsKind(id object, Class cls) {
    return object != nullptr && Msg<BOOL, Class>(object, Sel<"isKindOfClass:">(), cls) != NO;
}

// A run's text as the model holds it: line feeds, returns and other
// controls a part may carry as characters are spaces (tabs and the form
// feeds of page breaks stay), and a paragraph separator inside a run is a
// line break, so that the paragraphs stay those of the document and every
// writer keeps every character.
std::string RunText(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Only bytes below 0x20 are replaced. The bytes of a multi-byte UTF-8 character are all
        // 0x80 or above, so going byte by byte cannot damage one.
        if (byte < 0x20 && byte != '\t' && byte != '\f') {
            clean += ' ';
        } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            // U+2029 becomes U+2028. Both take three bytes, so two are skipped here and the third
            // by the loop's own step.
            clean += "\xE2\x80\xA8";
            i += 2;
        } else {
            clean += text[i];
        }
    }
    return clean;
}

// Hashes of the model's styles, for the builder's tables of what it made.
size_t Mix(size_t seed, size_t value) { return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)); }

// Equal styles must hash alike, so a field may be mixed in here only if equality compares it too.
// A field left out merely costs collisions.
struct ParagraphStyleHash {
    size_t operator()(const ParagraphStyle& style) const noexcept {
        size_t seed = std::hash<int>()(style.alignment);
        for (const double value : {style.firstLine, style.head, style.tail, style.before, style.after, style.lineHeightMultiple}) {
            seed = Mix(seed, std::hash<double>()(value));
        }
        for (const TabStop& tab : style.tabs) seed = Mix(Mix(seed, std::hash<double>()(tab.location)), tab.type);
        return Mix(seed, style.breakBefore ? 1 : 0);
    }
};

// The font as it was asked for, not as it was found. The size must not be NaN, which would break
// the ordering of the map; MakeAttributes sees to that.
struct FontKey {
    std::string family;
    unsigned traits;
    double size;
    bool operator<(const FontKey& other) const {
        return std::tie(family, traits, size) < std::tie(other.family, other.traits, other.size);
    }
};

}  // namespace

size_t RunStyleHash::operator()(const RunStyle& style) const noexcept {
    size_t seed = std::hash<std::string>()(style.family);
    seed = Mix(seed, std::hash<std::string>()(style.link));
    seed = Mix(seed, std::hash<double>()(style.size));
    // Five flags take bits 0 to 4, and the script of -1, 0 or 1 becomes 0, 1 or 2 from bit 5 up.
    // Bold, underlined superscript gives 1 + 4 + 64 = 69.
    seed = Mix(seed, (style.bold ? 1u : 0u) | (style.italic ? 2u : 0u) | (style.underline ? 4u : 0u) |
                         (style.strike ? 8u : 0u) | (style.color ? 16u : 0u) | static_cast<unsigned>(style.script + 1) << 5);
    // The flag of value 16 above already tells black from no colour, so the channels count only
    // when there is a colour.
    if (style.color) {
        for (const double channel : {style.color->red, style.color->green, style.color->blue}) {
            seed = Mix(seed, std::hash<double>()(channel));
        }
    }
    return seed;
}

// The text at once, then its runs: one attribute dictionary per distinct
// run format and paragraph format (a document repeats a few over many
// runs, and each font look-up costs), runs of the same dictionary one after
// another merged into one range (a million empty paragraphs are one run of
// line ends), the paragraph style inside each run's dictionary rather than
// added over the text afterwards (which splits and copies every run's).
class AttributedStringSink::Builder {
public:
    // Asks once for the family of the user's font, the fallback for runs that name no family or
    // one that is not found. The preset name stays when there is no such font.
    Builder() {
        const id font = Msg<id, double>(AsId(CachedClass<"NSFont">()), Sel<"userFontOfSize:">(), kOfficeDefaultSize);
        if (font != nullptr) defaultFamily_ = objc::StringToUTF8(Msg<id>(font, Sel<"familyName">()));
    }

    // Runs of the paragraph being read.
    void Piece(const Paragraph& paragraph) {
        // The first piece settles the layout of the whole paragraph and later pieces reuse it, so
        // a paragraph's style has to be complete before its runs start to arrive in pieces.
        if (!open_) {
            open_ = true;
            // A page break is a form feed in the text, no layout.
            ParagraphStyle layout = paragraph.style;
            // With the break cleared, styles that differ only in it share one layout, and a break
            // on an otherwise default paragraph needs no paragraph style.
            layout.breakBefore = false;
            paragraphStyle_ = layout != ParagraphStyle{} ? ParagraphStyleOf(layout) : nullptr;
            // The end of the paragraph before, now that one follows it.
            if (lineEnd_ != nullptr) text_.Append("\n", lineEnd_);
            // The form feed follows the line end of the paragraph before, which makes it the first
            // character of this one, in the format of its first run.
            if (paragraph.style.breakBefore) {
                const RunStyle first = paragraph.runs.empty() ? RunStyle{} : paragraph.runs.front().style;
                text_.Append("\f", WithParagraph(AttributesOf(first), paragraphStyle_));
            }
        }
        for (const Run& run : paragraph.runs) {
            // A run without text, such as one that holds only a picture, adds nothing to the
            // string.
            if (run.text.empty()) continue;
            text_.Append(RunText(run.text), WithParagraph(AttributesOf(run.style), paragraphStyle_));
        }
    }

    // The paragraph's last runs.
    void End(const Paragraph& paragraph) {
        // Writes what is left: the whole paragraph if it never came in pieces, otherwise the runs
        // since the last piece. A run handed over before must not be in it again, or its text
        // would appear twice.
        Piece(paragraph);
        // A paragraph's end carries its last run's attributes, short of its
        // link.
        RunStyle last = paragraph.runs.empty() ? RunStyle{} : paragraph.runs.back().style;
        last.link.clear();
        // Made now, while paragraphStyle_ is still this paragraph's, but appended only when
        // another paragraph opens.
        lineEnd_ = WithParagraph(AttributesOf(last), paragraphStyle_);
        open_ = false;
    }

    // The last paragraph's line end is still pending and is dropped. Paragraphs "a" and "b" give
    // "a\nb"; an empty paragraph after "a" gives "a\n".
    id Finish() { return text_.Make(); }

private:
    // Past a cap on the distinct formats of a kind.
    static void CheckFormats(size_t made, size_t cap, const char* what) {
        // Called after a look-up has failed, with the table's size before the new entry. With a
        // cap of 100, the hundredth format is still made and the next one throws.
        if (made >= cap) throw TooLarge("The document uses more than " + std::to_string(cap) + " distinct " + what + ".");
    }

    // Equal styles get the very same dictionary object. The key in WithParagraph and the merging
    // of neighbouring runs both rest on that identity.
    id AttributesOf(const RunStyle& style) {
        const auto found = attributes_.find(style);
        if (found != attributes_.end()) return found->second.Get();
        CheckFormats(attributes_.size(), kMaxRunFormats, "run formats");
        // The mutable dictionary is autoreleased; the copy is owned, and the table takes that
        // ownership over.
        const id made = Msg<id>(MakeAttributes(style), Sel<"copy">());
        return attributes_.emplace(style, objc::StrongId::Adopt(made)).first->second.Get();
    }

    // The run's attributes with the paragraph's style among them.
    id WithParagraph(id attributes, id paragraphStyle) {
        // Nil stands for the default layout, so the run's own dictionary serves as it is.
        if (paragraphStyle == nullptr) return attributes;
        // Keyed by the two addresses, not by content. That holds because both objects stay alive
        // in this builder's tables, so an address cannot come to mean another format.
        const std::pair<id, id> key{attributes, paragraphStyle};
        const auto found = combined_.find(key);
        if (found != combined_.end()) return found->second.Get();
        CheckFormats(combined_.size(), kMaxCombinedFormats, "combinations of run and paragraph formats");
        // Both copies are owned: the mutable one is released once the fixed one is made, and the
        // fixed one goes to the table.
        const id both = Msg<id>(attributes, Sel<"mutableCopy">());
        Put(both, NSParagraphStyleAttributeName, paragraphStyle);
        const id made = Msg<id>(both, Sel<"copy">());
        Msg<void>(both, Sel<"release">());
        return combined_.emplace(key, objc::StrongId::Adopt(made)).first->second.Get();
    }

    // A nil answer is kept as well, so a missing family is asked for only once per traits and
    // size. Such an entry counts towards the cap like a font that was found.
    id FontOf(const std::string& family, unsigned traits, double size) {
        FontKey key{family, traits, size};
        const auto found = fonts_.find(key);
        if (found != fonts_.end()) return found->second.Get();
        CheckFormats(fonts_.size(), kMaxFonts, "fonts");
        const id manager = Msg<id>(AsId(CachedClass<"NSFontManager">()), Sel<"sharedFontManager">());
        // Weight 5 is AppKit's normal weight; bold is asked for through the traits instead.
        const id font = Msg<id, id, unsigned, int, float>(manager, Sel<"fontWithFamily:traits:weight:size:">(),
                                                          OfficeString(family), traits, 5, static_cast<float>(size));
        return fonts_.emplace(std::move(key), objc::StrongId::Retain(font)).first->second.Get();
    }

    id MakeAttributes(const RunStyle& style) {
        const id attributes = Msg<id>(AsId(CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
        const unsigned traits = (style.bold ? kOfficeBold : 0u) | (style.italic ? kOfficeItalic : 0u);
        // NaN fails this comparison too and becomes the default size, which keeps it out of the
        // keys of fonts_.
        const double size = style.size > 0 ? style.size : kOfficeDefaultSize;
        // Up to three families are tried in turn: the one named, what MatchFontFamily answers for
        // it, and the default. If the last is missing too, Put leaves the font attribute out.
        id font = FontOf(style.family.empty() ? defaultFamily_ : style.family, traits, size);
        if (font == nullptr && !style.family.empty()) font = FontOf(MatchFontFamily(style.family), traits, size);
        if (font == nullptr) font = FontOf(defaultFamily_, traits, size);
        Put(attributes, NSFontAttributeName, font);
        if (style.color) {
            Put(attributes, NSForegroundColorAttributeName,
                Msg<id, double, double, double, double>(AsId(CachedClass<"NSColor">()),
                                                        Sel<"colorWithCalibratedRed:green:blue:alpha:">(),
                                                        style.color->red, style.color->green, style.color->blue, 1.0));
        }
        const auto number = [](NSInteger value) {
            return Msg<id, NSInteger>(AsId(CachedClass<"NSNumber">()), Sel<"numberWithInteger:">(), value);
        };
        // The model knows only whether there is a line, so it always comes back as a single one,
        // whose value is 1.
        if (style.underline) Put(attributes, NSUnderlineStyleAttributeName, number(1));
        if (style.strike) Put(attributes, NSStrikethroughStyleAttributeName, number(1));
        if (style.script != 0) Put(attributes, NSSuperscriptAttributeName, number(style.script));
        if (!style.link.empty()) Put(attributes, NSLinkAttributeName, LinkValue(style.link));
        return attributes;
    }

    // The pointer answered is the table's own and lives as long as the builder. That is why
    // paragraphStyle_ and the keys of combined_ can hold it without retaining it.
    id ParagraphStyleOf(const ParagraphStyle& style) {
        const auto found = paragraphStyles_.find(style);
        if (found != paragraphStyles_.end()) return found->second.Get();
        CheckFormats(paragraphStyles_.size(), kMaxParagraphFormats, "paragraph formats");
        const id made = Msg<id>(Msg<id>(AsId(CachedClass<"NSMutableParagraphStyle">()), Sel<"alloc">()), Sel<"init">());
        // A negative alignment means that none was given, and the new style's own is left alone.
        if (style.alignment >= 0) Msg<void, NSInteger>(made, Sel<"setAlignment:">(), style.alignment);
        // GNUstep's paragraph style refuses indents into the margin (it
        // raises, and the whole document would be lost): they start at it.
        Msg<void, double>(made, Sel<"setFirstLineHeadIndent:">(), std::max(0.0, style.firstLine));
        Msg<void, double>(made, Sel<"setHeadIndent:">(), std::max(0.0, style.head));
        // Zero and below count from the trailing margin.
        Msg<void, double>(made, Sel<"setTailIndent:">(), -style.tail);
        Msg<void, double>(made, Sel<"setParagraphSpacingBefore:">(), style.before);
        Msg<void, double>(made, Sel<"setParagraphSpacing:">(), style.after);
        // Zero stands for no multiple.
        if (style.lineHeightMultiple > 0) {
            Msg<void, double>(made, Sel<"setLineHeightMultiple:">(), style.lineHeightMultiple);
        }
        // A paragraph without tabs of its own keeps the stops that a new paragraph style starts
        // with.
        if (!style.tabs.empty()) {
            const id tabs = Msg<id>(AsId(CachedClass<"NSMutableArray">()), Sel<"array">());
            for (const TabStop& tab : style.tabs) {
                const id stop = Msg<id, unsigned, double>(Msg<id>(AsId(CachedClass<"NSTextTab">()), Sel<"alloc">()),
                                                          Sel<"initWithType:location:">(), tab.type, tab.location);
                // The array retains the stop, so the reference from alloc is given back at once.
                Msg<void, id>(tabs, Sel<"addObject:">(), stop);
                Msg<void>(stop, Sel<"release">());
            }
            Msg<void, id>(made, Sel<"setTabStops:">(), tabs);
        }
        paragraphStyles_.emplace(style, objc::StrongId::Adopt(made));
        return made;
    }

    std::string defaultFamily_ = "DejaVu Sans";
    AttributedText text_;  // its attributes held by the tables below
    bool open_ = false;  // a paragraph's pieces are coming
    id paragraphStyle_ = nullptr;  // the open paragraph's, nil for the default
    id lineEnd_ = nullptr;  // what ends the paragraph before the next one
    std::unordered_map<RunStyle, objc::StrongId, RunStyleHash> attributes_;
    std::unordered_map<ParagraphStyle, objc::StrongId, ParagraphStyleHash> paragraphStyles_;
    // An ordered map, since the standard library has no hash for a pair.
    std::map<std::pair<id, id>, objc::StrongId> combined_;
    std::map<FontKey, objc::StrongId> fonts_;
};

namespace {

// Properties that are empty or absent get no key, so the caller can tell a document without a
// title from one that has it.
void PutMetadata(id dictionary, const Metadata& meta) {
    const std::pair<id, const std::string*> texts[] = {
        {NSTitleDocumentAttribute, &meta.title},     {NSAuthorDocumentAttribute, &meta.author},
        {NSSubjectDocumentAttribute, &meta.subject}, {NSCommentDocumentAttribute, &meta.comment},
        {NSEditorDocumentAttribute, &meta.editor},   {NSCompanyDocumentAttribute, &meta.company},
        {NSCopyrightDocumentAttribute, &meta.copyright}};
    for (const auto& [key, text] : texts) {
        if (!text->empty()) Put(dictionary, key, OfficeString(*text));
    }
    if (!meta.keywords.empty()) {
        const id keywords = Msg<id>(AsId(CachedClass<"NSMutableArray">()), Sel<"array">());
        for (const std::string& keyword : meta.keywords) Msg<void, id>(keywords, Sel<"addObject:">(), OfficeString(keyword));
        Put(dictionary, NSKeywordsDocumentAttribute, keywords);
    }
    // The model holds dates as seconds since 1970 in UTC, the form ParseW3cDate answers and
    // W3cDate takes.
    const auto date = [](double seconds) {
        return Msg<id, double>(AsId(CachedClass<"NSDate">()), Sel<"dateWithTimeIntervalSince1970:">(), seconds);
    };
    if (meta.created) Put(dictionary, NSCreationTimeDocumentAttribute, date(*meta.created));
    if (meta.modified) Put(dictionary, NSModificationTimeDocumentAttribute, date(*meta.modified));
}

// The caller's properties as the formats hold them: each text without the
// characters XML cannot hold, left out each alone as the body's are (a
// control character in a title made the whole part malformed XML: the
// property was lost, with every property after it, or the whole document).
Metadata MetadataOf(id attributes) {
    Metadata meta;
    if (attributes == nullptr) return meta;
    const auto get = [&](id key) { return Msg<id, id>(attributes, Sel<"objectForKey:">(), key); };
    const auto text = [&](id key, std::string& into) {
        const id value = get(key);
        // A value of another class leaves the property empty; it is not converted.
        if (IsKind(value, CachedClass<"NSString">())) into = XmlValueText(value);
    };
    text(NSTitleDocumentAttribute, meta.title);
    text(NSAuthorDocumentAttribute, meta.author);
    text(NSSubjectDocumentAttribute, meta.subject);
    text(NSCommentDocumentAttribute, meta.comment);
    text(NSEditorDocumentAttribute, meta.editor);
    text(NSCompanyDocumentAttribute, meta.company);
    text(NSCopyrightDocumentAttribute, meta.copyright);
    const id keywords = get(NSKeywordsDocumentAttribute);
    // Keywords may come as an array or as one string. Members of the array that are no strings are
    // passed over, and a lone string becomes one keyword without being split.
    if (IsKind(keywords, CachedClass<"NSArray">())) {
        const auto count = Msg<NSUInteger>(keywords, Sel<"count">());
        for (NSUInteger i = 0; i < count; ++i) {
            const id keyword = Msg<id, NSUInteger>(keywords, Sel<"objectAtIndex:">(), i);
            if (IsKind(keyword, CachedClass<"NSString">())) meta.keywords.push_back(XmlValueText(keyword));
        }
    } else if (IsKind(keywords, CachedClass<"NSString">())) {
        meta.keywords.push_back(XmlValueText(keywords));
    }
    for (const auto& [key, into] : {std::pair{NSCreationTimeDocumentAttribute, &meta.created},
                                    std::pair{NSModificationTimeDocumentAttribute, &meta.modified}}) {
        const id value = get(key);
        if (!IsKind(value, CachedClass<"NSDate">())) continue;
        // A date the formats' form cannot hold is left out, alone.
        const double seconds = Msg<double>(value, Sel<"timeIntervalSince1970">());
        if (!W3cDate(seconds).empty()) *into = seconds;
    }
    return meta;
}

// The reverse of the builder's MakeAttributes. What the model has no field for is dropped: the
// alpha of a colour, the kind of an underline, the level of a superscript.
RunStyle RunStyleOf(id attributes) {
    RunStyle style;
    const auto get = [&](id key) { return Msg<id, id>(attributes, Sel<"objectForKey:">(), key); };
    const id font = get(NSFontAttributeName);
    if (font != nullptr) {
        style.family = objc::StringToUTF8(Msg<id>(font, Sel<"familyName">()));
        style.size = Msg<double>(font, Sel<"pointSize">());
        const id manager = Msg<id>(AsId(CachedClass<"NSFontManager">()), Sel<"sharedFontManager">());
        const auto traits = Msg<unsigned, id>(manager, Sel<"traitsOfFont:">(), font);
        style.bold = (traits & kOfficeBold) != 0;
        style.italic = (traits & kOfficeItalic) != 0;
    }
    const id color = get(NSForegroundColorAttributeName);
    // Converted first, because a colour in another space, such as a gray one, cannot be asked for
    // its red, green and blue. A colour with no RGB form gives nil, and the run then has no
    // colour.
    const id rgb = IsKind(color, CachedClass<"NSColor">())
                       ? Msg<id, id>(color, Sel<"colorUsingColorSpaceName:">(), NSCalibratedRGBColorSpace)
                       : nullptr;
    if (rgb != nullptr) {
        Rgb value;
        double alpha = 1;
        Msg<void, double*, double*, double*, double*>(rgb, Sel<"getRed:green:blue:alpha:">(), &value.red, &value.green,
                                                      &value.blue, &alpha);
        style.color = value;
    }
    const auto integer = [&](id key) {
        const id value = get(key);
        return IsKind(value, CachedClass<"NSNumber">()) ? Msg<NSInteger>(value, Sel<"integerValue">()) : 0;
    };
    style.underline = integer(NSUnderlineStyleAttributeName) != 0;
    style.strike = integer(NSStrikethroughStyleAttributeName) != 0;
    const NSInteger script = integer(NSSuperscriptAttributeName);
    // Only the sign is kept: 2 becomes 1 and -3 becomes -1.
    style.script = script > 0 ? 1 : script < 0 ? -1 : 0;
    const id link = get(NSLinkAttributeName);
    if (IsKind(link, CachedClass<"NSURL">()) || IsKind(link, CachedClass<"NSString">())) style.link = LinkTargetOf(link);
    return style;
}

// Nil attributes, or attributes without a paragraph style, give the default style, since a message
// to nil answers nil.
ParagraphStyle ParagraphStyleOf(id attributes) {
    ParagraphStyle style;
    const id paragraph = Msg<id, id>(attributes, Sel<"objectForKey:">(), NSParagraphStyleAttributeName);
    if (!IsKind(paragraph, CachedClass<"NSParagraphStyle">())) return style;
    // Values 0 to 3 pass through unchanged; any other becomes -1, which the builder takes as no
    // alignment given.
    const auto alignment = Msg<NSInteger>(paragraph, Sel<"alignment">());
    // Natural alignment is the formats' default: nothing to write.
    style.alignment = alignment >= 0 && alignment <= 3 ? static_cast<int>(alignment) : -1;
    style.firstLine = Msg<double>(paragraph, Sel<"firstLineHeadIndent">());
    style.head = Msg<double>(paragraph, Sel<"headIndent">());
    // A positive tail indent counts from the leading margin, which needs
    // the page's width: the formats hold only the trailing form.
    const double tail = Msg<double>(paragraph, Sel<"tailIndent">());
    // Held as a positive distance from the trailing margin: an indent of -20 is kept as 20, and
    // the builder turns the sign back.
    style.tail = tail < 0 ? -tail : 0;
    style.before = Msg<double>(paragraph, Sel<"paragraphSpacingBefore">());
    style.after = Msg<double>(paragraph, Sel<"paragraphSpacing">());
    const double multiple = Msg<double>(paragraph, Sel<"lineHeightMultiple">());
    // A multiple of 1 changes nothing, so it is held as 0, the same as none. The style then stays
    // equal to a default one.
    style.lineHeightMultiple = multiple > 0 && multiple != 1 ? multiple : 0;
    const id tabs = Msg<id>(paragraph, Sel<"tabStops">());
    const NSUInteger count = tabs != nullptr ? Msg<NSUInteger>(tabs, Sel<"count">()) : 0;
    // GNUstep's default paragraph style has twelve left stops every 28 pt:
    // those are the default, not the document's.
    const id standard = Msg<id>(AsId(CachedClass<"NSParagraphStyle">()), Sel<"defaultParagraphStyle">());
    const id standardTabs = Msg<id>(standard, Sel<"tabStops">());
    // The lists are compared as wholes: a paragraph that changed a single stop has all of its
    // stops kept. Nil tabs answer NO here, and the loop then runs zero times.
    if (standardTabs != nullptr && Msg<BOOL, id>(tabs, Sel<"isEqualToArray:">(), standardTabs) != NO) return style;
    for (NSUInteger i = 0; i < count; ++i) {
        const id tab = Msg<id, NSUInteger>(tabs, Sel<"objectAtIndex:">(), i);
        style.tabs.push_back(
            TabStop{Msg<double>(tab, Sel<"location">()), Msg<unsigned>(tab, Sel<"tabStopType">())});
    }
    return style;
}

// The attachment's picture: its file's bytes as they are when they are
// PNG or JPEG (every format here embeds those), PNG made from any other
// picture GNUstep reads, the cell's image for an attachment without a
// file; nothing for a file that is no picture (its cell shows an icon,
// which is no content of the document).
std::optional<Picture> PictureOf(id attachment) {
    if (!IsKind(attachment, CachedClass<"NSTextAttachment">())) return std::nullopt;
    const id wrapper = Msg<id>(attachment, Sel<"fileWrapper">());
    // Set only when the picture has to be encoded anew; PNG and JPEG files fill picture.bytes
    // directly.
    id png = nullptr;
    Size size;
    Picture picture;
    if (wrapper != nullptr) {
        // A wrapper of a directory or a link has no contents of its own, and asking it for them
        // would raise.
        if (Msg<BOOL>(wrapper, Sel<"isRegularFile">()) == NO) return std::nullopt;
        const id contents = Msg<id>(wrapper, Sel<"regularFileContents">());
        const auto length = contents != nullptr ? Msg<NSUInteger>(contents, Sel<"length">()) : 0;
        // An empty file becomes an empty span, without relying on what its data answers for bytes.
        const auto* bytes = length > 0 ? static_cast<const uint8_t*>(Msg<const void*>(contents, Sel<"bytes">())) : nullptr;
        const std::span<const uint8_t> file(bytes, bytes != nullptr ? length : 0);
        // Only a picture file goes to GNUstep's readers.
        if (!LooksLikePNG(file) && !LooksLikeJPEG(file) && !LooksLikeGIF(file) && !LooksLikeTIFF(file) &&
            !LooksLikeBMP(file)) {
            return std::nullopt;
        }
        // Decoded even when the file's bytes are used as they are: a file with a picture's
        // signature that cannot be read is dropped here, and the bitmap gives the size in points.
        const id bitmap = Msg<id, id>(AsId(CachedClass<"NSBitmapImageRep">()), Sel<"imageRepWithData:">(), contents);
        if (bitmap == nullptr) return std::nullopt;
        size = Msg<Size>(bitmap, Sel<"size">());
        if (LooksLikePNG(file) || LooksLikeJPEG(file)) {
            picture.bytes.assign(reinterpret_cast<const char*>(file.data()), file.size());
            picture.type = LooksLikePNG(file) ? "png" : "jpeg";
        } else {
            png = PNGOfBitmap(bitmap);
        }
    } else {
        const id cell = Msg<id>(attachment, Sel<"attachmentCell">());
        // Not every cell has an image, and a message it does not know would raise, so the cell is
        // asked first.
        const id image = cell != nullptr && Msg<BOOL, SEL>(cell, Sel<"respondsToSelector:">(), Sel<"image">()) != NO
                             ? Msg<id>(cell, Sel<"image">())
                             : nullptr;
        if (image == nullptr) return std::nullopt;
        size = Msg<Size>(image, Sel<"size">());
        png = PNGOf(image);
    }
    if (png != nullptr) {
        picture.bytes.assign(static_cast<const char*>(Msg<const void*>(png, Sel<"bytes">())),
                             Msg<NSUInteger>(png, Sel<"length">()));
        picture.type = "png";
    }
    // Written as !(x > 0) so that a NaN size is refused along with zero and negative ones.
    if (picture.bytes.empty() || !(size.width > 0) || !(size.height > 0)) return std::nullopt;
    picture.width = std::min(size.width, kMaxPoints);
    picture.height = std::min(size.height, kMaxPoints);
    return picture;
}

// A run's UTF-16 text into the paragraph: where it carries an attachment,
// an object replacement character is the attachment's picture, or nothing
// when it has none (one without an attachment is a character like others).
void AppendText(Paragraph& paragraph, const RunStyle& style, std::u16string_view units, id attachment) {
    // With an attachment, "a", the replacement character and "b" give a text run, a picture run
    // and a text run. Each turn handles the text up to one mark, then the mark.
    while (!units.empty()) {
        // The min turns "not found" into the end of the text, so the last stretch needs no case of
        // its own.
        const size_t object = attachment != nullptr ? std::min(units.find(u'\uFFFC'), units.size()) : units.size();
        std::string text;
        AppendXmlText(text, units.substr(0, object));
        // Empty text adds no run, so marks side by side or at either end leave no empty runs
        // behind.
        AppendRun(paragraph, style, std::move(text));
        if (object == units.size()) break;
        if (std::optional<Picture> picture = PictureOf(attachment)) {
            // Pushed directly, as AppendRun refuses a run without text. The text that follows
            // starts a new run, because AppendRun never joins text to a picture.
            paragraph.runs.push_back(Run{"", style, std::move(picture)});
        }
        units.remove_prefix(object + 1);
    }
}

// --- Packages and XML ---

struct SourceFree {
    // Gives back one reference; libzip frees the source with the last of them. ZipWriter::Finish
    // depends on this count.
    void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};

// A walk's state: what it does with the elements open around the parser,
// and a C++ exception from the events, which must not unwind through
// libxml2: it is kept, the parse stopped, and thrown on after it.
struct OfficeWalk {
    XmlEvents* events = nullptr;
    int depth = 0;      // elements open and built (entered, and the one taken)
    int taking = 0;     // depth inside the element being taken; 0 outside
    int skipping = 0;   // depth inside an element passed over; 0 outside
    // A DOCTYPE or an entity declaration was met. Kept apart from `stopped`, because a refused
    // document is a failure and a stopped walk is not.
    bool refused = false;
    // The handler ended the walk, by its answer or by an exception. Unless something was thrown,
    // WalkXml counts this as success.
    bool stopped = false;
    // Set once an element was really built, so that input without one is not taken for a document.
    bool sawRoot = false;
    std::exception_ptr thrown;
};

// Every callback receives only the parser context, so the walk hangs on its _private field.
// WalkXml sets that field before it installs the handlers.
OfficeWalk& WalkOf(void* context) {
    return *static_cast<OfficeWalk*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// Ends the walk with what an event threw.
void StopWith(void* context, std::exception_ptr thrown) {
    // xmlStopParser only asks the parser to halt and then returns, so a callback that calls this
    // has to return at once as well.
    OfficeWalk& walk = WalkOf(context);
    walk.thrown = std::move(thrown);
    walk.stopped = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// Any DOCTYPE stops the parse: entity declarations live in it.
void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    // Marked as refused and not as stopped, since WalkXml would answer true for a walk that was
    // merely stopped.
    WalkOf(context).refused = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

void RefuseEntity(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    RefuseDoctype(context, nullptr, nullptr, nullptr);
}

// The element just closed (libxml2's tree builder moved back to its
// parent) out of the tree and freed.
void DropClosed(xmlNodePtr node) {
    // Unlinked first: xmlFreeNode does not take a node off its parent's list, which would be left
    // pointing at freed memory.
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

// Asks the handler what to do with an element that opens, unless an element around it was already
// taken or skipped. The counters changed here are taken back by WalkEnd, one step per closing tag,
// so any new path has to keep the two in balance.
void WalkStart(void* context, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int namespaces,
               const xmlChar** namespaceList, int attributes, int defaulted, const xmlChar** attributeList) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    OfficeWalk& walk = WalkOf(context);
    // Inside a skipped element nothing is built. Only the nesting is counted, so that WalkEnd can
    // tell which closing tag ends the skip.
    if (walk.skipping > 0) {
        ++walk.skipping;
        return;
    }
    xmlNodePtr const parent = parser->node;
    xmlSAX2StartElementNs(context, local, prefix, uri, namespaces, namespaceList, attributes, defaulted, attributeList);
    // Not built: past libxml2's depth limit (or out of memory), where the
    // parser halts with an error.
    if (parser->node == parent || parser->node == nullptr) return;
    // Counted only after the node was built, as WalkEnd counts it down again.
    ++walk.depth;
    walk.sawRoot = true;
    // What lies inside a taken element belongs to its tree, and the handler is not asked about it.
    if (walk.taking > 0) {
        ++walk.taking;
        return;
    }
    XmlStep step = XmlStep::kStop;
    try {
        // The element's attributes and namespaces can be read at this point, but its children and
        // text have not arrived yet. The root is at depth 0.
        step = walk.events->Start(parser->node, walk.depth - 1);
    } catch (...) {
        return StopWith(context, std::current_exception());
    }
    switch (step) {
        case XmlStep::kEnter: break;
        // The 1 stands for the element itself. For <p><r/></p> with p taken, the count goes 1, 2,
        // 1, 0, and WalkEnd hands p over at 0.
        case XmlStep::kTake: walk.taking = 1; break;
        case XmlStep::kSkip: {
            // Remembered before the element is closed, since closing moves the parser back to the
            // parent. The node is closed and freed right away, and its real closing tag later only
            // counts `skipping` down.
            xmlNodePtr node = parser->node;
            xmlSAX2EndElementNs(context, local, prefix, uri);
            --walk.depth;
            DropClosed(node);
            walk.skipping = 1;
            break;
        }
        case XmlStep::kStop:
            walk.stopped = true;
            xmlStopParser(parser);
            break;
    }
}

void WalkEnd(void* context, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    OfficeWalk& walk = WalkOf(context);
    if (walk.skipping > 0) {
        --walk.skipping;
        return;
    }
    // Read before the call below, which moves the parser's current node to the parent.
    xmlNodePtr node = parser->node;
    xmlSAX2EndElementNs(context, local, prefix, uri);
    --walk.depth;
    bool taken = false;
    if (walk.taking > 0) {
        if (--walk.taking > 0) return;  // inside the element taken
        taken = true;
    }
    if (node == nullptr) return;
    // Taken or entered, its work is done: neither stays in the tree.
    const std::unique_ptr<xmlNode, decltype(&DropClosed)> done(node, &DropClosed);
    // The handler may use the node only during this call: `done` frees it on the way out, after an
    // exception too. An element needed for longer has to be copied, as XmlKeeper does.
    try {
        if (taken) walk.events->Take(node);
        else walk.events->End(node);
    } catch (...) {
        StopWith(context, std::current_exception());
    }
}

// Text inside the element being taken is built into it; text inside an
// entered element goes to the events.
void WalkCharacters(void* context, const xmlChar* text, int length) {
    OfficeWalk& walk = WalkOf(context);
    if (walk.skipping > 0) return;
    if (walk.taking > 0) return xmlSAX2Characters(context, text, length);
    try {
        // libxml2 may deliver one stretch of text in several calls, so a handler must join the
        // pieces itself and not take a call for a whole text.
        walk.events->Text(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
    } catch (...) {
        StopWith(context, std::current_exception());
    }
}

void WalkCData(void* context, const xmlChar* text, int length) {
    OfficeWalk& walk = WalkOf(context);
    // A taken element keeps its CDATA as such a node. Anywhere else it is treated like ordinary
    // text, which is skipped or sent to the handler.
    if (walk.taking > 0 && walk.skipping == 0) return xmlSAX2CDataBlock(context, text, length);
    WalkCharacters(context, text, length);
}

struct ParserContextFree {
    void operator()(xmlParserCtxtPtr context) const noexcept { xmlFreeParserCtxt(context); }
};

}  // namespace

// Answers true only when a run was added, which DocumentSink::Append uses to count runs. Text in
// the style of the last run joins it, so a word split over several equal runs is held as one. A
// picture run is never joined, so its text stays empty.
bool AppendRun(Paragraph& paragraph, const RunStyle& style, std::string text) {
    if (text.empty()) return false;
    if (!paragraph.runs.empty() && paragraph.runs.back().style == style && !paragraph.runs.back().picture) {
        paragraph.runs.back().text += text;
        return false;
    }
    paragraph.runs.push_back(Run{std::move(text), style});
    return true;
}

// A running total for the whole document. A total equal to the cap still passes; the first
// character beyond it throws.
void ExpansionCount::Characters(size_t count) {
    characters_ += count;
    if (characters_ > kMaxCharacters) {
        throw TooLarge("The document expands to more than " + std::to_string(kMaxCharacters) + " characters.");
    }
}

void ExpansionCount::Paragraph() {
    // Counted before the test, so paragraph number kMaxParagraphs is accepted and the one after it
    // throws. Runs and styles are counted the same way.
    if (++paragraphs_ > kMaxParagraphs) {
        throw TooLarge("The document has more than " + std::to_string(kMaxParagraphs) + " paragraphs.");
    }
}

void ExpansionCount::Run() {
    if (++runs_ > kMaxRuns) {
        throw TooLarge("The document has more than " + std::to_string(kMaxRuns) + " runs of text.");
    }
}

void ExpansionCount::Style() {
    if (++styles_ > kMaxStyles) {
        throw TooLarge("The document defines more than " + std::to_string(kMaxStyles) + " styles.");
    }
}

void DocumentSink::Append(Paragraph& paragraph, const RunStyle& style, std::string text, bool counted) {
    // Counted before the text is stored, so text past the cap is never added. The unit is UTF-16:
    // "é" counts one and an emoji outside the basic plane two. `counted` says that the caller has
    // done this already.
    if (!counted) count_.Characters(Utf16Units(text));
    // Text that joined the last run adds no run, so there is nothing more to count or to hand
    // over.
    if (!AppendRun(paragraph, style, std::move(text))) return;
    count_.Run();
    // A paragraph of thousands of runs goes on in pieces, its last run kept
    // (the next text may join it, and it carries the paragraph's end).
    constexpr size_t kPiece = 256;
    // When the 256th run is added, the first 255 go out as a piece and the paragraph starts again
    // with the last one alone.
    if (paragraph.runs.size() < kPiece) return;
    // Taken out before TakePiece, or the sink would get this run now and once more with the next
    // piece.
    Run last = std::move(paragraph.runs.back());
    paragraph.runs.pop_back();
    TakePiece(paragraph);
    paragraph.runs.clear();
    paragraph.runs.push_back(std::move(last));
}

// Counted before it is handed over, so a paragraph beyond the cap never reaches the sink.
void DocumentSink::Add(Paragraph&& paragraph) {
    count_.Paragraph();
    Take(std::move(paragraph));
}

AttributedStringSink::AttributedStringSink() : builder_(std::make_unique<Builder>()) {}
// Defined here because Builder is a complete type only in this file, and the unique_ptr needs that
// to delete it.
AttributedStringSink::~AttributedStringSink() = default;

void AttributedStringSink::TakePiece(const Paragraph& paragraph) { builder_->Piece(paragraph); }

void AttributedStringSink::Take(Paragraph&& paragraph) { builder_->End(paragraph); }

// The metadata is read only now, so a reader may fill `meta` before, between or after the
// paragraphs. The dictionary comes autoreleased, and is not made when the caller passes null.
id AttributedStringSink::Finish(id type, id* documentAttributes) {
    const id made = builder_->Finish();
    if (documentAttributes != nullptr) {
        const id attributes = Msg<id>(AsId(CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
        Put(attributes, NSDocumentTypeDocumentAttribute, type);
        PutMetadata(attributes, meta);
        *documentAttributes = attributes;
    }
    return made;
}

// Replays a finished document through the sink that the streaming readers use, so the caps on
// paragraphs and formats hold for it too. TooLarge can therefore come out of here.
id MakeAttributedString(Document&& document, id type, id* documentAttributes) {
    AttributedStringSink sink;
    for (Paragraph& paragraph : document.paragraphs) sink.Add(std::move(paragraph));
    sink.meta = std::move(document.meta);
    return sink.Finish(type, documentAttributes);
}

// Copies the range's text, cuts it at the paragraph separators and splits each paragraph into runs
// of equal attributes. Positions here count from the start of the range: range.location is added
// when the attributed string is asked, and taken off its answers. The range must lie within the
// string, or getCharacters:range: raises.
Document DocumentOf(id attributedString, TextRange range, id documentAttributes) {
    Document document;
    document.meta = MetadataOf(documentAttributes);
    const id characters = Msg<id>(attributedString, Sel<"string">());
    std::u16string units(range.length, u'\0');
    if (range.length > 0) {
        Msg<void, char16_t*, TextRange>(characters, Sel<"getCharacters:range:">(), units.data(), range);
    }
    const auto separator = [&](size_t at) { return ParagraphSeparatorLength(units, at); };
    size_t start = 0;
    while (true) {
        // Each turn makes one paragraph, even an empty one. "a\nb\n" gives "a", "b" and an empty
        // paragraph, and an empty range gives a single empty one.
        size_t end = start;
        while (end < units.size() && separator(end) == 0) ++end;
        Paragraph& paragraph = document.paragraphs.emplace_back();
        size_t at = start;
        bool first = true;
        while (at < end) {
            TextRange run{};
            const id attributes = Msg<id, NSUInteger, TextRange*, TextRange>(
                attributedString, Sel<"attributesAtIndex:longestEffectiveRange:inRange:">(), range.location + at,
                &run, TextRange{range.location + at, end - at});
            // The attributes at the paragraph's first character decide its style; paragraph styles
            // on later runs are not looked at.
            if (first) paragraph.style = ParagraphStyleOf(attributes);
            first = false;
            // Brought back to a position in the range and held within this paragraph. The lower
            // bound of at + 1 makes the loop move on whatever run was answered.
            const size_t runEnd = std::clamp<size_t>(run.location + run.length - range.location, at + 1, end);
            AppendText(paragraph, RunStyleOf(attributes), std::u16string_view(units).substr(at, runEnd - at),
                       Msg<id, id>(attributes, Sel<"objectForKey:">(), NSAttachmentAttributeName));
            at = runEnd;
        }
        // Still `first` means that the paragraph had no characters, and end < units.size() that a
        // separator stands there to ask.
        if (first && end < units.size() && range.length > 0) {
            // An empty paragraph keeps the style its break carries.
            const id attributes = Msg<id, NSUInteger, TextRange*>(
                attributedString, Sel<"attributesAtIndex:effectiveRange:">(), range.location + end, nullptr);
            paragraph.style = ParagraphStyleOf(attributes);
        }
        if (end >= units.size()) break;
        // Steps over the whole separator, whatever its length in units.
        start = end + separator(end);
    }
    return document;
}

std::string W3cDate(double secondsSince1970) {
    // The form has four digits for the year (strftime's %Y wrote year 1 as
    // "1" and year 10000 as "10000", which readers refuse or misread).
    constexpr double kFirst = -62135596800.0;    // 0001-01-01T00:00:00Z
    // The first moment past the range, hence the < below: one second earlier is
    // 9999-12-31T23:59:59Z.
    constexpr double kPastLast = 253402300800.0;  // 10000-01-01T00:00:00Z
    // NaN fails the comparison as well and gives an empty string.
    if (!(secondsSince1970 >= kFirst && secondsSince1970 < kPastLast)) return "";
    // Rounded down, not towards zero, so that times before 1970 come out right: -0.5 becomes -1,
    // which is 1969-12-31T23:59:59Z.
    const auto seconds = static_cast<time_t>(std::floor(secondsSince1970));
    std::tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr) return "";
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// Takes a date alone or with a time, fractions of a second and a zone offset; without an offset
// the time is read as UTC. "2024-03-01T12:30:00+02:00" gives 10:30 UTC of that day.
std::optional<double> ParseW3cDate(std::string_view text) {
    // sscanf and strtod need the closing NUL that a string_view does not promise. The cut at 64
    // characters bounds the copy.
    const std::string value(text.substr(0, 64));
    int year = 0, month = 1, day = 1, hour = 0, minute = 0;
    double second = 0;
    int used = 0;
    // %n notes where the date ended and does not count towards the three values expected.
    if (std::sscanf(value.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3) return std::nullopt;
    size_t at = static_cast<size_t>(used);
    double offset = 0;
    if (at < value.size() && (value[at] == 'T' || value[at] == ' ')) {
        int more = 0;
        if (std::sscanf(value.c_str() + at + 1, "%2d:%2d%n", &hour, &minute, &more) != 2) return std::nullopt;
        at += 1 + static_cast<size_t>(more);
        if (at < value.size() && value[at] == ':') {
            char* end = nullptr;
            // Reads fractions too. When no number follows the colon, strtod answers 0 and leaves
            // `end` where it started.
            second = std::strtod(value.c_str() + at + 1, &end);
            at = static_cast<size_t>(end - value.c_str());
        }
        int sign = 0, offsetHours = 0, offsetMinutes = 0;
        if (at < value.size() && (value[at] == '+' || value[at] == '-')) {
            sign = value[at] == '-' ? -1 : 1;
            // One value is enough, so "+02" is accepted and its minutes stay 0.
            if (std::sscanf(value.c_str() + at + 1, "%2d:%2d", &offsetHours, &offsetMinutes) < 1) return std::nullopt;
            // The offset is local time ahead of UTC, so "+02:00" gives 7200, which is subtracted
            // at the end.
            offset = sign * (offsetHours * 3600.0 + offsetMinutes * 60.0);
        }
    }
    // Hour 24 passes and timegm carries it into the next day. Seconds below 61 leave room for a
    // leap second, and the form of the test refuses NaN.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || !(second >= 0 && second < 61)) {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // timegm reads the fields as UTC whatever the local zone is. The seconds are added outside it
    // because they may have a fraction, which tm cannot hold.
    return static_cast<double>(timegm(&parts)) + second - offset;
}

// Channels outside 0 to 1 are clamped, so each gives exactly two digits. For example 0.5 times 255
// is 127.5, which rounds to 128 and is written as 80.
std::string HexColor(const Rgb& color) {
    const auto channel = [](double value) {
        return static_cast<unsigned>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    };
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", channel(color.red), channel(color.green), channel(color.blue));
    return hex;
}

// Takes exactly six hex digits of either case, with or without a leading #. Words such as "auto"
// and short forms such as "#fff" give nullopt, leaving the caller to choose a default.
std::optional<Rgb> ParseHexColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    unsigned value[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 2; ++j) {
            const char c = text[i * 2 + j];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            // The high digit comes first: "80" is 8 * 16 + 0 = 128, which becomes 128 / 255 and is
            // written as 80 again by HexColor.
            value[i] = value[i] * 16 + static_cast<unsigned>(digit);
        }
    }
    return Rgb{value[0] / 255.0, value[1] / 255.0, value[2] / 255.0};
}

// Writes at most three decimals and no trailing zeros: 12.5 stays "12.5" and 3 becomes "3".
// Infinity and NaN become "0".
std::string Decimal(double value) {
    if (!std::isfinite(value)) return "0";
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string out = text;
    // The text still has its decimal point here, which stops the search, so the zeros of a whole
    // number stay: "100.000" becomes "100." and then "100".
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') out.pop_back();
    // A small negative value such as -0.0001 is printed as "-0.000" and cut down to "-0".
    return out == "-0" ? "0" : out;
}

// --- ZipReader ---

struct ZipReader::Archive {
    std::string bytes;  // libzip reads from this copy for the archive's life
    zip_t* zip = nullptr;
    ~Archive() {
        // Closes without writing anything. The destructor's body runs before the members go, so
        // `bytes` is still there for libzip.
        if (zip != nullptr) zip_discard(zip);
    }
};

ZipReader::ZipReader(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}
// Moving a reader moves only the pointer to the Archive. The bytes that libzip points into stay at
// their address.
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

std::optional<ZipReader> ZipReader::Open(std::string_view bytes) {
    // 22 bytes is the size of the record that ends a ZIP archive, so nothing shorter can be one.
    if (bytes.size() < 22 || bytes.substr(0, 2) != "PK") return std::nullopt;
    auto archive = std::make_unique<Archive>();
    archive->bytes.assign(bytes);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 before the error tells libzip not to free the buffer, which belongs to archive->bytes.
    std::unique_ptr<zip_source_t, SourceFree> source(
        zip_source_buffer_create(archive->bytes.data(), archive->bytes.size(), 0, &error));
    zip_error_fini(&error);
    if (!source) return std::nullopt;
    zip_error_init(&error);
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive that contradicts
    // itself does not open. When the open fails, the source is still ours and `source` frees it.
    archive->zip = zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (archive->zip == nullptr) return std::nullopt;
    (void)source.release();  // the archive owns it now
    return ZipReader(std::move(archive));
}

bool ZipReader::Has(const char* name) const { return zip_name_locate(archive_->zip, name, 0) >= 0; }

// A read that fails midway gives nullopt, not the bytes gathered so far.
std::optional<std::string> ZipReader::Read(const char* name, size_t cap) const {
    std::string bytes;
    const bool read = ReadPieces(
        name,
        [&](std::string_view piece) {
            bytes.append(piece);
            return true;
        },
        cap);
    if (!read) return std::nullopt;
    return bytes;
}

// Inflates an entry 64 KiB at a time. True means either that the entry was read whole with the
// size it records, or that `piece` ended the read by answering false. A caller that stops early
// therefore has to remember why itself, as WalkXml does.
bool ZipReader::ReadPieces(const char* name, const std::function<bool(std::string_view)>& piece, size_t cap) const {
    const zip_int64_t index = zip_name_locate(archive_->zip, name, 0);
    if (index < 0) return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_->zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return false;
    // Tested before anything is inflated; an entry that records no size is refused as well.
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > cap) return false;
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) return false;
    const std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(index), 0));
    if (!file) return false;
    constexpr size_t kPiece = 64 << 10;
    const auto buffer = std::make_unique<char[]>(kPiece);
    for (size_t have = 0; have < stat.size;) {
        // Never asks for more than the recorded size leaves, so no more than `cap` bytes are
        // handed over.
        const zip_int64_t got = zip_fread(file.get(), buffer.get(), std::min<zip_uint64_t>(kPiece, stat.size - have));
        // Nothing more before the recorded size is reached means a short or damaged entry.
        if (got <= 0) return false;
        have += static_cast<size_t>(got);
        if (!piece(std::string_view(buffer.get(), static_cast<size_t>(got)))) return true;
    }
    // Nothing past the recorded size: an entry that inflates further lies.
    char extra = 0;
    return zip_fread(file.get(), &extra, 1) == 0;
}

// --- ZipWriter ---

ZipWriter::ZipWriter() = default;
ZipWriter::~ZipWriter() = default;

void ZipWriter::Add(const char* name, std::string bytes, bool store) {
    // Entries are written in the order they are added, and `store` leaves one uncompressed.
    // OpenDocument needs both for its mimetype entry, which comes first and is not compressed.
    entries_.push_back(Entry{name, std::move(bytes), store});
}

namespace {

// 1980-01-01 00:00:00, the first time a zip entry holds, on the local clock:
// libzip writes an entry's time as the local wall clock of the moment given,
// so the moment 1980-01-01 00:00 UTC was another time in every other zone
// and, west of UTC, a time before 1980 that its conversion wrapped to
// 1980-12-31.
time_t FixedEntryTime() {
    std::tm first{};
    first.tm_year = 80;
    first.tm_mday = 1;
    // Lets mktime work out whether summer time was in force; a fixed answer could move the time by
    // an hour.
    first.tm_isdst = -1;
    return std::mktime(&first);
}

}  // namespace

// Builds the archive in a memory buffer that libzip owns and then reads the finished bytes back. A
// failure at any step answers an empty string.
std::string ZipWriter::Finish() {
    zip_error_t error;
    zip_error_init(&error);
    const std::unique_ptr<zip_source_t, SourceFree> target(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!target) return "";
    zip_source_keep(target.get());  // the archive's close releases it once
    zip_error_init(&error);
    zip_t* zip = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (zip == nullptr) {
        zip_source_free(target.get());  // the reference kept above
        return "";
    }
    bool ok = true;
    for (const Entry& entry : entries_) {
        // libzip keeps only the pointer and reads the bytes in zip_close, so entries_ must stay
        // unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, entry.bytes.data(), entry.bytes.size(), 0);
        if (source == nullptr) {
            ok = false;
            break;
        }
        const zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes the source over only when it succeeds, so after a failure it is
            // freed here.
            zip_source_free(source);
            ok = false;
            break;
        }
        // A fixed time: the same document gives the same bytes.
        zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), FixedEntryTime(), 0);
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The compressing and writing happen in zip_close, so most errors show up only here. After a
    // failed entry the close is not tried.
    if (!ok || zip_close(zip) != 0) {
        zip_discard(zip);  // still open after a failed close
        return "";
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Only after the close does the source hold the finished archive, and it must be opened before
    // it can be read.
    if (zip_source_stat(target.get(), &stat) != 0 || zip_source_open(target.get()) != 0) return "";
    std::string bytes(static_cast<size_t>(stat.size), '\0');
    const zip_int64_t read = zip_source_read(target.get(), bytes.data(), bytes.size());
    zip_source_close(target.get());
    if (read != static_cast<zip_int64_t>(bytes.size())) return "";
    return bytes;
}

// --- XML ---

bool XmlInput::Read(const std::function<bool(std::string_view)>& piece) const {
    // The input is either a part of a package or bytes at hand, and zip_ tells which.
    if (zip_ != nullptr) return zip_->ReadPieces(part_.c_str(), piece);
    if (bytes_.size() > kMaxPartBytes) return false;
    // In pieces too: the parser keeps a copy of what it is given at once.
    constexpr size_t kPiece = 64 << 10;
    for (std::string_view rest = bytes_; !rest.empty(); rest.remove_prefix(std::min(kPiece, rest.size()))) {
        // True, as in ZipReader::ReadPieces: a receiver that wants no more is no failed read.
        if (!piece(rest.substr(0, kPiece))) return true;
    }
    return true;
}

// Parses the input as a stream whose closed elements are freed along the way. Answers true for a
// well-formed document and for one the handler stopped early, false for one that is broken,
// refused or unreadable, and throws on whatever the handler threw.
bool WalkXml(const XmlInput& input, XmlEvents& events) {
    OfficeWalk walk;
    walk.events = &events;
    std::unique_ptr<xmlParserCtxt, ParserContextFree> context;
    const auto feed = [&](std::string_view piece) {
        // The parser is made with the first piece, so input that is empty or unreadable leaves it
        // unmade, and the walk answers false.
        if (!context) {
            // libxml2's push parser, which takes the document in pieces; the
            // first four bytes tell it the encoding.
            const size_t first = std::min<size_t>(piece.size(), 4);
            context.reset(xmlCreatePushParserCtxt(nullptr, nullptr, piece.data(), static_cast<int>(first), nullptr));
            if (!context || context->sax == nullptr) return false;
            context->_private = &walk;
            // NONET keeps libxml2 off the network, and the other two silence its messages.
            // XML_PARSE_HUGE is not given, so the library's own limits on depth and size stay in
            // force. Set before the handlers, as xmlCtxtUseOptions edits the handler table too.
            xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            xmlSAXHandler* sax = context->sax;
            sax->internalSubset = &RefuseDoctype;
            sax->entityDecl = &RefuseEntity;
            sax->startElementNs = &WalkStart;
            sax->endElementNs = &WalkEnd;
            sax->characters = &WalkCharacters;
            // Sent the same way as other text, so the handler decides whether white space counts.
            sax->ignorableWhitespace = &WalkCharacters;
            sax->cdataBlock = &WalkCData;
            // Comments and processing instructions are no text of a document.
            sax->comment = nullptr;
            sax->processingInstruction = nullptr;
            // These bytes went in when the parser was created; without this they would be parsed
            // twice.
            piece.remove_prefix(first);
        }
        if (!piece.empty()) xmlParseChunk(context.get(), piece.data(), static_cast<int>(piece.size()), 0);
        // False makes the input stop reading, so nothing more is inflated once the walk has ended
        // or the XML proved broken.
        return !walk.stopped && !walk.refused && context->wellFormed != 0;
    };
    const bool whole = input.Read(feed);
    // The last call, with its terminate flag set, is what makes libxml2 notice an element left
    // open at the end. A walk that ended early must not be finished this way, as it would look
    // broken.
    if (context && whole && !walk.stopped && !walk.refused && context->wellFormed != 0) {
        xmlParseChunk(context.get(), nullptr, 0, 1);
    }
    if (context) {
        // Freeing a parser context does not free its tree, so what remains of it is taken over
        // here, ahead of the throw below.
        const XmlDocument doc(context->myDoc);
        context->myDoc = nullptr;
    }
    // No libxml2 frame is on the stack any more, so the exception can travel on.
    if (walk.thrown) std::rethrow_exception(walk.thrown);
    // The handler has what it came for, and whether the rest of the document is well formed does
    // not matter.
    if (walk.stopped && !walk.refused) return true;
    return whole && context && !walk.refused && context->wellFormed != 0 && walk.sawRoot;
}

// Wraps two functions as a handler, for callers that need only these two events; Text and End stay
// as XmlEvents has them. Holding references is enough, as the walk is over before this returns.
bool WalkXml(const XmlInput& input, const std::function<XmlStep(const xmlNode*, int)>& step,
             const std::function<void(const xmlNode*)>& take) {
    struct Functions final : XmlEvents {
        const std::function<XmlStep(const xmlNode*, int)>& step;
        const std::function<void(const xmlNode*)>& take;
        Functions(const std::function<XmlStep(const xmlNode*, int)>& s, const std::function<void(const xmlNode*)>& t)
            : step(s), take(t) {}
        XmlStep Start(const xmlNode* element, int depth) override { return step(element, depth); }
        void Take(const xmlNode* element) override { take(element); }
    } events(step, take);
    return WalkXml(input, events);
}

// Makes a document with a single root, under which the kept elements are hung. The document owns
// them, so they live as long as the keeper.
XmlKeeper::XmlKeeper() : doc_(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"))) {
    xmlDocSetRootElement(doc_.get(), xmlNewDocNode(doc_.get(), nullptr, reinterpret_cast<const xmlChar*>("kept"), nullptr));
}

const xmlNode* XmlKeeper::Keep(const xmlNode* element) {
    // The 1 asks for a copy with attributes and children. The walk frees the original as soon as
    // Take returns, so only the copy may be held on to.
    xmlNodePtr copy = xmlDocCopyNode(const_cast<xmlNodePtr>(element), doc_.get(), 1);
    if (copy == nullptr) throw std::bad_alloc();
    return xmlAddChild(xmlDocGetRootElement(doc_.get()), copy);
}

// The namespace is compared by its URI, as a document may bind any prefix to it. An element in no
// namespace never matches.
bool IsElement(const xmlNode* node, const char* ns, const char* local) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->name), local) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0;
}

// Looks at direct children only and answers the first match. A null node gives null, so calls can
// be nested without a test in between.
xmlNode* ChildElement(const xmlNode* node, const char* ns, const char* local) {
    if (node == nullptr) return nullptr;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (IsElement(child, ns, local)) return child;
    }
    return nullptr;
}

// Tells a missing attribute (nullopt) from an empty one. A null `ns` asks for an attribute in no
// namespace, which is what one without a prefix is, even on an element that has a namespace.
std::optional<std::string> Attribute(const xmlNode* node, const char* ns, const char* local) {
    if (node == nullptr) return std::nullopt;
    xmlChar* value = ns != nullptr ? xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(local),
                                                  reinterpret_cast<const xmlChar*>(ns))
                                   : xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(local));
    if (value == nullptr) return std::nullopt;
    std::string text = reinterpret_cast<const char*>(value);
    // libxml2 allocated the value for the caller, so it is copied and then freed.
    xmlFree(value);
    return text;
}

std::string TextContent(const xmlNode* node) {
    if (node == nullptr) return "";
    // Joins the text of the node and of everything below it, without any marks between the parts.
    xmlChar* value = xmlNodeGetContent(node);
    if (value == nullptr) return "";
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

// The writer is made from buffer_, so the class has to declare buffer_ before writer_. The 0 asks
// for no compression.
XmlWriter::XmlWriter() : buffer_(xmlBufferCreate()), writer_(xmlNewTextWriterMemory(buffer_, 0)) {
    xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", "yes");
}

// The writer goes first, since freeing it still flushes into the buffer. After Finish it is null
// and is not freed again.
XmlWriter::~XmlWriter() {
    if (writer_ != nullptr) xmlFreeTextWriter(writer_);
    xmlBufferFree(buffer_);
}

void XmlWriter::ProcessingInstruction(const char* target, const char* content) {
    xmlTextWriterWritePI(writer_, reinterpret_cast<const xmlChar*>(target), reinterpret_cast<const xmlChar*>(content));
}

void XmlWriter::Start(const char* name) { xmlTextWriterStartElement(writer_, reinterpret_cast<const xmlChar*>(name)); }

// Goes into the start tag that is still open, so it has to follow Start before any text or child
// element is written.
void XmlWriter::Attribute(const char* name, const std::string& value) {
    xmlTextWriterWriteAttribute(writer_, reinterpret_cast<const xmlChar*>(name),
                                reinterpret_cast<const xmlChar*>(value.c_str()));
}

// Markup characters are escaped here, but characters that XML cannot hold are not taken out. That
// has to happen before, as MetadataOf does through XmlValueText.
void XmlWriter::Text(const std::string& text) {
    xmlTextWriterWriteString(writer_, reinterpret_cast<const xmlChar*>(text.c_str()));
}

void XmlWriter::Base64(const std::string& bytes) {
    // In pieces whose sizes are whole groups of three bytes, which encode
    // with no padding between them: libxml2 counts in int.
    constexpr size_t kPiece = size_t{3} << 20;
    // Only the last piece can have a length that is no multiple of three, so padding can stand
    // only at the very end.
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        xmlTextWriterWriteBase64(writer_, bytes.data() + at, 0, static_cast<int>(std::min(kPiece, bytes.size() - at)));
    }
}

void XmlWriter::End() { xmlTextWriterEndElement(writer_); }

void XmlWriter::Element(const char* name, const std::string& text) {
    Start(name);
    Text(text);
    End();
}

// Ending the document also closes elements still open. The buffer is complete only after the
// writer is freed, so the order here matters, and nothing can be written afterwards.
std::string XmlWriter::Finish() {
    xmlTextWriterEndDocument(writer_);
    xmlFreeTextWriter(writer_);  // flushes into the buffer
    writer_ = nullptr;
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                       static_cast<size_t>(xmlBufferLength(buffer_)));
}

}  // namespace platform::gnustep::gui::office
