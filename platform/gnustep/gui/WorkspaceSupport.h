// The workspace completions' shared pieces: type names and the posting of
// workspace notifications.
#pragma once

#include <string>

#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui::workspace {

// An autoreleased platform string of UTF-8 text.
id StringOf(const std::string& text);

// An autoreleased NSError of NSPOSIXErrorDomain: `code`, with the cause's
// text and `path` (NSFilePath) in its user info.
id PosixError(int code, const std::string& path);

// The shared-mime-info type that a well-known uniform type identifier
// stands for ("public.plain-text" is "text/plain"); any other text as it is.
std::string MimeTypeOf(const std::string& type);

// GIO's content type of the file at `path` (by name, then by its first
// bytes when the name leaves it unsure), links followed; 0, or the errno
// that stops it (ENOENT for a missing file).
int ContentTypeOfFile(const std::string& path, std::string* type);

// Posts `name` with `userInfo` to the workspace's centre, delivered in this
// process before the call returns.
void PostWorkspaceNotification(id workspace, const char* name, id userInfo);

}  // namespace platform::gnustep::gui::workspace
