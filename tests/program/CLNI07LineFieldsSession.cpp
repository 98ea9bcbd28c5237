// The user-defined fields of an inspection's sampling points (its lines) in the line grid of
// the inspection screen: the in-cell editor each column gets from the company's layout
// document, on a fresh demo site of each engine, the screen hosted as the work center runs it.
#include "InspectionLinesSession.h"

#include "data/ClientCodePage.h"

#include "program/InspectionScreenStart.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "outside/host/PhraseForm.h"
#include "outside/host/PickListForm.h"
#include "platform/controls/Keys.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/datasets/DBClient.h"
#include "platform/widgets/ComCtrls.h"
#include "program/CLNI07CD.h"
#include "program/CLNI07CF.h"

#include <string>
#include <vector>

namespace {

/// A line's text fields hold 255 bytes of code page 936: 127 Chinese characters and a letter
/// fill one exactly, 128 Chinese characters are a byte too many.
const std::string Longest = Repeated("洁", 127) + "A";
const std::string TooLong = Repeated("洁", 128);

/// The layout document: the lines, which the inspection screen hides, are shown; UDF01 looks up the
/// inspection cycles, UDF02 is a drop-down list (one item maps its text to a code), UDF03 offers
/// the common phrases, UDF51 names nothing; the other user-defined line fields stay hidden.
std::string LineFieldsLayout(bool udf02Required) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<MT_User CompanyID=\"DEMO\" ProgID=\"CLNI07\"><Components><Component ID=\"pgBody\">"
           "<DCVisible>True</DCVisible><Enabled>True</Enabled></Component></Components><gdBody1>"
           "<Field ID=\"UDF01\"><Visible>True</Visible><DataSource>GMPMB</DataSource>"
           "<RefFileID>CLN-CYCLE</RefFileID></Field>"
           "<Field ID=\"UDF02\"><Visible>True</Visible><ControlType>Combo</ControlType>"
           "<DefaultText> 中央 </DefaultText>"
           "<Items>东墙\n西墙\n中央&#13;&#10;C\n" +
           Longest + "\n" + TooLong + "</Items>" +
           (udf02Required ? "<Required>-1</Required>" : "") +
           "</Field>"
           "<Field ID=\"UDF03\"><Visible>True</Visible><DataSource>Custom</DataSource></Field>"
           "<Field ID=\"UDF51\"><Visible>True</Visible></Field>"
           "</gdBody1></MT_User>";
}

class InspectionLineFields : public TInspectionLinesSession {
protected:
    /// A fresh site with the layout and the look-up of the cycles; the screen of QC01 shown
    /// in the start mode.
    TfrmCLNI07& Shown(int startMode = 0, bool udf02Required = false,
                      const std::vector<std::string>& visibleBeforeShow = {},
                      const std::string& uiCodePage = "936") {
        StartOnFreshSite();
        if (uiCodePage != "936")
            UseClientSettings(ClientCodePage(folder, uiCodePage));
        TSqlConnection& db = Site().Connection();
        db.Execute("INSERT INTO USRFMT (UF001, UF002, UF003) VALUES ('DEMO', 'CLNI07', ?)",
                   {LineFieldsLayout(udf02Required)});
        db.Execute("INSERT INTO F2LINK (LK001, LK002, LK003, LK004, LK005) "
                   "VALUES ('1', 'CLN', 'CYCLE', 'GMPMB', '01')");
        THostServices services;
        services.UICodePage = uiCodePage;
        screens.push_back(StartInspectionScreen(Site().DBName(), "QC01", services));
        TfrmCLNI07& screen = *screens.back();
        screen.StartMode = static_cast<std::uint8_t>(startMode);
        for (const std::string& name : visibleBeforeShow)
            Lines(screen)->FieldByName(name)->SetVisible(true);
        screen.Show();
        return screen;
    }

    template <class T> static T* Editor(TfrmCLNI07& screen, const std::string& field) {
        return dynamic_cast<T*>(screen.FindComponent("cbo" + field + "G_UDF"));
    }

