// The workspace's icons and labels: icons for one and several files, a
// file's own icon kept in gvfs's metadata store (read back with gio) or
// refused without it, the labels and their colours, and the members that
// pass straight through.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cairo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cocoa/collections/NSArray.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/workspace/NSWorkspace.h"
#include "corefoundation/CFURL.h"
#include "framework/core/Exceptions.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/PrivateBus.h"
#include "support/RunProgram.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace fs = std::filesystem;
using Cocoa::NSWorkspace;
using framework::FolderItem;
using framework::Ref;
using framework::String;
using platform::objc::Send;

namespace {

Ref<FolderItem> Item(const std::string& path) { return framework::GetFolderItem(path, framework::PathKind::Absolute); }

using SetVariable = testsupport::ScopedVariable;

// A PNG of `width` x `height` pixels, drawn by cairo.
std::string WritePNG(const std::string& path, int width, int height) {
    // Only the picture's size matters to the tests, which read back width and height. The fill
    // colour is never compared.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.2, 0.6, 0.9);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

std::string Sha256(const std::string& text) {
    // The length -1 makes GLib read up to the terminating NUL. The digest is a hex string that
    // GLib allocated, so it is copied into `hex` before being freed.
    char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.c_str(), -1);
    std::string hex = digest;
    g_free(digest);
    return hex;
}

std::string ObjectText(::id object) { return platform::objc::StringToUTF8(object); }

TEST(NSWorkspaceIcons, LabelsAndTheirColoursInOrder) {
    platform::objc::AutoreleasePool pool;
    // `names` and `colours` run in parallel, and the index is the label's number: index 3 must be
    // "Purple" with 0.5, 0, 0.5.
    const std::vector<std::string> names = {"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
    // Each label's colour as red, green, blue.
    const std::vector<std::array<double, 3>> colours = {{1, 1, 1}, {0.5, 0.5, 0.5}, {0, 1, 0},   {0.5, 0, 0.5},
                                                        {0, 0, 1}, {1, 1, 0},       {1, 0, 0},   {1, 0.5, 0}};
    const Ref<Cocoa::NSArray> labels = NSWorkspace::FinderLabels();
    const Ref<Cocoa::NSArray> colors = NSWorkspace::FinderLabelColors();
    ASSERT_FALSE(labels.IsNil());
    ASSERT_FALSE(colors.IsNil());
    // These are fatal checks because the loop below indexes both lists up to `names.size()`, and
    // `objectAtIndex:` raises an exception past the end of an array.
    ASSERT_EQ(labels->Count(), static_cast<int64_t>(names.size()));
    ASSERT_EQ(colors->Count(), static_cast<int64_t>(names.size()));
    const ::id colorClass = platform::objc::AsId(platform::objc::CachedClass<"NSColor">());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const ::id label = Send<::id(platform::objc::NSUInteger)>(labels->id(), "objectAtIndex:", i);
        EXPECT_EQ(ObjectText(label), names[i]);
        ::id color = Send<::id(platform::objc::NSUInteger)>(colors->id(), "objectAtIndex:", i);
        ASSERT_NE(Send<BOOL(::id)>(color, "isKindOfClass:", colorClass), NO);
        // The components can only be read from a colour in an RGB space, and a gray such as label
        // 1 may be held in another one. The conversion can return nil, so the result is checked
        // before it is used.
        color = Send<::id(::id)>(color, "colorUsingColorSpaceName:",
                                 platform::objc::MakeString("NSCalibratedRGBColorSpace").Get());
        ASSERT_NE(color, nullptr);
        // The tolerance leaves room for rounding: 0.5 held in eight bits as 128/255 is about
        // 0.502, which still passes.
        EXPECT_NEAR(Send<double()>(color, "redComponent"), colours[i][0], 0.01);
        EXPECT_NEAR(Send<double()>(color, "greenComponent"), colours[i][1], 0.01);
        EXPECT_NEAR(Send<double()>(color, "blueComponent"), colours[i][2], 0.01);
    }
    // A new list at each call.
    EXPECT_NE(NSWorkspace::FinderLabels()->id(), labels->id());
}

// One file: its own icon; several: one picture of several documents, the
// same for two and for ten.
TEST(NSWorkspaceIcons, IconsForOneTwoAndTenFiles) {
    // Declared first so that it is destroyed last, after the references below have let go of their
    // objects.
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    std::vector<Ref<FolderItem>> files;
    for (int i = 0; i < 10; ++i) files.push_back(Item(temp.Write("file" + std::to_string(i) + ".txt", "x")));
    const Ref<Cocoa::NSImage> one = NSWorkspace::IconForFiles(std::vector<Ref<FolderItem>>{files[0]});
    ASSERT_FALSE(one.IsNil());
    const Ref<Cocoa::NSImage> two = NSWorkspace::IconForFiles(std::vector<Ref<FolderItem>>{files[0], files[1]});
    const Ref<Cocoa::NSImage> ten = NSWorkspace::IconForFiles(files);
    ASSERT_FALSE(two.IsNil());
    ASSERT_FALSE(ten.IsNil());
    EXPECT_GT(two->Size().width, 0);
    // The picture for several files must not depend on how many there are, so two and ten are
    // compared with each other and not with a fixed size.
    EXPECT_EQ(two->Size().width, ten->Size().width);
    EXPECT_EQ(two->Size().height, ten->Size().height);
    // An empty list gives nil, while a missing list throws. A nil entry throws too, even after a
    // valid one.
    EXPECT_TRUE(NSWorkspace::IconForFiles(std::vector<Ref<FolderItem>>{}).IsNil());
    EXPECT_THROW(NSWorkspace::IconForFiles(std::nullopt), framework::NilObjectException);
    EXPECT_THROW(NSWorkspace::IconForFiles(std::vector<Ref<FolderItem>>{files[0], nullptr}),
                 framework::NilObjectException);
    // A file's icon and a type's icon.
    EXPECT_FALSE(NSWorkspace::IconForFile(files[0]).IsNil());
    // A nil file gives a wrapper that is not nil itself but holds a null native object, so a
    // caller has to look at `id()` as well as `IsNil()`.
    const Ref<Cocoa::NSImage> none = NSWorkspace::IconForFile(nullptr);
    ASSERT_FALSE(none.IsNil());
    EXPECT_TRUE(none->id() == nullptr);
    EXPECT_FALSE(NSWorkspace::FileTypeIcon("txt").IsNil());
}

// The members that pass straight through to the platform.
TEST(NSWorkspaceIcons, PackagesDuplicatesApplicationsAndHiding) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    const std::string file = temp.Write("a.txt", "a");
    fs::create_directories(temp / "plain");
    // A nil item answers false and does not throw, unlike the missing list and the nil URL further
    // down.
    EXPECT_FALSE(NSWorkspace::IsFilePackage(nullptr));
    EXPECT_FALSE(NSWorkspace::IsFilePackage(Item(file)));
    EXPECT_FALSE(NSWorkspace::IsFilePackage(Item(temp / "plain")));
    // Duplicating a file URL makes "a copy.txt" beside it.
    const auto url = framework::New<Cocoa::NSURL>(
        Send<::id(::id)>(platform::objc::CachedClass<"NSURL">(), "fileURLWithPath:", platform::objc::MakeString(file).Get()),
        false);
    NSWorkspace::DuplicateURLs(std::vector<Ref<Cocoa::NSURL>>{url});
    EXPECT_EQ(testsupport::TempFolder::Read(temp / "a copy.txt"), "a");
    // An empty list is accepted and does nothing that the test has to check, but a missing list is
    // rejected.
    NSWorkspace::DuplicateURLs(std::vector<Ref<Cocoa::NSURL>>{});
    EXPECT_THROW(NSWorkspace::DuplicateURLs(std::nullopt), framework::NilObjectException);
    // The application for a file: a desktop entry, or none on this machine.
    const Ref<CoreFoundation::CFURL> app =
        NSWorkspace::URLForAppToOpenURL(CoreFoundation::CFURL::CreateFromPOSIXPath(file, false));
    // What is installed differs between machines, so nil is accepted and only a result that was
    // given is checked.
    if (!app.IsNil()) {
        EXPECT_TRUE(app->Path().ToUTF8().ends_with(".desktop")) << app->Path().ToUTF8();
    }
    EXPECT_THROW(NSWorkspace::URLForAppToOpenURL(nullptr), framework::NilObjectException);
    EXPECT_NO_THROW(NSWorkspace::HideOtherApplications());
}

