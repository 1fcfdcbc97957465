/*
 * Opens the about window by itself and the preferences window as a sheet within the main window,
 * which comes from the installed services, so these must be installed first.
 */
#include "shell/Windows.h"

#include "shell/AppServices.h"
#include "framework/gui/WindowServices.h"
#include "shell/AboutWindow.h"
#include "shell/PreferencesWindow.h"

namespace app {

bool ShowAboutWindow() {
    shell::AboutWindow::Instance()->Show();
    return true;
}

bool ShowPreferencesSheet() {
    const auto sheet = shell::PreferencesWindow::Instance();
    const auto main = shell::Services()->MainWindow();
    framework::ShowModalWithin(*sheet, *main);
    return true;
}

}  // namespace app
