// Network-service wrappers without a daemon: the delegate dispatch (messages
// sent straight to delegate instances), construction, properties, TXT data
// and socket-address text.
#include "cocoa/services/NSNetService.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "bridge/LibraryExceptions.h"
#include "bridge/Wrapping.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/services/DelegateDispatch.h"
#include "cocoa/services/NSNetServiceBrowser.h"
#include "cocoa/services/NSSpeechSynthesizer.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSData;
using Cocoa::NSNetService;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::Send;
using platform::objc::Sel;
using platform::objc::StrongId;

namespace {

// Collects what reaches the unhandled-exception path.
class Unhandled {
public:
    // The handler captures this, so the object has to stay where it is for as long as the handler
    // is installed.
    Unhandled() {
        previous_ = platform::objc::SetUnhandledExceptionHandler([this](std::exception_ptr e) {
            // An exception_ptr cannot be looked into directly; it is thrown again to get at
            // what(). Only types derived from std::exception are collected.
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                messages.emplace_back(ex.what());
            }
        });
    }
    // Puts the earlier handler back on leaving the scope, also when a failed ASSERT returns from
    // the test early.
    ~Unhandled() { platform::objc::SetUnhandledExceptionHandler(previous_); }
    std::vector<std::string> messages;

private:
    platform::objc::UnhandledExceptionHandler previous_;
};

// Starts GNUstep first, then makes the wrapper; nothing is published here. The four values come
// back in the property test, and port 4242 is far from any default.
Ref<NSNetService> Published() {
    platform::gnustep::EnsureStarted();
    return NSNetService::InitForPublishing("Test", "local.", "_hbtest._tcp.", 4242);
}

::id ErrorDictionary(long code) {
    // The dictionary carries the code and no domain, which is why the DidNotResolve handler
    // expects domain 0. Number and dictionary come from convenience constructors and are
    // autoreleased, so a caller needs a pool. The dictionary holds its own key, so this one may be
    // released on return.
    const StrongId key = platform::objc::MakeString("NSNetServicesErrorCode");
    const ::id number = Send<::id(long)>(platform::objc::ClassNamed("NSNumber"), Sel<"numberWithLong:">(), code);
    return Send<::id(::id, ::id)>(platform::objc::ClassNamed("NSDictionary"), Sel<"dictionaryWithObject:forKey:">(),
                                  number, key.Get());
}

// Sends a one-argument delegate message ("netServiceDid...:") to `instance`.
void Message(::id instance, const char* selector) {
    // The message's own argument is nil, so the owner has to be found from the receiving delegate
    // instance. The string is held until the selector has been looked up from it.
    const StrongId name = platform::objc::MakeString(selector);
    Send<void(SEL, ::id)>(instance, Sel<"performSelector:withObject:">(),
                          platform::objc::SelectorFromString(name.Get()), nullptr);
}

TEST(NetServiceDelegates, EventsFollowTheStateTable) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSNetService> service = Published();
    ASSERT_FALSE(service.IsNil());
    EXPECT_EQ(service->State(), 100);
    const ::id delegate = service->GetDelegate();
    ASSERT_NE(delegate, nullptr);
    std::vector<std::string> seen;
    // Starts at 0, so that -72003 further down can only have come through the handler.
    int64_t code = 0;
    service->events.DidPublish = [&] { seen.push_back("DidPublish"); };
    service->events.DidStopPublishing = [&] { seen.push_back("DidStopPublishing"); };
    service->events.DidStopResolving = [&] { seen.push_back("DidStopResolving"); };
    service->events.DidResolve = [&] { seen.push_back("DidResolve"); };
    service->events.WillPublish = [&] { seen.push_back("WillPublish"); };
    service->events.DidNotResolve = [&](int64_t c, int64_t domain) {
        code = c;
        EXPECT_EQ(domain, 0);  // only the code in the dictionary
        seen.push_back("DidNotResolve");
    };
    // `state` is what the service must report after the message, not before it.
    struct Step {
        const char* selector;
        int64_t state;
        const char* event;  // nullptr: none
    };
    // The rows run in order on one service and build on each other. netServiceDidStop: appears
    // twice: after DidPublish the state is 102 and the stop counts as the end of publishing; after
    // DidResolve it is 2, and the same message raises no event, though a DidStopResolving handler
    // is attached.
    const Step steps[] = {
        {"netServiceWillPublish:", 100, "WillPublish"},
        {"netServiceDidPublish:", 102, "DidPublish"},
        {"netServiceDidStop:", 102, "DidStopPublishing"},
        {"netServiceDidResolveAddress:", 2, "DidResolve"},
        {"netServiceDidStop:", 2, nullptr},
        {"netServiceWillResolve:", 2, nullptr},  // no handler attached
    };
    for (const Step& step : steps) {
        // Emptied for each step, so that the comparison below covers this message alone.
        seen.clear();
        Message(delegate, step.selector);
        EXPECT_EQ(service->State(), step.state) << step.selector;
        // Comparing the whole list catches a wrong or an additional event as well as a missing
        // one.
        EXPECT_EQ(seen, step.event ? std::vector<std::string>{step.event} : std::vector<std::string>{})
            << step.selector;
    }
    seen.clear();
    // Two arguments are more than Message can carry, so this is sent to the delegate directly.
    Send<void(::id, ::id)>(delegate, Sel<"netService:didNotResolve:">(), service->id(), ErrorDictionary(-72003));
    EXPECT_EQ(seen, std::vector<std::string>{"DidNotResolve"});
    EXPECT_EQ(code, -72003);
    // didNotPublish: puts the state back without a handler attached.
    Send<void(::id, ::id)>(delegate, Sel<"netService:didNotPublish:">(), service->id(), ErrorDictionary(-72004));
    EXPECT_EQ(service->State(), 100);
}

