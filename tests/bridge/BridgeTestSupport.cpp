/*
 * Makes and inspects GNUstep objects by sending them messages through the platform layer, so the
 * tests need no Objective-C source. Before the tests run, it also installs a process-wide handler
 * that turns an uncaught platform exception into a message and an abort.
 */
#include "BridgeTestSupport.h"

#include <cstdio>
#include <cstdlib>

#include "platform/objc/PlatformException.h"
#include "platform/objc/Send.h"

namespace bridgetest {

using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

id NewArray(int elements) {
    id array = Send<id>(CachedClass<"NSMutableArray">(), "new");
    // The array retains each string, so the elements outlive the autorelease pool that the strings
    // came from.
    for (int i = 0; i < elements; ++i) Send<void(id)>(array, "addObject:", String("element"));
    return array;
}

id String(const char* utf8) {
    return Send<id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", utf8);
}

NSUInteger RetainCount(id object) { return Send<NSUInteger>(object, "retainCount"); }

NSUInteger Count(id array) { return Send<NSUInteger>(array, "count"); }

namespace {

// No platform exception may reach GNUstep's default handler (a modal panel).
void FailOnUncaught(id exception) {
    std::fprintf(stderr, "uncaught platform exception in a test: %s\n",
                 platform::objc::PlatformException::FromObject(exception).what());
    std::abort();
}
// The comma expression runs the installation during static initialisation and yields true; the
// constant exists only to trigger it.
const bool kInstalled = (platform::objc::SetUncaughtPlatformExceptionHandler(&FailOnUncaught), true);

}  // namespace

}  // namespace bridgetest
