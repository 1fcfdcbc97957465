// Hosted native controls: real GNUstep controls in framework windows, from
// open to close, their actions, and their values read back from GNUstep.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "HostedControlSupport.h"
#include "cocoa/fonts/NSFont.h"
#include "cocoa/windows/NSControl.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/StrongId.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSControl;
using Cocoa::NSRect;
using framework::New;
using framework::Ref;
using framework::String;
using hostedtest::HostedTest;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::Send;
using platform::objc::StrongId;

// A hosted control that records its events; `native` names its class ("":
// the C++ class's own name).
class Hosted : public NSControl {
public:
    using NSControl::NSControl;
    Hosted() = default;

    // NSClassName hands this to the framework when the control opens, so it has to be set before
    // the window is shown; Add sets it straight after AddControl.
    std::string native;
    // Holds "Open" and "Close" in the order of the calls. It stays empty for a control whose
    // native object could not be made and for one that has not been opened yet.
    std::vector<std::string> events;
    // One entry for each Paint call, holding the areas passed to that call. A test clears it
    // before a refresh so that back() belongs to that refresh.
    std::vector<std::vector<NSRect>> paints;
    // Counted before Action closes or throws, so an action that fails still counts.
    int actions = 0;
    bool throwOnAction = false;
    bool closeOnAction = false;

protected:
    String NSClassName() override { return String(native); }
    void Open() override { events.push_back("Open"); }
    void Close() override { events.push_back("Close"); }
    void Paint(const Ref<framework::Graphics>&, const std::vector<NSRect>& areas) override { paints.push_back(areas); }
    void Action() override {
        ++actions;
        // The window closes while the native control is still sending its action, so the framework
        // has to survive losing the target in the middle of the call.
        if (closeOnAction) TrueWindow()->Close();
        if (throwOnAction) throw framework::RuntimeException("the action failed");
    }
};

// Controls without a class name of their own: the platform class bears the
// C++ class's name.
class NSButton final : public Hosted {};
// Besides being added to a window, this one is built by NSControl::Make from a rectangle, and its
// GNUstep instances are counted by name.
class NSSlider final : public Hosted {};

// A null UTF8String, which is what a message to nil gives in Objective-C, becomes an empty string,
// because std::string must not be built from a null pointer. Two nil strings therefore compare
// equal, so callers check for nil first where that matters.
std::string Utf8(id string) {
    const char* text = Send<const char*>(string, "UTF8String");
    return text == nullptr ? "" : text;
}

// alloc and init return a reference that the caller owns, and Adopt takes it over without a
// further retain. As a temporary, the StrongId keeps the string alive until the call that uses its
// Get() has returned.
StrongId PlatformString(const char* utf8) {
    return StrongId::Adopt(
        Send<id(const char*)>(Send<id>(CachedClass<"NSString">(), "alloc"), "initWithUTF8String:", utf8));
}

// The front of the chain is the object's own class, so a comparison with "NSButton" fails for a
// mere subclass of it.
std::string ClassOf(id object) { return platform::objc::ClassNameChain(object).front(); }

// The native control sends its action before performClick: returns, so the counts can be read at
// once without running the event loop.
void PerformClick(const Ref<NSControl>& control) { Send<void(id)>(control->id(), "performClick:", nullptr); }

