/*
 * Tests a data-aware grid over a client dataset of ten item records, shown on a form beside a
 * plain edit that takes the focus away. SetUp shows the form before it focuses the grid, so the
 * keys and text that Application sends reach the grid. The scripted driver counts beeps, records
 * dialogs and gives them the answers queued beforehand. Each test then checks the dataset's
 * current record and state, how columns and rows map to fields and records, and what a recording
 * canvas was asked to paint. Controls over a cell are linked to a field through lines of the
 * dataset's ControlType list, naming a component by its Name.
 */
#include "platform/dataaware/DataGrid.h"

#include "platform/controls/Forms.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/datasets/DBClient.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/ScriptedDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Only the form is held by ownership here; every other component is made with the form as owner
// and kept as a raw pointer.
template <class T> using Owned = std::unique_ptr<T, TFreeObject>;

// Concatenates text times times, and gives an empty string for zero or fewer; Repeated("洁", 5) is
// five characters, ten bytes where each counts two.
std::string Repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

/// A grid that colours its rows by record number, as the screens' grids do.
class TStripedGrid : public TDataGrid {
    // Pairs with the StaticClass definition below, which registers the class with an empty builder
    // and so adds no members of its own.
    DECLARE_CLASS(TStripedGrid, TDataGrid)
    explicit TStripedGrid(TComponent* owner) : TDataGrid(owner) {}

protected:
    // Picks the brush from the row's record number: red when it is negative, aqua when odd, lime
    // when even, then fuchsia for the active row. The base runs after these colours are set; with
    // I02 current, record 3 gives 3 % 2 = 1 and so aqua.
    void DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font,
                          TBrush* brush) override {
        brush->SetColor(RowRecNo() < 0 ? clRed : RowRecNo() % 2 ? clAqua : clLime);
        if (IsActiveRow())
            brush->SetColor(clFuchsia);
        TDataGrid::DoCalcCellColors(field, state, highlight, font, brush);
    }
};

const TClassInfo& TStripedGrid::StaticClass() {
    return DescribeClass<TStripedGrid>([](TClassBuilder<TStripedGrid>&) {});
}

/// A shown form with a grid on ten items: CODE "I01".."I10", NAME, QTY 1..10, FLAG "Y"/"N".
/// The grid shows three data rows.
class DataGridTest : public ::testing::Test {
protected:
    // Field sizes matter to the tests: NAME holds 10 bytes, CODE's 6 sets its default column
    // width, and FLAG holds the one character that check boxes and combos map.
    void SetUp() override {
        form.reset(NewObject<TForm>(nullptr));
        items = new TClientDataSet(form.get());
        items->FieldDefs()->Add("CODE", ftString, 6);
        items->FieldDefs()->Add("NAME", ftString, 10);
        items->FieldDefs()->Add("QTY", ftInteger);
        items->FieldDefs()->Add("FLAG", ftString, 1);
        items->CreateDataSet();
        // Names are out of code order so that sorting by NAME reorders the records; index i - 1
        // because i runs from 1.
        const char* names[] = {"kiwi", "fig",   "plum",  "pear",  "lime",
                               "date", "apple", "mango", "peach", "grape"};
        for (int i = 1; i <= 10; ++i) {
            items->Append();
            // The precision in %.2d zero-pads, so 1 becomes "I01" and 10 stays "I10"; odd numbers
            // get FLAG "Y", even ones "N".
            Field("CODE")->SetAsString(Format("I%.2d", i));
            Field("NAME")->SetAsString(names[i - 1]);
            Field("QTY")->SetAsInteger(i);
            Field("FLAG")->SetAsString(i % 2 ? "Y" : "N");
            items->Post();
        }
        // Every test starts on I01, which the grid shows in data row 1.
        items->First();
        source = new TDataSource(form.get());
        source->SetDataSet(items);
        grid = MakeGrid<TDataGrid>();
        other = new TEdit(form.get());
        other->SetParent(form.get());
        form->Show();
        grid->SetFocus();
    }

    // Also used for TStripedGrid, so a replacement grid gets the same place, size and data source
    // as the fixture's own.
    template <class G> G* MakeGrid() {
        auto* made = new G(form.get());
        made->SetParent(form.get());
        made->SetBounds(0, 0, 400, 72); // a title row and three data rows of 18 pixels
        made->SetDataSource(source);
        return made;
    }

