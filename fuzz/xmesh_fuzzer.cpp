// DirectX .x text meshes read into the two row lists and built into 3DMF
// text, the application's conversion road without its window. Slow under
// AddressSanitizer (about 10 runs a second): each row list starts with 12 MiB
// of blocks, made for millions of rows, which the sanitizer maps and poisons
// on every run.
#include <string_view>

#include "FuzzTarget.h"
#include "app/MeshReader.h"
#include "app/TDMFWriter.h"
#include "framework/core/RowStore.h"

HOSTBIND_FUZZ_TARGET(xmesh) {
    const app::MeshReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reader.HasMesh()) return;
    framework::RowStore vertices;
    framework::RowStore faces;
    reader.ForEachVertexRow([&](std::string_view row) { vertices.AddRow(row); });
    reader.ForEachFaceRow([&](std::string_view row) { faces.AddRow(row); });
    HOSTBIND_FUZZ_CHECK(static_cast<int64_t>(vertices.Count()) == reader.VertexCount());
    HOSTBIND_FUZZ_CHECK(static_cast<int64_t>(faces.Count()) == reader.FaceCount());
    app::BuildTDMF(faces, vertices, "\n");
}
