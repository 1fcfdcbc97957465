// The about box: a borderless window over a metal backdrop with the
// application's name and version, the developer line and a link to the
// maker's web site. It fades in, waits ten seconds (or until clicked) and
// fades out, then closes itself. A window manager may close it earlier
// (it takes the close request although it has no close button), as may the
// application's quit.
#pragma once

#include "framework/gui/Canvas.h"
#include "framework/gui/Label.h"
#include "framework/core/Object.h"
#include "framework/gui/Picture.h"
#include "framework/core/String.h"
#include "framework/system/Timer.h"
#include "framework/gui/Window.h"

namespace shell {

class AboutWindow : public framework::Window {
public:
    AboutWindow();
    // The open about window, or a new one (built, not yet shown).
    static framework::Ref<AboutWindow> Instance();
    // The backdrop, loaded from the bundle's resources once it loads.
    static framework::Ref<framework::Picture> AboutWindowMetalPicture();

    framework::Ref<framework::Label> NameLabel() const;
    framework::Ref<framework::Label> DevelopedLabel() const;
    framework::Ref<framework::Label> URLLabel() const;
    framework::Ref<framework::Timer> FadeInTimer() const noexcept { return fadeIn_; }
    framework::Ref<framework::Timer> AboutTimer() const noexcept { return about_; }
    framework::Ref<framework::Timer> FadeOutTimer() const noexcept { return fadeOut_; }

    void NameLabel_Open();
    void URLLabel_MouseEnter();
    void URLLabel_MouseExit();
    bool URLLabel_MouseDown(int x, int y);
    void FadeInTimer_Action();
    void AboutTimer_Action();
    void FadeOutTimer_Action();
    void Event_Open() override;
    // However it closes, its timers stop, as at the end of its fade-out.
    void Event_Close() override;
    // A click on the window: while it waits, the fade-out starts at once.
    bool Event_MouseDown(int x, int y);

    static framework::String DevelopedLabelText(const framework::String& language = "");

    // The opacity level in percent.
    int TimerCounter() const noexcept { return timerCounter_; }

private:
    void CreateControls();
    void SetOpacity();

    int timerCounter_ = 0;
    framework::Ref<framework::Timer> fadeIn_;
    framework::Ref<framework::Timer> about_;
    framework::Ref<framework::Timer> fadeOut_;
};

}  // namespace shell
