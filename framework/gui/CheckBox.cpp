/*
 * Wraps an NSButton and keeps in value_ the value last reported to the program. A click reaches
 * PlatformChanged through the target shared by the controls, while SetValue writes the button's
 * state itself; both compare with value_ and raise Event_Action only on a difference. The
 * constructor registers the box under its view, and the destructor undoes this before the view
 * goes.
 */
#include "framework/gui/CheckBox.h"

#include "framework/gui/AppKitSupport.h"
#include "framework/gui/ControlActions.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"

namespace framework {

using appkit::NSInteger;
using appkit::Rect;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

constexpr int kSwitchButton = 3;  // NSButtonType, a 4-byte enumeration
constexpr NSInteger kOn = 1, kOff = 0;

platform::objc::StrongId MakeSwitch() {
    appkit::RequireMainThread("A check box");
    appkit::EnsureSharedApplication();
    platform::objc::AutoreleasePool pool;
    id button = Send<id(Rect)>(Send<id>(CachedClass<"NSButton">(), Sel<"alloc">()), Sel<"initWithFrame:">(),
                               appkit::MakeRect(0, 0, 100, 20));
    Send<void(int)>(button, Sel<"setButtonType:">(), kSwitchButton);
    Send<void(NSInteger)>(button, Sel<"setState:">(), kOff);
    Send<void(id)>(button, Sel<"setTarget:">(), controlactions::Target());
    Send<void(SEL)>(button, Sel<"setAction:">(), controlactions::Action());
    return platform::objc::StrongId::Adopt(button);
}

}  // namespace

CheckBox::CheckBox() : Control(MakeSwitch()) {
    // The table holds no reference: the box unregisters before it goes.
    controlactions::Register(*this, Handle(), [this] { PlatformChanged(); });
    // Replaces the title that a new NSButton brings along.
    SetCaption("");
}

// The view may be retained elsewhere and outlive the box, so its target is cleared as well.
CheckBox::~CheckBox() {
    controlactions::Unregister(Handle());
    platform::objc::GuardTeardown([&] { Send<void(id)>(Handle(), Sel<"setTarget:">(), nullptr); });
}

String CheckBox::Caption() const { return appkit::FromNSString(Send<id>(Handle(), Sel<"title">())); }

void CheckBox::SetCaption(const String& caption) {
    appkit::RequireMainThread("A check box");
    const auto title = appkit::ToNSString(caption);
    Send<void(id)>(Handle(), Sel<"setTitle:">(), title.Get());
    Send<void(BOOL)>(Handle(), Sel<"setNeedsDisplay:">(), YES);
}

bool CheckBox::Value() const { return value_; }

// Setting the state from code sends no action message, so the event is raised here. value_ changes
// first: a handler that sets the same value again returns at the comparison instead of recursing.
void CheckBox::SetValue(bool value) {
    appkit::RequireMainThread("A check box");
    Send<void(NSInteger)>(Handle(), Sel<"setState:">(), value ? kOn : kOff);
    Send<void(BOOL)>(Handle(), Sel<"setNeedsDisplay:">(), YES);
    if (value == value_) return;
    value_ = value;
    Event_Action();
}

// A click toggled the platform's state before the action message came.
void CheckBox::PlatformChanged() {
    // Any state but off counts as ticked.
    const bool value = Send<NSInteger>(Handle(), Sel<"state">()) != kOff;
    if (value == value_) return;
    value_ = value;
    Event_Action();
}

// The simulated click toggles the button and sends its action, so the event comes by way of
// PlatformChanged, as with the mouse.
void CheckBox::Push() {
    appkit::RequireMainThread("A check box");
    if (!EffectivelyEnabled()) return;
    Send<void(id)>(Handle(), Sel<"performClick:">(), nullptr);
}

// An override that does not call this one keeps the action handler from running.
void CheckBox::Event_Action() {
    actionHandler_(*this);
}

void CheckBox::ApplyFont() { Send<void(id)>(Handle(), Sel<"setFont:">(), Font()); }

void CheckBox::Sync() {
    if (opened_) return;
    opened_ = true;
    platform::objc::GuardCallback([this] { Event_Open(); });
}

}  // namespace framework
