// What gnustep-gui's NSView lacks or answers differently from the platform
// the wrappers are written against.
//
// Missing members: the enclosing menu item is nil (GNUstep's menu items hold
// no views); the hide, unhide, will-draw and backing-change hooks do nothing,
// as NSView's own; the backing conversions work at GNUstep's scale 1 with
// the screens' rounding rule; the layer and concurrent-drawing flags are
// stored only, beside each view until it is deallocated; the focus-ring mask
// draws nothing and has empty bounds.
//
// Full-screen mode: the view leaves its window for a borderless window that
// covers the screen asked for (the main screen for nil), which asks an EWMH
// window manager for its full-screen state and becomes key, so that the
// keyboard follows the view (GNUstep's borderless windows never become key);
// exitFullScreenModeWithOptions: puts the view back where it was (window,
// superview, place among its siblings, frame, resizing mask, first
// responder), closes that window and gives the keyboard back to the view's
// window.
// Of the options, "NSFullScreenModeAllScreens" (YES unless it says NO)
// covers every other screen with a black window, as the platform blanks
// them; "NSFullScreenModeWindowLevel" is the window's level (normal unless
// given), which the window manager hears as for any window;
// "NSFullScreenModeApplicationPresentationOptions" is the application's
// presentation options while the view is in full screen (X has no dock or
// menu bar of the system to hide: they are kept and read back). Any other
// option is kept with the view and has no effect.
//
// A view in no window draws nothing: needsToDrawRect: answers NO and no
// rectangle is being drawn (GNUstep read through the nil window).
//
// registerForDraggedTypes: raises for an empty list ("Types information
// missing"); an empty list is taken as no types.
//
// Page data: GNUstep's dataWithPDFInsideRect: puts the rectangle, at its
// view coordinates, on an A4 page, and its dataWithEPSInsideRect: is
// PostScript for an A4 page. The view is printed on a square page that holds
// the rectangle at its view coordinates (GNUstep swaps the sides of a wide
// page), and that page is drawn again by poppler, moved so that the
// rectangle lands at the origin, onto a cairo PDF or EPS surface of the
// rectangle's size. An empty rectangle has no page: nil, and so has a view
// whose drawing raises (GNUstep's alert panel about the failed print, which
// would wait for a click, is ended at once).
//
// cacheDisplayInRect:toBitmapImageRep: copies what the window shows, which
// is stale until the view was displayed, and leaves the bitmap empty for a
// view in a window off screen: the view is displayed in the rectangle first
// and the pixels read back from the focused rectangle of the window's
// backing.
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/gnustep/gui/SideTable.h"
#include "platform/gnustep/gui/WindowManagerHints.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace platform::gnustep::gui::completions {

