// Framework loading and exported string constants. The fixture frameworks
// sit in the test executable's Frameworks folder (see CMakeLists.txt).
#include <filesystem>
#include <string>

#include "CFTestSupport.h"
#include "bridge/LibraryExceptions.h"
#include "corefoundation/CFBundle.h"
#include "corefoundation/FrameworkLoading.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::Ref;
using framework::New;
using framework::String;
using LoadingTest = cftest::CFTest;

TEST_F(LoadingTest, TheApplicationsFrameworksFolderComesFirst) {
    const Ref<CoreFoundation::CFBundle> app = CoreFoundation::CFBundle::Application();
    ASSERT_FALSE(app.IsNil());
    EXPECT_EQ(app.Get(), CoreFoundation::CFBundle::Application().Get());
    const auto frameworks = app->FrameworksDirectory();
    ASSERT_FALSE(frameworks.IsNil());
    // A program outside an application: its bundle is the folder that holds
    // it, and the Frameworks folder lies in that folder.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string folder = program.substr(0, program.find_last_of('/'));
    EXPECT_EQ(app->FolderItemValue()->NativePath().ToUTF8(), folder);
    EXPECT_EQ(frameworks->Path().ToUTF8(), folder + "/Frameworks");
}

TEST_F(LoadingTest, AConstantOfALoadedFrameworkIsFoundOnlyAfterItLoads) {
    EXPECT_EQ(Cocoa::StringConstant("HBFixtureGreeting"), "");
    Cocoa::RequireFramework("HBFixture");
    const auto loaded = Cocoa::LoadedFrameworks();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->FolderItemValue()->Name(), "HBFixture.framework");
    EXPECT_EQ(Cocoa::StringConstant("HBFixtureGreeting"), "hello from the fixture");
    // Already loaded: nothing more is loaded or recorded, whichever spelling.
    Cocoa::RequireFramework("HBFixture.framework");
    Cocoa::RequireFramework("hbfixture");
    EXPECT_EQ(Cocoa::LoadedFrameworks().size(), 1u);
    // A symbol that holds no string is "".
    EXPECT_EQ(Cocoa::StringConstant("HBFixtureNumber"), "");
    EXPECT_NE(loaded[0]->DataPointerNotRetained("HBFixtureNumber"), nullptr);
    // The platform's frameworks are asked first.
    EXPECT_EQ(Cocoa::StringConstant("kNoSuchConstant"), "");
}

TEST_F(LoadingTest, MissingFrameworksAndExecutablesThatCannotLoad) {
    try {
        Cocoa::RequireFramework("NoSuchKit");
        FAIL();
    } catch (const MacOSError& e) {
        EXPECT_EQ(e.ErrorNumber(), 100002);
        EXPECT_EQ(e.Message(), "Library not found: NoSuchKit.framework");
    }
    EXPECT_TRUE(Cocoa::LoadFramework("NoSuchKit", false).IsNil());
    try {
        Cocoa::LoadFramework("HBProgram", false);
        FAIL();
    } catch (const MacOSError& e) {
        EXPECT_EQ(e.ErrorNumber(), 3584);
        EXPECT_EQ(e.Message().rfind("NSCocoaErrorDomain: ", 0), 0u) << e.Message();
    }
    for (const auto& bundle : Cocoa::LoadedFrameworks()) {
        EXPECT_NE(bundle->FolderItemValue()->Name(), "HBProgram.framework");
    }
}

// Look-ups in the platform's libraries also find symbols that hold no
// string (libc's among them): they are "", never read as strings.
TEST_F(LoadingTest, SymbolsThatHoldNoStringAreEmpty) {
    for (const char* name : {"close", "error", "stdout", "environ", "NSLog", "__objc_msg_forward2", ""}) {
        EXPECT_EQ(Cocoa::StringConstant(name), "") << name;
    }
    EXPECT_EQ(Cocoa::StringConstant("NSFilePathErrorKey"), "NSFilePath");
}

TEST_F(LoadingTest, BundlesOfURLs) {
    EXPECT_TRUE(CoreFoundation::CFBundle::NewCFBundleFromURL(nullptr).IsNil());
    EXPECT_TRUE(CoreFoundation::CFBundle::NewCFBundleFromURL(
                    CoreFoundation::CFURL::CreateFromPOSIXPath("/no/such/folder.framework", true))
                    .IsNil());
    const auto url = CoreFoundation::CFURL::CreateFromPOSIXPath("/tmp", true)->AppendComponent("a b", false);
    EXPECT_EQ(url->Path(), "/tmp/a b");
    EXPECT_EQ(url->Item()->NativePath(), "/tmp/a b");
    EXPECT_FALSE(New<CoreFoundation::CFBundle>(CoreFoundation::CFTypeRef{}, false)->Load());
    EXPECT_THROW(New<CoreFoundation::CFBundle>(CoreFoundation::CFTypeRef{}, false)->FolderItemValue(),
                 framework::NilObjectException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
