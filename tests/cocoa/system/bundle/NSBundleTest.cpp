// Cocoa::NSBundle in a real bundle of the platform's layout: this test
// program is BundleTests.app (see tests/cocoa/CMakeLists.txt), so its main
// bundle is the fixture: resources of three types, a subfolder, en.lproj and
// fr.lproj, an auxiliary executable and three plug-ins (loadable, not ELF,
// cut short).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bridge/LibraryExceptions.h"
#include "bridge/ObjectFactory.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/Values.h"
#include "cocoa/system/NSBundle.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSAttributedString.h"
#include "framework/system/FolderItem.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSBundle;
using Cocoa::NSURL;
using framework::FolderItem;
using framework::New;
using framework::Ref;
using framework::String;

// The bundle folder, from the executable's place (Contents/MacOS/BundleTests).
std::string AppFolder() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink writes no NUL at the end, so the length it returns sets the size of the string. A
    // failure returns -1 and gives an empty path.
    std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    // Takes off three parts: "/x/BundleTests.app/Contents/MacOS/BundleTests" becomes
    // "/x/BundleTests.app".
    for (int i = 0; i < 3; ++i) path = path.substr(0, path.find_last_of('/'));
    return path;
}

// Nil becomes the text "(Nil)", which equals none of the expected paths, so a missing URL shows up
// as a readable mismatch and not as an exception.
std::string PathOf(const Ref<NSURL>& url) {
    if (url.IsNil()) return "(Nil)";
    return platform::objc::StringToUTF8(platform::objc::Send<::id>(url->id(), "path"));
}

// The same for FolderItems, so that URLs and items can be held against one expected path.
std::string PathOf(const Ref<FolderItem>& item) { return item.IsNil() ? "(Nil)" : item->NativePath().ToUTF8(); }

// The pool is the first member, so it is made before the others and destroyed after them, and it
// covers the whole test body. Objects autoreleased by direct sends stay valid until the test is
// over.
class NSBundleTest : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
    // Members are initialized in the order they are declared, and each of these paths is built
    // from the one before. Keep this order.
    const std::string app_ = AppFolder();
    const std::string contents_ = app_ + "/Contents";
    const std::string resources_ = contents_ + "/Resources";

    // The expectation records a Nil but does not stop the test. Each call asks the class again, so
    // a changed system version takes effect on the next call.
    Ref<NSBundle> Main() {
        Ref<NSBundle> main = NSBundle::MainBundle();
        EXPECT_FALSE(main.IsNil());
        return main;
    }
    // The constructor gives a wrapper even when there is no such bundle. Callers tell the two
    // apart with Cocoa::Equals(..., nullptr), not with IsNil().
    Ref<NSBundle> PlugIn(const std::string& name) {
        return New<NSBundle>(String(contents_ + "/PlugIns/" + name + ".bundle"));
    }
};

TEST_F(NSBundleTest, TheMainBundleIsTheApplicationFolder) {
    const Ref<NSBundle> main = Main();
    // Stops here on a mismatch, as the other paths expected in this test are built from the same
    // folder.
    ASSERT_EQ(main->BundlePath(), app_);
    EXPECT_EQ(main->BundleIdentifier(), "org.hostbind.BundleTests");
    EXPECT_EQ(main->ExecutablePath(), contents_ + "/MacOS/BundleTests");
    EXPECT_EQ(main->ResourcePath(), resources_);
    EXPECT_TRUE(main->IsLoaded());
    // Each call makes a new wrapper of the same bundle.
    EXPECT_NE(main.Get(), NSBundle::MainBundle().Get());
    // Cocoa::Equals goes by the platform's objects, so two wrappers of one bundle are equal
    // although their pointers differ.
    EXPECT_TRUE(Cocoa::Equals(main, NSBundle::MainBundle()));
    // The object factory makes an NSBundle of a bundle.
    const auto made = Cocoa::NSObjectFromNSPtr(main->id(), false, true);
    // The cast succeeds only if the factory picked the NSBundle class itself and not some more
    // general wrapper.
    EXPECT_NE(dynamic_cast<NSBundle*>(made.ObjectValue().Get()), nullptr);
}

