// Memory handles: a handle points at a master pointer that points at the
// bytes. Handles live in a table, so that one that was never made here, or
// was disposed of, is refused instead of followed.
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/carbon/Internal.h"

namespace {

// Uses the address of a Block's master field as the handle and keeps the Block in one process-wide
// table under that address. Creation goes through Table::Add; the other calls look the handle up
// by value under the mutex before any bytes are used. The exported calls leave their result in a
// per-thread error, which MemError reads, so it has to be asked on the same thread before the next
// call.
struct Block {
    char* master = nullptr;
    std::vector<char> bytes;
};

class Table {
public:
    Handle Add(std::unique_ptr<Block> block) {
        block->master = block->bytes.data();
        Handle h = &block->master;
        std::lock_guard lock(mutex_);
        // The map owns the Block through a pointer, so later insertions and removals never move it
        // and h stays valid.
        blocks_.emplace(h, std::move(block));
        return h;
    }
    bool Remove(Handle h) {
        std::lock_guard lock(mutex_);
        return blocks_.erase(h) == 1;
    }
    std::optional<platform::carbon::HandleBytes> Find(Handle h) {
        std::lock_guard lock(mutex_);
        const auto found = blocks_.find(h);
        if (found == blocks_.end()) return std::nullopt;
        // The pointer is used after the lock is released, so it holds only until the handle is
        // disposed of.
        return platform::carbon::HandleBytes{found->second->bytes.data(), found->second->bytes.size()};
    }

private:
    std::mutex mutex_;
    std::map<Handle, std::unique_ptr<Block>> blocks_;
};

Table& Handles() {
    static framework::Immortal<Table> table;
    return table.Get();
}

thread_local OSErr gLastError = noErr;

}  // namespace

namespace platform::carbon {

std::optional<HandleBytes> BytesOf(Handle h) { return h == nullptr ? std::nullopt : Handles().Find(h); }

Handle NewHandleWith(const std::string& bytes) {
    try {
        auto block = std::make_unique<Block>();
        block->bytes.assign(bytes.begin(), bytes.end());
        gLastError = noErr;
        return Handles().Add(std::move(block));
    } catch (...) {
        gLastError = memFullErr;
        return nullptr;
    }
}

}  // namespace platform::carbon

extern "C" {

Handle NewHandle(Size byteCount) {
    if (byteCount < 0) {
        gLastError = paramErr;
        return nullptr;
    }
    try {
        auto block = std::make_unique<Block>();
        block->bytes.resize(static_cast<size_t>(byteCount));
        // Set before Add: if Add throws, the handler below overwrites it with memFullErr.
        gLastError = noErr;
        return Handles().Add(std::move(block));
    } catch (...) {
        gLastError = memFullErr;
        return nullptr;
    }
}

void DisposeHandle(Handle h) { gLastError = h != nullptr && Handles().Remove(h) ? noErr : nilHandleErr; }

// Zero is returned for an empty handle and for a refused one; MemError tells them apart, with
// noErr after NewHandle(0).
Size GetHandleSize(Handle h) {
    const auto bytes = platform::carbon::BytesOf(h);
    gLastError = bytes ? noErr : nilHandleErr;
    return bytes ? static_cast<Size>(bytes->size) : 0;
}

// Blocks never move here: locking has nothing to do.
void HLock(Handle h) { gLastError = platform::carbon::BytesOf(h) ? noErr : nilHandleErr; }
void HLockHi(Handle h) { HLock(h); }
void HUnlock(Handle h) { HLock(h); }

OSErr MemError(void) { return gLastError; }

}  // extern "C"
