// A small GUI program written as a user of the framework writes one: an
// application object that holds its menu bar, a window with a push button,
// and, by the first argument, a toolbar, a clipboard copy or no event loop.
// The GUI tests run it as a child and read its status and output.
//   sample-program menubar-quit     chooses its Quit item once open
//   sample-program menubar-term     sends itself SIGTERM once open
//   sample-program menubar-noloop   makes and drops its menu bar without a loop
//   sample-program toolbar-term     a window with a toolbar, SIGTERM once open
//   sample-program click            one click on the window's button, as a
//                                   user's mouse gives it, once the window
//                                   shows; prints "pressed" at its action
//   sample-program toolbar-click    the same on a custom toolbar item
//   sample-program copy TEXT        copies TEXT to the clipboard, prints
//                                   "copied" and runs until SIGTERM
// Each ends with status 0, or 1 when what it waited for never came.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "XClick.h"
#include "cocoa/menus/NSToolbar.h"
#include "cocoa/windows/NSWindow.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Application.h"
#include "framework/gui/MenuItem.h"
#include "framework/gui/PushButton.h"
#include "framework/gui/Window.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace {

using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::Send;

constexpr int kWaitSeconds = 30;
constexpr const char* kTitle = "Sample program";

void Say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

// The centre of a view in the root window's coordinates (y down).
std::pair<int, int> ScreenCentre(id view) {
    using framework::appkit::Point;
    using framework::appkit::Rect;
    const id window = Send<id>(view, "window");
    const Rect bounds = Send<Rect>(view, "bounds");
    const Point centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    const Point inWindow = Send<Point(Point, id)>(view, "convertPoint:toView:", centre, nullptr);
    const Rect frame = Send<Rect>(window, "frame");
    const double height = framework::appkit::MainScreenHeight();
    return {static_cast<int>(frame.origin.x + inWindow.x), static_cast<int>(height - (frame.origin.y + inWindow.y))};
}

// The first view below `view` whose class name holds `part`.
id FindView(id view, const std::string& part) {
    if (view == nullptr) return nullptr;
    const std::string name = platform::objc::StringToUTF8(Send<id>(Send<id>(view, "class"), "description"));
    if (name.find(part) != std::string::npos) return view;
    const id subviews = Send<id>(view, "subviews");
    const auto count = Send<platform::objc::NSUInteger>(subviews, "count");
    for (platform::objc::NSUInteger i = 0; i < count; ++i) {
        if (const id found = FindView(Send<id(platform::objc::NSUInteger)>(subviews, "objectAtIndex:", i), part)) {
            return found;
        }
    }
    return nullptr;
}

std::atomic<bool> gPressed{false};

void Pressed() {
    gPressed = true;
    Say("pressed");
    framework::Application::Current()->Quit(0);
}

class SampleWindow : public framework::Window {
public:
    SampleWindow() : Window(Layout()) {
        button_ = AddControl<framework::PushButton>("Press");
        button_->SetBounds(40, 60, 120, 32);
        button_->SetCaption("Press me");
        button_->SetActionHandler([](framework::PushButton&) { Pressed(); });
    }
    Ref<framework::PushButton> Button() const { return button_; }

private:
    static framework::WindowSettings Layout() {
        framework::WindowSettings s;
        s.Title = kTitle;
        s.Width = 320;
        s.Height = 160;
        s.Visible = false;
        return s;
    }
    Ref<framework::PushButton> button_;
};

// A toolbar item as a program makes one: its click reaches its handler.
class SampleToolbarItem : public CocoaToolbar::NSToolbarItem, public CocoaToolbar::NSToolbarItemInterface {
public:
    explicit SampleToolbarItem(const String& identifier) : NSToolbarItem(identifier) {}
    CocoaToolbar::ActionDelegate ActionHandler() override { return handler_; }
    void SetActionHandler(const CocoaToolbar::ActionDelegate& handler) override { handler_ = handler; }

private:
    CocoaToolbar::ActionDelegate handler_;
};