// Every location as a path, a URL and a FolderItem.
TEST_F(NSBundleTest, LocationsInEveryForm) {
    const Ref<NSBundle> b = Main();
    // Holds one place as three calls with a single expected path. The calls run in the loop below,
    // under the trace that names the place, so a failure says which one it was.
    struct Location {
        const char* what;
        std::function<String()> path;
        std::function<Ref<NSURL>()> url;
        std::function<Ref<FolderItem>()> item;
        std::string expected;
    };
    const std::vector<Location> locations = {
        {"bundle", [&] { return b->BundlePath(); }, [&] { return b->BundleURL(); }, [&] { return b->BundleDirectory(); },
         app_},
        {"plug-ins", [&] { return b->BuiltInPlugInsPath(); }, [&] { return b->BuiltInPlugInsURL(); },
         [&] { return b->BuiltInPlugInsDirectory(); }, contents_ + "/PlugIns"},
        {"executable", [&] { return b->ExecutablePath(); }, [&] { return b->ExecutableURL(); },
         [&] { return b->ExecutableFile(); }, contents_ + "/MacOS/BundleTests"},
        {"private frameworks", [&] { return b->PrivateFrameworksPath(); }, [&] { return b->PrivateFrameworksURL(); },
         [&] { return b->PrivateFrameworksDirectory(); }, contents_ + "/Frameworks"},
        {"shared frameworks", [&] { return b->SharedFrameworksPath(); }, [&] { return b->SharedFrameworksURL(); },
         [&] { return b->SharedFrameworksDirectory(); }, contents_ + "/SharedFrameworks"},
        {"shared support", [&] { return b->SharedSupportPath(); }, [&] { return b->SharedSupportURL(); },
         [&] { return b->SharedSupportDirectory(); }, contents_ + "/SharedSupport"},
        {"resources", [&] { return b->ResourcePath(); }, [&] { return b->ResourceURL(); },
         [&] { return b->ResourcesDirectory(); }, resources_},
    };
    for (const Location& l : locations) {
        SCOPED_TRACE(l.what);
        // All three forms are brought down to plain text, so they have to agree exactly with the
        // expected path and hence with each other.
        EXPECT_EQ(l.path(), l.expected);
        EXPECT_EQ(PathOf(l.url()), l.expected);
        EXPECT_EQ(PathOf(l.item()), l.expected);
    }
}

TEST_F(NSBundleTest, ConstructorsAndFactories) {
    EXPECT_TRUE(Cocoa::Equals(New<NSBundle>(String(app_)), Main()));
    EXPECT_TRUE(Cocoa::Equals(New<NSBundle>(New<FolderItem>(app_)), Main()));
    // The slash at the end must not matter: it is still the same folder and the same bundle.
    EXPECT_TRUE(Cocoa::Equals(NSBundle::LoadFromPath(app_ + "/"), Main()));
    EXPECT_TRUE(Cocoa::Equals(NSBundle::LoadFromFile(New<FolderItem>(app_)), Main()));
    EXPECT_TRUE(Cocoa::Equals(NSBundle::LoadFromURL(Main()->BundleURL()), Main()));
    EXPECT_TRUE(Cocoa::Equals(New<NSBundle>(Main()->BundleURL()), Main()));
    EXPECT_TRUE(Cocoa::Equals(NSBundle::LoadFromIdentifier("org.hostbind.BundleTests"), Main()));

    const std::string missing = app_ + "/no/such/bundle";
    // A constructor cannot return Nil, so a folder that is missing leaves a wrapper of nil. The
    // LoadFrom functions below return Nil for the same input.
    EXPECT_TRUE(Cocoa::Equals(New<NSBundle>(String(missing)), nullptr));
    // A URL of another scheme names no folder, whatever its path.
    const Ref<NSURL> remote = NSURL::CreateWithString(String("http://127.0.0.1" + app_));
    // The path part of this URL is the real bundle folder, so code that looked at the path alone
    // would find a bundle here.
    EXPECT_TRUE(Cocoa::Equals(New<NSBundle>(remote), nullptr));
    EXPECT_TRUE(NSBundle::LoadFromURL(remote).IsNil());
    EXPECT_TRUE(NSBundle::LoadFromPath(missing).IsNil());
    EXPECT_TRUE(NSBundle::LoadFromFile(nullptr).IsNil());
    EXPECT_TRUE(NSBundle::LoadFromIdentifier("org.hostbind.no-such-bundle").IsNil());
    // The constructor raises for a Nil FolderItem, while LoadFromFile just above returns Nil for
    // it.
    try {
        New<NSBundle>(Ref<FolderItem>());
        FAIL() << "no exception";
    } catch (const framework::NilObjectException& e) {
        EXPECT_EQ(e.Message(), "NSBundle.Constructor: Folderitem is Nil");
    }
    EXPECT_FALSE(NSBundle::AllBundles().empty());
    // The list of classes does not depend on the bundle that is asked: the main bundle and a
    // plug-in give the same one.
    EXPECT_EQ(Main()->NSLoadedClasses(), PlugIn("Loadable")->NSLoadedClasses());
}

