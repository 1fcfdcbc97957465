// Attributed-string documents: the readers and writers of gnustep-gui all
// reach initWithData:options:documentAttributes:error: and
// dataFromRange:documentAttributes:error:, which dispatch here by document
// type. Plain text is ours (PlainTextDocuments.cpp); RTF and RTFD go to
// GNUstep's (RTF mended on the way in and out, RTFD read by our package
// reader first), HTML to libxml2 (HtmlDocuments.cpp); types no library here reads or writes fail with the platform's
// errors (65806 no reader, 66062 no writer, 259 unreadable data, 263 a
// document that expands past what a read takes in) instead of
// an empty document. Also: URLAtIndex:effectiveRange:, and the RTFD file
// wrapper as a package; the RTF inside packages mended both ways. Office
// Open XML, OpenDocument text and Word 2003 XML go to our readers and
// writers over libxml2 and libzip (OfficeDocuments.cpp); Word 97 (.doc) to
// our reader over libwv, and initWithDocFormat:documentAttributes: reads
// through the same dispatch. Nothing here writes Word 97.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/StringEncodings.h"
#include "platform/gnustep/gui/AttributedText.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/gnustep/gui/FontFamilies.h"
#include "platform/gnustep/gui/HtmlDocuments.h"
#include "platform/gnustep/gui/OfficeDocuments.h"
#include "platform/gnustep/gui/PlainTextDocuments.h"
#include "platform/gnustep/gui/RtfMend.h"
#include "platform/gnustep/gui/RtfdPackage.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

// gnustep-gui's and gnustep-base's exported constants.
extern "C" {
extern id NSDocumentTypeDocumentOption;
extern id NSDocumentTypeDocumentAttribute;
extern id NSRTFTextDocumentType;
extern id NSRTFDTextDocumentType;
extern id NSPlainTextDocumentType;
extern id NSHTMLTextDocumentType;
extern id NSOfficeOpenXMLTextDocumentType;
extern id NSOpenDocumentTextDocumentType;
extern id NSWordMLTextDocumentType;
extern id NSDocFormatTextDocumentType;
extern id NSBaseURLDocumentOption;
extern id NSLinkAttributeName;
extern id NSAttachmentAttributeName;
extern id NSCharacterEncodingDocumentAttribute;
extern id NSCharacterEncodingDocumentOption;
extern id NSDefaultAttributesDocumentOption;
extern id NSTextEncodingNameDocumentOption;
extern id NSCocoaErrorDomain;
extern id NSLocalizedDescriptionKey;
}

