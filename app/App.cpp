#include "app/App.h"

#include <errno.h>
#include <signal.h>

#include <cstdio>

#include "app/AppName.h"
#include "app/ExceptionReport.h"
#include "app/FileTypes.h"
#include "app/MainWindow.h"
#include "app/MenuBar.h"
#include "cocoa/windows/NSApplication.h"
#include "framework/gui/MessageBox.h"
#include "platform/objc/AutoreleasePool.h"
#include "framework/system/ShowURL.h"
#include "shell/AppServices.h"
#include "shell/MakerHost.h"
#include "shell/Windows.h"
#include "shell/CheckForUpdateModule.h"
#include "shell/PreferencesModule.h"

namespace app {

namespace {

// The application as its services see it: each call asks for the current
// application object, so a service that outlives it gets NilObjectException.
class ServicesOfApp final : public shell::AppServices {
public:
    bool IsRunning() const override { return !App::Instance().IsNil(); }
    framework::String getName() const override { return App::Instance()->getName(); }
    int MajorVersion() const override { return App::Instance()->MajorVersion(); }
    int MinorVersion() const override { return App::Instance()->MinorVersion(); }
    void displayMessage(const framework::String& message) const override { App::Instance()->displayMessage(message); }
    framework::Ref<framework::Window> MainWindow() const override { return app::MainWindow::Instance(); }
};

// SIGXFSZ is caught rather than ignored: a program started from here (the
// clipboard bridge, a web browser) gets the default back at its exec.
void FileSizeLimitReached(int) {}

// A write past the file-size limit (ulimit -f) ends the process by default,
// in the middle of a file, with its temporary file beside the older output.
// Caught, the write fails with EFBIG, which every writer reports as it
// reports a full disk: the file could not be written, the older one stays.
void TakeFileSizeLimitAsFullDisk() {
    struct sigaction action{};
    action.sa_handler = &FileSizeLimitReached;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace

framework::Ref<App> App::Instance() { return framework::Application::Current().Cast<App>(); }

void App::Event_Open() {
    shell::PreferencesModule::loadPreferences();
    shell::CheckForUpdateModule::checkForUpdate();
    MainWindow::Instance()->Show();
}

void App::Event_Close() {
    MainWindow::Instance()->Close();
    shell::PreferencesModule::savePreferences();
}

bool App::Event_HandleAppleEvent(const framework::Ref<framework::AppleEvent>&, const framework::String& eventClass,
                                 const framework::String& eventID) {
    if (eventClass == framework::String("aevt") && eventID == framework::String("quit")) {
        quitApplication();
        return true;
    }
    return false;
}

bool App::Event_UnhandledException(const framework::RuntimeException* error) {
    displayMessage(UnhandledExceptionText(error, framework::EndOfLine()));
    return true;
}

namespace {
// The maker's pages open as the host followed by the path, without a scheme.
bool OpenMakerPage(const char* path) {
    framework::ShowURL(shell::MakerHost() + path);
    return true;
}
}  // namespace

bool App::_HelpDocumentation_Action() { return OpenMakerPage("/contentsgrid.php"); }
bool App::_HelpTranslate_Action() { return OpenMakerPage("/translate.php"); }
bool App::_HelpContact_Action() { return OpenMakerPage("/contacts.php"); }
bool App::_HelpWebsite_Action() { return OpenMakerPage(""); }

bool App::_AppleQuit_Action() {
    quitApplication();
    return true;
}

bool App::_AppleAbout_Action() { return ShowAboutWindow(); }

bool App::_ApplePreferences_Action() { return ShowPreferencesSheet(); }

void App::displayMessage(const framework::String& message) {
    makeFrontmost();
    framework::Beep();
    framework::MsgBox(message);
}

void App::quitApplication() {
    isQuitting_ = true;
    Quit(0);
}

framework::String App::getName() const {
    const auto executable = ExecutableFile();
    if (executable.IsNil()) throw framework::NilObjectException();
    return ApplicationNameFromExecutable(executable->NativePath());
}

void App::makeFrontmost() { Cocoa::NSApplication::App()->Activate(true); }

int RunApplication(const std::function<void()>& prepare) {
    TakeFileSizeLimitAsFullDisk();
    try {
        // Start-up makes platform objects before the event loop has pools of its own.
        const platform::objc::AutoreleasePool pool;
        FileTypes::_Initialize();
        shell::InstallAppServices(std::make_shared<const ServicesOfApp>());
        const auto app = framework::New<App>();
        InstallMenuBar(app);
        framework::Application::SetCurrent(app);
        if (prepare) prepare();
        return app->Run();
    } catch (const framework::DisplayUnavailableException& e) {
        // Nothing can be shown, not even a message box: say it where the
        // person who started the program looks.
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, e.Message().c_str());
        return 1;
    }
}

}  // namespace app
