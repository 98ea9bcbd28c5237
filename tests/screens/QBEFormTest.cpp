/*
 * Tests the query dialog offline, against an in-memory client dataset on a plain screen, with a
 * scripted driver acting as the user. The fixture defines a header with string, float, blob and
 * audit fields, labels all of them but the blob, and calls SetupMain with the expression
 * GMPMB.MB002 for TA004C and the key order TA001,TA002. Tests either set cells and plans directly,
 * or queue an OnForm action that runs while Execute shows the dialog modally and must end with OK
 * or Cancel. Execute returns true only on OK and then fills condition and order. Answers to
 * message boxes and popup menus are queued on the driver beforehand and checked afterwards through
 * Dialogs and Menus.
 */
#include "screens/QBEForm.h"

#include "controls/ExtPage.h"
#include "data/RadicalCD.h"
#include "platform/controls/Keys.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/AlignedGrid.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "screens/RadicalCF.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

/// The query dialog on a header of key TA001, TA002 with a number and a joined name.
class QBEFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered before the screen is created and unregistered in TearDown only after the
        // screen is freed.
        RegisterOleClass(HostManagerProgID, [] {
            auto manager = std::make_shared<DispatchTable>();
            manager->AddMethod("Connect", [](DispatchArgs&) { return Variant(0); });
            return DispatchPtr(manager);
        });
        screen.reset(NewObject<TfrmRadical>(nullptr));
        // Types decide what each field offers. The float TA017 takes only digits and one point,
        // and the blob TA099 is never offered.
        header.FieldDefs()->Add("TA001", ftString, 4);
        header.FieldDefs()->Add("TA002", ftString, 11);
        header.FieldDefs()->Add("TA017", ftFloat);
        header.FieldDefs()->Add("TA004C", ftString, 30);
        header.FieldDefs()->Add("TA099", ftBlob);
        header.FieldDefs()->Add("TA022", ftString, 1);
        header.FieldDefs()->Add("TA030", ftString, 1);
        // CREATE_DATE is a 17-character string. The advanced page compares only its first eight
        // characters, through SUBSTRING, as a test below expects.
        header.FieldDefs()->Add("CREATE_DATE", ftString, 17);
        header.CreateDataSet();
        header.FieldByName("TA022")->SetDisplayLabel("判定");
        header.FieldByName("TA030")->SetDisplayLabel("确认码");
        header.FieldByName("CREATE_DATE")->SetDisplayLabel("建立日期");
        header.FieldByName("TA001")->SetDisplayLabel("单别");
        header.FieldByName("TA002")->SetDisplayLabel("单号");
        header.FieldByName("TA017")->SetDisplayLabel("粒子数");
        header.FieldByName("TA004C")->SetDisplayLabel("房间名称");
        dialog.reset(NewObject<TQBEForm>(screen.get()));
        // The fourth argument maps the expression GMPMB.MB002 to TA004C, so conditions on 房间名称 are
        // written against GMPMB.MB002. The last argument gives the key fields, which seed one grid
        // row each and the default order.
        dialog->SetupMain(&header, "GMPTA", false, "GMPMB.MB002 TA004C", "TA001,TA002");
    }
    void TearDown() override {
        dialog.reset();
        screen.reset();
        UnregisterOleClass(HostManagerProgID);
        EXPECT_EQ(driver.Problems(), "");
    }

    // Grows the grid when row lies past its end, then sets the four columns of that row: field
    // label, operator, value and joining word.
    void Fill(int row, const char* label, const char* op, const char* value, const char* join) {
        if (dialog->sg1->RowCount() <= row)
            dialog->sg1->SetRowCount(row + 1);
        dialog->sg1->SetCells(0, row, label);
        dialog->sg1->SetCells(1, row, op);
        dialog->sg1->SetCells(2, row, value);
        dialog->sg1->SetCells(3, row, join);
    }

    TScriptedDriver driver;
    TClientDataSet header{nullptr};
    std::unique_ptr<TfrmRadical, TFreeObject> screen;
    std::unique_ptr<TQBEForm, TFreeObject> dialog;
};

TEST_F(QBEFormTest, TheGridStartsWithOneRowPerKeyField) {
    // Row 0 is the title row, so three rows means one for each key field. Each row starts with 等于
    // and AND, and the record limit starts at 500.
    ASSERT_EQ(dialog->sg1->RowCount(), 3);
    EXPECT_EQ(dialog->sg1->Cells(0, 1), "单别");
    EXPECT_EQ(dialog->sg1->Cells(0, 2), "单号");
    EXPECT_EQ(dialog->sg1->Cells(1, 1), "等于");
    EXPECT_EQ(dialog->sg1->Cells(3, 1), "AND");
    EXPECT_EQ(dialog->GetTopRows(), 500);
}

TEST_F(QBEFormTest, OkGivesTheGridConditionAndTheKeyOrder) {
    Fill(1, "单别", "等于", "QC11", "AND");
    Fill(2, "房间名称", "包含", "洁净", "AND");
    driver.OnForm<TQBEForm>([](TQBEForm& form) { form.BBOK->Click(); });
    std::string condition, order;
    ASSERT_TRUE(dialog->Execute(condition, order));
    // Each row becomes " (column op value ) ", joined to the next by its own word; the last row's
    // AND joins nothing. 包含 gives like '%value%', and the label 房间名称 maps to GMPMB.MB002, not
    // TA004C.
    EXPECT_EQ(condition, " (GMPTA.TA001 = 'QC11' ) AND (GMPMB.MB002 like '%洁净%' ) ");
    EXPECT_EQ(order, "TA001,TA002");
}

