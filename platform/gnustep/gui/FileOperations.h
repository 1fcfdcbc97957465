// The workspace's file operations on POSIX paths: each answers 0 or the
// errno of its first failure, never replaces an existing target and leaves
// no partial target in place.
#pragma once

#include <string>

namespace platform::gnustep::gui::files {

// Copies a file, link or folder tree to `target`, keeping permissions,
// times, ownership where allowed and extended attributes; a failed copy is
// removed.
int CopyItem(const std::string& source, const std::string& target);
// Renames; across devices copies, then removes the source (a failed copy is
// removed and the source stays).
int MoveItem(const std::string& source, const std::string& target);
// A symbolic link at `target` to `source`.
int LinkItem(const std::string& source, const std::string& target);
// Removes a file, link or folder tree (links are not followed).
int DestroyItem(const std::string& path);
// Copies `path` beside itself as "name copy.ext", "name copy 2.ext"…; the
// copy's path goes to `copyPath`.
int DuplicateItem(const std::string& path, std::string* copyPath);
// Moves `path` to a trash as freedesktop.org's trash rules place it: the home
// trash when it lies on the file's device, else the device's
// "$topdir/.Trash/$uid" or "$topdir/.Trash-$uid". Without a usable trash the
// file stays where it is. The trashed item's path goes to `trashedPath`.
int RecycleItem(const std::string& path, std::string* trashedPath);

}  // namespace platform::gnustep::gui::files
