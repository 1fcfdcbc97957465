// A window with one control of each kind, photographed: every control
// leaves its marks where it lies, and the picture is kept as a PNG file
// (hostbind-gui-controls.png in the temporary folder) for people to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "Gui2Support.h"
#include "GuiTestSupport.h"
#include "TestWindows.h"
#include "framework/gui/Canvas.h"
#include "framework/gui/CheckBox.h"
#include "framework/gui/ContainerControl.h"
#include "framework/system/FolderItem.h"
#include "framework/gui/GroupBox.h"
#include "framework/gui/Label.h"
#include "framework/gui/Listbox.h"
#include "framework/gui/PushButton.h"
#include "framework/gui/TextArea.h"
#include "support/TestOutput.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::Color;
using framework::New;
using framework::Picture;
using framework::Ref;

// Paints a filled disc, a frame and a caption in the canvas's own coordinates. The disc spans 5 to
// 55 both ways, so its centre lies at (30, 30). The window puts the canvas at (260, 110), and the
// test expects this exact red at (290, 140), so moving or recolouring the disc means changing the
// test too.
class DrawingCanvas : public framework::Canvas {
    void Event_Paint(const Ref<framework::Graphics>& g) override {
        g->SetForeColor(Color(200, 30, 30));
        g->FillOval(5, 5, 50, 50);
        g->SetForeColor(Color(0, 0, 160));
        g->DrawRect(0, 0, g->Width(), g->Height());
        g->DrawString("Canvas", 60, 35);
    }
};

class Panel : public framework::ContainerControl {
public:
    Panel() : ContainerControl(200, 24) {}
    void CreateControls() override {
        auto box = AddControl<framework::CheckBox>("PanelCheck", 0, 0, 200, 24);
        // Locked on all four sides, the check box is tied to every edge of the panel. The panel is
        // built 200 wide but the window gives it 130, so the box has to follow that change.
        box->SetLocks(true, true, true, true);
        box->SetCaption("In a panel");
        box->SetValue(true);
    }
};

class AllControlsWindow : public guitest::RecordingWindow {
public:
    AllControlsWindow() : RecordingWindow(Layout()) {
        auto label = AddControl<framework::Label>("Label");
        label->SetBounds(10, 10, 230, 20);
        label->SetText("A label");
        auto group = AddControl<framework::GroupBox>("Group");
        group->SetBounds(10, 40, 230, 120);
        group->SetCaption("A group box");
        // The group is the list's parent, yet the list's bounds are in window coordinates: the
        // test looks for the rows from (22, 62), just inside a list placed at (20, 60).
        auto list = AddControl<framework::Listbox>("List", group);
        list->SetBounds(20, 60, 210, 90);
        for (const char* row : {"first row", "second row", "third row"}) list->AddRow(row);
        auto button = AddControl<framework::PushButton>("Button");
        button->SetBounds(260, 10, 100, 24);
        button->SetCaption("Push me");
        auto check = AddControl<framework::CheckBox>("Check");
        check->SetBounds(260, 44, 130, 20);
        check->SetCaption("Check me");
        auto panel = AddControl<Panel>("Panel");
        panel->SetBounds(260, 74, 130, 24);
        auto canvas = AddControl<DrawingCanvas>("Canvas");
        canvas->SetBounds(260, 110, 130, 60);
        auto area = AddControl<framework::TextArea>("Area");
        area->SetBounds(10, 180, 380, 100);
        area->SetText("A text area\nwith two lines");
    }
    // Static because its result is an argument to the base class constructor, which runs before
    // this object exists. Minimum and maximum equal the wanted size, so the window stays 400 by
    // 290, the size that the test asserts before it reads any pixel.
    static framework::WindowSettings Layout() {
        framework::WindowSettings s = guitest::FixedLayout();
        s.Width = s.MinWidth = s.MaxWidth = 400;
        s.Height = s.MinHeight = s.MaxHeight = 290;
        s.Title = "Every control";
        return s;
    }
};

// Pixels that stand out from the window's plain grey background.
int MarksIn(const Picture& shot, int left, int top, int width, int height) {
    // The bottom right corner stands for the background, so no control may cover it. Here that is
    // (399, 289), while the lowest and widest control, the text area, ends at x 390 and y 280.
    const Color background = shot.Pixel(shot.Width() - 1, shot.Height() - 1);
    int marks = 0;
    for (int y = top; y < top + height; ++y) {
        // The comparison yields 0 or 1, so each pixel that differs from the background at all
        // counts once, however faint the difference.
        for (int x = left; x < left + width; ++x) marks += shot.Pixel(x, y) != background;
    }
    return marks;
}

class AllControlsScreenshotTest : public guitest::GuiTest {};

TEST_F(AllControlsScreenshotTest, EveryControlIsDrawnInItsPlace) {
    const auto window = New<AllControlsWindow>();
    window->Show();
    window->Refresh();
    const auto shot = guitest::CaptureView(window->ContentView());
    ASSERT_EQ(shot->Width(), 400);
    ASSERT_EQ(shot->Height(), 290);
    const auto file = New<framework::FolderItem>(testsupport::PictureFile("hostbind-gui-controls.png"));
    shot->Save(file);
    // Reads the file back to show that it holds the same picture. The point (300, 150) is (40, 40)
    // in the canvas, about 14 pixels from the disc's centre and well within its radius of 25, so a
    // blank picture would not match by chance.
    EXPECT_EQ(Picture::Open(file)->Pixel(300, 150), shot->Pixel(300, 150));

    struct Place {
        const char* what;
        int left, top, width, height, atLeast;
    };
    // The last number is the fewest marks that count as drawn, a floor and not an exact count,
    // since fonts and themes change the pixels. The area for the list rows starts two pixels
    // inside the list, so its left and top border does not pass for text.
    for (const Place& p : {Place{"label", 10, 10, 230, 20, 30}, Place{"group box", 10, 40, 230, 120, 100},
                           Place{"list rows", 22, 62, 200, 60, 60}, Place{"push button", 260, 10, 100, 24, 100},
                           Place{"check box", 260, 44, 130, 20, 40}, Place{"panel's check box", 260, 74, 130, 24, 40},
                           Place{"canvas", 260, 110, 130, 60, 500}, Place{"text area", 10, 180, 380, 100, 200}}) {
        EXPECT_GE(MarksIn(*shot, p.left, p.top, p.width, p.height), p.atLeast) << p.what;
    }
    // The canvas's red disc, pixel for pixel where Paint put it.
    EXPECT_EQ(shot->Pixel(260 + 30, 110 + 30), Color(200, 30, 30));
    // The margin right of the controls stays empty.
    EXPECT_EQ(MarksIn(*shot, 394, 0, 6, 290), 0);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
