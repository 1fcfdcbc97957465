/*
 * Joins three platform objects, a scroll view (the control's Handle), a table view with one
 * column, and a data source, to the rows held in rows_. AddRow writes to the store and posts a
 * Sync, which raises shownRows_ to the store's count and tells the table; the table then asks the
 * data source for the count and for the texts it draws. Calls that need the table to know the
 * newest rows, such as SetListIndex and SetScrollPosition, run Sync themselves first. Reads of the
 * text go straight to the store and do not wait for a Sync.
 */
#include "framework/gui/Listbox.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "framework/gui/AppKitSupport.h"
#include "framework/gui/ViewRegistry.h"
#include "framework/system/MainThread.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"

namespace framework {

using appkit::NSInteger;
using appkit::NSUInteger;
using appkit::Point;
using appkit::Rect;
using appkit::Size;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;
using platform::objc::StrongId;

namespace {

// Values of NSBorderType, of the table view's column autoresizing style and of NSStringEncoding.
constexpr NSUInteger kBezelBorder = 2;
constexpr NSUInteger kNoColumnAutoresizing = 0;
constexpr NSUInteger kListUTF8Encoding = 4;


}  // namespace

// Builds the platform objects and answers the table's questions. Find returns a plain pointer that
// holds no reference, so it is good just for the length of a callback; after the destructor has
// left the registry the callbacks see null.
struct ListboxCallbacks {
    // The list of a data source.
    static Listbox* Find(id source) { return ViewRegistry<Listbox>::Raw(source); }

    static NSInteger NumberOfRows(id self, SEL, id) {
        const Listbox* list = Find(self);
        // Answers with the synced count and not the store's, so the number changes when Sync or
        // DeleteAllRows says so and not in the middle of the table's own work.
        return list ? static_cast<NSInteger>(list->shownRows_) : 0;
    }

    // The row's text as an autoreleased string, made only for rows on screen.
    static id ObjectValue(id self, SEL, id, id, NSInteger row) {
        const Listbox* list = Find(self);
        // A row outside the synced range shows as empty. With 10 rows synced and 12 stored, row 10
        // gives nil until the next Sync.
        if (list == nullptr || row < 0 || static_cast<size_t>(row) >= list->shownRows_) return nullptr;
        const std::string_view text = list->rows_.Row(static_cast<size_t>(row));
        id string = Send<id(const void*, NSUInteger, unsigned)>(Send<id>(CachedClass<"NSString">(), Sel<"alloc">()),
                                                                 Sel<"initWithBytes:length:encoding:">(),
                                                                 text.data(), text.size(), kListUTF8Encoding);
        // Text that is not UTF-8 shows with replacement characters.
        if (string == nullptr) string = appkit::ToNSString(text).Detach();
        // Both ways of making the string leave us one reference, from alloc or from Detach, and
        // autorelease hands it to the pool. Without it each drawn row would leak a string.
        return Send<id>(string, Sel<"autorelease">());
    }

    // Refuses editing, so a double click on a row does not open a text editor in it.
    static BOOL ShouldEdit(id, SEL, id, id, NSInteger) { return NO; }

    static Class SourceClass() {
        static const Class cls = [] {
            platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HBFListboxSource");
            builder.AddMethod<&NumberOfRows>(Sel<"numberOfRowsInTableView:">());
            builder.AddMethod<&ObjectValue>(Sel<"tableView:objectValueForTableColumn:row:">());
            builder.AddMethod<&ShouldEdit>(Sel<"tableView:shouldEditTableColumn:row:">());
            return builder.Register();
        }();
        return cls;
    }

