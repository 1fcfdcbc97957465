// File paths as the wrappers hand files to the platform.
#pragma once

#include "framework/core/String.h"
#include "framework/system/FolderItem.h"

namespace FileManager {

// The item's native (POSIX) path; a Nil item raises NilObjectException.
framework::String POSIXPath(const framework::Ref<framework::FolderItem>& f);
// The item at a native path, as the framework's GetFolderItem gives it.
framework::Ref<framework::FolderItem> GetFolderItemFromPOSIXPath(const framework::String& path);

}  // namespace FileManager
