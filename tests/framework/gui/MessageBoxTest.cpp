#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Gui2Support.h"
#include "GuiTestSupport.h"
#include "XClient.h"
#include "framework/gui/EventLoop.h"
#include "framework/gui/MessageBox.h"
#include "framework/system/FolderItem.h"
#include "framework/system/MainThread.h"
#include "support/TestOutput.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::MsgBox;
using framework::testing::MessageBoxRecorder;
using guitest::GuiTest;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;
using ::testing::ElementsAre;

class MessageBoxTest : public GuiTest {};

TEST_F(MessageBoxTest, TheHookRecordsEachMessageAndAnswersIt) {
    MessageBoxRecorder recorder(2);
    EXPECT_EQ(MsgBox("The \"a.x\" file could not be opened."), 2);
    EXPECT_EQ(MsgBox("100% %d %@"), 2);
    EXPECT_THAT(recorder.Messages(), ElementsAre("The \"a.x\" file could not be opened.", "100% %d %@"));
}

TEST_F(MessageBoxTest, HooksNestAndComeBack) {
    MessageBoxRecorder outer;
    {
        MessageBoxRecorder inner(7);
        EXPECT_EQ(MsgBox("inner"), 7);
    }
    EXPECT_EQ(MsgBox("outer"), 1);
    EXPECT_THAT(outer.Messages(), ElementsAre("outer"));
}

