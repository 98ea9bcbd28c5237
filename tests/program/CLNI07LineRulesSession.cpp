// The user-defined fields of an inspection's lines that the site computes by its rules ("Z01D"):
// those that follow a header field are computed again for every line once the header is posted
// (after a question), those that follow a line field at once, and a new line takes them all.
// Beside them the default texts of the header's combo boxes, the lines' date editors and the
// question before a document without lines is saved. On a fresh demo site of each engine, the
// screen hosted as the work center runs it.
#include "InspectionLinesSession.h"

#include "program/InspectionScreenStart.h"

#include "controls/FDBGrid.h"
#include "platform/controls/Keys.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "program/CLNI07CD.h"
#include "program/CLNI07CF.h"
#include "screens/DoubleCF.h"

#include <string>
#include <vector>

namespace {

/// A text field of 255 bytes of code page 936 holds 127 Chinese characters and a letter; the
/// header's remark (TA014) too. The rule on it adds "号" (two bytes).
const std::string RemarkFits = Repeated("洁", 126) + "A";    // + "号": 255 bytes
const std::string RemarkTooLong = Repeated("洁", 127) + "A"; // + "号": 257 bytes

/// The lines' rules: UDF04 and UDF05 follow header fields, UDF06 and UDF51 a line field
/// (UDF51, a number, cannot take the cleanroom's name), UDF07 follows nothing.
void InsertLineRules(TSqlConnection& db) {
    db.Execute("INSERT INTO ADMTK (TK001, TK002, TK003) VALUES ('G1', 'g', 'Y')");
    const char* roomName = "SELECT ME002 FROM GMPME WHERE ME001 = :1";
    struct TRule {
        const char* Target;
        const char* Related;
        const char* Formula;
    } rules[] = {
        {"UDF04", "GMPTA.TA014", "SELECT CAST(:1 AS VARCHAR(255)) || '号'"},
        {"UDF05", "GMPTA.TA004", roomName},
        {"UDF06", "GMPTZ.UDF03", roomName},
        {"UDF51", "GMPTZ.UDF03", roomName},
        {"UDF07", "", "SELECT COUNT(*) FROM GMPME"},
    };
    int order = 0;
    for (const TRule& rule : rules) {
        ++order;
        db.Execute("INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, "
                   "TL013) VALUES ('G1', ?, 'CLNI07', 'Z01D', ?, 'Y', ?, ?, ?)",
                   {Format("%.4d", order), rule.Target, order, rule.Related, rule.Formula});
    }
}

/// The layout: the lines shown with their computed columns and a date column (UDF08); the
/// header's user-defined combo boxes UDF02 and UDF03 with default texts (the setting's name in
/// any letter case), UDF02's at the field's limit.
std::string RulesLayout() {
    std::string fields;
    for (const char* name : {"UDF03", "UDF04", "UDF05", "UDF06", "UDF07", "UDF08", "UDF51"})
        fields += std::string("<Field ID=\"") + name + "\"><Visible>True</Visible>" +
                  (std::string(name) == "UDF03" ? "<DataSource>Custom</DataSource>" : "") +
                  "</Field>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<MT_User CompanyID=\"DEMO\" ProgID=\"CLNI07\"><Components>"
           "<Component ID=\"pgBody\"><DCVisible>True</DCVisible><Enabled>True</Enabled>"
           "</Component>"
           "<Component ID=\"cboUDF02\"><DEFAULTTEXT>" +
           Repeated("洁", 127) +
           "A</DEFAULTTEXT></Component>"
           "<Component ID=\"cboUDF03\"><defaultText>东墙</defaultText>"
           "</Component></Components><gdBody1>" +
           fields + "</gdBody1></MT_User>";
}

class InspectionLineRules : public TInspectionLinesSession {
protected:
    /// A fresh site with the rules and the layout (for the first screen of a test); the screen
    /// of QC01 shown in the start mode.
    /// Line field UDF08 is a date column, as a program makes one: the module's date mask and
    /// date handlers.
    TfrmCLNI07& Shown(int startMode = 0) {
        if (screens.empty()) {
            StartOnFreshSite();
            TSqlConnection& db = Site().Connection();
            InsertLineRules(db);
            db.Execute("INSERT INTO USRFMT (UF001, UF002, UF003) VALUES ('DEMO', 'CLNI07', ?)",
                       {RulesLayout()});
        }
        screens.push_back(StartInspectionScreen(Site().DBName(), "QC01"));
        TfrmCLNI07& screen = *screens.back();
        screen.StartMode = static_cast<std::uint8_t>(startMode);
        TdmCLNI07* module = screen.Module();
        TField* date = LineField(screen, "UDF08");
        date->SetEditMask(module->DateFieldEditMask());
        date->OnGetText = [module](TField* field, std::string& text, bool display) {
            module->DateFieldGetText(field, text, display);
        };
        date->OnSetText = [module](TField* field, const std::string& text) {
            module->DateFieldSetText(field, text);
        };
        date->OnValidate = [module](TField* field) { module->DateFieldValidate(field); };
        screen.Show();
        return screen;
    }

