#include "app/MenuBar.h"

#include <new>

#include "app/App.h"
#include "framework/core/Immortal.h"
#include "framework/gui/Bundle.h"

namespace app {

using framework::Ref;
using framework::String;

namespace CommonMenuModule {
#define MENU_TEXT(Name, English) \
    String Name(const String& language) { \
        return framework::LocalizedString("CommonMenuModule." #Name, English, language); \
    }
MENU_TEXT(EditText, "Edit")
MENU_TEXT(EditCutText, "Cut")
MENU_TEXT(EditCopyText, "Copy")
MENU_TEXT(EditPasteText, "Paste")
MENU_TEXT(EditClearText, "Clear")
MENU_TEXT(EditSelectAllText, "Select all")
MENU_TEXT(HelpText, "Help")
MENU_TEXT(HelpWebsiteText, "Go to the website...")
MENU_TEXT(HelpContactText, "Contact us...")
MENU_TEXT(HelpDocumentationText, "Read the documentation...")
MENU_TEXT(HelpTranslateText, "Translate into another language...")
MENU_TEXT(AppleAboutText, "About...")
MENU_TEXT(ApplePreferencesText, "Preferences...")
MENU_TEXT(AppleQuitText, "Quit")
#undef MENU_TEXT
}  // namespace CommonMenuModule

namespace {

struct ItemSpec {
    const char* name;
    String text;
    const char* shortcut;  // "" for none
    bool autoEnable;
};

template <class Kind = framework::MenuItem>
Ref<framework::MenuItem> MakeItem(const ItemSpec& spec) {
    Ref<framework::MenuItem> item = framework::New<Kind>();
    item->SetName(spec.name);
    item->SetAutoEnable(spec.autoEnable);
    item->SetText(spec.text);
    item->SetVisible(true);
    if (*spec.shortcut) item->SetKeyboardShortcut(spec.shortcut);
    return item;
}

}  // namespace

void Menu::Constructor() {
    Untitled0();
    Untitled1();
}

namespace {
// The menu bar lives as long as the process: GNUstep keeps using the
// platform menus of the main menu up to its very end, and a bar destroyed
// before (or among the static destructors, after GNUstep's own clean-up)
// would release them under its feet. So the storage is never destroyed.
Ref<Menu>& StoredMenuBar() {
    static framework::Immortal<Ref<Menu>> instance;
    return instance.Get();
}
}  // namespace

Ref<Menu> Menu::Instance() {
    Ref<Menu>& instance = StoredMenuBar();
    if (instance.IsNil()) {
        instance = framework::New<Menu>();
        // Built once the bar is a counted object: its items keep a link to it.
        instance->Constructor();
    }
    return instance;
}

void Menu::Untitled0() {
    using namespace CommonMenuModule;
    Append(MakeItem({"Edit", EditText(), "", false}));
    const ItemSpec items[] = {
        {"EditCut", EditCutText(), "Cmd+X", true},   {"EditCopy", EditCopyText(), "Cmd+C", true},
        {"EditPaste", EditPasteText(), "Cmd+V", true}, {"EditClear", EditClearText(), "", true},
        {"EditSeparator", "-", "", true},             {"EditSelectAll", EditSelectAllText(), "Cmd+A", true},
    };
    for (const ItemSpec& spec : items) Child("Edit")->Append(MakeItem(spec));
}

void Menu::Untitled1() {
    using namespace CommonMenuModule;
    Append(MakeItem({"Help", HelpText(), "", false}));
    const ItemSpec items[] = {
        {"HelpWebsite", HelpWebsiteText(), "", true},
        {"HelpContact", HelpContactText(), "", true},
        {"HelpDocumentation", HelpDocumentationText(), "", true},
        {"HelpTranslate", HelpTranslateText(), "", true},
        {"HelpSeparator", "-", "", true},
    };
    for (const ItemSpec& spec : items) Child("Help")->Append(MakeItem(spec));
    Child("Help")->Append(MakeItem<framework::AppleMenuItem>({"AppleAbout", AppleAboutText(), "", true}));
    Child("Help")->Append(MakeItem<framework::PrefsMenuItem>({"ApplePreferences", ApplePreferencesText(), "", true}));
    Child("Help")->Append(MakeItem<framework::QuitMenuItem>({"AppleQuit", AppleQuitText(), "", true}));
}

void _ApplicationAddMenuHandlers(const Ref<App>& app) {
    App* const a = app.Get();
    // The application object lives as long as the program, so the handlers may keep a plain pointer.
    framework::AddMenuHandler("HelpDocumentation", [a] { return a->_HelpDocumentation_Action(); });
    framework::AddMenuHandler("AppleAbout", [a] { return a->_AppleAbout_Action(); });
    framework::AddMenuHandler("HelpTranslate", [a] { return a->_HelpTranslate_Action(); });
    framework::AddMenuHandler("AppleQuit", [a] { return a->_AppleQuit_Action(); });
    framework::AddMenuHandler("HelpContact", [a] { return a->_HelpContact_Action(); });
    framework::AddMenuHandler("HelpWebsite", [a] { return a->_HelpWebsite_Action(); });
    framework::AddMenuHandler("ApplePreferences", [a] { return a->_ApplePreferences_Action(); });
}

void InstallMenuBar(const Ref<App>& app) {
    Menu::Instance()->Install();
    _ApplicationAddMenuHandlers(app);
}

}  // namespace app
