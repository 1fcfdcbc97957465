// The view wrapper against GNUstep's own answers: the hierarchy and its
// edge cases, geometry and autoresizing, the completed members, display
// read back from the X server and from cached bitmaps, focus, page data read
// back by poppler's tools and ghostscript, tool tips and tracking.
#include <gtest/gtest.h>
// Through the runtime header, which takes back objc.h's Nil macro (the
// framework's Nil would not compile): this file may open a unity unit.
#include "platform/objc/Runtime.h"
#include <objc/objc-exception.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "HostedControlSupport.h"
#include "PrintSupport.h"
#include "bridge/Members.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/menus/NSMenuItem.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSString.h"
#include "cocoa/windows/NSApplication.h"
#include "cocoa/windows/NSEvent.h"
#include "cocoa/workspace/NSPasteboard.h"
#include "cocoa/windows/NSResponder.h"
#include "cocoa/windows/NSScreen.h"
#include "cocoa/windows/NSView.h"
#include "framework/gui/AppKitSupport.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"
#include "support/PasteboardServer.h"
#include "support/SuiteLocks.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"
#include "support/XPointer.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSPoint;
using Cocoa::NSRect;
using Cocoa::NSSize;
using Cocoa::NSView;
using framework::New;
using framework::Ref;
using hostedtest::HostedTest;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;
using platform::objc::StrongId;

// Compares the four numbers exactly, with no tolerance. Expected rectangles therefore have to be
// whole numbers or come out of the same arithmetic as the result.
bool ViewTestSameRect(const NSRect& a, const NSRect& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

// Used in failure messages. std::to_string prints six decimals, so two rectangles that differ by
// less look the same here although ViewTestSameRect tells them apart.
std::string ViewTestRectText(const NSRect& r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " +
           std::to_string(r.size.width) + ", " + std::to_string(r.size.height) + ")";
}

// Passes for a wrapper object that holds a nil platform object. An empty Ref fails the first half,
// so this also checks that the caller can use the answer without a NilObjectException.
bool ViewTestWrapsNil(const Ref<Cocoa::NSObject>& wrapper) {
    return !wrapper.IsNil() && Cocoa::Equals(wrapper, Ref<Cocoa::NSObject>());
}

// --- Views made at run time ---

// What each drawing view fills itself with (red, green, blue), its tag, the
// text it draws and what it saw while drawing.
struct ViewTestState {
    // Colour parts from 0 to 1. Tests change them between two displays, so that new pixels can be
    // told from those drawn before.
    double red = 1, green = 0, blue = 0;
    NSInteger tag = 0;
    std::string text;
    double textEvery = 0;  // > 0: the text again every so many points up
    // The rectangles drawRect: was called with, in order. Tests clear the list before the display
    // they want to examine.
    std::vector<NSRect> drawn;
    // Kept for comparing pointers; it holds no reference to the view.
    id focusWhileDrawing = nullptr;
};

// State is keyed by the native view's address, because the added methods receive that and nothing
// of the wrapper. Looking up an unknown view makes an entry with the defaults, and an entry stays
// when its view goes. The map is made on first use.
std::map<id, ViewTestState>& ViewTestStates() {
    static std::map<id, ViewTestState> states;
    return states;
}

void ViewTestDrawRect(id self, SEL, NSRect rect) {
    // A reference into a std::map stays valid when other entries are added, so the state may be
    // held while the drawing goes on.
    ViewTestState& state = ViewTestStates()[self];
    state.drawn.push_back(rect);
    state.focusWhileDrawing = Send<id>(CachedClass<"NSView">(), "focusView");
    const id color = Send<id(double, double, double, double)>(
        CachedClass<"NSColor">(), "colorWithCalibratedRed:green:blue:alpha:", state.red, state.green, state.blue, 1.0);
    Send<void>(color, "set");
    // Fills the whole bounds, whatever rectangle was asked for. The clipping in force during the
    // drawing keeps the pixels outside that rectangle, which DisplayReachesTheXServer relies on
    // when it finds the old colour at (150, 100).
    Send<void(NSRect)>(CachedClass<"NSBezierPath">(), "fillRect:", Send<NSRect>(self, "bounds"));
    if (!state.text.empty()) {
        const auto text = framework::appkit::ToNSString(std::string_view(state.text));
        const id black = Send<id>(CachedClass<"NSColor">(), "blackColor");
        Send<void>(black, "set");
        const double height = Send<NSRect>(self, "bounds").size.height;
        // The first text stands at y 50. Without textEvery the step is the full height, so there
        // is one text; with textEvery 100 in a view 300 high the texts stand at 50, 150 and 250. A
        // view no higher than 50 gets none.
        for (double y = 50; y < height; y += state.textEvery > 0 ? state.textEvery : height) {
            Send<void(NSPoint, id)>(text.Get(), "drawAtPoint:withAttributes:", NSPoint{40, y}, nullptr);
        }
    }
}

NSInteger ViewTestTag(id self, SEL) { return ViewTestStates()[self].tag; }
// An opaque view needs nothing drawn behind it, so a display can start at the view itself instead
// of at an ancestor.
BOOL ViewTestOpaque(id, SEL) { return YES; }

// Three pages of 100 points, one above the other, for the printing tests.
BOOL ViewTestKnowsPageRange(id, SEL, Cocoa::NSRange* range) {
    *range = Cocoa::NSRange{1, 3};
    return YES;
}
// Pages count from 1 and from the top, while y grows upward. In a view 300 high page 1 starts at y
// 200, page 2 at 100 and page 3 at 0, which is the whole range that ViewTestKnowsPageRange
// reports.
NSRect ViewTestRectForPage(id self, SEL, NSInteger page) {
    const NSRect bounds = Send<NSRect>(self, "bounds");
    return NSRect{{0, bounds.size.height - 100.0 * static_cast<double>(page)}, {bounds.size.width, 100}};
}

// Makes the class on the first call and hands out the same one afterwards, since its name can be
// registered once in a process. The three overrides read their answers from ViewTestStates, apart
// from isOpaque, which is fixed.
Class ViewTestDrawingClass() {
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSView">(), "HBViewTestDrawingView");
        builder.AddMethod<&ViewTestDrawRect>(platform::objc::Selector("drawRect:"));
        builder.AddMethod<&ViewTestTag>(platform::objc::Selector("tag"));
        builder.AddMethod<&ViewTestOpaque>(platform::objc::Selector("isOpaque"));
        return builder.Register();
    }();
    return cls;
}

// Derives from the drawing class, so its pages carry the fill and the text that ViewTestDrawRect
// draws. Asking for the parent class here also registers it first when no test has used it yet.
Class ViewTestPagedClass() {
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(ViewTestDrawingClass(), "HBViewTestPagedView");
        builder.AddMethod<&ViewTestKnowsPageRange>(platform::objc::Selector("knowsPageRange:"));
        builder.AddMethod<&ViewTestRectForPage>(platform::objc::Selector("rectForPage:"));
        return builder.Register();
    }();
    return cls;
}

// A view whose drawing raises, as an application's faulty drawRect: would:
// an implementation of its own, outside the callback guard, so that the
// exception reaches GNUstep.
void ViewTestRaisingDrawRect(id, SEL, NSRect) {
    const auto name = framework::appkit::ToNSString(std::string_view("HBViewTestDrawingFailed"));
    const id exception = Send<id(id, id, id)>(CachedClass<"NSException">(), "exceptionWithName:reason:userInfo:",
                                              name.Get(), name.Get(), nullptr);
    objc_exception_throw(exception);
}

Class ViewTestRaisingClass() {
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSView">(), "HBViewTestRaisingView");
        using Draw = void (*)(id, SEL, NSRect);
        // This overload takes the bare function and its type encoding separately. The Draw alias
        // has to repeat the parameters of ViewTestRaisingDrawRect, because the encoding is built
        // from the alias.
        builder.AddMethod(platform::objc::Selector("drawRect:"),
                          platform::objc::Imp<&ViewTestRaisingDrawRect>(),
                          platform::objc::MethodTypes<Draw>());
        return builder.Register();
    }();
    return cls;
}

