#include "framework/gui/MessageBox.h"

#include <errno.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "framework/gui/AppKitSupport.h"
#include "framework/gui/EventLoop.h"
#include "platform/objc/AutoreleasePool.h"

namespace framework {

using appkit::MakeRect;
using appkit::NSInteger;
using appkit::NSUInteger;
using appkit::Rect;
using appkit::Size;
using appkit::StrongId;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

std::mutex gHookMutex;
testing::MessageBoxHook gHook;

testing::MessageBoxHook CurrentHook() {
    std::lock_guard lock(gHookMutex);
    return gHook;
}

// The box's layout, in points: the application's icon at the top left, the
// message beside it, OK at the bottom right.
constexpr double kBoxMargin = 16;
constexpr double kBoxIconSide = 48;
constexpr double kBoxGap = 12;
constexpr double kBoxTextMaxWidth = 400;
constexpr double kBoxButtonMinWidth = 72;
constexpr double kBoxButtonHeight = 24;
constexpr double kBoxBottomMargin = 12;
constexpr NSUInteger kBoxTitled = 1;
constexpr NSUInteger kBoxBuffered = 2;

id NewObject(const Class cls) { return Send<id>(cls, Sel<"alloc">()); }

// The message's view. GNUstep's alert panel sized its title line by one
// measurement and drew it by another: the last words of a longer message
// wrapped into a second line that its one-line field cut off ("The
// preferences file could not be"), and it filled the empty body with "No
// information". Here the text system that draws the message also measures
// it: a text view, as wide as its longest line up to kBoxTextMaxWidth, as
// high as its lines; taller than the screen allows, it scrolls.
struct MessageText {
    StrongId view;  // the text view, or the scroll view around it
    Size size;
};

Size LaidOut(id textView, double width) {
    id container = Send<id>(textView, Sel<"textContainer">());
    id layout = Send<id>(textView, Sel<"layoutManager">());
    Send<void(Size)>(container, Sel<"setContainerSize:">(), Size{width, 1.0e7});
    // Asking for the glyphs in the container lays them all out.
    (void)Send<platform::objc::RangeValue(id)>(layout, Sel<"glyphRangeForTextContainer:">(), container);
    const Rect used = Send<Rect(id)>(layout, Sel<"usedRectForTextContainer:">(), container);
    return Size{std::ceil(used.origin.x + used.size.width), std::ceil(used.origin.y + used.size.height)};
}

MessageText MakeMessageText(const String& message, double maxHeight) {
    StrongId textView = StrongId::Adopt(
        Send<id(Rect)>(NewObject(CachedClass<"NSTextView">()), Sel<"initWithFrame:">(),
                       MakeRect(0, 0, kBoxTextMaxWidth, 10)));
    id view = textView.Get();
    Send<void(BOOL)>(view, Sel<"setEditable:">(), NO);
    // Not selectable: it never takes the keyboard, so Return reaches OK.
    Send<void(BOOL)>(view, Sel<"setSelectable:">(), NO);
    Send<void(BOOL)>(view, Sel<"setRichText:">(), NO);
    Send<void(BOOL)>(view, Sel<"setDrawsBackground:">(), NO);
    Send<void(BOOL)>(view, Sel<"setHorizontallyResizable:">(), NO);
    Send<void(BOOL)>(view, Sel<"setVerticallyResizable:">(), NO);
    Send<void(Size)>(view, Sel<"setTextContainerInset:">(), Size{0, 0});
    id container = Send<id>(view, Sel<"textContainer">());
    Send<void(BOOL)>(container, Sel<"setWidthTracksTextView:">(), NO);
    Send<void(BOOL)>(container, Sel<"setHeightTracksTextView:">(), NO);
    Send<void(id)>(view, Sel<"setFont:">(), Send<id(double)>(CachedClass<"NSFont">(), Sel<"systemFontOfSize:">(), 0.0));
    const auto text = appkit::ToNSString(message);
    Send<void(id)>(view, Sel<"setString:">(), text.Get());

    Size size = LaidOut(view, kBoxTextMaxWidth);
    // Lines shorter than the widest allowed: the view narrows to them, with
    // a point to spare for rounding, unless the narrower container lays the
    // text out otherwise.
    const double padding = Send<double>(container, Sel<"lineFragmentPadding">());
    const double narrow = std::min(kBoxTextMaxWidth, size.width + padding + 1);
    if (narrow < kBoxTextMaxWidth) {
        const Size again = LaidOut(view, narrow);
        if (again.height == size.height) {
            size = Size{narrow, again.height};
        } else {
            LaidOut(view, kBoxTextMaxWidth);
            size.width = kBoxTextMaxWidth;
        }
    } else {
        size.width = kBoxTextMaxWidth;
    }
    size.height = std::max(size.height, 1.0);
    Send<void(Rect)>(view, Sel<"setFrame:">(), MakeRect(0, 0, size.width, size.height));
    if (size.height <= maxHeight) return {std::move(textView), size};

    StrongId scroll = StrongId::Adopt(Send<id(Rect)>(NewObject(CachedClass<"NSScrollView">()), Sel<"initWithFrame:">(),
                                                     MakeRect(0, 0, size.width, maxHeight)));
    Send<void(BOOL)>(scroll.Get(), Sel<"setHasVerticalScroller:">(), YES);
    Send<void(BOOL)>(scroll.Get(), Sel<"setDrawsBackground:">(), NO);
    const double scroller = Send<double>(CachedClass<"NSScroller">(), Sel<"scrollerWidth">());
    Send<void(Rect)>(scroll.Get(), Sel<"setFrame:">(), MakeRect(0, 0, size.width + scroller, maxHeight));
    Send<void(id)>(scroll.Get(), Sel<"setDocumentView:">(), view);
    return {std::move(scroll), Size{size.width + scroller, maxHeight}};
}

// The modal panel of one message: titled, without a close button (a window
// manager's close request answers it as its OK button, WindowCloseRequests
// in the platform completions), Return presses OK, Escape ends it as well.
StrongId MakeBoxPanel(const String& message) {
    id screen = Send<id>(CachedClass<"NSScreen">(), Sel<"mainScreen">());
    const Rect area = screen != nullptr ? Send<Rect>(screen, Sel<"visibleFrame">()) : MakeRect(0, 0, 800, 600);
    const double chrome = kBoxMargin + kBoxGap + kBoxButtonHeight + kBoxBottomMargin + 60;  // and a title bar
    const MessageText text = MakeMessageText(message, std::max(100.0, area.size.height - chrome));

    StrongId button = StrongId::Adopt(
        Send<id(Rect)>(NewObject(CachedClass<"NSButton">()), Sel<"initWithFrame:">(), MakeRect(0, 0, 10, 10)));
    const auto ok = appkit::ToNSString(std::string_view("OK"));
    Send<void(id)>(button.Get(), Sel<"setTitle:">(), ok.Get());
    const auto returnKey = appkit::ToNSString(std::string_view("\r"));
    Send<void(id)>(button.Get(), Sel<"setKeyEquivalent:">(), returnKey.Get());
    Send<void(id)>(button.Get(), Sel<"setTarget:">(), appkit::SharedApplication());
    Send<void(SEL)>(button.Get(), Sel<"setAction:">(), Sel<"stopModal">());
    Send<void>(button.Get(), Sel<"sizeToFit">());
    const double buttonWidth = std::max(kBoxButtonMinWidth, Send<Rect>(button.Get(), Sel<"frame">()).size.width + 16);

    const double textLeft = kBoxMargin + kBoxIconSide + kBoxGap;
    const double width = std::max(textLeft + text.size.width + kBoxMargin, kBoxMargin + buttonWidth + kBoxMargin);
    const double upper = std::max(kBoxIconSide, text.size.height);
    const double height = kBoxMargin + upper + kBoxGap + kBoxButtonHeight + kBoxBottomMargin;

    StrongId panel = StrongId::Adopt(Send<id(Rect, NSUInteger, NSUInteger, BOOL)>(
        NewObject(CachedClass<"NSPanel">()), Sel<"initWithContentRect:styleMask:backing:defer:">(),
        MakeRect(0, 0, width, height), kBoxTitled, kBoxBuffered, NO));
    if (!panel) throw UnsupportedOperationException("The message box could not be made");
    id window = panel.Get();
    Send<void(BOOL)>(window, Sel<"setReleasedWhenClosed:">(), NO);
    const auto title = appkit::ToNSString(std::string_view("Alert"));
    Send<void(id)>(window, Sel<"setTitle:">(), title.Get());
    id content = Send<id>(window, Sel<"contentView">());

    StrongId icon = StrongId::Adopt(Send<id(Rect)>(NewObject(CachedClass<"NSImageView">()), Sel<"initWithFrame:">(),
                                                   MakeRect(kBoxMargin, height - kBoxMargin - kBoxIconSide,
                                                            kBoxIconSide, kBoxIconSide)));
    Send<void(id)>(icon.Get(), Sel<"setImage:">(),
                   Send<id>(appkit::SharedApplication(), Sel<"applicationIconImage">()));
    Send<void(id)>(content, Sel<"addSubview:">(), icon.Get());

    Send<void(Rect)>(text.view.Get(), Sel<"setFrame:">(),
                     MakeRect(textLeft, height - kBoxMargin - text.size.height, text.size.width, text.size.height));
    Send<void(id)>(content, Sel<"addSubview:">(), text.view.Get());

    Send<void(Rect)>(button.Get(), Sel<"setFrame:">(),
                     MakeRect(width - kBoxMargin - buttonWidth, kBoxBottomMargin, buttonWidth, kBoxButtonHeight));
    Send<void(id)>(content, Sel<"addSubview:">(), button.Get());
    Send<void(id)>(window, Sel<"setDefaultButtonCell:">(), Send<id>(button.Get(), Sel<"cell">()));
    Send<void(id)>(window, Sel<"setInitialFirstResponder:">(), button.Get());
    Send<void>(window, Sel<"center">());
    return panel;
}

}  // namespace

