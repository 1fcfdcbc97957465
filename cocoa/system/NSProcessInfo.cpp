/*
 * Forwards process queries and termination requests to the wrapped Foundation object as
 * Objective-C messages, and turns the answers into framework types. ProcessInfo hands out one
 * shared wrapper, while the other members act on whatever object id() holds. Text arguments become
 * platform strings for the length of one send. Nothing but the shared wrapper is stored here, so a
 * getter asks the platform again at each call.
 */
#include "cocoa/system/NSProcessInfo.h"

#include <mutex>

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "corefoundation/Once.h"
#include "framework/core/Immortal.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;


Ref<NSProcessInfo> NSProcessInfo::ProcessInfo() {
    // The flag and the slot belong together: the flag tells whether the slot has been filled. Both
    // are function statics, so they come into being at the first call and not at program start.
    static std::once_flag made;
    static framework::Immortal<Ref<NSProcessInfo>> shared;
    return CoreFoundation::detail::ComputeOnce(made, shared.Get(), [] {
        return SendWrapped<NSProcessInfo, ::id>(CachedClass<"NSProcessInfo">(), Sel<"processInfo">());
    });
}

void NSProcessInfo::DisableAutomaticTermination(const String& reason) {
    // The temporary that Text makes lives until the end of the full expression, which covers the
    // whole send. Taking its raw pointer in an earlier statement would leave the pointer without
    // its holder.
    SendInPool<void(::id)>(id(), Sel<"disableAutomaticTermination:">(), Text(reason).Get());
}
void NSProcessInfo::DisableSuddenTermination() { Send<void>(id(), Sel<"disableSuddenTermination">()); }
void NSProcessInfo::EnableAutomaticTermination(const String& reason) {
    SendInPool<void(::id)>(id(), Sel<"enableAutomaticTermination:">(), Text(reason).Get());
}
void NSProcessInfo::EnableSuddenTermination() { Send<void>(id(), Sel<"enableSuddenTermination">()); }

uint32_t NSProcessInfo::ActiveProcessorCount() const {
    return Low32(Send<NSUInteger>(id(), Sel<"activeProcessorCount">()));
}
Ref<NSArray> NSProcessInfo::Arguments() const { return SendRetained<NSArray, ::id>(id(), Sel<"arguments">()); }
bool NSProcessInfo::AutomaticTerminationSupportEnabled() const {
    // The comparison with NO turns the platform's BOOL into a real bool, whatever nonzero value it
    // carries.
    return Send<BOOL>(id(), Sel<"automaticTerminationSupportEnabled">()) != NO;
}
void NSProcessInfo::AutomaticTerminationSupportEnabled(bool enabled) {
    Send<void(BOOL)>(id(), Sel<"setAutomaticTerminationSupportEnabled:">(), enabled ? YES : NO);
}
Ref<NSDictionary> NSProcessInfo::Environment() const {
    return SendRetained<NSDictionary, ::id>(id(), Sel<"environment">());
}
String NSProcessInfo::GloballyUniqueString() const { return SendString<::id>(id(), Sel<"globallyUniqueString">()); }
String NSProcessInfo::HostName() const { return SendString<::id>(id(), Sel<"hostName">()); }
uint32_t NSProcessInfo::OperatingSystem() const { return Low32(Send<NSUInteger>(id(), Sel<"operatingSystem">())); }
String NSProcessInfo::OperatingSystemName() const { return SendString<::id>(id(), Sel<"operatingSystemName">()); }
OSVersion NSProcessInfo::OperatingSystemVersion() const { return OperatingSystemVersionOf(id()); }
String NSProcessInfo::OperatingSystemVersionString() const {
    return SendString<::id>(id(), Sel<"operatingSystemVersionString">());
}
// Kept at 64 bits, unlike the processor counts: 8 GiB is 8589934592 bytes, whose low 32 bits are
// all zero.
uint64_t NSProcessInfo::PhysicalMemory() const { return Send<unsigned long long>(id(), Sel<"physicalMemory">()); }
// GNUstep declares an int; the wrapper answers the platform's 64-bit kind.
int64_t NSProcessInfo::ProcessIdentifier() const { return Send<int>(id(), Sel<"processIdentifier">()); }
String NSProcessInfo::ProcessName() const { return SendString<::id>(id(), Sel<"processName">()); }
void NSProcessInfo::ProcessName(const String& name) {
    SendInPool<void(::id)>(id(), Sel<"setProcessName:">(), Text(name).Get());
}
uint32_t NSProcessInfo::ProcessorCount() const { return Low32(Send<NSUInteger>(id(), Sel<"processorCount">())); }
double NSProcessInfo::SystemUptime() const { return Send<double>(id(), Sel<"systemUptime">()); }

namespace {
// The constant exists for its initializer, which registers the wrapper type under the platform's
// class name during static initialization.
const bool kNSProcessInfoRegistered = RegisterWrapper<NSProcessInfo>("NSProcessInfo");
}  // namespace

}  // namespace Cocoa
