// The application's menu bar (Edit and Help menus) and the binding of its
// items to the application's handlers.
#pragma once

#include "framework/gui/MenuItem.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace app {

class App;

class Menu : public framework::MenuBar {
public:
    // The one menu bar, made and built on the first call.
    static framework::Ref<Menu> Instance();

    // Builds the Edit menu, then the Help menu.
    void Constructor();
    void Untitled0();  // the Edit menu
    void Untitled1();  // the Help menu
};

// The menus' texts in the user's language ("": the current one).
namespace CommonMenuModule {
framework::String EditText(const framework::String& language = "");
framework::String EditCutText(const framework::String& language = "");
framework::String EditCopyText(const framework::String& language = "");
framework::String EditPasteText(const framework::String& language = "");
framework::String EditClearText(const framework::String& language = "");
framework::String EditSelectAllText(const framework::String& language = "");
framework::String HelpText(const framework::String& language = "");
framework::String HelpWebsiteText(const framework::String& language = "");
framework::String HelpContactText(const framework::String& language = "");
framework::String HelpDocumentationText(const framework::String& language = "");
framework::String HelpTranslateText(const framework::String& language = "");
framework::String AppleAboutText(const framework::String& language = "");
framework::String ApplePreferencesText(const framework::String& language = "");
framework::String AppleQuitText(const framework::String& language = "");
}  // namespace CommonMenuModule

// Installs the menu bar and binds the seven handler names to the application.
void InstallMenuBar(const framework::Ref<App>& app);
void _ApplicationAddMenuHandlers(const framework::Ref<App>& app);

}  // namespace app