// A drawing view (owned by the wrapper) of that frame and colour.
Ref<NSView> ViewTestDrawing(const NSRect& frame, double red, double green, double blue, Class cls = nullptr) {
    const id view = Send<id(NSRect)>(Send<id>(cls != nullptr ? cls : ViewTestDrawingClass(), "alloc"),
                                     "initWithFrame:", frame);
    ViewTestState& state = ViewTestStates()[view];
    // Starts from a clean entry: a new view may lie at the address of an earlier one, whose
    // colour, text and recorded rectangles would otherwise carry over.
    state = ViewTestState{};
    state.red = red;
    state.green = green;
    state.blue = blue;
    // The view comes from alloc and init with a reference for the caller; true hands that one to
    // the wrapper, so nothing here releases it.
    return New<NSView>(view, true);
}

// A titled, buffered window (owned), shown or kept off screen.
StrongId ViewTestWindow(const NSRect& contentRect, bool shown) {
    constexpr NSUInteger kTitled = 1, kBuffered = 2;
    const id window = Send<id(NSRect, NSUInteger, NSUInteger, BOOL)>(
        Send<id>(CachedClass<"NSWindow">(), "alloc"), "initWithContentRect:styleMask:backing:defer:", contentRect,
        kTitled, kBuffered, NO);
    // The StrongId returned below owns the window's one reference. A window that released itself
    // on close would give that reference up a second time, as the tests both close the window and
    // let the StrongId go.
    Send<void(BOOL)>(window, "setReleasedWhenClosed:", NO);
    // Orders the window in without making it the key window. A window that is not shown still
    // exists for the views in it, which CachingTheDisplay uses.
    if (shown) Send<void(id)>(window, "orderFront:", nullptr);
    return StrongId::Adopt(window);
}

class NSViewTest : public HostedTest {
protected:
    void SetUp() override {
        HostedTest::SetUp();
        // A failed assertion here makes googletest skip the test body, so the tests may create
        // views and windows without looking for the application first.
        ASSERT_FALSE(Cocoa::NSApplication::App().IsNil());
    }
};

// --- Hierarchy and geometry ---

TEST_F(NSViewTest, HierarchyEdgeCases) {
    const auto lone = New<NSView>(NSRect{{0, 0}, {50, 40}});
    // Answers the platform gives as nil are wrappers that compare equal to Nil.
    EXPECT_TRUE(ViewTestWrapsNil(lone->Superview()));
    EXPECT_TRUE(ViewTestWrapsNil(lone->Window()));
    EXPECT_TRUE(ViewTestWrapsNil(lone->EnclosingMenuItem()));
    EXPECT_TRUE(ViewTestWrapsNil(lone->NextKeyView()));
    // These two answer a bare native pointer, so here nothing found is nullptr, unlike the wrapper
    // getters above.
    EXPECT_EQ(lone->WithTag(12345), nullptr);
    EXPECT_EQ(lone->EnclosingScrollView(), nullptr);
    EXPECT_EQ(lone->Subviews()->Count(), 0);
    const auto other = New<NSView>(NSRect{{0, 0}, {5, 5}});
    EXPECT_TRUE(ViewTestWrapsNil(lone->AncestorSharedWithView(other)));

    const Ref<NSView> nil;
    // The calls are wrapped in functions so that one loop can run them and name the one that did
    // not raise. The Nil is passed as receiver, first argument or later argument, so a check on
    // the first argument alone would not be enough.
    const std::vector<std::pair<const char*, std::function<void()>>> raising = {
        {"AddSubview(Nil)", [&] { lone->AddSubview(nil); }},
        {"ReplaceSubviewWith(Nil, view)", [&] { lone->ReplaceSubviewWith(nil, other); }},
        {"ReplaceSubviewWith(view, Nil)", [&] { lone->ReplaceSubviewWith(other, nil); }},
        {"WillMoveToSuperView(Nil)", [&] { lone->WillMoveToSuperView(nil); }},
        {"AddSubviewPositionedRelativeTo(view, 1, Nil)", [&] { lone->AddSubviewPositionedRelativeTo(other, 1, nil); }},
        {"SetSubviews(Nil)", [&] { lone->SetSubviews(Ref<Cocoa::NSArray>()); }},
        {"SetNextKeyView(Nil)", [&] { lone->SetNextKeyView(nil); }},
        {"SetTooltip(Nil)", [&] { lone->SetTooltip(Ref<Cocoa::NSString>()); }},
        {"CacheDisplayInRectToBitmapImageRep(r, Nil)",
         [&] { lone->CacheDisplayInRectToBitmapImageRep({{0, 0}, {1, 1}}, Ref<Cocoa::NSBitmapImageRep>()); }},
        {"EnterFullScreenModeWithOptions(Nil, options)",
         [&] { lone->EnterFullScreenModeWithOptions(Ref<Cocoa::NSScreen>(), Ref<Cocoa::NSDictionary>()); }},
        {"a Nil receiver", [&] { nil->Display(); }},
    };
    for (const auto& [what, call] : raising) {
        EXPECT_THROW(call(), framework::NilObjectException) << what;
    }
    // None of the refused calls may have changed the view on the way: other was passed to several
    // of them and must not have become a child.
    EXPECT_EQ(lone->Subviews()->Count(), 0);
    // The optional window passes nil.
    EXPECT_NO_THROW(lone->WillMoveToWindow(Ref<Cocoa::NSWindow>()));

    struct Case {
        int64_t x, y, width, height;
    };
    // Covers an empty rectangle, a negative origin and an ordinary one. The integers have to
    // arrive unchanged as the native view's frame.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{-10, 20, 5, 7}, Case{3, 4, 100, 200}}) {
        const auto view = New<NSView>(c.x, c.y, c.width, c.height);
        const NSRect expected{{static_cast<double>(c.x), static_cast<double>(c.y)},
                              {static_cast<double>(c.width), static_cast<double>(c.height)}};
        EXPECT_TRUE(ViewTestSameRect(view->Frame(), expected)) << ViewTestRectText(view->Frame());
    }
    EXPECT_FALSE(lone->IsOpague());
    EXPECT_TRUE(ViewTestDrawing({{0, 0}, {1, 1}}, 1, 0, 0)->IsOpague());
}