namespace {

using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using platform::objc::Send;

// --- Stored flags ---

struct ViewFlags {
    bool wantsLayer = false;
    bool canDrawConcurrently = false;
};

SideTable<ViewFlags>& ViewFlagTable() {
    static framework::Immortal<SideTable<ViewFlags>> table;
    return table.Get();
}

IMP viewOriginalDealloc = nullptr;

void ViewFullScreenGone(id view);

void ViewDealloc(id self, SEL cmd) {
    ViewFlagTable().Take(self);
    ViewFullScreenGone(self);
    Original<void (*)(id, SEL)>(viewOriginalDealloc)(self, cmd);
}

BOOL ViewWantsLayer(id self, SEL) {
    const auto flags = ViewFlagTable().Find(self);
    return flags && flags->wantsLayer ? YES : NO;
}

void ViewSetWantsLayer(id self, SEL, BOOL wants) {
    ViewFlagTable().With(self, [&](ViewFlags& flags) { flags.wantsLayer = wants != NO; });
}

BOOL ViewCanDrawConcurrently(id self, SEL) {
    const auto flags = ViewFlagTable().Find(self);
    return flags && flags->canDrawConcurrently ? YES : NO;
}

void ViewSetCanDrawConcurrently(id self, SEL, BOOL can) {
    ViewFlagTable().With(self, [&](ViewFlags& flags) { flags.canDrawConcurrently = can != NO; });
}

// --- The rectangles being drawn ---

// GNUstep's needsToDrawRect: and getRectsBeingDrawn:count: read the drawing
// state of the view's window: for a view in no window they read through
// nil and crashed. Such a view is drawing nothing: no rectangle is being
// drawn and none needs it.
BOOL ViewNeedsToDrawRect(IMP original, id self, SEL cmd, Rect rect) {
    if (Msg<id>(self, Sel<"window">()) == nullptr) return NO;
    return CallImp<BOOL, Rect>(original, self, cmd, rect);
}

void ViewRectsBeingDrawn(IMP original, id self, SEL cmd, const Rect** rects, NSInteger* count) {
    if (Msg<id>(self, Sel<"window">()) != nullptr) {
        return CallImp<void, const Rect**, NSInteger*>(original, self, cmd, rects, count);
    }
    if (rects != nullptr) *rects = nullptr;
    if (count != nullptr) *count = 0;
}

// --- Plain answers ---

id ViewNoMenuItem(id, SEL) { return nullptr; }
void ViewNothing(id, SEL) {}
Rect ViewEmptyRect(id, SEL) { return Rect{}; }
Point ViewSamePoint(id, SEL, Point point) { return point; }
Rect ViewBackingAlignedRect(id, SEL, Rect rect, NSUInteger options) {
    return BackingAlignedAtScaleOne(rect, options);
}

// --- Full-screen mode ---

bool ViewRectEmpty(const Rect& r) { return !(r.size.width > 0) || !(r.size.height > 0); }

using objc::StrongId;

// Where a view in full-screen mode came from, and what it took with it.
struct ViewFullScreen {
    StrongId window;                 // the borderless window that shows it
    std::vector<StrongId> blankers;  // the black windows over the other screens
    StrongId formerWindow;           // nil for a view that had none
    StrongId superview;              // nil for a view that had none
    StrongId placeholder;            // in the former window while the view was its content view
    StrongId responder;              // the former first responder, when the view or one inside it
    StrongId options;
    NSUInteger index = 0;  // among the superview's subviews, back to front
    Rect frame{};
    NSUInteger autoresizing = 0;
    bool wasContentView = false;
    bool wasKey = false;
    bool presentationSet = false;
    NSUInteger presentation = 0;  // the application's, from before
};

SideTable<ViewFullScreen>& ViewFullScreenTable() {
    // Never destroyed: its windows are released by the views, not at exit.
    static framework::Immortal<SideTable<ViewFullScreen>> table;
    return table.Get();
}

// The option's object; nil when the options or the key are absent.
id ViewFullScreenOption(id options, const char* key) {
    if (options == nullptr ||
        Send<BOOL(id)>(options, Sel<"isKindOfClass:">(), objc::AsId(CachedClass<"NSDictionary">())) == NO) {
        return nullptr;
    }
    return Send<id(id)>(options, Sel<"objectForKey:">(), objc::MakeString(key).Get());
}

bool ViewFullScreenNumber(id value) {
    return value != nullptr && Send<BOOL(SEL)>(value, Sel<"respondsToSelector:">(), Sel<"integerValue">()) != NO;
}

BOOL ViewFullScreenCanBecomeKey(id, SEL) { return YES; }

// The window that shows a view in full screen: borderless, and yet it can
// become key and main, as the window the view came from could.
Class ViewFullScreenWindowClass() {
    static const Class cls = [] {
        constexpr const char* name = "HBFullScreenWindow";
        objc::ClassBuilder builder(CachedClass<"NSWindow">(), name);
        if (!builder.IsValid()) return objc::ClassNamed(name);
        builder.AddMethod<&ViewFullScreenCanBecomeKey>(Sel<"canBecomeKeyWindow">());
        builder.AddMethod<&ViewFullScreenCanBecomeKey>(Sel<"canBecomeMainWindow">());
        return builder.Register();
    }();
    return cls;
}

// A borderless window over `frame` of `screen`, not released when closed;
// the caller owns it. `keyed`: the window can become key (the view's);
// else it never does (a black one over another screen).
StrongId ViewFullScreenWindow(Rect frame, id screen, NSInteger level, bool keyed) {
    constexpr NSUInteger kBorderless = 0, kBuffered = 2;
    const Class cls = keyed ? ViewFullScreenWindowClass() : CachedClass<"NSWindow">();
    if (cls == nullptr) return StrongId();
    const id made = Send<id(Rect, NSUInteger, NSUInteger, BOOL, id)>(
        Send<id>(cls, Sel<"alloc">()),
        Sel<"initWithContentRect:styleMask:backing:defer:screen:">(), frame, kBorderless, kBuffered, NO, screen);
    StrongId window = StrongId::Adopt(made);
    if (!window) return window;
    Send<void(BOOL)>(made, Sel<"setReleasedWhenClosed:">(), NO);
    Send<void(NSInteger)>(made, Sel<"setLevel:">(), level);
    return window;
}

// Ordered in, and the window manager (when one runs) asked for its
// full-screen state: it reads the property of a window it has not taken on
// yet, and the request of one it has.
void ViewFullScreenShow(id window, bool key) {
    if (key) {
        Send<void(id)>(window, Sel<"makeKeyAndOrderFront:">(), nullptr);
    } else {
        Send<void>(window, Sel<"orderFrontRegardless">());
    }
    if (!wmhints::WindowManagerRuns()) return;
    wmhints::RequestState(wmhints::XWindowOfNumber(Send<NSInteger>(window, Sel<"windowNumber">())),
                          "_NET_WM_STATE_FULLSCREEN", true);
}

void ViewFullScreenClose(const StrongId& window) {
    if (!window) return;
    Send<void(id)>(window.Get(), Sel<"orderOut:">(), nullptr);
    Send<void>(window.Get(), Sel<"close">());
}

// The responder to give back: the view or one inside it (a field editor
// stands for the field it edits).
id ViewFullScreenResponder(id view, id window) {
    if (window == nullptr) return nullptr;
    id responder = Send<id>(window, Sel<"firstResponder">());
    if (responder == nullptr) return nullptr;
    if (Send<BOOL(SEL)>(responder, Sel<"respondsToSelector:">(), Sel<"isFieldEditor">()) != NO &&
        Send<BOOL>(responder, Sel<"isFieldEditor">()) != NO) {
        responder = Send<id>(responder, Sel<"delegate">());
    }
    if (responder == view) return responder;
    if (responder == nullptr ||
        Send<BOOL(id)>(responder, Sel<"isKindOfClass:">(), objc::AsId(CachedClass<"NSView">())) == NO) {
        return nullptr;
    }
    return Send<BOOL(id)>(responder, Sel<"isDescendantOf:">(), view) != NO ? responder : nullptr;
}

BOOL ViewEnterFullScreen(id self, SEL, id screen, id options) {
    if (ViewFullScreenTable().Find(self)) return NO;
    if (screen == nullptr) screen = Send<id>(CachedClass<"NSScreen">(), Sel<"mainScreen">());
    if (screen == nullptr) return NO;
    const Rect area = Send<Rect>(screen, Sel<"frame">());
    if (ViewRectEmpty(area)) return NO;

    const id all = ViewFullScreenOption(options, "NSFullScreenModeAllScreens");
    const bool allScreens = !ViewFullScreenNumber(all) || Send<BOOL>(all, Sel<"boolValue">()) != NO;
    const id levelOption = ViewFullScreenOption(options, "NSFullScreenModeWindowLevel");
    const NSInteger level = ViewFullScreenNumber(levelOption) ? Send<NSInteger>(levelOption, Sel<"integerValue">()) : 0;
    const id presentationOption = ViewFullScreenOption(options, "NSFullScreenModeApplicationPresentationOptions");

    ViewFullScreen state;
    state.options = StrongId::Retain(options);
    const id app = Send<id>(CachedClass<"NSApplication">(), Sel<"sharedApplication">());
    if (ViewFullScreenNumber(presentationOption)) {
        // First, so that options the application refuses leave the view in place.
        const NSUInteger previous = Send<NSUInteger>(app, Sel<"presentationOptions">());
        Send<void(NSUInteger)>(app, Sel<"setPresentationOptions:">(),
                               Send<NSUInteger>(presentationOption, Sel<"unsignedIntegerValue">()));
        state.presentationSet = true;
        state.presentation = previous;
    }
    state.window = ViewFullScreenWindow(area, screen, level, true);
    if (!state.window) {
        if (state.presentationSet) Send<void(NSUInteger)>(app, Sel<"setPresentationOptions:">(), state.presentation);
        return NO;
    }

    const StrongId keep = StrongId::Retain(self);
    const id former = Send<id>(self, Sel<"window">());
    const id superview = Send<id>(self, Sel<"superview">());
    state.formerWindow = StrongId::Retain(former);
    state.superview = StrongId::Retain(superview);
    state.responder = StrongId::Retain(ViewFullScreenResponder(self, former));
    state.frame = Send<Rect>(self, Sel<"frame">());
    state.autoresizing = Send<NSUInteger>(self, Sel<"autoresizingMask">());
    state.wasKey = former != nullptr && Send<BOOL>(former, Sel<"isKeyWindow">()) != NO;
    state.wasContentView = former != nullptr && Send<id>(former, Sel<"contentView">()) == self;
    if (state.wasContentView) {
        // The former window keeps a content view of its own meanwhile.
        state.placeholder = StrongId::Adopt(
            Send<id(Rect)>(Send<id>(CachedClass<"NSView">(), Sel<"alloc">()), Sel<"initWithFrame:">(), state.frame));
        Send<void(id)>(former, Sel<"setContentView:">(), state.placeholder.Get());
    } else if (superview != nullptr) {
        const id siblings = Send<id>(superview, Sel<"subviews">());
        state.index = Send<NSUInteger(id)>(siblings, Sel<"indexOfObjectIdenticalTo:">(), self);
        Send<void>(self, Sel<"removeFromSuperview">());
    }

    const id window = state.window.Get();
    Send<void(id)>(window, Sel<"setContentView:">(), self);
    constexpr NSUInteger kWidthAndHeightSizable = 2 | 16;
    Send<void(NSUInteger)>(self, Sel<"setAutoresizingMask:">(), kWidthAndHeightSizable);
    Send<void(Rect)>(self, Sel<"setFrame:">(), Rect{{0, 0}, area.size});
    if (state.responder) Send<BOOL(id)>(window, Sel<"makeFirstResponder:">(), state.responder.Get());

    if (allScreens) {
        const id screens = Send<id>(CachedClass<"NSScreen">(), Sel<"screens">());
        const NSUInteger count = screens != nullptr ? Send<NSUInteger>(screens, Sel<"count">()) : 0;
        for (NSUInteger i = 0; i < count; ++i) {
            const id other = Send<id(NSUInteger)>(screens, Sel<"objectAtIndex:">(), i);
            const Rect covered = Send<Rect>(other, Sel<"frame">());
            if (other == screen || Send<BOOL(id)>(other, Sel<"isEqual:">(), screen) != NO || ViewRectEmpty(covered)) {
                continue;
            }
            StrongId blanker = ViewFullScreenWindow(covered, other, level, false);
            if (!blanker) continue;
            Send<void(id)>(blanker.Get(), Sel<"setBackgroundColor:">(),
                           Send<id>(CachedClass<"NSColor">(), Sel<"blackColor">()));
            state.blankers.push_back(std::move(blanker));
        }
    }
    ViewFullScreenTable().With(self, [&](ViewFullScreen& entry) { entry = state; });
    for (const StrongId& blanker : state.blankers) ViewFullScreenShow(blanker.Get(), false);
    ViewFullScreenShow(window, true);
    return YES;
}

void ViewExitFullScreen(id self, SEL, id) {
    std::optional<ViewFullScreen> taken = ViewFullScreenTable().Take(self);
    if (!taken) return;
    const ViewFullScreen& state = *taken;
    const StrongId keep = StrongId::Retain(self);
    const id window = state.window.Get();
    // The full-screen window lets go of the view for a content view of its own.
    const StrongId blank = StrongId::Adopt(Send<id>(Send<id>(CachedClass<"NSView">(), Sel<"alloc">()), Sel<"init">()));
    if (Send<id>(window, Sel<"contentView">()) == self) {
        Send<void(id)>(window, Sel<"setContentView:">(), blank.Get());
    } else {
        Send<void>(self, Sel<"removeFromSuperview">());
    }

    const id former = state.formerWindow.Get();
    const id superview = state.superview.Get();
    if (state.wasContentView && former != nullptr) {
        Send<void(id)>(former, Sel<"setContentView:">(), self);
    } else if (superview != nullptr) {
        const id siblings = Send<id>(superview, Sel<"subviews">());
        const NSUInteger count = Send<NSUInteger>(siblings, Sel<"count">());
        if (state.index < count) {
            constexpr int kBelow = 1;  // GNUstep's NSWindowBelow
            Send<void(id, int, id)>(superview, Sel<"addSubview:positioned:relativeTo:">(), self, kBelow,
                                    Send<id(NSUInteger)>(siblings, Sel<"objectAtIndex:">(), state.index));
        } else {
            Send<void(id)>(superview, Sel<"addSubview:">(), self);
        }
    }
    Send<void(NSUInteger)>(self, Sel<"setAutoresizingMask:">(), state.autoresizing);
    Send<void(Rect)>(self, Sel<"setFrame:">(), state.frame);
    Send<void(BOOL)>(self, Sel<"setNeedsDisplay:">(), YES);

    if (state.presentationSet) {
        const id app = Send<id>(CachedClass<"NSApplication">(), Sel<"sharedApplication">());
        Send<void(NSUInteger)>(app, Sel<"setPresentationOptions:">(), state.presentation);
    }
    // The keyboard goes back with the view: to its window, when that was
    // key before or the full-screen window is now. The window takes the
    // focus while the full-screen window is still on screen: closed first,
    // the focused window's going made the window manager fall back on a
    // window of its own choice (openbox: its own window for a moment, which
    // deactivated the application, then the window focused before), and
    // that came after the program's request and won.
    const bool keyed = state.wasKey || Send<BOOL>(window, Sel<"isKeyWindow">()) != NO;
    if (former != nullptr) {
        if (keyed && Send<BOOL>(former, Sel<"isVisible">()) != NO) {
            const bool main = Send<BOOL>(window, Sel<"isMainWindow">()) != NO;
            Send<void>(former, Sel<"makeKeyWindow">());
            if (main && Send<BOOL>(former, Sel<"canBecomeMainWindow">()) != NO) {
                Send<void>(former, Sel<"makeMainWindow">());
            }
        }
        if (state.responder && Send<id>(state.responder.Get(), Sel<"window">()) == former) {
            Send<BOOL(id)>(former, Sel<"makeFirstResponder:">(), state.responder.Get());
        }
    }
    ViewFullScreenClose(state.window);
    for (const StrongId& blanker : state.blankers) ViewFullScreenClose(blanker);
}

// A view let go of while in full-screen mode (taken out of its full-screen
// window by the application) takes that window with it.
void ViewFullScreenGone(id view) {
    const std::optional<ViewFullScreen> taken = ViewFullScreenTable().Take(view);
    if (!taken) return;
    ViewFullScreenClose(taken->window);
    for (const StrongId& blanker : taken->blankers) ViewFullScreenClose(blanker);
}

BOOL ViewIsInFullScreen(id self, SEL) { return ViewFullScreenTable().Find(self) ? YES : NO; }

// --- Moving the dirty area ---

ptrdiff_t viewInvalidRectOffset = -1;

// The parts of `outer` outside `hole`: up to four bands.
std::vector<Rect> ViewRectMinus(const Rect& outer, const Rect& hole) {
    const Rect cut = Intersection(outer, hole);
    if (ViewRectEmpty(cut)) return {outer};
    std::vector<Rect> parts;
    const double left = outer.origin.x, right = outer.origin.x + outer.size.width;
    const double bottom = outer.origin.y, top = outer.origin.y + outer.size.height;
    const double cutLeft = cut.origin.x, cutRight = cut.origin.x + cut.size.width;
    const double cutBottom = cut.origin.y, cutTop = cut.origin.y + cut.size.height;
    const Rect bands[] = {
        {{left, bottom}, {right - left, cutBottom - bottom}},
        {{left, cutTop}, {right - left, top - cutTop}},
        {{left, cutBottom}, {cutLeft - left, cutTop - cutBottom}},
        {{cutRight, cutBottom}, {right - cutRight, cutTop - cutBottom}},
    };
    for (const Rect& band : bands) {
        if (!ViewRectEmpty(band)) parts.push_back(band);
    }
    return parts;
}

// GNUstep keeps one dirty rectangle per view (the union of what was
// marked): what of it lies inside `rect` moves by `delta`, clipped to
// `rect`; what lies outside stays.
void ViewTranslateRectsNeedingDisplay(id self, SEL, Rect rect, Size delta) {
    if (viewInvalidRectOffset < 0 || Send<BOOL>(self, Sel<"needsDisplay">()) == NO) return;
    const Rect dirty = *reinterpret_cast<const Rect*>(reinterpret_cast<const char*>(self) + viewInvalidRectOffset);
    const Rect inside = Intersection(dirty, rect);
    if (ViewRectEmpty(inside)) return;
    const Rect moved = Intersection(
        Rect{{inside.origin.x + delta.width, inside.origin.y + delta.height}, inside.size}, rect);
    const std::vector<Rect> kept = ViewRectMinus(dirty, rect);
    Send<void(BOOL)>(self, Sel<"setNeedsDisplay:">(), NO);
    for (const Rect& part : kept) Send<void(Rect)>(self, Sel<"setNeedsDisplayInRect:">(), part);
    if (!ViewRectEmpty(moved)) Send<void(Rect)>(self, Sel<"setNeedsDisplayInRect:">(), moved);
}

// --- Dragged types ---

IMP viewOriginalRegisterForDraggedTypes = nullptr;

void ViewRegisterForDraggedTypes(id self, SEL cmd, id types) {
    if (types != nullptr && Send<NSUInteger>(types, Sel<"count">()) == 0) {
        Send<void>(self, Sel<"unregisterDraggedTypes">());
        return;
    }
    Original<void (*)(id, SEL, id)>(viewOriginalRegisterForDraggedTypes)(self, cmd, types);
}

// --- Page data ---

enum class ViewPageKind { kPdf, kEps };

cairo_status_t ViewAppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

// The first page of `pdf` drawn again on a page of the rectangle's size,
// the rectangle (in the page's bottom-up coordinates) at its origin; empty
// when poppler or cairo fail.
std::vector<unsigned char> ViewCropPage(const void* pdf, size_t length, const Rect& rect, ViewPageKind kind) {
    std::vector<unsigned char> out;
    GBytes* bytes = g_bytes_new(pdf, length);
    PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
    g_bytes_unref(bytes);
    if (document == nullptr) return out;
    PopplerPage* page = poppler_document_get_n_pages(document) > 0 ? poppler_document_get_page(document, 0) : nullptr;
    if (page != nullptr) {
        double pageWidth = 0, pageHeight = 0;
        poppler_page_get_size(page, &pageWidth, &pageHeight);
        cairo_surface_t* surface =
            kind == ViewPageKind::kPdf
                ? cairo_pdf_surface_create_for_stream(&ViewAppendBytes, &out, rect.size.width, rect.size.height)
                : cairo_ps_surface_create_for_stream(&ViewAppendBytes, &out, rect.size.width, rect.size.height);
        if (kind == ViewPageKind::kEps) cairo_ps_surface_set_eps(surface, 1);
        cairo_t* cr = cairo_create(surface);
        // poppler draws top-down: the rectangle's top edge is the page's
        // height less its top.
        cairo_translate(cr, -rect.origin.x, -(pageHeight - rect.origin.y - rect.size.height));
        poppler_page_render_for_printing(page, cr);
        cairo_show_page(cr);
        const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        if (!drawn || !finished) out.clear();
        g_object_unref(page);
    }
    g_object_unref(document);
    return out;
}

// --- A failed print ---

// GNUstep's runOperation catches what is raised while the view prints (a
// drawRect: of the application's that raises) and reports it in an alert
// panel whose modal loop waits for a click: the caller of
// dataWithPDFInsideRect: would wait with it, for ever where no one sits at
// the screen (a converter, a test). While a page prints, a request waits in
// the run loop's modal-panel mode, which runs only inside a modal session,
// and ends such a session at once: runOperation answers NO and the page
// data is nil.
thread_local int viewPrintsUnderWay = 0;  // each thread prints through its own run loop

id ViewPrintModes() {
    static const framework::Immortal<objc::StrongId> modes([] {
        const objc::StrongId mode = objc::MakeString("NSModalPanelRunLoopMode");
        return objc::StrongId::Retain(
            Send<id(id)>(CachedClass<"NSArray">(), Sel<"arrayWithObject:">(), mode.Get()));
    }());
    return modes->Get();
}

id ViewAlertEnder();

void ViewAskToEndAlert() {
    const id loop = Send<id>(CachedClass<"NSRunLoop">(), Sel<"currentRunLoop">());
    Send<void(SEL, id, id, NSUInteger, id)>(loop, Sel<"performSelector:target:argument:order:modes:">(),
                                            Sel<"hostbindEndPrintAlert:">(), ViewAlertEnder(), nullptr,
                                            NSUInteger{0}, ViewPrintModes());
}

void ViewEndPrintAlert(id, SEL, id) {
    if (viewPrintsUnderWay == 0) return;
    const id app = Send<id>(CachedClass<"NSApplication">(), Sel<"sharedApplication">());
    if (Send<id>(app, Sel<"modalWindow">()) != nullptr) {
        Send<void>(app, Sel<"abortModal">());
        // The session looks at its state again after its next event.
        constexpr NSUInteger kApplicationDefined = 15;
        const id wake = Send<id(NSUInteger, Point, NSUInteger, double, NSInteger, id, short, NSInteger, NSInteger)>(
            CachedClass<"NSEvent">(),
            Sel<"otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:">(),
            kApplicationDefined, Point{}, NSUInteger{0}, 0.0, NSInteger{0}, nullptr, short{0}, NSInteger{0},
            NSInteger{0});
        Send<void(id, BOOL)>(app, Sel<"postEvent:atStart:">(), wake, YES);
    }
    // A request is performed once: the next alert of this print needs one.
    ViewAskToEndAlert();
}

Class ViewAlertEnderClass() {
    static const Class cls = [] {
        constexpr const char* name = "HBPrintAlertEnder";
        objc::ClassBuilder builder(CachedClass<"NSObject">(), name);
        if (!builder.IsValid()) return objc::ClassNamed(name);
        builder.AddMethod<&ViewEndPrintAlert>(Sel<"hostbindEndPrintAlert:">());
        return builder.Register();
    }();
    return cls;
}

id ViewAlertEnder() {
    static const framework::Immortal<objc::StrongId> ender(
        objc::StrongId::Adopt(Send<id>(Send<id>(ViewAlertEnderClass(), Sel<"alloc">()), Sel<"init">())));
    return ender->Get();
}

// While it lives, an alert session that opens on this thread ends at once.
class ViewPrintAlertGuard {
public:
    ViewPrintAlertGuard() {
        if (viewPrintsUnderWay++ == 0) ViewAskToEndAlert();
    }
    ~ViewPrintAlertGuard() {
        if (--viewPrintsUnderWay != 0) return;
        try {
            const id loop = Send<id>(CachedClass<"NSRunLoop">(), Sel<"currentRunLoop">());
            Send<void(id)>(loop, Sel<"cancelPerformSelectorsWithTarget:">(), ViewAlertEnder());
        } catch (...) {
            // A request left waiting does nothing once no print is under way.
        }
    }
    ViewPrintAlertGuard(const ViewPrintAlertGuard&) = delete;
    ViewPrintAlertGuard& operator=(const ViewPrintAlertGuard&) = delete;
};

// The view printed as PDF on a square page (GNUstep swaps a wide page's
// sides) that holds `rect` at its view coordinates; nil when it cannot.
id ViewPrintedPdf(id view, const Rect& rect) {
    const double side = std::ceil(std::max({rect.origin.x + rect.size.width, rect.origin.y + rect.size.height, 1.0}));
    const id shared = Send<id>(CachedClass<"NSPrintInfo">(), Sel<"sharedPrintInfo">());
    const id info = Send<id>(shared, Sel<"copy">());
    if (info == nullptr) return nullptr;
    Send<void(Size)>(info, Sel<"setPaperSize:">(), Size{side, side});
    for (const char* margin : {"setLeftMargin:", "setRightMargin:", "setTopMargin:", "setBottomMargin:"}) {
        Send<void(double)>(info, margin, 0.0);
    }
    constexpr NSInteger kClipPagination = 2;
    Send<void(NSInteger)>(info, Sel<"setHorizontalPagination:">(), kClipPagination);
    Send<void(NSInteger)>(info, Sel<"setVerticalPagination:">(), kClipPagination);
    Send<void(BOOL)>(info, Sel<"setHorizontallyCentered:">(), NO);
    Send<void(BOOL)>(info, Sel<"setVerticallyCentered:">(), NO);
    const id data = Send<id>(CachedClass<"NSMutableData">(), Sel<"data">());
    const id operation = Send<id(id, Rect, id, id)>(CachedClass<"NSPrintOperation">(),
                                                    Sel<"PDFOperationWithView:insideRect:toData:printInfo:">(), view,
                                                    rect, data, info);
    Send<void>(info, Sel<"release">());
    if (operation == nullptr) return nullptr;
    Send<void(BOOL)>(operation, Sel<"setShowsPrintPanel:">(), NO);
    Send<void(BOOL)>(operation, Sel<"setShowsProgressPanel:">(), NO);
    const ViewPrintAlertGuard alerts;
    if (Send<BOOL>(operation, Sel<"runOperation">()) == NO) return nullptr;
    return data;
}

// Not behind the callback guard: GNUstep's own raises pass to the caller.
// The C++ work in between throws nothing (allocation failure is caught).
id ViewPageData(id view, const Rect& rect, ViewPageKind kind) {
    if (ViewRectEmpty(rect) || !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) ||
        !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height)) {
        return nullptr;
    }
    const id printed = ViewPrintedPdf(view, rect);
    if (printed == nullptr) return nullptr;
    std::vector<unsigned char> cropped;
    try {
        cropped = ViewCropPage(Send<const void*>(printed, Sel<"bytes">()), Send<NSUInteger>(printed, Sel<"length">()),
                               rect, kind);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (cropped.empty()) return nullptr;
    return Send<id(const void*, NSUInteger)>(CachedClass<"NSData">(), Sel<"dataWithBytes:length:">(), cropped.data(),
                                             cropped.size());
}

