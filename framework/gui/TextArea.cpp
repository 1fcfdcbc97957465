/*
 * Puts an NSTextView inside an NSScrollView and turns the platform's change notifications into
 * Event_TextChange. The constructor enters the text view in a map from view to area and gives it a
 * delegate; a notification names the text view that sent it, and the map leads from there back to
 * the area. The text itself lives in the text view, which is fetched from the scroll view at each
 * use. Of the area's state, the read-only flag and the opened flag are kept here.
 */
#include "framework/gui/TextArea.h"

#include <cfloat>
#include <unordered_map>

#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"

namespace framework {

using appkit::NSUInteger;
using appkit::Rect;
using appkit::Size;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

constexpr NSUInteger kTextBezelBorder = 2;   // NSBorderType
constexpr NSUInteger kAreaWidthSizable = 2;  // NSAutoresizingMaskOptions

// The text views of the areas, to their area.
std::unordered_map<id, TextArea*>& Areas() {
    // The map holds plain pointers and keeps no area alive, so the destructor has to take its
    // entry out.
    static Immortal<std::unordered_map<id, TextArea*>> areas;
    return areas.Get();
}

}  // namespace

struct TextAreaCallbacks {
    // The delegate passed as the first argument is not needed: the notification's object is the
    // text view, which is the key of the map.
    static void TextDidChange(id, SEL, id notification) {
        const auto it = Areas().find(Send<id>(notification, Sel<"object">()));
        if (it == Areas().end()) return;
        // The lock gives nothing once the last reference is gone, so an area being destroyed gets
        // no event. Otherwise the reference keeps the area alive until its handler returns.
        const Ref<TextArea> area(std::static_pointer_cast<TextArea>(it->second->weak_from_this().lock()));
        if (area) area->Event_TextChange();
    }
    static Class DelegateClass() {
        // A class name can be registered with the runtime once, so the class is made at the first
        // call and kept.
        static const Class cls = [] {
            platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HBFTextAreaDelegate");
            builder.AddMethod<&TextDidChange>(Sel<"textDidChange:">());
            return builder.Register();
        }();
        return cls;
    }
    // Runs while the arguments of the Control base are evaluated, before any member of the area
    // exists; hence a static function that returns the finished scroll view.
    static platform::objc::StrongId MakeScrollView() {
        appkit::RequireMainThread("A text area");
        appkit::EnsureSharedApplication();
        platform::objc::AutoreleasePool pool;
        const Rect frame = appkit::MakeRect(0, 0, 200, 100);
        auto scroll = platform::objc::StrongId::Adopt(
            Send<id(Rect)>(Send<id>(CachedClass<"NSScrollView">(), Sel<"alloc">()), Sel<"initWithFrame:">(), frame));
        Send<void(BOOL)>(scroll.Get(), Sel<"setHasVerticalScroller:">(), YES);
        Send<void(BOOL)>(scroll.Get(), Sel<"setHasHorizontalScroller:">(), NO);
        Send<void(NSUInteger)>(scroll.Get(), Sel<"setBorderType:">(), kTextBezelBorder);
        // Read after the scroller and the border are set, since both can take room from the 200 by
        // 100 frame.
        const Size content = Send<Size>(scroll.Get(), Sel<"contentSize">());
        // A text view as wide as the scroll view's content, growing downwards
        // with its text; its width follows the scroll view's.
        auto text = platform::objc::StrongId::Adopt(
            Send<id(Rect)>(Send<id>(CachedClass<"NSTextView">(), Sel<"alloc">()), Sel<"initWithFrame:">(),
                           appkit::MakeRect(0, 0, content.width, content.height)));
        // The minimum height keeps the text view filling the visible part even when there is
        // little text, so a click below the last line still lands in it.
        Send<void(Size)>(text.Get(), Sel<"setMinSize:">(), Size{0, content.height});
        Send<void(Size)>(text.Get(), Sel<"setMaxSize:">(), Size{FLT_MAX, FLT_MAX});
        Send<void(BOOL)>(text.Get(), Sel<"setVerticallyResizable:">(), YES);
        Send<void(BOOL)>(text.Get(), Sel<"setHorizontallyResizable:">(), NO);
        Send<void(NSUInteger)>(text.Get(), Sel<"setAutoresizingMask:">(), kAreaWidthSizable);
        Send<void(BOOL)>(text.Get(), Sel<"setRichText:">(), NO);
        id container = Send<id>(text.Get(), Sel<"textContainer">());
        // The container bounds the lines in width, so they wrap, and leaves the height practically
        // unlimited, so layout does not stop at the visible part.
        Send<void(Size)>(container, Sel<"setContainerSize:">(), Size{content.width, FLT_MAX});
        Send<void(BOOL)>(container, Sel<"setWidthTracksTextView:">(), YES);
        // The scroll view retains its document view, which therefore outlives the local reference
        // released on return.
        Send<void(id)>(scroll.Get(), Sel<"setDocumentView:">(), text.Get());
        return scroll;
    }
};