    /// The demo inspection changed, on its first line with the line grid focused.
    void ChangeInspectionWithLines(TfrmCLNI07& screen) {
        TInspectionLinesSession::ChangeInspectionWithLines(screen);
        if (HasFatalFailure())
            return;
        Lines(screen)->First();
        screen.FocusControl(screen.gdBody1);
    }

    /// The stored value of a line field, by the line's number.
    std::string Stored(const std::string& column, const std::string& line) {
        return Text("SELECT " + column + " FROM GMPTZ WHERE TZ001 = '" + key[0] +
                    "' AND TZ002 = '" + key[1] + "' AND TZ003 = '" + key[2] + "' AND TZ004 = '" +
                    line + "'");
    }

    static std::string LineNumber(TfrmCLNI07& screen) {
        return LineField(screen, "TZ004")->AsString();
    }

    /// Shows the column's editor over the current cell, as a click on the current cell does.
    static void ClickCurrentCell(TfrmCLNI07& screen, const std::string& field) {
        TFDBGrid* grid = screen.gdBody1;
        grid->SetSelectedField(LineField(screen, field));
        const TRect cell = grid->CellRect(grid->Col(), grid->Row());
        grid->MouseDown(mbLeft, {}, cell.Left + 2, cell.Top + 2);
        grid->MouseUp(mbLeft, {}, cell.Left + 2, cell.Top + 2);
    }
};

TEST_P(InspectionLineFields, EachShownLineFieldGetsTheEditorItsLayoutColumnNames) {
    TfrmCLNI07& screen = Shown();
    auto* wall = Editor<TDataComboBox>(screen, "UDF02");
    ASSERT_NE(wall, nullptr) << "ControlType Combo: a combo box";
    EXPECT_EQ(wall->Style(), csDropDownList);
    ASSERT_EQ(wall->Items()->Count(), 5);
    EXPECT_EQ(wall->ItemDisplayText(2), "中央");
    EXPECT_EQ(wall->ItemValue(2), "C");
    EXPECT_EQ(wall->ItemValue(3), Longest) << "an item at the field's limit is listed whole";
    EXPECT_EQ(screen.gdBody1->CellControl(LineField(screen, "UDF02")), wall);

    // Dialog combos: with a look-up named, its hint names the field's label from the
    // server; with "Custom" or nothing, the common phrases.
    struct Case {
        const char* Field;
        const char* Hint;
    };
    const Case cases[] = {
        {"UDF01", "[F2]采样点查询"}, {"UDF03", "[F2]常用语查询"}, {"UDF51", "[F2]常用语查询"}};
    for (const Case& c : cases) {
        auto* editor = Editor<TDataComboDlg>(screen, c.Field);
        ASSERT_NE(editor, nullptr) << c.Field;
        EXPECT_EQ(editor->Hint(), c.Hint) << c.Field;
        EXPECT_FALSE(editor->Visible()) << c.Field;
        EXPECT_EQ(screen.gdBody1->CellControl(LineField(screen, c.Field)), editor) << c.Field;
    }
    // The fields the layout does not show are hidden, labelled, and get no editor.
    for (const char* hidden : {"UDF04", "UDF52", "UDF62"}) {
        EXPECT_FALSE(LineField(screen, hidden)->Visible()) << hidden;
        EXPECT_EQ(screen.FindComponent(std::string("cbo") + hidden + "G_UDF"), nullptr) << hidden;
    }
    EXPECT_EQ(LineField(screen, "UDF02")->DisplayLabel(), "自定义项2");
    EXPECT_EQ(LineField(screen, "UDF52")->DisplayLabel(), "尘粒数(>=5um)");
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineFields, UnderCodePage950TheHintsAreTraditional) {
    TfrmCLNI07& screen = Shown(0, false, {}, "950");
    auto* point = Editor<TDataComboDlg>(screen, "UDF01");
    auto* note = Editor<TDataComboDlg>(screen, "UDF03");
    ASSERT_NE(point, nullptr);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(point->Hint(), "[F2]採樣點查詢");
    EXPECT_EQ(note->Hint(), "[F2]常用語查詢");
}

