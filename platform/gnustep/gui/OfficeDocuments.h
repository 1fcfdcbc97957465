// Word-processor documents that GNUstep neither reads nor writes: Office
// Open XML (.docx) and OpenDocument text (.odt), ZIP packages read with
// libzip, and Word 2003 XML, one XML file; all parsed by libxml2 with
// entities and DTDs refused. What each format carries and what it drops:
// docs/attributed-documents.md. Word 97 (.doc) is read with libwv, and not
// written.
#pragma once

#include <string>
#include <string_view>

#include "platform/gnustep/gui/HtmlDocuments.h"
#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui {

enum class OfficeFormat { kOfficeOpenXml, kOpenDocument, kWordXml, kWord97 };

// A new NSMutableAttributedString (owned by the caller) of the document, or
// nil when the bytes are not a document of that format (not a package, no
// main part, a part too large, malformed XML, a DTD) or when the document
// expands past what a read takes in (repeat counts, the characters of its
// text), which `tooLarge` (may be null) then says in a sentence.
// `documentAttributes` (may be null) receives the document's metadata and
// type; `type` is the type constant to report.
id ReadOfficeDocument(OfficeFormat format, std::string_view bytes, id type, id* documentAttributes,
                      std::string* tooLarge = nullptr);

// The range as a document of the format (nil for Word 97, which has no
// writer), with the metadata found in
// `documentAttributes` (nil allowed): an autoreleased NSData.
id WriteOfficeDocument(OfficeFormat format, id attributedString, TextRange range, id documentAttributes);

// The format the bytes look like, for reads that name no type: a ZIP
// package holding a word-processing part or the OpenDocument text mimetype,
// XML whose root is Word 2003's, or a compound file holding a WordDocument
// stream; false when none.
bool SniffOfficeFormat(std::string_view bytes, OfficeFormat& format);

}  // namespace platform::gnustep::gui
