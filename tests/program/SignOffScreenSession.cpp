// The sign-off workflow on the demo site, through the inspection screen hosted as the work
// center hosts it and the workflow engine working the queue: a periodic inspection is sent for
// approval, waits in the named approver's inbox only, is returned with an opinion that the
// sign-off record shows, is sent again and approved, the approval carried out by the
// transaction manager; the screen's commands follow each status.
#include "data/ModuleSession.h"

#include "program/InspectionScreenStart.h"

#include "outside/host/HostManager.h"
#include "outside/host/SignOffEngine.h"
#include "outside/txnmanager/TxnManager.h"
#include "platform/controls/Menus.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/StdCtrls.h"
#include "program/CLNI07CD.h"
#include "program/CLNI07CF.h"
#include "runtime/LibStrs.h"
#include "screens/FAXInfo.h"
#include "screens/KTConfirmDate.h"
#include "screens/SetAXINFO.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;

// Fixture for the sign-off tests, run once per host engine. SetUp picks one unapproved QC12
// inspection whose TA025 is '0' and keeps its key in three forms: keyText for the job tables,
// where for direct SQL, and condition for the screen's filter. Every screen a test opens stays in
// screens until TearDown.
class SignOffScreen : public TModuleSessionTest<TdmCLNI07> {
protected:
    void SetUp() override {
        TModuleSessionTest<TdmCLNI07>::SetUp();
        // The base SetUp may have skipped the test; the site must then not be touched.
        if (IsSkipped())
            return;
        StartOnFreshSite();
        // Images of the document are not sent on this site.
        UseClientSettings("[UserDefine]\nCreateGifBeforeSendAX=N\n");
        // These rows are changed before any screen is opened, so every screen the tests open
        // starts with them.
        TSqlConnection& site = Site().Connection();
        site.Execute("UPDATE SYSPARA SET SP003 = 'Y' WHERE SP001 = 'DEMO' AND SP002 = 'SYS060'");
        site.Execute("UPDATE ADMMB SET MB007 = 'AX', MB008 = 'AX' WHERE MB001 = 'CLNI07'");
        // Ordering by number and count makes the chosen inspection the same on each run; only the
        // first row is used.
        TSqlRow row = site.Query("SELECT TA001, TA002, TA027 FROM GMPTA WHERE TA001 = 'QC12' "
                                 "AND TA012 = 'N' AND TA025 = '0' ORDER BY TA002, TA027")
                          .Rows.at(0);
        // Parts joined by "||". A key of QC12, number N and count C gives "QC12||N||C", which is
        // matched against AXJOBLOG.AL005 and, as a prefix, against AXJOBQUE.AX003.
        keyText = VarToStr(row[0]) + "||" + VarToStr(row[1]) + "||" + VarToStr(row[2]);
        where = " WHERE TA001 = '" + VarToStr(row[0]) + "' AND TA002 = '" + VarToStr(row[1]) +
                "' AND TA027 = '" + VarToStr(row[2]) + "'";
        // Compared as a string with the engine's DocumentCondition, so its exact wording,
        // including the lowercase "and", must stay as the screen builds it. Tests that change the
        // key edit both condition and where.
        condition = "GMPTA.TA001 = '" + VarToStr(row[0]) + "' and GMPTA.TA002 = '" +
                    VarToStr(row[1]) + "' and GMPTA.TA027 = '" + VarToStr(row[2]) + "'";
    }

    void TearDown() override {
        // Screens are freed first, before the transaction manager class is unregistered and the
        // base session closes.
        screens.clear();
        UnregisterOleClass(TxnManagerClassName);
        TModuleSessionTest<TdmCLNI07>::TearDown();
    }

    /// The screen of the user, on the document.
    TfrmCLNI07& Opened(const std::string& user) {
        THostServices services;
        // A message text looked up through the host comes back as kind and code joined. Tests can
        // then match a dialog by its leading code, for example "E200130".
        services.MessageText = [](const std::string& kind, const std::string& code) {
            return kind + code;
        };
        // Each screen is owned by a unique_ptr in screens. The returned reference therefore stays
        // valid when later Opened calls grow the vector, which the web-service settings test
        // relies on when it opens a second screen.
        screens.push_back(StartInspectionScreen(Site().DBName(), user, services));
        TfrmCLNI07& screen = *screens.back();
        // Registered for this user before the filter, so anything the screen runs through the
        // transaction manager runs as this user.
        RegisterTxnManagerClass({Site().DBName(), "DEMO", user});
        screen.ApplyCondition(screen.Header(), condition, "");
        // The filter must find exactly the one chosen inspection. UpdateButtons then sets the
        // commands from its status.
        EXPECT_EQ(screen.Header()->RecordCount(), 1);
        screen.UpdateButtons();
        return screen;
    }

