/*
 * Checks how observers and posts meet at the process's default notification centre. Tests register
 * observers by name, by sender or by neither, post through the centre, and compare what the
 * handlers collected. Handlers run on the posting thread before the post returns, so results are
 * read straight after it without waiting. The centre outlives each test, so an observer's
 * registration has to end with the observer itself, which the local variables here rely on.
 */
#include "cocoa/system/Notifications.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/DelegateClasses.h"
#include "bridge/LibraryExceptions.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/DynamicType.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NotificationObserver;
using Cocoa::NSNotification;
using Cocoa::NSNotificationCenter;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::Send;

namespace {

class Notifications : public ::testing::Test {
protected:
    // Autoreleased objects, such as the dictionaries that tests build with raw sends, stay valid
    // until the fixture goes, after the test body has ended.
    platform::objc::AutoreleasePool pool_;
};

// The names an observer received, in order.
struct Received {
    std::vector<std::string> names;
    // The handler keeps a pointer to this object, so a Received must stay where it is and outlive
    // the observer. The tests declare it before the observer, which is then destroyed first.
    NotificationObserver::Handler Handler() {
        return [this](const Ref<NSNotification>& n) { names.push_back(n->Name().ToUTF8()); };
    }
};

Ref<Cocoa::NSObject> NewObject() {
    // `new` returns a reference the caller owns, hence true; autoreleased objects are wrapped with
    // false.
    return New<Cocoa::NSObject>(Send<::id>(CachedClass<"NSObject">(), "new"), true);
}

void Post(const char* name, const Ref<Cocoa::NSObject>& object = Ref<Cocoa::NSObject>()) {
    NSNotificationCenter::DefaultCenter()->PostNotification(name, object);
}

TEST_F(Notifications, RegistrationsByNameAndObject) {
    const auto sender = NewObject();
    const auto other = NewObject();
    Received all, named, bySender, twoNames;
    auto observeAll = New<NotificationObserver>();
    observeAll->SetHandleNotificationHandler(all.Handler());
    // With nothing to narrow it, this registration also receives notifications that the libraries
    // post on their own.
    observeAll->Register("", nullptr);
    auto observeNamed = New<NotificationObserver>("hostbindTestOne", nullptr);
    observeNamed->SetHandleNotificationHandler(named.Handler());
    auto observeSender = New<NotificationObserver>();
    observeSender->SetHandleNotificationHandler(bySender.Handler());
    // Matches on the sender alone: of the three posts below only the first carries this object,
    // the second has another and the third has none.
    observeSender->Register("", sender->id());
    auto observeTwo = New<NotificationObserver>();
    observeTwo->SetHandleNotificationHandler(twoNames.Handler());
    observeTwo->Register("hostbindTestOne", nullptr);
    observeTwo->Register("hostbindTestTwo", nullptr);

    Post("hostbindTestOne", sender);
    Post("hostbindTestTwo", other);
    Post("hostbindTestThree");

    // Works on a copy and keeps only the test's own names, as a stray library notification would
    // break the exact comparison. Searching backwards from position 0 can match only at the start,
    // so this is a prefix test.
    const auto mine = [](std::vector<std::string> names) {
        std::erase_if(names, [](const std::string& n) { return n.rfind("hostbindTest", 0) != 0; });
        return names;
    };
    EXPECT_EQ(mine(all.names), (std::vector<std::string>{"hostbindTestOne", "hostbindTestTwo", "hostbindTestThree"}));
    EXPECT_EQ(named.names, std::vector<std::string>{"hostbindTestOne"});
    EXPECT_EQ(bySender.names, std::vector<std::string>{"hostbindTestOne"});
    EXPECT_EQ(twoNames.names, (std::vector<std::string>{"hostbindTestOne", "hostbindTestTwo"}));

    // One Unregister stops both names.
    observeTwo->Unregister();
    Post("hostbindTestOne");
    Post("hostbindTestTwo");
    EXPECT_EQ(twoNames.names.size(), 2u);
}

TEST_F(Notifications, NamesMayBeConstantsSymbolNames) {
    // A symbol name of an exported notification-name constant registers its value.
    const ::id value = *static_cast<::id*>(platform::gnustep::FindSymbol("NSThreadWillExitNotification", "Foundation"));
    // The symbol's address holds a pointer to the string, hence the one dereference. Taking the
    // expected name from the constant keeps the test independent of how the library spells it.
    const std::string text = platform::objc::StringToUTF8(value);
    Received byConstant;
    auto observer = New<NotificationObserver>("NSThreadWillExitNotification", nullptr);
    observer->SetHandleNotificationHandler(byConstant.Handler());
    Post(text.c_str());
    EXPECT_EQ(byConstant.names, std::vector<std::string>{text});

    // Names that look-ups find as other symbols (functions, libc's data) are
    // registered as they are, and nothing reads them as strings.
    for (const char* name : {"error", "stdout", "close", "environ", "NSLog", "__objc_msg_forward2"}) {
        Received received;
        auto plain = New<NotificationObserver>(name, nullptr);
        plain->SetHandleNotificationHandler(received.Handler());
        Post(name);
        EXPECT_EQ(received.names, std::vector<std::string>{name});
    }
}

TEST_F(Notifications, WhatAHandlerReads) {
    const auto sender = NewObject();
    Ref<NSNotification> seen;
    auto observer = New<NotificationObserver>("hostbindTestRead", nullptr);
    observer->SetHandleNotificationHandler([&](const Ref<NSNotification>& n) { seen = n; });

    // The object comes before the key in this selector, so this is a dictionary with Key mapped to
    // 7.
    const ::id info = Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:",
                                             Send<::id(long long)>(CachedClass<"NSNumber">(), "numberWithLongLong:", 7),
                                             Send<::id(const char*)>(CachedClass<"NSString">(),
                                                                     "stringWithUTF8String:", "Key"));
    NSNotificationCenter::DefaultCenter()->PostNotification("hostbindTestRead", sender,
                                                             New<Cocoa::NSDictionary>(info, false));
    ASSERT_FALSE(seen.IsNil());
    EXPECT_EQ(seen->Name(), "hostbindTestRead");
    EXPECT_EQ(testsupport::DynamicType(*seen->AssociatedObject()), typeid(Cocoa::NSObject));
    EXPECT_EQ(seen->AssociatedObject()->id(), sender->id());
    EXPECT_EQ(seen->UserInfo()->id(), info);
    const auto asDictionary = static_cast<Ref<framework::Dictionary>>(*seen);
    // Name, object and user info make three entries. The user info is converted as well, so two
    // look-ups lead to the 7.
    EXPECT_EQ(asDictionary->Count(), 3);
    EXPECT_EQ(asDictionary->Value("UserInfo").ObjectValue<framework::Dictionary>()->Value("Key").Int64Value(), 7);

