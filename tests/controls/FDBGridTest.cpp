/*
 * Covers TFDBGrid and its TCurrencyStyle. The fixture binds a grid to a client dataset of three
 * records, flagged Y, N and Y with amount 1234.5, and the tests parse the operation strings that
 * recording canvases keep. Rows are coloured by record number, with the current record in the
 * focus colour, and empty rows under the data carry the pattern on. A screen's OnCalcCellColors
 * handler runs after the grid's own choice. The tests also cover check-box columns, appending by
 * clicking under the rows, byte-limited typing, and the ledger that paints an amount digit by
 * digit in fixed columns, with defaults and refused settings.
 */
#include "controls/FDBGrid.h"

#include "controls/CheckBitmaps.h"
#include "platform/datasets/DBClient.h"
#include "platform/graphics/RecordingCanvas.h"

#include <gtest/gtest.h>

#include "ControlsFixture.h"

namespace {

// These are the grid's default odd-row, even-row and current-row colours, as GridColors reports
// them.
constexpr TColor Odd = 15532027;
constexpr TColor Even = 15202766;
constexpr TColor Focus = 15916215;

/// A recording canvas that also notes whether each bitmap drawn shows the check mark.
class TMarkCanvas : public TRecordingCanvas {
public:
    std::vector<bool> Marks;
    // Each drawn bitmap is also judged by one pixel: black at (9, 8) counts as the check mark,
    // recorded in drawing order.
    void Draw(int x, int y, const TBitmap& bitmap) override {
        TRecordingCanvas::Draw(x, y, bitmap);
        Marks.push_back(bitmap.Pixel(9, 8) == clBlack);
    }
};

/// A shown screen with a grid on three inspections (number, a pass flag and an amount).
class FDBGridTest : public ControlsTest {
protected:
    TClientDataSet* items = nullptr;
    TDataSource* source = nullptr;
    TFDBGrid* grid = nullptr;

    void SetUp() override {
        ControlsTest::SetUp();
        items = new TClientDataSet(screen.get());
        items->FieldDefs()->Add("TA002", ftString, 8);
        items->FieldDefs()->Add("FLAG", ftString, 1);
        items->FieldDefs()->Add("AMOUNT", ftFloat);
        items->CreateDataSet();
        // Each Append and Post adds one record. TA002 is built from the current RecordCount, so
        // each record gets a different number.
        for (const char* flag : {"Y", "N", "Y"}) {
            items->Append();
            items->FieldByName("TA002")->SetAsString("00" +
                                                     std::to_string(items->RecordCount() + 1));
            items->FieldByName("FLAG")->SetAsString(flag);
            items->FieldByName("AMOUNT")->SetAsFloat(1234.5);
            items->Post();
        }
        // Returns to the first record so that it is the current one, painted in the focus colour,
        // unless a test moves the cursor.
        items->First();
        source = new TDataSource(screen.get());
        source->SetDataSet(items);
        grid = Make<TFDBGrid>(0, 0, 400, 200);
        grid->SetDataSource(source);
    }