TEST_F(NSViewTest, NestingAndReplacing) {
    const auto parent = New<NSView>(NSRect{{0, 0}, {200, 100}});
    const auto a = ViewTestDrawing({{0, 0}, {10, 10}}, 1, 0, 0);
    const auto b = ViewTestDrawing({{10, 0}, {10, 10}}, 0, 1, 0);
    const auto c = ViewTestDrawing({{20, 0}, {10, 10}}, 0, 0, 1);
    parent->AddSubview(a);
    parent->AddSubview(b);
    constexpr int64_t kBelow = -1;
    parent->AddSubviewPositionedRelativeTo(c, kBelow, a);
    // Gives the children as native pointers in the order of the platform's list. The list is read
    // anew on each call, so the result shows the state after the step just made.
    const auto order = [&] {
        std::vector<id> ids;
        const id list = parent->Subviews()->id();
        for (NSUInteger i = 0; i < Send<NSUInteger>(list, "count"); ++i) {
            ids.push_back(Send<id(NSUInteger)>(list, "objectAtIndex:", i));
        }
        return ids;
    };
    // GNUstep puts the view "below" another just after it.
    EXPECT_EQ(order(), (std::vector<id>{a->id(), c->id(), b->id()}));
    EXPECT_TRUE(a->IsDescendantOf(parent));
    EXPECT_FALSE(parent->IsDescendantOf(a));
    EXPECT_EQ(a->Superview()->id(), parent->id());
    EXPECT_EQ(a->AncestorSharedWithView(b)->id(), parent->id());

    // Sorted by tag with the caller's comparator and context.
    ViewTestStates()[a->id()].tag = 3;
    ViewTestStates()[b->id()].tag = 1;
    ViewTestStates()[c->id()].tag = 2;
    EXPECT_EQ(parent->WithTag(2), c->id());
    // The context decides the direction. With sign 1 the smaller tag comes first, giving b, c, a
    // for the tags 1, 2, 3; with sign -1 the comparison turns round and gives a, c, b. Equal tags
    // answer 0. It captures nothing, so it converts to the plain function pointer the sort takes,
    // and the direction has to travel through the pointer.
    static constexpr NSView::SubviewComparator kByTag = [](id x, id y, void* context) noexcept -> int64_t {
        const int sign = *static_cast<const int*>(context);
        const NSInteger tx = Send<NSInteger>(x, "tag"), ty = Send<NSInteger>(y, "tag");
        return tx == ty ? 0 : ((tx < ty) == (sign > 0) ? -1 : 1);
    };
    int ascending = 1;
    parent->SortSubviewsUsingFunction(kByTag, &ascending);
    EXPECT_EQ(order(), (std::vector<id>{b->id(), c->id(), a->id()}));
    int descending = -1;
    parent->SortSubviewsUsingFunction(kByTag, &descending);
    EXPECT_EQ(order(), (std::vector<id>{a->id(), c->id(), b->id()}));

    // The new view takes the old one's place; the old one leaves.
    const auto d = ViewTestDrawing({{30, 0}, {10, 10}}, 1, 1, 0);
    parent->ReplaceSubviewWith(c, d);
    EXPECT_EQ(order(), (std::vector<id>{a->id(), d->id(), b->id()}));
    // Leaving the parent does not end the view: c still holds its own reference, so it can be
    // asked for its superview.
    EXPECT_TRUE(ViewTestWrapsNil(c->Superview()));
    EXPECT_EQ(d->Superview()->id(), parent->id());

    // The two ways to remove a child differ in whether the parent is marked for drawing; the list
    // of children must come out the same.
    b->RemoveFromSuperview();
    d->RemoveFromSuperviewWithoutNeedingDisplay();
    EXPECT_EQ(order(), (std::vector<id>{a->id()}));
    // The platform array itself, set back.
    parent->SetSubviews(New<Cocoa::NSArray>(framework::appkit::ArrayOf({b->id(), a->id()}), false));
    // b had been removed above and returns through the list, ahead of a. Setting the array both
    // adds the missing child and fixes the order.
    EXPECT_EQ(order(), (std::vector<id>{b->id(), a->id()}));
}

TEST_F(NSViewTest, AutoresizingMaskByMask) {
    constexpr int64_t kMinX = 1, kWidth = 2, kMaxX = 4, kMinY = 8, kHeight = 16, kMaxY = 32;
    struct Case {
        int64_t mask;
        NSRect expected;
    };
    // The parent grows from 200 x 100 to 300 x 150; the child sits at
    // (50, 30), 40 x 20.
    const Case cases[] = {
        {0, {{50, 30}, {40, 20}}},       {kMinX, {{150, 30}, {40, 20}}}, {kWidth, {{50, 30}, {140, 20}}},
        {kMaxX, {{50, 30}, {40, 20}}},   {kMinY, {{50, 80}, {40, 20}}},  {kHeight, {{50, 30}, {40, 70}}},
        {kMaxY, {{50, 30}, {40, 20}}},   {kWidth | kHeight, {{50, 30}, {140, 70}}},
        {kMinX | kMinY, {{150, 80}, {40, 20}}},
    };
    // The parent gains 100 in width and 50 in height, and the part the mask frees takes the whole
    // gain: x goes from 50 to 150 for kMinX, the width from 40 to 140 for kWidth, y from 30 to 80
    // for kMinY, the height from 20 to 70 for kHeight. With kMaxX, kMaxY or no mask the child
    // stays as it was. Views are made anew for each mask, so no case starts from another's layout.
    for (const Case& c : cases) {
        const auto parent = New<NSView>(NSRect{{0, 0}, {200, 100}});
        const auto child = New<NSView>(NSRect{{50, 30}, {40, 20}});
        parent->AddSubview(child);
        child->SetAutoresizingMask(c.mask);
        EXPECT_EQ(child->AutoresizingMask(), c.mask);
        // Resized without autoresizing, then laid out by the explicit call.
        parent->SetAutoresizesSubviews(false);
        parent->FrameSize({300, 150});
        EXPECT_TRUE(ViewTestSameRect(child->Frame(), {{50, 30}, {40, 20}}));
        parent->SetAutoresizesSubviews(true);
        EXPECT_TRUE(parent->AutoresizesSubviews());
        // The layout works from the difference between the size given here and the parent's
        // present one, 300 - 200 and 150 - 100. With autoresizing on during FrameSize the child
        // would have moved there already, and the check before this call would fail.
        parent->ResizeSubviewsWithOldSize({200, 100});
        EXPECT_TRUE(ViewTestSameRect(child->Frame(), c.expected))
            << "mask " << c.mask << ": " << ViewTestRectText(child->Frame());
    }
}

TEST_F(NSViewTest, GeometryAndStoredState) {
    const auto view = New<NSView>(NSRect{{10, 20}, {100, 50}});
    view->FrameOrigin({5, 6});
    view->FrameSize({70, 80});
    EXPECT_TRUE(ViewTestSameRect(view->Frame(), {{5, 6}, {70, 80}}));
    view->SetFrame({{1, 2}, {30, 40}});
    EXPECT_TRUE(ViewTestSameRect(view->Frame(), {{1, 2}, {30, 40}}));
    // Bounds of 60 x 80 in a frame of 30 x 40 put two units on each point, so the view counts as
    // scaled although it is not rotated.
    view->BoundsSize({60, 80});
    view->BoundsOrigin({3, 4});
    EXPECT_TRUE(ViewTestSameRect(view->Bounds(), {{3, 4}, {60, 80}})) << ViewTestRectText(view->Bounds());
    EXPECT_TRUE(view->IsRotatedOrScaledFromBase());
    // Bounds of the frame's own size take the scale away again, so that the rotations below start
    // from a plain view.
    view->SetBounds({{0, 0}, {30, 40}});
    EXPECT_FALSE(view->IsRotatedFromBase());
    // With an argument BoundsRotation sets the angle in degrees, and without one it reads it. The
    // frame's rotation below is a separate value.
    view->BoundsRotation(30.0);
    EXPECT_DOUBLE_EQ(view->BoundsRotation(), 30.0);
    view->SetFrameRotation(15.0);
    EXPECT_DOUBLE_EQ(view->FrameRotation(), 15.0);
    EXPECT_TRUE(view->IsRotatedFromBase());
    EXPECT_FALSE(view->IsFlipped());

    const auto child = New<NSView>(NSRect{{0, 0}, {5, 5}});
    view->AddSubview(child);
    // Hiding sets a flag on this view alone. The child's own flag stays false, and only the
    // question that includes the ancestors finds the parent hidden.
    view->SetHidden(true);
    EXPECT_TRUE(view->Hidden());
    EXPECT_FALSE(child->Hidden());
    EXPECT_TRUE(child->HiddenOrHasHiddenAncestor());
    view->SetHidden(false);
    EXPECT_FALSE(child->HiddenOrHasHiddenAncestor());

    view->SetPostsFrameChangedNotifications(false);
    EXPECT_FALSE(view->PostsFrameChangedNotifications());
    view->SetPostsBoundsChangedNotifications(true);
    EXPECT_TRUE(view->PostsBoundsChangedNotifications());
    const int64_t noRing = 1;
    view->SetFocusRingType(noRing);
    EXPECT_EQ(view->FocusRingType(), noRing);
    EXPECT_EQ(view->DefaultFocusRingType(), Send<int32_t>(CachedClass<"NSView">(), "defaultFocusRingType"));
    EXPECT_EQ(view->DefaultMenu()->id(), Send<id>(CachedClass<"NSView">(), "defaultMenu"));
    // The menu for a click is the view's own menu; a wrapper of nil while it
    // has none.
    constexpr NSUInteger kRightMouseDown = 3;
    // The event has to be a right button press for a context menu to be looked up. The factory
    // gives no reference to its caller, hence the false at the end.
    const auto click = New<Cocoa::NSEvent>(
        Send<id(NSUInteger, NSPoint, NSUInteger, double, NSInteger, id, NSInteger, NSInteger, float)>(
            CachedClass<"NSEvent">(),
            "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:clickCount:pressure:",
            kRightMouseDown, NSPoint{5, 5}, NSUInteger{0}, 0.0, NSInteger{0}, nullptr, NSInteger{0}, NSInteger{1},
            1.0F),
        false);
    EXPECT_TRUE(ViewTestWrapsNil(view->MenuForEvent(click)));
    const auto menu = Cocoa::NSMenu::Create("HB Context");
    // The menu is set on the native view, past the wrapper, so the check below shows that
    // MenuForEvent asks the platform and not a copy of its own.
    Send<void(id)>(view->id(), "setMenu:", menu->id());
    const auto shown = view->MenuForEvent(click);
    ASSERT_FALSE(shown.IsNil());
    EXPECT_EQ(shown->id(), menu->id());
    Send<void(id)>(view->id(), "setMenu:", nullptr);

    // Stored per view and forgotten with it.
    const auto other = New<NSView>(NSRect{{0, 0}, {5, 5}});
    view->SetWantsLayer(true);
    view->SetCanDrawConcurrently(true);
    EXPECT_TRUE(view->WantsLayer());
    EXPECT_TRUE(view->CanDrawConcurrently());
    EXPECT_FALSE(other->WantsLayer());
    EXPECT_FALSE(other->CanDrawConcurrently());
    // The two flags are independent: clearing one must leave the other set.
    view->SetWantsLayer(false);
    EXPECT_FALSE(view->WantsLayer());
    EXPECT_TRUE(view->CanDrawConcurrently());

    // The wrapper holds one reference of its own.
    wrapperchecks::ExpectSoleReference(New<NSView>(NSRect{{0, 0}, {1, 1}}), "a new view");
}

