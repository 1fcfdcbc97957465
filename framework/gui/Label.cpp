/*
 * Shows static text through an NSTextField subclass made at run time, and turns that field's
 * Objective-C mouse messages into virtual calls on the C++ label. The constructor enters the field
 * in ViewRegistry, and the callbacks look the label up there by view, so a field that is not
 * registered falls back to plain NSTextField behaviour or does nothing. Setters store their value
 * in a member and then push it to the field. Text, alignment, font and text colour all end in
 * ApplyText, because an underlined text carries these as attributes of its own. FrameChanged keeps
 * the tracking rectangle behind the enter and exit events in step with the field's size.
 */
#include "framework/gui/Label.h"

#include <cmath>
#include <unordered_map>

#include "framework/gui/AppKitSupport.h"
#include "framework/gui/ViewRegistry.h"
#include "framework/gui/Window.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"

namespace framework {

using appkit::NSInteger;
using appkit::NSUInteger;
using appkit::Point;
using appkit::Rect;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

// NSTextAlignment values.
constexpr NSInteger kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2, kAlignNatural = 4;

}  // namespace

// Method bodies for the field class, with self as the view and cmd as the selector. Label
// befriends this struct, so the callbacks can keep the state of a press in mouseDownHandled_.
struct LabelCallbacks {
    static Ref<Label> Find(id view) { return ViewRegistry<Label>::Find(view); }
    // The event's place relative to the label's top-left corner.
    static Point Where(const Label& label, id event) {
        // The event gives window coordinates. Converting from view nil means from the window, and
        // taking off the label's position makes the point relative: a click at (112.5, 48) in the
        // content view on a label at (100, 40) gives (12.5, 8). A label without a window gets the
        // window point unchanged.
        const Point inWindow = Send<Point>(event, Sel<"locationInWindow">());
        Window* window = label.TrueWindow();
        if (window == nullptr) return inWindow;
        const Point inContent =
            Send<Point(Point, id)>(window->ContentView(), Sel<"convertPoint:fromView:">(), inWindow, nullptr);
        return Point{inContent.x - label.Left(), inContent.y - label.Top()};
    }
    static void Inherited(id self, SEL cmd, id event) {
        // Plays the part of a call to super. The implementation is taken from NSTextField itself,
        // since sending cmd to self would land in the override again and recurse without end.
        const IMP imp = class_getMethodImplementation(CachedClass<"NSTextField">(), cmd);
        reinterpret_cast<void (*)(id, SEL, id)>(reinterpret_cast<void (*)()>(imp))(self, cmd, event);
    }

    // The Ref keeps the label alive while its handler runs. The handler's answer decides two
    // things: true keeps the press from NSTextField and arms MouseUp, false passes the press on.
    static void MouseDown(id self, SEL cmd, id event) {
        const Ref<Label> label = Find(self);
        if (!label) return Inherited(self, cmd, event);
        const Point at = Where(*label, event);
        // Floor rather than a plain cast: -0.5 becomes -1, which lies outside the label, where a
        // cast would give 0, a place inside it.
        label->mouseDownHandled_ = label->Event_MouseDown(static_cast<int>(std::floor(at.x)),
                                                          static_cast<int>(std::floor(at.y)));
        if (!label->mouseDownHandled_) Inherited(self, cmd, event);
    }
    static void MouseUp(id self, SEL cmd, id event) {
        const Ref<Label> label = Find(self);
        if (!label || !label->mouseDownHandled_) return Inherited(self, cmd, event);
        // Cleared before the event is raised, so one accepted press gives at most one MouseUp,
        // whatever the handler does.
        label->mouseDownHandled_ = false;
        const Point at = Where(*label, event);
        label->Event_MouseUp(static_cast<int>(std::floor(at.x)), static_cast<int>(std::floor(at.y)));
    }
    static void MouseEntered(id self, SEL, id) {
        if (const Ref<Label> label = Find(self)) label->Event_MouseEnter();
    }
    static void MouseExited(id self, SEL, id) {
        if (const Ref<Label> label = Find(self)) label->Event_MouseExit();
    }

