// Wrapper of NSNetServiceBrowser: searches for the domains in which
// services can be browsed, or for the services of one type in one domain,
// and reports what the platform finds, loses, fails at and stops as events.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bridge/NSObject.h"
#include "cocoa/services/DelegateDispatch.h"
#include "framework/core/Dictionary.h"
#include "framework/core/HandlerSlot.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSNetService;

class NSNetServiceBrowser : public NSObject {
public:
    // A new platform browser with a delegate of this wrapper's (the first
    // one in the program makes the delegate class, whose failure passes out).
    NSNetServiceBrowser();
    // Around an existing browser: no delegate, no events.
    NSNetServiceBrowser(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    ~NSNetServiceBrowser() override;

    virtual void SearchForBrowsableDomains();
    // The type, then the domain; an empty text goes as an empty string.
    virtual void SearchForServicesOfType(const framework::String& type, const framework::String& domain);
    // Asks nothing of the platform.
    virtual void SearchForAllServiceTypes(const framework::String& type);
    virtual void StopSearch();

    // Events, raised inside the platform's delegate message; an empty one is
    // not raised, and then nothing is read from the service or the errors.
    struct Events {
        framework::HandlerSlot<void(const framework::String& domain, bool moreComing)> DomainAdded, DomainRemoved;
        framework::HandlerSlot<void(int64_t errorCode, int64_t errorDomain)> SearchError;
        framework::HandlerSlot<void()> SearchStopped;
        // "name @ host", the TXT record, the flag, the service.
        framework::HandlerSlot<void(const framework::String& text, const framework::Ref<framework::Dictionary>& txt,
                                    bool moreComing, const framework::Ref<NSNetService>& service)>
            ServiceAdded;
        framework::HandlerSlot<void(const framework::String& name, bool moreComing,
                                    const framework::Ref<NSNetService>& service)>
            ServiceRemoved;
    };
    Events events;

    static constexpr const char* kDelegateClassName = "hostbindNSNetServiceBrowserDelegate";
    static std::vector<delegates::Method> DelegateMethods();

protected:
    // The main run loop's default mode; removal from the current thread's
    // run loop in the common modes.
    virtual void ScheduleInRunLoop();
    virtual void RemoveFromRunLoop();

private:
    void SetDelegate();
    void HandleDidFindDomain(const framework::String& domain, bool moreComing);
    void HandleDidRemoveDomain(const framework::String& domain, bool moreComing);
    void HandleDidFindService(const framework::Ref<NSNetService>& service, bool moreComing);
    void HandleDidRemoveService(const framework::Ref<NSNetService>& service, bool moreComing);
    void HandleDidNotSearch(const framework::Ref<framework::Dictionary>& errors);
    void HandleDidStop();

    struct Dispatch;
    friend struct Dispatch;
};

}  // namespace Cocoa