TEST_F(QBEFormTest, AValueANumberCannotTakeKeepsTheDialogOpenWithItsRows) {
    // The value is not a number, so on the number field 粒子数 it is refused with an error naming the
    // field. The dialog stays open with its rows.
    Fill(1, "粒子数", "大于", "5) or (1=1", "AND");
    driver.OnForm<TQBEForm>([](TQBEForm& form) { form.BBOK->Click(); })
        .AnswerDialog(mrOk)
        .OnForm<TQBEForm>([](TQBEForm& form) {
            EXPECT_TRUE(form.Visible());
            EXPECT_EQ(form.sg1->Cells(2, 1), "5) or (1=1") << "the rows are kept";
            form.sg1->SetCells(2, 1, "5");
            form.BBOK->Click();
        });
    std::string condition, order;
    ASSERT_TRUE(dialog->Execute(condition, order));
    EXPECT_EQ(condition, " (GMPTA.TA017 > 5 ) ");
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Type, mtError);
    EXPECT_NE(driver.Dialogs()[0].Text.find("粒子数"), std::string::npos);
}

TEST_F(QBEFormTest, AGridPlanRestoresTheRowsAndTheLimit) {
    // LoadPlan takes a page index, 0 here for the grid, and the text QBEPlanText writes. The rows
    // come back in order with all four columns, and the limit comes back too.
    TQBEPlan plan;
    plan.TopRows = "1000";
    plan.Rows = {{"粒子数", "大于", "5", "OR"}, {"单别", "存在于", "A, B", "AND"}};
    ASSERT_TRUE(dialog->LoadPlan(0, QBEPlanText(plan)));
    EXPECT_EQ(dialog->GetTopRows(), 1000);
    ASSERT_EQ(dialog->sg1->RowCount(), 3);
    EXPECT_EQ(dialog->sg1->Cells(0, 1), "粒子数");
    EXPECT_EQ(dialog->sg1->Cells(3, 1), "OR");
    EXPECT_EQ(dialog->sg1->Cells(2, 2), "A, B");
    // Text that is not a plan returns false and leaves the grid and the limit as they were.
    EXPECT_FALSE(dialog->LoadPlan(0, "no plan"));
    EXPECT_EQ(dialog->sg1->Cells(0, 1), "粒子数") << "a bad text changes nothing";
}

TEST_F(QBEFormTest, CancelGivesNothing) {
    driver.OnForm<TQBEForm>([](TQBEForm& form) { form.BBCancel->Click(); });
    std::string condition = "x", order = "y";
    EXPECT_FALSE(dialog->Execute(condition, order));
}

TEST_F(QBEFormTest, TheAdvancedPageGivesItsTextWithBodyConditionsAndTheSortOrder) {
    // Even a null body dataset, with table GMPTZ and key TZ001,TZ002, lets body text be joined to
    // the head by key.
    dialog->SetupBody(nullptr, "GMPTZ", "", "", "TZ001,TZ002");
    dialog->ExtPageControl1->SetActivePage(dialog->TabSheet2);
    dialog->Memo1->Lines()->SetText("(GMPTA.TA001 = 'QC11')");
    dialog->Memo2->Lines()->SetText("(GMPTZ.TZ003 = 'Y')");
    // AddSortField takes the label, the column and true for descending. The order lists the sort
    // fields in the order they were added.
    dialog->AddSortField("单号", "TA002", true);
    dialog->AddSortField("房间名称", "GMPMB.MB002", false);

    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        // chkBody is ticked inside the shown dialog because every showing starts with it off, as
        // the next test checks.
        form.chkBody->SetChecked(true); // switched on while the dialog is shown
        form.BBOK->Click();
    });
    std::string condition, order;
    ASSERT_TRUE(dialog->Execute(condition, order));
    // The head text is wrapped in brackets and ANDed with a count subquery over GMPTZ. That
    // subquery matches each head key column to the body's and requires the body text, and its
    // count must be above zero.
    EXPECT_EQ(condition, "((GMPTA.TA001 = 'QC11')) and  ( select count(*) FROM ..GMPTZ GMPTZ where "
                         " (GMPTA.TA001=GMPTZ.TZ001) and  (GMPTA.TA002=GMPTZ.TZ002) and  ( "
                         "(GMPTZ.TZ003 = 'Y') ) ) > 0 ");
    EXPECT_EQ(order, "GMPTA.TA002 desc,GMPMB.MB002 asc");

    // The same page saved as a plan and restored.
    TQBEPlan plan;
    // Page 1 is the advanced page. With BodyConditions false, the body text is left out of the
    // condition.
    plan.Page = 1;
    plan.TopRows = "200";
    plan.HeadText = "(GMPTA.TA001 = 'QC12')";
    // A sort entry is "label\tcolumn" with false for ascending, which becomes GMPTA.TA001 asc.
    plan.Sort = {{"单别\tTA001", false}};
    plan.BodyConditions = false;
    ASSERT_TRUE(dialog->LoadPlan(1, QBEPlanText(plan)));
    EXPECT_EQ(dialog->ExtPageControl1->ActivePage(), dialog->TabSheet2);
    EXPECT_FALSE(dialog->chkBody->Checked());
    driver.OnForm<TQBEForm>([](TQBEForm& form) { form.BBOK->Click(); });
    // Loading the plan replaced Memo1 and the sort list, so the earlier text and sort fields are
    // gone from both results.
    ASSERT_TRUE(dialog->Execute(condition, order));
    EXPECT_EQ(Trim(condition), "(GMPTA.TA001 = 'QC12')");
    EXPECT_EQ(order, "GMPTA.TA001 asc");
}

