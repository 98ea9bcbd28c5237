// Values and lines the inspection screen refuses rather than cutting or losing: a header's
// user-defined value computed by the site's rules ("Z01") or a layout's default text longer than
// its field is not written, and the user is told once which field and why; a line being
// edited is posted when the focus leaves the line grid (not when it goes into one of the grid's
// cell editors), and a line its check refuses keeps its values and the focus. On a fresh demo
// site of each engine, the screen hosted as the work center runs it.
#include "InspectionLinesSession.h"

#include "program/InspectionScreenStart.h"

#include "controls/FDBGrid.h"
#include "controls/KtrEdit.h"
#include "platform/controls/Keys.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "program/CLNI07CD.h"
#include "program/CLNI07CF.h"
#include "screens/DoubleCF.h"

#include <functional>
#include <string>
#include <vector>

namespace {

/// The header's text fields hold 255 bytes of code page 936: 127 Chinese characters and a
/// letter, not 128 Chinese characters.
const std::string Longest = Repeated("洁", 127) + "A";
const std::string OneByteMore = Repeated("洁", 128);

/// Inserts the header rule (kind "Z01") that computes target from the related fields (none:
/// it follows nothing and a new header takes it).
void InsertHeaderRule(TSqlConnection& db, int order, const std::string& target,
                      const std::string& related, const std::string& formula) {
    if (order == 1)
        db.Execute("INSERT INTO ADMTK (TK001, TK002, TK003) VALUES ('G1', 'g', 'Y')");
    db.Execute("INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, "
               "TL013) VALUES ('G1', ?, 'CLNI07', 'Z01', ?, 'Y', ?, ?, ?)",
               {Format("%.4d", order), target, order, related, formula});
}

/// The layout: the lines shown with UDF03 (edited through a look-up editor in its cell) and
/// UDF09 (a combo column); extra defaults come from the test.
std::string Layout(const std::string& components, const std::string& lineFields) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<MT_User CompanyID=\"DEMO\" ProgID=\"CLNI07\"><Components>"
           "<Component ID=\"pgBody\"><DCVisible>True</DCVisible><Enabled>True</Enabled>"
           "</Component>" +
           components +
           "</Components><gdBody1>"
           "<Field ID=\"UDF03\"><Visible>True</Visible><DataSource>Custom</DataSource></Field>" +
           lineFields + "</gdBody1></MT_User>";
}

class InspectionRefusedValues : public TInspectionLinesSession {
protected:
    /// A fresh site prepared by `prepare` (for the first screen of a test) with the layout;
    /// the screen of QC01 shown.
    TfrmCLNI07& Shown(const std::function<void(TSqlConnection&)>& prepare = nullptr,
                      const std::string& layout = Layout("", "")) {
        if (screens.empty()) {
            StartOnFreshSite();
            TSqlConnection& db = Site().Connection();
            if (prepare)
                prepare(db);
            db.Execute("INSERT INTO USRFMT (UF001, UF002, UF003) VALUES ('DEMO', 'CLNI07', ?)",
                       {layout});
        }
        screens.push_back(StartInspectionScreen(Site().DBName(), "QC01"));
        TfrmCLNI07& screen = *screens.back();
        screen.Show();
        return screen;
    }

    std::string HeaderWhere() const {
        return " FROM GMPTA WHERE TA001 = '" + key[0] + "' AND TA002 = '" + key[1] +
               "' AND TA027 = '" + key[2] + "'";
    }
    std::string LineWhere() const {
        return " FROM GMPTZ WHERE TZ001 = '" + key[0] + "' AND TZ002 = '" + key[1] +
               "' AND TZ003 = '" + key[2] + "'";
    }

    /// Opens the cell editor of the line field in the grid, as a click on its cell does.
    static TWinControl* OpenCellEditor(TfrmCLNI07& screen, const std::string& field) {
        TFDBGrid* grid = screen.gdBody1;
        screen.FocusControl(grid);
        grid->SetSelectedField(LineField(screen, field));
        const TRect cell = grid->CellRect(grid->Col(), grid->Row());
        grid->MouseDown(mbLeft, {}, cell.Left + 2, cell.Top + 2);
        grid->MouseUp(mbLeft, {}, cell.Left + 2, cell.Top + 2);
        return grid->ShownCellControl();
    }
};

// ---- header values the site's rules compute ----

