// Values that GNUstep's objects have no field for, kept beside them.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui {

// Entries keyed by the object they complete, for as long as it lives: the
// owner's replaced dealloc takes the entry out, so that a later object at the
// same address starts clean. What an entry retains is released by the caller
// outside the lock (a release may run a dealloc that comes back here).
template <class Entry>
class SideTable {
public:
    // Runs `f` on the object's entry, made on first use, under the lock.
    template <class F>
    decltype(auto) With(id object, F&& f) {
        const std::lock_guard lock(lock_);
        return f(entries_[object]);
    }

    // A copy of the object's entry; none when it has none.
    std::optional<Entry> Find(id object) const {
        const std::lock_guard lock(lock_);
        const auto found = entries_.find(object);
        if (found == entries_.end()) return std::nullopt;
        return found->second;
    }

    // Removes the object's entry and answers it.
    std::optional<Entry> Take(id object) {
        const std::lock_guard lock(lock_);
        const auto found = entries_.find(object);
        if (found == entries_.end()) return std::nullopt;
        std::optional<Entry> taken(std::move(found->second));
        entries_.erase(found);
        return taken;
    }

private:
    mutable std::mutex lock_;
    std::map<id, Entry> entries_;
};

}  // namespace platform::gnustep::gui