TEST(NetServiceDelegates, StrictAndQuietForMissingOwners) {
    // Declared first and so destroyed last: it still collects while the wrappers below go away.
    const Unhandled unhandled;
    // An instance of the class that no wrapper installed.
    const Ref<NSNetService> keep = Published();
    ASSERT_FALSE(keep.IsNil());
    // `keep` must exist before this. The delegate class is built at run time when a wrapper first
    // needs it, and ClassNamed can find it only after that.
    const StrongId stray = StrongId::Adopt(
        Send<::id>(Send<::id>(platform::objc::ClassNamed(NSNetService::kDelegateClassName), Sel<"alloc">()),
                   Sel<"init">()));
    // A delegate whose wrapper is gone, and one installed by a wrapper of nil.
    ::id gone = nullptr;
    {
        const Ref<NSNetService> service = Published();
        // Only the raw pointer leaves the block. The messages below rely on the delegate instance
        // outliving the wrapper that installed it.
        gone = service->GetDelegate();
    }
    // A wrapper of nil counts as gone too.
    const Ref<NSNetService> ofNil = New<NSNetService>(nullptr, false);
    // Installed by hand, to get an instance whose owner exists as a wrapper but has no platform
    // object behind it.
    const ::id nilOwner = Cocoa::delegates::Delegates<NSNetService>::Install(*ofNil);
    ASSERT_NE(nilOwner, nullptr);

    struct Case {
        ::id instance;
        const char* selector;
        const char* expected;  // nullptr: quiet
    };
    const char* notFound = "Target object not found.";
    const char* noLonger = "Target object no longer exists.";
    // Each kind of orphan gets a reporting message and netServiceDidPublish:, which stays quiet in
    // all three. The text tells an instance that never had an owner from one whose owner is gone.
    const std::vector<Case> cases = {
        {stray.Get(), "netServiceDidStop:", notFound},
        {stray.Get(), "netServiceWillResolve:", notFound},
        {stray.Get(), "netServiceDidPublish:", nullptr},
        {gone, "netServiceDidResolveAddress:", noLonger},
        {gone, "netServiceWillPublish:", noLonger},
        {gone, "netServiceDidPublish:", nullptr},
        {nilOwner, "netServiceDidStop:", noLonger},
        {nilOwner, "netServiceDidPublish:", nullptr},
    };
    for (const Case& c : cases) {
        // Messages pile up over the whole test, so each case is measured against the count just
        // before it: unchanged when quiet, exactly one more otherwise.
        const size_t before = unhandled.messages.size();
        Message(c.instance, c.selector);
        if (c.expected == nullptr) {
            EXPECT_EQ(unhandled.messages.size(), before) << c.selector;
        } else {
            // An ASSERT, because back() on an empty vector would be undefined.
            ASSERT_EQ(unhandled.messages.size(), before + 1) << c.selector;
            EXPECT_EQ(unhandled.messages.back(), c.expected) << c.selector;
        }
    }
    // The quiet message with an argument, for an owner that is gone.
    const size_t before = unhandled.messages.size();
    Send<void(::id, ::id)>(gone, Sel<"netService:didUpdateTXTRecordData:">(), nullptr, nullptr);
    EXPECT_EQ(unhandled.messages.size(), before);
}

