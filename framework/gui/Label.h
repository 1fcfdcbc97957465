// A label: text that the user does not edit (an NSTextField of its own
// class), on one line or several, with its alignment and colours, and the
// mouse events Enter, Exit, Down and Up (coordinates relative to the label).
#pragma once

#include "framework/gui/Control.h"

namespace framework {

class Label : public Control {
public:
    enum Alignment { AlignDefault = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };

    Label();
    ~Label() override;

    String Text() const;
    void SetText(const String& text);
    // Several lines: the text wraps at the label's width.
    bool Multiline() const noexcept { return multiline_; }
    void SetMultiline(bool multiline);
    int TextAlign() const noexcept { return alignment_; }
    void SetTextAlign(int alignment);
    bool Selectable() const noexcept { return selectable_; }
    void SetSelectable(bool selectable);
    // A transparent label draws no background.
    bool Transparent() const noexcept { return transparent_; }
    void SetTransparent(bool transparent);
    bool HasBackColor() const noexcept { return hasBackColor_; }
    Color BackColor() const noexcept { return backColor_; }
    void SetBackColor(Color color);
    void SetHasBackColor(bool has);

    // --- events ---
    virtual void Event_MouseEnter() {}
    virtual void Event_MouseExit() {}
    // True to receive the MouseUp of this click.
    virtual bool Event_MouseDown(int x, int y);
    virtual void Event_MouseUp(int, int) {}

protected:
    void ApplyFont() override;
    void ApplyTextColor() override;
    void FrameChanged() override;

private:
    friend struct LabelCallbacks;
    void ApplyBackground();
    void ApplyText();

    String text_;
    bool multiline_ = false;
    int alignment_ = AlignDefault;
    bool selectable_ = false;
    bool transparent_ = false;
    bool hasBackColor_ = false;
    Color backColor_ = Color(255, 255, 255);
    long trackingTag_ = 0;
    bool mouseDownHandled_ = false;
};

}  // namespace framework