    TField* Field(const std::string& name) const { return items->FieldByName(name); }
    std::string Code() const { return Field("CODE")->AsString(); }

    /// The painted operations that show a text.
    std::vector<std::string> Painted(const std::string& text) {
        // A new canvas on each call, so the result reflects the grid's state at that moment.
        TRecordingCanvas canvas;
        grid->PaintTo(canvas);
        std::vector<std::string> found;
        // Matches only operations whose last argument is exactly the text: Painted("2") finds a
        // cell reading "2" but not one reading "I02".
        for (const std::string& operation : canvas.Operations())
            if (operation.find(",\"" + text + "\")") != std::string::npos)
                found.push_back(operation);
        return found;
    }

    // The ASSERT returns only from this helper, not from the test. A cell scrolled out has zero
    // width; the press and release land 2 pixels inside its top-left corner.
    void ClickCell(int col, int row, TShiftState shift = {}) {
        TRect rect = grid->CellRect(col, row);
        ASSERT_GT(rect.Width(), 0) << "cell " << col << "," << row << " is not shown";
        grid->MouseDown(mbLeft, shift, rect.Left + 2, rect.Top + 2);
        grid->MouseUp(mbLeft, shift, rect.Left + 2, rect.Top + 2);
    }

    TScriptedDriver driver;
    Owned<TForm> form;
    TClientDataSet* items = nullptr;
    TDataSource* source = nullptr;
    TDataGrid* grid = nullptr;
    TEdit* other = nullptr;
};

// Column 0 is the indicator, so four fields give five columns and FLAG, the fourth field, sits in
// column 4.
TEST_F(DataGridTest, ColumnsAreTheVisibleFieldsInFieldOrder) {
    Field("CODE")->SetDisplayLabel("Code");
    ASSERT_EQ(grid->FieldCount(), 4);
    EXPECT_EQ(grid->ColCount(), 5);
    EXPECT_EQ(grid->ColumnField(1), Field("CODE"));
    EXPECT_EQ(grid->ColumnOf(Field("FLAG")), 4);
    EXPECT_EQ(Painted("Code").size(), 1u) << "the title shows the display label";

    // A hidden field leaves the grid, and the fields after it move one column left.
    Field("NAME")->SetVisible(false);
    EXPECT_EQ(grid->FieldCount(), 3);
    EXPECT_EQ(grid->ColumnField(2), Field("QTY"));
    EXPECT_EQ(grid->ColumnOf(Field("NAME")), -1);
    EXPECT_TRUE(Painted("kiwi").empty());

    Field("QTY")->SetIndex(0);
    EXPECT_EQ(grid->ColumnField(1), Field("QTY"));

    // Without the indicator, fields start at column 0.
    grid->SetOptions(grid->Options().Exclude(dgIndicator));
    EXPECT_EQ(grid->IndicatorOffset(), 0);
    EXPECT_EQ(grid->ColumnField(0), Field("QTY"));
}

// A default width is DisplayWidth characters of the width of "0" plus 4; CODE's size of 6 gives 6
// * charWidth + 4.
TEST_F(DataGridTest, ColumnWidthsComeFromDisplayWidthsUntilSetInPixels) {
    const int charWidth = MeasureText(*grid->Font(), "0").cx;
    EXPECT_EQ(grid->ColWidths(0), TDataGrid::IndicatorWidth);
    EXPECT_EQ(grid->ColWidths(1), 6 * charWidth + 4);
    grid->SetColWidths(1, 100);
    EXPECT_EQ(grid->ColWidths(1), 100);
    // Column 2 starts after the indicator, a one-pixel line, CODE's 100 pixels and another line.
    EXPECT_EQ(grid->CellRect(2, 0).Left, TDataGrid::IndicatorWidth + 1 + 100 + 1);
    // Index 1 makes CODE the second field, so its 100 pixels move with it to column 2.
    Field("CODE")->SetIndex(1); // the width follows its field
    EXPECT_EQ(grid->ColWidths(2), 100);
    Field("CODE")->SetDisplayWidth(8);
    EXPECT_EQ(grid->ColWidths(2), 8 * charWidth + 4) << "a new DisplayWidth wins";
}