// Compares exactly, without a tolerance: the rectangles in these tests have small whole numbers,
// which a double holds without rounding.
bool SameRect(const NSRect& a, const NSRect& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

class HostedControlTest : public HostedTest {
protected:
    // The name comes from the vertical position: top 40 gives "Control40". Controls in one window
    // therefore need different tops, and the tests space them 30 apart at a height of 24, so they
    // do not overlap and a click at a centre meets just one of them.
    template <class C>
    Ref<C> Add(const Ref<framework::Window>& window, const std::string& native, int top) {
        auto control = window->AddControl<C>(String("Control" + std::to_string(top)));
        control->native = native;
        control->SetBounds(10, top, 150, 24);
        return control;
    }
};

// The sections build on one another. The action counts run on from section to section, first
// reaching 3 and second reaching 3, so a click added in one section changes the numbers expected
// in the later ones.
TEST_F(HostedControlTest, FromOpenToClose) {
    auto window = New<framework::Window>(Layout());
    auto unknown = Add<Hosted>(window, "HBNoSuchControlClass", 10);
    auto first = Add<Hosted>(window, "NSButton", 40);
    auto second = Add<Hosted>(window, "NSButton", 70);
    auto named = Add<NSButton>(window, "", 100);
    auto slider = Add<Hosted>(window, "NSSlider", 130);
    window->Show();
    // The mouse clicks further down need a window that the platform really shows, so the test
    // stops here if it does not become visible.
    ASSERT_TRUE(PumpUntil([&] { return Send<BOOL>(window->Handle(), "isVisible") != NO; }));

    {
        SCOPED_TRACE("a class name that the platform does not know");
        // An unknown class leaves the control without a native object and without an Open call,
        // but does not stop the window or the controls added after it from opening.
        EXPECT_TRUE(unknown->events.empty());
        EXPECT_EQ(unknown->id(), nullptr);
        EXPECT_EQ(unknown->Cell(), nullptr);
        EXPECT_TRUE(unknown->Retain().IsNil());
        // Comparing with Nil gives 1 even though both sides have a null pointer here; it is a
        // fixed answer and not a difference of addresses.
        EXPECT_EQ(unknown->Operator_Compare(nullptr), 1);
        // The unopened control has a null id, yet null is not a key in the registry, so looking it
        // up finds nothing.
        EXPECT_TRUE(NSControl::FindByID(nullptr).IsNil());
    }
    {
        SCOPED_TRACE("open controls: each its own native object in the canvas, target and registration");
        EXPECT_EQ(ClassOf(named->id()), "NSButton");
        EXPECT_EQ(ClassOf(slider->id()), "NSSlider");
        // The control with the unknown class is left out, since it has no native object to ask.
        for (const Ref<Hosted>& control : std::vector<Ref<Hosted>>{first, second, named, slider}) {
            EXPECT_EQ(control->events, std::vector<std::string>{"Open"});
            EXPECT_EQ(Send<id>(control->id(), "superview"), control->Handle());
            EXPECT_EQ(Send<NSInteger>(control->id(), "autoresizingMask"), 18);
            EXPECT_EQ(ClassOf(Send<id>(control->id(), "target")), "NSControlTarget");
            EXPECT_TRUE(NSControl::FindByID(control->id()) == control);
            EXPECT_EQ(control->Cell(), Send<id>(control->id(), "cell"));
        }
        // Both are plain NSButton objects, so only separate targets can show that the framework
        // makes one target per control and not one per class.
        EXPECT_NE(Send<id>(first->id(), "target"), Send<id>(second->id(), "target"));
        // The comparison is the signed difference of the two native addresses, so its sign gives
        // an order and 0 means the same native object.
        EXPECT_EQ(first->Operator_Compare(second.Get()), reinterpret_cast<intptr_t>(first->id()) -
                                                              reinterpret_cast<intptr_t>(second->id()));
        // A second wrapper round the same native button. It compares as 0 with first although the
        // two are different C++ objects; the false means that it does not take over the caller's
        // reference.
        const auto same = New<NSControl>(first->id(), false);
        EXPECT_EQ(same->Operator_Compare(first.Get()), 0);
        EXPECT_EQ(same->Operator_Compare(nullptr), 1);
    }
    {
        SCOPED_TRACE("each action reaches its own control only");
        PerformClick(first);
        EXPECT_EQ(first->actions, 1);
        EXPECT_EQ(second->actions, 0);
        PerformClick(second);
        EXPECT_EQ(first->actions, 1);
        EXPECT_EQ(second->actions, 1);
        // This click goes through the event loop, unlike performClick:, so the count has to be
        // awaited.
        ASSERT_TRUE(hostedtest::ClickCentre(second->id()));
        EXPECT_TRUE(PumpUntil([&] { return second->actions == 2; }, 30));
        EXPECT_EQ(first->actions, 1);
        EXPECT_EQ(second->actions, 2);
    }
    {
        SCOPED_TRACE("an Action that throws reaches the unhandled-exception path, and actions go on");
        // The count goes from 1 to 2 although this action throws, and the click after it makes 3.
        // The exception must not pass up through the native code that sent the action; it arrives
        // in the list that TakeFailures returns.
        first->throwOnAction = true;
        PerformClick(first);
        EXPECT_EQ(TakeFailures(), std::vector<std::string>{"the action failed"});
        first->throwOnAction = false;
        ASSERT_TRUE(hostedtest::ClickCentre(first->id()));
        EXPECT_TRUE(PumpUntil([&] { return first->actions == 3; }, 30));
        EXPECT_EQ(first->actions, 3);
        // Empty because the earlier call already took the one failure away and the second click
        // added none.
        EXPECT_TRUE(TakeFailures().empty());
    }
    {
        SCOPED_TRACE("each paint brings the native enabled state into line");
        // Asks GNUstep directly and not the wrapper, so that the delay between SetEnabled and the
        // native state can be seen.
        const auto nativeEnabled = [&] { return Send<BOOL>(slider->id(), "isEnabled") != NO; };
        // SetEnabled changes the framework's state alone; the native slider stays enabled until
        // the next paint copies the state over. The same delay is checked in the other direction
        // below.
        slider->SetEnabled(false);
        EXPECT_TRUE(nativeEnabled());
        slider->paints.clear();
        window->Refresh();
        // Guards the back() calls below, which are undefined on an empty vector.
        ASSERT_FALSE(slider->paints.empty());
        EXPECT_FALSE(nativeEnabled());
        ASSERT_EQ(slider->paints.back().size(), 1U);
        // The area is in the control's own coordinates: it starts at 0, 0 and not at 10, 130,
        // where Add placed the slider, and covers its full 150 by 24.
        EXPECT_TRUE(SameRect(slider->paints.back().front(), NSRect{{0, 0}, {150, 24}}));
        slider->SetEnabled(true);
        EXPECT_FALSE(nativeEnabled());
        window->Refresh();
        EXPECT_TRUE(nativeEnabled());
    }
    {
        SCOPED_TRACE("fonts");
        // AsId turns the class into an id, so that class messages can be sent through a variable
        // of the same type as other objects.
        const id systemFont = platform::objc::AsId(CachedClass<"NSFont">());
        const id manager = Send<id>(CachedClass<"NSFontManager">(), "sharedFontManager");
        const double small = Send<double>(systemFont, "smallSystemFontSize");
        const auto italic = [&](id font) { return Send<id(id, unsigned)>(manager, "convertFont:toHaveTrait:", font, 1U); };
        struct Case {
            const char* name;
            double size;
            bool bold, italic;
            id expected;
        };
        // The expected fonts come from GNUstep itself, so the rows hold whatever system font is
        // configured. Size 0 asks for the default size, "system" shows that case does not matter,
        // and "SmallSystem" ignores the given size: 30 still yields the small system size.
        const Case cases[] = {
            {"System", 0, false, false, Send<id(double)>(systemFont, "systemFontOfSize:", 0.0)},
            {"System", 17, false, false, Send<id(double)>(systemFont, "systemFontOfSize:", 17.0)},
            {"system", 15, true, false, Send<id(double)>(systemFont, "boldSystemFontOfSize:", 15.0)},
            {"System", 13, false, true, italic(Send<id(double)>(systemFont, "systemFontOfSize:", 13.0))},
            {"SmallSystem", 30, false, false, Send<id(double)>(systemFont, "systemFontOfSize:", small)},
            {"SmallSystem", 30, true, false, Send<id(double)>(systemFont, "boldSystemFontOfSize:", small)},
            {"DejaVu Sans", 14, true, true,
             Send<id(id, unsigned, int, float)>(manager, "fontWithFamily:traits:weight:size:",
                                                PlatformString("DejaVu Sans").Get(), 3U, 5, 14.0F)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size) + (c.bold ? " bold" : "") +
                         (c.italic ? " italic" : ""));
            // Without this, a missing expected font would match a missing actual one, as both
            // names would read as empty and both sizes as 0.
            ASSERT_NE(c.expected, nullptr);
            first->SetTextFont(c.name);
            first->SetTextSize(c.size);
            first->SetBold(c.bold);
            first->SetItalic(c.italic);
            // Comes after the whole row is set, so that the font read next reflects the name, size
            // and both styles together.
            first->InvalidateFont();
            const id font = first->Font()->id();
            EXPECT_EQ(Utf8(Send<id>(font, "fontName")), Utf8(Send<id>(c.expected, "fontName")));
            EXPECT_EQ(Send<double>(font, "pointSize"), Send<double>(c.expected, "pointSize"));
        }
        // At this point first still has the bold italic DejaVu Sans of the last row. An unknown
        // family must leave that very object in place, hence the comparison of pointers and not of
        // names.
        const id before = first->Font()->id();
        first->SetTextFont("HB No Such Family");
        first->InvalidateFont();
        EXPECT_EQ(first->Font()->id(), before);
        // This test gives the control no font of its own, so the family seen here is the default
        // that the framework passed on to the native button.
        EXPECT_EQ(Utf8(Send<id>(Send<id>(named->id(), "font"), "familyName")), "DejaVu Sans");
        // The font manager reports an unknown family by a wrapper whose id is null, and not by Nil
        // or an exception.
        EXPECT_TRUE(framework::New<Cocoa::NSFontManager>()->GetFont("HB No Such Family", 12, false, false)->id() ==
                    nullptr);
    }

    // A second window, so that one closes while the other's controls stay.
    auto other = New<framework::Window>(Layout());
    auto kept = Add<Hosted>(other, "NSButton", 10);
    other->Show();
    // Open has already run when Show returns, so no event loop is needed before this check.
    ASSERT_EQ(kept->events, std::vector<std::string>{"Open"});
    // Both pointers are saved because the lookups after the close need the keys of the open, and
    // first is about to address another object.
    const id firstNative = first->id();
    const id secondNative = second->id();
    // A weak reference does not count as an owner, so it can tell at the end whether the control
    // was freed.
    framework::WeakRef<Hosted> firstAlive(first);
    // The pointer that the control addresses changes after its open.
    first->SetObjectValue(New<Cocoa::NSObject>(kept->id(), false));
    // From here first and kept address the same native button. A close that removed first's entry
    // by its current id would drop the entry of kept and leave the old one behind.
    EXPECT_EQ(first->id(), kept->id());
    {
        SCOPED_TRACE("a control that closes inside its own Action");
        // The close happens inside the performClick: below, so the window is already closed when
        // that call returns, and second's count goes from 2 to 3.
        second->closeOnAction = true;
        PerformClick(second);
        EXPECT_EQ(second->actions, 3);
        EXPECT_TRUE(window->IsClosed());
    }
    {
        SCOPED_TRACE("close: the registries forget the keys of the open, the native control its target");
        for (const Ref<Hosted>& control : std::vector<Ref<Hosted>>{first, second, named, slider}) {
            EXPECT_EQ(control->events, (std::vector<std::string>{"Open", "Close"}));
        }
        // firstNative serves as a lookup key only and is not sent a message. secondNative is
        // messaged below, which works because second still holds its native object after the
        // close.
        EXPECT_TRUE(NSControl::FindByID(firstNative).IsNil());
        EXPECT_TRUE(NSControl::FindByID(secondNative).IsNil());
        // Shows that closing first removed the entry made at its own open and left the one of
        // kept, whose pointer it had come to share.
        EXPECT_TRUE(NSControl::FindByID(kept->id()) == kept);
        EXPECT_EQ(Send<id>(secondNative, "target"), nullptr);
        EXPECT_EQ(Send<SEL>(secondNative, "action"), nullptr);
        // The released target is gone; a click reaches nothing.
        PerformClick(second);
        EXPECT_EQ(second->actions, 3);
        // The other window is still open, so its button must keep its target and deliver the
        // action.
        PerformClick(kept);
        EXPECT_EQ(kept->actions, 1);
    }
    {
        SCOPED_TRACE("nothing keeps a closed control alive");
        // These are the test's last strong references that can reach the control; the copies in
        // the vectors above went with their loops. A further reference held anywhere would make
        // the check fail.
        first = nullptr;
        window = nullptr;
        EXPECT_FALSE(firstAlive.IsAlive());
    }
}

