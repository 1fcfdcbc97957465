// Wrapper of NSNetService: a service the program publishes, or one it
// resolves. Beside the platform object it keeps a state of its own, which
// its methods and the platform's delegate messages move along; the delegate
// messages become its events.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bridge/NSObject.h"
#include "cocoa/services/DelegateDispatch.h"
#include "framework/core/Dictionary.h"
#include "framework/core/HandlerSlot.h"
#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSData;
class NSDictionary;

class NSNetService : public NSObject {
public:
    // States: 0 ready to resolve, 1 resolving (or stopped on that side),
    // 2 resolved, 100 ready to publish, 101 publishing, 102 published,
    // 103 stopped publishing.
    NSNetService(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // Clears the platform object's delegate when it is one this wrapper
    // installed: the platform may keep the service (a resolve timer) and
    // would otherwise report to a wrapper that is gone.
    ~NSNetService() override;

    // Nil when the platform refuses the values.
    static framework::Ref<NSNetService> InitForPublishing(const framework::String& name, const framework::String& domain,
                                                          const framework::String& type, int64_t port);
    static framework::Ref<NSNetService> InitForResolving(const framework::String& name, const framework::String& domain,
                                                         const framework::String& type);

    // The TXT record conversions; Nil for Nil, a wrapper of nil, or what the
    // platform cannot convert.
    static framework::Ref<NSData> DataFromTXTRecordDictionary(const framework::Ref<NSDictionary>& dictionary);
    static framework::Ref<NSDictionary> DictionaryFromTXTRecordData(const framework::Ref<NSData>& data);

    // The text of a Linux socket address (16-bit family in host order at
    // offset 0): "a.b.c.d:port" for AF_INET, "[w:w:w:w:w:w:w:w]:port" for
    // AF_INET6 (zero words empty, seven separators always); "" for another
    // family and for a buffer too short for its family.
    static framework::String sockaddrToString(const framework::Ref<framework::MemoryBlock>& address);

    int64_t State() const noexcept { return mState; }
    virtual std::vector<framework::String> Addresses();
    virtual framework::String Domain();
    virtual framework::String HostName();
    virtual framework::String Name();
    virtual int64_t Port();
    virtual framework::String Type();

    // Publishing (state 101 afterwards); false asks the platform not to
    // rename the service on a name conflict.
    virtual void Publish(bool autoRename);
    // Resolving (state 1 before the platform is asked).
    virtual void Resolve(double timeout);
    // State 103 on the publishing side, else 1, then the platform stops.
    virtual void Stop();
    // Sent only to a resolved service (state 2).
    virtual void StartMonitoring();
    virtual void StopMonitoring();
    // The main run loop's default mode; removal from the current thread's
    // run loop in the common modes.
    virtual void ScheduleInRunLoop();
    virtual void RemoveFromRunLoop();

    // The record as data: the last refused write while it stands, else the
    // platform's record (Nil when it has none).
    framework::Ref<NSData> TXTData();
    void SetTXTData(const framework::Ref<NSData>& value);
    // The record as a dictionary of data values (empty when there is none).
    framework::Ref<framework::Dictionary> ServiceTXTDictionary();
    void SetServiceTXTDictionary(const framework::Ref<framework::Dictionary>& dictionary);

    // Makes a delegate instance and gives it to the service (a second call
    // makes a second one); GetDelegate answers the service's delegate.
    virtual void SetDelegate();
    virtual ::id GetDelegate();

    // Events; an empty one is not raised (its state change happens anyway).
    struct Events {
        framework::HandlerSlot<void(int64_t errorCode, int64_t errorDomain)> DidNotPublish, DidNotResolve;
        framework::HandlerSlot<void()> DidPublish, DidResolve, DidStopPublishing, DidStopResolving, DidUpdateTXTRecord,
            WillPublish, WillResolve;
    };
    Events events;

    // The delegate class's name and methods.
    static constexpr const char* kDelegateClassName = "hostbindNSNetServiceDelegate";
    static std::vector<delegates::Method> DelegateMethods();

private:
    void HandleDidNotPublish(const framework::Ref<framework::Dictionary>& errors);
    void HandleDidNotResolve(const framework::Ref<framework::Dictionary>& errors);
    void HandleDidPublish();
    void HandleDidResolve();
    void HandleDidStop();
    void HandleDidUpdateTXTRecord(::id data);
    void HandleWillPublish();
    void HandleWillResolve();

    struct Dispatch;
    friend struct Dispatch;

    int64_t mState = 0;
    framework::Ref<NSData> updatedData;
    // The delegate instances this wrapper installed.
    std::vector<::id> installed_;
};

}  // namespace Cocoa
