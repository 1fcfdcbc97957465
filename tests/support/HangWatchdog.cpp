// Linked into every test program: a test that runs past a time limit
// (HOSTBIND_TEST_HANG_SECONDS, 360 by default; 0 turns the watch off) gets
// every thread's stack written to standard error, by gdb where it is
// installed, and the process ends with a failure. Without it a hung test
// shows only CTest's timeout of its whole suite, much later, and nothing of
// where it waited.
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <gtest/gtest.h>

#include "support/RunProgram.h"

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::seconds Limit() {
    const char* text = std::getenv("HOSTBIND_TEST_HANG_SECONDS");
    if (text == nullptr || *text == '\0') return std::chrono::seconds(360);
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    return std::chrono::seconds(*end == '\0' && seconds > 0 ? seconds : 0);
}

// Every thread's stack, from gdb attached to this process; answers whether
// gdb ran.
bool WriteStacks() {
    if (::access("/usr/bin/gdb", X_OK) != 0) return false;
    // Where Yama allows tracing only by ancestors.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    try {
        // gdb on a large sanitized program takes a while; never wait forever.
        const testsupport::ProgramResult result =
            testsupport::RunProgram({"/usr/bin/gdb", "-nx", "-batch", "-p", std::to_string(::getpid()), "-ex",
                                     "thread apply all bt 40"},
                                    std::chrono::seconds(120));
        std::fwrite(result.out.data(), 1, result.out.size(), stderr);
        std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The running test, watched from a thread of its own. The thread holds the
// state too: a test program may end by exit() in the middle of a test
// (death tests' children), and its statics go then.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::string test;  // "" between tests
    Clock::time_point started;
    unsigned long generation = 0;
    bool ending = false;  // the program's tests are over
};

void WatchLoop(const std::shared_ptr<Watch>& watch, std::chrono::seconds limit) {
    std::unique_lock lock(watch->mutex);
    for (;;) {
        if (watch->ending) return;
        if (watch->test.empty()) {
            watch->changed.wait(lock);
            continue;
        }
        const unsigned long generation = watch->generation;
        const auto deadline = watch->started + limit;
        if (watch->changed.wait_until(lock, deadline,
                                      [&] { return watch->generation != generation || watch->ending; })) {
            continue;
        }
        std::fprintf(stderr, "\nhang watchdog: %s has run %lld s; the stacks of this process:\n", watch->test.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        lock.unlock();
        if (!WriteStacks()) std::fprintf(stderr, "hang watchdog: no stacks (gdb is not installed)\n");
        std::fprintf(stderr, "hang watchdog: ending the test program\n");
        std::fflush(stderr);
        std::_Exit(124);
    }
}

class HangWatchdog : public ::testing::EmptyTestEventListener {
public:
    explicit HangWatchdog(std::chrono::seconds limit) : limit_(limit) {}
    // Reached with the thread still running only when the program ends in
    // the middle of its tests (exit() in a death test's child): it goes with
    // the process then.
    ~HangWatchdog() override {
        if (thread_.joinable()) thread_.detach();
    }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

    void OnTestStart(const ::testing::TestInfo& info) override {
        if (!thread_.joinable()) thread_ = std::thread([watch = watch_, limit = limit_] { WatchLoop(watch, limit); });
        Set(std::string(info.test_suite_name()) + "." + info.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { Set(""); }
    // The tests are over: the watch ends before main returns, so that the
    // program ends with its main thread alone (the leak check at exit stops
    // every thread there is, and a thread that runs into its end meanwhile
    // can crash it).
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(watch_->mutex);
            watch_->ending = true;
        }
        watch_->changed.notify_all();
        thread_.join();
    }

private:
    void Set(std::string test) {
        {
            const std::lock_guard lock(watch_->mutex);
            watch_->test = std::move(test);
            watch_->started = Clock::now();
            ++watch_->generation;
        }
        watch_->changed.notify_all();
    }

    const std::chrono::seconds limit_;
    const std::shared_ptr<Watch> watch_ = std::make_shared<Watch>();
    std::thread thread_;
};

const bool gInstalled = [] {
    const std::chrono::seconds limit = Limit();
    if (limit.count() == 0) return false;
    // GoogleTest owns the listeners it is given.
    ::testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<HangWatchdog>(limit).release());
    return true;
}();

}  // namespace
