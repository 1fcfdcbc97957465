/*
 * Publishes, resolves and monitors a network service, keeping its progress in mState. Calls such
 * as Publish and Resolve set the state and send a message; the platform reports back to the
 * delegate, whose Dispatch entries find the wrapper and call its Handle methods, which raise the
 * events. The factories choose the starting state, 100 for publishing and 0 for resolving. Values
 * from 100 up therefore mean publishing and lower ones resolving, a split that Stop and
 * HandleDidStop depend on. TXT records are read through TXTData and written through SetTXTData,
 * also when the platform reports a change.
 */
#include "cocoa/services/NSNetService.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/PlatformStrings.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/collections/NSDictionary.h"
#include "corefoundation/FrameworkLoading.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/Send.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;
using platform::objc::StrongId;

using Service = delegates::Delegates<NSNetService>;

// The dispatchers: the native entries of the delegate class's methods.
struct NSNetService::Dispatch {
    static void DidNotPublish(::id self, SEL, ::id, ::id errors) {
        // The Ref holds the wrapper for the whole call, so it cannot be destroyed while its
        // handler or an event runs. Strict makes a missing owner raise instead of being ignored.
        const Ref<NSNetService> owner = Service::Target(self, delegates::Kind::Strict);
        owner->HandleDidNotPublish(delegates::ErrorDictionary(errors));
    }
    static void DidNotResolve(::id self, SEL, ::id, ::id errors) {
        const Ref<NSNetService> owner = Service::Target(self, delegates::Kind::Strict);
        owner->HandleDidNotResolve(delegates::ErrorDictionary(errors));
    }
    static void DidUpdateTXTRecord(::id self, SEL, ::id, ::id data) {
        // Quiet: an update that arrives after the wrapper has gone is dropped.
        const Ref<NSNetService> owner = Service::Target(self, delegates::Kind::Quiet);
        if (!owner.IsNil()) owner->HandleDidUpdateTXTRecord(data);
    }
    static void DidPublish(::id self, SEL, ::id) {
        const Ref<NSNetService> owner = Service::Target(self, delegates::Kind::Quiet);
        if (!owner.IsNil()) owner->HandleDidPublish();
    }
    // Gives each handler without arguments an entry of its own, since a method implementation has
    // no place to carry a handler pointer. DidPublish is written out separately because its lookup
    // is Quiet.
    template <void (NSNetService::*Handler)()>
    static void Strict(::id self, SEL, ::id) {
        const Ref<NSNetService> owner = Service::Target(self, delegates::Kind::Strict);
        ((*owner).*Handler)();
    }
};

std::vector<delegates::Method> NSNetService::DelegateMethods() {
    using delegates::Row;
    // Each selector must have as many colons as its entry has arguments after self and the
    // selector: "netService:didNotPublish:" has two, for the service and the errors.
    return {
        Row<&Dispatch::DidNotPublish>("netService:didNotPublish:"),
        Row<&Dispatch::DidNotResolve>("netService:didNotResolve:"),
        Row<&Dispatch::DidUpdateTXTRecord>("netService:didUpdateTXTRecordData:"),
        Row<&Dispatch::DidPublish>("netServiceDidPublish:"),
        Row<&Dispatch::Strict<&NSNetService::HandleDidResolve>>("netServiceDidResolveAddress:"),
        Row<&Dispatch::Strict<&NSNetService::HandleDidStop>>("netServiceDidStop:"),
        Row<&Dispatch::Strict<&NSNetService::HandleWillPublish>>("netServiceWillPublish:"),
        Row<&Dispatch::Strict<&NSNetService::HandleWillResolve>>("netServiceWillResolve:"),
    };
}

NSNetService::~NSNetService() {
    if (id() == nullptr || installed_.empty()) return;
    try {
        const ::id current = platform::objc::Send<::id>(id(), platform::objc::Sel<"delegate">());
        // Unhooks only a delegate that this wrapper installed; one set by other code stays in
        // place.
        if (std::find(installed_.begin(), installed_.end(), current) != installed_.end()) {
            platform::objc::Send<void(::id)>(id(), platform::objc::Sel<"setDelegate:">(), nullptr);
        }
    } catch (...) {
        // An exception leaving a destructor would end the program, so it is handed on here.
        platform::objc::HandUnhandledException(std::current_exception());
    }
}

namespace {

Ref<NSNetService> Adopt(::id object, int64_t state, void (*setState)(NSNetService&, int64_t)) {
    if (object == nullptr) return Ref<NSNetService>();
    // The true passes ownership of the freshly initialised object to the wrapper.
    Ref<NSNetService> service = framework::New<NSNetService>(object, true);
    // The state is in place before the delegate, so the first message already finds it. The
    // function comes from the member factories because this free function has no member access.
    setState(*service, state);
    // Follows New because the wrapper is shared by then, which lets Install enter it in the owner
    // table at once instead of leaving it waiting.
    service->SetDelegate();
    return service;
}

}  // namespace

