// An owned reference to a platform object: released when it goes away,
// retained again when copied.
#pragma once

#include <utility>

#include "platform/objc/Runtime.h"

namespace platform::objc {

class StrongId {
public:
    StrongId() noexcept = default;
    // Takes over a reference the caller owns ("alloc"/"init", "copy", "new").
    static StrongId Adopt(id object) noexcept { return StrongId(object); }
    // Adds a reference of its own ("retain").
    static StrongId Retain(id object);

    StrongId(const StrongId& other) : StrongId(Retain(other.object_)) {}
    StrongId(StrongId&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    StrongId& operator=(StrongId other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~StrongId() { Reset(); }

    id Get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Gives the reference to the caller, who must release it.
    [[nodiscard]] id Detach() noexcept { return std::exchange(object_, nullptr); }
    // Releases the object now. A platform exception raised while it is
    // deallocated goes to the unhandled-exception path.
    void Reset() noexcept;

private:
    explicit StrongId(id object) noexcept : object_(object) {}
    id object_ = nullptr;
};

}  // namespace platform::objc