int MsgBox(const String& message) {
    appkit::RequireMainThread("MsgBox");
    if (const auto hook = CurrentHook()) return hook(message);
    eventloop::Install();
    if (eventloop::EndingModalLoops()) {
        // The program is ending and nobody is there to answer (SIGTERM): the
        // box would only be closed again as its OK button closes it. The
        // message goes where the person who started the program looks.
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.ToUTF8().c_str());
        std::fflush(stderr);
        return 1;
    }
    platform::objc::AutoreleasePool pool;
    const StrongId panel = MakeBoxPanel(message);
    // The message text is no format: a "%" in it shows as it is.
    Send<NSInteger(id)>(appkit::SharedApplication(), Sel<"runModalForWindow:">(), panel.Get());
    Send<void(id)>(panel.Get(), Sel<"orderOut:">(), nullptr);
    Send<void>(panel.Get(), Sel<"close">());
    return 1;
}

void Beep() {
    appkit::RequireMainThread("Beep");
    appkit::EnsureSharedApplication();
    // NSBeep is an inline of GNUstep's headers: the graphics context beeps.
    id context = Send<id>(CachedClass<"NSGraphicsContext">(), Sel<"currentContext">());
    Send<void>(context, Sel<"NSBeep">());
}

namespace testing {

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard lock(gHookMutex);
    return std::exchange(gHook, std::move(hook));
}

MessageBoxRecorder::MessageBoxRecorder(int answer)
    : previous_(SetMessageBoxHook([this, answer](const String& message) {
          messages_.push_back(message);
          return answer;
      })) {}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHook(std::move(previous_)); }

}  // namespace testing

}  // namespace framework
