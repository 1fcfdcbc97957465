// Text blocks and tables. GNUstep's typesetter ignores them, and the
// geometry it offers callers is unfinished: a block's layout rectangle has
// no size and a table's cell rectangles are empty. Its range look-ups loop
// for ever beside another block (a row's second cell) or raise on a plain
// block, and reading the border colour of an edge outside 0-3 reads past
// the block's table of colours.
#include <algorithm>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/TextSystemSupport.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

using platform::gnustep::Msg;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using text::Point;
using text::Range;
using text::Rect;

// GNUstep's numbering: padding, border, margin; min X, min Y, max X, max Y.
constexpr int kLayers = 3;
constexpr NSUInteger kMinX = 0, kMinY = 1, kMaxX = 2, kMaxY = 3;
constexpr unsigned kWidth = 0, kMinimumWidth = 1, kMaximumWidth = 2, kHeight = 3, kMinimumHeight = 4,
                   kMaximumHeight = 5;
constexpr unsigned kPercentage = 1;

// A length given absolute or as a percentage of the reference width.
double Resolve(double value, unsigned type, double reference) {
    return type == kPercentage ? value * reference / 100.0 : value;
}

// The width of all three layers at an edge.
double EdgeWidth(id block, NSUInteger edge, double reference) {
    double total = 0;
    for (int layer = 0; layer < kLayers; ++layer) {
        total += Resolve(Msg<double, int, NSUInteger>(block, Sel<"widthForLayer:edge:">(), layer, edge),
                         Msg<unsigned, int, NSUInteger>(block, Sel<"widthValueTypeForLayer:edge:">(), layer, edge),
                         reference);
    }
    return total;
}

// A dimension's value; 0 when it is not set.
double Dimension(id block, unsigned dimension, double reference) {
    return Resolve(Msg<double, unsigned>(block, Sel<"valueForDimension:">(), dimension),
                   Msg<unsigned, unsigned>(block, Sel<"valueTypeForDimension:">(), dimension), reference);
}

double Within(double value, double minimum, double maximum) {
    if (maximum > 0) value = std::min(value, maximum);
    return std::max(value, minimum);
}

// The rectangle that a block's content is laid out in at the point: past the
// left and top widths of its layers; its width dimension, else what the
// rectangle leaves after the right widths, kept within the minimum and the
// maximum (likewise the height).
Rect LayoutRect(id block, Point point, Rect rect) {
    const double reference = rect.size.width;
    Rect out{};
    out.origin = Point{point.x + EdgeWidth(block, kMinX, reference), point.y + EdgeWidth(block, kMinY, reference)};
    double width = Dimension(block, kWidth, reference);
    if (width <= 0) width = rect.origin.x + rect.size.width - out.origin.x - EdgeWidth(block, kMaxX, reference);
    double height = Dimension(block, kHeight, rect.size.height);
    if (height <= 0) height = rect.origin.y + rect.size.height - out.origin.y - EdgeWidth(block, kMaxY, reference);
    out.size.width = std::max(0.0, Within(width, Dimension(block, kMinimumWidth, reference),
                                          Dimension(block, kMaximumWidth, reference)));
    out.size.height = std::max(0.0, Within(height, Dimension(block, kMinimumHeight, rect.size.height),
                                           Dimension(block, kMaximumHeight, rect.size.height)));
    return out;
}

Rect RectForLayout(id self, SEL, Point point, Rect rect, id, Range) { return LayoutRect(self, point, rect); }

// A cell's rectangle: the table's content width split evenly by column, the
// cell spanning its columns, then the cell's own layers inside that.
Rect RectForBlock(id self, SEL, id block, Point point, Rect rect, id, Range) {
    if (block == nullptr) return Rect{};
    const Rect table = LayoutRect(self, point, rect);
    const NSUInteger columns = std::max<NSUInteger>(1, Msg<NSUInteger>(self, Sel<"numberOfColumns">()));
    const double columnWidth = table.size.width / static_cast<double>(columns);
    const int column = std::max(0, Msg<int>(block, Sel<"startingColumn">()));
    const int span = std::max(1, Msg<int>(block, Sel<"columnSpan">()));
    const Rect cell{{table.origin.x + column * columnWidth, table.origin.y}, {span * columnWidth, table.size.height}};
    return LayoutRect(block, cell.origin, cell);
}

IMP blockBounds = nullptr;

// A cell's bounds are what a plain block answers for its content (a cell
// block itself asks its table, which would ask the cell again).
Rect BoundsRectForBlock(id, SEL, id block, Rect content, Rect rect, id container, Range range) {
    if (block == nullptr) return Rect{};
    return CallImp<Rect, Rect, Rect, id, Range>(blockBounds, block,
                                                Sel<"boundsRectForContentRect:inRect:textContainer:characterRange:">(),
                                                content, rect, container, range);
}

IMP originalBorderColor = nullptr;

id BorderColorForEdge(id self, SEL cmd, NSUInteger edge) {
    if (edge > kMaxY) text::RaiseInvalidArgument("invalid edge");
    return CallImp<id, NSUInteger>(originalBorderColor, self, cmd, edge);
}

bool IsBlock(id block, id wanted) { return block == wanted; }

bool IsCellOf(id block, id table) {
    return Msg<BOOL, Class>(block, Sel<"isKindOfClass:">(), objc::CachedClass<"NSTextTableBlock">()) != NO &&
           Msg<id>(block, Sel<"table">()) == table;
}

Range RangeOfTextBlock(id self, SEL, id block, NSUInteger index) {
    return text::RunOfParagraphs(self, index, &IsBlock, block);
}

Range RangeOfTextTable(id self, SEL, id table, NSUInteger index) {
    return text::RunOfParagraphs(self, index, &IsCellOf, table);
}

}  // namespace

void TextBlocks() {
    using namespace platform::objc;
    Class block = CachedClass<"NSTextBlock">();
    Class table = CachedClass<"NSTextTable">();
    Class attributed = CachedClass<"NSAttributedString">();
    if (block == nullptr || table == nullptr || attributed == nullptr ||
        !FirstToComplete(block, "hostbindTextBlocksCompleted")) {
        return;
    }
    blockBounds =
        class_getMethodImplementation(block, Sel<"boundsRectForContentRect:inRect:textContainer:characterRange:">());
    ReplaceUnguarded<&RectForLayout>(block, Sel<"rectForLayoutAtPoint:inRect:textContainer:characterRange:">());
    ReplaceUnguarded<&RectForBlock>(table, Sel<"rectForBlock:layoutAtPoint:inRect:textContainer:characterRange:">());
    ReplaceUnguarded<&BoundsRectForBlock>(
        table, Sel<"boundsRectForBlock:contentRect:inRect:textContainer:characterRange:">());
    originalBorderColor = ReplaceUnguarded<&BorderColorForEdge>(block, Sel<"borderColorForEdge:">());
    ReplaceUnguarded<&RangeOfTextBlock>(attributed, Sel<"rangeOfTextBlock:atIndex:">());
    ReplaceUnguarded<&RangeOfTextTable>(attributed, Sel<"rangeOfTextTable:atIndex:">());
}

}  // namespace platform::gnustep::gui::completions
