// Rows of text kept compactly: the text of all rows in large blocks, and one
// small entry per row, so that a list of millions of rows costs little more
// than its text and never copies what it holds as it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/core/LargeMemory.h"

namespace framework {

class RowStore {
public:
    void AddRow(std::string_view text) {
        if (text.size() > blockFree_) NewBlock(text.size());
        char* at = blocks_.back().get() + (blockSize_ - blockFree_);
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        if ((count_ & kEntryMask) == 0) entries_.push_back(AllocateEntries());
        entries_.back()[count_ & kEntryMask] = Entry{at, text.size()};
        blockFree_ -= text.size();
        bytes_ += text.size();
        ++count_;
    }
    size_t Count() const noexcept { return count_; }
    // The length of all rows' texts together.
    size_t TotalBytes() const noexcept { return bytes_; }
    // The text of row i (0-based); valid until the store is cleared.
    std::string_view Row(size_t i) const noexcept {
        const Entry& e = entries_[i >> kEntryShift][i & kEntryMask];
        return std::string_view(e.text, e.length);
    }
    void Clear() noexcept {
        blocks_.clear();
        entries_.clear();
        count_ = 0;
        bytes_ = 0;
        blockFree_ = 0;
        blockSize_ = 0;
    }

private:
    struct Entry {
        const char* text;
        size_t length;
    };
    static constexpr size_t kBlockSize = size_t{8} << 20;
    static constexpr size_t kEntryShift = 18;
    static constexpr size_t kEntryMask = (size_t{1} << kEntryShift) - 1;

    void NewBlock(size_t atLeast) {
        blockSize_ = atLeast > kBlockSize ? atLeast : kBlockSize;
        blocks_.push_back(AllocateLarge(blockSize_));
        blockFree_ = blockSize_;
    }
    static std::unique_ptr<Entry[]> AllocateEntries() {
        auto p = std::make_unique_for_overwrite<Entry[]>(kEntryMask + 1);
        AdviseHugePages(p.get(), sizeof(Entry) * (kEntryMask + 1));
        return p;
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::unique_ptr<Entry[]>> entries_;
    size_t count_ = 0;
    size_t bytes_ = 0;
    size_t blockFree_ = 0;
    size_t blockSize_ = 0;
};

}  // namespace framework
