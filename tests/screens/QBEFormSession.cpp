// The query dialog against the in-process application server on the demo site of each engine:
// its condition opens exactly the matching inspections, and its plans are saved, reopened and
// deleted on the server for their user only.
#include "data/ModuleSession.h"

#include "data/ClientCodePage.h"

#include "controls/ExtPage.h"
#include "data/KnlBase.h"
#include "data/RadicalCD.h"
#include "data/SocketConnection.h"
#include "localisation/CodeConverter.h"
#include "localisation/TranslatorU.h"
#include "outside/appserver/AppServer.h"
#include "platform/controls/Keys.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/AlignedGrid.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "screens/DocuConditionCF.h"
#include "screens/QBEForm.h"
#include "support/SourceFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A module whose main client dataset reaches the in-process application server, named by
// AppServerClassName, through the provider pvdMain.
class TQueryModule : public TdmRadical {
public:
    explicit TQueryModule(TComponent* owner) : TdmRadical(owner) {
        MIDAS->SetServerName(AppServerClassName);
        cdsMain = new TClientDataSet(this);
        cdsMain->SetName("cdsMain");
        cdsMain->SetRemoteServer(MIDAS);
        cdsMain->SetProviderName("pvdMain");
    }
    // Opening with the condition 1=2 fetches the fields with no rows, so tests can set labels and
    // masks on cdsMain before any real query runs. The module counts as open when cdsMain is
    // active.
    bool OpenDataSets() override {
        OpenWithCondition(cdsMain, "1=2", "");
        return cdsMain->Active();
    }
    TClientDataSet* cdsMain;
};

class QBEFormSession : public TModuleSessionTest<TQueryModule> {
protected:
    // The dialogs are freed before the base class's TearDown runs, while the modules they were
    // handed through SetModule still exist.
    void TearDown() override {
        dialogs.clear();
        TModuleSessionTest<TQueryModule>::TearDown();
    }

    /// The dialog of a screen of `user` on the inspection header.
    TQBEForm& Dialog(const std::string& user) {
        // Each call connects a fresh module for user. Labels on the two key fields give the
        // dialog's grid a row for each of them.
        TQueryModule& module = Connected(user);
        module.cdsMain->FieldByName("TA001")->SetDisplayLabel("单别");
        module.cdsMain->FieldByName("TA002")->SetDisplayLabel("单号");
        // The dialog has no owner, so dialogs keeps it alive and frees it with TFreeObject.
        dialogs.emplace_back(NewObject<TQBEForm>(nullptr));
        TQBEForm& dialog = *dialogs.back();
        dialog.SetModule(&module);
        dialog.SetupMain(module.cdsMain, "GMPTA", false, "", "TA001,TA002");
        return dialog;
    }

    // Selects a saved plan by its caption in lstCondition, so that btnOpen and btnDelete act on
    // it.
    static void SelectPlan(TQBEForm& dialog, const std::string& name) {
        dialog.lstCondition->SetItemIndex(dialog.lstCondition->Items()->IndexOf(name));
    }

    std::vector<std::unique_ptr<TQBEForm, TFreeObject>> dialogs;
};

