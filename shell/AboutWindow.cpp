/*
 * Builds a small fixed-size box with a backdrop and three labels, and runs it through a timed
 * life: fade in, wait, fade out, close. Three timers form a chain in which each stage switches
 * itself off or runs once and then starts the next, and one opacity counter is shared by both
 * fades. Mouse events arrive at the controls, which find the window they lie in and pass the event
 * to it. A click outside the link can cut the wait short, while the link opens the web page and
 * leaves the timers alone.
 */
#include "shell/AboutWindow.h"

#include "framework/core/Immortal.h"
#include "shell/AppServices.h"
#include "cocoa/windows/WindowManager.h"
#include "framework/gui/Bundle.h"
#include "framework/system/MainThread.h"
#include "framework/gui/MouseCursor.h"
#include "framework/gui/Screen.h"
#include "framework/system/ShowURL.h"
#include "framework/gui/WindowServices.h"
#include "shell/MakerHost.h"

namespace shell {

using framework::Ref;
using framework::String;

namespace {

framework::WindowSettings AboutLayout() {
    framework::WindowSettings s;
    // Current, minimum and maximum size are equal, so the box stays 300 by 100, the area for which
    // CreateControls sets its fixed bounds.
    s.Width = s.MinWidth = s.MaxWidth = 300;
    s.Height = s.MinHeight = s.MaxHeight = 100;
    s.Frame = framework::WindowSettings::PlainBox;
    s.Title = "";
    s.CloseButton = s.MinimizeButton = s.MaximizeButton = s.FullScreenButton = false;
    s.Resizeable = false;
    s.LiveResize = false;
    s.HasBackColor = false;
    s.Visible = false;
    s.Placement = framework::WindowSettings::DefaultPlacement;
    return s;
}

// The controls hand their events to the about window they lie in.
AboutWindow* OwnerOf(const framework::Control& control) { return dynamic_cast<AboutWindow*>(control.TrueWindow()); }

// The window's surface below its labels: it shows the backdrop and takes
// the clicks on the window.
class ClickSurface : public framework::Canvas {
public:
    bool Event_MouseDown(int x, int y) override {
        AboutWindow* const w = OwnerOf(*this);
        // The cast in OwnerOf gives null when the control lies in no about window; the click then
        // returns false and nothing else happens.
        return w != nullptr && w->Event_MouseDown(x, y);
    }
};

// A label whose clicks are the window's (the name and developer lines).
class PassiveLabel : public framework::Label {
public:
    bool Event_MouseDown(int x, int y) override {
        AboutWindow* const w = OwnerOf(*this);
        return w != nullptr && w->Event_MouseDown(x, y);
    }
};

// Clicks go to URLLabel_MouseDown instead of the window's Event_MouseDown, so following the link
// does not start the fade-out.
class LinkLabel : public framework::Label {
public:
    void Event_MouseEnter() override {
        if (AboutWindow* const w = OwnerOf(*this)) w->URLLabel_MouseEnter();
    }
    void Event_MouseExit() override {
        if (AboutWindow* const w = OwnerOf(*this)) w->URLLabel_MouseExit();
    }
    bool Event_MouseDown(int x, int y) override {
        AboutWindow* const w = OwnerOf(*this);
        return w != nullptr && w->URLLabel_MouseDown(x, y);
    }
};

// The handler keeps a plain pointer, since the window owns the timer and a counted reference back
// would form a cycle that keeps both alive. It is set before the mode, so a timer that starts
// running already has its action.
Ref<framework::Timer> MakeTimer(int64_t period, int mode, void (AboutWindow::*action)(), AboutWindow* window) {
    auto timer = framework::New<framework::Timer>();
    timer->SetPeriod(period);
    timer->SetActionHandler([window, action](framework::Timer&) { (window->*action)(); });
    timer->SetMode(mode);
    return timer;
}

}  // namespace

String AboutWindow::DevelopedLabelText(const String& language) {
    return framework::LocalizedString("AboutWindow.DevelopedLabelText", "Developed by \"Kestrovane Software\"", language);
}

Ref<framework::Picture> AboutWindow::AboutWindowMetalPicture() {
    // Kept once loaded; a failed load is tried again at the next request.
    static framework::Immortal<Ref<framework::Picture>> kept;
    // Must be a reference: the load below then fills the kept slot, where a copy would be lost and
    // the file loaded again at the next call.
    Ref<framework::Picture>& picture = kept.Get();
    if (picture.IsNil()) picture = framework::Picture::FromApplicationResources("AboutWindowMetalPicture.png");
    return picture;
}

AboutWindow::AboutWindow() : framework::Window(AboutLayout()) { CreateControls(); }

Ref<AboutWindow> AboutWindow::Instance() { return framework::Window::ImplicitInstance<AboutWindow>(); }

void AboutWindow::CreateControls() {
    const auto backdrop = AboutWindowMetalPicture();
    const auto surface = AddControl<ClickSurface>("BackdropCanvas");
    surface->SetBounds(0, 0, 300, 100);
    // Without a picture the surface is still there and still takes clicks.
    if (!backdrop.IsNil()) surface->SetBackdrop(backdrop);

    auto style = [](const Ref<framework::Label>& label, int top, double size) {
        // Ten units stay free at each side (10 + 280 + 10 = 300); the lowest label, at top 70,
        // ends at 90 and leaves ten below.
        label->SetBounds(10, top, 280, 20);
        label->SetTextFont("System");
        label->SetTextSize(size);
        label->SetTextAlign(framework::Label::AlignCenter);
        label->SetMultiline(false);
        label->SetSelectable(false);
        label->SetTransparent(true);
        label->SetEnabled(true);
    };
    const auto name = AddControl<PassiveLabel>("NameLabel");
    style(name, 10, 12);
    name->SetBold(true);
    name->SetTextColor(framework::Color(0, 0, 0));
    // Looks the label up by its name, so it has to follow the AddControl call above.
    NameLabel_Open();

    const auto developed = AddControl<PassiveLabel>("DevelopedLabel");
    style(developed, 40, 12);
    developed->SetTextColor(framework::Color(0, 0, 0));
    developed->SetText(DevelopedLabelText());

    const auto link = AddControl<LinkLabel>("URLLabel");
    style(link, 70, 10);
    link->SetUnderline(true);
    link->SetTextColor(framework::Color(0, 0, 255));
    link->SetText(MakerHost());

    // Only the fade-in starts in a running mode; the other two stay off until the stage before
    // them, or a click, switches them on.
    fadeIn_ = MakeTimer(50, framework::Timer::ModeMultiple, &AboutWindow::FadeInTimer_Action, this);
    about_ = MakeTimer(10000, framework::Timer::ModeOff, &AboutWindow::AboutTimer_Action, this);
    fadeOut_ = MakeTimer(50, framework::Timer::ModeOff, &AboutWindow::FadeOutTimer_Action, this);
}

Ref<framework::Label> AboutWindow::NameLabel() const { return ControlAs<framework::Label>("NameLabel"); }
Ref<framework::Label> AboutWindow::DevelopedLabel() const { return ControlAs<framework::Label>("DevelopedLabel"); }
Ref<framework::Label> AboutWindow::URLLabel() const { return ControlAs<framework::Label>("URLLabel"); }

void AboutWindow::NameLabel_Open() {
    const auto app = Services();
    // Major version 2 and minor version 1 give the application's name followed by "2.1".
    NameLabel()->SetText(app->getName() + " " + framework::Str(app->MajorVersion()) + "." +
                         framework::Str(app->MinorVersion()));
}

void AboutWindow::URLLabel_MouseEnter() { framework::SetMouseCursor(*URLLabel(), framework::Cursors::FingerPointer()); }

void AboutWindow::URLLabel_MouseExit() {
    framework::SetMouseCursor(*URLLabel(), framework::Cursors::StandardPointer());
}

bool AboutWindow::URLLabel_MouseDown(int, int) {
    framework::ShowURL(MakerHost());
    return true;
}

void AboutWindow::SetOpacity() {
    // The divisor is a floating-point number on purpose: 50 / 100.0 gives 0.5, where integer
    // division would give 0 for every level below 100.
    WindowManager::Alpha(Ref<framework::Window>(SelfAs<framework::Window>()), timerCounter_ / 100.0);
}

void AboutWindow::FadeInTimer_Action() {
    // Eleven ticks draw the levels 0, 10, up to 100 and leave the counter at 110; the twelfth ends
    // the stage, about 600 ms after the start at 50 ms a tick.
    if (timerCounter_ <= 100) {
        SetOpacity();
        timerCounter_ += 10;
        return;
    }
    fadeIn_->SetMode(framework::Timer::ModeOff);
    // Brings the counter back from 110, so that the fade-out begins at full opacity and not at
    // 1.1.
    timerCounter_ = 100;
    about_->SetPeriod(10000);
    about_->SetMode(framework::Timer::ModeSingle);
}

void AboutWindow::AboutTimer_Action() {
    fadeOut_->SetPeriod(50);
    fadeOut_->SetMode(framework::Timer::ModeMultiple);
}

void AboutWindow::FadeOutTimer_Action() {
    // Mirrors the fade-in: levels 100 down to 0 are drawn, the counter reaches -10, and the next
    // tick ends the stage.
    if (timerCounter_ >= 0) {
        SetOpacity();
        timerCounter_ -= 10;
        return;
    }
    // Switched off before the close is queued, because the counter stays at -10 and a further tick
    // would queue another close.
    fadeOut_->SetMode(framework::Timer::ModeOff);
    // Closed from the main thread's queue, not from inside the action of a
    // timer that the window owns.
    const Ref<framework::Window> self(SelfAs<framework::Window>());
    // The captured reference keeps the window alive until the queued call has run.
    framework::MainThread::Post([self] { self->Close(); });
}

void AboutWindow::Event_Open() {
    const auto screen = framework::Screen::At(0);
    // Centres the box on the first screen: 1920 by 1080 gives left 810 and top 490.
    SetLeft(static_cast<int>((screen->Width() - Width()) / 2));
    SetTop(static_cast<int>((screen->Height() - Height()) / 2));
    timerCounter_ = 0;
    // Applies level 0 at opening, without waiting for the first tick of the fade-in.
    SetOpacity();
}

void AboutWindow::Event_Close() {
    // Closed before its fade-out ended (by the window manager, or as the
    // application quits): it ends as the fade-out would have, with no timer
    // left to touch the closed window.
    for (const auto& timer : {fadeIn_, about_, fadeOut_}) timer->SetMode(framework::Timer::ModeOff);
}

bool AboutWindow::Event_MouseDown(int, int) {
    // The wait timer is in single mode only once the fade-in has finished, so a click during the
    // fade-in is taken but changes nothing.
    if (about_->Mode() == framework::Timer::ModeSingle) {
        about_->SetMode(framework::Timer::ModeOff);
        // Continues from the counter's 100 with the 50 ms period set in CreateControls.
        fadeOut_->SetMode(framework::Timer::ModeMultiple);
    }
    return true;
}

}  // namespace shell
