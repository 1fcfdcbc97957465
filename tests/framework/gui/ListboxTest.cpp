/*
 * Fills a framework list box and checks it from two sides: through the framework's own calls, and
 * through the native table view and its data source. The fixture shows a fresh window for each
 * test and works on that window's list. Added rows count at once in the framework, while the table
 * is read only after a refresh or a turn of the event loop.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "GuiTestSupport.h"
#include "TestWindows.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::New;
using framework::Ref;
using framework::appkit::NSInteger;
using guitest::GuiTest;
using guitest::MeshLikeWindow;
using platform::objc::Sel;
using platform::objc::Send;

class ListboxTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        window_ = New<MeshLikeWindow>();
        window_->Show();
        list_ = window_->vertices;
    }
    // What the table view knows of, as AppKit asks its data source.
    NSInteger TableRows() const { return Send<NSInteger>(list_->TableView(), Sel<"numberOfRows">()); }
    // Asks the data source directly for the first column's value, so it proves what the table
    // would be given, not what is drawn.
    std::string TableText(NSInteger row) const {
        id table = list_->TableView();
        id column = Send<id(NSInteger)>(Send<id>(table, Sel<"tableColumns">()), Sel<"objectAtIndex:">(), 0);
        id value = Send<id(id, id, NSInteger)>(Send<id>(table, Sel<"dataSource">()),
                                               Sel<"tableView:objectValueForTableColumn:row:">(), table, column, row);
        return framework::appkit::FromNSString(value).Bytes();
    }

    Ref<MeshLikeWindow> window_;
    Ref<framework::Listbox> list_;
};

TEST_F(ListboxTest, AMillionRowsAreKeptAndShown) {
    constexpr size_t kRows = 1'000'000;
    for (size_t i = 0; i < kRows; ++i) list_->AddRow("1." + std::to_string(i) + ";-1.0;0.0");
    EXPECT_EQ(list_->ListCount(), kRows);
    // Brings the table up to date without running the loop, so its row count can be compared right
    // away.
    window_->Refresh();
    EXPECT_EQ(TableRows(), static_cast<NSInteger>(kRows));
    EXPECT_EQ(list_->List(0).Bytes(), "1.0;-1.0;0.0");
    EXPECT_EQ(list_->List(kRows - 1).Bytes(), "1.999999;-1.0;0.0");
    // The semicolons do not split a row: cell 0 holds the whole text.
    EXPECT_EQ(list_->Cell(123456, 0).Bytes(), "1.123456;-1.0;0.0");
    EXPECT_EQ(TableText(654321), "1.654321;-1.0;0.0");

    list_->SetScrollPosition(500'000);
    EXPECT_EQ(list_->ScrollPosition(), 500'000);
    list_->SetScrollPosition(5'000'000);  // past the end: the last page
    // Passes from 999,991 up, which leaves room for a last page of at most nine rows.
    EXPECT_GT(list_->ScrollPosition(), static_cast<long>(kRows) - 10);
    list_->SetListIndex(kRows - 1);
    EXPECT_EQ(list_->ListIndex(), static_cast<long>(kRows) - 1);

    list_->DeleteAllRows();
    EXPECT_EQ(list_->ListCount(), 0u);
    EXPECT_EQ(TableRows(), 0);
    EXPECT_EQ(list_->ListIndex(), -1);
}

TEST_F(ListboxTest, RowsAddedReachTheTableAtTheNextPassOfTheLoop) {
    list_->AddRow("first");
    list_->AddRow("second");
    // No Refresh here: the loop alone must deliver the rows.
    EXPECT_TRUE(guitest::PumpUntil([&] { return TableRows() == 2; }));
    EXPECT_EQ(TableText(1), "second");
}

TEST_F(ListboxTest, ReadingPastTheRowsIsAnError) {
    list_->AddRow("only");
    EXPECT_THROW(list_->List(1), framework::OutOfBoundsException);
    EXPECT_THROW(list_->Cell(0, 1), framework::OutOfBoundsException);
    // With one row, 0 is the last valid index; -1 is accepted below and clears the selection.
    EXPECT_THROW(list_->SetListIndex(1), framework::OutOfBoundsException);
    list_->SetListIndex(0);
    EXPECT_EQ(list_->ListIndex(), 0);
    list_->SetListIndex(-1);
    EXPECT_EQ(list_->ListIndex(), -1);
}

TEST_F(ListboxTest, TextOfAnyEncodingIsShownAsText) {
    // The literal is split because \xDF followed directly by e would be read as one longer hex
    // escape.
    list_->AddRow(framework::String(std::string("Gr\xF6\xDF" "e"), framework::Encodings::ISOLatin1));
    list_->AddRow(framework::String::FromBytes("\xFF\xFE bytes"));  // no encoding, not UTF-8
    window_->Refresh();
    EXPECT_EQ(list_->List(0).Bytes(), "Größe");
    EXPECT_EQ(TableText(0), "Größe");
    // Bytes that are no text still show, with replacement characters.
    EXPECT_EQ(TableText(1), "\xEF\xBF\xBD\xEF\xBF\xBD bytes");
}

TEST_F(ListboxTest, RowsFollowTheFont) {
    list_->SetTextSize(24);
    const double large = list_->RowHeight();
    list_->SetTextSize(9);
    EXPECT_LT(list_->RowHeight(), large);
    // Even at 9 points a row keeps a height of at least 12.
    EXPECT_GE(list_->RowHeight(), 12.0);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
