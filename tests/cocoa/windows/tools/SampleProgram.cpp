// A small GUI program written as a user of the framework writes one: an
// application object that holds its menu bar (File, Edit, and Help with
// About and Quit, which go to the application menu), a window with a push
// button, an about window of its own with a Close button, and, by the
// first argument, a toolbar or no event loop; or a plain program. The GUI
// tests run it as a child and read its status and output.
//   sample-program menus [reader]   waits for the user; About shows the
//                                   about window and prints "about <display>
//                                   <x> <y>", its Close button's centre on
//                                   the screen, each time it is chosen;
//                                   Preferences shows a sheet of the main
//                                   window whose OK button (Return) closes
//                                   it; Quit has the shortcut Cmd+Q.
//                                   "reader": a thread waits for a line on
//                                   the standard input, as a console command
//                                   reader does
//   sample-program menus-from-locals the same, with its menu bar built and
//                                   installed from local variables of Open
//                                   that the program does not keep
//   sample-program box              shows a message box of a few lines once
//                                   its window shows; prints "box answered"
//                                   when it was answered
//   sample-program print            shows the print panel for its window once
//                                   it shows; prints "print panel ended"
//   sample-program fullscreen       puts its button in full screen (the
//                                   platform's view full-screen mode) once its
//                                   window shows
//   sample-program window-only      no menu bar: closing its one window
//                                   quits, as a program without a menu bar
//                                   must, or nothing could end it
//   sample-program menubar-quit     chooses its Quit item once open
//   sample-program menubar-term     sends itself SIGTERM once open
//   sample-program menubar-noloop   makes and drops its menu bar without a loop
//   sample-program toolbar-term     a window with a toolbar, SIGTERM once open
//   sample-program term-stalled FIFO sends itself SIGTERM once open, then
//                                   writes on the main thread to the FIFO,
//                                   whose reader (the program itself) never
//                                   reads: the write waits for good once the
//                                   pipe is full; prints "writing" first
//   sample-program toolbar-click    a window with a toolbar of one custom item:
//                                   prints "ready <display> <x> <y>", the
//                                   item's centre on the screen, once its
//                                   window shows; "toolbar <identifier>" and
//                                   quits when the item is clicked
//   sample-program click            prints "ready <display> <x> <y>", the
//                                   button's centre on the screen, once its
//                                   window shows; "pressed" and quits when
//                                   the button is pressed
//   sample-program plain            no GUI: describes a few platform objects
//   sample-program lockfocus        locks the focus on a new image and prints
//                                   the class and message of what it raised
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/menus/NSToolbar.h"
#include "cocoa/windows/NSScreen.h"
#include "cocoa/windows/NSView.h"
#include "cocoa/windows/NSWindow.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Application.h"
#include "framework/gui/Label.h"
#include "framework/gui/MenuItem.h"
#include "framework/gui/MessageBox.h"
#include "framework/gui/PushButton.h"
#include "framework/gui/Window.h"
#include "framework/gui/WindowServices.h"
#include "framework/system/MainThread.h"
#include "framework/system/TextStreams.h"
#include "platform/objc/Send.h"

namespace {

using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::Send;

constexpr const char* kTitle = "Sample program";

void Say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

// The button's centre on the screen (y down), as "<what> <display> <x> <y>".
void SayWhere(const char* what, const framework::Window& window, const framework::Control& button) {
    std::printf("%s %s %d %d\n", what, std::getenv("DISPLAY"), window.Left() + button.Left() + button.Width() / 2,
                window.Top() + button.Top() + button.Height() / 2);
    std::fflush(stdout);
}

class SampleWindow : public framework::Window {
public:
    explicit SampleWindow(bool quitsWhenClosed = false) : Window(Layout()), quitsWhenClosed_(quitsWhenClosed) {
        button_ = AddControl<framework::PushButton>("Press");
        button_->SetBounds(40, 60, 120, 32);
        button_->SetCaption("Press me");
        button_->SetActionHandler([](framework::PushButton&) {
            Say("pressed");
            framework::Application::Current()->Quit();
        });
    }

    // Where a click presses the button.
    void SayWhere() { ::SayWhere("ready", *this, *button_); }
    id ButtonView() const { return button_->Handle(); }

    // The framework does not end the program when its last window closes
    // (a program with a menu bar goes on without windows): a program
    // without one quits itself.
    void Event_Close() override {
        if (quitsWhenClosed_) framework::Application::Current()->Quit();
    }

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
    bool quitsWhenClosed_;
};

// A window of a fixed size, shown when the program says so: no minimise
// or maximise button.
framework::WindowSettings FixedLayout(const char* title, int width, int height) {
    framework::WindowSettings s;
    s.Title = title;
    s.Width = width;
    s.Height = height;
    s.MinimizeButton = s.MaximizeButton = false;
    s.Resizeable = false;
    s.Visible = false;
    return s;
}

// The program's about window: a line of text and a Close button.
class AboutBox : public framework::Window {
public:
    AboutBox() : Window(Layout()) {
        auto text = AddControl<framework::Label>("Text");
        text->SetBounds(20, 20, 220, 20);
        text->SetText("Sample program, a user's first");
        close_ = AddControl<framework::PushButton>("Close");
        close_->SetBounds(80, 60, 100, 32);
        close_->SetCaption("Close");
        close_->SetActionHandler([this](framework::PushButton&) { Close(); });
    }