TEST_F(QBEFormTest, EveryShowingStartsWithBodyConditionsOff) {
    dialog->SetupBody(nullptr, "GMPTZ", "", "", "TZ001,TZ002");
    ASSERT_TRUE(dialog->chkBody->Visible());
    // These are set before Execute only to be undone: the showing unticks chkBody and opens
    // TabSheet2 whatever page was chosen here.
    dialog->chkBody->SetChecked(true);
    dialog->ExtPageControl1->SetActivePage(dialog->TabSheet3);
    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        EXPECT_FALSE(form.chkBody->Checked());
        EXPECT_EQ(form.ExtPageControl1->ActivePage(), form.TabSheet2);
        form.BBCancel->Click();
    });
    std::string condition, order;
    EXPECT_FALSE(dialog->Execute(condition, order));
}

TEST_F(QBEFormTest, TheRecordLimitIsChosenOrInsertedAndReadAs500WhenNoNumber) {
    // The limit combo holds six choices. A value not among them, such as 300, is inserted at the
    // top.
    dialog->SetTopRows(1000);
    EXPECT_EQ(dialog->GetTopRows(), 1000);
    EXPECT_EQ(dialog->cbTopRow->Items()->Count(), 6);
    dialog->SetTopRows(300);
    EXPECT_EQ(dialog->cbTopRow->Items()->Strings(0), "300") << "a missing limit goes first";
    EXPECT_EQ(dialog->GetTopRows(), 300);
    // Text with no number in it reads as 500.
    dialog->cbTopRow->SetText("abc");
    EXPECT_EQ(dialog->GetTopRows(), 500);
    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        form.FocusControl(form.cbTopRow);
        form.cbTopRow->SetText("");
        // Typing filters keys, so only the digits 2, 5 and 0 reach the box, giving 250. The value
        // survives Cancel.
        Application->TypeText("2a-5.0");
        EXPECT_EQ(form.cbTopRow->Text(), "250") << "only digits are typed";
        form.BBCancel->Click();
    });
    std::string condition, order;
    EXPECT_FALSE(dialog->Execute(condition, order));
    EXPECT_EQ(dialog->GetTopRows(), 250);
    // With the third argument true, Panel2 holding the limit is hidden.
    dialog->SetupMain(&header, "GMPTA", true, "GMPMB.MB002 TA004C", "TA001,TA002");
    EXPECT_FALSE(dialog->Panel2->Visible()) << "no limit where the server takes none";
}

TEST_F(QBEFormTest, OnlyVisibleTextAndNumberFieldsAreOffered) {
    // The hidden key field TA002 gets no grid row and gives no condition.
    header.FieldByName("TA002")->SetVisible(false);
    dialog->SetupMain(&header, "GMPTA", false, "GMPMB.MB002 TA004C", "TA001,TA002");
    EXPECT_EQ(dialog->sg1->RowCount(), 2) << "a hidden key field gets no row";
    // Puts "label = 1" in row 1 and runs the dialog with OK, returning the condition. A label the
    // dialog does not offer yields an empty condition. The float takes 1 bare, while the string
    // field quotes it.
    const auto conditionOf = [this](const char* label) {
        dialog->sg1->SetCells(0, 1, label);
        dialog->sg1->SetCells(1, 1, "等于");
        dialog->sg1->SetCells(2, 1, "1");
        driver.OnForm<TQBEForm>([](TQBEForm& form) { form.BBOK->Click(); });
        std::string condition, order;
        EXPECT_TRUE(dialog->Execute(condition, order));
        return condition;
    };
    EXPECT_EQ(conditionOf("单号"), "") << "hidden";
    EXPECT_EQ(conditionOf("TA099"), "") << "a blob is not offered";
    EXPECT_EQ(conditionOf("粒子数"), " (GMPTA.TA017 = 1 ) ");
    EXPECT_EQ(conditionOf("房间名称"), " (GMPMB.MB002 = '1' ) ");
}

// ---- the advanced page, worked through its controls

/// Picks a field and an operator, types a value and presses Add, as a user does.
void AddLine(TQBEForm& form, int field, int op, const std::string& value) {
    // The indexes are positions in cboField and CbOperator as the dialog lists them, not field
    // numbers of the dataset.
    form.cboField->UserSelect(field);
    form.CbOperator->UserSelect(op);
    if (!value.empty()) {
        form.FocusControl(form.cboValue);
        Application->TypeText(value);
    }
    form.BbAssign->Click();
}

// Copies a TStrings into a vector so that whole lists can be compared with EXPECT_EQ.
std::vector<std::string> Lines(TStrings* strings) {
    std::vector<std::string> lines;
    for (int i = 0; i < strings->Count(); ++i)
        lines.push_back(strings->Strings(i));
    return lines;
}

TEST_F(QBEFormTest, TheAdvancedPageOffersEveryFieldWithItsColumnOrExpressionAuditFieldsLast) {
    // The converter's UI code page decides the label padding, so the converter must exist before
    // the loop changes that page.
    ASSERT_NE(dialog->KtConverter, nullptr);
    // Labels are padded to 14 display columns for Chinese user interfaces, 22 for others; a
    // Chinese character takes two.
    const struct {
        const char* CodePage;
        int Width;
    } pages[] = {{"936", 14}, {"950", 14}, {"437", 22}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.CodePage);
        // SetupMain runs again after each page change so the lists are rebuilt with that page's
        // padding.
        dialog->KtConverter->UICodePage = page.CodePage;
        dialog->SetupMain(&header, "GMPTA", false, "GMPMB.MB002 TA004C", "TA001,TA002");
        // Worked example: 单别 takes 4 columns. On 936 it gets 14 − 4 = 10 spaces, on 437 it gets 22
        // − 4 = 18, and then a tab and the column or expression follow.
        const auto padded = [&](const std::string& label, int columns, const std::string& name) {
            return label + std::string(page.Width - columns, ' ') + "\t" + name;
        };
        // The items follow the dataset's field order minus the blob. TA004C is shown by its
        // expression GMPMB.MB002, and CREATE_DATE comes last.
        const std::vector<std::string> expected = {
            padded("单别", 4, "TA001"),           padded("单号", 4, "TA002"),
            padded("粒子数", 6, "TA017"),         padded("房间名称", 8, "GMPMB.MB002"),
            padded("判定", 4, "TA022"),           padded("确认码", 6, "TA030"),
            padded("建立日期", 8, "CREATE_DATE"),
        };
        EXPECT_EQ(Lines(dialog->cboField->Items()), expected) << "a blob is not offered";
        EXPECT_EQ(Lines(dialog->ListBox1->Items()), expected);
    }
    EXPECT_EQ(dialog->cboField->ItemIndex(), 0);
    EXPECT_EQ(dialog->CbOperator->Items()->Count(), QBEAdvancedOperatorCount);
    // The joining word stays disabled while Memo1 has no line to join to.
    EXPECT_FALSE(dialog->rgLogic->Enabled()) << "nothing to join to yet";
}

