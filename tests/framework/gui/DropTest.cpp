#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "support/SuiteLocks.h"
#include "support/TempFolder.h"
#include "TestWindows.h"
#include "XClient.h"
#include "XdndSource.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/FileDropSimulation.h"
#include "framework/gui/XdndBridge.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::New;
using framework::Ref;
using framework::appkit::NSInteger;
using framework::appkit::NSUInteger;
using guitest::GuiTest;
using guitest::PumpUntil;
using guitest::RecordingWindow;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;
using ::testing::ElementsAre;

// --- a drop through AppKit's drag destination, with a dragging info of the
// test over a real pasteboard ---

class DraggingInfoTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        window_ = New<RecordingWindow>();
        window_->Show();
        drag_.emplace(*window_, 30, 40);
    }
    void TearDown() override {
        drag_.reset();
        GuiTest::TearDown();
    }
    void Offer(std::initializer_list<const char*> paths) { drag_->OfferFiles({paths.begin(), paths.end()}); }
    // The destination's answers, in the order AppKit asks.
    NSUInteger Enter() { return drag_->Enter(); }
    bool Perform() { return drag_->Perform(); }

    Ref<RecordingWindow> window_;
    std::optional<framework::testing::DragSession> drag_;
};

TEST_F(DraggingInfoTest, DroppedFilesArriveAsDragItemsOneAfterTheOther) {
    window_->AcceptFileDrop("3DMF Document;");
    Offer({"/tmp/first mesh.x", "/tmp/zweites Gitter ü.x"});
    EXPECT_EQ(Enter(), 1u);  // copy
    ASSERT_TRUE(Perform());
    drag_->Conclude();
    // The drop event comes at the next pass of the loop.
    EXPECT_TRUE(window_->drops.empty());
    ASSERT_TRUE(PumpUntil([&] { return !window_->drops.empty(); }));
    ASSERT_EQ(window_->drops.size(), 1u);
    const auto& item = window_->drops.front();
    EXPECT_EQ(window_->actions.front(), 1);
    EXPECT_EQ(item->DropLeft(), 30);
    EXPECT_EQ(item->DropTop(), 40);
    ASSERT_TRUE(item->FolderItemAvailable());
    EXPECT_EQ(item->FolderItem()->NativePath().Bytes(), "/tmp/first mesh.x");
    ASSERT_TRUE(item->NextItem());
    EXPECT_EQ(item->FolderItem()->NativePath().Bytes(), "/tmp/zweites Gitter ü.x");
    EXPECT_FALSE(item->NextItem());
    EXPECT_EQ(item->FolderItem()->Name().Bytes(), "zweites Gitter ü.x");  // stays on the last
}

TEST_F(DraggingInfoTest, AWindowThatAcceptsNoFilesRefusesTheDrag) {
    Offer({"/tmp/a.x"});
    EXPECT_EQ(Enter(), 0u);
    EXPECT_FALSE(Perform());
}

TEST_F(DraggingInfoTest, ADragWithoutFilesIsRefused) {
    window_->AcceptFileDrop("");
    id type = framework::appkit::Constant("NSStringPboardType");
    Send<NSInteger(id, id)>(drag_->Pasteboard(), Sel<"declareTypes:owner:">(), framework::appkit::ArrayOf({type}), nullptr);
    const auto text = framework::appkit::ToNSString(std::string_view("/tmp/a.x"));
    Send<BOOL(id, id)>(drag_->Pasteboard(), Sel<"setString:forType:">(), text.Get(), type);
    EXPECT_EQ(Enter(), 0u);
    EXPECT_FALSE(Perform());
    guitest::Pump(0.05);
    EXPECT_TRUE(window_->drops.empty());
}

TEST_F(DraggingInfoTest, TheOperationIsOneTheSourceAllows) {
    window_->AcceptFileDrop("");
    Offer({"/tmp/a.x"});
    drag_->SetSourceMask(2);  // link only
    EXPECT_EQ(Enter(), 2u);
    drag_->SetSourceMask(0);
    EXPECT_EQ(Enter(), 0u);
}

// --- a real XDND drop from another X11 client ---

class XdndTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        window_ = New<RecordingWindow>();
        window_->Show();
        window_->SetPosition(120, 140);
        window_->AcceptFileDrop("3DMF Document;");
        guitest::Pump(0.1);
    }

    guitest::XdndDrag DragOf(std::vector<std::pair<std::string, std::string>> offers) {
        guitest::XdndDrag drag;
        drag.target = framework::appkit::XWindowOf(window_->Handle());
        drag.rootX = window_->Left() + 60;
        drag.rootY = window_->Top() + 80;
        drag.offers = std::move(offers);
        return drag;
    }
    // Drags from a thread of the test while the main thread handles events.
    guitest::XdndOutcome Drag(std::vector<std::pair<std::string, std::string>> offers) {
        return Drag(DragOf(std::move(offers)));
    }
    guitest::XdndOutcome Drag(const guitest::XdndDrag& drag) {
        guitest::XdndOutcome outcome;
        std::atomic<bool> done{false};
        std::thread source([&] {
            outcome = guitest::PerformXdndDrag(drag);
            done = true;
        });
        PumpUntil([&] { return done.load(); }, 15);
        source.join();
        return outcome;
    }

    // Taken before anything of the test is shown, and kept to its end.
    testsupport::XdndLock xdnd_;
    Ref<RecordingWindow> window_;
    testsupport::TempFolder folder_;
};

TEST_F(XdndTest, AFileManagersUriListArrivesAsTheDroppedFiles) {
    const std::string first = folder_.Write("mesh with blanks Ü é.x", "xof 0303txt 0032\n");
    const std::string second = folder_.Write("zweites Netz/ß&%#.x", "xof 0303txt 0032\n");
    const auto outcome =
        Drag({{"text/uri-list", guitest::FileUri(first) + "\r\n" + guitest::FileUri(second) + "\r\n"}});
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.accepted);
    EXPECT_TRUE(outcome.dropped);
    EXPECT_TRUE(outcome.finished);
    EXPECT_THAT(outcome.requested, ::testing::Contains("text/uri-list"));
    EXPECT_FALSE(outcome.lostSelection);  // the source keeps its selection throughout
    ASSERT_TRUE(PumpUntil([&] { return !window_->drops.empty(); }));
    const auto& item = window_->drops.front();
    ASSERT_TRUE(item->FolderItemAvailable());
    EXPECT_EQ(item->FolderItem()->NativePath().Bytes(), first);
    EXPECT_TRUE(item->FolderItem()->Exists());
    ASSERT_TRUE(item->NextItem());
    EXPECT_EQ(item->FolderItem()->NativePath().Bytes(), second);
    EXPECT_FALSE(item->NextItem());
    EXPECT_EQ(item->DropLeft(), 60);
    EXPECT_EQ(item->DropTop(), 80);
}

TEST_F(XdndTest, ASourceWithManyTypesListsThemInXdndTypeList) {
    const std::string file = folder_.Write("a.x", "");
    const auto outcome = Drag({{"x-special/gnome-icon-list", "icons"},
                               {"UTF8_STRING", file},
                               {"text/plain", file},
                               {"text/uri-list", guitest::FileUri(file) + "\r\n"}});
    EXPECT_TRUE(outcome.accepted);
    ASSERT_TRUE(PumpUntil([&] { return !window_->drops.empty(); }));
    EXPECT_EQ(window_->drops.front()->FolderItem()->NativePath().Bytes(), file);
}

TEST_F(XdndTest, TextWithoutFilesIsRefusedAlsoAfterAFileDrop) {
    const std::string file = folder_.Write("a.x", "");
    ASSERT_TRUE(Drag({{"text/uri-list", guitest::FileUri(file) + "\r\n"}}).accepted);
    ASSERT_TRUE(PumpUntil([&] { return window_->drops.size() == 1; }));
    // The drag pasteboard still holds the first drop's files: they must not
    // be taken for this drag's.
    const auto outcome = Drag({{"text/plain", "just text"}});
    EXPECT_FALSE(outcome.accepted);
    EXPECT_FALSE(outcome.dropped);
    guitest::Pump(0.2);
    EXPECT_EQ(window_->drops.size(), 1u);
}

// --- drags whose source goes away, at each step of the protocol ---

