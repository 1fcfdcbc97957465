// What the application's services (preferences, update check, about window,
// preferences sheet) need of the application. The application installs them
// when it starts, so that the services depend on nothing of app/, which
// opens them.
#pragma once

#include <memory>

#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/gui/Window.h"

namespace shell {

class AppServices {
public:
    virtual ~AppServices() = default;
    // Whether the application object is there; the other members raise
    // NilObjectException when it is not.
    virtual bool IsRunning() const = 0;
    // The application's name: its bundle folder's, without ".app".
    virtual framework::String getName() const = 0;
    virtual int MajorVersion() const = 0;
    virtual int MinorVersion() const = 0;
    // Brings the application to the front, beeps and shows a modal message
    // box with the text. Main thread only.
    virtual void displayMessage(const framework::String& message) const = 0;
    // The window that the services' sheets are attached to.
    virtual framework::Ref<framework::Window> MainWindow() const = 0;
};

// Installs the application's services for the process (the last one wins).
void InstallAppServices(std::shared_ptr<const AppServices> services);
// The installed services. Raises NilObjectException when none are installed.
std::shared_ptr<const AppServices> Services();

}  // namespace shell