TEST_F(QBEFormTest, AddBuildsALinePerChoiceJoinedByTheChosenWordAndClearStartsAgain) {
    driver
        .OnForm<TQBEForm>([](TQBEForm& form) {
            form.ExtPageControl1->SetActivePage(form.TabSheet2);
            // The quote in QC'11 is doubled in the line, giving 'QC''11'.
            AddLine(form, 0, 0, "QC'11");
            EXPECT_TRUE(form.rgLogic->Enabled());
            // Item 1 of rgLogic joins the next line with OR, and item 0 with AND.
            form.rgLogic->UserSelect(1);
            // Operator 3 is >. The number field keeps only digits and one point, so 1a2.5x becomes
            // 12.5.
            AddLine(form, 2, 3, "1a2.5x");
            form.rgLogic->UserSelect(0);
            // Operator 8 gives like '%value%' on the expression GMPMB.MB002.
            AddLine(form, 3, 8, "洁净");
            // On the date field CREATE_DATE, operator 1 gives >= against the first eight
            // characters.
            AddLine(form, 6, 1, "20240101");
            EXPECT_EQ(Lines(form.Memo1->Lines()),
                      (std::vector<std::string>{
                          "(GMPTA.TA001 = 'QC''11')", "  OR (GMPTA.TA017 > 12.5)",
                          "  AND (GMPMB.MB002 like '%洁净%')",
                          "  AND (SUBSTRING(GMPTA.CREATE_DATE ,1,8 ) >= '20240101')"}))
                << "a number takes only digits and one point";

            // An empty value is asked for, in the value editor, and adds nothing.
            AddLine(form, 1, 0, "");
            // The empty value raises 请输入条件值!, answered by the queued OK. Focus goes back to
            // cboValue and Memo1 keeps its four lines.
            EXPECT_EQ(form.ActiveControl(), form.cboValue);
            EXPECT_EQ(form.Memo1->Lines()->Count(), 4);
            form.BBOK->Click();
        })
        .AnswerDialog(mrOk);
    std::string condition, order;
    ASSERT_TRUE(dialog->Execute(condition, order));
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "请输入条件值!");
    EXPECT_NE(condition.find("(GMPTA.TA001 = 'QC''11')"), std::string::npos) << condition;
    EXPECT_NE(condition.find("AND (GMPMB.MB002 like '%洁净%')"), std::string::npos);
    EXPECT_EQ(order, "TA001,TA002") << "no sort fields: the key order";

    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        // BBClear empties Memo1 and disables rgLogic, so the next line starts without a joining
        // word. There, operator 6 gives like 'value%'.
        form.BBClear->Click();
        EXPECT_EQ(form.Memo1->Lines()->Count(), 0);
        EXPECT_FALSE(form.rgLogic->Enabled());
        AddLine(form, 0, 6, "QC");
        EXPECT_EQ(Lines(form.Memo1->Lines()), std::vector<std::string>{"(GMPTA.TA001 like 'QC%')"})
            << "the first line after clearing has no joining word";
        form.BBCancel->Click();
    });
    EXPECT_FALSE(dialog->Execute(condition, order));
}

TEST_F(QBEFormTest, TheValueEditorFollowsTheScreensCheckBoxAndListForTheField) {
    // A map-list combo on the screen, bound to TA022, supplies the texts 合格 and 不合格 with the codes
    // 2 and 3. SetupMain is rerun after it exists so the dialog picks it up.
    auto* judged = new TDataComboBox(screen.get());
    judged->SetDataField("TA022");
    judged->SetMapList(true);
    judged->Items()->SetText("合格\t2\n不合格\t3");
    // A data-aware check box on TA030 makes that field's value a tick, written as 'Y' when ticked
    // and 'N' when not.
    auto* confirmed = new TDBCheckBox(screen.get());
    confirmed->SetDataField("TA030");
    dialog->SetupMain(&header, "GMPTA", false, "GMPMB.MB002 TA004C", "TA001,TA002");

    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        form.ExtPageControl1->SetActivePage(form.TabSheet2);
        form.cboField->UserSelect(4);
        EXPECT_EQ(Lines(form.cboValue->Items()), (std::vector<std::string>{"合格", "不合格"}));
        EXPECT_EQ(form.cboValue->Style(), csDropDownList);
        // Choosing the second text writes its code '3', not the text.
        form.cboValue->UserSelect(1);
        form.BbAssign->Click();

        form.cboField->UserSelect(5);
        EXPECT_TRUE(form.ckbValue->Visible());
        EXPECT_FALSE(form.cboValue->Visible());
        form.BbAssign->Click(); // unticked is a value too
        form.ckbValue->UserClick();
        form.BbAssign->Click();

        form.cboField->UserSelect(0);
        EXPECT_TRUE(form.cboValue->Visible());
        EXPECT_FALSE(form.ckbValue->Visible());
        EXPECT_EQ(form.cboValue->Items()->Count(), 0);
        EXPECT_EQ(Lines(form.Memo1->Lines()),
                  (std::vector<std::string>{"(GMPTA.TA022 = '3')", "  AND (GMPTA.TA030 = 'N')",
                                            "  AND (GMPTA.TA030 = 'Y')"}));
        form.BBCancel->Click();
    });
    std::string condition, order;
    EXPECT_FALSE(dialog->Execute(condition, order));

    // The grid page takes the same lists: a display text stands for its code.
    Fill(1, "判定", "等于", "不合格", "AND");
    driver.OnForm<TQBEForm>([](TQBEForm& form) { form.BBOK->Click(); });
    ASSERT_TRUE(dialog->Execute(condition, order));
    EXPECT_NE(condition.find("GMPTA.TA022 = '3'"), std::string::npos) << condition;
}