namespace platform::gnustep::gui::completions {

namespace {

using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

using Range = TextRange;

constexpr NSInteger kNoReader = 65806;
constexpr NSInteger kNoWriter = 66062;
constexpr NSInteger kUnreadable = 259;
constexpr NSInteger kTooLarge = 263;  // NSFileReadTooLargeError
constexpr NSInteger kInapplicableEncoding = 517;  // NSFileWriteInapplicableStringEncodingError

IMP originalRead = nullptr;
IMP originalWrite = nullptr;
IMP originalFileWrapper = nullptr;

using ReadFunction = id (*)(id, SEL, id, id, id*, id*);
using WriteFunction = id (*)(id, SEL, Range, id, id*);

// The error, with `description` as its localized description when given.
void SetError(id* error, NSInteger code, const std::string& description = "") {
    if (error == nullptr) return;
    const id info = description.empty()
                        ? nullptr
                        : Msg<id, id, id>(objc::AsId(objc::CachedClass<"NSDictionary">()), Sel<"dictionaryWithObject:forKey:">(),
                                          objc::MakeString(description).Get(), NSLocalizedDescriptionKey);
    *error = Msg<id, id, NSInteger, id>(objc::AsId(objc::CachedClass<"NSError">()), Sel<"errorWithDomain:code:userInfo:">(),
                                        NSCocoaErrorDomain, code, info);
}

// An init that fails gives its object back.
id Fail(id self, id* error, NSInteger code, const std::string& description = "") {
    Msg<void>(self, Sel<"release">());
    SetError(error, code, description);
    return nullptr;
}

bool IsKind(id object, Class cls) {
    return object != nullptr && Msg<BOOL, Class>(object, Sel<"isKindOfClass:">(), cls) != NO;
}

bool Is(id type, id constant) {
    return type != nullptr && Msg<BOOL, id>(type, Sel<"isEqualToString:">(), constant) != NO;
}

std::string_view DataText(id data) {
    const auto length = Msg<NSUInteger>(data, Sel<"length">());
    const auto* bytes = static_cast<const char*>(Msg<const void*>(data, Sel<"bytes">()));
    return length == 0 || bytes == nullptr ? std::string_view() : std::string_view(bytes, length);
}

bool StartsAsRtf(std::string_view bytes) {
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes.substr(first, 5) == "{\\rtf";
}

id TextData(const std::string& bytes) {
    return Msg<id, const void*, NSUInteger>(objc::AsId(objc::CachedClass<"NSData">()), Sel<"dataWithBytes:length:">(),
                                            bytes.data(), bytes.size());
}

// Families GNUstep knows stay; others become fontconfig's match, so that a
// face with the document's traits exists.
std::string ResolveFamily(const std::string& family) {
    const id manager = Msg<id>(objc::AsId(objc::CachedClass<"NSFontManager">()), Sel<"sharedFontManager">());
    const objc::StrongId name = objc::MakeString(family);
    const id members = Msg<id, id>(manager, Sel<"availableMembersOfFontFamily:">(), name.Get());
    if (members != nullptr && Msg<NSUInteger>(members, Sel<"count">()) > 0) return family;
    return MatchFontFamily(family);
}

// The text as the document has it (owned): the characters past U+FFFF in
// place of their stand-ins, the link markers out and the links on their
// texts (a marker without its other is dropped alone). Made at once from
// the text and its runs: a replacement a character costs the whole text.
id Restored(id scratch, const MendedRtf& mended) {
    const NSUInteger length = Msg<NSUInteger>(scratch, Sel<"length">());
    std::u16string units(length, u'\0');
    if (length > 0) {
        Msg<void, char16_t*, Range>(Msg<id>(scratch, Sel<"string">()), Sel<"getCharacters:range:">(), units.data(),
                                    Range{0, length});
    }
    // Each unit's place in the text restored (and the end's).
    std::vector<NSUInteger> place(length + 1, 0);
    std::u16string text;
    text.reserve(length);
    std::vector<Range> links;  // in the order their texts start
    std::vector<size_t> open;
    for (NSUInteger i = 0; i < length; ++i) {
        place[i] = text.size();
        const char16_t unit = units[i];
        if (!mended.links.empty() && (unit == mended.linkStart || unit == mended.linkEnd)) {
            if (unit == mended.linkStart) {
                open.push_back(links.size());
                links.push_back(Range{text.size(), 0});
            } else if (!open.empty()) {
                links[open.back()].length = text.size() - links[open.back()].location;
                open.pop_back();
            }
            continue;
        }
        const auto standIn = std::find_if(mended.standIns.begin(), mended.standIns.end(),
                                          [&](const auto& pair) { return pair.first == unit; });
        if (standIn == mended.standIns.end()) {
            text += unit;
            continue;
        }
        const char32_t offset = standIn->second - 0x10000;
        text += static_cast<char16_t>(0xD800 + (offset >> 10));
        text += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    }
    place[length] = text.size();
    for (const size_t unclosed : open) links[unclosed].length = text.size() - links[unclosed].location;
    const objc::StrongId string = objc::MakeString(std::u16string_view(text));
    const id restored = Msg<id, id>(Msg<id>(objc::AsId(objc::CachedClass<"NSMutableAttributedString">()), Sel<"alloc">()),
                                    Sel<"initWithString:">(), string.Get());
    Msg<void>(restored, Sel<"beginEditing">());
    for (NSUInteger at = 0; at < length;) {
        // Runs of equal attributes as one (a marker's group made a run of
        // its own), so that a link's text is one run as GNUstep made it.
        Range run{};
        const id attributes = Msg<id, NSUInteger, Range*, Range>(
            scratch, Sel<"attributesAtIndex:longestEffectiveRange:inRange:">(), at, &run, Range{at, length - at});
        const NSUInteger end = std::min(length, std::max(run.location + run.length, at + 1));
        if (place[end] > place[at]) {
            Msg<void, id, Range>(restored, Sel<"setAttributes:range:">(), attributes,
                                 Range{place[at], place[end] - place[at]});
        }
        at = end;
    }
    // Outer links first: an inner one keeps its own text.
    for (size_t i = 0; i < links.size() && i < mended.links.size(); ++i) {
        if (links[i].length == 0) continue;
        Msg<void, id, id, Range>(restored, Sel<"addAttribute:value:range:">(), NSLinkAttributeName,
                                 LinkValue(mended.links[i]), links[i]);
    }
    Msg<void>(restored, Sel<"endEditing">());
    return restored;
}

// Reads the mended RTF through `read` (an init taking its receiver): into
// a scratch string first when stand-ins must be swapped back, links put
// back, or a package's members that went to GNUstep as stand-ins
// (`members`, from ForGnustepsReader; nil for none) put back on their
// attachments.
template <class Read>
id ReadMended(id self, const MendedRtf& mended, id* error, const Read& read, id members = nullptr) {
    if (mended.standIns.empty() && mended.links.empty() && members == nullptr) {
        const id answer = read(self);
        if (answer == nullptr) SetError(error, kUnreadable);
        return answer;
    }
    const id scratch = read(Msg<id>(objc::AsId(objc::CachedClass<"NSMutableAttributedString">()), Sel<"alloc">()));
    if (scratch == nullptr) return Fail(self, error, kUnreadable);
    PutMembersBack(scratch, members);
    const id restored = Restored(scratch, mended);
    Msg<void>(scratch, Sel<"release">());
    const id answer = Msg<id, id>(self, Sel<"initWithAttributedString:">(), restored);
    Msg<void>(restored, Sel<"release">());
    return answer;
}

id ReadRtf(id self, SEL cmd, std::string_view bytes, id options, id* attributes, id* error) {
    if (!StartsAsRtf(bytes)) return Fail(self, error, kUnreadable);
    EnsureFontBackend();
    const MendedRtf mended = MendRtf(bytes, &ResolveFamily);
    if (!mended.refusal.empty()) return Fail(self, error, kUnreadable, mended.refusal);
    const id data = TextData(mended.rtf);
    return ReadMended(self, mended, error, [&](id receiver) {
        return Original<ReadFunction>(originalRead)(receiver, cmd, data, options, attributes, error);
    });
}

// The text of an RTFD package, as GNUstep names it.
constexpr const char* kPackageText = "TXT.rtf";

// The package with its text changed by `change`; nil when it holds no text
// file (a flat wrapper, or a folder that is no package).
template <class Change>
id WithChangedText(id wrapper, const Change& change) {
    if (wrapper == nullptr || Msg<BOOL>(wrapper, Sel<"isDirectory">()) == NO) return nullptr;
    const id members = Msg<id>(wrapper, Sel<"fileWrappers">());
    const objc::StrongId name = objc::MakeString(kPackageText);
    const id text = members != nullptr ? Msg<id, id>(members, Sel<"objectForKey:">(), name.Get()) : nullptr;
    if (text == nullptr || Msg<BOOL>(text, Sel<"isRegularFile">()) == NO) return nullptr;
    const id contents = Msg<id>(text, Sel<"regularFileContents">());
    const id changedText = Msg<id, id>(Msg<id>(objc::AsId(objc::CachedClass<"NSFileWrapper">()), Sel<"alloc">()),
                                       Sel<"initRegularFileWithContents:">(), TextData(change(DataText(contents))));
    Msg<void, id>(changedText, Sel<"setPreferredFilename:">(), name.Get());
    const id changedMembers = Msg<id>(members, Sel<"mutableCopy">());
    Msg<void, id, id>(changedMembers, Sel<"setObject:forKey:">(), changedText, name.Get());
    Msg<void>(changedText, Sel<"release">());
    const id package = Msg<id, id>(Msg<id>(objc::AsId(objc::CachedClass<"NSFileWrapper">()), Sel<"alloc">()),
                                   Sel<"initDirectoryWithFileWrappers:">(), changedMembers);
    Msg<void>(changedMembers, Sel<"release">());
    return Msg<id>(package, Sel<"autorelease">());
}

// What GNUstep's RTF writer is handed of the range: the string itself, or
// an autoreleased copy with two mends. GNUstep's writer takes U+FFFC for an
// attachment's place: without an attachment there it wrote "\'AC}", whose
// brace ended the document (every reader lost the rest, and the write
// reported success). Such characters go to it as a private-use character
// the range does not use, `standIn`, which the mend of what it wrote turns
// back into U+FFFC (standIn stays 0 when there is none). And it writes a
// link kept as text through NSURL, which takes no blank, control or quote:
// such a link was written as "(null)". Links go to it as the URLs of their
// targets (LinkTarget).
id ForRtfWriter(id self, Range range, char16_t& standIn) {
    const NSUInteger length = Msg<NSUInteger>(self, Sel<"length">());
    if (range.location > length || range.length > length - range.location || range.length == 0) return self;
    std::u16string units(range.length, u'\0');
    Msg<void, char16_t*, Range>(Msg<id>(self, Sel<"string">()), Sel<"getCharacters:range:">(), units.data(), range);
    std::vector<NSUInteger> bare;
    for (NSUInteger i = 0; i < units.size(); ++i) {
        if (units[i] != 0xFFFC) continue;
        const id attachment = Msg<id, id, NSUInteger, Range*>(self, Sel<"attribute:atIndex:effectiveRange:">(),
                                                              NSAttachmentAttributeName, range.location + i, nullptr);
        if (attachment == nullptr) bare.push_back(range.location + i);
    }
    std::vector<std::pair<Range, id>> links;
    for (NSUInteger at = range.location; at < range.location + range.length;) {
        Range run{};
        const id link = Msg<id, id, NSUInteger, Range*, Range>(
            self, Sel<"attribute:atIndex:longestEffectiveRange:inRange:">(), NSLinkAttributeName, at, &run,
            Range{at, range.location + range.length - at});
        if (link != nullptr && !IsKind(link, objc::CachedClass<"NSURL">())) {
            links.emplace_back(run, LinkValue(objc::StringToUTF8(Msg<id>(link, Sel<"description">()))));
        }
        at = std::max(run.location + run.length, at + 1);
    }
    if (!bare.empty()) {
        for (char16_t candidate = 0xF8FF; candidate >= 0xE000; --candidate) {
            if (units.find(candidate) == std::u16string::npos) {
                standIn = candidate;
                break;
            }
        }
    }
    // Every private-use character in use (a range of 6,400 of them at
    // least): what GNUstep writes of U+FFFC stays as it was.
    if (standIn == 0 && links.empty()) return self;
    const id copy = Msg<id>(Msg<id>(self, Sel<"mutableCopy">()), Sel<"autorelease">());
    Msg<void>(copy, Sel<"beginEditing">());
    if (standIn != 0) {
        const objc::StrongId replacement = objc::MakeString(std::u16string_view(&standIn, 1));
        for (const NSUInteger at : bare) {
            Msg<void, Range, id>(copy, Sel<"replaceCharactersInRange:withString:">(), Range{at, 1}, replacement.Get());
        }
    }
    for (const auto& [run, url] : links) {
        Msg<void, id, id, Range>(copy, Sel<"addAttribute:value:range:">(), NSLinkAttributeName, url, run);
    }
    Msg<void>(copy, Sel<"endEditing">());
    return copy;
}

// The options with the document type named (an autoreleased copy).
id WithType(id options, id type) {
    const id named = options != nullptr
                         ? Msg<id>(Msg<id>(options, Sel<"mutableCopy">()), Sel<"autorelease">())
                         : Msg<id>(objc::AsId(objc::CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
    Msg<void, id, id>(named, Sel<"setObject:forKey:">(), type, NSDocumentTypeDocumentOption);
    return named;
}

// The word-processor format of a type constant, if it is one.
bool OfficeFormatOf(id type, OfficeFormat& format) {
    const std::pair<id, OfficeFormat> kFormats[] = {{NSOfficeOpenXMLTextDocumentType, OfficeFormat::kOfficeOpenXml},
                                                    {NSOpenDocumentTextDocumentType, OfficeFormat::kOpenDocument},
                                                    {NSWordMLTextDocumentType, OfficeFormat::kWordXml},
                                                    {NSDocFormatTextDocumentType, OfficeFormat::kWord97}};
    for (const auto& [constant, value] : kFormats) {
        if (Is(type, constant)) {
            format = value;
            return true;
        }
    }
    return false;
}

id TypeOf(OfficeFormat format) {
    switch (format) {
        case OfficeFormat::kOfficeOpenXml: return NSOfficeOpenXMLTextDocumentType;
        case OfficeFormat::kOpenDocument: return NSOpenDocumentTextDocumentType;
        case OfficeFormat::kWordXml: return NSWordMLTextDocumentType;
        case OfficeFormat::kWord97: break;
    }
    return NSDocFormatTextDocumentType;
}

// Plain text, read here (PlainTextDocuments.h): its text with the options'
// default attributes.
id ReadPlainText(id self, std::string_view bytes, unsigned encoding, id options, id* attributes, id* error) {
    const objc::StrongId text = objc::StrongId::Adopt(DecodePlainText(bytes, encoding));
    if (!text) return Fail(self, error, kUnreadable);
    const id defaults = Msg<id, id>(options, Sel<"objectForKey:">(), NSDefaultAttributesDocumentOption);
    const id answer = Msg<id, id, id>(self, Sel<"initWithString:attributes:">(), text.Get(), defaults);
    if (attributes != nullptr) {
        const id document = Msg<id>(objc::AsId(objc::CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
        Msg<void, id, id>(document, Sel<"setObject:forKey:">(), NSPlainTextDocumentType, NSDocumentTypeDocumentAttribute);
        Msg<void, id, id>(document, Sel<"setObject:forKey:">(),
                          Msg<id, unsigned>(objc::AsId(objc::CachedClass<"NSNumber">()), Sel<"numberWithUnsignedInt:">(), encoding),
                          NSCharacterEncodingDocumentAttribute);
        *attributes = document;
    }
    return answer;
}

// Plain text, in UTF-8 unless the attributes name an encoding, written here:
// GNUstep's writer answered nil without an error for a text the encoding
// cannot hold, and wrote some characters as bytes that read back as others.
id WritePlainText(id self, Range range, id documentAttributes, id* error) {
    const id named = documentAttributes != nullptr
                         ? Msg<id, id>(documentAttributes, Sel<"objectForKey:">(), NSCharacterEncodingDocumentAttribute)
                         : nullptr;
    const unsigned encoding = named != nullptr ? Msg<unsigned>(named, Sel<"unsignedIntValue">()) : kUTF8Encoding;
    const id characters = Msg<id>(self, Sel<"string">());
    // The platform's own range check, as its writers raise it.
    const id substring = Msg<id, Range>(characters, Sel<"substringWithRange:">(), range);
    std::u16string units(range.length, u'\0');
    if (range.length > 0) Msg<void, char16_t*, Range>(substring, Sel<"getCharacters:range:">(), units.data(), Range{0, range.length});
    const std::optional<std::string> bytes = EncodePlainText(units, encoding);
    if (!bytes) {
        SetError(error, kInapplicableEncoding);
        return nullptr;
    }
    return TextData(*bytes);
}

id ReadDocument(id self, SEL cmd, id data, id options, id* attributes, id* error) {
    try {
        if (data == nullptr) return Fail(self, error, kUnreadable);
        const std::string_view bytes = DataText(data);
        id type = options != nullptr ? Msg<id, id>(options, Sel<"objectForKey:">(), NSDocumentTypeDocumentOption)
                                     : nullptr;
        OfficeFormat format{};
        // A read that names no type takes it from the bytes, here alone: the
        // type goes on to GNUstep named (its own guess takes a page for
        // HTML, which it cannot read, and refuses it with an error of its
        // own domain, code 0).
        id package = nullptr;
        if (type == nullptr) {
            if (StartsAsRtf(bytes)) type = NSRTFTextDocumentType;
            else if (SniffOfficeFormat(bytes, format)) type = TypeOf(format);
            else if ((package = ReadSerializedPackage(bytes)) != nullptr) type = NSRTFDTextDocumentType;
            else if (LooksLikeHtml(bytes)) type = NSHTMLTextDocumentType;
            else type = NSPlainTextDocumentType;
            options = WithType(options, type);
        }
        if (Is(type, NSRTFTextDocumentType)) return ReadRtf(self, cmd, bytes, options, attributes, error);
        if (OfficeFormatOf(type, format)) {
            EnsureFontBackend();
            std::string tooLarge;
            const id read = ReadOfficeDocument(format, bytes, TypeOf(format), attributes, &tooLarge);
            if (read == nullptr) return Fail(self, error, tooLarge.empty() ? kUnreadable : kTooLarge, tooLarge);
            const id answer = Msg<id, id>(self, Sel<"initWithAttributedString:">(), read);
            Msg<void>(read, Sel<"release">());
            return answer;
        }
        if (Is(type, NSHTMLTextDocumentType)) {
            EnsureFontBackend();
            const id base = Msg<id, id>(options, Sel<"objectForKey:">(), NSBaseURLDocumentOption);
            const id read = ReadHtml(bytes, base, attributes);
            const id answer = Msg<id, id>(self, Sel<"initWithAttributedString:">(), read);
            Msg<void>(read, Sel<"release">());
            return answer;
        }
        if (Is(type, NSRTFDTextDocumentType)) {
            // GNUstep's reader hands the bytes to its general unarchiver,
            // which damaged bytes crash: they are read by our reader of the
            // package layout, and GNUstep gets the package that reader
            // made, serialized again by GNUstep's own archiver.
            const id wrapper = package != nullptr ? package : ReadSerializedPackage(bytes);
            if (wrapper == nullptr) return Fail(self, error, kUnreadable);
            // GNUstep's package reader parses the RTF inside itself, past
            // the mends above: mend it here, where every package road (data,
            // wrapper, file) arrives serialized.
            MendedRtf mended;
            const id package = WithChangedText(wrapper, [&](std::string_view rtf) {
                EnsureFontBackend();
                mended = MendRtf(rtf, &ResolveFamily);
                return mended.rtf;
            });
            if (!mended.refusal.empty()) return Fail(self, error, kUnreadable, mended.refusal);
            id members = nullptr;
            const id regular = ForGnustepsReader(package != nullptr ? package : wrapper, &members);
            const id input = Msg<id>(regular, Sel<"serializedRepresentation">());
            return ReadMended(
                self, mended, error,
                [&](id receiver) { return Original<ReadFunction>(originalRead)(receiver, cmd, input, options, attributes, error); },
                members);
        }
        if (type != nullptr && !Is(type, NSPlainTextDocumentType)) {
            return Fail(self, error, kNoReader);
        }
        // The encoding by its number, else by its name (GNUstep's reader
        // read every name as UTF-8); a name no encoding has names none.
        const id number = Msg<id, id>(options, Sel<"objectForKey:">(), NSCharacterEncodingDocumentOption);
        const id name = Msg<id, id>(options, Sel<"objectForKey:">(), NSTextEncodingNameDocumentOption);
        const unsigned encoding = number != nullptr ? Msg<unsigned>(number, Sel<"unsignedIntValue">())
                                  : IsKind(name, objc::CachedClass<"NSString">()) ? EncodingOfName(objc::StringToUTF8(name))
                                                                                 : 0u;
        return ReadPlainText(self, bytes, encoding, options, attributes, error);
    } catch (...) {
        // Whatever the reader raised part-way, the document is unreadable;
        // the half-made object is left to the pool rather than freed twice.
        SetError(error, kUnreadable);
        return nullptr;
    }
}

id WriteDocument(id self, SEL cmd, Range range, id documentAttributes, id* error) {
    const id type = documentAttributes != nullptr
                        ? Msg<id, id>(documentAttributes, Sel<"objectForKey:">(), NSDocumentTypeDocumentAttribute)
                        : nullptr;
    OfficeFormat format{};
    // Word 97 has no writer: it fails below as the types no one writes.
    const bool office = OfficeFormatOf(type, format) && format != OfficeFormat::kWord97;
    if (Is(type, NSHTMLTextDocumentType) || office) {
        const Range whole{0, Msg<NSUInteger>(self, Sel<"length">())};
        if (range.location > whole.length || range.length > whole.length - range.location) {
            // The platform's own range check, as its writers raise it.
            Msg<void, Range>(Msg<id>(self, Sel<"string">()), Sel<"substringWithRange:">(), range);
        }
        if (!office) return WriteHtml(self, range.location, range.length);
        EnsureFontBackend();
        const id written = WriteOfficeDocument(format, self, range, documentAttributes);
        if (written == nullptr) SetError(error, kNoWriter);
        return written;
    }
    if (type != nullptr && !Is(type, NSRTFTextDocumentType) && !Is(type, NSRTFDTextDocumentType) &&
        !Is(type, NSPlainTextDocumentType)) {
        SetError(error, kNoWriter);
        return nullptr;
    }
    if (Is(type, NSPlainTextDocumentType)) return WritePlainText(self, range, documentAttributes, error);
    const bool rtf = Is(type, NSRTFTextDocumentType) || Is(type, NSRTFDTextDocumentType);
    char16_t objectStandIn = 0;
    id source = rtf ? ForRtfWriter(self, range, objectStandIn) : self;
    // One file a package for each attachment, under a name the package and
    // its RTF hold (RtfdPackage.h).
    if (Is(type, NSRTFDTextDocumentType)) source = WithPackageNames(source, range);
    const id written = Original<WriteFunction>(originalWrite)(source, cmd, range, documentAttributes, error);
    const auto mend = [&](std::string_view text) { return MendWrittenRtf(std::string(text), objectStandIn); };
    if (written != nullptr && Is(type, NSRTFDTextDocumentType)) {
        // Every package writer (data and wrapper) comes here: the RTF inside
        // gets the header mend too.
        const id package = WithChangedText(ReadSerializedPackage(DataText(written)), mend);
        return package != nullptr ? Msg<id>(package, Sel<"serializedRepresentation">()) : written;
    }
    if (written == nullptr || !Is(type, NSRTFTextDocumentType)) return written;
    return TextData(mend(DataText(written)));
}

// The RTFD type as a file wrapper is the package, as its own writer makes it.
id FileWrapperOf(id self, SEL cmd, Range range, id documentAttributes, id* error) {
    const id type = documentAttributes != nullptr
                        ? Msg<id, id>(documentAttributes, Sel<"objectForKey:">(), NSDocumentTypeDocumentAttribute)
                        : nullptr;
    if (Is(type, NSRTFDTextDocumentType)) {
        return Msg<id, Range, id>(self, Sel<"RTFDFileWrapperFromRange:documentAttributes:">(), range,
                                  documentAttributes);
    }
    return Original<WriteFunction>(originalFileWrapper)(self, cmd, range, documentAttributes, error);
}

// The link at the index as a URL: a link kept as text is parsed as one.
id URLAtIndex(id self, SEL, NSUInteger index, Range* effectiveRange) {
    const id link = Msg<id, id, NSUInteger, Range*>(self, Sel<"attribute:atIndex:effectiveRange:">(),
                                                    NSLinkAttributeName, index, effectiveRange);
    if (link == nullptr) return nullptr;
    if (Msg<BOOL, Class>(link, Sel<"isKindOfClass:">(), objc::CachedClass<"NSURL">()) != NO) return link;
    if (Msg<BOOL, Class>(link, Sel<"isKindOfClass:">(), objc::CachedClass<"NSString">()) != NO) {
        return Msg<id, id>(objc::AsId(objc::CachedClass<"NSURL">()), Sel<"URLWithString:">(), link);
    }
    return nullptr;
}

// Word 97 data read as a document of the doc type, through the dispatch
// above.
id InitWithDocFormat(id self, SEL, id data, id* attributes) {
    const id options = Msg<id, id, id>(objc::AsId(objc::CachedClass<"NSDictionary">()),
                                       Sel<"dictionaryWithObject:forKey:">(), NSDocFormatTextDocumentType,
                                       NSDocumentTypeDocumentOption);
    return Msg<id, id, id, id*, id*>(self, Sel<"initWithData:options:documentAttributes:error:">(), data, options,
                                     attributes, nullptr);
}

// Exactly the types that read.
id ReadableTypes(id, SEL) {
    static const char* const kTypes[] = {"public.plain-text",
                                         "public.rtf",
                                         "com.apple.rtfd",
                                         "public.html",
                                         "org.openxmlformats.wordprocessingml.document",
                                         "org.oasis-open.opendocument.text",
                                         "com.microsoft.word.wordml",
                                         "com.microsoft.word.doc"};
    constexpr size_t kCount = sizeof kTypes / sizeof kTypes[0];
    id strings[kCount];
    for (size_t i = 0; i < kCount; ++i) {
        strings[i] = Msg<id, const char*>(objc::AsId(objc::CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(), kTypes[i]);
    }
    return Msg<id, const id*, NSUInteger>(objc::AsId(objc::CachedClass<"NSArray">()), Sel<"arrayWithObjects:count:">(), strings,
                                          kCount);
}

}  // namespace

void AttributedStringDocuments() {
    const Class cls = objc::CachedClass<"NSAttributedString">();
    if (!FirstToComplete(cls, "hostbind_documentsCompleted")) return;
    constexpr const char* kRange = "{_NSRange=QQ}";
    originalRead = objc::ReplaceMethod(cls, Sel<"initWithData:options:documentAttributes:error:">(),
                                       objc::Imp<&ReadDocument>(), "@@:@@^@^@");
    originalWrite = objc::ReplaceMethod(cls, Sel<"dataFromRange:documentAttributes:error:">(),
                                        objc::Imp<&WriteDocument>(), std::string("@@:") + kRange + "@^@");
    originalFileWrapper = objc::ReplaceMethod(cls, Sel<"fileWrapperFromRange:documentAttributes:error:">(),
                                              objc::Imp<&FileWrapperOf>(), std::string("@@:") + kRange + "@^@");
    objc::ReplaceMethod(cls, Sel<"initWithDocFormat:documentAttributes:">(), objc::Imp<&InitWithDocFormat>(),
                        "@@:@^@");
    objc::AddMethod(cls, Sel<"URLAtIndex:effectiveRange:">(), objc::Imp<&URLAtIndex>(),
                    std::string("@@:Q^") + kRange);
    const Class meta = object_getClass(objc::AsId(cls));
    objc::ReplaceMethod(meta, Sel<"textTypes">(), objc::Imp<&ReadableTypes>(), "@@:");
    objc::ReplaceMethod(meta, Sel<"textUnfilteredTypes">(), objc::Imp<&ReadableTypes>(), "@@:");
}

}  // namespace platform::gnustep::gui::completions
