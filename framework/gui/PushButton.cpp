/*
 * Wraps an NSButton and lets Return and Escape press the default and cancel buttons of a window. A
 * press, whether by mouse, key or Push, goes through the native target and action to the callback
 * registered in the constructor, then to Event_Action and the action handler. Buttons with a key
 * role also stand in a shared table of plain pointers, which a replaced keyDown: method of
 * NSWindow searches. ApplyKey keeps that table in step with the two flags, and the destructor must
 * take the button out before its memory goes.
 */
#include "framework/gui/PushButton.h"

#include <algorithm>
#include <vector>

#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/ControlActions.h"
#include "platform/objc/RuntimeClass.h"
#include "framework/gui/Window.h"
#include "framework/gui/WindowServices.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"

namespace framework {

using appkit::Rect;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

// NSButtonType and NSBezelStyle (4-byte enumerations).
constexpr int kMomentaryPushIn = 7;
constexpr int kRoundedBezel = 1;

// The buttons that keys press: Return the default button, Escape the
// cancel button of the key window. GNUstep's window presses only a default
// button cell of its own on Return, and takes Escape to abort a modal
// window (which would leave a sheet open but no longer modal), so the
// framework answers these two keys itself, before the window does, for the
// windows that hold such buttons and for its sheets. Main thread only.
std::vector<PushButton*>& KeyButtons() {
    static Immortal<std::vector<PushButton*>> buttons;
    return buttons.Get();
}

// The keyDown: implementation that was there before ours. It also serves as the mark that the
// replacement has been installed.
IMP gWindowKeyDown = nullptr;

// The first match in table order wins, so of two visible default buttons in one window the one
// whose role was set earlier is pressed. Disabled buttons match too: Push then does nothing, but
// the key is still used up.
PushButton* KeyButtonOf(id window, bool cancel) {
    for (PushButton* button : KeyButtons()) {
        if ((cancel ? button->Cancel() : button->Default()) && button->TrueWindow() != nullptr &&
            button->TrueWindow()->Handle() == window && button->Visible()) {
            return button;
        }
    }
    return nullptr;
}

void WindowKeyDown(id self, SEL cmd, id event) {
    id characters = Send<id>(event, Sel<"characters">());
    const auto count = Send<appkit::NSUInteger>(characters, Sel<"length">());
    const auto modifiers = Send<appkit::NSUInteger>(event, Sel<"modifierFlags">());
    constexpr appkit::NSUInteger kCommandLike = (4ul | 8ul | 16ul) << 16;  // control, alternate, command
    // Shift is not among the refused modifiers, so Shift with Return still presses the button,
    // while Command with Return goes on to the window.
    if (count == 1 && (modifiers & kCommandLike) == 0) {
        const auto c = Send<unsigned short(appkit::NSUInteger)>(characters, Sel<"characterAtIndex:">(), 0);
        const bool isReturn = c == '\r' || c == 0x03;
        const bool isEscape = c == 0x1b;
        if (isReturn || isEscape) {
            if (PushButton* button = KeyButtonOf(self, isEscape)) {
                // The action may close the window or drop the last reference to the button, so one
                // is held until Push has returned.
                const Ref<PushButton> keep(std::static_pointer_cast<PushButton>(button->shared_from_this()));
                keep->Push();
                return;
            }
            if (isEscape) {
                for (const Ref<Window>& window : Window::OpenWindows()) {
                    if (window->Handle() == self && IsSheet(*window)) return;
                }
            }
        }
    }
    // An IMP has to be called through a pointer of the method's real signature, hence the casts.
    // Keys not handled above reach the window's earlier behaviour this way.
    reinterpret_cast<void (*)(id, SEL, id)>(reinterpret_cast<void (*)()>(gWindowKeyDown))(self, cmd, event);
}

void InstallKeyHandling() {
    // A second run would store WindowKeyDown as its own predecessor, and each unhandled key would
    // then recurse without end.
    if (gWindowKeyDown != nullptr) return;
    Class window = CachedClass<"NSWindow">();
    // Saved before the method is replaced, so WindowKeyDown never runs with a null predecessor.
    gWindowKeyDown = class_getMethodImplementation(window, Sel<"keyDown:">());
    platform::objc::ReplaceMethod(window, Sel<"keyDown:">(), platform::objc::Implementation<&WindowKeyDown>(),
                                  platform::objc::MethodTypes<decltype(&WindowKeyDown)>().c_str());
}

platform::objc::StrongId MakeButton() {
    appkit::RequireMainThread("A push button");
    appkit::EnsureSharedApplication();
    platform::objc::AutoreleasePool pool;
    id button = Send<id(Rect)>(Send<id>(CachedClass<"NSButton">(), Sel<"alloc">()), Sel<"initWithFrame:">(),
                               appkit::MakeRect(0, 0, 80, 24));
    Send<void(int)>(button, Sel<"setButtonType:">(), kMomentaryPushIn);
    Send<void(int)>(button, Sel<"setBezelStyle:">(), kRoundedBezel);
    Send<void(id)>(button, Sel<"setTarget:">(), controlactions::Target());
    Send<void(SEL)>(button, Sel<"setAction:">(), controlactions::Action());
    // Adopts the reference that alloc gave, without another retain; the StrongId is then the
    // owner.
    return platform::objc::StrongId::Adopt(button);
}

}  // namespace