    /// The fills of the second data column from the top down, as (top, colour).
    std::vector<std::pair<int, TColor>> ColumnFills(const TRecordingCanvas& canvas) const {
        // This is column 2's left edge. Only fills starting exactly there are taken as cells of
        // that column.
        int left = grid->CellRect(2, 0).Left;
        std::vector<std::pair<int, TColor>> fills;
        for (const std::string& op : canvas.Operations()) {
            std::string prefix = "FillRect(" + std::to_string(left) + ",";
            // Skips fills that start elsewhere and fills whose brush is written as a colour name
            // such as clBtnFace. Only colours written as $ values are kept.
            if (op.rfind(prefix, 0) != 0 || op.find("brush=$") == std::string::npos)
                continue;
            // The top is the number after the left edge and its comma; stoi stops at the following
            // comma.
            int top = std::stoi(op.substr(prefix.size()));
            TColor color = StringToColor(op.substr(op.find("brush=") + 6));
            // A row may be filled more than once in a row of operations; only the first fill at
            // each top is kept, so each row counts once.
            if (fills.empty() || fills.back().first != top)
                fills.emplace_back(top, color);
        }
        return fills;
    }
};

TEST_F(FDBGridTest, DefaultsAndPublishedProperties) {
    EXPECT_EQ(grid->GridColors()->OddRecColor(), Odd);
    EXPECT_EQ(grid->GridColors()->EvenRecColor(), Even);
    EXPECT_EQ(grid->GridColors()->FocusRecColor(), Focus);
    // GrawGridInBlank defaults to true, which is what paints the empty rows under the data.
    EXPECT_TRUE(grid->GrawGridInBlank());
    TCurrencyStyle* style = grid->CHNCurrencyFields();
    EXPECT_FALSE(style->LedgerEnabled());
    EXPECT_EQ(style->DigitalNumber(), 10);
    EXPECT_EQ(style->DecimalNumber(), 2);
    EXPECT_EQ(style->CurrencyNames(), ";;");
    EXPECT_EQ(style->GridLineColor(), clSilver);
    EXPECT_EQ(style->KilobitSeparatorColor(), clGreen);
    EXPECT_EQ(style->TextLayout(), tlCenter);
    EXPECT_GT(style->ENGWidth(), 0);
    EXPECT_GT(style->CHNHeight(), 0);
    // Setting a colour by property name from a colour-name string shows that the colour properties
    // are published.
    SetPropValue(grid->GridColors(), "OddRecColor", Variant("clYellow"));
    EXPECT_EQ(grid->GridColors()->OddRecColor(), clYellow);
    EXPECT_EQ(PropType(grid, "Selected"), tkClass);
    EXPECT_EQ(PropType(grid->CHNCurrencyFields(), "_Enabled"), tkEnumeration);
}

TEST_F(FDBGridTest, RowsAlternateByRecordNumberAndEmptyRowsCarryOn) {
    items->Next(); // the current record is the second
    TRecordingCanvas canvas;
    grid->PaintTo(canvas);
    std::vector<std::pair<int, TColor>> fills = ColumnFills(canvas);
    ASSERT_GE(fills.size(), 6u);
    std::vector<TColor> colors;
    for (const auto& fill : fills)
        colors.push_back(fill.second);
    EXPECT_EQ(colors[0], Odd);
    EXPECT_EQ(colors[1], Focus) << "the current record, whatever its number";
    EXPECT_EQ(colors[2], Odd);
    EXPECT_EQ(colors[3], Even) << "the first empty row continues the pattern";
    EXPECT_EQ(colors[4], Odd);
    EXPECT_EQ(colors[5], Even);
    // Empty rows begin one pixel under the data rows and step by the default row height plus one
    // grid line. For example, the first is at DataRowsHeight + 1 and the next one DefaultRowHeight
    // + 1 further down.
    EXPECT_EQ(fills[3].first, grid->DataRowsHeight() + 1);
    EXPECT_EQ(fills[4].first - fills[3].first, grid->DefaultRowHeight() + 1);
    // Painting of empty rows stops above BlankAreaLimit.
    EXPECT_LT(fills.back().first, grid->BlankAreaLimit());
}

TEST_F(FDBGridTest, WithoutRecordsTheEmptyRowsStartUnderTheTitles) {
    items->EmptyDataSet();
    TRecordingCanvas canvas;
    grid->PaintTo(canvas);
    std::vector<std::pair<int, TColor>> fills = ColumnFills(canvas);
    ASSERT_FALSE(fills.empty());
    // With no records, the data rows' height is just the title row's.
    EXPECT_EQ(grid->DataRowsHeight(), grid->RowHeights(0));
    EXPECT_EQ(fills[0].first, grid->RowHeights(0) + 1);
    EXPECT_EQ(fills[0].second, Even) << "the pattern starts as after an odd row";
}

TEST_F(FDBGridTest, EmptyRowsAreLeftOutOnRequest) {
    grid->SetGrawGridInBlank(false);
    TRecordingCanvas canvas;
    grid->PaintTo(canvas);
    // Only the three record rows are filled; no empty rows follow them.
    EXPECT_EQ(ColumnFills(canvas).size(), 3u);
}

TEST_F(FDBGridTest, TheScreensColourHandlerRunsAfterAndTitleCellsAreLeftAlone) {
    std::vector<TColor> seen;
    grid->OnCalcCellColors = [&](TObject*, TField* field, TGridDrawState, bool, TFont*,
                                 TBrush* brush) {
        seen.push_back(brush->Color());
        if (field->FieldName() == "TA002")
            brush->SetColor(clRed);
    };
    // One fixed column is painted in clBtnFace, and its cells never reach the handler.
    grid->SetFixedCols(1);
    TRecordingCanvas canvas;
    grid->PaintTo(canvas);
    // Six calls: three records times the two columns that remain scrollable.
    EXPECT_EQ(seen.size(), 6u) << "only the scrollable columns' cells reach the handler";
    // The first call already finds the focus colour on the brush, so the grid's own colouring
    // comes before the handler.
    EXPECT_EQ(seen[0], Focus);
    TRect fixedCell = grid->CellRect(1, 1);
    EXPECT_TRUE(canvas.Contains("FillRect(" + std::to_string(fixedCell.Left) + "," +
                                std::to_string(fixedCell.Top) + "," +
                                std::to_string(fixedCell.Right) + "," +
                                std::to_string(fixedCell.Bottom) + ") brush=clBtnFace"));
}

TEST_F(FDBGridTest, CheckBoxCellsShowTheModulesBitmapsAndToggleOnClickAndSpace) {
    // FLAG becomes a check-box column driven by the values "Y;N".
    grid->SetControlType("FLAG", "CheckBox", "Y;N");
    TMarkCanvas canvas;
    grid->PaintTo(canvas);
    // The marks follow the flags Y, N and Y: the value Y draws the marked bitmap.
    EXPECT_EQ(canvas.Marks, (std::vector<bool>{true, false, true}));
    TRect cell = grid->CellRect(2, 2);
    // The 19 x 14 bitmap is centred in the cell, then shifted 2 pixels right and 1 down.
    std::string expected = "Draw(" + std::to_string(cell.Left + (cell.Width() - 19) / 2 + 2) + "," +
                           std::to_string(cell.Top + (cell.Height() - 14) / 2 + 1) +
                           ",19x14) transparent=";
    EXPECT_TRUE(canvas.Contains(expected)) << expected;

    grid->SetFocus();
    grid->MouseDown(mbLeft, {}, cell.Left + 5, cell.Top + 5); // makes the cell current
    // Cell row 2 belongs to the second record, whose flag is N.
    ASSERT_EQ(items->FieldByName("FLAG")->AsString(), "N");
    grid->MouseDown(mbLeft, {}, cell.Left + 5, cell.Top + 5); // toggles it
    // A click on the cell that is already current toggles N to Y, and Space toggles it back.
    EXPECT_EQ(items->FieldByName("FLAG")->AsString(), "Y");
    Application->PressKey(VK_SPACE);
    EXPECT_EQ(items->FieldByName("FLAG")->AsString(), "N");
    // Posts the toggled value.
    items->Post();
}

TEST_F(FDBGridTest, AClickBelowTheRowsAppendsOnlyWhereInsertingIsAllowed) {
    // Ten pixels under the last data row, which is inside the empty rows.
    int belowRows = grid->DataRowsHeight() + 10;
    int amountX = grid->CellRect(3, 1).Left + 5;
    grid->MouseDown(mbLeft, {}, amountX, belowRows);
    EXPECT_EQ(items->RecordCount(), 3) << "the screens' grids do not allow inserting";
    EXPECT_EQ(items->State(), dsBrowse);

    // Allowing inserting turns a click in an empty row into an append.
    grid->SetKeyOptions({dgAllowInsert});
    // At Width - 2, right of the last column, the click hits no cell.
    grid->MouseDown(mbLeft, {}, grid->Width() - 2, belowRows);
    EXPECT_EQ(items->State(), dsBrowse) << "right of the columns is no empty row";
    grid->MouseDown(mbLeft, {}, amountX, belowRows);
    EXPECT_EQ(items->State(), dsInsert);
    // The clicked column becomes the selected field of the new record.
    EXPECT_EQ(grid->SelectedField()->FieldName(), "AMOUNT");

    int tidX = grid->CellRect(1, 1).Left + 5;
    // A second click under the rows while inserting only changes the column; it does not append
    // again.
    grid->MouseDown(mbLeft, {}, tidX, grid->DataRowsHeight() + 10);
    EXPECT_EQ(items->State(), dsInsert);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "TA002") << "only the column changes";
    items->FieldByName("TA002")->SetAsString("004");
    items->Post();
    EXPECT_EQ(items->RecordCount(), 4) << "one record, not two";
}

