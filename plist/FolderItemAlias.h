// Folder items as the tree stores them: the bytes of an alias record (the
// CoreFoundation layer's, so a moved or renamed file is followed), and the
// folder item those bytes stand for.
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
