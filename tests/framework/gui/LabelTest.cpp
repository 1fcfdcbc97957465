/*
 * Checks a label from both sides: the mouse events it passes to its overridable methods, and the
 * state its setters leave in the native text field. The fixture shows a recording label in a
 * window of its own and sends events straight to that window. The mouse tests compare the recorded
 * strings in order, while the style test asks the AppKit object itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "TestWindows.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::Color;
using framework::New;
using framework::Ref;
using framework::appkit::NSInteger;
using framework::appkit::NSUInteger;
using framework::appkit::Point;
using guitest::GuiTest;
using guitest::RecordingWindow;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;
using ::testing::ElementsAre;

// Writes down each mouse event as text in the order of arrival. What it answers to a button-down
// is up to the test, through wantsUp.
class MouseLabel : public framework::Label {
public:
    void Event_MouseEnter() override { events.push_back("Enter"); }
    void Event_MouseExit() override { events.push_back("Exit"); }
    bool Event_MouseDown(int x, int y) override {
        events.push_back("Down " + std::to_string(x) + "," + std::to_string(y));
        return wantsUp;
    }
    void Event_MouseUp(int x, int y) override { events.push_back("Up " + std::to_string(x) + "," + std::to_string(y)); }
    std::vector<std::string> events;
    bool wantsUp = true;
};

class LabelTest : public GuiTest {
protected:
    void SetUp() override {
        // The base comes first: it installs the event loop and the exception handler before a
        // window exists. Its TearDown closes the window.
        GuiTest::SetUp();
        window_ = New<RecordingWindow>();
        label_ = window_->AddControl<MouseLabel>("Label");
        // The label covers x from 10 to 210 and y from 10 to 40; the tests choose their points
        // inside or outside by this.
        label_->SetBounds(10, 10, 200, 30);
        label_->SetText("Drop a file");
        window_->Show();
    }
    // A mouse event at a place of the content area (top-left origin), as the
    // X server's would arrive.
    void Mouse(NSUInteger type, double x, double y) {
        id event = Send<id(NSUInteger, Point, NSUInteger, double, NSInteger, id, NSInteger, NSInteger, float)>(
            CachedClass<"NSEvent">(),
            Sel<"mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:clickCount:pressure:">(),
            type, Point{x, window_->Height() - y}, 0, 0.0, Send<NSInteger>(window_->Handle(), Sel<"windowNumber">()),
            nullptr, 0, 1, 1.0f);
        // Goes directly to the window and past the application's queue, so the event has been
        // handled when Mouse returns.
        Send<void(id)>(window_->Handle(), Sel<"sendEvent:">(), event);
    }
    static constexpr NSUInteger kDown = 1, kUp = 2, kMoved = 5;

    Ref<RecordingWindow> window_;
    Ref<MouseLabel> label_;
};

TEST_F(LabelTest, MouseEventsComeWithPlacesRelativeToTheLabel) {
    // The window may come up under the X server's real pointer, which other
    // tests on the same display move: GNUstep then counts the pointer as in
    // the label, and the first move out of it ends with an exit. What counts
    // is what follows a move that puts the pointer outside.
    Mouse(kMoved, 300, 200);
    label_->events.clear();
    Mouse(kMoved, 50, 25);
    Mouse(kDown, 60, 20);
    Mouse(kUp, 61, 22);
    Mouse(kMoved, 250, 200);
    // The places are the window's less the label's origin at (10, 10): the press at (60, 20) is
    // reported as 50,10 and the release at (61, 22) as 51,12. The move to (250, 200) lies outside
    // and brings the exit.
    EXPECT_THAT(label_->events, ElementsAre("Enter", "Down 50,10", "Up 51,12", "Exit"));
}

TEST_F(LabelTest, MouseUpComesOnlyWhenMouseDownAskedForIt) {
    // Must be set before the press, whose answer decides whether the release is reported.
    label_->wantsUp = false;
    Mouse(kDown, 60, 20);
    Mouse(kUp, 60, 20);
    EXPECT_THAT(label_->events, ElementsAre("Down 50,10"));
}

TEST_F(LabelTest, TextStylesAndColoursReachTheTextField) {
    id field = label_->Handle();
    // Letters of more than one byte and a line break show that the text survives the way to the
    // NSString and back.
    label_->SetText("Größe\nzweite Zeile");
    EXPECT_EQ(framework::appkit::FromNSString(Send<id>(field, Sel<"stringValue">())).Bytes(), "Größe\nzweite Zeile");
    EXPECT_EQ(label_->Text().Bytes(), "Größe\nzweite Zeile");

    label_->SetMultiline(true);
    EXPECT_TRUE(Send<BOOL>(Send<id>(field, Sel<"cell">()), Sel<"wraps">()));

    struct Alignment {
        int ours;
        NSInteger appkit;
    };
    // The right-hand numbers are GNUstep's: 0 is left, 1 right and 2 centred, so centre and right
    // are not in reading order.
    for (const Alignment a : {Alignment{framework::Label::AlignLeft, 0}, Alignment{framework::Label::AlignCenter, 2},
                              Alignment{framework::Label::AlignRight, 1}}) {
        label_->SetTextAlign(a.ours);
        EXPECT_EQ(Send<NSInteger>(field, Sel<"alignment">()), a.appkit);
    }

    label_->SetTextColor(Color(200, 10, 20));
    EXPECT_EQ(framework::appkit::FromNSColor(Send<id>(field, Sel<"textColor">())), Color(200, 10, 20));
    label_->SetBackColor(Color(0, 0, 255));
    EXPECT_EQ(framework::appkit::FromNSColor(Send<id>(field, Sel<"backgroundColor">())), Color(0, 0, 255));
    EXPECT_TRUE(Send<BOOL>(field, Sel<"drawsBackground">()));
    // Comes after the check that a background is drawn, so the test sees the flag change and not
    // just a default.
    label_->SetTransparent(true);
    EXPECT_FALSE(Send<BOOL>(field, Sel<"drawsBackground">()));

    label_->SetTextSize(17);
    label_->SetBold(true);
    // Fetched after both setters, so one font must show the size and the bold trait together:
    // making it bold may not lose the 17 points.
    id font = Send<id>(field, Sel<"font">());
    EXPECT_EQ(Send<double>(font, Sel<"pointSize">()), 17.0);
    id manager = Send<id>(CachedClass<"NSFontManager">(), Sel<"sharedFontManager">());
    // The traits are a bit set; the mask leaves the others out of the check.
    EXPECT_TRUE(Send<unsigned(id)>(manager, Sel<"traitsOfFont:">(), font) & 2u);  // bold

    label_->SetUnderline(true);
    // Read only after the underline is set, since the attribute is looked up in this string, at
    // its first character.
    id text = Send<id>(field, Sel<"attributedStringValue">());
    id underline = Send<id(id, NSUInteger, void*)>(text, Sel<"attribute:atIndex:effectiveRange:">(),
                                                   framework::appkit::Constant("NSUnderlineStyleAttributeName"), 0,
                                                   nullptr);
    // 1 is the style of a single underline.
    EXPECT_EQ(Send<NSInteger>(underline, Sel<"integerValue">()), 1);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