    std::string Where() const {
        return " WHERE TZ001 = '" + key[0] + "' AND TZ002 = '" + key[1] + "' AND TZ003 = '" +
               key[2] + "'";
    }
    /// The stored values of a line column, line by line.
    std::vector<std::string> StoredColumn(const std::string& column) {
        std::vector<std::string> values;
        for (const TSqlRow& row :
             Site()
                 .Connection()
                 .Query("SELECT " + column + " FROM GMPTZ" + Where() + " ORDER BY TZ004")
                 .Rows)
            values.push_back(VarToStr(row[0]));
        return values;
    }
    /// The values of a line column on the screen, line by line.
    static std::vector<std::string> ShownColumn(TfrmCLNI07& screen, const std::string& column) {
        std::vector<std::string> values;
        TClientDataSet* lines = Lines(screen);
        TBookmark mark = lines->GetBookmark();
        for (lines->First(); !lines->Eof(); lines->Next())
            values.push_back(LineField(screen, column)->AsString());
        lines->GotoBookmark(mark);
        lines->FreeBookmark(mark);
        return values;
    }
};

TEST_P(InspectionLineRules, AChangedHeaderFieldAsksAndOKComputesEveryLineItFollows) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    const int lines = Lines(screen)->RecordCount();
    const std::vector<std::string> roomNames = StoredColumn("UDF05");
    const std::vector<std::string> counts = StoredColumn("UDF07");

    // The remark changes: the lines wait for the header to be posted.
    HeadField(screen, "TA014")->SetText(RemarkFits);
    EXPECT_TRUE(screen.BodyUDFPending);
    EXPECT_EQ(screen.BodyUDFPendingNames, "UDF04");
    HeadField(screen, "TA014")->SetText("二号房");
    EXPECT_EQ(screen.BodyUDFPendingNames, "UDF04") << "each rule's field once";
    HeadField(screen, "TA014")->SetText(RemarkFits);
    EXPECT_TRUE(DialogTexts().empty()) << "nothing asked before the header is posted";

    driver.AnswerDialog(mrOk);
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_TRUE(Said(0, "单头资料已更改，是否重新计算单身的自定义栏位"));
    // Every line took the 255 bytes whole; only the pending rule ran.
    const std::string expected = RemarkFits + "号";
    ASSERT_EQ(CodePageByteLength(expected, 936), 255u);
    EXPECT_EQ(StoredColumn("UDF04"), std::vector<std::string>(lines, expected));
    EXPECT_EQ(StoredColumn("UDF05"), roomNames);
    EXPECT_EQ(StoredColumn("UDF07"), counts);
    EXPECT_FALSE(screen.BodyUDFPending);
    EXPECT_EQ(screen.BodyUDFPendingNames, "");

