// A PDF file written out from its objects: numbered from 1 in the order
// given, with a cross-reference table and a trailer whose root is object 1
// (`trailerExtra`: more trailer entries, such as an Info or an ID).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

inline std::string HandWrittenPdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "") {
    std::string file = "%PDF-1.5\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = file.size();
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        file += line;
    }
    file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailerExtra +
            " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return file;
}

}  // namespace testsupport