// Four rows in all: the title row and three data rows.
TEST_F(DataGridTest, RowsFollowTheCurrentRecord) {
    EXPECT_EQ(grid->VisibleRowCount(), 3);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(Painted("I01").size(), 1u);
    // On the last record the grid shows I08 to I10 with I10 in the bottom row.
    items->Last();
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_TRUE(Painted("I01").empty());
    EXPECT_EQ(Painted("I08").size(), 1u);
    EXPECT_EQ(Painted("I10").size(), 1u);
    // Page Up moves by the three visible rows: from I10 to I07.
    Application->PressKey(VK_PRIOR);
    EXPECT_EQ(Code(), "I07");
    Application->PressKey(VK_HOME, {ssCtrl});
    EXPECT_EQ(Code(), "I01");
    Application->PressKey(VK_DOWN);
    EXPECT_EQ(Code(), "I02");
}

// The QTY rule colours values above 2; only I01 to I03 are shown, so exactly one cell reads "3"
// and one reads "2".
TEST_F(DataGridTest, CellsArePaintedInTheColoursOfOnCalcCellColors) {
    grid->OnCalcCellColors = [](TObject*, TField* field, TGridDrawState, bool, TFont* font,
                                TBrush* brush) {
        if (field->FieldName() == "QTY" && field->AsInteger() > 2) {
            brush->SetColor(clYellow);
            font->SetColor(clRed);
        }
    };
    // The title handler changes the brush and alignment of the CODE title only.
    grid->OnCalcTitleAttributes = [](TObject*, TField* field, TFont*, TBrush* brush,
                                     TAlignment& alignment) {
        if (field->FieldName() == "CODE") {
            brush->SetColor(RGB(0, 200, 200));
            alignment = taCenter;
        }
    };
    std::vector<std::string> three = Painted("3");
    ASSERT_EQ(three.size(), 1u);
    EXPECT_NE(three[0].find("font=clRed brush=clYellow"), std::string::npos) << three[0];
    std::vector<std::string> two = Painted("2");
    ASSERT_EQ(two.size(), 1u);
    EXPECT_NE(two[0].find("brush=clWindow"), std::string::npos) << two[0];
    std::vector<std::string> title = Painted("CODE");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_NE(title[0].find("brush=" + ColorToString(RGB(0, 200, 200))), std::string::npos);
    std::vector<std::string> name = Painted("NAME");
    ASSERT_EQ(name.size(), 1u);
    EXPECT_NE(name[0].find("brush=clBtnFace"), std::string::npos) << "other titles keep theirs";
}

// The selected cell on the current record is highlighted only while the grid has the focus; once
// the edit has it, the cell is painted with the window brush.
TEST_F(DataGridTest, TheCurrentCellOfAFocusedGridIsHighlighted) {
    grid->SetSelectedField(Field("NAME"));
    std::vector<std::string> kiwi = Painted("kiwi");
    ASSERT_EQ(kiwi.size(), 1u);
    EXPECT_NE(kiwi[0].find("font=clHighlightText brush=clHighlight"), std::string::npos);
    other->SetFocus();
    EXPECT_NE(Painted("kiwi")[0].find("brush=clWindow"), std::string::npos);
}

TEST_F(DataGridTest, APaintingSubclassKnowsTheRecordNumberOfEachRow) {
    // The fixture grid is freed and its pointer reused, so Painted paints the striped grid.
    grid->Free();
    grid = MakeGrid<TStripedGrid>();
    items->Next(); // I02 is current
    // Returns what follows the last "brush=" in the first operation that shows the code.
    auto brushOf = [this](const std::string& code) {
        std::vector<std::string> found = Painted(code);
        std::string operation = found.empty() ? "" : found[0];
        return operation.substr(operation.rfind("brush=") + 6);
    };
    EXPECT_EQ(brushOf("I01"), "clAqua");
    EXPECT_EQ(brushOf("I02"), "clFuchsia");
    EXPECT_EQ(brushOf("I03"), "clAqua");
    EXPECT_EQ(grid->RowRecNo(), 2) << "outside painting: the current record";

    // Inserting before I02 puts a new row between I01 and I02. I02 is no longer the active row,
    // and its record number stays 2, which is even and so lime.
    items->Insert(); // before I02: I01, new, I02 are shown
    EXPECT_EQ(brushOf("I01"), "clAqua");
    EXPECT_EQ(brushOf("I02"), "clLime") << "I02 keeps its number 2";
    items->Cancel();
}