TEST_F(NSViewTest, CompletedMembers) {
    const auto view = New<NSView>(NSRect{{0, 0}, {100, 100}});
    EXPECT_NO_THROW(view->DidHide());
    EXPECT_NO_THROW(view->DidUnhide());
    EXPECT_NO_THROW(view->WillDraw());
    EXPECT_NO_THROW(view->DidChangeBackingProperties());
    EXPECT_NO_THROW(view->DrawFocusRingMask());
    EXPECT_NO_THROW(view->NoteFocusRingMaskChanged());
    EXPECT_TRUE(ViewTestSameRect(view->FocusRingMaskBounds(), {}));
    // With a backing scale of 1 a point converts to itself, fractions and negative values
    // included.
    const NSPoint point = view->ConvertPointFromBacking({1.25, -7.5});
    EXPECT_EQ(point.x, 1.25);
    EXPECT_EQ(point.y, -7.5);
    // Aligned as the screens align (GNUstep's scale 1).
    const auto screen = Cocoa::NSScreen::MainScreen();
    ASSERT_FALSE(screen.IsNil());
    // Neither its origin nor its far edges, 10.9 and 4.8, are whole numbers, so the directions
    // give different results: outward spans 0 to 11 and 1 to 5, inward 1 to 10 and 2 to 4. A wrong
    // choice of option could not pass unseen.
    const NSRect odd{{0.4, 1.6}, {10.5, 3.2}};
    constexpr int64_t kAllOutward = 0xF00, kAllInward = 0xF, kAllNearest = 0xF0000;
    for (const int64_t options : {kAllOutward, kAllInward, kAllNearest, int64_t{0}}) {
        EXPECT_TRUE(ViewTestSameRect(view->BackingAlignedRect(odd, options),
                                     screen->BackingAlignedRect(odd, static_cast<uint64_t>(options))))
            << options << ": " << ViewTestRectText(view->BackingAlignedRect(odd, options));
    }
    // Full screen in and out: the window-manager tests.
    EXPECT_FALSE(view->IsInFullScreenMode());

    // Dragged types: an empty list is no types.
    EXPECT_NO_THROW(view->RegisterForDraggedTypes(New<Cocoa::NSArray>(std::vector<framework::String>{})));
    EXPECT_EQ(view->RegisteredDraggedTypes()->Count(), 0);
    view->RegisterForDraggedTypes(New<Cocoa::NSArray>(std::vector<framework::String>{"NSStringPboardType"}));
    const auto types = view->RegisteredDraggedTypes();
    ASSERT_EQ(types->Count(), 1);
    view->UnregisterDraggedTypes();
    EXPECT_EQ(view->RegisteredDraggedTypes()->Count(), 0);

    // Tool tips: a tag per rectangle; the text of a view without one is "".
    EXPECT_EQ(view->Tooltip()->StringValue(), "");
    view->SetTooltip(New<Cocoa::NSString>(framework::String("a tip")));
    const auto first = view->Tooltip();
    const auto second = view->Tooltip();
    EXPECT_EQ(first->StringValue(), "a tip");
    EXPECT_EQ(second->StringValue(), "a tip");
    // The getter makes a new wrapper on each call, so two answers hold equal text in different
    // objects. Callers must compare the text and not the references.
    EXPECT_NE(first.Get(), second.Get());
    // The tag is the caller's handle for taking one rectangle away later, so two rectangles on one
    // view must not share it.
    const int64_t tagA = view->AddToolTipRectOwnerUserData({{0, 0}, {10, 10}}, view->id(), nullptr);
    const int64_t tagB = view->AddToolTipRectOwnerUserData({{20, 0}, {10, 10}}, view->id(), nullptr);
    EXPECT_NE(tagA, tagB);
    EXPECT_NO_THROW(view->RemoveToolTip(tagA));
    EXPECT_NO_THROW(view->RemoveAllToolTips());
}

// --- Display ---

// The pixels of an X window, as RGB bytes read by another client.
struct ViewTestShot {
    // A width of 0 means that no picture was taken, which ViewTestShows treats as a reason to try
    // again.
    int width = 0, height = 0;
    std::string rgb;
    // The colour at (x, y) from the window's top left.
    std::array<int, 3> At(int x, int y) const {
        // Rows run from the top without padding, three bytes to a pixel. In a window 200 wide, the
        // pixel at (10, 2) starts at byte (2 * 200 + 10) * 3 = 1230.
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        // A point behind the end of the data, as after a capture that failed, gives -1 for the
        // three parts instead of reading past the string.
        if (i + 2 >= rgb.size()) return {-1, -1, -1};
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2])};
    }
};

ViewTestShot ViewTestXShot(id window) {
    ViewTestShot shot;
    const unsigned long xid = framework::appkit::XWindowOf(window);
    // Without an X window there is nothing to capture, so the empty shot goes back with its width
    // of 0.
    if (xid == 0) return shot;
    const std::string target = std::to_string(xid);
    const auto size = testsupport::RunProgram({"/usr/bin/xwininfo", "-id", target});
    // Reads the number behind a label, or 0 when the label is missing, so a window that xwininfo
    // cannot describe also counts as not captured.
    const auto field = [&](const std::string& name) {
        const auto at = size.out.find(name);
        return at == std::string::npos ? 0 : std::atoi(size.out.c_str() + at + name.size());
    };
    shot.width = field("Width: ");
    shot.height = field("Height: ");
    // import writes the bare pixels to its standard output, with no header. That is why the size
    // has to come from xwininfo beforehand.
    shot.rgb = testsupport::RunProgram({"/usr/bin/import", "-silent", "-window", target, "-depth", "8", "rgb:-"}).out;
    return shot;
}

// The expected parts run from 0 to 1 and are scaled to 255. A difference of 2 is allowed for
// rounding on the way through the colour conversion and the server.
bool ViewTestNear(const std::array<int, 3>& got, double red, double green, double blue) {
    return std::abs(got[0] - red * 255) <= 2 && std::abs(got[1] - green * 255) <= 2 && std::abs(got[2] - blue * 255) <= 2;
}

