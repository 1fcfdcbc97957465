// A push button (an NSButton): a caption, the default button that Return
// presses, the cancel button that Escape presses, and the Action event when
// it is pressed (a click, its key, or Push).
#pragma once

#include <functional>

#include "framework/core/HandlerSlot.h"
#include "framework/gui/Control.h"

namespace framework {

class PushButton : public Control {
public:
    PushButton();
    ~PushButton() override;

    String Caption() const;
    void SetCaption(const String& caption);
    // Return presses the default button of the key window, Escape its cancel
    // button (unless the focused control takes the key itself, as a text
    // area takes Return). Escape never ends a sheet by itself.
    bool Default() const noexcept { return default_; }
    void SetDefault(bool isDefault);
    bool Cancel() const noexcept { return cancel_; }
    void SetCancel(bool isCancel);

    // Presses the button as a click does (nothing while it is disabled).
    void Push();

    // --- events ---
    // Raised once, when the window first shows the button.
    virtual void Event_Open() {}
    // The button was pressed; calls the action handler.
    virtual void Event_Action();
    void SetActionHandler(std::function<void(PushButton&)> handler) { actionHandler_ = std::move(handler); }

protected:
    void ApplyFont() override;
    void Sync() override;

private:
    void ApplyKey();

    bool default_ = false;
    bool cancel_ = false;
    bool opened_ = false;
    HandlerSlot<void(PushButton&)> actionHandler_;
};

}  // namespace framework