TEST(NetServiceDelegates, SecondDelegateAndTheDestructor) {
    Ref<NSNetService> service = Published();
    ASSERT_FALSE(service.IsNil());
    const ::id first = service->GetDelegate();
    // Installs another instance beside the first; `first` is still messaged below.
    service->SetDelegate();
    const ::id second = service->GetDelegate();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Both instances lead to the same wrapper.
    int published = 0;
    service->events.DidPublish = [&] { ++published; };
    Message(first, "netServiceDidPublish:");
    Message(second, "netServiceDidPublish:");
    EXPECT_EQ(published, 2);

    // The destructor clears a delegate this wrapper installed, so that late
    // messages from the platform's object reach nobody.
    const StrongId object = StrongId::Retain(service->id());
    // This was the only reference, so the wrapper's destructor runs here.
    service = Ref<NSNetService>();
    EXPECT_EQ(Send<::id>(object.Get(), Sel<"delegate">()), nullptr);

    // A wrapper made around an existing service leaves a delegate it did not
    // install.
    const Ref<NSNetService> other = Published();
    const ::id foreign = other->GetDelegate();
    {
        // Destroyed at once at the closing brace; what its destructor does to the delegate is what
        // the next check looks at.
        const Ref<NSNetService> around = New<NSNetService>(other->id(), false);
    }
    EXPECT_EQ(other->GetDelegate(), foreign);
}

// Arguments of a test class's methods, as the platform's forwarding passes
// them: a range and a 64-bit index arrive unchanged.
Cocoa::NSRange gRange{};
// Globals, because the method below is a plain function given as a template argument and cannot
// capture anything.
unsigned long gIndex = 0;
// The first two parameters are the receiver and the selector that an Objective-C method gets ahead
// of its own arguments.
void TakeRange(::id, SEL, ::id, Cocoa::NSRange range, unsigned long index) {
    gRange = range;
    gIndex = index;
}

TEST(NetServiceDelegates, RangeAndIndexEncodings) {
    const platform::objc::AutoreleasePool pool;
    platform::gnustep::EnsureStarted();
    const auto row = Cocoa::delegates::Row<&TakeRange>("hbTake:range:index:");
    // The encoding is derived from the C++ signature: v for the result, @ and : for receiver and
    // selector, @ for the object, then the range as a structure of two 64-bit unsigned numbers and
    // Q for the index.
    EXPECT_EQ(row.types, "v@:@{_NSRange=QQ}Q");
    const Class cls = Cocoa::delegates::MakeClass("hostbindRangeEncodingTest", {row});
    ASSERT_NE(cls, nullptr);
    const StrongId instance = StrongId::Adopt(Send<::id>(Send<::id>(cls, Sel<"alloc">()), Sel<"init">()));
    // The method signature is parsed from the types (an unknown structure
    // tag aborts GNUstep here) and an invocation passes the arguments.
    const StrongId name = platform::objc::MakeString("hbTake:range:index:");
    const SEL selector = platform::objc::SelectorFromString(name.Get());
    const ::id signature = Send<::id(SEL)>(instance.Get(), Sel<"methodSignatureForSelector:">(), selector);
    ASSERT_NE(signature, nullptr);
    // Receiver and selector count too, so the three arguments of the method sit at indexes 2 to 4.
    EXPECT_EQ(Send<unsigned long>(signature, Sel<"numberOfArguments">()), 5u);
    const ::id invocation = Send<::id(::id)>(platform::objc::ClassNamed("NSInvocation"),
                                              Sel<"invocationWithMethodSignature:">(), signature);
    Cocoa::NSRange range{};
    // Values that need more than 32 bits: cut to 32, this location would arrive as 1 and the index
    // below as 3.
    range.location = 0x100000001LL;
    range.length = 7;
    unsigned long index = 0x200000003UL;
    Send<void(SEL)>(invocation, Sel<"setSelector:">(), selector);
    // Index 3 is the range and 4 the index. The object at 2 is left unset, as TakeRange does not
    // look at it. The invocation copies from the addresses given.
    Send<void(void*, long)>(invocation, Sel<"setArgument:atIndex:">(), &range, 3);
    Send<void(void*, long)>(invocation, Sel<"setArgument:atIndex:">(), &index, 4);
    Send<void(::id)>(invocation, Sel<"invokeWithTarget:">(), instance.Get());
    EXPECT_EQ(gRange.location, range.location);
    EXPECT_EQ(gRange.length, range.length);
    EXPECT_EQ(gIndex, index);
}

Ref<framework::MemoryBlock> Block(const void* bytes, size_t size) {
    auto block = New<framework::MemoryBlock>(static_cast<int64_t>(size));
    // The copy is left out for size 0, where the block need not have any storage to point at.
    if (size != 0) std::memcpy(block->Data(), bytes, size);
    return block;
}

