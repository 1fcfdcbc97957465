/*
 * Checks the registry that stands in for macOS frameworks by mapping their names to GNUstep and
 * platform libraries and looking up symbols in them. A framework name leads to a list of
 * libraries, and a symbol is found only through a framework that covers it. FindSymbol answers
 * null for what it cannot find, while FindFunction throws an exception naming both the function
 * and the framework. Some Cocoa string constants are answered by the registry itself. The last
 * test hides a framework for the whole process and must show it again before it ends.
 */
#include <gmock/gmock.h>

#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using namespace platform::gnustep;
using ::testing::HasSubstr;

namespace {

TEST(FrameworkRegistryTest, NamesAndTheirLibraries) {
    // The last two names show that letter case is ignored and that the ".framework" ending may be
    // left out.
    for (const char* name : {"Cocoa.framework", "AppKit.framework", "Foundation.framework", "CoreFoundation.framework",
                             "Carbon.framework", "CoreGraphics.framework", "CoreMedia.framework", "OpenDirectory.framework", "cocoa.FRAMEWORK",
                             "Cocoa"}) {
        EXPECT_TRUE(IsKnownFramework(name)) << name;
    }
    EXPECT_FALSE(IsKnownFramework("NoSuch.framework"));
    EXPECT_FALSE(IsKnownFramework(""));
    EXPECT_TRUE(FrameworkLibraries("NoSuch.framework").empty());
    // Umbrella frameworks list their members' libraries.
    EXPECT_THAT(FrameworkLibraries("Cocoa.framework"),
                ::testing::ElementsAre("libgnustep-gui.so.0.29", "libgnustep-base.so.1.28", "libobjc.so.4"));
    // Asks just for membership, whereas the Cocoa check above fixes the full list and its order.
    EXPECT_THAT(FrameworkLibraries("Carbon.framework"), ::testing::Contains("libhostbind_platform_cf.so.1"));
}

TEST(FrameworkRegistryTest, FunctionsAreFoundInTheirFrameworks) {
    // The address must be the very function this program is linked to, so that looked-up and
    // direct calls share one runtime.
    EXPECT_EQ(FindSymbol("objc_msg_lookup", "Cocoa.framework"), reinterpret_cast<void*>(&objc_msg_lookup));
    EXPECT_NE(FindSymbol("NSClassFromString", "Foundation.framework"), nullptr);
    EXPECT_NE(FindSymbol("NSApplicationMain", "AppKit.framework"), nullptr);
    EXPECT_NE(FindSymbol("NSApplicationMain", "Cocoa.framework"), nullptr);
    // The same name was found through AppKit and Cocoa above; Foundation does not cover it, so the
    // lookup must not reach into other loaded libraries.
    EXPECT_EQ(FindSymbol("NSApplicationMain", "Foundation.framework"), nullptr);

    // Function casts the address to a pointer of the given signature, so the type written here has
    // to match the real function.
    auto* registerName = Function<SEL(const char*)>("sel_registerName", "Cocoa.framework");
    EXPECT_EQ(registerName("count"), sel_registerName("count"));
}

TEST(FrameworkRegistryTest, DataSymbolsAreFoundToo) {
    platform::objc::AutoreleasePool pool;
    // For data the address is that of the variable, not of the string: one dereference as id*
    // gives the string object.
    void* address = FindSymbol("NSApplicationDidFinishLaunchingNotification", "Cocoa.framework");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(platform::objc::StringToUTF8(*static_cast<id*>(address)), "NSApplicationDidFinishLaunchingNotification");
}

TEST(FrameworkRegistryTest, CocoaAnswersTheConstantsGNUstepDoesNotExport) {
    // Pairs a symbol with the text its string must hold. The two can differ, as
    // NSHelpAnchorErrorKey and "NSHelpAnchor" do.
    const std::pair<const char*, const char*> table[] = {
        {"NSHelpAnchorErrorKey", "NSHelpAnchor"},
        {"NSMachErrorDomain", "NSMachErrorDomain"},
        {"NSFontFeatureSettingsAttribute", "NSFontFeatureSettingsAttribute"},
        {"NSURLErrorFailingURLPeerTrustErrorKey", "NSURLErrorFailingURLPeerTrustErrorKey"},
    };
    for (const auto& [symbol, text] : table) {
        void* address = FindSymbol(symbol, "Cocoa.framework");
        ASSERT_NE(address, nullptr) << symbol;
        EXPECT_EQ(address, FindSymbol(symbol, "Cocoa"));  // one string for the process
        EXPECT_EQ(platform::objc::StringToUTF8(*static_cast<id*>(address)), text);
        EXPECT_EQ(FindSymbol(symbol, "Foundation.framework"), nullptr) << symbol;
    }
    // A name that merely looks like an error key gets no constant made up for it.
    EXPECT_EQ(FindSymbol("NSNoSuchErrorKey", "Cocoa.framework"), nullptr);
}

// GNUstep exports NSISO8601Calendar as ""; Cocoa answers the identifier.
TEST(FrameworkRegistryTest, CocoaCorrectsTheISO8601CalendarConstant) {
    void* address = FindSymbol("NSISO8601Calendar", "Cocoa.framework");
    ASSERT_NE(address, nullptr);
    // Reading the exported variable directly would give GNUstep's own text, so the lookup has to
    // prefer the registry's constant here.
    EXPECT_EQ(platform::objc::StringToUTF8(*static_cast<id*>(address)), "iso8601");
}

TEST(FrameworkRegistryTest, MissingFunctionsRaiseNamingFunctionAndFramework) {
    struct Case {
        const char* function;
        const char* framework;
    };
    const Case cases[] = {
        {"CMTimeGetSeconds", "CoreGraphics.framework"},  // a function of another framework
        {"NoSuchFunctionAnywhere", "Cocoa.framework"},
        {"objc_msg_lookup", "NoSuch.framework"},
        {"", "Cocoa.framework"},
    };
    // Both entry points are tried on each row: the null answer first, then the exception for the
    // same pair.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(FindSymbol(c.function, c.framework), nullptr);
        try {
            FindFunction(c.function, c.framework);
            // Reached only when FindFunction returns, which is the failure being looked for.
            ADD_FAILURE() << "no exception";
        } catch (const framework::FunctionNotFoundException& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.function));
            EXPECT_THAT(e.Message(), HasSubstr(c.framework));
        }
    }
    // The view is 17 characters: the 15 of objc_msg_lookup, a zero and an x. Treated as a C string
    // it would end at the zero and wrongly match the real function.
    EXPECT_EQ(FindSymbol(std::string_view("objc_msg_lookup\0x", 17), "Cocoa.framework"), nullptr);
}

}  // namespace

namespace {

TEST(FrameworkRegistryTest, AvailabilityAndHiding) {
    EXPECT_TRUE(platform::gnustep::IsAvailable("Foundation.framework"));
    EXPECT_FALSE(platform::gnustep::IsAvailable("NoSuch.framework"));
    // Hiding takes the bare name here and affects lookups made with the full one. The checks up to
    // the restoring call are EXPECTs, which carry on after a failure, so Foundation does not stay
    // hidden for later tests.
    platform::gnustep::testing::HideFramework("Foundation", true);
    EXPECT_FALSE(platform::gnustep::IsAvailable("Foundation.framework"));
    EXPECT_EQ(platform::gnustep::FindSymbol("NSLog", "Foundation.framework"), nullptr);
    platform::gnustep::testing::HideFramework("Foundation", false);
    EXPECT_TRUE(platform::gnustep::IsAvailable("Foundation.framework"));
    EXPECT_NE(platform::gnustep::FindSymbol("NSLog", "Foundation.framework"), nullptr);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
