/*
 * Implements what controls have in common: holding the NSView, the tree of parents and children,
 * bounds, enabled state, tab order, edge locks and font. A control starts with a free-standing
 * view and stored settings; Attach then puts the view into a window or a parent and applies them.
 * Bounds are given in the coordinates of the window's content view and converted wherever the
 * superview is another one. Subclasses join in through hooks such as FrameChanged, ApplyFont and
 * Sync.
 */
#include "framework/gui/Control.h"

#include <algorithm>
#include <cmath>

#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Window.h"
#include "platform/objc/CallbackGuard.h"

namespace framework {

using appkit::NSUInteger;
using appkit::Rect;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

// A margin bit lets that margin stretch, so in ApplyLocks it is the unlocked edge that sets a bit,
// not the locked one.
constexpr NSUInteger kMinXMargin = 1, kWidthSizable = 2, kMaxXMargin = 4, kMinYMargin = 8, kHeightSizable = 16,
                     kMaxYMargin = 32;
constexpr unsigned kItalicTrait = 1, kBoldTrait = 2;

// Halves go away from zero: 10.5 gives 11 and -10.5 gives -11.
int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

Control::Control(platform::objc::StrongId view) : view_(std::move(view)) {
    if (!view_) throw UnsupportedOperationException("The control's view could not be made");
}

// Parent and children refer to each other by plain pointers, so both directions are cut here. The
// children are not destroyed, only left without a parent.
Control::~Control() {
    if (parent_ != nullptr) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (Control* child : children_) child->parent_ = nullptr;
    // Leaving its superview autoreleases two transforms (GNUstep
    // recomputes the view's coordinates): a control that goes after the
    // event loop has no pool of the loop's. A child that a caller still
    // holds leaves this control's view first.
    platform::objc::GuardTeardown([&] {
        for (Control* child : children_) Send<void>(child->view_.Get(), Sel<"removeFromSuperview">());
        Send<void>(view_.Get(), Sel<"removeFromSuperview">());
    });
}

// Binds the control to its window and parent. A parent without a container view is refused before
// anything has changed, so a failed call leaves the control as it was.
void Control::Attach(Window& window, const String& name, Control* parent) {
    id superview = parent != nullptr ? parent->ContainerView() : window.ContentView();
    if (superview == nullptr) {
        throw InvalidArgumentException("Control " + parent->Name().ToUTF8() + " cannot hold other controls");
    }
    // The view's frame so far is taken as the place in window coordinates.
    const Rect place = Send<Rect>(view_.Get(), Sel<"frame">());
    // Must be set before SetBounds, which converts coordinates only for a control that has a
    // window.
    window_ = &window;
    name_ = name;
    parent_ = parent;
    if (parent != nullptr) {
        parent->children_.push_back(this);
        // A parent that is enabled itself but sits in a disabled one still passes on False.
        parentEnabled_ = parent->enabled_ && parent->parentEnabled_;
    }
    Send<void(id)>(superview, Sel<"addSubview:">(), view_.Get());
    // Comes after addSubview:, because the conversion needs the superview. A frame at (30, 40) put
    // into a flipped panel at (20, 10) ends up at (10, 30) within the panel, and so stays at (30,
    // 40) in the window.
    SetBounds(Round(place.origin.x), Round(place.origin.y), Round(place.size.width), Round(place.size.height));
    ApplyLocks();
    ApplyFont();
    ApplyTextColor();
    ApplyEnabled();
    RebuildTabOrder();
}

id Control::Superview() const { return Send<id>(view_.Get(), Sel<"superview">()); }

// --- place and size ---

namespace {

// The control's rectangle in the window's content view (flipped: origin at
// the top-left), or its own frame while it belongs to no window.
Rect PlaceOf(id view, Window* window) {
    const Rect frame = Send<Rect>(view, Sel<"frame">());
    if (window == nullptr) return frame;
    id superview = Send<id>(view, Sel<"superview">());
    if (superview == nullptr || superview == window->ContentView()) return frame;
    return Send<Rect(Rect, id)>(superview, Sel<"convertRect:toView:">(), frame, window->ContentView());
}

}  // namespace

// These four read the view each time and store nothing, so they also reflect sizes that AppKit
// changed through the edge locks.
int Control::Left() const { return Round(PlaceOf(view_.Get(), window_).origin.x); }
int Control::Top() const { return Round(PlaceOf(view_.Get(), window_).origin.y); }
int Control::Width() const { return Round(PlaceOf(view_.Get(), window_).size.width); }
int Control::Height() const { return Round(PlaceOf(view_.Get(), window_).size.height); }

void Control::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void Control::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
void Control::SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
void Control::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

// All changes of place made through the setters end here. Negative sizes become 0, and
// FrameChanged is called even when the bounds stay the same; ContainerControl relies on that call
// to make its controls.
void Control::SetBounds(int left, int top, int width, int height) {
    appkit::RequireMainThread("A control");
    Rect place = appkit::MakeRect(left, top, std::max(width, 0), std::max(height, 0));
    if (window_ != nullptr) {
        id superview = Superview();
        if (superview != nullptr && superview != window_->ContentView()) {
            place = Send<Rect(Rect, id)>(superview, Sel<"convertRect:fromView:">(), place, window_->ContentView());
        }
    }
    Send<void(Rect)>(view_.Get(), Sel<"setFrame:">(), place);
    Send<void(BOOL)>(view_.Get(), Sel<"setNeedsDisplay:">(), YES);
    FrameChanged();
}

// --- state ---

void Control::SetVisible(bool visible) {
    appkit::RequireMainThread("A control");
    visible_ = visible;
    Send<void(BOOL)>(view_.Get(), Sel<"setHidden:">(), visible ? NO : YES);
}

void Control::SetEnabled(bool enabled) {
    appkit::RequireMainThread("A control");
    enabled_ = enabled;
    ApplyEnabled();
}

// Passes the effective state down the tree without touching a child's own enabled_. A child that
// was disabled on its own therefore stays disabled when its parent is disabled and enabled again.
void Control::ApplyEnabled() {
    const bool effective = EffectivelyEnabled();
    // A plain NSView, such as a panel's, has no setEnabled: and would raise on it; its children
    // still get the state below.
    if (platform::objc::Responds(view_.Get(), Sel<"setEnabled:">())) {
        Send<void(BOOL)>(view_.Get(), Sel<"setEnabled:">(), effective ? YES : NO);
    }
    for (Control* child : children_) {
        child->parentEnabled_ = effective;
        child->ApplyEnabled();
    }
}

void Control::SetTabIndex(int index) {
    appkit::RequireMainThread("A control");
    tabIndex_ = index;
    RebuildTabOrder();
}

void Control::SetFocus() {
    appkit::RequireMainThread("A control");
    if (window_ == nullptr || window_->Handle() == nullptr) return;
    // The window answers NO when the present first responder will not give up the focus or the
    // view does not take it; then no event is raised.
    const BOOL made = platform::objc::Send<BOOL(id)>(window_->Handle(), "makeFirstResponder:", Handle());
    if (made != NO) Event_GotFocus();
}

// Links the controls that share this one's parent into a chain of next key views. With the tab
// indexes A = 2, B = 0 and C = 2 the order is B, A, C, and C's next view is nil.
void Control::RebuildTabOrder() {
    if (window_ == nullptr) return;
    // The siblings in tab order (creation order among equal indexes).
    std::vector<Control*> siblings;
    for (size_t i = 0; i < window_->ControlCount(); ++i) {
        Control* c = window_->ControlAt(i).Get();
        if (c->parent_ == parent_) siblings.push_back(c);
    }
    // Attach may run before the window lists the new control, which is then added as the last one
    // created.
    if (std::find(siblings.begin(), siblings.end(), this) == siblings.end()) siblings.push_back(this);
    std::stable_sort(siblings.begin(), siblings.end(),
                     [](const Control* a, const Control* b) { return a->tabIndex_ < b->tabIndex_; });
    for (size_t i = 0; i < siblings.size(); ++i) {
        id next = i + 1 < siblings.size() ? siblings[i + 1]->Handle() : nullptr;
        Send<void(id)>(siblings[i]->Handle(), Sel<"setNextKeyView:">(), next);
    }
}

void Control::SetLocks(bool left, bool top, bool right, bool bottom) {
    appkit::RequireMainThread("A control");
    lockLeft_ = left;
    lockTop_ = top;
    lockRight_ = right;
    lockBottom_ = bottom;
    ApplyLocks();
}

// Translates the locks into an autoresizing mask, one axis at a time. Locks on left, top and right
// give a flexible width (2) and a flexible bottom margin (8), so 10. With neither edge of an axis
// locked, both margins stretch and the size stays.
void Control::ApplyLocks() {
    NSUInteger mask = 0;
    if (lockLeft_ && lockRight_) mask |= kWidthSizable;
    else if (lockLeft_) mask |= kMaxXMargin;
    else if (lockRight_) mask |= kMinXMargin;
    else mask |= kMinXMargin | kMaxXMargin;
    // Top and bottom as seen on the screen: AppKit swaps the y margins of
    // a flipped superview itself.
    const NSUInteger topMargin = kMaxYMargin;
    const NSUInteger bottomMargin = kMinYMargin;
    if (lockTop_ && lockBottom_) mask |= kHeightSizable;
    else if (lockTop_) mask |= bottomMargin;
    else if (lockBottom_) mask |= topMargin;
    else mask |= topMargin | bottomMargin;
    Send<void(NSUInteger)>(view_.Get(), Sel<"setAutoresizingMask:">(), mask);
}

// --- font and colour ---

void Control::SetTextFont(const String& name) {
    appkit::RequireMainThread("A control");
    textFont_ = name;
    ApplyFont();
}
void Control::SetTextSize(double size) {
    appkit::RequireMainThread("A control");
    // 0 stands for the system's default size, which Font looks up; negative sizes are stored as 0
    // too.
    textSize_ = size > 0 ? size : 0;
    ApplyFont();
}
void Control::SetBold(bool bold) {
    appkit::RequireMainThread("A control");
    bold_ = bold;
    ApplyFont();
}
void Control::SetItalic(bool italic) {
    appkit::RequireMainThread("A control");
    italic_ = italic;
    ApplyFont();
}
void Control::SetUnderline(bool underline) {
    appkit::RequireMainThread("A control");
    underline_ = underline;
    ApplyFont();
}
void Control::SetTextColor(Color color) {
    appkit::RequireMainThread("A control");
    textColor_ = color;
    ApplyTextColor();
}

// Builds the font anew from the stored settings on each call. An empty name, "System" and
// "SmallSystem" mean the system font, the last with the small default size unless a size is set.
id Control::Font() const {
    id fontClass = platform::objc::AsId(CachedClass<"NSFont">());
    const bool small = textFont_ == String("SmallSystem");
    const bool system = small || textFont_.IsEmpty() || textFont_ == String("System");
    double size = textSize_;
    if (size <= 0) size = Send<double>(fontClass, small ? Sel<"smallSystemFontSize">() : Sel<"systemFontSize">());
    id font = nullptr;
    if (!system) {
        const auto name = appkit::ToNSString(textFont_);
        font = Send<id(id, double)>(fontClass, Sel<"fontWithName:size:">(), name.Get(), size);
    }
    // Also reached when no installed font has the name: the system font then stands in at the same
    // size.
    if (font == nullptr) font = Send<id(double)>(fontClass, Sel<"systemFontOfSize:">(), size);
    id manager = Send<id>(CachedClass<"NSFontManager">(), Sel<"sharedFontManager">());
    if (bold_) font = Send<id(id, unsigned)>(manager, Sel<"convertFont:toHaveTrait:">(), font, kBoldTrait);
    if (italic_) font = Send<id(id, unsigned)>(manager, Sel<"convertFont:toHaveTrait:">(), font, kItalicTrait);
    return font;
}

// Sync comes first, so a pending Open event runs before the view is drawn. display draws at once,
// while setNeedsDisplay: only marks the view for later.
void Control::Refresh() {
    appkit::RequireMainThread("A control");
    Sync();
    Send<void>(view_.Get(), Sel<"display">());
}

}  // namespace framework
