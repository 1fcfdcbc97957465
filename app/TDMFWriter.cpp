#include "app/TDMFWriter.h"

#include <array>
#include <charconv>
#include <limits>
#include <unordered_set>

#include "framework/core/LargeMemory.h"

namespace app {

namespace {

// Fields of a row split on ";", numbered from 1; missing ones are empty.
struct RowFields {
    std::array<std::string_view, 5> f{};  // fields 1 to 5 are all the writer reads
    explicit RowFields(std::string_view row) {
        size_t pos = 0;
        for (size_t k = 0; k < f.size(); ++k) {
            const size_t semi = row.find(';', pos);
            f[k] = row.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
            if (semi == std::string_view::npos) break;
            pos = semi + 1;
        }
    }
    std::string_view operator[](size_t oneBased) const { return f[oneBased - 1]; }
};

void Line3(std::string& out, std::string_view a, std::string_view b, std::string_view c, std::string_view eol) {
    out.append(a).append(" ").append(b).append(" ").append(c).append(eol);
}

// The value of a coordinate as the framework's number reading gives it; plain
// decimals, nearly all of them, are read directly.
double CoordinateValue(std::string_view text) {
    size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    double v = 0;
    if (digits && i == text.size() && text.back() != '.' &&
        std::from_chars(text.data(), text.data() + text.size(), v).ec == std::errc()) {
        return v;
    }
    return framework::String(text).Val();
}

struct Extent {
    double value = 0;
    std::string_view text;
    bool set = false;
};

}  // namespace

TDMFText BuildTDMF(const framework::RowStore& faces, const framework::RowStore& vertices, std::string_view eol) {
    TDMFText result;

    int64_t triangles = 0;
    // The sizes already listed (views into the rows): a file may have as
    // many distinct sizes as faces, and each face looks its size up once.
    std::unordered_set<std::string_view> skipped;
    for (size_t i = 0; i < faces.Count(); ++i) {
        const RowFields row(faces.Row(i));
        if (row[1] == "3") {
            triangles += 1;
        } else if (row[1] == "4") {
            triangles += 2;
        } else if (skipped.insert(row[1]).second) {
            result.skippedFaceSizes.emplace_back(row[1]);
        }
    }
    result.triangles = triangles;

    std::string& out = result.text;
    // A face row gives at most two lines no longer than itself, a vertex row one.
    framework::ReserveLarge(out, 1024 + 2 * (faces.TotalBytes() + faces.Count() * eol.size()) +
                                     vertices.TotalBytes() + vertices.Count() * eol.size());
    for (const char* line : {"3DMetafile ( 1 6 Normal tableofcontents0> )", "trimesh0:", "Container (", "TriMesh (",
                             "# Number of triangles and vertices:"}) {
        out.append(line).append(eol);
    }
    out.append(std::to_string(triangles))
        .append(" 0 0 0 ")
        .append(std::to_string(vertices.Count()))
        .append(" 0")
        .append(eol);
    out.append("# Triangles").append(eol);
    for (size_t i = 0; i < faces.Count(); ++i) {
        const RowFields row(faces.Row(i));
        if (row[1] == "3") {
            Line3(out, row[2], row[3], row[4], eol);
        } else if (row[1] == "4") {
            Line3(out, row[2], row[3], row[5], eol);
            Line3(out, row[3], row[4], row[5], eol);
        }
    }
    out.append("# Vertices").append(eol);
    std::array<Extent, 3> low, high;
    for (size_t i = 0; i < vertices.Count(); ++i) {
        const RowFields row(vertices.Row(i));
        Line3(out, row[1], row[2], row[3], eol);
        for (size_t axis = 0; axis < 3; ++axis) {
            const std::string_view text = row[axis + 1];
            const double v = CoordinateValue(text);
            // The first coordinate that holds the extreme value gives its text.
            if (!low[axis].set || v < low[axis].value) low[axis] = {v, text, true};
            if (!high[axis].set || v > high[axis].value) high[axis] = {v, text, true};
        }
    }
    auto textOf = [](const Extent& e) { return e.set ? e.text : std::string_view("0"); };
    out.append(textOf(low[0])).append(" ").append(textOf(low[1])).append(" ").append(textOf(low[2])).append(" ");
    out.append(textOf(high[0])).append(" ").append(textOf(high[1])).append(" ").append(textOf(high[2]));
    out.append(" False").append(eol);
    out.append(")").append(eol).append(")").append(eol);
    return result;
}

framework::String TDMFFileName(const framework::String& droppedName) {
    if (droppedName.Right(2) == framework::String(".x")) {
        return droppedName.Left(droppedName.Len() - 2) + framework::String(".3dmf");
    }
    return droppedName + framework::String(".3dmf");
}

}  // namespace app