TEST(NetServiceAddresses, LinuxSocketAddresses) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    // Ports are stored in network byte order, so the text has to be converted back to read 8080.
    in.sin_port = htons(8080);
    inet_pton(AF_INET, "192.168.1.20", &in.sin_addr);
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(80);
    in6.sin6_scope_id = 3;  // not part of the text
    in6.sin6_flowinfo = htonl(5);
    // An IPv6 address has eight groups joined by seven colons, and a zero group is written as
    // nothing. Here six zero groups lie between 2001 and 1234, which gives seven colons in a row
    // rather than the usual two.
    inet_pton(AF_INET6, "2001::1234", &in6.sin6_addr);
    sockaddr_in6 zeros{};
    zeros.sin6_family = AF_INET6;
    sockaddr_in inZeros{};
    inZeros.sin_family = AF_INET;
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    std::strcpy(un.sun_path, "/tmp/x");
    struct Case {
        const void* bytes;
        size_t size;
        const char* text;
    };
    // The size decides before the content does. Eight bytes of a sockaddr_in already hold family,
    // port and address, yet the text stays empty. A family other than the two internet ones gives
    // empty text as well.
    const Case cases[] = {
        {&in, sizeof in, "192.168.1.20:8080"},
        {&in6, sizeof in6, "[2001:::::::1234]:80"},
        {&zeros, sizeof zeros, "[:::::::]:0"},
        {&inZeros, sizeof inZeros, "0.0.0.0:0"},
        {&un, sizeof un, ""},
        {&in, 8, ""},                  // shorter than a sockaddr_in
        {&in6, sizeof in6 - 1, ""},   // shorter than a sockaddr_in6
        {&in, 1, ""},
        {&in, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NSNetService::sockaddrToString(Block(c.bytes, c.size)), c.text) << c.size;
    }
    EXPECT_EQ(NSNetService::sockaddrToString(Ref<framework::MemoryBlock>()), "");
}

TEST(NetServiceProperties, MadeWithoutADaemon) {
    const Ref<NSNetService> service = Published();
    ASSERT_FALSE(service.IsNil());
    EXPECT_EQ(service->Name(), "Test");
    EXPECT_EQ(service->Type(), "_hbtest._tcp.");
    EXPECT_EQ(service->Domain(), "local.");
    EXPECT_EQ(service->Port(), 4242);
    EXPECT_TRUE(service->Addresses().empty());
    const Ref<NSNetService> resolving = NSNetService::InitForResolving("Other", "local.", "_hbtest._tcp.");
    ASSERT_FALSE(resolving.IsNil());
    // A service made for resolving starts at 0, one made for publishing at 100.
    EXPECT_EQ(resolving->State(), 0);
    EXPECT_EQ(resolving->Name(), "Other");
    EXPECT_NE(resolving->GetDelegate(), nullptr);
}

Ref<NSData> Bytes(const std::string& bytes) {
    // The platform copies the bytes, so the string may go afterwards. The length is passed along,
    // so zero bytes inside would survive.
    return Cocoa::WrapRetained<NSData>(Send<::id(const void*, unsigned long)>(
        platform::objc::ClassNamed("NSData"), Sel<"dataWithBytes:length:">(), bytes.data(), bytes.size()));
}

std::string BytesOf(const Ref<NSData>& data) {
    // A marker of its own keeps a missing record apart from an empty one when a comparison fails.
    if (data.IsNil()) return "<nil>";
    const auto block = data->Data(static_cast<uint64_t>(data->Length()));
    return std::string(reinterpret_cast<const char*>(block->Data()), static_cast<size_t>(block->Size()));
}