TEST_F(MessageBoxTest, OtherThreadsAreRefused) {
    MessageBoxRecorder recorder;
    bool refused = false;
    std::thread([&] {
        try {
            MsgBox("from a thread");
        } catch (const framework::ThreadAccessingUIException&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(recorder.Messages().empty());
}

using framework::appkit::NSInteger;
using framework::appkit::NSUInteger;
using framework::appkit::Rect;
using platform::objc::RangeValue;

bool IsKind(id object, Class cls) {
    return Send<BOOL(id)>(object, Sel<"isKindOfClass:">(), platform::objc::AsId(cls)) != NO;
}

// Every text shown in the view tree: fields and text views.
void CollectTexts(id view, std::vector<std::string>& texts) {
    if (IsKind(view, CachedClass<"NSTextField">())) {
        texts.push_back(framework::appkit::FromNSString(Send<id>(view, Sel<"stringValue">())).Bytes());
    } else if (IsKind(view, CachedClass<"NSTextView">())) {
        texts.push_back(framework::appkit::FromNSString(Send<id>(view, Sel<"string">())).Bytes());
    }
    id subviews = Send<id>(view, Sel<"subviews">());
    const auto count = Send<NSUInteger>(subviews, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        CollectTexts(Send<id(NSUInteger)>(subviews, Sel<"objectAtIndex:">(), i), texts);
    }
}

id FindTextView(id view) {
    if (IsKind(view, CachedClass<"NSTextView">())) return view;
    id subviews = Send<id>(view, Sel<"subviews">());
    const auto count = Send<NSUInteger>(subviews, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        if (id found = FindTextView(Send<id(NSUInteger)>(subviews, Sel<"objectAtIndex:">(), i))) return found;
    }
    return nullptr;
}

// The modal loop looks at its state after its next event.
void PostAnEvent() {
    id event = Send<id(NSUInteger, framework::appkit::Point, NSUInteger, double, NSInteger, id, short, NSInteger,
                       NSInteger)>(
        CachedClass<"NSEvent">(),
        Sel<"otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:">(), 15,
        framework::appkit::Point{}, 0, 0.0, 0, nullptr, 0, 0, 0);
    Send<void(id, BOOL)>(framework::appkit::SharedApplication(), Sel<"postEvent:atStart:">(), event, NO);
}

// As a click on OK ends the box.
void StopTheBox(id) {
    Send<void(NSInteger)>(framework::appkit::SharedApplication(), Sel<"stopModalWithCode:">(), 1000);
    PostAnEvent();
}

using Deadline = std::chrono::steady_clock::time_point;

void PollForTheBox(const std::shared_ptr<const std::function<void(id)>>& act, Deadline deadline) {
    framework::MainThread::Post([act, deadline] {
        id panel = Send<id>(framework::appkit::SharedApplication(), Sel<"modalWindow">());
        if (panel == nullptr && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            PollForTheBox(act, deadline);
            return;
        }
        (*act)(panel);
    });
}

// Hands `act` the box's panel once MsgBox shows it: work handed to the main
// thread runs inside the box's modal loop. It waits for the panel with a
// deadline far beyond a loaded machine's delays (the GUI tests' time limit
// ends a hang before it); past it, `act` gets nil.
void WhenTheBoxShows(std::function<void(id panel)> act) {
    PollForTheBox(std::make_shared<const std::function<void(id)>>(std::move(act)),
                  std::chrono::steady_clock::now() + std::chrono::seconds(30));
}

TEST_F(MessageBoxTest, TheBoxIsModalAndWorkHandedToTheMainThreadStillRuns) {
    // The box waits for a click; work queued for the main thread reaches
    // its modal loop and answers in the user's place.
    std::vector<std::string> shown;
    WhenTheBoxShows([&](id panel) {
        ASSERT_NE(panel, nullptr);
        CollectTexts(Send<id>(panel, Sel<"contentView">()), shown);
        StopTheBox(panel);
    });
    EXPECT_EQ(MsgBox("100% sure: %@ %d"), 1);
    EXPECT_THAT(shown, ElementsAre("100% sure: %@ %d"));
}

// The box shows the message whole, wrapped within its width, and no text
// beside it: no title line cut after a few words and no "No information"
// of the platform's alert panel. The text system that draws the message
// has laid out every glyph inside the text view, the text view lies within
// the box, the box within the screen; and the picture of the box has ink
// on the message's last line, to the end of a one-line message. A message
// taller than the screen allows scrolls. The pictures are saved for people
// to look at (test-pictures/message-box-<case>.png).
struct WholeMessageCase {
    const char* name;
    std::string message;
    bool scrolls;
};

class MessageBoxLayoutTest : public GuiTest, public ::testing::WithParamInterface<WholeMessageCase> {};

std::string ManyLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "Line " + std::to_string(i) + " of a very long report\n";
    return text + "The last line";
}

bool IsInk(framework::Color c) { return std::max({c.Red(), c.Green(), c.Blue()}) < 100; }  // text is black

// The rows (or columns) of a picture from `from` to `from + extent`, within it.
std::pair<int64_t, int64_t> Span(double from, double extent, int64_t size) {
    return {std::max<int64_t>(0, std::lround(from)), std::min<int64_t>(size, std::lround(from + extent))};
}

// Dark pixels in a rectangle of the picture.
int InkIn(const framework::Picture& picture, double left, double top, double width, double height) {
    int ink = 0;
    const auto [y0, y1] = Span(top, height, picture.Height());
    const auto [x0, x1] = Span(left, width, picture.Width());
    for (auto y = y0; y < y1; ++y) {
        for (auto x = x0; x < x1; ++x) ink += IsInk(picture.Pixel(x, y)) ? 1 : 0;
    }
    return ink;
}

// The right-most dark pixel in a band of the picture; -1 when none.
int64_t InkRightEdge(const framework::Picture& picture, double top, double height) {
    int64_t edge = -1;
    const auto [y0, y1] = Span(top, height, picture.Height());
    for (auto y = y0; y < y1; ++y) {
        for (int64_t x = 0; x < picture.Width(); ++x) {
            if (IsInk(picture.Pixel(x, y))) edge = std::max(edge, x);
        }
    }
    return edge;
}

void ExpectTheWholeMessage(id panel, const WholeMessageCase& c) {
    ASSERT_NE(panel, nullptr);
    const id content = Send<id>(panel, Sel<"contentView">());
    std::vector<std::string> shown;
    CollectTexts(content, shown);
    EXPECT_THAT(shown, ElementsAre(c.message));

    const id text = FindTextView(content);
    ASSERT_NE(text, nullptr);
    const id layout = Send<id>(text, Sel<"layoutManager">());
    const id container = Send<id>(text, Sel<"textContainer">());
    const auto glyphs = Send<RangeValue(id)>(layout, Sel<"glyphRangeForTextContainer:">(), container);
    const auto allGlyphs = Send<NSUInteger>(layout, Sel<"numberOfGlyphs">());
    EXPECT_EQ(glyphs.location + glyphs.length, allGlyphs) << "every glyph lies in the text view's container";
    const Rect used = Send<Rect(id)>(layout, Sel<"usedRectForTextContainer:">(), container);
    const Rect bounds = Send<Rect>(text, Sel<"bounds">());
    EXPECT_LE(used.origin.x + used.size.width, bounds.size.width + 0.5);
    EXPECT_LE(used.origin.y + used.size.height, bounds.size.height + 0.5);

    // What of the text view shows, in the box's coordinates.
    const Rect visible = Send<Rect(Rect, id)>(text, Sel<"convertRect:toView:">(),
                                              Send<Rect>(text, Sel<"visibleRect">()), content);
    const Rect box = Send<Rect>(content, Sel<"bounds">());
    EXPECT_GE(visible.origin.x, 0);
    EXPECT_GE(visible.origin.y, 0);
    EXPECT_LE(visible.origin.x + visible.size.width, box.size.width);
    EXPECT_LE(visible.origin.y + visible.size.height, box.size.height);
    const Rect frame = Send<Rect>(panel, Sel<"frame">());
    const Rect screen = Send<Rect>(Send<id>(CachedClass<"NSScreen">(), Sel<"mainScreen">()), Sel<"frame">());
    EXPECT_LE(frame.size.height, screen.size.height);
    const bool scrolls = Send<Rect>(text, Sel<"visibleRect">()).size.height < bounds.size.height;
    EXPECT_EQ(scrolls, c.scrolls);

    if (!c.scrolls && allGlyphs > 0) {
        const auto picture = guitest::CaptureView(content);
        picture->Save(framework::New<framework::FolderItem>(
            testsupport::PictureFile(std::string("message-box-") + c.name + ".png")));
        // The last line: where the text system put the last glyph, in
        // the picture's top-left coordinates.
        const Rect line = Send<Rect(NSUInteger, RangeValue*)>(
            layout, Sel<"lineFragmentRectForGlyphAtIndex:effectiveRange:">(), allGlyphs - 1, nullptr);
        const Rect inBox = Send<Rect(Rect, id)>(text, Sel<"convertRect:toView:">(), line, content);
        const double top = box.size.height - (inBox.origin.y + inBox.size.height);
        EXPECT_GT(InkIn(*picture, inBox.origin.x, top, inBox.size.width, inBox.size.height), 20)
            << "the last line is drawn";
        if (c.message.find('\n') == std::string::npos && glyphs.length > 0) {
            // As wide as the platform measures the message on one line,
            // if it fits one: its last word is drawn.
            const auto attributes = Send<id(id, id)>(CachedClass<"NSDictionary">(),
                                                     Sel<"dictionaryWithObject:forKey:">(),
                                                     Send<id>(text, Sel<"font">()),
                                                     framework::appkit::Constant("NSFontAttributeName"));
            const auto message = framework::appkit::ToNSString(std::string_view(c.message));
            const double width =
                Send<framework::appkit::Size(id)>(message.Get(), Sel<"sizeWithAttributes:">(), attributes).width;
            if (width < bounds.size.width) {
                EXPECT_GE(static_cast<double>(InkRightEdge(*picture, top, inBox.size.height)),
                          inBox.origin.x + 0.9 * width)
                    << "the last word is drawn";
            }
        }
    }
}

TEST_P(MessageBoxLayoutTest, ShowsTheWholeMessageAndNothingElse) {
    WhenTheBoxShows([&](id panel) {
        ExpectTheWholeMessage(panel, GetParam());
        if (panel != nullptr) StopTheBox(panel);
    });
    EXPECT_EQ(MsgBox(GetParam().message), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MessageBoxLayoutTest,
    ::testing::Values(
        WholeMessageCase{"one_line", "The preferences file could not be created.", false},
        WholeMessageCase{"wrapped",
                         "Faces with 7 vertices are not processed. The resulting 3DMF file might be corrupted. Faces "
                         "with 8 vertices are not processed either, nor are those with 9, 10 or 11 vertices.",
                         false},
        WholeMessageCase{"report", "Unhandled exception\nNumber: 5\nMessage: The file could not be read.\nStack: "
                                   "frame 0\n- frame 1\n- frame 2\n- frame 3",
                         false},
        WholeMessageCase{"one_long_word", std::string(300, 'x'), false},
        WholeMessageCase{"empty", "", false},
        WholeMessageCase{"taller_than_the_screen", ManyLines(400), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The window manager's close request (WM_DELETE_WINDOW, which the box lists
// in its WM_PROTOCOLS although it has no close button: a window manager
// cuts the whole program's connection for a window that does not) answers
// the box as its OK button does.
TEST_F(MessageBoxTest, AWindowManagersCloseRequestAnswersTheBox) {
    guitest::XClient x;
    std::vector<std::string> protocols;
    WhenTheBoxShows([&](id panel) {
        ASSERT_NE(panel, nullptr);
        const unsigned long window = framework::appkit::XWindowOf(panel);
        protocols = x.AtomNames(window, "WM_PROTOCOLS");
        x.RequestClose(window);
    });
    EXPECT_EQ(MsgBox("Closed by the window manager"), 1);
    EXPECT_THAT(protocols, ::testing::Contains("WM_DELETE_WINDOW"));
    EXPECT_EQ(Send<id>(framework::appkit::SharedApplication(), Sel<"modalWindow">()), nullptr);
}

// What SIGTERM's quit asks of the event loop: the box that waits ends as
// its OK button ends it, and one shown afterwards is not shown at all (its
// message goes to the standard error), until the loop's modal loops are
// kept again.
TEST_F(MessageBoxTest, EndingTheModalLoopsAnswersTheBoxNowAndLaterOnesAtOnce) {
    WhenTheBoxShows([](id panel) {
        ASSERT_NE(panel, nullptr);
        framework::eventloop::EndModalLoops();
    });
    EXPECT_EQ(MsgBox("Waiting when the program is told to end"), 1);
    EXPECT_TRUE(framework::eventloop::EndingModalLoops());

    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MsgBox("Shown while the program ends"), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no box waited for an answer";
    EXPECT_NE(err.find(": Shown while the program ends\n"), std::string::npos) << err;

    framework::eventloop::KeepModalLoops();
    EXPECT_FALSE(framework::eventloop::EndingModalLoops());
    bool shown = false;
    WhenTheBoxShows([&](id panel) {
        shown = panel != nullptr;
        if (panel != nullptr) StopTheBox(panel);
    });
    EXPECT_EQ(MsgBox("Shown again"), 1);
    EXPECT_TRUE(shown);
}

TEST_F(MessageBoxTest, BeepIsHeardOnTheMainThreadOnly) {
    EXPECT_NO_THROW(framework::Beep());
    bool refused = false;
    std::thread([&] {
        try {
            framework::Beep();
        } catch (const framework::ThreadAccessingUIException&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
