/*
 * Pumps the event loop for GUI tests and turns exceptions from callback edges into test failures.
 * SetUp installs a handler that stores them in a list under a mutex; a test may take them out, and
 * TearDown reports what is left.
 */
#include "GuiTestSupport.h"

#include <memory>
#include <mutex>

#include "framework/gui/EventLoop.h"
#include "platform/objc/CallbackGuard.h"

namespace guitest {

namespace {

std::mutex gMutex;
std::vector<std::exception_ptr> gFailures;

}  // namespace

bool PumpUntil(const std::function<bool()>& done, double seconds) {
    return framework::eventloop::RunUntil(done, seconds);
}

void Pump(double seconds) { framework::eventloop::RunUntil(nullptr, seconds); }

void GuiTest::SetUp() {
    framework::eventloop::Install();
    platform::objc::SetUnhandledExceptionHandler([](std::exception_ptr e) {
        std::lock_guard lock(gMutex);
        gFailures.push_back(std::move(e));
    });
}

void GuiTest::TearDown() {
    for (const auto& window : framework::Window::OpenWindows()) window->Close();
    // Runs while the handler is still installed, so exceptions that closing the windows causes are
    // collected too.
    Pump(0.05);
    platform::objc::SetUnhandledExceptionHandler(nullptr);
    std::lock_guard lock(gMutex);
    for (const auto& failure : gFailures) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception at a callback edge: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "exception of an unknown kind at a callback edge";
        }
    }
    gFailures.clear();
}

std::vector<std::exception_ptr> GuiTest::TakeFailures() {
    std::lock_guard lock(gMutex);
    // Leaves the list empty, so TearDown does not report what the test took.
    return std::exchange(gFailures, {});
}

std::string GuiTest::TakeOnlyFailureMessage() {
    const auto failures = TakeFailures();
    // Several failures are all taken, but answered only as a count, such as "(2 failures)".
    if (failures.size() != 1) return failures.empty() ? "" : "(" + std::to_string(failures.size()) + " failures)";
    try {
        std::rethrow_exception(failures.front());
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "(unknown)";
    }
}

}  // namespace guitest