TEST_F(QBEFormTest, SortFieldsAreAddedOnceAndRemovedByButtonOrDoubleClick) {
    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        form.ExtPageControl1->SetActivePage(form.TabSheet2);
        // Index 1 is 单号. The second press adds nothing because 单号 is listed already. A double
        // click on index 3 adds 房间名称, and index 0 then adds 单别.
        form.ListBox1->UserSelect(1);
        form.SpeedButton1->Click();
        form.SpeedButton1->Click();
        form.ListBox1->UserSelect(3);
        form.ListBox1->DblClick();
        form.ListBox1->UserSelect(0);
        form.SpeedButton1->Click();
        EXPECT_EQ(Lines(form.ListBox2->Items()),
                  (std::vector<std::string>{"单号", "房间名称", "单别"}));
        // SpeedButton2 removes the selected 单号, and a double click on index 1 removes 单别. That
        // leaves 房间名称, which sorts ascending.
        form.ListBox2->UserSelect(0);
        form.SpeedButton2->Click();
        form.ListBox2->UserSelect(1);
        form.ListBox2->DblClick();
        EXPECT_EQ(Lines(form.ListBox2->Items()), std::vector<std::string>{"房间名称"});
        form.BBOK->Click();
    });
    std::string condition, order;
    ASSERT_TRUE(dialog->Execute(condition, order));
    EXPECT_EQ(order, "GMPMB.MB002 asc");
}

// ---- the body page, worked through its own editors

/// A body of key TZ001, TZ002 with a number column TZ100, a joined name, a sub-select and a
/// hidden field; the body page is switched on as a user does.
class QBEFormBodyTest : public QBEFormTest {
protected:
    void SetUp() override {
        QBEFormTest::SetUp();
        // Labels padded for a Chinese user interface.
        dialog->KtConverter->UICodePage = "936";
        dialog->SetupMain(&header, "GMPTA", false, "GMPMB.MB002 TA004C", "TA001,TA002");
        body.FieldDefs()->Add("TZ001", ftString, 4);
        body.FieldDefs()->Add("TZ002", ftString, 11);
        body.FieldDefs()->Add("TZ100", ftInteger);
        body.FieldDefs()->Add("TZ004C", ftString, 30);
        body.FieldDefs()->Add("TZ005C", ftString, 30);
        body.FieldDefs()->Add("TZ006C", ftString, 30);
        body.FieldDefs()->Add("MODIFIER", ftString, 10);
        body.CreateDataSet();
        body.FieldByName("TZ001")->SetDisplayLabel("单别");
        body.FieldByName("TZ100")->SetDisplayLabel("尘埃数");
        body.FieldByName("TZ004C")->SetDisplayLabel("仪器名称");
        // TZ005C is labelled, but its expression is a sub-select, so the dialog offers it under
        // its own name.
        body.FieldByName("TZ005C")->SetDisplayLabel("最近数");
        // TZ006C is hidden and so never offered on the body page.
        body.FieldByName("TZ006C")->SetVisible(false);
        // The second argument is a join placed after GMPTZ in the body subquery. The third maps
        // GMPMC.MC002 to TZ004C and a sub-select to TZ005C. The last gives the body key, matched
        // in order to the head key.
        dialog->SetupBody(&body, "GMPTZ", " LEFT JOIN GMPMC ON MC001=TZ004",
                          "GMPMC.MC002 TZ004C, (SELECT MAX(TY003) FROM GMPTY) TZ005C",
                          "TZ001,TZ002");
    }

    /// Picks a body field and an operator, types a value and presses the body's Add.
    static void AddBodyLine(TQBEForm& form, int field, int op, const std::string& value) {
        form.cboField2->UserSelect(field);
        form.CbOperator2->UserSelect(op);
        if (!value.empty()) {
            form.FocusControl(form.cboValue2);
            Application->TypeText(value);
        }
        form.BbAssign2->Click();
    }

    // Ticking chkBody on the advanced page moves the dialog on to the body page TabSheet3.
    static void SwitchBodyOn(TQBEForm& form) {
        form.ExtPageControl1->SetActivePage(form.TabSheet2);
        form.chkBody->UserClick();
        ASSERT_EQ(form.ExtPageControl1->ActivePage(), form.TabSheet3);
    }

    TClientDataSet body{nullptr};
};

TEST_F(QBEFormBodyTest, TheBodyPageOffersTheBodysFieldsWithTheirColumnOrExpression) {
    // TZ002 and MODIFIER have no labels, so their names serve as labels and are padded by their
    // own widths of 5 and 8.
    const auto padded = [](const std::string& label, int columns, const std::string& name) {
        return label + std::string(14 - columns, ' ') + "\t" + name;
    };
    // TZ100 is a column by its three digits; a sub-select is no field's expression; a
    // hidden field is not offered; the audit field comes last.
    EXPECT_EQ(Lines(dialog->cboField2->Items()),
              (std::vector<std::string>{
                  padded("单别", 4, "TZ001"), padded("TZ002", 5, "TZ002"),
                  padded("尘埃数", 6, "TZ100"), padded("仪器名称", 8, "GMPMC.MC002"),
                  padded("最近数", 6, "TZ005C"), padded("MODIFIER", 8, "MODIFIER")}));
    EXPECT_EQ(dialog->cboField2->ItemIndex(), 0);
    EXPECT_EQ(dialog->CbOperator2->ItemIndex(), 0);
    // The body's setup leaves the sort list with exactly the head's fields.
    EXPECT_EQ(dialog->ListBox1->Items()->Count(), dialog->cboField->Items()->Count())
        << "the sort list keeps the head's fields";
    EXPECT_EQ(dialog->cboField->Items()->Strings(0), padded("单别", 4, "TA001"));
}