PushButton::PushButton() : Control(MakeButton()) {
    // The table holds no reference: the button unregisters before it goes.
    controlactions::Register(*this, Handle(), [this] { Event_Action(); });
    // Clears whatever title a new NSButton starts with.
    SetCaption("");
}

PushButton::~PushButton() {
    auto& buttons = KeyButtons();
    buttons.erase(std::remove(buttons.begin(), buttons.end(), this), buttons.end());
    controlactions::Unregister(Handle());
    // The native button may outlive this object, for instance in a view that retains it, so it
    // must no longer send its action.
    platform::objc::GuardTeardown([&] { Send<void(id)>(Handle(), Sel<"setTarget:">(), nullptr); });
}

String PushButton::Caption() const { return appkit::FromNSString(Send<id>(Handle(), Sel<"title">())); }

void PushButton::SetCaption(const String& caption) {
    appkit::RequireMainThread("A push button");
    const auto title = appkit::ToNSString(caption);
    Send<void(id)>(Handle(), Sel<"setTitle:">(), title.Get());
    Send<void(BOOL)>(Handle(), Sel<"setNeedsDisplay:">(), YES);
}

void PushButton::SetDefault(bool isDefault) {
    appkit::RequireMainThread("A push button");
    default_ = isDefault;
    ApplyKey();
}

void PushButton::SetCancel(bool isCancel) {
    appkit::RequireMainThread("A push button");
    cancel_ = isCancel;
    ApplyKey();
}

// Removing the button first keeps it in the table at most once, even when it is both default and
// cancel. Setting a role again therefore moves it to the end, behind others in the same window.
void PushButton::ApplyKey() {
    auto& buttons = KeyButtons();
    buttons.erase(std::remove(buttons.begin(), buttons.end(), this), buttons.end());
    if (!default_ && !cancel_) return;
    InstallKeyHandling();
    buttons.push_back(this);
}

void PushButton::Push() {
    appkit::RequireMainThread("A push button");
    if (!EffectivelyEnabled()) return;
    // Goes through the native click, so the action takes the same path as for the mouse.
    Send<void(id)>(Handle(), Sel<"performClick:">(), nullptr);
}

void PushButton::Event_Action() {
    actionHandler_(*this);
}

void PushButton::ApplyFont() { Send<void(id)>(Handle(), Sel<"setFont:">(), Font()); }

void PushButton::Sync() {
    if (opened_) return;
    // Set before the event is raised, so a Sync that the handler itself brings about does not
    // raise Event_Open again.
    opened_ = true;
    platform::objc::GuardCallback([this] { Event_Open(); });
}

}  // namespace framework
