// Links that we resolve ourselves are followed only where the kernel would
// follow them for this process under fs.protected_symlinks (Debian's
// default), whatever the system's own setting, since the kernel never sees
// them, and a write that we open ourselves follows the same rule, so that it
// holds on systems that turned the setting off (containers often have): a
// link in a sticky folder that everyone may write, only when it is the
// process's (effective) user's or the folder owner's. Anywhere else a link
// is followed. Another user's link in /tmp thus never sends a write (or the
// file a name stands for) somewhere that user chose.
#pragma once

#include <sys/stat.h>

#include <string>

namespace framework {

// The folder of the name at path ("." for a bare name, "/" at the root).
std::string FolderOf(const std::string& path);

// The rule for the link `link` (lstat's answer) in the folder at `folder`.
bool MayFollowLink(const struct stat& link, const std::string& folder);

// The link's text: 0 or the error number.
int ReadLinkText(const std::string& path, std::string& target);

// The file that writing to path reaches: the links at its end followed one
// step at a time (a dangling link names the file it points to); 0, EACCES
// for a link that may not be followed (the kernel's answer), ELOOP after
// kMostLinks links, or the error that stopped it. The caller opens the
// answer with O_NOFOLLOW, so that a link that takes the name meanwhile is
// not followed either.
inline constexpr int kMostLinks = 40;
int FollowLinks(std::string& path);

}  // namespace framework