Ref<NSNetService> NSNetService::InitForPublishing(const String& name, const String& domain, const String& type,
                                                  int64_t port) {
    platform::gnustep::EnsureStarted();
    // The platform takes domain, type, name, while this method takes name, domain, type. All three
    // are strings, so a mix-up would still compile.
    const ::id object = NewObject<::id(::id, ::id, ::id, platform::objc::NSInteger)>(
        CachedClass<"NSNetService">(), Sel<"initWithDomain:type:name:port:">(), Text(domain).Get(), Text(type).Get(),
        Text(name).Get(), static_cast<platform::objc::NSInteger>(port));
    return Adopt(object, 100, [](NSNetService& s, int64_t v) { s.mState = v; });
}

Ref<NSNetService> NSNetService::InitForResolving(const String& name, const String& domain, const String& type) {
    platform::gnustep::EnsureStarted();
    const ::id object = NewObject<::id(::id, ::id, ::id)>(CachedClass<"NSNetService">(),
                                                          Sel<"initWithDomain:type:name:">(), Text(domain).Get(),
                                                          Text(type).Get(), Text(name).Get());
    return Adopt(object, 0, [](NSNetService& s, int64_t v) { s.mState = v; });
}

Ref<NSData> NSNetService::DataFromTXTRecordDictionary(const Ref<NSDictionary>& dictionary) {
    const ::id object = Optional(dictionary);
    // Nil, or a wrapper of nil, is answered with Nil and nothing is sent.
    if (object == nullptr) return Ref<NSData>();
    return SendRetained<NSData, ::id(::id)>(NSClassFromString(String("NSNetService")),
                                            Sel<"dataFromTXTRecordDictionary:">(), object);
}

Ref<NSDictionary> NSNetService::DictionaryFromTXTRecordData(const Ref<NSData>& data) {
    const ::id object = Optional(data);
    if (object == nullptr) return Ref<NSDictionary>();
    return SendRetained<NSDictionary, ::id(::id)>(NSClassFromString(String("NSNetService")),
                                                  Sel<"dictionaryFromTXTRecordData:">(), object);
}

// Turns a raw socket address into text with its port, and gives "" for an absent block, an unknown
// family or too few bytes for the family named.
String NSNetService::sockaddrToString(const Ref<framework::MemoryBlock>& address) {
    if (address.IsNil() || !address->HasSize()) return String();
    const auto size = static_cast<size_t>(address->Size());
    const uint8_t* bytes = address->Data();
    sa_family_t family = 0;
    if (size < sizeof family) return String();
    // Copied out rather than read through a cast pointer, because the block need not be aligned
    // for a socket address.
    std::memcpy(&family, bytes, sizeof family);
    char text[64];
    if (family == AF_INET && size >= sizeof(sockaddr_in)) {
        sockaddr_in in{};
        std::memcpy(&in, bytes, sizeof in);
        const auto* a = reinterpret_cast<const uint8_t*>(&in.sin_addr);
        std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", a[0], a[1], a[2], a[3], unsigned{ntohs(in.sin_port)});
        return String(text);
    }
    if (family == AF_INET6 && size >= sizeof(sockaddr_in6)) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, bytes, sizeof in6);
        const uint8_t* a = in6.sin6_addr.s6_addr;
        // Every word written, zero words empty: the form the callers parse.
        std::string out = "[";
        for (int i = 0; i < 8; ++i) {
            // Joins two bytes, high one first: FE and 80 give FE80.
            const unsigned word = unsigned{a[2 * i]} << 8 | a[2 * i + 1];
            if (i > 0) out += ':';
            // Zero words leave only their colons, so the address usually written FE80::1 with port
            // 80 becomes "[FE80:::::::1]:80", always with seven colons between the brackets.
            if (word != 0) {
                std::snprintf(text, sizeof text, "%X", word);
                out += text;
            }
        }
        std::snprintf(text, sizeof text, "]:%u", unsigned{ntohs(in6.sin6_port)});
        return String(out + text);
    }
    return String();
}

std::vector<String> NSNetService::Addresses() {
    std::vector<String> result;
    const Ref<NSArray> addresses = SendRetained<NSArray, ::id>(id(), Sel<"addresses">());
    if (addresses.IsNil()) return result;
    const uint64_t count = addresses->Count();
    for (uint64_t i = 0; i < count; ++i) {
        const ::id element = Send<::id(NSUInteger)>(addresses->id(), Sel<"objectAtIndex:">(), i);
        const Ref<NSData> data = WrapRetained<NSData>(element);
        // An element without data adds "" instead of being skipped, so positions match those in
        // the platform's array.
        result.push_back(data.IsNil() ? String() : sockaddrToString(data->Data(static_cast<uint64_t>(data->Length()))));
    }
    return result;
}

String NSNetService::Domain() { return SendString<::id>(id(), Sel<"domain">()); }
String NSNetService::HostName() { return SendString<::id>(id(), Sel<"hostName">()); }
String NSNetService::Name() { return SendString<::id>(id(), Sel<"name">()); }
String NSNetService::Type() { return SendString<::id>(id(), Sel<"type">()); }
void NSNetService::Publish(bool autoRename) {
    // Option 1 (NSNetServiceNoAutoRename) keeps the name on a conflict.
    Send<void(NSUInteger)>(id(), Sel<"publishWithOptions:">(), autoRename ? 0u : 1u);
    // Set after the send has returned, so a send that raises leaves the state as it was.
    mState = 101;
}

