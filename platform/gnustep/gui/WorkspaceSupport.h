// The workspace completions' shared pieces: platform strings and errors,
// and the posting of workspace notifications (types: ContentTypes.h).
#pragma once

#include <string>
#include <vector>

#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui::workspace {

// An autoreleased platform string of UTF-8 text.
id StringOf(const std::string& text);

// An autoreleased NSError of NSPOSIXErrorDomain: `code`, with the cause's
// text and `path` (NSFilePath) in its user info.
id PosixError(int code, const std::string& path);

// The data folders of the XDG base directories, the user's first
// ($XDG_DATA_HOME or ~/.local/share, read at each call), then $XDG_DATA_DIRS'.
std::vector<std::string> DataFolders();

// Gives the workspace class its icons (several files, a file's own icon)
// and file labels (WorkspaceIcons.cpp).
void CompleteIcons(Class workspaceClass);

// Posts `name` with `userInfo` to the workspace's centre, delivered in this
// process before the call returns.
void PostWorkspaceNotification(id workspace, const char* name, id userInfo);

}  // namespace platform::gnustep::gui::workspace