    void SayWhere() { ::SayWhere("about", *this, *close_); }

private:
    static framework::WindowSettings Layout() {
        auto s = FixedLayout("About Sample program", 260, 110);
        s.Placement = framework::WindowSettings::MainScreen;
        return s;
    }
    Ref<framework::PushButton> close_;
};

// The program's preferences: a sheet with an OK button, the default one.
class PreferencesSheet : public framework::Window {
public:
    PreferencesSheet() : Window(Layout()) {
        auto ok = AddControl<framework::PushButton>("OK");
        ok->SetBounds(200, 60, 60, 28);
        ok->SetCaption("OK");
        ok->SetDefault(true);
        ok->SetActionHandler([this](framework::PushButton&) { Close(); });
    }

private:
    static framework::WindowSettings Layout() {
        auto s = FixedLayout("", 280, 100);
        s.CloseButton = false;
        return s;
    }
};

// A toolbar item as a program makes one.
class SampleToolbarItem : public CocoaToolbar::NSToolbarItem, public CocoaToolbar::NSToolbarItemInterface {
public:
    explicit SampleToolbarItem(const String& identifier) : NSToolbarItem(identifier) {}
    CocoaToolbar::ActionDelegate ActionHandler() override { return handler_; }
    void SetActionHandler(const CocoaToolbar::ActionDelegate& handler) override { handler_ = handler; }

private:
    CocoaToolbar::ActionDelegate handler_;
};

// About shows the program's about window (the open one, or a new one) and
// says where its Close button is, each time it is chosen.
bool ShowAbout() {
    Ref<AboutBox> about;
    for (const Ref<framework::Window>& open : framework::Window::OpenWindows()) {
        if (open.IsA<AboutBox>()) about = open.As<AboutBox>();
    }
    if (about == nullptr) about = New<AboutBox>();
    about->Show();
    about->SayWhere();
    return true;
}

// Preferences shows the sheet on the main window.
bool ShowPreferences() {
    for (const Ref<framework::Window>& open : framework::Window::OpenWindows()) {
        if (open.IsA<SampleWindow>()) {
            const auto sheet = New<PreferencesSheet>();
            framework::ShowModalWithin(*sheet, *open);
            return true;
        }
    }
    return false;
}

Ref<framework::MenuBar> MakeBar() {
    auto bar = New<framework::MenuBar>();
    auto file = New<framework::MenuItem>("File");
    auto open = New<framework::MenuItem>("Open");
    open->SetName("FileOpen");
    file->Append(open);
    bar->Append(file);
    auto edit = New<framework::MenuItem>("Edit");
    auto copy = New<framework::MenuItem>("Copy");
    copy->SetName("EditCopy");
    edit->Append(copy);
    bar->Append(edit);
    // All three go to the application menu, which leaves Help empty: the
    // bar shows no Help menu.
    auto help = New<framework::MenuItem>("Help");
    auto about = New<framework::AppleMenuItem>("About Sample program");
    about->SetName("HelpAbout");
    about->SetActionHandler([](framework::MenuItem&) { return ShowAbout(); });
    help->Append(about);
    auto preferences = New<framework::PrefsMenuItem>("Preferences...");
    preferences->SetName("HelpPreferences");
    preferences->SetActionHandler([](framework::MenuItem&) { return ShowPreferences(); });
    help->Append(preferences);
    auto quit = New<framework::QuitMenuItem>("Quit");
    quit->SetName("HelpQuit");
    quit->SetKeyboardShortcut("Cmd+Q");
    help->Append(quit);
    bar->Append(help);
    return bar;
}

class SampleApp : public framework::Application {
public:
    SampleApp(std::string mode, bool reader) : mode_(std::move(mode)), reader_(reader) {}

    void Event_Open() override {
        if (mode_ == "window-only") {
            window_ = New<SampleWindow>(true);
            window_->Show();
            return;
        }
        if (mode_ == "menus-from-locals") {
            // As a first program writes it: the bar is the application's
            // once installed.
            auto bar = MakeBar();
            bar->Install();
        } else {
            bar_ = MakeBar();
            bar_->Install();
        }
        if (reader_) std::thread([] { std::fgetc(stdin); }).detach();
        window_ = New<SampleWindow>();
        if (mode_ == "toolbar-term" || mode_ == "toolbar-click") AddToolbar();
        window_->Show();
        if (mode_ == "menubar-quit") {
            bar_->FindItem("HelpQuit")->Choose();
        } else if (mode_ == "menubar-term" || mode_ == "toolbar-term") {
            ::kill(::getpid(), SIGTERM);
        } else if (mode_ == "term-stalled") {
            WriteToStalledReader();
        } else if (mode_ == "click") {
            window_->SayWhere();
        } else if (mode_ == "toolbar-click") {
            SayWhereTheItemIs();
        } else if (mode_ == "box" || mode_ == "print" || mode_ == "fullscreen") {
            // After the Open event, as a program's own work would come.
            framework::MainThread::Post([this] { ShowWhatTheModeAsks(); });
        }
    }