struct VanishingDragCase {
    const char* name;
    guitest::XdndVanish vanish;
    // The program is busy (its main thread does something else) while the
    // drags come: they get no answer, give up and go, their messages left
    // waiting for the program.
    int draggedWhileBusy;
    bool filesArrive;  // the drop of the source that went still reaches the window
};

void PrintTo(const VanishingDragCase& c, std::ostream* out) { *out << c.name; }

class VanishingSourceTest : public XdndTest, public ::testing::WithParamInterface<VanishingDragCase> {};

// Whatever is left of a drag whose source went away is dropped: the program
// goes on (it died of SIGSEGV with two drags left while it was busy, after
// a drop before them), the window takes the next drag and gets that drag's
// files, and the files of the drag that went arrive only when its source
// had handed them over.
TEST_P(VanishingSourceTest, LeavesNothingBehindButItsDroppedFiles) {
    const VanishingDragCase& c = GetParam();
    // A drop before: the dragging info holds that drop's pasteboard.
    const std::string before = folder_.Write("before.x", "");
    ASSERT_TRUE(Drag({{"text/uri-list", guitest::FileUri(before) + "\r\n"}}).finished);
    ASSERT_TRUE(PumpUntil([&] { return window_->drops.size() == 1; }));

    const std::string gone = folder_.Write("gone.x", "");
    guitest::XdndDrag drag = DragOf({{"text/uri-list", guitest::FileUri(gone) + "\r\n"}});
    drag.vanish = c.vanish;
    if (c.draggedWhileBusy > 0) {
        drag.timeoutSeconds = 0.5;
        std::vector<std::thread> sources;
        std::atomic<int> gaveUp{0};
        for (int i = 0; i < c.draggedWhileBusy; ++i) {
            sources.emplace_back([&] {
                const auto outcome = guitest::PerformXdndDrag(drag);
                if (outcome.vanished || outcome.error == "no XdndStatus from the target") ++gaveUp;
            });
        }
        // Busy: nothing is handled until every source went.
        for (auto& source : sources) source.join();
        EXPECT_EQ(gaveUp.load(), c.draggedWhileBusy);
    } else {
        const auto outcome = Drag(drag);
        EXPECT_TRUE(outcome.vanished) << outcome.error;
    }
    guitest::Pump(0.5);
    const size_t expected = c.filesArrive ? 2 : 1;
    ASSERT_TRUE(PumpUntil([&] { return window_->drops.size() >= expected; }, 3));
    ASSERT_EQ(window_->drops.size(), expected);
    if (c.filesArrive) {
        EXPECT_EQ(window_->drops.back()->FolderItem()->NativePath().Bytes(), gone);
    }

    const std::string after = folder_.Write("after.x", "");
    const auto next = Drag({{"text/uri-list", guitest::FileUri(after) + "\r\n"}});
    EXPECT_EQ(next.error, "");
    EXPECT_TRUE(next.accepted);
    EXPECT_TRUE(next.finished);
    ASSERT_TRUE(PumpUntil([&] { return window_->drops.size() == expected + 1; }));
    const auto& item = window_->drops.back();
    ASSERT_TRUE(item->FolderItemAvailable());
    EXPECT_EQ(item->FolderItem()->NativePath().Bytes(), after);
    EXPECT_FALSE(item->NextItem());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, VanishingSourceTest,
    ::testing::Values(VanishingDragCase{"after_enter", guitest::XdndVanish::AfterEnter, 0, false},
                      VanishingDragCase{"after_position", guitest::XdndVanish::AfterPosition, 0, false},
                      VanishingDragCase{"after_drop", guitest::XdndVanish::AfterDrop, 0, false},
                      VanishingDragCase{"after_leave", guitest::XdndVanish::AfterLeave, 0, false},
                      VanishingDragCase{"before_finished", guitest::XdndVanish::BeforeFinished, 0, true},
                      VanishingDragCase{"one_given_up_while_busy", guitest::XdndVanish::Never, 1, false},
                      VanishingDragCase{"two_given_up_while_busy", guitest::XdndVanish::Never, 2, false},
                      VanishingDragCase{"two_gone_after_enter_while_busy", guitest::XdndVanish::AfterEnter, 2, false},
                      VanishingDragCase{"two_gone_after_position_while_busy", guitest::XdndVanish::AfterPosition, 2,
                                        false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- sources that misbehave by the hundred ---

struct FloodCase {
    const char* name;
    guitest::XdndFloodKind kind;
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class FloodedWindowTest : public XdndTest, public ::testing::WithParamInterface<FloodCase> {
protected:
    // A hundred drags of the misbehaving source, queued before what comes
    // next; it stays connected while the test goes on.
    std::unique_ptr<guitest::XdndFlood> Flood() {
        const guitest::XdndDrag at = DragOf({});
        auto flood = std::make_unique<guitest::XdndFlood>(at.target, at.rootX, at.rootY, GetParam().kind, 100);
        EXPECT_EQ(flood->Error(), "");
        return flood;
    }
};

// A source that does not answer loses its own drags, not everyone's time:
// each of its drags is asked for its types once and nothing waits for the
// answer. An ordinary drag right behind a hundred of them is answered and
// dropped, and the window manager's close request behind a hundred more
// closes the window, each within seconds (half a second for each of its
// messages held the program for 50 s).
TEST_P(FloodedWindowTest, AnOrdinaryDragAndACloseRequestBehindItAreAnswered) {
    const auto first = Flood();
    const std::string file = folder_.Write("after the flood.x", "");
    guitest::XdndDrag drag = DragOf({{"text/uri-list", guitest::FileUri(file) + "\r\n"}});
    drag.timeoutSeconds = 5;
    const auto outcome = Drag(drag);
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.accepted);
    EXPECT_TRUE(outcome.finished);
    ASSERT_TRUE(PumpUntil([&] { return !window_->drops.empty(); }, 5));
    ASSERT_EQ(window_->drops.size(), 1u);
    EXPECT_EQ(window_->drops.front()->FolderItem()->NativePath().Bytes(), file);
    EXPECT_FALSE(window_->drops.front()->NextItem());

    const auto second = Flood();
    guitest::XClient x;
    x.RequestClose(framework::appkit::XWindowOf(window_->Handle()));
    EXPECT_TRUE(PumpUntil([&] { return window_->IsClosed(); }, 5));
    EXPECT_THAT(window_->events, ::testing::Contains("Close"));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FloodedWindowTest,
    ::testing::Values(FloodCase{"positions_from_alternating_windows", guitest::XdndFloodKind::AlternatingPositions},
                      FloodCase{"repeated_enters", guitest::XdndFloodKind::RepeatedEnters},
                      FloodCase{"drops_whose_files_never_come", guitest::XdndFloodKind::DropsWithoutFiles}),
    [](const auto& info) { return std::string(info.param.name); });

// --- reading "text/uri-list" ---

struct UriListCase {
    const char* name;
    std::string text;
    std::vector<std::string> paths;
};

class UriListTest : public ::testing::TestWithParam<UriListCase> {};

TEST_P(UriListTest, GivesTheLocalFilesPaths) {
    EXPECT_EQ(framework::xdnd::PathsOfUriList(GetParam().text), GetParam().paths);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UriListTest,
    ::testing::Values(
        UriListCase{"crlf", "file:///a/b.x\r\nfile:///c.x\r\n", {"/a/b.x", "/c.x"}},
        UriListCase{"lf_and_no_final_break", "file:///a.x\nfile:///b.x", {"/a.x", "/b.x"}},
        UriListCase{"percent_encoding", "file:///m%20n/%C3%BC%25.x\r\n", {"/m n/\xC3\xBC%.x"}},
        UriListCase{"comments_and_blank_lines", "# from a file manager\r\n\r\nfile:///a.x\r\n", {"/a.x"}},
        UriListCase{"localhost", "file://localhost/a.x\r\n", {"/a.x"}},
        UriListCase{"other_hosts_and_schemes", "file://elsewhere/a.x\r\nhttp://host/b.x\r\nsmb://s/c.x\r\n", {}},
        UriListCase{"malformed_escape", "file:///a%2.x\r\nfile:///ok.x\r\n", {"/ok.x"}},
        UriListCase{"empty", "", {}}),
    [](const ::testing::TestParamInfo<UriListCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
