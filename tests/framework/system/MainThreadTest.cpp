/*
 * Exercises the main thread's work queue: Post adds work from whichever thread calls it, Drain and
 * WaitAndDrain run it and return how many items ran, and Invoke waits until its work is done. The
 * test bodies are themselves on the main thread, so while another thread is to complete an Invoke,
 * the test has to keep draining. Queue and waker outlive a single test, which is why the fixture
 * resets both before and after.
 */
#include "framework/system/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/system/Thread.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;
using namespace std::chrono_literals;

namespace {

// Every test leaves the queue empty and without a waker.
class MainThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainThread::SetWaker(nullptr);
        MainThread::Drain();
    }
    // The waker goes first: it may refer to locals of the finished test, and work run by Drain
    // could post again and call it.
    void TearDown() override {
        MainThread::SetWaker(nullptr);
        MainThread::Drain();
    }
};

}  // namespace

TEST_F(MainThreadTest, PostedWorkRunsOnTheMainThreadInOrder) {
    std::vector<int> order;
    std::vector<bool> onMain;
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i) {
            // The index is captured by value because the loop changes it. The vectors need no
            // lock, as the items touch them only when the main thread drains.
            MainThread::Post([&, i] {
                order.push_back(i);
                onMain.push_back(MainThread::IsCurrent());
            });
        }
    });
    poster.join();
    // After the join all five items are queued, so the count is exact.
    EXPECT_EQ(MainThread::Pending(), 5u);
    EXPECT_EQ(MainThread::WaitAndDrain(1000), 5u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(onMain, std::vector<bool>(5, true));
    EXPECT_EQ(MainThread::Drain(), 0u);
}

TEST_F(MainThreadTest, InvokeWaitsForTheWorkAndCarriesItsException) {
    std::atomic<bool> done{false};
    int value = 0;
    bool failedAsExpected = false;
    std::thread caller([&] {
        MainThread::Invoke([&] { value = 42; });
        try {
            MainThread::Invoke([] { throw IOException("from the main thread", 7); });
        } catch (const IOException& e) {
            // Type and error number must both survive the way from the main thread to the caller.
            failedAsExpected = e.ErrorNumber() == 7;
        }
        done = true;
    });
    while (!done) MainThread::WaitAndDrain(20);
    caller.join();
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(failedAsExpected);

    // On the main thread the work runs at once.
    bool ran = false;
    // Queued and waited for like a call from another thread, this would wait for itself forever.
    MainThread::Invoke([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(MainThreadTest, AKilledThreadStopsWaitingInInvoke) {
    auto thread = New<Thread>();
    std::atomic<bool> returned{false};
    thread->SetRunHandler([&](Thread&) {
        // Nothing drains the queue while this waits, so only Kill can end it.
        MainThread::Invoke([] {});
        returned = true;
    });
    thread->Run();
    std::this_thread::sleep_for(100ms);
    thread->Kill();
    EXPECT_TRUE(thread->WaitUntilDone(5000));
    EXPECT_FALSE(returned);
}

TEST_F(MainThreadTest, OnlyTheMainThreadDrains) {
    bool refused = false;
    std::thread other([&] {
        try {
            // The exception is caught inside the thread, since one leaving a std::thread's
            // function ends the process.
            MainThread::Drain();
        } catch (const UnsupportedOperationException&) {
            refused = true;
        }
    });
    other.join();
    EXPECT_TRUE(refused);
}

TEST_F(MainThreadTest, TheWakerIsCalledOncePerOutstandingWake) {
    std::atomic<int> wakes{0};
    MainThread::Post([] {});
    MainThread::SetWaker([&] { ++wakes; });
    EXPECT_EQ(wakes, 1);  // work was already waiting
    MainThread::Post([] {});
    MainThread::Post([] {});
    // Two more posts add no call, as the first wake is still outstanding. Drain settles it, so the
    // next post raises the count from 1 to 2.
    EXPECT_EQ(wakes, 1);
    MainThread::Drain();
    MainThread::Post([] {});
    EXPECT_EQ(wakes, 2);
}

TEST_F(MainThreadTest, NestedLoopsDrainWhatTheOuterDrainLeft) {
    // Work that runs a nested loop (as a modal message box does) must not hold
    // up the work behind it: the nested loop runs it.
    std::vector<std::string> order;
    int wakes = 0;
    MainThread::SetWaker([&] { ++wakes; });
    MainThread::Post([&] {
        order.push_back("modal opens");
        MainThread::Drain();
        order.push_back("modal closes");
    });
    MainThread::Post([&] { order.push_back("notice"); });
    MainThread::Drain();
    EXPECT_EQ(order, (std::vector<std::string>{"modal opens", "notice", "modal closes"}));
    EXPECT_GE(wakes, 1);
}

TEST_F(MainThreadTest, AFailingItemDoesNotStopTheQueue) {
    bool second = false;
    MainThread::Post([] { throw RuntimeException("posted work failed"); });
    MainThread::Post([&] { second = true; });
    testing::internal::CaptureStderr();
    // The failing item counts as run, and its message goes to stderr.
    EXPECT_EQ(MainThread::Drain(), 2u);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(second);
    EXPECT_NE(report.find("posted work failed"), std::string::npos) << report;
}

TEST_F(MainThreadTest, WaitsBeyondTheClockAreNoLimit) {
    // INT64_MAX overflows with any scaling; INT64_MAX / 1000 survives a factor of 1000 but not one
    // of a million.
    for (const int64_t limit : {INT64_MAX, INT64_MAX / 1000}) {
        std::thread poster([] {
            std::this_thread::sleep_for(200ms);
            MainThread::Post([] {});
        });
        EXPECT_EQ(MainThread::WaitAndDrain(limit), 1u) << limit;
        poster.join();
    }
}

}  // namespace HOSTBIND_TEST_UNIT