    // Nothing pending after the post: a later save asks nothing.
    ASSERT_TRUE(screen.EditRecord());
    HeadField(screen, "TA032")->SetText("复检");
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineRules, EnteringTheLineGridPostsTheHeaderAndAsksThen) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    TClientDataSet* lines = Lines(screen);
    const int count = lines->RecordCount();
    lines->Last();
    HeadField(screen, "TA014")->SetText("一号房");
    driver.AnswerDialog(mrOk);
    screen.FocusControl(screen.gdBody1);
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_TRUE(Said(0, "单头资料已更改"));
    EXPECT_EQ(ShownColumn(screen, "UDF04"), std::vector<std::string>(count, "一号房号"));
    EXPECT_EQ(screen.Header()->State(), dsEdit) << "the document is still being changed";
    EXPECT_EQ(lines->RecNo(), count) << "the line the grid stood on";
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(StoredColumn("UDF04"), std::vector<std::string>(count, "一号房号"));

    // A document without lines gets its first line when the grid is entered.
    ASSERT_TRUE(screen.EditRecord());
    while (!lines->IsEmpty())
        lines->Delete();
    screen.SetActiveControl(nullptr);
    screen.FocusControl(screen.gdBody1);
    EXPECT_EQ(lines->State(), dsInsert);
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineRules, EnteringTheLinesOfANewDocumentWithoutItsTypeNamesTheFieldAndStays) {
    TfrmCLNI07& screen = Shown();
    ASSERT_TRUE(screen.AddRecord(true));
    TClientDataSet* lines = Lines(screen);
    driver.AnswerDialog(mrOk);
    try {
        screen.FocusControl(screen.gdBody1);
    } catch (const EAbort&) {
        // The header's check refused the post after saying why; the focus went to its field.
    }
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_TRUE(Said(0, "不可空白"));
    EXPECT_EQ(screen.Header()->State(), dsInsert) << "the new document is kept";
    EXPECT_TRUE(lines->IsEmpty()) << "no line before the header is complete";
    EXPECT_NE(screen.ActiveControl(), screen.gdBody1);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineRules, CancelOnTheQuestionLeavesTheLinesAndStillSaves) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    const std::vector<std::string> before = StoredColumn("UDF04");
    HeadField(screen, "TA014")->SetText("一号房");
    driver.AnswerDialog(mrCancel);
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_TRUE(Said(0, "单头资料已更改"));
    EXPECT_EQ(StoredColumn("UDF04"), before);
    EXPECT_EQ(Text("SELECT TA014 FROM GMPTA WHERE TA001 = '" + key[0] + "' AND TA002 = '" + key[1] +
                   "' AND TA027 = '" + key[2] + "'"),
              "一号房")
        << "the header's change is saved";
    EXPECT_FALSE(screen.BodyUDFPending);
    EXPECT_EQ(screen.BodyUDFPendingNames, "");
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineRules, AValueTooLongForTheLineFieldIsRefusedWithItsReasonNotCut) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    const std::vector<std::string> before = StoredColumn("UDF04");
    HeadField(screen, "TA014")->SetText(RemarkTooLong);
    driver.AnswerDialog(mrOk).AnswerDialog(mrOk);
    ASSERT_TRUE(screen.SaveRecord());
    // One message for the pass, however many lines: the field, its size, the reason.
    EXPECT_EQ(DialogTexts().size(), 2u);
    EXPECT_TRUE(Said(0, "单头资料已更改"));
    EXPECT_TRUE(Said(1, "自定义栏位(自定义项4)最多容纳255个字节，所选的值太长，没有写入：" +
                            RemarkTooLong + "号"));
    EXPECT_EQ(StoredColumn("UDF04"), before) << "nothing cut to fit was saved";
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineRules, CancellingTheEditForgetsTheHeaderChangeTheLinesWereToFollow) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    HeadField(screen, "TA014")->SetText("一号房");
    ASSERT_TRUE(screen.BodyUDFPending);
    ASSERT_TRUE(screen.CancelRecord(false));
    EXPECT_FALSE(screen.BodyUDFPending);
    ASSERT_TRUE(screen.EditRecord());
    HeadField(screen, "TA032")->SetText("复检");
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_TRUE(DialogTexts().empty()) << "no question for a change that was cancelled";
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineRules, ALineFieldsChangeComputesTheRulesFollowingItAtOnce) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    TClientDataSet* lines = Lines(screen);
    const std::string room = Text("SELECT ME001 FROM GMPME ORDER BY ME001");
    const std::string name = Text("SELECT ME002 FROM GMPME WHERE ME001 = '" + room + "'");
    ASSERT_FALSE(name.empty());
    lines->First();
    const std::vector<std::string> before = ShownColumn(screen, "UDF06");

    // UDF06 takes the room's name before the line is posted; UDF51, a number, cannot: one
    // message for the pass, the number kept.
    const std::string number = LineField(screen, "UDF51")->AsString();
    lines->Edit();
    driver.AnswerDialog(mrOk);
    LineField(screen, "UDF03")->SetText(room);
    EXPECT_EQ(lines->State(), dsEdit);
    EXPECT_EQ(LineField(screen, "UDF06")->AsString(), name);
    EXPECT_EQ(LineField(screen, "UDF51")->AsString(), number);
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_TRUE(Said(0, "自定义栏位(尘粒数(>=0.5um))赋值错误"));
    EXPECT_FALSE(screen.BodyUDFPending) << "a line field is no header change";

    std::vector<std::string> expected = before;
    expected[0] = name;
    EXPECT_EQ(ShownColumn(screen, "UDF06"), expected) << "the other lines are left";
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(StoredColumn("UDF06"), expected);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineRules, ANewLineTakesEveryRuleOfTheLines) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    TClientDataSet* lines = Lines(screen);
    const std::string room = HeadField(screen, "TA004")->AsString();
    HeadField(screen, "TA014")->SetText(RemarkFits);
    lines->Append();
    ASSERT_EQ(lines->State(), dsInsert);
    // All rules, whatever they follow, from the values the document holds now.
    EXPECT_EQ(LineField(screen, "UDF07")->AsString(), Text("SELECT COUNT(*) FROM GMPME"));
    EXPECT_EQ(LineField(screen, "UDF05")->AsString(),
              Text("SELECT ME002 FROM GMPME WHERE ME001 = '" + room + "'"));
    EXPECT_EQ(LineField(screen, "UDF04")->AsString(), RemarkFits + "号");
    EXPECT_EQ(LineField(screen, "UDF06")->AsString(), "") << "its line field is still empty";
    EXPECT_TRUE(DialogTexts().empty());
    lines->Cancel();

    // A value too long for a new line's field is refused with the reason.
    HeadField(screen, "TA014")->SetText(RemarkTooLong);
    driver.AnswerDialog(mrOk);
    lines->Append();
    EXPECT_EQ(LineField(screen, "UDF04")->AsString(), "");
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_TRUE(Said(0, "自定义栏位(自定义项4)最多容纳255个字节"));
    lines->Cancel();
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineRules, ANewHeaderTakesTheLayoutsComboDefaults) {
    TfrmCLNI07& screen = Shown();
    ASSERT_TRUE(screen.AddRecord(true));
    const std::string longest = Repeated("洁", 127) + "A";
    EXPECT_EQ(HeadField(screen, "UDF02")->AsString(), longest) << "255 bytes, whole";
    EXPECT_EQ(HeadField(screen, "UDF03")->AsString(), "东墙");
    ASSERT_TRUE(screen.CancelRecord(false));

    // Start mode 10 reads no layout document.
    TfrmCLNI07& plain = Shown(10);
    ASSERT_TRUE(plain.AddRecord(true));
    EXPECT_EQ(HeadField(plain, "UDF02")->AsString(), "");
    EXPECT_EQ(HeadField(plain, "UDF03")->AsString(), "");
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionLineRules, ALinesDateEditorChecksItsDateOnExitAndClearsAnEmptiedOne) {
    TfrmCLNI07& screen = Shown();
    TdmCLNI07* module = screen.Module();
    auto* date = dynamic_cast<TDataComboDlg*>(screen.FindComponent("cboUDF08G_UDF"));
    auto* phrase = dynamic_cast<TDataComboDlg*>(screen.FindComponent("cboUDF03G_UDF"));
    ASSERT_NE(date, nullptr);
    ASSERT_NE(phrase, nullptr);
    EXPECT_TRUE(static_cast<bool>(date->OnExit)) << "a date column's editor is hooked";
    EXPECT_FALSE(static_cast<bool>(phrase->OnExit)) << "other columns' editors are not";

    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    TClientDataSet* lines = Lines(screen);
    TFDBGrid* grid = screen.gdBody1;
    lines->First();
    const std::string line = LineField(screen, "TZ004")->AsString();
    // Opens the cell's editor, types the text (none: types nothing) and leaves with Enter.
    auto typeDate = [&](const char* text) {
        screen.FocusControl(grid);
        grid->SetSelectedField(LineField(screen, "UDF08"));
        const TRect cell = grid->CellRect(grid->Col(), grid->Row());
        grid->MouseDown(mbLeft, {}, cell.Left + 2, cell.Top + 2);
        grid->MouseUp(mbLeft, {}, cell.Left + 2, cell.Top + 2);
        ASSERT_EQ(grid->ShownCellControl(), date);
        if (text) {
            if (lines->State() == dsBrowse)
                lines->Edit();
            date->SetText(text);
        }
        Application->PressKey(VK_RETURN);
    };
    const std::string s = module->DateSeparator;
    auto shown = [&s](const char* y, const char* m, const char* d) {
        return std::string(y) + s + m + s + d;
    };

    // A date that does not exist is refused as the header's dates are; the editor stays.
    driver.AnswerDialog(mrOk);
    ASSERT_NO_FATAL_FAILURE(typeDate(shown("2024", "02", "30").c_str()));
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_TRUE(Said(0, "日期格式错误"));
    EXPECT_EQ(grid->ShownCellControl(), date);
    EXPECT_EQ(LineField(screen, "UDF08")->AsString(), "");
    // Corrected in the editor, the last day a date may have goes in.
    date->SetText(shown("9999", "12", "31"));
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(LineField(screen, "UDF08")->AsString(), "99991231");
    ASSERT_TRUE(screen.SaveRecord());
    const std::string stored =
        "SELECT COALESCE(UDF08, '') FROM GMPTZ" + Where() + " AND TZ004 = '" + line + "'";
    EXPECT_EQ(Text(stored), "99991231");

    // A stored text that is no date shows empty; leaving its editor clears it rather than
    // saving the text unseen.
    Site().Connection().Execute("UPDATE GMPTZ SET UDF08 = '2024'" + Where() + " AND TZ004 = '" +
                                line + "'");
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    lines->First();
    ASSERT_EQ(LineField(screen, "UDF08")->AsString(), "2024");
    ASSERT_NO_FATAL_FAILURE(typeDate(nullptr));
    EXPECT_EQ(LineField(screen, "UDF08")->AsString(), "");
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Text(stored), "");
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_EQ(driver.Problems(), "");
}

// Not a rule, but the same screen: a program that asks before saving a document without lines
// saves it on OK and keeps it in edit on Cancel.
TEST_P(InspectionLineRules, ADocumentWithoutLinesIsSavedOnOKWhenTheProgramAsks) {
    TfrmCLNI07& screen = Shown();
    screen.BodyRequiredMode = BodyRequiredAsk;
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    TClientDataSet* lines = Lines(screen);
    const std::string count = "SELECT COUNT(*) FROM GMPTZ" + Where();
    const std::string before = Text(count);
    while (!lines->IsEmpty())
        lines->Delete();

    driver.AnswerDialog(mrCancel);
    EXPECT_FALSE(screen.SaveRecord());
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_TRUE(Said(0, "单身没有资料"));
    EXPECT_EQ(screen.Header()->State(), dsEdit) << "the document stays in edit";
    EXPECT_EQ(Text(count), before);

    driver.AnswerDialog(mrOk);
    EXPECT_TRUE(screen.SaveRecord());
    EXPECT_EQ(DialogTexts().size(), 2u);
    EXPECT_EQ(Text(count), "0");
    EXPECT_EQ(driver.Problems(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, InspectionLineRules, testing::ValuesIn(HostEngines),
                         HostEngineName);

} // namespace