TEST_F(QBEFormBodyTest, BodyLinesAreWrittenForTheBodyTableAndReachTheCondition) {
    driver
        .OnForm<TQBEForm>([](TQBEForm& form) {
            form.ExtPageControl1->SetActivePage(form.TabSheet2);
            AddLine(form, 0, 0, "QC11");
            SwitchBodyOn(form);
            EXPECT_FALSE(form.rgLogic2->Enabled()) << "nothing to join to yet";
            // Operator 3 is >. This integer field keeps only the digits, so 1a2x becomes 12.
            AddBodyLine(form, 2, 3, "1a2x"); // a number takes digits only
            EXPECT_TRUE(form.rgLogic2->Enabled());
            form.rgLogic2->UserSelect(1);
            // The quote in 激光' is doubled, and operator 6 gives like 'value%' on the joined column
            // GMPMC.MC002.
            AddBodyLine(form, 3, 6, "激光'");
            AddBodyLine(form, 1, 0, ""); // no value: asked for, nothing added
            EXPECT_EQ(form.ActiveControl(), form.cboValue2);
            EXPECT_EQ(Lines(form.Memo2->Lines()),
                      (std::vector<std::string>{"(GMPTZ.TZ100 > 12)",
                                                "  OR (GMPMC.MC002 like '激光''%')"}));
            EXPECT_EQ(Lines(form.Memo1->Lines()),
                      std::vector<std::string>{"(GMPTA.TA001 = 'QC11')"})
                << "the head's lines stay the head's";
            // The choice of OR on the body's rgLogic2 left the head's joining word at AND.
            EXPECT_EQ(form.rgLogic->ItemIndex(), 0);
            form.BBOK->Click();
        })
        .AnswerDialog(mrOk);
    std::string condition, order;
    ASSERT_TRUE(dialog->Execute(condition, order));
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "请输入条件值!");
    // The body lines are joined by CR LF inside the subquery. The body's LEFT JOIN follows the
    // table before the key matches.
    EXPECT_EQ(condition, "((GMPTA.TA001 = 'QC11')) and  ( select count(*) FROM ..GMPTZ GMPTZ"
                         " LEFT JOIN GMPMC ON MC001=TZ004 where  (GMPTA.TA001=GMPTZ.TZ001) and "
                         " (GMPTA.TA002=GMPTZ.TZ002) and  ( (GMPTZ.TZ100 > 12)\r\n  OR "
                         "(GMPMC.MC002 like '激光''%') ) ) > 0 ");

    // The body's Clear empties only the body's lines; unticked, the body is left out.
    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        SwitchBodyOn(form);
        // BBClear2 empties only Memo2 and disables only rgLogic2. The head's line and joining word
        // stay as they were.
        form.BBClear2->Click();
        EXPECT_EQ(form.Memo2->Lines()->Count(), 0);
        EXPECT_FALSE(form.rgLogic2->Enabled());
        EXPECT_EQ(form.Memo1->Lines()->Count(), 1);
        EXPECT_TRUE(form.rgLogic->Enabled());
        AddBodyLine(form, 0, 0, "QC12");
        EXPECT_EQ(Lines(form.Memo2->Lines()), std::vector<std::string>{"(GMPTZ.TZ001 = 'QC12')"})
            << "the first line after clearing has no joining word";
        form.ExtPageControl1->SetActivePage(form.TabSheet2);
        // Unticking chkBody leaves the body lines out, so the condition is the head's line alone.
        form.chkBody->UserClick();
        form.BBOK->Click();
    });
    ASSERT_TRUE(dialog->Execute(condition, order));
    EXPECT_EQ(Trim(condition), "(GMPTA.TA001 = 'QC11')");
}

TEST_F(QBEFormBodyTest, ARestoredPlanLetsEachPageJoinItsNextLineByItsOwnWord) {
    TQBEPlan plan;
    plan.Page = 1;
    plan.TopRows = "500";
    plan.BodyConditions = true;
    plan.BodyText = "(GMPTZ.TZ100 > 3)";
    // Restoring the plan enables each page's joining word according to its own memo: the body has
    // one line and the head none.
    ASSERT_TRUE(dialog->LoadPlan(1, QBEPlanText(plan)));
    EXPECT_TRUE(dialog->rgLogic2->Enabled()) << "the body has a line to join to";
    EXPECT_FALSE(dialog->rgLogic->Enabled()) << "the head has none";
    dialog->rgLogic2->SetItemIndex(1);
    dialog->cboField2->SetItemIndex(0);
    // cboFieldChange is called with cboField2 as sender, as a user's change would, to set up the
    // body's value editor for item 0.
    dialog->cboFieldChange(dialog->cboField2);
    dialog->cboValue2->SetText("QC11");
    dialog->BbAssign2->Click();
    EXPECT_EQ(Lines(dialog->Memo2->Lines()),
              (std::vector<std::string>{"(GMPTZ.TZ100 > 3)", "  OR (GMPTZ.TZ001 = 'QC11')"}));
}

