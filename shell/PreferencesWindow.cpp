/*
 * Builds the preferences sheet and ties its check boxes to the variables of PreferencesModule. A
 * box passes its Open and Action events to the panel that is its parent; the panel's BoxOpen
 * copies the variable into the box, and BoxAction copies the box into the variable. Nothing here
 * touches the preference file: a change waits in the variable until savePreferences runs. Closing
 * the sheet therefore neither confirms nor undoes anything.
 */
#include "shell/PreferencesWindow.h"

#include "framework/gui/Bundle.h"
#include "shell/PreferencesModule.h"

namespace shell {

using framework::Ref;
using framework::String;

namespace {

framework::WindowSettings PreferencesLayout() {
    framework::WindowSettings s;
    // Equal minimum and maximum fix the size at 320 by 120, which the bounds in CreateControls are
    // worked out for.
    s.Width = s.MinWidth = s.MaxWidth = 320;
    s.Height = s.MinHeight = s.MaxHeight = 120;
    s.Frame = framework::WindowSettings::Document;  // shown as a sheet of the main window
    s.Title = "";
    s.CloseButton = s.MinimizeButton = s.MaximizeButton = s.FullScreenButton = false;
    s.Resizeable = false;
    s.HasBackColor = false;
    s.Visible = false;
    s.Placement = framework::WindowSettings::DefaultPlacement;
    return s;
}

// A check box whose Open and Action are its panel's.
class PanelCheckBox : public framework::CheckBox {
public:
    void Event_Open() override {
        // The cast gives null when the parent is not an option panel, and the event is then
        // dropped.
        if (auto* panel = dynamic_cast<OptionContainerControl*>(Parent())) panel->BoxOpen();
    }
    void Event_Action() override {
        if (auto* panel = dynamic_cast<OptionContainerControl*>(Parent())) panel->BoxAction();
    }
};

class OKButton : public framework::PushButton {
public:
    void Event_Action() override {
        if (auto* window = dynamic_cast<PreferencesWindow*>(TrueWindow())) window->OKPushButton_Action();
    }
};

}  // namespace

// --- the panels ---

OptionContainerControl::OptionContainerControl() : framework::ContainerControl(500, 20) {}

void OptionContainerControl::CreateControls() {
    // BoxName and BoxCaption are pure virtual in this class, so its constructor cannot do this
    // work: the derived panel must be complete first.
    const auto box = AddControl<PanelCheckBox>(BoxName(), 0, 0, 500, 20);
    box->SetCaption(BoxCaption());
    box->SetValue(false);
    box->SetTextFont("System");
    box->SetTextSize(12);
    box->SetTabIndex(0);
    // All four locks are set so that the box goes on filling the panel, which starts at 500 by 20
    // and is given 300 by 30 by the sheet.
    box->SetLocks(true, true, true, true);
}

Ref<framework::CheckBox> OptionContainerControl::CheckBox() const {
    const auto* window = TrueWindow();
    // The box is looked up by name in the window and not in the panel, so two panels of one window
    // need different box names. The result is null while the panel has no window; the Open and
    // Action handlers below use it unchecked and so may run only once the panel is in one.
    return window == nullptr ? nullptr : window->ControlAs<framework::CheckBox>(BoxName());
}

String CheckForUpdateContainerControl::CheckCheckBoxCaption(const String& language) {
    return framework::LocalizedString("CheckForUpdateContainerControl.CheckCheckBoxCaption",
                                      "Automatically check for update at launch.", language);
}
void CheckForUpdateContainerControl::CheckCheckBox_Open() { CheckBox()->SetValue(PreferencesModule::checkForUpdate_); }
void CheckForUpdateContainerControl::CheckCheckBox_Action() { PreferencesModule::checkForUpdate_ = CheckBox()->Value(); }

String ResetPreferencesContainerControl::ResetCheckBoxCaption(const String& language) {
    return framework::LocalizedString("ResetPreferencesContainerControl.ResetCheckBoxCaption",
                                      "Reset the preferences at next launch.", language);
}
void ResetPreferencesContainerControl::ResetCheckBox_Open() {
    CheckBox()->SetValue(PreferencesModule::resetPreferences_);
}
void ResetPreferencesContainerControl::ResetCheckBox_Action() {
    // A ticked reset wins over the other box: savePreferences deletes the file and returns before
    // it would write CHECKFORUPDATE.
    PreferencesModule::resetPreferences_ = CheckBox()->Value();
}

// --- the sheet ---

String PreferencesWindow::OKPushButtonCaption(const String& language) {
    return framework::LocalizedString("PreferencesWindow.OKPushButtonCaption", "OK", language);
}

PreferencesWindow::PreferencesWindow() : framework::Window(PreferencesLayout()) { CreateControls(); }

Ref<PreferencesWindow> PreferencesWindow::Instance() { return framework::Window::ImplicitInstance<PreferencesWindow>(); }

void PreferencesWindow::CreateControls() {
    // Both panels run from 10 to 310, which leaves a margin of 10 on each side of the 320 wide
    // sheet. The first ends at 10 + 30 = 40, so the second, at 50, starts 10 below it.
    auto panel = [](const Ref<framework::ContainerControl>& c, int top, int tabIndex) {
        c->SetBounds(10, top, 300, 30);
        c->SetTabIndex(tabIndex);
        c->SetLocks(true, true, false, false);
    };
    panel(AddControl<CheckForUpdateContainerControl>("MainCheckForUpdateContainerControl"), 10, 0);
    panel(AddControl<ResetPreferencesContainerControl>("MainResetPreferencesContainerControl"), 50, 1);

    const auto ok = AddControl<OKButton>("OKPushButton");
    // The right edge, 260 + 50 = 310, lines up with the panels, and the bottom edge, 90 + 20 =
    // 110, leaves 10 of the sheet's 120 free.
    ok->SetBounds(260, 90, 50, 20);
    ok->SetTabIndex(2);
    ok->SetDefault(true);
    ok->SetCancel(false);
    ok->SetCaption(OKPushButtonCaption());
    ok->SetTextFont("System");
    ok->SetTextSize(12);
    ok->SetLocks(true, true, false, false);
}

Ref<CheckForUpdateContainerControl> PreferencesWindow::MainCheckForUpdateContainerControl() const {
    return ControlAs<CheckForUpdateContainerControl>("MainCheckForUpdateContainerControl");
}
Ref<ResetPreferencesContainerControl> PreferencesWindow::MainResetPreferencesContainerControl() const {
    return ControlAs<ResetPreferencesContainerControl>("MainResetPreferencesContainerControl");
}
Ref<framework::PushButton> PreferencesWindow::OKPushButton() const {
    return ControlAs<framework::PushButton>("OKPushButton");
}

void PreferencesWindow::OKPushButton_Action() { Close(); }

}  // namespace shell