TEST_F(FDBGridTest, TypingIntoACellStopsWhereTheFieldIsFull) {
    grid->SetFocus();
    Application->TypeText("检验单号a");
    // TA002 holds 8 bytes, and as the expectation shows each of these characters counts two. Four
    // characters fill it and the trailing a is dropped. After one backspace, three take six bytes,
    // which leaves room for ab.
    EXPECT_EQ(grid->EditText(), "检验单号") << "8 bytes: the fifth character does not fit";
    Application->PressKey(VK_BACK);
    Application->TypeText("ab");
    EXPECT_EQ(grid->EditText(), "检验单ab");
}

TEST_F(FDBGridTest, ALedgerPutsEveryDigitInAColumnWithColouredLines) {
    TCurrencyStyle* style = grid->CHNCurrencyFields();
    style->SetLedgerEnabled(true);
    style->SetCurrencyNames("AMOUNT");
    // Columns 7 pixels wide ("0" is 6, plus one) and lines 1 wide: 83 pixels hold 10 with 4 to
    // spare, so column k starts at 4 + 8k and the line before it at 3 + 8k.
    TRecordingCanvas canvas;
    canvas.Brush()->SetColor(Odd);
    // The cell is 83 x 20. 1234.5 with the default two decimals gives the digits 123450.
    style->PaintLedgerField(canvas, Rect(0, 0, 83, 20), false, 1, 1234.5, "amount");
    EXPECT_EQ(style->DigitalNumber(), 10);
    for (int i = 1; i < 10; ++i) {
        std::string color = i == 8 ? "clRed" : (i == 5 || i == 2) ? "clGreen" : "clSilver";
        EXPECT_TRUE(canvas.Contains("LineTo(" + std::to_string(3 + 8 * i) + ",20) pen=" + color))
            << i;
    }
    std::vector<std::string> digits;
    for (const std::string& op : canvas.Operations())
        if (op.rfind("TextOut(", 0) == 0)
            digits.push_back(op.substr(0, op.find(')') + 1));
    // The six digits fill the rightmost columns, 4 to 9, each drawn at its column's left edge 4 +
    // 8k: 36 for column 4 up to 76 for column 9.
    EXPECT_EQ(digits, (std::vector<std::string>{"TextOut(36,5,\"1\")", "TextOut(44,5,\"2\")",
                                                "TextOut(52,5,\"3\")", "TextOut(60,5,\"4\")",
                                                "TextOut(68,5,\"5\")", "TextOut(76,5,\"0\")"}));
    EXPECT_TRUE(canvas.Contains("FillRect(0,0,83,20) brush=$00ECFFFB")) << "the row's colour";
    // After painting, the brush is handed back in the colour it had before.
    EXPECT_EQ(canvas.Brush()->Color(), Odd);
}