TEST_P(QBEFormSession, AWrongDateOrMonthInTheGridIsToldAndKeepsTheCell) {
    TQueryModule& module = Connected("QC01");
    module.cdsMain->FieldByName("TA003")->SetDisplayLabel("单据日期");
    // The date and year-month masks come from the module, which makes the dialog check cells of
    // these two fields as dates and months when they are left.
    module.cdsMain->FieldByName("TA003")->SetEditMask(module.DateFieldEditMask());
    module.cdsMain->FieldByName("TA005")->SetDisplayLabel("年月");
    module.cdsMain->FieldByName("TA005")->SetEditMask(module.YMFieldEditMask());
    dialogs.emplace_back(NewObject<TQBEForm>(nullptr));
    TQBEForm& dialog = *dialogs.back();
    dialog.SetModule(&module);
    dialog.SetupMain(module.cdsMain, "GMPTA", false, "", "TA001");
    // Writes label into the field cell of row 1, tabs twice past the operator into the value
    // column, sets value and tabs out. Leaving the value cell is what triggers the check.
    const auto enter = [](TQBEForm& form, const char* label, const char* value) {
        TAlignedStringGrid& grid = *form.sg1;
        grid.FocusCell(0, 1);
        grid.SetCells(0, 1, label);
        Application->PressKey(VK_TAB);
        Application->PressKey(VK_TAB);
        grid.SetCells(2, 1, value);
        Application->PressKey(VK_TAB);
    };
    driver
        .OnForm<TQBEForm>([&](TQBEForm& form) {
            TAlignedStringGrid& grid = *form.sg1;
            form.FocusControl(&grid);
            // Each wrong date is refused with a message and keeps column 2: 30 February in 2024, a
            // year before 1753, month 13, and text. The accepted dates below show that 1753/01/01
            // and 9999/12/31 are the bounds and that 2024/02/29 counts as a leap day.
            const char* const wrongDates[] = {"2024/02/30", "1752/12/31", "2024/13/01", "abc"};
            // An empty value passes without a message. So the five answered dialogs are the four
            // wrong dates and the one wrong month.
            enter(form, "单据日期", "");
            grid.FocusCell(2, 1);
            for (const char* wrong : wrongDates) {
                grid.SetCells(2, 1, wrong);
                Application->PressKey(VK_TAB);
                EXPECT_EQ(grid.Col(), 2) << wrong << " keeps the cell";
            }
            for (const char* right : {"2024/02/29", "1753/01/01", "9999/12/31"}) {
                grid.SetCells(2, 1, right);
                Application->PressKey(VK_TAB);
                EXPECT_EQ(grid.Col(), 3) << right;
                // Focus goes back to the value cell so that each right date is checked from the
                // same place.
                grid.FocusCell(2, 1);
            }
            enter(form, "年月", "2024/13");
            EXPECT_EQ(grid.Col(), 2) << "a wrong month keeps the cell";
            grid.SetCells(2, 1, "2024/12");
            Application->PressKey(VK_TAB);
            EXPECT_EQ(grid.Col(), 3);
            form.BBCancel->Click();
        })
        .AnswerDialog(mrOk)
        .AnswerDialog(mrOk)
        .AnswerDialog(mrOk)
        .AnswerDialog(mrOk)
        .AnswerDialog(mrOk);
    std::string condition, order;
    EXPECT_FALSE(dialog.Execute(condition, order));
    // find(...) == 0 checks the prefix: the four date messages start with 日期 and the month message
    // with 月份.
    ASSERT_EQ(driver.Dialogs().size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(driver.Dialogs()[i].Text.find("日期"), 0u) << driver.Dialogs()[i].Text;
    EXPECT_EQ(driver.Dialogs()[4].Text.find("月份"), 0u) << driver.Dialogs()[4].Text;
}

TEST_P(QBEFormSession, TheDialogsConditionOpensExactlyTheMatchingInspections) {
    TQBEForm& dialog = Dialog("QC01");
    // Row 1 holds the first key field and row 2 the second. The operator 起始于 with 2 corresponds to
    // the LIKE '2%' in the direct query below.
    dialog.sg1->SetCells(2, 1, "QC11");
    dialog.sg1->SetCells(1, 2, "起始于");
    dialog.sg1->SetCells(2, 2, "2");
    driver.OnForm<TQBEForm>([](TQBEForm& form) { form.BBOK->Click(); });
    std::string condition, order;
    ASSERT_TRUE(dialog.Execute(condition, order));
    // modules.back() is the module Dialog just connected. Its cdsMain is reopened with the
    // condition and order the dialog gave.
    TQueryModule& module = *modules.back();
    OpenWithCondition(module.cdsMain, condition, order);
    const auto expected = Site()
                              .Connection()
                              .Query("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11' AND "
                                     "TA002 LIKE '2%'")
                              .Rows.at(0)
                              .at(0)
                              .AsInt64();
    // The expected count comes straight from the site's database. It must be positive so the
    // comparison cannot pass as zero against zero.
    ASSERT_GT(expected, 0);
    EXPECT_EQ(module.cdsMain->RecordCount(), expected);
}

TEST_P(QBEFormSession, BodyConditionsAddedThroughTheBodyEditorsOpenExactlyTheMatchingInspections) {
    TQBEForm& dialog = Dialog("QC01");
    TQueryModule& module = *modules.back();
    // lines is a nested dataset over the header's qryBody field, so the body editors are offered
    // the detail's fields as the server sends them.
    TClientDataSet lines(nullptr);
    lines.SetDataSetField(static_cast<TDataSetField*>(module.cdsMain->FieldByName("qryBody")));
    lines.Open();
    // An inspection is its type, number and count; its lines carry all three.
    dialog.SetupMain(module.cdsMain, "GMPTA", false, "", "TA001,TA002,TA027");
    // The body key TZ001,TZ002,TZ003 is matched in order to the head key TA001,TA002,TA027. The
    // EXISTS in the expected SQL shows the same pairing.
    dialog.SetupBody(&lines, "GMPTZ", "", "", "TZ001,TZ002,TZ003");
    // Items are padded labels, a tab, then the column. So the item is found by its ending "\t" +
    // column. A missing column fails the test and falls back to 0.
    const auto fieldIndex = [&dialog](const std::string& column) {
        for (int i = 0; i < dialog.cboField2->Items()->Count(); ++i)
            if (dialog.cboField2->Items()->Strings(i).ends_with("\t" + column))
                return i;
        ADD_FAILURE() << column << " is not offered on the body page";
        return 0;
    };
    const int flagged = fieldIndex("TZ005");
    const int bacteria = fieldIndex("UDF53");
    driver.OnForm<TQBEForm>([&](TQBEForm& form) {
        form.ExtPageControl1->SetActivePage(form.TabSheet2);
        form.cboField->UserSelect(0); // TA001
        form.FocusControl(form.cboValue);
        Application->TypeText("QC11");
        form.BbAssign->Click();
        form.chkBody->UserClick();
        form.cboField2->UserSelect(flagged);
        form.FocusControl(form.cboValue2);
        Application->TypeText("Y");
        form.BbAssign2->Click();
        // Item 1 of rgLogic2 joins the next body line with OR. This gives (TZ005 = 'Y' OR UDF53 >
        // 5) inside the EXISTS.
        form.rgLogic2->UserSelect(1);
        form.cboField2->UserSelect(bacteria);
        form.CbOperator2->UserSelect(3); // 大于
        form.FocusControl(form.cboValue2);
        Application->TypeText("5");
        form.BbAssign2->Click();
        ASSERT_EQ(form.Memo2->Lines()->Count(), 2);
        form.BBOK->Click();
    });
    std::string condition, order;
    ASSERT_TRUE(dialog.Execute(condition, order));
    OpenWithCondition(module.cdsMain, condition, order);
    const auto count = [this](const std::string& sql) {
        return Site().Connection().Query(sql).Rows.at(0).at(0).AsInt64();
    };
    const auto expected = count("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11' AND EXISTS "
                                "(SELECT 1 FROM GMPTZ WHERE TZ001 = TA001 AND TZ002 = TA002 AND "
                                "TZ003 = TA027 AND (TZ005 = 'Y' OR UDF53 > 5))");
    ASSERT_GT(expected, 0);
    // The body filter must leave some inspections out. Otherwise a condition that ignored the body
    // lines would pass too.
    ASSERT_LT(expected, count("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11'"))
        << "the body lines must leave some inspections out";
    EXPECT_EQ(module.cdsMain->RecordCount(), expected) << condition;
}

TEST_P(QBEFormSession, APlanIsSavedReopenedAndDeletedForItsUserOnly) {
    TQBEForm& mine = Dialog("QC01");
    mine.sg1->SetCells(2, 1, "QC11");
    // The plan captures the cells as they are now, a value and the OR join. Both are changed
    // before reopening so the restore is visible.
    mine.sg1->SetCells(3, 1, "OR");
    // The name dialog that btnInsert opens is answered with the plan name and OK.
    driver.OnForm<TfrmDocuCondition>([](TfrmDocuCondition& form) {
        form.edConName->SetText("每日巡检");
        form.btnOk->Click();
    });
    mine.btnInsert->Click();
    ASSERT_EQ(mine.lstCondition->Items()->Count(), 1);
    EXPECT_EQ(mine.lstCondition->Items()->Strings(0), "每日巡检");

    // A second user connects a module of their own. That user's dialog lists none of the first
    // user's plans.
    TQBEForm& theirs = Dialog("QC02");
    EXPECT_EQ(theirs.lstCondition->Items()->Count(), 0) << "another user's plans stay invisible";

    mine.sg1->SetCells(2, 1, "");
    mine.sg1->SetCells(3, 1, "AND");
    SelectPlan(mine, "每日巡检");
    mine.btnOpen->Click();
    EXPECT_EQ(mine.sg1->Cells(2, 1), "QC11");
    EXPECT_EQ(mine.sg1->Cells(3, 1), "OR");

    // The delete confirmation is answered Yes before btnDelete is clicked.
    driver.AnswerDialog(mrYes);
    SelectPlan(mine, "每日巡检");
    mine.btnDelete->Click();
    EXPECT_EQ(mine.lstCondition->Items()->Count(), 0);
}

TEST_P(QBEFormSession, APlanTakesANewNameOfUpToTwentyCharactersNotInUse) {
    TQBEForm& dialog = Dialog("QC01");
    for (const char* name : {"日报", "周报"}) {
        driver.OnForm<TfrmDocuCondition>([name](TfrmDocuCondition& form) {
            form.edConName->SetText(name);
            form.btnOk->Click();
        });
        dialog.btnInsert->Click();
    }
    ASSERT_EQ(dialog.lstCondition->Items()->Count(), 2);
    // twenty is exactly twenty characters: three, then ten, then seven. Adding one more makes
    // twenty-one, which is refused, so the limit counts characters, not bytes.
    const std::string twenty = "洁净室一二三四五六七八九十甲乙丙丁戊己庚";
    // Three OK answers are queued for the three refusals below, which come in this order: blank,
    // too long, in use.
    driver.AnswerDialog(mrOk).AnswerDialog(mrOk).AnswerDialog(mrOk);
    // A name made of spaces counts as blank.
    EXPECT_FALSE(dialog.RenamePlan("日报", "  "));
    EXPECT_FALSE(dialog.RenamePlan("日报", twenty + "辛"));
    EXPECT_FALSE(dialog.RenamePlan("日报", "周报"));
    ASSERT_EQ(driver.Dialogs().size(), 3u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "方案名不可空白!");
    EXPECT_EQ(driver.Dialogs()[1].Text, "方案名不可超过20个字!");
    EXPECT_EQ(driver.Dialogs()[2].Text, "方案名已存在!");
    // Renaming a plan to its own name returns true and raises no message. The dialog count still
    // being 3 at the end shows this.
    EXPECT_TRUE(dialog.RenamePlan("日报", "日报")) << "an unchanged name does nothing";
    EXPECT_TRUE(dialog.RenamePlan("日报", twenty));
    EXPECT_GE(dialog.lstCondition->Items()->IndexOf(twenty), 0);
    EXPECT_LT(dialog.lstCondition->Items()->IndexOf("日报"), 0);
    EXPECT_EQ(driver.Dialogs().size(), 3u);
}

TEST_P(QBEFormSession, APlanIsRenamedByEditingItsCaptionInTheList) {
    TQBEForm& dialog = Dialog("QC01");
    for (const char* name : {"甲方案", "乙方案"}) {
        driver.OnForm<TfrmDocuCondition>([name](TfrmDocuCondition& form) {
            form.edConName->SetText(name);
            form.btnOk->Click();
        });
        dialog.btnInsert->Click();
    }
    // Selects plan in the list, opens its caption editor with F2, types over the selected caption
    // and ends with endKey. Either key closes the editor and returns focus to lstCondition.
    const auto editCaption = [](TQBEForm& form, const std::string& plan, Word endKey,
                                const std::string& typed) {
        form.FocusControl(form.lstCondition);
        SelectPlan(form, plan);
        Application->PressKey(VK_F2);
        ASSERT_NE(form.CaptionEditor(), nullptr) << "F2 opens the caption";
        EXPECT_EQ(form.ActiveControl(), form.CaptionEditor());
        EXPECT_EQ(form.CaptionEditor()->Text(), plan);
        Application->TypeText(typed); // the selected caption is replaced
        Application->PressKey(endKey);
        EXPECT_EQ(form.CaptionEditor(), nullptr);
        EXPECT_EQ(form.ActiveControl(), form.lstCondition);
    };
    driver
        .OnForm<TQBEForm>([&](TQBEForm& form) {
            // Esc drops the typed name, so 甲方案 is still there for the next edit.
            editCaption(form, "甲方案", VK_ESCAPE, "月报");
            // Enter with a name already in use raises 方案名已存在!, answered by the queued OK, and
            // keeps the caption 甲方案.
            editCaption(form, "甲方案", VK_RETURN, "乙方案");
            EXPECT_EQ(form.lstCondition->Items()->Strings(form.lstCondition->ItemIndex()), "甲方案")
                << "a name in use leaves the old caption";
            editCaption(form, "甲方案", VK_RETURN, "洁净室改名方案");
            EXPECT_EQ(form.lstCondition->Items()->Strings(form.lstCondition->ItemIndex()),
                      "洁净室改名方案");
            // Both keys were taken by the caption editor, so the dialog is still open with no
            // modal result until BBCancel.
            EXPECT_EQ(form.ModalResult(), mrNone) << "Enter and Esc stayed in the caption";
            form.BBCancel->Click();
        })
        .AnswerDialog(mrOk);
    std::string condition, order;
    EXPECT_FALSE(dialog.Execute(condition, order));
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "方案名已存在!");
    // The rename reached the server: DOCUS holds exactly one plan under the new name.
    EXPECT_EQ(Text("SELECT COUNT(*) FROM DOCUS WHERE NCONDITION = '洁净室改名方案'"), "1");
}

