// Approval and copying on the inspection screen, hosted as the work center runs it, on the demo
// site of each engine: the commands and the stamp by the approval code and the rights, the
// approval through the real transaction manager (what it writes, what it refuses and why), the
// batch with its summary, the approval after saving, and the copy of a document with its lines.
// This test program's name contains "Corvane", so its screens run hosted.
#include "data/ModuleSession.h"

#include "program/InspectionScreenStart.h"

#include "controls/FDBGrid.h"
#include "outside/txnmanager/TxnManager.h"
#include "platform/controls/Menus.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "program/CLNI07CD.h"
#include "program/CLNI07CF.h"
#include "runtime/LibStrs.h"
#include "screens/ConfirmStamps.h"
#include "screens/KTConfirmDate.h"
#include "screens/KtCopy.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;

class InspectionApproval : public TModuleSessionTest<TdmCLNI07> {
protected:
    void SetUp() override {
        TModuleSessionTest<TdmCLNI07>::SetUp();
        StartOnFreshSite();
    }

    void TearDown() override {
        screens.clear();
        UnregisterOleClass(TxnManagerClassName);
        TModuleSessionTest<TdmCLNI07>::TearDown();
    }

    /// The screen started for the user, with the host's objects and the transaction manager
    /// of the user's login; messages show the site's own texts.
    TfrmCLNI07& Started(const std::string& user) {
        RegisterTxnManagerClass({Site().DBName(), "DEMO", user});
        screens.push_back(StartInspectionScreen(Site().DBName(), user));
        return *screens.back();
    }

    /// Keys of documents of type QC11 with the approval code, by key.
    std::vector<std::vector<std::string>> Documents(const std::string& code, int count) {
        TSqlResult rows = Site().Connection().Query(
            "SELECT TA001, TA002, TA027 FROM GMPTA WHERE TA001 = 'QC11' AND TA012 = ? "
            "ORDER BY TA002, TA027 LIMIT " +
                std::to_string(count),
            {code});
        std::vector<std::vector<std::string>> keys;
        for (const TSqlRow& row : rows.Rows)
            keys.push_back({VarToStr(row[0]), VarToStr(row[1]), VarToStr(row[2])});
        EXPECT_EQ(keys.size(), static_cast<std::size_t>(count));
        return keys;
    }

    static std::string KeyCondition(const std::vector<std::string>& key) {
        return "GMPTA.TA001 = '" + key[0] + "' AND GMPTA.TA002 = '" + key[1] +
               "' AND GMPTA.TA027 = '" + key[2] + "'";
    }

    /// Shows the document on the screen.
    static void Open(TfrmCLNI07& screen, const std::vector<std::string>& key) {
        screen.ApplyCondition(screen.Header(), KeyCondition(key), "");
        ASSERT_EQ(screen.Header()->RecordCount(), 1);
        screen.UpdateButtons();
    }

    std::string Stored(const std::string& column, const std::vector<std::string>& key) {
        return Text("SELECT " + column + " FROM GMPTA WHERE TA001 = '" + key[0] +
                    "' AND TA002 = '" + key[1] + "' AND TA027 = '" + key[2] + "'");
    }

    /// Another user saves the document meanwhile: its FLAG moves on.
    void ChangedByAnotherUser(const std::vector<std::string>& key) {
        Site().Connection().Execute(
            "UPDATE GMPTA SET TA032 = 'QC02', FLAG = (FLAG + 1) % 1000, MODIFIER = 'QC02' "
            "WHERE TA001 = ? AND TA002 = ? AND TA027 = ?",
            {key[0], key[1], key[2]});
    }

    int LogRows(const std::vector<std::string>& key, const std::string& action,
                const std::string& result) {
        return std::stoi(Text("SELECT COUNT(*) FROM APRLOG WHERE AL006 = '" + key[0] + "-" +
                              key[1] + "-" + key[2] + "' AND AL005 = '" + action +
                              "' AND AL007 = '" + result + "'"));
    }

    /// The state of the approval commands: approve, unapprove, void (buttons; the menu items
    /// must agree).
    static std::vector<bool> Commands(TfrmCLNI07& screen) {
        EXPECT_EQ(screen.btnConfirm->Enabled(), screen.miConfirm->Enabled());
        EXPECT_EQ(screen.btnUnConfirm->Enabled(), screen.miUnConfirm->Enabled());
        EXPECT_EQ(screen.btnInvalid->Enabled(), screen.miInvalid->Enabled());
        return {screen.btnConfirm->Enabled(), screen.btnUnConfirm->Enabled(),
                screen.btnInvalid->Enabled()};
    }