    // Made without object or user info.
    const auto bare = NSNotification::Create("hostbindTestBare", Ref<Cocoa::NSObject>(), Ref<Cocoa::NSDictionary>());
    EXPECT_TRUE(bare->AssociatedObject().IsNil());
    EXPECT_TRUE(bare->UserInfo().IsNil());
    const auto bareDictionary = bare->VariantValue().ObjectValue<framework::Dictionary>();
    // Without user info its entry is left out, 3 becoming 2, whereas AssociatedObject stays a key
    // although the object is nil.
    EXPECT_EQ(bareDictionary->Count(), 2);
    EXPECT_TRUE(bareDictionary->HasKey("AssociatedObject"));

    // Cleared so that a delivery would show. A nil reference and a wrapper of nil both post
    // nothing and throw nothing; the real post after them proves the observer was still
    // registered.
    seen = Ref<NSNotification>();
    NSNotificationCenter::DefaultCenter()->PostNotification(Ref<NSNotification>());
    NSNotificationCenter::DefaultCenter()->PostNotification(New<NSNotification>(nullptr, false));
    EXPECT_TRUE(seen.IsNil());
    NSNotificationCenter::DefaultCenter()->PostNotification(
        NSNotification::Create("hostbindTestRead", sender, Ref<Cocoa::NSDictionary>()));
    EXPECT_FALSE(seen.IsNil());
    EXPECT_TRUE(NSNotificationCenter::DefaultCenter() == NSNotificationCenter::DefaultCenter());
}