// GNUstep's count of live instances shows what the wrappers give back.
TEST_F(HostedControlTest, NativeControlsAreGivenBack) {
    // The tests compare against this starting count, so sliders left by earlier tests do not
    // matter.
    const int before = hostedtest::LiveInstances("NSSlider");
    {
        // Declared first so that it is destroyed last: objects autoreleased while the window and
        // the wrappers go away are drained before the final count.
        platform::objc::AutoreleasePool pool;
        auto window = New<framework::Window>(Layout());
        // Make gives the control a native object at once, before any window: it has its frame, but
        // no Open call and no target yet.
        auto made = NSControl::Make<NSSlider>(0, 0, 80, 20);
        ASSERT_NE(made->id(), nullptr);
        EXPECT_EQ(ClassOf(made->id()), "NSSlider");
        EXPECT_TRUE(SameRect(made->Frame(), NSRect{{0, 0}, {80, 20}}));
        EXPECT_TRUE(made->events.empty());
        EXPECT_EQ(Send<id>(made->id(), "target"), nullptr);
        EXPECT_EQ(hostedtest::LiveInstances("NSSlider"), before + 1);
        const id fromRectangle = made->id();
        window->AddMadeControl("Made", made)->SetBounds(10, 10, 100, 24);
        // A different name does not help: a control that already belongs to a window cannot be
        // added again.
        EXPECT_THROW(window->AddMadeControl("Again", made), framework::InvalidArgumentException);
        window->Show();
        // Opening replaced the native slider made from the rectangle. The count below is still one
        // above the start, so the first one has been freed, and fromRectangle may be compared but
        // no longer messaged.
        EXPECT_NE(made->id(), fromRectangle);
        EXPECT_EQ(made->events, std::vector<std::string>{"Open"});
        EXPECT_EQ(hostedtest::LiveInstances("NSSlider"), before + 1);
        // Adopted, and retained, native objects.
        const id raw = Send<id(NSRect)>(Send<id>(CachedClass<"NSSlider">(), "alloc"), "initWithFrame:",
                                        NSRect{{0, 0}, {10, 10}});
        New<NSControl>(raw, true);
        // Passing false leaves the reference from alloc with the test: the wrapper adds its own
        // and gives it back, so the count is 1 again. The test must then release the slider
        // itself, or the final count would be one too high.
        const id kept = Send<id(NSRect)>(Send<id>(CachedClass<"NSSlider">(), "alloc"), "initWithFrame:",
                                         NSRect{{0, 0}, {10, 10}});
        New<NSControl>(kept, false);
        EXPECT_EQ(Send<NSInteger>(kept, "retainCount"), 1);
        Send<void>(kept, "release");
        window->Close();
    }
    // Read outside the block, after the references and the pool are gone; inside it, sliders could
    // still be waiting for the pool to drain.
    EXPECT_EQ(hostedtest::LiveInstances("NSSlider"), before);
}