// Columns are CODE 1, NAME 2, QTY 3 with the indicator in 0; only QTY's title gets an image.
TEST_F(DataGridTest, TitlesShowTheImagesOnCalcTitleImageChooses) {
    TImageList images(nullptr);
    TBitmap strip;
    strip.SetSize(32, 16);
    images.Add(strip);
    grid->SetTitleImageList(&images);
    grid->OnCalcTitleImage = [](TObject*, TField* field, TTitleImageAttributes& attributes) {
        if (field->FieldName() == "QTY")
            attributes.ImageIndex = 1;
    };
    TRecordingCanvas canvas;
    grid->PaintTo(canvas);
    TRect title = grid->CellRect(grid->ColumnOf(Field("QTY")), 0);
    // Expected place: 2 pixels in from the title cell's right edge and centred in its height, so a
    // title row of 18 pixels puts the 16-pixel image at Top + 1.
    int x = title.Right - 16 - 2;
    int y = title.Top + (title.Height() - 16) / 2;
    EXPECT_TRUE(canvas.Contains("Draw(" + std::to_string(x) + "," + std::to_string(y) + ",16x16)"));
    // The list is a local of the test, while the grid lives until the fixture's form is released,
    // so the grid is cut loose from it first.
    grid->SetTitleImageList(nullptr);
}

TEST_F(DataGridTest, TitleButtonsReportTheClickedField) {
    std::vector<std::string> clicked;
    grid->OnTitleButtonClick = [&](TObject*, const std::string& fieldName) {
        clicked.push_back(fieldName);
    };
    // Column 3 is QTY.
    ClickCell(3, 0);
    EXPECT_TRUE(clicked.empty()) << "titles are no buttons by default";
    grid->SetTitleButtons(true);
    ClickCell(3, 0);
    // The indicator's title has no field and reports nothing, so only QTY is recorded.
    ClickCell(0, 0); // the indicator's title
    EXPECT_EQ(clicked, std::vector<std::string>{"QTY"});
}

TEST_F(DataGridTest, AClickMovesToTheRecordAndColumn) {
    int entered = 0;
    grid->OnColEnter = [&](TObject*) { ++entered; };
    std::string fieldAtMouseDown;
    // Records the selected field and current record as seen inside the mouse-down handler.
    grid->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        fieldAtMouseDown = grid->SelectedField()->FieldName() + "@" + Code();
    };
    // Column 2 is NAME and row 3 the third data row, I03.
    ClickCell(2, 3);
    EXPECT_EQ(Code(), "I03");
    EXPECT_EQ(fieldAtMouseDown, "NAME@I03") << "OnMouseDown sees the clicked cell selected";
    EXPECT_EQ(grid->SelectedField(), Field("NAME"));
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_EQ(entered, 1);
    // The indicator column changes the record but leaves the selected field as it was.
    ClickCell(0, 2); // the indicator moves the record only
    EXPECT_EQ(Code(), "I02");
    EXPECT_EQ(grid->SelectedField(), Field("NAME"));
    int col = -1;
    int row = -1;
    // A point near the right end of the last data row must not map to a column beyond FLAG's.
    EXPECT_FALSE(grid->MouseToCell(399, 71 - 18, col, row) && col > 4);
}

TEST_F(DataGridTest, ANarrowGridScrollsTheSelectedColumnIntoView) {
    // At 60 pixels only one data column fits beside the indicator, so selecting FLAG makes it the
    // left column.
    grid->SetWidth(60);
    grid->SetSelectedField(Field("FLAG"));
    EXPECT_EQ(grid->LeftCol(), 4);
    EXPECT_EQ(grid->CellRect(1, 1).Width(), 0) << "CODE scrolled out";
    EXPECT_EQ(grid->CellRect(4, 1).Left, TDataGrid::IndicatorWidth + 1);

    // Without the indicator and with one fixed column, CODE stays as column 0 and FLAG becomes
    // column 3.
    grid->SetOptions(grid->Options().Exclude(dgIndicator));
    grid->SetFixedCols(1); // CODE stays
    // QTY, then FLAG, scrolls the grid again while the fixed column stays at the left edge.
    grid->SetSelectedField(Field("QTY"));
    grid->SetSelectedField(Field("FLAG"));
    EXPECT_EQ(grid->CellRect(0, 1).Left, 0);
    int col = -1;
    int row = -1;
    TRect flag = grid->CellRect(3, 2);
    ASSERT_TRUE(grid->MouseToCell(flag.Left + 1, flag.Top + 1, col, row));
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 2);
    grid->SetSelectedField(Field("CODE"));
    EXPECT_EQ(grid->SelectedField(), Field("FLAG")) << "a fixed column cannot be selected";
}

