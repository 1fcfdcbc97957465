// The application object: start-up, the application events, and the two
// services every part of the program uses (displayMessage, getName).
#pragma once

#include <functional>

#include "framework/gui/Application.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace app {

class App : public framework::Application {
public:
    // The registered application object as App; Nil before start-up made it.
    static framework::Ref<App> Instance();

    void Event_Open() override;
    void Event_Close() override;
    bool Event_HandleAppleEvent(const framework::Ref<framework::AppleEvent>& event, const framework::String& eventClass,
                                const framework::String& eventID) override;
    bool Event_UnhandledException(const framework::RuntimeException* error) override;

    // Menu handlers; True when handled.
    virtual bool _HelpDocumentation_Action();
    virtual bool _AppleAbout_Action();
    virtual bool _HelpTranslate_Action();
    virtual bool _AppleQuit_Action();
    virtual bool _HelpContact_Action();
    virtual bool _HelpWebsite_Action();
    virtual bool _ApplePreferences_Action();

    // Brings the application to the front, beeps and shows a modal message
    // box with the text. Main thread only.
    void displayMessage(const framework::String& message);
    // Marks the application as quitting and asks the framework to quit.
    void quitApplication();
    // The bundle folder's name without ".app", computed at every call.
    framework::String getName() const;
    bool isQuitting() const noexcept { return isQuitting_; }
    void makeFrontmost();

private:
    bool isQuitting_ = false;
};

// Start-up from the process entry to the end of the event loop; answers the
// exit code. `prepare`, when given, runs just before the loop (test tools
// install their timers there). Without a display it writes one line saying
// which display could not be opened to the standard error and answers 1.
int RunApplication(const std::function<void()>& prepare = {});

}  // namespace app
