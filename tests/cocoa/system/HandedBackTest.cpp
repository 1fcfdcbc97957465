// Members that get an object back through an argument (an error, a resource
// value), called where the thread holds no pool: a program's own main
// thread, a bare std::thread. What the platform hands back is autoreleased;
// it must live until the member has read it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/LibraryExceptions.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSError.h"
#include "cocoa/system/NSFileWrapper.h"
#include "cocoa/system/NSURL.h"
#include "corefoundation/CFError.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSError;
using Cocoa::NSFileWrapper;
using Cocoa::NSURL;
using framework::New;
using framework::Ref;
using framework::String;
namespace objc = platform::objc;

namespace {

// Made in a pool of its own: no object of the test's waits in the thread's.
Ref<NSURL> URL(const std::string& text) {
    // This pool drains when the function returns, before the caller sees the URL.
    const objc::AutoreleasePool pool;
    // URLWithString: returns an autoreleased object, so the wrapper must hold a reference of its
    // own by the time the pool goes. Were the object left in the caller's hands, it would leak on
    // a thread without a pool.
    return New<NSURL>(objc::Send<::id(::id)>(objc::CachedClass<"NSURL">(), objc::Sel<"URLWithString:">(),
                                             objc::MakeString(text).Get()),
                      false);
}

// Runs each row of the table on a fresh thread and compares its answer, reduced to text, on the
// test's own thread.
TEST(ObjectsHandedBack, LiveUntilTheMemberReadThemOnAThreadWithoutAPool) {
    const testsupport::TempFolder temp;
    const std::string file = temp.Write("file.txt", "12345");
    // Only a path: nothing creates it, so reading it fails, and so does writing to any place below
    // it.
    const std::string missing = temp / "missing";
    struct Case {
        const char* member;
        // What the member read of the object handed back, as text.
        std::function<std::string()> run;
        // A flag and an error code where the member reports both: std::to_string turns a bool into
        // 0 or 1, so "0 260" is a call that returned false and left an error with code 260.
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"NSFileWrapper.Read that fails: its error",
         [&] {
             Ref<NSError> error;
             const auto wrapper = New<NSFileWrapper>(New<Cocoa::NSData>(String("x")));
             const bool read = wrapper->Read(URL("file://" + missing), 0, error);
             return std::to_string(read) + " " + (error.IsNil() ? "none" : std::to_string(error->Code()));
         },
         "0 260"},
        {"NSFileWrapper.Write that fails: its error",
         [&] {
             // Starts as Nil, so an error that was not handed back shows as "none" and fails the
             // comparison.
             Ref<NSError> error;
             const auto wrapper = New<NSFileWrapper>(New<Cocoa::NSData>(String("x")));
             const bool written = wrapper->Write(URL("file://" + missing + "/in/it"), 1, Ref<NSURL>(), error);
             return std::to_string(written) + " " + (error.IsNil() ? "none" : std::to_string(error->Code()));
         },
         "0 4"},
        {"NSURL.IsReachable of a missing file: the error it records",
         [&] {
             // Kept in a variable because the error is recorded in this wrapper and has to be
             // asked of the same one afterwards.
             const auto url = URL("file://" + missing);
             const bool reachable = url->IsReachable();
             return std::to_string(reachable) + " " +
                    (url->LastError().IsNil() ? "none" : std::to_string(url->LastError()->Code()));
         },
         "0 260"},
        {"NSURL.IsDirectory: the value read",
         [&] { return std::to_string(URL("file://" + temp.Path().string())->IsDirectory()); },
         "1"},
        {"NSURL.ResourceValuePtr: the value, which waits in the caller's pool",
         [&] {
             // The one case with a pool of its own. ResourceValuePtr returns a bare pointer, and
             // the temporary URL wrapper is gone at the end of that statement; the pool keeps the
             // value alive until longLongValue has been read. The 5 is the length of "12345".
             const objc::AutoreleasePool pool;
             const auto value = static_cast<::id>(URL("file://" + file)->ResourceValuePtr("NSURLFileSizeKey"));
             return std::to_string(objc::Send<long long>(value, objc::Sel<"longLongValue">()));
         },
         "5"},
        {"NSURL.ResourceValuePtr of a missing file: the error raised",
         [&]() -> std::string {
             // Caught inside the case, since an exception that leaves a std::thread's function
             // ends the whole process.
             try {
                 URL("file://" + missing)->ResourceValuePtr("NSURLNameKey");
             } catch (const Cocoa::NSException& e) {
                 return std::to_string(e.ErrorNumber());
             }
             return "nothing raised";
         },
         "260"},
        {"NSURL.ResourceValue set on a web URL: the error raised",
         [&]() -> std::string {
             try {
                 URL("http://example.com/x")->ResourceValue("NSURLContentModificationDateKey",
                                                            Cocoa::NSDate::DateSince1970(0));
             } catch (const Cocoa::NSException& e) {
                 return std::to_string(e.ErrorNumber());
             }
             return "nothing raised";
         },
         "262"},
        {"NSURL.WriteBookmark into a missing folder: its error",
         [&] {
             Ref<CoreFoundation::CFError> error;
             // The bookmark is made from the file that exists, so the failure looked for can come
             // only from writing it.
             const auto data = URL("file://" + file)->BookmarkData(0, {}, nullptr);
             const bool written = NSURL::WriteBookmark(data, URL("file://" + missing + "/in/it"), 0, error);
             return std::to_string(written) + " " + (error.IsNil() ? "none" : std::to_string(error->Code()));
         },
         "0 4"},
    };
    for (const Case& c : cases) {
        // Trace labels belong to the thread that sets them: this one marks the comparison below,
        // not a failure reported inside the new thread.
        SCOPED_TRACE(c.member);
        std::string answer;
        std::thread bare([&] {
            // A failed ASSERT leaves just this lambda; the answer then stays empty and the
            // comparison after the join fails as well.
            ASSERT_EQ(objc::AutoreleasePool::Depth(), 0);
            answer = c.run();
        });
        // The lambda writes to answer by reference, so the join must come before the read.
        bare.join();
        EXPECT_EQ(answer, c.expected);
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