    // Re-queries after the row was changed behind the screen, by the engine or by direct SQL, and
    // recomputes the commands. Unlike Opened, it does not check the record count.
    void Reopen(TfrmCLNI07& screen) {
        screen.ApplyCondition(screen.Header(), condition, "");
        screen.UpdateButtons();
    }

    /// The workflow engine as the approver's work center runs it.
    TSignOffEngine Engine(const std::string& approver) {
        // Re-registers the transaction manager as the approver. It replaces the sender's
        // registration made in SendForApproval, so the engine's actions run as the approver.
        RegisterTxnManagerClass({Site().DBName(), "DEMO", approver});
        TSqlConnection& connection = Site().Connection();
        return TSignOffEngine(
            connection, [&connection](const TSignOffJob& job, int action, const std::string& user) {
                // Each job action the engine carries out goes through the transaction manager on
                // the site's connection, with the action code and the acting user. The lambda
                // holds the connection by reference, so the site must outlive the engine.
                RunThroughTransactionManager(connection, job, action, user);
            });
    }

    std::string Stored(const std::string& column) {
        // One column of the chosen inspection, read as text through where. Tests that rewrite the
        // key also rewrite where so that this keeps finding the row.
        return Text("SELECT " + column + " FROM GMPTA" + where);
    }

    /// The approval-date dialog every send shows, answered with today.
    void ConfirmTheDate() {
        // Today's date is written in the form's own date order and separator, so the form reads it
        // back as today.
        driver.OnForm<TKTConfirmDateForm>([](TKTConfirmDateForm& form) {
            form.edDate01->SetText(FormatDateByStyle(form.DateOrder, form.DateSeparator, Date()));
            form.btnOK->Click();
        });
    }

    /// Sends the screen's document for approval to the approver through the send dialog.
    void SendForApproval(TfrmCLNI07& screen, const std::string& approver) {
        // An ASSERT here only leaves this helper; the calling test carries on.
        ASSERT_TRUE(screen.miGoConfirm->Enabled());
        // The sender's own work center checks the approval.
        RegisterTxnManagerClass({Site().DBName(), "DEMO", screen.Broker->UserID});
        // The date form, the send dialog and the queued message are all queued before the click,
        // because the click shows them in that order and waits on each.
        ConfirmTheDate();
        driver.OnForm<TfrmSetAXINFO>([approver](TfrmSetAXINFO& form) {
            form.ed02->SetText(approver);
            form.btnOK->Click();
        });
        driver.AnswerDialog(mrOk); // I200007: queued
        screen.btnApprovexClick(screen.btnApprovex);
        EXPECT_EQ(driver.Problems(), "");
    }

    std::vector<InspectionScreenPtr> screens;
    std::string keyText, where, condition;
    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "936"};
};

