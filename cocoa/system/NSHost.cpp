#include "cocoa/system/NSHost.h"

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "corefoundation/CFArray.h"
#include "platform/gnustep/Startup.h"

namespace Cocoa {

using framework::Ref;
using framework::String;

namespace {

// The String array of a platform array of strings, through the CF array
// that holds its own reference for the conversion.
std::vector<String> StringsOf(::id array) {
    const CoreFoundation::CFArray strings(CoreFoundation::CFTypeRef{array}, false);
    return strings.StringValues();
}

}  // namespace

Class NSHost::ClassRef() {
    // The completed host look-up (IPv6 addresses, nil-safe equality) must be
    // in place before the first host is made.
    static const Class cls = [] {
        platform::gnustep::EnsureStarted();
        return CachedClass<"NSHost">();
    }();
    return cls;
}

Ref<NSHost> NSHost::CurrentHost() { return SendWrapped<NSHost, ::id>(ClassRef(), Sel<"currentHost">()); }
Ref<NSHost> NSHost::CreateWithAddress(const String& address) {
    return SendRetained<NSHost, ::id(::id)>(ClassRef(), Sel<"hostWithAddress:">(), Text(address).Get());
}
Ref<NSHost> NSHost::GetByAddress(const String& address) { return CreateWithAddress(address); }
Ref<NSHost> NSHost::CreateWithName(const String& name) {
    return SendRetained<NSHost, ::id(::id)>(ClassRef(), Sel<"hostWithName:">(), Text(name).Get());
}
Ref<NSHost> NSHost::GetByName(const String& name) { return CreateWithName(name); }

std::vector<String> NSHost::Addresses() {
    return platform::objc::WithPoolIfNone([&] { return StringsOf(Send<::id>(id(), Sel<"addresses">())); });
}
std::vector<String> NSHost::Names() {
    return platform::objc::WithPoolIfNone([&] { return StringsOf(Send<::id>(id(), Sel<"names">())); });
}

int64_t NSHost::Operator_Compare(const Ref<NSHost>& rhs) {
    // GNUstep ends the process when asked to compare with nil.
    const ::id other = Optional(rhs);
    if (other == nullptr) return 1;
    // GNUstep compares through an autoreleased enumerator.
    return platform::objc::WithPoolIfNone([&] { return Send<BOOL(::id)>(id(), Sel<"isEqualToHost:">(), other); }) != NO
               ? 0
               : 1;
}

String NSHost::StringValue() { return Address(); }
framework::Variant NSHost::VariantValue() { return framework::Variant(Address()); }

String NSHost::Address() const { return SendString<::id>(id(), Sel<"address">()); }
Ref<NSArray> NSHost::AddressesArray() const { return SendRetained<NSArray, ::id>(id(), Sel<"addresses">()); }
Ref<NSArray> NSHost::NamesArray() const { return SendRetained<NSArray, ::id>(id(), Sel<"names">()); }
String NSHost::LocalizedName() const { return SendString<::id>(id(), Sel<"localizedName">()); }
String NSHost::Name() const { return SendString<::id>(id(), Sel<"name">()); }

namespace {
const bool kNSHostRegistered = RegisterWrapper<NSHost>("NSHost");
}  // namespace

}  // namespace Cocoa
