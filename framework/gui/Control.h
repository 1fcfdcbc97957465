// What every control of a window has: its place (window coordinates, top-left
// origin, also inside a group box), visibility, enabled state, tab order,
// the window edges it keeps its distance to when the window resizes, its
// font and text colour, and its NSView (Handle).
//
// Controls are made by Window::AddControl and live as long as their window.
// A control that a caller keeps (a Ref) past its window's end is left as one
// that was never added: it names no window, and its view lies in none.
// Main thread only.
#pragma once

#include <vector>

#include "framework/core/Color.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "platform/objc/StrongId.h"

namespace framework {

class Window;

class Control : public Object {
public:
    ~Control() override;

    const String& Name() const noexcept { return name_; }
    // The window; nullptr before the control was added to one, and after
    // that window was destroyed.
    Window* TrueWindow() const noexcept { return window_; }
    // The control that holds this one (a GroupBox), nullptr for the window.
    Control* Parent() const noexcept { return parent_; }

    // --- place and size in window coordinates ---
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);

    // --- state ---
    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool enabled);
    // The keyboard order among the controls of the same parent.
    int TabIndex() const noexcept { return tabIndex_; }
    void SetTabIndex(int index);
    // Whether Tab stops at the control (True by default).
    bool TabStop() const noexcept { return tabStop_; }
    void SetTabStop(bool stop) noexcept { tabStop_ = stop; }

    // Gives the control the keyboard focus: its window makes the control's
    // view the first responder; when it does, Event_GotFocus follows.
    // Nothing without a window.
    virtual void SetFocus();
    // The control got the keyboard focus through SetFocus.
    virtual void Event_GotFocus() {}

    // --- the edges whose distance stays when the window resizes ---
    bool LockLeft() const noexcept { return lockLeft_; }
    bool LockTop() const noexcept { return lockTop_; }
    bool LockRight() const noexcept { return lockRight_; }
    bool LockBottom() const noexcept { return lockBottom_; }
    void SetLocks(bool left, bool top, bool right, bool bottom);

    // --- font: "System" (or "") is the system font, "SmallSystem" its small
    // size, any other name a font family; a size of 0 is the default ---
    const String& TextFont() const noexcept { return textFont_; }
    double TextSize() const noexcept { return textSize_; }
    bool Bold() const noexcept { return bold_; }
    bool Italic() const noexcept { return italic_; }
    bool Underline() const noexcept { return underline_; }
    void SetTextFont(const String& name);
    void SetTextSize(double size);
    void SetBold(bool bold);
    void SetItalic(bool italic);
    void SetUnderline(bool underline);
    Color TextColor() const noexcept { return textColor_; }
    void SetTextColor(Color color);

    // Draws the control now.
    void Refresh();

    // The control's NSView.
    id Handle() const noexcept { return view_.Get(); }

protected:
    explicit Control(platform::objc::StrongId view);

    // Enabled, and so is every control that holds it.
    bool EffectivelyEnabled() const noexcept { return enabled_ && parentEnabled_; }
    // The NSFont that the font settings name (autoreleased).
    id Font() const;
    // Called when the font, the text colour or the enabled state changed.
    virtual void ApplyFont() {}
    virtual void ApplyTextColor() {}
    virtual void ApplyEnabled();
    // The view that holds child controls (nullptr: none can be put inside).
    virtual id ContainerView() const { return nullptr; }
    // Called when the window is about to draw (pending updates go out now).
    virtual void Sync() {}
    // Called when the control's frame changed.
    virtual void FrameChanged() {}

private:
    friend class Window;

    void Attach(Window& window, const String& name, Control* parent);
    // The window is being destroyed.
    void Detach() noexcept { window_ = nullptr; }
    void ApplyLocks();
    void RebuildTabOrder();
    id Superview() const;

    platform::objc::StrongId view_;
    String name_;
    Window* window_ = nullptr;
    Control* parent_ = nullptr;
    std::vector<Control*> children_;
    bool visible_ = true;
    bool enabled_ = true;
    bool parentEnabled_ = true;
    int tabIndex_ = 0;
    bool tabStop_ = true;
    bool lockLeft_ = true;
    bool lockTop_ = true;
    bool lockRight_ = false;
    bool lockBottom_ = false;
    String textFont_ = "System";
    double textSize_ = 0;
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
    Color textColor_;
};

}  // namespace framework
