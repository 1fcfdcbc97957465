// A check box (an NSButton of the switch kind): a caption, its Value, and the
// Action event whenever the value changes (a click, or SetValue with another
// value).
#pragma once

#include <functional>

#include "framework/core/HandlerSlot.h"
#include "framework/gui/Control.h"

namespace framework {

class CheckBox : public Control {
public:
    CheckBox();
    ~CheckBox() override;

    String Caption() const;
    void SetCaption(const String& caption);
    // True when ticked. Setting another value raises Action.
    bool Value() const;
    void SetValue(bool value);

    // Toggles the box as a click does (nothing while it is disabled).
    void Push();

    // --- events ---
    // Raised once, when the window first shows the box.
    virtual void Event_Open() {}
    // The value changed; calls the action handler.
    virtual void Event_Action();
    void SetActionHandler(std::function<void(CheckBox&)> handler) { actionHandler_ = std::move(handler); }

protected:
    void ApplyFont() override;
    void Sync() override;

private:
    void PlatformChanged();

    bool value_ = false;
    bool opened_ = false;
    HandlerSlot<void(CheckBox&)> actionHandler_;
};

}  // namespace framework
