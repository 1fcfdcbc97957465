// Wrapper of Foundation's run loops: the current and the main thread's
// loop, their modes, ports and timers, requests performed on a later pass,
// and running the loop.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "corefoundation/CFRunLoop.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSDate;

// Argument types of the run loop's members; no members of their own.
class NSPort : public NSObject {
public:
    using NSObject::NSObject;
};

class NSTimer : public NSObject {
public:
    using NSObject::NSObject;
};

class NSRunLoop : public NSObject {
public:
    using NSObject::NSObject;

    // A new wrapper at every call, never Nil.
    static framework::Ref<NSRunLoop> Current();
    static framework::Ref<NSRunLoop> Main();
    // The platform constants' texts; "" when not found.
    static framework::String NSDefaultRunLoopMode();
    static framework::String NSRunLoopCommonModes();

    virtual void AcceptInput(const framework::String& mode, const framework::Ref<NSDate>& limitDate);
    virtual void AddPort(const framework::Ref<NSPort>& port, const framework::String& mode);
    virtual void AddTimer(const framework::Ref<NSTimer>& timer, const framework::String& mode);
    virtual void CancelPerformSelector(const framework::String& selectorName, const framework::Ref<NSObject>& target,
                                       const framework::Ref<NSObject>& argument);
    virtual void CancelPerformSelectors(const framework::Ref<NSObject>& target);
    // The loop as the CoreFoundation layer sees it; a wrapper always, empty
    // when the platform answers nil.
    virtual framework::Ref<CoreFoundation::CFRunLoop> CFRunLoop();
    virtual framework::String CurrentMode();
    // Nil when the mode has nothing to wait for.
    virtual framework::Ref<NSDate> LimitDate(const framework::String& mode);
    // Queues the request for the modes given; no modes: the request is
    // queued for none and never performed. Nil target or argument pass nil.
    virtual void PerformSelector(const framework::String& selectorName, const framework::Ref<NSObject>& target,
                                 const framework::Ref<NSObject>& argument, uint32_t order,
                                 const std::vector<framework::String>& modes);
    virtual void RemovePort(const framework::Ref<NSPort>& port, const framework::String& mode);
    virtual void Run();
    virtual void Run(const framework::Ref<NSDate>& limitDate);
    virtual bool Run(const framework::String& mode, const framework::Ref<NSDate>& limitDate);

private:
    static Class ClassRef();
};

}  // namespace Cocoa