Ref<framework::MenuBar> MakeBar() {
    auto bar = New<framework::MenuBar>();
    auto file = New<framework::MenuItem>("File");
    auto open = New<framework::MenuItem>("Open");
    open->SetName("FileOpen");
    file->Append(open);
    auto quit = New<framework::QuitMenuItem>("Quit");
    quit->SetName("FileQuit");
    file->Append(quit);
    bar->Append(file);
    auto edit = New<framework::MenuItem>("Edit");
    auto copy = New<framework::MenuItem>("Copy");
    copy->SetName("EditCopy");
    edit->Append(copy);
    bar->Append(edit);
    return bar;
}

class SampleApp : public framework::Application {
public:
    SampleApp(std::string mode, std::string text) : mode_(std::move(mode)), text_(std::move(text)) {}
    ~SampleApp() override {
        if (clicker_.joinable()) clicker_.join();
    }

    void Event_Open() override {
        bar_ = MakeBar();
        bar_->Install();
        window_ = New<SampleWindow>();
        if (mode_ == "toolbar-term" || mode_ == "toolbar-click") AddToolbar();
        window_->Show();
        if (mode_ == "menubar-quit") {
            bar_->FindItem("FileQuit")->Choose();
        } else if (mode_ == "menubar-term" || mode_ == "toolbar-term") {
            ::kill(::getpid(), SIGTERM);
        } else if (mode_ == "click") {
            ClickOnce(window_->Button()->Handle());
        } else if (mode_ == "toolbar-click") {
            ClickOnce(FindView(Send<id>(Send<id>(window_->Handle(), "contentView"), "superview"), "ToolbarButton"));
        } else if (mode_ == "copy") {
            const id board = Send<id>(platform::objc::CachedClass<"NSPasteboard">(), "generalPasteboard");
            const auto text = framework::appkit::ToNSString(std::string_view(text_));
            const auto type = framework::appkit::ToNSString(std::string_view("NSStringPboardType"));
            Send<platform::objc::NSInteger(id, id)>(board, "declareTypes:owner:",
                                                    framework::appkit::ArrayOf({type.Get()}), nullptr);
            Send<BOOL(id, id)>(board, "setString:forType:", text.Get(), type.Get());
            Say("copied");
        }
    }

private:
    void AddToolbar() {
        toolbar_ = New<CocoaToolbar::NSToolbar>("SampleToolbar", [](const String&, const Ref<Cocoa::NSMenuItem>&) {
            Pressed();
        });
        auto item = New<SampleToolbarItem>("SampleItem");
        item->SetItemLabel("Press");
        toolbar_->AddItem(item);
        toolbar_->SetDefaultItems({"SampleItem"});
        toolbar_->SetAllowedItems({"SampleItem"});
        New<Cocoa::NSWindow>(window_->Handle(), false)->SetWindowToolbar(toolbar_);
    }

    // One click, from a thread of its own as from another program; the
    // program ends with status 1 when it never pressed.
    void ClickOnce(id view) {
        if (view == nullptr) {
            Say("nothing to click");
            Quit(1);
            return;
        }
        const auto [x, y] = ScreenCentre(view);
        clicker_ = std::thread([x, y] {
            const bool clicked = sampleprogram::ClickOnceOnWindow(x, y, kTitle, kWaitSeconds);
            for (int i = 0; clicked && !gPressed && i < kWaitSeconds * 10; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!gPressed) {
                Say(clicked ? "the click did not press" : "the window never showed");
                framework::Application::Current()->Quit(1);
            }
        });
    }

    std::string mode_;
    std::string text_;
    Ref<framework::MenuBar> bar_;
    Ref<SampleWindow> window_;
    Ref<CocoaToolbar::NSToolbar> toolbar_;
    std::thread clicker_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "menubar-noloop") {
        auto bar = MakeBar();
        bar->Install();
        return 0;
    }
    auto app = New<SampleApp>(mode, argc > 2 ? argv[2] : "");
    return app->Run();
}
