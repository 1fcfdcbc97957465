// A canvas: a control that the program draws itself (the Paint event, with a
// Graphics over a picture of the canvas's size), with an optional backdrop
// picture drawn first, mouse and key events, and Open and Close events. Its
// Handle is an NSView (flipped: top-left origin) that native views may be
// put into.
//
// Every paint starts from a transparent picture, so what the canvas does not
// draw shows the window behind it.
#pragma once

#include "framework/gui/Control.h"
#include "framework/gui/Graphics.h"
#include "framework/gui/Picture.h"

namespace framework {

class Canvas : public Control {
public:
    Canvas();
    ~Canvas() override;

    // Drawn at the canvas's top-left corner, unscaled, before Paint.
    const Ref<Picture>& Backdrop() const noexcept { return backdrop_; }
    void SetBackdrop(const Ref<Picture>& picture);

    // Asks for a paint at the next drawing of the window.
    void Invalidate();

    // --- events (coordinates relative to the canvas's top-left corner) ---
    // Raised once, when the window first shows the canvas.
    virtual void Event_Open() {}
    // Raised once, when the canvas's window closes.
    virtual void Event_Close() {}
    virtual void Event_Paint(const Ref<Graphics>&) {}
    // True to receive the drags and the MouseUp of this press.
    virtual bool Event_MouseDown(int, int) { return false; }
    virtual void Event_MouseDrag(int, int) {}
    virtual void Event_MouseUp(int, int) {}
    virtual void Event_MouseEnter() {}
    virtual void Event_MouseExit() {}
    virtual void Event_MouseMove(int, int) {}
    // The characters of the key; True when handled (else the key goes on
    // to the window).
    virtual bool Event_KeyDown(const String&) { return false; }
    virtual void Event_KeyUp(const String&) {}

    // The picture of the last paint (Nil before the first).
    const Ref<Picture>& LastPaint() const noexcept { return surface_; }

protected:
    void FrameChanged() override;
    void Sync() override;

private:
    friend struct CanvasCallbacks;
    void Paint();

    Ref<Picture> backdrop_;
    Ref<Picture> surface_;
    long trackingTag_ = 0;
    bool opened_ = false;
    bool closed_ = false;
    bool mouseDownHandled_ = false;
};

}  // namespace framework