    static Class FieldClass() {
        // The static initializer registers the class once. Objective-C class names are unique in a
        // process, so a second registration under this name could not succeed.
        static const Class cls = [] {
            platform::objc::ClassBuilder builder(CachedClass<"NSTextField">(), "HBFLabelField");
            builder.AddMethod<&MouseDown>(Sel<"mouseDown:">());
            builder.AddMethod<&MouseUp>(Sel<"mouseUp:">());
            builder.AddMethod<&MouseEntered>(Sel<"mouseEntered:">());
            builder.AddMethod<&MouseExited>(Sel<"mouseExited:">());
            return builder.Register();
        }();
        return cls;
    }

    // Static because it runs while the Control base is still being constructed, before any member
    // of Label exists.
    static platform::objc::StrongId MakeField() {
        appkit::EnsureSharedApplication();
        platform::objc::AutoreleasePool pool;
        id field = Send<id(Rect)>(Send<id>(FieldClass(), Sel<"alloc">()), Sel<"initWithFrame:">(),
                                  appkit::MakeRect(0, 0, 100, 20));
        Send<void(BOOL)>(field, Sel<"setEditable:">(), NO);
        Send<void(BOOL)>(field, Sel<"setSelectable:">(), NO);
        Send<void(BOOL)>(field, Sel<"setBezeled:">(), NO);
        Send<void(BOOL)>(field, Sel<"setBordered:">(), NO);
        // alloc and init return a reference that we own; Adopt takes it over without another
        // retain. The field is not autoreleased, so it outlives the pool above.
        return platform::objc::StrongId::Adopt(field);
    }
};

// The field must be in the registry before its messages can reach the label. The last two calls
// bring the field in line with the member defaults: one line, and a background drawn in the
// window's colour.
Label::Label() : Control(LabelCallbacks::MakeField()) {
    ViewRegistry<Label>::Add(Handle(), this);
    SetMultiline(false);
    ApplyBackground();
}

// Leaves the registry first, so a mouse message that arrives during the teardown no longer finds a
// label that is half destroyed. The field itself is still there, as the Control base is destroyed
// after this body. A tag of 0 means that no tracking rectangle was set.
Label::~Label() {
    ViewRegistry<Label>::Remove(Handle());
    if (trackingTag_ != 0) {
        platform::objc::GuardTeardown(
            [&] { Send<void(NSInteger)>(Handle(), Sel<"removeTrackingRect:">(), trackingTag_); });
    }
}

String Label::Text() const { return text_; }

void Label::SetText(const String& text) {
    appkit::RequireMainThread("A label");
    text_ = text;
    ApplyText();
}

void Label::SetMultiline(bool multiline) {
    appkit::RequireMainThread("A label");
    multiline_ = multiline;
    id cell = Send<id>(Handle(), Sel<"cell">());
    Send<void(BOOL)>(cell, Sel<"setWraps:">(), multiline ? YES : NO);
    Send<void(BOOL)>(Handle(), Sel<"setNeedsDisplay:">(), YES);
}

// Stores the value unchecked, so TextAlign returns what was given; ApplyText maps it to the
// platform's value.
void Label::SetTextAlign(int alignment) {
    appkit::RequireMainThread("A label");
    alignment_ = alignment;
    ApplyText();
}

void Label::SetSelectable(bool selectable) {
    appkit::RequireMainThread("A label");
    selectable_ = selectable;
    Send<void(BOOL)>(Handle(), Sel<"setSelectable:">(), selectable ? YES : NO);
}

void Label::SetTransparent(bool transparent) {
    appkit::RequireMainThread("A label");
    transparent_ = transparent;
    ApplyBackground();
}

void Label::SetBackColor(Color color) {
    appkit::RequireMainThread("A label");
    backColor_ = color;
    // Choosing a colour also switches it on. SetHasBackColor(false) leaves backColor_ as it is, so
    // switching it on again brings the same colour back.
    hasBackColor_ = true;
    ApplyBackground();
}

void Label::SetHasBackColor(bool has) {
    appkit::RequireMainThread("A label");
    hasBackColor_ = has;
    ApplyBackground();
}

// By default the press goes on to NSTextField and no MouseUp follows.
bool Label::Event_MouseDown(int, int) { return false; }

