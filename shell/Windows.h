// The service windows that the menu shows: the about window and the
// preferences sheet on the main window.
#pragma once

namespace app {
// True when shown.
bool ShowAboutWindow();
bool ShowPreferencesSheet();
}  // namespace app