TEST_F(FDBGridTest, ALedgerLeavesZeroEmptyAndOverflowsToHashes) {
    TCurrencyStyle* style = grid->CHNCurrencyFields();
    style->SetLedgerEnabled(true);
    // AMOUNT=0 gives AMOUNT no decimals, as the 123456789 case shows, while PRICE keeps the
    // default two.
    style->SetCurrencyNames("AMOUNT=0;PRICE");
    auto texts = [&](double value, const std::string& field) {
        TRecordingCanvas canvas;
        style->PaintLedgerField(canvas, Rect(0, 0, 83, 20), false, 1, value, field);
        std::string shown;
        for (const std::string& op : canvas.Operations())
            if (op.rfind("TextOut(", 0) == 0)
                shown += op.substr(op.find('"') + 1, op.rfind('"') - op.find('"') - 1);
        return shown;
    };
    // Zero paints nothing while ZeroEmpty holds, which is its default here.
    EXPECT_EQ(texts(0, "PRICE"), "");
    EXPECT_EQ(texts(1e12, "PRICE"), "##########") << "12 digits do not fit 10 columns";
    // Even with no decimals, 1e12 needs 13 columns, so it overflows.
    EXPECT_EQ(texts(1e12, "AMOUNT"), "##########");
    EXPECT_EQ(texts(123456789, "AMOUNT"), "123456789") << "no decimals";
    {
        style->SetDigitalNumber(18);
        TRecordingCanvas canvas;
        // The ledger has 18 columns in a 148-wide cell. 999999999999.99 needs 14 of them: 12
        // integer and 2 decimal.
        style->PaintLedgerField(canvas, Rect(0, 0, 148, 20), false, 1, 999999999999.99, "PRICE");
        std::string shown;
        for (const std::string& op : canvas.Operations())
            if (op.rfind("TextOut(", 0) == 0)
                shown += op.substr(op.find('"') + 1, 1);
        EXPECT_EQ(style->DigitalNumber(), 18);
        EXPECT_EQ(shown, "99999999999999") << "the largest amounts fit 18 columns";
        // Restores 10 columns for the checks that follow.
        style->SetDigitalNumber(10);
    }
    // -5 with two decimals is 500, and the sign takes a column of its own.
    EXPECT_EQ(texts(-5, "PRICE"), "-500");
    style->SetShowNegativeSign(false);
    EXPECT_EQ(texts(-5, "PRICE"), "500");
    EXPECT_EQ(texts(5, "OTHER"), "") << "an unlisted field";
    style->SetCurrencySymbol("¥");
    // 1234.5 becomes 123450, with the symbol in a column ahead of it.
    EXPECT_EQ(texts(1234.5, "PRICE"), "¥123450");
    EXPECT_EQ(texts(123456789, "PRICE"), "¥#########") << "one column less for the symbol";
    style->SetZeroEmpty(false);
    // With ZeroEmpty off, zero is drawn as 0.00: one integer digit and two decimals.
    EXPECT_EQ(texts(0, "PRICE"), "¥000");
}

