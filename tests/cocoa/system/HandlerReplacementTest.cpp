// A notification observer whose handler replaces or clears itself while it
// runs (the table of support/HandlerReplacement.h).
#include <gtest/gtest.h>

#include "cocoa/system/Notifications.h"
#include "platform/objc/AutoreleasePool.h"
#include "support/HandlerReplacement.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NotificationObserver;
using handlerreplacement::Row;
using handlerreplacement::Subject;

// Each row names a subject and gives a function that builds it: one callable sets or clears the
// handler, the other makes it run.
TEST(HandlerReplacement, TheRunningHandlerLivesUntilItReturns) {
    const platform::objc::AutoreleasePool pool;
    handlerreplacement::Check({
        Row{"NotificationObserver, posted to the default centre",
            [] {
                const auto observer = framework::New<NotificationObserver>();
                observer->Register("HBHandlerReplaced", nullptr);
                // Both lambdas hold the observer by value, which keeps it alive after this builder
                // has returned.
                return Subject{[observer](std::function<void()> handler) {
                                   // An empty function means clear. Wrapped in the adapter below
                                   // it would count as a handler and throw when called.
                                   if (!handler) return observer->SetHandleNotificationHandler(nullptr);
                                   observer->SetHandleNotificationHandler(
                                       [handler](const framework::Ref<Cocoa::NSNotification>&) { handler(); });
                               },
                               [observer] {
                                   // The centre delivers synchronously, so the handler runs, and
                                   // may replace itself, inside this call.
                                   Cocoa::NSNotificationCenter::DefaultCenter()->PostNotification(
                                       "HBHandlerReplaced", framework::Ref<Cocoa::NSObject>());
                               }};
            }},
    });
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