    /// Whether the stamp shown is the named one.
    static bool ShowsStamp(TfrmCLNI07& screen, const std::string& name) {
        const TBitmap* shown = screen.StampShown();
        if (name.empty())
            return shown == nullptr && screen.ImgConfirm->Picture()->Bitmap()->Empty();
        TBitmap expected;
        LoadStampBitmap(name, expected);
        const TBitmap* image = screen.ImgConfirm->Picture()->Bitmap();
        if (!shown || image->Width() != expected.Width())
            return false;
        for (int y = 0; y < expected.Height(); ++y)
            for (int x = 0; x < expected.Width(); ++x)
                if (image->Pixel(x, y) != expected.Pixel(x, y))
                    return false;
        return true;
    }

    std::vector<InspectionScreenPtr> screens;
    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "936"};
};

TEST_P(InspectionApproval, ApproveUnapproveVoidAndCancelVoidAStampedDocument) {
    TfrmCLNI07& screen = Started("QA01");
    const auto key = Documents("N", 1)[0];
    const int flag = std::stoi(Stored("FLAG", key));
    Open(screen, key);
    EXPECT_EQ(Commands(screen), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(ShowsStamp(screen, ""));

    // Cancelling the date dialog approves nothing.
    driver.OnForm<TKTConfirmDateForm>([](TKTConfirmDateForm& form) { form.btnCancel->Click(); });
    screen.btnConfirm->Click();
    EXPECT_EQ(Stored("TA012", key), "N");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM APRLOG"), "0");

    // Approve from the button: the date dialog offers a date, the user types another.
    std::string typed;
    driver.OnForm<TKTConfirmDateForm>([&typed](TKTConfirmDateForm& form) {
        typed = FormatDateByStyle(form.DateOrder, form.DateSeparator, EncodeDate(2024, 11, 15));
        form.edDate01->SetText(typed);
        form.btnOK->Click();
    });
    screen.btnConfirm->Click();
    EXPECT_FALSE(typed.empty()) << "the approval from the button asks for the date";
    EXPECT_EQ(Stored("TA012", key), "Y");
    EXPECT_EQ(Stored("TA013", key), "QA01");
    EXPECT_EQ(Stored("TA011", key), "20241115");
    EXPECT_EQ(Stored("FLAG", key), std::to_string(flag + 1));
    EXPECT_EQ(LogRows(key, "DO", "Y"), 1);
    EXPECT_EQ(screen.Header()->FieldByName("TA012")->AsString(), "Y") << "the screen re-read it";
    EXPECT_TRUE(ShowsStamp(screen, "CONFIRM"));
    EXPECT_EQ(screen.ImgConfirm->Parent(), screen.pnlHead) << "on the header's panel";
    EXPECT_EQ(screen.ImgConfirm->Left() + screen.ImgConfirm->Width() + 5, screen.pnlHead->Width());
    EXPECT_EQ(Commands(screen), (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(screen.btnEdit->Enabled()) << "an approved document is not changed";
    EXPECT_FALSE(screen.btnDelete->Enabled());

    // Unapprove: no date asked; the date stays, it is also the inspection's date.
    screen.miUnConfirm->Click();
    EXPECT_EQ(Stored("TA012", key), "N");
    EXPECT_EQ(Stored("TA013", key), "");
    EXPECT_EQ(Stored("TA011", key), "20241115");
    EXPECT_EQ(LogRows(key, "UNDO", "Y"), 1);
    EXPECT_TRUE(ShowsStamp(screen, ""));
    EXPECT_EQ(Commands(screen), (std::vector<bool>{true, false, true}));

    // Void asks first; "Cancel" leaves it.
    driver.AnswerDialog(mrCancel);
    screen.btnInvalid->Click();
    EXPECT_EQ(Stored("TA012", key), "N");
    driver.AnswerDialog(mrOk);
    screen.btnInvalid->Click();
    EXPECT_EQ(Stored("TA012", key), "V");
    EXPECT_EQ(LogRows(key, "VOID", "Y"), 1);
    EXPECT_TRUE(ShowsStamp(screen, "INVALID"));
    EXPECT_EQ(Commands(screen), (std::vector<bool>{false, false, false}));

    // Cancel the void.
    EXPECT_TRUE(screen.DoConfirmAction(ConfirmActionCancelVoid, false));
    EXPECT_EQ(Stored("TA012", key), "N");
    EXPECT_EQ(LogRows(key, "UNVOID", "Y"), 1);
    EXPECT_EQ(Stored("FLAG", key), std::to_string(flag + 4));
    EXPECT_EQ(Commands(screen), (std::vector<bool>{true, false, true}));
    ASSERT_EQ(driver.Dialogs().size(), 2u);
    EXPECT_EQ(driver.Problems(), "");
}

// The approval date field is also the inspection date: approving with the date the dialog
// offers (the document's own, SYS025 other than "1") and unapproving leaves it as it was, and
// the unapproved document saves again with it.
TEST_P(InspectionApproval, UnapprovingKeepsTheInspectionDate) {
    Site().Connection().Execute("UPDATE SYSPARA SET SP003 = '2' WHERE SP002 = 'SYS025'");
    TfrmCLNI07& screen = Started("QA01");
    const auto key = Documents("N", 1)[0];
    Site().Connection().Execute(
        "UPDATE GMPTA SET TA011 = '20230607' WHERE TA001 = ? AND TA002 = ? AND TA027 = ?",
        {key[0], key[1], key[2]});
    const std::string inspectionDate = Stored("TA011", key);
    ASSERT_EQ(inspectionDate, "20230607");
    Open(screen, key);

    driver.OnForm<TKTConfirmDateForm>([](TKTConfirmDateForm& form) { form.btnOK->Click(); });
    screen.btnConfirm->Click();
    ASSERT_EQ(Stored("TA012", key), "Y");
    EXPECT_EQ(Stored("TA011", key), inspectionDate) << "the offered date is the document's";

    screen.miUnConfirm->Click();
    ASSERT_EQ(Stored("TA012", key), "N");
    EXPECT_EQ(Stored("TA013", key), "");
    EXPECT_EQ(Stored("TA011", key), inspectionDate);
    EXPECT_EQ(screen.Header()->FieldByName("TA011")->AsString(), inspectionDate)
        << "the screen re-read it";

    // The save sends the approval fields as stored; the server lets it through.
    ASSERT_TRUE(screen.EditRecord());
    screen.Header()->FieldByName("TA014")->SetText("after unapproval");
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(Stored("TA014", key), "after unapproval");
    EXPECT_EQ(Stored("TA011", key), inspectionDate);
    EXPECT_EQ(Stored("TA012", key), "N");
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionApproval, ADocumentAnotherUserChangedIsRefusedNamingIt) {
    TfrmCLNI07& screen = Started("QA01");
    const auto key = Documents("N", 1)[0];
    Open(screen, key);
    ChangedByAnotherUser(key);
    driver.AnswerDialog(mrOk);
    EXPECT_THROW(screen.DoConfirmAction(ConfirmActionConfirm, false), EAbort);
    EXPECT_EQ(Stored("TA012", key), "N") << "never approved unseen";
    EXPECT_EQ(Stored("TA032", key), "QC02");
    EXPECT_EQ(LogRows(key, "DO", "N"), 1);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_THAT(driver.Dialogs()[0].Text, HasSubstr(key[0] + "-" + key[1] + "-" + key[2]));
    EXPECT_THAT(driver.Dialogs()[0].Text, HasSubstr("已被其他用户修改"));
    // The screen shows what is stored now; approving again goes through.
    EXPECT_EQ(screen.Header()->FieldByName("TA032")->AsString(), "QC02");
    EXPECT_TRUE(screen.DoConfirmAction(ConfirmActionConfirm, false));
    EXPECT_EQ(Stored("TA012", key), "Y");
    EXPECT_EQ(driver.Problems(), "");
}

// A list longer than one packet, a document approved in it: the screen reads the list again
// from the approved document onward and shows the document as the transaction manager left
// it, the following documents as they are stored.
TEST_P(InspectionApproval, AfterAnApprovalTheListShowsTheApprovedDocumentAndThoseAfterIt) {
    // The fifth routine inspection in key order is open for approval.
    Site().Connection().Execute(
        "UPDATE GMPTA SET TA012 = 'N', TA013 = '', TA011 = TA003 WHERE TA001 = 'QC11' AND TA002 "
        "= (SELECT TA002 FROM GMPTA WHERE TA001 = 'QC11' ORDER BY TA002, TA027 LIMIT 1 OFFSET 4)");
    TfrmCLNI07& screen = Started("QA01");
    TClientDataSet* header = screen.Header();
    screen.ApplyCondition(header, "GMPTA.TA001 = 'QC11'", "");
    ASSERT_LT(header->RecordCount(), std::stoi(Text("SELECT COUNT(*) FROM GMPTA WHERE TA001 = "
                                                    "'QC11'")))
        << "the list has rows left to fetch";
    auto keyOf = [header] {
        return std::vector<std::string>{header->FieldByName("TA001")->AsString(),
                                        header->FieldByName("TA002")->AsString(),
                                        header->FieldByName("TA027")->AsString()};
    };
    header->First();
    header->MoveBy(4);
    const auto key = keyOf();
    ASSERT_EQ(header->FieldByName("TA012")->AsString(), "N");
    header->Prior();
    const auto before = keyOf();
    header->MoveBy(2);
    const auto after = keyOf();
    header->Prior();
    screen.UpdateButtons();

    ASSERT_TRUE(screen.DoConfirmAction(ConfirmActionConfirm, false));
    ASSERT_EQ(Stored("TA012", key), "Y");
    EXPECT_EQ(keyOf(), key) << "the current document stays";
    EXPECT_EQ(header->FieldByName("TA012")->AsString(), "Y");
    EXPECT_EQ(header->FieldByName("TA013")->AsString(), "QA01");
    EXPECT_TRUE(ShowsStamp(screen, "CONFIRM"));
    EXPECT_EQ(Commands(screen), (std::vector<bool>{false, true, false}));
    header->Next();
    EXPECT_EQ(keyOf(), after);
    EXPECT_EQ(header->FieldByName("TA012")->AsString(), Stored("TA012", after));
    header->First();
    EXPECT_EQ(keyOf(), key) << "the list starts at the approved document";
    EXPECT_FALSE(
        header->Locate("TA001;TA002;TA027", VarArrayOf({before[0], before[1], before[2]}), {}));
    EXPECT_EQ(driver.Problems(), "");
}

// QC01 may not approve: the screen offers nothing, and a screen that skips its own check is
// still refused by the transaction manager.
TEST_P(InspectionApproval, AUserWithoutTheRightIsRefusedByTheServer) {
    TfrmCLNI07& screen = Started("QC01");
    const auto open = Documents("N", 1)[0];
    const auto approved = Documents("Y", 1)[0];
    Open(screen, open);
    EXPECT_EQ(Commands(screen), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(screen.miBBConfirm->Enabled());
    EXPECT_FALSE(screen.miBBCancelConfirm->Enabled());
    screen.CanConfirm = true;
    screen.CanVoid = true;
    driver.AnswerDialog(mrOk).AnswerDialog(mrOk);
    EXPECT_THROW(screen.DoConfirmAction(ConfirmActionConfirm, false), EAbort);
    EXPECT_THROW(screen.DoConfirmAction(ConfirmActionVoid, false), EAbort);
    EXPECT_EQ(Stored("TA012", open), "N");
    EXPECT_EQ(LogRows(open, "DO", "N"), 1);
    ASSERT_EQ(driver.Dialogs().size(), 2u);
    EXPECT_THAT(driver.Dialogs()[0].Text, HasSubstr("QC01 没有审核单据"));
    EXPECT_THAT(driver.Dialogs()[1].Text, HasSubstr("QC01 没有作废单据"));

    Open(screen, approved);
    screen.CanUnconfirm = true;
    driver.AnswerDialog(mrOk);
    EXPECT_THROW(screen.DoConfirmAction(ConfirmActionUnconfirm, false), EAbort);
    EXPECT_EQ(Stored("TA012", approved), "Y");
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionApproval, TheFunctionMaskAndTheCodeGovernTheCommands) {
    TfrmCLNI07& screen = Started("QA01");
    Open(screen, Documents("N", 1)[0]);
    screen.FunctionMask = 511 & ~32U; // no approving
    screen.UpdateButtons();
    EXPECT_EQ(Commands(screen), (std::vector<bool>{false, false, true}));
    screen.FunctionMask = 511 & ~128U; // no voiding
    screen.UpdateButtons();
    EXPECT_EQ(Commands(screen), (std::vector<bool>{true, false, false}));

    // A code "U" shows its stamp and allows approving and unapproving; an unknown code nothing.
    screen.FunctionMask = 511;
    const auto approved = Documents("Y", 2);
    for (const auto& [code, commands, stamp] :
         {std::tuple{"U", std::vector<bool>{true, true, false}, "NOGOOD"},
          std::tuple{"X", std::vector<bool>{false, false, false}, ""}}) {
        SCOPED_TRACE(code);
        Site().Connection().Execute("UPDATE GMPTA SET TA012 = ? WHERE TA002 = ?",
                                    {std::string(code), approved[0][1]});
        Open(screen, approved[0]);
        EXPECT_EQ(Commands(screen), commands);
        EXPECT_TRUE(ShowsStamp(screen, stamp));
    }
    // While editing nothing of the approval is offered.
    screen.FunctionMask = 511;
    Open(screen, Documents("N", 1)[0]);
    ASSERT_TRUE(screen.EditRecord());
    EXPECT_EQ(Commands(screen), (std::vector<bool>{false, false, false}));
    screen.CancelRecord(false);
}

// The component switches (EX_POWER) have the last word, but never open an approved document
// for changes.
TEST_P(InspectionApproval, TheComponentSwitchesOverrideTheApprovalCommands) {
    Site().Connection().Execute(
        "UPDATE KTRMF SET MF005 = 'btnConfirm=N;btnEdit=Y;btnDelete=Y' WHERE MF002 = 'QA01'");
    TfrmCLNI07& screen = Started("QA01");
    Open(screen, Documents("N", 1)[0]);
    EXPECT_TRUE(screen.btnInvalid->Enabled());
    EXPECT_FALSE(screen.btnConfirm->Enabled());
    EXPECT_TRUE(screen.miConfirm->Enabled()) << "the switch names the button alone";
    Open(screen, Documents("Y", 1)[0]);
    EXPECT_TRUE(screen.btnUnConfirm->Enabled());
    EXPECT_FALSE(screen.btnEdit->Enabled());
    EXPECT_FALSE(screen.btnDelete->Enabled());
}

// Ten selected documents, two of them saved by another user after they were read: eight are
// approved, the two are refused and named, and nothing of them is written.
TEST_P(InspectionApproval, ABatchApprovesWhatItCanAndNamesWhatItCouldNot) {
    // Every routine inspection open for approval, each dated by its own approval-date field
    // (SYS025 other than "1").
    Site().Connection().Execute(
        "UPDATE GMPTA SET TA012 = 'N', TA013 = '', TA011 = TA003 WHERE TA001 = 'QC11' AND "
        "TA025 = 'N'");
    Site().Connection().Execute("UPDATE SYSPARA SET SP003 = '2' WHERE SP002 = 'SYS025'");
    TfrmCLNI07& screen = Started("QA01");
    screen.ApplyCondition(screen.Header(), "GMPTA.TA001 = 'QC11' AND GMPTA.TA012 = 'N'",
                          "GMPTA.TA002, GMPTA.TA027");
    TClientDataSet* header = screen.Header();
    ASSERT_GE(header->RecordCount(), 12);
    // The batch items need a selection when the menu opens.
    TMenuItem* batchMenu = dynamic_cast<TMenuItem*>(screen.FindComponent("P1"));
    ASSERT_NE(batchMenu, nullptr);
    batchMenu->Click();
    EXPECT_FALSE(screen.miBBConfirm->Enabled());
    std::vector<std::vector<std::string>> keys;
    header->First();
    for (int i = 0; i < 10; ++i, header->Next()) {
        screen.gdHead->SelectRecord();
        keys.push_back({header->FieldByName("TA001")->AsString(),
                        header->FieldByName("TA002")->AsString(),
                        header->FieldByName("TA027")->AsString()});
    }
    const std::vector<std::string> notSelected = {header->FieldByName("TA001")->AsString(),
                                                  header->FieldByName("TA002")->AsString(),
                                                  header->FieldByName("TA027")->AsString()};
    batchMenu->Click();
    EXPECT_TRUE(screen.miBBConfirm->Enabled());
    ChangedByAnotherUser(keys[3]);
    ChangedByAnotherUser(keys[7]);
    // The first refusal asks whether to go on: "yes to all" asks no more.
    driver.AnswerDialog(mrYesToAll).AnswerDialog(mrOk);
    screen.miBBConfirm->Click();

    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i][1]);
        bool refused = i == 3 || i == 7;
        EXPECT_EQ(Stored("TA012", keys[i]), refused ? "N" : "Y");
        EXPECT_EQ(Stored("TA013", keys[i]), refused ? "" : "QA01");
        EXPECT_EQ(Stored("TA011", keys[i]), Stored("TA003", keys[i])) << "no date asked";
        EXPECT_EQ(LogRows(keys[i], "DO", refused ? "N" : "Y"), 1);
    }
    EXPECT_EQ(Stored("TA012", notSelected), "N");
    ASSERT_EQ(driver.Dialogs().size(), 2u);
    EXPECT_THAT(driver.Dialogs()[0].Text, HasSubstr("是否继续"));
    const std::string named = keys[3][0] + "-" + keys[3][1] + "-" + keys[3][2] + "," + keys[7][0] +
                              "-" + keys[7][1] + "-" + keys[7][2];
    EXPECT_THAT(driver.Dialogs()[1].Text,
                HasSubstr("共有10笔资料,成功8笔.异常0笔.失败2笔.失败的单据有:" + named));
    EXPECT_EQ(screen.gdHead->SelectedCount(), 0);
    EXPECT_FALSE(screen.BatchMode);
    EXPECT_EQ(driver.Problems(), "");
}

// "No" to the question stops the batch: the summary counts what was done.
TEST_P(InspectionApproval, AnsweringNoStopsTheBatchAndTheUnapprovalSkipsOpenDocuments) {
    TfrmCLNI07& screen = Started("QA01");
    const auto open = Documents("N", 3);
    const auto approved = Documents("Y", 2);
    screen.ApplyCondition(screen.Header(),
                          "(" + KeyCondition(open[0]) + ") OR (" + KeyCondition(open[1]) +
                              ") OR (" + KeyCondition(open[2]) + ")",
                          "GMPTA.TA002");
    ASSERT_EQ(screen.Header()->RecordCount(), 3);
    ChangedByAnotherUser(open[0]);
    for (TClientDataSet* h = screen.Header(); !h->Eof(); h->Next())
        screen.gdHead->SelectRecord();
    driver.AnswerDialog(mrNo).AnswerDialog(mrOk);
    screen.miBBConfirm->Click();
    EXPECT_EQ(Stored("TA012", open[1]), "N") << "the batch stopped at the first refusal";
    EXPECT_THAT(driver.Dialogs()[1].Text, HasSubstr("共有1笔资料,成功0笔.异常0笔.失败1笔."));

    // Unapproving a selection of one open and two approved documents unapproves the two.
    screen.ApplyCondition(screen.Header(),
                          "(" + KeyCondition(open[2]) + ") OR (" + KeyCondition(approved[0]) +
                              ") OR (" + KeyCondition(approved[1]) + ")",
                          "");
    for (TClientDataSet* h = screen.Header(); !h->Eof(); h->Next())
        screen.gdHead->SelectRecord();
    driver.AnswerDialog(mrOk);
    screen.miBBCancelConfirm->Click();
    EXPECT_EQ(Stored("TA012", approved[0]), "N");
    EXPECT_EQ(Stored("TA012", approved[1]), "N");
    EXPECT_EQ(LogRows(open[2], "UNDO", "N"), 0) << "not eligible, not tried";
    EXPECT_THAT(driver.Dialogs()[2].Text, HasSubstr("共有2笔资料,成功2笔.异常0笔.失败0笔."));
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionApproval, ANewDocumentOfATypeThatSaysSoIsApprovedWhenSaved) {
    Site().Connection().Execute("UPDATE CMSMQ SET MQ012 = 'Y' WHERE MQ001 = 'QC11'");
    TfrmCLNI07& screen = Started("QA01");
    screen.KeepOnAdd = false;
    ASSERT_TRUE(screen.AddRecord(true));
    screen.Header()->FieldByName("TA001")->SetText("QC11");
    screen.Header()->FieldByName("TA004")->SetText(
        Text("SELECT ME001 FROM GMPME JOIN GMPMD ON MD001 = ME003 WHERE MD002 IS NOT NULL "
             "ORDER BY ME001"));
    for (const char* count : {"TA018", "TA019", "TA020", "TA021"})
        screen.Header()->FieldByName(count)->SetText("0");
    ASSERT_TRUE(screen.SaveRecord());
    const std::vector<std::string> key = {"QC11", screen.PendingDocNo, "0001"};
    EXPECT_EQ(Stored("TA012", key), "Y");
    EXPECT_EQ(Stored("TA013", key), "QA01");
    EXPECT_EQ(Stored("TA011", key), FormatDateTime("yyyymmdd", Now())) << "SYS025 1: today";
    EXPECT_EQ(LogRows(key, "DO", "Y"), 1);
    EXPECT_EQ(screen.Header()->FieldByName("TA002")->AsString(), screen.PendingDocNo);
    EXPECT_EQ(screen.Header()->FieldByName("TA012")->AsString(), "Y");
    EXPECT_EQ(driver.Problems(), "");
}

// ---- copying a document ----

/// All values of a document's header and lines, to see that nothing of it changed.
std::string DocumentDump(TSqlConnection& connection, const std::vector<std::string>& key) {
    std::string dump;
    for (const char* sql : {"SELECT * FROM GMPTA WHERE TA001 = ? AND TA002 = ? AND TA027 = ?",
                            "SELECT * FROM GMPTZ WHERE TZ001 = ? AND TZ002 = ? AND TZ003 = ? "
                            "ORDER BY TZ004"})
        for (const TSqlRow& row : connection.Query(sql, {key[0], key[1], key[2]}).Rows) {
            for (const Variant& value : row)
                dump += VarToStr(value) + "|";
            dump += "\n";
        }
    return dump;
}

TEST_P(InspectionApproval, ACopyIsANewDocumentWithNewLinesAndTheSourceUntouched) {
    // An approved routine inspection with three sampling points.
    TSqlResult sources = Site().Connection().Query(
        "SELECT TZ001, TZ002, TZ003 FROM GMPTZ JOIN GMPTA ON TA001 = TZ001 AND TA002 = TZ002 "
        "AND TA027 = TZ003 WHERE TA001 = 'QC11' AND TA012 = 'Y' GROUP BY TZ001, TZ002, TZ003 "
        "HAVING COUNT(*) >= 3 ORDER BY TZ002, TZ003 LIMIT 1");
    ASSERT_EQ(sources.Rows.size(), 1u);
    const std::vector<std::string> source = {
        VarToStr(sources.Rows[0][0]), VarToStr(sources.Rows[0][1]), VarToStr(sources.Rows[0][2])};
    Site().Connection().Execute(
        "DELETE FROM GMPTZ WHERE TZ001 = ? AND TZ002 = ? AND TZ003 = ? AND TZ004 > '0003'",
        {source[0], source[1], source[2]});
    const std::string before = DocumentDump(Site().Connection(), source);
    // User-defined fields of the site: the cleanroom's name on the header, a count on the lines.
    Site().Connection().Execute("INSERT INTO ADMTK (TK001, TK002, TK003) VALUES ('G1', 'g', 'Y')");
    Site().Connection().Execute(
        "INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) "
        "VALUES ('G1', '0001', 'CLNI07', 'Z01', 'UDF02', 'Y', 1, 'GMPTA.TA004', "
        "'SELECT ME002 FROM GMPME WHERE ME001 = :1')");
    Site().Connection().Execute(
        "INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) "
        "VALUES ('G1', '0002', 'CLNI07', 'Z01D', 'UDF02', 'Y', 1, '', "
        "'SELECT COUNT(*) FROM GMPME')");

    TfrmCLNI07& screen = Started("QC01");
    screen.KeepOnAdd = false;
    ASSERT_TRUE(screen.mnuCopy->Enabled());
    driver.OnForm<TfrmCopy>([&](TfrmCopy& form) {
        for (int i = 0; i < 3; ++i)
            form.edSource[i]->SetText(source[i]);
        form.BBOK->Click();
        ASSERT_EQ(form.PageControl1->ActivePage(), form.tbsDest);
        // The new document's key: the type numbers it.
        screen.Header()->FieldByName("TA001")->SetText("QC11");
        form.BBOK->Click();
    });
    screen.mnuCopy->Click();
    ASSERT_EQ(screen.ScreenState, StateInsert);
    TClientDataSet* body = screen.Module()->cdsBody1;
    EXPECT_EQ(body->RecordCount(), 3);
    ASSERT_TRUE(screen.SaveRecord());

    const std::vector<std::string> copy = {"QC11", screen.PendingDocNo, "0001"};
    ASSERT_NE(copy[1], source[1]);
    EXPECT_EQ(DocumentDump(Site().Connection(), source), before) << "the source is untouched";
    // The header's values come over; keys, audit fields and the approval do not.
    for (const char* column :
         {"TA004", "TA005", "TA018", "TA019", "TA020", "TA021", "TA022", "TA028", "TA032", "UDF01"})
        EXPECT_EQ(Stored(column, copy), Stored(column, source)) << column;
    EXPECT_EQ(Stored("UDF02", copy),
              Text("SELECT ME002 FROM GMPME WHERE ME001 = '" + Stored("TA004", source) + "'"))
        << "the user-defined field computed anew";
    EXPECT_EQ(Stored("CREATOR", copy), "QC01");
    EXPECT_EQ(Stored("CREATE_DATE", copy).substr(0, 8), FormatDateTime("yyyymmdd", Now()));
    EXPECT_EQ(Stored("MODIFIER", copy), "");
    EXPECT_EQ(Stored("TA012", copy), "N") << "a copy is not born approved";
    EXPECT_EQ(Stored("TA013", copy), "");
    EXPECT_EQ(Stored("TA024", copy), "0");
    // Three new lines under the new key, numbered afresh, with the source's values.
    TSqlResult lines = Site().Connection().Query(
        "SELECT TZ004, TZ005, TZ006, UDF01, UDF51, CREATOR, UDF02 FROM GMPTZ WHERE TZ001 = ? AND "
        "TZ002 = ? AND TZ003 = ? ORDER BY TZ004",
        {copy[0], copy[1], copy[2]});
    TSqlResult sourceLines = Site().Connection().Query(
        "SELECT TZ004, TZ005, TZ006, UDF01, UDF51, CREATOR FROM GMPTZ WHERE TZ001 = ? AND "
        "TZ002 = ? AND TZ003 = ? ORDER BY TZ004",
        {source[0], source[1], source[2]});
    ASSERT_EQ(lines.Rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(VarToStr(lines.Rows[i][0]), Format("%.4d", i + 1));
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(VarToStr(lines.Rows[i][c]), VarToStr(sourceLines.Rows[i][c])) << c;
        EXPECT_EQ(VarToStr(lines.Rows[i][5]), "QC01");
        EXPECT_EQ(VarToStr(lines.Rows[i][6]), Text("SELECT COUNT(*) FROM GMPME"));
    }
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(InspectionApproval, AnUnknownSourceOrACancelledCopyCopiesNothing) {
    TfrmCLNI07& screen = Started("QC01");
    const int documents = std::stoi(Text("SELECT COUNT(*) FROM GMPTA"));
    driver
        .OnForm<TfrmCopy>([&](TfrmCopy& form) {
            form.edSource[0]->SetText("QC11");
            form.edSource[1]->SetText("19991231999");
            form.edSource[2]->SetText("0001");
            form.BBOK->Click();
            EXPECT_EQ(form.PageControl1->ActivePage(), form.tbsSource);
            form.BBCancel->Click();
        })
        .AnswerDialog(mrOk);
    screen.mnuCopy->Click();
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "来源信息不存在!!");
    EXPECT_EQ(screen.ScreenState, StateBrowse);

    // Cancelled on the second page: the screen is adding an empty document.
    const auto source = Documents("N", 1)[0];
    driver.OnForm<TfrmCopy>([&](TfrmCopy& form) {
        for (int i = 0; i < 3; ++i)
            form.edSource[i]->SetText(source[i]);
        form.BBOK->Click();
        form.BBCancel->Click();
    });
    screen.mnuCopy->Click();
    EXPECT_EQ(screen.ScreenState, StateInsert);
    EXPECT_EQ(screen.Header()->FieldByName("TA004")->AsString(), "");
    EXPECT_EQ(screen.Module()->cdsBody1->RecordCount(), 0);
    screen.CancelRecord(false);
    EXPECT_EQ(std::stoi(Text("SELECT COUNT(*) FROM GMPTA")), documents);

    // Who may not add may not copy.
    TfrmCLNI07& viewer = Started("VIEW01");
    EXPECT_FALSE(viewer.mnuCopy->Enabled());
    EXPECT_EQ(driver.Problems(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, InspectionApproval, testing::ValuesIn(HostEngines),
                         HostEngineName);

} // namespace
