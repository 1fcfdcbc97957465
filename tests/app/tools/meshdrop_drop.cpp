// meshdrop-drop FILE...
//
// Starts Meshdrop in this process on the current X display, waits until its
// main window is shown, drops the files on it at once through AppKit's drag
// destination, answers every message box with its default button, prints
// each box's text ("box: ", line breaks as "\n") and then the label's text
// ("label: "), quits through the application's own quit road and exits 0.
// Without a display it says which one could not be opened and exits 1.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/App.h"
#include "app/MainWindow.h"
#include "framework/gui/FileDropSimulation.h"
#include "framework/gui/MessageBox.h"
#include "support/PasteboardServer.h"
#include "framework/system/MainThread.h"

namespace {

// Set when the drop itself failed (read by the exit watchdog's thread too).
std::atomic<bool> failed{false};

std::string OneLine(const framework::String& text) {
    std::string out;
    for (const char c : text.ToUTF8()) {
        if (c == '\n') {
            out += "\\n";
        } else if (c != '\r') {
            out += c;
        } else {
            out += "\\n";
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) files.push_back(std::filesystem::absolute(argv[i]).string());
    if (files.empty()) {
        std::fprintf(stderr, "usage: meshdrop-drop FILE...\n");
        return 2;
    }

    framework::testing::SetMessageBoxHook([](const framework::String& message) {
        std::printf("box: %s\n", OneLine(message).c_str());
        std::fflush(stdout);
        return 1;  // the default button
    });

    // The drop is handed to the main thread once the event loop runs, so it
    // comes after the Open event, which shows the main window.
    bool dropped = false;
    std::function<void()> drop = [&] {
        const auto app = app::App::Instance();
        const auto window = app::MainWindow::Instance();
        if (!window->Visible()) {
            framework::MainThread::Post(drop);
            return;
        }
        dropped = true;
        try {
            framework::testing::DropFiles(*window, files);
        } catch (const framework::RuntimeException& e) {
            std::fprintf(stderr, "meshdrop-drop: the drop failed: %s\n", e.Message().c_str());
            failed = true;
        }
        // The window handles the drop once the drag has ended: after it, the
        // label shows the outcome.
        framework::MainThread::Post([app, window] {
            std::printf("label: %s\n", OneLine(window->MainLabel()->Text()).c_str());
            std::fflush(stdout);
            app->quitApplication();
            // Everything is printed: a quit that GNUstep holds up (it can
            // block in its own connection handling when a peer goes away
            // at the wrong moment) must not hold up whoever runs the tool.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(10));
                std::fprintf(stderr, "meshdrop-drop: the application did not end; leaving\n");
                std::_Exit(failed ? 1 : 0);
            }).detach();
        });
    };
    std::thread waiter;
    const int code = app::RunApplication([&] {
        // Several checks may run side by side: they share one pasteboard
        // server. (Here, once the display is open: without one the
        // application says so and ends.)
        testsupport::EnsurePasteboardServer();
        waiter = std::thread([&] {
            const auto app = app::App::Instance();
            while (!app->Running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            framework::MainThread::Post(drop);
        });
    });
    // Without a waiter the application never started (no display): its
    // code says so.
    if (!waiter.joinable()) return code;
    waiter.join();
    return dropped && !failed ? 0 : 1;
}
