// Text blocks, tables and cells against GNUstep: values set and read back
// (raw and wrapped, with the layer and dimension numbering translated), the
// layout geometry, and the ranges of blocks, tables and cells in a text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cocoa/images/NSColor.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/textsystem/NSTextBlock.h"
#include "cocoa/textsystem/NSTextLayout.h"
#include "framework/gui/AppKitSupport.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"
#include "tests/cocoa/WrapperChecks.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSAttributedString;
using Cocoa::NSColor;
using Cocoa::NSPoint;
using Cocoa::NSRange;
using Cocoa::NSRect;
using Cocoa::NSRectEdge;
using Cocoa::NSTextBlock;
using Cocoa::NSTextContainer;
using Cocoa::NSTextTable;
using Cocoa::NSTextTableBlock;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;
using Dim = NSTextBlock::NSTextBlockDimension;
using Layer = NSTextBlock::NSTextBlockLayer;
using VT = NSTextBlock::NSTextBlockValueType;

// Checks text blocks, tables and cells at three levels: single properties written through the
// wrapper and read back raw, rectangles computed from those properties, and ranges found in
// attributed strings whose paragraph styles hold the blocks. A last test draws a background into
// an image and reads pixels back. The fixture prepares the font backend before each test, and an
// autorelease pool opened at the top of each test keeps the platform's temporary objects alive
// until its end. Geometry is worked out from plain numbers, so each expected rectangle can be
// recomputed by hand.
class TextBlockTest : public ::testing::Test {
protected:
    void SetUp() override { platform::gnustep::gui::EnsureFontBackend(); }
};

void TextBlockExpectRect(const NSRect& r, double x, double y, double w, double h) {
    // The comparison allows a few units in the last place, since widths given in percent go
    // through floating-point arithmetic.
    EXPECT_DOUBLE_EQ(r.origin.x, x);
    EXPECT_DOUBLE_EQ(r.origin.y, y);
    EXPECT_DOUBLE_EQ(r.size.width, w);
    EXPECT_DOUBLE_EQ(r.size.height, h);
}

TEST_F(TextBlockTest, ValuesTranslateLayersAndDimensions) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSTextBlock> block = New<NSTextBlock>();
    // The callers' layers -1, 0, 1 are GNUstep's 0, 1, 2.
    const struct {
        Layer layer;
        int raw;
    } layers[] = {{Layer::Padding, 0}, {Layer::Border, 1}, {Layer::Margin, 2}};
    for (const auto& l : layers) {
        SCOPED_TRACE(l.raw);
        // Each layer gets its own value, 3, 4 or 5, so a write that lands in the wrong layer shows
        // up. The raw read names the same edge by its number, 2.
        block->Width(VT::Absolute, l.layer, NSRectEdge::MaxX, 3.0 + l.raw);
        EXPECT_EQ(Send<double(int, NSUInteger)>(block->id(), "widthForLayer:edge:", l.raw, 2), 3.0 + l.raw);
        EXPECT_EQ(block->Width(l.layer, NSRectEdge::MaxX), 3.0 + l.raw);
        // Without an edge the call sets all four, replacing the absolute width just given to MaxX,
        // and the loop below checks the type along with the value.
        block->Width(VT::Percentage, l.layer, 7.0);
        for (auto edge : {NSRectEdge::MinX, NSRectEdge::MinY, NSRectEdge::MaxX, NSRectEdge::MaxY}) {
            EXPECT_EQ(block->Width(l.layer, edge), 7.0);
            EXPECT_EQ(block->WidthValueType(l.layer, edge), VT::Percentage);
        }
    }
    // Heights 4-6 are GNUstep's 3-5; the widths are the same.
    const struct {
        Dim dimension;
        unsigned raw;
    } dimensions[] = {{Dim::Width, 0},  {Dim::MinimumWidth, 1},  {Dim::MaximumWidth, 2},
                      {Dim::Height, 3}, {Dim::MinimumHeight, 4}, {Dim::MaximumHeight, 5}};
    for (const auto& d : dimensions) {
        SCOPED_TRACE(d.raw);
        // The values 10 to 15 differ for each dimension, so two dimensions mapped to the same raw
        // number would be noticed.
        block->Value(VT::Percentage, d.dimension, 10.0 + d.raw);
        EXPECT_EQ(Send<double(unsigned)>(block->id(), "valueForDimension:", d.raw), 10.0 + d.raw);
        EXPECT_EQ(block->Value(d.dimension), 10.0 + d.raw);
        EXPECT_EQ(block->ValueType(d.dimension), VT::Percentage);
    }
    // A dimension that names nothing is refused as GNUstep refuses one.
    for (uint32_t unknown : {3u, 7u, 1000u}) {
        SCOPED_TRACE(unknown);
        EXPECT_THROW(block->Value(VT::Absolute, static_cast<Dim>(unknown), 1.0), platform::objc::PlatformException);
        EXPECT_THROW(block->Value(static_cast<Dim>(unknown)), platform::objc::PlatformException);
    }
    block->ContentWidth(VT::Percentage, 55);
    EXPECT_EQ(block->ContentWidth(), 55);
    EXPECT_EQ(block->ContentWidthValueType(), VT::Percentage);
    block->VerticalAlignment(NSTextBlock::NSTextBlockVerticalAlignment::Bottom);
    EXPECT_EQ(block->VerticalAlignment(), NSTextBlock::NSTextBlockVerticalAlignment::Bottom);
    EXPECT_EQ(Send<unsigned>(block->id(), "verticalAlignment"), 2u);
    wrapperchecks::ExpectSoleReference(New<NSTextBlock>(), "new block");
    wrapperchecks::ExpectNilObject([] { Ref<NSTextBlock>()->ContentWidth(); }, "");
}