TEST_P(InspectionLineFields, InStartMode10NoEditorIsMade) {
    TfrmCLNI07& screen = Shown(10, false, {"UDF02", "UDF03"});
    for (const char* name : {"UDF02", "UDF03"}) {
        EXPECT_EQ(screen.FindComponent(std::string("cbo") + name + "G_UDF"), nullptr) << name;
        EXPECT_EQ(screen.gdBody1->ControlTypeOf(name), "") << name;
    }
}

TEST_P(InspectionLineFields, AnItemPickedInALineCellIsWrittenThereAndSaved) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    auto* wall = Editor<TDataComboBox>(screen, "UDF02");
    ASSERT_NE(wall, nullptr);
    TFDBGrid* grid = screen.gdBody1;

    // A typed character shows the list over the cell and picks the item starting with it.
    const std::string first = LineNumber(screen);
    grid->SetSelectedField(LineField(screen, "UDF02"));
    Application->TypeText("西");
    ASSERT_EQ(grid->ShownCellControl(), wall);
    EXPECT_EQ(wall->Parent(), grid);
    EXPECT_EQ(wall->Text(), "西墙");
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(LineField(screen, "UDF02")->AsString(), "西墙");
    EXPECT_EQ(grid->ShownCellControl(), nullptr);

    // The item at the field's limit goes in whole, over the value before.
    ClickCurrentCell(screen, "UDF02");
    ASSERT_EQ(grid->ShownCellControl(), wall);
    wall->UserSelect(3);
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(LineField(screen, "UDF02")->AsString(), Longest);

    // A mapped item stores its code; the cell shows its text.
    Lines(screen)->Next();
    const std::string second = LineNumber(screen);
    ASSERT_NE(second, first);
    ClickCurrentCell(screen, "UDF02");
    ASSERT_EQ(grid->ShownCellControl(), wall);
    wall->UserSelect(2);
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(LineField(screen, "UDF02")->AsString(), "C");
    EXPECT_EQ(grid->CellText(LineField(screen, "UDF02")), "中央");

    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Stored("UDF02", first), Longest);
    EXPECT_EQ(Stored("UDF02", second), "C");
    EXPECT_TRUE(DialogTexts().empty());
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineFields, ANewLineTakesTheListsDefaultText) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    TClientDataSet* lines = Lines(screen);
    const int before = lines->RecordCount();
    lines->Append();
    ASSERT_EQ(lines->State(), dsInsert);
    EXPECT_EQ(LineField(screen, "UDF02")->AsString(), "中央");
    EXPECT_EQ(screen.gdBody1->CellText(LineField(screen, "UDF02")), "中央");
    EXPECT_EQ(LineField(screen, "UDF03")->AsString(), "") << "no default, nothing";
    lines->Cancel();
    EXPECT_EQ(lines->RecordCount(), before);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineFields,
       AnItemLongerThanTheFieldIsRefusedWithItsReasonAndTheCellKeepsItsValue) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    auto* wall = Editor<TDataComboBox>(screen, "UDF02");
    ASSERT_NE(wall, nullptr);
    const std::string line = LineNumber(screen);
    ClickCurrentCell(screen, "UDF02");
    wall->UserSelect(0);
    Application->PressKey(VK_RETURN);
    ASSERT_EQ(LineField(screen, "UDF02")->AsString(), "东墙");

    ClickCurrentCell(screen, "UDF02");
    ASSERT_EQ(screen.gdBody1->ShownCellControl(), wall);
    driver.AnswerDialog(mrOk);
    wall->UserSelect(4);
    ASSERT_EQ(DialogTexts().size(), 1u);
    EXPECT_EQ(DialogTexts()[0].find("自定义栏位(自定义项2)最多容纳255个字节，所选的值太长"), 0u)
        << DialogTexts()[0];
    EXPECT_EQ(wall->Text(), "东墙") << "the list shows the cell's value again";
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(LineField(screen, "UDF02")->AsString(), "东墙");
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Stored("UDF02", line), "东墙") << "nothing cut to fit was saved";
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineFields, TheDialogCombosButtonOpensTheColumnsLookUpAndWritesTheChosenRow) {
    TfrmCLNI07& screen = Shown();
    auto* point = Editor<TDataComboDlg>(screen, "UDF01");
    ASSERT_NE(point, nullptr);
    // Not while browsing: the button asks nothing.
    point->ButtonClick();
    EXPECT_TRUE(driver.ModalForms().empty());

    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    const std::string line = LineNumber(screen);
    ClickCurrentCell(screen, "UDF01");
    ASSERT_EQ(screen.gdBody1->ShownCellControl(), point);
    const std::string cycle = Text("SELECT MAX(MB001) FROM GMPMB");
    std::string chosen;
    driver.OnForm<TfrmPickList>([&](TfrmPickList& form) {
        form.SetFilter(cycle);
        ASSERT_GE(form.VisibleCount(), 1);
        Variant rows = form.ChosenRows();
        const Variant& row = rows[VarArrayLowBound(rows, 1)];
        for (int c = VarArrayLowBound(row, 1); c <= VarArrayHighBound(row, 1); ++c)
            chosen +=
                (chosen.empty() && c == VarArrayLowBound(row, 1) ? "" : ",") + VarToStr(row[c]);
        form.btnOK->Click();
    });
    const TRect button = point->ButtonRect();
    point->MouseDown(mbLeft, {}, button.Left + 2, button.Top + 2);
    ASSERT_EQ(chosen.find(cycle), 0u) << chosen;
    EXPECT_EQ(LineField(screen, "UDF01")->AsString(), chosen);
    EXPECT_EQ(point->Text(), chosen);
    Application->PressKey(VK_RETURN);
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Stored("UDF01", line), chosen);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineFields, F2InALineColumnOpensItsLookUpAndRefusesAnAnswerTooLong) {
    TfrmCLNI07& screen = Shown();
    // Browsing, the grid is read-only: F2 opens nothing.
    screen.FocusControl(screen.gdBody1);
    screen.gdBody1->SetSelectedField(LineField(screen, "UDF03"));
    Application->PressKey(VK_F2);
    EXPECT_TRUE(driver.ModalForms().empty());

    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    const std::string line = LineNumber(screen);
    screen.gdBody1->SetSelectedField(LineField(screen, "UDF03"));
    const std::string before = LineField(screen, "UDF03")->AsString();
    driver
        .OnForm<TfrmPhrases>([&](TfrmPhrases& form) {
            EXPECT_EQ(form.edText->Text(), before);
            form.edText->SetText("近门处");
            form.btnOK->Click();
        })
        .OnForm<TfrmPhrases>([](TfrmPhrases& form) {
            form.edText->SetText(TooLong);
            form.btnOK->Click();
        })
        .AnswerDialog(mrOk);
    Application->PressKey(VK_F2);
    EXPECT_EQ(LineField(screen, "UDF03")->AsString(), "近门处");
    Application->PressKey(VK_F2);
    ASSERT_EQ(DialogTexts().size(), 1u);
    EXPECT_EQ(DialogTexts()[0].find("自定义栏位(自定义项3)最多容纳255个字节"), 0u)
        << DialogTexts()[0];
    EXPECT_EQ(LineField(screen, "UDF03")->AsString(), "近门处") << "kept, not cut";

    // F2 on a column that is no user-defined field opens nothing but puts the line in edit.
    screen.gdBody1->SetSelectedField(LineField(screen, "TZ005"));
    Application->PressKey(VK_F2);
    EXPECT_EQ(Lines(screen)->State(), dsEdit);
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Stored("UDF03", line), "近门处");
    EXPECT_EQ(driver.Problems(), "");
}

