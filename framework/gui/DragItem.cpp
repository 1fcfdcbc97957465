/*
 * Steps through a drop's files by an index that only NextItem moves, and only forward.
 */
#include "framework/gui/DragItem.h"

#include <utility>

namespace framework {

DragItem::DragItem(std::vector<Ref<framework::FolderItem>> items, int dropLeft, int dropTop)
    : items_(std::move(items)), dropLeft_(dropLeft), dropTop_(dropTop) {}

bool DragItem::FolderItemAvailable() const noexcept { return current_ < items_.size() && items_[current_]; }

Ref<framework::FolderItem> DragItem::FolderItem() const {
    // Out of range only for an empty drop.
    return current_ < items_.size() ? items_[current_] : Ref<framework::FolderItem>();
}

bool DragItem::NextItem() noexcept {
    // Written as an addition because size() - 1 would wrap for an empty list; here 0 + 1 >= 0
    // gives False.
    if (current_ + 1 >= items_.size()) return false;
    ++current_;
    return true;
}

}  // namespace framework
