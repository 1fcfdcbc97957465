// Attributed-string documents: the readers and writers of gnustep-gui all
// reach initWithData:options:documentAttributes:error: and
// dataFromRange:documentAttributes:error:, which dispatch here by document
// type. Plain text, RTF and RTFD go to GNUstep's (RTF mended on the way in
// and out, RTFD read by our package reader first), HTML to libxml2 (HtmlDocuments.cpp); types no library here reads or writes fail with the platform's
// errors (65806 no reader, 66062 no writer, 259 unreadable data, 263 a
// document that expands past what a read takes in) instead of
// an empty document. Also: URLAtIndex:effectiveRange:, and the RTFD file
// wrapper as a package; the RTF inside packages mended both ways. Office
// Open XML, OpenDocument text and Word 2003 XML go to our readers and
// writers over libxml2 and libzip (OfficeDocuments.cpp); Word 97 (.doc) to
// our reader over libwv, and initWithDocFormat:documentAttributes: reads
// through the same dispatch. Nothing here writes Word 97.
#include <cstring>
#include <string>
#include <string_view>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/gnustep/gui/FontFamilies.h"
#include "platform/gnustep/gui/HtmlDocuments.h"
#include "platform/gnustep/gui/OfficeDocuments.h"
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

// The characters past U+FFFF back in place of their stand-ins.
void SwapStandIns(id text, const MendedRtf& mended) {
    const id characters = Msg<id>(text, Sel<"mutableString">());
    for (NSUInteger i = Msg<NSUInteger>(characters, Sel<"length">()); i-- > 0;) {
        const auto unit = Msg<uint16_t, NSUInteger>(characters, Sel<"characterAtIndex:">(), i);
        for (const auto& [standIn, original] : mended.standIns) {
            if (unit != standIn) continue;
            const char32_t offset = original - 0x10000;
            const uint16_t pair[2] = {static_cast<uint16_t>(0xD800 + (offset >> 10)),
                                      static_cast<uint16_t>(0xDC00 + (offset & 0x3FF))};
            const id replacement = Msg<id, const void*, NSUInteger>(
                objc::AsId(objc::CachedClass<"NSString">()), Sel<"stringWithCharacters:length:">(), pair, 2);
            Msg<void, Range, id>(text, Sel<"replaceCharactersInRange:withString:">(), Range{i, 1}, replacement);
        }
    }
}

// Reads the mended RTF through `read` (an init taking its receiver): into
// a scratch string first when stand-ins must be swapped back.
template <class Read>
id ReadMended(id self, const MendedRtf& mended, id* error, const Read& read) {
    if (mended.standIns.empty()) {
        const id answer = read(self);
        if (answer == nullptr) SetError(error, kUnreadable);
        return answer;
    }
    const id scratch = read(Msg<id>(objc::AsId(objc::CachedClass<"NSMutableAttributedString">()), Sel<"alloc">()));
    if (scratch == nullptr) return Fail(self, error, kUnreadable);
    SwapStandIns(scratch, mended);
    const id answer = Msg<id, id>(self, Sel<"initWithAttributedString:">(), scratch);
    Msg<void>(scratch, Sel<"release">());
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

std::string MendPackageText(std::string_view rtf) { return MendWrittenRtf(std::string(rtf)); }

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
            const id input = Msg<id>(package != nullptr ? package : wrapper, Sel<"serializedRepresentation">());
            return ReadMended(self, mended, error, [&](id receiver) {
                return Original<ReadFunction>(originalRead)(receiver, cmd, input, options, attributes, error);
            });
        }
        if (type != nullptr && !Is(type, NSPlainTextDocumentType)) {
            return Fail(self, error, kNoReader);
        }
        const id answer = Original<ReadFunction>(originalRead)(self, cmd, data, options, attributes, error);
        if (answer == nullptr && error != nullptr && *error == nullptr) SetError(error, kUnreadable);
        return answer;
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
    const id written = Original<WriteFunction>(originalWrite)(self, cmd, range, documentAttributes, error);
    if (written != nullptr && Is(type, NSRTFDTextDocumentType)) {
        // Every package writer (data and wrapper) comes here: the RTF inside
        // gets the header mend too.
        const id package = WithChangedText(ReadSerializedPackage(DataText(written)), &MendPackageText);
        return package != nullptr ? Msg<id>(package, Sel<"serializedRepresentation">()) : written;
    }
    if (written == nullptr || !Is(type, NSRTFTextDocumentType)) return written;
    return TextData(MendWrittenRtf(std::string(DataText(written))));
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
                                       objc::AsImp(&ReadDocument), "@@:@@^@^@");
    originalWrite = objc::ReplaceMethod(cls, Sel<"dataFromRange:documentAttributes:error:">(),
                                        objc::AsImp(&WriteDocument), std::string("@@:") + kRange + "@^@");
    originalFileWrapper = objc::ReplaceMethod(cls, Sel<"fileWrapperFromRange:documentAttributes:error:">(),
                                              objc::AsImp(&FileWrapperOf), std::string("@@:") + kRange + "@^@");
    objc::ReplaceMethod(cls, Sel<"initWithDocFormat:documentAttributes:">(), objc::AsImp(&InitWithDocFormat),
                        "@@:@^@");
    objc::AddMethod(cls, Sel<"URLAtIndex:effectiveRange:">(), objc::AsImp(&URLAtIndex),
                    std::string("@@:Q^") + kRange);
    const Class meta = object_getClass(objc::AsId(cls));
    objc::ReplaceMethod(meta, Sel<"textTypes">(), objc::AsImp(&ReadableTypes), "@@:");
    objc::ReplaceMethod(meta, Sel<"textUnfilteredTypes">(), objc::AsImp(&ReadableTypes), "@@:");
}

}  // namespace platform::gnustep::gui::completions