TEST_F(HostedControlTest, Values) {
    auto window = New<framework::Window>(Layout());
    auto slider = Add<NSSlider>(window, "", 10);
    auto text = Add<Hosted>(window, "NSTextField", 40);
    auto button = Add<Hosted>(window, "NSButton", 70);
    auto search = Add<Hosted>(window, "NSSearchField", 100);
    window->Show();
    ASSERT_NE(search->id(), nullptr);

    // Numbers through the wrapper, read back from GNUstep and the other way.
    slider->SetDoubleValue(0.25);
    EXPECT_EQ(Send<double>(slider->id(), "doubleValue"), 0.25);
    Send<void(double)>(slider->id(), "setDoubleValue:", 0.75);
    EXPECT_EQ(slider->DoubleValue(), 0.75);
    struct FloatCase {
        double set, read;
    };
    // The value passes through a 32-bit float. 0.5 survives unchanged, while 0.1 is rounded and
    // comes back as 0.10000000149011612 when widened to a double.
    for (const FloatCase c : {FloatCase{0.5, 0.5}, FloatCase{0.1, 0.10000000149011612}}) {
        slider->SetFloatValue(c.set);
        EXPECT_EQ(Send<float>(slider->id(), "floatValue"), static_cast<float>(c.set));
        EXPECT_EQ(slider->FloatValue(), c.read);
    }
    // A button's value is its state: any value other than 0 turns it on.
    button->SetFloatValue(0.5);
    EXPECT_EQ(button->FloatValue(), 1.0);
    // A number set on a text field is also its text, so 42 can be read back as the string "42".
    text->SetIntegerValue(42);
    EXPECT_EQ(Send<NSInteger>(text->id(), "integerValue"), 42);
    EXPECT_EQ(text->IntegerValue(), 42);
    EXPECT_EQ(text->StringValue(), "42");

    // Covers empty text, a two-byte and a four-byte UTF-8 sequence, and plain ASCII. The four-byte
    // one takes two UTF-16 units, so a conversion that handles one unit at a time would show here.
    for (const char* value : {"", "\xC3\xA9", "\xF0\x9F\x98\x80", "plain"}) {
        for (const Ref<Hosted>& field : std::vector<Ref<Hosted>>{text, search}) {
            SCOPED_TRACE(std::string(value) + " in " + field->native);
            field->SetStringValue(value);
            EXPECT_EQ(Utf8(Send<id>(field->id(), "stringValue")), value);
            EXPECT_EQ(field->StringValue().ToUTF8(), value);
        }
    }

    const auto attributed = New<Cocoa::NSAttributedString>(String("attributed"));
    // The plain string value follows the attributed one. Nil is refused with an exception and not
    // passed on to GNUstep.
    text->SetAttributedStringValue(attributed);
    EXPECT_EQ(text->StringValue(), "attributed");
    EXPECT_EQ(Utf8(Send<id>(text->AttributedStringValue()->id(), "string")), "attributed");
    EXPECT_THROW(text->SetAttributedStringValue(nullptr), framework::NilObjectException);

    // The numbers cross in both directions unchanged, with no mapping between the framework's
    // values and GNUstep's.
    for (const NSInteger alignment : {NSInteger{2}, NSInteger{1}, NSInteger{0}}) {
        text->SetAlignment(NSControl::NSTextAlignment{alignment});
        EXPECT_EQ(Send<NSInteger>(text->id(), "alignment"), alignment);
        EXPECT_EQ(static_cast<NSInteger>(text->Alignment()), alignment);
    }

    // StrongId owns the formatter for the rest of the test, so the wrapper is created with false
    // and the raw pointer stays valid for the comparisons.
    const auto formatter = StrongId::Adopt(Send<id>(Send<id>(CachedClass<"NSNumberFormatter">(), "alloc"), "init"));
    text->SetFormatter(New<Cocoa::NSFormatter>(formatter.Get(), false));
    EXPECT_EQ(Send<id>(text->id(), "formatter"), formatter.Get());
    EXPECT_EQ(text->Formatter()->id(), formatter.Get());
    EXPECT_THROW(text->SetFormatter(nullptr), framework::NilObjectException);
    EXPECT_THROW(text->SetFont(nullptr), framework::NilObjectException);
    const auto font = New<Cocoa::NSFont>(Send<id(double)>(CachedClass<"NSFont">(), "systemFontOfSize:", 21.0), false);
    text->SetFont(font);
    EXPECT_EQ(Send<double>(text->Font()->id(), "pointSize"), 21.0);

    const NSRect frame{{3, 4}, {120, 22}};
    // This frame is the native one, set directly on the slider; the window's layout is not asked.
    slider->SetFrame(frame);
    EXPECT_TRUE(SameRect(Send<NSRect>(slider->id(), "frame"), frame));
    EXPECT_TRUE(SameRect(slider->Frame(), frame));
    const NSRect bounds{{1, 2}, {60, 11}};
    // This overload takes an NSRect and sets the native bounds, the control's own coordinate
    // system. The one with four numbers in Add places the control in its window.
    slider->SetBounds(bounds);
    EXPECT_TRUE(SameRect(Send<NSRect>(slider->id(), "bounds"), bounds));
    EXPECT_TRUE(SameRect(slider->Bounds(), bounds));
    EXPECT_EQ(slider->IsFlipped(), Send<BOOL>(slider->id(), "isFlipped") != NO);
    EXPECT_EQ(slider->autoresizesSubviews(), Send<BOOL>(slider->id(), "autoresizesSubviews") != NO);
    EXPECT_EQ(slider->Description().ToUTF8(), Utf8(Send<id>(slider->id(), "description")));
    EXPECT_EQ(slider->View()->id(), slider->id());
    EXPECT_EQ(slider->ObjectValue()->id(), slider->id());

    // Cell messages reach the control; a Nil cell raises.
    const auto cell = New<Cocoa::NSCell>(text->Cell(), false);
    EXPECT_NO_THROW(text->UpdateCell(cell));
    EXPECT_NO_THROW(text->UpdateCellInside(cell));
    EXPECT_NO_THROW(text->SelectCell(cell));
    EXPECT_NO_THROW(text->CalcSize());
    EXPECT_NO_THROW(text->NeedsDisplay());
    EXPECT_THROW(text->DrawCell(nullptr), framework::NilObjectException);
    EXPECT_THROW(text->DrawCellInside(nullptr), framework::NilObjectException);
    text->SizeToFit();
    EXPECT_GT(Send<NSRect>(text->id(), "frame").size.width, 0);

    // Expansion tool tips: kept per control, forgotten when it goes.
    const size_t flagged = platform::gnustep::gui::completions::ControlsWithExpansionToolTips();
    EXPECT_FALSE(search->AllowsExpansionToolTips());
    // The count of flagged controls goes up by one here and by another for the raw button, back by
    // one when that button is released, and to its starting value when the flag is cleared.
    search->SetAllowsExpansionToolTips(true);
    EXPECT_TRUE(search->AllowsExpansionToolTips());
    EXPECT_FALSE(text->AllowsExpansionToolTips());
    {
        const id raw =
            Send<id(NSRect)>(Send<id>(CachedClass<"NSButton">(), "alloc"), "initWithFrame:", NSRect{{0, 0}, {9, 9}});
        // This button has no wrapper at all, so the flag must be kept on the GNUstep side for its
        // selector and the count to work.
        Send<void(BOOL)>(raw, "setAllowsExpansionToolTips:", YES);
        EXPECT_EQ(Send<BOOL>(raw, "allowsExpansionToolTips"), YES);
        EXPECT_EQ(platform::gnustep::gui::completions::ControlsWithExpansionToolTips(), flagged + 2);
        // Gives back the only reference, which frees the button; its entry has to go with it, as
        // the count after the block shows.
        Send<void>(raw, "release");
    }
    EXPECT_EQ(platform::gnustep::gui::completions::ControlsWithExpansionToolTips(), flagged + 1);
    search->SetAllowsExpansionToolTips(false);
    EXPECT_FALSE(search->AllowsExpansionToolTips());
    EXPECT_EQ(platform::gnustep::gui::completions::ControlsWithExpansionToolTips(), flagged);

    // Through ObjectValue, a control addresses another native object.
    auto bare = New<Hosted>();
    // A Nil object and a wrapper round nil are both accepted, and both leave the control without a
    // native object.
    bare->SetObjectValue(nullptr);
    bare->SetObjectValue(New<Cocoa::NSObject>(nullptr, false));
    EXPECT_EQ(bare->id(), nullptr);
    // Now two controls address one native slider, so they read the same value and compare as 0.
    bare->SetObjectValue(New<Cocoa::NSObject>(slider->id(), false));
    EXPECT_EQ(bare->DoubleValue(), slider->DoubleValue());
    EXPECT_EQ(bare->Operator_Compare(slider.Get()), 0);
}

