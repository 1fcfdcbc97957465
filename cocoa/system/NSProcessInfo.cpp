#include "cocoa/system/NSProcessInfo.h"

#include "bridge/ObjectFactory.h"
#include "platform/objc/Send.h"

namespace Cocoa {

using platform::objc::Sel;
using platform::objc::Send;

framework::Ref<NSProcessInfo> NSProcessInfo::ProcessInfo() {
    static const framework::Ref<NSProcessInfo> shared = framework::New<NSProcessInfo>(
        Send<::id>(platform::objc::CachedClass<"NSProcessInfo">(), Sel<"processInfo">()), false);
    return shared;
}

OSVersion NSProcessInfo::OperatingSystemVersion() const { return OperatingSystemVersionOf(id()); }

namespace {
const bool kRegistered = RegisterWrapper<NSProcessInfo>("NSProcessInfo");
}  // namespace

}  // namespace Cocoa