TEST_P(InspectionRefusedValues, AHeaderRuleValueTooLongIsRefusedWithItsReasonNotCut) {
    // Two rules follow the remark: one message for the pass, however many fields it feeds.
    TfrmCLNI07& screen = Shown([](TSqlConnection& db) {
        InsertHeaderRule(db, 1, "UDF04", "GMPTA.TA014", "SELECT CAST(:1 AS VARCHAR(255)) || 'A'");
        InsertHeaderRule(db, 2, "UDF05", "GMPTA.TA014", "SELECT CAST(:1 AS VARCHAR(255)) || 'A'");
    });
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    const std::string fits = Repeated("洁", 127); // + "A": 255 bytes, whole
    HeadField(screen, "TA014")->SetText(fits);
    ASSERT_EQ(CodePageByteLength(fits + "A", 936), 255u);
    EXPECT_EQ(HeadField(screen, "UDF04")->AsString(), fits + "A");
    EXPECT_EQ(HeadField(screen, "UDF05")->AsString(), fits + "A");
    EXPECT_TRUE(DialogTexts().empty());

    // The remark takes 255 bytes whole; the rules' value, one byte more, is refused.
    const std::string remark = Longest;
    driver.AnswerDialog(mrOk);
    HeadField(screen, "TA014")->SetText(remark);
    ASSERT_EQ(DialogTexts().size(), 1u);
    EXPECT_TRUE(Said(0, "最多容纳255个字节，所选的值太长，没有写入：" + remark + "A"));
    EXPECT_EQ(HeadField(screen, "UDF04")->AsString(), fits + "A") << "the field keeps its value";
    EXPECT_EQ(HeadField(screen, "UDF05")->AsString(), fits + "A");

    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Text("SELECT TA014" + HeaderWhere()), remark);
    EXPECT_EQ(Text("SELECT UDF04" + HeaderWhere()), fits + "A") << "nothing cut was saved";
    EXPECT_EQ(Text("SELECT UDF05" + HeaderWhere()), fits + "A");
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionRefusedValues, ANewHeaderTakesRuleValuesWholeOrNotAtAll) {
    TfrmCLNI07& screen = Shown([](TSqlConnection& db) {
        InsertHeaderRule(db, 1, "UDF06", "", "SELECT '" + Longest + "'");
        InsertHeaderRule(db, 2, "UDF07", "", "SELECT '" + OneByteMore + "'");
        InsertHeaderRule(db, 3, "UDF08", "", "SELECT '" + OneByteMore + "'");
    });
    driver.AnswerDialog(mrOk).AnswerDialog(mrOk);
    for (int document = 0; document < 2; ++document) {
        ASSERT_TRUE(screen.AddRecord(true));
        EXPECT_EQ(HeadField(screen, "UDF06")->AsString(), Longest) << "255 bytes, whole";
        EXPECT_EQ(HeadField(screen, "UDF07")->AsString(), "") << "nothing cut is written";
        EXPECT_EQ(HeadField(screen, "UDF08")->AsString(), "");
        // One message for the new record's pass, naming the first field and its value.
        ASSERT_EQ(DialogTexts().size(), document + 1u);
        EXPECT_TRUE(Said(document, "最多容纳255个字节，所选的值太长，没有写入：" + OneByteMore));
        ASSERT_TRUE(screen.CancelRecord(false));
    }
    EXPECT_EQ(driver.Problems(), "");
}

// ---- the layout's default texts ----

TEST_P(InspectionRefusedValues, ADefaultTextTooLongIsLeftOutAndToldOnce) {
    TfrmCLNI07& screen =
        Shown(nullptr, Layout("<Component ID=\"cboUDF02\"><DEFAULTTEXT>" + Longest +
                                  "</DEFAULTTEXT></Component>"
                                  "<Component ID=\"cboUDF03\"><DEFAULTTEXT>" +
                                  OneByteMore + "</DEFAULTTEXT></Component>",
                              "<Field ID=\"UDF09\"><Visible>True</Visible><ControlType>Combo"
                              "</ControlType><DefaultText>" +
                                  OneByteMore + "</DefaultText></Field>"));
    driver.AnswerDialog(mrOk).AnswerDialog(mrOk);
    ASSERT_TRUE(screen.AddRecord(true));
    EXPECT_EQ(HeadField(screen, "UDF02")->AsString(), Longest);
    EXPECT_EQ(HeadField(screen, "UDF03")->AsString(), "");
    ASSERT_EQ(DialogTexts().size(), 1u);
    EXPECT_TRUE(Said(0, "最多容纳255个字节，所选的值太长，没有写入：" + OneByteMore));
    TClientDataSet* lines = Lines(screen);
    lines->Append();
    EXPECT_EQ(LineField(screen, "UDF09")->AsString(), "");
    ASSERT_EQ(DialogTexts().size(), 2u) << "the line's field is told too";
    lines->Cancel();

    // Told once: the next document and line are silent, and still take nothing cut.
    ASSERT_TRUE(screen.CancelRecord(false));
    ASSERT_TRUE(screen.AddRecord(true));
    EXPECT_EQ(HeadField(screen, "UDF03")->AsString(), "");
    lines->Append();
    EXPECT_EQ(LineField(screen, "UDF09")->AsString(), "");
    lines->Cancel();
    EXPECT_EQ(DialogTexts().size(), 2u);
    ASSERT_TRUE(screen.CancelRecord(false));
    EXPECT_EQ(driver.Problems(), "");
}

