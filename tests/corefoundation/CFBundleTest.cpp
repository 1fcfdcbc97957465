// CFBundle over bundles of the platform's layout made by the test build
// (HB_FIXTURE_BUNDLES, see CMakeLists.txt): one whose executable is a small
// library, one without an executable, one whose executable is a text file.
#include <string>
#include <utility>

#include "CFTestSupport.h"
#include "bridge/LibraryExceptions.h"
#include "corefoundation/CFBundle.h"
#include "corefoundation/CFNumber.h"
#include "framework/system/FunctionAvailability.h"
#include "platform/cf/CoreFoundation.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using CoreFoundation::CFBundle;
using CoreFoundation::CFURL;
using framework::New;
using framework::Ref;
using framework::String;

// The expected paths below are built from this text and compared as strings, so its spelling has
// to match the paths the bundles report.
const std::string kBundles = HB_FIXTURE_BUNDLES;

// The name is appended as it stands, so it may carry a trailing slash or a subfolder. The result
// can be Nil, which most callers assert against before they use it.
Ref<CFBundle> Fixture(const std::string& name) {
    return CFBundle::NewCFBundleFromURL(CFURL::CreateFromPOSIXPath(String(kBundles + "/" + name), true));
}

// A Nil URL turns into the text "(Nil)", so a missing location shows up as a readable mismatch
// instead of a call through Nil.
std::string PathOf(const Ref<CFURL>& url) { return url.IsNil() ? "(Nil)" : url->Path().ToUTF8(); }

using CFBundleTest = cftest::CFTest;

TEST_F(CFBundleTest, IdentityInformationAndLocationsFollowTheContentsLayout) {
    const Ref<CFBundle> bundle = Fixture("Code.bundle");
    ASSERT_FALSE(bundle.IsNil());
    const std::string folder = kBundles + "/Code.bundle";
    EXPECT_EQ(bundle->Identifier(), "org.hostbind.fixture.code");
    EXPECT_EQ(PathOf(bundle->URL()), folder);
    EXPECT_EQ(bundle->FolderItemValue()->NativePath(), folder);
    EXPECT_EQ(PathOf(bundle->ExecutableFile()), folder + "/Contents/MacOS/Code");
    EXPECT_EQ(PathOf(bundle->ResourcesDirectory()), folder + "/Contents/Resources");
    // The support files are in Contents itself, not in a folder below it.
    EXPECT_EQ(PathOf(bundle->SupportFilesDirectory()), folder + "/Contents");
    EXPECT_EQ(PathOf(bundle->FrameworksDirectory()), folder + "/Contents/Frameworks");

    const Ref<CoreFoundation::CFType> name = bundle->InfoDictionaryValue("CFBundleName");
    ASSERT_FALSE(name.IsNil());
    EXPECT_EQ(name->TypeID(), ::CFStringGetTypeID());
    EXPECT_EQ(name->VariantValue().StringValue(), "Code");
    const Ref<CoreFoundation::CFType> number = bundle->InfoDictionaryValue("HBNumber");
    ASSERT_FALSE(number.IsNil());
    EXPECT_EQ(number->TypeID(), ::CFNumberGetTypeID());
    // An absent key answers Nil and raises nothing.
    EXPECT_TRUE(bundle->InfoDictionaryValue("NoSuchKey").IsNil());
    const auto info = bundle->InfoDictionary();
    ASSERT_FALSE(info.IsNil());
    // The count is exact: a key added to or taken from the fixture's information has to be
    // followed here.
    EXPECT_EQ(info->Keys().size(), 4u);

    // The same bundle through a trailing slash or the folder's Contents.
    for (const char* other : {"Code.bundle/", "Code.bundle/Contents"}) {
        SCOPED_TRACE(other);
        const Ref<CFBundle> same = Fixture(other);
        ASSERT_FALSE(same.IsNil());
        // The handles are compared, not just the paths: while the first wrapper holds the bundle,
        // the platform gives the same object again for the same folder, however it was spelled.
        EXPECT_EQ(same->Handle().p, bundle->Handle().p);
        EXPECT_EQ(PathOf(same->URL()), folder);
    }
}