id ViewDataWithPdf(id self, SEL, Rect rect) { return ViewPageData(self, rect, ViewPageKind::kPdf); }
id ViewDataWithEps(id self, SEL, Rect rect) { return ViewPageData(self, rect, ViewPageKind::kEps); }

// --- Caching the display off screen ---

IMP viewOriginalCacheDisplay = nullptr;

void ViewCacheDisplay(id self, SEL cmd, Rect rect, id bitmap) {
    const id window = Send<id>(self, Sel<"window">());
    if (window == nullptr || bitmap == nullptr) {
        Original<void (*)(id, SEL, Rect, id)>(viewOriginalCacheDisplay)(self, cmd, rect, bitmap);
        return;
    }
    // The view and its subviews draw into the window's backing, on screen
    // or not, and the pixels are read from there.
    Send<void(Rect)>(self, Sel<"displayRectIgnoringOpacity:">(), rect);
    Send<void>(self, Sel<"lockFocus">());
    const id drawn = Send<id(Rect)>(Send<id>(CachedClass<"NSBitmapImageRep">(), Sel<"alloc">()),
                                    Sel<"initWithFocusedViewRect:">(), rect);
    Send<void>(self, Sel<"unlockFocus">());
    if (drawn == nullptr) return;
    const NSInteger width = std::min(Send<NSInteger>(drawn, Sel<"pixelsWide">()), Send<NSInteger>(bitmap, Sel<"pixelsWide">()));
    const NSInteger height =
        std::min(Send<NSInteger>(drawn, Sel<"pixelsHigh">()), Send<NSInteger>(bitmap, Sel<"pixelsHigh">()));
    for (NSInteger y = 0; y < height; ++y) {
        for (NSInteger x = 0; x < width; ++x) {
            const id color = Send<id(NSInteger, NSInteger)>(drawn, Sel<"colorAtX:y:">(), x, y);
            if (color != nullptr) Send<void(id, NSInteger, NSInteger)>(bitmap, Sel<"setColor:atX:y:">(), color, x, y);
        }
    }
    Send<void>(drawn, Sel<"release">());
}

}  // namespace

