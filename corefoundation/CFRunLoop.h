// Run loops and run-loop sources. A run loop is the platform's run loop of
// a thread; sources are added, removed and found in the common modes.
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"

namespace CoreFoundation {

class CFRunLoopSource : public CFType {
public:
    CFRunLoopSource(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    CFRunLoopSource() = default;
    // The platform's type identifier of sources, asked once (0 for good
    // when that first request fails).
    static uint64_t ClassID();

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

class CFRunLoop : public CFType {
public:
    CFRunLoop(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    CFRunLoop() = default;
    static uint64_t ClassID();

    // A new wrapper (retaining, not owning) of the calling thread's run loop,
    // and of the main thread's.
    static framework::Ref<CFRunLoop> Current();
    static framework::Ref<CFRunLoop> Main();
    // The exported "kCFRunLoopDefaultMode", read anew at every call (nullptr
    // when the symbol is absent; NilObjectException without the bundle).
    static void* DefaultMode();

    // In the common modes. A Nil or empty source, or an empty run loop:
    // nothing happens (ContainsSource answers False).
    void AddSource(const framework::Ref<CFRunLoopSource>& source);
    void RemoveSource(const framework::Ref<CFRunLoopSource>& source);
    bool ContainsSource(const framework::Ref<CFRunLoopSource>& source);

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }

private:
    static void* CFRunLoopCommonModes();
};

}  // namespace CoreFoundation