// Waits (without running the event loop) until the X server shows the
// colour at the view's point (x, y from the view's bottom left).
bool ViewTestShows(id window, const Ref<NSView>& view, double x, double y, double red, double green, double blue) {
    // A nil target view means the window's own coordinates, which still count y from the bottom.
    const NSPoint inWindow = Send<NSPoint(NSPoint, id)>(view->id(), "convertPoint:toView:", NSPoint{x, y}, nullptr);
    const NSRect content = Send<NSRect>(Send<id>(window, "contentView"), "frame");
    // Up to 300 captures with a tenth of a second between them, so a wrong colour takes at least
    // 30 seconds to fail. Because no events are handled meanwhile, success means that the display
    // call itself sent the pixels on.
    for (int attempt = 0; attempt < 300; ++attempt) {
        const ViewTestShot shot = ViewTestXShot(window);
        if (shot.width > 0) {
            // The X window is the content area (no window manager).
            const int top = shot.height - static_cast<int>(content.size.height);
            // The capture counts rows from the top and the view counts from the bottom: in a
            // window 120 high, y 60 is row 120 - 1 - 60 = 59.
            const auto got = shot.At(static_cast<int>(inWindow.x), top + shot.height - top - 1 - static_cast<int>(inWindow.y));
            if (ViewTestNear(got, red, green, blue)) return true;
        }
        ::usleep(100'000);
    }
    return false;
}

TEST_F(NSViewTest, DisplayReachesTheXServer) {
    const StrongId window = ViewTestWindow({{100, 100}, {200, 120}}, true);
    const auto view = ViewTestDrawing({{0, 0}, {200, 120}}, 1, 0, 0);
    Send<void(id)>(window.Get(), "setContentView:", view->id());
    view->Display();
    EXPECT_TRUE(ViewTestShows(window.Get(), view, 100, 60, 1, 0, 0)) << "after Display";

    // Only the marked rectangle is drawn again, by displayIfNeeded.
    ViewTestStates()[view->id()].red = 0;
    // The view now draws blue over what was shown in red. Blue at (10, 10) and red at (150, 100)
    // then prove that the marked 50 x 40 corner was redrawn and the rest was left alone.
    ViewTestStates()[view->id()].blue = 1;
    ViewTestStates()[view->id()].drawn.clear();
    view->NeedsDisplayInRect({{0, 0}, {50, 40}});
    EXPECT_TRUE(view->NeedsDisplay());
    view->displayIfNeeded();
    EXPECT_FALSE(view->NeedsDisplay());
    EXPECT_TRUE(ViewTestShows(window.Get(), view, 10, 10, 0, 0, 1)) << "the marked rectangle";
    EXPECT_TRUE(ViewTestShows(window.Get(), view, 150, 100, 1, 0, 0)) << "outside it";
    ASSERT_FALSE(ViewTestStates()[view->id()].drawn.empty());
    EXPECT_TRUE(ViewTestSameRect(ViewTestStates()[view->id()].drawn.front(), {{0, 0}, {50, 40}}));

    // The dirty area inside a rectangle moves with it.
    ViewTestStates()[view->id()].drawn.clear();
    view->NeedsDisplayInRect({{10, 10}, {20, 20}});
    // The marked area lies wholly inside the given rectangle, so all of it moves by (30, 5): from
    // (10, 10) to (40, 15), with its size kept.
    view->TranslateRectsNeedingDisplayInRectBy({{0, 0}, {100, 100}}, {30, 5});
    view->displayIfNeeded();
    ASSERT_FALSE(ViewTestStates()[view->id()].drawn.empty());
    EXPECT_TRUE(ViewTestSameRect(ViewTestStates()[view->id()].drawn.front(), {{40, 15}, {20, 20}}))
        << ViewTestRectText(ViewTestStates()[view->id()].drawn.front());

    // The other display members: what each draws of a view marked dirty in
    // its lower-left corner (nothing marked: none marked), and whether it
    // stays marked.
    struct DisplayCase {
        const char* what;
        bool mark;
        std::function<void()> call;
        std::vector<NSRect> drawn;
        bool stillNeeds;
    };
    const NSRect corner{{0, 0}, {50, 40}};
    // With a rectangle of 100 x 120 the part drawn is its overlap with the mark, which is the
    // corner itself. The rectangle at (120, 80) does not meet the corner, so nothing is drawn and
    // the mark stays. The two DisplayRect calls draw what they are given, with no mark needed.
    const DisplayCase displays[] = {
        {"DisplayIfNeededIgnoringOpacity", true, [&] { view->DisplayIfNeededIgnoringOpacity(); }, {corner}, false},
        {"DisplayIfNeededIgnoringOpacity, nothing marked", false, [&] { view->DisplayIfNeededIgnoringOpacity(); }, {},
         false},
        {"DisplayIfNeededInRect, over the mark", true, [&] { view->DisplayIfNeededInRect({{0, 0}, {100, 120}}); },
         {corner}, false},
        {"DisplayIfNeededInRect, apart from the mark", true,
         [&] { view->DisplayIfNeededInRect({{120, 80}, {50, 30}}); }, {}, true},
        {"DisplayIfNeededInRectIgnoringOpacity", true,
         [&] { view->DisplayIfNeededInRectIgnoringOpacity({{0, 0}, {100, 120}}); }, {corner}, false},
        {"DisplayRectIgnoringOpacity", false, [&] { view->DisplayRectIgnoringOpacity({{10, 20}, {30, 40}}); },
         {{{10, 20}, {30, 40}}}, false},
        {"DisplayRectIgnoringOpacityInContext, the window's", false,
         [&] {
             view->DisplayRectIgnoringOpacityInContext({{60, 20}, {30, 40}},
                                                       Send<id>(window.Get(), "graphicsContext"));
         },
         {{{60, 20}, {30, 40}}}, false},
    };
    for (const DisplayCase& c : displays) {
        // Clears what the case before may have left: the one apart from the mark ends with the
        // view still marked, and that would be drawn in the next case.
        view->SetNeedsDisplay(false);
        if (c.mark) view->NeedsDisplayInRect(corner);
        ViewTestStates()[view->id()].drawn.clear();
        c.call();
        const auto& drawn = ViewTestStates()[view->id()].drawn;
        EXPECT_EQ(drawn.size(), c.drawn.size()) << c.what;
        // Stops at the shorter list, so a wrong number of drawings is reported above without
        // reading past the end here.
        for (size_t i = 0; i < std::min(drawn.size(), c.drawn.size()); ++i) {
            EXPECT_TRUE(ViewTestSameRect(drawn[i], c.drawn[i])) << c.what << ": " << ViewTestRectText(drawn[i]);
        }
        EXPECT_EQ(view->NeedsDisplay(), c.stillNeeds) << c.what;
    }
    view->SetNeedsDisplay(false);

    // The focus is the view's while it draws, and no view's outside.
    EXPECT_TRUE(ViewTestWrapsNil(NSView::FocusView()));
    view->DisplayRect({{0, 0}, {10, 10}});
    EXPECT_EQ(ViewTestStates()[view->id()].focusWhileDrawing, view->id());
    // LockFocus and UnlockFocus have to come in pairs. Between them the view is the focus view,
    // just as it was while its drawRect: ran, and afterwards there must be none again.
    view->LockFocus();
    EXPECT_EQ(NSView::FocusView()->id(), view->id());
    view->UnlockFocus();
    EXPECT_TRUE(ViewTestWrapsNil(NSView::FocusView()));
    EXPECT_TRUE(view->CanDraw());
    EXPECT_TRUE(ViewTestSameRect(view->VisibleRect(), {{0, 0}, {200, 120}}));
    Send<void>(window.Get(), "close");
}

// The colour at (x, y) of a bitmap (y from the top), 0 to 1.
std::array<double, 3> ViewTestBitmapColor(id bitmap, NSInteger x, NSInteger y) {
    const id color = Send<id(NSInteger, NSInteger)>(bitmap, "colorAtX:y:", x, y);
    if (color == nullptr) return {-1, -1, -1};
    // The component getters raise for a colour that is not in an RGB space, so the colour is
    // converted first. A pixel outside the bitmap or a colour that cannot be converted gives -1,
    // which is out of reach of the tolerance in ViewTestBitmapIs.
    const id rgb = Send<id(id)>(color, "colorUsingColorSpaceName:",
                                framework::appkit::ToNSString(std::string_view("NSCalibratedRGBColorSpace")).Get());
    if (rgb == nullptr) return {-1, -1, -1};
    return {Send<double>(rgb, "redComponent"), Send<double>(rgb, "greenComponent"), Send<double>(rgb, "blueComponent")};
}

bool ViewTestBitmapIs(id bitmap, NSInteger x, NSInteger y, double red, double green, double blue) {
    const auto c = ViewTestBitmapColor(bitmap, x, y);
    // A tolerance of 0.02 is about 5 steps of 255, enough for rounding and far too little to take
    // one of the test colours for another.
    return std::abs(c[0] - red) < 0.02 && std::abs(c[1] - green) < 0.02 && std::abs(c[2] - blue) < 0.02;
}

TEST_F(NSViewTest, CachingTheDisplay) {
    const NSRect part{{10, 10}, {30, 20}};
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "window on screen" : "window off screen");
        const StrongId window = ViewTestWindow({{120, 140}, {100, 80}}, shown);
        const auto view = ViewTestDrawing({{0, 0}, {100, 80}}, 0, 1, 0);
        Send<void(id)>(window.Get(), "setContentView:", view->id());
        view->Display();
        // The bitmap holds what the view draws now, not what the window
        // showed before.
        ViewTestStates()[view->id()].green = 0;
        // The view is not marked or displayed after this change, so the window still holds green.
        // A blue bitmap can come only from drawing the view again.
        ViewTestStates()[view->id()].blue = 1;
        const auto bitmap = view->BitmapImageRepForCachingDisplayInRect(part);
        ASSERT_FALSE(ViewTestWrapsNil(bitmap));
        EXPECT_EQ(Send<NSInteger>(bitmap->id(), "pixelsWide"), 30);
        EXPECT_EQ(Send<NSInteger>(bitmap->id(), "pixelsHigh"), 20);
        view->CacheDisplayInRectToBitmapImageRep(part, bitmap);
        // Two opposite corners of the 30 x 20 bitmap and its middle. A drawing shifted by the
        // origin of the cached part, or covering less than all of it, would miss a corner.
        for (const auto& [x, y] : {std::pair<NSInteger, NSInteger>{0, 0}, {29, 19}, {15, 10}}) {
            const auto got = ViewTestBitmapColor(bitmap->id(), x, y);
            EXPECT_TRUE(ViewTestBitmapIs(bitmap->id(), x, y, 0, 0, 1))
                << x << ", " << y << ": " << got[0] << " " << got[1] << " " << got[2];
        }
        Send<void>(window.Get(), "close");
    }
    // A view in no window: GNUstep's assertion reaches the caller.
    const auto loose = ViewTestDrawing({{0, 0}, {20, 20}}, 0, 1, 0);
    EXPECT_ANY_THROW(loose->BitmapImageRepForCachingDisplayInRect({{0, 0}, {5, 5}}));
}