// Return steps through fields like Tab; after the last field it goes to the next record's first
// field.
TEST_F(DataGridTest, EnterMovesToTheNextCellThenRecordThenAppends) {
    grid->SetKeyOptions({dgEnterToTab});
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(grid->SelectedField(), Field("NAME"));
    grid->SetSelectedField(Field("FLAG"));
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(Code(), "I02");
    EXPECT_EQ(grid->SelectedField(), Field("CODE"));

    // On the last record's last field Return does nothing unless insertion is allowed; then it
    // appends a record and goes to CODE.
    items->Last();
    grid->SetSelectedField(Field("FLAG"));
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(items->State(), dsBrowse) << "without dgAllowInsert the last cell is the end";
    grid->SetKeyOptions({dgEnterToTab, dgAllowInsert});
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(items->State(), dsInsert);
    EXPECT_EQ(grid->SelectedField(), Field("CODE"));
    // Down on a new record nobody typed into adds no other record, and Escape then drops the new
    // one.
    Application->PressKey(VK_DOWN);
    EXPECT_EQ(items->RecordCount(), 10) << "an untouched new record gets no second one";
    Application->PressKey(VK_ESCAPE);
    EXPECT_EQ(items->State(), dsBrowse);
}

// Insert does nothing until the key options allow it.
TEST_F(DataGridTest, InsertAndDeleteKeysFollowTheKeyOptions) {
    Application->PressKey(VK_INSERT);
    EXPECT_EQ(items->State(), dsBrowse);
    grid->SetKeyOptions({dgAllowInsert, dgAllowDelete});
    Application->PressKey(VK_INSERT);
    EXPECT_EQ(items->State(), dsInsert);
    items->Cancel();

    // Answers are used in order: the first delete is refused at the confirmation, the second goes
    // through and leaves I02 current.
    driver.AnswerDialog(mrCancel).AnswerDialog(mrOk);
    Application->PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(items->RecordCount(), 10);
    Application->PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(items->RecordCount(), 9);
    EXPECT_EQ(Code(), "I02");
    ASSERT_EQ(driver.Dialogs().size(), 2u);
    EXPECT_EQ(driver.Dialogs()[0].Type, mtConfirmation);

    // A read-only grid ignores both keys, even with the options set, and reports no problem.
    grid->SetReadOnly(true);
    Application->PressKey(VK_DELETE, {ssCtrl});
    Application->PressKey(VK_INSERT);
    EXPECT_EQ(items->RecordCount(), 9);
    EXPECT_EQ(items->State(), dsBrowse);
    EXPECT_EQ(driver.Problems(), "");
}

// The field's text setter writes the text upper-cased, which shows that the grid writes through
// it.
TEST_F(DataGridTest, TypingIntoACellWritesThroughTheTextSetterWhenLeft) {
    Field("NAME")->OnSetText = [](TField* field, const std::string& text) {
        field->SetAsString(UpperCase(text));
    };
    grid->SetSelectedField(Field("NAME"));
    // Typing opens the cell editor and puts the record in edit, but the field keeps its value
    // until the cell is left.
    Application->TypeText("yuzu");
    EXPECT_EQ(items->State(), dsEdit);
    EXPECT_TRUE(grid->EditorModified());
    EXPECT_EQ(grid->EditText(), "yuzu");
    EXPECT_EQ(Painted("yuzu").size(), 1u) << "the cell shows the editor's text";
    EXPECT_EQ(Field("NAME")->AsString(), "kiwi");
    // Down leaves the cell and moves to I02, so First returns to I01 to read what was written.
    Application->PressKey(VK_DOWN);
    items->First();
    EXPECT_EQ(Field("NAME")->AsString(), "YUZU");
    EXPECT_EQ(items->State(), dsBrowse);

    // The first Escape drops the editor's text; the second leaves the record's edit state, and the
    // value written before stays.
    Application->TypeText("x");
    Application->PressKey(VK_ESCAPE);
    EXPECT_FALSE(grid->EditorModified());
    Application->PressKey(VK_ESCAPE);
    EXPECT_EQ(items->State(), dsBrowse);
    EXPECT_EQ(Field("NAME")->AsString(), "YUZU");
}

