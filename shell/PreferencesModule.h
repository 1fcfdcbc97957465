// The application's settings: loaded from the preference file at launch,
// written back (or the file deleted, on a reset) at quit.
#pragma once

#include <cstdint>

namespace shell::PreferencesModule {

// Position of the main window; -1 when not set.
extern int64_t mainWindowLeft_;
extern int64_t mainWindowTop_;
// Look for a newer version at launch.
extern bool checkForUpdate_;
// At quit, delete the preference file instead of writing it.
extern bool resetPreferences_;

void loadPreferences();
void savePreferences();

}  // namespace shell::PreferencesModule