TEST_F(NSViewTest, ScrollRectByMovesThePixels) {
    const StrongId window = ViewTestWindow({{140, 160}, {60, 60}}, true);
    const auto view = ViewTestDrawing({{0, 0}, {60, 60}}, 1, 1, 1);
    Send<void(id)>(window.Get(), "setContentView:", view->id());
    view->Display();
    // A blue square at (10, 10), 10 x 10, drawn into the window's backing.
    view->LockFocus();
    // Drawn directly under the locked focus and not by drawRect:, which would paint the bounds
    // white. The square therefore survives only if scrolling copies pixels and does not redraw the
    // view.
    Send<void>(Send<id>(CachedClass<"NSColor">(), "blueColor"), "set");
    Send<void(NSRect)>(CachedClass<"NSBezierPath">(), "fillRect:", NSRect{{10, 10}, {10, 10}});
    view->UnlockFocus();
    // The rectangle scrolled contains the whole square at its old and its new place, so no part of
    // it is cut off.
    view->ScrollRectBy({{0, 0}, {40, 40}}, {3, 4});
    Send<void>(window.Get(), "flushWindow");
    // Read back from the backing: the square's corner moved from (10, 10)
    // to (13, 14).
    view->LockFocus();
    // Reads the pixels of the view that has the focus, which is why the focus is locked around it.
    // The alloc gives the test a reference, released by hand further down.
    const id bitmap = Send<id(NSRect)>(Send<id>(CachedClass<"NSBitmapImageRep">(), "alloc"),
                                       "initWithFocusedViewRect:", NSRect{{0, 0}, {60, 60}});
    view->UnlockFocus();
    ASSERT_NE(bitmap, nullptr);
    // Turns y over for the bitmap, whose rows count from the top: y 14 is row 45. The moved square
    // covers x 13 to 22 and y 14 to 23, so (22, 23) is its last pixel and (23, 24) is just
    // outside.
    const auto at = [&](int x, int y) { return ViewTestBitmapIs(bitmap, x, 59 - y, 0, 0, 1); };
    EXPECT_TRUE(at(13, 14));
    EXPECT_TRUE(at(22, 23));
    EXPECT_FALSE(at(23, 24));
    Send<void>(bitmap, "release");
    Send<void>(window.Get(), "close");
}

// --- Page data read back by other programs ---

TEST_F(NSViewTest, PageDataIsTheRectangle) {
    const testsupport::TempFolder folder;
    const auto view = ViewTestDrawing({{0, 0}, {300, 200}}, 1, 1, 1);
    // textEvery stays 0, so the text appears once, at the point the page check below expects.
    ViewTestStates()[view->id()].text = "Meshdrop sample";
    const NSRect rect{{20, 30}, {220, 120}};

    // The text drawn at (40, 50) of the view is at (20, 20) of the page.
    printtest::ExpectPageData(folder, view->DataWithPDFInsideRect(rect), view->DataWithEPSInsideRect(rect), 220, 120,
                              "Meshdrop sample", 20.0);

    // A wide rectangle keeps its sides; an empty one has no page.
    const auto wide = view->DataWithPDFInsideRect({{0, 0}, {300, 50}});
    ASSERT_FALSE(wide.IsNil());
    EXPECT_EQ(printtest::PdfPageSize(printtest::WriteData(folder, "wide.pdf", wide)), "300 x 50");
    // A width of zero and a negative one both count as empty. The answer is an empty reference,
    // not a wrapper of nil, so callers can test it with IsNil.
    EXPECT_TRUE(view->DataWithPDFInsideRect({{0, 0}, {0, 0}}).IsNil());
    EXPECT_TRUE(view->DataWithEPSInsideRect({{10, 10}, {-5, 20}}).IsNil());
}

// Its own suite (a process of its own): the drawing that raised leaves
// GNUstep's focus stack as it was at the raise.
class NSViewPrintFailureTest : public NSViewTest {};

TEST_F(NSViewPrintFailureTest, ADrawingThatRaisesGivesNoPageAndNoAlertWaits) {
    const auto failing = New<NSView>(
        Send<id(NSRect)>(Send<id>(ViewTestRaisingClass(), "alloc"), "initWithFrame:", NSRect{{0, 0}, {100, 80}}), true);
    // GNUstep reports the failed print in an alert panel that waits for a
    // click; the page data is nil at once instead.
    EXPECT_TRUE(failing->DataWithPDFInsideRect({{0, 0}, {100, 80}}).IsNil());
    EXPECT_TRUE(failing->DataWithEPSInsideRect({{10, 10}, {50, 40}}).IsNil());
    // A panel still waiting for its click would be the application's modal window here.
    EXPECT_EQ(Send<id>(framework::appkit::SharedApplication(), "modalWindow"), nullptr);
    // Later prints and modal sessions are the usual ones.
    const auto sound = ViewTestDrawing({{0, 0}, {100, 80}}, 0, 0, 1);
    EXPECT_FALSE(sound->DataWithPDFInsideRect({{0, 0}, {100, 80}}).IsNil());
    EXPECT_TRUE(TakeFailures().empty());
}