void ViewMembers() {
    using namespace platform::objc;
    Class view = CachedClass<"NSView">();
    if (view == nullptr || !FirstToComplete(view, "hostbindViewCompleted")) return;
    // Added, not replaced: a platform that has them keeps its own.
    AddMethod<&ViewNoMenuItem>(view, Sel<"enclosingMenuItem">());
    for (const char* hook : {"viewDidHide", "viewDidUnhide", "viewWillDraw", "viewDidChangeBackingProperties",
                             "drawFocusRingMask", "noteFocusRingMaskChanged"}) {
        AddMethod<&ViewNothing>(view, Selector(hook));
    }
    AddMethod<&ViewEmptyRect>(view, Sel<"focusRingMaskBounds">());
    AddMethod<&ViewSamePoint>(view, Sel<"convertPointFromBacking:">());
    AddMethod<&ViewSamePoint>(view, Sel<"convertPointToBacking:">());
    AddMethod<&ViewBackingAlignedRect>(view, Sel<"backingAlignedRect:options:">());
    AddMethod<&ViewEnterFullScreen>(view, Sel<"enterFullScreenMode:withOptions:">());
    AddMethod<&ViewExitFullScreen>(view, Sel<"exitFullScreenModeWithOptions:">());
    AddMethod<&ViewIsInFullScreen>(view, Sel<"isInFullScreenMode">());
    viewInvalidRectOffset = InstanceVariableOffset(view, "_invalidRect");
    AddMethod<&ViewTranslateRectsNeedingDisplay>(view, Sel<"translateRectsNeedingDisplayInRect:by:">());
    if (AddMethod<&ViewWantsLayer>(view, Sel<"wantsLayer">())) {
        AddMethod<&ViewSetWantsLayer>(view, Sel<"setWantsLayer:">());
        AddMethod<&ViewCanDrawConcurrently>(view, Sel<"canDrawConcurrently">());
        AddMethod<&ViewSetCanDrawConcurrently>(view, Sel<"setCanDrawConcurrently:">());
        viewOriginalDealloc = ReplaceUnguarded<&ViewDealloc>(view, Sel<"dealloc">());
        if (viewOriginalDealloc == nullptr) viewOriginalDealloc = SuperImplementation(view, Sel<"dealloc">());
    }
    viewOriginalRegisterForDraggedTypes =
        ReplaceUnguarded<&ViewRegisterForDraggedTypes>(view, Sel<"registerForDraggedTypes:">());
    ReplaceUnguarded<&ViewDataWithPdf>(view, Sel<"dataWithPDFInsideRect:">());
    ReplaceUnguarded<&ViewDataWithEps>(view, Sel<"dataWithEPSInsideRect:">());
    viewOriginalCacheDisplay = ReplaceUnguarded<&ViewCacheDisplay>(view, Sel<"cacheDisplayInRect:toBitmapImageRep:">());
    MethodHooks<&ViewNeedsToDrawRect>::Install(view, Sel<"needsToDrawRect:">(), false);
    MethodHooks<&ViewRectsBeingDrawn>::Install(view, Sel<"getRectsBeingDrawn:count:">(), false);
}

}  // namespace platform::gnustep::gui::completions