TEST_F(QBEFormBodyTest, TheBodysValueEditorFollowsTheScreensCheckBoxForABodyField) {
    // The check box is bound to TZ004C by name, so the body field at index 3 edits through
    // ckbValue2, and ticking it writes 'Y'.
    auto* passed = new TDBCheckBox(screen.get());
    passed->SetDataField("TZ004C");
    dialog->SetupBody(&body, "GMPTZ", "", "", "TZ001,TZ002");
    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        SwitchBodyOn(form);
        form.cboField2->UserSelect(3);
        EXPECT_TRUE(form.ckbValue2->Visible());
        EXPECT_FALSE(form.cboValue2->Visible());
        EXPECT_TRUE(form.cboValue->Visible()) << "the head's editor keeps its look";
        form.ckbValue2->UserClick();
        form.BbAssign2->Click();
        EXPECT_EQ(Lines(form.Memo2->Lines()), std::vector<std::string>{"(GMPTZ.TZ004C = 'Y')"});
        form.BBCancel->Click();
    });
    std::string condition, order;
    EXPECT_FALSE(dialog->Execute(condition, order));
}

// ---- the grid page, worked with the keyboard

std::vector<std::string> Row(TQBEForm& form, int row) {
    std::vector<std::string> cells;
    for (int col = 0; col < 4; ++col)
        cells.push_back(form.sg1->Cells(col, row));
    return cells;
}

TEST_F(QBEFormTest, DownAndEnterAppendRowsOnlyAfterAFieldAndArrowsTidyEmptyRows) {
    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        TAlignedStringGrid& grid = *form.sg1;
        form.FocusControl(&grid);
        ASSERT_EQ(grid.RowCount(), 3) << "one row per key field";
        // Row 2 has a field, so Down from it appends a row with the defaults 等于 and AND.
        grid.FocusCell(2, 2);
        Application->PressKey(VK_DOWN);
        ASSERT_EQ(grid.RowCount(), 4);
        EXPECT_EQ(grid.Row(), 3);
        EXPECT_EQ(Row(form, 3), (std::vector<std::string>{"", "等于", "", "AND"}));
        // The new row has no field, so Down removes it and only moves back to row 2. The next Down
        // appends a row again, and Up removes it as well.
        Application->PressKey(VK_DOWN);
        EXPECT_EQ(grid.RowCount(), 3) << "a row without a field goes, no second one comes";
        EXPECT_EQ(grid.Row(), 2) << "and the key only tidied up";
        Application->PressKey(VK_DOWN);
        ASSERT_EQ(grid.RowCount(), 4);
        Application->PressKey(VK_UP);
        EXPECT_EQ(grid.RowCount(), 3) << "Up tidies too";
        EXPECT_EQ(grid.Row(), 2);

        // Enter walks the row and, at its end, opens the next one.
        grid.FocusCell(0, 2);
        // Enter moves one column per press. From the joining-word column it appends a row and
        // lands on that row's field cell.
        for (int col = 1; col <= 3; ++col) {
            Application->PressKey(VK_RETURN);
            EXPECT_EQ(grid.Col(), col);
        }
        Application->PressKey(VK_RETURN);
        ASSERT_EQ(grid.RowCount(), 4);
        EXPECT_EQ(grid.Row(), 3);
        EXPECT_EQ(grid.Col(), 0);

        // A field typed in, a number typed into its value: letters do not go in.
        Application->TypeText("粒子数");
        // Two tabs skip the operator cell and reach the value cell.
        Application->PressKey(VK_TAB);
        Application->PressKey(VK_TAB);
        // Only digits and one point are kept as they are typed, so 1a2.5 shows as 12.5.
        Application->TypeText("1a2.5");
        EXPECT_EQ(grid.Cells(2, 3), "12.5");
        // Row 1 gets its value. Row 2 (单号) has none and is left out, so the condition has two
        // parts.
        grid.FocusCell(2, 1);
        Application->TypeText("QC11");
        form.BBOK->Click();
    });
    std::string condition, order;
    ASSERT_TRUE(dialog->Execute(condition, order));
    EXPECT_EQ(condition, " (GMPTA.TA001 = 'QC11' ) AND (GMPTA.TA017 = 12.5 ) ");
}

TEST_F(QBEFormTest, EnterIsTheGridsOnTheConditionPageAndOkOnTheAdvancedPage) {
    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        form.FocusControl(form.sg1);
        form.sg1->FocusCell(0, 1);
        Application->PressKey(VK_RETURN);
        // On the grid, Enter moves to the next cell and leaves the dialog open.
        EXPECT_EQ(form.ModalResult(), mrNone);
        EXPECT_EQ(form.sg1->Col(), 1) << "the grid moved on";
        ASSERT_TRUE(form.ExtPageControl1->UserSelectPage(form.TabSheet2));
        form.cboField->UserSelect(0);
        form.FocusControl(form.cboValue);
        Application->TypeText("QC11");
        form.BbAssign->Click();
        Application->PressKey(VK_ESCAPE);
        EXPECT_EQ(form.ModalResult(), mrCancel) << "Esc closes";
        // Esc set mrCancel. It is reset to mrNone so the dialog stays open for the Enter below,
        // which on the advanced page acts as OK.
        form.SetModalResult(mrNone);
        form.FocusControl(form.cboField);
        Application->PressKey(VK_RETURN);
    });
    std::string condition, order;
    ASSERT_TRUE(dialog->Execute(condition, order)) << "Enter on the advanced page is OK";
    EXPECT_EQ(Trim(condition), "(GMPTA.TA001 = 'QC11')");
}