TEST_F(NSViewTest, PaginationReachesTheCaller) {
    const auto paged = ViewTestDrawing({{0, 0}, {200, 300}}, 1, 1, 1, ViewTestPagedClass());
    // A starting value that differs from the answer in both parts, so that a range written by the
    // view and one left alone can be told apart.
    Cocoa::NSRange range{7, 7};
    EXPECT_TRUE(paged->KnowsPageRange(range));
    EXPECT_EQ(range.location, 1);
    EXPECT_EQ(range.length, 3);
    // The second page from the top of a view 300 high starts at 300 - 2 * 100 = 100.
    EXPECT_TRUE(ViewTestSameRect(paged->RectForPage(2), {{0, 100}, {200, 100}}));
    // A plain view does not know its pages: the caller's range stays.
    const auto plain = New<NSView>(NSRect{{0, 0}, {100, 100}});
    Cocoa::NSRange untouched{7, 7};
    EXPECT_FALSE(plain->KnowsPageRange(untouched));
    EXPECT_EQ(untouched.location, 7);
    EXPECT_EQ(untouched.length, 7);
    // The adjusted edge comes back in the first argument.
    const double heightLimit = plain->HeightAdjustLimit();
    const double widthLimit = plain->WidthAdjustLimit();
    double bottom = 50;
    // The first argument goes in as the proposed bottom edge and comes back adjusted. The checks
    // accept a range from the limit of 30 up to the proposed 50, since where in it the edge lands
    // is the platform's decision.
    plain->AdjustPageHeightNewTopBottomLimit(bottom, 100, 40, 30);
    EXPECT_GE(bottom, 30.0);
    EXPECT_LE(bottom, 50.0);
    double right = 80;
    plain->AdjustPageWidthNewLeftRightLimit(right, 0, 90, 70);
    EXPECT_GE(right, 70.0);
    EXPECT_LE(right, 90.0);
    EXPECT_GE(heightLimit, 0.0);
    EXPECT_GE(widthLimit, 0.0);
    EXPECT_TRUE(ViewTestWrapsNil(plain->PageFooter()) || !plain->PageFooter().IsNil());
}

// --- Printing through the panels ---

TEST_F(NSViewTest, PrintToAFileThroughThePanels) {
    const testsupport::TempFolder folder;
    const StrongId window = ViewTestWindow({{100, 100}, {200, 300}}, true);
    const auto view = ViewTestDrawing({{0, 0}, {200, 300}}, 1, 1, 1, ViewTestPagedClass());
    ViewTestStates()[view->id()].text = "Meshdrop page";
    ViewTestStates()[view->id()].textEvery = 100;
    Send<void(id)>(window.Get(), "setContentView:", view->id());
    // The view is printed from inside PrintedPdf, which gives back the path of the PDF. An empty
    // path ends the test below, as the tools that follow would have no file to read.
    const std::string pdf = printtest::PrintedPdf(folder, [&] { view->Print(nullptr); });
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(printtest::PdfPages(pdf), 3);
    // The text is extracted one page at a time, so a page without it cannot be covered for by its
    // neighbours. The view draws a text every 100 points and its pages are 100 points high, which
    // puts one on each.
    for (const int page : {1, 2, 3}) {
        EXPECT_NE(printtest::PdfText(pdf, page, page).find("Meshdrop page"), std::string::npos) << "page " << page;
    }
    Send<void>(window.Get(), "close");
}

// --- Tracking rectangles ---

// The top-left corner of an X window on the screen.
std::pair<int, int> ViewTestXOrigin(id window) {
    const auto info =
        testsupport::RunProgram({"/usr/bin/xwininfo", "-id", std::to_string(framework::appkit::XWindowOf(window))}).out;
    // Answers -1 while the label is missing from the output. The tests wait for a value of 0 or
    // more before they work out pointer positions from it.
    const auto field = [&](const std::string& name) {
        const auto at = info.find(name);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:")};
}

struct ViewTestCrossings {
    int entered = 0, exited = 0;
    void* userData = nullptr;
};
// Global because the methods added to the owner class receive native arguments only and have no
// other way to reach the test. The test resets it before it adds the tracked rectangle.
ViewTestCrossings viewTestCrossings;

void ViewTestMouseEntered(id, SEL, id event) {
    ++viewTestCrossings.entered;
    // The pointer comes back from the event just as it was given to AddTrackingRect; the test
    // compares it with the address of its marker.
    viewTestCrossings.userData = Send<void*>(event, "userData");
}
void ViewTestMouseExited(id, SEL, id) { ++viewTestCrossings.exited; }

TEST_F(NSViewTest, TrackingOwnerSeesThePointerCross) {
    // Held to the end of the test: the display has one pointer, and other test processes use the
    // same display.
    const testsupport::PointerLock pointer;
    static const Class ownerClass = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HBViewTestTrackingOwner");
        builder.AddMethod<&ViewTestMouseEntered>(platform::objc::Selector("mouseEntered:"));
        builder.AddMethod<&ViewTestMouseExited>(platform::objc::Selector("mouseExited:"));
        return builder.Register();
    }();
    const StrongId owner = StrongId::Adopt(Send<id>(Send<id>(ownerClass, "alloc"), "init"));
    const StrongId window = ViewTestWindow({{300, 300}, {120, 100}}, true);
    Send<void(BOOL)>(window.Get(), "setAcceptsMouseMovedEvents:", YES);
    const auto view = ViewTestDrawing({{0, 0}, {120, 100}}, 1, 1, 1);
    Send<void(id)>(window.Get(), "setContentView:", view->id());
    // The window's place has to be known to the X server first, because the pointer is moved in
    // screen positions counted from the window's corner.
    ASSERT_TRUE(PumpUntil([&] { return ViewTestXOrigin(window.Get()).first >= 0; }, 30));
    const auto [left, top] = ViewTestXOrigin(window.Get());
    // Start outside the window, then cross into the tracked rectangle (the
    // view's right half) and out again.
    ASSERT_TRUE(testsupport::WarpPointer(left - 40, top + 50));
    // Lets the move outside be handled before the counters are cleared and the rectangle is added,
    // so the pointer's arrival there is not counted as a crossing.
    Pump(0.2);
    viewTestCrossings = {};
    int marker = 0;
    // The rectangle covers x 60 to 120. The false says that the pointer is not inside at the
    // start, so the first move into it has to be reported as an entry. The steps below use x 20 as
    // outside and x 90 as inside.
    const int64_t tag = view->AddTrackingRect({{60, 0}, {60, 100}}, owner.Get(), &marker, false);
    testsupport::WarpPointer(left + 20, top + 50);
    testsupport::WarpPointer(left + 90, top + 50);
    EXPECT_TRUE(PumpUntil([] { return viewTestCrossings.entered > 0; }, 30));
    EXPECT_EQ(viewTestCrossings.userData, &marker);
    testsupport::WarpPointer(left + 20, top + 50);
    EXPECT_TRUE(PumpUntil([] { return viewTestCrossings.exited > 0; }, 30));
    // Removed, it reports no more crossings.
    view->RemoveTrackingRect(tag);
    // The count is taken after the removal, and the same way in and out is walked again; it must
    // then stand unchanged.
    const int entered = viewTestCrossings.entered;
    testsupport::WarpPointer(left + 90, top + 50);
    testsupport::WarpPointer(left + 20, top + 50);
    Pump(0.3);
    EXPECT_EQ(viewTestCrossings.entered, entered);
    // Takes the pointer away from the window's place, so that later tests do not begin with it
    // there.
    testsupport::WarpPointer(0, 0);
    Send<void>(window.Get(), "close");
}

// --- Drag and drop ---

struct ViewTestDrag {
    id targetWindow = nullptr;
    int targetX = 0, targetY = 0;
    std::chrono::steady_clock::time_point deadline;
    int entered = 0;
    bool released = false;
    std::string dropped;
};
// Shared by the drop target's methods, the stepper and the test, which run on after one another in
// the drag loop and have no other link. The test resets it before the drag.
ViewTestDrag viewTestDrag;

NSUInteger ViewTestDraggingEntered(id, SEL, id) {
    // The count is also the signal for ViewTestDragStep that the target has noticed the drag and
    // the button may come up.
    ++viewTestDrag.entered;
    return 1;  // copy
}
// Goes on answering copy while the pointer moves over the target; an answer of 0 would refuse the
// drop.
NSUInteger ViewTestDraggingUpdated(id, SEL, id) { return 1; }
// A refusal here would end the drop before performDragOperation: is sent.
BOOL ViewTestPrepareForDrag(id, SEL, id) { return YES; }
BOOL ViewTestPerformDrag(id, SEL, id info) {
    const id board = Send<id>(info, "draggingPasteboard");
    const id text = Send<id(id)>(board, "stringForType:", framework::appkit::Constant("NSStringPboardType"));
    // Missing text is stored as an empty string, which the test takes as no drop having arrived.
    viewTestDrag.dropped = text == nullptr ? "" : framework::appkit::FromNSString(text).Bytes();
    return YES;
}

