// Canvases: what Paint draws (pictures included) read back by pixels from
// the window, the backdrop, transparency, mouse and key events, Open and
// Close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "Gui2Support.h"
#include "GuiTestSupport.h"
#include "TestWindows.h"
#include "framework/gui/Bundle.h"
#include "framework/gui/Canvas.h"
#include "framework/system/FolderItem.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::Canvas;
using framework::Color;
using framework::Graphics;
using framework::New;
using framework::Picture;
using framework::Ref;
using guitest::GuiTest;
using guitest::RecordingWindow;
using platform::objc::Sel;
using platform::objc::Send;
using ::testing::ElementsAre;

// Drives canvases inside a real window and checks them from outside, by reading pixels of the
// captured content view and by comparing a log of the events received. The fixture puts one
// recording canvas at a fixed place in a window of a known colour. Each test sets up the canvas,
// shows the window, and then captures it or sends it clicks and keys. Captured pixels are in
// window coordinates, while painting and mouse events use the canvas's own, so expected values are
// shifted by the canvas's corner at (30, 40).
const Color kRed(255, 0, 0), kGreen(0, 200, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);
const Color kWindowColour(40, 80, 120);

// A picture of four quadrants, 20 x 20: red, green / blue, yellow.
Ref<Picture> Quadrants() {
    auto picture = New<Picture>(20, 20);
    const auto g = picture->Graphics();
    const Color colours[] = {kRed, kGreen, kBlue, kYellow};
    for (int q = 0; q < 4; ++q) {
        g->SetForeColor(colours[q]);
        // The remainder picks the column and the quotient the row: q = 2 gives x = 0, y = 10, so
        // blue lands at the lower left.
        g->FillRect(q % 2 * 10, q / 2 * 10, 10, 10);
    }
    return picture;
}

// Logs events as text in order of arrival. Paints are only counted, because the tests compare the
// whole log and a repaint would otherwise add entries to it.
class PaintingCanvas : public Canvas {
public:
    void Event_Open() override { events.push_back("Open"); }
    void Event_Close() override { events.push_back("Close"); }
    void Event_Paint(const Ref<Graphics>& g) override {
        ++paints;
        // Without a picture only the line is drawn. With one, it covers rows 10 to 29 and stays
        // clear of the line at row 50.
        if (picture) g->DrawPicture(picture, 10, 10);
        g->SetForeColor(kBlue);
        g->DrawLine(0, 50, 99, 50);
    }
    bool Event_MouseDown(int x, int y) override {
        events.push_back("Down " + std::to_string(x) + "," + std::to_string(y));
        // The answer decides whether the matching MouseUp is delivered; false ends the click at
        // Down.
        return wantsUp;
    }
    void Event_MouseUp(int x, int y) override { events.push_back("Up " + std::to_string(x) + "," + std::to_string(y)); }
    bool Event_KeyDown(const framework::String& key) override {
        events.push_back("Key " + key.ToUTF8());
        return true;
    }
    Ref<Picture> picture;
    std::vector<std::string> events;
    int paints = 0;
    bool wantsUp = true;
};

class CanvasTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        auto settings = guitest::FixedLayout();
        settings.HasBackColor = true;
        settings.BackColor = kWindowColour;
        window_ = New<RecordingWindow>(settings);
        canvas_ = window_->AddControl<PaintingCanvas>("Canvas");
        // Covers window columns 30 to 129 and rows 40 to 119, the limits that the edge checks
        // below rely on.
        canvas_->SetBounds(30, 40, 100, 80);
    }
    Ref<RecordingWindow> window_;
    Ref<PaintingCanvas> canvas_;
};

TEST_F(CanvasTest, APictureDrawnInPaintIsOnTheScreenPixelForPixel) {
    canvas_->picture = Quadrants();
    window_->Show();
    const auto shot = guitest::CaptureView(window_->ContentView());
    // Shows first that Paint ran at all, so a wrong pixel below points to the drawing.
    ASSERT_GT(canvas_->paints, 0);
    // The canvas lies at (30, 40); the picture at (10, 10) in it.
    const int x0 = 30 + 10, y0 = 40 + 10;
    EXPECT_EQ(shot->Pixel(x0 + 2, y0 + 2), kRed);
    EXPECT_EQ(shot->Pixel(x0 + 12, y0 + 2), kGreen);
    EXPECT_EQ(shot->Pixel(x0 + 2, y0 + 12), kBlue);
    // Offset 19 is the picture's last row and column, so a picture cut short or scaled shows up
    // here.
    EXPECT_EQ(shot->Pixel(x0 + 19, y0 + 19), kYellow);
    // The line across the canvas, and nothing of it outside the canvas.
    EXPECT_EQ(shot->Pixel(30, 40 + 50), kBlue);
    EXPECT_EQ(shot->Pixel(129, 40 + 50), kBlue);
    EXPECT_EQ(shot->Pixel(130, 40 + 50), kWindowColour);
    // Where the canvas draws nothing, the window shows through.
    EXPECT_EQ(shot->Pixel(30 + 80, 40 + 5), kWindowColour);
    EXPECT_EQ(shot->Pixel(x0 - 1, y0), kWindowColour);
}

