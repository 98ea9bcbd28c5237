// The string grid with alignment, hints and fonts per cell.
#include "platform/widgets/AlignedGrid.h"

#include "platform/controls/Forms.h"
#include "platform/graphics/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

// DrawingFont looks in the cell, then the row, then the column, then the grid. (1,2) has only
// column 1's Arial, while (1,1) has both and takes row 1's SimSun.
TEST(AlignedGrid, FontsAreLookedUpCellRowColumnThenGrid) {
    TForm form(nullptr);
    auto* grid = new TAlignedStringGrid(&form);
    grid->Font()->SetName("Tahoma");
    EXPECT_EQ(&grid->DrawingFont(1, 1), grid->Font());
    grid->OwnColFont(1)->SetName("Arial");
    grid->OwnRowFont(1)->SetName("SimSun");
    EXPECT_EQ(grid->DrawingFont(1, 2).Name(), "Arial");
    EXPECT_EQ(grid->DrawingFont(1, 1).Name(), "SimSun");
    EXPECT_EQ(grid->DrawingFont(2, 2).Name(), "Tahoma");
    // A cell font starts as a copy of the grid's Tahoma, not of the row's font; ForEachOwnFont
    // then visits three own fonts: column, row and cell.
    grid->OwnCellFont(1, 1)->SetSize(20);
    EXPECT_EQ(grid->DrawingFont(1, 1).Name(), "Tahoma") << "made from the grid's font";
    EXPECT_EQ(grid->DrawingFont(1, 1).Size(), 20);
    int fonts = 0;
    grid->ForEachOwnFont([&](TFont&) { ++fonts; });
    EXPECT_EQ(fonts, 3);
}

TEST(AlignedGrid, HintsAndAlignmentBelongToTheirCell) {
    TForm form(nullptr);
    auto* grid = new TAlignedStringGrid(&form);
    grid->SetCellHint(2, 3, "limit");
    grid->SetCellAlignment(2, 3, taRightJustify);
    EXPECT_EQ(grid->CellHint(2, 3), "limit");
    // A hint belongs to one cell, so (3,2) has none; a cell never set is left-justified.
    EXPECT_EQ(grid->CellHint(3, 2), "");
    EXPECT_EQ(grid->CellAlignment(2, 3), taRightJustify);
    EXPECT_EQ(grid->CellAlignment(1, 1), taLeftJustify);
    // Setting the empty hint removes the cell, so CellsWithHints() becomes empty.
    grid->SetCellHint(2, 3, "");
    EXPECT_TRUE(grid->CellsWithHints().empty());
}

TEST(AlignedGrid, RightAlignedTextEndsAtTheCellsRightEdge) {
    TForm form(nullptr);
    auto* grid = new TAlignedStringGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 400, 200);
    grid->SetCells(1, 1, "3520");
    grid->SetCellAlignment(1, 1, taRightJustify);
    TRecordingCanvas canvas;
    grid->PaintTo(canvas);
    TRect cell = grid->CellRect(1, 1);
    // Right-justified text starts two pixels in from the right edge, less the text's width: for a
    // text 30 wide, at Right - 32. The cell's own rect clips it.
    int x = cell.Right - 2 - MeasureText(*grid->Font(), "3520").cx;
    std::string expected = "TextRect(" + std::to_string(cell.Left) + "," +
                           std::to_string(cell.Top) + "," + std::to_string(cell.Right) + "," +
                           std::to_string(cell.Bottom) + "," + std::to_string(x) + ",";
    bool found = false;
    for (const std::string& op : canvas.Operations())
        if (op.find("\"3520\"") != std::string::npos) {
            found = true;
            EXPECT_EQ(op.rfind(expected, 0), 0u) << op;
        }
    EXPECT_TRUE(found);
}

} // namespace
