// shared-mime-info package files: every extension read is one that a name
// can end with, of a type that the file names.
#include <string_view>
#include <vector>

#include "FuzzTarget.h"
#include "platform/gnustep/MimePackages.h"

HOSTBIND_FUZZ_TARGET(mime_package) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    std::vector<platform::gnustep::types::PackageGlob> globs;
    platform::gnustep::types::ReadPackageGlobs(xml, globs);
    for (const auto& glob : globs) {
        HOSTBIND_FUZZ_CHECK(!glob.type.empty());
        HOSTBIND_FUZZ_CHECK(!glob.extension.empty());
        HOSTBIND_FUZZ_CHECK(glob.extension.find_first_of("*?[") == std::string_view::npos);
    }
}