// Runs from GNUstep's drag loop (the event-tracking mode): moves the pointer
// onto the target, and releases the button once the target saw the drag.
void ViewTestDragStep(id self, SEL, id) {
    // A step that was already queued when the button came up does nothing and queues no other.
    if (viewTestDrag.released) return;
    // After the deadline the button is released even if the target saw nothing, so that the drag
    // loop ends and the test fails on its checks instead of hanging.
    const bool late = std::chrono::steady_clock::now() > viewTestDrag.deadline;
    if (viewTestDrag.entered > 0 || late) {
        viewTestDrag.released = true;
        // Other test processes map windows on the same display, which has no
        // window manager: the drop goes to whichever window is on top where
        // the button comes up, so the target is raised just before.
        testsupport::RaiseWindow(framework::appkit::XWindowOf(viewTestDrag.targetWindow));
        testsupport::FakePointer(viewTestDrag.targetX, viewTestDrag.targetY, 0);
        return;
    }
    // The last argument is the button: 1 presses it, 0 releases it and -1 moves the pointer
    // without touching it.
    testsupport::FakePointer(viewTestDrag.targetX + (viewTestDrag.entered % 2), viewTestDrag.targetY, -1);
    const StrongId modes = StrongId::Retain(
        framework::appkit::ArrayOf({framework::appkit::ToNSString(std::string_view("NSEventTrackingRunLoopMode")).Get()}));
    // Queues the next step and returns at once. As it is queued for the event-tracking mode alone,
    // it waits until the drag loop runs in that mode, and so the steps go on for as long as the
    // drag does.
    Send<void(SEL, id, BOOL, id)>(self, "performSelectorOnMainThread:withObject:waitUntilDone:modes:",
                                  platform::objc::Selector("step:"), nullptr, NO, modes.Get());
}

TEST_F(NSViewTest, DragImageOntoARegisteredView) {
    // The dragged text travels over a pasteboard, so its server has to run before the first
    // pasteboard is asked for.
    testsupport::EnsurePasteboardServer();
    const testsupport::PointerLock pointer;
    static const Class targetClass = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSView">(), "HBViewTestDropTarget");
        builder.AddMethod<&ViewTestDraggingEntered>(platform::objc::Selector("draggingEntered:"));
        builder.AddMethod<&ViewTestDraggingUpdated>(platform::objc::Selector("draggingUpdated:"));
        builder.AddMethod<&ViewTestPrepareForDrag>(platform::objc::Selector("prepareForDragOperation:"));
        builder.AddMethod<&ViewTestPerformDrag>(platform::objc::Selector("performDragOperation:"));
        return builder.Register();
    }();
    static const Class stepperClass = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HBViewTestDragStepper");
        builder.AddMethod<&ViewTestDragStep>(platform::objc::Selector("step:"));
        return builder.Register();
    }();
    // The screen's bottom right, where no other test puts its windows.
    const StrongId source = ViewTestWindow({{960, 40}, {100, 100}}, true);
    // The source covers x 960 to 1060 and the target 1120 to 1240, so the two windows do not
    // overlap and the pointer has to leave one to reach the other.
    const StrongId target = ViewTestWindow({{1120, 40}, {120, 120}}, true);
    const auto sourceView = ViewTestDrawing({{0, 0}, {100, 100}}, 1, 0, 0);
    Send<void(id)>(source.Get(), "setContentView:", sourceView->id());
    const auto targetView = New<NSView>(
        Send<id(NSRect)>(Send<id>(targetClass, "alloc"), "initWithFrame:", NSRect{{0, 0}, {120, 120}}), true);
    Send<void(id)>(target.Get(), "setContentView:", targetView->id());
    const auto types = New<Cocoa::NSArray>(std::vector<framework::String>{"NSStringPboardType"});
    targetView->RegisterForDraggedTypes(types);
    const auto registered = targetView->RegisteredDraggedTypes();
    ASSERT_EQ(registered->Count(), 1);
    EXPECT_EQ(framework::appkit::FromNSString(Send<id(NSUInteger)>(registered->id(), "objectAtIndex:", 0)),
              framework::String("NSStringPboardType"));

    ASSERT_TRUE(PumpUntil([&] { return ViewTestXOrigin(target.Get()).first >= 0 && ViewTestXOrigin(source.Get()).first >= 0; }, 30));
    const auto [sourceLeft, sourceTop] = ViewTestXOrigin(source.Get());
    const auto [targetLeft, targetTop] = ViewTestXOrigin(target.Get());
    viewTestDrag = ViewTestDrag{};
    viewTestDrag.targetWindow = target.Get();
    // The middle of the 120 x 120 target, in screen positions counted from the top left.
    viewTestDrag.targetX = targetLeft + 60;
    viewTestDrag.targetY = targetTop + 60;
    viewTestDrag.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

    const id board = Send<id(id)>(CachedClass<"NSPasteboard">(), "pasteboardWithName:",
                                  framework::appkit::Constant("NSDragPboard"));
    // Declaring the types empties the pasteboard and names what may be stored, so it has to come
    // before the text is set.
    Send<NSInteger(id, id)>(board, "declareTypes:owner:", types->id(), nullptr);
    Send<BOOL(id, id)>(board, "setString:forType:", framework::appkit::ToNSString(std::string_view("dragged text")).Get(),
                       framework::appkit::Constant("NSStringPboardType"));
    const auto image = New<Cocoa::NSImage>(
        Send<id(NSSize)>(Send<id>(CachedClass<"NSImage">(), "alloc"), "initWithSize:", NSSize{16, 16}), true);
    // The button goes down over the source, as the drag's event says.
    testsupport::RaiseWindow(framework::appkit::XWindowOf(source.Get()));
    testsupport::FakePointer(sourceLeft + 50, sourceTop + 50, 1);
    // Repeats the real button press for GNUstep: (50, 50) is the middle of the 100 x 100 window,
    // the same point whether y counts from the top or the bottom. The window number ties the event
    // to the source window.
    const id down = Send<id(NSUInteger, NSPoint, NSUInteger, double, NSInteger, id, NSInteger, NSInteger, float)>(
        CachedClass<"NSEvent">(),
        "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:clickCount:pressure:",
        NSUInteger{1}, NSPoint{50, 50}, NSUInteger{0}, 0.0, Send<NSInteger>(source.Get(), "windowNumber"), nullptr,
        NSInteger{0}, NSInteger{1}, 1.0F);
    const StrongId stepper = StrongId::Adopt(Send<id>(Send<id>(stepperClass, "alloc"), "init"));
    // The first step is made by hand before the drag begins. It moves the pointer toward the
    // target and queues the next step, which then runs inside DragImage, the call that holds
    // control until the drag is over.
    ViewTestDragStep(stepper.Get(), nullptr, nullptr);
    sourceView->DragImage(image, {50, 50}, {0, 0}, New<Cocoa::NSEvent>(down, false),
                          New<Cocoa::NSPasteboard>(board, false), sourceView->id(), false);
    // Should the drag end before a step has released the button, it is released here, so that it
    // does not stay down for whatever uses the display next.
    if (!viewTestDrag.released) testsupport::FakePointer(targetLeft + 60, targetTop + 60, 0);
    // The target's drop method may run after DragImage has returned, so events are handled until
    // the text arrives, for at most 30 seconds.
    EXPECT_TRUE(PumpUntil([] { return !viewTestDrag.dropped.empty(); }, 30));
    EXPECT_GT(viewTestDrag.entered, 0);
    EXPECT_EQ(viewTestDrag.dropped, "dragged text");
    testsupport::WarpPointer(0, 0);
    Send<void>(source.Get(), "close");
    Send<void>(target.Get(), "close");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