// --- a file's own icon ---

constexpr const char* kChildFile = "HOSTBIND_TEST_ICON_FILE";
// Carries the outcome the child must see. "stored" selects the branch that reads the picture back,
// and any other value, such as "refused", selects the branch where setting fails.
constexpr const char* kChildExpect = "HOSTBIND_TEST_ICON_EXPECT";

// Runs in a process of its own, started by the tests below, so that GIO
// meets the session bus that they chose (it keeps the first it meets).
TEST(NSWorkspaceIcons, SetAndReadInAProcessOfItsOwn) {
    const char* path = std::getenv(kChildFile);
    const char* expect = std::getenv(kChildExpect);
    // In an ordinary run of the whole suite the two variables are not set, so this test skips
    // itself.
    if (path == nullptr || expect == nullptr) GTEST_SKIP() << "run by the tests that set a file's icon";
    platform::objc::AutoreleasePool pool;
    // The sides are odd and unequal so that a usual square icon cannot match 37 by 23 by accident.
    const std::string picture = WritePNG(std::string(path) + ".picture.png", 37, 23);
    const auto image = framework::New<Cocoa::NSImage>(Item(picture));
    ASSERT_FALSE(image.IsNil());
    ASSERT_TRUE(image->id() != nullptr);
    // Taken before any attempt to set an icon, as the reference for the refused case.
    const Ref<Cocoa::NSImage> before = NSWorkspace::IconForFile(Item(path));
    // No image, or an image of nothing: false, nothing touched.
    EXPECT_FALSE(NSWorkspace::IconForFile(Item(path), nullptr, 0));
    // This wrapper is not nil but has no native image inside, a different case from the nil
    // reference above.
    EXPECT_FALSE(NSWorkspace::IconForFile(Item(path), framework::New<Cocoa::NSImage>(nullptr, false), 0));
    EXPECT_FALSE(NSWorkspace::IconForFile(nullptr, image, 0));
    if (std::string(expect) == "stored") {
        EXPECT_TRUE(NSWorkspace::IconForFile(Item(path), image, 0));
        // Reading the icon again and finding 37 by 23 shows that the file now has the picture and
        // not the icon of its type.
        const Ref<Cocoa::NSImage> icon = NSWorkspace::IconForFile(Item(path));
        ASSERT_FALSE(icon.IsNil());
        ASSERT_TRUE(icon->id() != nullptr);
        EXPECT_EQ(icon->Size().width, 37);
        EXPECT_EQ(icon->Size().height, 23);
    } else {
        EXPECT_FALSE(NSWorkspace::IconForFile(Item(path), image, 0));
        ASSERT_FALSE(NSWorkspace::IconForFile(Item(path)).IsNil());
        // After a refusal the file must still show an icon as wide as the one it had before.
        EXPECT_EQ(NSWorkspace::IconForFile(Item(path))->Size().width, before->Size().width);
    }
}

