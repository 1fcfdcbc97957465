#include <netdb.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/Completions.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::completions {

namespace {

using platform::objc::NSUInteger;
using platform::objc::Send;
using platform::objc::Sel;

// The numeric addresses of every family that the resolver knows for `name`
// (GNUstep asks gethostbyname, which knows IPv4 only).
std::vector<std::string> ResolverAddresses(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0) return addresses;
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    std::set<std::string> seen;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) {
            continue;
        }
        if (seen.insert(text).second) addresses.emplace_back(text);
    }
    return addresses;
}

// Hosts are shared (GNUstep caches them by name), so address sets are
// swapped under one lock, and a set that was swapped out stays alive: a
// thread that read the old pointer just before may still be using it.
struct Swaps {
    std::mutex mutex;
    std::vector<id> retired;
};
Swaps& HostSwaps() {
    static framework::Immortal<Swaps> swaps;
    return swaps.Get();
}

using HostWithName = id (*)(id, SEL, id);
HostWithName originalHostWithName = nullptr;

id HostWithNameCompleted(id cls, SEL cmd, id name) {
    id host = originalHostWithName(cls, cmd, name);
    if (host == nullptr || name == nullptr) return host;
    const std::string text = platform::objc::StringToUTF8(name);
    const std::vector<std::string> extra = ResolverAddresses(text.c_str());
    if (extra.empty()) return host;
    Ivar ivar = class_getInstanceVariable(object_getClass(host), "_addresses");
    if (ivar == nullptr) return host;
    platform::objc::AutoreleasePool pool;
    Swaps& swaps = HostSwaps();
    const std::lock_guard lock(swaps.mutex);
    id* slot = reinterpret_cast<id*>(reinterpret_cast<char*>(host) + ivar_getOffset(ivar));
    id current = *slot;
    id updated = current == nullptr
                     ? Send<id>(Send<id>(platform::objc::AsId(platform::objc::CachedClass<"NSMutableSet">()),
                                         Sel<"alloc">()),
                                Sel<"init">())
                     : Send<id>(current, Sel<"mutableCopy">());
    const NSUInteger before = Send<NSUInteger>(updated, Sel<"count">());
    for (const std::string& address : extra) {
        Send<void(id)>(updated, Sel<"addObject:">(), platform::objc::MakeString(address).Get());
    }
    if (Send<NSUInteger>(updated, Sel<"count">()) == before) {
        Send<void>(updated, Sel<"release">());
        return host;
    }
    *slot = updated;
    if (current != nullptr) swaps.retired.push_back(current);
    return host;
}

// GNUstep dereferences the argument: nil ends the process.
using IsEqualToHost = BOOL (*)(id, SEL, id);
IsEqualToHost originalIsEqualToHost = nullptr;

BOOL IsEqualToHostCompleted(id self, SEL cmd, id other) {
    if (other == nullptr) return NO;
    return originalIsEqualToHost(self, cmd, other);
}

BOOL LookupCompleted(id, SEL) { return YES; }

}  // namespace

void HostLookup() {
    using namespace platform::objc;
    Class host = CachedClass<"NSHost">();
    // A message first: GCC's runtime runs +initialize only when a class's
    // dispatch table is installed by a send, and replacing a method installs
    // it without one (GNUstep's host cache lock would never be made).
    Send<id>(AsId(host), Sel<"class">());
    Class meta = object_getClass(AsId(host));
    // This library is copied into more than one shared object of a process;
    // the completion wraps GNUstep's methods, so it must run once, whichever
    // copy comes first. The marker method tells.
    if (!AddMethod<&LookupCompleted>(meta, Sel<"hostbindHostLookupCompleted">())) return;
    // (Through void (*)(): an IMP is variadic, the methods are not.)
    originalHostWithName = reinterpret_cast<HostWithName>(reinterpret_cast<void (*)()>(
        ReplaceMethod(meta, Sel<"hostWithName:">(), Implementation<&HostWithNameCompleted>(),
                      MethodTypes<decltype(&HostWithNameCompleted)>())));
    originalIsEqualToHost = reinterpret_cast<IsEqualToHost>(reinterpret_cast<void (*)()>(
        ReplaceMethod(host, Sel<"isEqualToHost:">(), Implementation<&IsEqualToHostCompleted>(),
                      MethodTypes<decltype(&IsEqualToHostCompleted)>())));
}

}  // namespace platform::gnustep::completions