TEST_F(DataGridTest, ARefusedCellKeepsItsInputAndTheRecordInEdit) {
    // Negative quantities make the field's validation throw, and the grid shows the message in a
    // dialog.
    Field("QTY")->OnValidate = [](TField* field) {
        if (field->AsInteger() < 0)
            throw EDatabaseError("Quantity must not be negative");
    };
    driver.AnswerDialog(mrOk);
    grid->SetSelectedField(Field("QTY"));
    Application->TypeText("-4");
    // Leaving the cell fails, so the grid stays on I01 with the record in edit, the editor keeps
    // "-4" and the field keeps 1.
    Application->PressKey(VK_DOWN);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "Quantity must not be negative");
    EXPECT_EQ(Code(), "I01");
    EXPECT_EQ(items->State(), dsEdit);
    EXPECT_EQ(grid->EditText(), "-4");
    EXPECT_EQ(Field("QTY")->AsInteger(), 1);
}

TEST_F(DataGridTest, AReadOnlyGridRefusesTyping) {
    // A read-only grid beeps and opens no editor; a read-only field likewise keeps the record in
    // browse state.
    grid->SetReadOnly(true);
    grid->SetSelectedField(Field("NAME"));
    Application->TypeText("x");
    EXPECT_EQ(items->State(), dsBrowse);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(driver.Beeps(), 1);
    grid->SetReadOnly(false);
    Field("NAME")->SetReadOnly(true);
    Application->TypeText("x");
    EXPECT_EQ(items->State(), dsBrowse);
}

TEST_F(DataGridTest, ACheckBoxControlTypePaintsAndTogglesTheField) {
    // The call adds a line of the form field;CheckBox;Y;N to the dataset's ControlType list.
    grid->SetControlType("FLAG", "CheckBox", "Y;N");
    EXPECT_EQ(items->ControlType()->Text(), "FLAG;CheckBox;Y;N\r\n");
    TRecordingCanvas canvas;
    grid->PaintTo(canvas);
    int frames = 0;
    for (const std::string& operation : canvas.Operations())
        frames += operation.rfind("FrameRect(", 0) == 0;
    // Three visible data rows give three frames, and the cell shows no text.
    EXPECT_EQ(frames, 3) << "one box per row";
    EXPECT_TRUE(Painted("Y").empty()) << "no text in a check box cell";

    grid->SetSelectedField(Field("FLAG"));
    // Space swaps the field between "Y" and "N" on I01, and on a read-only grid changes nothing.
    Application->PressKey(VK_SPACE);
    EXPECT_EQ(Field("FLAG")->AsString(), "N");
    EXPECT_FALSE(grid->EditorMode()) << "Space does not type into the cell";
    Application->PressKey(VK_SPACE);
    EXPECT_EQ(Field("FLAG")->AsString(), "Y");
    grid->SetReadOnly(true);
    Application->PressKey(VK_SPACE);
    EXPECT_EQ(Field("FLAG")->AsString(), "Y");
}

TEST_F(DataGridTest, ACustomEditComboShowsTextsForCodesAndEditsOverTheCell) {
    auto* combo = new TDataComboBox(form.get());
    // The grid finds the combo through this name in the ControlType line.
    combo->SetName("cboFLAGG");
    combo->SetParent(form.get());
    combo->SetVisible(false);
    combo->SetMapList(true);
    combo->Items()->SetText("Yes\tY\r\nNo\tN");
    items->ControlType()->Add("FLAG;CustomEdit;cboFLAGG");
    EXPECT_EQ(grid->CellControl(Field("FLAG")), combo);
    // Rows I01 and I03 hold "Y" and I02 holds "N", so "Yes" is painted twice and "No" once.
    EXPECT_EQ(Painted("Yes").size(), 2u);
    EXPECT_EQ(Painted("No").size(), 1u);

    grid->SetSelectedField(Field("FLAG"));
    // The typed key shows the combo over the cell: the grid becomes its parent and the combo takes
    // the focus and the field.
    Application->TypeText("N");
    ASSERT_EQ(grid->ShownCellControl(), combo);
    EXPECT_EQ(combo->Parent(), grid);
    EXPECT_TRUE(combo->Visible());
    EXPECT_EQ(combo->BoundsRect(), grid->CellRect(grid->Col(), grid->Row()));
    EXPECT_EQ(form->ActiveControl(), combo);
    EXPECT_EQ(combo->DataField(), "FLAG");
    Application->TypeText("o");
    EXPECT_EQ(combo->Text(), "No");
    // Return writes the combo's code, gives the focus back to the grid and hides the combo.
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(Field("FLAG")->AsString(), "N") << "leaving the combo wrote its code";
    EXPECT_EQ(form->ActiveControl(), grid);
    EXPECT_FALSE(combo->Visible());
    EXPECT_EQ(grid->ShownCellControl(), nullptr);
}

