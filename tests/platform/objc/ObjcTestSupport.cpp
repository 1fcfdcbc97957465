#include "ObjcTestSupport.h"

#include <cstdio>
#include <cstdlib>

#include "platform/objc/PlatformException.h"

namespace objctest {

using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

id MakeMutableArray() { return Send<id>(CachedClass<"NSMutableArray">(), Sel<"array">()); }

id MakeString(const char* utf8) {
    return Send<id(const char*)>(CachedClass<"NSString">(), Sel<"stringWithUTF8String:">(), utf8);
}

id MakeNumberWithLong(long value) {
    return Send<id(long)>(CachedClass<"NSNumber">(), Sel<"numberWithLong:">(), value);
}

NSUInteger RetainCount(id object) { return Send<NSUInteger>(object, Sel<"retainCount">()); }

namespace {

// A platform exception that nothing caught would otherwise end in GNUstep's
// default handler (a modal panel in GUI processes): fail loudly instead.
void FailOnUncaught(id exception) {
    const auto e = platform::objc::PlatformException::FromObject(exception);
    std::fprintf(stderr, "uncaught platform exception in a test: %s\n", e.Message().c_str());
    std::abort();
}

const bool kInstalled = (platform::objc::SetUncaughtPlatformExceptionHandler(&FailOnUncaught), true);

}  // namespace

}  // namespace objctest