TEST_F(NSBundleTest, InformationAndLocalizations) {
    const Ref<NSBundle> b = Main();
    ASSERT_FALSE(b->InfoDictionary().IsNil());
    EXPECT_EQ(platform::objc::StringToUTF8(b->ObjectForInfoDictionaryKey("CFBundleShortVersionString")), "1.2.3");
    EXPECT_EQ(b->ObjectForInfoDictionaryKey("NoSuchKey"), nullptr);
    std::vector<String> localizations = b->Localizations();
    // The platform promises no order for the localizations, so they are sorted before the
    // comparison.
    std::sort(localizations.begin(), localizations.end(),
              [](const String& l, const String& r) { return l.ToUTF8() < r.ToUTF8(); });
    EXPECT_EQ(localizations, (std::vector<String>{"en", "fr"}));
    // With a single localization on offer the result does not depend on the user's languages. The
    // next line passes the preferences itself for the same reason.
    EXPECT_EQ(NSBundle::PreferredLocalizations({"fr"}), std::vector<String>{"fr"});
    EXPECT_EQ(NSBundle::PreferredLocalizations({"en", "fr"}, {"fr"}), std::vector<String>{"fr"});

    // Value and table "" are sent as nil: the key itself, and the default
    // table.
    EXPECT_EQ(b->LocalizedString("other", "", ""), "other");
    EXPECT_EQ(b->LocalizedString("other", "", "Other"), "From the other table");
    EXPECT_EQ(b->LocalizedString("missing", "fallback", ""), "fallback");
    EXPECT_EQ(b->LocalizedString("", "", ""), "");
}

TEST_F(NSBundleTest, ResourcesFoundMissingAndOfEmptyType) {
    const Ref<NSBundle> b = Main();
    EXPECT_EQ(b->PathForResource("one", "txt"), resources_ + "/one.txt");
    EXPECT_EQ(b->PathForResource("data", "json"), resources_ + "/data.json");
    EXPECT_EQ(b->PathForResource("picture", "png"), resources_ + "/picture.png");
    // With an empty type the name has to carry its own extension.
    EXPECT_EQ(b->PathForResource("one.txt", ""), resources_ + "/one.txt");
    EXPECT_EQ(b->PathForResource("missing", "txt"), "");
    EXPECT_EQ(b->PathForResource("three", "txt", "sub"), resources_ + "/sub/three.txt");
    // An empty subfolder means the top of the resources, so the localization alone leads to
    // fr.lproj.
    EXPECT_EQ(b->PathForResource("greeting", "txt", "", "fr"), resources_ + "/fr.lproj/greeting.txt");
    // The static form takes the path of the bundle in place of a bundle object.
    EXPECT_EQ(NSBundle::PathForResourceInBundle("one", "txt", app_), resources_ + "/one.txt");

    EXPECT_EQ(PathOf(b->URLForResource("one", "txt")), resources_ + "/one.txt");
    EXPECT_EQ(PathOf(b->URLForResource("three", "txt", "sub")), resources_ + "/sub/three.txt");
    EXPECT_TRUE(b->URLForResource("missing", "txt").IsNil());
    EXPECT_EQ(PathOf(b->FileForResource("data", "json")), resources_ + "/data.json");
    EXPECT_EQ(PathOf(b->FileForResource("three", "txt", "sub")), resources_ + "/sub/three.txt");
    EXPECT_TRUE(b->FileForResource("missing", "txt").IsNil());
    EXPECT_EQ(PathOf(NSBundle::URLForResource("one", "txt", "", b->BundleURL())), resources_ + "/one.txt");

    // The lists: paths, URLs and FolderItems name the same files in the
    // same order.
    const std::vector<String> paths = b->PathsForResources("txt", "");
    ASSERT_GE(paths.size(), 2u);  // one.txt, two.txt and the localized greeting
    const auto urls = b->URLsForResources("txt", "");
    const auto files = b->FilesForResources("txt", "");
    // The sizes are settled before the loop, which uses one index for all three lists.
    ASSERT_EQ(urls.size(), paths.size());
    ASSERT_EQ(files.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(PathOf(urls[i]), paths[i].ToUTF8());
        EXPECT_EQ(PathOf(files[i]), paths[i].ToUTF8());
    }
    EXPECT_EQ(NSBundle::PathsForResourcesInBundle("txt", app_).size(), paths.size());
    EXPECT_EQ(NSBundle::URLsForResources("txt", "", b->BundleURL()).size(), paths.size());
    // Only the file in the subfolder is listed; the text files above it are left out.
    EXPECT_EQ(b->PathsForResources("txt", "sub"), std::vector<String>{String(resources_ + "/sub/three.txt")});
    // For a localization only the numbers of results are compared, form against form.
    EXPECT_EQ(b->URLsForResources("txt", "", "fr").size(), b->PathsForResources("txt", "", "fr").size());
    EXPECT_EQ(b->FilesForResources("txt", "", "fr").size(), b->PathsForResources("txt", "", "fr").size());
    EXPECT_TRUE(b->PathsForResources("nothing", "").empty());
    EXPECT_TRUE(b->URLsForResources("nothing", "").empty());
    EXPECT_TRUE(b->FilesForResources("nothing", "").empty());
    // A Nil bundle URL gives an empty list and no exception.
    EXPECT_TRUE(NSBundle::URLsForResources("txt", "", Ref<NSURL>()).empty());
}

