/*
 * Draws a window with a label, captions and two lists, then checks the result by counting dark
 * pixels in fixed rectangles. A snapshot copies the view's pixels into a bitmap when it is
 * constructed, and the counts read that bitmap, so a later change to the window needs a refresh
 * and a new snapshot. The lower bounds show only that text was drawn somewhere in a rectangle, not
 * which text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "GuiTestSupport.h"
#include "TestWindows.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::New;
using framework::appkit::NSInteger;
using framework::appkit::Rect;
using guitest::GuiTest;
using guitest::MeshLikeWindow;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

// What the window's content area shows, pixel by pixel, read back from
// AppKit's drawing of it.
class Screenshot {
public:
    explicit Screenshot(id view) {
        const Rect bounds = Send<Rect>(view, Sel<"bounds">());
        Send<void>(view, Sel<"lockFocus">());
        // The bitmap is read from the view that holds the focus, so this has to stay between
        // lockFocus and unlockFocus. Adopt takes over the reference that alloc and init return.
        rep_ = platform::objc::StrongId::Adopt(Send<id(Rect)>(Send<id>(CachedClass<"NSBitmapImageRep">(), Sel<"alloc">()),
                                                              Sel<"initWithFocusedViewRect:">(), bounds));
        Send<void>(view, Sel<"unlockFocus">());
        width_ = Send<NSInteger>(rep_.Get(), Sel<"pixelsWide">());
        height_ = Send<NSInteger>(rep_.Get(), Sel<"pixelsHigh">());
        stride_ = Send<NSInteger>(rep_.Get(), Sel<"bytesPerRow">());
        samples_ = Send<NSInteger>(rep_.Get(), Sel<"samplesPerPixel">());
        data_ = static_cast<const unsigned char*>(Send<void*>(rep_.Get(), Sel<"bitmapData">()));
    }
    NSInteger Width() const { return width_; }
    NSInteger Height() const { return height_; }

    // The pixels of text in a rectangle of the content area (top-left
    // origin): dark ones, as text is drawn in black here.
    int InkIn(int left, int top, int width, int height) const {
        int ink = 0;
        // The rectangle is clipped to the bitmap, so one that lies wholly outside gives 0.
        for (int y = std::max(0, top); y < std::min<int>(height_, top + height); ++y) {
            for (int x = std::max(0, left); x < std::min<int>(width_, left + width); ++x) {
                // Rows are stride_ bytes apart, which may exceed width_ * samples_ through
                // padding. The step of samples_ bytes per pixel relies on interleaved samples of
                // one byte each.
                const unsigned char* p = data_ + y * stride_ + x * samples_;
                // The brightest of three channels decides: 99, 99, 99 counts as ink, while a
                // saturated blue of 0, 0, 255 does not.
                if (std::max({p[0], p[1], p[2]}) < 100) ++ink;
            }
        }
        return ink;
    }

private:
    platform::objc::StrongId rep_;
    NSInteger width_ = 0, height_ = 0, stride_ = 0, samples_ = 0;
    // Points into the storage of rep_ and is valid only as long as that lives.
    const unsigned char* data_ = nullptr;
};

class ScreenshotTest : public GuiTest {};

TEST_F(ScreenshotTest, TheLabelTheCaptionsAndTheRowsAreDrawn) {
    const auto window = New<MeshLikeWindow>();
    window->Show();
    for (const char* row : {"1.000000;-1.000000;0.000000", "-1.000000;1.000000;0.000000"}) window->vertices->AddRow(row);
    window->faces->AddRow("3;0;1;2");
    window->Refresh();

    const Screenshot shot(window->ContentView());
    ASSERT_EQ(shot.Width(), 320);
    ASSERT_EQ(shot.Height(), 330);
    EXPECT_GT(shot.InkIn(10, 10, 300, 30), 100) << "the label's text";
    EXPECT_GT(shot.InkIn(10, 44, 120, 22), 20) << "the caption \"Vertices\"";
    EXPECT_GT(shot.InkIn(10, 184, 120, 22), 20) << "the caption \"Faces\"";
    EXPECT_GT(shot.InkIn(22, 72, 270, 36), 100) << "the vertex rows";
    EXPECT_GT(shot.InkIn(22, 212, 270, 18), 40) << "the face row";
    EXPECT_EQ(shot.InkIn(22, 250, 270, 40), 0) << "below the last face row the list is empty";
    // 314 + 6 = 320, so the strip reaches the right edge over the full height.
    EXPECT_EQ(shot.InkIn(314, 0, 6, 330), 0) << "the margin right of the controls";

    // An empty label leaves its place blank.
    window->label->SetText("");
    window->Refresh();
    EXPECT_EQ(Screenshot(window->ContentView()).InkIn(10, 10, 300, 30), 0);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