TEST_P(SignOffScreen, AnInspectionIsReturnedWithAnOpinionThenSentAgainAndApproved) {
    TfrmCLNI07& screen = Opened("DEMO");
    ASSERT_TRUE(screen.btnApprovex->Visible());
    EXPECT_TRUE(screen.miGoConfirm->Enabled()) << "approval of QC12 needs sign-off";
    // Not sent yet: no sign-off record to show.
    EXPECT_TRUE(screen.miViewApprovex->Enabled());
    // Answers the message shown instead of a sign-off form, since nothing has been sent.
    driver.AnswerDialog(mrOk);
    screen.miViewApprovexClick(screen.miViewApprovex);
    EXPECT_THAT(driver.Dialogs().back().Text, HasSubstr("表单未送签或在传送中"));

    // The approval date or the send dialog cancelled: nothing is sent.
    driver.CloseForm("TKTConfirmDateForm", mrCancel);
    EXPECT_FALSE(screen.SendToFlow(true, 3, true));
    ConfirmTheDate();
    driver.CloseForm("TfrmSetAXINFO", mrCancel);
    EXPECT_FALSE(screen.SendToFlow(true, 3, true));
    EXPECT_EQ(Text("SELECT COUNT(*) FROM AXJOBQUE"), "0");
    EXPECT_EQ(Stored("TA025"), "0");

    SendForApproval(screen, "QA01");
    EXPECT_EQ(Stored("TA025"), "S");
    EXPECT_EQ(VarToStr(screen.FlowStatusField->AsString()), "S");
    // The list mixes buttons and menu items as TComponent*, so Enabled is read through
    // GetPropValue. A failure names the component.
    for (TComponent* command :
         std::initializer_list<TComponent*>{screen.btnEdit, screen.btnDelete, screen.miGoConfirm,
                                            screen.miGoUnConfirm, screen.miGoInvalid})
        EXPECT_FALSE(GetPropValue(command, "Enabled").AsBoolean()) << command->Name();
    // Sent again while it waits: refused.
    driver.AnswerDialog(mrOk);
    // The document is already waiting with status "S", so a second send is refused with a message
    // coded E200130.
    EXPECT_FALSE(screen.SendToFlow(true, 3, true));
    EXPECT_EQ(driver.Dialogs().back().Text.substr(0, 7), "E200130");

    // The approver's inbox has it, another user's has not; the approver returns it.
    TSignOffEngine engine = Engine("QA01");
    ASSERT_EQ(engine.Inbox("QA01").size(), 1u);
    EXPECT_TRUE(engine.Inbox("QC02").empty());
    int job = engine.Inbox("QA01")[0].Number;
    // Opening the job hands back exactly the filter the screen uses, and the open itself moves
    // TA025 to "1".
    EXPECT_EQ(engine.DocumentCondition(engine.Open("QA01", job)), condition);
    EXPECT_EQ(Stored("TA025"), "1");
    // A return moves the status to "2" but leaves the approval code TA012 at "N".
    engine.Return("QA01", job, "沉降菌数缺复测记录");
    EXPECT_EQ(Stored("TA025"), "2");
    EXPECT_EQ(Stored("TA012"), "N");

    // The sign-off record shows the opinion.
    Reopen(screen);
    EXPECT_TRUE(screen.miViewApprovex->Enabled());
    std::string shown;
    // The handler reads the status text of the sign-off form that the view command opens and then
    // closes it.
    driver.OnForm<TfrmAXInfo>([&shown](TfrmAXInfo& form) {
        shown = form.StatusText();
        form.btnOK->Click();
    });
    screen.miViewApprovexClick(screen.miViewApprovex);
    EXPECT_THAT(shown, HasSubstr("退回：沉降菌数缺复测记录"));
    EXPECT_THAT(shown, HasSubstr("QA01"));

    // Sent again and approved: the approval is carried out for the approver.
    SendForApproval(screen, "QA01");
    EXPECT_EQ(Stored("TA025"), "S");
    // SendForApproval just registered the sender, so the approver is registered again before the
    // approval is carried out.
    RegisterTxnManagerClass({Site().DBName(), "DEMO", "QA01"});
    int second = engine.Inbox("QA01").at(0).Number;
    EXPECT_THAT(
        [&] {
            // The lambda returns the exception's message, or an empty string if Approve does not
            // throw; in that case the HasSubstr check fails. QC02 is not the approver the job
            // names.
            try {
                engine.Approve("QC02", second, "");
            } catch (const Exception& error) {
                return error.Message();
            }
            return std::string();
        }(),
        HasSubstr("only the approver the job names"));
    engine.Approve("QA01", second, "同意");
    EXPECT_EQ(Stored("TA025"), "3");
    EXPECT_EQ(Stored("TA012"), "Y");
    EXPECT_EQ(Stored("TA013"), "QA01");
    // One AXJOBLOG row per step: the two sends, the open, the return and the approval.
    EXPECT_EQ(Text("SELECT COUNT(*) FROM AXJOBLOG WHERE AL005 = '" + keyText + "'"), "5")
        << "send, open, return, send, approve";

    Reopen(screen);
    driver.OnForm<TfrmAXInfo>([&shown](TfrmAXInfo& form) {
        shown = form.StatusText();
        form.btnOK->Click();
    });
    screen.miViewApprovexClick(screen.miViewApprovex);
    EXPECT_THAT(shown, HasSubstr("核准：同意"));
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(SignOffScreen, TheSettlingCommandSetsASignedOffDocumentBackToUnsent) {
    // The document is made approved and signed off directly in SQL before the screen opens.
    Site().Connection().Execute("UPDATE GMPTA SET TA012 = 'Y', TA025 = '3'" + where);
    TfrmCLNI07& screen = Opened("DEMO");
    // Approved and signed off: only the unapproval can be sent, not carried out directly.
    EXPECT_TRUE(screen.miGoUnConfirm->Enabled());
    EXPECT_FALSE(screen.miGoConfirm->Enabled());
    // FLAG before the command; a saved change moves it to flag % 999 + 1, so 5 becomes 6 and 999
    // wraps to 1.
    int flag = std::stoi(Stored("FLAG"));
    // Only the sign-off status goes back to "0"; TA012 stays "Y".
    screen.mUpdateConfirmClick(screen.mUpdateConfirm);
    EXPECT_EQ(Stored("TA025"), "0");
    EXPECT_EQ(VarToStr(screen.FlowStatusField->AsString()), "0");
    EXPECT_EQ(std::stoi(Stored("FLAG")), flag % 999 + 1) << "saved as any change is";
    EXPECT_EQ(Stored("TA012"), "Y") << "the approval stays";
    EXPECT_TRUE(screen.miGoUnConfirm->Enabled());
    EXPECT_FALSE(screen.miGoInvalid->Enabled()) << "an approved document is not voided";
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(SignOffScreen, TheCommandsFollowTheSignOffStatusAndTheApprovalCode) {
    struct Case {
        const char* Status;
        const char* Code;
        bool Approve, Unapprove, Void, Edit, View;
    };
    // Each row sets TA025 and TA012 and lists the expected Enabled state of each command; Edit
    // also covers delete. Statuses "S", "1" and "5" allow only viewing. An empty or "N" status
    // allows edit and delete but not viewing.
    const Case cases[] = {
        {"0", "N", true, false, true, true, true},    {"2", "N", true, false, true, true, true},
        {"3", "Y", false, true, false, false, true},  {"0", "Y", false, true, false, false, true},
        {"S", "N", false, false, false, false, true}, {"1", "N", false, false, false, false, true},
        {"5", "N", false, false, false, false, true}, {"N", "N", false, false, false, true, false},
        {"", "N", false, false, false, true, false},  {"0", "V", false, false, false, false, true},
    };
    // One screen serves every case; Reopen refreshes it after each update.
    TfrmCLNI07& screen = Opened("DEMO");
    for (const Case& c : cases) {
        // Labels every failure inside the loop with the case it came from.
        SCOPED_TRACE(std::string("status '") + c.Status + "', code " + c.Code);
        Site().Connection().Execute("UPDATE GMPTA SET TA025 = ?, TA012 = ?" + where,
                                    {c.Status, c.Code});
        Reopen(screen);
        EXPECT_EQ(screen.miGoConfirm->Enabled(), c.Approve);
        EXPECT_EQ(screen.miGoUnConfirm->Enabled(), c.Unapprove);
        EXPECT_EQ(screen.miGoInvalid->Enabled(), c.Void);
        EXPECT_EQ(screen.btnEdit->Enabled(), c.Edit);
        EXPECT_EQ(screen.btnDelete->Enabled(), c.Edit);
        EXPECT_EQ(screen.miViewApprovex->Enabled(), c.View);
    }
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(SignOffScreen, ADocumentTypeWithoutSettingsUsesTheEntryForEveryType) {
    TSqlConnection& site = Site().Connection();
    site.Execute("UPDATE GMPTA SET TA001 = 'QC11'" + where);
    // 'QC12' with its quotes is six characters long. Both key texts move to the new type so that
    // the filter and Stored follow the row.
    condition.replace(condition.find("'QC12'"), 6, "'QC11'");
    where.replace(where.find("'QC12'"), 6, "'QC11'");
    TfrmCLNI07& screen = Opened("DEMO");
    EXPECT_FALSE(screen.NeedsFlowSignOff(3)) << "QC11 has no sign-off settings";
    site.Execute("INSERT INTO ADMMQ (MQ001, MQ002, MQ003, MQ004, MQ005, MQ006, MQ007, MQ008) "
                 "VALUES ('CLNI07', '****', 'C', 'N', 'GMP-ALL', 'N', 'N', 'N')");
    // Settings are re-read, so the new '****' row now applies to the open screen.
    screen.LoadFlowSettings();
    EXPECT_TRUE(screen.NeedsFlowSignOff(3));
    EXPECT_EQ(screen.FlowSendMode, "C");
    EXPECT_FALSE(screen.NeedsFlowSignOff(1)) << "voiding needs no sign-off for every type";

    // The web-service mode with both switches on takes "****" even over the type's own.
    site.Execute("UPDATE SYSPARA SET SP003 = 'Y' WHERE SP001 = 'DEMO' AND SP002 = 'SYS174'");
    site.Execute("INSERT INTO AXSMC (MC001, MC002, MC003, MC006, MC007, MC008) VALUES "
                 "('CLNI07', 'QC11', 'GMP-QC11', 'Y', 'Y', 'Y'), "
                 "('CLNI07', '****', 'GMP-ALL', 'N', 'N', 'N')");
    TfrmCLNI07& web = Opened("DEMO");
    EXPECT_FALSE(web.NeedsFlowSignOff(3));
    EXPECT_FALSE(web.NeedsFlowSignOff(1));
    // Once the '****' row is deleted and settings are reloaded, the QC11 row applies: sign-off is
    // needed for both 3 and 1, and the send mode is "Y".
    site.Execute("DELETE FROM AXSMC WHERE MC002 = '****'");
    web.LoadFlowSettings();
    EXPECT_TRUE(web.NeedsFlowSignOff(3));
    EXPECT_EQ(web.FlowSendMode, "Y");
    EXPECT_TRUE(web.NeedsFlowSignOff(1));
}

TEST_P(SignOffScreen, ASenderWithoutTheApprovalRightIsRefusedAndNothingIsQueued) {
    // QC01 may send, but the transaction manager refuses the approval; the refusal message is
    // answered with OK.
    TfrmCLNI07& screen = Opened("QC01");
    ASSERT_TRUE(screen.miGoConfirm->Enabled()) << "QC01 may send for sign-off";
    RegisterTxnManagerClass({Site().DBName(), "DEMO", "QC01"});
    ConfirmTheDate();
    driver.AnswerDialog(mrOk); // the transaction manager's refusal
    // The refusal aborts the send with EAbort and a message coded E200143. The status and the
    // queue stay unchanged.
    EXPECT_THROW(screen.SendToFlow(true, 3, true), EAbort);
    EXPECT_EQ(driver.Dialogs().back().Text.substr(0, 7), "E200143");
    EXPECT_EQ(Stored("TA025"), "0");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM AXJOBQUE"), "0");
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(SignOffScreen, TheWebServiceModeShowsTheWorkflowsPageOfTheDocument) {
    TSqlConnection& site = Site().Connection();
    // SYS174 is turned on before the screen opens; the sign-off record is then shown as a page
    // through the shell.
    site.Execute("UPDATE SYSPARA SET SP003 = 'Y' WHERE SP001 = 'DEMO' AND SP002 = 'SYS174'");
    TfrmCLNI07& screen = Opened("DEMO");
    ASSERT_TRUE(screen.btnApprovex->Visible());
    SendForApproval(screen, "QA01");
    TSignOffEngine engine = Engine("QA01");
    engine.Return("QA01", engine.Inbox("QA01").at(0).Number, "温湿度记录不全");
    Reopen(screen);
    screen.miViewApprovexClick(screen.miViewApprovex);
    ASSERT_EQ(driver.ShellCalls().size(), 1u);
    // The browser asked for with the page: the desktop opens the page.
    const std::string url = driver.ShellCalls()[0].File;
    ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
    std::string page = ReadFileText(url.substr(7));
    EXPECT_THAT(page, HasSubstr("温湿度记录不全"));
    EXPECT_THAT(page, HasSubstr("returned"));
    std::filesystem::remove(url.substr(7));
    EXPECT_EQ(driver.Problems(), "");
}

TEST_P(SignOffScreen, TheStandardSendCarriesThePicturesThePrintProgramDraws) {
    // A client settings file with the picture switch set to Y, in place of the N that SetUp uses.
    folder.Write("client/MarvestC.ini", "[Server Information]\nComputerName=127.0.0.1\n"
                                        "ServerPort=211\n[UserDefine]\nCreateGifBeforeSendAX=Y\n");
    TfrmCLNI07& screen = Opened("DEMO");
    ASSERT_NE(screen.CreateGifBeforeSend, "N");
    SendForApproval(screen, "QA01");
    EXPECT_EQ(Stored("TA025"), "S");
    // The pictures were made for the send and are gone from the work folder.
    std::string folderPath = screen.ProfilePath + "c_temp/DEMO";
    ASSERT_TRUE(std::filesystem::exists(folderPath)) << folderPath;
    EXPECT_TRUE(std::filesystem::is_empty(folderPath));
    EXPECT_EQ(Text("SELECT COUNT(*) FROM AXJOBQUE WHERE AX009 = 'QA01'"), "1");
}

TEST_P(SignOffScreen, ADocumentNumberWithAQuoteIsSentAndFoundInTheQueue) {
    TSqlConnection& site = Site().Connection();
    TSqlRow row = site.Query("SELECT TA002 FROM GMPTA" + where).Rows.at(0);
    // The first two characters of the number are replaced with Q'. A number "2301001", for
    // example, becomes Q'01001 in the database and 'Q''01001' in the SQL literals.
    const std::string number = VarToStr(row[0]), quoted = "Q'" + number.substr(2);
    // The lines and the header are renamed with bound parameters, so the quote is stored as it is.
    // Only where and condition need the doubled quote.
    site.Execute("UPDATE GMPTZ SET TZ002 = ? WHERE TZ001 = 'QC12' AND TZ002 = ?", {quoted, number});
    site.Execute("UPDATE GMPTA SET TA002 = ?" + where, {quoted});
    where.replace(where.find(number), number.size(), "Q''" + number.substr(2));
    condition.replace(condition.find(number), number.size(), "Q''" + number.substr(2));
    TfrmCLNI07& screen = Opened("DEMO");
    SendForApproval(screen, "QA01");
    EXPECT_EQ(Stored("TA025"), "S") << "the queued job is found by its quoted key";
    // Exactly one inspection is in status "S", so the queued job matched the quoted key and no
    // other row.
    EXPECT_EQ(Text("SELECT COUNT(*) FROM GMPTA WHERE TA025 = 'S'"), "1");
}

TEST_P(SignOffScreen, ANewDocumentOfSendModeYIsSentAtOnceWithoutTheSendDialog) {
    // With MQ003 and MQ004 set to Y for QC12, saving a new inspection sends it at once, with no
    // send dialog.
    Site().Connection().Execute(
        "UPDATE ADMMQ SET MQ003 = 'Y', MQ004 = 'Y' WHERE MQ001 = 'CLNI07' AND MQ002 = 'QC12'");
    TfrmCLNI07& screen = Opened("DEMO");
    screen.KeepOnAdd = false;
    ASSERT_TRUE(screen.AddRecord(true));
    screen.Header()->FieldByName("TA001")->SetText("QC12");
    // Picks the first ME001 whose GMPMD row has MD002 to MD005 filled.
    screen.Header()->FieldByName("TA004")->SetText(
        Text("SELECT ME001 FROM GMPME JOIN GMPMD ON MD001 = ME003 WHERE MD002 IS NOT NULL "
             "AND MD003 IS NOT NULL AND MD004 IS NOT NULL AND MD005 IS NOT NULL ORDER BY ME001"));
    for (const char* count : {"TA018", "TA019", "TA020", "TA021"})
        screen.Header()->FieldByName(count)->SetText("0");
    RegisterTxnManagerClass({Site().DBName(), "DEMO", "DEMO"});
    // Saved: the approval date is asked, and no send dialog shows.
    ConfirmTheDate();
    driver.AnswerDialog(mrOk); // I200007: queued
    // Saving shows the date form and the queued message, both handled above. PendingDocNo then
    // holds the new number.
    ASSERT_TRUE(screen.SaveRecord());
    EXPECT_EQ(driver.Problems(), "");
    const std::string number = screen.PendingDocNo;
    ASSERT_FALSE(number.empty());
    EXPECT_EQ(Text("SELECT TA025 FROM GMPTA WHERE TA001 = 'QC12' AND TA002 = '" + number + "'"),
              "S");
    EXPECT_EQ(Text("SELECT AX009 FROM AXJOBQUE WHERE AX003 LIKE 'QC12||" + number + "||%'"), "DEMO")
        << "without the dialog the sender is the related person";
}

TEST_P(SignOffScreen, TheSignOffRecordReplyBecomesOneRowPerRecipient) {
    TfrmCLNI07& screen = Opened("DEMO");
    // One recipient block; the same id is used as both the receiving and the approving person.
    auto recipient = [](const char* id) {
        return std::string("<RecTime>t</RecTime><ApproveTime></ApproveTime><ApproveRet>ok"
                           "</ApproveRet><RecPersonId>") +
               id + "</RecPersonId><RecPersonName>n</RecPersonName><ApprovePersonId>" + id +
               "</ApprovePersonId><ApprovePersonName>n</ApprovePersonName>";
    };
    // One pass with two branches, holding two recipients and one recipient, gives three rows.
    const std::string reply =
        "<RetVal><ApproveInfo><PassNoInfoList><PassNoInfo><PassNo>1</PassNo><BranchInfoList>"
        "<BranchInfo><BranchNo>1</BranchNo><FlowRole>QA</FlowRole>" +
        recipient("QA01") + recipient("QA02") +
        "</BranchInfo><BranchInfo><BranchNo>2</BranchNo><FlowRole>QC</FlowRole>" +
        recipient("QC01") +
        "</BranchInfo></BranchInfoList></PassNoInfo></PassNoInfoList></ApproveInfo>"
        "<RetInfo><ErrNum>0</ErrNum><ErrDis></ErrDis></RetInfo></RetVal>";
    Variant rows;
    ASSERT_TRUE(screen.ParseFlowApproveInfo(reply, rows));
    // Rows 0 to 2 hold the data; index 3 is a trailing blank element.
    ASSERT_EQ(VarArrayHighBound(rows, 1), 3) << "three rows and the closing empty element";
    EXPECT_TRUE(rows[3].IsBlank());
    const char* const expected[][3] = {{"1", "1", "QA01"}, {"1", "1", "QA02"}, {"1", "2", "QC01"}};
    // Columns 0 and 1 hold the pass and branch numbers. Columns 6 and 8 both hold the id, because
    // the helper puts the same id in both person fields.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(VarToStr(rows[i][0]), expected[i][0]);
        EXPECT_EQ(VarToStr(rows[i][1]), expected[i][1]);
        EXPECT_EQ(VarToStr(rows[i][6]), expected[i][2]);
        EXPECT_EQ(VarToStr(rows[i][8]), expected[i][2]);
    }

    ASSERT_TRUE(screen.ParseFlowApproveInfo(
        "<RetVal><ApproveInfo><PassNoInfoList></PassNoInfoList></ApproveInfo><RetInfo><ErrNum>0"
        "</ErrNum></RetInfo></RetVal>",
        rows));
    // An empty pass list still succeeds, leaving only the blank element at index 0.
    EXPECT_EQ(VarArrayHighBound(rows, 1), 0);

    driver.AnswerDialog(mrOk);
    // A nonzero ErrNum makes the parse fail and leaves rows blank. The message shown carries the
    // error number and its description.
    EXPECT_FALSE(screen.ParseFlowApproveInfo(
        "<RetVal><RetInfo><ErrNum>7</ErrNum><ErrDis>没有此表单</ErrDis></RetInfo></RetVal>", rows));
    EXPECT_TRUE(rows.IsBlank());
    EXPECT_THAT(driver.Dialogs().back().Text, HasSubstr("错误代号: 7"));
    EXPECT_THAT(driver.Dialogs().back().Text, HasSubstr("没有此表单"));
    EXPECT_EQ(driver.Problems(), "");
}

// The suite runs once for each host engine in HostEngines, and each instance is named by
// HostEngineName.
INSTANTIATE_TEST_SUITE_P(Engines, SignOffScreen, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
