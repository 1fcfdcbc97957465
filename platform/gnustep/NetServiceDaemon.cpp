// NSNetService and NSNetServiceBrowser run on avahi, through the system
// D-Bus. Without a daemon GNUstep aborts the process on a resolve or a
// search, and a publish reports both didNotResolve: and didNotPublish:
// (measured). So each of them first asks whether a daemon answers; when
// none does, nothing reaches GNUstep and the one matching failure
// (NSNetServicesUnknownError) is sent from the run loop, as a late failure
// of the daemon would be.
//
// GNUstep puts the service object under NSNetServicesErrorDomain; the
// error dictionaries that reach a delegate hold the platform's number there
// (10), as a domain is a number.
//
// A service made by name resolves only with the domain "local." and a type
// without a final dot (measured: anything else fails with
// NSNetServicesUnknownError), so the usual spellings ("local", "", a type
// with its final dot) are put in that form first.
#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <memory>
#include <string>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace platform::gnustep::completions {

namespace {

using objc::NSInteger;
using objc::NSUInteger;
using objc::Send;
using objc::Sel;

constexpr long kUnknownError = -72000;
constexpr long kErrorDomain = 10;

// Whether avahi-daemon answers on the system bus now: a client made
// without AVAHI_CLIENT_NO_FAIL fails at once when it does not.
bool DaemonAnswers() {
    const std::unique_ptr<AvahiSimplePoll, decltype(&avahi_simple_poll_free)> poll(avahi_simple_poll_new(),
                                                                                   &avahi_simple_poll_free);
    if (!poll) return false;
    int error = 0;
    AvahiClient* client = avahi_client_new(
        avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), [](AvahiClient*, AvahiClientState, void*) {}, nullptr,
        &error);
    if (client == nullptr) return false;
    const AvahiClientState state = avahi_client_get_state(client);
    avahi_client_free(client);
    return state == AVAHI_CLIENT_S_RUNNING || state == AVAHI_CLIENT_S_REGISTERING || state == AVAHI_CLIENT_S_COLLISION;
}

id Number(long value) { return Send<id(long)>(objc::CachedClass<"NSNumber">(), Sel<"numberWithLong:">(), value); }

id Text(const char* text) {
    return Send<id(const char*)>(objc::CachedClass<"NSString">(), Sel<"stringWithUTF8String:">(), text);
}

// The error dictionary with the platform's domain number in place of
// whatever GNUstep put there.
id WithDomainNumber(id errors) {
    const id result = Send<id>(objc::CachedClass<"NSMutableDictionary">(), Sel<"dictionary">());
    if (errors != nullptr) Send<void(id)>(result, Sel<"addEntriesFromDictionary:">(), errors);
    Send<void(id, id)>(result, Sel<"setObject:forKey:">(), Number(kErrorDomain), Text("NSNetServicesErrorDomain"));
    if (Send<id(id)>(result, Sel<"objectForKey:">(), Text("NSNetServicesErrorCode")) == nullptr) {
        Send<void(id, id)>(result, Sel<"setObject:forKey:">(), Number(kUnknownError), Text("NSNetServicesErrorCode"));
    }
    return result;
}

IMP gDidNotPublish = nullptr;
IMP gDidNotResolve = nullptr;
IMP gDidNotSearch = nullptr;
IMP gPublish = nullptr;
IMP gResolve = nullptr;
IMP gSearchServices = nullptr;
IMP gSearchDomains = nullptr;
IMP gInitResolving = nullptr;
IMP gStopMonitoring = nullptr;
ptrdiff_t gBrowsersOffset = -1;

using Report = void (*)(id, SEL, id, id);

// Inside a publish, resolve or search: a failure GNUstep reports there (a
// name conflict without renaming, measured) waits for the run loop, so that
// the caller has finished its own step before it hears of the failure.
thread_local int tInside = 0;

