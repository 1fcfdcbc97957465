#include "app/TDMFWriter.h"

#include <array>
#include <charconv>
#include <cctype>
#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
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

// The nearest double of a decimal number that from_chars found out of range
// (the whole text is one number already), read by strtod in the C locale.
double OutOfRangeValue(std::string_view number) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string copy(number);
    return strtod_l(copy.c_str(), nullptr, c);
}

// A coordinate that is a number: the field, blanks around it aside, is all
// one finite decimal number (an exponent allowed; one below the smallest
// double is 0); nullopt for an empty field, text such as "abc" or "1.0x",
// and numbers beyond the largest double. The standard reader
// is strict where the framework's number reading takes "abc" as 0.
std::optional<std::pair<double, std::string_view>> CoordinateNumber(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::string_view magnitude = digits;
    if (!magnitude.empty() && magnitude.front() == '-' && digits.data() == text.data()) magnitude.remove_prefix(1);
    // Digits or a point first: the reader would take "inf" and "nan" too.
    if (magnitude.empty() || !(std::isdigit(static_cast<unsigned char>(magnitude.front())) || magnitude.front() == '.')) {
        return std::nullopt;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (end != digits.data() + digits.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value unset for both ends of the range; the
        // C reader gives the nearest double: 0 (with its sign) below the
        // smallest, an infinity above the largest, which is no coordinate.
        v = OutOfRangeValue(digits);
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(v)) return std::nullopt;
    return std::pair{v, text};
}

struct Extent {
    double value = 0;
    std::string_view text;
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
    // The box holds the vertices whose three coordinates are numbers; the
    // first coordinate holding each extreme gives its text. A vertex with an
    // empty or other field stays out of it, and without any such vertex no
    // box is written: never an empty field in the line.
    std::array<Extent, 3> low, high;
    bool boxed = false;
    for (size_t i = 0; i < vertices.Count(); ++i) {
        const RowFields row(vertices.Row(i));
        Line3(out, row[1], row[2], row[3], eol);
        const std::array point = {CoordinateNumber(row[1]), CoordinateNumber(row[2]), CoordinateNumber(row[3])};
        if (!point[0] || !point[1] || !point[2]) continue;
        for (size_t axis = 0; axis < 3; ++axis) {
            const auto& [v, text] = *point[axis];
            if (!boxed || v < low[axis].value) low[axis] = {v, text};
            if (!boxed || v > high[axis].value) high[axis] = {v, text};
        }
        boxed = true;
    }
    if (boxed) {
        for (const Extent& e : {low[0], low[1], low[2], high[0], high[1], high[2]}) out.append(e.text).append(" ");
        out.append("False").append(eol);
    }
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