TEST_F(TextBlockTest, ColoursPerEdgeAndInvalidEdges) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSTextBlock> block = New<NSTextBlock>();
    const Ref<NSColor> red = NSColor::Red();
    const Ref<NSColor> blue = NSColor::Blue();
    // The call without an edge colours all four, so it must come before the one for MaxY; the
    // other way round, blue would be overwritten.
    block->BorderColor(red);
    block->BorderColor(NSRectEdge::MaxY, blue);
    for (auto edge : {NSRectEdge::MinX, NSRectEdge::MinY, NSRectEdge::MaxX}) {
        // The platform objects are compared, not the wrappers, because the getter's wrapper need
        // not be the one that was passed in.
        EXPECT_EQ(block->BorderColor(edge)->id(), red->id());
    }
    EXPECT_EQ(block->BorderColor(NSRectEdge::MaxY)->id(), blue->id());
    // An absent colour clears this edge alone.
    block->BorderColor(NSRectEdge::MinX, Ref<NSColor>());
    EXPECT_TRUE(block->BorderColor(NSRectEdge::MinX).IsNil());
    // Valid edges are 0 to 3, so 4 is the first one past the end and -1 the first below. The error
    // has to come from the platform, and part of its message is matched to tell it from other
    // exceptions.
    for (int64_t edge : {4, 100, -1}) {
        SCOPED_TRACE(edge);
        try {
            block->BorderColor(static_cast<NSRectEdge>(edge));
            ADD_FAILURE() << "no exception";
        } catch (const platform::objc::PlatformException& e) {
            EXPECT_NE(std::string(e.Message()).find("invalid edge"), std::string::npos) << e.Message();
        }
    }
    block->BackgroundColor(blue);
    EXPECT_EQ(block->BackgroundColor()->id(), blue->id());
    block->BackgroundColor(Ref<NSColor>());
    EXPECT_TRUE(block->BackgroundColor().IsNil());
}

