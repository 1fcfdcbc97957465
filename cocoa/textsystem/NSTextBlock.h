// Wrappers of AppKit's text blocks: a block (a box of its own around a run
// of paragraphs), a table and a table's cell block.
//
// Layers and dimensions take the values of the platform the callers write
// for: layers -1 padding, 0 border, 1 margin; dimensions 0-2 the widths,
// 4-6 the heights. GNUstep numbers them from 0 without a gap, so the
// wrappers translate; a value outside these is refused by the platform as
// it refuses an unknown one.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSColor;
class NSLayoutManager;
class NSTextContainer;
class NSTextTable;
class NSTextTableBlock;

// The edges of a rectangle.
enum class NSRectEdge : int64_t { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };

class NSTextBlock : public NSObject {
public:
    enum class NSTextBlockValueType : uint32_t { Absolute = 0, Percentage = 1 };
    enum class NSTextBlockDimension : uint32_t {
        Width = 0,
        MinimumWidth = 1,
        MaximumWidth = 2,
        Height = 4,
        MinimumHeight = 5,
        MaximumHeight = 6
    };
    enum class NSTextBlockLayer : int64_t { Padding = -1, Border = 0, Margin = 1 };
    enum class NSTextBlockVerticalAlignment : uint32_t { Top = 0, Middle = 1, Bottom = 2, Baseline = 3 };

    NSTextBlock(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A new block.
    NSTextBlock();

    // All edges; Nil is sent as nil (in every colour, container, manager,
    // block and table argument here).
    virtual void BorderColor(const framework::Ref<NSColor>& color);
    // An edge outside 0-3 raises the platform's "invalid edge".
    virtual framework::Ref<NSColor> BorderColor(NSRectEdge edge);
    virtual void BorderColor(NSRectEdge edge, const framework::Ref<NSColor>& color);
    virtual NSRect Bounds(const NSRect& contentRect, const NSRect& rect,
                          const framework::Ref<NSTextContainer>& container, const NSRange& characterRange);
    virtual double ContentWidth();
    virtual void ContentWidth(NSTextBlockValueType type, double value);
    virtual NSTextBlockValueType ContentWidthValueType();
    // The view is the platform's, sent as given (nil included).
    virtual void DrawBackground(const NSRect& frame, void* view, const NSRange& characterRange,
                                const framework::Ref<NSLayoutManager>& manager);
    virtual NSRect Rect(const NSPoint& point, const NSRect& rect, const framework::Ref<NSTextContainer>& container,
                        const NSRange& characterRange);
    virtual double Value(NSTextBlockDimension dimension);
    virtual void Value(NSTextBlockValueType type, NSTextBlockDimension dimension, double value);
    virtual NSTextBlockValueType ValueType(NSTextBlockDimension dimension);
    virtual double Width(NSTextBlockLayer layer, NSRectEdge edge);
    virtual void Width(NSTextBlockValueType type, NSTextBlockLayer layer, NSRectEdge edge, double value);
    // All edges of the layer.
    virtual void Width(NSTextBlockValueType type, NSTextBlockLayer layer, double value);
    virtual NSTextBlockValueType WidthValueType(NSTextBlockLayer layer, NSRectEdge edge);

    framework::Ref<NSColor> BackgroundColor();
    void BackgroundColor(const framework::Ref<NSColor>& color);
    NSTextBlockVerticalAlignment VerticalAlignment();
    void VerticalAlignment(NSTextBlockVerticalAlignment alignment);

protected:
    // The owned object of a class's "alloc" and "init".
    static ::id NewOf(Class cls);
};

class NSTextTable : public NSTextBlock {
public:
    enum class NSTextTableLayoutAlgorithm : uint32_t { Automatic = 0, Fixed = 1 };

    NSTextTable(::id object, bool hasOwnership) : NSTextBlock(object, hasOwnership) {}
    // A new table.
    NSTextTable();

    virtual NSRect BlockBounds(const framework::Ref<NSTextTableBlock>& block, const NSRect& contentRect,
                               const NSRect& rect, const framework::Ref<NSTextContainer>& container,
                               const NSRange& characterRange);
    virtual NSRect BlockRect(const framework::Ref<NSTextTableBlock>& block, const NSPoint& point, const NSRect& rect,
                             const framework::Ref<NSTextContainer>& container, const NSRange& characterRange);
    virtual void DrawBlockBackground(const framework::Ref<NSTextTableBlock>& block, const NSRect& frame, void* view,
                                     const NSRange& characterRange, const framework::Ref<NSLayoutManager>& manager);

    bool CollapsesBorders();
    void CollapsesBorders(bool value);
    bool HidesEmptyCells();
    void HidesEmptyCells(bool value);
    NSTextTableLayoutAlgorithm LayoutAlgorithm();
    void LayoutAlgorithm(NSTextTableLayoutAlgorithm algorithm);
    uint32_t NumberOfColumns();
    void NumberOfColumns(uint32_t columns);
};

class NSTextTableBlock : public NSTextBlock {
public:
    NSTextTableBlock(::id object, bool hasOwnership) : NSTextBlock(object, hasOwnership) {}
    // A new cell block of no table.
    NSTextTableBlock();
    // A cell of the table (Nil: sent as nil) at the row and column, spanning
    // as many.
    NSTextTableBlock(const framework::Ref<NSTextTable>& table, int64_t startingRow, int64_t rowSpan,
                     int64_t startingColumn, int64_t columnSpan);

    int64_t ColumnSpan();
    int64_t RowSpan();
    int64_t StartingColumn();
    int64_t StartingRow();
    framework::Ref<NSTextTable> Table();
};

}  // namespace Cocoa
