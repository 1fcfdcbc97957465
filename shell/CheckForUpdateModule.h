// The update check at launch: one request for the maker's version file in a
// background thread, and a notice when it announces another version.
#pragma once

#include "framework/core/String.h"
#include "framework/system/Thread.h"

namespace shell {

class CheckForUpdateThread : public framework::Thread {
public:
    void Event_Run() override;

    static framework::String NewVersionAvailableMessage(const framework::String& language = "");
};

namespace CheckForUpdateModule {
// Starts the check when the user enabled it.
void checkForUpdate();
}  // namespace CheckForUpdateModule

}  // namespace shell