TEST_F(QBEFormTest, ACellDropsDownItsChoicesAndTheChosenOneFillsIt) {
    auto* judged = new TDataComboBox(screen.get());
    judged->SetDataField("TA022");
    judged->SetMapList(true);
    judged->Items()->SetText("合格\t2\n不合格\t3");
    dialog->SetupMain(&header, "GMPTA", false, "GMPMB.MB002 TA004C", "TA001");
    driver
        .OnForm<TQBEForm>([](TQBEForm& form) {
            TAlignedStringGrid& grid = *form.sg1;
            form.FocusControl(&grid);
            grid.FocusCell(0, 1);
            grid.SetCells(2, 1, "QC11");
            // Alt+Down on the field cell drops the field menu, and choosing 判定 empties the old
            // value. F4 then drops the operator, value and joining-word lists in turn.
            Application->PressKey(VK_DOWN, {ssAlt});
            EXPECT_EQ(grid.Cells(0, 1), "判定");
            EXPECT_EQ(grid.Cells(2, 1), "") << "a new field: the value goes";
            Application->PressKey(VK_TAB);
            Application->PressKey(VK_F4);
            EXPECT_EQ(grid.Cells(1, 1), "大于");
            Application->PressKey(VK_TAB);
            Application->PressKey(VK_F4);
            EXPECT_EQ(grid.Cells(2, 1), "不合格");
            Application->PressKey(VK_TAB);
            Application->PressKey(VK_F4);
            EXPECT_EQ(grid.Cells(3, 1), "OR");
            // This fifth menu is dismissed, so the joining word stays OR.
            Application->PressKey(VK_F4);
            EXPECT_EQ(grid.Cells(3, 1), "OR") << "a dismissed list changes nothing";
            form.BBOK->Click();
        })
        .ChooseMenuItem("Choice5") // the fifth offered field: 判定
        .ChooseMenuItem("Choice4") // the fourth operator
        .ChooseMenuItem("Choice2") // the second value
        .ChooseMenuItem("Choice2") // OR
        .DismissMenu();
    std::string condition, order;
    ASSERT_TRUE(dialog->Execute(condition, order));
    EXPECT_EQ(driver.Menus().size(), 5u);
    // The fourth operator is >, and the chosen text 不合格 is written as its code 3.
    EXPECT_NE(condition.find("GMPTA.TA022 > '3'"), std::string::npos) << condition;
}

TEST_F(QBEFormTest, TheWheelAndAClickOnARowWithAFieldRemoveRowsWithout) {
    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        TAlignedStringGrid& grid = *form.sg1;
        form.FocusControl(&grid);
        grid.FocusCell(2, 2);
        Application->PressKey(VK_DOWN);
        ASSERT_EQ(grid.RowCount(), 4);
        // The wheel turn removes the empty row 3 and puts the cursor back on row 2.
        grid.UserWheel(true);
        EXPECT_EQ(grid.RowCount(), 3) << "the wheel took the empty row away";
        EXPECT_EQ(grid.Row(), 2);
        Application->PressKey(VK_DOWN);
        ASSERT_EQ(grid.RowCount(), 4);
        // A click inside the fieldless row keeps it. A click on a row that has a field removes it
        // and moves there.
        grid.UserClickCell(0, 3);
        EXPECT_EQ(grid.RowCount(), 4) << "a click on the row without a field keeps it";
        grid.UserClickCell(2, 1);
        EXPECT_EQ(grid.RowCount(), 3) << "a click on a row with a field tidies";
        EXPECT_EQ(grid.Row(), 1);
        form.BBCancel->Click();
    });
    std::string condition, order;
    EXPECT_FALSE(dialog->Execute(condition, order));
}

TEST_F(QBEFormTest, CtrlDeleteRemovesTheRowAndClearsTheLastOne) {
    driver.OnForm<TQBEForm>([](TQBEForm& form) {
        TAlignedStringGrid& grid = *form.sg1;
        form.FocusControl(&grid);
        grid.FocusCell(2, 1);
        // Ctrl+Delete removes the current row. When only one condition row is left, it clears all
        // four cells instead.
        Application->PressKey(VK_DELETE, {ssCtrl});
        ASSERT_EQ(grid.RowCount(), 2);
        EXPECT_EQ(grid.Cells(0, 1), "单号") << "the other row moved up";
        Application->PressKey(VK_DELETE, {ssCtrl});
        EXPECT_EQ(grid.RowCount(), 2) << "the only row is cleared, not removed";
        EXPECT_EQ(Row(form, 1), (std::vector<std::string>{"", "", "", ""}));
        form.BBCancel->Click();
    });
    std::string condition, order;
    EXPECT_FALSE(dialog->Execute(condition, order));
}

TEST_F(QBEFormTest, ChoosingAFieldResetsItsValueAndANumberCellHoldsANumberOrNothing) {
    auto* confirmed = new TDBCheckBox(screen.get());
    // A check box bound to TA030 makes the grid start that field's value at N.
    confirmed->SetDataField("TA030");
    dialog->SetupMain(&header, "GMPTA", false, "GMPMB.MB002 TA004C", "TA001");
    driver.OnForm<TQBEForm>([&](TQBEForm& form) {
        TAlignedStringGrid& grid = *form.sg1;
        form.FocusControl(&grid);
        grid.FocusCell(0, 1);
        grid.SetCells(0, 1, "确认码");
        Application->PressKey(VK_TAB);
        EXPECT_EQ(grid.Cells(2, 1), "N") << "a check box starts unticked";
        grid.FocusCell(0, 1);
        grid.SetCells(0, 1, "粒子数");
        Application->PressKey(VK_TAB);
        EXPECT_EQ(grid.Cells(2, 1), "") << "another field: the value goes";
        Application->PressKey(VK_TAB);
        // A value that does not parse as a number is emptied on leaving the cell, and the move to
        // column 3 still happens.
        grid.SetCells(2, 1, "abc");
        Application->PressKey(VK_TAB);
        EXPECT_EQ(grid.Cells(2, 1), "") << "not a number: emptied";
        EXPECT_EQ(grid.Col(), 3);
        form.BBCancel->Click();
    });
    std::string condition, order;
    EXPECT_FALSE(dialog->Execute(condition, order));
}

} // namespace