// A user on code page 950 types Traditional values; the database holds 936 texts.
TEST_P(QBEFormSession, TraditionalValuesReachTheDatabaseInItsCodePage) {
    // The client settings for code page 950 are applied before the dialog is built. A fatal
    // failure inside the helper stops the test here.
    ASSERT_NO_FATAL_FAILURE(UseClientSettings(ClientCodePage(folder, "950")));
    TQBEForm& dialog = Dialog("QC01");
    ASSERT_TRUE(dialog.KtConverter);
    // Row 1 is cleared and the grid is cut to the header row plus one condition row, which is then
    // filled by hand.
    dialog.sg1->SetCells(2, 1, "");
    dialog.sg1->SetRowCount(2);
    dialog.sg1->SetCells(0, 1, "单别");
    dialog.sg1->SetCells(1, 1, "包含");
    dialog.sg1->SetCells(2, 1, "潔淨室");
    driver.OnForm<TQBEForm>([](TQBEForm& form) { form.BBOK->Click(); });
    std::string condition, order;
    ASSERT_TRUE(dialog.Execute(condition, order));
    // Execute gives the condition converted to the database's characters, while GetCondition keeps
    // the characters as the user typed them.
    EXPECT_EQ(condition, " (GMPTA.TA001 like '%洁净室%' ) ");
    EXPECT_EQ(dialog.GetCondition(), " (GMPTA.TA001 like '%潔淨室%' ) ") << "kept unconverted";
}

