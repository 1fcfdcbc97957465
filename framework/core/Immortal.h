// A static that is never destroyed. The process's end destroys statics while
// code may still use them: threads that have not ended yet (a thread blocked
// in a read, or one that a static destructor outlives), and GNUstep's exit
// work, which runs after every static destructor of ours and may call the
// completions, watchers and delegates of the library (its exception panel
// measures fonts and draws). What such code reaches is built in one of these
// and stays valid until the process is gone. The storage lives in static
// memory, so leak checkers see what it holds as reachable.
#pragma once

#include <new>
#include <utility>

namespace framework {

template <class T>
class Immortal {
public:
    template <class... Args>
    explicit Immortal(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;
    // No destructor: T's is never run, on purpose.

    T& Get() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
    const T& Get() const noexcept { return *std::launder(reinterpret_cast<const T*>(storage_)); }
    T* operator->() noexcept { return &Get(); }
    const T* operator->() const noexcept { return &Get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace framework
