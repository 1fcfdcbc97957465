// A program that used the media, speech and network-service classes ends
// with its main thread alone. The leak check of the sanitizer build runs at
// exit and stops every thread there is; a thread that still runs then (or
// runs into its own end meanwhile) can crash it and fail a program whose
// tests all passed. The child counts its threads once main has returned.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cocoa/services/AVAsset.h"
#include "cocoa/services/AVMetadataItem.h"
#include "cocoa/services/NSNetService.h"
#include "cocoa/services/NSSpeechSynthesizer.h"
#include "cocoa/system/NSURL.h"
#include "framework/gui/Picture.h"
#include "framework/system/FolderItem.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "support/MediaFiles.h"
#include "support/RunLoopUntil.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::New;
using framework::Ref;
using framework::String;

// The process's threads by name (their /proc comm), the calling one first.
std::string ExitThreadNames() {
    std::string names;
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names += " " + name;
            ++count;
        }
        ::closedir(tasks);
    }
    return std::to_string(count) + ":" + names;
}

// Made before main (a static of this file), so destroyed after every static
// that the program made on its way, the library's threads among them: what
// it sees is what the leak check at exit finds.
struct ExitThreadCount {
    bool report = false;
    ExitThreadCount() = default;
    ExitThreadCount(const ExitThreadCount&) = delete;
    ExitThreadCount& operator=(const ExitThreadCount&) = delete;
    ~ExitThreadCount() {
        if (!report) return;
        std::printf("threads at exit: %s\n", ExitThreadNames().c_str());
        std::fflush(stdout);
    }
} gExitThreadCount;

}  // namespace

TEST(ThreadsAtExit, OnlyTheMainThreadIsLeftWhenMainReturns) {
    const testsupport::ProgramResult result = testsupport::RunProgram(
        {testsupport::ThisProgram(), "--gtest_also_run_disabled_tests", "--gtest_filter=ThreadsAtExitChild.DISABLED_UsesTheServices"},
        std::chrono::seconds(300));
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const size_t at = result.out.find("threads at exit: ");
    ASSERT_NE(at, std::string::npos) << result.out << result.err;
    const std::string line = result.out.substr(at, result.out.find('\n', at) - at);
    EXPECT_EQ(line.rfind("threads at exit: 1:", 0), 0u) << line;
}

// The child: media read (with its artwork decoded), speech into a file, a
// service published (or refused where no avahi-daemon runs).
TEST(ThreadsAtExitChild, DISABLED_UsesTheServices) {
    gExitThreadCount.report = true;
    platform::gnustep::EnsureStarted();
    const platform::objc::AutoreleasePool pool;

    const Ref<Cocoa::AVAsset> asset = Cocoa::AVAsset::AssetWithURL(
        Cocoa::NSURL::CreateWithFile(New<framework::FolderItem>(testsupport::MediaFile("png.mp3"))));
    ASSERT_FALSE(asset.IsNil());
    bool artwork = false;
    for (const auto& item : asset->CommonMetadata()) {
        if (item->CommonKey() == "artwork") artwork = !item->PictureValue().IsNil();
    }
    EXPECT_TRUE(artwork);
    EXPECT_FALSE(asset->Tracks().empty());

    const testsupport::TempFolder folder;
    const auto synthesizer = New<Cocoa::NSSpeechSynthesizer>();
    bool ended = false;
    synthesizer->events.FinishedSpeaking = [&](bool) { ended = true; };
    ASSERT_TRUE(synthesizer->StartSpeakingStringToURL(
        "The threads end with the program.", New<Cocoa::NSURL>(String("file://" + (folder.Path() / "speech.aiff").string()))));
    EXPECT_TRUE(testsupport::RunLoopUntil([&] { return ended; }, 120));
    // Speech that is still under way when the program ends is cancelled.
    ASSERT_TRUE(synthesizer->StartSpeakingStringToURL(
        String(std::string(2000, 'a') + "."), New<Cocoa::NSURL>(String("file://" + (folder.Path() / "cut.aiff").string()))));

    const Ref<Cocoa::NSNetService> service =
        Cocoa::NSNetService::InitForPublishing("hb threads", "local.", "_hbtest._tcp.", 4712);
    ASSERT_FALSE(service.IsNil());
    service->Publish(true);
    EXPECT_TRUE(testsupport::RunLoopUntil([&] { return service->State() != 101; }, 60));
    service->Stop();
}

}  // namespace HOSTBIND_TEST_UNIT
