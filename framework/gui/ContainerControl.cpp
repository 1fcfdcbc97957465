/*
 * Provides a panel whose NSView is the superview of other controls. When Control::Attach puts the
 * panel in a window it sets the panel's bounds, which calls FrameChanged, and the first such call
 * with a window runs CreateControls. Controls are placed in panel coordinates, which PlaceInPanel
 * turns into the window coordinates that SetBounds expects. The view's drawRect: finds its panel
 * through the Panels registry to fill in a background colour.
 */
#include "framework/gui/ContainerControl.h"

#include <unordered_map>

#include "framework/gui/AppKitSupport.h"
#include "framework/gui/ViewRegistry.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"

namespace framework {

using appkit::Rect;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

using Panels = ViewRegistry<ContainerControl>;

struct ContainerCallbacks {
    // Flipped like the window's content view, so that the panel's controls
    // are placed from its top-left corner and keep their edge locks.
    static BOOL IsFlipped(id, SEL) { return YES; }
    // Runs no program code, so a raw pointer is enough. Only the part that needs drawing is
    // filled.
    static void DrawRect(id self, SEL, Rect dirty) {
        const ContainerControl* const panel = Panels::Raw(self);
        if (panel == nullptr || !panel->hasBackColor_) return;
        Send<void>(appkit::ToNSColor(panel->backColor_), Sel<"set">());
        Send<void(Rect)>(CachedClass<"NSBezierPath">(), Sel<"fillRect:">(), dirty);
    }
    static Class ViewClass() {
        static const Class cls = [] {
            platform::objc::ClassBuilder builder(CachedClass<"NSView">(), "HBFContainerView");
            builder.AddMethod<&IsFlipped>(Sel<"isFlipped">());
            builder.AddMethod<&DrawRect>(Sel<"drawRect:">());
            return builder.Register();
        }();
        return cls;
    }
    static platform::objc::StrongId MakeView(int width, int height) {
        appkit::RequireMainThread("A container control");
        appkit::EnsureSharedApplication();
        platform::objc::AutoreleasePool pool;
        id view = Send<id(Rect)>(Send<id>(ViewClass(), Sel<"alloc">()), Sel<"initWithFrame:">(),
                                 appkit::MakeRect(0, 0, width, height));
        // Without this the subviews would ignore their autoresizing masks, and so their edge
        // locks, when the panel changes size.
        Send<void(BOOL)>(view, Sel<"setAutoresizesSubviews:">(), YES);
        return platform::objc::StrongId::Adopt(view);
    }
};

// Negative sizes count as 0. The base class is initialised before the members, so the limit is
// applied both to the view's size and to the stored one.
ContainerControl::ContainerControl(int designWidth, int designHeight)
    : Control(ContainerCallbacks::MakeView(std::max(designWidth, 0), std::max(designHeight, 0))),
      designWidth_(std::max(designWidth, 0)),
      designHeight_(std::max(designHeight, 0)) {
    Panels::Add(Handle(), this);
}

ContainerControl::~ContainerControl() { Panels::Remove(Handle()); }

Window* ContainerControl::RequireWindow() const {
    if (TrueWindow() == nullptr) {
        throw UnsupportedOperationException("The container control must be in a window before it holds controls");
    }
    return TrueWindow();
}

// Adds the panel's own place: in a panel at (20, 30), a control for (5, 8) gets the bounds (25,
// 38). Only direct children are accepted; a control inside a nested panel has another parent and
// raises.
void ContainerControl::PlaceInPanel(Control& control, int left, int top, int width, int height) {
    if (control.Parent() != this) {
        throw InvalidArgumentException("Control " + control.Name().ToUTF8() + " is not in the container control");
    }
    control.SetBounds(Left() + left, Top() + top, width, height);
}

void ContainerControl::FrameChanged() {
    // The first place the panel gets is in its window, at its design size:
    // its controls are made there, so that later sizes move them by their
    // edge locks.
    if (created_ || TrueWindow() == nullptr) return;
    // Set before the call, so that a CreateControls which moves or resizes the panel does not
    // start itself again. It also stays set when CreateControls raises, so the controls are not
    // made a second time.
    created_ = true;
    CreateControls();
}

void ContainerControl::Sync() {
    if (opened_) return;
    opened_ = true;
    platform::objc::GuardCallback([this] { Event_Open(); });
}

void ContainerControl::SetBackColor(Color color) {
    appkit::RequireMainThread("A container control");
    backColor_ = color;
    hasBackColor_ = true;
    Send<void(BOOL)>(Handle(), Sel<"setNeedsDisplay:">(), YES);
}

// The colour itself is kept, so switching it off and on again brings back the same one.
void ContainerControl::SetHasBackColor(bool has) {
    appkit::RequireMainThread("A container control");
    hasBackColor_ = has;
    Send<void(BOOL)>(Handle(), Sel<"setNeedsDisplay:">(), YES);
}

}  // namespace framework
