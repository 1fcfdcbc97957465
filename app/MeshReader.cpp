#include "app/MeshReader.h"

#include <cstring>
#include <limits>

#include "framework/core/LargeMemory.h"
#include "framework/core/String.h"

namespace app {

namespace {

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The characters the normalisation removes: between tokens they count as
// white space.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\3'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchesAt(std::string_view text, size_t at, std::string_view lowerWord) {
    if (at + lowerWord.size() > text.size()) return false;
    for (size_t i = 0; i < lowerWord.size(); ++i) {
        if (Lower(text[at + i]) != lowerWord[i]) return false;
    }
    return true;
}

// Next position at or after `from` where `lowerWord` stands, letter case aside.
size_t FindCaseBlind(std::string_view text, std::string_view lowerWord, size_t from) {
    const char first = lowerWord[0];
    const char firstUpper = static_cast<char>(first - 'a' + 'A');
    for (size_t i = from; i + lowerWord.size() <= text.size(); ++i) {
        const char c = text[i];
        if ((c == first || c == firstUpper) && MatchesAt(text, i, lowerWord)) return i;
    }
    return std::string_view::npos;
}

bool IsBinaryXFile(std::string_view text) {
    // "xof 0302bin 0032": magic, version, format, float size.
    if (text.size() < 12 || text.substr(0, 4) != "xof ") return false;
    const std::string_view format = text.substr(8, 4);
    return format == "bin " || format == "tzip" || format == "bzip";
}

// A mesh data object: "Mesh" as a whole word, an optional name, then "{";
// not a template declaration. Returns the position of the word and sets
// `bodyStart` to the character after the brace.
size_t FindMeshObject(std::string_view text, size_t from, size_t& bodyStart) {
    for (size_t at = FindCaseBlind(text, "mesh", from); at != std::string_view::npos;
         at = FindCaseBlind(text, "mesh", at + 1)) {
        if (at > 0 && IsWordChar(text[at - 1])) continue;
        size_t i = at + 4;
        if (i < text.size() && IsWordChar(text[i])) continue;
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i < text.size() && text[i] != '{') {
            while (i < text.size() && !IsSpace(text[i]) && text[i] != '{' && text[i] != '}' && text[i] != ';') ++i;
            while (i < text.size() && IsSpace(text[i])) ++i;
        }
        if (i >= text.size() || text[i] != '{') continue;
        size_t back = at;
        while (back > 0 && IsSpace(text[back - 1])) --back;
        if (back >= 8 && MatchesAt(text, back - 8, "template") && (back == 8 || !IsWordChar(text[back - 9]))) continue;
        bodyStart = i + 1;
        return at;
    }
    return std::string_view::npos;
}

// Position of field `n` (1-based) of `text` split on ";", or npos when the
// text has fewer fields. Scans from `from`, which is the start of field
// `fromField`.
size_t SeekField(std::string_view text, size_t from, uint64_t fromField, uint64_t n) {
    size_t pos = from;
    for (uint64_t f = fromField; f < n; ++f) {
        const void* semi = std::memchr(text.data() + pos, ';', text.size() - pos);
        if (!semi) return std::string_view::npos;
        pos = static_cast<size_t>(static_cast<const char*>(semi) - text.data()) + 1;
    }
    return pos;
}

size_t FieldEnd(std::string_view text, size_t start) {
    const size_t semi = text.find(';', start);
    return semi == std::string_view::npos ? text.size() : semi;
}

}  // namespace

// Writes the normalised text into `out` (room for text.size() bytes) and
// returns its length.
size_t NormalizeInto(std::string_view text, char* out) {
    // Three replacement stages run as a pipeline over one pass. Each stage only
    // needs to know whether the last character it passed on was a ";" that is
    // still free to start a match (a replacement's own ";" is not looked at again).
    char* w = out;
    bool semicolonBeforeComma = false;      // stage ";," -> ";"
    bool semicolonBeforeSemicolon = false;  // stage ";;" -> ";"
    for (const char c : text) {
        if (c == ' ') continue;  // pass 1
        // pass 2
        if (c == ',' && semicolonBeforeComma) {
            semicolonBeforeComma = false;
            continue;
        }
        semicolonBeforeComma = (c == ';');
        // pass 3
        if (c == ';') {
            if (semicolonBeforeSemicolon) {
                semicolonBeforeSemicolon = false;
                continue;
            }
            semicolonBeforeSemicolon = true;
        } else {
            semicolonBeforeSemicolon = false;
        }
        // Passes 4 to 7 come after the others, so what they remove still
        // separated the characters around it above.
        if (c == '\3' || c == '\t' || c == '\n' || c == '\r') continue;
        *w++ = c;
    }
    return static_cast<size_t>(w - out);
}

std::string NormalizeMeshText(std::string_view text) {
    std::string out(text.size(), '\0');
    out.resize(NormalizeInto(text, out.data()));
    return out;
}