TEST_F(Notifications, DestroyedObserversAreGoneAndNilCentresRegisterNowhere) {
    Received received;
    ::id instance = nullptr;
    {
        auto observer = New<NotificationObserver>("hostbindTestGone", nullptr);
        observer->SetHandleNotificationHandler(received.Handler());
        // Kept past the block to ask the table again; the test itself sends it no message.
        instance = observer->Observer();
        EXPECT_FALSE(Cocoa::OwnerTable::Owner(instance).IsNil());
    }
    // Leaving the block dropped the test's only reference. Destruction alone removed both the
    // table entry and the registration, with no call to Unregister.
    EXPECT_TRUE(Cocoa::OwnerTable::Owner(instance).IsNil());
    Post("hostbindTestGone");
    EXPECT_TRUE(received.names.empty());

    auto nowhere = New<NotificationObserver>(nullptr);
    EXPECT_NO_THROW(nowhere->Register("hostbindTestGone", nullptr));
    EXPECT_NO_THROW(nowhere->Unregister());
}

TEST_F(Notifications, AHandlersExceptionStopsAtTheEdge) {
    std::vector<std::string> handled;
    // The setter returns the handler it replaces, which is put back below. Rethrowing is how the
    // type and message behind an exception_ptr are read.
    auto previous = platform::objc::SetUnhandledExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const framework::RuntimeException& r) {
            handled.push_back(r.Message());
        }
    });
    Received after;
    auto raising = New<NotificationObserver>("hostbindTestRaise", nullptr);
    raising->SetHandleNotificationHandler([](const Ref<NSNotification>&) { throw hostbindException("handler"); });
    auto second = New<NotificationObserver>("hostbindTestRaise", nullptr);
    second->SetHandleNotificationHandler(after.Handler());
    EXPECT_NO_THROW(Post("hostbindTestRaise"));
    // Put back before `handled` goes out of scope, because the lambda refers to it.
    platform::objc::SetUnhandledExceptionHandler(previous);
    EXPECT_EQ(handled, std::vector<std::string>{"handler"});
    EXPECT_EQ(after.names.size(), 1u);  // the post went on to the other observer
}

TEST_F(Notifications, PostsWhileObserversComeAndGo) {
    std::atomic<bool> stop{false};
    std::atomic<long> delivered{0};
    std::thread poster([&] {
        // Autorelease pools belong to a thread, so the fixture's pool does not serve this one. The
        // inner pool empties on each turn and keeps the loop from piling up objects.
        platform::objc::AutoreleasePool pool;
        while (!stop.load()) {
            platform::objc::AutoreleasePool inner;
            Post("hostbindTestRace");
        }
    });
    for (int round = 0; round < 300; ++round) {
        // Registered before it has a handler, so a post from the other thread may arrive in
        // between.
        auto observer = New<NotificationObserver>("hostbindTestRace", nullptr);
        // Shared with the handler, which may still be running on the poster's thread when this
        // round ends. `delivered` can be taken by reference because the thread is joined before it
        // goes.
        auto count = std::make_shared<std::atomic<long>>(0);
        observer->SetHandleNotificationHandler([count, &delivered](const Ref<NSNotification>&) {
            ++*count;
            ++delivered;
        });
        std::this_thread::yield();
    }
    // Must come before the join, which would otherwise wait for ever.
    stop = true;
    poster.join();
    // The number depends on timing and may be zero, so it is only reported; the test is that the
    // loop and the join finish.
    SUCCEED() << delivered.load() << " deliveries";
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
