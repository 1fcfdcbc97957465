// Runs the application in this process for one test: it starts, the test
// acts once the main window is shown, and looks at what the quit left.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/App.h"
#include "app/MainWindow.h"
#include "framework/system/MainThread.h"
#include "framework/gui/MessageBox.h"
#include "framework/system/Timer.h"
#include "support/PasteboardServer.h"
#include "shell/CommonPreferencesModule.h"
#include "shell/PreferencesModule.h"

namespace fs = std::filesystem;

namespace apptest {

inline std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class AppRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsurePasteboardServer(); }

    void SetUp() override {
        config_ = fs::temp_directory_path() / ("app-run-" + std::to_string(::getpid()));
        fs::remove_all(config_);
        fs::create_directories(config_);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        // As at the start of a process.
        shell::CommonPreferencesModule::dictionary_ = nullptr;
        shell::PreferencesModule::resetPreferences_ = false;
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(config_);
    }

    // Runs the application; `act` runs on the main thread once the main
    // window is shown. Answers the exit code.
    int RunWith(std::function<void(app::App&)> act) {
        std::function<void()> step = [&] {
            const auto window = app::MainWindow::Instance();
            if (!window->Visible()) {
                framework::MainThread::Post(step);
                return;
            }
            act(*app::App::Instance());
        };
        std::thread waiter;
        const int code = app::RunApplication([&] {
            waiter = std::thread([&] {
                while (!app::App::Instance()->Running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                framework::MainThread::Post(step);
            });
        });
        waiter.join();
        return code;
    }

    // The application's name: that of the test bundle.
    static constexpr const char* kName = "MeshdropTests";
    fs::path PreferenceFile() const { return config_ / kName; }
    void WritePreferences(const std::string& text) const { std::ofstream(PreferenceFile(), std::ios::binary) << text; }

    // On the main thread: runs `then` once `done` answers True, or after the
    // time given (then `done` stays False for the test to see).
    void WaitThen(std::function<bool()> done, std::function<void()> then, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        poll_ = framework::New<framework::Timer>();
        poll_->SetPeriod(20);
        poll_->SetActionHandler([done, then, end](framework::Timer& timer) {
            if (done() || std::chrono::steady_clock::now() > end) {
                timer.SetMode(framework::Timer::ModeOff);
                then();
            }
        });
        poll_->SetMode(framework::Timer::ModeMultiple);
    }

    framework::Ref<framework::Timer> poll_;

    fs::path config_;
    framework::testing::MessageBoxRecorder boxes_;
};

}  // namespace apptest