namespace {

// Where "mesh{" stands, letter case aside, at or after `from`. The brace is
// rare in mesh data, so look for it first.
size_t FindMeshBrace(std::string_view n, size_t from) {
    for (size_t brace = n.find('{', from + 4); brace != std::string_view::npos; brace = n.find('{', brace + 1)) {
        if (MatchesAt(n, brace - 4, "mesh")) return brace - 4;
    }
    return std::string_view::npos;
}

// The mesh's stretch [begin, end) of the normalised text, the normalised
// text itself in `buffer`; false when the file has no mesh.
bool LocateMesh(std::string_view fileText, std::unique_ptr<char[]>& buffer, size_t& begin, size_t& end) {
    if (IsBinaryXFile(fileText)) return false;
    buffer = framework::AllocateLarge(fileText.size() + 1);
    const std::string_view n(buffer.get(), NormalizeInto(fileText, buffer.get()));

    const size_t first = FindMeshBrace(n, 0);
    const size_t second = first == std::string_view::npos ? first : FindMeshBrace(n, first + 5);
    if (second != std::string_view::npos) {
        begin = second + 5;
        const size_t third = FindMeshBrace(n, begin);
        end = third == std::string_view::npos ? n.size() : third;
        return true;
    }

    size_t bodyStart = 0;
    if (FindMeshObject(fileText, 0, bodyStart) == std::string_view::npos) return false;
    size_t nextBody = 0;
    const size_t next = FindMeshObject(fileText, bodyStart, nextBody);
    const std::string_view body =
        fileText.substr(bodyStart, next == std::string_view::npos ? std::string_view::npos : next - bodyStart);
    begin = 0;
    end = NormalizeInto(body, buffer.get());
    return true;
}

}  // namespace

MeshText FindMeshText(std::string_view fileText) {
    MeshText result;
    std::unique_ptr<char[]> buffer;
    size_t begin = 0, end = 0;
    result.found = LocateMesh(fileText, buffer, begin, end);
    if (result.found) result.text.assign(buffer.get() + begin, end - begin);
    return result;
}

int64_t ReadCount(std::string_view field) { return framework::String(field).ValInteger(); }

MeshReader::MeshReader(std::string_view fileText) {
    if (!LocateMesh(fileText, buffer_, begin_, end_)) return;
    const std::string_view text = Text();

    vertices_ = ReadCount(text.substr(0, FieldEnd(text, 0)));
    if (vertices_ < 0) return;
    // Field 3nV+2 holds the face count; it must exist.
    const uint64_t nV = static_cast<uint64_t>(vertices_);
    if (nV > (std::numeric_limits<uint64_t>::max() - 2) / 3) return;
    vertexStart_ = SeekField(text, 0, 1, 2);
    const size_t faceCountAt = vertexStart_ == std::string_view::npos ? vertexStart_ : SeekField(text, vertexStart_, 2, 3 * nV + 2);
    if (faceCountAt == std::string_view::npos) {
        vertexStart_ = 0;
        return;
    }
    faces_ = ReadCount(text.substr(faceCountAt, FieldEnd(text, faceCountAt) - faceCountAt));
    if (faces_ < 0) return;
    // The last face's index list is field 3nV+2nF+2; it must exist too.
    const uint64_t nF = static_cast<uint64_t>(faces_);
    if (nF > (std::numeric_limits<uint64_t>::max() - 3 * nV - 2) / 2) return;
    if (nF > 0) {
        faceStart_ = SeekField(text, faceCountAt, 3 * nV + 2, 3 * nV + 3);
        if (faceStart_ == std::string_view::npos ||
            SeekField(text, faceStart_, 3 * nV + 3, 3 * nV + 2 * nF + 2) == std::string_view::npos) {
            faceStart_ = 0;
            return;
        }
    }
    valid_ = true;
}

void MeshReader::ForEachVertexRow(const std::function<void(std::string_view)>& row) const {
    if (!valid_) return;
    const std::string_view text = Text();
    size_t pos = vertexStart_;
    for (int64_t l = 0; l < vertices_; ++l) {
        // Three fields and the two ";" between them are one stretch of the text.
        const size_t start = pos;
        size_t end = FieldEnd(text, pos);
        end = FieldEnd(text, end + 1);
        end = FieldEnd(text, end + 1);
        row(text.substr(start, end - start));
        pos = end + 1;
    }
}

void MeshReader::ForEachFaceRow(const std::function<void(std::string_view)>& row) const {
    if (!valid_) return;
    const std::string_view text = Text();
    std::string scratch;
    size_t pos = faceStart_;
    for (int64_t m = 0; m < faces_; ++m) {
        const size_t start = pos;
        size_t end = FieldEnd(text, pos);
        end = FieldEnd(text, end + 1);
        scratch.assign(text.substr(start, end - start));
        for (char& c : scratch) {
            if (c == ',') c = ';';
        }
        row(scratch);
        pos = end + 1;
    }
}

}  // namespace app