TEST_F(FDBGridTest, NegativeValuesTakeTheNegativeColourAndFont) {
    TCurrencyStyle* style = grid->CHNCurrencyFields();
    style->SetShowNegativeColor(true);
    style->SetNegativeColor(clYellow);
    style->SetShowNegativeFont(true);
    style->NegativeFont()->SetColor(clBlue);
    TRecordingCanvas canvas;
    // -5 puts 500 in columns 7 to 9, and the sign goes into column 6, at 4 + 8 x 6 = 52.
    style->PaintLedgerCell(canvas, Rect(0, 0, 83, 20), false, 1, 2, -5);
    // The whole cell takes NegativeColor, and the sign is drawn in the negative font's colour.
    EXPECT_TRUE(canvas.Contains("FillRect(0,0,83,20) brush=clYellow"));
    EXPECT_TRUE(canvas.Contains("TextOut(52,5,\"-\") font=clBlue"));
}

TEST_F(FDBGridTest, DecimalsAndDigitsRefuseWhatCannotBePainted) {
    TCurrencyStyle* style = grid->CHNCurrencyFields();
    style->SetDecimalNumber(10);
    EXPECT_EQ(style->DecimalNumber(), 2) << "as many decimals as digits is refused";
    // 19 exceeds the 18 columns accepted above, so it is refused and 10 stays.
    style->SetDigitalNumber(19);
    EXPECT_EQ(style->DigitalNumber(), 10);
    style->SetDigitalNumber(1);
    EXPECT_EQ(style->DigitalNumber(), 10) << "fewer digits than decimals";
    style->SetDecimalNumber(3);
    // FormatText follows DecimalNumber: three decimals give 0.000 and none gives 0.
    EXPECT_EQ(style->FormatText(), "0.000");
    style->SetDecimalNumber(0);
    EXPECT_EQ(style->FormatText(), "0");
    style->SetMaxLength(19);
    // A MaxLength above 18 is cut down to 18 rather than refused.
    EXPECT_EQ(style->MaxLength(), 18);
}

TEST_F(FDBGridTest, TheStyleNotifiesAndCopiesOnlyItsFont) {
    TCurrencyStyle* style = grid->CHNCurrencyFields();
    int changes = 0;
    style->OnChange = [&](TObject*) { ++changes; };
    style->SetCurrencyNames("A");
    style->SetCurrencyNames("A");
    EXPECT_EQ(changes, 1) << "the same names again change nothing";
    style->SetNegativeColor(clBlue);
    EXPECT_EQ(changes, 1) << "negative settings matter only while the value is negative";
    style->SetValue(-3);
    EXPECT_EQ(style->Value(), -3);
    style->SetNegativeColor(clRed);
    // Once the value is negative, SetValue and the new negative colour together raise exactly one
    // notification.
    EXPECT_EQ(changes, 2);

    TFont bold;
    bold.SetName("SimSun");
    bold.SetStyle({fsBold, fsItalic});
    // SetCurrencyFont copies the font's name but not its style.
    style->SetCurrencyFont(&bold);
    EXPECT_EQ(style->CurrencyFont()->Name(), "SimSun");
    EXPECT_TRUE(style->CurrencyFont()->Style().Empty());

    TCurrencyStyle other(nullptr);
    other.SetDigitalNumber(12);
    other.CurrencyFont()->SetName("Arial");
    // Assign copies only the other style's font; its 12 digits stay behind.
    style->Assign(&other);
    EXPECT_EQ(style->CurrencyFont()->Name(), "Arial");
    EXPECT_EQ(style->DigitalNumber(), 10);
    TFont font;
    // Assigning from a TFont throws.
    EXPECT_ANY_THROW(style->Assign(&font));
}

} // namespace