// ---- leaving the line grid ----

TEST_P(InspectionRefusedValues, LeavingTheGridPostsTheLineGoingIntoACellEditorDoesNot) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    TClientDataSet* lines = Lines(screen);
    screen.FocusControl(screen.gdBody1);
    lines->First();
    const std::string line = LineField(screen, "TZ004")->AsString();
    lines->Edit();
    LineField(screen, "UDF04")->SetText("东墙");

    // The cell's look-up editor is the grid's own: the line stays in edit, and so it does when
    // the editor hands the focus back to the grid.
    TWinControl* editor = OpenCellEditor(screen, "UDF03");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Parent(), screen.gdBody1);
    EXPECT_EQ(screen.ActiveControl(), editor);
    EXPECT_EQ(lines->State(), dsEdit);
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(screen.ActiveControl(), screen.gdBody1);
    EXPECT_EQ(lines->State(), dsEdit);

    // Going back to the header posts the line; the document is still being changed.
    screen.FocusControl(screen.edTA014);
    EXPECT_EQ(lines->State(), dsBrowse);
    EXPECT_EQ(LineField(screen, "UDF04")->AsString(), "东墙");
    EXPECT_EQ(screen.Header()->State(), dsEdit);
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Text("SELECT UDF04" + LineWhere() + " AND TZ004 = '" + line + "'"), "东墙");

    // Leaving from inside a cell editor posts as well.
    ASSERT_TRUE(screen.EditRecord());
    screen.FocusControl(screen.gdBody1);
    lines->First();
    lines->Edit();
    LineField(screen, "UDF04")->SetText("西墙");
    ASSERT_NE(OpenCellEditor(screen, "UDF03"), nullptr);
    screen.FocusControl(screen.edTA014);
    EXPECT_EQ(lines->State(), dsBrowse);
    EXPECT_EQ(LineField(screen, "UDF04")->AsString(), "西墙");
    EXPECT_TRUE(DialogTexts().empty());
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionRefusedValues, ALineRefusedOnLeavingTheGridKeepsItsValuesAndTheFocus) {
    TfrmCLNI07& screen = Shown();
    screen.SetRequiredFields(screen.RequiredFields + ";cdsBody1:UDF03");
    ASSERT_NO_FATAL_FAILURE(ChangeInspectionWithLines(screen));
    TClientDataSet* lines = Lines(screen);
    screen.FocusControl(screen.gdBody1);
    const int count = lines->RecordCount();
    lines->Append();
    LineField(screen, "UDF04")->SetText(Longest);

    driver.AnswerDialog(mrOk);
    try {
        screen.FocusControl(screen.edTA014);
    } catch (const EAbort&) {
        // The line's check refused the post after saying why.
    }
    ASSERT_EQ(DialogTexts().size(), 1u) << "the check's own message, no second one";
    EXPECT_TRUE(Said(0, "不可空白"));
    EXPECT_EQ(lines->State(), dsInsert);
    EXPECT_EQ(LineField(screen, "UDF04")->AsString(), Longest) << "the line keeps its values";
    EXPECT_EQ(screen.ActiveControl(), screen.gdBody1);

    // Completed, it is posted on leaving and saved.
    LineField(screen, "UDF03")->SetText("S101");
    screen.FocusControl(screen.edTA014);
    EXPECT_EQ(lines->State(), dsBrowse);
    EXPECT_EQ(lines->RecordCount(), count + 1);
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Text("SELECT COUNT(*)" + LineWhere() + " AND UDF04 = '" + Longest + "'"), "1");
    EXPECT_EQ(DialogTexts().size(), 1u);
    EXPECT_EQ(driver.Problems(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, InspectionRefusedValues, testing::ValuesIn(HostEngines),
                         HostEngineName);

} // namespace