void Label::ApplyBackground() {
    // Opaque labels take the window's colour unless they have their own.
    id color = hasBackColor_ ? appkit::ToNSColor(backColor_)
                             : Send<id>(CachedClass<"NSColor">(), Sel<"windowBackgroundColor">());
    // The colour is set on a transparent label too, so it is in place once the background is drawn
    // again.
    Send<void(id)>(Handle(), Sel<"setBackgroundColor:">(), color);
    Send<void(BOOL)>(Handle(), Sel<"setDrawsBackground:">(), transparent_ ? NO : YES);
    Send<void(BOOL)>(Handle(), Sel<"setNeedsDisplay:">(), YES);
}

void Label::ApplyText() {
    platform::objc::AutoreleasePool pool;
    NSInteger alignment = kAlignNatural;
    // The two enumerations number the sides differently, so the value cannot be passed through:
    // AlignRight is 3 here and 1 on the platform. AlignDefault and values outside the enumeration
    // become left.
    switch (alignment_) {
        case AlignLeft: alignment = kAlignLeft; break;
        case AlignCenter: alignment = kAlignCenter; break;
        case AlignRight: alignment = kAlignRight; break;
        default: alignment = kAlignLeft; break;
    }
    Send<void(NSInteger)>(Handle(), Sel<"setAlignment:">(), alignment);
    const auto text = appkit::ToNSString(text_);
    if (!Underline()) {
        Send<void(id)>(Handle(), Sel<"setStringValue:">(), text.Get());
    } else {
        // Underlining is an attribute of the text itself.
        id attributes = Send<id>(CachedClass<"NSMutableDictionary">(), Sel<"dictionary">());
        id one = Send<id(NSInteger)>(CachedClass<"NSNumber">(), Sel<"numberWithInteger:">(), 1);
        Send<void(id, id)>(attributes, Sel<"setObject:forKey:">(), one, appkit::Constant("NSUnderlineStyleAttributeName"));
        // Attributes in the string take the place of the field's own font, colour and alignment,
        // so all three are repeated here. Without them the underlined text would not follow the
        // label's settings.
        Send<void(id, id)>(attributes, Sel<"setObject:forKey:">(), Font(), appkit::Constant("NSFontAttributeName"));
        Send<void(id, id)>(attributes, Sel<"setObject:forKey:">(), appkit::ToNSColor(TextColor()),
                           appkit::Constant("NSForegroundColorAttributeName"));
        id paragraph = Send<id>(Send<id>(CachedClass<"NSMutableParagraphStyle">(), Sel<"alloc">()), Sel<"init">());
        // The dictionary retains the paragraph style, so our own reference can go at the end of
        // this block.
        platform::objc::StrongId ownedParagraph = platform::objc::StrongId::Adopt(paragraph);
        Send<void(NSInteger)>(paragraph, Sel<"setAlignment:">(), alignment);
        Send<void(id, id)>(attributes, Sel<"setObject:forKey:">(), paragraph,
                           appkit::Constant("NSParagraphStyleAttributeName"));
        platform::objc::StrongId string = platform::objc::StrongId::Adopt(
            Send<id(id, id)>(Send<id>(CachedClass<"NSAttributedString">(), Sel<"alloc">()),
                             Sel<"initWithString:attributes:">(), text.Get(), attributes));
        Send<void(id)>(Handle(), Sel<"setAttributedStringValue:">(), string.Get());
    }
    Send<void(BOOL)>(Handle(), Sel<"setNeedsDisplay:">(), YES);
}

// Sets the field's font for plain text, then builds the text again, as an underlined string still
// holds the font it was made with. ApplyTextColor does the same for the colour.
void Label::ApplyFont() {
    Send<void(id)>(Handle(), Sel<"setFont:">(), Font());
    ApplyText();
}

void Label::ApplyTextColor() {
    Send<void(id)>(Handle(), Sel<"setTextColor:">(), appkit::ToNSColor(TextColor()));
    ApplyText();
}

void Label::FrameChanged() {
    // A tracking rectangle keeps the geometry it was added with and does not follow the view. The
    // old one goes first, or the label would get enter and exit events for both.
    if (trackingTag_ != 0) Send<void(NSInteger)>(Handle(), Sel<"removeTrackingRect:">(), trackingTag_);
    const Rect bounds = Send<Rect>(Handle(), Sel<"bounds">());
    trackingTag_ = Send<NSInteger(Rect, id, void*, BOOL)>(Handle(), Sel<"addTrackingRect:owner:userData:assumeInside:">(),
                                                          bounds, Handle(), nullptr, NO);
}

}  // namespace framework
