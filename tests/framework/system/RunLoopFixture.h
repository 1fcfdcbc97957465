// The run-loop tests' fixture: the framework's run loop installed on the
// main thread, and every exception that reaches the unhandled path recorded.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/system/MainThread.h"
#include "framework/system/RunLoop.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"

namespace framework_test {

using namespace framework;
namespace objc = platform::objc;

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::Install();
        MainThread::Drain();
        // The handler captures this fixture, so it must not stay installed after the test.
        previous_ = objc::SetUnhandledExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const RuntimeException& r) {
                // Exceptions may arrive from other threads, such as a Thread's body, while the
                // test reads the list.
                std::lock_guard lock(mutex_);
                unhandled_.push_back(r.Message());
            } catch (...) {
                std::lock_guard lock(mutex_);
                unhandled_.push_back("?");
            }
        });
    }
    void TearDown() override {
        // The previous handler is back before the last Drain, so failures of leftover work are not
        // recorded here.
        objc::SetUnhandledExceptionHandler(previous_);
        MainThread::Drain();
    }
    std::vector<std::string> Unhandled() {
        std::lock_guard lock(mutex_);
        return unhandled_;
    }

    // Declared first and so destroyed last: objects autoreleased during the test outlive the other
    // members.
    objc::AutoreleasePool pool_;
    objc::UnhandledExceptionHandler previous_;
    std::mutex mutex_;
    std::vector<std::string> unhandled_;
};

}  // namespace framework_test
