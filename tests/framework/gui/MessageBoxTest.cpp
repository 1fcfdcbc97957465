#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "GuiTestSupport.h"
#include "framework/system/MainThread.h"
#include "framework/gui/MessageBox.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::MsgBox;
using framework::testing::MessageBoxRecorder;
using guitest::GuiTest;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;
using ::testing::ElementsAre;

class MessageBoxTest : public GuiTest {};

TEST_F(MessageBoxTest, TheHookRecordsEachMessageAndAnswersIt) {
    MessageBoxRecorder recorder(2);
    EXPECT_EQ(MsgBox("The \"a.x\" file could not be opened."), 2);
    EXPECT_EQ(MsgBox("100% %d %@"), 2);
    EXPECT_THAT(recorder.Messages(), ElementsAre("The \"a.x\" file could not be opened.", "100% %d %@"));
}

TEST_F(MessageBoxTest, HooksNestAndComeBack) {
    MessageBoxRecorder outer;
    {
        MessageBoxRecorder inner(7);
        EXPECT_EQ(MsgBox("inner"), 7);
    }
    EXPECT_EQ(MsgBox("outer"), 1);
    EXPECT_THAT(outer.Messages(), ElementsAre("outer"));
}

TEST_F(MessageBoxTest, OtherThreadsAreRefused) {
    MessageBoxRecorder recorder;
    bool refused = false;
    std::thread([&] {
        try {
            MsgBox("from a thread");
        } catch (const framework::ThreadAccessingUIException&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(recorder.Messages().empty());
}

// Every text shown in the view tree.
void CollectTexts(id view, std::vector<std::string>& texts) {
    if (Send<BOOL(id)>(view, Sel<"isKindOfClass:">(), platform::objc::AsId(CachedClass<"NSTextField">()))) {
        texts.push_back(framework::appkit::FromNSString(Send<id>(view, Sel<"stringValue">())).Bytes());
    }
    id subviews = Send<id>(view, Sel<"subviews">());
    const auto count = Send<framework::appkit::NSUInteger>(subviews, Sel<"count">());
    for (framework::appkit::NSUInteger i = 0; i < count; ++i) {
        CollectTexts(Send<id(framework::appkit::NSUInteger)>(subviews, Sel<"objectAtIndex:">(), i), texts);
    }
}

TEST_F(MessageBoxTest, TheRealAlertIsModalAndWorkHandedToTheMainThreadStillRuns) {
    // The alert waits for a click; work queued for the main thread reaches
    // its modal loop and answers in the user's place.
    std::vector<std::string> shown;
    // Until the panel is up, with a deadline far beyond a loaded machine's
    // delays (the GUI tests' time limit ends a hang before it).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::function<void()> answer = [&] {
        id app = framework::appkit::SharedApplication();
        id panel = Send<id>(app, Sel<"modalWindow">());
        if (panel == nullptr && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            framework::MainThread::Post(answer);
            return;
        }
        CollectTexts(Send<id>(panel, Sel<"contentView">()), shown);
        Send<void(framework::appkit::NSInteger)>(app, Sel<"stopModalWithCode:">(), 1000);
        // The modal loop looks at its state after its next event.
        id event = Send<id(framework::appkit::NSUInteger, framework::appkit::Point, framework::appkit::NSUInteger, double,
                           framework::appkit::NSInteger, id, short, framework::appkit::NSInteger,
                           framework::appkit::NSInteger)>(
            CachedClass<"NSEvent">(),
            Sel<"otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:">(), 15,
            framework::appkit::Point{}, 0, 0.0, 0, nullptr, 0, 0, 0);
        Send<void(id, BOOL)>(app, Sel<"postEvent:atStart:">(), event, NO);
    };
    framework::MainThread::Post(answer);
    EXPECT_EQ(MsgBox("100% sure: %@ %d"), 1);
    EXPECT_THAT(shown, ::testing::Contains("100% sure: %@ %d"));
}

TEST_F(MessageBoxTest, BeepIsHeardOnTheMainThreadOnly) {
    EXPECT_NO_THROW(framework::Beep());
    bool refused = false;
    std::thread([&] {
        try {
            framework::Beep();
        } catch (const framework::ThreadAccessingUIException&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