TEST_F(HostedControlTest, DefaultsWithoutANativeObject) {
    const auto bare = New<Hosted>();
    // Setters send nothing to nil and raise nothing.
    bare->SetAlignment(NSControl::NSTextAlignment{2});
    // Nothing is remembered for later: this flag reads back as false below, and the values 3 and
    // "x" as the defaults.
    bare->SetAllowsExpansionToolTips(true);
    bare->SetDoubleValue(3);
    bare->SetFloatValue(3);
    bare->SetIntegerValue(3);
    bare->SetStringValue("x");
    bare->SetFrame(NSRect{{1, 1}, {1, 1}});
    bare->SetBounds(NSRect{{1, 1}, {1, 1}});
    bare->NeedsDisplay();
    bare->InvalidateFont();
    bare->Release();
    struct Check {
        const char* what;
        bool holds;
    };
    // The calls are all made while the table is built, and the loop then reports each failed one
    // by its text. Alignment 4 and IntegerValue -1 are not the zero that a message to nil gives,
    // so the wrapper must supply them. View and ObjectValue return Nil, but Font and Formatter
    // return a wrapper whose id is null, so callers have to test the id there.
    const Check checks[] = {
        {"Alignment 4", static_cast<NSInteger>(bare->Alignment()) == 4},
        {"AllowsExpansionToolTips false", !bare->AllowsExpansionToolTips()},
        {"DoubleValue 0", bare->DoubleValue() == 0},
        {"FloatValue 0", bare->FloatValue() == 0},
        {"IntegerValue -1", bare->IntegerValue() == -1},
        {"StringValue empty", bare->StringValue().ToUTF8().empty()},
        {"Description empty", bare->Description().ToUTF8().empty()},
        {"Frame zeros", SameRect(bare->Frame(), NSRect{})},
        {"Bounds zeros", SameRect(bare->Bounds(), NSRect{})},
        {"autoresizesSubviews false", !bare->autoresizesSubviews()},
        {"IsFlipped false", !bare->IsFlipped()},
        {"View Nil", bare->View().IsNil()},
        {"ObjectValue Nil", bare->ObjectValue().IsNil()},
        {"Cell nil", bare->Cell() == nullptr},
        {"Retain Nil", bare->Retain().IsNil()},
        {"AttributedStringValue of the empty text",
         Utf8(Send<id>(bare->AttributedStringValue()->id(), "string")).empty()},
        {"Font a wrapper of nil", !bare->Font().IsNil() && bare->Font()->id() == nullptr},
        {"Formatter a wrapper of nil", !bare->Formatter().IsNil() && bare->Formatter()->id() == nullptr},
        {"compared with Nil, 1", bare->Operator_Compare(nullptr) == 1},
    };
    for (const Check& check : checks) EXPECT_TRUE(check.holds) << check.what;
    // Without a native object the key is reported as not handled.
    EXPECT_FALSE(bare->Event_KeyDown("a"));
}

