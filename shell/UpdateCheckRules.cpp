/*
 * Builds the path of the version file and judges its text by substring tests alone; version
 * numbers are not compared by size.
 */
#include "shell/UpdateCheckRules.h"

namespace shell {

framework::String VersionFilePath(const framework::String& applicationName) {
    return "/" + applicationName.ReplaceAll(" ", "").Lowercase() + "/version.txt";
}

bool IsNewVersionAnnounced(const framework::String& body, const framework::String& applicationName, int64_t major,
                           int64_t minor) {
    const framework::String version = framework::Str(major) + "." + framework::Str(minor);
    // InStr answers 0 for no match, so an empty body does not hold the name and announces nothing.
    return body.InStr(applicationName) > 0 && body.InStr(version) == 0;
}

}  // namespace shell
