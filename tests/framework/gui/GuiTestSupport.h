// What the GUI tests share: event pumping, a fixture that catches what
// reaches the callback edge, and access to the platform objects.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Window.h"
#include "platform/objc/AutoreleasePool.h"

namespace guitest {

// Handles events until `done` answers True or the time runs out.
bool PumpUntil(const std::function<bool()>& done, double seconds = 5.0);
void Pump(double seconds);

// Each test gets an autorelease pool and a handler that keeps every
// exception reaching a callback edge; a test that does not take them fails.
// Windows left open are closed afterwards.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<std::exception_ptr> TakeFailures();
    // The message of the one failure taken, "" when there was none.
    std::string TakeOnlyFailureMessage();

    platform::objc::AutoreleasePool pool_;
};

// The window's content view as AppKit sees it.
inline id ContentView(const framework::Window& window) { return window.ContentView(); }

}  // namespace guitest
