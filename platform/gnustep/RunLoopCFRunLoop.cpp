#include "platform/gnustep/Completions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

// The CoreFoundation run loop of a thread is its NSRunLoop itself (the
// CoreFoundation library knows the class under its own type identifier).
id RunLoopItself(id self, SEL) { return self; }

}  // namespace

void RunLoopCFRunLoop() {
    using namespace platform::objc;
    // Added, not replaced: should GNUstep answer it one day, its answer stands.
    AddMethod<&RunLoopItself>(CachedClass<"NSRunLoop">(), Sel<"getCFRunLoop">());
}

}  // namespace platform::gnustep::completions
