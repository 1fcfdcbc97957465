// The preferences sheet: two option panels and an OK button. Each check box
// reads and writes its preference variable at once; OK closes the sheet.
#pragma once

#include "framework/gui/CheckBox.h"
#include "framework/gui/ContainerControl.h"
#include "framework/core/Object.h"
#include "framework/gui/PushButton.h"
#include "framework/core/String.h"
#include "framework/gui/Window.h"

namespace shell {

// A panel with one check box that fills it.
class OptionContainerControl : public framework::ContainerControl {
public:
    OptionContainerControl();
    framework::Ref<framework::CheckBox> CheckBox() const;

protected:
    // The box's name and caption.
    virtual const char* BoxName() const = 0;
    virtual framework::String BoxCaption() const = 0;

public:
    // The box's Open and Action events.
    virtual void BoxOpen() = 0;
    virtual void BoxAction() = 0;

private:
    void CreateControls() override;
};

class CheckForUpdateContainerControl : public OptionContainerControl {
public:
    framework::Ref<framework::CheckBox> CheckCheckBox() const { return CheckBox(); }
    void CheckCheckBox_Open();
    void CheckCheckBox_Action();
    static framework::String CheckCheckBoxCaption(const framework::String& language = "");

private:
    const char* BoxName() const override { return "CheckCheckBox"; }
    framework::String BoxCaption() const override { return CheckCheckBoxCaption(); }
    void BoxOpen() override { CheckCheckBox_Open(); }
    void BoxAction() override { CheckCheckBox_Action(); }
};

class ResetPreferencesContainerControl : public OptionContainerControl {
public:
    framework::Ref<framework::CheckBox> ResetCheckBox() const { return CheckBox(); }
    void ResetCheckBox_Open();
    void ResetCheckBox_Action();
    static framework::String ResetCheckBoxCaption(const framework::String& language = "");

private:
    const char* BoxName() const override { return "ResetCheckBox"; }
    framework::String BoxCaption() const override { return ResetCheckBoxCaption(); }
    void BoxOpen() override { ResetCheckBox_Open(); }
    void BoxAction() override { ResetCheckBox_Action(); }
};

class PreferencesWindow : public framework::Window {
public:
    PreferencesWindow();
    // The open sheet, or a new one.
    static framework::Ref<PreferencesWindow> Instance();

    framework::Ref<CheckForUpdateContainerControl> MainCheckForUpdateContainerControl() const;
    framework::Ref<ResetPreferencesContainerControl> MainResetPreferencesContainerControl() const;
    framework::Ref<framework::PushButton> OKPushButton() const;
    void OKPushButton_Action();

    static framework::String OKPushButtonCaption(const framework::String& language = "");

private:
    void CreateControls();
};

}  // namespace shell
