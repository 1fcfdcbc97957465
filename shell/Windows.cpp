#include "shell/Windows.h"

namespace app {

// The about window and the preferences sheet are not built yet: the menu's
// own kinds answer until they are (the platform's about panel; nothing).
bool ShowAboutWindow() { return false; }
bool ShowPreferencesSheet() { return false; }

}  // namespace app
