#include "corefoundation/FileManager.h"

namespace FileManager {

framework::String POSIXPath(const framework::Ref<framework::FolderItem>& f) { return f->NativePath(); }

framework::Ref<framework::FolderItem> GetFolderItemFromPOSIXPath(const framework::String& path) {
    return framework::GetFolderItem(path, framework::PathKind::Native);
}

}  // namespace FileManager