// Runs this same test binary again with a filter for the one child test. The variables are set
// before the start so that the child inherits them. The test's name is repeated in the filter and
// in `ChildPassed`, so renaming it means changing all three places.
testsupport::ProgramResult RunChild(const std::string& file, const char* expect) {
    const SetVariable target(kChildFile, file);
    const SetVariable expected(kChildExpect, std::string(expect));
    return testsupport::RunProgram({fs::read_symlink("/proc/self/exe").string(),
                                    "--gtest_filter=NSWorkspaceIcons.SetAndReadInAProcessOfItsOwn"},
                                   std::chrono::minutes(3));
}

bool ChildPassed(const testsupport::ProgramResult& run) {
    // The exit status alone is not enough: googletest also exits with 0 when the test was skipped
    // or the filter matched nothing. The OK line proves that the test really ran.
    return run.status == 0 && run.out.find("[       OK ] NSWorkspaceIcons.SetAndReadInAProcessOfItsOwn") != std::string::npos;
}

// The processes that a bus started for its clients (gvfsd-metadata): they
// carry the bus's address as their starter's.
std::vector<pid_t> StartedBy(const std::string& address) {
    std::vector<pid_t> found;
    const std::string wanted = "DBUS_STARTER_ADDRESS=" + address;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the folders named by a number are processes. Others, such as "self", are passed
        // over, which also keeps `std::stol` below from meeting text.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variable;
        // The entries in `environ` are separated by NUL characters. A process whose file cannot be
        // opened yields no entries and is left out.
        while (std::getline(environ, variable, '\0')) {
            // The whole entry is compared, so an address that merely begins with the wanted one
            // does not match.
            if (variable == wanted) {
                found.push_back(static_cast<pid_t>(std::stol(name)));
                break;
            }
        }
    }
    return found;
}