TEST_F(DataGridTest, ADropDownListOverACellKeepsItsItemAndATypedKeyPicksOne) {
    // No parent is set; the grid parents the combo when it shows it over the cell.
    auto* combo = new TDataComboBox(form.get());
    combo->SetName("cboNAMEG");
    combo->SetVisible(false);
    combo->SetStyle(csDropDownList);
    combo->Items()->SetText("kiwi\nlemon\nlime");
    items->ControlType()->Add("NAME;CustomEdit;cboNAMEG");
    grid->SetSelectedField(Field("NAME"));
    EXPECT_EQ(Field("NAME")->AsString(), "kiwi");

    // "l" picks the first item after the current "kiwi" that starts with it; "L" ignores case and
    // moves on to "lime".
    Application->TypeText("l");
    ASSERT_EQ(grid->ShownCellControl(), combo);
    EXPECT_EQ(combo->Text(), "lemon") << "the first item after kiwi that starts with l";
    Application->TypeText("L");
    EXPECT_EQ(combo->Text(), "lime");
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(Field("NAME")->AsString(), "lime");
    EXPECT_EQ(grid->ShownCellControl(), nullptr);

    // A key no item starts with leaves the cell's value shown and unchanged.
    Application->TypeText("z");
    ASSERT_EQ(grid->ShownCellControl(), combo);
    EXPECT_EQ(combo->Text(), "lime");
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(Field("NAME")->AsString(), "lime");
}

TEST_F(DataGridTest, SelectedRecordsSurviveSorting) {
    // With multi-select, a Ctrl-click on data row 2 selects I02, and SelectRecord on the last
    // record selects I10.
    grid->SetOptions(grid->Options().Include(dgMultiSelect));
    ClickCell(1, 2, {ssCtrl}); // I02
    items->Last();
    grid->SelectRecord(); // I10
    ASSERT_EQ(grid->SelectedCount(), 2);
    // After Last, row 3 shows I10, so a Ctrl-click there unselects it; SelectRecord selects it
    // again.
    ClickCell(1, 3, {ssCtrl}); // I10 again: unselected
    EXPECT_EQ(grid->SelectedCount(), 1);
    grid->SelectRecord();

    // Selections are kept as bookmarks, so after sorting by NAME they still lead to I02 and I10.
    items->SetIndexFieldNames("NAME"); // apple, date, fig, grape, kiwi ...
    std::vector<std::string> codes;
    for (int i = 0; i < grid->SelectedCount(); ++i) {
        items->GotoBookmark(grid->SelectedBookmark(i));
        codes.push_back(Code());
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"I02", "I10"}));
    // The first record by NAME is apple, I07, which is not selected; I02 is fig and is painted
    // highlighted.
    items->First();
    EXPECT_FALSE(grid->IsSelectedRecord());
    ASSERT_TRUE(items->Locate("CODE", Variant("I02")));
    EXPECT_TRUE(grid->IsSelectedRecord());
    EXPECT_NE(Painted("fig")[0].find("brush=clHighlight"), std::string::npos);

    grid->SelectAll();
    EXPECT_EQ(grid->SelectedCount(), 10);
    EXPECT_EQ(Code(), "I02") << "selecting all keeps the current record";
    grid->UnselectAll();
    EXPECT_EQ(grid->SelectedCount(), 0);
    grid->SelectRecord();
    grid->SetOptions(grid->Options().Exclude(dgMultiSelect));
    EXPECT_EQ(grid->SelectedCount(), 0) << "switching multi-select off clears the list";
}

