// Windows: an NSWindow built from a stored layout, with its controls.
//
// Coordinates are points with the origin at the top-left corner: Left and Top
// give the content area's corner on the main screen, controls are placed in
// the content area. Width and Height are the content area's size.
//
// A subclass builds its controls in its constructor (AddControl) and handles
// the events it wants (virtual methods, raised on the main thread):
// Open when it is first shown; CancelClose before it closes (the close box,
// Close, or the application quitting), True keeping it open; Close when it
// closes; Moved after its position changed (through Left/Top, or moved from
// outside; the framework compares positions, since the platform tells of no
// move without a window manager); DropObject when files are dropped on it
// after AcceptFileDrop, at the next pass of the event loop.
//
// An exception that leaves an event goes to the application's
// unhandled-exception path; the framework's own work goes on.
#pragma once

#include <typeinfo>
#include <vector>

#include "framework/core/Color.h"
#include "framework/gui/Control.h"
#include "framework/gui/DragItem.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "platform/objc/StrongId.h"

namespace framework {

// The stored layout of a window.
struct WindowSettings {
    enum Kind { Document = 0, MovableModal = 1, ModalDialog = 2, Floating = 3, PlainBox = 4, ShadowedBox = 5 };
    enum Placement { DefaultPlacement = 0, ParentWindow = 1, MainScreen = 2, ParentWindowScreen = 3, Stagger = 4 };

    int Width = 300;
    int Height = 300;
    int MinWidth = 64;
    int MinHeight = 64;
    int MaxWidth = 32000;
    int MaxHeight = 32000;
    int Frame = Document;
    bool CloseButton = true;
    bool MinimizeButton = true;
    bool MaximizeButton = true;
    bool FullScreenButton = false;
    bool Resizeable = true;
    bool LiveResize = true;
    String Title;
    int Placement = DefaultPlacement;
    // Shown by ImplicitInstance when True; otherwise only by Show.
    bool Visible = true;
    bool HasBackColor = false;
    Color BackColor;
};

class Window : public Object {
public:
    // Builds the window, invisible, from its layout. Main thread only.
    explicit Window(const WindowSettings& settings = WindowSettings());
    ~Window() override;

    // --- events ---
    virtual void Event_Open() {}
    virtual void Event_Close() {}
    virtual bool Event_CancelClose(bool appQuitting);
    virtual void Event_Moved() {}
    virtual void Event_DropObject(const Ref<DragItem>& obj, int action);

    // --- the implicit instance: the open window of exactly this class, made
    // (and shown when its layout says Visible) when there is none ---
    template <class W>
    static Ref<W> ImplicitInstance() {
        for (const Ref<Window>& w : OpenWindows()) {
            const Window& open = *w.Get();  // not inside typeid, which would evaluate a call there
            if (typeid(open) == typeid(W)) return w.template Cast<W>();
        }
        Ref<W> made = New<W>();
        made->Register();
        if (made->settings_.Visible) made->Show();
        return made;
    }
    // The windows that are open (made through ImplicitInstance or shown, and
    // not closed), most recent first.
    static std::vector<Ref<Window>> OpenWindows();

    // --- geometry ---
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetPosition(int left, int top);
    // Kept within the minimum and maximum size; the top-left corner stays.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);
    const WindowSettings& Settings() const noexcept { return settings_; }

    String Title() const;
    void SetTitle(const String& title);

    // --- state ---
    // Raises Open the first time, then shows the window in front.
    // A closed window cannot be shown again (UnsupportedOperationException).
    void Show();
    void Hide();
    bool Visible() const;
    void SetVisible(bool visible);
    // Asks CancelClose; False when the window stayed open, else raises Close
    // and closes it.
    bool Close();
    bool IsClosed() const noexcept { return closed_; }
    // Brings the window to the front and gives it the keyboard focus.
    void SetFocus();
    // Draws the window and its controls now.
    void Refresh();

    // Accepts files dropped on the window from now on. The file types name
    // the kinds the program handles ("3DMF Document;"); every dropped file
    // reaches DropObject, whose handler checks what it got.
    void AcceptFileDrop(const String& fileTypes);
    bool AcceptsFileDrop() const noexcept { return acceptsFiles_; }

    // --- controls ---
    // Makes a control of class C, places it in the window (or inside the
    // parent, a GroupBox) and registers it under the name.
    template <class C>
    Ref<C> AddControl(const String& name, const Ref<Control>& parent = nullptr) {
        Ref<C> control = New<C>();
        Adopt(control, name, parent);
        return control;
    }
    // Places a control made beforehand, one whose making needed the complete
    // object (a hosted native control), and registers it under the name. A
    // control already in a window raises InvalidArgumentException.
    template <class C>
    Ref<C> AddMadeControl(const String& name, const Ref<C>& control, const Ref<Control>& parent = nullptr) {
        if (control.IsNil()) throw NilObjectException("No control to add");
        if (control->TrueWindow() != nullptr) {
            throw InvalidArgumentException("Control " + control->Name().ToUTF8() + " already lies in a window");
        }
        Adopt(control, name, parent);
        return control;
    }
    // The control registered under the name (letter case aside); Nil when none.
    Ref<Control> ControlNamed(const String& name) const;
    // The same, of class C: IllegalCastException when it is of another class.
    template <class C>
    Ref<C> ControlAs(const String& name) const {
        return ControlNamed(name).template Cast<C>();
    }
    size_t ControlCount() const noexcept { return controls_.size(); }
    Ref<Control> ControlAt(size_t index) const;

    // The NSWindow.
    id Handle() const noexcept { return window_.Get(); }
    // The content view: the parent of the window's own controls (flipped).
    id ContentView() const noexcept { return content_; }

private:
    friend class Application;
    friend struct WindowCallbacks;

    void Register();
    void Adopt(const Ref<Control>& control, const String& name, const Ref<Control>& parent);
    void FinishClose(bool platformIsClosing);
    void CheckMoved();
    void SyncControls();

    platform::objc::StrongId window_;
    platform::objc::StrongId delegate_;
    id content_ = nullptr;
    WindowSettings settings_;
    bool opened_ = false;
    bool closed_ = false;
    bool acceptsFiles_ = false;
    String acceptedTypes_;
    int lastLeft_ = 0;
    int lastTop_ = 0;
    std::vector<Ref<Control>> controls_;
};

}  // namespace framework
