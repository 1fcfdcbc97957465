// Frameworks found in a Library folder. GNUstep reads its folders when a
// program starts, from the file that GNUSTEP_CONFIG_FILE names, so main
// writes such a file (the configuration in force, its local Library folder
// moved to the build's Library folder, which holds a copy of the fixture
// framework with other values) and starts the program again with it.
// Built twice (see CMakeLists.txt): a program without a framework of its own
// (HB_OWN_COPY 0) and one with the usual copy in its Frameworks folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corefoundation/CFBundle.h"
#include "corefoundation/CFURL.h"
#include "corefoundation/FrameworkLoading.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace {

namespace fs = std::filesystem;
using CoreFoundation::CFBundle;
using framework::Ref;

const fs::path kLibraryCopy = fs::path(HB_LIBRARY_FOLDER) / "Frameworks" / "HBFixture.framework";

// The configuration in force with the local Library folder moved, written
// whole under another name and then renamed, so that runs side by side never
// read half a file.
bool WriteConfiguration(const char* inForce) {
    std::ifstream in(inForce != nullptr && *inForce != '\0' ? inForce : "/etc/GNUstep/GNUstep.conf");
    std::ostringstream text;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("GNUSTEP_LOCAL_LIBRARY=", 0) != 0) text << line << '\n';
    }
    text << "GNUSTEP_LOCAL_LIBRARY=" << HB_LIBRARY_FOLDER << '\n';
    const std::string temporary = HB_GNUSTEP_CONFIG_FILE "." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text.str();
        if (!out.flush()) return false;
    }
    // GNUstep ignores a configuration that others may write.
    std::error_code error;
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read, error);
    return !error && std::rename(temporary.c_str(), HB_GNUSTEP_CONFIG_FILE) == 0;
}

// GNUstep's Library folders, every domain.
std::vector<fs::path> LibraryFolders() {
    using platform::objc::NSUInteger;
    using platform::objc::Send;
    using platform::objc::Sel;
    const auto search = platform::gnustep::Function<id(NSUInteger, NSUInteger, signed char)>(
        "NSSearchPathForDirectoriesInDomains", "Foundation.framework");
    platform::objc::AutoreleasePool pool;
    id paths = search(5 /* NSLibraryDirectory */, 0x0ffff /* NSAllDomainsMask */, 1);
    std::vector<fs::path> folders;
    for (NSUInteger i = 0, count = Send<NSUInteger>(paths, Sel<"count">()); i < count; ++i) {
        folders.emplace_back(platform::objc::StringToUTF8(Send<id(NSUInteger)>(paths, Sel<"objectAtIndex:">(), i)));
    }
    return folders;
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

fs::path PathOf(const Ref<CFBundle>& bundle) { return bundle->FolderItemValue()->NativePath().ToUTF8(); }

long NumberOf(const Ref<CFBundle>& bundle) {
    const auto* number = static_cast<const long*>(bundle->DataPointerNotRetained("HBFixtureNumber"));
    return number != nullptr ? *number : -1;
}

class LibraryFrameworks : public ::testing::Test {
protected:
    void SetUp() override {
        // Both tests mean something only when GNUstep searches the build's
        // Library folder and the copy there is built.
        bool listed = false;
        for (const fs::path& folder : LibraryFolders()) listed = listed || SameFile(folder, HB_LIBRARY_FOLDER);
        ASSERT_TRUE(listed) << "GNUstep does not list " << HB_LIBRARY_FOLDER;
        ASSERT_TRUE(fs::is_regular_file(kLibraryCopy / "Versions" / "Current" / "HBFixture"));
        const Ref<CFBundle> app = CFBundle::Application();
        ASSERT_FALSE(app.IsNil());
        ownCopy_ = fs::path(app->FrameworksDirectory()->Path().ToUTF8()) / "HBFixture.framework";
        ASSERT_EQ(fs::exists(ownCopy_), HB_OWN_COPY != 0) << ownCopy_;
    }

    platform::objc::AutoreleasePool pool_;
    fs::path ownCopy_;
};

#if HB_OWN_COPY

TEST_F(LibraryFrameworks, TheApplicationsOwnCopyComesBeforeTheLibraryFolders) {
    const Ref<CFBundle> bundle = Cocoa::LoadFramework("HBFixture", true);
    ASSERT_FALSE(bundle.IsNil());
    EXPECT_TRUE(SameFile(PathOf(bundle), ownCopy_)) << PathOf(bundle);
    EXPECT_EQ(Cocoa::StringConstant("HBFixtureGreeting").ToUTF8(), "hello from the fixture");
    EXPECT_EQ(NumberOf(bundle), 42);
    // Already loaded: required again, the Library folder's copy stays out.
    Cocoa::RequireFramework("HBFixture");
    const auto loaded = Cocoa::LoadedFrameworks();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].Get(), bundle.Get());
}

#else

TEST_F(LibraryFrameworks, AFrameworkTheApplicationLacksIsFoundInALibraryFolder) {
    // Not asked to search the Library folders: not found.
    EXPECT_TRUE(Cocoa::LoadFramework("HBFixture", false).IsNil());
    EXPECT_TRUE(Cocoa::LoadedFrameworks().empty());
    EXPECT_EQ(Cocoa::StringConstant("HBFixtureGreeting").ToUTF8(), "");

    Cocoa::RequireFramework("HBFixture");
    const auto loaded = Cocoa::LoadedFrameworks();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(SameFile(PathOf(loaded[0]), kLibraryCopy)) << PathOf(loaded[0]);
    EXPECT_EQ(Cocoa::StringConstant("HBFixtureGreeting").ToUTF8(), "hello from the Library folder");
    EXPECT_EQ(NumberOf(loaded[0]), 7);
}

#endif

}  // namespace

int main(int argc, char** argv) {
    const char* inForce = std::getenv("GNUSTEP_CONFIG_FILE");
    if (inForce == nullptr || std::strcmp(inForce, HB_GNUSTEP_CONFIG_FILE) != 0) {
        if (!WriteConfiguration(inForce) || ::setenv("GNUSTEP_CONFIG_FILE", HB_GNUSTEP_CONFIG_FILE, 1) != 0) {
            std::perror("cannot write " HB_GNUSTEP_CONFIG_FILE);
            return 1;
        }
        ::execv("/proc/self/exe", argv);
        std::perror("cannot start again with " HB_GNUSTEP_CONFIG_FILE);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