    std::string fifo;

private:
    // As a main thread waiting on a file system that stopped answering.
    void WriteToStalledReader() {
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader < 0) std::_Exit(3);
        ::kill(::getpid(), SIGTERM);
        const auto out = framework::TextOutputStream::Create(New<framework::FolderItem>(fifo));
        if (out.IsNil()) std::_Exit(4);
        Say("writing");
        out->Write(String(std::string(1 << 20, 'w')));
        out->Close();
        Say("written");
    }

    void ShowWhatTheModeAsks() {
        if (mode_ == "box") {
            framework::MsgBox(
                "The sample program shows a message long enough to take several lines in its box, which must show "
                "all of it, to its last word.");
            Say("box answered");
        } else if (mode_ == "print") {
            New<Cocoa::NSWindow>(window_->Handle(), false)->Print();
            Say("print panel ended");
        } else {
            New<Cocoa::NSView>(window_->ButtonView(), false)
                ->EnterFullScreenModeWithOptions(Cocoa::NSScreen::MainScreen(), nullptr);
        }
    }

    void AddToolbar() {
        toolbar_ = New<CocoaToolbar::NSToolbar>(
            "SampleToolbar", [](const String& identifier, const Ref<Cocoa::NSMenuItem>&) {
                std::printf("toolbar %s\n", identifier.ToUTF8().c_str());
                std::fflush(stdout);
                framework::Application::Current()->Quit();
            });
        item_ = New<SampleToolbarItem>("SampleItem");
        item_->SetItemLabel("Press");
        toolbar_->AddItem(item_);
        toolbar_->SetDefaultItems({"SampleItem"});
        toolbar_->SetAllowedItems({"SampleItem"});
        New<Cocoa::NSWindow>(window_->Handle(), false)->SetWindowToolbar(toolbar_);
    }

    // Where a click lands on the item: the centre of the view GNUstep draws
    // it with, on the screen (y down).
    void SayWhereTheItemIs() {
        using Cocoa::NSPoint;
        using Cocoa::NSRect;
        const id view = Send<id>(item_->id(), "_backView");
        const NSRect bounds = Send<NSRect>(view, "bounds");
        const NSPoint centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
        const NSPoint inWindow = Send<NSPoint(NSPoint, id)>(view, "convertPoint:toView:", centre, nullptr);
        const NSRect frame = Send<NSRect>(window_->Handle(), "frame");
        const NSRect screen = Send<NSRect>(Send<id>(platform::objc::CachedClass<"NSScreen">(), "mainScreen"), "frame");
        std::printf("ready %s %d %d\n", std::getenv("DISPLAY"), static_cast<int>(frame.origin.x + inWindow.x),
                    static_cast<int>(screen.size.height - (frame.origin.y + inWindow.y)));
        std::fflush(stdout);
    }

    std::string mode_;
    bool reader_;
    Ref<framework::MenuBar> bar_;
    Ref<SampleWindow> window_;
    Ref<CocoaToolbar::NSToolbar> toolbar_;
    Ref<SampleToolbarItem> item_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "menubar-noloop") {
        auto bar = MakeBar();
        bar->Install();
        return 0;
    }
    if (mode == "plain") {
        for (const char* text : {"one", "two", "three"}) {
            // Made and owned here, so that nothing of the program's own is
            // autoreleased: what the library does is all that shows.
            const id string = Send<id(const char*)>(Send<id>(platform::objc::CachedClass<"NSString">(), "alloc"),
                                                    "initWithUTF8String:", text);
            std::puts(New<Cocoa::NSObject>(string, true)->Description().ToUTF8().c_str());
        }
        return 0;
    }
    if (mode == "lockfocus") {
        try {
            New<Cocoa::NSImage>(Cocoa::NSSize{16, 16})->LockFocus();
            Say("no exception");
        } catch (const framework::DisplayUnavailableException& e) {
            std::printf("DisplayUnavailableException: %s\n", e.what());
        } catch (const std::exception& e) {
            std::printf("other: %s\n", e.what());
        }
        return 0;
    }
    auto app = New<SampleApp>(mode, argc > 2 && std::string(argv[2]) == "reader");
    if (mode == "term-stalled" && argc > 2) app->fifo = argv[2];
    return app->Run();
}