TEST_F(TextBlockTest, LayoutRectanglesOfBlocks) {
    const platform::objc::AutoreleasePool pool;
    // A block without settings fills the area from the starting point to the far edges: 400 - 10 =
    // 390 wide and 300 - 20 = 280 high. The other cases are changes to that rectangle.
    const NSRect area{{0, 0}, {400, 300}};
    const NSPoint at{10, 20};
    // Padding of 5 on all edges moves the origin to 15, 25 and takes 10 off each size. Percentages
    // refer to the area's full width and not to the 390 left over: 10 percent padding is 40,
    // giving x = 50 and width 350, and a width of 50 percent is 200. A minimum width of 450 wins
    // over the 390 available, so the block may reach beyond the area.
    const struct {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing; each one shapes
        // the fresh block it is handed.
        void (*shape)(NSTextBlock&);
        double x, y, w, h;
    } cases[] = {
        {"plain", [](NSTextBlock&) {}, 10, 20, 390, 280},
        {"padding on all edges", [](NSTextBlock& b) { b.Width(VT::Absolute, Layer::Padding, 5); }, 15, 25, 380, 270},
        {"border left, margin top",
         [](NSTextBlock& b) {
             // The border moves x from 10 to 12 and narrows 390 to 388; the margin moves y from 20
             // to 30 and lowers 280 to 270. An edge that is not named keeps its width of zero.
             b.Width(VT::Absolute, Layer::Border, NSRectEdge::MinX, 2);
             b.Width(VT::Absolute, Layer::Margin, NSRectEdge::MinY, 10);
         },
         12, 30, 388, 270},
        {"three layers left",
         [](NSTextBlock& b) {
             // The layers add up on an edge: three widths of 1 move x from 10 to 13 and leave 387.
             for (auto layer : {Layer::Padding, Layer::Border, Layer::Margin}) {
                 b.Width(VT::Absolute, layer, NSRectEdge::MinX, 1);
             }
         },
         13, 20, 387, 280},
        {"percentage padding", [](NSTextBlock& b) { b.Width(VT::Percentage, Layer::Padding, NSRectEdge::MinX, 10); },
         50, 20, 350, 280},
        {"width in percent", [](NSTextBlock& b) { b.Value(VT::Percentage, Dim::Width, 50); }, 10, 20, 200, 280},
        {"width above the maximum",
         [](NSTextBlock& b) {
             // The maximum caps the explicit width, so 500 becomes 300.
             b.Value(VT::Absolute, Dim::Width, 500);
             b.Value(VT::Absolute, Dim::MaximumWidth, 300);
         },
         10, 20, 300, 280},
        {"room below the minimum", [](NSTextBlock& b) { b.Value(VT::Absolute, Dim::MinimumWidth, 450); }, 10, 20, 450,
         280},
        {"height", [](NSTextBlock& b) { b.Value(VT::Absolute, Dim::Height, 40); }, 10, 20, 390, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new block for each case keeps one case's widths from leaking into the next.
        const Ref<NSTextBlock> block = New<NSTextBlock>();
        c.shape(*block);
        TextBlockExpectRect(block->Rect(at, area, Ref<NSTextContainer>(), NSRange{0, 0}), c.x, c.y, c.w, c.h);
    }
    // The bounds around a content rectangle are GNUstep's own.
    const Ref<NSTextBlock> padded = New<NSTextBlock>();
    padded->Width(VT::Absolute, Layer::Padding, 5);
    // This is the reverse of the layout rectangle: padding of 5 is added around the content, so
    // 15, 25 goes back to 10, 20 and 100 by 50 grows to 110 by 60.
    TextBlockExpectRect(padded->Bounds(NSRect{{15, 25}, {100, 50}}, area, Ref<NSTextContainer>(), NSRange{0, 0}), 10,
                        20, 110, 60);
}

TEST_F(TextBlockTest, CellsSplitTheTableByColumn) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSTextTable> table = New<NSTextTable>();
    table->NumberOfColumns(3);
    EXPECT_EQ(table->NumberOfColumns(), 3u);
    table->CollapsesBorders(true);
    EXPECT_TRUE(table->CollapsesBorders());
    table->HidesEmptyCells(true);
    EXPECT_TRUE(Send<BOOL>(table->id(), "hidesEmptyCells"));
    table->LayoutAlgorithm(NSTextTable::NSTextTableLayoutAlgorithm::Fixed);
    EXPECT_EQ(table->LayoutAlgorithm(), NSTextTable::NSTextTableLayoutAlgorithm::Fixed);

    // The numbers are starting row, row span, starting column and column span, so this cell covers
    // the second and third of the three columns.
    const Ref<NSTextTableBlock> cell = New<NSTextTableBlock>(table, 0, 1, 1, 2);
    EXPECT_EQ(cell->StartingRow(), 0);
    EXPECT_EQ(cell->RowSpan(), 1);
    EXPECT_EQ(cell->StartingColumn(), 1);
    EXPECT_EQ(cell->ColumnSpan(), 2);
    EXPECT_EQ(cell->Table()->id(), table->id());
    // Reading the table back makes another wrapper around the same platform table.
    EXPECT_NE(cell->Table().Get(), table.Get());
    const NSRect area{{0, 0}, {300, 100}};
    // Three columns share a width of 300, so each gets 100: the cell starts at 100 and spans 200.
    TextBlockExpectRect(table->BlockRect(cell, NSPoint{0, 0}, area, Ref<NSTextContainer>(), NSRange{0, 0}), 100, 0,
                        200, 100);
    // Padding shrinks the content rectangle inside the cell and does not move the columns: 105, 5
    // with 190 by 90 is the former rectangle less 5 on each side.
    cell->Width(VT::Absolute, Layer::Padding, 5);
    TextBlockExpectRect(table->BlockRect(cell, NSPoint{0, 0}, area, Ref<NSTextContainer>(), NSRange{0, 0}), 105, 5,
                        190, 90);
    // Going back from content to bounds, the height follows the content passed in, 20 + 5 + 5 =
    // 30, and not the area's 100.
    TextBlockExpectRect(
        table->BlockBounds(cell, NSRect{{105, 5}, {190, 20}}, area, Ref<NSTextContainer>(), NSRange{0, 0}), 100, 0,
        200, 30);
    // An absent cell gives an empty rectangle at the origin instead of an exception.
    TextBlockExpectRect(table->BlockRect(Ref<NSTextTableBlock>(), NSPoint{0, 0}, area, Ref<NSTextContainer>(),
                                         NSRange{0, 0}),
                        0, 0, 0, 0);
    // A cell can be made without a table, and then reports none.
    const Ref<NSTextTableBlock> orphan = New<NSTextTableBlock>(Ref<NSTextTable>(), 0, 1, 0, 1);
    EXPECT_TRUE(orphan->Table().IsNil());
    wrapperchecks::ExpectSoleReference(New<NSTextTable>(), "new table");
    wrapperchecks::ExpectSoleReference(New<NSTextTableBlock>(), "new cell");
}

