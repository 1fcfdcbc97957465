/*
 * Wraps an NSBox as a Control. MakeBox builds the native view before the base class is
 * constructed, and the Apply overrides pass the control's font and text colour on to the box's
 * title.
 */
#include "framework/gui/GroupBox.h"

#include "framework/gui/AppKitSupport.h"
#include "platform/objc/AutoreleasePool.h"

namespace framework {

using appkit::NSUInteger;
using appkit::Rect;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

constexpr NSUInteger kGrooveBorder = 3;  // NSBorderType
constexpr unsigned kAtTop = 2;           // NSTitlePosition, a 4-byte enumeration

platform::objc::StrongId MakeBox() {
    // The shared application object is set up before any view is made.
    appkit::EnsureSharedApplication();
    platform::objc::AutoreleasePool pool;
    id box = Send<id(Rect)>(Send<id>(CachedClass<"NSBox">(), Sel<"alloc">()), Sel<"initWithFrame:">(),
                            appkit::MakeRect(0, 0, 200, 100));
    Send<void(NSUInteger)>(box, Sel<"setBorderType:">(), kGrooveBorder);
    Send<void(unsigned)>(box, Sel<"setTitlePosition:">(), kAtTop);
    // Takes over the reference that alloc gave, without adding another.
    return platform::objc::StrongId::Adopt(box);
}

}  // namespace

GroupBox::GroupBox() : Control(MakeBox()) {}

String GroupBox::Caption() const { return appkit::FromNSString(Send<id>(Handle(), Sel<"title">())); }

void GroupBox::SetCaption(const String& caption) {
    appkit::RequireMainThread("A group box");
    const auto title = appkit::ToNSString(caption);
    Send<void(id)>(Handle(), Sel<"setTitle:">(), title.Get());
    Send<void(BOOL)>(Handle(), Sel<"setNeedsDisplay:">(), YES);
}

void GroupBox::ApplyFont() { Send<void(id)>(Handle(), Sel<"setTitleFont:">(), Font()); }

void GroupBox::ApplyTextColor() {
    id cell = Send<id>(Handle(), Sel<"titleCell">());
    // The title cell is untyped, so one that cannot take a text colour is left as it is.
    if (platform::objc::Responds(cell, Sel<"setTextColor:">())) {
        Send<void(id)>(cell, Sel<"setTextColor:">(), appkit::ToNSColor(TextColor()));
    }
}

// Child controls go into the box's content view, inside the frame, and not into the box itself.
id GroupBox::ContainerView() const { return Send<id>(Handle(), Sel<"contentView">()); }

}  // namespace framework
