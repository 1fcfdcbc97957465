/*
 * Resolves symbolic links step by step: FollowLinks examines the name, asks MayFollowLink about
 * its folder, reads the link and rewrites the path until it no longer names a link.
 */
#include "framework/core/Links.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

namespace framework {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool MayFollowLink(const struct stat& link, const std::string& folder) {
    struct stat dir{};
    if (::stat(folder.c_str(), &dir) != 0) return false;
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    // Both bits must be set for the owner test to apply: mode 1777 has them, 0755 does not.
    if ((dir.st_mode & kShared) != kShared) return true;
    return link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

int ReadLinkText(const std::string& path, std::string& target) {
    target.assign(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    target.resize(static_cast<size_t>(n));
    return 0;
}

int FollowLinks(std::string& path) {
    for (int depth = 0; depth < kMostLinks; ++depth) {
        struct stat st{};
        // A name that cannot be examined also ends the walk with 0, so a missing file can still be
        // created there.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        const std::string folder = FolderOf(path);
        if (!MayFollowLink(st, folder)) return EACCES;
        std::string target;
        if (const int error = ReadLinkText(path, target); error != 0) return error;
        // A relative target counts from the link's folder: /a/b pointing to c gives /a/c.
        path = !target.empty() && target.front() == '/' ? target : folder + "/" + target;
    }
    return ELOOP;
}

}  // namespace framework
