// A native AppKit control (any view class that answers "initWithFrame:": a
// button, a slider, a text or search field) hosted in a framework canvas.
//
// Life: the canvas's open makes the native control of the class that
// NSClassName names (by default this C++ class's own name), puts it in the
// canvas (or the view that CreateSubview answers), gives it a target of the
// run-time class "NSControlTarget" and the font fields' font, registers the
// control and raises Open. The native control's action raises Action. The
// canvas's close raises Close, disconnects the native control from its
// target and unregisters the control; the native control stays until the
// wrapper goes. Each paint brings the native control's enabled state into
// line with the canvas's before Paint is raised.
//
// The registries hold each open control until its close, so a control lives
// on while its window shows it whatever other references exist. Main thread
// only, as every control.
//
// An exception that leaves a handler of these events goes to the
// application's unhandled-exception path (the platform must never unwind
// through its own action dispatch).
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "cocoa/fonts/NSFont.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/windows/NSResponder.h"
#include "framework/gui/Canvas.h"
#include "platform/objc/StrongId.h"

namespace Cocoa {

class NSFormatter : public NSObject {
public:
    using NSObject::NSObject;
};

class NSControl : public framework::Canvas {
public:
    // The platform's text alignment, carried unchanged (4: natural).
    enum class NSTextAlignment : platform::objc::NSInteger {};

    // A control without a native object until its open.
    NSControl() = default;
    // A control of an existing native object: adopts the caller's reference
    // when `hasOwnership` is true, else takes one of its own (Retain). An open
    // replaces it with a control of its own making.
    NSControl(::id object, bool hasOwnership);
    ~NSControl() override;

    // A control of class T whose native object is made at once, with the
    // frame (x, y, width, height), from the class that T's NSClassName names
    // (nil for a name that no class has). Nothing else: no target, no
    // registration, no font until the control opens in a window
    // (framework::Window::AddMadeControl).
    template <class T>
    static framework::Ref<T> Make(int64_t x, int64_t y, int64_t width, int64_t height) {
        framework::Ref<T> made = framework::New<T>();
        made->MakeNative(NSRect{{double(x), double(y)}, {double(width), double(height)}});
        return made;
    }

    // The open control whose native object is `object`; Nil when none.
    static framework::Ref<NSControl> FindByID(::id object);

    // --- the native object ---
    ::id id() const noexcept { return m_id; }
    virtual ::id Operator_Convert() const { return m_id; }
    // 1 for Nil; else the difference of the two native pointers.
    virtual int64_t Operator_Compare(const NSControl* rhs) const;
    // "retain" to the native object; this control, or Nil (nothing sent)
    // without one.
    virtual framework::Ref<NSControl> Retain();
    // "release" to the native object (nothing for nil).
    virtual void Release();
    // The native cell, neither wrapped nor retained; nil without a native
    // object.
    virtual ::id Cell() const;

    // Sends the font that the font fields name to the native control; a name
    // the platform has no font for changes nothing.
    virtual void InvalidateFont();

    // --- cell and layout messages ---
    virtual void CalcSize();
    virtual void SizeToFit();
    virtual void DrawCell(const framework::Ref<NSCell>& cell);
    virtual void DrawCellInside(const framework::Ref<NSCell>& cell);
    virtual void SelectCell(const framework::Ref<NSCell>& cell);
    virtual void UpdateCell(const framework::Ref<NSCell>& cell);
    virtual void UpdateCellInside(const framework::Ref<NSCell>& cell);
    // Marks the whole native control for redisplay.
    virtual void NeedsDisplay();

    // --- values; without a native object the getters answer the defaults
    // given and the setters send nothing ---
    NSTextAlignment Alignment() const;  // 4
    void SetAlignment(NSTextAlignment alignment);
    bool AllowsExpansionToolTips() const;  // false
    void SetAllowsExpansionToolTips(bool allows);
    double DoubleValue() const;  // 0
    void SetDoubleValue(double value);
    // Single precision on the platform: widened on reading, narrowed on
    // setting.
    double FloatValue() const;  // 0
    void SetFloatValue(double value);
    int64_t IntegerValue() const;  // -1
    void SetIntegerValue(int64_t value);
    framework::String StringValue() const;  // ""
    void SetStringValue(const framework::String& value);
    // Without a native object, a new attributed string of the empty text;
    // else a wrapper of the answer (of nil too). Nil raises.
    framework::Ref<NSAttributedString> AttributedStringValue() const;
    void SetAttributedStringValue(const framework::Ref<NSAttributedString>& value);
    // A wrapper, of nil when there is no font (or native object). Setting
    // Nil raises NilObjectException.
    framework::Ref<NSFont> Font() const;
    void SetFont(const framework::Ref<NSFont>& font);
    // As Font; a formatter cannot be removed through it.
    framework::Ref<NSFormatter> Formatter() const;
    void SetFormatter(const framework::Ref<NSFormatter>& formatter);
    framework::String Description() const;  // ""
    // The native object itself as an object wrapper; Nil without one.
    framework::Ref<NSObject> ObjectValue() const;
    // Makes every later member address the value's object. The control
    // takes no reference to it (the caller keeps it alive) and stays
    // registered and connected as it was; Nil or a wrapper of nil changes
    // nothing.
    void SetObjectValue(const framework::Ref<NSObject>& value);

    // --- geometry ---
    NSRect Frame() const;  // all zeros
    void SetFrame(const NSRect& frame);
    NSRect Bounds() const;  // all zeros
    void SetBounds(const NSRect& bounds);
    // The canvas's place in the window stays reachable.
    using framework::Canvas::SetBounds;
    bool IsFlipped() const;
    bool autoresizesSubviews() const;  // false
    // The native object as a view; Nil without one.
    framework::Ref<NSView> View() const;

    // The canvas's events are the class's own; subclasses use the hooks
    // below.
    void Event_Open() final;
    void Event_Close() final;
    void Event_Paint(const framework::Ref<framework::Graphics>& g) final;
    bool Event_KeyDown(const framework::String& key) final;
    void Event_KeyUp(const framework::String& key) final;

protected:
    // --- the class's events ---
    // Once for each action message of the native control.
    virtual void Action() {}
    // First step of the close.
    virtual void Close() {}
    // The view to put in the canvas around the native control (which it
    // must hold), made once the control exists; nil: the control itself.
    virtual ::id CreateSubview(const NSRect& /*frame*/) { return nullptr; }
    // Raised only by Initialize(object, frame): the initialised object, or
    // nil to have "init" sent.
    virtual ::id Initialize(::id /*object*/) { return nullptr; }
    // The native class's name; "" (the default): this C++ class's own name,
    // without namespaces.
    virtual framework::String NSClassName() { return {}; }
    // Last step of an open that made a native control.
    virtual void Open() {}
    // At each paint; `areas` holds the whole canvas, which is painted whole.
    virtual void Paint(const framework::Ref<framework::Graphics>& /*g*/, const std::vector<NSRect>& /*areas*/) {}

    // Nil for nil; else the Initialize event's answer, or "init" sent to
    // the object when that is nil. The frame is not used.
    ::id Initialize(::id object, const NSRect& frame);

private:
    friend struct ControlTargets;

    framework::String NativeClassName();
    void MakeNative(const NSRect& frame);
    void HandleAction();
    ::id m_id = nullptr;
    // The reference the control holds to the native object it made (or was
    // made with); ObjectValue's pointers are never held.
    platform::objc::StrongId owned_;
    ::id TargetID = nullptr;
    // What the open registered, under the keys it used.
    ::id openedNative_ = nullptr;
    bool registered_ = false;
};

}  // namespace Cocoa
