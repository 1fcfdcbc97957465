/*
 * Fetches the maker's version file on a background thread and hands a notice to the main thread
 * when the text announces another version. checkForUpdate looks at the preference variable on its
 * caller's thread, so the preferences must be loaded before it is called. The thread then takes
 * the name and version from the installed services, asks the rules for the path and lets them
 * judge the body. When they say no, the run ends without a word to the user.
 */
#include "shell/CheckForUpdateModule.h"

#include "shell/AppServices.h"
#include "framework/gui/Bundle.h"
#include "framework/system/HTTPSocket.h"
#include "framework/system/MainThread.h"
#include "shell/MakerHost.h"
#include "shell/PreferencesModule.h"
#include "shell/UpdateCheckRules.h"

namespace shell {

namespace {
constexpr double kTimeoutSeconds = 10;
}

framework::String CheckForUpdateThread::NewVersionAvailableMessage(const framework::String& language) {
    return framework::LocalizedString("CheckForUpdateThread.NewVersionAvailableMessage",
                                      "Update notification\r\rA new version of %APPLICATIONNAME% is available "
                                      "online.\rYou can download it right now from our website.",
                                      language);
}

void CheckForUpdateThread::Event_Run() {
    // The name and version numbers do not change during the run.
    const auto app = Services();
    const framework::String name = app->getName();
    const int major = app->MajorVersion();
    const int minor = app->MinorVersion();

    const auto socket = framework::New<framework::HTTPSocket>();
    socket->SetRequestHeader("User-Agent", name);
    socket->SetYield(true);
    const framework::String body = socket->Get(MakerHost() + VersionFilePath(name), kTimeoutSeconds);

    if (!IsNewVersionAnnounced(body, name, major, minor)) return;
    const framework::String notice = NewVersionAvailableMessage().Replace("%APPLICATIONNAME%", name);
    // Message boxes belong to the main thread.
    framework::MainThread::Post([notice] {
        // The services are fetched afresh when the posted block runs, because the application may
        // have gone since the request was sent; displayMessage would then raise
        // NilObjectException.
        if (const auto services = Services(); services->IsRunning()) services->displayMessage(notice);
    });
}

namespace CheckForUpdateModule {

void checkForUpdate() {
    if (!PreferencesModule::checkForUpdate_) return;
    framework::New<CheckForUpdateThread>()->Run();
}

}  // namespace CheckForUpdateModule

}  // namespace shell