TEST_F(NSBundleTest, AuxiliaryExecutables) {
    const Ref<NSBundle> b = Main();
    const std::string helper = contents_ + "/MacOS/helper";
    EXPECT_EQ(b->PathForAuxiliaryExecutable("helper"), helper);
    EXPECT_EQ(PathOf(b->URLForAuxiliaryExecutable("helper")), helper);
    EXPECT_EQ(PathOf(b->FileForAuxiliaryExecutable("helper")), helper);
    // The third name would lead from the MacOS folder back to the real helper, so the file does
    // exist. It is refused for the name, which may not be a path.
    for (const char* name : {"nope", "", "../MacOS/helper"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(b->PathForAuxiliaryExecutable(name), "");
        EXPECT_TRUE(b->URLForAuxiliaryExecutable(name).IsNil());
        EXPECT_TRUE(b->FileForAuxiliaryExecutable(name).IsNil());
    }
}

TEST_F(NSBundleTest, LoadingAndPreflight) {
    const Ref<NSBundle> loadable = PlugIn("Loadable");
    // Loadable has to be a real bundle before anything is asked of it; a wrapper of nil would only
    // give empty answers.
    ASSERT_FALSE(Cocoa::Equals(loadable, nullptr));
    const std::string executable = contents_ + "/PlugIns/Loadable.bundle/Contents/MacOS/Loadable";
    EXPECT_EQ(loadable->ExecutablePath(), executable);
    const auto architectures = loadable->ExecutableArchitectures();
    ASSERT_EQ(architectures.size(), 1u);
    EXPECT_EQ(platform::objc::Send<platform::objc::NSInteger>(architectures[0]->id(), "integerValue"), 0x01000007);

    Ref<CoreFoundation::CFError> error;
    // Preflight only tests whether loading could work. It has to run before the load, as the check
    // that nothing is loaded yet would mean nothing afterwards.
    EXPECT_TRUE(loadable->PreflightAndReturnError(error));
    EXPECT_TRUE(error.IsNil());
    EXPECT_FALSE(loadable->IsLoaded());
    EXPECT_TRUE(loadable->LoadAndReturnError(error));
    EXPECT_TRUE(error.IsNil());
    EXPECT_TRUE(loadable->IsLoaded());
    // Loading a bundle that is already loaded succeeds again.
    EXPECT_TRUE(loadable->Load());

    // A failure replaces the error; a success leaves it as it was.
    const Ref<NSBundle> text = PlugIn("NonELF");
    EXPECT_TRUE(text->ExecutableArchitectures().empty());
    // `error` is still Nil at this point, so an error found after this call was set by it.
    EXPECT_FALSE(text->PreflightAndReturnError(error));
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 3584);
    EXPECT_EQ(error->Domain(), "NSCocoaErrorDomain");
    // Keeps the reference to compare by identity: the successful load that follows must leave this
    // very object in place.
    const Ref<CoreFoundation::CFError> kept = error;
    EXPECT_TRUE(loadable->LoadAndReturnError(error));
    EXPECT_EQ(error.Get(), kept.Get());
    // Cleared so that the next failure has to supply its own error; a leftover one would pass the
    // check.
    error = nullptr;
    EXPECT_FALSE(text->LoadAndReturnError(error));
    ASSERT_FALSE(error.IsNil());
    EXPECT_EQ(error->Code(), 3584);
    EXPECT_FALSE(text->Load());
    EXPECT_FALSE(text->IsLoaded());

    // The header passes, the rest is missing: the loader's own text.
    const Ref<NSBundle> truncated = PlugIn("Truncated");
    error = nullptr;
    EXPECT_FALSE(truncated->LoadAndReturnError(error));
    ASSERT_FALSE(error.IsNil());
    // The code differs from that of NonELF because this file gets past the check of its header and
    // fails later, when the loader maps it.
    EXPECT_EQ(error->Code(), 3587);
    // The text has to name the file, so that a reader can tell which plug-in failed.
    EXPECT_NE(error->Description().ToUTF8().find("Truncated"), std::string::npos) << error->Description().ToUTF8();
    EXPECT_FALSE(truncated->IsLoaded());

    // A bundle without code.
    error = nullptr;
    // The folder holds only a resource. The platform may answer with nil or with a bundle that has
    // no executable, and the test accepts both: the checks run only in the second case.
    const Ref<NSBundle> none = New<NSBundle>(String(resources_ + "/sub"));
    if (!Cocoa::Equals(none, nullptr)) {
        EXPECT_FALSE(none->LoadAndReturnError(error));
        ASSERT_FALSE(error.IsNil());
        EXPECT_EQ(error->Code(), 3584);
        EXPECT_TRUE(none->ExecutableURL().IsNil());
    }
}