std::string Gio(const std::vector<std::string>& arguments) { return testsupport::RunProgram(arguments).out; }

TEST(NSWorkspaceIcons, SettingAFilesIconKeepsItInTheMetadataStore) {
    const char* daemon = "/usr/libexec/gvfsd-metadata";
    if (::access(daemon, X_OK) != 0) GTEST_SKIP() << "gvfs's metadata store is not installed";
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    testsupport::TempFolder temp;
    // The store's database and the icons go into the test's data folder:
    // the bus hands its environment to the store that it starts.
    const SetVariable data("XDG_DATA_HOME", (temp / "data"));
    const SetVariable noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const std::string file = temp.Write("with icon.txt", "text");
    // Lives outside the block because it is needed to find the store's process after the bus has
    // gone.
    std::string address;
    {
        // Built after `XDG_DATA_HOME` is set, since the store gets its environment through the
        // bus. The block ends the bus before the wait below begins.
        const testsupport::PrivateBus bus(temp / "bus");
        ASSERT_FALSE(bus.Address().empty());
        address = bus.Address();
        const SetVariable session("DBUS_SESSION_BUS_ADDRESS", address);
        const auto run = RunChild(file, "stored");
        EXPECT_TRUE(ChildPassed(run)) << run.out << run.err;
        // The icon, as PNG, named by its file's path; the metadata names it.
        const std::string icon = temp / ("data/icons/" + Sha256(file) + ".png");
        const std::string bytes = testsupport::TempFolder::Read(icon);
        // These eight bytes are the PNG signature, so the content is checked and not just the
        // file's extension.
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_FALSE(fs::exists(icon + ".partial"));
        // GLib allocates the URI, so it is copied into `expected` before being freed.
        char* uri = g_filename_to_uri(icon.c_str(), nullptr, nullptr);
        const std::string expected = std::string("metadata::custom-icon: ") + uri;
        g_free(uri);
        // Asks through a separate program, so the answer comes from the store and not from the
        // child's memory. It must run inside the block, while the bus and its address variable are
        // still in place.
        const std::string info = Gio({"/usr/bin/gio", "info", "-a", "metadata::custom-icon", file});
        EXPECT_NE(info.find(expected), std::string::npos) << info;
    }
    // The store ends with its bus.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The store may take a moment to notice that the bus has gone, so the check repeats every 50
    // milliseconds and stops at the first empty result or after 30 seconds.
    while (!StartedBy(address).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Whatever is still running fails the test and is then killed, so that it does not linger
    // after the run.
    for (const pid_t pid : StartedBy(address)) {
        ADD_FAILURE() << "the metadata store outlived its bus: " << pid;
        ::kill(pid, SIGKILL);
    }
}

TEST(NSWorkspaceIcons, WithoutTheMetadataStoreNothingIsWritten) {
    testsupport::TempFolder temp;
    const SetVariable data("XDG_DATA_HOME", (temp / "data"));
    const SetVariable noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    // The address names a socket that does not exist, so connecting fails. With the variable
    // merely unset, GIO could look for a session bus elsewhere.
    const SetVariable noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp / "no-bus"));
    const std::string file = temp.Write("plain.txt", "text");
    const auto run = RunChild(file, "refused");
    EXPECT_TRUE(ChildPassed(run)) << run.out << run.err;
    // Even the folder must be absent: a refused call may not leave an icon behind that no metadata
    // names.
    EXPECT_FALSE(fs::exists(temp / "data/icons"));
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