TEST_F(TextBlockTest, RangesOfBlocksTablesAndCells) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSTextBlock> quote = New<NSTextBlock>();
    const Ref<NSTextTable> table = New<NSTextTable>();
    table->NumberOfColumns(2);
    // Both cells sit in row 0, in columns 0 and 1, and refer to the same table; that shared table
    // is what joins their paragraphs into one table range.
    const Ref<NSTextTableBlock> first = New<NSTextTableBlock>(table, 0, 1, 0, 1);
    const Ref<NSTextTableBlock> second = New<NSTextTableBlock>(table, 0, 1, 1, 1);
    // Paragraphs: a and b in the quote; c, d the row's two cells; e plain.
    const ::id text = Send<::id(::id)>(Send<::id>(CachedClass<"NSMutableAttributedString">(), "alloc"),
                                       "initWithString:", wrapperchecks::PlatformString("a\nb\nc\nd\ne"));
    // Wraps one block in a paragraph style of its own. The style is autoreleased, so it needs the
    // pool opened above, and the text keeps it once it is added as an attribute.
    auto styleWith = [](::id block) {
        const ::id style = Send<::id>(Send<::id>(CachedClass<"NSMutableParagraphStyle">(), "new"), "autorelease");
        Send<void(::id)>(style, "setTextBlocks:", Send<::id(::id)>(CachedClass<"NSArray">(), "arrayWithObject:", block));
        return style;
    };
    const ::id key = wrapperchecks::PlatformString("NSParagraphStyle");
    // Each paragraph is a letter and a newline: the quote covers units 0 to 3, the first cell 4
    // and 5, and the second cell 6 and 7. The last letter, at 8, has no style.
    Send<void(::id, ::id, NSRange)>(text, "addAttribute:value:range:", key, styleWith(quote->id()), NSRange{0, 4});
    Send<void(::id, ::id, NSRange)>(text, "addAttribute:value:range:", key, styleWith(first->id()), NSRange{4, 2});
    Send<void(::id, ::id, NSRange)>(text, "addAttribute:value:range:", key, styleWith(second->id()), NSRange{6, 2});
    const Ref<NSAttributedString> s = New<NSAttributedString>(text, true);
    constexpr int64_t kNotFound = 0x7fffffffffffffffLL;
    // A lookup returns the whole run around the index, not just the paragraph: index 2 in the
    // quote gives 0 to 3, and either cell gives the table's 4 to 7. Looking up a single cell stops
    // at its neighbour, although both share a table. A block or table that is not at the index
    // gives the not-found location with length 0.
    const struct {
        const char* what;
        // Blocks and tables are passed as their common base type, so one table of cases serves
        // both lookups.
        NSRange (*look)(NSAttributedString&, const Ref<Cocoa::NSObject>&, uint32_t);
        Ref<Cocoa::NSObject> block;
        uint32_t index;
        int64_t location, length;
    } cases[] = {
        {"quote", [](NSAttributedString& a, const Ref<Cocoa::NSObject>& b, uint32_t i) { return a.BlockRange(b, i); },
         quote, 2, 0, 4},
        {"first cell beside the second",
         [](NSAttributedString& a, const Ref<Cocoa::NSObject>& b, uint32_t i) { return a.BlockRange(b, i); }, first,
         4, 4, 2},
        {"second cell", [](NSAttributedString& a, const Ref<Cocoa::NSObject>& b, uint32_t i) { return a.BlockRange(b, i); },
         second, 7, 6, 2},
        {"quote outside it",
         [](NSAttributedString& a, const Ref<Cocoa::NSObject>& b, uint32_t i) { return a.BlockRange(b, i); }, quote, 8,
         kNotFound, 0},
        {"table from its first cell",
         [](NSAttributedString& a, const Ref<Cocoa::NSObject>& b, uint32_t i) { return a.TableRange(b, i); }, table, 4,
         4, 4},
        {"table from its second cell",
         [](NSAttributedString& a, const Ref<Cocoa::NSObject>& b, uint32_t i) { return a.TableRange(b, i); }, table, 6,
         4, 4},
        {"table over a plain block",
         [](NSAttributedString& a, const Ref<Cocoa::NSObject>& b, uint32_t i) { return a.TableRange(b, i); }, table, 0,
         kNotFound, 0},
        {"absent table", [](NSAttributedString& a, const Ref<Cocoa::NSObject>& b, uint32_t i) { return a.TableRange(b, i); },
         Ref<Cocoa::NSObject>(), 4, kNotFound, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NSRange r = c.look(*s, c.block, c.index);
        EXPECT_EQ(r.location, c.location);
        EXPECT_EQ(r.length, c.length);
    }
    // Five letters and four newlines make 9 units, so 9 is the first index outside the text, while
    // 8 was still accepted above.
    EXPECT_THROW(s->BlockRange(quote, 9), framework::OutOfBoundsException);
}