struct Inside {
    Inside() { ++tInside; }
    ~Inside() { --tInside; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
};

template <class Selector>
void Later(id self, Selector selector, id errors) {
    Send<void(SEL, id, double)>(self, Sel<"performSelector:withObject:afterDelay:">(), selector, errors, 0.0);
}

void DidNotPublish(id self, SEL cmd, id sender, id errors) {
    if (tInside > 0) return Later(self, Sel<"hostbindNotPublished:">(), errors);
    Original<Report>(gDidNotPublish)(self, cmd, sender, WithDomainNumber(errors));
}
void DidNotResolve(id self, SEL cmd, id sender, id errors) {
    if (tInside > 0) return Later(self, Sel<"hostbindNotResolved:">(), errors);
    Original<Report>(gDidNotResolve)(self, cmd, sender, WithDomainNumber(errors));
}
void DidNotSearch(id self, SEL cmd, id sender, id errors) {
    if (tInside > 0) return Later(self, Sel<"hostbindNotSearched:">(), errors);
    Original<Report>(gDidNotSearch)(self, cmd, sender, WithDomainNumber(errors));
}

// The failures sent from the run loop (which keeps the object alive until
// then); nil errors: no daemon, NSNetServicesUnknownError.
void SendNotPublished(id self, SEL, id errors) {
    Send<void(id, id)>(self, Sel<"netService:didNotPublish:">(), self, errors);
}
void SendNotResolved(id self, SEL, id errors) {
    Send<void(id, id)>(self, Sel<"netService:didNotResolve:">(), self, errors);
}
void SendNotSearched(id self, SEL, id errors) {
    Send<void(id, id)>(self, Sel<"netServiceBrowser:didNotSearch:">(), self, errors);
}

void Publish(id self, SEL cmd, NSUInteger options) {
    if (!DaemonAnswers()) return Later(self, Sel<"hostbindNotPublished:">(), nullptr);
    const Inside inside;
    Original<void (*)(id, SEL, NSUInteger)>(gPublish)(self, cmd, options);
}

void ResolveService(id self, SEL cmd, double timeout) {
    if (!DaemonAnswers()) return Later(self, Sel<"hostbindNotResolved:">(), nullptr);
    // GNUstep never says that a resolve begins (measured), as it does for a
    // publish.
    Send<void(id)>(self, Sel<"netServiceWillResolve:">(), self);
    const Inside inside;
    Original<void (*)(id, SEL, double)>(gResolve)(self, cmd, timeout);
}

void SearchServices(id self, SEL cmd, id type, id domain) {
    if (!DaemonAnswers()) return Later(self, Sel<"hostbindNotSearched:">(), nullptr);
    const Inside inside;
    Original<void (*)(id, SEL, id, id)>(gSearchServices)(self, cmd, type, domain);
}

void SearchDomains(id self, SEL cmd, unsigned kind) {
    if (!DaemonAnswers()) return Later(self, Sel<"hostbindNotSearched:">(), nullptr);
    const Inside inside;
    Original<void (*)(id, SEL, unsigned)>(gSearchDomains)(self, cmd, kind);
}

id InitResolving(id self, SEL cmd, id domain, id type, id name) {
    const std::string domainText = domain != nullptr ? objc::StringToUTF8(domain) : std::string();
    const std::string typeText = type != nullptr ? objc::StringToUTF8(type) : std::string();
    objc::StrongId local, bare;
    if (domainText.empty() || domainText == "local") {
        local = objc::MakeString("local.");
        domain = local.Get();
    }
    if (typeText.size() > 1 && typeText.back() == '.') {
        bare = objc::MakeString(typeText.substr(0, typeText.size() - 1));
        type = bare.Get();
    }
    return Original<id (*)(id, SEL, id, id, id)>(gInitResolving)(self, cmd, domain, type, name);
}

extern "C" void NSResetMapTable(id table);

// GNUstep's stopMonitoring frees its record browsers but keeps them in its
// table, and a later stop (or a second stopMonitoring) frees them again,
// which ends the process (measured): the table is emptied once they are
// freed.
void StopMonitoring(id self, SEL cmd) {
    Original<void (*)(id, SEL)>(gStopMonitoring)(self, cmd);
    const id browsers = *reinterpret_cast<id*>(reinterpret_cast<char*>(self) + gBrowsersOffset);
    if (browsers != nullptr) NSResetMapTable(browsers);
}

// The implementation to hand on to: the replaced one, or the superclass's
// when the class had none of its own.
IMP Replaced(IMP replaced, Class cls, SEL selector) {
    return replaced != nullptr ? replaced : objc::SuperImplementation(cls, selector);
}

}  // namespace

void NetServiceDaemon() {
    using namespace platform::objc;
    const Class service = CachedClass<"NSNetService">();
    const Class browser = CachedClass<"NSNetServiceBrowser">();
    const Class avahiService = ClassNamed("GSAvahiNetService");
    const Class avahiBrowser = ClassNamed("GSAvahiNetServiceBrowser");
    if (service == nullptr || browser == nullptr || avahiService == nullptr || avahiBrowser == nullptr) return;
    if (!FirstToComplete(service, "hostbindNetServiceDaemon")) return;
    // Each class set up first: the runtime puts a replacement for a class
    // not set up yet into the method table that all such classes share.
    for (const Class cls : {service, browser, avahiService, avahiBrowser}) Send<Class>(AsId(cls), Sel<"class">());
    // The forwarders to the delegate, which every failure passes.
    gDidNotPublish = ReplaceGuarded<&DidNotPublish>(service, Sel<"netService:didNotPublish:">());
    gDidNotResolve = ReplaceGuarded<&DidNotResolve>(service, Sel<"netService:didNotResolve:">());
    gDidNotSearch = ReplaceGuarded<&DidNotSearch>(browser, Sel<"netServiceBrowser:didNotSearch:">());
    AddMethod<&SendNotPublished>(avahiService, Selector("hostbindNotPublished:"));
    AddMethod<&SendNotResolved>(avahiService, Selector("hostbindNotResolved:"));
    AddMethod<&SendNotSearched>(avahiBrowser, Selector("hostbindNotSearched:"));
    gPublish = Replaced(ReplaceGuarded<&Publish>(avahiService, Sel<"publishWithOptions:">()), avahiService,
                        Sel<"publishWithOptions:">());
    gResolve = Replaced(ReplaceGuarded<&ResolveService>(avahiService, Sel<"resolveWithTimeout:">()), avahiService,
                        Sel<"resolveWithTimeout:">());
    gSearchServices =
        Replaced(ReplaceGuarded<&SearchServices>(avahiBrowser, Sel<"searchForServicesOfType:inDomain:">()),
                 avahiBrowser, Sel<"searchForServicesOfType:inDomain:">());
    gSearchDomains = Replaced(ReplaceGuarded<&SearchDomains>(avahiBrowser, Sel<"searchForDomains:">()), avahiBrowser,
                              Sel<"searchForDomains:">());
    gBrowsersOffset = InstanceVariableOffset(avahiService, "_browsers");
    if (gBrowsersOffset >= 0) {
        gStopMonitoring = Replaced(ReplaceGuarded<&StopMonitoring>(avahiService, Sel<"stopMonitoring">()), avahiService,
                                   Sel<"stopMonitoring">());
    }
    gInitResolving = Replaced(ReplaceGuarded<&InitResolving>(avahiService, Sel<"initWithDomain:type:name:">()),
                              avahiService, Sel<"initWithDomain:type:name:">());
}

}  // namespace platform::gnustep::completions
