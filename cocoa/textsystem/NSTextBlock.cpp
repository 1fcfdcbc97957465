/*
 * Gives C++ callers the native text block, table and cell block, whose widths, colours and
 * dimensions shape boxed paragraphs during layout. The native object holds all the state; the code
 * here converts enumerations and argument order on the way in and casts the results on the way
 * out. Layers and dimensions pass through small translating helpers because the two sides number
 * them differently, while edges, value types and alignments keep their numbers. A table has its
 * own geometry and drawing calls that take the cell block as an argument, and a cell block is tied
 * to its table when constructed.
 */
#include "cocoa/textsystem/NSTextBlock.h"

#include "bridge/Members.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/textsystem/NSTextLayout.h"

namespace Cocoa {

using framework::Ref;
using platform::objc::NSUInteger;

namespace {

// GNUstep's layers are one above the callers' (padding 0, not -1).
int LayerArg(NSTextBlock::NSTextBlockLayer layer) { return static_cast<int>(static_cast<int64_t>(layer) + 1); }

// GNUstep's heights follow the widths without a gap (3-5, not 4-6). The
// callers' 3, which names nothing, goes as a value GNUstep refuses.
unsigned DimensionArg(NSTextBlock::NSTextBlockDimension dimension) {
    // The callers' valid dimensions translate to 0-5, so 6 is the first number that none of them
    // yields.
    constexpr unsigned kRefused = 6;
    const auto value = static_cast<uint32_t>(dimension);
    // The three widths are numbered alike on both sides.
    if (value < 3) return value;
    // Needs its own test before the subtraction below: otherwise 3 would become 2, the maximum
    // width, and a value without meaning would read or set a real dimension.
    if (value == 3) return kRefused;
    // Heights close the gap: 4 becomes 3, 5 becomes 4 and 6 becomes 5. From 7 upwards the number
    // stays as it is, which is still outside the platform's range.
    return value <= 6 ? value - 1 : value;
}

// The edges 0-3 need no shift. A negative number turns into a very large unsigned one, so it
// cannot pass for a real edge.
NSUInteger EdgeArg(NSRectEdge edge) { return static_cast<NSUInteger>(edge); }

using ValueType = NSTextBlock::NSTextBlockValueType;
ValueType ValueTypeResult(unsigned value) { return static_cast<ValueType>(value); }

}  // namespace

::id NSTextBlock::NewOf(Class cls) { return NewObject<::id>(cls, Sel<"init">()); }

// NewOf is static, so it can run before the base is constructed. The true tells the base that the
// wrapper owns the new object.
NSTextBlock::NSTextBlock() : NSObject(NewOf(CachedClass<"NSTextBlock">()), true) {}

void NSTextBlock::BorderColor(const Ref<NSColor>& color) {
    Send<void(::id)>(id(), Sel<"setBorderColor:">(), Optional(color));
}

Ref<NSColor> NSTextBlock::BorderColor(NSRectEdge edge) {
    return SendRetained<NSColor, ::id(NSUInteger)>(id(), Sel<"borderColorForEdge:">(), EdgeArg(edge));
}

void NSTextBlock::BorderColor(NSRectEdge edge, const Ref<NSColor>& color) {
    // Unwrapped in a statement of its own, so this is finished before id() is read; the evaluation
    // order of arguments within one call is not fixed.
    const ::id colour = Optional(color);
    Send<void(::id, NSUInteger)>(id(), Sel<"setBorderColor:forEdge:">(), colour, EdgeArg(edge));
}

// The step after layout: from the rectangle the content took up, the platform works out the whole
// area of the block, with padding, border and margin. Rect is the step before it.
NSRect NSTextBlock::Bounds(const NSRect& contentRect, const NSRect& rect, const Ref<NSTextContainer>& container,
                           const NSRange& characterRange) {
    const ::id textContainer = Optional(container);
    return Send<NSRect(NSRect, NSRect, ::id, NSRange)>(
        id(), Sel<"boundsRectForContentRect:inRect:textContainer:characterRange:">(), contentRect, rect,
        textContainer, characterRange);
}

// The number alone is ambiguous: 50 is 50 points when ContentWidthValueType is Absolute and half
// of the available width when it is Percentage.
double NSTextBlock::ContentWidth() { return Send<double>(id(), Sel<"contentWidth">()); }

void NSTextBlock::ContentWidth(NSTextBlockValueType type, double value) {
    // The message takes the value before the type, the reverse of this method's parameters. The
    // template signature must follow the message's order and types, since it determines how the
    // arguments are passed.
    Send<void(double, unsigned)>(id(), Sel<"setContentWidth:type:">(), value, static_cast<unsigned>(type));
}

NSTextBlock::NSTextBlockValueType NSTextBlock::ContentWidthValueType() {
    return ValueTypeResult(Send<unsigned>(id(), Sel<"contentWidthValueType">()));
}

void NSTextBlock::DrawBackground(const NSRect& frame, void* view, const NSRange& characterRange,
                                 const Ref<NSLayoutManager>& manager) {
    const ::id layoutManager = Optional(manager);
    // The view is only cast to an object pointer; no reference to it is taken or given up here.
    Send<void(NSRect, ::id, NSRange, ::id)>(id(), Sel<"drawBackgroundWithFrame:inView:characterRange:layoutManager:">(),
                                            frame, static_cast<::id>(view), characterRange, layoutManager);
}

// Asks where the content may be laid out, given a starting point and the surrounding rectangle.
// Its answer comes before the text is set, and Bounds follows with the rectangle actually used.
NSRect NSTextBlock::Rect(const NSPoint& point, const NSRect& rect, const Ref<NSTextContainer>& container,
                         const NSRange& characterRange) {
    const ::id textContainer = Optional(container);
    return Send<NSRect(NSPoint, NSRect, ::id, NSRange)>(
        id(), Sel<"rectForLayoutAtPoint:inRect:textContainer:characterRange:">(), point, rect, textContainer,
        characterRange);
}

double NSTextBlock::Value(NSTextBlockDimension dimension) {
    return Send<double(unsigned)>(id(), Sel<"valueForDimension:">(), DimensionArg(dimension));
}

void NSTextBlock::Value(NSTextBlockValueType type, NSTextBlockDimension dimension, double value) {
    // Value, type, dimension is the message's order. A maximum height of 200 points arrives as
    // 200, 0, 5.
    Send<void(double, unsigned, unsigned)>(id(), Sel<"setValue:type:forDimension:">(), value,
                                           static_cast<unsigned>(type), DimensionArg(dimension));
}

NSTextBlock::NSTextBlockValueType NSTextBlock::ValueType(NSTextBlockDimension dimension) {
    return ValueTypeResult(Send<unsigned(unsigned)>(id(), Sel<"valueTypeForDimension:">(), DimensionArg(dimension)));
}

double NSTextBlock::Width(NSTextBlockLayer layer, NSRectEdge edge) {
    // The layer is shifted up by one and the edge is not: the padding at MaxX goes as layer 0 and
    // edge 2, the margin there as layer 2 and edge 2.
    return Send<double(int, NSUInteger)>(id(), Sel<"widthForLayer:edge:">(), LayerArg(layer), EdgeArg(edge));
}

void NSTextBlock::Width(NSTextBlockValueType type, NSTextBlockLayer layer, NSRectEdge edge, double value) {
    // Uses the same layer shift as the getter, so a width set for a layer and edge is read back
    // from the same place.
    Send<void(double, unsigned, int, NSUInteger)>(id(), Sel<"setWidth:type:forLayer:edge:">(), value,
                                                  static_cast<unsigned>(type), LayerArg(layer), EdgeArg(edge));
}

void NSTextBlock::Width(NSTextBlockValueType type, NSTextBlockLayer layer, double value) {
    Send<void(double, unsigned, int)>(id(), Sel<"setWidth:type:forLayer:">(), value, static_cast<unsigned>(type),
                                      LayerArg(layer));
}

// Tells how to read the result of Width for the same layer and edge, as points or as a percentage.
NSTextBlock::NSTextBlockValueType NSTextBlock::WidthValueType(NSTextBlockLayer layer, NSRectEdge edge) {
    return ValueTypeResult(Send<unsigned(int, NSUInteger)>(id(), Sel<"widthValueTypeForLayer:edge:">(),
                                                           LayerArg(layer), EdgeArg(edge)));
}

Ref<NSColor> NSTextBlock::BackgroundColor() {
    return SendRetained<NSColor, ::id>(id(), Sel<"backgroundColor">());
}

void NSTextBlock::BackgroundColor(const Ref<NSColor>& color) {
    Send<void(::id)>(id(), Sel<"setBackgroundColor:">(), Optional(color));
}

NSTextBlock::NSTextBlockVerticalAlignment NSTextBlock::VerticalAlignment() {
    return static_cast<NSTextBlockVerticalAlignment>(Send<unsigned>(id(), Sel<"verticalAlignment">()));
}

void NSTextBlock::VerticalAlignment(NSTextBlockVerticalAlignment alignment) {
    Send<void(unsigned)>(id(), Sel<"setVerticalAlignment:">(), static_cast<unsigned>(alignment));
}

// --- Tables ---

NSTextTable::NSTextTable() : NSTextBlock(NewOf(CachedClass<"NSTextTable">()), true) {}

// The table's counterpart of Bounds for one of its cells. The table takes part because a cell's
// area depends on its columns and on whether borders collapse.
NSRect NSTextTable::BlockBounds(const Ref<NSTextTableBlock>& block, const NSRect& contentRect, const NSRect& rect,
                                const Ref<NSTextContainer>& container, const NSRange& characterRange) {
    const ::id cell = Optional(block);
    const ::id textContainer = Optional(container);
    return Send<NSRect(::id, NSRect, NSRect, ::id, NSRange)>(
        id(), Sel<"boundsRectForBlock:contentRect:inRect:textContainer:characterRange:">(), cell, contentRect, rect,
        textContainer, characterRange);
}

NSRect NSTextTable::BlockRect(const Ref<NSTextTableBlock>& block, const NSPoint& point, const NSRect& rect,
                              const Ref<NSTextContainer>& container, const NSRange& characterRange) {
    const ::id cell = Optional(block);
    const ::id textContainer = Optional(container);
    return Send<NSRect(::id, NSPoint, NSRect, ::id, NSRange)>(
        id(), Sel<"rectForBlock:layoutAtPoint:inRect:textContainer:characterRange:">(), cell, point, rect,
        textContainer, characterRange);
}

// Draws for one cell; the frame is that cell's, not the table's.
void NSTextTable::DrawBlockBackground(const Ref<NSTextTableBlock>& block, const NSRect& frame, void* view,
                                      const NSRange& characterRange, const Ref<NSLayoutManager>& manager) {
    const ::id cell = Optional(block);
    const ::id layoutManager = Optional(manager);
    Send<void(::id, NSRect, ::id, NSRange, ::id)>(
        id(), Sel<"drawBackgroundForBlock:withFrame:inView:characterRange:layoutManager:">(), cell, frame,
        static_cast<::id>(view), characterRange, layoutManager);
}

bool NSTextTable::CollapsesBorders() { return Send<BOOL>(id(), Sel<"collapsesBorders">()) != NO; }
void NSTextTable::CollapsesBorders(bool value) {
    Send<void(BOOL)>(id(), Sel<"setCollapsesBorders:">(), value ? YES : NO);
}
bool NSTextTable::HidesEmptyCells() { return Send<BOOL>(id(), Sel<"hidesEmptyCells">()) != NO; }
void NSTextTable::HidesEmptyCells(bool value) {
    Send<void(BOOL)>(id(), Sel<"setHidesEmptyCells:">(), value ? YES : NO);
}

NSTextTable::NSTextTableLayoutAlgorithm NSTextTable::LayoutAlgorithm() {
    return static_cast<NSTextTableLayoutAlgorithm>(Send<unsigned>(id(), Sel<"layoutAlgorithm">()));
}
void NSTextTable::LayoutAlgorithm(NSTextTableLayoutAlgorithm algorithm) {
    Send<void(unsigned)>(id(), Sel<"setLayoutAlgorithm:">(), static_cast<unsigned>(algorithm));
}

// The native count is an NSUInteger, which is 64 bits wide on 64-bit platforms, so it goes through
// Low32 to fit the return type.
uint32_t NSTextTable::NumberOfColumns() { return Low32(Send<NSUInteger>(id(), Sel<"numberOfColumns">())); }
void NSTextTable::NumberOfColumns(uint32_t columns) {
    // The braces permit only a conversion that loses nothing, which holds for 32 bits into
    // NSUInteger.
    Send<void(NSUInteger)>(id(), Sel<"setNumberOfColumns:">(), NSUInteger{columns});
}

// --- Cells ---

NSTextTableBlock::NSTextTableBlock() : NSTextBlock(NewOf(CachedClass<"NSTextTableBlock">()), true) {}

// The platform takes ints, so positions and spans must fit in one; nothing tests them here. Each
// start is followed by its span: a cell in row 2 that covers columns 0 and 1 is sent as 2, 1, 0,
// 2.
NSTextTableBlock::NSTextTableBlock(const Ref<NSTextTable>& table, int64_t startingRow, int64_t rowSpan,
                                   int64_t startingColumn, int64_t columnSpan)
    : NSTextBlock(NewObject<::id(::id, int, int, int, int)>(
                      CachedClass<"NSTextTableBlock">(),
                      Sel<"initWithTable:startingRow:rowSpan:startingColumn:columnSpan:">(), Optional(table),
                      static_cast<int>(startingRow), static_cast<int>(rowSpan), static_cast<int>(startingColumn),
                      static_cast<int>(columnSpan)),
                  true) {}

// GNUstep keeps rows, columns and spans as ints.
int64_t NSTextTableBlock::ColumnSpan() { return Send<int>(id(), Sel<"columnSpan">()); }
// The send is typed int to match the native return type; the widening to int64_t happens
// afterwards and keeps the sign.
int64_t NSTextTableBlock::RowSpan() { return Send<int>(id(), Sel<"rowSpan">()); }
int64_t NSTextTableBlock::StartingColumn() { return Send<int>(id(), Sel<"startingColumn">()); }
int64_t NSTextTableBlock::StartingRow() { return Send<int>(id(), Sel<"startingRow">()); }
Ref<NSTextTable> NSTextTableBlock::Table() { return SendRetained<NSTextTable, ::id>(id(), Sel<"table">()); }

}  // namespace Cocoa
