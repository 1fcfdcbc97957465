/*
 * Runs the application's event loop for real and checks how it opens, quits, reports failures and
 * ends. A recording application is made current before each test, and its hooks act from inside
 * the loop. Work posted to the main thread runs in a later turn, which lets a test look at the
 * state after an event has been handled. Run blocks until the loop ends and returns the exit code,
 * after which the recorded events are compared in order. Nearly all tests must therefore arrange
 * their own quit before or during Run, or they would wait for ever.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <string>

#include "GuiTestSupport.h"
#include "TestWindows.h"
#include "framework/gui/Application.h"
#include "framework/system/MainThread.h"
#include "framework/gui/MessageBox.h"
#include "framework/system/Thread.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::Application;
using framework::New;
using framework::Ref;
using framework::String;
using guitest::GuiTest;
using guitest::RecordingWindow;
using platform::objc::Sel;
using platform::objc::Send;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records what the framework calls and lets each test plug in behaviour through the hooks, which
// may stay empty. Without onAppleEvent the answer is false, meaning not handled, and the framework
// then does its own work for the event, such as quitting on "aevt quit".
class TestApp : public Application {
public:
    void Event_Open() override {
        // Recorded before the hook runs, so "Open" is in the list even when the hook throws.
        events.push_back("Open");
        if (onOpen) onOpen();
    }
    void Event_Close() override { events.push_back("Close"); }
    bool Event_HandleAppleEvent(const Ref<framework::AppleEvent>& event, const String& eventClass,
                                const String& eventID) override {
        events.push_back("AppleEvent " + eventClass.ToUTF8() + " " + eventID.ToUTF8());
        EXPECT_TRUE(event);
        return onAppleEvent ? onAppleEvent() : false;
    }
    // The answer decides what happens to the loop: true lets it go on, false leaves the report to
    // the framework, and Run then returns 1. The error may be null, which is recorded as "(none)".
    bool Event_UnhandledException(const framework::RuntimeException* error) override {
        failures.push_back(error ? error->FullName() + ": " + error->Message() : "(none)");
        if (afterFailure) afterFailure();
        return keepRunning;
    }

    std::vector<std::string> events;
    std::vector<std::string> failures;
    std::function<void()> onOpen;
    std::function<bool()> onAppleEvent;
    std::function<void()> afterFailure;
    bool keepRunning = true;
};

class ApplicationTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        app_ = New<TestApp>();
        Application::SetCurrent(app_);
    }
    // Undoes SetUp in reverse: the application stops being the current one before the base fixture
    // cleans up.
    void TearDown() override {
        Application::SetCurrent(nullptr);
        GuiTest::TearDown();
    }
    Ref<TestApp> app_;
};

// The parameter is the number of the signal that the process sends to itself.
class SignalTest : public ApplicationTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalTest, ArrivesAsTheQuitAppleEventThenCloseEndsTheLoop) {
    struct sigaction before {};
    ::sigaction(GetParam(), nullptr, &before);
    // Declared outside the hook so that the window outlives Open and its events can still be read
    // after Run has returned. The signal is sent from within Open, so the loop must already have
    // taken over its handling by then; the default action would end the test process.
    Ref<RecordingWindow> window;
    app_->onOpen = [&] {
        window = New<RecordingWindow>();
        window->Show();
        ::kill(::getpid(), GetParam());
    };
    EXPECT_EQ(app_->Run(), 0);
    EXPECT_THAT(app_->events, ElementsAre("Open", "AppleEvent aevt quit", "Close"));
    // The window is asked first, with the quitting flag set, and closes only because it does not
    // object.
    EXPECT_THAT(window->events, ElementsAre("Open", "CancelClose(quitting)", "Close"));
    EXPECT_FALSE(app_->Running());
    // After the loop, the signal has its old meaning again.
    struct sigaction after {};
    ::sigaction(GetParam(), nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, SignalTest, ::testing::Values(SIGTERM, SIGINT));

// The X11 back end set handlers of its own as it started, which ran AppKit
// and Xlib inside the signal handler: a SIGTERM that came while the program
// started, waiting for an X reply, left it waiting for ever (or ended it
// with Xlib's abort). Outside the loop, nothing of the platform's runs in a
// signal handler: the signals keep the meaning that the process gave them.
TEST_F(ApplicationTest, OutsideTheLoopSignalsKeepTheMeaningTheProcessGaveThem) {
    // Starts the platform's application object first, since that start is what could install
    // handlers. The loop is not run in this test.
    framework::appkit::EnsureSharedApplication();
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        struct sigaction now {};
        ::sigaction(signalNumber, nullptr, &now);
        // With SA_SIGINFO set, the handler would be in sa_sigaction, so sa_handler means something
        // only when the flag is clear. Ignored is accepted beside default because a process
        // inherits ignored signals from its parent.
        EXPECT_EQ(now.sa_flags & SA_SIGINFO, 0) << signalNumber;
        EXPECT_TRUE(now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN) << signalNumber;
    }
}

TEST_F(ApplicationTest, AnApplicationThatHandlesTheQuitEventQuitsItsOwnWay) {
    app_->onOpen = [&] { ::kill(::getpid(), SIGTERM); };
    // Returning true tells the framework that the event is dealt with, so it adds no quit of its
    // own. The exit code 5 comes from the first Quit, and the 6 leaves no trace.
    app_->onAppleEvent = [&] {
        app_->Quit(5);
        app_->Quit(6);  // asked again while quitting: ignored
        return true;
    };
    EXPECT_EQ(app_->Run(), 5);
    EXPECT_THAT(app_->events, ElementsAre("Open", "AppleEvent aevt quit", "Close"));
}

TEST_F(ApplicationTest, OtherAppleEventsAreLeftAlone) {
    app_->onOpen = [&] {
        // Same event class as the quit but another ID, and no onAppleEvent hook, so the answer is
        // false. The check is posted so that it runs after Open has returned, when a quit wrongly
        // started would show.
        app_->DeliverAppleEvent("aevt", "odoc");
        framework::MainThread::Post([&] {
            EXPECT_FALSE(app_->Quitting());
            app_->Quit(0);
        });
    };
    EXPECT_EQ(app_->Run(), 0);
    EXPECT_THAT(app_->events, ElementsAre("Open", "AppleEvent aevt odoc", "Close"));
}

// The first Quit meets a window that refuses, so quitting is called off and the window stays
// visible. The posted work then lets the window go and quits with 2, the code that Run returns.
// The application gets Close for both attempts, so that event alone does not mean that the loop
// ends; the window gets its own Close once.
TEST_F(ApplicationTest, AWindowThatStaysOpenCancelsTheQuit) {
    Ref<RecordingWindow> window;
    app_->onOpen = [&] {
        window = New<RecordingWindow>();
        window->Show();
        window->keepOpen = true;
        app_->Quit(0);
        framework::MainThread::Post([&] {
            EXPECT_FALSE(app_->Quitting());
            EXPECT_TRUE(window->Visible());
            window->keepOpen = false;
            app_->Quit(2);
        });
    };
    EXPECT_EQ(app_->Run(), 2);
    EXPECT_THAT(app_->events, ElementsAre("Open", "Close", "Close"));
    EXPECT_THAT(window->events, ElementsAre("Open", "CancelClose(quitting)", "CancelClose(quitting)", "Close"));
}

TEST_F(ApplicationTest, ThePlatformsTerminateQuitsWithoutEndingTheProcess) {
    // AppKit's terminate: normally exits the process. Here it has to become an ordinary quit, so
    // that Run returns 0 and the test can go on.
    app_->onOpen = [&] { Send<void(id)>(framework::appkit::SharedApplication(), Sel<"terminate:">(), nullptr); };
    EXPECT_EQ(app_->Run(), 0);
    EXPECT_THAT(app_->events, ElementsAre("Open", "Close"));
}

// GNUstep answers SIGTERM with terminate:, also while the program starts:
// such a quit, asked before the loop ran, ended nothing, and the program
// waited for ever.
TEST_F(ApplicationTest, AQuitAskedBeforeTheLoopRunsEndsItOnceOpen) {
    // Sent before Run, when there is no loop to end yet. The request has to be remembered: Run
    // still raises Open first and then quits.
    Send<void(id)>(framework::appkit::SharedApplication(), Sel<"terminate:">(), nullptr);
    EXPECT_EQ(app_->Run(), 0);
    EXPECT_THAT(app_->events, ElementsAre("Open", "Close"));
}

// Quitting must leave nothing behind in the application object, or the second Run would end
// without its Open and Close.
TEST_F(ApplicationTest, TheLoopCanRunAgain) {
    app_->onOpen = [&] { app_->Quit(0); };
    EXPECT_EQ(app_->Run(), 0);
    EXPECT_EQ(app_->Run(), 0);
    EXPECT_THAT(app_->events, ElementsAre("Open", "Close", "Open", "Close"));
}

// --- exceptions that nothing caught ---

class FailingCloseWindow : public RecordingWindow {
public:
    // Throws while the platform is asking whether the window may close, so the exception starts
    // inside a platform callback and not in code called directly by the loop.
    bool Event_CancelClose(bool) override { throw framework::IOException("window failed", 5); }
};

// One way for an exception to escape. The name becomes part of the test's name, so it must be
// unique and use only letters, digits and underscores. Each message contains "failed", which the
// test looks for.
struct FailureRoad {
    const char* name;
    std::function<void()> fail;
};

class UnhandledExceptionTest : public ApplicationTest, public ::testing::WithParamInterface<FailureRoad> {};

TEST_P(UnhandledExceptionTest, ReachesTheApplicationWhichKeepsRunningOnTrue) {
    app_->onOpen = [&] { GetParam().fail(); };
    // The quit is posted from the failure handler and not called there, so the loop must survive
    // the exception and take another turn before it can end. If the failure never reached the
    // application, nothing would quit.
    app_->afterFailure = [&] { framework::MainThread::Post([&] { app_->Quit(0); }); };
    EXPECT_EQ(app_->Run(), 0);
    ASSERT_EQ(app_->failures.size(), 1u);
    EXPECT_THAT(app_->failures.front(), HasSubstr("failed"));
    EXPECT_THAT(app_->events, ElementsAre("Open", "Close"));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, UnhandledExceptionTest,
    ::testing::Values(
        FailureRoad{"event", [] { throw framework::KeyNotFoundException("event failed"); }},
        FailureRoad{"platform_callback",
                    [] {
                        const auto window = New<FailingCloseWindow>();
                        window->Show();
                        Send<void(id)>(window->Handle(), Sel<"performClose:">(), nullptr);
                    }},
        FailureRoad{"work_for_the_main_thread",
                    [] { framework::MainThread::Post([] { throw framework::IOException("posted work failed"); }); }},
        FailureRoad{"thread", [] {
                        const auto thread = New<framework::Thread>();
                        thread->SetRunHandler([](framework::Thread&) { throw framework::IOException("thread failed"); });
                        thread->Run();
                    }}),
    [](const ::testing::TestParamInfo<FailureRoad>& info) { return std::string(info.param.name); });

TEST_F(ApplicationTest, TheReportNamesTheExceptionsClass) {
    app_->onOpen = [&] {
        // The quit is posted before the throw, since nothing after the throw runs. The error
        // number 28 does not appear in the expected report, which holds class name and message
        // only.
        framework::MainThread::Post([&] { app_->Quit(0); });
        throw framework::IOException("disk full", 28);
    };
    EXPECT_EQ(app_->Run(), 0);
    EXPECT_THAT(app_->failures, ElementsAre("IOException: disk full"));
}

TEST_F(ApplicationTest, WithoutTheApplicationsAnswerTheFrameworkReportsAndEndsTheLoop) {
    // Must exist before Run, as it collects the framework's message box, which the test then
    // reads.
    framework::testing::MessageBoxRecorder recorder;
    app_->keepRunning = false;
    app_->onOpen = [&] { throw framework::IOException("disk full"); };
    EXPECT_EQ(app_->Run(), 1);
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_THAT(recorder.Messages().front().Bytes(), HasSubstr("IOException"));
    EXPECT_THAT(recorder.Messages().front().Bytes(), HasSubstr("disk full"));
    EXPECT_THAT(app_->events, ElementsAre("Open"));  // no Close: the application did not quit
}

TEST_F(ApplicationTest, ControlFlowExceptionsArePassedOverSilently) {
    app_->onOpen = [&] {
        // This posted quit is what ends the loop, so the result 0 also shows that the loop
        // outlived the exception.
        framework::MainThread::Post([&] { app_->Quit(0); });
        throw framework::EndException();
    };
    EXPECT_EQ(app_->Run(), 0);
    EXPECT_TRUE(app_->failures.empty());
}

// --- the program ---

TEST_F(ApplicationTest, VersionAndExecutableComeFromTheBundle) {
    // The three numbers are the parts of the bundle's version 2.5.1, which the bundle tests expect
    // as text.
    EXPECT_EQ(app_->MajorVersion(), 2);
    EXPECT_EQ(app_->MinorVersion(), 5);
    EXPECT_EQ(app_->BugVersion(), 1);
    const auto executable = app_->ExecutableFile();
    EXPECT_THAT(executable->NativePath().Bytes(), ::testing::EndsWith("/GuiTests.app/Contents/MacOS/GuiTests"));
    EXPECT_TRUE(executable->Exists());
}

TEST_F(ApplicationTest, TheLoopBelongsToTheMainThread) {
    bool refused = false;
    // The exception has to be caught inside the thread, because one that leaves a thread's
    // function ends the process. Joining before the check makes the write to refused visible here.
    std::thread([&] {
        try {
            app_->Run();
        } catch (const framework::ThreadAccessingUIException&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
