/*
 * Routes word-processor documents between their bytes and attributed strings by a format tag,
 * leaving the parsing and writing itself to the office functions. Three formats are read into a
 * sink that builds the string as paragraphs arrive, while Word 97 comes back as a whole document
 * that is converted afterwards. Writing goes through a document model to bytes. The sniffer finds
 * the tag from the bytes alone, for reads that name no type.
 */
#include "platform/gnustep/gui/OfficeDocuments.h"

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/gui/OfficeModel.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui {

id ReadOfficeDocument(OfficeFormat format, std::string_view bytes, id type, id* documentAttributes,
                      std::string* tooLarge) {
    // TooLarge can come from a reader as it parses or from MakeAttributedString as it replays the
    // paragraphs, so both sit inside the try.
    try {
        office::AttributedStringSink sink;
        bool read = false;
        switch (format) {
            case OfficeFormat::kOfficeOpenXml: read = office::ReadDocx(bytes, sink); break;
            case OfficeFormat::kOpenDocument: read = office::ReadOdt(bytes, sink); break;
            case OfficeFormat::kWordXml: read = office::ReadWordXml(bytes, sink); break;
            case OfficeFormat::kWord97: {
                std::optional<office::Document> document = office::ReadWord97(bytes);
                if (!document) return nullptr;
                return office::MakeAttributedString(std::move(*document), type, documentAttributes);
            }
        }
        // A failed read drops the paragraphs the sink already took, so a document broken halfway
        // gives nil, not half a text.
        return read ? sink.Finish(type, documentAttributes) : nullptr;
    } catch (const office::TooLarge& refused) {
        if (tooLarge != nullptr) *tooLarge = refused.what();
        return nullptr;
    }
}

id WriteOfficeDocument(OfficeFormat format, id attributedString, TextRange range, id documentAttributes) {
    if (format == OfficeFormat::kWord97) return nullptr;
    const office::Document document = office::DocumentOf(attributedString, range, documentAttributes);
    std::string bytes;
    switch (format) {
        case OfficeFormat::kOfficeOpenXml: bytes = office::WriteDocx(document); break;
        case OfficeFormat::kOpenDocument: bytes = office::WriteOdt(document); break;
        case OfficeFormat::kWordXml: bytes = office::WriteWordXml(document); break;
        case OfficeFormat::kWord97: break;
    }
    // No bytes means no document was made; nil says so, where an empty NSData would pass for a
    // file.
    if (bytes.empty()) return nullptr;
    return Msg<id, const void*, objc::NSUInteger>(objc::AsId(objc::CachedClass<"NSData">()),
                                                  objc::Sel<"dataWithBytes:length:">(), bytes.data(), bytes.size());
}

bool SniffOfficeFormat(std::string_view bytes, OfficeFormat& format) {
    // This branch is final: a ZIP package of neither kind answers false without trying the tests
    // below.
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4)) {
        const std::optional<office::ZipReader> zip = office::ZipReader::Open(bytes);
        if (!zip) return false;
        if (office::LooksLikeOdt(*zip)) {
            format = OfficeFormat::kOpenDocument;
            return true;
        }
        if (office::LooksLikeDocx(*zip)) {
            format = OfficeFormat::kOfficeOpenXml;
            return true;
        }
        return false;
    }
    if (office::LooksLikeWord97(bytes)) {
        format = OfficeFormat::kWord97;
        return true;
    }
    // Flat and packaged OpenDocument share one tag, so ReadOdt has to tell them apart from the
    // bytes.
    if (office::LooksLikeFlatOdt(bytes)) {
        format = OfficeFormat::kOpenDocument;
        return true;
    }
    // A mark that begins past the first 4096 bytes is not seen; shorter input is searched whole.
    const std::string_view head = bytes.substr(0, 4096);
    if (head.find("<?xml") != std::string_view::npos &&
        (head.find("progid=\"Word.Document\"") != std::string_view::npos ||
         head.find("http://schemas.microsoft.com/office/word/2003/wordml") != std::string_view::npos)) {
        format = OfficeFormat::kWordXml;
        return true;
    }
    return false;
}

}  // namespace platform::gnustep::gui
