// The service browser's delegate messages, sent straight to its delegate
// instance (no daemon needed): argument conversions, quiet dispatch, and
// what a wrapper without a delegate does.
#include "cocoa/services/NSNetServiceBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/ObjectFactory.h"
#include "cocoa/services/NSNetService.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSNetService;
using Cocoa::NSNetServiceBrowser;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::Send;
using platform::objc::StrongId;

namespace {

::id BrowserDelegateOf(const Ref<NSNetServiceBrowser>& browser) { return Send<::id>(browser->id(), "delegate"); }

::id BrowserErrors(const std::vector<std::pair<const char*, long>>& entries) {
    // Builds the error dictionary that a didNotSearch message carries. It is autoreleased, so the
    // caller needs a pool. An empty list gives an empty dictionary, the case in which neither code
    // nor domain is present.
    const ::id errors = Send<::id>(platform::objc::ClassNamed("NSMutableDictionary"), "dictionary");
    for (const auto& [key, value] : entries) {
        const ::id number = Send<::id(long)>(platform::objc::ClassNamed("NSNumber"), "numberWithLong:", value);
        Send<void(::id, ::id)>(errors, "setObject:forKey:", number, platform::objc::MakeString(key).Get());
    }
    return errors;
}

// Sends each delegate message directly and compares the resulting events as one list. The handlers
// run inside the sends, so no run loop is needed before looking at the list.
TEST(NetServiceBrowserDelegates, MessagesBecomeEvents) {
    // Declared first and so destroyed last, after the wrappers and strings below have gone.
    const platform::objc::AutoreleasePool pool;
    const auto browser = New<NSNetServiceBrowser>();
    ASSERT_NE(browser->id(), nullptr);
    const ::id delegate = BrowserDelegateOf(browser);
    ASSERT_NE(delegate, nullptr);
    // Each handler adds one line with its arguments, so a single comparison covers the values, the
    // order and the number of events.
    std::vector<std::string> seen;
    browser->events.DomainAdded = [&](const String& d, bool more) {
        seen.push_back("DomainAdded " + d.Bytes() + (more ? " more" : ""));
    };
    browser->events.DomainRemoved = [&](const String& d, bool more) {
        seen.push_back("DomainRemoved " + d.Bytes() + (more ? " more" : ""));
    };
    // Kept outside the handlers so that the two wrappers can be compared after the messages have
    // been sent.
    Ref<NSNetService> added, removed;
    browser->events.ServiceAdded = [&](const String& text, const Ref<framework::Dictionary>& txt, bool more,
                                       const Ref<NSNetService>& s) {
        seen.push_back("ServiceAdded " + text.Bytes() + " " + std::to_string(txt->Count()) + (more ? " more" : ""));
        added = s;
    };
    browser->events.ServiceRemoved = [&](const String& name, bool more, const Ref<NSNetService>& s) {
        seen.push_back("ServiceRemoved " + name.Bytes() + (more ? " more" : ""));
        removed = s;
    };
    browser->events.SearchError = [&](int64_t code, int64_t domain) {
        seen.push_back("SearchError " + std::to_string(code) + " " + std::to_string(domain));
    };
    browser->events.SearchStopped = [&] { seen.push_back("SearchStopped"); };

    const Ref<NSNetService> service = NSNetService::InitForResolving("Found", "local.", "_hbtest._tcp");
    ASSERT_FALSE(service.IsNil());
    // Held for the whole test, because `domain` is a plain pointer used by two sends.
    const StrongId domainText = platform::objc::MakeString("local.");
    const ::id domain = domainText.Get();
    Send<void(::id, ::id, BOOL)>(delegate, "netServiceBrowser:didFindDomain:moreComing:", browser->id(), domain, YES);
    Send<void(::id, ::id, BOOL)>(delegate, "netServiceBrowser:didRemoveDomain:moreComing:", browser->id(), domain, NO);
    // No host name yet, no TXT record.
    Send<void(::id, ::id, BOOL)>(delegate, "netServiceBrowser:didFindService:moreComing:", browser->id(),
                                 service->id(), NO);
    Send<void(::id, ::id, BOOL)>(delegate, "netServiceBrowser:didRemoveService:moreComing:", browser->id(),
                                 service->id(), YES);
    // Has an error code but no domain entry, so the event is expected to carry -72003 and 0. The
    // empty dictionary after it must give 0 for both.
    Send<void(::id, ::id)>(delegate, "netServiceBrowser:didNotSearch:", browser->id(),
                           BrowserErrors({{"NSNetServicesErrorCode", -72003}}));
    Send<void(::id, ::id)>(delegate, "netServiceBrowser:didNotSearch:", browser->id(), BrowserErrors({}));
    Send<void(::id)>(delegate, "netServiceBrowserDidStopSearch:", browser->id());
    // "ServiceAdded Found @  0" has two spaces: the first ends the text "Found @ ", whose host
    // part is empty, and the second is the separator the handler puts before the TXT count of 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"DomainAdded local. more", "DomainRemoved local.",
                                              "ServiceAdded Found @  0", "ServiceRemoved Found more",
                                              "SearchError -72003 0", "SearchError 0 0", "SearchStopped"}));
    // Each message makes its own wrapper, of the same service: state 0 and
    // no delegate of its own.
    ASSERT_FALSE(added.IsNil());
    ASSERT_FALSE(removed.IsNil());
    // Two wrappers, yet one native service behind them: the wrapper pointers differ and the ids
    // are equal.
    EXPECT_NE(added.Get(), removed.Get());
    EXPECT_EQ(added->id(), removed->id());
    EXPECT_EQ(added->State(), 0);

    // Asks nothing, raises nothing.
    seen.clear();
    browser->SearchForAllServiceTypes("_hbtest._tcp");
    // Covers what is raised before the call returns; the run loop is not run here.
    EXPECT_TRUE(seen.empty());
}

