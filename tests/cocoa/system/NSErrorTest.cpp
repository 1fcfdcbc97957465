/*
 * Builds NSError objects through the wrapper and compares what it answers with what GNUstep holds.
 * User info starts as raw Objective-C strings, keyed by GNUstep's exported constants or by literal
 * text, and is gathered into a wrapped dictionary that goes to the constructor or to Create. The
 * fixture's autorelease pool has to be open while those raw objects are made and used. Further
 * tests cover missing user info, the answer that depends on the system version, the constant
 * getters and the conversion to MacOSError.
 */
#include "cocoa/system/NSError.h"

#include <gtest/gtest.h>

#include "bridge/VersionGates.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSError;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

namespace {

class NSErrorTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so a simulated version cannot leak into the next
    // test.
    ~NSErrorTest() override { Carbon::testing::ClearSystemVersion(); }
    // Destroyed after the destructor body, so the autoreleased strings and dictionaries last for
    // the whole test.
    platform::objc::AutoreleasePool pool_;
};

id Str(const char* utf8) { return Send<id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", utf8); }

// GNUstep's own constant for a user-info key.
id Key(const char* symbol) { return *static_cast<id*>(platform::gnustep::FindSymbol(symbol, "Foundation")); }

// Keys and values must not be nil, since setObject:forKey: raises an exception for either. Entries
// are written key first, while the message takes the value first, hence the swapped arguments.
Ref<Cocoa::NSDictionary> Info(std::initializer_list<std::pair<id, id>> entries) {
    const id dictionary = Send<id>(CachedClass<"NSMutableDictionary">(), "dictionary");
    for (const auto& [key, value] : entries) Send<void(id, id)>(dictionary, "setObject:forKey:", value, key);
    return New<Cocoa::NSDictionary>(dictionary, false);
}

TEST_F(NSErrorTest, ReadsWhatGNUstepHolds) {
    const auto info = Info({{Key("NSLocalizedDescriptionKey"), Str("It broke")},
                            {Key("NSLocalizedFailureReasonErrorKey"), Str("Because")},
                            {Key("NSLocalizedRecoverySuggestionErrorKey"), Str("Try again")},
                            {Str("NSHelpAnchor"), Str("anchor-7")}});
    // The constructor and the factory go through the same checks, so neither can drift from the
    // other.
    for (const auto& error : {New<NSError>("MyDomain", -3, info), NSError::Create("MyDomain", -3, info)}) {
        ASSERT_FALSE(error.IsNil());
        EXPECT_EQ(error->Code(), -3);
        EXPECT_EQ(error->Domain(), "MyDomain");
        EXPECT_EQ(error->LocalizedDescription(), "It broke");
        EXPECT_EQ(error->LocalizedFailureReason(), "Because");
        EXPECT_EQ(error->LocalizedRecoverySuggestion(), "Try again");
        EXPECT_EQ(error->HelpAnchor(), "anchor-7");
        // Compares the platform objects by identity: the error hands back the very dictionary it
        // was given, not an equal copy.
        EXPECT_EQ(error->UserInfo()->id(), info->id());
        // The info above has no entry for an attempter, so the answer is null.
        EXPECT_EQ(error->RecoveryAttempter(), nullptr);
    }
}

TEST_F(NSErrorTest, AbsentUserInfoAndAnswersOfNil) {
    const auto wrapsNil = New<Cocoa::NSDictionary>(nullptr, false);
    // There are two ways to have no user info: a nil reference, and a wrapper whose platform
    // object is nil. Both must read back as a nil reference.
    for (const auto& info : {Ref<Cocoa::NSDictionary>(), wrapsNil}) {
        const auto error = New<NSError>("D", 1, info);
        EXPECT_TRUE(error->UserInfo().IsNil());
        EXPECT_TRUE(NSError::Create("D", 1, info)->UserInfo().IsNil());
        EXPECT_TRUE(error->LocalizedRecoveryOptions().IsNil());
        // A missing text comes back as an empty string, while the missing objects above come back
        // as nil references.
        EXPECT_EQ(error->HelpAnchor(), "");
        // Without a localized description GNUstep describes the domain and code.
        EXPECT_EQ(error->Description(), "D 1");
    }
}

TEST_F(NSErrorTest, HelpAnchorIsNotAskedBeforeSnowLeopard) {
    // Before 10.6 the anchor the object holds is not asked for.
    const auto error = New<NSError>("D", 1, Info({{Str("NSHelpAnchor"), Str("a")}}));
    Carbon::testing::SetSystemVersion({}, {10, 5, 8});
    EXPECT_EQ(error->HelpAnchor(), "");
    Carbon::testing::ClearSystemVersion();
    // The same object now gives its anchor, which shows that the empty answer came from the
    // version and not from the user info.
    EXPECT_EQ(error->HelpAnchor(), "a");
}

TEST_F(NSErrorTest, Constants) {
    using Getter = framework::String (*)();
    struct Constant {
        const char* symbol;
        Getter getter;
    };
    // Each row pairs a symbol name with the getter for it, so a getter wired to the wrong constant
    // shows up wherever GNUstep exports the symbol.
    const Constant constants[] = {
        {"NSErrorFailingURLStringKey", &NSError::NSErrorFailingURLStringKey},
        {"NSFilePathErrorKey", &NSError::NSFilePathErrorKey},
        {"NSHelpAnchorErrorKey", &NSError::NSHelpAnchorErrorKey},
        {"NSLocalizedDescriptionKey", &NSError::NSLocalizedDescriptionKey},
        {"NSLocalizedFailureReasonErrorKey", &NSError::NSLocalizedFailureReasonErrorKey},
        {"NSLocalizedRecoveryOptionsErrorKey", &NSError::NSLocalizedRecoveryOptionsErrorKey},
        {"NSLocalizedRecoverySuggestionErrorKey", &NSError::NSLocalizedRecoverySuggestionErrorKey},
        {"NSMachErrorDomain", &NSError::NSMachErrorDomain},
        {"NSOSStatusErrorDomain", &NSError::NSOSStatusErrorDomain},
        {"NSPOSIXErrorDomain", &NSError::NSPOSIXErrorDomain},
        {"NSRecoveryAttempterErrorKey", &NSError::NSRecoveryAttempterErrorKey},
        {"NSStringEncodingErrorKey", &NSError::NSStringEncodingErrorKey},
        {"NSUnderlyingErrorKey", &NSError::NSUnderlyingErrorKey},
        {"NSURLErrorFailingURLErrorKey", &NSError::NSURLErrorFailingURLErrorKey},
        {"NSURLErrorFailingURLPeerTrustErrorKey", &NSError::NSURLErrorFailingURLPeerTrustErrorKey},
        {"NSURLErrorFailingURLStringErrorKey", &NSError::NSURLErrorFailingURLStringErrorKey},
        {"NSURLErrorKey", &NSError::NSURLErrorKey},
    };
    for (const Constant& c : constants) {
        const framework::String text = c.getter();
        EXPECT_FALSE(text.IsEmpty()) << c.symbol;
        // Where GNUstep exports the constant, its value.
        if (void* exported = platform::gnustep::FindSymbol(c.symbol, "Foundation")) {
            // The symbol is the address of a variable that holds the string, so it is read through
            // once to get the object.
            EXPECT_EQ(text.ToUTF8(), platform::objc::StringToUTF8(*static_cast<id*>(exported))) << c.symbol;
        }
    }
    // Literal values, which hold whether or not GNUstep exports these symbols.
    EXPECT_EQ(NSError::NSHelpAnchorErrorKey(), "NSHelpAnchor");
    EXPECT_EQ(NSError::NSMachErrorDomain(), "NSMachErrorDomain");
    EXPECT_EQ(NSError::NSURLErrorFailingURLPeerTrustErrorKey(), "NSURLErrorFailingURLPeerTrustErrorKey");
}

TEST_F(NSErrorTest, ConversionToMacOSError) {
    struct Case {
        const char* domain;
        long code;
        const char* description;
        const char* message;
    };
    // Domain and description are trimmed and joined by a colon and a blank, and the separator is
    // left out when either is blank. So "  Dom  " with "  spaced  " gives "Dom: spaced", and "Dom"
    // with " " gives just "Dom".
    const Case cases[] = {
        {"Dom", -43, "Not there", "Dom: Not there"},
        {"  Dom  ", 0, "  spaced  ", "Dom: spaced"},
        {"Dom", 7, " ", "Dom"},
        {" ", -1, "Only this", "Only this"},
        {"", 5, "", ""},
    };
    for (const Case& c : cases) {
        const auto info = Info({{Key("NSLocalizedDescriptionKey"), Str(c.description)}});
        // The description GNUstep gives is the localized one when there is one.
        const auto error = New<NSError>(c.domain, c.code, info);
        // The description still has its outer blanks here, so the trimming seen below belongs to
        // the conversion.
        ASSERT_EQ(error->Description(), c.description);
        const MacOSError converted = static_cast<MacOSError>(*error);
        EXPECT_EQ(converted.Message(), c.message) << c.domain << "|" << c.description;
        // The code is passed on unchanged, whether negative, zero or positive.
        EXPECT_EQ(converted.ErrorNumber(), c.code);
    }
    // A nil reference throws instead of giving an empty error.
    EXPECT_THROW((void)static_cast<MacOSError>(*Ref<NSError>()), framework::NilObjectException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
