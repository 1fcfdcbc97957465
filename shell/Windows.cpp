#include "shell/Windows.h"

#include "app/MainWindow.h"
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
    const auto main = MainWindow::Instance();
    framework::ShowModalWithin(*sheet, *main);
    return true;
}

}  // namespace app