// Tries three situations in which no wrapper listens: a delegate whose browser wrapper has gone, a
// delegate instance that never had one, and a browser wrapped by the object factory.
TEST(NetServiceBrowserDelegates, QuietWithoutALiveOwner) {
    const platform::objc::AutoreleasePool pool;
    platform::gnustep::EnsureStarted();
    const auto keep = New<NSNetServiceBrowser>();
    ::id gone = nullptr;
    {
        const auto browser = New<NSNetServiceBrowser>();
        gone = BrowserDelegateOf(browser);
    }
    // alloc and init return an instance that the caller owns, so it is adopted here and released
    // at the end of the test. No wrapper was ever tied to it.
    const StrongId stray = StrongId::Adopt(Send<::id>(
        Send<::id>(platform::objc::ClassNamed(NSNetServiceBrowser::kDelegateClassName), "alloc"), "init"));
    // Neither raises (a strict dispatcher would reach the handler of
    // unhandled exceptions, and then fail the test run).
    for (const ::id instance : {gone, stray.Get()}) {
        // The arguments are null as well, so nothing in these handlers may depend on a browser, an
        // error dictionary or a service being there. The three messages cover the shapes without a
        // payload, with errors, and with a service and a flag.
        Send<void(::id)>(instance, "netServiceBrowserDidStopSearch:", nullptr);
        Send<void(::id, ::id)>(instance, "netServiceBrowser:didNotSearch:", nullptr, nullptr);
        Send<void(::id, ::id, BOOL)>(instance, "netServiceBrowser:didFindService:moreComing:", nullptr, nullptr, NO);
    }

    // The object factory's wrapper installs no delegate.
    const ::id object = Send<::id>(Send<::id>(platform::objc::ClassNamed("NSNetServiceBrowser"), "alloc"), "init");
    const framework::Variant wrapped = Cocoa::NSObjectFromNSPtr(object, true, false);
    // The cast shows that the factory chose the browser's own wrapper type. The delegate is then
    // read from the native object itself, where nil means that none was installed.
    const auto factoryMade = wrapped.ObjectValue().Cast<NSNetServiceBrowser>();
    ASSERT_FALSE(factoryMade.IsNil());
    EXPECT_EQ(Send<::id>(factoryMade->id(), "delegate"), nullptr);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