TextArea::TextArea() : Control(TextAreaCallbacks::MakeScrollView()) {
    Areas()[TextView()] = this;
    // A text view does not retain its delegate; this member keeps it alive.
    delegate_ = platform::objc::StrongId::Adopt(
        Send<id>(Send<id>(TextAreaCallbacks::DelegateClass(), Sel<"alloc">()), Sel<"init">()));
    Send<void(id)>(TextView(), Sel<"setDelegate:">(), delegate_.Get());
}

TextArea::~TextArea() {
    Areas().erase(TextView());
    // The text view may outlive the area if something else holds it, so it must let go of the
    // delegate before delegate_ is released.
    platform::objc::GuardTeardown([&] { Send<void(id)>(TextView(), Sel<"setDelegate:">(), nullptr); });
}

id TextArea::TextView() const { return Send<id>(Handle(), Sel<"documentView">()); }

String TextArea::Text() const { return appkit::FromNSString(Send<id>(TextView(), Sel<"string">())); }

void TextArea::SetText(const String& text) {
    appkit::RequireMainThread("A text area");
    platform::objc::AutoreleasePool pool;
    const auto string = appkit::ToNSString(text);
    Send<void(id)>(TextView(), Sel<"setString:">(), string.Get());
}

// Adds to the end of the text storage directly, so the existing text is neither read out nor set
// again.
void TextArea::AppendText(const String& text) {
    appkit::RequireMainThread("A text area");
    platform::objc::AutoreleasePool pool;
    const auto string = appkit::ToNSString(text);
    id storage = Send<id>(TextView(), Sel<"textStorage">());
    id attributed = Send<id(id)>(Send<id>(CachedClass<"NSAttributedString">(), Sel<"alloc">()),
                                 Sel<"initWithString:">(), string.Get());
    const auto owned = platform::objc::StrongId::Adopt(attributed);
    Send<void(id)>(storage, Sel<"appendAttributedString:">(), attributed);
}

// Whether the text can be edited depends on this flag and on the enabled state together, so
// ApplyEnabled works out both again.
void TextArea::SetReadOnly(bool readOnly) {
    appkit::RequireMainThread("A text area");
    readOnly_ = readOnly;
    ApplyEnabled();
}

void TextArea::ApplyFont() { Send<void(id)>(TextView(), Sel<"setFont:">(), Font()); }

void TextArea::ApplyTextColor() { Send<void(id)>(TextView(), Sel<"setTextColor:">(), appkit::ToNSColor(TextColor())); }

// An enabled, read-only area is selectable but not editable, so its text can still be copied; a
// disabled one is neither.
void TextArea::ApplyEnabled() {
    Control::ApplyEnabled();
    const bool enabled = EffectivelyEnabled();
    Send<void(BOOL)>(TextView(), Sel<"setSelectable:">(), enabled ? YES : NO);
    Send<void(BOOL)>(TextView(), Sel<"setEditable:">(), enabled && !readOnly_ ? YES : NO);
}

void TextArea::Sync() {
    if (opened_) return;
    // Set before the event, so that a Sync reached from within the handler does not raise Open a
    // second time.
    opened_ = true;
    platform::objc::GuardCallback([this] { Event_Open(); });
}

}  // namespace framework