void NSNetService::Resolve(double timeout) {
    // Set before the send, so a result delivered during it is not overwritten: HandleDidResolve's
    // 2 stays.
    mState = 1;
    Send<void(double)>(id(), Sel<"resolveWithTimeout:">(), timeout);
}

void NSNetService::Stop() {
    // Keeps the side of the split for HandleDidStop: a published service goes from 102 to 103, a
    // resolved one from 2 to 1. It has to precede the send, which may bring the stop message.
    mState = mState > 99 ? 103 : 1;
    Send<void>(id(), Sel<"stop">());
}

void NSNetService::StartMonitoring() {
    // Monitoring needs a resolved service, state 2; in any other state the call does nothing.
    if (mState == 2) Send<void>(id(), Sel<"startMonitoring">());
}

void NSNetService::StopMonitoring() {
    if (mState == 2) Send<void>(id(), Sel<"stopMonitoring">());
}

void NSNetService::ScheduleInRunLoop() { delegates::ScheduleInMainRunLoop(id()); }
void NSNetService::RemoveFromRunLoop() { delegates::RemoveFromCurrentRunLoop(id()); }

int64_t NSNetService::Port() { return Send<platform::objc::NSInteger>(id(), Sel<"port">()); }

Ref<NSData> NSNetService::TXTData() {
    // A record held here takes precedence over the platform's; Nil and a wrapper of nil both fall
    // through to the platform.
    if (!updatedData.IsNil() && updatedData->id() != nullptr) return updatedData;
    return SendRetained<NSData, ::id>(id(), Sel<"TXTRecordData">());
}

void NSNetService::SetTXTData(const Ref<NSData>& value) {
    const BOOL accepted = Send<BOOL(::id)>(id(), Sel<"setTXTRecordData:">(), Optional(value));
    // A refused record stands in for the platform's until a write is
    // accepted: after that the platform's record is the current one.
    updatedData = accepted != NO ? Ref<NSData>() : value;
}

Ref<framework::Dictionary> NSNetService::ServiceTXTDictionary() {
    const Ref<NSDictionary> dictionary = DictionaryFromTXTRecordData(TXTData());
    // A missing or undecodable record gives an empty dictionary, so callers can look up entries
    // without a Nil check.
    if (dictionary.IsNil() || dictionary->id() == nullptr) return framework::New<framework::Dictionary>();
    return dictionary->VariantValue().ObjectValue().Cast<framework::Dictionary>();
}

void NSNetService::SetServiceTXTDictionary(const Ref<framework::Dictionary>& dictionary) {
    // The entries are encoded in two steps, to a platform dictionary and then to record data, and
    // SetTXTData decides which copy counts as current.
    SetTXTData(DataFromTXTRecordDictionary(NSDictionary::CreateFromDictionary(dictionary)));
}

void NSNetService::SetDelegate() {
    const ::id instance = Service::Install(*this);
    // Every installed instance is remembered, not just the latest, so that the destructor can
    // recognise any of them as its own.
    if (instance != nullptr) installed_.push_back(instance);
}

::id NSNetService::GetDelegate() { return Send<::id>(id(), Sel<"delegate">()); }

void NSNetService::HandleDidNotPublish(const Ref<framework::Dictionary>& errors) {
    // Reset before the event: a handler that calls Publish again sets 101, which a later reset
    // would overwrite.
    mState = 100;
    delegates::RaiseErrors(events.DidNotPublish, errors);
}

void NSNetService::HandleDidNotResolve(const Ref<framework::Dictionary>& errors) {
    delegates::RaiseErrors(events.DidNotResolve, errors);
}

void NSNetService::HandleDidPublish() {
    mState = 102;
    events.DidPublish();
}

void NSNetService::HandleDidResolve() {
    // State 2 comes before the event, so a handler can call StartMonitoring straight away.
    mState = 2;
    events.DidResolve();
}

void NSNetService::HandleDidStop() {
    // The state tells which activity ended: 1 raises the resolving event, 101 to 103 the
    // publishing one. In the states 0, 2 and 100 no event is raised.
    if (mState == 1) events.DidStopResolving();
    else if (mState >= 101 && mState <= 103) events.DidStopPublishing();
}

void NSNetService::HandleDidUpdateTXTRecord(::id data) {
    // Stored before the event, so a handler reading TXTData gets the new record, from the platform
    // if it accepted the write and from updatedData if it refused.
    SetTXTData(WrapRetained<NSData>(data));
    events.DidUpdateTXTRecord();
}

void NSNetService::HandleWillPublish() { events.WillPublish(); }
void NSNetService::HandleWillResolve() { events.WillResolve(); }

namespace {
const bool kNSNetServiceRegistered = RegisterWrapper<NSNetService>("NSNetService");
}  // namespace

}  // namespace Cocoa