TEST(NetServiceTXT, RecordsThroughTheWrapper) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSNetService> service = Published();
    ASSERT_FALSE(service.IsNil());
    EXPECT_TRUE(service->TXTData().IsNil());
    EXPECT_EQ(service->ServiceTXTDictionary()->Count(), 0);

    // Each entry is a length byte and that many characters: 1 + 5 and 1 + 3 make the 10 given. The
    // literals are split because a hex escape takes in all hex digits that follow; "\x03a" would
    // be read as one character.
    const std::string record("\x05" "k=xyz" "\x03" "a=b", 10);
    service->SetTXTData(Bytes(record));
    EXPECT_EQ(BytesOf(service->TXTData()), record);
    const Ref<framework::Dictionary> entries = service->ServiceTXTDictionary();
    ASSERT_EQ(entries->Count(), 2);

    // A malformed record is refused and stands in for the platform's until
    // a write is accepted; then the platform's record is current again.
    const std::string malformed("\x09" "k=x", 4);
    service->SetTXTData(Bytes(malformed));
    EXPECT_EQ(BytesOf(service->TXTData()), malformed);
    service->SetTXTData(Bytes(record));
    EXPECT_EQ(BytesOf(service->TXTData()), record);

    // Nil clears the record; so does empty data (which avahi cannot take).
    service->SetTXTData(Ref<NSData>());
    EXPECT_TRUE(service->TXTData().IsNil());
    service->SetTXTData(Bytes(record));
    service->SetTXTData(Bytes(""));
    EXPECT_TRUE(service->TXTData().IsNil());
    EXPECT_EQ(service->ServiceTXTDictionary()->Count(), 0);

    // Through dictionaries: what the codec cannot encode goes out as nil.
    const auto dictionary = New<framework::Dictionary>();
    dictionary->Value(framework::Variant(String("k")), framework::Variant(String("xyz")));
    service->SetServiceTXTDictionary(dictionary);
    EXPECT_EQ(BytesOf(service->TXTData()), std::string("\x05" "k=xyz", 6));
    // "=" separates key from value in a record, so a key containing it cannot be encoded. The
    // dictionary still holds "k", but the whole record becomes nil, not just the bad entry.
    dictionary->Value(framework::Variant(String("a=b")), framework::Variant(String("c")));
    service->SetServiceTXTDictionary(dictionary);
    EXPECT_TRUE(service->TXTData().IsNil());

    // Conversions of Nil ask nothing.
    EXPECT_TRUE(NSNetService::DataFromTXTRecordDictionary(Ref<Cocoa::NSDictionary>()).IsNil());
    EXPECT_TRUE(NSNetService::DictionaryFromTXTRecordData(Ref<NSData>()).IsNil());
}

}  // namespace

namespace {

// The run-time delegate classes' names taken before their first use, in a
// process of its own: the first wrapper of each owner class raises, later
// ones are made without a delegate.
int NetServiceTakenNamesChild() {
    const platform::objc::AutoreleasePool pool;
    platform::gnustep::EnsureStarted();
    for (const char* name : {NSNetService::kDelegateClassName, Cocoa::NSNetServiceBrowser::kDelegateClassName,
                             Cocoa::NSSpeechSynthesizer::kDelegateClassName}) {
        // A registered class stays for the life of the process, which is why this cannot run among
        // the other tests.
        platform::objc::ClassBuilder taken(platform::objc::ClassNamed("NSObject"), name);
        taken.Register();
    }
    std::vector<std::string> failures;
    // An attempt that does not raise adds nothing, so the list comes out too short and the
    // comparison below fails.
    const auto attempt = [&](const std::function<void()>& make) {
        try {
            make();
        } catch (const std::exception& e) {
            failures.emplace_back(e.what());
        }
    };
    attempt([] { (void)Published(); });
    attempt([] { (void)New<Cocoa::NSNetServiceBrowser>(); });
    attempt([] { (void)New<Cocoa::NSSpeechSynthesizer>(); });
    // In the order of the attempts, and compared letter for letter, including the class names'
    // spelling.
    const std::vector<std::string> expected = {"Could not create new class hostbindNSNetServiceDelegate",
                                               "Could not create new class hostbindNSNetServiceBrowserDelegate",
                                               "Could not create new class hostbindNSSpeechsynthesizerDelegate"};
    bool ok = failures == expected;
    const Ref<NSNetService> later = Published();
    // Each check comes behind `ok &&`, so a Nil wrapper is never asked for its delegate.
    ok = ok && !later.IsNil() && later->GetDelegate() == nullptr;
    const auto browser = New<Cocoa::NSNetServiceBrowser>();
    ok = ok && browser->id() != nullptr && Send<::id>(browser->id(), Sel<"delegate">()) == nullptr;
    const auto speech = New<Cocoa::NSSpeechSynthesizer>();
    ok = ok && speech->id() != nullptr && speech->GetDelegate() == nullptr;
    // A failed expectation cannot be reported from the child, so what was raised goes to stderr
    // and the verdict into the exit status.
    for (const auto& f : failures) std::fprintf(stderr, "%s\n", f.c_str());
    return ok ? 0 : 1;
}

TEST(NetServiceDelegatesDeathTest, ATakenClassNameFailsTheFirstWrapperOnly) {
    // The threadsafe style runs the test program anew for the child. A plain fork would inherit
    // delegate classes that earlier tests had already registered, and the names could no longer be
    // taken first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(NetServiceTakenNamesChild()), ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
