/*
 * Forwards search requests to the platform's browser and turns the messages it sends back into
 * events. The default constructor makes the platform object and only then installs a delegate;
 * from there a message runs through a static dispatcher, which looks up the wrapper belonging to
 * the receiving delegate, to a Handle method, which raises the event. The search methods return
 * nothing themselves: finds, losses, errors and the stop arrive only along that path.
 */
#include "cocoa/services/NSNetServiceBrowser.h"

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/PlatformStrings.h"
#include "cocoa/services/NSNetService.h"
#include "cocoa/text/NSString.h"
#include "platform/gnustep/Startup.h"

namespace Cocoa {

using framework::Ref;
using framework::String;

using Browser = delegates::Delegates<NSNetServiceBrowser>;

// The dispatchers, all quiet: a message for a browser that is gone is
// dropped. Each argument is wrapped (retained) for the time of the call.
struct NSNetServiceBrowser::Dispatch {
    // The handler is a template argument, so one body serves the found and the removed message
    // while each instantiation remains a plain function that can stand in the method table.
    template <void (NSNetServiceBrowser::*Handler)(const String&, bool)>
    static void Domain(::id self, SEL, ::id, ::id domain, BOOL moreComing) {
        const Ref<NSNetServiceBrowser> owner = Browser::Target(self, delegates::Kind::Quiet);
        if (owner.IsNil()) return;
        // A Nil wrapper becomes an empty string, so the event is still raised.
        const Ref<NSString> text = WrapRetained<NSString>(domain);
        ((*owner).*Handler)(text.IsNil() ? String() : text->StringValue(), moreComing != NO);
    }
    // Makes a new wrapper for each message: the one in a removal event is not the one from the
    // earlier find, so handlers cannot match services by wrapper identity.
    template <void (NSNetServiceBrowser::*Handler)(const Ref<NSNetService>&, bool)>
    static void Service(::id self, SEL, ::id, ::id service, BOOL moreComing) {
        const Ref<NSNetServiceBrowser> owner = Browser::Target(self, delegates::Kind::Quiet);
        if (owner.IsNil()) return;
        // No factory: state 0 and no delegate.
        const Ref<NSNetService> wrapper = framework::New<NSNetService>(service, false);
        ((*owner).*Handler)(wrapper, moreComing != NO);
    }
    static void DidNotSearch(::id self, SEL, ::id, ::id errors) {
        const Ref<NSNetServiceBrowser> owner = Browser::Target(self, delegates::Kind::Quiet);
        if (!owner.IsNil()) owner->HandleDidNotSearch(delegates::ErrorDictionary(errors));
    }
    static void DidStop(::id self, SEL, ::id) {
        const Ref<NSNetServiceBrowser> owner = Browser::Target(self, delegates::Kind::Quiet);
        if (!owner.IsNil()) owner->HandleDidStop();
    }
};

// The parameters after self and SEL must agree with the selector's colons: didFindDomain has
// three, for the sender, the domain and the flag.
std::vector<delegates::Method> NSNetServiceBrowser::DelegateMethods() {
    using delegates::Row;
    return {
        Row<&Dispatch::Domain<&NSNetServiceBrowser::HandleDidFindDomain>>("netServiceBrowser:didFindDomain:moreComing:"),
        Row<&Dispatch::Domain<&NSNetServiceBrowser::HandleDidRemoveDomain>>(
            "netServiceBrowser:didRemoveDomain:moreComing:"),
        Row<&Dispatch::Service<&NSNetServiceBrowser::HandleDidFindService>>(
            "netServiceBrowser:didFindService:moreComing:"),
        Row<&Dispatch::Service<&NSNetServiceBrowser::HandleDidRemoveService>>(
            "netServiceBrowser:didRemoveService:moreComing:"),
        Row<&Dispatch::DidNotSearch>("netServiceBrowser:didNotSearch:"),
        Row<&Dispatch::DidStop>("netServiceBrowserDidStopSearch:"),
    };
}

namespace {
::id NewBrowser() {
    // Comes before the class lookup, which needs the platform running.
    platform::gnustep::EnsureStarted();
    return NewObject<::id>(CachedClass<"NSNetServiceBrowser">(), Sel<"init">());
}
}  // namespace

// If SetDelegate throws, the base still releases the new object, but this class's destructor does
// not run.
NSNetServiceBrowser::NSNetServiceBrowser() : NSObject(NewBrowser(), true) { SetDelegate(); }

// Also runs for a wrapper around an existing browser, which never installed a delegate.
NSNetServiceBrowser::~NSNetServiceBrowser() { Browser::Forget(*this); }

void NSNetServiceBrowser::SetDelegate() { Browser::Install(*this); }

void NSNetServiceBrowser::SearchForBrowsableDomains() { Send<void>(id(), Sel<"searchForBrowsableDomains">()); }

void NSNetServiceBrowser::SearchForServicesOfType(const String& type, const String& domain) {
    // Both Text temporaries live until the whole expression ends, so the pointers from Get stay
    // valid during the send.
    Send<void(::id, ::id)>(id(), Sel<"searchForServicesOfType:inDomain:">(), Text(type).Get(), Text(domain).Get());
}

void NSNetServiceBrowser::SearchForAllServiceTypes(const String&) {}

void NSNetServiceBrowser::StopSearch() { Send<void>(id(), Sel<"stop">()); }

void NSNetServiceBrowser::ScheduleInRunLoop() { delegates::ScheduleInMainRunLoop(id()); }
void NSNetServiceBrowser::RemoveFromRunLoop() { delegates::RemoveFromCurrentRunLoop(id()); }

void NSNetServiceBrowser::HandleDidFindDomain(const String& domain, bool moreComing) {
    if (events.DomainAdded) events.DomainAdded(domain, moreComing);
}

void NSNetServiceBrowser::HandleDidRemoveDomain(const String& domain, bool moreComing) {
    if (events.DomainRemoved) events.DomainRemoved(domain, moreComing);
}

void NSNetServiceBrowser::HandleDidFindService(const Ref<NSNetService>& service, bool moreComing) {
    if (!events.ServiceAdded) return;
    // Name "Printer" and host "box" give "Printer @ box"; an empty host name leaves "Printer @ "
    // with its trailing space.
    const String text = String(service->Name().Bytes() + " @ " + service->HostName().Bytes());
    events.ServiceAdded(text, service->ServiceTXTDictionary(), moreComing, service);
}

void NSNetServiceBrowser::HandleDidRemoveService(const Ref<NSNetService>& service, bool moreComing) {
    if (events.ServiceRemoved) events.ServiceRemoved(service->Name(), moreComing, service);
}

void NSNetServiceBrowser::HandleDidNotSearch(const Ref<framework::Dictionary>& errors) {
    // The slot itself is handed over, so the test for an empty one is not made here.
    delegates::RaiseErrors(events.SearchError, errors);
}

void NSNetServiceBrowser::HandleDidStop() {
    if (events.SearchStopped) events.SearchStopped();
}

namespace {
// Initialised for its side effect: the registration happens while the program's static objects are
// set up.
const bool kNSNetServiceBrowserRegistered = RegisterWrapper<NSNetServiceBrowser>("NSNetServiceBrowser");
}  // namespace

}  // namespace Cocoa
