// Reads the vertex and face lists of the mesh of a DirectX .x text file.
//
// The text is normalised (blanks, ";," and ";;" runs, tabs and line breaks
// removed), the mesh's text is cut out, and its ";" fields give the counts,
// the vertex rows ("x;y;z") and the face rows ("n;i1;i2;...").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace app {

// The seven normalisation passes, each as if run over the whole text in turn:
// remove " ", ";," to ";", ";;" to ";", remove characters 3, 9, 10 and 13.
// Done in one pass over the text.
std::string NormalizeMeshText(std::string_view text);

// The normalised text of the file's mesh, or nothing when it has none.
// When the normalised file holds "Mesh{" twice or more (a declared Mesh
// template, then an unnamed mesh), the mesh runs from the second to the third
// occurrence. Otherwise it starts after the brace of the file's first mesh
// data object ("Mesh" as a whole word, an optional name, then "{", not a
// template declaration) and runs to the next such object or the end.
// Binary and compressed .x files hold no text mesh.
struct MeshText {
    bool found = false;
    std::string text;
};
MeshText FindMeshText(std::string_view fileText);

class MeshReader {
public:
    // Reads the mesh of a whole .x file text.
    explicit MeshReader(std::string_view fileText);

    // False when the file has no mesh, a count is negative, or the counts
    // call for fields that the mesh text does not hold.
    bool HasMesh() const noexcept { return valid_; }
    int64_t VertexCount() const noexcept { return vertices_; }
    int64_t FaceCount() const noexcept { return faces_; }

    // Each vertex row "x;y;z" and face row "n;i1;i2;..." in order. The text
    // passed is valid during the call only.
    void ForEachVertexRow(const std::function<void(std::string_view)>& row) const;
    void ForEachFaceRow(const std::function<void(std::string_view)>& row) const;

private:
    std::string_view Text() const noexcept { return std::string_view(buffer_.get() + begin_, end_ - begin_); }

    std::unique_ptr<char[]> buffer_;  // the normalised text
    size_t begin_ = 0, end_ = 0;      // the mesh's stretch of it
    bool valid_ = false;
    int64_t vertices_ = 0;
    int64_t faces_ = 0;
    size_t vertexStart_ = 0;  // byte offset of field 2
    size_t faceStart_ = 0;    // byte offset of field 3nV+3
};

// The reading of a count: the number at the start of the text, truncated
// toward zero, saturated to the 64-bit range; 0 when there is none.
int64_t ReadCount(std::string_view field);

}  // namespace app
