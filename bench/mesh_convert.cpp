// Times the application's conversion road on one file, without the window's
// fixed pauses: read the whole file, fill the two row lists, build the 3DMF
// text and write it beside the input.
//   mesh_convert generate FILE VERTICES FACES   writes a test mesh
//   mesh_convert convert FILE                   converts it into FILE without .x, + .3dmf
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/MeshFiles.h"
#include "app/MeshReader.h"
#include "app/TDMFWriter.h"
#include "framework/core/RowStore.h"

namespace {

// Writes a text mesh of the wanted size and returns the exit status for main.
int Generate(const char* path, long vertices, long faces) {
    std::ofstream out(path, std::ios::binary);
    out << "xof 0302txt 0064\ntemplate Mesh {\n <3D82AB44-62DA-11cf-AB39-0020AF71E433>\n DWORD nVertices;\n"
           " array Vector vertices[nVertices];\n DWORD nFaces;\n array MeshFace faces[nFaces];\n [...]\n}\n\nMesh {\n";
    out << ' ' << vertices << ";\n";
    char line[128];
    // The points fill a grid: x steps with each vertex, y with every 1,000 and z with every
    // million. Vertex 1,234,567 gets x 0.567, y 0.234 and z 0.25.
    for (long i = 0; i < vertices; ++i) {
        std::snprintf(line, sizeof line, " %.6f; %.6f; %.6f;%s\n", (i % 1000) * 0.001, (i / 1000 % 1000) * 0.001,
                      (i / 1000000) * 0.5 - 0.25, i + 1 == vertices ? ";" : ",");
        out << line;
    }
    out << ' ' << faces << ";\n";
    for (long f = 0; f < faces; ++f) {
        // Faces are strips of three neighbouring vertices, starting over when they reach the end,
        // so vertices must be at least 3. With 5 vertices, a runs 0, 1, 2, 0 and so on, and the
        // highest index is 4.
        const long a = f % (vertices - 2);
        std::snprintf(line, sizeof line, " 3; %ld, %ld, %ld;%s\n", a, a + 1, a + 2, f + 1 == faces ? ";" : ",");
        out << line;
    }
    out << "}\n";
    // A failed open or write stays recorded in the stream, so one test at the end covers the
    // earlier steps.
    return out ? 0 : 1;
}

int Convert(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const auto file = framework::New<framework::FolderItem>(path);
    std::optional<std::string> text = app::ReadMeshFile(file);
    if (!text) {
        std::cerr << "cannot open " << path << "\n";
        return 1;
    }
    framework::RowStore vertices, faces;
    {
        const app::MeshReader reader(*text);
        // The text is dropped before any rows are made, to hold less memory at once; the reader
        // must not refer to it after its construction. The enclosing block likewise ends the
        // reader before the 3DMF text is built.
        text.reset();
        if (!reader.HasMesh()) {
            std::cerr << "no mesh\n";
            return 1;
        }
        reader.ForEachVertexRow([&](std::string_view row) { vertices.AddRow(row); });
        reader.ForEachFaceRow([&](std::string_view row) { faces.AddRow(row); });
    }
    // Faces come first, then vertices. Both are RowStores, so the compiler would not notice a
    // swap.
    app::TDMFText out = app::BuildTDMF(faces, vertices, "\n");
    // Only out.text is moved away; out.triangles is still read for the summary below.
    const auto written = app::WriteTDMFFile(file, std::move(out.text));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "converted " << vertices.Count() << " vertices, " << out.triangles << " triangles in " << s << " s\n";
    return written.outcome == app::WriteOutcome::Written ? 0 : 1;
}

}  // namespace

// Exits with 0 on success, 1 when the work failed and 2 for a wrong call. argc counts the program
// name and the verb too, hence 5 and 3.
int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "generate" && argc == 5) return Generate(argv[2], std::atol(argv[3]), std::atol(argv[4]));
    if (verb == "convert" && argc == 3) return Convert(argv[2]);
    std::cerr << "usage: mesh_convert generate FILE VERTICES FACES | convert FILE\n";
    return 2;
}