// The run-time class's name taken before the first open, in a process of
// its own: the first open raises, later controls get no action.
TEST(HostedControlTargetClass, ATakenNameFailsTheFirstOpenOnly) {
    // The threadsafe style runs the test binary anew for the child instead of only forking.
    // Classes are registered once per process, so the child must start before any control has
    // opened and created the target class.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The one failure belongs to First, which keeps its native button but gets no Open call and no
    // registration. Second opens normally, has no target, and so its click changes nothing and
    // adds no failure. The child flushes stderr itself because _Exit may skip that, and the parent
    // checks both the exit code and the text.
    EXPECT_EXIT(
        {
            std::vector<std::string> failures;
            hostedtest::StartWithTakenClassName("NSControlTarget", failures);
            framework::WindowSettings settings;
            settings.Visible = false;
            auto window = New<framework::Window>(settings);
            auto first = window->AddControl<Hosted>("First");
            first->native = "NSButton";
            auto second = window->AddControl<Hosted>("Second");
            second->native = "NSButton";
            window->Show();
            bool ok = failures == std::vector<std::string>{"Unable to create ObjC subclass NSControlTarget from NSObject"};
            ok = ok && first->id() != nullptr && first->events.empty() && NSControl::FindByID(first->id()).IsNil();
            ok = ok && second->events == std::vector<std::string>{"Open"} &&
                 Send<id>(second->id(), "target") == nullptr;
            Send<void(id)>(second->id(), "performClick:", nullptr);
            ok = ok && second->actions == 0 && failures.size() == 1;
            std::fprintf(stderr, ok ? "as expected\n" : "unexpected\n");
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "as expected");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