    // Runs before the members of Listbox exist, so it makes just the scroll view that Control
    // needs; the constructor adds the table.
    static StrongId MakeScrollView() {
        appkit::EnsureSharedApplication();
        platform::objc::AutoreleasePool pool;
        id scroll = Send<id(Rect)>(Send<id>(CachedClass<"NSScrollView">(), Sel<"alloc">()), Sel<"initWithFrame:">(),
                                   appkit::MakeRect(0, 0, 200, 100));
        Send<void(BOOL)>(scroll, Sel<"setHasVerticalScroller:">(), YES);
        Send<void(BOOL)>(scroll, Sel<"setHasHorizontalScroller:">(), NO);
        Send<void(BOOL)>(scroll, Sel<"setAutohidesScrollers:">(), YES);
        Send<void(NSUInteger)>(scroll, Sel<"setBorderType:">(), kBezelBorder);
        return StrongId::Adopt(scroll);
    }
};

Listbox::Listbox() : Control(ListboxCallbacks::MakeScrollView()) {
    platform::objc::AutoreleasePool pool;
    const Size area = Send<Size>(Handle(), Sel<"contentSize">());
    table_ = StrongId::Adopt(Send<id(Rect)>(Send<id>(CachedClass<"NSTableView">(), Sel<"alloc">()),
                                            Sel<"initWithFrame:">(), appkit::MakeRect(0, 0, area.width, area.height)));
    const auto identifier = appkit::ToNSString(std::string_view("0"));
    column_ = StrongId::Adopt(Send<id(id)>(Send<id>(CachedClass<"NSTableColumn">(), Sel<"alloc">()),
                                           Sel<"initWithIdentifier:">(), identifier.Get()));
    Send<void(BOOL)>(column_.Get(), Sel<"setEditable:">(), NO);
    Send<void(double)>(column_.Get(), Sel<"setWidth:">(), area.width);
    id table = table_.Get();
    Send<void(id)>(table, Sel<"addTableColumn:">(), column_.Get());
    // Without a header view the single column shows no title, and the corner view beside it goes
    // too.
    Send<void(id)>(table, Sel<"setHeaderView:">(), nullptr);
    Send<void(id)>(table, Sel<"setCornerView:">(), nullptr);
    Send<void(BOOL)>(table, Sel<"setAllowsMultipleSelection:">(), NO);
    Send<void(BOOL)>(table, Sel<"setAllowsEmptySelection:">(), YES);
    Send<void(BOOL)>(table, Sel<"setAllowsColumnReordering:">(), NO);
    Send<void(BOOL)>(table, Sel<"setAllowsColumnResizing:">(), NO);
    // FrameChanged sets the column's width, so the table must not spread width by itself.
    Send<void(NSUInteger)>(table, Sel<"setColumnAutoresizingStyle:">(), kNoColumnAutoresizing);
    source_ = StrongId::Adopt(Send<id>(Send<id>(ListboxCallbacks::SourceClass(), Sel<"alloc">()), Sel<"init">()));
    // Registered before the table gets its source, since the table may ask for the number of rows
    // at once and Find must succeed then. A table view does not retain its data source or
    // delegate; source_ keeps the object alive.
    ViewRegistry<Listbox>::Add(source_.Get(), this);
    Send<void(id)>(table, Sel<"setDataSource:">(), source_.Get());
    Send<void(id)>(table, Sel<"setDelegate:">(), source_.Get());
    Send<void(id)>(Handle(), Sel<"setDocumentView:">(), table);
}

// Members go in reverse order, so source_ is released before table_, and the scroll view in the
// base later still. The table must therefore drop its unretained pointers to the source here.
Listbox::~Listbox() {
    ViewRegistry<Listbox>::Remove(source_.Get());
    platform::objc::GuardTeardown([&] {
        Send<void(id)>(table_.Get(), Sel<"setDataSource:">(), nullptr);
        Send<void(id)>(table_.Get(), Sel<"setDelegate:">(), nullptr);
    });
}

// The store holds UTF-8, which ObjectValue and List rely on. Text already marked UTF-8 is stored
// as it is, without a conversion.
void Listbox::AddRow(const String& text) {
    appkit::RequireMainThread("A list box");
    if (text.Encoding() == Encodings::UTF8) {
        rows_.AddRow(text.Bytes());
    } else {
        rows_.AddRow(text.ToUTF8());
    }
    ScheduleSync();
}

// Resetting shownRows_ also matters to the next Sync, which compares counts only: if 3 rows are
// deleted and 3 others added in one pass, it sees 0 against 3 and tells the table. A Sync still
// waiting after a plain delete finds 0 and 0 and does nothing.
void Listbox::DeleteAllRows() {
    appkit::RequireMainThread("A list box");
    // The table forgets the rows before the store lets their text go.
    shownRows_ = 0;
    Send<void>(table_.Get(), Sel<"reloadData">());
    rows_.Clear();
}

String Listbox::List(size_t row) const {
    // Checked against the store, so rows added in this pass can be read already. In a list of 3,
    // row 2 is the last and row 3 raises.
    if (row >= rows_.Count()) {
        throw OutOfBoundsException("No row " + std::to_string(row) + " in a list of " + std::to_string(rows_.Count()));
    }
    return String(std::string(rows_.Row(row)));
}

String Listbox::Cell(size_t row, size_t column) const {
    if (column >= ColumnCount()) throw OutOfBoundsException("No column " + std::to_string(column));
    return List(row);
}

void Listbox::ScheduleSync() {
    // One post serves all rows added until it runs: a thousand AddRow calls in a row lead to one
    // Sync. The weak pointer lets the list be destroyed while the post waits; it then does
    // nothing.
    if (syncScheduled_) return;
    syncScheduled_ = true;
    std::weak_ptr<Object> weak = weak_from_this();
    MainThread::Post([weak] {
        if (const auto self = weak.lock()) static_cast<Listbox*>(self.get())->Sync();
    });
}

void Listbox::Sync() {
    // Cleared before the early return, so that the next AddRow can post again. When Sync was
    // called directly while a post was waiting, that post finds equal counts later and returns.
    syncScheduled_ = false;
    if (shownRows_ == rows_.Count()) return;
    // Must be set before the table is told, as the table answers the notice by asking
    // NumberOfRows.
    shownRows_ = rows_.Count();
    Send<void>(table_.Get(), Sel<"noteNumberOfRowsChanged">());
}

long Listbox::ListIndex() const { return Send<NSInteger>(table_.Get(), Sel<"selectedRow">()); }

void Listbox::SetListIndex(long row) {
    appkit::RequireMainThread("A list box");
    // Lets a row added a moment ago be selected in the same pass; the table would not know it yet.
    // Any negative row clears the selection, not just -1, and a row past the end raises with the
    // selection unchanged.
    Sync();
    if (row < 0) {
        Send<void(id)>(table_.Get(), Sel<"deselectAll:">(), nullptr);
        return;
    }
    if (static_cast<size_t>(row) >= rows_.Count()) {
        throw OutOfBoundsException("No row " + std::to_string(row) + " to select");
    }
    id indexes = Send<id(NSUInteger)>(CachedClass<"NSIndexSet">(), Sel<"indexSetWithIndex:">(),
                                      static_cast<NSUInteger>(row));
    Send<void(id, BOOL)>(table_.Get(), Sel<"selectRowIndexes:byExtendingSelection:">(), indexes, NO);
}

long Listbox::ScrollPosition() const {
    id clip = Send<id>(Handle(), Sel<"contentView">());
    const Rect visible = Send<Rect>(clip, Sel<"documentVisibleRect">());
    const NSInteger row = Send<NSInteger(Point)>(table_.Get(), Sel<"rowAtPoint:">(), visible.origin);
    // The row under the top edge counts even when partly scrolled away. rowAtPoint: gives -1 where
    // there is no row, as in an empty list, which is reported as 0.
    return row < 0 ? 0 : row;
}

void Listbox::SetScrollPosition(long row) {
    appkit::RequireMainThread("A list box");
    Sync();
    // With no rows the upper bound below would be -1, less than the lower one, which std::clamp
    // does not allow. With 100 rows, -5 becomes 0 and 100 becomes 99.
    if (shownRows_ == 0) return;
    row = std::clamp<long>(row, 0, static_cast<long>(shownRows_) - 1);
    const Rect target = Send<Rect(NSInteger)>(table_.Get(), Sel<"rectOfRow:">(), row);
    id clip = Send<id>(Handle(), Sel<"contentView">());
    const Rect visible = Send<Rect>(clip, Sel<"documentVisibleRect">());
    const Rect tableFrame = Send<Rect>(table_.Get(), Sel<"frame">());
    // Not past the end: the last page of rows stays full.
    const double top = std::clamp(target.origin.y, 0.0, std::max(0.0, tableFrame.size.height - visible.size.height));
    // With 100 rows 18 points apart and 180 points visible, the table is 1800 high and top is at
    // most 1620: row 95, at 1710, leaves row 90 at the top. The inner max keeps that bound at 0
    // when the rows do not fill the view.
    Send<void(Point)>(clip, Sel<"scrollToPoint:">(), Point{0, top});
    // Moving the clip view does not move the scroll bar; this brings it to the new position.
    Send<void(id)>(Handle(), Sel<"reflectScrolledClipView:">(), clip);
}

double Listbox::RowHeight() const { return Send<double>(table_.Get(), Sel<"rowHeight">()); }

void Listbox::ApplyFont() {
    id font = Font();
    // The column draws its rows with this one cell, so a change to it reaches them all.
    id cell = Send<id>(column_.Get(), Sel<"dataCell">());
    Send<void(id)>(cell, Sel<"setFont:">(), font);
    // Rows as high as a line of the font, with a little air.
    const double line = Send<double>(font, Sel<"defaultLineHeightForFont">());
    // A line of 14.2 gives 15 + 2 = 17 points; a line of 8 would give 10 and is raised to 12.
    Send<void(double)>(table_.Get(), Sel<"setRowHeight:">(), std::max(12.0, std::ceil(line) + 2));
    Send<void(BOOL)>(table_.Get(), Sel<"setNeedsDisplay:">(), YES);
}

void Listbox::ApplyTextColor() {
    id cell = Send<id>(column_.Get(), Sel<"dataCell">());
    // The cell is asked first, because a message that it does not implement would raise an
    // Objective-C exception.
    if (platform::objc::Responds(cell, Sel<"setTextColor:">())) {
        Send<void(id)>(cell, Sel<"setTextColor:">(), appkit::ToNSColor(TextColor()));
    }
    Send<void(BOOL)>(table_.Get(), Sel<"setNeedsDisplay:">(), YES);
}

void Listbox::ApplyEnabled() {
    Control::ApplyEnabled();
    // The table is a view of its own inside the scroll view, so it is given the state separately.
    Send<void(BOOL)>(table_.Get(), Sel<"setEnabled:">(), EffectivelyEnabled() ? YES : NO);
}

void Listbox::FrameChanged() {
    // The one column fills the list's width.
    const Size area = Send<Size>(Handle(), Sel<"contentSize">());
    // contentSize leaves out the border and any space the scroll bar takes, so the column ends
    // where the visible area does.
    Send<void(double)>(column_.Get(), Sel<"setWidth:">(), area.width);
}

}  // namespace framework
