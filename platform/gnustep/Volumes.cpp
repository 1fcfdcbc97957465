/*
 * Lists mount points by reading the kernel's mount table line by line, undoing its escapes and
 * dropping repeats; if the table cannot be opened, the answer is the root alone.
 */
#include "platform/gnustep/Volumes.h"

#include <algorithm>
#include <fstream>

namespace platform::gnustep {

std::vector<std::string> MountedVolumes() {
    std::vector<std::string> mountPoints{"/"};
    std::ifstream mounts("/proc/self/mounts");
    std::string device, mountPoint, rest;
    while (mounts >> device >> mountPoint && std::getline(mounts, rest)) {
        // Skips file systems whose source is not a path, such as proc or tmpfs.
        if (device.empty() || device.front() != '/') continue;
        // Octal escapes of blanks and tabs in mount points.
        std::string decoded;
        for (size_t i = 0; i < mountPoint.size(); ++i) {
            if (mountPoint[i] == '\\' && i + 3 < mountPoint.size()) {
                // Three octal digits give one byte: "\040" is 0 * 64 + 4 * 8 + 0 = 32, a space.
                decoded += static_cast<char>((mountPoint[i + 1] - '0') * 64 + (mountPoint[i + 2] - '0') * 8 +
                                             (mountPoint[i + 3] - '0'));
                i += 3;
            } else {
                decoded += mountPoint[i];
            }
        }
        if (std::find(mountPoints.begin(), mountPoints.end(), decoded) == mountPoints.end()) {
            mountPoints.push_back(decoded);
        }
    }
    return mountPoints;
}

}  // namespace platform::gnustep
