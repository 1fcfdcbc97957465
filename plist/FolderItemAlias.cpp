/*
 * Turns a folder item into the bytes of an alias record, and such bytes back into a folder item.
 * Whatever the file manager throws in either direction is caught and becomes Nil, so callers test
 * the result instead of catching.
 */
#include "plist/FolderItemAlias.h"

#include "corefoundation/FileManager.h"

namespace plist::detail {

using framework::FolderItem;
using framework::MemoryBlock;
using framework::Ref;

Ref<MemoryBlock> AliasDataOf(const Ref<FolderItem>& item) {
    if (item.IsNil() || !item->Exists()) return nullptr;
    try {
        FileManager::FSAliasRecord record(item, nullptr);
        return record.IsNil() ? nullptr : record.MemoryBlock();
    } catch (...) {
        // An item the file manager cannot reference cannot be stored.
        return nullptr;
    }
}

Ref<FolderItem> FolderItemOfAliasData(const Ref<MemoryBlock>& data) {
    if (data.IsNil()) return nullptr;
    try {
        return FileManager::GetFolderItemFromAliasData(data, nullptr, 1);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace plist::detail