TEST_F(CanvasTest, TheBackdropComesFirstAndPaintDrawsOverIt) {
    auto backdrop = New<Picture>(100, 80);
    const auto g = backdrop->Graphics();
    g->SetForeColor(kYellow);
    g->FillRect(0, 0, 100, 80);
    canvas_->SetBackdrop(backdrop);
    EXPECT_EQ(canvas_->Backdrop(), backdrop);
    window_->Show();
    auto shot = guitest::CaptureView(window_->ContentView());
    EXPECT_EQ(shot->Pixel(30, 40), kYellow);
    EXPECT_EQ(shot->Pixel(129, 119), kYellow);
    // (60, 90) is (30, 50) in the canvas, a point on the line.
    EXPECT_EQ(shot->Pixel(60, 90), kBlue) << "Paint's line over the backdrop";
    canvas_->SetBackdrop(nullptr);
    // A capture is taken anew, since the earlier one shows the window as it was with the backdrop.
    shot = guitest::CaptureView(window_->ContentView());
    EXPECT_EQ(shot->Pixel(30, 40), kWindowColour);
}

TEST_F(CanvasTest, MouseAndKeyEventsComeWithPlacesRelativeToTheCanvas) {
    window_->Show();
    // 35 - 30 = 5 and 47 - 40 = 7, hence "Down 5,7".
    guitest::Click(*window_, 35, 47);
    canvas_->wantsUp = false;
    guitest::Click(*window_, 129, 119);
    guitest::Click(*window_, 200, 200);  // outside
    // Keys go to the window's first responder, so the canvas is made that before the key is sent.
    Send<void(id)>(window_->Handle(), Sel<"makeFirstResponder:">(), canvas_->Handle());
    guitest::PressKey(*window_, "a");
    EXPECT_THAT(canvas_->events, ElementsAre("Open", "Down 5,7", "Up 5,7", "Down 99,79", "Key a"));
}

TEST_F(CanvasTest, OpenAndCloseComeOnceWithTheWindow) {
    window_->Show();
    // A redraw must not raise Open a second time.
    window_->Refresh();
    window_->Close();
    EXPECT_THAT(canvas_->events, ElementsAre("Open", "Close"));
}

TEST_F(CanvasTest, AFailingPaintIsReportedAndTheWindowGoesOn) {
    class Failing : public Canvas {
        void Event_Paint(const Ref<Graphics>& g) override {
            g->SetForeColor(kRed);
            g->FillRect(0, 0, 5, 5);
            // Thrown after the fill, so the test can tell that earlier drawing is kept.
            throw framework::OutOfBoundsException("paint failed");
        }
    };
    const auto failing = window_->AddControl<Failing>("Failing");
    failing->SetBounds(200, 200, 50, 50);
    window_->Show();
    const auto shot = guitest::CaptureView(window_->ContentView());
    EXPECT_EQ(shot->Pixel(201, 201), kRed) << "what it drew before failing";
    EXPECT_FALSE(TakeFailures().empty());
}

// The application's pictures come from its bundle's Resources folder (this
// test executable is a bundle too).
TEST(PictureResources, PicturesLoadFromTheApplicationBundle) {
    const auto bundle = framework::Bundle::Main();
    ASSERT_TRUE(bundle);
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string name = "PictureResource" + std::to_string(::getpid()) + ".png";
    const auto file = New<framework::FolderItem>(bundle->ResourcesFolder()->NativePath().ToUTF8() + "/" + name);
    Quadrants()->Save(file);
    const auto loaded = Picture::FromApplicationResources(name);
    // Removed before the assertions, so a failed one leaves no file in the bundle, and the later
    // load by the same name meets a missing file.
    std::remove(file->NativePath().ToUTF8().c_str());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Width(), 20);
    EXPECT_EQ(loaded->Pixel(15, 15), kYellow);
    // Names only: nothing outside the resource folder, nothing missing.
    EXPECT_FALSE(Picture::FromApplicationResources("../MacOS/GuiTests"));
    EXPECT_FALSE(Picture::FromApplicationResources(name));
    EXPECT_FALSE(Picture::FromApplicationResources(""));
    EXPECT_FALSE(Picture::FromApplicationResources("picture.txt")) << "a resource that is no picture";
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
