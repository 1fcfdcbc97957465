// NSURL's pasteboard members reach AppKit's additions to NSURL.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "cocoa/system/NSURL.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "support/PasteboardServer.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSURL;
using framework::New;
using platform::objc::CachedClass;
using platform::objc::Send;

namespace {

TEST(NSURLPasteboard, WritesAndReadsAURL) {
    // Comes first, so that no message goes to NSPasteboard before the server helper has run.
    testsupport::EnsurePasteboardServer();
    platform::objc::AutoreleasePool pool;
    const id board = Send<id>(CachedClass<"NSPasteboard">(), "pasteboardWithUniqueName");
    ASSERT_NE(board, nullptr);
    // dlsym gives the address of the exported variable, not the string in it, hence the cast to
    // id* and the load. The symbol must be in a loaded library.
    const id type = *static_cast<id*>(::dlsym(RTLD_DEFAULT, "NSURLPboardType"));
    const id types = Send<id(id)>(CachedClass<"NSArray">(), "arrayWithObject:", type);
    // A type has to be declared before data is set for it; no owner is named, as the data follows
    // at once.
    Send<long(id, id)>(board, "declareTypes:owner:", types, nullptr);
    const auto pasteboard = New<Cocoa::NSObject>(board, false);
    // The escape, query and fragment show up any part lost or decoded on the way.
    const auto url = NSURL::CreateWithString("http://example.com/a%20b?c=1#d");
    url->WriteToPasteboard(pasteboard);
    const auto back = NSURL::CreateFromPasteboard(pasteboard);
    ASSERT_FALSE(back.IsNil());
    EXPECT_EQ(back->absoluteString(), url->absoluteString());
    Send<void>(board, "releaseGlobally");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