// Typed into a line's dialog combo, the field's 255 bytes take 127 Chinese characters and a
// letter; what is typed past them is refused. A text that still comes too long (set by code,
// as a paste does) is refused when the cell is left, naming the column; nothing is written.
TEST_P(InspectionLineFields, TypingIntoALineCellsDialogComboStopsAtTheFieldsSize) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    auto* note = Editor<TDataComboDlg>(screen, "UDF03");
    ASSERT_NE(note, nullptr);
    TFDBGrid* grid = screen.gdBody1;
    const std::string line = LineNumber(screen);
    grid->SetSelectedField(LineField(screen, "UDF03"));
    Application->TypeText(Longest + "洁B");
    ASSERT_EQ(grid->ShownCellControl(), note);
    EXPECT_EQ(note->Text(), Longest);
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(LineField(screen, "UDF03")->AsString(), Longest);

    ClickCurrentCell(screen, "UDF03");
    ASSERT_EQ(grid->ShownCellControl(), note);
    note->SetText(TooLong);
    driver.AnswerDialog(mrOk);
    Application->PressKey(VK_RETURN);
    ASSERT_EQ(DialogTexts().size(), 1u);
    // The refusal is told in the screen's language.
    EXPECT_EQ(
        DialogTexts()[0].find("“自定义项3”最多容纳255个字节，输入的文字有256个字节，没有写入"), 0u)
        << DialogTexts()[0];
    EXPECT_EQ(grid->ShownCellControl(), note) << "the cell keeps its editor and its text";
    EXPECT_EQ(note->Text(), TooLong);
    // The person shortens it; the cell takes it and the document saves it.
    note->SelectAll();
    Application->TypeText("近门处");
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(grid->ShownCellControl(), nullptr);
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Stored("UDF03", line), "近门处") << "nothing cut to fit was saved";
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineFields, RequiredLineColumnsAndTheLineCountStillHold) {
    TfrmCLNI07& screen = Shown(0, true);
    EXPECT_NE(screen.RequiredFields.find("cdsBody1:UDF02"), std::string::npos)
        << screen.RequiredFields;
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    TClientDataSet* lines = Lines(screen);
    const int count = lines->RecordCount();
    EXPECT_EQ(screen.Status->Panels()->Items(2)->Text(), "单身笔数");
    EXPECT_EQ(screen.Status->Panels()->Items(3)->Text(), "1/" + std::to_string(count));

    // A line without the required column is not posted; picked from the list it is.
    lines->Edit();
    LineField(screen, "UDF02")->Clear();
    driver.AnswerDialog(mrOk);
    EXPECT_FALSE(screen.CheckRequired(lines));
    ASSERT_EQ(DialogTexts().size(), 1u);
    EXPECT_NE(DialogTexts()[0].find("自定义项2"), std::string::npos) << DialogTexts()[0];
    ClickCurrentCell(screen, "UDF02");
    Editor<TDataComboBox>(screen, "UDF02")->UserSelect(1);
    Application->PressKey(VK_RETURN);
    EXPECT_TRUE(screen.CheckRequired(lines));
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineFields, DownOnTheLastLineAppendsALineOnlyWhileTheDocumentIsChanged) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    TClientDataSet* lines = Lines(screen);
    const int count = lines->RecordCount();
    auto appends = [&screen] { return screen.gdBody1->KeyOptions().Contains(dgAllowInsert); };
    EXPECT_TRUE(appends());
    lines->Last();
    Application->PressKey(VK_DOWN);
    EXPECT_EQ(lines->State(), dsInsert) << "a new line after the last";

    // Cancelled: the grid no longer appends; changed again it does; saved, it no longer does.
    ASSERT_TRUE(screen.CancelRecord(false));
    EXPECT_FALSE(appends());
    EXPECT_EQ(lines->RecordCount(), count);
    ASSERT_TRUE(screen.EditRecord());
    EXPECT_TRUE(appends());
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_FALSE(appends());
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTZ WHERE TZ001 = '" + key[0] + "' AND TZ002 = '" +
                   key[1] + "' AND TZ003 = '" + key[2] + "'"),
              std::to_string(count));
    EXPECT_EQ(driver.Problems(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, InspectionLineFields, testing::ValuesIn(HostEngines),
                         HostEngineName);

} // namespace
