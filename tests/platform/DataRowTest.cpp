/*
 * Tests that a TDataRow built from cells gives back every cell with the same value and kind, keeps
 * them through copies and single-cell assignments, and compares rows by count, kind and value. The
 * cases cover empty rows, nulls, numeric extremes, texts with embedded zero bytes, and texts sized
 * around 16 KB and 1 MB.
 */
#include "platform/data/DataRow.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

/// The cells of a row as owned cells, to compare with what went in.
std::vector<TDataCell> CellsOf(const TDataRow& row) {
    std::vector<TDataCell> cells;
    // Each cell is turned into an owned TDataCell through Cell(), so the result compares with the
    // input vector by TDataCell equality.
    for (std::size_t i = 0; i < row.size(); ++i)
        cells.push_back(row[i].Cell());
    return cells;
}

// Builds a text of exactly `bytes` bytes: it adds the multibyte piece while three more bytes still
// fit, then pads with 'x'. For example, Text(16375) is 5458 pieces (16374 bytes) plus one 'x'.
std::string Text(std::size_t bytes) {
    std::string text;
    while (text.size() + 3 <= bytes)
        text += "洁";
    return text + std::string(bytes - text.size(), 'x');
}

struct TRowCase {
    const char* Name;
    std::vector<TDataCell> Cells;
};

} // namespace

TEST(DataRowTest, EveryCellReadsBackAsItWasStored) {
    const std::vector<TRowCase> cases = {
        {"no cells", {}},
        {"nulls only", {TDataCell(), TDataCell()}},
        {"extremes",
         {TDataCell::Integer(std::numeric_limits<std::int64_t>::min()),
          TDataCell::Integer(std::numeric_limits<std::int64_t>::max()), TDataCell::Float(-0.0),
          TDataCell::Float(1e300), TDataCell::Float(999999999999.99)}},
        {"texts beside nulls",
         {TDataCell::Bytes(""), TDataCell(), TDataCell::Bytes(std::string("a\0b", 3)), TDataCell(),
          TDataCell::Bytes("洁净室洁净室洁净室洁净室洁净室")}},
        {"a text last", {TDataCell::Integer(7), TDataCell::Bytes("end")}},
        // The values' bytes just below and at the size where entries take 4 bytes.
        {"values of 16383 bytes", {TDataCell::Integer(1), TDataCell::Bytes(Text(16375))}},
        {"values of 16384 bytes",
         {TDataCell::Integer(1), TDataCell::Bytes(Text(16376)), TDataCell::Float(2.5)}},
        {"a memo of 1 MB", {TDataCell::Bytes(Text(1 << 20)), TDataCell::Integer(-1)}},
    };
    for (const TRowCase& test : cases) {
        // The case name is attached to any failure below, and ASSERT_EQ on the size stops the case
        // before the index loop could read past the row.
        SCOPED_TRACE(test.Name);
        TDataRow row(test.Cells);
        ASSERT_EQ(row.size(), test.Cells.size());
        EXPECT_EQ(CellsOf(row), test.Cells);
        for (std::size_t i = 0; i < test.Cells.size(); ++i)
            EXPECT_EQ(row[i].CellKind(), test.Cells[i].CellKind()) << "cell " << i;
        // A copy must equal its source row and still yield the original cells.
        TDataRow copy(row);
        EXPECT_EQ(copy, row);
        EXPECT_EQ(CellsOf(copy), test.Cells);
    }
}

TEST(DataRowTest, SettingACellChangesOnlyThatCell) {
    TDataRow row{TCellView::Integer(1), TCellView::Bytes("code"), TCellView(), TCellView::Float(2)};
    TDataRow before(row);
    // Replacing a null with a text changes that cell only; `before`, copied earlier, must still
    // hold its null.
    row[2] = TDataCell::Bytes("洁净室");
    EXPECT_EQ(CellsOf(row),
              (std::vector<TDataCell>{TDataCell::Integer(1), TDataCell::Bytes("code"),
                                      TDataCell::Bytes("洁净室"), TDataCell::Float(2)}));
    EXPECT_EQ(CellsOf(before)[2], TDataCell()) << "a copy keeps its own cells";
    EXPECT_NE(row, before);

    // A cell of the row itself, and a row growing past and back below 16 KB of values.
    row[0] = row[1];
    EXPECT_EQ(row[0].AsBytes(), "code");
    // A 20000-byte text takes the row past 16 KB of values, and the other cells must still read
    // back; nulling it takes the row back below that size.
    row[3] = TDataCell::Bytes(Text(20000));
    EXPECT_EQ(row[3].AsBytes(), Text(20000));
    EXPECT_EQ(row[2].AsBytes(), "洁净室");
    row[3] = TDataCell();
    EXPECT_TRUE(row[3].IsNull());
    EXPECT_EQ(CellsOf(row),
              (std::vector<TDataCell>{TDataCell::Bytes("code"), TDataCell::Bytes("code"),
                                      TDataCell::Bytes("洁净室"), TDataCell()}));
}

TEST(DataRowTest, AnEmptyTextIsNoNullAndKindsCount) {
    EXPECT_NE(TDataRow{TCellView::Bytes("")}, TDataRow{TCellView()});
    EXPECT_NE(TDataRow{TCellView::Integer(2)}, TDataRow{TCellView::Float(2)});
    EXPECT_NE(TDataRow{TCellView()}, (TDataRow{TCellView(), TCellView()}));
    // A row made with a count holds that many null cells.
    EXPECT_EQ(TDataRow(3), (TDataRow{TCellView(), TCellView(), TCellView()}));
}
