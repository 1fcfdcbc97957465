// shared-mime-info's package files (<data folder>/mime/packages/*.xml), the
// sources that update-mime-database compiles: the one place that keeps the
// order in which a type's authors listed its file-name extensions (the
// compiled globs2 sorts them by weight and then by its own order). Headless.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::gnustep::types {

// One extension glob of a package file: "*.txt" of text/plain is
// {"text/plain", "txt"}, the type as the file spells it.
struct PackageGlob {
    std::string type;
    std::string extension;
};

// The extension globs ("*." followed by no wildcard) of every type of a
// package file, in the file's order. A text that is not a well-formed
// package file (no mime-info root, broken XML, an entity declaration: no
// entity is ever expanded) gives false, and `globs` keeps what came before
// the fault.
bool ReadPackageGlobs(std::string_view xml, std::vector<PackageGlob>& globs);

}  // namespace platform::gnustep::types
