// Package files read with expat: non-recursive, and told to refuse entity
// declarations and entities it would skip, so that a package file of the
// user's own data folder expands nothing and fetches nothing.
#include "platform/gnustep/MimePackages.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform::gnustep::types {

namespace {

struct ParserFree {
    void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};

// What the handlers see: the depth of the element open now (the root is 1)
// and the type whose element is open.
struct PackageReading {
    XML_Parser parser = nullptr;
    std::vector<PackageGlob>* globs = nullptr;
    int depth = 0;
    bool inType = false;
    bool rootSeen = false;
    std::string type;
};

// The local part of a name ("mime-type" of "m:mime-type").
std::string_view LocalName(const XML_Char* name) {
    const std::string_view text(name);
    const size_t colon = text.rfind(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

const XML_Char* Attribute(const XML_Char** attributes, std::string_view wanted) {
    for (const XML_Char** at = attributes; at[0] != nullptr; at += 2) {
        if (LocalName(at[0]) == wanted) return at[1];
    }
    return nullptr;
}

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& reading = *static_cast<PackageReading*>(data);
    ++reading.depth;
    const std::string_view local = LocalName(name);
    if (reading.depth == 1) {
        if (local != "mime-info") {
            XML_StopParser(reading.parser, XML_FALSE);
            return;
        }
        reading.rootSeen = true;
    } else if (reading.depth == 2 && local == "mime-type") {
        const XML_Char* type = Attribute(attributes, "type");
        reading.inType = type != nullptr && type[0] != '\0';
        reading.type = reading.inType ? type : "";
    } else if (reading.depth == 3 && reading.inType && local == "glob") {
        const XML_Char* pattern = Attribute(attributes, "pattern");
        if (pattern == nullptr || std::strncmp(pattern, "*.", 2) != 0) return;
        const std::string_view extension(pattern + 2);
        if (extension.empty() || extension.find_first_of("*?[") != std::string_view::npos) return;
        reading.globs->push_back({reading.type, std::string(extension)});
    }
}

void XMLCALL EndElement(void* data, const XML_Char*) {
    auto& reading = *static_cast<PackageReading*>(data);
    if (reading.depth == 2) reading.inType = false;
    --reading.depth;
}

void XMLCALL RefuseEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*) {
    XML_StopParser(static_cast<PackageReading*>(data)->parser, XML_FALSE);
}

// An entity that the document uses but does not declare (one of an
// external subset, which is never read).
void XMLCALL RefuseSkipped(void* data, const XML_Char*, int) {
    XML_StopParser(static_cast<PackageReading*>(data)->parser, XML_FALSE);
}

}  // namespace

bool ReadPackageGlobs(std::string_view xml, std::vector<PackageGlob>& globs) {
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) return false;
    PackageReading reading;
    reading.parser = parser.get();
    reading.globs = &globs;
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), &StartElement, &EndElement);
    XML_SetEntityDeclHandler(parser.get(), &RefuseEntity);
    XML_SetSkippedEntityHandler(parser.get(), &RefuseSkipped);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // expat takes an int's worth at a time.
    constexpr size_t kPiece = size_t{1} << 20;
    do {
        const size_t piece = std::min(xml.size(), kPiece);
        const bool last = piece == xml.size();
        if (XML_Parse(parser.get(), xml.data(), static_cast<int>(piece), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            return false;
        }
        xml.remove_prefix(piece);
    } while (!xml.empty());
    return reading.rootSeen;
}

}  // namespace platform::gnustep::types