// The checks before Load need a bundle whose code is not loaded yet. Being loaded is a state of
// the platform's bundle and not of the wrapper, so a test that loads Code.bundle earlier in the
// same process would upset them.
TEST_F(CFBundleTest, LoadingGivesTheFunctionAndTheDataSymbol) {
    const Ref<CFBundle> bundle = Fixture("Code.bundle");
    ASSERT_FALSE(bundle.IsNil());
    EXPECT_EQ(bundle->FunctionPointerForName("HBBundleAnswer"), nullptr);  // not loaded yet
    EXPECT_FALSE(::CFBundleIsExecutableLoaded(static_cast<::CFBundleRef>(bundle->Handle().p)));
    ASSERT_TRUE(bundle->Load());
    EXPECT_TRUE(::CFBundleIsExecutableLoaded(static_cast<::CFBundleRef>(bundle->Handle().p)));
    EXPECT_TRUE(bundle->Load());  // a second load answers true

    // The lookup gives an untyped address, so the signature in the cast has to agree with the
    // function in the fixture library; nothing checks it.
    auto* answer = reinterpret_cast<int (*)(int)>(bundle->FunctionPointerForName("HBBundleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(1), 42);
    // The result is the address of the library's variable, not its value, hence the dereference
    // below to reach the 7.
    auto* number = static_cast<long*>(bundle->DataPointerNotRetained("HBBundleNumber"));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(*number, 7);
    EXPECT_EQ(bundle->FunctionPointerForName("HBNoSuchFunction"), nullptr);
    EXPECT_EQ(bundle->DataPointerNotRetained(""), nullptr);
    // Another wrapper of the same folder finds the same code.
    EXPECT_EQ(Fixture("Code.bundle")->DataPointerNotRetained("HBBundleNumber"), number);
}

TEST_F(CFBundleTest, ExecutablesThatCannotLoadRaiseTheCocoaError) {
    // The two rows differ in whether an executable file is found at all, yet loading and preflight
    // have to report the same code for both.
    struct Case {
        const char* folder;
        bool hasExecutable;
    };
    for (const Case c : {Case{"NoCode.bundle", false}, Case{"Text.bundle", true}}) {
        SCOPED_TRACE(c.folder);
        const Ref<CFBundle> bundle = Fixture(c.folder);
        ASSERT_FALSE(bundle.IsNil());
        EXPECT_EQ(bundle->ExecutableFile().IsNil(), !c.hasExecutable);
        try {
            bundle->Load();
            // Load has to raise here, not answer false. ADD_FAILURE records the miss and lets the
            // other checks and the next row run.
            ADD_FAILURE() << "no exception";
        } catch (const MacOSError& e) {
            EXPECT_EQ(e.ErrorNumber(), 3584);
            // Searching backwards from position 0 can match at the start alone, so this tests that
            // the message begins with the domain.
            EXPECT_EQ(e.Message().rfind("NSCocoaErrorDomain: ", 0), 0u) << e.Message();
        }
        ::CFErrorRef error = nullptr;
        EXPECT_FALSE(::CFBundlePreflightExecutable(static_cast<::CFBundleRef>(bundle->Handle().p), &error));
        // The assertion guards the reads below. The error belongs to the caller, who releases it
        // at the end of the round.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(::CFErrorGetCode(error), 3584);
        ::CFRelease(error);
    }
}

TEST_F(CFBundleTest, BundlesOfAFolder) {
    const auto bundles = CFBundle::NewCFBundlesFromFolder(CFURL::CreateFromPOSIXPath(String(kBundles), true));
    ASSERT_FALSE(bundles.IsNil());
    // The three are Code, NoCode and Text. Another bundle in the fixture folder changes this
    // number and the 3 in the table below.
    ASSERT_EQ(bundles->Count(), 3);  // NotABundle is none
    // A type keeps the bundles of that extension.
    for (const auto& [type, count] : {std::pair{"bundle", 3}, std::pair{"app", 0}}) {
        // The named object keeps the string alive for the call; the URL temporary lasts until the
        // end of the full expression, which is long enough for its handle.
        const CoreFoundation::CFStringRef extension{String(type)};
        ::CFArrayRef found = ::CFBundleCreateBundlesFromDirectory(
            nullptr, static_cast<::CFURLRef>(CFURL::CreateFromPOSIXPath(String(kBundles), true)->Handle().p),
            static_cast<::CFStringRef>(extension.Get()));
        // No match is an empty array and not null, as the "app" row shows.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(::CFArrayGetCount(found), count) << type;
        ::CFRelease(found);
    }
    // A Nil folder gives an empty array, so the result can be counted without a Nil check.
    const auto empty = CFBundle::NewCFBundlesFromFolder(nullptr);
    ASSERT_FALSE(empty.IsNil());
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(CFBundle::NewCFBundlesFromFolder(CFURL::CreateFromPOSIXPath("/no/such/folder", true))->Count(), 0);
    // A URL of another scheme names no folder, whatever its path.
    const auto remote = New<CFURL>(String("http://127.0.0.1" + kBundles));
    // The path part names the real fixture folder, so a lookup that dropped the scheme would count
    // 3 here.
    EXPECT_EQ(CFBundle::NewCFBundlesFromFolder(remote)->Count(), 0);
    EXPECT_TRUE(CFBundle::NewCFBundleFromURL(New<CFURL>(String("http://127.0.0.1" + kBundles + "/Code.bundle"))).IsNil());
}

TEST_F(CFBundleTest, EmptyWrappersAndResource) {
    const auto empty = New<CFBundle>(CoreFoundation::CFTypeRef{}, false);
    // Without a reference Load answers false, whereas a bundle whose executable cannot load
    // raises.
    EXPECT_FALSE(empty->Load());
    EXPECT_TRUE(empty->ExecutableFile().IsNil());
    EXPECT_TRUE(empty->SupportFilesDirectory().IsNil());
    EXPECT_TRUE(empty->InfoDictionary().IsNil());
    EXPECT_TRUE(empty->InfoDictionaryValue("CFBundleName").IsNil());
    EXPECT_EQ(empty->FunctionPointerForName("HBBundleAnswer"), nullptr);
    // Unlike the readers above, this one raises when there is no bundle.
    EXPECT_THROW(empty->FolderItemValue(), framework::NilObjectException);
    // Resource raises for the empty wrapper and for a good bundle alike.
    for (const Ref<CFBundle>& bundle : {empty, Fixture("Code.bundle")}) {
        EXPECT_THROW(bundle->Resource("note", "txt", ""), framework::RuntimeException);
    }
    EXPECT_TRUE(CFBundle::NewCFBundleFromID("org.hostbind.no-such-bundle").IsNil());
}

// The registry's frameworks answer their functions by name, as the
// availability test does.
TEST_F(CFBundleTest, RegistryFrameworksAgreeWithTheAvailabilityTest) {
    const Ref<CFBundle> carbon = Carbon::Bundle();
    ASSERT_FALSE(carbon.IsNil());
    EXPECT_EQ(carbon->Identifier(), "com.apple.Carbon");
    // The loop asks for agreement between two lookups, not for a fixed answer; the check after it
    // pins one name that has to be found.
    for (const char* name : {"CFStringTrim", "CFArrayCreate", "CFBundleCreate", "CFNoSuchFunction", "HBBundleAnswer"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(carbon->FunctionPointerForName(name) != nullptr,
                  framework::IsFunctionAvailable(name, "Carbon.framework"));
    }
    EXPECT_NE(carbon->FunctionPointerForName("CFBundleCreateBundlesFromDirectory"), nullptr);
    // This bundle names no executable file and still reports a successful load.
    EXPECT_TRUE(carbon->ExecutableFile().IsNil());
    EXPECT_TRUE(carbon->Load());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