// NAME holds 10 bytes of code page 936: five Chinese characters. Whether the cell is typed
// into by the grid's own editor or through a dialog combo shown over it, a character that
// would not fit is refused whole (a beep) while a smaller one still goes in, and the cell's
// text is written whole when the cell is left.
TEST_F(DataGridTest, TypingIntoACellStopsAtItsFieldsSize) {
    // The dialog combo is linked to NAME only in the cases that add the ControlType line.
    auto* dialog = new TDataComboDlg(form.get());
    dialog->SetName("cboNAMEG");
    dialog->SetVisible(false);
    struct Case {
        bool OverCell;
        std::string Typed;
        std::string Kept;
        int Beeps;
    };
    const std::string four = Repeated("洁", 4);
    // Four characters take 8 bytes and "A" makes 9; the next "洁" would need 11 and beeps, "B"
    // fills the 10th byte, and "C" beeps again.
    const Case cases[] = {
        {false, Repeated("洁", 5) + "洁", Repeated("洁", 5), 1},
        {false, four + "A" + "洁" + "B" + "C", four + "AB", 2},
        {true, Repeated("洁", 5) + "洁", Repeated("洁", 5), 1},
        {true, four + "A" + "洁" + "B" + "C", four + "AB", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.OverCell ? "dialog combo over the cell: " : "cell: ") + c.Typed);
        // The list is cleared for each case so that the next case types into the cell's own editor
        // or into the dialog combo as it chooses.
        items->ControlType()->Clear();
        if (c.OverCell)
            items->ControlType()->Add("NAME;CustomEdit;cboNAMEG");
        const int beeps = driver.Beeps();
        grid->SetSelectedField(Field("NAME"));
        Application->TypeText(c.Typed);
        EXPECT_EQ(c.OverCell ? dialog->Text() : grid->EditText(), c.Kept);
        EXPECT_EQ(driver.Beeps() - beeps, c.Beeps);
        // Return leaves the dialog combo and Down leaves the cell's editor; after that the record
        // is posted if still open, and First goes back to I01.
        Application->PressKey(c.OverCell ? VK_RETURN : VK_DOWN);
        if (items->State() != dsBrowse)
            items->Post();
        items->First();
        EXPECT_EQ(Field("NAME")->AsString(), c.Kept);
    }
    EXPECT_TRUE(driver.Dialogs().empty()) << driver.Dialogs().front().Text;
}

// A too-long text that reaches an editor over a cell another way (set by code, or an item
// picked from a drop-down list) is refused when the cell is left: the message names the
// column, the editor stays over the cell with its text, and the field is not written.
TEST_F(DataGridTest, ATooLongValueOverACellIsRefusedNamingTheColumnAndTheCellKeepsIt) {
    Field("NAME")->SetDisplayLabel("品名");
    // Six characters take 12 bytes against NAME's 10.
    const std::string six = Repeated("洁", 6);
    auto* dialog = new TDataComboDlg(form.get());
    dialog->SetName("cboDialog");
    dialog->SetVisible(false);
    auto* list = new TDataComboBox(form.get());
    list->SetName("cboList");
    list->SetVisible(false);
    list->SetStyle(csDropDownList);
    list->Items()->SetText("lemon\n" + six);
    for (TWinControl* editor :
         {static_cast<TWinControl*>(dialog), static_cast<TWinControl*>(list)}) {
        SCOPED_TRACE(editor->Name());
        items->ControlType()->Clear();
        items->ControlType()->Add("NAME;CustomEdit;" + editor->Name());
        items->First();
        grid->SetSelectedField(Field("NAME"));
        // Clicking the current cell shows the editor over it.
        ClickCell(grid->Col(), grid->Row());
        ASSERT_EQ(grid->ShownCellControl(), editor);
        // The record is put in edit before the text is set by code; the list picks its
        // six-character item and the dialog is given it directly.
        items->Edit();
        if (editor == list)
            list->UserSelect(1);
        else
            dialog->SetText(six);
        const std::size_t shown = driver.Dialogs().size();
        driver.AnswerDialog(mrOk);
        // Leaving the editor writes the text, so the refusal dialog, answered by the queued OK,
        // shows here.
        Application->PressKey(VK_RETURN);
        ASSERT_EQ(driver.Dialogs().size(), shown + 1);
        const std::string message = driver.Dialogs().back().Text;
        EXPECT_EQ(message.find("\"品名\" holds at most 10 bytes, the text entered has 12"), 0u)
            << message;
        EXPECT_EQ(grid->ShownCellControl(), editor);
        EXPECT_EQ(form->ActiveControl(), editor);
        EXPECT_EQ(editor->Text(), six);
        EXPECT_EQ(Field("NAME")->AsString(), "kiwi") << "nothing cut to fit was written";
        // Escape hides the editor, and Cancel drops the record's edit, so the next editor starts
        // from "kiwi" again.
        Application->PressKey(VK_ESCAPE);
        EXPECT_EQ(grid->ShownCellControl(), nullptr);
        items->Cancel();
        EXPECT_EQ(Field("NAME")->AsString(), "kiwi");
    }
}

} // namespace