TEST_P(QBEFormSession, AConditionTheServerRefusesIsToldAndTheDialogKeepsTheText) {
    TQBEForm& dialog = Dialog("QC01");
    TQueryModule& module = *modules.back();
    // Reopens cdsMain with the condition and order. Returns the exception text, or an empty string
    // when the server accepts them. The dialog runs this on OK and stays open on a non-empty
    // answer.
    dialog.ConditionCheck = [&module](const std::string& condition, const std::string& order) {
        try {
            module.cdsMain->Close();
            module.cdsMain->DataRequest(VarArrayOf({condition, order}));
            module.cdsMain->Open();
            return std::string();
        } catch (const Exception& e) {
            return std::string(e.what());
        }
    };
    // The row count before the refused text, kept to show afterwards that no rows changed.
    const auto before = Site().Connection().Query("SELECT COUNT(*) FROM GMPTA").Rows.at(0).at(0);
    dialog.ExtPageControl1->SetActivePage(dialog.TabSheet2);
    // The text follows the condition with a second statement after a semicolon. The server refuses
    // it, and the dialog must show the refusal and keep the text.
    const std::string hostile = "(GMPTA.TA001 = 'QC11'); DELETE FROM GMPTA; --";
    dialog.Memo1->Lines()->SetText(hostile);
    // The first OK is refused and its message answered. The next OnForm step then finds the dialog
    // still shown, replaces the text and presses OK again.
    driver.OnForm<TQBEForm>([](TQBEForm& form) { form.BBOK->Click(); })
        .AnswerDialog(mrOk)
        .OnForm<TQBEForm>([&](TQBEForm& form) {
            EXPECT_TRUE(form.Visible());
            EXPECT_EQ(Trim(form.Memo1->Lines()->Text()), hostile) << "the text is kept";
            form.Memo1->Lines()->SetText("(GMPTA.TA001 = 'QC11')");
            form.BBOK->Click();
        });
    std::string condition, order;
    ASSERT_TRUE(dialog.Execute(condition, order));
    EXPECT_EQ(Trim(condition), "(GMPTA.TA001 = 'QC11')");
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    // The only message carries the server's refusal, recognised by the word refused.
    EXPECT_NE(driver.Dialogs()[0].Text.find("refused"), std::string::npos)
        << driver.Dialogs()[0].Text;
    EXPECT_EQ(Site().Connection().Query("SELECT COUNT(*) FROM GMPTA").Rows.at(0).at(0).AsInt64(),
              before.AsInt64());
}

// Every test runs once per engine in HostEngines, with HostEngineName giving each instance its
// name.
INSTANTIATE_TEST_SUITE_P(Engines, QBEFormSession, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
