// A list box: rows of text in one column (an NSTableView in an NSScrollView,
// with a vertical scroll bar that shows when needed).
//
// The rows are kept compactly in a RowStore and given to the table lazily by
// a data source that makes the text of the rows on screen only. Added rows
// reach the table once per pass of the event loop, or at once when the
// window or the list is refreshed, so that adding a million rows costs little
// more than storing their text.
#pragma once

#include <cstddef>
#include <memory>

#include "framework/gui/Control.h"
#include "framework/core/RowStore.h"

namespace framework {

class Listbox : public Control {
public:
    Listbox();
    ~Listbox() override;

    // --- rows (indexes from 0) ---
    void AddRow(const String& text);
    void DeleteAllRows();
    size_t ListCount() const noexcept { return rows_.Count(); }
    // The text of a row; OutOfBoundsException past the last row.
    String List(size_t row) const;
    // The text of a cell: column 0 is the only one.
    String Cell(size_t row, size_t column) const;
    size_t ColumnCount() const noexcept { return 1; }
    // Every row's text, in order.
    const RowStore& Rows() const noexcept { return rows_; }

    // --- selection and scrolling ---
    // The selected row, -1 for none.
    long ListIndex() const;
    // Selects the row (-1: none); OutOfBoundsException past the last row.
    void SetListIndex(long row);
    // The first row shown at the top.
    long ScrollPosition() const;
    // Scrolls so that the row comes to the top as far as the list allows.
    void SetScrollPosition(long row);
    // The height of a row in points.
    double RowHeight() const;

    // The table view inside the scroll view (Handle).
    id TableView() const noexcept { return table_.Get(); }

protected:
    void ApplyFont() override;
    void ApplyTextColor() override;
    void ApplyEnabled() override;
    void Sync() override;
    void FrameChanged() override;

private:
    friend struct ListboxCallbacks;
    void ScheduleSync();

    platform::objc::StrongId table_;
    platform::objc::StrongId column_;
    platform::objc::StrongId source_;
    RowStore rows_;
    // The rows that the table knows of: rows only grow between syncs, so the
    // data source never answers past what the store holds.
    size_t shownRows_ = 0;
    bool syncScheduled_ = false;
};

}  // namespace framework