// Before 10.6 the gated members send nothing: Nil, and a wrapper of nil from
// the URL constructor; the others still answer.
TEST_F(NSBundleTest, GatedMembersAnswerNilBefore10_6) {
    const Ref<NSBundle> b = Main();
    // Fetched before the version changes, because BundleURL() is gated too and would be Nil
    // afterwards. The constructor below needs a real URL to show that it is the gate that stops
    // it.
    const Ref<NSURL> url = b->BundleURL();
    // 10.5.8 lies just below the 10.6 limit. The setting holds for the whole process until it is
    // cleared at the end of the test.
    Carbon::testing::SetSystemVersion({}, {10, 5, 8});
    EXPECT_TRUE(NSBundle::MainBundle().IsNil());
    EXPECT_TRUE(b->BundleURL().IsNil());
    EXPECT_TRUE(b->BundleDirectory().IsNil());
    EXPECT_TRUE(b->PrivateFrameworksURL().IsNil());
    EXPECT_TRUE(b->PrivateFrameworksDirectory().IsNil());
    EXPECT_TRUE(b->SharedFrameworksURL().IsNil());
    EXPECT_TRUE(b->SharedSupportURL().IsNil());
    EXPECT_TRUE(b->ResourceURL().IsNil());
    EXPECT_TRUE(b->ResourcesDirectory().IsNil());
    EXPECT_TRUE(Cocoa::Equals(New<NSBundle>(url), nullptr));
    // From here on the members have no gate, and they answer as they did before.
    EXPECT_EQ(PathOf(b->ExecutableURL()), contents_ + "/MacOS/BundleTests");
    EXPECT_EQ(PathOf(b->BuiltInPlugInsURL()), contents_ + "/PlugIns");
    EXPECT_EQ(b->BundlePath(), app_);
    // The last check needs the real version back. It also shows that the gate is tested on each
    // call and that an earlier refusal is not remembered.
    Carbon::testing::ClearSystemVersion();
    EXPECT_FALSE(NSBundle::MainBundle().IsNil());
}

// AppKit's additions are sent by name: this headless process has no AppKit,
// so the platform refuses the selector. (A look-up by name in
// "Cocoa.framework" loads AppKit: ctest runs each test in a process of its
// own.)
TEST_F(NSBundleTest, AppKitMembersNeedAppKit) {
    // RTLD_NOLOAD returns a handle only if the library is already in the process, so the question
    // does not load it. A handle that is returned still counts as a reference and has to be
    // closed.
    if (void* gui = ::dlopen("libgnustep-gui.so.0.29", RTLD_LAZY | RTLD_NOLOAD)) {
        ::dlclose(gui);
        // With AppKit present the selectors exist and nothing would be refused, so the test has no
        // subject and is skipped.
        GTEST_SKIP() << "an earlier test loaded AppKit into this process";
    }
    const Ref<NSBundle> b = Main();
    // Each member is a separate call, so that the exception from one does not keep the others from
    // running.
    const std::vector<std::function<void()>> members = {
        [&] { b->PathForImageResource("picture"); },
        [&] { b->PathForSoundResource("sound"); },
        [&] { b->URLForImageResource("picture"); },
        [&] { b->FileForImageResource("picture"); },
        [&] { b->ContextHelp("key"); },
    };
    for (const auto& member : members) {
        try {
            member();
            ADD_FAILURE() << "no exception";
        } catch (const platform::objc::PlatformException& e) {
            // The name that Foundation gives to the exception for a selector the receiver does not
            // know. It arrives as a PlatformException and is read by its name.
            EXPECT_EQ(e.Name(), "NSInvalidArgumentException");
        }
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
