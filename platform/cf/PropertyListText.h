// The text forms of property lists (XML and OpenStep): telling them apart,
// their encodings, and the XML reader. Internal to the property-list engine.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/cf/PropertyListEngine.h"

namespace platform::cf::plist {

struct TextForm {
    enum Kind { Invalid, XML, OpenStep } kind = Invalid;
    // The bytes to parse: the input itself (UTF-8, or UTF-16 for the XML
    // parser, which reads it natively), or `converted` (UTF-8).
    std::string_view bytes;
    std::string converted;
    // The encoding the XML parser must assume (the text was converted), or
    // nullptr to let it read the byte-order mark and declaration.
    const char* forcedEncoding = nullptr;
};

// Tells the encoding by a byte-order mark or the first bytes (XML 1.0,
// appendix F) and the form by the first characters: "<?" (what GNUstep
// would read as XML), "<!" or "<plist" start XML, anything else is OpenStep
// text. UTF-32 (and UTF-16 OpenStep text) is converted to UTF-8. Invalid
// text sets the failure.
TextForm ClassifyText(std::span<const uint8_t> bytes, Failure& failure);

// Reads an XML property list (strictly: plist elements only, no DTD subset,
// no entity declarations, no external resources) through `maker`: the
// root's handle (owned by the caller), or null and the failure.
ValueMaker::Value ReadXML(const TextForm& text, ValueMaker& maker, Failure& failure);

// Base64 with the XML form's rules: white space anywhere, padding exact.
// False for anything else.
bool DecodeBase64(std::string_view text, std::string& out);
void EncodeBase64(std::string_view bytes, std::string& out, size_t lineLength, std::string_view lineIndent);

// Dates: seconds since 2001-01-01T00:00:00Z and the XML form
// "YYYY-MM-DDTHH:MM:SSZ" (whole seconds; a fraction is read and kept).
bool ParseISODate(std::string_view text, double& seconds);
bool FormatISODate(double seconds, std::string& out);

}  // namespace platform::cf::plist
