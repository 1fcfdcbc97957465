// Builds the text of a 3DMF metafile holding one triangle mesh from the face
// rows ("n;i1;i2;...") and vertex rows ("x;y;z") of the main window's lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/RowStore.h"
#include "framework/core/String.h"

namespace app {

struct TDMFText {
    std::string text;
    int64_t triangles = 0;
    // The first field of each face row that is neither "3" nor "4", each size
    // once, in the order first met.
    std::vector<std::string> skippedFaceSizes;
    // A TriMesh without triangles is refused by 3DMF readers.
    bool IsEmptyMesh() const noexcept { return triangles == 0; }
};

// Triangles come from faces of 3 indices (1, 2, 3) and of 4 (1, 2, 4 and
// 2, 3, 4); other faces are skipped. Numbers are copied as they stand. The
// points are followed by their bounding box, so that readers find the end of
// the TriMesh object.
TDMFText BuildTDMF(const framework::RowStore& faces, const framework::RowStore& vertices, std::string_view eol);

// "model.x" gives "model.3dmf" (".x" in any case); any other name gets
// ".3dmf" appended.
framework::String TDMFFileName(const framework::String& droppedName);

}  // namespace app
