/*
 * Checks windows and their controls from both sides: tests drive a window through the framework,
 * AppKit messages or a second X connection, then compare what the framework reports with what
 * AppKit or the X server holds. The recording windows collect their events in vectors that add up
 * over a test, so an expected list names everything since creation unless the test clears it.
 * Requests of another X client arrive only while the event loop runs, so those tests pump until a
 * condition holds. Closing is final: a closed window can still be read but not shown again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "TestWindows.h"
#include "XClient.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Canvas.h"
#include "framework/gui/MessageBox.h"
#include "framework/gui/PushButton.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::New;
using framework::Ref;
using framework::Window;
using guitest::GuiTest;
using guitest::MeshLikeWindow;
using guitest::Pump;
using guitest::PumpUntil;
using guitest::RecordingWindow;
using platform::objc::Sel;
using platform::objc::Send;
using ::testing::ElementsAre;
using ::testing::Pair;

class WindowTest : public GuiTest {};

TEST_F(WindowTest, PositionIsTheContentAreasTopLeftCornerOnTheScreen) {
    const auto window = New<RecordingWindow>();
    window->Show();
    window->SetPosition(200, 150);
    // A connection of its own to the X server, so the place is read from the server and not from
    // the framework's idea of it.
    guitest::XClient x;
    const auto place = x.PlaceOf(framework::appkit::XWindowOf(window->Handle()));
    EXPECT_EQ(place.x, 200);
    EXPECT_EQ(place.y, 150);
    EXPECT_EQ(place.width, 320);
    EXPECT_EQ(place.height, 330);
    EXPECT_EQ(window->Left(), 200);
    EXPECT_EQ(window->Top(), 150);
    EXPECT_EQ(window->Width(), 320);
    EXPECT_EQ(window->Height(), 330);

    // Left and Top alone move one edge each; 0 is a place like any other.
    window->SetLeft(0);
    window->SetTop(40);
    // The server is asked afresh on each turn, because the new place need not be there when the
    // setters return.
    EXPECT_TRUE(PumpUntil([&] {
        const auto now = x.PlaceOf(framework::appkit::XWindowOf(window->Handle()));
        return now.x == 0 && now.y == 40;
    }, 2));
}

TEST_F(WindowTest, SizeStaysWithinTheLayoutsLimitsAndKeepsTheTopLeftCorner) {
    framework::WindowSettings settings;
    settings.Width = 200;
    settings.Height = 150;
    settings.MinWidth = 100;
    settings.MinHeight = 80;
    settings.MaxWidth = 400;
    settings.MaxHeight = 300;
    const auto window = New<RecordingWindow>(settings);
    window->Show();
    window->SetPosition(50, 60);
    // Each side is held to its own limits: 1000 is cut to the maximum of 400, and 10 is raised to
    // the minimum of 80.
    window->SetSize(1000, 10);
    EXPECT_EQ(window->Width(), 400);
    EXPECT_EQ(window->Height(), 80);
    // AppKit measures a frame from its bottom-left corner, so a change of height alone would shift
    // the top edge. The framework has to make up for that to keep (50, 60).
    EXPECT_EQ(window->Left(), 50);
    EXPECT_EQ(window->Top(), 60);
}

TEST_F(WindowTest, MovedIsRaisedForEachChangeOfPlaceOnly) {
    const auto window = New<RecordingWindow>();
    window->Show();
    window->SetPosition(100, 100);
    window->SetPosition(100, 100);  // no change, no event
    window->SetTop(120);            // one coordinate is a move too
    // Nothing is pumped before this check, so the events must have been raised by the time the
    // setters return. The second pair keeps the left of 100 that SetTop did not touch.
    EXPECT_THAT(window->moves, ElementsAre(Pair(100, 100), Pair(100, 120)));
}

TEST_F(WindowTest, MovedIsRaisedWhenAnotherClientMovesTheWindow) {
    const auto window = New<RecordingWindow>();
    window->Show();
    window->SetPosition(100, 100);
    // Drops the entry of the window's own move; otherwise the wait below would end at once, before
    // the other client's move came in.
    window->moves.clear();
    guitest::XClient x;
    x.Move(framework::appkit::XWindowOf(window->Handle()), 310, 260);
    ASSERT_TRUE(PumpUntil([&] { return !window->moves.empty(); }));
    EXPECT_THAT(window->moves, ElementsAre(Pair(310, 260)));
    EXPECT_EQ(window->Left(), 310);
    EXPECT_EQ(window->Top(), 260);
}

TEST_F(WindowTest, OpenIsRaisedOnceWhenFirstShown) {
    const auto window = New<RecordingWindow>();
    EXPECT_FALSE(window->Visible());
    EXPECT_TRUE(window->events.empty());
    window->Show();
    // Hiding and showing again must add nothing: only the first showing counts as the opening.
    window->Hide();
    window->Show();
    EXPECT_TRUE(window->Visible());
    EXPECT_THAT(window->events, ElementsAre("Open"));
}

// A canvas that counts its Open events.
class OpenCountingCanvas : public framework::Canvas {
public:
    // Goes up with each event and is never reset, so a value of 1 at the end of a test also rules
    // out a second opening.
    int opens = 0;

protected:
    void Event_Open() override { ++opens; }
};

// A control opens with its window's first showing; one added to a window
// shown before opens at once, and once.
TEST_F(WindowTest, ControlsOpenWhenTheWindowShowsOrAtOnceInAShownOne) {
    const auto window = New<RecordingWindow>();
    const auto before = window->AddControl<OpenCountingCanvas>("Before");
    EXPECT_EQ(before->opens, 0);
    window->Show();
    EXPECT_EQ(before->opens, 1);
    const auto added = window->AddControl<OpenCountingCanvas>("Added");
    EXPECT_EQ(added->opens, 1);
    window->Hide();
    // A hidden window that was shown once counts as opened, so the control does not wait for the
    // next showing.
    const auto whileHidden = window->AddControl<OpenCountingCanvas>("WhileHidden");
    EXPECT_EQ(whileHidden->opens, 1);
    window->Show();
    for (const auto& canvas : {before, added, whileHidden}) EXPECT_EQ(canvas->opens, 1) << canvas->Name().ToUTF8();
    window->Close();
}

// The implicit instance is looked up by class, so the hidden and the shown case each need a class
// of their own.
class HiddenImplicit : public RecordingWindow {};
class ShownImplicit : public RecordingWindow {
public:
    // The visible layout makes the window show itself without a call to Show, which is why its
    // events already hold "Open" when the test first sees it.
    ShownImplicit() : RecordingWindow(guitest::FixedLayout(true)) {}
};

TEST_F(WindowTest, TheImplicitInstanceIsTheOpenWindowOfItsClass) {
    const Ref<HiddenImplicit> first = Window::ImplicitInstance<HiddenImplicit>();
    // The second request finds the first window although it was never shown: being open means not
    // being closed, whether visible or not.
    EXPECT_TRUE(first == Window::ImplicitInstance<HiddenImplicit>());
    EXPECT_FALSE(first->Visible());  // its layout says invisible
    EXPECT_TRUE(first->events.empty());

    const Ref<ShownImplicit> other = Window::ImplicitInstance<ShownImplicit>();
    EXPECT_FALSE(other == first);
    EXPECT_TRUE(other->Visible());
    EXPECT_THAT(other->events, ElementsAre("Open"));
    // Both windows count, the invisible one too.
    EXPECT_EQ(Window::OpenWindows().size(), 2u);

    // Once closed, asking again makes a new one.
    EXPECT_TRUE(first->Close());
    // The closed window is still held by first, so its address cannot be used again and the
    // comparison below really tells two objects apart.
    const Ref<HiddenImplicit> next = Window::ImplicitInstance<HiddenImplicit>();
    EXPECT_FALSE(next == first);
    EXPECT_TRUE(first->IsClosed());
    EXPECT_FALSE(next->IsClosed());
}

// The three ways a close is asked for.
enum class CloseRequest { CloseBox, WindowManager, Program };

class CancelCloseTest : public GuiTest, public ::testing::WithParamInterface<CloseRequest> {
protected:
    // Makes the close request named by the test's parameter and returns once the window has
    // reacted, so the caller can check the events straight away.
    static void Request(const Ref<RecordingWindow>& window) {
        switch (GetParam()) {
            case CloseRequest::CloseBox:
                // Acts like a click on the close button: AppKit asks whether the window should
                // close before it closes it.
                Send<void(id)>(window->Handle(), Sel<"performClose:">(), nullptr);
                break;
            case CloseRequest::WindowManager: {
                guitest::XClient x;
                x.RequestClose(framework::appkit::XWindowOf(window->Handle()));
                // The message has been sent, but its events are recorded only when the loop below
                // runs, so this count is still the one from before the request.
                const size_t before = window->events.size();
                // An "Open" as the newest entry does not end the wait. If nothing comes at all,
                // the wait runs out and the caller's check of the events fails.
                PumpUntil([&] { return window->events.size() > before && window->events.back() != "Open"; });
                break;
            }
            case CloseRequest::Program:
                window->Close();
                break;
        }
    }
};

// Runs once for each way of asking. The same window is asked twice, first refusing and then
// agreeing, so the second list holds the entries of both requests.
TEST_P(CancelCloseTest, TrueKeepsTheWindowOpenFalseClosesIt) {
    const auto window = New<RecordingWindow>();
    window->Show();
    window->keepOpen = true;
    Request(window);
    EXPECT_THAT(window->events, ElementsAre("Open", "CancelClose"));
    EXPECT_TRUE(window->Visible());
    EXPECT_FALSE(window->IsClosed());
    ASSERT_EQ(Window::OpenWindows().size(), 1u);

    // Now the answer is false, so "CancelClose" is followed by "Close"; the refused request above
    // left only "CancelClose".
    window->keepOpen = false;
    Request(window);
    EXPECT_THAT(window->events, ElementsAre("Open", "CancelClose", "CancelClose", "Close"));
    EXPECT_FALSE(window->Visible());
    EXPECT_TRUE(window->IsClosed());
    EXPECT_TRUE(Window::OpenWindows().empty());
    // The object lives on through the reference held here, but a closed window refuses to be
    // shown.
    EXPECT_THROW(window->Show(), framework::UnsupportedOperationException);
}

INSTANTIATE_TEST_SUITE_P(Requests, CancelCloseTest,
                         ::testing::Values(CloseRequest::CloseBox, CloseRequest::WindowManager, CloseRequest::Program));

class FailingWindow : public RecordingWindow {
public:
    // Throws in place of an answer, so the code that asked has neither true nor false to go by.
    bool Event_CancelClose(bool) override { throw framework::IOException("cannot decide"); }
};

TEST_F(WindowTest, AnExceptionInAnEventStopsAtTheCallbackEdge) {
    const auto window = New<FailingWindow>();
    window->Show();
    // AppKit calls back into the framework from here. The exception must not travel through
    // AppKit's frames, so it does not come out of this call but is kept as a failure, read on the
    // next line.
    Send<void(id)>(window->Handle(), Sel<"performClose:">(), nullptr);
    EXPECT_EQ(TakeOnlyFailureMessage(), "cannot decide");
    EXPECT_TRUE(window->IsClosed());  // no answer: the close goes on
}

TEST_F(WindowTest, TitleAndPlacementComeFromTheLayout) {
    framework::WindowSettings settings = guitest::FixedLayout();
    // Letters outside ASCII take more than one byte in UTF-8, so a wrong conversion on the way to
    // the title and back would show in the bytes.
    settings.Title = "Ünïcode title";
    settings.Placement = framework::WindowSettings::MainScreen;
    const auto window = New<RecordingWindow>(settings);
    EXPECT_EQ(window->Title().Bytes(), "Ünïcode title");
    const double screenWidth = Send<framework::appkit::Rect>(
        Send<id>(platform::objc::CachedClass<"NSScreen">(), Sel<"mainScreen">()), Sel<"frame">()).size.width;
    // The window is centred across the screen before it is ever shown. On a screen 1024 wide, for
    // example, its left is (1024 - 320) / 2 = 352; the cast drops a half.
    EXPECT_EQ(window->Left(), static_cast<int>((screenWidth - 320) / 2));
    window->SetTitle("Meshdrop");
    EXPECT_EQ(window->Title().Bytes(), "Meshdrop");
}

TEST_F(WindowTest, ControlsArePlacedInWindowCoordinatesAlsoInsideAGroupBox) {
    const auto window = New<MeshLikeWindow>();
    window->Show();
    struct Expected {
        const char* name;
        int left, top, width, height;
    };
    for (const Expected& e : {Expected{"MainLabel", 10, 10, 300, 30}, Expected{"VerticesGroupBox", 10, 50, 300, 130},
                              Expected{"VerticesListBox", 20, 70, 280, 100}, Expected{"FacesGroupBox", 10, 190, 300, 130},
                              Expected{"FacesListBox", 20, 210, 280, 100}}) {
        SCOPED_TRACE(e.name);
        const Ref<framework::Control> control = window->ControlNamed(e.name);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->Left(), e.left);
        EXPECT_EQ(control->Top(), e.top);
        EXPECT_EQ(control->Width(), e.width);
        EXPECT_EQ(control->Height(), e.height);
        // Where AppKit draws it: window base coordinates, origin bottom-left.
        const auto bounds = Send<framework::appkit::Rect>(control->Handle(), Sel<"bounds">());
        // With nil as the target view, AppKit converts to the coordinates of the window itself.
        const auto inWindow = Send<framework::appkit::Rect(framework::appkit::Rect, id)>(
            control->Handle(), Sel<"convertRect:toView:">(), bounds, nullptr);
        EXPECT_EQ(inWindow.origin.x, e.left);
        // The vertical axis is turned over using the content height of 330: the list at top 70
        // with height 100 has its origin at 330 - 70 - 100 = 160.
        EXPECT_EQ(inWindow.origin.y, 330 - e.top - e.height);
    }
    // The lists lie inside their group boxes.
    EXPECT_EQ(window->vertices->Parent(), window->verticesBox.Get());
    EXPECT_TRUE(window->ControlAs<framework::Listbox>("facesListBox"));  // names ignore letter case
    // A name that exists but belongs to another type throws, while an unknown name, as on the next
    // line, gives an empty reference.
    EXPECT_THROW(window->ControlAs<framework::Label>("FacesListBox"), framework::IllegalCastException);
    EXPECT_FALSE(window->ControlNamed("NoSuchControl"));
}

TEST_F(WindowTest, ChildrenMoveHideAndDisableWithTheirGroupBox) {
    const auto window = New<MeshLikeWindow>();
    window->Show();
    window->verticesBox->SetLeft(30);
    // The box went from 10 to 30, and the list follows by the same 20, from 20 to 40, because its
    // place is given in window coordinates.
    EXPECT_EQ(window->vertices->Left(), 40);
    window->verticesBox->SetEnabled(false);
    EXPECT_TRUE(window->vertices->Enabled());  // its own setting
    // The effect of the disabled box shows only in the AppKit view; the list's own setting stays
    // true and lets it come back when the box is enabled again.
    EXPECT_FALSE(Send<BOOL>(window->vertices->TableView(), Sel<"isEnabled">()));
    window->verticesBox->SetEnabled(true);
    EXPECT_TRUE(Send<BOOL>(window->vertices->TableView(), Sel<"isEnabled">()));
    window->verticesBox->SetVisible(false);
    // This message also counts hidden ancestors, so it is true although only the box was hidden.
    EXPECT_TRUE(Send<BOOL>(window->vertices->Handle(), Sel<"isHiddenOrHasHiddenAncestor">()));
}

TEST_F(WindowTest, LockedEdgesFollowTheWindowWhenItResizes) {
    framework::WindowSettings settings;
    settings.Width = 300;
    settings.Height = 200;
    const auto window = New<RecordingWindow>(settings);
    const auto topLeft = window->AddControl<framework::Label>("TopLeft");
    topLeft->SetBounds(10, 10, 100, 20);
    const auto stretched = window->AddControl<framework::Label>("Stretched");
    stretched->SetBounds(10, 40, 280, 20);
    // Locked to both the left and the right edge but not to the bottom: 100 more in window width
    // makes the label 280 + 100 = 380 wide, and its top stays at 40.
    stretched->SetLocks(true, true, true, false);
    const auto bottomRight = window->AddControl<framework::Label>("BottomRight");
    bottomRight->SetBounds(190, 170, 100, 20);
    // Locked to the right and bottom edges only, the label keeps its size and moves with them:
    // from 190 to 290 across and, with 60 more in height, from 170 to 230 down.
    bottomRight->SetLocks(false, false, true, true);
    window->Show();
    window->SetSize(400, 260);
    EXPECT_EQ(topLeft->Left(), 10);
    EXPECT_EQ(topLeft->Top(), 10);
    EXPECT_EQ(stretched->Width(), 380);
    EXPECT_EQ(stretched->Top(), 40);
    EXPECT_EQ(bottomRight->Left(), 290);
    EXPECT_EQ(bottomRight->Top(), 230);
}

TEST_F(WindowTest, TabOrderFollowsTheTabIndexAmongSiblings) {
    const auto window = New<MeshLikeWindow>();
    window->label->SetTabIndex(0);
    window->verticesBox->SetTabIndex(2);
    // The boxes get indexes opposite to the order they were added in, so the chain can come out
    // right only if it follows the indexes.
    window->facesBox->SetTabIndex(1);
    EXPECT_EQ(Send<id>(window->label->Handle(), Sel<"nextKeyView">()), window->facesBox->Handle());
    EXPECT_EQ(Send<id>(window->facesBox->Handle(), Sel<"nextKeyView">()), window->verticesBox->Handle());
}

// A control that the caller keeps after its window was closed and destroyed
// names no window and lies in none: its members act as on a control never
// added to a window, whatever held it in the window.
TEST_F(WindowTest, AControlKeptPastItsWindowNamesNoWindow) {
    struct Case {
        const char* name;
        // Picks the controls that outlive the window. It runs after the window is shown, so it can
        // also add a control to an open one.
        std::function<std::vector<Ref<framework::Control>>(MeshLikeWindow&)> keep;
    };
    const Case cases[] = {
        {"a label", [](MeshLikeWindow& w) { return std::vector<Ref<framework::Control>>{w.label}; }},
        {"a group box, its list gone", [](MeshLikeWindow& w) { return std::vector<Ref<framework::Control>>{w.facesBox}; }},
        {"a list, its group box gone", [](MeshLikeWindow& w) { return std::vector<Ref<framework::Control>>{w.faces}; }},
        {"a list and its group box",
         [](MeshLikeWindow& w) { return std::vector<Ref<framework::Control>>{w.faces, w.facesBox}; }},
        {"a push button added later",
         [](MeshLikeWindow& w) {
             return std::vector<Ref<framework::Control>>{w.AddControl<framework::PushButton>("Kept")};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Ref<framework::Control>> kept;
        // A weak reference does not keep the window alive, so it can tell whether the window was
        // destroyed and not merely closed.
        framework::WeakRef<MeshLikeWindow> gone;
        {
            const auto window = New<MeshLikeWindow>();
            window->Show();
            kept = c.keep(*window);
            gone = window;
            window->Close();
        }
        // The block above held the last strong reference. If the window were still alive, the
        // checks below would prove nothing, so the test stops here.
        ASSERT_FALSE(gone.IsAlive());
        for (const Ref<framework::Control>& control : kept) {
            SCOPED_TRACE(control->Name().ToUTF8());
            EXPECT_EQ(control->TrueWindow(), nullptr);
            EXPECT_EQ(Send<id>(control->Handle(), Sel<"window">()), nullptr);
            // These calls have no window to act on and must neither throw nor reach for the old
            // one; the bounds set here must still read back unchanged.
            control->SetTabIndex(2);
            control->SetFocus();
            control->SetBounds(5, 6, 70, 80);
            EXPECT_EQ(control->Left(), 5);
            EXPECT_EQ(control->Top(), 6);
            EXPECT_EQ(control->Width(), 70);
            EXPECT_EQ(control->Height(), 80);
            control->Refresh();
            // Its holder is one that was kept too; one that went with the
            // window holds it no more, in the framework or in the views.
            const framework::Control* parent = control->Parent();
            EXPECT_TRUE(parent == nullptr ||
                        std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.Get() == parent; }));
            // For the list kept alone the parent is null and the view must be detached too. Kept
            // together with its box, the list may still name that box.
            if (parent == nullptr) {
                EXPECT_EQ(Send<id>(control->Handle(), Sel<"superview">()), nullptr);
            }
        }
    }
    EXPECT_TRUE(TakeFailures().empty());
}

TEST_F(WindowTest, WindowsAndControlsBelongToTheMainThread) {
    bool refused = false;
    const auto window = New<RecordingWindow>();
    std::thread([&] {
        // The flag is set only if creating a window throws and then showing an existing one throws
        // as well. If either is allowed, it stays false.
        try {
            New<RecordingWindow>();
        } catch (const framework::ThreadAccessingUIException&) {
            try {
                window->Show();
            } catch (const framework::ThreadAccessingUIException&) {
                refused = true;
            }
        }
    }).join();
    // The thread was joined first, so the flag can be read here without a lock.
    EXPECT_TRUE(refused);
    EXPECT_TRUE(window->events.empty());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