// The colour of a pixel (red, green, blue bytes) of a white 100 x 60 image
// after `draw`, counted from the top left.
struct TextBlockPixel {
    int red, green, blue;
};
std::vector<TextBlockPixel> TextBlockPixelsAfter(const std::function<void()>& draw,
                                                 std::initializer_list<std::pair<int, int>> points) {
    using platform::objc::StrongId;
    // Adopting takes over the reference that alloc returned, so the image is released when the
    // function ends.
    const auto image = StrongId::Adopt(
        Send<::id(Cocoa::NSSize)>(Send<::id>(CachedClass<"NSImage">(), "alloc"), "initWithSize:", Cocoa::NSSize{100, 60}));
    // Until the matching unlock, drawing goes into this image. The bitmap must be captured before
    // focus is given up, because it is read from the view that has focus.
    Send<void>(image.Get(), "lockFocus");
    Send<void>(Send<::id>(CachedClass<"NSColor">(), "whiteColor"), "set");
    // A new image starts out without content; filling it first makes pixels that the callback does
    // not touch read as white.
    Send<void(NSRect)>(CachedClass<"NSBezierPath">(), "fillRect:", NSRect{{0, 0}, {100, 60}});
    draw();
    const auto rep = StrongId::Adopt(Send<::id(NSRect)>(Send<::id>(CachedClass<"NSBitmapImageRep">(), "alloc"),
                                                        "initWithFocusedViewRect:", NSRect{{0, 0}, {100, 60}}));
    Send<void>(image.Get(), "unlockFocus");
    // The row length is asked for and not computed as width times samples, since rows may be
    // padded. The sample count likewise depends on whether the bitmap carries alpha.
    const auto stride = Send<platform::objc::NSInteger>(rep.Get(), "bytesPerRow");
    const auto samples = Send<platform::objc::NSInteger>(rep.Get(), "samplesPerPixel");
    const auto* data = static_cast<const unsigned char*>(Send<void*>(rep.Get(), "bitmapData"));
    std::vector<TextBlockPixel> out;
    for (const auto& [x, y] : points) {
        // Bitmap rows run from the top down, while drawing counts from the bottom up. With 4
        // samples and rows of 400 bytes, for example, the point 50, 30 would start at byte 30 *
        // 400 + 50 * 4 = 12200.
        const unsigned char* p = data + y * stride + x * samples;
        out.push_back({p[0], p[1], p[2]});
    }
    return out;
}

