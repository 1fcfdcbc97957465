// A container control: a panel of controls designed on its own and placed in
// a window as one control, shown, hidden, moved and disabled as a whole.
//
// A subclass gives its design size to the constructor and makes its controls
// in CreateControls, in the panel's own coordinates (top-left origin), with
// AddControl. CreateControls runs when the panel is added to a window, at
// its design size; when the window then gives the panel another place or
// size, the panel's controls follow their edge locks (a control locked to
// all four edges keeps its margins and so grows or shrinks with the panel).
//
// The panel draws nothing of its own unless it has a background colour.
#pragma once

#include <functional>

#include "framework/gui/Control.h"
#include "framework/gui/Window.h"

namespace framework {

class ContainerControl : public Control {
public:
    explicit ContainerControl(int designWidth = 100, int designHeight = 100);
    ~ContainerControl() override;

    int DesignWidth() const noexcept { return designWidth_; }
    int DesignHeight() const noexcept { return designHeight_; }

    // Makes a control of class C inside the panel at a place in panel
    // coordinates. Only once the panel is in a window, that is from
    // CreateControls on (UnsupportedOperationException before).
    template <class C>
    Ref<C> AddControl(const String& name, int left, int top, int width, int height) {
        Window* window = RequireWindow();
        Ref<C> control = window->AddControl<C>(name, Ref<Control>(SelfAs<Control>()));
        PlaceInPanel(*control, left, top, width, height);
        return control;
    }
    // Moves a control of the panel to a place in panel coordinates.
    void PlaceInPanel(Control& control, int left, int top, int width, int height);

    bool HasBackColor() const noexcept { return hasBackColor_; }
    Color BackColor() const noexcept { return backColor_; }
    void SetBackColor(Color color);
    void SetHasBackColor(bool has);

    // --- events ---
    // Makes the panel's controls (see above).
    virtual void CreateControls() {}
    // Raised once, when the window first shows the panel.
    virtual void Event_Open() {}

protected:
    id ContainerView() const override { return Handle(); }
    void FrameChanged() override;
    void Sync() override;

private:
    friend struct ContainerCallbacks;
    Window* RequireWindow() const;

    int designWidth_;
    int designHeight_;
    bool created_ = false;
    bool opened_ = false;
    bool hasBackColor_ = false;
    Color backColor_;
};

}  // namespace framework
