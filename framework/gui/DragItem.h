// What a drop brought: the dropped files, one at a time, and where they were
// dropped (window coordinates, top-left origin).
#pragma once

#include <cstddef>
#include <vector>

#include "framework/system/FolderItem.h"
#include "framework/core/Object.h"

namespace framework {

class DragItem : public Object {
public:
    DragItem(std::vector<Ref<framework::FolderItem>> items, int dropLeft, int dropTop);

    // True when the current item carries a file reference.
    bool FolderItemAvailable() const noexcept;
    // The current item's file; Nil when it carries none.
    Ref<framework::FolderItem> FolderItem() const;
    // Moves to the next dropped item; False (staying on the last) when there
    // is none.
    bool NextItem() noexcept;

    size_t ItemCount() const noexcept { return items_.size(); }
    int DropLeft() const noexcept { return dropLeft_; }
    int DropTop() const noexcept { return dropTop_; }

private:
    std::vector<Ref<framework::FolderItem>> items_;
    size_t current_ = 0;
    int dropLeft_;
    int dropTop_;
};

}  // namespace framework