TEST_F(TextBlockTest, DrawBackgroundFillsTheFrame) {
    const platform::objc::AutoreleasePool pool;
    // Drawing relies on AppKit's shared application, so it is set up before any image takes focus.
    framework::appkit::EnsureSharedApplication();
    const Ref<NSTextBlock> block = New<NSTextBlock>();
    block->BackgroundColor(NSColor::Red());
    // The frame, 10..90 by 10..50 from the image's bottom left: its middle
    // turns red, the corners of the image stay white.
    const auto pixels = TextBlockPixelsAfter(
        [&] {
            // The middle of the frame, 50, 30, lies at half the image's height and is therefore
            // the same point counted from the top or the bottom. The other two points lie outside
            // the frame either way.
            block->DrawBackground(NSRect{{10, 10}, {80, 40}}, nullptr, NSRange{0, 0},
                                  Ref<Cocoa::NSLayoutManager>());
        },
        {{50, 30}, {2, 2}, {97, 57}});
    // The checks below index into the result, so a wrong count has to stop the test here.
    ASSERT_EQ(pixels.size(), 3u);
    // The limits leave room for colour conversion, which need not give exactly 255 and 0.
    EXPECT_GT(pixels[0].red, 200);
    EXPECT_LT(pixels[0].green, 60);
    // White needs all three components high; red alone would also be high in a corner that the
    // fill had reached by mistake.
    for (size_t i : {1u, 2u}) {
        EXPECT_GT(pixels[i].red, 200);
        EXPECT_GT(pixels[i].green, 200);
        EXPECT_GT(pixels[i].blue, 200);
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
