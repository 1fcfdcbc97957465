// The mounted volumes, as the framework's FolderItem and the CoreFoundation
// library's HFS paths both name them.
#pragma once

#include <string>
#include <vector>

namespace platform::gnustep {

// The root first, then the mount points of file systems on block devices,
// each once, read from /proc/self/mounts.
std::vector<std::string> MountedVolumes();

}  // namespace platform::gnustep
