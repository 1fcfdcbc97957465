// Folder items as the tree stores them: the bytes of an alias record, and the
// folder item those bytes stand for.
//
// The CoreFoundation layer's alias records (FileManager) are not built yet;
// until they are, the record made here holds the item's absolute path behind
// a marker, and resolving it gives the item at that path. Both functions are
// the only place the tree touches alias data, so they are what changes once
// the layer's records exist.
#pragma once

#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"
#include "framework/system/FolderItem.h"

namespace plist::detail {

// The alias bytes of an existing item; Nil for Nil or a missing item.
framework::Ref<framework::MemoryBlock> AliasDataOf(const framework::Ref<framework::FolderItem>& item);
// The item that alias bytes stand for (the recorded path when the item is
// gone); Nil for Nil and for bytes that are no alias record. Never raises.
framework::Ref<framework::FolderItem> FolderItemOfAliasData(const framework::Ref<framework::MemoryBlock>& data);

}  // namespace plist::detail
