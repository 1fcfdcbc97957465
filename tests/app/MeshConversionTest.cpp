#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/MeshReader.h"
#include "app/TDMFWriter.h"
#include "framework/core/RowStore.h"

namespace HOSTBIND_TEST_UNIT {

using namespace app;

namespace {

std::string ReadFile(const std::string& name) {
    std::ifstream in(std::string(APP_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Rows {
    std::vector<std::string> vertices, faces;
};

Rows RowsOf(const MeshReader& r) {
    Rows rows;
    r.ForEachVertexRow([&](std::string_view row) { rows.vertices.emplace_back(row); });
    r.ForEachFaceRow([&](std::string_view row) { rows.faces.emplace_back(row); });
    return rows;
}

framework::RowStore Store(const std::vector<std::string>& rows) {
    framework::RowStore s;
    for (const auto& r : rows) s.AddRow(r);
    return s;
}

std::string Convert(const std::string& x) {
    MeshReader reader(x);
    EXPECT_TRUE(reader.HasMesh());
    framework::RowStore vertices, faces;
    reader.ForEachVertexRow([&](std::string_view row) { vertices.AddRow(row); });
    reader.ForEachFaceRow([&](std::string_view row) { faces.AddRow(row); });
    return BuildTDMF(faces, vertices, "\n").text;
}

const std::string kTemplate = "xof 0302txt 0064\ntemplate Mesh {\n <3D82AB44-62DA-11cf-AB39-0020AF71E433>\n}\n";

}  // namespace

TEST(MeshConversion, GoldenFilesConvertExactly) {
    for (const char* name : {"tetrahedron", "cube"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Convert(ReadFile(std::string(name) + ".x")), ReadFile(std::string(name) + ".3dmf"));
    }
}

TEST(MeshConversion, NormalisationPassesRunInOrder) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1; 2;,\n3", "1;2;3"},
        {";;;", ";;"},         // pass 3 leaves one empty field
        {";,,", ";,"},         // a replacement's own ";" is not looked at again
        {";\n,", ";,"},        // a line break keeps the "," from the ";"
        {";\t;", ";;"},        // so does a tab for ";;"
        {"; ;", ";"},          // blanks go first
        {"a\3b\rc", "abc"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeMeshText(c.in), c.out) << c.in;
}

TEST(MeshConversion, RowsFollowTheFieldRule) {
    struct Case {
        std::string x;
        int64_t nV, nF;
        std::vector<std::string> vertices, faces;
    } cases[] = {
        // The unnamed mesh after a template declaration ("Mesh {" and "Mesh{").
        {kTemplate + "Mesh {\n2;\n1;2;3;,\n4;5;6;;\n1;\n3;0,1,1;;\n}", 2, 1, {"1;2;3", "4;5;6"}, {"3;0;1;1"}},
        {kTemplate + "Mesh{2;1;2;3;4;5;6;1;3;0,1,1;}", 2, 1, {"1;2;3", "4;5;6"}, {"3;0;1;1"}},
        // A count of 4.9 reads as 4.
        {kTemplate + "Mesh {4.9; 1;1;1;, 2;2;2;, 3;3;3;, 4;4;4;; 1; 4;0,1,2,3;;}", 4, 1,
         {"1;1;1", "2;2;2", "3;3;3", "4;4;4"}, {"4;0;1;2;3"}},
        // A named mesh without template declarations.
        {"xof 0303txt 0032\nMesh Cube {1; 0;0;0;; 1; 3;0,0,0;;}", 1, 1, {"0;0;0"}, {"3;0;0;0"}},
        // A named mesh after a template declaration.
        {kTemplate + "Mesh Named_1 {1; 0;0;0;; 1; 3;0,0,0;;}", 1, 1, {"0;0;0"}, {"3;0;0;0"}},
        // ";;;" leaves an empty field that shifts the rest.
        {kTemplate + "Mesh {2; 1;1;1;;; 2;2;0;; 0;;}", 2, 0, {"1;1;1", ";2;2"}, {}},
        // A face of two indices.
        {kTemplate + "Mesh {3; 0;0;0;, 1;1;1;, 2;2;2;; 1; 3;0,1;;}", 3, 1, {"0;0;0", "1;1;1", "2;2;2"}, {"3;0;1"}},
        // A "," after a line break begins the next field.
        {kTemplate + "Mesh {2; 0;0;0;\n,1;1;1;; 0;;}", 2, 0, {"0;0;0", ",1;1;1"}, {}},
        // Zero faces is an empty list, not a missing mesh.
        {kTemplate + "Mesh {1; 5;6;7;; 0;;}", 1, 0, {"5;6;7"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        MeshReader r(c.x);
        ASSERT_TRUE(r.HasMesh());
        EXPECT_EQ(r.VertexCount(), c.nV);
        EXPECT_EQ(r.FaceCount(), c.nF);
        const Rows rows = RowsOf(r);
        EXPECT_EQ(rows.vertices, c.vertices);
        EXPECT_EQ(rows.faces, c.faces);
    }
}

TEST(MeshConversion, TheMeshEndsAtTheNextMeshObject) {
    const MeshReader r("xof 0303txt 0032\nMesh A {1; 1;1;1;; 0;;}\nMesh B {1; 2;2;2;; 0;;}");
    ASSERT_TRUE(r.HasMesh());
    EXPECT_EQ(RowsOf(r).vertices, std::vector<std::string>{"1;1;1"});
}

TEST(MeshConversion, FilesWithoutAReadableMeshAreRefused) {
    const std::string cases[] = {
        "",
        "xof 0302txt 0064\n",
        "xof 0302bin 0032\x01\x00\x04\x00\x00\x00Mesh{",
        "xof 0302bzip0032 compressed",
        std::string("\x00\x01\x02Mesh\n\x00", 8),
        kTemplate + "Mesh {-1; 0;;}",                   // negative vertex count
        kTemplate + "Mesh {1; 0;0;0;; -3; 3;0,0,0;;}",  // negative face count
        kTemplate + "Mesh {5; 0;0;0;;}",                 // vertex fields past the end
        kTemplate + "Mesh {1; 0;0;0;; 4; 3;0,0,0;;}",    // face fields past the end
        kTemplate + "Mesh {9223372036854775807; 1;}",    // counts that no file can hold
        kTemplate + "Mesh {1e300; 1;}",
        "template Mesh { DWORD nVertices; }",            // a template alone is no mesh
        "MeshX {1; 0;0;0;; 0;;}",                        // not the word Mesh
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(x);
        const MeshReader r(x);
        EXPECT_FALSE(r.HasMesh());
        EXPECT_TRUE(RowsOf(r).vertices.empty());
    }
}

TEST(MeshConversion, FacesOtherThanTrianglesAndQuadsAreSkippedAndReportedOncePerSize) {
    const auto faces = Store({"3;5;6;7", "5;0;1;2;3;4", "3;5;6;7;8", "12;1;2", "4;0;1;2;3", "5;1;1;1;1;1", ";0", "3;0;1"});
    const auto vertices = Store({"1;2;3", ";;"});
    const TDMFText t = BuildTDMF(faces, vertices, "\n");
    EXPECT_EQ(t.triangles, 5);
    EXPECT_EQ(t.skippedFaceSizes, (std::vector<std::string>{"5", "12", ""}));
    EXPECT_NE(t.text.find("\n5 0 0 0 2 0\n# Triangles\n5 6 7\n5 6 7\n0 1 3\n1 2 3\n0 1 \n# Vertices\n1 2 3\n  \n"),
              std::string::npos)
        << t.text;
}

TEST(MeshConversion, AMeshWithoutTrianglesIsEmpty) {
    EXPECT_TRUE(BuildTDMF(Store({}), Store({"1;2;3"}), "\n").IsEmptyMesh());
    EXPECT_TRUE(BuildTDMF(Store({"5;1;2;3;4;5"}), Store({"1;2;3"}), "\n").IsEmptyMesh());
    EXPECT_FALSE(BuildTDMF(Store({"3;0;0;0"}), Store({"1;2;3"}), "\n").IsEmptyMesh());
}

TEST(MeshConversion, BoundingBoxKeepsTheTextOfTheFirstExtremeCoordinate) {
    const auto t = BuildTDMF(Store({"3;0;1;2"}), Store({"1.50;-0;2", "1.5;-2e0;10", "-3;-2.0;2.0"}), "\r\n").text;
    EXPECT_NE(t.find("# Vertices\r\n1.50 -0 2\r\n1.5 -2e0 10\r\n-3 -2.0 2.0\r\n-3 -2e0 2 1.50 -0 10 False\r\n)\r\n)\r\n"),
              std::string::npos)
        << t;
}

// Only vertices whose three coordinates are numbers make the box; a field
// that is empty, missing or no number keeps its vertex out, and with no such
// vertex there is no box line at all.
TEST(MeshConversion, BoundingBoxHoldsOnlyVerticesOfThreeNumbers) {
    struct Case {
        std::vector<std::string> vertices;
        const char* box;  // "" for no box line
    };
    const std::vector<Case> cases = {
        {{";;", "1;2;3"}, "1 2 3 1 2 3"},
        {{"5.0;;", "1;2;3", "-1;0;4"}, "-1 0 3 1 2 4"},
        {{"abc;1;2", "1;2;3"}, "1 2 3 1 2 3"},
        {{"1;2", "3;4;5"}, "3 4 5 3 4 5"},
        {{" 2 ;1;1", "1;1;1"}, "1 1 1 2 1 1"},
        {{"nan;1;1", "inf;1;1", "-inf;1;1", "1e999;1;1", "+-1;1;1", "0x10;1;1", "1.0x;1;1", "1e;1;1", "0;0;0"},
         "0 0 0 0 0 0"},
        {{"+1;-.5;1e1"}, "+1 -.5 1e1 +1 -.5 1e1"},
        // Below the smallest double a coordinate is 0; beyond the largest it is none.
        {{"1e-400;5.0;5.0", "1;6;6"}, "1e-400 5.0 5.0 1 6 6"},
        {{"2;2;2", "-1e-400;3;-2.5e-324", "1e400;0;0"}, "-1e-400 2 -2.5e-324 2 3 2"},
        {{";;"}, ""},
        {{"1;2"}, ""},
        {{"a;b;c", "5.0;;"}, ""},
    };
    for (const Case& c : cases) {
        const std::string text = BuildTDMF(Store({"3;0;0;0"}), Store(c.vertices), "\n").text;
        SCOPED_TRACE(text);
        if (*c.box != '\0') {
            const std::string tail = "\n" + std::string(c.box) + " False\n)\n)\n";
            ASSERT_GE(text.size(), tail.size());
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        } else {
            EXPECT_EQ(text.find("False"), std::string::npos);
            EXPECT_EQ(text.substr(text.size() - 4), ")\n)\n");
        }
    }
}

TEST(MeshConversion, OutputFileNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"model.x", "model.3dmf"}, {"MODEL.X", "MODEL.3dmf"}, {"model.obj", "model.obj.3dmf"},
                 {".x", ".3dmf"},           {"x", "x.3dmf"},           {"a.x.x", "a.x.3dmf"},
                 {"modèle.x", "modèle.3dmf"}};
    for (const auto& c : cases) EXPECT_EQ(TDMFFileName(c.in).Bytes(), c.out) << c.in;
}

}  // namespace HOSTBIND_TEST_UNIT
